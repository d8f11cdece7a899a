// The vendor window's skill pages over the live character and item clients: the trainer's list
// flags, price and learning through the dialogue, the customize page's filter and request, the
// unlock page's professions, display and request ids, costs and replies, and the server's bad ids
// left out with a log line.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace VnSkillPagesTestLocal {

using Words = std::vector<uint32_t>;
using GmItemTesting::INV;
constexpr AgentId ME = 40;
constexpr uint32_t PLAYER = 7;

// Test rows 21..26 (copies of the table's rows with the fields these pages read).
struct VnSkillRow {
    uint32_t id;
    uint32_t flags;
    uint32_t related;
};
const VnSkillRow VN_SKILL_ROWS[] = {
    {21, 0, SKILL_COUNT},     // plain
    {22, 0x4, SKILL_COUNT},   // elite
    {23, 0x10, SKILL_COUNT},  // never marked as held
    {24, 0, 25},              // shown as 25
    {25, 0x400000, 24},       // asks for 24
    {26, 0x4, SKILL_COUNT},   // elite
};

TEST(VnSkillPagesRulesTest, ProfessionButtonsAndPictures) {
    const uint32_t professions[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
    for (uint32_t code = 8; code <= 17; ++code)
        EXPECT_EQ(professions[code - 8], VnUnlockButtonProfession(code)) << code;
    EXPECT_EQ(0u, VnUnlockButtonProfession(7));
    EXPECT_EQ(0u, VnUnlockButtonProfession(18));
    // {profession, picture}; the pushed look is the next picture.
    const uint32_t pictures[][2] = {{1, 0},  {2, 2},  {5, 4},   {6, 6},  {4, 8},  {3, 10},
                                    {7, 12}, {8, 14}, {10, 16}, {9, 18}, {0, 20}, {11, 20}};
    for (const auto& p : pictures) {
        EXPECT_EQ(p[1], VnProfessionButtonPicture(p[0], false)) << p[0];
        EXPECT_EQ(p[1] + 1, VnProfessionButtonPicture(p[0], true)) << p[0];
    }
    EXPECT_EQ(0xFFFFFFFFu, VnProfessionButtonPicture(12, false));
}

class VnSkillPagesTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        // The character world first: it starts a property context of its own, which the item
        // client's state must live in.
        UiTesting::UiTest::SetUp();
        for (uint32_t i = 0; i < std::size(VN_SKILL_ROWS); ++i) {
            const VnSkillRow& r = VN_SKILL_ROWS[i];
            m_rows[i] = *ConstSkillGet(r.id);
            m_rows[i].flags = r.flags;
            m_rows[i].relatedSkill = r.related;
            m_rows[i].profession = 1;
            ConstSkillSetRowForTest(r.id, &m_rows[i]);
        }
        m_char = std::make_unique<gmskbartest::CharState>();
        m_char->Start();
        m_char->Controlled(ME, PLAYER, 1000, 1000);
        ASSERT_TRUE(CharCliAttribCreate(ME, 20, 0));
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
        m_items =
            std::make_unique<Testing::CCliMsgHarness>(GmItemTesting::ITEM_PROTOCOL, itemRows.send,
                                                      itemRows.sendCount, itemRows.recv, itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        m_name = TextEncodeId(1000);
        VnSkillPagesRegister();
        VnSetSoundProc([](const char16_t* name) { s_vnSkillSounds.push_back(name); });
        s_vnSkillSounds.clear();
        m_char->Sent();
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        FrameReleaseDeadIds();
        VnSetSoundProc(nullptr);
        VnSkillPagesUnregister();
        FrameInputStop();
        UiIconItemCache()->Clear();
        ItemCliReset();
        ItemCliSetConn(nullptr);
        m_items.reset();
        m_char->Stop();
        m_char.reset();
        UiTesting::UiTest::TearDown();
        for (const VnSkillRow& r : VN_SKILL_ROWS)
            ConstSkillSetRowForTest(r.id, nullptr);
    }
    // Stats 11 (reward points), 13 (skill points) and 14 (skill points gained).
    static void Stats(uint32_t points, uint32_t skillPoints, uint32_t gained) {
        uint32_t values[CHAR_STATS] = {};
        values[11] = points;
        values[13] = skillPoints;
        values[14] = gained;
        CharCliRecvStats(values);
    }
    // The server's gold record adds to what the player has.
    void Gold(uint32_t gold) { ASSERT_TRUE(m_items->Deliver({320, INV, uint32_t(gold - ItemCliGetGold())})); }
    // Puts the player in the first map of the table that is (or is not) of the variant kind.
    static void MapOfKind(bool variant) {
        for (uint32_t map = 1; map < 883; ++map) {
            const ConstMission* row = ConstMissionGetClientData(map);
            if ((row->type == 4 || (row->flags & 0x40000)) != variant)
                continue;
            const uint32_t info[] = {409, PLAYER, map, MISSION_MAP_GAME, 3, 2, 0};
            ASSERT_TRUE(MissionCliRecvMapInfo(info, nullptr));
            ASSERT_EQ(variant, VnLearnSkillVariantMode());
            return;
        }
        FAIL() << "no such map";
    }
    // The character messages sent since the last call, as {id, words...}.
    std::vector<Words> Sent() {
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            Words words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    // A vendor window with one page of the service.
    HFrame Page(CharVendorNotice record) {
        m_window = Control(VnFrameProc, 0, {0, 0, 640, 520});
        FrameLayoutRun();
        Send(m_window, VN_FRAME_MSG_ADD, &record);
        Tick();
        return VnFrameGetPage(m_window, 0);
    }
    HFrame Trainer(const Words& pairs) {
        m_pairs = pairs;
        CharVendorNotice record = {};
        record.type = VN_SERVICE_LEARN_SKILL;
        record.count = uint32_t(m_pairs.size() / 2);
        record.values = m_pairs.data();
        return Page(record);
    }
    // The flags of a skill's entry (selecting it), or 99 when it is not listed.
    uint32_t Flags(HFrame list, uint32_t skill) {
        SendValue(list, GM_CTL_SK_LIST_MSG_SELECT, skill);
        SkillListEntryRecord record = {0, 0};
        Send(list, GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &record);
        return record.skillId == skill ? record.flags : 99;
    }
    uint32_t Count(HFrame list, uint32_t skill) {
        uint32_t count = 0;
        SendValue(list, GM_CTL_SK_LIST_MSG_COPY_COUNT, skill, &count);
        return count;
    }
    static bool Enabled(HFrame page, uint32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    static uint32_t ErrorDialogs(HFrame page, uint32_t code) {
        uint32_t errors = 0;
        for (HFrame f = FrameGetRelative(page, 1, 0); f; f = FrameGetRelative(page, 5, f))
            errors += FrameGetChildCode(f) == code;
        return errors;
    }
    static void Broadcast(uint32_t msg, const Words& words) {
        FrameBroadcastMsg(msg, const_cast<uint32_t*>(words.data()), nullptr);
    }

    static inline std::vector<std::u16string> s_vnSkillSounds;
    ConstSkill m_rows[std::size(VN_SKILL_ROWS)]{};
    std::unique_ptr<gmskbartest::CharState> m_char;
    Words m_pairs;
    HFrame m_window = 0;
};

TEST_F(VnSkillPagesTest, TrainerPricesFollowSkillsBoughtAndTheHalfPriceFlag) {
    // {gained, points, half price, price}: the count is unsigned, so more points than gained reads
    // as the table's end.
    const uint32_t rows[][4] = {{0, 0, 0, 50},   {5, 2, 0, 80},   {22, 2, 0, 1000}, {40, 0, 0, 1000},
                                {1, 2, 0, 1000}, {22, 2, 1, 500}, {0, 0, 1, 25}};
    for (const auto& r : rows) {
        Stats(0, r[1], r[0]);
        ASSERT_TRUE(CharCliRecvPlayerFlags(PLAYER, r[2] ? 4 : 0, r[2] ? 0 : 4));
        EXPECT_EQ(r[3], VnLearnSkillPrice()) << r[0] << " " << r[1] << " " << r[2];
    }
}

TEST_F(VnSkillPagesTest, TrainerListsItsPairsAndLearnsThroughTheDialogue) {
    ASSERT_TRUE(CharCliKnownSkillAdd(21, 1));
    ASSERT_TRUE(CharCliKnownSkillAdd(23, 1));
    Gold(100);
    Stats(0, 0, 0);
    Testing::LogCapture log;
    // 21 flagged and held, 22 plain, 23 held but its row never marks it; 0 and 5000 name no skill.
    const HFrame page = Trainer({21, 1, 22, 0, 0, 0, 5000, 1, 23, 0});
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, VnLearnSkillPageProc));
    EXPECT_TRUE(log.Contains("skill 0 names"));
    EXPECT_TRUE(log.Contains("skill 5000 names"));
    const HFrame list = FrameGetChild(page, VN_LEARN_CHILD_LIST);
    EXPECT_EQ(7u, Flags(list, 21));
    EXPECT_EQ(0u, Flags(list, 23));
    // Without skill points nothing can be learned, whatever the gold.
    EXPECT_EQ(0u, Flags(list, 22));
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    Stats(0, 1, 1);
    // The stat's notice carries its id in place of a pointer.
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, reinterpret_cast<void*>(uintptr_t(13)), nullptr);
    EXPECT_TRUE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    // A held skill cannot be learned again; too little gold closes the button too.
    Flags(list, 21);
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    Flags(list, 22);
    Gold(49);
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    Gold(50);
    ASSERT_TRUE(Enabled(page, VN_LEARN_CHILD_ACCEPT));

    Sent();
    CtlBtnClick(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
    EXPECT_EQ((std::vector<Words>{{59, 0xA000000 | 22}}), Sent());
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    // The server's skill message turns the entry held and ends the learning with the sound.
    ASSERT_TRUE(CharCliKnownSkillAdd(22, 1));
    EXPECT_EQ(3u, Flags(list, 22));
    EXPECT_EQ(1u, Count(list, 22));
    EXPECT_EQ((std::vector<std::u16string>{VN_SOUND_BUY}), s_vnSkillSounds);

    // Every refusal replaces the error dialog, asked for or not.
    Broadcast(UI_MSG_VENDOR_RESULT, {VN_SERVICE_LEARN_SKILL, 5});
    Broadcast(UI_MSG_VENDOR_RESULT, {VN_SERVICE_LEARN_SKILL, 5});
    Broadcast(UI_MSG_VENDOR_RESULT, {VN_SERVICE_BUY, 5});
    EXPECT_EQ(1u, ErrorDialogs(page, VN_LEARN_CHILD_ERROR));

    // Another agent's professions leave the window; the character's close it.
    Broadcast(UI_MSG_PROFESSIONS_SET, {ME + 1, 3, 0});
    EXPECT_TRUE(FrameIsValid(m_window));
    ASSERT_TRUE(CharCliProfessionSet(ME, 2, 1, 0));
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(VnSkillPagesTest, TrainerLearnsTheVariantOrTheLinkedSkill) {
    Gold(1000);
    Stats(0, 1, 1);
    // In an ordinary map 24 is listed as itself; accepting 25 asks for the skill it links.
    MapOfKind(false);
    HFrame page = Trainer({24, 0, 25, 0});
    HFrame list = FrameGetChild(page, VN_LEARN_CHILD_LIST);
    EXPECT_EQ(1u, Count(list, 24));
    Flags(list, 25);
    Sent();
    CtlBtnClick(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
    EXPECT_EQ((std::vector<Words>{{59, 0xA000000 | 24}}), Sent());
    FrameDestroy(m_window);

    // In a map of the variant kind 24 shows as the skill it links.
    MapOfKind(true);
    page = Trainer({24, 0});
    list = FrameGetChild(page, VN_LEARN_CHILD_LIST);
    EXPECT_EQ(0u, Count(list, 24));
    EXPECT_EQ(1u, Count(list, 25));
}

TEST_F(VnSkillPagesTest, CustomizeListsSingleItemsAndPaysThePrice) {
    for (uint32_t bag = 0; bag < 2; ++bag) {
        MakeItem(150 + bag, 0, 1);
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, bag, 50 + bag, 5, 150 + bag}));
        PrefSetFlag(VnBagPref(bag), true);
    }
    Gold(100);
    constexpr uint32_t CUSTOMIZABLE = 0x2000000;
    struct Item {
        uint32_t id, flags, quantity;
        bool customized, shown;
    };
    const Item items[] = {
        {60, CUSTOMIZABLE, 1, false, true},          // a single item
        {61, CUSTOMIZABLE, 2, false, false},         // a stack of two
        {62, CUSTOMIZABLE, 1, true, true},           // already customized: greyed
        {63, 0, 1, false, false},                    // not customizable
        {64, CUSTOMIZABLE | 0x80, 1, false, false},  // its name is fixed
    };
    for (uint32_t i = 0; i < std::size(items); ++i) {
        MakeItem(items[i].id, items[i].flags, items[i].quantity);
        if (items[i].customized) {
            ASSERT_TRUE(m_items->Deliver({314, items[i].id, uintptr_t(u"Mine")}));
        }
        ASSERT_TRUE(m_items->Deliver({318, INV, items[i].id, 50, i}));
    }
    CharVendorNotice record = {};
    record.type = VN_SERVICE_CUSTOMIZE;
    record.third = 80;
    const HFrame page = Page(record);
    ASSERT_TRUE(FrameHasClass(page, VnCustomizePageProc));
    const HFrame browser = FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY);
    for (const Item& item : items) {
        uint32_t shown = 0;
        SendValue(browser, VN_INV_MSG_IS_SHOWN, item.id, &shown);
        EXPECT_EQ(item.shown, shown != 0) << item.id;
    }
    auto pick = [&](uint32_t item) {
        HFrame entry = 0;
        SendValue(browser, VN_INV_MSG_FIND, item, &entry);
        ASSERT_TRUE(entry) << item;
        FrameNotify(entry, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
    };
    // The equipped items' section is shown from the start.
    uint32_t equipped = 0;
    SendValue(FrameGetChild(browser, VN_INV_CHILD_BAG_SELECT), 86, VN_BAG_EQUIPPED, &equipped);
    EXPECT_EQ(1u, equipped);
    // The customized one is greyed and marked, and cannot be customized again.
    HFrame entry = 0;
    SendValue(browser, VN_INV_MSG_FIND, 62, &entry);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(entry, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)));
    pick(62);
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    // The price counts from the first pick: 80 is more than 70 gold.
    Gold(70);
    pick(60);
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    Gold(80);
    ASSERT_TRUE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    Sent();
    CtlBtnClick(FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    ASSERT_GE(sent[0].size(), 5u);
    EXPECT_EQ((Words{74, VN_SERVICE_CUSTOMIZE, 80, 1, 60}), Words(sent[0].begin(), sent[0].begin() + 5));
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    Broadcast(UI_MSG_VENDOR_KIND, {VN_SERVICE_CUSTOMIZE});
    EXPECT_EQ((std::vector<std::u16string>{VN_SOUND_CUSTOMIZE}), s_vnSkillSounds);
    // Nothing picked: nothing to customize.
    FrameNotify(browser, VN_INV_NOTIFY_SELECTED, nullptr, nullptr);
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_CUSTOMIZE_CHILD_DETAIL)));
}

TEST_F(VnSkillPagesTest, UnlockListsAProfessionsSkillsAndUnlocksForPoints) {
    EXPECT_EQ(25u, VnSkillDisplayId(24));
    EXPECT_EQ(25u, VnSkillDisplayId(25));
    EXPECT_EQ(24u, VnSkillRequestId(25));
    EXPECT_EQ(21u, VnSkillRequestId(21));
    EXPECT_EQ(3000u, VnUnlockSkillCost(22));
    EXPECT_EQ(1000u, VnUnlockSkillCost(21));
    Stats(2500, 0, 0);
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_SKILL;
    const HFrame page = Page(record);
    ASSERT_TRUE(FrameHasClass(page, VnUnlockSkillPageProc));
    // The player's primary profession (1, the warrior) is checked when the page opens.
    for (uint32_t code = VN_UNLOCK_CHILD_PROFESSION_FIRST; code <= VN_UNLOCK_CHILD_PROFESSION_LAST; ++code) {
        EXPECT_EQ(code == VN_UNLOCK_CHILD_PROFESSION_FIRST, CtlBtnIsChecked(FrameGetChild(page, code)))
            << code;
    }
    // From the top down: the intro (as tall as its wrapped lines), the professions, the list, the
    // cost and the buttons at the bottom.
    FrameLayoutRun();
    const auto rect = [&](uint32_t code) { return FrameGetFrameRect(FrameGetChild(page, code)); };
    const HFrame intro = FrameGetChild(page, VN_UNLOCK_CHILD_INTRO);
    const Rect introRect = rect(VN_UNLOCK_CHILD_INTRO);
    EXPECT_GE(introRect.y1 - introRect.y0 + 0.5f, FrameMeasure(intro, {introRect.x1 - introRect.x0, 0}).y);
    EXPECT_NEAR(FrameGetFrameRect(page).y1, introRect.y1, 1.0f);
    EXPECT_LE(rect(VN_UNLOCK_CHILD_PROFESSION_FIRST).y1, introRect.y0);
    EXPECT_LE(rect(VN_UNLOCK_CHILD_LIST).y1, rect(VN_UNLOCK_CHILD_PROFESSION_FIRST).y0);
    EXPECT_GT(rect(VN_UNLOCK_CHILD_LIST).y1, rect(VN_UNLOCK_CHILD_LIST).y0 + 100);
    EXPECT_LE(rect(VN_UNLOCK_CHILD_COST).y1, rect(VN_UNLOCK_CHILD_LIST).y0);
    EXPECT_LE(rect(VN_UNLOCK_CHILD_UNLOCK).y1, rect(VN_UNLOCK_CHILD_COST).y0);
    EXPECT_NEAR(FrameGetFrameRect(page).y0, rect(VN_UNLOCK_CHILD_EXIT).y0, 1.0f);
    // The buttons are 32 square without an inset, and carry their profession.
    const HFrame ranger = FrameGetChild(page, 9);
    Vec2 size = {0, 0};
    FrameMeasureMsg measure = {0, 0, &size};
    Send(ranger, FRAME_MSG_MEASURE, &measure);
    EXPECT_EQ(32.0f, size.x);
    EXPECT_EQ(32.0f, size.y);
    const FrameInsets insets = Insets(ranger);
    EXPECT_EQ(0.0f, insets.left + insets.bottom + insets.right + insets.top);
    uint32_t profession = 0;
    Send(ranger, VN_PROFESSION_MSG_GET, nullptr, &profession);
    EXPECT_EQ(2u, profession);
    EXPECT_TRUE(FrameHasTooltip(ranger));
    // Choosing the ranger (code 9) asks the vendor for its skills.
    Sent();
    CtlBtnClick(FrameGetChild(page, 9));
    EXPECT_EQ((std::vector<Words>{{59, 0x10020000}}), Sent());

    // The vendor's lists: 21 unlocked; 22 (elite), 24 (shown as 25) and two bad ids locked.
    Testing::LogCapture log;
    const uint32_t unlocked[] = {21};
    const uint32_t locked[] = {22, 24, 0, 9999};
    CharListsNotice lists = {VN_SERVICE_UNLOCK_SKILL, 1, unlocked, 4, locked};
    FrameBroadcastMsg(UI_MSG_LISTS_BOTH, &lists, nullptr);
    CharListsNotice other = {VN_SERVICE_BUY, 0, nullptr, 0, nullptr};
    FrameBroadcastMsg(UI_MSG_LISTS_BOTH, &other, nullptr);
    EXPECT_TRUE(log.Contains("skill 9999 names"));
    const HFrame list = FrameGetChild(page, VN_UNLOCK_CHILD_LIST);
    const HFrame cost = FrameGetChild(page, VN_UNLOCK_CHILD_COST);
    EXPECT_EQ(0u, Count(list, 24));
    // An unlocked skill shows no cost and cannot be unlocked.
    EXPECT_EQ(VN_UNLOCK_STATE_UNLOCKED, Flags(list, 21));
    EXPECT_FALSE(FrameIsShown(cost));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    // The elite costs 3000, more than the 2500 points held; the other 1000.
    EXPECT_EQ(VN_UNLOCK_STATE_LOCKED, Flags(list, 22));
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    Stats(3000, 0, 0);
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, reinterpret_cast<void*>(uintptr_t(11)), nullptr);
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    EXPECT_EQ(VN_UNLOCK_STATE_LOCKED, Flags(list, 25));
    ASSERT_TRUE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    // The listed 25 asks for 24, which its row names.
    Sent();
    CtlBtnClick(FrameGetChild(page, VN_UNLOCK_CHILD_UNLOCK));
    EXPECT_EQ((std::vector<Words>{{59, 0x10000000 + 24}}), Sent());
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    // The account's unlock turns the entry in place; the reply ends the pending unlock.
    const uint32_t skillUnlocked[] = {24, 0};
    FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, const_cast<uint32_t*>(skillUnlocked), nullptr);
    EXPECT_EQ(1u, Count(list, 25));
    EXPECT_EQ(VN_UNLOCK_STATE_UNLOCKED, Flags(list, 25));
    Broadcast(UI_MSG_VENDOR_KIND, {VN_SERVICE_UNLOCK_SKILL});
    EXPECT_EQ((std::vector<std::u16string>{VN_SOUND_BUY}), s_vnSkillSounds);
    // A refusal while pending shows the error; none while nothing is.
    Flags(list, 22);
    ASSERT_TRUE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    CtlBtnClick(FrameGetChild(page, VN_UNLOCK_CHILD_UNLOCK));
    Broadcast(UI_MSG_VENDOR_RESULT, {VN_SERVICE_UNLOCK_SKILL, 3});
    Broadcast(UI_MSG_VENDOR_RESULT, {VN_SERVICE_UNLOCK_SKILL, 3});
    EXPECT_EQ(1u, ErrorDialogs(page, VN_UNLOCK_CHILD_ERROR));
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
    // A new profession empties the list and hides the cost.
    CtlBtnClick(FrameGetChild(page, 12));
    EXPECT_EQ(0u, Count(list, 22));
    EXPECT_FALSE(FrameIsShown(cost));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_CHILD_UNLOCK));
}

}  // namespace VnSkillPagesTestLocal
