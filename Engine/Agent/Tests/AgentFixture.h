// A fresh agent context on a 16384-unit square map with kinds 1 and 2 registered, and helpers that
// feed it server records and record its notifications.
#pragma once

#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgentInt.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace AgentTesting {

struct Notice {
    uint32_t type;
    AgentId agent;
    AgentId other;
    uint32_t value;
    // Lets a test compare the whole list of notices at once, which checks their order and number
    // too.
    bool operator==(const Notice&) const = default;
};

// The notification callback is a plain function with no link to the fixture, so it finds the
// running test's list through this pointer. It is set only between SetUp and TearDown.
inline std::vector<Notice>* s_notices;
inline std::vector<AgentId>* s_aliveAtRemoval;

inline void NoticeProc(const AgentNotification* n) {
    s_notices->push_back({n->type, n->agent, n->other, n->value});
}

// Gives each agent the same callback, whatever its kind, and leaves the other output parameters as
// they were.
inline void NoticeFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &NoticeProc;
}

// Records are made of 32-bit words, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The values of one add record; only id and position lack a default. Tests fill it with designated
// initializers, which must follow the order of declaration, so moving a field can break them.
struct AddSpec {
    AgentId id;
    float x;
    float y;
    uint32_t def = 1;
    uint32_t flags = AGENT_FLAG_SOLID;
    float fullSpeed = 200;
    float moveSpeed = 1;
    float bounding = 10;
    uint32_t team = 0;
    float teamRadius = 0;
    float facing[2] = {1, 0};
    uint32_t facingMode = 1;
    uint32_t stop = 0;
    uint32_t rotation = 0;
    uint32_t timeBase = 0;
    float velocity[2] = {0, 0};
    float target[2] = {INFINITY, INFINITY};
    float segment[2] = {INFINITY, INFINITY};
    AgentId targetAgent = 0;
};

class AgentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Set first, so that a notification raised by the rest of the setup already has a list to
        // go to.
        s_notices = &notices;
        AgentRegisterDef(1, &NoticeFactory);
        AgentRegisterDef(2, &NoticeFactory);
        const float rect[4] = {0, 0, 16384, 16384};
        AgentSetWorldRect(rect);
        EXPECT_TRUE(Msg({31, 1000}));
    }
    // Runs before the members are destroyed, so the pointer does not outlive the list.
    void TearDown() override { s_notices = nullptr; }

    static AgentContext* Ctx() { return AgentContextGet(); }
    // Sends one record, with its type as the first word and its length given in bytes: two words
    // make 8. Floats must go through Bits, since the braces reject a narrowing conversion.
    static bool Msg(std::initializer_list<uint32_t> words) {
        const std::vector<uint32_t> record(words);
        return AgentRecvRecord(record.data(), uint32_t(record.size() * 4));
    }
    // The words are read by position, so their order and the fixed zeros between them belong to
    // the format. There are 29 words, or 116 bytes.
    static std::vector<uint32_t> AddRecord(const AddSpec& s) {
        return {32,
                s.id,
                0,
                s.def,
                s.flags,
                Bits(s.x),
                Bits(s.y),
                0,
                Bits(s.facing[0]),
                Bits(s.facing[1]),
                s.facingMode,
                Bits(s.fullSpeed),
                Bits(s.moveSpeed),
                Bits(s.bounding),
                s.team,
                Bits(s.teamRadius),
                s.stop,
                s.rotation,
                s.timeBase,
                0,
                Bits(s.velocity[0]),
                Bits(s.velocity[1]),
                Bits(s.target[0]),
                Bits(s.target[1]),
                0,
                s.targetAgent,
                Bits(s.segment[0]),
                Bits(s.segment[1]),
                0};
    }
    static bool Add(const AddSpec& s) {
        const std::vector<uint32_t> record = AddRecord(s);
        return AgentRecvRecord(record.data(), uint32_t(record.size() * 4));
    }
    static AgAgent* Sync(AgentId id) { return Ctx()->Agent(WORLD_SYNC, id); }
    static AgAgent* Async(AgentId id) { return Ctx()->Agent(WORLD_ASYNC, id); }
    // Moves the async clock by exactly ms, without the clock-rate scaling.
    static void AdvanceAsync(uint32_t ms) { Ctx()->Tick(ms, false); }
    static AgentPosition Pos(float x, float y) { return AgentPosition{x, y, 0, 0}; }
    static AgentPosition AsyncPos(AgentId id) {
        AgentPosition pos;
        // The result is copied on return, so it does not depend on the local variable.
        return *AgentGetPosition(&pos, id);
    }

    // Members are built in the order declared, so the scope exists before the clock below is set
    // and is destroyed after it.
    Testing::PropScope scope;
    // The message layer's counters read the context's clock once a module linked beside these
    // tests turns per-context clocks on.
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    std::vector<Notice> notices;
};

}  // namespace AgentTesting
