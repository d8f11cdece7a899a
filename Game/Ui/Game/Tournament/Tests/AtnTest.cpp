// The automated tournament window on the real frame system, fed by the mission client over its
// message rows with the context's clock driven by hand: the tournament list and its detail, the
// parties page with its pairing, and the window's pages, timer and requests.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Mission/Tests/MissionHudFixture.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text id the tests expect wherever there is nothing to say: unknown results, an unknown sort
// value, and a tournament description that must come out as an empty line.
constexpr uint32_t ATN_TEST_NO_TEXT = 100298;

// Returns a string by value so that comparisons look at the characters and not at pointers. A null
// result from TextEncodeId becomes an empty string, since building a std::u16string from null is
// undefined.
std::u16string AtnTestId(uint32_t id) {
    const char16_t* coded = TextEncodeId(id);
    return coded ? coded : u"";
}

// Value-initialised first, so rating, seed and the statistics are zero unless a test sets them.
// The opponent is an index into the same party vector, with -1 for none; the name and tag point at
// literals and stay valid after the return.
MissionTournamentParty AtnTestParty(int32_t opponent, uint32_t active = 1, uint32_t result = 1) {
    MissionTournamentParty party{};
    party.name = u"P";
    party.tag = u"";
    party.opponent = opponent;
    party.active = active;
    party.result = result;
    return party;
}

// Each case lists the expected plan as pairs of party index and row kind. Kinds 0 and 1 are the
// two rows of a band A pair, 2 and 3 those of a band B pair, and 4 an unpaired row. The vectors
// are compared whole, so the order of the rows counts as much as their kinds.
TEST(AtnRulesTest, PairingBandsAndUnpairedParties) {
    struct Case {
        const char* what;
        std::vector<MissionTournamentParty> parties;
        bool paired;
        bool activeOnly;
        std::vector<std::pair<uint32_t, uint32_t>> rows;  // party, kind
    };
    const auto p = [](int32_t opponent, uint32_t active = 1, uint32_t result = 1) {
        return AtnTestParty(opponent, active, result);
    };
    // Two parties pair when each names the other, unless both have result 5, the bye. In "a third
    // party named", 0 names 1 but 1 names 2 and 2 names 1, so 1 and 2 pair and 0 follows them
    // unpaired. With inactive parties left out, the remaining rows keep their index in the full
    // vector: leaving out party 0 gives 1, 2 and 3, not 0, 1 and 2.
    const Case cases[] = {
        {"mutual pair", {p(1, 1, 1), p(0, 1, 1)}, true, false, {{0, 0}, {1, 1}}},
        {"a third party named", {p(1, 1, 1), p(2, 1, 1), p(1, 1, 1)}, true, false, {{1, 0}, {2, 1}, {0, 4}}},
        {"both byes", {p(1, 1, 5), p(0, 1, 5), p(-1, 1, 1)}, true, false, {{0, 4}, {1, 4}, {2, 4}}},
        {"one bye still pairs", {p(1, 1, 5), p(0, 1, 2)}, true, false, {{0, 0}, {1, 1}}},
        {"third pair back to band A",
         {p(1), p(0), p(3), p(2), p(5), p(4)},
         true,
         false,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}}},
        {"inactive left out", {p(-1, 0), p(2), p(1), p(-1)}, true, true, {{1, 0}, {2, 1}, {3, 4}}},
        {"inactive flat", {p(-1, 0), p(2), p(1)}, false, true, {{1, 4}, {2, 4}}},
        {"everyone flat", {p(1), p(0)}, false, false, {{0, 4}, {1, 4}}},
        {"opponent past the parties", {p(7), p(0)}, true, false, {{0, 4}, {1, 4}}},
        {"own opponent", {p(0), p(-1)}, true, false, {{0, 4}, {1, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        // The plan is turned into plain pairs so that the whole result can be compared with one
        // EXPECT_EQ against the table.
        for (const AtnRowPlan& row : AtnPlanRows(c.parties, c.paired, c.activeOnly))
            rows.push_back({row.party, row.kind});
        EXPECT_EQ(c.rows, rows) << c.what;
    }
}

TEST(AtnRulesTest, ListTypesOrderAndRowTexts) {
    MissionTournamentInfo info{};
    struct TypeCase {
        uint32_t period, stage, stageCount, type;
    };
    // Each entry is period, stage, stage count and the expected list type. Period 1 gives type 0
    // even with stage 3 of 2, and period 0 gives 1. Period 2 gives 2 at stage 1 of 3 but 3 at
    // stage 3 of 3, and stage 4 of 3 in period 5 gives 3 as well.
    for (const TypeCase& c : {TypeCase{1, 3, 2, 0}, TypeCase{0, 0, 3, 1}, TypeCase{2, 1, 3, 2},
                              TypeCase{2, 3, 3, 3}, TypeCase{5, 4, 3, 3}}) {
        info.period = c.period;
        info.stage = c.stage;
        info.stageCount = c.stageCount;
        EXPECT_EQ(c.type, AtnPartyListType(info)) << c.period << " " << c.stage;
    }

    // Start times compare unsigned, ties by id.
    MissionTournamentInfo a{}, b{};
    // 0x90000000 is negative when read as a signed 32-bit number, so a signed comparison would put
    // a before b's start time of 100 and this check would fail.
    a.tournamentId = 2, a.startTime = 0x90000000u;
    b.tournamentId = 1, b.startTime = 100;
    EXPECT_TRUE(AtnTournamentAfter(a, b));
    // With equal start times the ids 2 and 1 decide. Both directions are checked because a sort
    // needs a strict order, in which a and b can't each come after the other.
    b.startTime = a.startTime;
    EXPECT_TRUE(AtnTournamentAfter(a, b));
    EXPECT_FALSE(AtnTournamentAfter(b, a));

    // Pairs of result and text id. Results 0 and 14 lie just outside the range 1 to 13 and must
    // give the id for no text, which result 11 inside the range shares.
    const uint32_t results[][2] = {{1, 61760},   {2, 61761},  {3, 61762},  {4, 61763},  {5, 63121},
                                   {6, 63126},   {7, 61764},  {8, 61765},  {9, 63123},  {10, 63122},
                                   {11, 100298}, {12, 63125}, {13, 63247}, {0, 100298}, {14, 100298}};
    for (const auto& r : results)
        EXPECT_EQ(r[1], AtnResultTextId(r[0])) << r[0];

    // Name with a tag, rated; the statistics block by category; a score of any size in full.
    MissionTournamentParty party = AtnTestParty(-1);
    party.name = u"Reds";
    party.tag = u"RD";
    party.rating = 1500;
    party.seed = 0;
    // The two blocks hold different numbers, so a column shows which one it was built from:
    // category 1 reads stats[1], the second array, and category 2 reads stats[0], the first.
    const uint32_t first[6] = {1, 2, 3, 4, 7, 9}, second[6] = {10, 20, 30, 40, 1234567, 90};
    std::copy(first, first + 6, party.stats[0]);
    std::copy(second, second + 6, party.stats[1]);
    const AtnRowTexts active = AtnPartyRowTexts(party, 1, 2);
    const std::u16string tagged =
        TextEncode(2654, TEXT_PARAM_LITERAL1, u"Reds", TEXT_PARAM_LITERAL2, u"RD", TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(TextEncode(61757, TEXT_PARAM_CODED1, tagged.c_str(), TEXT_PARAM_NUM1, 1500,
                                        TEXT_PARAM_END)),
              active.columns[0]);
    EXPECT_EQ(AtnTestId(63455), active.columns[1]);
    // The first number is a sum: entries 0 and 3 of the second block, 10 + 40 = 50. The other two,
    // 20 and 30, are entries 1 and 2 taken as they stand.
    EXPECT_EQ(std::u16string(TextEncode(59857, TEXT_PARAM_NUM1, 50, TEXT_PARAM_NUM2, 20, TEXT_PARAM_NUM3, 30,
                                        TEXT_PARAM_END)),
              active.columns[2]);
    // Entry 5 is passed as the number 90, while the score in entry 4 goes in as literal text, so
    // all seven digits of 1234567 appear.
    EXPECT_EQ(std::u16string(
                  TextEncode(59855, TEXT_PARAM_NUM1, 90, TEXT_PARAM_LITERAL1, u"1234567", TEXT_PARAM_END)),
              active.columns[3]);
    EXPECT_EQ(AtnTestId(61760), active.columns[4]);
    // The same party again with the opposite choices: a rating of 0 drops the rated wording around
    // the name, a seed of 4 replaces the fixed text 63455 with the number, and an empty tag
    // selects the plain name text.
    party.rating = 0;
    party.seed = 4;
    party.tag = u"";
    const AtnRowTexts all = AtnPartyRowTexts(party, 2, 2);
    const std::u16string plain = TextEncode(8, TEXT_PARAM_LITERAL1, u"Reds", TEXT_PARAM_END);
    // In category 2 the name is wrapped once more, in text 64873. The last check of this party,
    // for category 0, expects the same name without that wrap.
    EXPECT_EQ(std::u16string(TextEncode(64873, TEXT_PARAM_CODED1, plain.c_str(), TEXT_PARAM_END)),
              all.columns[0]);
    EXPECT_EQ(std::u16string(TextEncode(4, TEXT_PARAM_NUM1, 4, TEXT_PARAM_END)), all.columns[1]);
    // The score 7 from the first block is padded with zeros to three digits, giving "007".
    // Together with 1234567 above, this shows that three is a minimum width and not a limit.
    EXPECT_EQ(
        std::u16string(TextEncode(59855, TEXT_PARAM_NUM1, 9, TEXT_PARAM_LITERAL1, u"007", TEXT_PARAM_END)),
        all.columns[3]);
    EXPECT_EQ(plain, AtnPartyRowTexts(party, 0, 0).columns[0]);

    EXPECT_EQ(64052u, AtnSortTooltipTextId(0));
    EXPECT_EQ(64054u, AtnSortTooltipTextId(1));
    EXPECT_EQ(ATN_TEST_NO_TEXT, AtnSortTooltipTextId(2));
}

TEST(AtnRulesTest, DetailLinesByTypePeriodAndMonth) {
    MissionTournamentInfo info{};
    info.nameTextId = 300;
    info.descriptionTextId = 400;
    info.figureA = 8;
    info.figureB = 9;
    info.ticketCount = 3;
    info.ticketType = 1;
    // Seconds since 2001 of 2001-12-15 and of 2002-01-15.
    constexpr uint32_t DECEMBER = 348 * 86400, JANUARY = 379 * 86400;
    // 348 days are the 334 from January to November plus 14, which gives December 15. January 15
    // of the next year is 365 + 14 = 379 days, as 2001 is not a leap year.
    info.secondTime = DECEMBER;

    // Type 0: the three fixed texts, C hidden when 0.
    AtnDetailTexts texts = AtnTournamentDetailTexts(info, 2);
    const std::u16string a = AtnTestId(76871), b = AtnTestId(76873), c = AtnTestId(76875);
    EXPECT_EQ(std::u16string(TextEncode(400, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED2, b.c_str(),
                                        TEXT_PARAM_CODED3, c.c_str(), TEXT_PARAM_END)),
              texts.lines[ATN_DETAIL_CHILD_DESCRIPTION]);
    EXPECT_TRUE(texts.lines[ATN_DETAIL_CHILD_FIGURE_C].empty());
    EXPECT_EQ(std::u16string(TextEncode(59856, TEXT_PARAM_NUM1, 8, TEXT_PARAM_NUM2, 9, TEXT_PARAM_END)),
              texts.lines[ATN_DETAIL_CHILD_TYPE]);
    // The ticket name is itself coded text, so it is nested with TEXT_PARAM_CODED1, while the
    // count of 3 goes in as a number.
    const std::u16string ticket = AtnTestId(ConstTournamentGetTicketName(1));
    EXPECT_EQ(std::u16string(
                  TextEncode(69946, TEXT_PARAM_NUM1, 3, TEXT_PARAM_CODED1, ticket.c_str(), TEXT_PARAM_END)),
              texts.lines[ATN_DETAIL_CHILD_TICKETS]);

    // Type 1 by the second time's month: December takes the last row, January the first.
    info.type = 1;
    info.figureC = 5;
    // The two months are the ends of the table, where an index that is off by one would show. The
    // January pass runs last, and its texts are the ones used by the figure C and type checks
    // after the loop.
    for (const auto& [time, month] : {std::pair<uint32_t, uint32_t>{DECEMBER, 12}, {JANUARY, 1}}) {
        info.secondTime = time;
        // Bound as a reference to an array of five, so the row length is part of the type. The
        // columns don't feed the description in order: 3 is its first parameter, 4, 2 and 1 are
        // nested inside text 88057 as the second, and 0 is the third.
        const uint32_t(&row)[5] = AtnMonthRow(month);
        const std::u16string bt = AtnTestId(row[3]), ct = AtnTestId(row[4]), q = AtnTestId(row[2]),
                             p = AtnTestId(row[1]), r = AtnTestId(row[0]);
        const std::u16string pair = TextEncode(88057, TEXT_PARAM_CODED1, ct.c_str(), TEXT_PARAM_CODED2,
                                               q.c_str(), TEXT_PARAM_CODED3, p.c_str(), TEXT_PARAM_END);
        texts = AtnTournamentDetailTexts(info, 2);
        EXPECT_EQ(std::u16string(TextEncode(400, TEXT_PARAM_CODED1, bt.c_str(), TEXT_PARAM_CODED2,
                                            pair.c_str(), TEXT_PARAM_CODED3, r.c_str(), TEXT_PARAM_END)),
                  texts.lines[ATN_DETAIL_CHILD_DESCRIPTION])
            << month;
    }
    EXPECT_EQ(39732u, AtnMonthRow(12)[0]);
    EXPECT_EQ(10696u, AtnMonthRow(12)[4]);
    // Months 13 and 0 are outside the calendar, yet a row must come back for both, so a caller can
    // index the result without checking the month first.
    EXPECT_EQ(10666u, AtnMonthRow(13)[3]);
    EXPECT_EQ(10666u, AtnMonthRow(0)[1]);
    EXPECT_EQ(std::u16string(TextEncode(63452, TEXT_PARAM_NUM1, 5, TEXT_PARAM_END)),
              texts.lines[ATN_DETAIL_CHILD_FIGURE_C]);
    EXPECT_EQ(std::u16string(TextEncode(61748, TEXT_PARAM_NUM1, 8, TEXT_PARAM_NUM2, 9, TEXT_PARAM_END)),
              texts.lines[ATN_DETAIL_CHILD_TYPE]);

    // Periods inside the wrap; unknown ones, unknown types and tickets have no line.
    const std::u16string format = ConstTournamentFormatText({2, 8, 9});
    const auto wrap = [](const std::u16string& inner) {
        return std::u16string(TextEncode(62465, TEXT_PARAM_CODED1, inner.c_str(), TEXT_PARAM_END));
    };
    const std::u16string five = AtnTestId(59879);
    // Periods 2 and 3 share text 73510 around the format and period 4 uses 73511 around the same
    // format. Period 5 has a fixed text, and period 6 is unknown, so its line must be wholly
    // empty, without even the outer wrap.
    const struct {
        uint32_t period;
        std::u16string text;
    } periods[] = {
        {2, wrap(TextEncode(73510, TEXT_PARAM_CODED1, format.c_str(), TEXT_PARAM_END))},
        {3, wrap(TextEncode(73510, TEXT_PARAM_CODED1, format.c_str(), TEXT_PARAM_END))},
        {4, wrap(TextEncode(73511, TEXT_PARAM_CODED1, format.c_str(), TEXT_PARAM_END))},
        {5, wrap(five)},
        {6, u""},
    };
    for (const auto& period : periods) {
        info.period = period.period;
        EXPECT_EQ(period.text, AtnTournamentDetailTexts(info, 2).lines[ATN_DETAIL_CHILD_PERIOD])
            << period.period;
    }
    info.period = 0;
    // Only the start of the line is compared here: find must return 0, meaning the line begins
    // with the first code unit of text 62465, the wrap. The inner text for period 0 is left
    // unchecked.
    EXPECT_EQ(0u, AtnTournamentDetailTexts(info, 2).lines[ATN_DETAIL_CHILD_PERIOD].find(
                      std::u16string(TextEncodeId(62465)).substr(0, 1)));
    // Type 7, ticket type 32 and the id for no text are set together, because each must empty its
    // own line independently of the others.
    info.type = 7;
    info.ticketType = 32;
    info.descriptionTextId = ATN_TEST_NO_TEXT;
    texts = AtnTournamentDetailTexts(info, 2);
    EXPECT_TRUE(texts.lines[ATN_DETAIL_CHILD_TYPE].empty());
    EXPECT_TRUE(texts.lines[ATN_DETAIL_CHILD_TICKETS].empty());
    EXPECT_TRUE(texts.lines[ATN_DETAIL_CHILD_DESCRIPTION].empty());

    // Status line by period.
    info.period = 5;
    // The status for periods 5 and 1 is a fixed text that takes no parameters. Period 3 builds the
    // match format into its text, so it depends on the same numbers as the period line above.
    EXPECT_EQ(AtnTestId(59860), AtnStatusText(info, 2));
    info.period = 1;
    EXPECT_EQ(AtnTestId(59858), AtnStatusText(info, 2));
    info.period = 3;
    EXPECT_EQ(std::u16string(TextEncode(73505, TEXT_PARAM_CODED1, format.c_str(), TEXT_PARAM_END)),
              AtnStatusText(info, 2));
}

// ---- On frames ----

struct AtnTestTourn {
    // The tests fill this struct by position, so the order of the fields matters: {4, 100, 2, 2,
    // 1, 3} is tournament 4 with start offset 100, two instances, period 2 and stage 1 of 3.
    uint32_t id;
    // This word decides the place in the tournament list: lower offsets come first, and equal ones
    // are ordered by id.
    uint32_t startOffset = 100;
    uint32_t instances = 3;
    // With the default stage 1 of 3, period 2 gives party list type 2, the one with an active and
    // a full category. Period 1 gives type 0 instead, a single flat list.
    uint32_t period = 2;
    uint32_t stage = 1;
    uint32_t stageCount = 3;
    uint32_t type = 0;
    uint32_t description = 400;
};

struct AtnTestRow {
    const char16_t* name;
    // The index of the opponent among the rows of the same Bracket call. 0xFFFF lies far past any
    // list built here, so such a row stays unpaired.
    uint32_t opponent = 0xFFFF;
    uint32_t active = 1;
    uint32_t result = 1;
};

// Drives the window from both ends: Mission feeds it server rows, while Requests and Announced
// read back what it sent to the server and broadcast to the interface. The remaining helpers look
// up child frames afresh on each call, so they keep working after a test replaces m_window.
class AtnTest : public MissionHudTesting::MissionHudFixture {
protected:
    void SetUp() override {
        MissionHudFixture::SetUp();
        // The interface maps the sort value to itself.
        PrefTesting::State().valueMapping = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
        // Sort value 0 is the paired view. Setting it here keeps a choice made by one test from
        // reaching the next, and it has to follow the mapping above, which covers the values 0 to
        // 4.
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
        AtnContextCreate();
        // Listening starts before any window exists, so the announcement made when a window opens
        // is recorded too.
        m_sink->Listen(UI_MSG_TOURNAMENT_WINDOW_CHANGED, 1);
    }
    // Takes things down in the reverse of SetUp: the window goes first, while the context it uses
    // still exists. The validity check is needed because the window can close itself when its
    // tournament vanishes.
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        // Must run after each test, since AtnContextCreate asserts when a context already exists
        // and the next SetUp would hit that.
        AtnContextDestroy();
        MissionHudFixture::TearDown();
    }
    // Sends row 369, whose words are read by position. The name text id is 300 plus the tournament
    // id, so tournament 7 is named by text 307, which the list test relies on.
    void Add(const AtnTestTourn& t) {
        Mission({369,
                 t.id,
                 2,
                 300 + t.id,
                 t.description,
                 0,
                 1000,
                 2000,
                 t.startOffset,
                 t.stage,
                 t.stageCount,
                 8,
                 t.period,
                 9,
                 t.instances,
                 0,
                 1,
                 0,
                 0,
                 t.type,
                 0,
                 0,
                 0,
                 1});
    }
    void Remove(uint32_t id) { Mission({370, id}); }
    void Own(uint32_t id, uint32_t instance) { Mission({373, id, instance, 1, uintptr_t(u"Team")}); }
    // The 376 rows come first, one for each party, and carry no tournament id. The closing 377 row
    // names the tournament and the slot they belong to, so it must come last and must be sent even
    // when there are no rows.
    void Bracket(uint32_t id, uint32_t slot, const std::vector<AtnTestRow>& rows) {
        for (const AtnTestRow& r : rows)
            Mission({376,
                     0,
                     uintptr_t(r.name),
                     uintptr_t(u""),
                     r.opponent,
                     r.active,
                     1,
                     2,
                     3,
                     4,
                     5,
                     6,
                     7,
                     8,
                     9,
                     10,
                     11,
                     12,
                     0,
                     0,
                     r.result});
        Mission({377, id, slot, 0});
    }
    // Param goes through to the window on creation and points at an agent id, or is null. The
    // zero-length tick lets work put off during creation finish before a test looks at the frames.
    // A former window must be destroyed beforehand, because m_window is overwritten.
    HFrame Window(void* param = nullptr) {
        m_window = Control(AtnMainProc, 0, {0, 0, 600, 700}, param);
        Tick(0);
        return m_window;
    }
    HFrame ListPage() const { return FrameGetChild(m_window, ATN_CHILD_LIST_PAGE); }
    HFrame List() const { return FrameGetChild(ListPage(), ATN_LIST_PAGE_CHILD_LIST); }
    HFrame ListItems() const { return CtlViewGetPage(FrameGetChild(List(), ATN_LIST_CHILD_VIEW)); }
    HFrame Parties() const { return FrameGetChild(m_window, ATN_CHILD_PARTIES); }
    // The items of this list are the categories, with codes 0, 1 or 2, and not the parties; the
    // party rows lie one level further down, where Rows_ reads them.
    HFrame PartyRows() const {
        return CtlViewGetPage(
            FrameGetChild(FrameGetChild(Parties(), ATN_PARTIES_CHILD_LIST), ATN_PARTY_LIST_CHILD_VIEW));
    }
    static std::vector<uint32_t> ItemOrderOf(HFrame list) {
        const HFrame page = CtlViewGetPage(FrameGetChild(list, ATN_LIST_CHILD_VIEW));
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        // The code serves as both input and output: each step passes the code just found as the
        // starting point and receives the next one in the same variable. The walk ends when no
        // item follows. For the tournament list the codes are the tournament ids.
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
    // The parties' rows of a category: {name, kind}.
    std::vector<std::pair<std::u16string, uint32_t>> Rows_(uint32_t category) const {
        std::vector<std::pair<std::u16string, uint32_t>> rows;
        // A category that doesn't exist gives an empty result, the same as one without rows, so a
        // test that loops over the rows should also check their number.
        const HFrame item = CtlFrameListGetItemFrameId(PartyRows(), category);
        if (!item)
            return rows;
        const HFrame list = FrameGetChild(item, ATN_CATEGORY_CHILD_ROWS);
        uint32_t code = 0;
        for (HFrame row = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); row;
             row = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
            TArray<char16_t> text;
            CtlTextGetDecodedText(FrameGetChild(row, 0), &text);
            // An empty array may have no buffer to point at, so its pointer is used only when
            // there are characters; otherwise the row counts as having an empty name.
            rows.push_back({text.Count() ? std::u16string(text.Ptr()) : u"", AtnPartyRowGetKind(row)});
        }
        return rows;
    }
    // The tests count on each call covering just the messages sent since the call before: {401} is
    // expected twice in a row after single requests, and an empty list in between.
    std::vector<uint32_t> Requests() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& sent : m_mission->Sent())
            if (sent.id == 150) {
                // The two words after the first four bytes of the record are the tournament and
                // the instance. They are copied out with memcpy, as the byte buffer need not be
                // aligned for uint32_t. Tournament 4 with instance 1 becomes 401, which is
                // unambiguous while instances stay below 100.
                uint32_t words[2];
                std::memcpy(words, sent.record.data() + 4, sizeof(words));
                ids.push_back(words[0] * 100 + words[1]);
            }
        return ids;
    }
    // Unlike Requests, this returns the whole history of the test: 1 for a window that opened and
    // 0 for one that closed, so one full life reads {1, 0}.
    std::vector<uint32_t> Announced() const {
        std::vector<uint32_t> values;
        for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
            if (heard.id == UI_MSG_TOURNAMENT_WINDOW_CHANGED)
                values.push_back(heard.words.at(0));
        return values;
    }

    HFrame m_window = 0;
};

TEST_F(AtnTest, ListKeepsStartOrderAndFramesOverRebuilds) {
    const HFrame list = Control(AtnTournamentListProc, 0, {0, 0, 400, 600});
    // No tournaments: emptied, the detail untouched.
    Send(list, ATN_LIST_MSG_REBUILD);
    EXPECT_TRUE(ItemOrderOf(list).empty());

    // The arrival order 5, 3, 9, 7 differs from the expected one. Start offsets 50, 100, 100 and
    // 300 put 7 first and 5 last, and the tie at 100 is settled by id, 3 before 9.
    Add({5, 300});
    Add({3, 100});
    Add({9, 100});
    Add({7, 50});
    Send(list, ATN_LIST_MSG_REBUILD);
    Tick(0);
    EXPECT_EQ((std::vector<uint32_t>{7, 3, 9, 5}), ItemOrderOf(list));
    // The first rebuild of an empty list selects its first item in start order; the detail shows it.
    EXPECT_EQ(7u, AtnTournamentListGetSelection(list));
    const HFrame detail = FrameGetChild(list, ATN_LIST_CHILD_DETAIL);
    EXPECT_EQ(7u, AtnTournamentDetailGetId(detail));
    const HFrame page = CtlViewGetPage(FrameGetChild(list, ATN_LIST_CHILD_VIEW));
    EXPECT_EQ(std::u16string(TextEncode(
                  61756, TEXT_PARAM_CODED1, AtnTestId(307).c_str(), TEXT_PARAM_CODED2,
                  std::u16string(ConstTimeFormatClock(
                                     TimeSeconds2001ToFileTime(
                                         MissionTournamentGetInfo(*MissionCliGetTournament(7)).startTime),
                                     false))
                      .c_str(),
                  TEXT_PARAM_END)),
              TextOf(FrameGetChild(CtlFrameListGetItemFrameId(page, 7), ATN_ITEM_CHILD_TEXT)));

    // Select 9, then 5 vanishes and 2 arrives: only 5's frame goes, the others stay, 9 stays selected.
    Send(FrameGetChild(list, ATN_LIST_CHILD_VIEW), 104, reinterpret_cast<void*>(uintptr_t(9)));
    // The handles are kept to compare after the rebuild. An equal handle means the item frame was
    // reused, while the order alone would look the same if all items had been destroyed and
    // created again.
    const HFrame kept3 = CtlFrameListGetItemFrameId(page, 3), kept9 = CtlFrameListGetItemFrameId(page, 9);
    Remove(5);
    Add({2, 100});
    Send(list, ATN_LIST_MSG_REBUILD);
    // Tournament 2 has the same start offset of 100 as 3 and 9 and goes before them by its lower
    // id, so a new item must be inserted in the middle and not appended.
    EXPECT_EQ((std::vector<uint32_t>{7, 2, 3, 9}), ItemOrderOf(list));
    EXPECT_EQ(kept3, CtlFrameListGetItemFrameId(page, 3));
    EXPECT_EQ(kept9, CtlFrameListGetItemFrameId(page, 9));
    EXPECT_EQ(9u, AtnTournamentListGetSelection(list));

    // The selected one vanishes: its item goes and the detail names nothing of it.
    Remove(9);
    Send(list, ATN_LIST_MSG_REBUILD);
    EXPECT_EQ((std::vector<uint32_t>{7, 2, 3}), ItemOrderOf(list));
    // Which tournament takes over the selection is left open; the checks require only that neither
    // the list nor the detail still refers to the removed 9.
    EXPECT_NE(9u, AtnTournamentListGetSelection(list));
    EXPECT_NE(9u, AtnTournamentDetailGetId(detail));

    // Own-instance markers follow the entrant records.
    Own(3, 2);
    // The markers have a message of their own, so an entrant record can be shown without a
    // rebuild. The marker child exists only on items with an own instance, which is why item 7 is
    // expected to have none.
    Send(list, ATN_LIST_MSG_MARKERS);
    EXPECT_NE(0u, FrameGetChild(CtlFrameListGetItemFrameId(page, 3), ATN_ITEM_CHILD_MARKER));
    EXPECT_EQ(0u, FrameGetChild(CtlFrameListGetItemFrameId(page, 7), ATN_ITEM_CHILD_MARKER));
    EXPECT_EQ(AtnTestId(65453),
              TextOf(FrameGetChild(CtlFrameListGetItemFrameId(page, 3), ATN_ITEM_CHILD_MARKER)));
    FrameDestroy(list);
}

TEST_F(AtnTest, WindowPagesInstancesTimerAndRequests) {
    Add({4, 100, 3});
    Add({6, 200, 2});
    Own(6, 2);
    // Title: the agent's name needs a valid agent; otherwise the window's own.
    const uint32_t noAgent = 12345;
    // The parameter is a pointer to the agent id, so the variable has to live at least until the
    // window is created. The cast is needed because the parameter is a plain void pointer.
    Window(const_cast<uint32_t*>(&noAgent));
    EXPECT_EQ((std::vector<uint32_t>{1}), Announced());
    EXPECT_EQ(ATN_PAGE_LIST, AtnMainGetState(m_window).pageMode);
    EXPECT_TRUE(FrameIsShown(ListPage()));
    EXPECT_FALSE(FrameIsShown(Parties()));
    uint32_t open = 0;
    // An open window answers the broadcast by writing 1 through the result pointer. The variable
    // starts at 0, so an unanswered query would fail the check.
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_QUERY, nullptr, &open);
    EXPECT_EQ(1u, open);
    EXPECT_EQ((std::vector<uint32_t>{4, 6}), ItemOrderOf(List()));
    EXPECT_TRUE(Requests().empty());

    // Opening from the list: no remembered instance, no own one: instance 1; asked for at once.
    const HFrame openButton = FrameGetChild(ListPage(), ATN_LIST_PAGE_CHILD_OPEN);
    EXPECT_TRUE(FrameIsEnabled(openButton));
    CtlBtnClick(openButton);
    Tick(0);
    AtnMainState state = AtnMainGetState(m_window);
    EXPECT_EQ(ATN_PAGE_PARTIES, state.pageMode);
    EXPECT_EQ(4u, state.tournId);
    EXPECT_EQ(1u, state.instanceId);
    EXPECT_EQ((std::vector<uint32_t>{401}), Requests());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK)));
    // The context remembers the instance by tournament id used as index, so id 4 needs at least
    // five entries. The assertion comes first because the lines after it index the array.
    ASSERT_GE(AtnContextGet()->instances.Count(), 5u);
    EXPECT_EQ(1u, AtnContextGet()->instances[4]);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(0u, AtnContextGet()->instances[i]);

    // The timer asks again every five seconds; the mission client holds back what comes too soon.
    TimeContextAdvance(5000);
    Tick(5.0f);
    EXPECT_EQ((std::vector<uint32_t>{401}), Requests());
    // Another tournament's bracket changes nothing; this one's re-arms the timer.
    const uint32_t other[2] = {6, 1};
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_BRACKET_CHANGED, const_cast<uint32_t*>(other), nullptr);
    TimeContextAdvance(4000);
    Tick(4.0f);
    EXPECT_TRUE(Requests().empty());
    const uint32_t same[2] = {4, 1};
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_BRACKET_CHANGED, const_cast<uint32_t*>(same), nullptr);
    // By now 4 + 1.5 = 5.5 seconds have passed since the last request, more than the interval, so
    // the silence shows that the bracket change restarted the timer. Another 3.6 seconds make 5.1
    // since that change, and the request goes out.
    TimeContextAdvance(1500);
    Tick(1.5f);
    EXPECT_TRUE(Requests().empty());  // the timer started again at the bracket change
    TimeContextAdvance(3600);
    Tick(3.6f);
    EXPECT_EQ((std::vector<uint32_t>{401}), Requests());

    // Choosing instance 2 in the drop list, then back to the list and reopening: 2 is remembered
    // (it is below the instance count, 3).
    Send(Parties(), FRAME_MSG_NOTIFY, nullptr);  // stray notifications do nothing
    // The drop list counts from 0 and instances from 1, so value 1 selects instance 2, and the
    // list's own selection is then expected to be 1.
    FrameNotify(FrameGetChild(Parties(), ATN_PARTIES_CHILD_INSTANCES), CTL_DROPLIST_NOTIFY_CHANGED,
                reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(2u, AtnMainGetState(m_window).instanceId);
    EXPECT_EQ(1u, CtlDropListGetSelection(FrameGetChild(Parties(), ATN_PARTIES_CHILD_INSTANCES)));
    CtlBtnClick(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK));
    EXPECT_EQ(ATN_PAGE_LIST, AtnMainGetState(m_window).pageMode);
    CtlBtnClick(openButton);
    EXPECT_EQ(2u, AtnMainGetState(m_window).instanceId);

    // A remembered instance past the count falls back to the own instance (2 of tournament 6).
    AtnContextGet()->instances.SetCount(7);
    // Instance 5 is past the two instances of tournament 6, so the remembered value can't be used
    // and the entrant record sent at the start supplies instance 2.
    AtnContextGet()->instances[6] = 5;
    const uint32_t six = 6;
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&six));
    state = AtnMainGetState(m_window);
    EXPECT_EQ(6u, state.tournId);
    EXPECT_EQ(2u, state.instanceId);
    // Message 86 hides the back button.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK)));

    // Far ids grow the context with zeros only; a reset empties it; it outlives the window.
    Add({200, 10, 1});
    const uint32_t far = 200;
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&far));
    // Index 200 needs 201 entries. The loop below starts at 7 because entries up to 6 were already
    // there, and checks that the gap was filled with zeros, which stand for no remembered
    // instance.
    ASSERT_EQ(201u, AtnContextGet()->instances.Count());
    for (uint32_t i = 7; i < 200; ++i)
        ASSERT_EQ(0u, AtnContextGet()->instances[i]) << i;
    EXPECT_EQ(1u, AtnContextGet()->instances[200]);
    FrameDestroy(m_window);
    m_window = 0;
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), Announced());
    // Read after the window is gone: the choice of instance 2 for tournament 4 belongs to the
    // context, so a later window can still use it.
    EXPECT_EQ(2u, AtnContextGet()->instances[4]);
    AtnContextReset();
    EXPECT_EQ(0u, AtnContextGet()->instances.Count());
    // The context still exists after a reset, which just empties it, so creating a second one must
    // assert.
    EXPECT_ASSERT(AtnContextCreate(), "!s_context");
}

TEST_F(AtnTest, VanishedTournamentsGoBackOrClose) {
    Add({4});
    Add({5});
    Window();
    // An id the client lacks shows the list.
    const uint32_t missing = 77;
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&missing));
    EXPECT_EQ(ATN_PAGE_LIST, AtnMainGetState(m_window).pageMode);

    // Reached from the list (back button shown): the tournament goes, the list comes back.
    Send(ListPage(), FRAME_MSG_NOTIFY, nullptr);
    // Notification 8 from the list page carries a tournament id and opens that tournament as the
    // open button does, so the back button is shown and there is a list to return to.
    FrameNotify(ListPage(), 8, reinterpret_cast<void*>(uintptr_t(4)), nullptr);
    EXPECT_EQ(ATN_PAGE_PARTIES, AtnMainGetState(m_window).pageMode);
    Remove(4);
    Tick(0);
    EXPECT_EQ(ATN_PAGE_LIST, AtnMainGetState(m_window).pageMode);
    EXPECT_EQ((std::vector<uint32_t>{5}), ItemOrderOf(List()));

    // Opened directly (no back button): the window closes, announcing it once.
    const uint32_t five = 5;
    // Unlike the notification above, this message leaves no way back, and that decides what
    // happens when the tournament is removed: the window closes instead of showing the list.
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&five));
    Remove(5);
    Tick(0);
    EXPECT_FALSE(FrameIsValid(m_window));
    m_window = 0;
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), Announced());
}

TEST_F(AtnTest, PartiesPairedFlatCategoriesAndSortMenu) {
    // Under way (type 2): active parties paired in category 1, everyone in category 2 dimmed.
    Add({4, 100, 2, 2, 1, 3});
    // A and B name each other, as do D and E, and G and H. C is inactive and missing from category
    // 1, and F names D, who has paired with E. The expected rows are therefore A, B, D, E, G, H
    // and then F: bands A, B, A again, and one unpaired.
    Bracket(4, 1,
            {{u"A", 1}, {u"B", 0}, {u"C", 0xFFFF, 0}, {u"D", 4}, {u"E", 3}, {u"F", 3}, {u"G", 7}, {u"H", 6}});
    Window();
    const uint32_t four = 4;
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&four));
    Tick(0);
    using Rows = std::vector<std::pair<std::u16string, uint32_t>>;
    const Rows active = Rows_(1);
    ASSERT_EQ(7u, active.size());
    const std::vector<uint32_t> kinds = {0, 1, 2, 3, 0, 1, 4};
    for (uint32_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], active[i].second) << i;
    // The full category keeps the inactive C, so it has eight rows against seven, and its rows are
    // unpaired whatever the sort setting.
    EXPECT_EQ(8u, Rows_(2).size());
    for (const auto& row : Rows_(2))
        EXPECT_EQ(4u, row.second);
    const HFrame status = FrameGetChild(Parties(), ATN_PARTIES_CHILD_STATUS);
    EXPECT_EQ(AtnStatusText(MissionTournamentGetInfo(*MissionCliGetTournament(4)), 2), TextOf(status));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_SORT)));

    // The sort menu offers flat and paired; flat lists category 1 unpaired.
    const HFrame menu = FrameGetChild(Parties(), ATN_PARTIES_CHILD_SORT);
    // The chosen value is written to the preference as it is, and the tick that follows lets the
    // party list rebuild before its rows are read.
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Tick(0);
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    for (const auto& row : Rows_(1))
        EXPECT_EQ(4u, row.second);
    // A stored value other than 0 or 1 lists flat too, with the empty tooltip.
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    Tick(0);
    // The count is checked before the loop, because a loop over an empty list would pass without
    // testing anything.
    EXPECT_EQ(7u, Rows_(1).size());
    for (const auto& row : Rows_(1))
        EXPECT_EQ(4u, row.second);
    HFrame button = 0;
    Send(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    EXPECT_TRUE(button && FrameHasTooltip(button));

    // Collapsing category 2 is kept in flag preference 1 and survives a new window.
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    Tick(0);
    const HFrame all = CtlFrameListGetItemFrameId(PartyRows(), 2);
    // Notification 7 is the header's request to fold or unfold its category. The rows frame is
    // then hidden but not destroyed, so it can still be looked up afterwards.
    FrameNotify(FrameGetChild(all, ATN_CATEGORY_CHILD_HEADER), 7, nullptr, nullptr);
    EXPECT_TRUE(PrefGetFlag(1));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(all, ATN_CATEGORY_CHILD_ROWS)));
    FrameDestroy(m_window);
    Window();
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&four));
    Tick(0);
    EXPECT_FALSE(
        FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(PartyRows(), 2), ATN_CATEGORY_CHILD_ROWS)));
    // Category 1 must still be open in the new window: the stored flag belongs to category 2
    // alone.
    EXPECT_TRUE(
        FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(PartyRows(), 1), ATN_CATEGORY_CHILD_ROWS)));
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
}

TEST_F(AtnTest, QualifyingAndEmptyInstances) {
    // Qualifying (period 1): one flat category without a header, no sort menu, no columns 1-4.
    Add({4, 100, 2, 1});
    // A and B name each other on purpose. Both rows must still come out as kind 4, which shows
    // that qualifying lists ignore pairings.
    Bracket(4, 1, {{u"A", 1}, {u"B", 0}});
    Window();
    const uint32_t four = 4;
    Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&four));
    Tick(0);
    const std::vector<std::pair<std::u16string, uint32_t>> rows = Rows_(0);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(4u, rows[0].second);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_SORT)));
    const HFrame category = CtlFrameListGetItemFrameId(PartyRows(), 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category, ATN_CATEGORY_CHILD_HEADER)));
    uint32_t code = 0;
    const HFrame row = CtlFrameListGetRelativeItem(FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS),
                                                   CTL_FRAMELIST_FIRST, 0, &code);
    // Column 0, the name, is left out of the loop because it stays in use while the other four are
    // hidden.
    for (uint32_t column = 1; column <= 4; ++column)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(row, column))) << column;

    // An instance without parties shows the text view instead.
    FrameNotify(FrameGetChild(Parties(), ATN_PARTIES_CHILD_INSTANCES), CTL_DROPLIST_NOTIFY_CHANGED,
                reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    // Value 1 in the drop list is instance 2, and only instance 1 was given a bracket, so the list
    // has nothing to show there.
    Tick(0);
    const HFrame list = FrameGetChild(Parties(), ATN_PARTIES_CHILD_LIST);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(list, ATN_PARTY_LIST_CHILD_VIEW)));
    const HFrame empty = FrameGetChild(list, ATN_PARTY_LIST_CHILD_EMPTY);
    EXPECT_TRUE(FrameIsShown(empty));
    EXPECT_EQ(AtnTestId(61758), TextOf(CtlViewGetPage(empty)));
}

}  // namespace

namespace {

// Server words the window must take without an assertion: tournaments vanishing under the list's
// selection and under the shown parties page, id 0, unknown types, periods and ticket types,
// opponents past the parties, results 0 and 14, scores of 1000 and more; the player's clicks meanwhile.
TEST_F(AtnTest, SoakOfServerWordsNeverAsserts) {
    // A fixed seed makes the run repeat the same sequence, so a step that fails can be reached
    // again.
    uint32_t seed = 134;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The upper half of the state is used, since the low bits of such a generator repeat after
        // short cycles. The result is below n and also below 65536, however large n is. n must not
        // be 0.
        return (seed >> 16) % n;
    };
    Window();
    for (uint32_t step = 0; step < 400; ++step) {
        // The window may have closed itself in an earlier step when its tournament vanished, so a
        // new one is opened and the soak goes on.
        if (!m_window || !FrameIsValid(m_window))
            Window();
        // Six ids, 0 included, are few enough that additions, removals, brackets and clicks keep
        // hitting the same tournaments, which is what brings out the clashes between them.
        const uint32_t id = next(6);
        switch (next(9)) {
            case 0:
            case 1:
                // The words stand in the same order as in Add. Stage and stage count are drawn
                // separately from 0 to 4, so the stage can exceed the count; the period runs from
                // 0 to 7, past the known ones, and the instance count can be 0.
                Mission({369,
                         id,
                         next(4),
                         300,
                         next(2) ? 400 : ATN_TEST_NO_TEXT,
                         next(100),
                         next(0xFFFFFFFF),
                         next(0xFFFFFFFF),
                         next(100000),
                         next(5),
                         next(5),
                         next(20),
                         next(8),
                         next(20),
                         next(5),
                         next(3),
                         next(4),
                         next(40),
                         0,
                         next(4),
                         0,
                         0,
                         0,
                         1 + next(3)});
                break;
            case 2:
                // Only a tournament the client holds is removed, so the random walk doesn't send
                // removals for unknown ids.
                if (MissionCliGetTournament(id))
                    Remove(id);
                break;
            case 3: {
                const uint32_t count = next(6);
                for (uint32_t i = 0; i < count; ++i) {
                    // At most five parties are sent while opponents run from 0 to 9, so indexes
                    // past the end, parties naming themselves and one-sided choices all occur. One
                    // draw in four gives 0xFFFF instead.
                    const uint32_t opponent = next(4) ? next(10) : 0xFFFF;
                    Mission({376,
                             0,
                             uintptr_t(u"Party"),
                             uintptr_t(next(2) ? u"TAG" : u""),
                             opponent,
                             next(2),
                             next(9),
                             next(9),
                             next(9),
                             next(9),
                             next(4000000),
                             next(9),
                             next(9),
                             next(9),
                             next(9),
                             next(9),
                             next(0xFFFFFFFF),
                             next(9),
                             next(3000),
                             next(9),
                             next(15)});
                }
                // Sent even when the count is 0, which leaves an instance without parties. The id
                // may also belong to a tournament that was removed or not yet added.
                Mission({377, id, next(5), 0});
                break;
            }
            case 4: {
                // The raw generator state is used as an id first, and it will hardly be one of 0
                // to 5, so the path for unknown tournaments runs just before a request that may
                // succeed.
                Send(m_window, ATN_MSG_SHOW_TOURNAMENT, &seed);
                const uint32_t shown = id;
                Send(m_window, ATN_MSG_SHOW_TOURNAMENT, const_cast<uint32_t*>(&shown));
                break;
            }
            case 5:
                if (FrameIsShown(ListPage()))
                    FrameNotify(ListPage(), 8, reinterpret_cast<void*>(uintptr_t(id)), nullptr);
                else
                    FrameNotify(Parties(), 9 + next(2), reinterpret_cast<void*>(uintptr_t(next(5))), nullptr);
                break;
            case 6:
                if (FrameIsShown(ListPage()) && !ItemOrderOf(List()).empty()) {
                    const std::vector<uint32_t> items = ItemOrderOf(List());
                    // The selection is drawn from the items now in the list. The check for an
                    // empty list above also keeps next from being called with 0, which would
                    // divide by zero.
                    Send(FrameGetChild(List(), ATN_LIST_CHILD_VIEW), 104,
                         reinterpret_cast<void*>(uintptr_t(items[next(uint32_t(items.size()))])));
                } else if (FrameIsShown(Parties())) {
                    CtlBtnClick(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK));
                }
                break;
            case 7:
                Own(id, next(4));
                break;
            default:
                // Both clocks advance by the same 2.5 seconds, so two of these steps without a
                // restart in between reach the five-second request timer.
                TimeContextAdvance(2500);
                Tick(2.5f);
                break;
        }
        // Each step ends with a tick so that rebuilds and closing caused by it happen before the
        // next step checks whether the window is still valid.
        Tick(0);
    }
    if (m_window && FrameIsValid(m_window)) {
        FrameDestroy(m_window);
        m_window = 0;
    }
    const std::vector<uint32_t> announced = Announced();
    ASSERT_FALSE(announced.empty());
    // Openings and closings must alternate, starting with 1: a closing announced twice, or a
    // window replaced without one, would shift the later entries and fail here.
    for (size_t i = 0; i < announced.size(); ++i)
        EXPECT_EQ(i % 2 ? 0u : 1u, announced[i]) << i;  // each window opened and closed once
}

}  // namespace
