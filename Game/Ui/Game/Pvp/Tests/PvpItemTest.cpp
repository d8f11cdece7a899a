// The PvP item creation window and its lists: the tab, type, slot and colour tables, which rows of
// the game's PvP tables a list takes, what a creation request carries, and the window over the
// live character, item and account clients.
#include "Base/Rtl/BitArray.h"
#include "Engine/Controls/Ctl.h"
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Attrib/Tests/AttribTestDoll.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Game/Pvp/PvpItemInt.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace pvpitemtest {

using Words = std::vector<uint32_t>;

// ---- Rules ----

TEST(PvpItemRulesTest, TabsTakeTheirTypesAndSlots) {
    struct Case {
        uint32_t tab, text, slot;
        Words types;
    };
    const Case cases[] = {
        {0, 54107, 0, {5, 15, 26, 32, 35}},
        {1, 54108, 0, {2, 22, 27, 28, 36}},
        {2, 50509, 1, {12, 24, 39}},
        {3, 54109, 4, {16}},
        {4, 54110, 2, {7}},
        {5, 54111, 6, {13}},
        {6, 54112, 3, {19}},
        {7, 54113, 5, {4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, PvpItemTabText(c.tab));
        EXPECT_EQ(c.slot, PvpItemTabSlot(c.tab));
        Words types;
        // Walking all numbers from 0 to 63 also catches types a tab should refuse, including the 0
        // that pads the table. Matches arrive in ascending order, so the expected list is sorted
        // before comparing.
        for (uint32_t type = 0; type < 64; ++type)
            if (PvpItemTypeInTab(c.tab, type))
                types.push_back(type);
        Words expected = c.types;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, types) << "tab " << c.tab;
    }
    // 8 is the first tab past the table. Type 16 is valid in tab 3, so only the tab can raise the
    // assertion.
    EXPECT_ASSERT(PvpItemTypeInTab(8, 16), "No valid case for switch variable");
    // Indexed by slot. 46 is the "none" type, expected for slots 0 and 1, which take several
    // types, and for 7 to 9, which have no tab.
    const Words defaults = {46, 46, 7, 19, 16, 4, 13, 46, 46, 46};
    for (uint32_t slot = 0; slot < defaults.size(); ++slot)
        EXPECT_EQ(defaults[slot], PvpItemDefaultType(slot)) << "slot " << slot;
    const Words colors = {9, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < colors.size(); ++i)
        EXPECT_EQ(colors[i], PvpItemColorValue(i));
}

TEST(PvpItemRulesTest, UpgradesFitTheirItemType) {
    struct Case {
        uint32_t listType;
        Words extra;  // accepted besides the type itself
    };
    // The type itself is added by the loop below, so {28, {}} and {0, {}} mean that such a list
    // takes its own type and nothing more. For the same reason 39 names only 40 here, although its
    // case in the rules lists 39 too.
    const Case cases[] = {
        {2, {37, 38, 40}},
        {5, {37, 38, 40}},
        {15, {37, 38, 40}},
        {27, {37, 38, 40}},
        {32, {37, 38, 40}},
        {35, {37, 38, 40}},
        {36, {37, 38, 40}},
        {4, {0}},
        {7, {0}},
        {13, {0}},
        {16, {0}},
        {19, {0}},
        {12, {39, 40}},
        {24, {39, 40}},
        {39, {40}},
        {22, {37, 40, 41}},
        {26, {37, 40, 41}},
        {28, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        Words accepted;
        // Every row type up to 63 is tried, so an extra accepted type fails as surely as a missing
        // one.
        for (uint32_t row = 0; row < 64; ++row)
            if (PvpItemUpgradeFits(c.listType, row))
                accepted.push_back(row);
        Words expected = c.extra;
        expected.push_back(c.listType);
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(expected, accepted) << "type " << c.listType;
    }
    for (uint32_t row = 0; row < 64; ++row)
        EXPECT_TRUE(PvpItemUpgradeFits(PVP_ITEM_TYPE_NONE, row));
}

TEST(PvpItemRulesTest, ProfessionsPickerAndStartTab) {
    // A summary word past the professions reads as none known instead of reaching an assertion.
    for (const auto& [word, profession] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {10, 10}, {11, 11}, {12, 11}, {0xFFFFFFFFu, 11}})
        EXPECT_EQ(profession, PvpItemProfessionOf(word)) << word;
    struct Picker {
        bool controlled;
        uint32_t tab, profession;
        bool shown;
    };
    // The pairs sit on the borders of the rule: without control tab 2 shows and tab 3 does not,
    // and professions 6 and 9 lose only tab 3, so {true, 4, 6} still shows.
    const Picker pickers[] = {
        {true, 0, 1, true},  {true, 5, 1, true},  {false, 2, 1, true}, {false, 3, 1, false},
        {true, 3, 6, false}, {true, 3, 9, false}, {true, 3, 5, true},  {true, 4, 6, true},
    };
    for (const Picker& p : pickers)
        EXPECT_EQ(p.shown, PvpItemPickerShown(p.controlled, p.tab, p.profession))
            << p.controlled << " tab " << p.tab << " profession " << p.profession;
    // 26 is in tab 0 and wins over the 12 in the second slot. The next two lines show 22 leading
    // to tab 1, and an empty first slot letting 24 lead to tab 2.
    EXPECT_EQ(0u, PvpItemStartTab(26, 12));
    EXPECT_EQ(1u, PvpItemStartTab(22, 46));
    EXPECT_EQ(2u, PvpItemStartTab(46, 24));
    EXPECT_EQ(3u, PvpItemStartTab(46, 46));
    EXPECT_EQ(3u, PvpItemStartTab(16, 46)) << "armour in the weapon slot picks no weapon tab";
}

TEST(PvpItemRulesTest, CreationPlanEquipsAsksAndPacks) {
    struct Case {
        // Printed when a case fails, since the numbers alone would not tell which one it was.
        const char* what;
        PvpItemSelection selection;
        uint32_t tab;
        bool equipMode, hasItem;
        uint32_t flags;
        bool confirmed;
        uint32_t action, slot, equipValue;
        Words upgrades;
    };
    // A selection reads {item, upgrades, colour}. The equipped item's flags decide the outcome:
    // 0x4 lacks the PvP flag and asks for confirmation, 0x10000000 has it and sends, and
    // 0x10000010 also has the notice flag. The last case keeps those flags but picks no item, so
    // the notice does not apply and the upgrade is sent.
    const Case cases[] = {
        {"empty slot", {7, {3, 0, 5}, 9}, 0, true, false, 0, false, PVP_ITEM_CREATE_SEND, 0, 0, {3, 5}},
        {"unchecked box", {7, {0, 0, 5}, 9}, 4, false, true, 0, false, PVP_ITEM_CREATE_SEND, 9, 255, {5}},
        {"over a normal item", {7, {}, 9}, 4, true, true, 0x4, false, PVP_ITEM_CREATE_CONFIRM, 2, 0, {}},
        {"confirmed", {7, {1, 2, 3}, 9}, 4, true, true, 0x4, true, PVP_ITEM_CREATE_SEND, 2, 0, {1, 2, 3}},
        {"over a PvP item", {7, {}, 9}, 6, true, true, 0x10000000, false, PVP_ITEM_CREATE_SEND, 3, 0, {}},
        {"over a created item",
         {7, {}, 9},
         3,
         true,
         true,
         0x10000010,
         false,
         PVP_ITEM_CREATE_NOTICE,
         4,
         0,
         {}},
        {"upgrades only",
         {0, {0, 0, 8}, 0},
         3,
         true,
         true,
         0x10000010,
         false,
         PVP_ITEM_CREATE_SEND,
         4,
         0,
         {8}},
    };
    for (const Case& c : cases) {
        const PvpItemCreatePlan plan =
            PvpItemPlanCreation(c.selection, c.tab, c.equipMode, c.hasItem, c.flags, c.confirmed);
        EXPECT_EQ(c.action, plan.action) << c.what;
        // A plan that asks first returns before its upgrades are packed, so only its action is
        // compared.
        if (plan.action != PVP_ITEM_CREATE_SEND)
            continue;
        EXPECT_EQ(c.slot, plan.slot) << c.what;
        EXPECT_EQ(c.equipValue, plan.equipValue) << c.what;
        // Words is built from the first count entries, so this checks the packing as well as the
        // values: {3, 0, 5} has to come out as {3, 5}.
        EXPECT_EQ(c.upgrades, Words(plan.upgrades, plan.upgrades + plan.count)) << c.what;
    }
}

// A small table of our own in place of the first rows: chapter 20 is the only one the tests'
// access mask holds, so the table's other rows stay out of every list.
constexpr uint32_t CHAPTER = 20;
// Bit 20, or 0x100000. The POMMEL row's slot mask has the same value, but the two are tested
// against different filter fields.
constexpr uint32_t MASK_B = 1u << CHAPTER;
// Row numbers begin at 1 because a list never takes row 0. Apart from the rows that should match,
// each row misses on one point: profession, slot, chapter or mask.
constexpr uint32_t SWORD_ANY = 1, SWORD_MINE = 2, SWORD_OTHER = 3, HELM_MINE = 4, SWORD_LATER = 5,
                   NO_MASK = 6;
// These go into the unlock table, so their numbers may repeat those of the item rows above. The
// masks written below split them over the three upgrade lists: the first takes 0x10000, the second
// 0x100000 and the third 0x4000000.
constexpr uint32_t HILT_ANY = 1, HILT_MINE = 2, POMMEL = 3, GRIP = 4, HIDDEN = 5, WRONG_TYPE = 6;

// Puts its own rows into the game's tables while it exists. The tables are shared by the whole
// process, so only one should live at a time, and it has to outlive any list or window that reads
// the rows.
class PvpTable {
public:
    PvpTable() {
        // {type, -, profession, chapter, mask}
        Item(SWORD_ANY, {26, 0, 11, CHAPTER, 1});
        Item(SWORD_MINE, {26, 0, 1, CHAPTER, 1});
        Item(SWORD_OTHER, {26, 0, 2, CHAPTER, 1});
        Item(HELM_MINE, {16, 0, 1, CHAPTER, 1});
        Item(SWORD_LATER, {26, 0, 1, CHAPTER + 1, 1});
        Item(NO_MASK, {26, 0, 1, CHAPTER, 0});
        // {type, chapter, slot mask, flags, profession, sort key}
        Unlock(HILT_ANY, {37, CHAPTER, 0x10000, 0, 11, 5});
        Unlock(HILT_MINE, {26, CHAPTER, 0x10000, 0, 1, 2});
        Unlock(POMMEL, {40, CHAPTER, 0x100000, 0, 11, 1});
        Unlock(GRIP, {41, CHAPTER, 0x4000000, 0, 11, 3});
        // Flag bit 0 keeps this row out of the lists, although its type, chapter and mask would
        // fit the first upgrade list of a sword.
        Unlock(HIDDEN, {37, CHAPTER, 0x10000, 1, 11, 4});
        // Type 38 does not fit an item of type 26, so the row shows up only when the list has no
        // item type.
        Unlock(WRONG_TYPE, {38, CHAPTER, 0x10000, 0, 11, 6});
    }
    ~PvpTable() {
        // The range has to cover every row the constructor sets. The overrides are withdrawn here
        // because the arrays they were given are members and end with this object.
        for (uint32_t i = 1; i <= 6; ++i) {
            ConstItemPvpSetItemForTest(i, nullptr);
            ConstItemPvpSetUnlockForTest(i, nullptr);
        }
    }

private:
    void Item(uint32_t row, const std::vector<uint32_t>& words) {
        // Starts from the real row and overwrites only the words given. The id is kept, which
        // matters because PvpItemRow and PvpUnlockRow treat a row with id 0 as not in use.
        m_items[row] = *ConstItemPvpGetItem(row);
        for (size_t w = 0; w < words.size(); ++w)
            m_items[row].word[w] = words[w];
        ConstItemPvpSetItemForTest(row, &m_items[row]);
    }
    void Unlock(uint32_t row, const std::vector<uint32_t>& words) {
        m_unlocks[row] = *ConstItemPvpGetUnlock(row);
        for (size_t w = 0; w < words.size(); ++w)
            m_unlocks[row].word[w] = words[w];
        ConstItemPvpSetUnlockForTest(row, &m_unlocks[row]);
    }
    // Indexed by row number, so entry 0 stays unused and rows 1 to 6 need seven entries. The table
    // is handed pointers into these arrays, so they must not move.
    ConstItemPvpItem m_items[7] = {};
    ConstItemPvpUnlock m_unlocks[7] = {};
};

Words PvpListed(const PvpItemListFilter& filter) {
    uint32_t rows[ITEM_PVP_UNLOCK_COUNT];
    const uint32_t n = PvpItemListRows(filter, rows, ITEM_PVP_UNLOCK_COUNT);
    // PvpItemListRows returns the number of matches, even past the buffer, so the count is clamped
    // before it is used as an end.
    return Words(rows, rows + std::min<uint32_t>(n, ITEM_PVP_UNLOCK_COUNT));
}

TEST(PvpItemRulesTest, ListsTakeTheRowsOfTheirFilter) {
    // Named so that it lives to the end of the test. A temporary would restore the tables at once.
    const PvpTable table;
    // The filters below write slots 0 and 4 as plain numbers. Checking them against the item
    // client first makes a changed mapping fail here instead of as an empty list.
    const uint32_t slot0 = ItemCliGetSlotForType(26), slot4 = ItemCliGetSlotForType(16);
    ASSERT_EQ(0u, slot0);
    ASSERT_EQ(4u, slot4);
    struct Case {
        const char* what;
        PvpItemListFilter filter;
        Words rows;
    };
    // A filter reads {kind, mask, profession, slot, tab, item type, access mask, hero armour},
    // with kind 0 for items and 1 for upgrades. Widening the access mask to bits 20 and 21 brings
    // in SWORD_LATER. NO_MASK stays out even with the mask 0xFFFFFFFF, because its own mask is 0.
    const Case cases[] = {
        {"swords of the profession or any",
         {0, 0xFFFFFFFF, 1, 0, 0, 46, MASK_B, false},
         {SWORD_ANY, SWORD_MINE}},
        {"another profession", {0, 0xFFFFFFFF, 2, 0, 0, 46, MASK_B, false}, {SWORD_ANY, SWORD_OTHER}},
        {"both chapters",
         {0, 0xFFFFFFFF, 1, 0, 0, 46, MASK_B | (MASK_B << 1), false},
         {SWORD_ANY, SWORD_MINE, SWORD_LATER}},
        {"no chapter", {0, 0xFFFFFFFF, 1, 0, 0, 46, 0, false}, {}},
        {"the helmet tab", {0, 0xFFFFFFFF, 1, 4, 3, 46, MASK_B, false}, {HELM_MINE}},
        {"a hero's helmet tab", {0, 0xFFFFFFFF, 1, 4, 3, 46, MASK_B, true}, {}},
        {"the helmet slot on a weapon tab", {0, 0xFFFFFFFF, 1, 4, 0, 46, MASK_B, false}, {}},
        {"first upgrades of a sword", {1, 0x10000, 1, 0, 0, 26, MASK_B, false}, {HILT_ANY, HILT_MINE}},
        {"first upgrades of anything",
         {1, 0x10000, 1, 0, 0, 46, MASK_B, false},
         {HILT_ANY, HILT_MINE, WRONG_TYPE}},
        {"second upgrades", {1, 0x100000, 1, 0, 0, 26, MASK_B, false}, {POMMEL}},
        {"third upgrades", {1, 0x4000000, 1, 0, 0, 26, MASK_B, false}, {GRIP}},
        {"another profession's upgrades", {1, 0x10000, 2, 0, 0, 26, MASK_B, false}, {HILT_ANY}},
    };
    // PvpItemListRows does not sort, so the rows are expected in table order. Sort keys matter
    // only in the window's lists.
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, PvpListed(c.filter)) << c.what;
    // The first index past the table must assert. Lower indexes past the received bits simply read
    // as locked.
    EXPECT_ASSERT(PvpItemUnlockIsLocked(ITEM_PVP_UNLOCK_COUNT), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
}

// ---- The window over the live clients ----

constexpr uint32_t ITEM_PROTOCOL = 0x76;
constexpr uint32_t ACCOUNT_PROTOCOL = 0x73;
// The inventory of the controlled character. The heroes below get INV + 1 and INV + 2, so
// equipment entries sent for INV do not count for them.
constexpr uint32_t INV = 12;
constexpr AgentId HERO_AGENT = 50;

// Runs the real window against the real clients. Server messages go in through the two harnesses,
// clicks are imitated by frame notifications, and results are read back from the frames or from
// the requests the item harness recorded.
class PvpItemWindowTest : public gmskbartest::GmSkBarTest {
protected:
    // The base fixture comes first, then the player, since the window asks for the controlled
    // character. The table and access mask are in place before any test opens the window, so its
    // lists find only rows of chapter 20.
    void SetUp() override {
        GmSkBarTest::SetUp();
        ASSERT_TRUE(CharCliRecvPlayer(gmskbartest::PLAYER, gmskbartest::ME, CharTest::Info(0x800), u"Hero"));
        ASSERT_NE(0u, CharCliControlledSummaryBit());
        GmAgentDollSetDollProc(AttribTesting::DollStub);
        m_table = std::make_unique<PvpTable>();
        MissionCliSetAccessMasks(~0u, MASK_B);
        m_items = std::make_unique<Testing::CCliMsgHarness>(
            ITEM_PROTOCOL, m_itemRows.send, m_itemRows.sendCount, m_itemRows.recv, m_itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());
        // INV is the inventory id that the creation requests are later expected to carry.
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        uint32_t count = 0;
        const MsgRecvDef* rows = AccountCliRecvRows(&count);
        // No send rows are given, as this connection only delivers account messages to the client.
        m_account = std::make_unique<Testing::CCliMsgHarness>(ACCOUNT_PROTOCOL, nullptr, 0, rows, count);
    }
    void TearDown() override {
        // The window goes first, while the clients and table it reads still exist. A test may have
        // opened none, or it may already be gone, hence both checks.
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        ItemCliReset();
        // The item client lets go of the connection before m_items, which owns it, is reset below.
        ItemCliSetConn(nullptr);
        MissionCliSetAccessMasks(0, 0);
        m_account.reset();
        m_items.reset();
        m_table.reset();
        GmAgentDollSetDollProc(nullptr);
        GmSkBarTest::TearDown();
    }
    // The account's batch of unlocks (26 each), then its commit (27).
    void Unlock(const Words& unlocks) {
        for (uint32_t unlock : unlocks)
            ASSERT_TRUE(m_account->Deliver({26, unlock, 0}));
        // With an empty list only this commit goes out. Tests use that for an account whose
        // unlocks have arrived but contain nothing. A failed ASSERT leaves this helper only, and
        // the test itself carries on.
        ASSERT_TRUE(m_account->Deliver({27}));
    }
    void Equipment(const Words& entry = {}) {
        // The third value is the number of entries that follow, 0 or 1. An empty message still
        // counts as the equipment having come, which is what enables the Create button.
        std::vector<uintptr_t> values = {348, INV, entry.empty() ? 0u : 1u};
        values.insert(values.end(), entry.begin(), entry.end());
        ASSERT_TRUE(m_items->Deliver(values.data(), uint32_t(values.size())));
    }
    void Open() {
        m_window = Control(PvpItemCreateProc, 0, {0, 0, 900, 700});
        Tick();
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    HFrame Page(uint32_t tab) const { return PvpItemCreateGetPage(m_window, tab); }
    uint32_t Tab() const {
        // 99 is no tab, so a message that goes unanswered fails the comparison instead of passing
        // as tab 0.
        uint32_t tab = 99;
        FrameSendMsg(Child(PVP_ITEM_CHILD_TABS), 89, nullptr, &tab);
        return tab;
    }
    void ShowTab(uint32_t tab) {
        // The tab number travels inside the pointer argument itself and must not be dereferenced.
        // Other messages and notifications here pass row numbers and agents the same way.
        FrameSendMsg(Child(PVP_ITEM_CHILD_TABS), 93, reinterpret_cast<void*>(uintptr_t(tab)), nullptr);
        Tick();
    }
    // Gives the rows in the list's own order, unlocked ones first and then by sort key, unlike
    // PvpListed, which keeps table order. Passing false for shownOnly includes entries that are
    // hidden.
    Words Rows(HFrame list, bool shownOnly = true) {
        uint32_t rows[ITEM_PVP_UNLOCK_COUNT];
        const uint32_t n = PvpItemListGetRows(list, rows, ITEM_PVP_UNLOCK_COUNT, shownOnly);
        return Words(rows, rows + std::min<uint32_t>(n, ITEM_PVP_UNLOCK_COUNT));
    }
    PvpItemSelection Selection(uint32_t tab) {
        // Zeroed so that an unanswered message reads as nothing selected.
        PvpItemSelection s = {};
        FrameSendMsg(Page(tab), PVP_ITEM_PAGE_MSG_SELECTION, nullptr, &s);
        return s;
    }
    // The creation requests (134) sent since the last call: {inventory, item, count, unlock ids x4 (16 bit),
    // colour, slot, equip value}.
    std::vector<Words> Requests() {
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
            // Other messages the window or clients send are skipped, so the counts in the tests
            // are of creation requests alone.
            if (m.id != 134)
                continue;
            Words w;
            uint32_t head[3];
            // The fields start after the first 4 bytes: three 32-bit words at 4, four 16-bit ids
            // at 16 and three 32-bit words at 24. Widened to one list that makes ten words, with
            // the colour at index 7, the slot at 8 and the equip value at 9.
            std::memcpy(head, m.record.data() + 4, 12);
            w.assign(head, head + 3);
            uint16_t ids[4];
            std::memcpy(ids, m.record.data() + 16, 8);
            for (uint16_t id : ids)
                w.push_back(id);
            uint32_t tail[3];
            std::memcpy(tail, m.record.data() + 24, 12);
            w.insert(w.end(), tail, tail + 3);
            out.push_back(w);
        }
        return out;
    }
    std::unique_ptr<PvpTable> m_table;
    // m_items is built from pointers into this object, so it is declared first and destroyed after
    // it.
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    std::unique_ptr<Testing::CCliMsgHarness> m_account;
    HFrame m_window = 0;
};

TEST_F(PvpItemWindowTest, CreateWaitsForUnlocksAndSpecThenSendsTheSelection) {
    // Opened before any unlocks or equipment arrive, so that the Create button can be seen waiting
    // for each of them.
    Open();
    ASSERT_TRUE(Child(PVP_ITEM_CHILD_TABS));
    EXPECT_EQ(3u, Tab()) << "nothing equipped opens the armour tabs";
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE)));
    ShowTab(0);
    const uint32_t item = SWORD_MINE;
    // POMMEL is left locked on purpose: the second upgrade list then has an entry but no choice,
    // which produces the gap examined below.
    Unlock({HILT_MINE, GRIP});
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE))) << "the equipment entries have not come";
    Equipment();
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE)));

    const HFrame items = FrameGetChild(Page(0), PVP_ITEM_PAGE_ITEMS);
    const Words rows = Rows(items);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(0u, rows[0]) << "entry 0 hides without a PvP-created item in the slot";
    // Stands in for a click: the entry notifies its list, with the row number as the payload.
    FrameNotify(PvpItemListGetEntry(items, item), PVP_ITEM_NOTIFY_CHOSEN,
                reinterpret_cast<void*>(uintptr_t(item)), nullptr);
    Tick();
    // HIDDEN is dropped by its flag and WRONG_TYPE by its type. HILT_MINE would lead in any case,
    // since its sort key 2 is below HILT_ANY's 5.
    EXPECT_EQ(Words({HILT_MINE, HILT_ANY}), Rows(FrameGetChild(Page(0), PVP_ITEM_PAGE_UPGRADE1)))
        << "the unlocked, then the locked";
    EXPECT_EQ(Words({POMMEL}), Rows(FrameGetChild(Page(0), PVP_ITEM_PAGE_UPGRADE2)));
    // Each list starts on its first entry; the second's only upgrade is locked, so it stays
    // unchosen and the request packs the others without the gap.
    const PvpItemSelection s = Selection(0);
    EXPECT_EQ(item, s.pvpItem);
    EXPECT_EQ(Words({HILT_MINE, 0, GRIP}), Words(s.upgrade, s.upgrade + 3));
    EXPECT_EQ(9u, s.color) << "the picker's first colour";
    EXPECT_TRUE(FrameIsShown(Child(PVP_ITEM_CHILD_EQUIP)));
    FrameNotify(Child(PVP_ITEM_CHILD_CREATE), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const std::vector<Words> sent = Requests();
    ASSERT_EQ(1u, sent.size());
    // Two upgrades were chosen, so the count is 2 and their ids fill the first two places, with
    // zeros after them. Then come colour 9, slot 0 for tab 0 and equip value 0.
    EXPECT_EQ(Words({INV, item, 2, HILT_MINE, GRIP, 0, 0, 9, 0, 0}), sent[0]);
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE))) << "waits for the next equipment entries";

    // Unchecked: into the bags, no equip.
    CtlBtnSetChecked(Child(PVP_ITEM_CHILD_EQUIP), false);
    FrameNotify(Child(PVP_ITEM_CHILD_EQUIP), CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    // No new equipment entries have come, yet the button is back: the wait applies only when the
    // item is to be equipped.
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE)));
    FrameNotify(Child(PVP_ITEM_CHILD_CREATE), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const std::vector<Words> unequipped = Requests();
    ASSERT_EQ(1u, unequipped.size());
    // 9 is the "no slot" value, which goes with the equip value 255.
    EXPECT_EQ(9u, unequipped[0][8]);
    EXPECT_EQ(255u, unequipped[0][9]);
}

TEST_F(PvpItemWindowTest, AColourPickedOnThePageShownReachesEveryPage) {
    Unlock({});
    Open();
    Equipment();
    ShowTab(0);
    const HFrame picker = FrameGetChild(Page(0), PVP_ITEM_PAGE_PICKER);
    // 4 is the picker's index, not the colour. The selection below therefore reports 5, the value
    // at index 4 of the colour table.
    FrameSendMsg(picker, GMCTL_COLOR_PICK_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(4)), nullptr);
    Tick();
    for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab)
        EXPECT_EQ(4, GmCtlColorPickGetSelected(FrameGetChild(Page(tab), PVP_ITEM_PAGE_PICKER)))
            << "tab " << tab;
    EXPECT_EQ(5u, Selection(0).color);
    // A report from a page that is not shown goes nowhere.
    FrameSendMsg(FrameGetChild(Page(5), PVP_ITEM_PAGE_PICKER), GMCTL_COLOR_PICK_MSG_SELECT,
                 reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    EXPECT_EQ(4, GmCtlColorPickGetSelected(FrameGetChild(Page(0), PVP_ITEM_PAGE_PICKER)));
}

TEST_F(PvpItemWindowTest, AHeroGetsNoEquipBoxAndNoArmourAndAnUnknownProfessionStopsThePages) {
    CharHeroData hero{};
    hero.hero = 3;
    hero.level = 10;
    hero.profession = 2;
    ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
    // The hero is given an inventory of its own, while Equipment() below answers only for INV.
    // That is why Create stays disabled once the hero is selected.
    ASSERT_TRUE(CharCliHeroActivate(3, HERO_AGENT, INV + 1, 1));
    Unlock({});
    Open();
    Equipment();
    FrameNotify(Child(PVP_ITEM_CHILD_ROSTER), GM_POSSE_NOTIFY_SELECTED,
                reinterpret_cast<void*>(uintptr_t(HERO_AGENT)), nullptr);
    Tick();
    EXPECT_FALSE(FrameIsShown(Child(PVP_ITEM_CHILD_EQUIP)));
    EXPECT_TRUE(FrameIsShown(Child(PVP_ITEM_CHILD_NOTE)));
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_ITEM_CHILD_CREATE)))
        << "the hero's inventory has no equipment entries";
    // Page 0 keeps its picker because tabs 0 to 2 show it for agents that are not controlled. Page
    // 3 loses it.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(0), PVP_ITEM_PAGE_PICKER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(3), PVP_ITEM_PAGE_PICKER)));
    const PvpItemListConfig armour = {HERO_AGENT, 3, 46, 2, 4};
    const HFrame list = FrameGetChild(Page(3), PVP_ITEM_PAGE_ITEMS);
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_CONFIGURE, const_cast<PvpItemListConfig*>(&armour), nullptr);
    // Row 0 is an entry the list adds itself, as PvpItemListRows starts at 1. It is read once
    // among all entries and once among the shown ones, to prove that it is both the only entry and
    // visible.
    EXPECT_EQ(Words({0}), Rows(list, false)) << "only the slot's own entry";
    EXPECT_EQ(Words({0}), Rows(list)) << "shown for a hero's armour";

    // A hero without a profession, and the character's summary naming one past the professions:
    // the pages are left as they are, and nothing reaches the lists' assertions.
    CharHeroData none = hero;
    none.hero = 5;
    none.profession = 11;
    ASSERT_TRUE(CharCliHeroDataAdd(none, 0));
    ASSERT_TRUE(CharCliHeroActivate(5, HERO_AGENT + 1, INV + 2, 1));
    EXPECT_EQ(11u, PvpItemAgentGetProfession(HERO_AGENT + 1));
    CharInfo odd = CharTest::Info(0x800);
    // One past the "any" value 11, so PvpItemProfessionOf has to bring it down to 11.
    odd.primary = 12;
    ASSERT_TRUE(CharCliRecvPlayer(gmskbartest::PLAYER, gmskbartest::ME, odd, u"Hero"));
    EXPECT_EQ(11u, PvpItemAgentGetProfession(gmskbartest::ME));
    // There is nothing to compare in this loop: the test passes when selecting each agent and
    // presetting all the pages raises no assertion.
    for (AgentId agent : {AgentId(HERO_AGENT + 1), gmskbartest::ME}) {
        FrameNotify(Child(PVP_ITEM_CHILD_ROSTER), GM_POSSE_NOTIFY_SELECTED,
                    reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab)
            FrameSendMsg(Page(tab), PVP_ITEM_PAGE_MSG_PRESET, nullptr, nullptr);
        Tick();
    }
}

TEST_F(PvpItemWindowTest, LockedUpgradesAreGreyAndCannotBeChosenUntilUnlocked) {
    // The commit alone arrives, so every upgrade begins locked.
    Unlock({});
    Open();
    Equipment();
    ShowTab(0);
    const uint32_t item = SWORD_MINE;
    const HFrame items = FrameGetChild(Page(0), PVP_ITEM_PAGE_ITEMS);
    FrameNotify(PvpItemListGetEntry(items, item), PVP_ITEM_NOTIFY_CHOSEN,
                reinterpret_cast<void*>(uintptr_t(item)), nullptr);
    Tick();
    const Words upgrades = {HILT_MINE};
    const HFrame list = FrameGetChild(Page(0), PVP_ITEM_PAGE_UPGRADE1);
    const HFrame entry = PvpItemListGetEntry(list, upgrades[0]);
    EXPECT_FALSE(FrameIsEnabled(entry));
    // With both locked the sort keys decide: HILT_MINE has 2 and HILT_ANY 5.
    EXPECT_EQ(Words({HILT_MINE, HILT_ANY}), Rows(list)) << "locked ones by their sort key";
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(upgrades[0])), nullptr);
    // A starting value that is no row number. Only the locked row is ruled out below, whatever the
    // list reports in its place.
    int32_t selected = -2;
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECTION, nullptr, &selected);
    EXPECT_NE(int32_t(upgrades[0]), selected);
    // Unlocks arriving on their own re-sort the list and make their entries selectable.
    ASSERT_TRUE(m_account->Deliver({25, HILT_ANY, 0, 0}));
    Tick();
    // Being unlocked outweighs the sort key, so HILT_ANY moves ahead with 5 against 2.
    EXPECT_EQ(Words({HILT_ANY, HILT_MINE}), Rows(list)) << "the unlocked one first";
    EXPECT_FALSE(FrameIsEnabled(entry));
    ASSERT_TRUE(m_account->Deliver({25, HILT_MINE, 0, 0}));
    Tick();
    EXPECT_TRUE(FrameIsEnabled(entry));
    EXPECT_EQ(Words({HILT_MINE, HILT_ANY}), Rows(list)) << "both unlocked: by sort key";
    // The same selection that was refused above now takes hold, so the lock was the only thing in
    // its way.
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(HILT_MINE)), nullptr);
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECTION, nullptr, &selected);
    EXPECT_EQ(int32_t(HILT_MINE), selected);
}

}  // namespace pvpitemtest
