// The character view's body: the stance of held items, the models that replace or sheathe them,
// the armour bits, colours and glow, and the model built from the character's class.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

using IAgentView::AvCharHeld;
using IAgentView::CChar;
using Lines = std::vector<std::string>;

// One archive file id serves as the model of both items and of the classes set up below, so tests
// tell models apart by scale or handle, not by file.
constexpr uint32_t MODEL_FILE = 0x6100;
// Item ids used as keys into m_state.items and compared with the composite's slots, where 0 stands
// for an empty slot.
constexpr uint32_t WEAPON = 1, SHIELD = 2;

// Checks the stance and strike sound chosen from the two held kinds alone, with no view or
// composite involved.
TEST(AvCharHeldItems, KindsSelectStanceAndStrikeSound) {
    struct Case {
        // '.' is the kind of an empty hand; Holding gives the view the same value when it is
        // passed item 0.
        uint8_t main, off;
        // Matters for kind 6 in this table: without the code it takes stance 6, with it stance 3.
        bool code598;
        uint8_t stance, impact;
    };
    const Case cases[] = {
        {2, '.', false, 2, 2},
        {5, '.', false, 4, 1},
        {6, '.', false, 6, 0},
        {6, '.', true, 3, 0},
        {15, '.', false, 3, 3},
        {22, '.', false, 7, 9},
        {26, '.', false, 8, 9},
        {27, '.', false, 2, 7},
        {28, '.', false, 5, 0},
        {42, '.', false, 5, 0},
        {32, '.', false, 9, 4},
        {35, '.', false, 10, 5},
        {36, '.', false, 11, 6},
        {'.', '.', false, 0, 0},
        {7, '.', false, 0, 0},
        // A shield in the off hand: stance 1 unless the main hand holds kind 22 or 36.
        {'.', 24, false, 1, 0},
        {2, 24, false, 1, 2},
        {22, 24, false, 7, 9},
        {36, 24, false, 11, 6},
    };
    for (const Case& c : cases) {
        // The trace prints the kinds as numbers, so an empty hand shows up as 46, the character
        // code of '.'.
        SCOPED_TRACE(std::to_string(c.main) + "/" + std::to_string(c.off));
        // The last argument, 9, is the strike sound handed in from outside. It comes back for
        // kinds 22 and 26, while kind 2 gives 2 and kind 27 gives 7 whatever is passed.
        const AvCharHeld held = IAgentView::AvCharStanceOf(c.main, c.off, c.code598, 9);
        EXPECT_EQ(c.stance, held.stance);
        EXPECT_EQ(c.impact, held.impact);
    }
}

// Each source bit is translated on its own and the results are joined. A source of 0 still gives
// 0x8, the same as source 0x2.
TEST(AvCharHeldItems, ArmourBitsFollowTheNineRowMap) {
    struct Case {
        uint32_t source, bits;
    };
    // The last case joins several bits: 0x4C09 is 0x4000, 0x800, 0x400, 0x8 and 0x1, which become
    // 0x200, 0x2, 0x4, 0x40 and 0x1, together 0x247. The 0x8 given for an empty source is not
    // mixed in.
    for (const Case& c : {Case{0, 0x8}, Case{0x2, 0x8}, Case{0x1, 0x1}, Case{0x8, 0x40}, Case{0x10, 0x20},
                          Case{0x80, 0x80}, Case{0x400, 0x4}, Case{0x800, 0x2}, Case{0x100, 0x100},
                          Case{0x2000, 0x10}, Case{0x4000, 0x200}, Case{0x4C09, 0x247}})
        EXPECT_EQ(c.bits, IAgentView::AvCharArmorBits(c.source)) << std::hex << c.source;
}

// Fixture with an archive holding one small model, composite data for a weapon and a shield, and
// the list of views whose composites it must close. Tests either take a ready view from Holding or
// clear the BuildModel hook and let the view build its own model.
class AvCharModel : public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        // The base world comes up first; TearDown undoes things in the opposite order, with the
        // views' composites closed before the world goes.
        AvCharWorld::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        // The id is entered in the archive with filler first, then opened for writing below to
        // receive the real model bytes.
        m_archive.Put(MODEL_FILE, "packed");
        const std::vector<uint8_t> bytes = Testing::ModelFileWriter{}.Save(2);
        HFile file = ArchiveFileOpen(m_archive.Handle(), MODEL_FILE, 2, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        // The handle is closed here so that the model is fully written before a test loads it.
        HandleClose(file);
        // The second field is the item's kind: 2 for the weapon, 24 for the shield. Holding may
        // give the view another weapon kind without changing this record.
        m_state.items[WEAPON] = ItemData{MODEL_FILE, 2, 0, 0, 0, 0};
        m_state.items[SHIELD] = ItemData{MODEL_FILE, 24, 0, 0, 0, 0};
    }
    void TearDown() override {
        for (CChar* view : m_views)
            if (view->m_composite) {
                // The composites are closed while their views and the world still exist.
                CompositeClose(view->m_composite);
                // Clearing the pointer keeps the world's own teardown from meeting a handle that
                // is already closed.
                view->m_composite = nullptr;
            }
        AvCharWorld::TearDown();
        // Comes last, once no view in the list holds a composite any more.
        CompositeShutdown();
    }
    // A monster's view holding a weapon of a kind and a shield, in a composite of its own.
    CChar* Holding(uint8_t weaponKind, uint32_t weapon = WEAPON, uint32_t shield = SHIELD) {
        // Agent ids count up from 5 with the number of views made, so a test that calls this in a
        // loop gets a fresh agent each time. The costume test relies on the first one being 5.
        CChar* view = Char(AgentId(5 + m_views.size()), CHAR_CLASS_MONSTER_BASE + 1);
        m_views.push_back(view);
        // The composite is made directly from the model file, so these tests need neither a class
        // record nor the view's own building code.
        view->m_composite = CompositeCreateMonsterFromFiles(MODEL_FILE, 0, Vec3{}, nullptr, nullptr);
        view->m_weaponItem = uint16_t(weapon);
        // An item id of 0 means an empty hand, whatever weaponKind says; the kind is then '.'.
        view->m_weaponKind = weapon ? weaponKind : '.';
        view->m_offhandItem = uint16_t(shield);
        view->m_offhandKind = shield ? 24 : '.';
        // Slot 0 is the weapon hand and slot 1 the off hand. The composite is filled to agree with
        // the view's fields, as if both items had been equipped.
        for (uint32_t slot : {0u, 1u})
            CompositeSetSlotItem(view->m_composite, slot, slot ? shield : weapon, 0);
        // Starting from stance 0 means that a different stance seen later was set by the call
        // under test.
        view->m_stance = 0;
        // Drops the lines recorded while the view was made, so a test compares only what its own
        // call records.
        charLog.Take();
        return view;
    }

    Testing::TempArchive m_archive;
    // The data the composite code is fed in these tests: item records, class records, the
    // appearance word and the catalogue.
    Testing::CompositeState m_state;
    Testing::LogCapture m_log;
    // A test that makes a view with a real composite must add it here, or TearDown will not close
    // that composite.
    std::vector<CChar*> m_views;
};

// The removals a refresh records before it adds anything. When they stand alone, the refresh
// cleared the old models and put nothing in their place.
const Lines kRemoved = {"LinkObjectsRemove 7 0 0", "LinkObjectsRemove 8 0 0", "LinkObjectsRemove 9 0 0",
                        "LinkObjectsRemove 10 0 0"};

// Builds an expected log: the removals first, then the additions, because the tests compare the
// whole list in order.
Lines With(Lines added) {
    Lines out = kRemoved;
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

// Runs RefreshHeldItems for values placed in the status word at bit 16 and at bit 24. A held item
// replaced by a model must leave its composite slot, or both would be drawn.
TEST_F(AvCharModel, StatusValuesReplaceTheHeldItemsByModels) {
    struct Case {
        const char* name;
        // The number in the case name, shifted into place: "2" is 0x20000 and "high 2" is
        // 0x2000000.
        uint32_t status;
        uint8_t kind;
        uint32_t weapon, shield;
        Lines lines;
        uint32_t slot0, slot1;
        // Holding leaves the stance at 0, so a 0 here means the refresh did not touch it.
        uint8_t stance;
    };
    // Value 2 replaces both hands: models are added at 9 and 10, both slots become 0 and the
    // stance is 1. Value 3 and the high value 2 depend on the weapon: with kind 2 they add a
    // model, with kind 5 they only clear old ones and leave slots and stance alone.
    const Case cases[] = {
        {"1", 1u << 16, 2, WEAPON, SHIELD, With({"LinkObjectAdd 9 0 369360 1 3"}), 0, SHIELD, 11},
        {"2", 2u << 16, 2, WEAPON, SHIELD,
         With({"LinkObjectAdd 9 0 369359 1 3", "LinkObjectAdd 10 0 369356 1 3"}), 0, 0, 1},
        {"3 with a kind-2 weapon", 3u << 16, 2, WEAPON, SHIELD, With({"LinkObjectAdd 9 0 14392 1 3"}), 0,
         SHIELD, 1},
        {"3 with another weapon", 3u << 16, 5, WEAPON, SHIELD, kRemoved, WEAPON, SHIELD, 0},
        {"4", 4u << 16, 2, WEAPON, SHIELD,
         With({"LinkObjectAdd 9 0 14392 1 3", "LinkObjectAdd 8 0 158394 1 3"}), 0, 0, 9},
        {"5", 5u << 16, 2, WEAPON, SHIELD, With({"LinkObjectAdd 9 0 14392 1 3"}), 0, SHIELD, 2},
        {"5 with empty hands", 5u << 16, 2, 0, 0, With({"LinkObjectAdd 9 0 14392 1 3"}), 0, 0, 2},
        {"6 with empty hands", 6u << 16, 2, 0, 0, kRemoved, 0, 0, 0},
        {"high 1", 1u << 24, 2, WEAPON, SHIELD, With({"LinkObjectAdd 8 0 175885 1 3"}), WEAPON, 0, 0},
        {"high 2 with a kind-2 weapon", 2u << 24, 2, WEAPON, SHIELD, With({"LinkObjectAdd 8 0 230701 1 3"}),
         WEAPON, 0, 9},
        {"high 2 with another weapon", 2u << 24, 5, WEAPON, SHIELD, kRemoved, WEAPON, SHIELD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own view, so slots emptied by one case cannot affect the next.
        CChar* view = Holding(c.kind, c.weapon, c.shield);
        view->m_dataVisible.status = c.status;
        view->RefreshHeldItems();
        EXPECT_EQ(c.lines, charLog.Take());
        EXPECT_EQ(c.slot0, CompositeGetSlotItem(view->m_composite, 0));
        EXPECT_EQ(c.slot1, CompositeGetSlotItem(view->m_composite, 1));
        EXPECT_EQ(c.stance, view->m_stance);
    }
}

// Status 1 at bit 16 moves the stance from 0 to 11 in each case. Whether an animation is started
// then depends on the one playing: 2 goes to 1, 3 on a dead character goes to 61, and 5 is left to
// run on.
TEST_F(AvCharModel, ANewStanceRestartsOnlyTheIdles) {
    struct Case {
        int32_t animation;
        bool dead;
        const char* played;  // null: nothing
    };
    for (const Case& c :
         {Case{2, false, "PlayAnimation 1"}, Case{3, true, "PlayAnimation 61"}, Case{5, false, nullptr}}) {
        SCOPED_TRACE(c.animation);
        CChar* view = Holding(2);
        view->m_animation = c.animation;
        if (c.dead)
            view->m_charFlags |= IAgentView::CHAR_FLAG_DEAD;
        view->m_dataVisible.status = 1u << 16;
        view->RefreshHeldItems();
        // An animation is recorded after the model is added, so the last line tells both outcomes
        // apart: a PlayAnimation line, or the LinkObjectAdd line when nothing was restarted.
        const Lines lines = charLog.Take();
        if (c.played)
            EXPECT_EQ(c.played, lines.back());
        else
            EXPECT_EQ("LinkObjectAdd 9 0 369360 1 3", lines.back());
    }
}

// Status bit 0x8000 sheathes the weapon: RefreshSheathed clears slot 0 and hangs a model chosen by
// the weapon's kind.
TEST_F(AvCharModel, ASheathedWeaponLeavesItsSlotForTheModelOfItsKind) {
    struct Case {
        uint8_t kind;
        Lines lines;
        uint32_t slot0;
    };
    // The first number of the added line differs by kind: 7 for kind 32, 8 for kinds 5, 15 and 35,
    // and 9 for the others that have a model. Kinds 6 and 7 have none, so the weapon stays in slot
    // 0.
    const Case cases[] = {
        {2, With({"LinkObjectAdd 9 0 153621 1 3"}), 0},
        {5, With({"LinkObjectAdd 8 0 153624 1 3"}), 0},
        {15, With({"LinkObjectAdd 8 0 153627 1 3"}), 0},
        {22, With({"LinkObjectAdd 9 0 153630 1 3"}), 0},
        {26, With({"LinkObjectAdd 9 0 153633 1 3"}), 0},
        {27, With({"LinkObjectAdd 9 0 153636 1 3"}), 0},
        {32, With({"LinkObjectAdd 7 0 164529 1 3"}), 0},
        {35, With({"LinkObjectAdd 8 0 265607 1 3"}), 0},
        {36, With({"LinkObjectAdd 9 0 265608 1 3"}), 0},
        {6, kRemoved, WEAPON},
        {7, kRemoved, WEAPON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        CChar* view = Holding(c.kind);
        view->m_dataVisible.status = 0x8000;
        view->RefreshSheathed();
        EXPECT_EQ(c.lines, charLog.Take());
        EXPECT_EQ(c.slot0, CompositeGetSlotItem(view->m_composite, 0));
    }
    // Replacements take precedence: nothing is sheathed.
    CChar* view = Holding(2);
    // The shift binds tighter than the bar, so this is 0x58000: the sheathe bit together with
    // replacement value 5.
    view->m_dataVisible.status = 0x8000 | 5u << 16;
    view->RefreshSheathed();
    // An empty log means that even the removals are skipped, since they would take away the models
    // that the replacement put there.
    EXPECT_TRUE(charLog.Take().empty());
}

TEST_F(AvCharModel, UnknownEquipmentIsIgnoredAndDroppedWeaponsLeaveTheirSlots) {
    CChar* view = Holding(2);
    // Item 77 has no record in m_state.items, so the call must leave both the view's field and the
    // composite slot as they were.
    view->Equip(0, 77);
    EXPECT_EQ(WEAPON, view->m_weaponItem);
    EXPECT_EQ(WEAPON, CompositeGetSlotItem(view->m_composite, 0));

    // Death of a non-player character: both hands emptied in the composite.
    view->DropWeapons();
    // The view's field and the composite slot are separate copies of what is held, so both are
    // checked after the drop.
    EXPECT_EQ(0u, view->m_weaponItem);
    EXPECT_EQ(0u, CompositeGetSlotItem(view->m_composite, 0));
    EXPECT_EQ(0u, CompositeGetSlotItem(view->m_composite, 1));
}

// Follows two flags, the colour overlay and the glow. RefreshColors may clear the overlay only
// when the model is ready and no glow needs it.
TEST_F(AvCharModel, ColoursWaitForTheModelAndTheGlowStays) {
    CChar* view = Holding(2);
    view->SetGlow(12);
    EXPECT_TRUE(m_log.Contains("glow 12 is unknown: not shown"));
    // An unknown glow must be turned down before either flag is set; otherwise the overlay would
    // stay on with nothing to show.
    EXPECT_EQ(0u, view->m_charFlags & (IAgentView::CHAR_FLAG_COLOR_OVERLAY | IAgentView::CHAR_FLAG_GLOW));

    view->SetGlow(1);
    // Masking with both bits and comparing with both makes the checks below fail if either one is
    // missing.
    const uint32_t glow = IAgentView::CHAR_FLAG_COLOR_OVERLAY | IAgentView::CHAR_FLAG_GLOW;
    EXPECT_EQ(glow, view->m_charFlags & glow);
    // A refresh without a team colour keeps the glow's overlay.
    view->SetFlags(AV_FLAG_MODEL_READY, true);
    view->RefreshColors();
    EXPECT_EQ(glow, view->m_charFlags & glow);
    // Without the glow, the overlay goes once the model is ready, not before.
    view->m_charFlags &= ~IAgentView::CHAR_FLAG_GLOW;
    // With the model marked as not ready, RefreshColors must put off its work, so the overlay
    // outlives this call and goes only after the flag is set again.
    view->SetFlags(AV_FLAG_MODEL_READY, false);
    view->RefreshColors();
    EXPECT_TRUE(view->m_charFlags & IAgentView::CHAR_FLAG_COLOR_OVERLAY);
    view->SetFlags(AV_FLAG_MODEL_READY, true);
    view->RefreshColors();
    EXPECT_FALSE(view->m_charFlags & IAgentView::CHAR_FLAG_COLOR_OVERLAY);
}

TEST_F(AvCharModel, AMonsterIsBuiltFromItsClassOnce) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    // With no BuildModel hook the view runs its own building code, which the composite and model
    // checks below depend on.
    hooks.BuildModel = nullptr;
    IAgentView::AvCharSetHooks(&hooks);
    m_state.classes[CHAR_CLASS_MONSTER_BASE + 1] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
    // The top byte of the appearance word is the scale in percent: 150 gives the scale 1.5 checked
    // below.
    m_state.appearance = 150u << 24;
    // The record has to exist before the view is created, because the model is built during
    // creation.
    ASSERT_TRUE(CharCliRecvAgentColourScale(5, 0));  // the character client's record of the agent
    CChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    m_views.push_back(view);
    const Lines lines = charLog.Take();
    ASSERT_GE(lines.size(), 2u);
    // Building begins by clearing linked objects and animation data, so nothing attached to an
    // earlier model is carried over.
    EXPECT_EQ((Lines{"LinkObjectsClear", "ReleaseAnimData"}), Lines(lines.begin(), lines.begin() + 2));
    ASSERT_NE(nullptr, view->m_composite);
    EXPECT_NE(nullptr, view->Model());
    EXPECT_FLOAT_EQ(1.5f, ModelGetScale(view->Model()));
    EXPECT_EQ(1, view->m_detail) << "another character off explorable maps takes half-size textures";
    // A rebuild keeps the resolution and the composite's items and plays animation 6.
    CompositeSetSlotItem(view->m_composite, 3, WEAPON, 0);
    view->RebuildModel();
    EXPECT_EQ(1, view->m_detail);
    EXPECT_EQ(WEAPON, CompositeGetSlotItem(view->m_composite, 3));
    EXPECT_EQ("PlayAnimation 6", charLog.Take().back());
}

// The scale percentage of a class or an agent's appearance word is data: one the model system
// cannot take (0.05 and below) is drawn unscaled with a log line, when built and when transformed
// into such a class; every percentage a byte can hold is taken without an assertion.
TEST_F(AvCharModel, AScaleTheModelSystemCannotTakeIsDrawnUnscaled) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    hooks.BuildModel = nullptr;
    IAgentView::AvCharSetHooks(&hooks);
    m_state.classes[CHAR_CLASS_MONSTER_BASE + 1] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
    // A second class with the same model file, so the transformation really changes class while
    // the expected scale stays the same.
    m_state.classes[CHAR_CLASS_MONSTER_BASE + 2] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        uint32_t percent;
        float scale;
        bool refused;
    };
    AgentId agent = 20;
    // 5 percent is 0.05 and still refused, 6 percent is 0.06 and the first accepted; 255 is the
    // largest value the byte can hold and gives 2.55.
    for (const Case& c : {Case{0, 1.0f, true}, Case{1, 1.0f, true}, Case{5, 1.0f, true},
                          Case{6, 0.06f, false}, Case{150, 1.5f, false}, Case{255, 2.55f, false}}) {
        SCOPED_TRACE(c.percent);
        // Cleared for each case, so a refusal logged by an earlier percentage cannot satisfy a
        // later check.
        m_log.Clear();
        m_state.appearance = c.percent << 24;
        ASSERT_TRUE(CharCliRecvAgentColourScale(agent, 0));
        // The id moves on only here, after the record above was made for the same agent.
        CChar* view = Char(agent++, CHAR_CLASS_MONSTER_BASE + 1);
        m_views.push_back(view);
        ASSERT_NE(nullptr, view->Model());
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(view->Model()));
        EXPECT_EQ(c.refused, m_log.Contains("drawn unscaled"));

        view->TransformStart(CHAR_CLASS_MONSTER_BASE + 2);
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(view->Model()));
        view->TransformEnd();
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(view->Model()));
        // TearDown closes m_composite alone, so a transformed composite still present after the
        // end has to be closed here.
        if (view->m_compositeAlt) {
            CompositeClose(view->m_compositeAlt);
            view->m_compositeAlt = nullptr;
        }
    }
}

// A character's view wears a costume while its costume body (slot 7) or costume headgear (slot 8)
// holds an item, until the slot is emptied; an agent without a character view wears none.
TEST_F(AvCharModel, AViewWearsACostumeWhileACostumeSlotHoldsAnItem) {
    CChar* view = Holding(2);
    constexpr AgentId AGENT = 5;
    // Confirms that agent 5 is the view from Holding, since the costume query takes an agent id
    // and not a view.
    ASSERT_EQ(view, AvManagerFindChar(AGENT));
    EXPECT_EQ(0u, AvCharHasCostume(AGENT)) << "weapons are no costume";
    for (const uint32_t slot : {7u, 8u}) {
        // The item is put straight into the composite, so the query must read the composite's
        // slots rather than the view's weapon fields.
        CompositeSetSlotItem(view->m_composite, slot, WEAPON, 0);
        EXPECT_EQ(1u, AvCharHasCostume(AGENT)) << slot;
        view->Unequip(slot);
        EXPECT_EQ(0u, AvCharHasCostume(AGENT)) << slot;
    }
    // No view was made for agent 40, which covers the lookup that finds nothing.
    EXPECT_EQ(0u, AvCharHasCostume(40));
}

TEST_F(AvCharModel, ATransformationShowsAnotherModelUntilItEnds) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    hooks.BuildModel = nullptr;
    // Animation 15 is the only one reported as present, so the transformation can choose it and
    // the log can show that it did.
    hooks.HasAnimation = [](CChar*, int32_t animation) { return animation == 15; };
    IAgentView::AvCharSetHooks(&hooks);
    m_state.classes[CHAR_CLASS_MONSTER_BASE + 1] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
    m_state.classes[CHAR_CLASS_MONSTER_BASE + 2] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(CharCliRecvAgentColourScale(5, 0));
    CChar* view = Char(5, CHAR_CLASS_MONSTER_BASE + 1);
    m_views.push_back(view);
    ModelSetScale(view->Model(), 2.0f);  // tells the own model from the transformed one
    // Set on the view only, not in its composite. Finding the weapon in the transformed composite
    // proves that it was taken from the view's field.
    view->m_weaponItem = WEAPON;
    charLog.Take();

    view->TransformStart(CHAR_CLASS_MONSTER_BASE + 2);
    ASSERT_NE(nullptr, view->m_compositeAlt);
    // Scale 1 instead of the 2 set above shows that Model() now returns the transformed model.
    EXPECT_FLOAT_EQ(1.0f, ModelGetScale(view->Model()));
    EXPECT_EQ(WEAPON, CompositeGetSlotItem(view->m_compositeAlt, 0));
    const Lines started = charLog.Take();
    EXPECT_EQ("LinkObjectsClear", started.front());
    EXPECT_NE(std::find(started.begin(), started.end(), "PlayAnimation 15"), started.end());

    view->TransformEnd();
    EXPECT_EQ(nullptr, view->m_compositeAlt);
    EXPECT_EQ(0u, view->m_classIdAlt);
    // The scale of 2 is back, so the original model was kept through the transformation and not
    // built anew.
    EXPECT_FLOAT_EQ(2.0f, ModelGetScale(view->Model()));
    EXPECT_NE(std::find(charLog.lines.begin(), charLog.lines.end(), "PlayAnimation 1"), charLog.lines.end());

    // The preview: a model of its own playing the preview sequence, owned by the caller.
    HModel preview = nullptr;
    HComposite composite = nullptr;
    view->CreatePreviewModel(&preview, &composite);
    ASSERT_NE(nullptr, preview);
    EXPECT_NE(view->Model(), preview);
    // The caller receives two handles and has to close each of them.
    ModelClose(preview);
    CompositeClose(composite);

    // A player whose own composite was refused ends a transformation keeping what it shows.
    HComposite kept = view->m_composite;
    view->m_composite = nullptr;
    view->TransformStart(CHAR_CLASS_MONSTER_BASE + 2);
    HModel shown = view->Model();
    view->TransformEnd();
    EXPECT_TRUE(m_log.Contains("ends its transformation without a model of its own"));
    // The same handle before and after: with no own model to return to, the transformed one stays
    // in view, while the alternate class and composite are still cleared.
    EXPECT_EQ(shown, view->Model());
    EXPECT_EQ(0u, view->m_classIdAlt);
    EXPECT_EQ(nullptr, view->m_compositeAlt);
    // Put back so that TearDown closes it.
    view->m_composite = kept;
}

// Held items that the item client knows: their kinds pick stance and impact as they are equipped,
// and the codes that refine them (598 for carried objects, the strike type 587) count only once
// the item's details have arrived; before that the defaults 0 and 14 hold.
TEST_F(AvCharModel, HeldItemsOfTheItemClientTakeTheirCodesOnceTheirDetailsArrive) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    // Adding 100 makes the strike type readable in the result: the default 14 becomes 114 and type
    // 3 becomes 103.
    hooks.SoundKindFromItemType = [](uint32_t strike) { return 100 + strike; };
    IAgentView::AvCharSetHooks(&hooks);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> rows;
    Testing::CCliMsgHarness items{0x7B, rows.send, rows.sendCount, rows.recv, rows.recvCount};
    // The message below carries only a pointer to this text, so the string must stay alive while
    // details are delivered.
    const std::u16string name = TextEncodeId(1000);
    constexpr uint32_t CARRIED = 31, SWORD = 32, BUCKLER = 33;
    for (const auto& [id, type] : {std::pair{CARRIED, 6u}, std::pair{SWORD, 22u}, std::pair{BUCKLER, 24u}}) {
        // This message makes the item known with its kind but without details, the state in which
        // the defaults apply.
        ASSERT_TRUE(items.Deliver({350, id, 100, type, 0, 0, 0, 0, 0, 10}));
        // The composite data needs a record under the same id, or the item could not be put into a
        // slot.
        m_state.items[id] = ItemData{MODEL_FILE, uint8_t(type), 0, 0, 0, 0};
    }
    const auto details = [&](uint32_t id, ItemCode code) {
        ASSERT_TRUE(items.Deliver({352, id, 5, 1, uintptr_t(name.c_str()), 1, code}));
        ASSERT_TRUE(ItemCliIsDetailLoaded(id));
    };
    // Starts with both hands empty; the 2 is ignored because the weapon id is 0.
    CChar* view = Holding(2, 0, 0);
    struct Step {
        const char* name;
        std::function<void()> act;
        uint8_t weaponKind, stance, impact;
        uint32_t slot0, slot1;
    };
    // The steps build on one another: each starts with what the previous one left in the hands.
    // After details arrive the item is equipped again, and that call takes up the new code. In the
    // last step the buckler alone gives stance 1 and impact 0.
    const Step steps[] = {
        {"a carried object without its details", [&] { view->Equip(0, CARRIED); }, 6, 6, 0, CARRIED, 0},
        {"the same with code 598 arrived",
         [&] {
             details(CARRIED, ItemCodeMake(598, 0, 1));
             view->Equip(0, CARRIED);
         },
         6, 3, 0, CARRIED, 0},
        {"a sword striking as type 14 until told", [&] { view->Equip(0, SWORD); }, 22, 7, 114, SWORD, 0},
        {"the sword's strike type arrived",
         [&] {
             details(SWORD, ItemCodeMake(587, 3, 0));
             view->Equip(0, SWORD);
         },
         22, 7, 103, SWORD, 0},
        {"a buckler beside the sword", [&] { view->Equip(1, BUCKLER); }, 22, 7, 103, SWORD, BUCKLER},
        {"the buckler alone", [&] { view->Unequip(0); }, '.', 1, 0, 0, BUCKLER},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(step.weaponKind, view->m_weaponKind);
        EXPECT_EQ(step.stance, view->m_stance);
        EXPECT_EQ(step.impact, view->m_impactKind);
        EXPECT_EQ(step.slot0, CompositeGetSlotItem(view->m_composite, 0));
        EXPECT_EQ(step.slot1, CompositeGetSlotItem(view->m_composite, 1));
    }
    // The item client's records outlive the view, so they are cleared to keep them out of later
    // tests.
    ItemCliReset();
}

// A player's view carries the map object (data file 14930) on maps of types 3 and 19 only. The
// players here have no record yet, so their composites are refused: the view is built without a
// model instead of asserting, and a rebuild keeps going.
TEST_F(AvCharModel, PlayersCarryTheMapObjectOnTheirMapTypesAndAModellessPlayerIsBuilt) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    hooks.BuildModel = nullptr;
    IAgentView::AvCharSetHooks(&hooks);
    uint32_t mapOfType[22];
    // MISSIONS marks a type for which no map has been found, as valid ids lie below it.
    std::fill(std::begin(mapOfType), std::end(mapOfType), MISSIONS);
    // Counting down lets lower ids overwrite higher ones, so each type ends with its first map.
    // The type is checked against 22 before it is used as an index.
    for (uint32_t id = MISSIONS; id-- > 0;)
        if (const ConstMission* row = ConstMissionGetClientData(id); row && row->type < 22)
            mapOfType[row->type] = id;
    ASSERT_LT(mapOfType[3], MISSIONS);
    ASSERT_LT(mapOfType[19], MISSIONS);
    ASSERT_LT(mapOfType[1], MISSIONS);
    struct Case {
        uint32_t type;
        uint32_t playerId;  // 0: a monster
        bool object;
    };
    AgentId agent = 40;
    // The two negative cases separate the conditions: a player on a map of type 1, and a monster
    // on a map of type 3. Neither may carry the object.
    for (const Case& c : {Case{3, 2, true}, Case{19, 2, true}, Case{1, 2, false}, Case{3, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.playerId));
        // The map is set before the view is made, because the object is added while the view is
        // being created.
        Map(1, mapOfType[c.type], MISSION_MAP_GAME);
        const uint32_t classId =
            c.playerId ? CHAR_CLASS_PLAYER_BASE + c.playerId : CHAR_CLASS_MONSTER_BASE + 1;
        m_state.classes[classId] = CharInfo{MODEL_FILE, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(CharCliRecvAgentColourScale(agent, 0));
        charLog.Take();
        CChar* view = Char(agent++, classId, 1, c.playerId);
        m_views.push_back(view);
        const Lines lines = charLog.Take();
        // Exactly one such line counts, so an object added twice fails as well.
        EXPECT_EQ(c.object, std::count(lines.begin(), lines.end(), "LinkObjectAdd 2 0 14930 1 3") == 1);
        EXPECT_EQ(c.playerId == 0, view->Model() != nullptr);
        if (c.playerId) {
            EXPECT_TRUE(m_log.Contains("has no composite model: nothing new is shown"));
            view->RebuildModel();
            EXPECT_EQ(nullptr, view->m_composite);
        }
    }
}

// A player built from its look over a catalogue that holds one complete player (race 2, sex 1,
// profession 1): look slot 2 naming a loaded model hangs that model on the body, one that is not
// loaded is dressed like the other slots; other slots name composites; the own character's
// composite becomes the current one.
TEST_F(AvCharModel, APlayerIsBuiltFromItsLookAndTheOwnCompositeIsCurrent) {
    IAgentView::AvCharHooks hooks = AvTest::RecordingCharHooks();
    hooks.BuildModel = nullptr;
    IAgentView::AvCharSetHooks(&hooks);
    // The skeleton model takes the map's cube texture: a real one, not the layers' stand-in.
    layers.defaultCube = nullptr;
    constexpr uint32_t SKELETON = 0x6200, FACE = 0x6201, HAIR = 0x6202, EMBLEM = 0x6207, LINKED = 0x6210;
    constexpr uint32_t PROF = 1, RACE = 2;
    // Stores a model under a file id in the archive; the catalogue entries below refer to these
    // ids.
    const auto put = [&](uint32_t file, const Testing::ModelFileWriter& w) {
        const std::vector<uint8_t> bytes = w.Save(2);
        m_archive.PutExpanded(file, bytes.data(), uint32_t(bytes.size()));
    };
    Testing::ModelFileWriter skeleton;
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;  // composited
    // The key 0x77 is repeated as the linked model's linkKey, which is how that model finds its
    // place on the body.
    skeleton.linkPoints = {{0x77, {0, 0, -9}, 0, 0}};
    put(SKELETON, skeleton);
    for (uint32_t file : {FACE, HAIR, EMBLEM, 0x6203u, 0x6204u, 0x6205u, 0x6206u})
        put(file, Testing::ModelFileWriter{});
    Testing::ModelFileWriter linked = AvTest::CharModelWriter({{1}});
    linked.linkKey = 0x77;
    put(LINKED, linked);
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    // Read side by side with files: entry k pairs a kind with its model file. The face file serves
    // kinds 10 and 11, the hair file 12 and 13.
    const uint32_t kinds[] = {1, 10, 11, 12, 13, 3, 4, 5, 6, 9};
    const uint32_t files[] = {SKELETON, FACE, FACE, HAIR, HAIR, 0x6203, 0x6204, 0x6205, 0x6206, EMBLEM};
    for (uint32_t k = 0; k < std::size(kinds); ++k) {
        const uint16_t id = writer.Add(kinds[k], PROF, {files[k], 0, 0, 0, 0, files[k]});
        // The id returned by Add is listed under race, profession and kind, so the player's look
        // can lead to it.
        writer.lists.push_back({RACE, PROF, kinds[k], {id}});
    }
    ASSERT_TRUE(m_state.Catalogue(writer.Save()));
    // Packs the look into one word with the same race and profession that the lists were filed
    // under; other values would find no parts.
    const uint32_t look = CharCliAppearanceSet(3, PROF) | CharCliAppearanceSet(4, RACE) |
                          CharCliAppearanceSet(5, 0) | CharCliAppearanceSet(6, 1);

    struct Case {
        const char* name;
        uint32_t slot2;
        bool own;
        bool hung;  // the slot-2 model hangs on the body
    };
    AgentId agent = 60;
    for (const Case& c : {Case{"a loaded model in slot 2", LINKED, false, true},
                          Case{"slot 2 naming no loaded model", 0x6300, true, false}}) {
        SCOPED_TRACE(c.name);
        // The view below is made for player 1, so a first argument of 1 makes it the own character
        // and 9 makes it someone else's.
        Map(c.own ? 1 : 9, 100, MISSION_MAP_GAME);
        ASSERT_TRUE(CharCliRecvAgentColourScale(agent, 0));
        ASSERT_TRUE(CharCliAgentIntUpdate(0, agent, 0, look));
        // Writes look slot 2, which is read when the view is built and so must be in place before
        // it.
        ASSERT_TRUE(CharCliAgentIntUpdate(14, agent, 2, c.slot2));
        if (c.hung) {
            // "Already loaded": read ahead, as the game does for what it will show.
            char16_t path[3];
            MakeArchiveFilePath(c.slot2, path);
            // Loading goes on in the background; the limit turns a load that never finishes into a
            // failed check instead of a hang.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!ModelPreload(path) && std::chrono::steady_clock::now() < limit) {
                ModelPreloadTick();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The loop may also have ended on the time limit, so the result is asked for once
            // more.
            ASSERT_TRUE(ModelPreload(path));
        }
        m_log.Clear();
        // Model instances are counted before and after, as the hung model shows itself only by
        // adding to the count.
        const uint32_t before = ModelGetInstanceCount();
        CChar* view = Char(agent, CHAR_CLASS_PLAYER_BASE + 1, 1, 1);
        m_views.push_back(view);
        ASSERT_NE(nullptr, view->m_composite);
        ASSERT_NE(nullptr, view->Model());
        EXPECT_EQ(c.own, (view->m_charFlags & IAgentView::CHAR_FLAG_OWN) != 0);
        EXPECT_EQ(c.own, CompositeGetCurrent() != nullptr);
        // A model that is not loaded is treated as a composite item, so 0x6300 is looked up in the
        // catalogue and reported as 25344. The hung model must not reach that lookup.
        EXPECT_EQ(!c.hung, m_log.Contains("Composite item " + std::to_string(c.slot2) +
                                          " is not in the composite catalogue"));
        // The body and the view's hold on it, and the hung model kept alive by its link.
        EXPECT_EQ(c.hung, ModelGetInstanceCount() > before + 1) << ModelGetInstanceCount() - before;
        // The current composite is global, so it is reset before the next case and before TearDown
        // closes the composite it refers to.
        CompositeSetCurrent(nullptr);
        ++agent;
    }
    ModelPreloadClear();
}

// The low 16 bits name the composite and the high 16 bits the extra: 0x00050123 gives 0x123 and 5.
// An extra of 0 is replaced by 43, and a composite id of 0 means that nothing is shown.
TEST(AvCharHeldItems, LookItemsNameACompositeAndItsDyeExtra) {
    struct Case {
        uint32_t item;
        bool shown;
        uint32_t id, extra;
    };
    for (const Case& c : {Case{0x00000123, true, 0x123, 43}, Case{0x00050123, true, 0x123, 5},
                          Case{0xFFFF0001, true, 1, 0xFFFF}, Case{0x00070000, false, 0, 0}}) {
        // Both start at 0, so the item that is not shown, 0x00070000, must leave no trace of its 7
        // in extra.
        uint32_t id = 0, extra = 0;
        EXPECT_EQ(c.shown, IAgentView::AvCharLookComposite(c.item, &id, &extra)) << std::hex << c.item;
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.extra, extra);
    }
}

}  // namespace
