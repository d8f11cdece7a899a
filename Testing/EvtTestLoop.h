// The event module driven by a test: no workers, a fake clock, and the scheduler called by hand.
#pragma once

#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Thread.h"
#include "Engine/Event/EvtInt.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <cstdint>
#include <vector>

namespace EvtTesting {

// What the event module asked of the process.
struct HostLog {
    int idleAdds = 0;
    int idleRemoves = 0;
    int quits = 0;
    std::vector<uint32_t> sleeps;  // microseconds
};
inline HostLog s_hostLog;

inline const EvtHost s_testHost = {
    [](uint32_t (*)(uint32_t, uint32_t)) { ++s_hostLog.idleAdds; },
    [](uint32_t (*)(uint32_t, uint32_t)) { ++s_hostLog.idleRemoves; },
    [] { ++s_hostLog.quits; },
    [](uint32_t us) { s_hostLog.sleeps.push_back(us); },
    nullptr,
};

inline bool NoPads(uint32_t, OsGamepadState*) {
    return false;
}

class CEvtTestLoop {
public:
    CEvtTestLoop() {
        s_hostLog = HostLog();
        EvtSetHost(&s_testHost);
        EvtSetGamepadSource(NoPads);
        EvtResetInputState();
    }
    // A test that failed halfway (an assertion thrown out of its body or out of a handler) can leave
    // contexts that no longer end in order, or that assert on their way out: that fails the test,
    // and they are dropped so that the next tests start afresh. Nothing here may throw: a
    // destructor that throws ends the whole test program, every later test with it.
    ~CEvtTestLoop() {
        try {
            EndAll();
        } catch (const AssertionCaught& caught) {
            ADD_FAILURE() << "the event contexts' end asserted: " << caught.what();
        }
        if (const uint32_t dropped = EvtDropContextsForTests())
            ADD_FAILURE() << dropped << " event context(s) left behind by the test were dropped";
        try {
            EvtResetForTests();
        } catch (const AssertionCaught& caught) {
            ADD_FAILURE() << "the event module could not be reset: " << caught.what();
        }
        EvtSetHost(nullptr);
        EvtSetGamepadSource(nullptr);
        PropContextSet(nullptr);
    }
    CEvtTestLoop(const CEvtTestLoop&) = delete;
    CEvtTestLoop& operator=(const CEvtTestLoop&) = delete;

    uint32_t Run() { return EvtScheduler(OsGetTickMs(), 1); }
    // Whatever still runs ends in order.
    void EndAll() {
        if (!EvtContextCount())
            return;
        EvtSetFrameRate(0);
        EvtQuit();
        for (int i = 0; i < 10 && EvtContextCount(); ++i) {
            clock.Advance(20);
            Run();
        }
        EXPECT_EQ(0u, EvtContextCount());
    }

    Testing::FakeClock clock;
};

}  // namespace EvtTesting
