// The character view's test world: the agent view's test world with the character view's static
// resources up, its neighbours' hooks recorded as lines ("SetHeldItems 0 0", "PlayAnimation 2")
// and a few answers the test sets.
#pragma once

#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Game/Pref/Tests/PrefFake.h"

#include <sstream>

namespace AvTest {

// Collects one text line per hook call, so a test can compare the order and arguments of calls as
// plain strings, and holds the answers that the hooks returning a value give back.
struct CharHookLog {
    // Returns a reference to the static pointer, so the fixture installs or clears the log by
    // assigning to the call's result.
    static CharHookLog*& Current() {
        static CharHookLog* current = nullptr;
        return current;
    }
    template <class... A>
    static void Line(const char* name, A... args) {
        // Without a current log the line is dropped, so a hook may still be called outside a
        // fixture's lifetime.
        if (!Current())
            return;
        std::ostringstream line;
        // Each argument follows a space in stream format: a bool prints as 0 or 1 and a scale of
        // 1.0f as "1", which is how the expected strings must spell them. A uint8_t would print as
        // a character.
        line << name;
        ((line << ' ' << args), ...);
        Current()->lines.push_back(line.str());
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The swap leaves the log empty, so each Take returns only the lines since the one before;
        // tests call it to discard set-up noise.
        out.swap(lines);
        return out;
    }

    std::vector<std::string> lines;
    int32_t movement = IAgentView::CHAR_ANIMATION_NONE;
    int32_t idle = 1;
    uint32_t surfaceKind = 0;
    bool shadowHides = false;
};

// The lambdas capture nothing and reach the log through Current(), so one table serves whichever
// fixture is running.
inline IAgentView::AvCharHooks RecordingCharHooks() {
    using IAgentView::CChar;
    IAgentView::AvCharHooks h = {};
    h.BuildModel = [](CChar* v) {
        CharHookLog::Line("BuildModel");
        // Besides logging, this hook builds a fixture model for the view.
        IAgentView::AvCharBuildFixtureModel(v);
    };
    h.SetHeldItems = [](CChar*, uint32_t a, uint32_t b) { CharHookLog::Line("SetHeldItems", a, b); };
    h.RebuildModel = [](CChar* v) { CharHookLog::Line("RebuildModel", v->Agent()); };
    h.RefreshTabard = [](CChar*) { CharHookLog::Line("RefreshTabard"); };
    h.ArmIdleVariation = [](CChar*) { CharHookLog::Line("ArmIdleVariation"); };
    h.CancelTrigger = [](CChar*, int32_t type) { CharHookLog::Line("CancelTrigger", type); };
    h.EnterPose = [](CChar*) { CharHookLog::Line("EnterPose"); };
    h.ProcessEffects = [](CChar*) { CharHookLog::Line("ProcessEffects"); };
    h.RunScheduler = [](CChar*, float) { CharHookLog::Line("RunScheduler"); };
    h.ChooseMovement = [](CChar*) { return CharHookLog::Current() ? CharHookLog::Current()->movement : 63; };
    h.PlayAnimation = [](CChar* v, int32_t a) {
        CharHookLog::Line("PlayAnimation", a);
        // Stores the requested animation in the view, since no real player runs here to do it.
        v->m_animation = a;
    };
    h.ChooseIdle = [](CChar*) { return CharHookLog::Current() ? CharHookLog::Current()->idle : 1; };
    h.ApplySequence = [](CChar*) { CharHookLog::Line("ApplySequence"); };
    h.ReleaseAnimData = [](CChar*) { CharHookLog::Line("ReleaseAnimData"); };
    h.DancerRemove = [](CChar*) { CharHookLog::Line("DancerRemove"); };
    h.LinkObjectAdd = [](CChar*, uint32_t type, uint32_t key, uint32_t file, float scale, uint32_t flags) {
        CharHookLog::Line("LinkObjectAdd", type, key, file, scale, flags);
    };
    h.LinkObjectsRemove = [](CChar*, uint32_t type, uint32_t key, uint32_t fade) {
        CharHookLog::Line("LinkObjectsRemove", type, key, fade);
    };
    h.LinkObjectsClear = [](CChar*) { CharHookLog::Line("LinkObjectsClear"); };
    // The target is logged but the position pointer is not, so tests cannot check the position
    // through this line.
    h.PendingGhostAdd = [](CChar*, uint32_t file, uint32_t mode, uint32_t modelFlags, uint32_t ghostFlags,
                           AgentId target, uint32_t seq, const Vec3*) {
        CharHookLog::Line("PendingGhostAdd", file, mode, modelFlags, ghostFlags, target, seq);
    };
    h.PendingGhostsRemove = [](CChar*) { CharHookLog::Line("PendingGhostsRemove"); };
    h.FootstepSound = [](CChar*, uint32_t foot, uint32_t set, uint32_t kind, const Vec3&, bool followed) {
        CharHookLog::Line("FootstepSound", foot, set, kind, followed);
    };
    h.ArmorSound = [](CChar*, uint32_t bits, const Vec3&, bool followed) {
        CharHookLog::Line("ArmorSound", bits, followed);
    };
    // The answer comes from shadowHides, false unless a test sets it; the two floats are not
    // logged.
    h.ShadowUpdate = [](CChar*, bool marked, float, float) {
        CharHookLog::Line("ShadowUpdate", marked);
        return CharHookLog::Current() && CharHookLog::Current()->shadowHides;
    };
    h.ShadowClose = [](CChar*) { CharHookLog::Line("ShadowClose"); };
    h.Footprint = [](CChar*, const Vec3&, const Vec2&, float, uint32_t kind) {
        CharHookLog::Line("Footprint", kind);
    };
    h.TrailGridMark = [](float, float) { CharHookLog::Line("TrailGridMark"); };
    h.MapGetSurfaceKind = [] { return CharHookLog::Current() ? CharHookLog::Current()->surfaceKind : 0u; };
    return h;
}

// A character view whose position a test may set.
class CTestChar : public IAgentView::CChar {
public:
    using CChar::CChar;
    // Changes the stored position only; a test that wants the water state to follow calls
    // WaterStep or an update afterwards.
    void SetPosition(const Vec3& p) { m_position = p; }
    HModel Model() const { return m_model; }
};

// Preferences loaded over the fake host for the fixture's lifetime.
struct PrefScope : PrefTesting::PrefFixture {
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    // Needed because the fixture is held as a member, not run as a test, and a class with a pure
    // virtual TestBody cannot be instantiated.
    void TestBody() override {}
};

class AvCharWorld : public AvWorld {
protected:
    void SetUp() override {
        prefs.Up();
        AvWorld::SetUp();
        // The log and hooks go in before AvCharInit, so any hook calls it makes are recorded.
        CharHookLog::Current() = &charLog;
        const IAgentView::AvCharHooks h = RecordingCharHooks();
        IAgentView::AvCharSetHooks(&h);
        AvTriggerReset();
        AvCharInit();
    }
    void TearDown() override {
        // Runs while the hooks and log are still installed, so calls made during teardown reach
        // them; both are cleared only after AvCharShutdown.
        AvWorld::TearDown();
        AvGhostShutdown();
        AvTriggerShutdown();
        AvCharShutdown();
        ActionEffectPoolsDestroy();
        IAgentView::AvCharSetHooks(nullptr);
        // The log is a member of this fixture, so the static pointer must not outlive it.
        CharHookLog::Current() = nullptr;
        prefs.Down();
    }
    // The mission client's map: its id and kind; the view layer reads them again.
    static void Map(uint32_t playerId, uint32_t mapId, uint32_t kind) {
        const uint32_t record[] = {409, playerId, mapId, kind, 3, 2, 0};
        // A failed assertion returns from Map only: AvMapInit is skipped, but the calling test
        // carries on.
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
        AvMapInit();
    }
    // A character view of an agent added at (x, y), handed to the manager.
    CTestChar* Char(AgentId id, uint32_t classId, uint32_t allegiance = 1, uint32_t playerId = 0, float x = 0,
                    float y = 0) {
        // The agent is added before its view is constructed. EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_TRUE(Add(id, x, y));
        auto* view = new CTestChar(id, AV_VIEW_CHAR, classId, allegiance, playerId);
        AvManagerAdd(view);
        return view;
    }

    PrefScope prefs;
    CharHookLog charLog;
};

}  // namespace AvTest
