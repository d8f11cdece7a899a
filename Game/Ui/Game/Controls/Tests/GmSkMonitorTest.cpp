// The skill monitor and warm-up bar fed the agent view's skill events, the weapon bar's sets
// against the loopback peer, and the skill tooltip, card and progress controls: what they create,
// when their entries fade and go, and the server values they refuse.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AvProbe.h"
#include "Testing/LogCapture.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace gmskbartest {

// Pins down the skill and weapon controls from two sides. The first three tests call plain helper
// functions with literal inputs; the later ones create real controls with Control, feed them
// through Broadcast, Send or SendValue, and move time with Run or Animate. Results are read back
// from child frames found by code, from opacity and geometry, and from the messages waiting at the
// loopback peer. Sent() hands those messages over and empties the queue, so tests call it before
// an action to start from nothing. Skill rows are edited in place and read live by the controls.
TEST(GmSkMonitorCodesTest, CodesWrapBeforeTheirTermsAndTheWarmupBarKeepsTwentyUnits) {
    EXPECT_EQ(0x1000001u, GmSkMonitorNextCode(0x1000000, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM));
    // The code after 0x1FFFFFE would be 0x1FFFFFF; that one is not handed out and the count
    // returns to 0x1000000. The instant entries thus stay below 0x2000000, where the warm-up
    // entries' codes begin.
    EXPECT_EQ(0x1000000u, GmSkMonitorNextCode(0x1FFFFFE, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM));
    EXPECT_EQ(0x2000000u, GmSkMonitorNextCode(0x2FFFFFE, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM));
    // 1000 gives 80, but 100 gives 20 and not a tenth of 80, because 20 is the floor. The second
    // argument caps the result, as 50 does on the last line.
    EXPECT_EQ(20.0f, GmSkWarmupHeight(100, 300));
    EXPECT_EQ(80.0f, GmSkWarmupHeight(1000, 300));
    EXPECT_EQ(50.0f, GmSkWarmupHeight(1000, 50));
}

TEST(GmWeaponBarMathTest, GridDigitsZoomAndHits) {
    struct Grid {
        float w, h;
        uint32_t columns;
        float icon;
    };
    // The divisors leave room for one slot at full size and the rest at the resting zoom of 0.75:
    // 1 + 3 * 0.75 = 3.25 for four in a row, 1 + 0.75 = 1.75 for two. At 200x40 the height is the
    // tighter limit, at 120x40 the width (about 36.9). A height of 0 gives an icon of 0.
    for (const Grid& g : {Grid{200, 40, 4, 40}, Grid{120, 40, 4, 120 / 3.25f}, Grid{40, 160, 1, 40},
                          Grid{80, 80, 2, 80 / 1.75f}, Grid{50, 0, 4, 0}}) {
        const GmWeaponBarGrid grid = GmWeaponBarComputeGrid(g.w, g.h);
        EXPECT_EQ(g.columns, grid.columns) << g.w << "x" << g.h;
        EXPECT_FLOAT_EQ(g.icon, grid.icon) << g.w << "x" << g.h;
    }
    struct Key {
        uint32_t code;
        bool pad;
        uint32_t cell;
    };
    // Codes 49 to 57 and 96 to 104 run over the same cells 0 to 8, and 48 and 95 share cell 9.
    // Cell 24 is the fallback: 117 and 44 get it, and so does 49 once the pad flag is set,
    // although 49 alone has cell 0.
    for (const Key& k : {Key{49, false, 0}, Key{57, false, 8}, Key{96, false, 0}, Key{104, false, 8},
                         Key{48, false, 9}, Key{95, false, 9}, Key{32, false, 10}, Key{43, false, 21},
                         Key{117, false, 24}, Key{44, false, 24}, Key{49, true, 24}})
        EXPECT_EQ(k.cell, GmWeaponSlotKeyCell(k.code, k.pad)) << k.code << " pad " << k.pad;
    float origin[2], size[2];
    // Cell 7 is column 2 of row 1 in rows of five (7 = 1 * 5 + 2). Each coordinate is the column
    // or row plus an inset of 0.0390625, times the cell size 0.1875, so the origin is about
    // (0.382, 0.195).
    GmWeaponSlotCellTexture(7, origin, size);
    EXPECT_FLOAT_EQ(0.1875f * 2.0390625f, origin[0]);
    EXPECT_FLOAT_EQ(0.1875f * 1.0390625f, origin[1]);
    EXPECT_FLOAT_EQ(0.1875f, size[0]);
    // 0.75 to 1.0 in 0.125 s whatever the frame rate; back the same way.
    for (const float step : {1 / 10.0f, 1 / 60.0f, 1 / 144.0f}) {
        float zoom = GM_WEAPON_SLOT_REST_ZOOM, t = 0;
        while (zoom < 1.0f) {
            zoom = GmWeaponSlotZoomStep(zoom, true, step);
            t += step;
        }
        // The loop can only stop on a whole step, so it may run past 0.125 s by part of one. At
        // 1/10 s it takes two steps, 0.2 s, which is 0.075 off and within the tolerance of one
        // step.
        EXPECT_NEAR(0.125f, t, step) << step;
        // A full second would carry the zoom far below the resting value, so this holds only if
        // the step is clamped there.
        EXPECT_EQ(GM_WEAPON_SLOT_REST_ZOOM, GmWeaponSlotZoomStep(0.8f, false, 1));
    }
    EXPECT_EQ(0u, GmWeaponSlotAlpha(0.75f));
    EXPECT_EQ(255u, GmWeaponSlotAlpha(1.0f));
    // A resting slot of scale 1 hits only inside its 39-unit square centred in 52.
    EXPECT_TRUE(GmWeaponSlotHit(26, 26, 1, 0.75f));
    // At rest the square starts at (52 - 39) / 2 = 6.5, so x = 5 misses it. At zoom 1 it fills the
    // whole 52 and the same point hits.
    EXPECT_FALSE(GmWeaponSlotHit(5, 26, 1, 0.75f));
    EXPECT_TRUE(GmWeaponSlotHit(5, 26, 1, 1.0f));
    EXPECT_FALSE(GmWeaponSlotHit(26, 53, 1, 1.0f));
}

TEST(GmSkFiguresTest, TheCardAndTheTooltipPickTheirFiguresFromTheSkillRow) {
    constexpr uint32_t SKILL = 30;
    // The row is copied, changed and put in place of the real one. Later edits to this local take
    // effect without setting it again, so the table keeps a pointer to it.
    ConstSkill row = *ConstSkillGet(SKILL);
    row.energyIndex = 0;
    row.adrenaline = 100;
    row.activation = 2;
    row.recharge = 0x7FFFFFFF;
    row.healthSacrifice = 0;
    // This value is what makes the skill count as having energy upkeep: the fourth figure is
    // upkeep while it is set and sacrifice once it is 0.
    row.param3[0] = 0x20000;
    row.statByte = 99;
    ConstSkillSetRowForTest(SKILL, &row);
    // The expected figures rest on energy index 0 costing nothing. With a real energy cost,
    // adrenaline would not be the only candidate for the cost figure.
    ASSERT_EQ(0u, *ConstSkillGetEnergy(0));
    uint32_t kinds[4];
    // The card has four fixed places: cost, activation, recharge, and upkeep or sacrifice. A place
    // without a figure holds GM_CTL_SKILL_STAT_TYPES, so the later places do not move up.
    GmCtlSkCardFigures(SKILL, kinds);
    EXPECT_EQ(GM_SK_STAT_ADRENALINE, kinds[0]);
    EXPECT_EQ(GM_SK_STAT_ACTIVATION, kinds[1]);
    EXPECT_EQ(GM_CTL_SKILL_STAT_TYPES, kinds[2]) << "an endless recharge has no figure";
    EXPECT_EQ(GM_SK_STAT_UPKEEP, kinds[3]);
    uint32_t types[7];
    // Unlike the card, the tooltip gets a packed list. Only as many entries as the returned count
    // are filled, so the endless recharge leaves no gap and the rest of the array must not be
    // read.
    ASSERT_EQ(3u, GmTipSkillStatTypes(SKILL, types));
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 7}), std::vector<uint32_t>(types, types + 3));
    row.healthSacrifice = 5;
    // Upkeep and sacrifice compete for the card's fourth place, so a row that has both is refused
    // by an assertion.
    EXPECT_ASSERT(GmCtlSkCardFigures(SKILL, kinds), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
    row.adrenaline = 0;
    row.activation = 0;
    row.param3[0] = 0;
    GmCtlSkCardFigures(SKILL, kinds);
    EXPECT_EQ(GM_CTL_SKILL_STAT_TYPES, kinds[0]) << "no cost, no cost figure";
    EXPECT_EQ(GM_CTL_SKILL_STAT_TYPES, kinds[1]);
    EXPECT_EQ(GM_SK_STAT_SACRIFICE, kinds[3]);
    // The table points at a local of this test, so the override must be taken back before the row
    // goes out of scope.
    ConstSkillSetRowForTest(SKILL, nullptr);
}

// Adds to the skill bar fixture the means to send interface messages as raw words and to let time
// pass in small steps.
class GmSkMonitorTest : public GmSkBarTest {
protected:
    static constexpr AgentId OTHER = 30;
    void Broadcast(uint32_t msg, const std::vector<uint32_t>& words) {
        // The receivers get a bare pointer without a length, so the caller must list as many words
        // as the message's handlers read.
        FrameBroadcastMsg(msg, words.data(), nullptr);
    }
    // Message words are 32-bit integers, so a duration travels as its float bit pattern. A numeric
    // conversion would turn 1.4 into 1.
    static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
    // Runs the frames' timers and fades for the seconds, in steps.
    void Run(float seconds) {
        // The small margin keeps rounding in the summed steps from adding one more: 0.2 s is four
        // steps of 0.05, not five.
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f)
            Tick(0.05f);
    }
};

TEST_F(GmSkMonitorTest, EntriesAppearHiddenUnlessSelectedAndFadeOutAfterTheirTime) {
    const HFrame root = Control(GmSkMonitorProc, 0, {0, 0, 200, 60});
    Broadcast(UI_MSG_AGENT_VALUE_48, {OTHER, FIRST_SKILL});
    // An agent's monitor is the child whose code is CHILD_MONITOR_FIRST plus the agent's id.
    // Instant skills and activations are then kept under separate code ranges inside it.
    const HFrame monitor = FrameGetChild(root, CHILD_MONITOR_FIRST + OTHER);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(0.0f, FrameGetOpacity(monitor)) << "not the selected agent";
    const HFrame instant = FrameGetChild(monitor, CHILD_FAST_BOOST_FIRST);
    ASSERT_TRUE(instant);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {OTHER, FIRST_SKILL + 1, Bits(3), Bits(3)});
    const HFrame warm = FrameGetChild(monitor, CHILD_WARMUP_FIRST);
    ASSERT_TRUE(warm);
    // Selecting the agent fades its monitor in.
    Broadcast(0x10000020, {OTHER, 1, 0, 0, OTHER, 1});
    Run(0.2f);
    EXPECT_EQ(1.0f, FrameGetOpacity(monitor));
    // The instant entry starts fading at 5 s and is gone a second later; the 3 s activation's at 8 s.
    Run(4.9f);
    // 5.1 s have passed, so the entry is fading but still exists. The next run reaches 6.4 s, past
    // its end at 6, and the last one 9.3 s, past the activation's end at 9.
    EXPECT_TRUE(FrameIsValid(instant));
    Run(1.3f);
    EXPECT_FALSE(FrameIsValid(instant));
    EXPECT_TRUE(FrameIsValid(warm));
    Run(2.9f);
    EXPECT_FALSE(FrameIsValid(warm));
    // The agent gone takes its monitor.
    Broadcast(UI_MSG_AGENT_VIEW_DESTROYED, {OTHER});
    EXPECT_FALSE(FrameGetChild(root, CHILD_MONITOR_FIRST + OTHER));
}

// A primary-button press on an entry with the call key held tells the party what the agent uses
// (36 {agent, skill}); without the key, or with another button, the press does nothing.
TEST_F(GmSkMonitorTest, TheCallKeyOnAnEntryNamesTheAgentsSkill) {
    const HFrame root = Control(GmSkMonitorProc, 0, {0, 0, 200, 60});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {OTHER, FIRST_SKILL + 1, Bits(3), Bits(3)});
    const HFrame monitor = FrameGetChild(root, CHILD_MONITOR_FIRST + OTHER);
    ASSERT_TRUE(monitor);
    const HFrame entry = FrameGetChild(monitor, CHILD_WARMUP_FIRST);
    ASSERT_TRUE(entry);
    const HFrame icon = FrameGetChild(entry, GM_CTL_SK_PROGRESS_CHILD_ICON);
    ASSERT_TRUE(icon);
    // The press on the entry's icon as the frame system tells the entry of it.
    const auto press = [&](uint32_t button = 0) {
        // Only button 0 counts as the primary one. The notification points at this local, which is
        // enough because Send returns before the lambda does.
        FrameMouseMsg mouse = {};
        mouse.button = button;
        FrameNotifyData notify = {
            icon, GM_CTL_SK_PROGRESS_CHILD_ICON, FRAME_NOTIFY_MOUSE_DOWN, &mouse, nullptr, 0};
        Send(entry, FRAME_MSG_NOTIFY, &notify);
    };
    // Empties the queue of whatever the set-up sent, so that the checks below see only what the
    // presses cause.
    m_char->Sent();
    press();
    EXPECT_TRUE(m_char->Sent().empty());
    // Kept in a named variable so that it lives until the end of the test, across both presses
    // below.
    const auto hold = HoldCallKey();
    press(1);
    EXPECT_TRUE(m_char->Sent().empty());
    press();
    const std::vector<Testing::MsgPeerMessage> sent = m_char->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(36u, sent[0].id);
    uint32_t words[2] = {};
    // The record starts with four bytes ahead of its fields, and the two words follow: 4 + 2 * 4 =
    // 12. The size is asserted first so that the copy cannot read past the end.
    ASSERT_GE(sent[0].record.size(), 12u);
    std::memcpy(words, sent[0].record.data() + 4, 8);
    EXPECT_EQ(OTHER, words[0]);
    EXPECT_EQ(FIRST_SKILL + 1, words[1]);
}

// The help guide remembers the skills the player's target uses, and only the target's.
TEST_F(GmSkMonitorTest, TheTargetsSkillsReachTheHelpGuidesRecentSkills) {
    // The agent view on the flat map, with a view of the agent the player targets.
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    // The hooks are process-wide, so the current set is kept. The test's set starts as a copy of
    // it and only gains the selection's view hooks.
    const AvHooks saved = AvGetHooks();
    AvHooks hooks = saved;
    AvSelectSetViewHooks(&hooks);
    AvSetHooks(&hooks);
    AvInit();
    // Undoes the set-up from a destructor, so that it also happens when an ASSERT leaves the test
    // early. The order is the reverse of the set-up: guide, agent view, hooks, map. It refers to
    // `saved`, which is declared earlier and so outlives it.
    struct Down {
        const AvHooks& saved;
        ~Down() {
            HelpGuideContextDestroy();
            AvShutdown();
            AvSetHooks(&saved);
            MapClose();
        }
    } down{saved};
    HelpGuideContextCreate();
    // The agent must exist in the character client and have a view before it is made the target;
    // the check on AvGetTarget makes sure the target really took.
    ASSERT_TRUE(m_char->Add(OTHER, CHAR_CLASS_MONSTER_BASE | 1, 1100, 1000));
    AvManagerAdd(new Testing::CProbeView(OTHER, AV_VIEW_CHAR));
    const HFrame root = Control(GmSkMonitorProc, 0, {0, 0, 200, 60});
    AvSelectSetTargets(OTHER, 0);
    ASSERT_EQ(OTHER, AvGetTarget());
    const auto recent = [] {
        uint32_t skills[HELP_GUIDE_RECENT_SKILLS] = {};
        // The call fills the array and returns how many entries are valid, and both arguments are
        // evaluated before the vector reads the array. Unfilled entries never reach the
        // comparison.
        return std::vector<uint32_t>(skills,
                                     skills + HelpGuideGetRecentSkills(skills, HELP_GUIDE_RECENT_SKILLS));
    };
    Broadcast(UI_MSG_AGENT_VALUE_48, {OTHER, FIRST_SKILL});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {OTHER, FIRST_SKILL + 1, Bits(3), Bits(3)});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {OTHER + 1, FIRST_SKILL + 2, Bits(3), Bits(3)});
    EXPECT_TRUE(FrameGetChild(root, CHILD_MONITOR_FIRST + OTHER + 1)) << "the monitor shows every agent";
    // The newest skill comes first. The third skill is missing because its agent is not the
    // target, though the monitor did show it.
    EXPECT_EQ((std::vector<uint32_t>{FIRST_SKILL + 1, FIRST_SKILL}), recent());
}

TEST_F(GmSkMonitorTest, AServerSkillNoRowNamesIsLoggedAndShowsNothing) {
    const HFrame root = Control(GmSkMonitorProc, 0, {0, 0, 200, 60});
    Testing::LogCapture log;
    // Covers both ends of the range: 0 is no skill, and SKILL_COUNT is the first id past the last
    // row. Each is logged once, and not even the agent's monitor is created.
    for (const uint32_t skill : {0u, SKILL_COUNT, 0xFFFFFFFFu})
        Broadcast(UI_MSG_AGENT_VALUE_48, {OTHER, skill});
    EXPECT_FALSE(FrameGetChild(root, CHILD_MONITOR_FIRST + OTHER));
    EXPECT_EQ(3u, log.Count(LOG_ERROR));
}

TEST_F(GmSkMonitorTest, TheWarmupBarShowsOnlyTheControlledCharactersLongActivations) {
    const HFrame bar = Control(GmSkWarmupProc, 0, {0, 0, 300, 20});
    // The limit lies between 1.4 and 1.5 s: this activation is too short to show and the one of
    // 1.5 s below is long enough. The other agent's 3 s would pass on length alone, so it proves
    // the check on the agent.
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {ME, FIRST_SKILL, Bits(1.4f), Bits(1.4f)});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {OTHER, FIRST_SKILL, Bits(3), Bits(3)});
    EXPECT_FALSE(FrameGetChild(bar, CHILD_MONITOR_FIRST + 1));
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, {ME, FIRST_SKILL, Bits(1.5f), Bits(1.5f)});
    const HFrame entry = FrameGetChild(bar, CHILD_MONITOR_FIRST + 1);
    ASSERT_TRUE(entry);
    // The fade starts here: the entry is still there after 1.5 s and gone at 2.2 s.
    Broadcast(UI_MSG_AGENT_SKILL_STOPPED, {ME, FIRST_SKILL});
    Run(1.5f);
    EXPECT_TRUE(FrameIsValid(entry)) << "an interruption fades over two seconds";
    Run(0.7f);
    EXPECT_FALSE(FrameIsValid(entry));
}

TEST_F(GmSkMonitorTest, ProgressControlsStartFromTheDurationAndTheCompactFormNeverFlashes) {
    for (const uint32_t styles : {0u, GM_CTL_SK_PROGRESS_STYLE_COMPACT}) {
        const HFrame progress = Control(GmCtlSkProgressProc, styles, {0, 0, 200, 40});
        SendValue(progress, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, FIRST_SKILL);
        // 2000.4 milliseconds: rounding to nearest or down would give 2000, so only rounding up
        // yields the 2001 expected of the bar.
        float seconds = 2.0004f;
        Send(progress, GM_CTL_SK_PROGRESS_MSG_START, &seconds);
        uint32_t max = 0;
        Send(FrameGetChild(progress, GM_CTL_SK_PROGRESS_CHILD_BAR), 87, nullptr, &max);
        EXPECT_EQ(2001u, max) << "milliseconds rounded up";
        Send(progress, GM_CTL_SK_PROGRESS_MSG_INTERRUPTED);
        Send(progress, GM_CTL_SK_PROGRESS_MSG_FINISHED);
        const bool compact = styles != 0;
        // The flash children have consecutive codes. After both an interruption and a finish the
        // full form must have every one of them, and the compact form none.
        for (uint32_t child = GM_CTL_SK_PROGRESS_CHILD_FLASH_DONE;
             child <= GM_CTL_SK_PROGRESS_CHILD_FLASH_LONG; ++child)
            EXPECT_EQ(!compact, FrameGetChild(progress, child) != 0) << child << " styles " << styles;
        uint32_t skill = 0;
        Send(progress, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        EXPECT_EQ(FIRST_SKILL, skill);
        // Without a place for the answer the request asserts instead of being ignored.
        EXPECT_ASSERT(Send(progress, GM_CTL_SK_PROGRESS_MSG_GET_SKILL), "skillId");
    }
}

TEST_F(GmSkMonitorTest, TheSameSkillTwiceKeepsTheCardsFigures) {
    const HFrame card = Control(GmCtlSkCardProc, 0, {0, 0, 300, 200});
    SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, FIRST_SKILL);
    const HFrame recharge = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_RECHARGE);
    ASSERT_TRUE(recharge) << "the test rows recharge in 10 s";
    SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, FIRST_SKILL);
    // The same frame handle shows that the figure was kept, not destroyed and built again with
    // equal content.
    EXPECT_EQ(recharge, FrameGetChild(card, GM_CTL_SK_CARD_CHILD_RECHARGE));
    // A figure is its kind's icon beside the value, the icon an image child left of the text.
    Tick();
    const HFrame icon = FrameGetChild(recharge, 0), value = FrameGetChild(recharge, 1);
    ASSERT_TRUE(icon && value);
    Vec2 iconAt = {}, iconSize = {}, valueAt = {};
    FrameGetGeometry(icon, &iconAt, &iconSize, nullptr, nullptr);
    FrameGetGeometry(value, &valueAt, nullptr, nullptr, nullptr);
    EXPECT_EQ(16.0f, iconSize.x);
    // The value starts exactly where the 16-unit icon ends, with no gap between them.
    EXPECT_EQ(iconAt.x + 16.0f, valueAt.x);
    // The description scrolls in a view whose page holds the text.
    const HFrame view = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_DESCRIPTION);
    ASSERT_TRUE(view);
    ASSERT_TRUE(CtlViewGetPage(view));
    TArray<char16_t> text;
    CtlTextMlGetCodedText(CtlViewGetPage(view), &text);
    EXPECT_LT(1u, text.Count());
    // Skill 0 empties the card, so its figures go as well.
    SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, 0);
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_RECHARGE));
}

// Under the served form file the card's parts lie apart inside it, with and without a tag: the
// icon, the name, each figure, the tag and the description (without the forms they all lay at the
// card's corner, one over the other).
TEST_F(GmSkMonitorTest, UnderTheServedFormsTheCardsPartsLieApartInsideIt) {
    // The form file has to be in the archive before its path is loaded, and the forms have to be
    // loaded before a card is created for its parts to be placed by them.
    s_archive->Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    // Gives the skill an activation figure beside its recharge, so that there are several figures
    // that could overlap.
    m_rows[0].activation = 2;
    for (const uint32_t flags : {0u, 2u}) {
        SCOPED_TRACE(flags);
        const HFrame card = Control(GmCtlSkCardProc, 0, {0, 0, 412, 145});
        SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, FIRST_SKILL);
        SendValue(card, GM_CTL_SK_CARD_MSG_FLAGS, flags);
        Tick();
        const Rect outer = FrameGetFrameRect(card);
        std::vector<std::pair<uint32_t, Rect>> placed;
        for (uint32_t code = GM_CTL_SK_CARD_CHILD_ICON; code <= GM_CTL_SK_CARD_CHILD_NAME; ++code) {
            const HFrame child = FrameGetChild(card, code);
            // Parts the card does not use are skipped. The count after the loop keeps the test
            // from passing when too few parts are shown.
            if (!child || !FrameIsShown(child))
                continue;
            EXPECT_TRUE(FrameIsPlacedByForm(child)) << code;
            const Rect r = FrameGetFrameRect(child);
            EXPECT_LT(r.x0, r.x1) << code;
            EXPECT_LT(r.y0, r.y1) << code;
            EXPECT_TRUE(r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1) << code;
            // Each part is compared with those placed before it, which covers every pair once. The
            // comparisons are strict, so parts may share an edge: one ending at x = 40 and one
            // starting there do not overlap.
            for (const auto& [other, o] : placed)
                EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                    << code << " over " << other;
            placed.push_back({code, r});
        }
        EXPECT_GE(placed.size(), flags ? 6u : 5u) << "icon, name, description, figures and tag";
        FrameDestroy(card);
    }
    // The loaded forms are not part of any card, so destroying the cards does not remove them.
    FrameFormsReset();
}

TEST_F(GmSkMonitorTest, ACardForAnAgentWithoutAttributesReadsRankZero) {
    // The server sends the controlled character's attributes when it pleases: a card shown before
    // them describes the skill at rank 0.
    m_rows[0].title = TITLE_COUNT;
    // With no title on the row, the rank has to come from an attribute, which is the lookup that
    // finds no state for this agent.
    m_rows[0].attribute = 1;
    ASSERT_FALSE(CharCliAttribHasState(ME));
    const HFrame card = Control(GmCtlSkCardProc, 0, {0, 0, 300, 200});
    SendValue(card, GM_CTL_SK_CARD_MSG_AGENT, ME);
    SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, FIRST_SKILL);
    EXPECT_EQ(0u, GmSkGetAttributeRank(FIRST_SKILL, ME));
    TArray<char16_t> text;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_DESCRIPTION)), &text);
    EXPECT_LT(1u, text.Count());
}

TEST_F(GmSkMonitorTest, TheTooltipReadsAdrenalineActivationRechargeFromTheLeft) {
    // Every field that could add a figure is set, so that only adrenaline, activation and recharge
    // remain whatever the fixture's rows hold.
    m_rows[0].adrenaline = 50;
    m_rows[0].activation = 2;
    m_rows[0].recharge = 20;
    m_rows[0].energyIndex = 0;
    m_rows[0].healthSacrifice = 0;
    m_rows[0].statByte = 99;
    m_rows[0].param3[0] = 0;
    TipSkillMsgCreate record = {FIRST_SKILL, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    const HFrame tip = Control(GmTipSkillProc, 0, {0, 0, 400, 200}, &record);
    Tick();
    std::vector<std::pair<float, uint32_t>> placed;
    for (const uint32_t type : {GM_SK_STAT_ADRENALINE, GM_SK_STAT_ACTIVATION, GM_SK_STAT_RECHARGE}) {
        const HFrame item = FrameGetChild(tip, type);
        ASSERT_TRUE(item) << type;
        Vec2 at = {};
        FrameGetGeometry(item, &at, nullptr, nullptr, nullptr);
        placed.push_back({at.x, type});
    }
    // Pairs sort by their first member, so the x positions decide the order and the figure types
    // just come along.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(GM_SK_STAT_ADRENALINE, placed[0].second);
    EXPECT_EQ(GM_SK_STAT_ACTIVATION, placed[1].second);
    EXPECT_EQ(GM_SK_STAT_RECHARGE, placed[2].second);
    // However short its header, the tooltip is as wide as its description laid out in 200.
    const Vec2 wanted = FrameMeasureUnbounded(tip);
    const Vec2 description = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), {200, 0});
    EXPECT_GE(wanted.x, description.x);
    // An endless recharge has no item.
    m_rows[0].recharge = 0x7FFFFFFF;
    const HFrame endless = Control(GmTipSkillProc, 0, {0, 0, 400, 200}, &record);
    EXPECT_FALSE(FrameGetChild(endless, GM_SK_STAT_RECHARGE));
}

// Adds to the monitor fixture what the weapon bar needs: all four sets shown, and access to each
// slot's frame, brightness and updates.
class GmWeaponBarTest : public GmSkMonitorTest {
protected:
    void SetUp() override {
        GmSkMonitorTest::SetUp();
        for (uint32_t set = 0; set < 4; ++set)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
    }
    HFrame Slot(HFrame bar, uint32_t set) { return FrameGetChild(bar, GmWeaponBarChildCode(set)); }
    // The alpha of the slot's picture: 255 lit (active), 0 resting.
    uint32_t Lit(HFrame slot) {
        TArray<HGrModel> models;
        FrameContentCollect(slot, 4, &models);
        // The alpha is the top byte of the colour. 999 is no possible alpha, so a slot without
        // exactly one model fails a check for 0 as well as one for 255.
        return models.Count() == 1 ? Testing::GrSubmodelColorForTest(models[0], 0) >> 24 : 999;
    }
    // The frame loop's updates as the slots receive them.
    void Animate(HFrame bar, float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            float update[2] = {0.05f, 0.05f};
            // Each slot gets its update directly, since the zoom advances by the step it is
            // handed. Slots of hidden sets may be missing and are skipped.
            for (uint32_t set = 0; set < 4; ++set)
                if (const HFrame slot = Slot(bar, set))
                    Send(slot, FRAME_MSG_UPDATE, update);
            Tick(0.05f);
        }
    }
};

TEST_F(GmWeaponBarTest, OneChangeIsPendingTheSlotGrowsEarlyAndShrinksBackOnRefusal) {
    const HFrame bar = Control(GmWeaponBarProc, 0, {0, 0, 200, 40});
    Tick();
    ASSERT_TRUE(Slot(bar, 3));
    // The background counts one user for the bar, not one per slot, and must be back at 0 once the
    // bar is destroyed.
    EXPECT_EQ(1u, GmWeaponSlotBackgroundUsers());
    m_char->Sent();
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 2);
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 3);  // ignored while 2 is pending
    const std::vector<Testing::MsgPeerMessage> sent = m_char->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(50u, sent[0].id);
    uint32_t set = 0;
    std::memcpy(&set, sent[0].record.data() + 4, 4);
    EXPECT_EQ(2u, set);
    // The slot grows and lights before the answer; refused, it rests again.
    Animate(bar, 0.2f);
    EXPECT_EQ(255u, Lit(Slot(bar, 2)));
    EXPECT_EQ(0u, Lit(Slot(bar, 3)));
    // The temporary vector lives until the end of the full statement, so its words stay valid for
    // the whole broadcast.
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIP_SET_RESYNC, std::vector<uint32_t>{0, 2}.data(), nullptr);
    Animate(bar, 0.2f);
    EXPECT_EQ(0u, Lit(Slot(bar, 2)));
    EXPECT_EQ(255u, Lit(Slot(bar, 0)));
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 3);
    // A request goes out again, which shows that the refusal ended the pending change. Reading the
    // queue here also empties it for the next check.
    EXPECT_EQ(1u, m_char->Sent().size());
    // Confirmed: set 3 is current; selecting it again sends nothing (no bundle held).
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIP_SET_CHANGED, std::vector<uint32_t>{0, 3}.data(), nullptr);
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 3);
    EXPECT_TRUE(m_char->Sent().empty());
    // An unshown set is ignored; with only set 1 shown cycling does nothing either way.
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + 1, false);
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 1);
    EXPECT_TRUE(m_char->Sent().empty());
    for (uint32_t s = 1; s < 4; ++s)
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + s, false);
    SendValue(bar, GM_WEAPON_BAR_MSG_SELECT, 0);
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIP_SET_CHANGED, std::vector<uint32_t>{0, 0}.data(), nullptr);
    // The selection of the first set was sent before its confirmation arrived. Taking it out of
    // the queue here leaves the cycling check with an empty one.
    ASSERT_EQ(1u, m_char->Sent().size());
    for (const uintptr_t direction : {0u, 1u})
        SendValue(bar, GM_WEAPON_BAR_MSG_CYCLE, direction);
    EXPECT_TRUE(m_char->Sent().empty());
    // An item the client does not know is refused as a drop.
    const uint32_t unknown = 999;
    // Starts at a value other than 0, so that the 0 expected below must have been written by the
    // slot.
    int32_t effect = -1;
    FrameDragTargetMsg over = {0, 0, 5, &unknown, &effect, 0, 0};
    Send(Slot(bar, 0), FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(0, effect);
    FrameDestroy(bar);
    EXPECT_EQ(0u, GmWeaponSlotBackgroundUsers());
}

}  // namespace gmskbartest
