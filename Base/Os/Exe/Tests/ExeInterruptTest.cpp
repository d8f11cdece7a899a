#include "Base/Os/Event.h"
#include "Base/Os/Exe/ExeInterrupt.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Thread.h"
#include "Testing/Testing.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace ExeInterruptTestLocal {

namespace {

constexpr uint32_t WAIT_MS = 30000;

COsEvent* s_called;
std::atomic<uint32_t> s_calls;
std::atomic<uint32_t> s_callThread;

void Record() {
    s_callThread = ThreadGetCurrentId();
    ++s_calls;
    s_called->Set();
}

bool HandlerIsDefault(int signal) {
    struct sigaction now;
    sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

class ExeInterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_called = new COsEvent(false, false);
        s_calls = 0;
        s_callThread = 0;
        OsWindowResetEndForTests();
    }
    void TearDown() override {
        ExeInterruptRemove();
        OsWindowResetEndForTests();
        delete s_called;
        s_called = nullptr;
    }
};

class ExeInterruptSignalTest : public ExeInterruptTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// Ctrl+C and a termination signal each run the procedure once, on the waiting thread and not in
// the handler, mark the request and ask a dialog's loop to end; the handlers are then back at the
// defaults, so that a second request ends the process at once.
TEST_P(ExeInterruptSignalTest, ARequestRunsTheProcedureOnceOnTheWaitingThread) {
    const int signal = GetParam();
    ExeInterruptInstall(Record);
    EXPECT_FALSE(ExeInterruptRequested());
    EXPECT_FALSE(HandlerIsDefault(signal));
    ASSERT_EQ(kill(getpid(), signal), 0);
    ASSERT_TRUE(s_called->Wait(WAIT_MS));
    EXPECT_TRUE(ExeInterruptRequested());
    EXPECT_TRUE(OsWindowIsEndRequested());
    EXPECT_NE(s_callThread.load(), ThreadGetCurrentId());
    EXPECT_TRUE(HandlerIsDefault(SIGINT) || HandlerIsDefault(SIGTERM));
    ExeInterruptRemove();
    EXPECT_EQ(s_calls.load(), 1u);
    EXPECT_TRUE(HandlerIsDefault(SIGINT));
    EXPECT_TRUE(HandlerIsDefault(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExeInterruptSignalTest, ::testing::Values(SIGINT, SIGTERM));

// Without a request the waiting thread ends on removal without calling the procedure, and the
// installation can be made again afterwards (the program installs it once per run, tests more often).
TEST_F(ExeInterruptTest, RemovalWithoutARequestCallsNothingAndAllowsANewInstallation) {
    for (int round = 0; round < 3; ++round) {
        ExeInterruptInstall(Record);
        ExeInterruptInstall(Record);  // the second installation keeps the first
        EXPECT_FALSE(HandlerIsDefault(SIGINT));
        ExeInterruptRemove();
        EXPECT_TRUE(HandlerIsDefault(SIGINT));
        EXPECT_TRUE(HandlerIsDefault(SIGTERM));
    }
    EXPECT_EQ(s_calls.load(), 0u);
    EXPECT_FALSE(OsWindowIsEndRequested());
    ExeInterruptInstall(Record);
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    ASSERT_TRUE(s_called->Wait(WAIT_MS));
    EXPECT_EQ(s_calls.load(), 1u);
}

}  // namespace ExeInterruptTestLocal
