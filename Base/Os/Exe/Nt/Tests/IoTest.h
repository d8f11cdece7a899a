// Shared by the I/O layer's tests: each test leaves the layer stopped, as a fresh process has it.
#pragma once

#include "Base/Os/Event.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/Syscall.h"
#include "Testing/Testing.h"

#include <atomic>
#include <string>

namespace IoTest {

constexpr uint32_t WAIT_MS = 5000;

class IoFixture : public ::testing::Test {
protected:
    void TearDown() override {
        OsSyscallReset();
        NtFileHoldDisk(false);
        ExeIoDestroy();
        NtSetProcessorCount(0);
        NtSocketSetTimes(0, 0);
    }
};

// Runs fn on a worker and waits for it to return.
template <class Fn>
void OnWorker(Fn fn) {
    struct Call {
        Fn fn;
        COsEvent done{false, false};
    } call{fn};
    ExePostProc(
        [](void* param) {
            Call* call = static_cast<Call*>(param);
            call->fn();
            call->done.Set();
        },
        &call);
    ASSERT_TRUE(call.done.Wait(WAIT_MS));
}

// Polls cond for up to WAIT_MS.
template <class Cond>
bool WaitFor(Cond cond) {
    for (uint32_t waited = 0; waited < WAIT_MS; waited += 2) {
        if (cond())
            return true;
        ExeSleep(2);
    }
    return cond();
}

}  // namespace IoTest
