// The view layer as the program wires it: every entry of its hook tables that a landed module
// answers is set, the render runs the composites' rebuild, and a cinematic's end gives the
// characters it held their own animation again.
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/Tests/AvWiredWorld.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Party/PartyCli.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeFake.h"
#include "Testing/ProgramWiring.h"

#include <cmath>
#include <string>
#include <vector>

namespace AvWiringTestLocal {
namespace {

// Every entry of the tables, so that an entry added without a module behind it fails here.
// clang-format off
#define AV_HOOK_ENTRIES(X)                                                                           \
    X(AvDecalInit) X(AvFootprintInit) X(AvShadowInit) X(AvCharInit) X(AvSelectInit) X(AvSoundInit)   \
    X(AvMusicInit) X(AvTriggerReset) X(AvGhostShutdown) X(AvStreakShutdown) X(AvProjShutdown)        \
    X(AvMusicShutdown) X(AvSoundShutdown) X(AvTriggerShutdown) X(AvSelectShutdown) X(AvFlagShutdown) \
    X(AvItemShutdown) X(AvCharShutdown) X(MannequinShutdown) X(AvCharAnimShutdown)                   \
    X(AvGadgetShutdown) X(AvShadowShutdown) X(AvFootprintShutdown) X(AvDecalShutdown)                \
    X(ActionEffectPoolsDestroy) X(AvGhostStartPending) X(AvDecalUpdate) X(AvMusicUpdate)             \
    X(AvTriggerTick) X(AvSelectUpdate) X(AvShadowFinishTransitions) X(AvCharDataUpdate)              \
    X(AvActionQueueCongested) X(AvFlushAgentlessActions) X(CompositeUpdateAll) X(AvShadowRank)       \
    X(AvFootprintCollect) X(AvGhostUpdateAll) X(AvProjUpdateAll) X(AvStreakUpdateAll)                \
    X(AvCharAdvanceClock) X(MannequinRenderAll) X(AvCycleForget) X(AvCycleReset)                     \
    X(AvSelectAgentCreated) X(AvSelectAgentRemoved) X(AvSelectSuspend) X(AvSelectCreateArt)          \
    X(AvSelectGetTarget) X(AvSelectGetAutoTarget) X(AvSelectGetManualTarget) X(AvSelectGetHover)     \
    X(AvSelectSetManualTarget) X(AvSelectSetHover) X(AvCycleNearest) X(AvCycleNext)                  \
    X(AvCyclePrevious) X(AvCycleRight) X(AvCycleLeft) X(AvPickAgent) X(AvCharViewCreate)             \
    X(AvGadgetViewCreate) X(AvItemViewCreate) X(AvCharSetFollowed) X(AvItemViewAgentChanged)         \
    X(AvCharCinematicEnded) X(AvCharQueueEquip) X(AvShadowGetSetting) X(AvShadowSetSetting)          \
    X(AvStreakCreate) X(AvSelectSetTargetCursor) X(AvSelectSetStick) X(AvPickUpRelease)              \
    X(AvSelectAutoTargetRemove) X(AvSelectRefresh) X(AvMusicNoteCombat)
#define AV_CHAR_HOOK_ENTRIES(X)                                                                      \
    X(BuildModel) X(SetHeldItems) X(RebuildModel) X(RefreshTabard) X(GetArmorBits)                   \
    X(ArmIdleVariation) X(CancelTrigger) X(EnterPose) X(ProcessEffects) X(RunScheduler)              \
    X(ChooseMovement) X(AnimationRank) X(PlayAnimation) X(ChooseIdle) X(ApplySequence)               \
    X(ReleaseAnimData) X(DancerRemove) X(LinkObjectAdd) X(LinkObjectsRemove) X(LinkObjectsClear)     \
    X(PendingGhostAdd) X(PendingGhostsRemove) X(FootstepSound) X(ArmorSound) X(ShadowUpdate)         \
    X(ShadowClose) X(Footprint) X(TrailGridMark) X(AnimGet) X(HasAnimation) X(SoundKindFromItemType) \
    X(MapGetSurfaceKind) X(ShadowFadeOut)
// clang-format on

#define COUNT_ENTRY(name) +1
static_assert(sizeof(AvHooks) == (0 AV_HOOK_ENTRIES(COUNT_ENTRY)) * sizeof(void (*)()),
              "an entry of AvHooks is missing from this list");
static_assert(sizeof(IAgentView::AvCharHooks) == (0 AV_CHAR_HOOK_ENTRIES(COUNT_ENTRY)) * sizeof(void (*)()),
              "an entry of AvCharHooks is missing from this list");
#undef COUNT_ENTRY

std::vector<std::string> Unset(const AvHooks& h) {
    std::vector<std::string> unset;
#define UNSET_ENTRY(name) \
    if (!h.name)          \
        unset.push_back(#name);
    AV_HOOK_ENTRIES(UNSET_ENTRY)
#undef UNSET_ENTRY
    return unset;
}

std::vector<std::string> Unset(const IAgentView::AvCharHooks& h) {
    std::vector<std::string> unset;
#define UNSET_ENTRY(name) \
    if (!h.name)          \
        unset.push_back(#name);
    AV_CHAR_HOOK_ENTRIES(UNSET_ENTRY)
#undef UNSET_ENTRY
    return unset;
}

TEST(AvWiring, TheProgramSetsEveryEntryThatALandedModuleAnswers) {
    Testing::CProgramWorldWiring wiring;
    EXPECT_EQ(std::vector<std::string>{}, Unset(AvGetHooks()));
    // The character view builds, dyes and equips its model itself where these are unset.
    EXPECT_EQ((std::vector<std::string>{"BuildModel", "SetHeldItems", "RebuildModel", "RefreshTabard",
                                        "GetArmorBits"}),
              Unset(IAgentView::AvCharGetHooks()));
}

#ifndef NDEBUG
// A second wiring without the unwiring between sets every table twice: the wiring refuses.
TEST(AvWiring, WiringTwiceIsRefused) {
    Testing::CProgramWorldWiring wiring;
    EXPECT_ASSERT(MainWireWorld(), "hook table set twice: TrnSetVisListProc");
}
#endif

// The program's world over the recorded map layers: no recorder of the layer's hooks, the
// composites reading a test's game state.
class AvWired : public AvTest::AvWiredWorld {};

// A composite changed since the last frame is rebuilt by the next render of the view layer, before
// the views draw: the item put into its hand is linked and the composite leaves the queue.
TEST_F(AvWired, TheRenderRebuildsTheChangedComposites) {
    state.items[7] = ItemData{};
    state.items[7].fileId = 0x7123;
    state.items[7].type = 5;  // held at link point 0
    HModel model = nullptr;
    const HComposite composite = CompositeCreateMonsterFromFiles(0x7124, 0, Vec3{0, 0, 0}, &model, nullptr);
    ASSERT_NE(composite, nullptr);
    CompositeSetSlotItem(composite, 0, 7, 0);
    ASSERT_EQ(1u, CompositeQueueCount());
    TArray<HGrModel> list;
    AvRender(0.1f, &list, nullptr, nullptr);
    EXPECT_EQ(0u, CompositeQueueCount()) << "rebuilt by the render";
    if (model)
        ModelClose(model);
    CompositeClose(composite);
}

// The item client's item event {item agent, agent} reaches the view of the agent the item drops
// from: a character holds the item until it lets go (its death), an agent without a view holds
// nothing.
TEST_F(AvWired, AnItemEventGivesTheCharacterItDropsFromTheItem) {
    ASSERT_TRUE(Char(5, 0, 0));
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> rows;
    Testing::CCliMsgHarness items{0x7A, rows.send, rows.sendCount, rows.recv, rows.recvCount};
    const uint32_t before = AvCharOwnerCount();
    ASSERT_TRUE(items.Deliver({360, 20, 5}));
    EXPECT_EQ(before + 1, AvCharOwnerCount()) << "the character holds the item";
    ASSERT_TRUE(items.Deliver({360, 21, 44}));
    EXPECT_EQ(before + 1, AvCharOwnerCount()) << "agent 44 has no view";
    AvCharOwnerRelease(5);
    EXPECT_EQ(before, AvCharOwnerCount());
    ItemCliReset();
    AvCharDestroy(5);
}

// A character the cinematic left in its held scripted animation takes up its idle at the end; one
// that played something else keeps it.
TEST_F(AvWired, ACinematicsEndGivesTheHeldCharactersTheirIdleAgain) {
    ASSERT_TRUE(AvTest::AddAgent(3, 0, 0));
    ASSERT_TRUE(AvTest::AddAgent(4, 50, 0));
    // The character client knows both agents, as when the server reports them; their class names
    // a model file that is not in the archive yet.
    ASSERT_TRUE(CharCliRecvAgentColourScale(4, 100u << 24));
    state.classes[1].value0 = 0x7125;
    auto* held = new IAgentView::CChar(3, AV_VIEW_CHAR, 1, 1, 0);
    auto* walking = new IAgentView::CChar(4, AV_VIEW_CHAR, 1, 1, 0);
    AvManagerAdd(held);
    AvManagerAdd(walking);
    AvCinematicBegin();
    held->m_animation = 60;
    walking->m_animation = 5;
    AvCinematicEnd();
    EXPECT_NE(60, held->m_animation) << "the held scripted animation ended";
    EXPECT_EQ(5, walking->m_animation);
    EXPECT_EQ(0u, AvIsCinematic());
}

// A cut scene takes the player's target away and draws the least shadows while it plays; its end
// gives back the target and the player's shadow setting, for every setting the player may have.
TEST_F(AvWired, ACinematicHoldsTheTargetAndTheShadowSettingUntilItEnds) {
    ASSERT_TRUE(CharCliRecvAgentColourScale(3, 100u << 24));
    state.classes[1].value0 = 0x7125;
    ASSERT_TRUE(AvTest::AddAgent(3, 0, 0));
    AvManagerAdd(new IAgentView::CChar(3, AV_VIEW_CHAR, 1, 1, 0));
    for (uint32_t setting = 0; setting < AV_SHADOW_SETTINGS; ++setting) {
        SCOPED_TRACE(setting);
        AvPrefsSet(0, setting);
        AvSelectSetTargets(3, 0);
        AvCinematicBegin();
        EXPECT_EQ(1u, AvPrefsGet(0));
        EXPECT_EQ(0u, AvSelectGetTarget());
        AvCinematicEnd();
        EXPECT_EQ(setting, AvPrefsGet(0));
        EXPECT_EQ(3u, AvSelectGetManualTarget());
    }
}

// A party change gives the agent's view a fresh look at its name marks.
TEST_F(AvWired, APartyChangeRefreshesTheAgentsNameMarks) {
    ASSERT_TRUE(CharCliRecvAgentColourScale(3, 100u << 24));
    state.classes[1].value0 = 0x7125;
    ASSERT_TRUE(AvTest::AddAgent(3, 0, 0));
    auto* view = new IAgentView::CChar(3, AV_VIEW_CHAR, 1, 1, 0);
    AvManagerAdd(view);
    AvSetNameFilter(AV_VIEW_CHAR);
    ASSERT_TRUE(view->Flags() & AV_FLAG_NAME_SHOWN);
    view->SetFlags(AV_FLAG_NAME_SHOWN, false);
    PartyCliAddMinion(5, 3);
    EXPECT_TRUE(view->Flags() & AV_FLAG_NAME_SHOWN);
    PartyCliReset();
}

// The render pass turns the target pointer's bob at 8 radians a second and keeps it within a
// turn: a sixteenth of pi seconds is a quarter turn, a quarter of pi seconds a whole one.
TEST_F(AvWired, TheRenderTurnsThePointersBob) {
    AvCharSetPointerPhase(0);
    TArray<HGrModel> list;
    AvRender(float(M_PI / 16), &list, nullptr, nullptr);
    EXPECT_NEAR(AvCharGetPointerPhase(), M_PI / 2, 1e-5);
    AvRender(float(3 * M_PI / 16), &list, nullptr, nullptr);
    EXPECT_TRUE(AvCharGetPointerPhase() < 1e-5 || AvCharGetPointerPhase() > 2 * M_PI - 1e-5)
        << AvCharGetPointerPhase();
    EXPECT_LT(AvCharGetPointerPhase(), float(2 * M_PI)) << "the phase stays within a turn";
    AvCharSetPointerPhase(0);
}

// Everything the character client hands the view reaches an operation of its own: a monster's
// hidden parts rebuild its composite's geometry, a faction's gain floats its number in the
// faction's colour over the player's character, and the values that change nothing a player sees
// are taken without a log line.
TEST_F(AvWired, EveryOperationTheCharacterClientForwardsReachesTheView) {
    constexpr uint32_t PLAYER = 9;
    IAgentView::CChar* own = Char(3, 0, 0, PLAYER);
    IAgentView::CChar* monster = Char(4, 50, 0);
    ASSERT_TRUE(own && monster);
    MissionMap(PLAYER);
    ASSERT_TRUE(CharCliRecvPlayer(PLAYER, 3, CharInfo{}, u"Hero"));
    ASSERT_EQ(3u, CharCliAgentGetControlled());
    sink.Listen(UI_MSG_AGENT_FLOAT_NOTE, 6);
    log.Clear();

    for (uint32_t type : {19u, 29u, 30u, 31u, 65u, 66u})
        EXPECT_TRUE(CharCliAgentIntUpdate(type, 4, 0, 1)) << type;
    EXPECT_TRUE(CharCliRecvViewValue(4, 2));
    EXPECT_TRUE(CharCliRecvViewByte(1));
    const uint32_t words[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(CharCliRecvViewLists(1, 2, 3, words, words, words));
    const float v[3] = {1, 2, 3}, w[2] = {4, 5};
    EXPECT_TRUE(CharCliRecvViewVectors(1, v, w));
    EXPECT_TRUE(CharCliRecvViewPoint(AgentPosition{10, 20, 0, 0}, 4, 1, 2, 3));
    EXPECT_TRUE(CharCliRecvViewPair(4, 1, 2));
    EXPECT_TRUE(CharCliRecvFaction(3, 0, 0));
    EXPECT_TRUE(CharCliRecvAgentFile(3, 0x7126));
    const CharViewArg pair[2] = {{1, 0, false}, {2, 0, false}};
    for (const char* op : {"char167", "gadget167"})
        AvApiCall(op, 4, 2, pair);
    EXPECT_EQ(0u, own->QueuedActionCount());
    EXPECT_EQ(0u, monster->QueuedActionCount());

    // Integer type 13: the composite takes the geometry its class keeps shown.
    EXPECT_TRUE(CharCliAgentIntUpdate(13, 4, 0, 0x2));
    EXPECT_EQ(1u, monster->QueuedActionCount());

    // Stat 3's gain is the second faction's, in its red.
    EXPECT_TRUE(CharCliRecvStatGain(3, 25));
    own->ProcessEffects();
    // After the first faction's gain of 0 above (message 92), in its blue.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1150, 0, 0xFF0000FF, 8, 3, 2, 1150, 25, 0xFFFF0000, 8}),
              HeardWords(UI_MSG_AGENT_FLOAT_NOTE));
    // The server's faction gain floats the same way: the third faction's, in its gold; the combo
    // mark stays as it was.
    const uint32_t mark = AvCharGetMark(3);
    EXPECT_TRUE(CharCliRecvFaction(3, 2, 40));
    own->ProcessEffects();
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1150, 0, 0xFF0000FF, 8, 3, 2, 1150, 25, 0xFFFF0000, 8, 3, 2, 1150,
                                     40, 0xFFFADC46, 8}),
              HeardWords(UI_MSG_AGENT_FLOAT_NOTE));
    EXPECT_EQ(mark, AvCharGetMark(3));

    std::string errors;
    for (const Testing::LogLine& line : log.Lines())
        if (line.severity >= LOG_ERROR)
            errors += line.text + "\n";
    EXPECT_EQ("", errors);
    // The views go as the character client's removal takes them, their queues with them.
    AvCharDestroy(3);
    AvCharDestroy(4);
    CharCliContextReset();
}

// The character client's integer types the view takes without queuing: 29 builds the model again,
// 30 and 31 take up and leave the combat stance (its four-second trigger with it), 65 sets the pose
// the character holds and 66 its team colour (values past their tables are refused).
TEST_F(AvWired, TheViewsModelStanceAndValueOperationsOfTheIntegerTypes) {
    IAgentView::CChar* monster = Char(4, 50, 0);
    ASSERT_TRUE(monster);
    log.Clear();

    EXPECT_TRUE(CharCliAgentIntUpdate(30, 4, 0, 0));
    EXPECT_TRUE(monster->m_charFlags & IAgentView::CHAR_FLAG_ALERT);
    EXPECT_NE(nullptr, monster->FindTrigger(1)) << "the stance ends by its trigger";
    EXPECT_TRUE(CharCliAgentIntUpdate(31, 4, 0, 0));
    EXPECT_FALSE(monster->m_charFlags & IAgentView::CHAR_FLAG_ALERT);

    EXPECT_TRUE(CharCliAgentIntUpdate(65, 4, 0, 3));
    EXPECT_EQ(3u, monster->m_dataVisible.pose);
    EXPECT_EQ(3u, AvCharDataGet(4)->pose);
    EXPECT_TRUE(CharCliAgentIntUpdate(65, 4, 0, 0x103));
    EXPECT_EQ(3u, monster->m_dataVisible.pose) << "no such pose";
    EXPECT_TRUE(log.Contains("pose 259 of agent 4 is unknown"));

    EXPECT_TRUE(CharCliAgentIntUpdate(66, 4, 0, 2));
    EXPECT_EQ(2u, AvCharDataGet(4)->teamColor);
    EXPECT_TRUE(CharCliAgentIntUpdate(66, 4, 0, 0x102));
    EXPECT_EQ(2u, AvCharDataGet(4)->teamColor) << "no such colour";

    monster->m_animation = 1;
    EXPECT_TRUE(CharCliAgentIntUpdate(29, 4, 0, 0));
    EXPECT_EQ(6, monster->m_animation) << "a rebuilt model starts its idle again";
    // A view whose agent's record went with a reset of the character client is built from its
    // class.
    CharCliContextReset();
    monster->m_animation = 1;
    EXPECT_TRUE(CharCliAgentIntUpdate(29, 4, 0, 0));
    EXPECT_EQ(6, monster->m_animation);
    EXPECT_EQ(0u, monster->QueuedActionCount());
    AvCharDestroy(4);
}

#undef AV_HOOK_ENTRIES
#undef AV_CHAR_HOOK_ENTRIES

}  // namespace
}  // namespace AvWiringTestLocal
