// The party search window and the battle guide: their rules as tables, and the windows against a
// game server on 127.0.0.1 over real sockets (what they list, what they send, hostile records).
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PtSearchTestLocal {

using Words = std::vector<uint32_t>;

constexpr uint32_t PLAYER = 9;
constexpr AgentId ME = 10;
constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t SEARCH_MAP = 80;  // map type 0, parties of more than one
// Id of the party's own search entry. It has the same value as ME, but one counts entries and the
// other agents, so do not swap them in a record.
constexpr uint32_t OWN_SEARCH = 10;
constexpr uint32_t HENCHMAN = 80;
constexpr uint32_t PAGE_MSG_SHOW = 93;
// Selects a list's item. The item's code travels in the data pointer itself, not behind it, which
// is why callers cast it through uintptr_t.
constexpr uint32_t LIST_SELECT = 104;

// The buttons a mask holds, in mask order.
Words Buttons(uint32_t mask) {
    // A bit's position is not its button's code, so each set bit goes through PtSearchMaskButton.
    // For 0x1FF the answer is 1, 2, 0, 3, 5, 6, 7, 8, 9: bit 2 stands for button 0 and bit 4 for
    // button 5. Expected lists must keep this order, not an ascending one.
    Words buttons;
    for (uint32_t bit = 0; bit < PT_SEARCH_MASK_BITS; ++bit)
        if ((mask >> bit) & 1)
            buttons.push_back(PtSearchMaskButton(bit));
    return buttons;
}

// The text of a record's string field that starts at a word.
std::u16string TextAt(const Words& words, uint32_t word, uint32_t chars) {
    // Each word holds two UTF-16 units, the low half first: "New" is 0x0065004E, 0x00000077.
    // Reading ends at a zero unit, after `chars` units or at the end of the record, so a short
    // record gives a short text and no read past it.
    std::u16string text;
    for (uint32_t i = 0; i < chars && word + i / 2 < words.size(); ++i) {
        const char16_t c = char16_t(words[word + i / 2] >> (16 * (i % 2)));
        if (!c)
            break;
        text += c;
    }
    return text;
}

// The child codes of a frame list's items, in order.
Words Codes(HFrame list) {
    Words codes;
    // Relation 1 with no item starts the walk and relation 5 steps on from the item just read. A
    // list without items gives 0 at once and an empty result.
    for (HFrame item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
        codes.push_back(FrameGetChildCode(item));
    return codes;
}

// A map of the type from the table (MISSIONS when none).
uint32_t MapOfType(uint32_t type) {
    // Index 0 is skipped. MISSIONS is one past the last index, so a caller has to check for it
    // before using the result as a map.
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const ConstMission* row = ConstMissionGetClientData(map);
        if (row->type == type && row->value7 > 1 && row->value9 > 1)
            return map;
    }
    return MISSIONS;
}

// The remembered tab wins while it is enabled, otherwise the first enabled one is taken: 2
// remembered with 0 and 1 enabled gives 0, and 1 remembered with only 2 enabled gives 2. With none
// enabled the answer is still a tab index.
TEST(PtSearchRules, StartTabAndCommandButtons) {
    const struct {
        uint32_t remembered;
        bool enabled[3];
        uint32_t tab;
    } tabs[] = {
        {0, {true, true, true}, 0},   {0, {false, true, true}, 1},   {2, {true, true, false}, 0},
        {1, {false, false, true}, 2}, {2, {false, false, false}, 2},
    };
    for (const auto& t : tabs)
        EXPECT_EQ(t.tab, PtSearchStartTab(t.remembered, t.enabled)) << t.remembered;

    EXPECT_EQ((Words{1, 2, 0, 3, 5, 6, 7, 8, 9}), Buttons(0x1FF)) << "the mask's button order";
    // The last three facts are the own size, the other party's size and the limit. 4 + 4 fits 8
    // and leaves the join button 5 enabled, 4 + 5 does not. In the last row 0xFFFFFFFF + 2 would
    // wrap to 1 in 32 bits and seem to fit, so the expected disabled button 5 demands a check that
    // survives the wrap. With links in both directions none of the request buttons 0, 3, 5 and 7
    // is shown.
    const struct {
        PtSearchPartyFacts facts;
        Words shown, enabled;
    } parties[] = {
        // own entry: 8 only, off for the leader
        {{true, true, true, false, false, 1, 1, 8}, {8}, {}},
        {{true, false, true, false, false, 1, 1, 8}, {8}, {8}},
        // another party: 9 off outside the district; a member gets no request buttons
        {{false, false, false, false, false, 1, 1, 8}, {8, 9}, {8}},
        {{false, true, true, false, false, 4, 4, 8}, {5, 8, 9}, {5, 8, 9}},
        {{false, true, true, false, false, 4, 5, 8}, {5, 8, 9}, {8, 9}},
        {{false, true, true, true, false, 5, 4, 8}, {0, 3, 8, 9}, {3, 8, 9}},
        {{false, true, true, false, true, 1, 1, 8}, {7, 8, 9}, {7, 8, 9}},
        {{false, true, true, true, true, 1, 1, 8}, {8, 9}, {8, 9}},
        {{false, true, true, false, false, 0xFFFFFFFFu, 2, 8}, {5, 8, 9}, {8, 9}},
    };
    for (const auto& p : parties) {
        const PtSearchMasks masks = PtSearchPartyMasks(p.facts);
        EXPECT_EQ(p.shown, Buttons(masks.shown))
            << p.facts.own << p.facts.leader << p.facts.linkIn << p.facts.linkOut;
        EXPECT_EQ(p.enabled, Buttons(masks.enabled)) << p.facts.ownSize << "+" << p.facts.theirSize;
    }
    // The second argument says that the hero is already in the party: it moves the enabled state
    // from the add button 1 to the remove button 6. Being shown and being enabled are separate, as
    // hero 38 below has both buttons shown and neither enabled.
    EXPECT_EQ((Words{1}), Buttons(PtSearchHeroMasks(5, false).enabled));
    EXPECT_EQ((Words{6}), Buttons(PtSearchHeroMasks(5, true).enabled));
    EXPECT_EQ((Words{1, 6}), Buttons(PtSearchHeroMasks(38, false).shown));
    EXPECT_EQ((Words{}), Buttons(PtSearchHeroMasks(38, false).enabled)) << "the add request takes 1 to 37";
    // Henchmen are added with button 2 instead of 1 and share the remove button 6 with the heroes.
    // A false first argument hides the buttons altogether rather than disabling them.
    EXPECT_EQ((Words{2}), Buttons(PtSearchHenchmanMasks(true, true, false).enabled));
    EXPECT_EQ((Words{6}), Buttons(PtSearchHenchmanMasks(true, true, true).enabled));
    EXPECT_EQ((Words{}), Buttons(PtSearchHenchmanMasks(false, true, false).shown));
}

TEST(PtSearchRules, AdvertisingStatusAndInvite) {
    // Zeroing the entry matters: the copy below brings over the eight characters of the text
    // without a terminator, and the zeros already there end it.
    PartySearchEntry own{};
    own.category = 2;
    std::u16string text = u"Vanquish";
    std::copy(text.begin(), text.end(), own.text);
    // The text is weighed before the type. Equal text and type need no request, equal text with
    // another type needs only the type changed, and a different text means a new advert. Without
    // an own entry the answer is a new advert even for an empty text.
    EXPECT_EQ(PT_SEARCH_ADVERT_NONE, PtSearchAdvertiseAction(&own, u"Vanquish", 2));
    EXPECT_EQ(PT_SEARCH_ADVERT_TYPE, PtSearchAdvertiseAction(&own, u"Vanquish", 4));
    EXPECT_EQ(PT_SEARCH_ADVERT_NEW, PtSearchAdvertiseAction(&own, u"Other", 2));
    EXPECT_EQ(PT_SEARCH_ADVERT_NEW, PtSearchAdvertiseAction(nullptr, u"", 1));
    // A full 32-character description compares whole, without a terminator in the entry.
    const std::u16string full(32, u'x');
    std::copy(full.begin(), full.end(), own.text);
    EXPECT_EQ(PT_SEARCH_ADVERT_NONE, PtSearchAdvertiseAction(&own, full.c_str(), 2));

    // Each list looks at different facts. The henchman text turns on being the leader. For an
    // empty party list seen by a non-leader the own entry decides: 57764 with one, 57318 without.
    const struct {
        uint32_t list;
        bool leader, own, empty;
        TextId text;
    } statuses[] = {
        {PT_SEARCH_LIST_HEROES, false, false, true, 57769},
        {PT_SEARCH_LIST_HENCHMEN, true, false, true, 57766},
        {PT_SEARCH_LIST_HENCHMEN, false, false, true, 57767},
        {PT_SEARCH_LIST_PARTIES, true, true, false, 52135},
        {PT_SEARCH_LIST_PARTIES, false, true, false, 57317},
        {PT_SEARCH_LIST_PARTIES, false, true, true, 57764},
        {PT_SEARCH_LIST_PARTIES, false, false, true, 57318},
    };
    for (const auto& s : statuses)
        EXPECT_EQ(s.text, PtSearchStatusText(s.list, s.leader, s.own, s.empty))
            << s.list << s.leader << s.own;

    EXPECT_FALSE(PtSearchInviteAllowedFor(false, false, 0, 1, 8, 1, 8)) << "not the leader";
    EXPECT_FALSE(PtSearchInviteAllowedFor(true, true, 4, 1, 8, 1, 8)) << "an own entry";
    EXPECT_TRUE(PtSearchInviteAllowedFor(true, false, 4, 8, 8, 8, 8)) << "map type 4 has no limit";
    // Each party is measured against its own limit, not the two together: 7 of 8 and 3 of 4 both
    // have a place left, so the invite is allowed although 7 + 3 is 10. The next two cases fill
    // one side each, 8 of 8 and then 4 of 4, and either is enough to refuse.
    EXPECT_TRUE(PtSearchInviteAllowedFor(true, false, 0, 7, 8, 3, 4));
    EXPECT_FALSE(PtSearchInviteAllowedFor(true, false, 0, 8, 8, 3, 4));
    EXPECT_FALSE(PtSearchInviteAllowedFor(true, false, 0, 3, 8, 4, 4));
}

TEST(PtSearchRules, PartyListTexts) {
    // The preferences do not run in step with the types: 0 to 3 use 39 to 42, but type 4 uses 38,
    // so adding the type to a base would be wrong. Type 5 gives 0.
    EXPECT_EQ((Words{39, 40, 41, 42, 38, 0}),
              (Words{PtSearchCollapsePref(0), PtSearchCollapsePref(1), PtSearchCollapsePref(2),
                     PtSearchCollapsePref(3), PtSearchCollapsePref(4), PtSearchCollapsePref(5)}));
    EXPECT_TRUE(PtSearchHidden(true, false, false, true, true));
    // Starting from the one combination that hides, each pass breaks a single condition. For off =
    // 1 the call is (true, true, false, true, true). A condition dropped from the rule would make
    // its pass return true and fail here.
    for (uint32_t off = 0; off < 5; ++off)
        EXPECT_FALSE(PtSearchHidden(off != 0, off == 1, off == 2, off != 3, off != 4)) << "condition " << off;
    // Outgoing before incoming before none; then ascending unsigned keys.
    EXPECT_TRUE(PtSearchRowAfter(PtSearchRank(true, false), 1, PtSearchRank(false, true), 9));
    // True means that the first row belongs after the second. Rank decides before the key: a party
    // without a request stays behind one with a request, even with key 0 against 9.
    EXPECT_TRUE(PtSearchRowAfter(PtSearchRank(false, false), 0, PtSearchRank(true, false), 9));
    // Taken as signed, 0x80000000 would be negative and sort ahead of 5. Unsigned it is the larger
    // key and goes after.
    EXPECT_TRUE(PtSearchRowAfter(0, 0x80000000u, 0, 5)) << "keys compare unsigned";
    // The higher rank goes first, so rank 3 is not after rank 2, although its key 9 is larger than
    // 1.
    EXPECT_FALSE(PtSearchRowAfter(3, 9, 2, 1));

    // The sum s + n against m picks the group of texts: 2 + 3 is below 8, 5 + 3 meets it and 6 + 3
    // exceeds it. A nonzero `second` picks another text of the group, which also differs between
    // tooltip and row. An own entry skips the comparison, so 6 + 3 still reads 52271. The last
    // case would wrap to 1 if added in 32 bits, yet has to count as too many.
    const struct {
        bool own;
        uint32_t s, n, m, second;
        bool tooltip;
        TextId text;
    } sizes[] = {
        {false, 2, 3, 8, 0, false, 52271},
        {false, 2, 3, 8, 1, true, 57787},
        {false, 2, 3, 8, 1, false, 57788},
        {false, 5, 3, 8, 0, false, 52272},
        {false, 5, 3, 8, 2, true, 57789},
        {false, 5, 3, 8, 2, false, 57790},
        {false, 6, 3, 8, 0, false, 52273},
        {false, 6, 3, 8, 1, true, 57791},
        {false, 6, 3, 8, 1, false, 57792},
        {true, 6, 3, 8, 0, false, 52271},
        {false, 0xFFFFFFFFu, 2, 8, 0, false, 52273},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(c.text, PtSearchSizeText(c.own, c.s, c.n, c.m, c.second, c.tooltip)) << c.s << "+" << c.n;
    EXPECT_EQ((Words{64898, 8, 64056, 64057, 8}),
              (Words{PtSearchStatusLineText(true, 1, false), PtSearchStatusLineText(true, 0, true),
                     PtSearchStatusLineText(false, 1, false), PtSearchStatusLineText(false, 3, true),
                     PtSearchStatusLineText(false, 2, true)}));
    EXPECT_EQ((Words{52270, 57762, 52269, 57761}),
              (Words{PtSearchDistrictText(true, false), PtSearchDistrictText(true, true),
                     PtSearchDistrictText(false, false), PtSearchDistrictText(false, true)}));
    // Images count from 0 while the value counts from 1, so 3 shows image 2. The value 0 means no
    // picture and must not turn into 0 - 1.
    EXPECT_EQ((Words{PT_SEARCH_NO_ICON, 0, 1, 2}), (Words{PtSearchIconImage(0), PtSearchIconImage(1),
                                                          PtSearchIconImage(2), PtSearchIconImage(3)}));
    uint32_t flags = 0, anchor = 0;
    PtSearchTooltipSide(400, 400, &flags, &anchor);
    EXPECT_EQ((Words{5, 10}), (Words{flags, anchor})) << "the centre at the middle counts as left";
    // One unit past the middle is enough to change side, and both results change together: flags
    // from 5 to 3, anchor from 10 to 12.
    PtSearchTooltipSide(401, 400, &flags, &anchor);
    EXPECT_EQ((Words{3, 12}), (Words{flags, anchor}));
    EXPECT_EQ((Words{57885, 57884}), (Words{PtSearchCategoryTitle(true), PtSearchCategoryTitle(false)}));
    EXPECT_EQ((Words{100298, 57770, 57771, 57772}), (Words{PtSearchRequestText(0), PtSearchRequestText(1),
                                                           PtSearchRequestText(2), PtSearchRequestText(3)}));
}

TEST(PtSearchRules, BattleGuideTables) {
    // Capturing starts ahead of the first lookup so that the error count at the end covers types 0
    // to 7 as well.
    Testing::LogCapture log;
    Words sort;
    for (uint32_t type = 0; type < 8; ++type)
        sort.push_back(PtBattleSortCode(type));
    // The index is the battle type and the value its place in the guide. Type 6 has 0 and type 7
    // has 1, so they lead the list, followed by type 0 with 2. Types 2 and 3 are swapped against
    // their numbers, with 5 and 4, and so are 4 and 5, with 7 and 6.
    EXPECT_EQ((Words{2, 3, 5, 4, 7, 6, 0, 1}), sort);
    // An unknown type still gets a code, 0, which it shares with type 6. The log line is what
    // tells the two apart.
    EXPECT_EQ(0u, PtBattleSortCode(10));
    EXPECT_EQ(0u, PtBattleSortCode(8));
    EXPECT_TRUE(
        log.Contains("Battle type 10 is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!"));
    EXPECT_TRUE(log.Contains("Battle type 8 is not being handled"));
    // Exactly two errors: one for each unknown type and none for the eight known ones.
    EXPECT_EQ(2u, log.Count(LOG_ERROR));

    // Texts depend on the pair of battle type and map type: type 1 has texts on map type 15 but
    // none on 4, and type 0 has none on map type 2. Type 10 has texts on both, although it has no
    // sort code of its own.
    const struct {
        uint32_t type, mapType;
        bool fits;
        PtBattleTexts texts;
    } rows[] = {
        {0, 4, true, {59785, 59786, 1}},
        {0, 15, true, {59787, 59788, 1}},
        {1, 4, false, {}},
        {1, 15, true, {59892, 59893, 0}},
        {2, 4, true, {59807, 59808, 0}},
        {3, 15, true, {59809, 59810, 0}},
        {4, 4, true, {59791, 59792, 0}},
        {5, 15, true, {59872, 59873, 0}},
        {6, 4, true, {59795, 59796, 2}},
        {7, 15, true, {59803, 59804, 3}},
        {10, 4, true, {63135, 63136, 2}},
        {10, 15, true, {63137, 63138, 2}},
        {8, 4, false, {}},
        {11, 4, false, {}},
        {0, 2, false, {}},
    };
    for (const auto& r : rows) {
        PtBattleTexts texts{};
        ASSERT_EQ(r.fits, PtBattleRowTexts(r.type, r.mapType, &texts)) << r.type << " on " << r.mapType;
        // For a refused pair only the return value counts; what is left in `texts` is not
        // compared.
        if (r.fits) {
            EXPECT_EQ((Words{r.texts.title, r.texts.description, r.texts.icon}),
                      (Words{texts.title, texts.description, texts.icon}))
                << r.type << " on " << r.mapType;
        }
    }

    // Without a selection the button reads 59780 and is off. Type 3 waits for a team name, while
    // type 5 is enabled with an empty one. Type 7 is enabled with ticket value 0 and disabled with
    // 1. The text stays the same when only the enabled state changes, as with 63140 and 59784.
    const struct {
        bool selected;
        uint32_t type;
        bool emptyName;
        uint32_t ticket;
        PtBattleEnter enter;
    } buttons[] = {
        {false, 0, true, 0, {59780, false}}, {true, 0, true, 0, {59871, true}},
        {true, 4, true, 0, {59871, true}},   {true, 3, true, 0, {63140, false}},
        {true, 3, false, 0, {63140, true}},  {true, 5, true, 0, {63140, true}},
        {true, 6, true, 0, {59783, true}},   {true, 7, true, 0, {59784, true}},
        {true, 7, true, 1, {59784, false}},  {true, 10, true, 0, {59783, false}},
    };
    for (const auto& b : buttons) {
        const PtBattleEnter enter = PtBattleEnterButton(b.selected, b.type, b.emptyName, b.ticket);
        EXPECT_EQ((Words{b.enter.text, b.enter.enabled}), (Words{enter.text, enter.enabled})) << b.type;
    }
}

// A parent that takes its children's notifications.
uint32_t PtSearchTestParent(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// Runs the windows in a client linked to a scripted game server. A test sends records as the
// server, calls Sync so that the client has handled them, then touches frames inside m_env.Run.
// What the client sent in return is read with Got or Count.
class PtSearchTest : public GcTesting::CGameLinkTest {
protected:
    PtSearchTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        // The preferences have to be there for the client's whole life: they start before the link
        // and stop in TearDown after the base class has taken the link down.
        m_prefs.Start();
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        // The peer is given the party client's own message tables, so server and client agree on
        // the layout of each party record. This comes before StartLink, so the peer has the tables
        // when the client connects.
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        // The callback prepares the client before a record is sent to it. The context made here
        // also keeps the chosen tab and battle type that the tests read back.
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            GmContextCreate();
        });
    }
    void CleanUp() override {
        // Frames go first, since the windows draw on the context and the clients that are reset
        // after them. m_frames holds the parents made by Open, and a handle that is no longer
        // valid is skipped.
        for (HFrame frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        if (GmContextExists())
            GmContextDestroy();
        PartyCliReset();
        AgentClear(1);
        CharCliContextReset();
    }
    void TearDown() override {
        CGameLinkTest::TearDown();
        m_prefs.Stop();
    }
    // Counts what is still among the session's messages. PartySearchAndBattleGuide reads an advert
    // with Got(170) and later expects Count(170) to be 0, so it relies on Got removing the message
    // it returns.
    uint32_t Count(uint32_t id) {
        uint32_t count = 0;
        for (const Testing::MsgPeerMessage& message : m_session->Messages())
            count += message.id == id;
        return count;
    }
    // The player in a map's outpost, leading a party of one.
    void Character(uint32_t map) {
        // The ids tie these records together: PLAYER must be the same in 409, 89, the agent's
        // class word and 459, and ME the same in 89 and the agent record. A mismatch would leave
        // the client without a link between its player, the agent and the party.
        Send({409, PLAYER, map, MISSION_MAP_OUTPOST, 3, 2, 0});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Leader")});
        // SendValues takes pointer-sized values because text fields travel as pointers in the same
        // array, so the 32-bit words of the agent record are widened one by one.
        std::vector<uintptr_t> add;
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({466, OWN_PARTY});
        Send({459, OWN_PARTY, PLAYER, 1});
        Send({467, OWN_PARTY});
        Send({434, OWN_PARTY, 1});
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Sync());
    }
    // 478: id, district, language, size, second, type, flags, text, leader, professions, level, key.
    void Advert(uint32_t id, uint32_t type, uint32_t size, uint32_t key, const char16_t* text = u"",
                uint32_t flags = 0, uint32_t language = 2) {
        // Fields that the tests do not vary are fixed here. The 3 and the default language 2
        // repeat the numbers that Character sends in 409.
        Send({478, id, 3, language, size, 0, type, flags, uintptr_t(text), uintptr_t(u"Bot"), 1, 2, 20, key});
    }
    HFrame Open(FrameProc proc, Vec2 size = {700, 500}) {
        HFrame frame = 0;
        m_env.Run([&] {
            // The parent is recorded before the window is made, so CleanUp finds it even when the
            // window's creation fails. The window's rectangle is set only on a valid frame, and
            // the caller checks the returned handle.
            const HFrame parent = FrameCreate(0, 0, 1, PtSearchTestParent, nullptr, nullptr);
            FrameSetRect(parent, {0, 0}, {1000, 800});
            m_frames.push_back(parent);
            frame = FrameCreate(parent, 0, 0, proc, nullptr, nullptr);
            if (FrameIsValid(frame))
                FrameSetRect(frame, {0, 0}, size);
        });
        return frame;
    }
    static HFrame Page(HFrame window, uint32_t list) {
        HFrame page = 0;
        // The pages frame answers through the out pointer, and the list's index is passed as the
        // data pointer's value. If nothing answers, the result stays 0.
        FrameSendMsg(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), 90,
                     reinterpret_cast<void*>(uintptr_t(list)), &page);
        return page;
    }
    static void ChooseTab(HFrame window, uint32_t list) {
        // A tab's button is a child of the pages frame under the complement of its list:
        // 0xFFFFFFFF for list 0, 0xFFFFFFFE for list 1. Clicking it takes the same path as a
        // player does, including the remembered tab.
        CtlBtnClick(FrameGetChild(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), ~list));
    }
    // The rows of a category, in order.
    static Words Rows(HFrame window, uint32_t type) {
        Words ids;
        // Two lists are nested here: the item of the category list is found by type, and its rows
        // are a list of their own. Hidden rows are left out, so the result is what a player sees,
        // from top to bottom.
        const HFrame category = CtlFrameListGetItemFrameId(PtSearchPartyCategories(Page(window, 0)), type);
        const HFrame rows = FrameGetChild(category, PT_SEARCH_CATEGORY_CHILD_ROWS);
        for (HFrame row = FrameGetRelative(rows, 1, 0); row; row = FrameGetRelative(rows, 5, row))
            if (FrameIsShown(row))
                ids.push_back(FrameGetChildCode(row));
        return ids;
    }
    static Words ShownCategories(HFrame window) {
        Words types;
        const HFrame categories = PtSearchPartyCategories(Page(window, 0));
        for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type)
            if (CtlFrameListIsItemShown(categories, type))
                types.push_back(type);
        return types;
    }
    static Words Shown(HFrame window) {
        Words codes;
        // Only the codes up to the last button are looked at, so the expected sets list buttons
        // alone, in ascending order. Code 4, the close button, appears in each of them.
        for (uint32_t code = 0; code <= PT_SEARCH_CHILD_NAME_ENTER; ++code)
            if (FrameIsShown(FrameGetChild(window, code)))
                codes.push_back(code);
        return codes;
    }

    PrefTesting::PrefScope m_prefs;
    std::vector<HFrame> m_frames;
};

// One session run through in order, each block building on the state the last one left. Clicks
// happen inside m_env.Run and the records they cause are read after it.
TEST_F(PtSearchTest, PartySearchAndBattleGuide) {
    ASSERT_NO_FATAL_FAILURE(Character(SEARCH_MAP));
    Send({113, HENCHMAN});
    // Three adverts in two categories and the own entry; party 12 has asked to join ours.
    Advert(11, 1, 3, 5, u"Looking for more");
    Advert(12, 1, 2, 3, u"", 1);
    Advert(13, 2, 1, 1, u"Farming");
    // 479 names the entry as the party's own before 478 describes it. Record 476 then links entry
    // 12 to it, so both ends exist by that time.
    Send({479, OWN_SEARCH});
    Advert(OWN_SEARCH, 1, 1, 0, u"Old");
    Send({476, 12, OWN_SEARCH});
    ASSERT_TRUE(Sync());
    const HFrame window = Open(PartySearchProc);
    m_env.Run([&] {
        ASSERT_TRUE(window);
        EXPECT_EQ((Words{1, 2}), ShownCategories(window));
        // The keys are 3 for entry 12, 0 for the own entry and 5 for 11. By key alone the order
        // would be 10, 12, 11; the request lifts 12 to the top.
        EXPECT_EQ((Words{12, OWN_SEARCH, 11}), Rows(window, 1)) << "the asking party first, then by key";
        uint32_t selected = 0;
        FrameSendMsg(Page(window, 0), PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &selected);
        EXPECT_EQ(12u, selected) << "the first row of the first shown type";
        EXPECT_EQ((Words{0, 3, 4, 8, 9}), Shown(window)) << "accept and decline a party that asked";
        EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(window, PT_SEARCH_CHILD_ADVERTISE)));
        // A row's tooltip is the row in its tooltip form: the request text, no icon nor highlight.
        const HFrame asking = CtlFrameListGetItemFrameId(
            FrameGetChild(CtlFrameListGetItemFrameId(PtSearchPartyCategories(Page(window, 0)), 1),
                          PT_SEARCH_CATEGORY_CHILD_ROWS),
            12);
        EXPECT_TRUE(FrameHasTooltip(asking));
        // Builds the tooltip by hand under the window's parent. It is given the client's own
        // entry, with the const cast away because the create argument is a plain void pointer. It
        // is destroyed before the accept click, which may change the client's entries.
        const HFrame tip = FrameCreate(FrameGetParent(window), PT_SEARCH_ROW_STYLE_TIP, 9, PtSearchParty,
                                       const_cast<PartySearchEntry*>(PartyCliGetSearchEntry(12)), nullptr);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(tip, PT_SEARCH_ROW_CHILD_REQUEST)));
        EXPECT_FALSE(FrameGetChild(tip, PT_SEARCH_ROW_CHILD_ICON));
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc)) << "the tooltip wears the tip panel";
        EXPECT_FALSE(FrameHasClass(asking, UiCtlTipProc));
        // The 400-unit text column inside the tip panel's side borders (7 each).
        EXPECT_LE(FrameMeasure(tip, {0, 0}).x, 400 + 2 * 7);
        FrameDestroy(tip);
        CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_ACCEPT));
    });
    // Accepting a party and asking to join one both go out as 172 with the other entry's id; the
    // join below sends the same record with 13.
    EXPECT_EQ((Words{172, 12}), Got(172));
    m_env.Run([&] {
        // Another party: ask to join it; the own entry exists, so the request goes out as a link.
        const HFrame categories = PtSearchPartyCategories(Page(window, 0));
        FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(categories, 2), PT_SEARCH_CATEGORY_CHILD_ROWS),
                     LIST_SELECT, reinterpret_cast<void*>(uintptr_t(13)), nullptr);
        // Entry 13 has not asked for anything, so the join button 5 takes the place of accept and
        // decline, 0 and 3.
        EXPECT_EQ((Words{4, 5, 8, 9}), Shown(window));
        CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_JOIN));
        // A new description, Enter: advertised with the type shown.
        const HFrame editor = FrameGetChild(window, PT_SEARCH_CHILD_DESCRIPTION);
        // Setting the text does not stand for the key press. The test sends the edit's Enter
        // notification itself, and the editor acts on that.
        CtlEditSetText(FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT), u"New words");
        FrameNotify(FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, nullptr,
                    nullptr);
    });
    EXPECT_EQ((Words{172, 13}), Got(172));
    const Words advert = Got(170);
    // 19 words: the message id, the type, 16 words holding 32 characters of two bytes each, and
    // one last word. The text therefore starts at word 2 and the last field is word 18.
    ASSERT_EQ(19u, advert.size());
    EXPECT_EQ(1u, advert[1]) << "the own entry's type";
    EXPECT_EQ(u"New words", TextAt(advert, 2, 32));
    EXPECT_EQ(0u, advert[18]);
    m_env.Run([&] {
        // Enter again without a change sends nothing; unchecking the box withdraws.
        const HFrame editor = FrameGetChild(window, PT_SEARCH_CHILD_DESCRIPTION);
        // The server has not answered the advert, so the client's own entry still reads "Old" with
        // type 1. Typing "Old" again is thus no change, although the last text sent was "New
        // words".
        CtlEditSetText(FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT), u"Old");
        FrameNotify(FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, nullptr,
                    nullptr);
        CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_ADVERTISE));
    });
    EXPECT_EQ((Words{171}), Got(171));
    ASSERT_TRUE(Sync());
    // Enter came before the click that sent 171, so an advert caused by it would have reached the
    // session by now.
    EXPECT_EQ(0u, Count(170)) << "the same text and type advertise nothing";
    m_env.Run([&] {
        ChooseTab(window, PT_SEARCH_LIST_HENCHMEN);
        EXPECT_EQ(PT_SEARCH_LIST_HENCHMEN, uint32_t(GmContextGet()->partySearchTab));
        EXPECT_EQ((Words{2, 4, 6}), Shown(window)) << "the list selects its first row";
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, PT_SEARCH_CHILD_ADD_HENCHMAN)));
        CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_ADD_HENCHMAN));
    });
    // The click only asks. The henchman joins the party when the server answers, which the test
    // does with 447 below, and the row is marked after that.
    EXPECT_EQ((Words{159, HENCHMAN}), Got(159));
    Send({447, OWN_PARTY, HENCHMAN, uintptr_t(u"Henchman"), 0, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        uint32_t flags = 0;
        FrameSendMsg(
            CtlFrameListGetItemFrameId(PtSearchMemberRows(Page(window, PT_SEARCH_LIST_HENCHMEN)), HENCHMAN),
            PT_SEARCH_MEMBER_MSG_FLAGS, nullptr, &flags);
        EXPECT_EQ(3u, flags) << "selected and marked in the party";
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, PT_SEARCH_CHILD_ADD_HENCHMAN)));
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, PT_SEARCH_CHILD_REMOVE)));
    });
    // The last henchman for hire leaves while its tab is shown: the window moves on to parties.
    Send({62, HENCHMAN});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ(PT_SEARCH_LIST_PARTIES, uint32_t(GmContextGet()->partySearchTab));
        // The window is closed before the next Character call moves the player to another map.
        FrameDestroy(window);
    });

    SCOPED_TRACE("the battle guide in a battle outpost");
    const uint32_t battleMap = MapOfType(4);
    ASSERT_LT(battleMap, MISSIONS) << "the map table has a type-4 map";
    ASSERT_NO_FATAL_FAILURE(Character(battleMap));
    Send({441});
    // A 435 record gives the slot, the battle type and the name. Rows are keyed by slot but sorted
    // by type: types 0, 3 and 5 have the sort codes 2, 4 and 6, so slots 1, 2 and 4 keep their
    // order.
    Send({435, 1, 0, uintptr_t(u"Arena"), 0, 0, 0});
    Send({435, 2, 3, uintptr_t(u"Team arena"), 0, 0, 0});
    Send({435, 3, 8, uintptr_t(u"Hidden"), 0, 0, 0});
    Send({435, 4, 5, uintptr_t(u"Guild battle"), 0, 0, 0});
    ASSERT_TRUE(Sync());
    const HFrame guide = Open(PartyBattleProc);
    m_env.Run([&] {
        ASSERT_TRUE(guide);
        const Words slots = Codes(PtBattleRows(guide));
        EXPECT_EQ((Words{1, 2, 4}), slots) << "sorted 2, 4, 6; type 8 never listed";
        const HFrame enter = FrameGetChild(guide, PT_BATTLE_CHILD_ENTER);
        EXPECT_FALSE(FrameIsEnabled(enter)) << "nothing selected";
        FrameSendMsg(PtBattleRows(guide), LIST_SELECT, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(guide, PT_BATTLE_CHILD_TEAM)));
        EXPECT_FALSE(FrameIsEnabled(enter)) << "a team battle waits for its name";
        CtlEditSetText(FrameGetChild(guide, PT_BATTLE_CHILD_TEAM), u"Wolves");
        // The guide looks at the name again on this notification, so without it the button would
        // stay disabled with the text already set.
        FrameNotify(FrameGetChild(guide, PT_BATTLE_CHILD_TEAM), CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        ASSERT_TRUE(FrameIsEnabled(enter));
        // The click destroys the guide, so its child handles must not be used afterwards; asking
        // whether the guide is valid is still allowed.
        CtlBtnClick(enter);
        EXPECT_FALSE(FrameIsValid(guide)) << "entering closes the guide";
        // The context remembers the battle type, 3, while the record sent to the server carries
        // the slot, 2. Opening the guide again finds the slot from the type.
        EXPECT_EQ(3, GmContextGet()->battleGuideKind);
    });
    const Words join = Got(164);
    ASSERT_GE(join.size(), 3u);
    EXPECT_EQ(2u, join[1]);
    EXPECT_EQ(u"Wolves", TextAt(join, 2, 64));
    Send({485, 0});
    ASSERT_TRUE(Sync());
    const HFrame again = Open(PartyBattleProc);
    m_env.Run([&] {
        uint32_t selected = 0;
        CtlFrameListGetSelection(PtBattleRows(again), &selected);
        EXPECT_EQ(2u, selected) << "the last type chosen is selected again";
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, PT_BATTLE_CHILD_ENTER))) << "the team name is kept";
        CtlBtnClick(FrameGetChild(again, PT_BATTLE_CHILD_CANCEL));
        EXPECT_FALSE(FrameIsValid(again));
    });
    // Cancelling is more than closing the window: the server is told with 153, a record without
    // fields.
    EXPECT_EQ((Words{153}), Got(153));
}

// Records a server should not send reach the clients and both windows: no assertion, no row for
// what has no place, one log line each.
TEST_F(PtSearchTest, HostileRecordsGetNoRowAndNoAssertion) {
    ASSERT_NO_FATAL_FAILURE(Character(SEARCH_MAP));
    Testing::LogCapture log;
    Send({113, HENCHMAN});
    // The fields after the id are the hero, its level and its profession. Profession 11 is none,
    // and such a hero gets no row when it is known before the window opens; the test of the hero
    // rows announces one later and gets a row.
    Send({116, 3, 20, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Nobody")});
    Send({116, 4, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Warrior")});
    Advert(11, 1, 2, 1);
    Advert(20, 7, 2, 1);              // a party type past the categories
    Advert(21, 1, 2, 1, u"", 0, 30);  // a language past the table: refused by the client
    ASSERT_TRUE(Sync());
    const HFrame window = Open(PartySearchProc);
    ASSERT_TRUE(window);
    // The order matters, as the records work on the same two entries. Entry 11 moves to type 9
    // before its size is set, and entry 20 enters category 2 before it is removed. Afterwards
    // neither has a row in a category.
    const struct {
        Words record;
        const char* what;
    } hostile[] = {
        {{114, 3, 70, 0, 0}, "a hero without a row is activated"},
        {{482, 11, 9, 0}, "a listed party moves to a type past the categories"},
        {{482, 20, 2, 0}, "the bad-typed party comes back to a category"},
        {{481, 11, 0xFFFFFFFFu, 0}, "a party size that wraps a sum"},
        {{480, 20}, "the bad-typed party goes"},
    };
    for (const auto& h : hostile) {
        std::vector<uintptr_t> values(h.record.begin(), h.record.end());
        m_session->SendValues(values.data(), uint32_t(values.size()));
        // Waiting after each record makes the window meet them one at a time, and a failure names
        // the record that caused it.
        ASSERT_TRUE(Sync()) << h.what;
    }
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsValid(window));
        EXPECT_EQ((Words{}), ShownCategories(window)) << "party 11 left for type 9; party 20 is gone";
        // Broadcast straight to the frames, past the client, to reach the window with a henchman
        // it has no row for. The message carries a pointer to the id, hence the array of one.
        const uint32_t removed[1] = {999};
        FrameBroadcastMsg(UI_MSG_HENCHMAN_REMOVED, const_cast<uint32_t*>(removed), nullptr);
        ChooseTab(window, PT_SEARCH_LIST_HEROES);
        EXPECT_EQ((Words{4}), Codes(PtSearchMemberRows(Page(window, PT_SEARCH_LIST_HEROES))))
            << "a hero of no profession gets no row";
    });
    // The two types come by different ways: 7 with the advert itself, before the window is open,
    // and 9 with a 482 while the window is showing entry 11.
    EXPECT_TRUE(log.Contains("entry 20 has party type 7"));
    EXPECT_TRUE(log.Contains("entry 11 has party type 9"));
    EXPECT_TRUE(log.Contains("hero 3 has no row"));
    EXPECT_TRUE(log.Contains("henchman 999 left the list without a row"));

    SCOPED_TRACE("battles the guide cannot show");
    const uint32_t battleMap = MapOfType(4);
    ASSERT_LT(battleMap, MISSIONS);
    ASSERT_NO_FATAL_FAILURE(Character(battleMap));
    Send({441});
    // Of these five battles only slot 5 can have a row. Type 0 has texts here, so the first one
    // fails by its slot 0 alone. Type 1 has no texts on a type-4 map, though it has them on type
    // 15.
    Send({435, 0, 0, uintptr_t(u"Slot zero"), 0, 0, 0});
    Send({435, 1, 1, uintptr_t(u"Type one here"), 0, 0, 0});
    Send({435, 2, 12, uintptr_t(u"Past the table"), 0, 0, 0});
    Send({435, 4, 9, uintptr_t(u"Never listed"), 0, 0, 0});
    Send({435, 5, 0, uintptr_t(u"Arena"), 0, 0, 0});
    // Two tournaments of the battle outposts, the first with a ticket kind that names no ticket
    // (the record's byte allows 255), the second with the last kind that does.
    for (const auto& [id, ticket] : {std::pair<uintptr_t, uintptr_t>{7, 200}, {8, 31}}) {
        // A tournament record is 24 words, zero but for the fields set here. Both tournaments are
        // sent ahead of the battles that refer to them.
        std::vector<uintptr_t> tournament(24, 0);
        tournament[0] = 369;
        tournament[1] = id;
        tournament[2] = 1;      // listed in battle outposts
        tournament[3] = 59135;  // its name
        tournament[20] = ticket;
        m_session->SendValues(tournament.data(), uint32_t(tournament.size()));
    }
    // The last field names the tournament: slot 6 points to 7, whose ticket kind is 200, and slot
    // 7 to 8, whose kind is 31. Both battles have type 6, so the ticket kind is what decides
    // between them.
    Send({435, 6, 6, uintptr_t(u"Cup of no ticket"), 0, 0, 7});
    Send({435, 7, 6, uintptr_t(u"Cup"), 0, 0, 8});
    ASSERT_TRUE(Sync());
    const HFrame guide = Open(PartyBattleProc);
    m_env.Run([&] {
        ASSERT_TRUE(guide);
        const Words slots = Codes(PtBattleRows(guide));
        // Type 6 has sort code 0 and type 0 has 2, so slot 7 stands ahead of slot 5.
        EXPECT_EQ((Words{7, 5}), slots) << "the tournament first; the one of no ticket name not listed";
    });
    for (const char* line :
         {"battle 0 of type 0 has slot 0", "battle 1 of type 1 has no texts",
          "battle 2 of type 12 has no texts",
          "battle 6 of type 6 has a tournament whose ticket kind is past the ticket names"})
        EXPECT_TRUE(log.Contains(line)) << line;
}

// A hero row reads text 1222 with the hero's professions (primary, the record's second from its
// first value, and level) and its name: its own while it wears looks of its own, else the hero
// table's. A hero announced while the list is open gets its row whatever its profession, 11 (none)
// included.
TEST_F(PtSearchTest, HeroRowsShowBothProfessionsAndTheNameTheRecordGives) {
    ASSERT_NO_FATAL_FAILURE(Character(SEARCH_MAP));
    // Hero 4 has a second profession, 5, in word 4. Hero 5 has none there but a nonzero word 9, a
    // look of its own, so the name in its record counts. Hero 4 has no such value and the name
    // "Unused" must not show.
    Send({116, 4, 20, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Unused")});
    Send({116, 5, 15, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Mira")});
    ASSERT_TRUE(Sync());
    const HFrame window = Open(PartySearchProc);
    ASSERT_TRUE(window);
    // The hero tab is opened before hero 6 is announced, so that hero's row is added to a list
    // already on screen, not made with it.
    m_env.Run([&] { ChooseTab(window, PT_SEARCH_LIST_HEROES); });
    Send({116, 6, 3, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame rows = PtSearchMemberRows(Page(window, PT_SEARCH_LIST_HEROES));
        // Compares the coded text rather than the drawn words, so the check does not hang on the
        // language's strings. A text without a buffer counts as empty.
        const auto shown = [&](uint32_t hero) {
            TArray<char16_t> coded;
            CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(rows, hero), 0), &coded);
            return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
        };
        const auto abbrev = [](uint32_t profession, TArray<char16_t>* out) {
            return TextEncodeIdToBuffer(out, ConstCharGetProfessionAbbrev(profession));
        };
        const auto tableName = [](uint32_t hero, TArray<char16_t>* out) {
            return TextEncodeIdToBuffer(out, ConstHeroGetClientData(hero)->text[0]);
        };
        // Each part has a buffer of its own. Both abbreviations of hero 4 are encoded before the
        // outer call reads them, so a shared buffer would leave only one of the two.
        TArray<char16_t> a1, a5, a2, n4, n6, p4, p5, p6, want4, want5, want6;
        // The number of professions picks the inner text: 826 takes two abbreviations and the
        // level, 825 one and the level, and 705 the level alone. Text 1222 then joins that part
        // with the name.
        TextEncodeToBuffer(&p4, 826, TEXT_PARAM_CODED1, abbrev(1, &a1), TEXT_PARAM_CODED2, abbrev(5, &a5),
                           TEXT_PARAM_NUM1, 20u, TEXT_PARAM_END);
        TextEncodeToBuffer(&want4, 1222, TEXT_PARAM_CODED1, p4.Ptr(), TEXT_PARAM_CODED2, tableName(4, &n4),
                           TEXT_PARAM_END);
        TextEncodeToBuffer(&p5, 825, TEXT_PARAM_CODED1, abbrev(2, &a2), TEXT_PARAM_NUM1, 15u, TEXT_PARAM_END);
        // The hero's own name is plain text from the record and goes in as a literal, whereas
        // names from the hero table are coded text ids.
        TextEncodeToBuffer(&want5, 1222, TEXT_PARAM_CODED1, p5.Ptr(), TEXT_PARAM_LITERAL2, u"Mira",
                           TEXT_PARAM_END);
        TextEncodeToBuffer(&p6, 705, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_END);
        TextEncodeToBuffer(&want6, 1222, TEXT_PARAM_CODED1, p6.Ptr(), TEXT_PARAM_CODED2, tableName(6, &n6),
                           TEXT_PARAM_END);
        EXPECT_EQ(std::u16string(want4.Ptr()), shown(4)) << "second profession, the table's name";
        EXPECT_EQ(std::u16string(want5.Ptr()), shown(5)) << "the hero's own name";
        EXPECT_EQ(std::u16string(want6.Ptr()), shown(6)) << "a hero of no profession shows its level";
    });
}

// The window's rows as seen on the screen: the editor exactly 400 wide at the right edge, buttons
// 8 and 9 from the left, the others packed from the right, each at least 100 wide.
TEST_F(PtSearchTest, WindowLayout) {
    ASSERT_NO_FATAL_FAILURE(Character(SEARCH_MAP));
    Advert(11, 1, 2, 1);
    ASSERT_TRUE(Sync());
    const HFrame window = Open(PartySearchProc, {700, 500});
    m_env.Run([&] {
        ASSERT_TRUE(window);
        // Rectangles are worked out by the layout pass, so it has to run before they are read
        // below.
        FrameLayoutRun();
        const Rect editor = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_DESCRIPTION));
        EXPECT_FLOAT_EQ(400, editor.x1 - editor.x0);
        // With the right edge at 700 and a width of 400, the editor starts at 300.
        EXPECT_FLOAT_EQ(700, editor.x1);
        // Shown for another party, leader, no requests: 5, 8, 9 and the close button 4.
        EXPECT_EQ((Words{4, 5, 8, 9}), Shown(window));
        const Rect close = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_CLOSE));
        const Rect join = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_JOIN));
        const Rect select = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_NAME_SELECT));
        const Rect enter = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_NAME_ENTER));
        EXPECT_FLOAT_EQ(700, close.x1);
        EXPECT_FLOAT_EQ(close.x0, join.x1) << "5 packed next to 4";
        EXPECT_FLOAT_EQ(0, select.x0);
        EXPECT_FLOAT_EQ(select.x1, enter.x0);
        // The window starts at 0 and y grows upward, so y0 = 0 is the bottom edge. The equal
        // widths are not required, only the minimum of 100.
        for (const Rect& r : {close, join, select, enter}) {
            EXPECT_GE(r.x1 - r.x0, 100);
            EXPECT_FLOAT_EQ(0, r.y0) << "along the bottom edge";
        }
        // From the bottom up the window holds the buttons, the lists and the editor. The lists may
        // touch the buttons, but have to leave a gap below the editor.
        const Rect pages = FrameGetFrameRect(FrameGetChild(window, PT_SEARCH_CHILD_PAGES));
        EXPECT_LT(pages.y1, editor.y0) << "the lists below the editor";
        EXPECT_GE(pages.y0, close.y1) << "and above the buttons";
    });
}

}  // namespace PtSearchTestLocal
