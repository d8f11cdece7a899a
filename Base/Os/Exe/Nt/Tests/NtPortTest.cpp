#include "Base/Os/Exe/Nt/Tests/IoTest.h"

#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"

#include <mutex>
#include <set>

namespace NtPortTestLocal {

namespace {

using namespace IoTest;

class NtPortTest : public IoFixture {};

uint32_t RunExe(HExeThread*) {
    ExeRun();
    return 0;
}

struct IdleProbe {
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> most{0};
    std::atomic<uint32_t> calls{0};
    std::mutex lock;
    std::set<uint32_t> workers;
};
IdleProbe* s_probe;

uint32_t CountingIdleProc(uint32_t, uint32_t workerNumber) {
    const int32_t inside = ++s_probe->inside;
    int32_t most = s_probe->most.load();
    while (inside > most && !s_probe->most.compare_exchange_weak(most, inside)) {
    }
    {
        std::lock_guard<std::mutex> guard(s_probe->lock);
        s_probe->workers.insert(workerNumber);
    }
    ++s_probe->calls;
    ExeSleep(10);  // idle procedures may wait
    --s_probe->inside;
    return 0;
}

struct WorkerCase {
    uint32_t processors;
    uint32_t workers;
    int32_t idleRunners;
};

class NtWorkerCountTest : public IoFixture, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(NtWorkerCountTest, HalfTheWorkersAtMostRunIdleProcedures) {
    const WorkerCase& c = GetParam();
    NtSetProcessorCount(c.processors);
    IdleProbe probe;
    s_probe = &probe;
    ExeIdleProcAdd(CountingIdleProc);
    EXPECT_EQ(c.workers, NtWorkerCount());
    EXPECT_EQ(c.workers, Testing::CountSystemThreads("NtWorker"));

    HThread runner = ThreadCreate(RunExe, 0, u"TestRun");
    EXPECT_TRUE(WaitFor([&] { return probe.most.load() >= c.idleRunners; }));
    ExeSleep(50);
    ExeQuit();
    ThreadWait(runner);
    ExeIdleProcRemove(CountingIdleProc);
    ExeIoDestroy();  // no worker is inside the procedure any more

    EXPECT_EQ(c.idleRunners, probe.most.load());
    for (uint32_t worker : probe.workers) {
        EXPECT_GE(worker, 1u);
        EXPECT_LE(worker, c.workers);
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, NtWorkerCountTest,
                         ::testing::Values(WorkerCase{1, 2, 1}, WorkerCase{20, 32, 16}));

TEST_F(NtPortTest, IdleProcedureReturningZeroRunsAgainAndWaitsAreHonoured) {
    NtSetProcessorCount(1);
    static std::atomic<uint32_t> s_eager{0};
    static std::atomic<uint32_t> s_patient{0};
    s_eager = s_patient = 0;
    const ExeIdleProc eager = [](uint32_t, uint32_t) -> uint32_t {
        return ++s_eager < 20 ? 0 : EXE_IDLE_NO_WISH;
    };
    const ExeIdleProc patient = [](uint32_t, uint32_t) -> uint32_t {
        ++s_patient;
        return EXE_IDLE_NO_WISH;
    };
    ExeIdleProcAdd(eager);
    ExeIdleProcAdd(patient);
    ExeQuit();
    ExeRun();  // wakes the workers once; ExeQuit came first, so it returns at once
    EXPECT_TRUE(WaitFor([] { return s_eager.load() >= 20; }));
    // Every procedure runs each round. Once no procedure has a wish the workers wait without end
    // (the second worker may have one round of its own when its wake-up comes late).
    ExeSleep(50);
    const uint32_t rounds = s_eager.load();
    EXPECT_LE(rounds, 21u);
    EXPECT_EQ(rounds, s_patient.load());
    ExeSleep(50);
    EXPECT_EQ(rounds, s_eager.load());
    ExeIdleProcRemove(eager);
    ExeIdleProcRemove(patient);
    ExeIdleProcRemove(patient);  // not in the list: ignored
}

TEST_F(NtPortTest, RunBeforeTheLayerExistsReturnsAtOnce) {
    // On a thread of its own, so that a run that never returns fails here instead of hanging
    // the whole executable.
    HThread thread = ThreadCreate(
        [](HExeThread*) -> uint32_t {
            ExeRun();
            ExeQuit();
            ExeIoInitialize();
            ExeQuit();
            ExeRun();
            return 0;
        },
        0, u"RunBeforeLayer");
    ASSERT_TRUE(ThreadWait(thread, WAIT_MS)) << "ExeRun did not return";
}

TEST_F(NtPortTest, PostedProceduresRunOnWorkersThatMayNotWait) {
    std::atomic<uint32_t> sum{0};
    for (uint32_t i = 1; i <= 100; ++i)
        ExePostProc([](void* param) { (*static_cast<std::atomic<uint32_t>*>(param))++; }, &sum);
    EXPECT_TRUE(WaitFor([&] { return sum.load() == 100; }));

    std::string caught;
    OnWorker([&] {
        try {
            ExeSleep(1);
        } catch (const AssertionCaught& assertion) {
            caught = assertion.expression;
        }
    });
    EXPECT_EQ("AssertCanWait", caught);
}

// A worker waiting for a lock gives up its running place, so that the packets behind it still
// run: the lock's holder may be waiting for one of them (a synchronous write retires on a worker).
TEST_F(NtPortTest, AWorkerBlockedOnALockLeavesItsPlaceToTheNextPacket) {
    NtSetProcessorCount(1);  // one running place, two workers
    struct Shared {
        CCritSect lock;
        COsEvent next{true, false};
        std::atomic<bool> lockTaken{false};
    } shared;
    shared.lock.Enter();
    ExePostProc(
        [](void* param) {
            Shared* shared = static_cast<Shared*>(param);
            CCritSectScope scope(shared->lock);
            shared->lockTaken = true;
        },
        &shared);
    ExePostProc([](void* param) { static_cast<Shared*>(param)->next.Set(); }, &shared);
    EXPECT_TRUE(shared.next.Wait(WAIT_MS)) << "the packet behind the blocked worker did not run";
    shared.lock.Leave();
    EXPECT_TRUE(WaitFor([&] { return shared.lockTaken.load(); }));
}

TEST_F(NtPortTest, DestroyWithAnIdleProcedureLeftAsserts) {
    const ExeIdleProc proc = [](uint32_t, uint32_t) -> uint32_t { return EXE_IDLE_NO_WISH; };
    ExeIdleProcAdd(proc);
    EXPECT_ASSERT(ExeIoDestroy(), "!s_idleProcs.Count()");
    ExeIdleProcRemove(proc);
}

// An object whose operations the test finishes by hand, in any order.
struct TestConn : NtConn {
    TestConn() {
        ioType = NT_FILE;
        refs = 100;  // never reaches the file layer's destruction
    }
};

NtOp* Issue(TestConn* conn) {
    NtOp* op = NEW(NtOp);
    op->conn = conn;
    op->opType = OP_FILE_READ;
    op->ioId = NtConnIssueIoId(conn);
    conn->opList.LinkTail(op);
    return op;
}

TEST_F(NtPortTest, OperationsRetireInIssueOrderWhateverOrderTheyFinish) {
    TestConn conn;
    conn.issuedIoId = conn.completedIoId = 0xFFFFFFFE;
    NtOp* first = Issue(&conn);
    NtOp* second = Issue(&conn);
    NtOp* third = Issue(&conn);
    EXPECT_EQ(0xFFFFFFFFu, first->ioId);
    EXPECT_EQ(1u, second->ioId);  // 0 is never handed out
    NtCompleteEvent* waiter = NEW(NtCompleteEvent);
    second->signalComplete = waiter;

    NtConnCompleteOp(&conn, third);
    NtConnCompleteOp(&conn, second);
    EXPECT_EQ(0xFFFFFFFEu, conn.completedIoId);
    EXPECT_FALSE(waiter->event.Wait(0));

    NtConnCompleteOp(&conn, first);
    EXPECT_EQ(2u, conn.completedIoId);
    EXPECT_TRUE(conn.opList.Empty());
    EXPECT_TRUE(waiter->event.Wait(0));
    NtCompleteEventRelease(waiter);
    EXPECT_EQ(100 - 3, conn.refs.load());  // each retired operation's reference is dropped
    conn.refs = 1;
}

TEST_F(NtPortTest, PagesAreWholeAndWritable) {
    ExeIoInitialize();
    uint8_t* pages = static_cast<uint8_t*>(ExePageAlloc(10000));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pages) % 4096);
    pages[0] = 1;
    pages[12287] = 2;
    ExePageFree(pages);
}

}  // namespace

}  // namespace NtPortTestLocal
