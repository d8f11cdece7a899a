// The guild pages of the vendor window: their rules as tables (service prices, texts and icons, the
// add button, the tabard's arrows, skins, accept rule and random emblem, the faction steps and the
// typed name), then each page in a vendor window over the guild, item and character clients fed by
// server messages: the services list and its purchase, registration and its modes, the designer's
// modes, pickers and replies, and the faction page from 4999 to 5000 points.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Guild/Tests/GuildWindowFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/UiNameCreator.h"
#include "Testing/LogCapture.h"
#include "Testing/TempArchive.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace VnGuildTestLocal {

using GuildTesting::OWN;
using Words = std::vector<uint32_t>;

// The rules are called as plain functions here, with no window or client behind them, so a failure
// points at the rule itself and the streamed service number names the row.
TEST(VnGuildRulesTest, ServicesPricesTextsIconsAndTheAddButton) {
    struct Row {
        uint32_t service, price;
        TextId name, description;
        int32_t icon;
    };
    // Price and texts fall back separately: service 0 costs 1000 yet has the fallback text 100298
    // and icon -1, while 15 and 0xFFFFFFFF cost 0 as well. The icon does not follow the service
    // number either: 12 shows icon 13, 13 shows 11 and 14 shows 12.
    const Row rows[] = {{0, 1000, 100298, 100298, -1},
                        {1, 10000, 986, 987, 0},
                        {2, 100000, 988, 989, 1},
                        {3, 50000, 990, 991, 2},
                        {6, 25000, 996, 997, 5},
                        {11, 10000, 1006, 1007, 10},
                        {12, 10000, 79112, 79113, 13},
                        {13, 10000, 79114, 79115, 11},
                        {14, 10000, 79116, 79117, 12},
                        {15, 0, 100298, 100298, -1},
                        {0xFFFFFFFFu, 0, 100298, 100298, -1}};
    for (const Row& r : rows) {
        const VnGuildServiceInfo info = VnGuildServiceGetInfo(r.service);
        EXPECT_EQ(r.price, VnGuildServicePrice(r.service)) << r.service;
        EXPECT_EQ(r.name, info.name) << r.service;
        EXPECT_EQ(r.description, info.description) << r.service;
        EXPECT_EQ(r.icon, info.icon) << r.service;
    }
    struct Add {
        bool pending;
        uint32_t selected, owned, gold;
        bool enabled;
        TextId tip;
        uint32_t missing;
    };
    // Owned is a bit mask by service number, and 15 means that no service is selected. A pending
    // purchase or no selection disables the button without a tip; an owned service gives tip 984,
    // and too little gold gives tip 983 with the shortfall. Service 1 costs 10000, so 9999 gold
    // leaves 1 missing and 10000 is just enough.
    const Add adds[] = {
        {true, 1, 0, 99999, false, 0, 0},           // a purchase is pending
        {false, 15, 0, 99999, false, 0, 0},         // nothing selected
        {false, 3, 1u << 3, 99999, false, 984, 0},  // owned: never purchasable
        {false, 1, 0, 10000, true, 0, 0},          {false, 1, 0, 9999, false, 983, 1},
        {false, 2, 0, 0, false, 983, 100000},
    };
    for (const Add& a : adds) {
        const VnGuildAddState state = VnGuildAddButtonState(a.pending, a.selected, a.owned, a.gold);
        EXPECT_EQ(a.enabled, state.enabled) << a.selected << " " << a.gold;
        EXPECT_EQ(a.tip, state.tip) << a.selected << " " << a.gold;
        EXPECT_EQ(a.missing, state.missing) << a.selected << " " << a.gold;
    }
    // The height is not the argument plus a fixed margin: 10 gives 18 more and 20 gives 24 more,
    // so one constant could not meet both lines.
    EXPECT_EQ(28.0f, VnGuildEntryHeight(10));
    EXPECT_EQ(44.0f, VnGuildEntryHeight(20));
}

TEST(VnGuildRulesTest, TabardArrowsSkinsAcceptAndRandomEmblem) {
    struct Step {
        uint32_t pattern, variant, button, toPattern, toVariant;
    };
    // The small arrows walk the variants as one ring over 9 patterns of 32: left from 0/0 wraps to
    // 8/31, and right from 3/31 carries to 4/0. The large arrows change the pattern only and keep
    // the variant, so 0/7 goes to 8/7. A button that is no arrow, such as 99, leaves the pair as
    // it was.
    const Step steps[] = {
        {0, 0, VN_TABARD_PATTERN_CHILD_LEFT, 8, 31},      {8, 31, VN_TABARD_PATTERN_CHILD_RIGHT, 0, 0},
        {0, 7, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 8, 7}, {8, 7, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 0, 7},
        {3, 5, VN_TABARD_PATTERN_CHILD_LEFT, 3, 4},       {3, 31, VN_TABARD_PATTERN_CHILD_RIGHT, 4, 0},
        {4, 0, VN_TABARD_PATTERN_CHILD_LEFT, 3, 31},      {2, 9, 99, 2, 9},
    };
    for (const Step& s : steps) {
        const VnGuildPattern to = VnGuildPatternStep({s.pattern, s.variant}, s.button);
        EXPECT_EQ(s.toPattern, to.pattern) << s.pattern << "/" << s.variant << " " << s.button;
        EXPECT_EQ(s.toVariant, to.variant) << s.pattern << "/" << s.variant << " " << s.button;
    }
    // {parameter, image pushed}: the first bit of 1, 2, 4, 8 wins; none shows 3.
    const uint32_t skins[][2] = {{1, 1}, {2, 5}, {4, 7}, {8, 9}, {0, 3}, {3, 1}, {12, 7}};
    // The two images of a skin are neighbours, the unpushed one directly below the pushed one.
    // Parameter 12 has bits 4 and 8 set; 4 wins, so it shows 7 pushed and 6 otherwise.
    for (const auto& s : skins) {
        EXPECT_EQ(s[1], VnTabardSkinImage(s[0], true)) << s[0];
        EXPECT_EQ(s[1] - 1, VnTabardSkinImage(s[0], false)) << s[0];
    }
    const uint32_t cape[7] = {1, 2, 3, 4, 5, 6, 7};
    uint32_t other[7] = {1, 2, 3, 4, 5, 6, 8};  // only the flags differ
    struct Accept {
        bool issued, guild;
        uint32_t gold, rank;
        const uint32_t* design;
        const uint32_t* current;
        bool enabled;
    };
    // The first row meets every condition, and each disabled row breaks one of them: design equal
    // to the guild's, rank below 5, 499 gold for a price of 500, a request already issued, or no
    // guild. With no current cape (null) there is nothing to be equal to, so the same design is
    // accepted.
    const Accept accepts[] = {
        {false, true, 500, 5, other, cape, true},   {false, true, 500, 5, cape, cape, false},
        {false, true, 500, 5, cape, nullptr, true}, {false, true, 500, 4, other, cape, false},
        {false, true, 499, 5, other, cape, false},  {true, true, 500, 5, other, cape, false},
        {false, false, 500, 5, other, cape, false},
    };
    for (const Accept& a : accepts)
        EXPECT_EQ(a.enabled,
                  VnGuildTabardCanAccept(a.issued, a.guild, a.gold, 500, a.rank, a.design, a.current))
            << a.issued << a.guild << " " << a.gold << " " << a.rank;
    // The first argument is reduced modulo the 172 emblems, and a result equal to the emblem shown
    // moves on by one, wrapping at the end: 6 with 6 shown gives 7, 171 with 171 shown gives 0,
    // and 178 with 5 shown gives 6. With -1 nothing is shown, so 0 stays 0.
    EXPECT_EQ(7u, VnGuildRandomEmblem(6, 6));
    EXPECT_EQ(0u, VnGuildRandomEmblem(171, 171));
    EXPECT_EQ(6u, VnGuildRandomEmblem(172 + 6, 5));
    EXPECT_EQ(0u, VnGuildRandomEmblem(0, -1));
    // What the server's cape must be to start a design.
    uint32_t bad[7];
    EXPECT_TRUE(VnGuildCapeUsable(cape));
    EXPECT_FALSE(VnGuildCapeUsable(nullptr));
    // Each pair puts one word out of range in an otherwise good cape. The limits are 256 for the
    // colour words 0 to 2, 9 for the pattern, 32 for the variant and 172 for the emblem; most
    // values here are the first one refused.
    for (const auto& [word, value] :
         {std::pair{0u, 256u}, {1u, 300u}, {2u, 0xFFFFFFFFu}, {3u, 9u}, {4u, 32u}, {5u, 172u}}) {
        // The good cape is copied again for each case, or the bad word of the case before would
        // make the check pass by itself.
        std::copy(cape, cape + 7, bad);
        bad[word] = value;
        EXPECT_FALSE(VnGuildCapeUsable(bad)) << word << "=" << value;
    }
}

TEST(VnGuildRulesTest, FactionStepsAndTheTypedName) {
    const VnGuildFactionDesc* zero = VnGuildFactionGetDesc(0);
    const VnGuildFactionDesc* one = VnGuildFactionGetDesc(1);
    ASSERT_TRUE(zero && one);
    EXPECT_EQ(nullptr, VnGuildFactionGetDesc(2));
    // These stat numbers are the slots that the fixture's Stats helper fills: 1 for faction 0 and
    // 3 for faction 1.
    EXPECT_EQ(1u, zero->stat);
    EXPECT_EQ(3u, one->stat);
    // The ids are compared as one list in the order of the right-hand side, so text swapped
    // between two fields fails although the same set of ids is present.
    EXPECT_EQ(Words({1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020}),
              Words({zero->requirement, zero->qualifies, zero->otherAllegiance, zero->fewerThanHalf,
                     zero->allianceOther, zero->belowPoints, zero->noGuild, zero->confirmTitle,
                     zero->confirmPrompt}));
    EXPECT_EQ(
        Words({1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019}),
        Words({one->requirement, one->qualifies, one->otherAllegiance, one->fewerThanHalf, one->allianceOther,
               one->belowPoints, one->noGuild, one->confirmTitle, one->confirmPrompt}));
    struct Case {
        uint32_t faction;
        bool guild;
        uint32_t allegiance, alliance, points;
        bool eligible, qualified;
        TextId text;
    };
    // The cases fix which reason wins. The other allegiance comes before a missing guild, and
    // either of these or an alliance of the other side makes the player ineligible whatever the
    // points. Below 5000 points the player is eligible but not qualified, with one text up to 2499
    // and another from 2500. Faction 7 has no description, so it gets the fallback text 100298.
    const Case cases[] = {
        {0, true, 0, 0, 4999, true, false, 1016},
        {0, true, 0, 0, 5000, true, true, 1011},
        {0, true, 4, 0, 5000, true, true, 1011},  // equal totals: either faction's page
        {1, true, 4, 1, 5000, true, true, 31190},
        {0, true, 1, 0, 9000, false, false, 1013},  // the other allegiance comes first
        {0, false, 1, 0, 9000, false, false, 1013},
        {0, false, 0, 0, 9000, false, false, 1017},
        {0, true, 0, 1, 9000, false, false, 1015},
        {0, true, 0, 4, 9000, false, false, 1015},
        {1, true, 1, 1, 2499, true, false, 31192},
        {1, true, 1, 1, 2500, true, false, 31194},
        {7, true, 4, 7, 9000, false, false, 100298},
    };
    for (const Case& c : cases) {
        const VnGuildFactionState state =
            VnGuildFactionEvaluate(c.faction, c.guild, c.allegiance, c.alliance, c.points);
        // The expected text is part of the message because faction and points alone do not tell
        // the rows apart: several are faction 0 with 9000 points.
        EXPECT_EQ(c.eligible, state.eligible) << c.faction << " " << c.points << " " << c.text;
        EXPECT_EQ(c.qualified, state.qualified) << c.faction << " " << c.points << " " << c.text;
        EXPECT_EQ(c.text, state.mainText) << c.faction << " " << c.points;
    }
    // The typed name must match in full and in case: a first name alone, or nothing at all, is
    // refused.
    EXPECT_TRUE(VnGuildNameMatches(u"Hero Smith", u"Hero Smith"));
    EXPECT_FALSE(VnGuildNameMatches(u"hero smith", u"Hero Smith"));
    EXPECT_FALSE(VnGuildNameMatches(u"Hero", u"Hero Smith"));
    EXPECT_FALSE(VnGuildNameMatches(u"", u"Hero Smith"));
    // Names are compared over their first 20 code units.
    EXPECT_TRUE(VnGuildNameMatches(u"Abcdefghij Klmnopqrs", u"Abcdefghij KlmnopqrsXYZ"));
}

// A doll that records what the designer shows on it.
std::vector<std::string> s_vnGuildDoll;
// Records the cape and preset messages as text, in the order they arrive, and consumes them with
// 0; other messages go to the default handler. The list is shared by the whole file, so a test
// that wants only its later messages clears it first.
uint32_t VnGuildTestDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == GM_AGENT_DOLL_MSG_CAPE) {
        const auto* cape = static_cast<const uint32_t*>(data);
        std::string text = "cape";
        // A message without a cape is recorded as the bare word "cape", since the loop then adds
        // nothing. Otherwise the seven words follow in decimal, so 0x18 appears as 24.
        for (uint32_t i = 0; cape && i < 7; ++i)
            text += " " + std::to_string(cape[i]);
        s_vnGuildDoll.push_back(text);
        return 0;
    }
    if (hdr.msgId == GM_AGENT_DOLL_MSG_PRESET) {
        const auto* preset = static_cast<const GmDollPreset*>(data);
        s_vnGuildDoll.push_back("preset " + std::to_string(preset->preset) + " " +
                                std::to_string(preset->snap));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Opens one guild page in a vendor window and drives it as the game does: Deliver changes the
// guild client, Stats and Gold the player's own figures, and Reply broadcasts the server's
// answers. The tests then read the page's state back through its child frames and query functions.
class VnGuildTest : public GuildTesting::GuildWindowTest {
protected:
    void SetUp() override {
        GuildWindowTest::SetUp();
        // The pages are registered and the recording doll is set before a test opens its window;
        // TearDown undoes both after the window is gone.
        VnGuildPagesRegister();
        VnGuildTabardSetDollProc(VnGuildTestDollProc);
        s_vnGuildDoll.clear();
        // A fixed seed gives the random designs the same sequence in each run, so a failure can be
        // repeated.
        RandomSeed(142, 7);
    }
    void TearDown() override {
        // A test may have closed the window already, and m_window still holds the old handle then,
        // so it is checked before it is destroyed.
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        VnGuildTabardSetDollProc(nullptr);
        VnGuildPagesUnregister();
        // The stats and the local name live in the character client, outside this fixture, so they
        // are put back to zero and none; otherwise the next test would start with them.
        const uint32_t stats[CHAR_STATS] = {};
        CharCliRecvStats(stats);
        CharCliRecvLocalName(nullptr);
        GuildWindowTest::TearDown();
    }
    // A vendor window with one record's page; the page.
    HFrame Page(uint32_t service, uint32_t third = 0, uint32_t word0 = 0, uint32_t word1 = 0) {
        m_window = FrameCreate(m_parent, 0, 40, VnFrameProc, nullptr, nullptr);
        FrameSetRect(m_window, {0, 0}, {640, 560});
        // The fields of the record depend on the service. Registration and the tabard take their
        // price in third, the services list takes the offered bits in the first word and the owned
        // bits in the second, and the faction page takes its faction in the first word.
        CharVendorNotice record = {};
        record.type = service;
        record.third = third;
        record.words[0] = word0;
        record.words[1] = word1;
        Send(m_window, VN_FRAME_MSG_ADD, &record);
        // Layout runs before the page is returned, so that a test can read frame positions at
        // once. The window gets a single record, hence page 0.
        FrameLayoutRun();
        return VnFrameGetPage(m_window, 0);
    }
    // m_window is not cleared when the page closes its window, so only the validity check tells an
    // open window from a closed one.
    bool WindowOpen() const { return m_window && FrameIsValid(m_window); }
    // The error dialog is a child of the page under the given code; without one the result is
    // empty. Its message is the page of a view two levels down and comes back as a text id with
    // its arguments, such as 1034('name').
    static std::string ErrorText(HFrame page, uint32_t code) {
        const HFrame error = FrameGetChild(page, code);
        if (!error)
            return "";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(error, 0), 1)), &coded);
        return Testing::CodedTree(coded.Ptr());
    }
    // Success and refusal are two different broadcasts with the same two words, the service and a
    // code. Since a broadcast is not aimed at one page, each page has to compare the service with
    // its own.
    static void Reply(uint32_t service, bool done, uint32_t code = 0) {
        const uint32_t words[2] = {service, code};
        FrameBroadcastMsg(done ? UI_MSG_VENDOR_KIND : UI_MSG_VENDOR_RESULT, const_cast<uint32_t*>(words),
                          nullptr);
        FrameLayoutRun();
    }
    // Slot 1 is the total for faction 0 and slot 3 the one for faction 1; the other slots are sent
    // as zero. Layout is not run here, so callers do that before they read texts.
    static void Stats(uint32_t first, uint32_t second) {
        uint32_t stats[CHAR_STATS] = {};
        stats[1] = first;
        stats[3] = second;
        CharCliRecvStats(stats);
    }
    // The change notice follows the new text, because the page judges the field when it is
    // notified.
    static void Type(HFrame edit, const char16_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    // The own guild (id 3) with a cape and its faction.
    void OwnWithCape(uint32_t rank, const uint32_t cape[7], uint32_t faction = 1, uint32_t points = 50) {
        // The cape's seven words travel in order inside the guild record, ahead of the faction and
        // its points, so an out-of-range word reaches the page just as a server would send it.
        Deliver({288, OWN, uintptr_t(K(OWN).bytes), uintptr_t(u"Own Guild"), uintptr_t(u"TG"), 45, cape[0],
                 cape[1], cape[2], cape[3], cape[4], cape[5], cape[6], faction, points, 0});
        // The guild record comes first, then the message that makes this guild the player's own.
        // Message 285 carries the rank alone; tests send it again later to promote or demote the
        // player.
        Deliver({280, OWN, uintptr_t(K(OWN).bytes), rank});
        Deliver({285, rank});
        FrameLayoutRun();
    }

    // Page overwrites this handle and TearDown destroys just the one it holds, so a test calls
    // Page once.
    HFrame m_window = 0;
};

// Walks one purchase through its whole life: select, too little gold, enough gold, request out,
// success, then a refusal and a late reply.
TEST_F(VnGuildTest, ServicesListTheOfferedBitsLowestFirstAndBuyOneAtATime) {
    Gold(9999);
    Testing::LogCapture log;
    // Offered: 1, 3, 12, 13 and two bits past the table; owned: 3.
    const HFrame page =
        Page(VN_SERVICE_GUILD_ADD_SERVICE, 0,
             (1u << 1) | (1u << 3) | (1u << 12) | (1u << 13) | (1u << 15) | (1u << 20), 1u << 3);
    ASSERT_TRUE(page);
    EXPECT_TRUE(log.Contains("past the table")) << "the server's bits past the table are logged";
    const HFrame list = CtlViewGetPage(FrameGetChild(page, VN_GUILD_ADD_CHILD_LIST));
    std::vector<uint32_t> order;
    // Relation 1 starts at the first entry and 5 steps to the next. An entry's child code is its
    // service number, so the codes collected are the display order.
    for (HFrame f = FrameGetRelative(list, 1, 0); f; f = FrameGetRelative(list, 5, f))
        order.push_back(FrameGetChildCode(f));
    // Bits 15 and 20 were offered too, but the table ends before them, so they get no entry.
    EXPECT_EQ(Words({1, 3, 12, 13}), order);
    // The owned service shows the mark in place of its price; the others their price.
    const HFrame owned = CtlFrameListGetItemFrameId(list, 3);
    EXPECT_TRUE(Shown(owned, VN_GUILD_ENTRY_CHILD_OWNED));
    EXPECT_FALSE(Shown(owned, VN_GUILD_ENTRY_CHILD_PRICE));
    EXPECT_FALSE(Shown(CtlFrameListGetItemFrameId(list, 12), VN_GUILD_ENTRY_CHILD_OWNED));
    EXPECT_EQ("79112",
              TextOf(FrameGetChild(CtlFrameListGetItemFrameId(list, 12), VN_GUILD_ENTRY_CHILD_NAME)));

    const HFrame add = FrameGetChild(page, VN_GUILD_ADD_CHILD_ADD);
    // An owned service can still be selected, which shows its details; only the button is off,
    // with a tooltip to say why.
    CtlMsgSend104(list, 3);
    EXPECT_EQ(3u, VnGuildAddServiceSelected(page));
    EXPECT_FALSE(FrameIsEnabled(add));
    EXPECT_TRUE(FrameHasTooltip(add));
    EXPECT_TRUE(Shown(FrameGetChild(page, VN_GUILD_ADD_CHILD_DETAIL), VN_GUILD_ENTRY_CHILD_OWNED));
    // The services and the detail's description each scroll in a view of their own.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, VN_GUILD_ADD_CHILD_LIST), UiCtlViewProc));
    const HFrame desc =
        FrameGetChild(FrameGetChild(page, VN_GUILD_ADD_CHILD_DETAIL), VN_GUILD_ENTRY_CHILD_DESC);
    ASSERT_TRUE(desc && FrameHasClass(desc, UiCtlViewProc));
    EXPECT_EQ("991", TextOf(CtlViewGetPage(desc)));
    CtlMsgSend104(list, 1);
    EXPECT_FALSE(FrameIsEnabled(add)) << "9999 gold is 1 short of service 1";
    // No new selection is made here: the page has to look at the button again when the gold
    // changes.
    Gold(10000);
    EXPECT_TRUE(FrameIsEnabled(add));
    EXPECT_FALSE(FrameHasTooltip(add));

    Click(page, VN_GUILD_ADD_CHILD_ADD);
    EXPECT_EQ(1u, VnGuildAddServicePending(page));
    EXPECT_FALSE(FrameIsEnabled(add));
    // The reply reaches this page as well, but names another service, so the purchase must stay
    // pending.
    Reply(VN_SERVICE_BUY, true);  // another service's reply
    EXPECT_EQ(1u, VnGuildAddServicePending(page));
    Reply(VN_SERVICE_GUILD_ADD_SERVICE, true);
    // 15 is the value for no service, so it also means that nothing is pending.
    EXPECT_EQ(15u, VnGuildAddServicePending(page));
    // The page sets bit 1 itself when the purchase succeeds, without a new record from the server:
    // owned goes from 8 to 10.
    EXPECT_EQ((1u << 1) | (1u << 3), VnGuildAddServiceOwned(page));
    EXPECT_TRUE(Shown(CtlFrameListGetItemFrameId(list, 1), VN_GUILD_ENTRY_CHILD_OWNED));
    EXPECT_FALSE(FrameIsEnabled(add)) << "now owned";
    // The chat text 1834 takes the name of the bought service as its argument; 986 is the name of
    // service 1.
    EXPECT_EQ(std::vector<std::string>({"10:1834(986)"}), Chat());
    // Emptied here so that the check after the refusal shows that a refused purchase writes
    // nothing.
    sink->Clear();

    // A refusal: the error dialog as child 5, the button back.
    CtlMsgSend104(list, 13);
    // Service 13 costs 10000, and the client's gold still stands at 10000 because no message has
    // lowered it, so the click goes through.
    Click(page, VN_GUILD_ADD_CHILD_ADD);
    Reply(VN_SERVICE_GUILD_ADD_SERVICE, false, 3);
    EXPECT_EQ("1083", ErrorText(page, VN_GUILD_ADD_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(add));
    EXPECT_TRUE(Chat().empty());
    // A late reply with nothing pending is not the page's.
    Reply(VN_SERVICE_GUILD_ADD_SERVICE, true);
    // If the page took this reply, bit 13 would be added, since service 13 is still the one
    // selected.
    EXPECT_EQ((1u << 1) | (1u << 3), VnGuildAddServiceOwned(page));
}

// Follows the register button through each of its conditions, then two refusals, and last the new
// guild, which closes the window without a reply.
TEST_F(VnGuildTest, RegistrationNeedsNameTagAndGoldAndClosesOnTheNewGuild) {
    Gold(99);
    const HFrame page = Page(VN_SERVICE_GUILD_REGISTER, 100);
    ASSERT_EQ(uint32_t(VN_GUILD_REG_MODE_REGISTER), VnGuildRegisterMode(page));
    // The name panel is the page of a view, which scrolls it on a short vendor window.
    ASSERT_TRUE(FrameHasClass(FrameGetChild(page, VN_GUILD_REG_CHILD_NAMES), UiCtlViewProc));
    const HFrame names = CtlViewGetPage(FrameGetChild(page, VN_GUILD_REG_CHILD_NAMES));
    const HFrame reg = FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER);
    EXPECT_EQ("1025", TextOf(FrameGetChild(names, VN_GUILD_NAMES_CHILD_NAME_LABEL)));
    EXPECT_EQ("1026", TextOf(FrameGetChild(names, VN_GUILD_NAMES_CHILD_TAG_LABEL)));
    // Each field wraps its edit box as a child, so the text goes one level below the field; the
    // notification after it lets the page judge the new text.
    const auto typeInto = [&](uint32_t field, const char16_t* text) {
        const HFrame edit = FrameGetChild(FrameGetChild(names, field), UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, 7, nullptr, nullptr);
    };
    // The longest name and tag the guild rules take.
    typeInto(VN_GUILD_NAMES_CHILD_NAME, u"Knights Of The Silver Lanterns");
    // The name has 30 characters and the tag below has 4. Each condition is left open in turn, so
    // the button can come on only when the last one is met.
    EXPECT_FALSE(FrameIsEnabled(reg)) << "no tag yet";
    typeInto(VN_GUILD_NAMES_CHILD_TAG, u"KOSL");
    EXPECT_FALSE(FrameIsEnabled(reg)) << "99 gold of 100";
    Gold(100);
    EXPECT_TRUE(FrameIsEnabled(reg));
    typeInto(VN_GUILD_NAMES_CHILD_TAG, u"K");
    EXPECT_FALSE(FrameIsEnabled(reg)) << "a tag of one letter";
    // The valid tag is put back, since the clicks below need an enabled button.
    typeInto(VN_GUILD_NAMES_CHILD_TAG, u"KOSL");

    Click(page, VN_GUILD_REG_CHILD_REGISTER);
    EXPECT_FALSE(FrameIsEnabled(reg));
    Reply(VN_SERVICE_GUILD_REGISTER, false, 14);
    // The message quotes the name as it was typed, so the page must still have it when the reply
    // arrives.
    EXPECT_EQ("1034('Knights Of The Silver Lanterns')", ErrorText(page, VN_GUILD_REG_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(reg));
    // Code 2 has a text of its own, 1033, as the next request shows, so the unchanged dialog
    // proves that this reply was ignored.
    Reply(VN_SERVICE_GUILD_REGISTER, false, 2);
    EXPECT_EQ("1034('Knights Of The Silver Lanterns')", ErrorText(page, VN_GUILD_REG_CHILD_ERROR))
        << "a reply with nothing issued is not the page's";

    Click(page, VN_GUILD_REG_CHILD_REGISTER);
    Reply(VN_SERVICE_GUILD_REGISTER, false, 2);
    EXPECT_EQ("1033", ErrorText(page, VN_GUILD_REG_CHILD_ERROR));
    // The new guild arrives before the reply: the window closes.
    Click(page, VN_GUILD_REG_CHILD_REGISTER);
    // No reply is sent here: the arrival of the player's own guild is enough to close the window.
    Own(5);
    EXPECT_FALSE(WindowOpen());
}

// The page chooses its contents by whether the player has a guild, and must swap them in place
// when that changes.
TEST_F(VnGuildTest, AGuildedPlayerWhoLeavesAtTheRegistrarGetsTheRegistration) {
    Own(3);
    const HFrame page = Page(VN_SERVICE_GUILD_REGISTER, 100);
    ASSERT_EQ(uint32_t(VN_GUILD_REG_MODE_GUILDED), VnGuildRegisterMode(page));
    EXPECT_EQ("1032('Own Guild')", TextOf(FrameGetChild(page, VN_GUILD_REG_CHILD_TEXT)));
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER));
    // Message 281 takes the guild away. The page handle stays the same while the children of the
    // old mode go and those of the registration appear.
    Deliver({281});
    FrameLayoutRun();
    EXPECT_EQ(uint32_t(VN_GUILD_REG_MODE_REGISTER), VnGuildRegisterMode(page));
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_REG_CHILD_TEXT));
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_REG_CHILD_NAMES));
    EXPECT_TRUE(WindowOpen());
    // The exit button closes the window.
    Click(page, VN_GUILD_REG_CHILD_EXIT);
    EXPECT_FALSE(WindowOpen());
}

// Covers the designer from its first state to the purchase. The cape's words are three colours,
// pattern, variant, emblem and flags, and each control may change only its own words.
TEST_F(VnGuildTest, TheDesignerStartsFromTheCapeRandomizesAndBuysForTheLeader) {
    Gold(1000);
    const uint32_t cape[7] = {0x18, 0x2F, 0x3A, 4, 5, 6, 7};
    OwnWithCape(5, cape);
    const HFrame page = Page(VN_SERVICE_GUILD_TABARD, 500);
    ASSERT_EQ(uint32_t(VN_TABARD_MODE_FULL), VnGuildTabardMode(page));
    uint32_t design[7];
    ASSERT_TRUE(VnGuildTabardDesign(page, design));
    EXPECT_EQ(Words(cape, cape + 7), Words(design, design + 7));
    // The doll gets its preset before the cape. The colours appear in decimal: 0x18, 0x2F and 0x3A
    // are 24, 47 and 58.
    EXPECT_EQ(std::vector<std::string>({"preset 1 0", "cape 24 47 58 4 5 6 7"}), s_vnGuildDoll);
    const HFrame accept = FrameGetChild(page, VN_TABARD_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept)) << "the guild's own cape";
    // The colour picker: slot 1 (the emblem, word 2) first, its brightness on the slider.
    const HFrame colors = FrameGetChild(page, VN_TABARD_CHILD_COLORS);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(colors, VN_TABARD_COLOR_CHILD_EMBLEM)));
    // Starts at -1 so that a slider that does not answer cannot pass for a brightness.
    int32_t brightness = -1;
    FrameSendMsg(FrameGetChild(colors, VN_TABARD_COLOR_CHILD_BRIGHTNESS), 88, nullptr, &brightness);
    // A colour word holds the picked colour in its high hex digit and the brightness in its low
    // one: 0x3A is colour 3 at brightness 10.
    EXPECT_EQ(0xA, brightness);
    EXPECT_EQ(3, GmCtlColorPickGetSelected(FrameGetChild(colors, VN_TABARD_COLOR_CHILD_PICK)));
    // Picking colour 9 for the emblem changes word 2 only.
    FrameNotify(FrameGetChild(colors, VN_TABARD_COLOR_CHILD_PICK), GMCTL_COLOR_PICK_NOTIFY_PICKED,
                reinterpret_cast<void*>(uintptr_t(9)), nullptr);
    VnGuildTabardDesign(page, design);
    // The picked 9 replaces the high digit and the brightness stays, so 0x3A becomes 0x9A.
    EXPECT_EQ(Words({0x18, 0x2F, 0x9A, 4, 5, 6, 7}), Words(design, design + 7));
    // The design now differs from the guild's cape, which was the one condition still missing: the
    // rank is 5 and 1000 gold covers the price of 500.
    EXPECT_TRUE(FrameIsEnabled(accept));
    // The arrows: pattern 4 variant 5 back one variant, then the previous pattern.
    const HFrame patterns = FrameGetChild(page, VN_TABARD_CHILD_PATTERNS);
    // The small arrow goes from 4/5 to 4/4 and the large one to 3/4, since it keeps the variant.
    Click(patterns, VN_TABARD_PATTERN_CHILD_LEFT);
    Click(patterns, VN_TABARD_PATTERN_CHILD_LEFT_LARGE);
    VnGuildTabardDesign(page, design);
    EXPECT_EQ(3u, design[3]);
    EXPECT_EQ(4u, design[4]);
    // Random keeps the flags and never picks the emblem shown.
    for (int i = 0; i < 20; ++i) {
        // The emblem shown is read before each click, because the new one is compared with the
        // last design and not with the first.
        const int32_t before = VnGuildTabardEmblemSelected(FrameGetChild(page, VN_TABARD_CHILD_EMBLEMS));
        Click(page, VN_TABARD_CHILD_RANDOM);
        VnGuildTabardDesign(page, design);
        EXPECT_NE(uint32_t(before), design[5]);
        EXPECT_LT(design[5], 172u);
        EXPECT_LT(design[3], 9u);
        EXPECT_LT(design[4], 32u);
        EXPECT_EQ(7u, design[6]);
        // The three colours are tested at once: a bit above the low eight in any of them survives
        // the OR and lifts the result to 256 or more.
        EXPECT_LT(design[0] | design[1] | design[2], 256u);
    }
    // Zoom in, then back.
    s_vnGuildDoll.clear();
    Click(page, VN_TABARD_CHILD_ZOOM);
    Click(page, VN_TABARD_CHILD_ZOOM);
    // The first click asks the doll for preset 6 and the second goes back to preset 1, the one the
    // page opened with.
    EXPECT_EQ(std::vector<std::string>({"preset 6 0", "preset 1 0"}), s_vnGuildDoll);
    // An officer can design but never accept.
    Deliver({285, 4});
    EXPECT_FALSE(FrameIsEnabled(accept));
    Deliver({285, 5});
    // The rest clicks this button, so the test stops here if the returned rank did not enable it.
    ASSERT_TRUE(FrameIsEnabled(accept));
    Click(page, VN_TABARD_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept));
    Reply(VN_SERVICE_GUILD_TABARD, false, 5);
    // The designer's error dialog is child 10 of the page.
    EXPECT_EQ("1085", ErrorText(page, 10));
    // A refusal ends the request and keeps the design, so it can be sent again as it is.
    EXPECT_TRUE(FrameIsEnabled(accept));
    Click(page, VN_TABARD_CHILD_ACCEPT);
    Reply(VN_SERVICE_GUILD_TABARD, true);
    EXPECT_FALSE(WindowOpen());
}

// The designer under the served forms, at the size the big vendor window gives its pages: the
// emblems stand in two rows of 64, the first half above the second, and the view scrolls sideways
// over them, so that every emblem, the first and the last of each row among them, can be chosen:
// one selected from the design is scrolled into the view, whole, clear of its scroll bar.
class VnGuildFormsTest : public VnGuildTest {
protected:
    // The form file goes into a temporary archive and is loaded before a test opens its page, so
    // that the page is laid out by the form.
    void SetUp() override {
        VnGuildTest::SetUp();
        m_forms.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
        char16_t path[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }
    // The base class destroys the window first and the forms are dropped after it, so no frame is
    // left that was laid out by them; without the reset they would still be loaded for later
    // tests.
    void TearDown() override {
        VnGuildTest::TearDown();
        FrameFormsReset();
    }
    static std::string Where(const Rect& r) {
        std::ostringstream out;
        out << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
        return out.str();
    }
    // Shared edges count as inside, so an entry that just fills the view's height still passes.
    static bool Inside(const Rect& inner, const Rect& outer) {
        return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
    }
    // Touching edges do not count as overlap: a rectangle that ends at x 64 and one that starts
    // there stand side by side.
    static bool Over(const Rect& a, const Rect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    }

    Testing::TempArchive m_forms;
};

TEST_F(VnGuildFormsTest, EveryEmblemCanBeScrolledIntoTheDesignersTwoRows) {
    Gold(1000);
    const uint32_t cape[7] = {0x18, 0x2F, 0x3A, 4, 5, 0, 0};
    OwnWithCape(5, cape);
    HFrame page = Page(VN_SERVICE_GUILD_TABARD, 500);
    ASSERT_TRUE(page);
    // The page at its form's size (484 x 380), as the big vendor window lays it out.
    const Rect window = FrameGetFrameRect(m_window), first = FrameGetFrameRect(page);
    // What the window needs around its page is measured from the first layout and added to the
    // wanted size. Were the page 600 wide in the 640 window, the window would be set to 484 + 40 =
    // 524.
    FrameSetRect(m_window, {0, 0},
                 {484 + (window.x1 - window.x0) - (first.x1 - first.x0),
                  380 + (window.y1 - window.y0) - (first.y1 - first.y0)});
    FrameLayoutRun();
    page = VnFrameGetPage(m_window, 0);
    const Rect pageRect = FrameGetFrameRect(page);
    // Checks that the surroundings took the same space at the new size; the positions below mean
    // little if the page is not the size of its form.
    ASSERT_FLOAT_EQ(484, pageRect.x1 - pageRect.x0);
    ASSERT_FLOAT_EQ(380, pageRect.y1 - pageRect.y0);
    // The page's parts inside it, none over another.
    std::vector<std::pair<uint32_t, Rect>> placed;
    for (const uint32_t code :
         {VN_TABARD_CHILD_HELP, VN_TABARD_CHILD_DOLL, VN_TABARD_CHILD_COLORS, VN_TABARD_CHILD_PATTERNS,
          VN_TABARD_CHILD_EMBLEMS, VN_TABARD_CHILD_ACCEPT, VN_TABARD_CHILD_RANDOM, VN_TABARD_CHILD_CANCEL}) {
        const HFrame child = FrameGetChild(page, code);
        ASSERT_TRUE(child) << code;
        const Rect r = FrameGetFrameRect(child);
        EXPECT_TRUE(r.x0 < r.x1 && r.y0 < r.y1 && Inside(r, pageRect)) << code << " at " << Where(r);
        // Each part is compared with those placed before it, so every pair is checked once.
        for (const auto& [other, o] : placed)
            EXPECT_FALSE(Over(r, o)) << code << " over " << other;
        placed.push_back({code, r});
    }
    const HFrame picker = FrameGetChild(page, VN_TABARD_CHILD_EMBLEMS);
    const HFrame view = FrameGetChild(picker, VN_TABARD_EMBLEM_CHILD_VIEW);
    const HFrame list = CtlViewGetPage(view);
    const Rect shown = FrameGetFrameRect(view);
    const HFrame bar = FrameGetChild(view, 2);
    // A row of 86 emblems at 64 each is 5504 wide, far more than the 484 of the page, so there
    // must be a bar.
    ASSERT_TRUE(bar) << "the emblems are wider than the view: it scrolls sideways";
    const Rect barRect = FrameGetFrameRect(bar);
    // 0 and 85 are the ends of the upper row, 86 and 171 those of the lower one; 1, 87 and 170
    // stand next to an end. The jumps between them make the view scroll far in both directions.
    for (const uint32_t emblem : {0u, 1u, 85u, 86u, 87u, 170u, 171u}) {
        SCOPED_TRACE(emblem);
        const uint32_t design[7] = {0x18, 0x2F, 0x3A, 4, 5, emblem, 0};
        // The emblem is set through the design, as the page does it, and not by a click on the
        // entry; the layout after it must run before the positions are read.
        FrameSendMsg(picker, VN_TABARD_PICKER_MSG_SET, const_cast<uint32_t*>(design), nullptr);
        FrameLayoutRun();
        EXPECT_EQ(int32_t(emblem), VnGuildTabardEmblemSelected(picker));
        const Rect entry = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, emblem));
        EXPECT_FLOAT_EQ(64, entry.x1 - entry.x0);
        EXPECT_FLOAT_EQ(64, entry.y1 - entry.y0);
        EXPECT_TRUE(Inside(entry, shown)) << Where(entry) << " in the view " << Where(shown);
        EXPECT_FALSE(Over(entry, barRect)) << Where(entry) << " under the bar " << Where(barRect);
        // Its neighbour in the other row stands in the same column, 64 above or below it.
        const uint32_t other = emblem < 86 ? emblem + 86 : emblem - 86;
        const Rect partner = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, other));
        EXPECT_FLOAT_EQ(entry.x0, partner.x0);
        // The partner is below for emblems 0 to 85 and above for the rest, so only the distance is
        // compared.
        EXPECT_FLOAT_EQ(64, std::fabs(entry.y0 - partner.y0));
        EXPECT_TRUE(Inside(partner, shown)) << "both rows show whole: " << Where(partner);
    }
}

// The page opens without a guild and has to change its mode in place when a guild arrives and
// again when it is lost.
TEST_F(VnGuildTest, TheDesignerFollowsTheGuildAndTreatsABadCapeAsNone) {
    Gold(1000);
    const HFrame page = Page(VN_SERVICE_GUILD_TABARD, 500);
    ASSERT_EQ(uint32_t(VN_TABARD_MODE_EMPTY), VnGuildTabardMode(page));
    EXPECT_EQ("1037", TextOf(FrameGetChild(page, VN_TABARD_CHILD_HELP)));
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_CANCEL));
    EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
    // Founding a guild whose cape names emblem 200: the full designer with a random design.
    const uint32_t cape[7] = {0x18, 0x2F, 0x3A, 4, 5, 200, 7};
    OwnWithCape(5, cape);
    // Emblem 200 is past the last one, 171, so the cape cannot start a design. The page still
    // enters the full mode and rolls a random design.
    ASSERT_EQ(uint32_t(VN_TABARD_MODE_FULL), VnGuildTabardMode(page));
    uint32_t design[7];
    VnGuildTabardDesign(page, design);
    EXPECT_LT(design[5], 172u);
    EXPECT_EQ(7u, design[6]) << "the flags are the cape's";
    // The unusable cape counts as no current design, so the random one can be bought at once,
    // without a change by the player.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT)));
    Deliver({281});
    FrameLayoutRun();
    EXPECT_EQ(uint32_t(VN_TABARD_MODE_EMPTY), VnGuildTabardMode(page));
    Click(page, VN_TABARD_CHILD_CANCEL);
    EXPECT_FALSE(WindowOpen());
}

// Moves the player across the threshold and through the confirmation. The page must follow each
// change of the stats while it stays open.
TEST_F(VnGuildTest, TheFactionPageAsksForTheTypedNameFrom5000Points) {
    // The own guild stands for faction 0; the player leans to it.
    const uint32_t cape[7] = {0, 0, 0, 0, 0, 0, 0};
    OwnWithCape(3, cape, 0, 700);
    Alliance(OWN, GUILD_ALLIANCE_LEADER);
    // One point short for the guild's faction, and far less for the other, so the points are the
    // only thing missing.
    Stats(4999, 10);
    const HFrame page = Page(VN_SERVICE_GUILD_ADJUST_FACTION, 0, 0);
    ASSERT_TRUE(page);
    // The name arrives with a bracketed suffix, which the page cuts off: the texts below and the
    // comparison with the typed name use Hero Smith alone.
    FrameTextDecoded decoded = {1, u"Hero Smith [Mentor]"};
    Send(page, FRAME_MSG_TEXT_DECODED, &decoded);
    FrameLayoutRun();
    // The arguments are the guild's 700 points, the player's total for the guild's faction, the
    // 5000 needed, and the two names.
    EXPECT_EQ("1016(#700, #2:4999, #3:5000, 'Hero Smith', 'Own Guild')",
              TextOf(FrameGetChild(page, VN_FACTION_CHILD_MAIN)));
    EXPECT_TRUE(Shown(page, VN_FACTION_CHILD_REQUIREMENT));
    EXPECT_EQ("1012(#5000, #2:5000)", TextOf(FrameGetChild(page, VN_FACTION_CHILD_REQUIREMENT)));
    // Confirmation and button exist but are hidden below 5000 points, so the page can show them
    // later without being rebuilt.
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_CONFIRM));
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_ADJUST));

    Stats(5000, 10);
    FrameLayoutRun();
    EXPECT_EQ("1011(#700, #2:5000, #3:5000, 'Hero Smith', 'Own Guild')",
              TextOf(FrameGetChild(page, VN_FACTION_CHILD_MAIN)));
    const HFrame confirm = FrameGetChild(page, VN_FACTION_CHILD_CONFIRM);
    ASSERT_TRUE(FrameIsShown(confirm));
    EXPECT_EQ("1020('Hero Smith', 'Own Guild')",
              TextOf(FrameGetChild(confirm, VN_FACTION_CONFIRM_CHILD_PROMPT)));
    const HFrame adjust = FrameGetChild(page, VN_FACTION_CHILD_ADJUST);
    EXPECT_TRUE(FrameIsShown(adjust));
    EXPECT_FALSE(FrameIsEnabled(adjust));
    const HFrame field = FrameGetChild(confirm, VN_FACTION_CONFIRM_CHILD_FIELD);
    Type(field, u"Hero Smit");
    EXPECT_FALSE(FrameIsEnabled(adjust)) << "a part of the name";
    Type(field, u"Hero Smith");
    EXPECT_TRUE(FrameIsEnabled(adjust));
    // Bit 1 of the flags says that the typed name matches. Bit 2 is added while a request is out,
    // so the value goes to 3 on submit and back to 1 after the reply.
    EXPECT_EQ(1u, VnGuildAdjustFactionFlags(page));
    // Submitting the field clicks the button.
    FrameNotify(field, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    EXPECT_EQ(3u, VnGuildAdjustFactionFlags(page));
    EXPECT_FALSE(FrameIsEnabled(adjust));
    // The confirmation is disabled along with the button, so the name cannot be changed while the
    // request is out.
    EXPECT_FALSE(FrameIsEnabled(confirm));
    Reply(VN_SERVICE_GUILD_ADJUST_FACTION, false, 9);
    EXPECT_EQ("1087", ErrorText(page, VN_FACTION_CHILD_ERROR));
    // The name typed before still counts, so the player can try again without typing it anew.
    EXPECT_TRUE(FrameIsEnabled(adjust));
    Click(page, VN_FACTION_CHILD_ADJUST);
    Reply(VN_SERVICE_GUILD_ADJUST_FACTION, true);
    EXPECT_TRUE(WindowOpen()) << "success neither closes the window";
    EXPECT_TRUE(Chat().empty()) << "nor writes to the chat";
    EXPECT_EQ(1u, VnGuildAdjustFactionFlags(page));
    // Leaning to the other faction: its text, nothing to confirm.
    Stats(5000, 6000);
    FrameLayoutRun();
    // The second argument stays the total for the guild's faction, 5000, although the 6000 for the
    // other one decides which text is shown.
    EXPECT_EQ("1013(#700, #2:5000, #3:5000, 'Hero Smith', 'Own Guild')",
              TextOf(FrameGetChild(page, VN_FACTION_CHILD_MAIN)));
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_CONFIRM));
}

// Faction 2 has no description, so the page logs it and builds the exit button without its usual
// parts.
TEST_F(VnGuildTest, AFactionThePageDoesNotKnowShowsOnlyTheWayOut) {
    Testing::LogCapture log;
    const HFrame page = Page(VN_SERVICE_GUILD_ADJUST_FACTION, 0, 2);
    ASSERT_TRUE(page);
    EXPECT_TRUE(log.Contains("faction 2"));
    EXPECT_TRUE(FrameGetChild(page, VN_FACTION_CHILD_EXIT));
    // These children are missing altogether, not just hidden, so code that handles later messages
    // cannot count on them.
    for (uint32_t code : {VN_FACTION_CHILD_MAIN, VN_FACTION_CHILD_REQUIREMENT, VN_FACTION_CHILD_ADJUST,
                          VN_FACTION_CHILD_CONFIRM})
        EXPECT_FALSE(FrameGetChild(page, code)) << code;
    // Stats and replies still reach the page in this state; it must take both without its usual
    // children and leave the exit button working.
    Stats(5000, 0);
    Reply(VN_SERVICE_GUILD_ADJUST_FACTION, true);
    Click(page, VN_FACTION_CHILD_EXIT);
    EXPECT_FALSE(WindowOpen());
}

}  // namespace VnGuildTestLocal
