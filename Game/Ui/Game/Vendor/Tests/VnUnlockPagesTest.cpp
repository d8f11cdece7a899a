// The collector's stack picking and trophy tracking, the hero and item unlock pages' rules and
// requests, and the account name page from its list to the chat line.
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Vendor/Tests/VnPagesFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VnUnlockPagesTestLocal {

using VnPagesTesting::SentMsg;
using VnPagesTesting::Sounds;

// Drives VnCollectPick with (item, quantity) stacks. It takes the smallest first and trims the
// last to the need: for need 5 and quantities 2, 10 and 1 it takes 1 from item 3, 2 from item 1
// and the last 2 from item 2. The return value says whether the need was met.
TEST(VnCollectRulesTest, SmallestStacksFirstAndOnlyWhatIsNeeded) {
    struct Row {
        std::vector<VnCollectStack> stacks;
        uint32_t need;
        bool ok;
        std::vector<uint32_t> items, quantities;
    };
    // The third row falls short with 4 of 5, and the picks made so far are still written out. A
    // need of 0 succeeds with an empty result even without stacks, and a stack of quantity 0 is
    // passed over instead of using up a slot.
    const Row rows[] = {
        {{{1, 2}, {2, 10}, {3, 1}}, 5, true, {3, 1, 2}, {1, 2, 2}},
        {{{1, 5}}, 5, true, {1}, {5}},
        {{{1, 2}, {2, 2}}, 5, false, {1, 2}, {2, 2}},
        {{}, 0, true, {}, {}},
        {{{1, 0}, {2, 3}}, 3, true, {2}, {3}},
    };
    for (const Row& r : rows) {
        uint32_t items[16], quantities[16], count = 0;
        EXPECT_EQ(r.ok, VnCollectPick(r.stacks.data(), uint32_t(r.stacks.size()), r.need, items, quantities,
                                      16, &count));
        EXPECT_EQ(r.items, std::vector<uint32_t>(items, items + count)) << r.need;
        EXPECT_EQ(r.quantities, std::vector<uint32_t>(quantities, quantities + count)) << r.need;
    }
    // Twenty single stacks would cover a need of 20, but the output arrays hold 16 entries, so at
    // most 16 can be picked and the result must be false. The capacity argument has to match the
    // size of both arrays.
    std::vector<VnCollectStack> many;
    for (uint32_t i = 0; i < 20; ++i)
        many.push_back({i + 1, 1});
    uint32_t items[16], quantities[16], count = 0;
    EXPECT_FALSE(VnCollectPick(many.data(), 20, 20, items, quantities, 16, &count)) << "past one request";
}

TEST(VnUnlockRulesTest, FilterTypesTextsAndHeroCosts) {
    // The item types stand in the order of the filter buttons, not in numeric order. The index is
    // the button's offset from the first filter child, so offset 1 gives type 27 and offset 11
    // gives type 40.
    const uint32_t types[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(types[i], VnUnlockItemTypeOfButton(VN_ITEMUL_CHILD_FILTER_FIRST + i));
    uint32_t texts[2];
    VnUnlockItemTypeTexts(40, texts);
    EXPECT_EQ((std::vector<uint32_t>{39906, 100298}), std::vector<uint32_t>(texts, texts + 2));
    VnUnlockItemTypeTexts(12, texts);
    EXPECT_EQ((std::vector<uint32_t>{39659, 39661}), std::vector<uint32_t>(texts, texts + 2));
    // Type 0 takes the text of upgrade slot 0x100000 first and that of 0x10000 second. Type 27
    // below has the 0x10000 text in first place, so the exchange must stay limited to type 0.
    VnUnlockItemTypeTexts(0, texts);
    EXPECT_EQ(GmItemGetUpgradeSlotTextId(0, 0x100000), texts[0]) << "exchanged for type 0";
    EXPECT_EQ(GmItemGetUpgradeSlotTextId(0, 0x10000), texts[1]);
    VnUnlockItemTypeTexts(27, texts);
    EXPECT_EQ(GmItemGetUpgradeSlotTextId(27, 0x10000), texts[0]);
    // Hero ids outside the priced range, here 0 and 38, cost 0 instead of failing, so a cost of 0
    // by itself doesn't show that a hero id is valid.
    EXPECT_EQ(3000u, VnUnlockHeroCost(1));
    EXPECT_EQ(0u, VnUnlockHeroCost(0));
    EXPECT_EQ(0u, VnUnlockHeroCost(38));
}

// Checks how VnAcctNameBuild merges the login list with the current character. Each name keeps as
// its code its index in the unsorted records, since the rows are sorted and their position no
// longer tells which record they came from.
TEST(VnAcctRulesTest, NamesFromTheLoginListWithTheCurrentCharacter) {
    // The record whose first value is 3600 is left out of the names, but it still takes up index
    // 1. That is why amy and Bob keep the codes 2 and 3 in the expected rows.
    const VnAcctLoginRecord records[] = {{0, u"Zed"}, {3600, u"Gone"}, {0, u"amy"}, {0, u"Bob"}};
    struct Row {
        const char16_t* current;
        const char16_t* account;
        std::vector<std::u16string> names;
        std::vector<uint32_t> codes;
        int32_t marked;
    };
    // Names sort by character value, so capitals come before small letters and amy follows Zed. A
    // current character that isn't among the records gets the record count as its code, 4 for New.
    // An empty or null current name adds no row, and a null account name marks none.
    const Row rows[] = {
        {u"Bob", u"Zed", {u"Bob", u"Zed", u"amy"}, {3, 0, 2}, 1},
        {u"New", nullptr, {u"Bob", u"New", u"Zed", u"amy"}, {3, 4, 0, 2}, -1},  // made after the login
        {u"", u"bob", {u"Bob", u"Zed", u"amy"}, {3, 0, 2}, -1},                 // case counts
        {nullptr, u"amy", {u"Bob", u"Zed", u"amy"}, {3, 0, 2}, 2},              // no current character
    };
    for (const Row& r : rows) {
        VnAcctNameRow out[8];
        const uint32_t n = VnAcctNameBuild(records, 4, r.current, r.account, out, 8);
        std::vector<std::u16string> names;
        std::vector<uint32_t> codes;
        // Stays -1 when no row is flagged as the account's name, which the second and third rows
        // expect. Otherwise it is the position in the sorted output, not the code.
        int32_t marked = -1;
        for (uint32_t i = 0; i < n; ++i) {
            names.push_back(out[i].name);
            codes.push_back(out[i].code);
            if (out[i].isAccount)
                marked = int32_t(i);
        }
        EXPECT_EQ(r.names, names);
        EXPECT_EQ(r.codes, codes);
        EXPECT_EQ(r.marked, marked);
    }
    VnAcctNameRow none[1];
    EXPECT_EQ(0u, VnAcctNameBuild(nullptr, 0, nullptr, nullptr, none, 1));
}

// Adds item and collector helpers to the shared page fixture. A test delivers its items first,
// opens a page from a service record, then acts through control messages and checks the page's
// state and the requests it sent.
class VnUnlockPagesTest : public VnPagesTesting::VnPagesTest {
protected:
    // An item whose details carry a definition id and quantity, with flags.
    void Detailed(uint32_t id, uint32_t defId, uint32_t quantity, uint32_t flags = 0, uint32_t type = 2,
                  std::vector<uintptr_t> codes = {}) {
        // Message 350 creates the item and message 352 adds its details, so the two go in this
        // order. A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(m_items->Deliver({350, id, GmItemTesting::ICON_FILE, type, 0, 0, 0, 0, flags, 10}));
        // The name travels as a raw pointer into m_name, so that string must stay unchanged during
        // the delivery. The number of codes precedes the codes themselves and has to agree with
        // what is appended next.
        std::vector<uintptr_t> values = {352, id, defId, quantity, uintptr_t(m_name.c_str()), codes.size()};
        values.insert(values.end(), codes.begin(), codes.end());
        ASSERT_TRUE(m_items->Deliver(values.data(), uint32_t(values.size())));
    }
    // Opens the collect page for a trophy item (0 for none) and count rewards. The record stores
    // the rewards pointer without copying the array, so the caller's array must stay alive as long
    // as the record can be read.
    HFrame Collector(uint32_t trophy, uint32_t* rewards, uint32_t count) {
        m_record = {};
        m_record.type = VN_SERVICE_COLLECT;
        m_record.last = trophy;
        m_record.count = count;
        m_record.values = rewards;
        const HFrame page = Page(VnCollectPageProc, 0, {0, 0, 500, 500}, &m_record);
        FrameLayoutRun();
        return page;
    }
    // Kept in the fixture so that the record outlives Collector, which hands out its address. A
    // second call overwrites it.
    CharVendorNotice m_record = {};
};

// Follows one collector page through a partial hand-in, the loss of its stacks and a whole
// hand-in. Stacks count when their definition id equals the trophy's, 77 here; the trophy's own
// quantity is the need.
TEST_F(VnUnlockPagesTest, CollectorGivesExactlyTheNeedFromTheSmallestStacks) {
    Bag0();
    Detailed(500, 77, 5);  // the sample trophy: 5 wanted
    Detailed(60, 77, 2);
    Detailed(61, 77, 10);
    Detailed(63, 78, 30);  // another kind
    Place(60, 0);
    Place(61, 1);
    Place(63, 3);
    Detailed(90, 1, 1);
    uint32_t rewards[] = {90};
    const HFrame page = Collector(500, rewards, 1);
    uint32_t stacks[8];
    // Item 63 is in the bags too, but its definition is 78, so its 30 units count for nothing. The
    // other two already cover the need with 2 + 10.
    EXPECT_EQ((std::vector<uint32_t>{60, 61}),
              std::vector<uint32_t>(stacks, stacks + VnCollectGetStacks(page, stacks, 8)));
    const HFrame collect = FrameGetChild(page, VN_COLLECT_CHILD_COLLECT);
    EXPECT_TRUE(FrameIsEnabled(collect)) << "the first reward starts chosen";
    // A looted stack joins in id order; a stack moved between bags is not counted twice.
    Detailed(62, 77, 1);
    Place(62, 2);
    // Item 62 was already counted when it was placed, and this second placement reports it
    // elsewhere. The page has to recognise the id, or the count would become 4.
    ASSERT_TRUE(m_items->Deliver({318, GmItemTesting::INV, 62, 50, 4}));
    EXPECT_EQ(3u, VnCollectGetStacks(page, stacks, 8));
    CtlBtnClick(collect);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(77u, sent[0].id) << "partial stacks carry their quantities";
    // The first word is the collect service, 2, and the third is the number of stacks. The items
    // follow smallest first: 62 holds 1, 60 holds 2, and 61 supplies 2 of its 10, which makes 5.
    // The page's own list is in id order, so the sorting belongs to the request.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 3, 62, 60, 61}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 6));
    // The button follows only the chosen reward and the need, as on every vendor page a click
    // sends a request; the trophies stay in the bags until the server takes them.
    EXPECT_TRUE(FrameIsEnabled(collect));
    const uint32_t done[] = {VN_SERVICE_COLLECT};
    // The completion notice carries just the service number. The page takes it as the answer to
    // its pending request and plays one success sound.
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, done, nullptr);
    EXPECT_EQ(1u, Sounds().size());
    // The stacks leave; the shortfall line shows and the button waits.
    for (uint32_t item : {60u, 61u, 62u})
        ASSERT_TRUE(m_items->Deliver({333, GmItemTesting::INV, item}));
    EXPECT_EQ(0u, VnCollectGetStacks(page, stacks, 8));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_COLLECT_CHILD_SHORTFALL)));
    EXPECT_FALSE(FrameIsEnabled(collect));
    // One stack of exactly the need goes whole.
    Detailed(64, 77, 5);
    Place(64, 5);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_COLLECT_CHILD_SHORTFALL)));
    CtlBtnClick(collect);
    sent = Sent();
    // One message here means that Sent() returns what was sent since its previous call. Id 74 is
    // the form for whole stacks; the earlier request used 77 because it took only part of item 61.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(74u, sent[0].id);
}

// Covers a hand-in without a trophy, where choosing a reward is enough, and a trophy without
// details, where a chosen reward must not be enough.
TEST_F(VnUnlockPagesTest, CollectorWithoutTrophyOrWithAnUndefinedOne) {
    Detailed(90, 1, 1);
    uint32_t rewards[] = {90, 4242};
    HFrame page = Collector(0, rewards, 2);
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_CHILD_TROPHY));
    // The rewards stand in a view of their own, which scrolls when they outgrow the page.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, VN_COLLECT_CHILD_LIST), UiCtlViewProc));
    // Item 4242 was never delivered, so the list makes no entry for it even though the record
    // names it.
    EXPECT_FALSE(
        CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, VN_COLLECT_CHILD_LIST)), 4242));
    const HFrame collect = FrameGetChild(page, VN_COLLECT_CHILD_COLLECT);
    // Clears the list's selection. The page starts with the first reward chosen, so the state
    // without a choice has to be made by hand.
    CtlMsgSignal102(CtlViewGetPage(FrameGetChild(page, VN_COLLECT_CHILD_LIST)));
    EXPECT_FALSE(FrameIsEnabled(collect)) << "no reward chosen";
    CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_COLLECT_CHILD_LIST)), 90);
    ASSERT_TRUE(FrameIsEnabled(collect)) << "nothing is needed";
    CtlBtnClick(collect);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // With nothing to give, the request still goes out with the collect service first and a stack
    // count of 0.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 0}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 3));
    // The old page goes first, because Collector resets the same m_record for the next one.
    FrameDestroy(page);
    // A trophy that never got its details matches nothing and never enables the button.
    ASSERT_TRUE(m_items->Deliver({350, 501, GmItemTesting::ICON_FILE, 2, 0, 0, 0, 0, 0x40, 10}));
    page = Collector(501, rewards, 1);
    CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_COLLECT_CHILD_LIST)), 90);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_COLLECT_CHILD_COLLECT))) << "nothing is of its kind";
}

// Builds one hero record of CHAR_HERO_UNLOCK_WORDS words, zero wherever nothing is set. Flag value
// 2 marks an unlocked hero. Records are appended end to end to form a notice, so the length must
// stay exactly that constant.
std::vector<uint32_t> VnHeroRecord(uint32_t hero, uint32_t profession, uint32_t flags) {
    std::vector<uint32_t> r(CHAR_HERO_UNLOCK_WORDS, 0);
    r[0] = hero;
    r[3] = profession;
    r[5] = 0xDEAD0001;  // the server's values: never read as addresses
    r[6] = 0xDEAD0002;
    r[17] = flags;
    return r;
}

// Takes the hero page through its button states: too few points, enough points, already unlocked,
// waiting for the server, refused and done. The button depends on the selected hero, the points
// and the pending request together.
TEST_F(VnUnlockPagesTest, HeroUnlockFollowsThePointsAndTheServer) {
    Stat(VN_REWARD_STAT, 2999);
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_HERO;
    const HFrame page = Page(VnUnlockHeroPageProc, 0, {0, 0, 500, 500}, &record);
    std::vector<uint32_t> entries;
    for (const auto& r :
         {VnHeroRecord(1, 1, 0), VnHeroRecord(5, 2, 2), VnHeroRecord(99, 1, 0), VnHeroRecord(0, 1, 0)})
        entries.insert(entries.end(), r.begin(), r.end());
    // The notice gives the number of records, not of words, and points into entries. The vector
    // must therefore not grow or go away before the broadcast returns.
    const CharUnlockNotice notice = {0, 4, entries.data()};
    FrameBroadcastMsg(UI_MSG_HERO_UNLOCKS, &notice, nullptr);
    const HFrame rows =
        CtlViewGetPage(FrameGetChild(FrameGetChild(page, VN_HERO_CHILD_LIST), VN_HERO_LIST_CHILD_ROWS));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(rows, 1));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(rows, 99)) << "past the hero table";
    EXPECT_TRUE(VnUnlockHeroIsUnlocked(page, 5));
    const HFrame unlock = FrameGetChild(page, VN_HERO_CHILD_UNLOCK);
    CtlMsgSend104(rows, 1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_HERO_CHILD_COST)));
    EXPECT_FALSE(FrameIsEnabled(unlock)) << "2999 of 3000";
    // Only the stat changes here. The page has to listen for it and check the cost of the hero
    // already selected again.
    Stat(VN_REWARD_STAT, 3000);
    EXPECT_TRUE(FrameIsEnabled(unlock)) << "the points reached the cost without a new selection";
    CtlMsgSend104(rows, 5);
    EXPECT_FALSE(FrameIsEnabled(unlock)) << "already unlocked";
    CtlMsgSend104(rows, 1);
    CtlBtnClick(unlock);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(59u, sent[0].id);
    // The service sits in the top byte and the hero in the low bits: 14 << 24 is 0x0E000000, plus
    // hero 1.
    EXPECT_EQ(0x0E000001u, sent[0].words[0]);
    EXPECT_FALSE(FrameIsEnabled(unlock)) << "pending";
    // A refusal holds the service and then an error code. It opens the error child and ends the
    // pending state, so the same hero can be tried again without a new selection.
    const uint32_t refused[] = {VN_SERVICE_UNLOCK_HERO, 5};
    FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, refused, nullptr);
    EXPECT_TRUE(FrameGetChild(page, VN_HERO_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(unlock));
    CtlBtnClick(unlock);
    const uint32_t done[] = {VN_SERVICE_UNLOCK_HERO};
    // The completion names no hero, so the page must remember which one it asked for. Hero 1 then
    // counts as unlocked at once, before a new record arrives.
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, done, nullptr);
    EXPECT_TRUE(VnUnlockHeroIsUnlocked(page, 1));
    EXPECT_FALSE(FrameIsEnabled(unlock));
    // The server sends hero 1 again: its row is updated, not doubled.
    const auto again = VnHeroRecord(1, 3, 2);
    const CharUnlockNotice repeat = {0, 1, again.data()};
    FrameBroadcastMsg(UI_MSG_HERO_UNLOCKS, &repeat, nullptr);
    uint32_t code = 0, rowsSeen = 0;
    // Walks the list by code, from the first row to the row after the current code, until no frame
    // comes back. Two rows are expected, heroes 1 and 5: the entries with ids 0 and 99 got none,
    // and the repeated hero 1 added none.
    for (HFrame row = CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_FIRST, 0, &code); row;
         row = CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_AFTER, code, &code))
        ++rowsSeen;
    EXPECT_EQ(2u, rowsSeen);
    // A short list hides the detail.
    FrameSetRect(page, {0, 0}, {500, 120});
    FrameLayoutRun();
    EXPECT_FALSE(
        FrameIsShown(FrameGetChild(FrameGetChild(page, VN_HERO_CHILD_LIST), VN_HERO_LIST_CHILD_DETAIL)));
    Stat(VN_REWARD_STAT, 0);
}

// What the hero detail tells its doll: each message, with the view it sets and whether a model
// came with a composite message.
struct HeroDollMsg {
    uint32_t id;
    GmDollView view;
    bool model;
};
// Global because the spy is a plain frame procedure without access to the test. It must be cleared
// before each step whose messages are counted.
std::vector<HeroDollMsg> s_heroDoll;

// Stands in for the doll's procedure. It records and swallows the messages from DOLL_MSG_FREEZE to
// DOLL_MSG_COMPOSITE_ITEM and passes the rest to the default, so the frame can still be created,
// shown and destroyed.
uint32_t HeroDollSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= DOLL_MSG_FREEZE && hdr.msgId <= DOLL_MSG_COMPOSITE_ITEM) {
        HeroDollMsg m = {hdr.msgId, {}, false};
        if (data && hdr.msgId == DOLL_MSG_VIEW)
            m.view = *static_cast<const GmDollView*>(data);
        // The data points to a composite handle. Only whether it is null is noted, so the spy
        // takes no hold of the model.
        if (data && hdr.msgId == DOLL_MSG_SHOW_COMPOSITE)
            m.model = *static_cast<HComposite*>(data) != nullptr;
        s_heroDoll.push_back(m);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(VnUnlockPagesTest, HeroDetailShowsTheHerosModelFromTheRecordsFiles) {
    s_heroDoll.clear();
    // Must come before the page is made: the detail creates its doll with the page, and the view
    // message expected below is sent during that creation.
    VnUnlockHeroSetDollProc(HeroDollSpyProc);
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_HERO;
    const HFrame page = Page(VnUnlockHeroPageProc, 0, {0, 0, 500, 600}, &record);
    ASSERT_EQ(1u, s_heroDoll.size());
    EXPECT_EQ(DOLL_MSG_VIEW, s_heroDoll[0].id);
    EXPECT_EQ(1u, s_heroDoll[0].view.rotatable);
    EXPECT_EQ(1u, s_heroDoll[0].view.cursor);
    EXPECT_EQ(4u, s_heroDoll[0].view.preset);
    // Hero 1 names its model's files; hero 2's record names none.
    std::vector<uint32_t> entries = VnHeroRecord(1, 1, 0);
    // Words 5 and 6 hold the model's files and replace the filler values of VnHeroRecord. One file
    // is enough for a model, while hero 2, with both at 0, gets none.
    entries[5] = 1501;
    entries[6] = 0;
    std::vector<uint32_t> bare = VnHeroRecord(2, 1, 0);
    bare[5] = bare[6] = 0;
    entries.insert(entries.end(), bare.begin(), bare.end());
    const HFrame list = FrameGetChild(page, VN_HERO_CHILD_LIST);
    const HFrame rows = CtlViewGetPage(FrameGetChild(list, VN_HERO_LIST_CHILD_ROWS));
    const HFrame doll = FrameGetChild(FrameGetChild(list, VN_HERO_LIST_CHILD_DETAIL), 0);
    EXPECT_FALSE(FrameIsShown(doll)) << "no hero yet";
    const CharUnlockNotice notice = {0, 2, entries.data()};
    FrameBroadcastMsg(UI_MSG_HERO_UNLOCKS, &notice, nullptr);
    struct Pick {
        uint32_t hero;
        bool model;
    };
    // Clearing inside the loop shows that a selection sends exactly one message. Hero 2 still
    // sends it, with a null model, and the doll frame is shown even then.
    for (const Pick& p : {Pick{2, false}, Pick{1, true}}) {
        s_heroDoll.clear();
        CtlMsgSend104(rows, p.hero);
        ASSERT_EQ(1u, s_heroDoll.size()) << p.hero;
        EXPECT_EQ(DOLL_MSG_SHOW_COMPOSITE, s_heroDoll[0].id);
        EXPECT_EQ(p.model, s_heroDoll[0].model) << p.hero;
        EXPECT_TRUE(FrameIsShown(doll)) << p.hero;
    }
    FrameDestroy(page);
    // Takes the spy out again, so that pages made later don't use it.
    VnUnlockHeroSetDollProc(nullptr);
}

// Covers the item page from filter to finished unlock: grouping by profession, a single selection
// across the groups, and the replacement of the bought item by its unlocked form.
TEST_F(VnUnlockPagesTest, ItemUnlockGroupsByProfessionAndSwapsInPlace) {
    Stat(VN_REWARD_STAT, 5000);
    const uint32_t cost = ItemCodeMake(614, 0, 100);
    Detailed(70, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost});                            // profession 0
    Detailed(71, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost, ItemCodeMake(603, 27, 0)});  // a modifier
    Detailed(72, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost});                            // warrior
    Detailed(73, 1, 1, 0, 2, {cost});                                                 // no component
    Detailed(74, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {});                                // unlocked (cost 0)
    Detailed(75, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost});                            // replaces 70
    ASSERT_TRUE(m_items->Deliver({346, 72, 1}));
    // Message 346 sets the item's profession. Item 72 gets 1 and lands in the warrior group; item
    // 74 gets 11 and is still expected in group 0 below, so 11 makes no group of its own.
    ASSERT_TRUE(m_items->Deliver({346, 74, 11}));
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_ITEM;
    const HFrame page = Page(VnUnlockItemPageProc, 0, {0, 0, 600, 600}, &record);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(page, VN_ITEMUL_CHILD_FILTER_FIRST)));
    // Another filter empties the list and asks the vendor.
    const HFrame filter = FrameGetChild(page, VN_ITEMUL_CHILD_FILTER_FIRST + 1);
    // The check state and its notice are given separately here, as a click would cause both.
    // Together they must produce a single request.
    CtlBtnSetChecked(filter, true);
    FrameNotify(filter, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(59u, sent[0].id);
    // Packed like the hero request: service 15 in the top byte and the item type of the second
    // filter button, 27, in the low bits.
    EXPECT_EQ(0x0F000000u | 27, sent[0].words[0]);
    // Item 73 isn't a component and 4242 was never delivered, so neither gets an entry. Item 75 is
    // left out on purpose, as it arrives later as the replacement.
    const uint32_t items[] = {70, 71, 72, 73, 74, 4242};
    const CharListsNotice list = {VN_SERVICE_UNLOCK_ITEM, 6, items, 0, nullptr};
    FrameBroadcastMsg(UI_MSG_LISTS_ONE, &list, nullptr);
    const HFrame groups = CtlViewGetPage(FrameGetChild(page, VN_ITEMUL_CHILD_LIST));
    const HFrame common = CtlFrameListGetItemFrameId(groups, 0);
    const HFrame warrior = CtlFrameListGetItemFrameId(groups, 1);
    ASSERT_TRUE(common);
    ASSERT_TRUE(warrior);
    const HFrame commonList = FrameGetChild(common, VN_ITEMUL_GROUP_CHILD_LIST);
    for (uint32_t item : {70u, 71u, 74u})
        EXPECT_TRUE(CtlFrameListGetItemFrameId(commonList, item)) << item;
    EXPECT_FALSE(CtlFrameListGetItemFrameId(commonList, 73u));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(warrior, VN_ITEMUL_GROUP_CHILD_LIST)))
        << "another profession's group starts closed";
    // One selection over all groups.
    CtlMsgSend104(commonList, 70);
    EXPECT_EQ(70u, VnUnlockItemSelected(page));
    const HFrame unlock = FrameGetChild(page, VN_ITEMUL_CHILD_UNLOCK);
    EXPECT_TRUE(FrameIsEnabled(unlock));
    CtlMsgSend104(commonList, 74);
    EXPECT_FALSE(FrameIsEnabled(unlock)) << "already unlocked";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(commonList, 74), 4))) << "the tag";
    CtlMsgSend104(commonList, 70);
    CtlBtnClick(unlock);
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // The unlock request starts with the plain service number, unlike the filter request with its
    // packed word.
    EXPECT_EQ(15u, sent[0].words[0]);
    // After the unlock the vendor swaps in the unlocked item, in place and still selected.
    const uint32_t done[] = {VN_SERVICE_UNLOCK_ITEM};
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, done, nullptr);
    const uint32_t replaced[] = {VN_SERVICE_UNLOCK_ITEM, 70, 75};
    // The data is the service, the old item and the new one. The page must swap the entry, the
    // selection and the detail together, or the detail would go on showing item 70.
    FrameBroadcastMsg(UI_MSG_VENDOR_VALUE, replaced, nullptr);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(commonList, 70));
    uint32_t first = 0;
    CtlFrameListGetRelativeItem(commonList, CTL_FRAMELIST_FIRST, 0, &first);
    // Item 70 headed the group, so its replacement must be the first entry. Appending it at the
    // end would fail here.
    EXPECT_EQ(75u, first);
    EXPECT_EQ(75u, VnUnlockItemSelected(page));
    EXPECT_EQ(75u, VnItemGetItemId(FrameGetChild(page, VN_ITEMUL_CHILD_DETAIL)));
    // The cost kind follows from the item alone: it still works for 70, which has left the list. A
    // plain component gives 0, a modifier 1, and an item that is no component gives
    // VN_REWARD_KIND_NONE.
    EXPECT_EQ(0u, VnUnlockItemCostKind(70));
    EXPECT_EQ(1u, VnUnlockItemCostKind(71));
    EXPECT_EQ(VN_REWARD_KIND_NONE, VnUnlockItemCostKind(73));
    Stat(VN_REWARD_STAT, 0);
}

// Modifiers listed first make their group without a header; its list stays open, so the items can
// be chosen. A modifier no unlock prices shows without a price.
TEST_F(VnUnlockPagesTest, ItemUnlockModifiersGroupHasNoHeaderAndStaysOpen) {
    const uint32_t cost = ItemCodeMake(614, 0, 100);
    Detailed(71, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost, ItemCodeMake(603, 27, 0)});  // a priced modifier
    Detailed(76, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost, ItemCodeMake(603, 3, 0)});   // an unpriced one
    Detailed(70, 1, 1, 0, VN_ITEM_TYPE_COMPONENT, {cost});                            // profession 0
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_ITEM;
    const HFrame page = Page(VnUnlockItemPageProc, 0, {0, 0, 600, 600}, &record);
    // The order matters: the modifiers come before the plain component 70, so group 0 is created
    // by a modifier and has no header that could open a closed list.
    const uint32_t items[] = {71, 76, 70};
    const CharListsNotice list = {VN_SERVICE_UNLOCK_ITEM, 3, items, 0, nullptr};
    FrameBroadcastMsg(UI_MSG_LISTS_ONE, &list, nullptr);
    const HFrame group =
        CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, VN_ITEMUL_CHILD_LIST)), 0);
    ASSERT_TRUE(group);
    EXPECT_FALSE(FrameGetChild(group, VN_ITEMUL_GROUP_CHILD_HEADER));
    const HFrame entries = FrameGetChild(group, VN_ITEMUL_GROUP_CHILD_LIST);
    EXPECT_TRUE(FrameIsShown(entries));
    for (uint32_t item : items)
        EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, item)) << item;
    EXPECT_EQ(1u, VnUnlockItemCostKind(71));
    EXPECT_EQ(VN_REWARD_KIND_NONE, VnUnlockItemCostKind(76));
    CtlMsgSend104(entries, 76);
    EXPECT_EQ(76u, VnUnlockItemSelected(page));
}

TEST_F(VnUnlockPagesTest, ItemUnlockFiltersShowTheirTypesPictures) {
    // The sheet keeps each type's pair (plain, pushed); types without a button have no picture.
    const std::pair<uint32_t, uint32_t> table[] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},
                                                   {5, 8},   {26, 10}, {32, 12}, {35, 14},
                                                   {36, 16}, {40, 18}, {12, 20}, {22, 22}};
    for (const auto& [type, picture] : table) {
        EXPECT_EQ(picture, VnUnlockItemTypePicture(type, false)) << type;
        EXPECT_EQ(picture + 1, VnUnlockItemTypePicture(type, true)) << type;
    }
    // 0xFFFFFFFF means no picture and must be tested for before it is used as a cell number.
    for (uint32_t type : {1u, 46u, 0xFFFFFFFFu})
        EXPECT_EQ(0xFFFFFFFFu, VnUnlockItemTypePicture(type, false)) << type;
    CharVendorNotice record = {};
    record.type = VN_SERVICE_UNLOCK_ITEM;
    const HFrame page = Page(VnUnlockItemPageProc, 0, {0, 0, 600, 600}, &record);
    Tick();
    for (uint32_t code = VN_ITEMUL_CHILD_FILTER_FIRST;
         code < VN_ITEMUL_CHILD_FILTER_FIRST + VN_ITEMUL_FILTERS; ++code) {
        const bool checked = code == VN_ITEMUL_CHILD_FILTER_FIRST;  // type 0 starts checked
        const std::vector<UiTesting::Drawn> drawn = Layer(FrameGetChild(page, code), 4);
        // The checked button draws two images in order, its type's picture and then the check art
        // over it. The others draw just the picture.
        ASSERT_EQ(checked ? 2u : 1u, drawn.size()) << code;
        EXPECT_EQ(UiArt::CellColor(VN_ITEMUL_FILTER_ART,
                                   VnUnlockItemTypePicture(VnUnlockItemTypeOfButton(code), false)),
                  drawn[0].texel)
            << code;
        if (checked) {
            EXPECT_EQ(UiArt::CellColor(VN_ITEMUL_FILTER_CHECK_ART, 0), drawn[1].texel);
        }
    }
}

// Goes through the account name page: the name already in use, the typed confirmation, a refusal,
// and a success that ends in a chat message.
TEST_F(VnUnlockPagesTest, AccountNameConfirmsTheExactNameAndAnnouncesIt) {
    const uint32_t values[6] = {};
    ASSERT_TRUE(CharCliRecvAcctName(u"Hero", values));
    CharVendorNotice record = {};
    record.type = VN_SERVICE_ACCT_NAME_SET;
    HFrame page = Page(VnAcctNameSetPageProc, 0, {0, 0, 500, 500}, &record);
    char16_t names[4][VN_ACCT_NAME_CHARS];
    int32_t marked = -1;
    ASSERT_EQ(1u, VnAcctNameGetNames(page, names, 4, &marked));
    EXPECT_EQ(std::u16string(u"Hero"), names[0]);
    EXPECT_EQ(0, marked);
    const HFrame set = FrameGetChild(page, VN_ACCT_CHILD_SET);
    EXPECT_FALSE(FrameIsEnabled(set)) << "the account's name already";
    FrameDestroy(page);

    // The account's name is now Other while the page still offers Hero, so the choice is a real
    // change and the button can be used.
    ASSERT_TRUE(CharCliRecvAcctRename(u"Other"));
    page = Page(VnAcctNameSetPageProc, 0, {0, 0, 500, 500}, &record);
    const HFrame setButton = FrameGetChild(page, VN_ACCT_CHILD_SET);
    ASSERT_TRUE(FrameIsEnabled(setButton));
    CtlBtnClick(setButton);
    const HFrame confirm = FrameGetChild(page, VN_ACCT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(FrameIsEnabled(setButton));
    const HFrame edit = FrameGetChild(confirm, VN_ACCT_CONFIRM_CHILD_EDIT);
    const HFrame ok = FrameGetChild(confirm, VN_ACCT_CONFIRM_CHILD_OK);
    struct Typed {
        const char16_t* text;
        bool enabled;
    };
    // The comparison is exact: a different case, a missing letter or a trailing space keeps the
    // button off. The matching text comes last because the click below needs the button enabled.
    for (const Typed& t :
         {Typed{u"hero", false}, Typed{u"Her", false}, Typed{u"Hero ", false}, Typed{u"Hero", true}}) {
        CtlEditSetText(edit, t.text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        EXPECT_EQ(t.enabled, FrameIsEnabled(ok)) << std::u16string(t.text).size();
    }
    CtlBtnClick(ok);
    EXPECT_FALSE(FrameGetChild(page, VN_ACCT_CHILD_CONFIRM));
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(78u, sent[0].id);
    EXPECT_EQ(0u, sent[0].words[0]);
    // A refusal with code 2 shows its own text and returns to idle.
    const uint32_t refused[] = {VN_SERVICE_ACCT_NAME_SET, 2};
    FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, refused, nullptr);
    EXPECT_TRUE(FrameGetChild(page, VN_ACCT_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(setButton));
    EXPECT_EQ(58770u, VnTransactionErrorText(VN_SERVICE_ACCT_NAME_SET, 2));
    // Success: the chat line with the name.
    CtlBtnClick(setButton);
    // The first confirmation was destroyed when it was accepted, so this is a new frame. Its
    // children have to be fetched again and the name typed again.
    const HFrame again = FrameGetChild(page, VN_ACCT_CHILD_CONFIRM);
    CtlEditSetText(FrameGetChild(again, VN_ACCT_CONFIRM_CHILD_EDIT), u"Hero");
    FrameNotify(FrameGetChild(again, VN_ACCT_CONFIRM_CHILD_EDIT), CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    CtlBtnClick(FrameGetChild(again, VN_ACCT_CONFIRM_CHILD_OK));
    Testing::CFrameMsgSink sink;
    // The sink has to listen before the completion is broadcast, because the chat message is sent
    // while that broadcast is handled.
    sink.Listen(UI_MSG_COMM_MESSAGE, 1);
    const uint32_t done[] = {VN_SERVICE_ACCT_NAME_SET};
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, done, nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(VN_ACCT_CHAT_TYPE, sink.Heard()[0].words[0]);
}

}  // namespace VnUnlockPagesTestLocal
