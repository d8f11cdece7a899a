// The guild window's rules: failure texts by type and code, the roster's member order and
// headers, the member menus by rank, the alliance page's buttons, the guest invitation's time.
#include "Game/Ui/Game/Guild/GuildRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The type and the code decide together: 17 reads 642 for TRANSACTION_ACCEPT_INVITE but 1835 for
// TRANSACTION_JOIN. A pair without its own text falls back, so TRANSACTION_PROMOTE with 11 gets
// the shared text for that code and with 3 the general one. Code 25 has a text for two other
// types, yet TRANSACTION_LEAVE_ALLIANCE still gets the general text.
TEST(GuildRulesTest, FailureTextsFollowTheTypesTableThenCode11ThenTheGeneralText) {
    struct Case {
        uint32_t type, code, text;
    };
    const Case cases[] = {
        {TRANSACTION_DEMOTE, 29, 621},
        {TRANSACTION_DISBAND, 10, 1852},
        {TRANSACTION_DISBAND, 77, 641},  // every other code of a disband
        {TRANSACTION_ACCEPT_INVITE, 17, 642},
        {TRANSACTION_JOIN, 17, 1835},
        {TRANSACTION_INVITE_GUILD, 25, 632},
        {TRANSACTION_INVITE_MEMBER, 21, 630},
        {TRANSACTION_KICK, 19, 643},
        {TRANSACTION_EXPEL_GUILD, 13, 28239},
        {TRANSACTION_LEAVE, 20, 28241},
        {TRANSACTION_CANCEL_MEMBER_INVITE, 25, 27929},
        {TRANSACTION_PROMOTE, 11, GUILD_TEXT_FAILURE_11},
        {TRANSACTION_PROMOTE, 3, GUILD_TEXT_FAILURE},
        {TRANSACTION_LEAVE_ALLIANCE, 25, GUILD_TEXT_FAILURE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, GuildTransactionErrorText(c.type, c.code)) << c.type << "/" << c.code;
    EXPECT_EQ(1845u, GuildTransactionSuccessText(TRANSACTION_JOIN));
    EXPECT_EQ(27939u, GuildTransactionSuccessText(TRANSACTION_CANCEL_MEMBER_INVITE));
    EXPECT_EQ(27533u, GuildTransactionNameText(TRANSACTION_CANCEL_MEMBER_INVITE));
}

// Al and Bea carry different non-zero presences, 2 and 1, and still sort by name, so the presence
// value gives no precedence among online members.
TEST(GuildRulesTest, MembersSortOnlineByNameThenOfflineByCoarseElapsedTime) {
    const uint32_t now = 10'000'000;
    // Stamped now: the elapsed time is the server's minutes alone.
    const GuildMemberOrderKey bea = {u"Bea", 1, 0, now}, al = {u"Al", 2, 0, now};
    // The names run against the times on purpose: Zed at 59 minutes must precede Amy at 120. Ann
    // and Bob share 180 minutes, so their names decide.
    const GuildMemberOrderKey min59 = {u"Zed", 0, 59, now}, h2 = {u"Amy", 0, 120, now};
    const GuildMemberOrderKey h3 = {u"Bob", 0, 180, now}, h3b = {u"Ann", 0, 180, now};
    // Offline with 0 minutes means no known time, not the shortest one, so Aaron goes last despite
    // the name.
    const GuildMemberOrderKey never = {u"Aaron", 0, 0, now};
    const std::vector<GuildMemberOrderKey> order = {al, bea, min59, h2, h3b, h3, never};
    // Comparing both directions of each pair, and each key with itself, checks a strict order: for
    // i == j the answer must be false, or a sort using it would be undefined.
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(i > j, GuildMemberGoesAfter(order[i], order[j], now)) << i << " " << j;
    // The tick's age counts too: 30 minutes given plus 40 minutes since the stamp is an hour.
    const GuildMemberOrderKey aged = {u"Cy", 0, 30, now - 40 * 60'000};
    // The stamp lies 2,400,000 ms back, which is 40 minutes; 30 + 40 = 70 minutes moves the unit
    // from minutes to hours, and so places the key after the one at 59 minutes.
    EXPECT_EQ(TIME_UNIT_HOURS, GuildMemberElapsed(aged.minutesOffline, aged.stamp, now).unit);
    EXPECT_TRUE(GuildMemberGoesAfter(aged, min59, now));
}

TEST(GuildRulesTest, AHugeOfflineTimeSaturatesInsteadOfWrapping) {
    // UINT32_MAX minutes times 60 does not fit 32 bits and would wrap to 4294967236, so the exact
    // maximum shows the clamp.
    EXPECT_EQ(UINT32_MAX, GuildMemberElapsedSeconds(UINT32_MAX, 0, 0));
    EXPECT_EQ(TIME_UNIT_YEARS, GuildMemberElapsed(UINT32_MAX, 0, 0).unit);
    // An invitation lasts 480 minutes; subtracting this age unsigned would wrap to 481 minutes
    // left, where an expired invitation must give 0.
    EXPECT_EQ(0u, GuildGuestMinutesLeft(UINT32_MAX, 0, 0));
}

// With numbers, the text is a format that takes the title and then the counts, as 35880 with 36699
// and 1 of 3. Without them the text is the title itself and count is 0. The invited, rank 1, show
// their total alone, here 1 with no online number.
TEST(GuildRulesTest, CategoryHeadersCountFromOneMemberAndAllianceHeadersFromTwo) {
    struct Case {
        uint32_t rank, online, total;
        GuildHeaderText want;
    };
    const Case cases[] = {
        {5, 1, 1, {36697, 36697, 0, {0, 0}}}, {4, 1, 3, {35880, 36699, 2, {1, 3}}},
        {3, 0, 0, {36696, 36696, 0, {0, 0}}}, {2, 0, 2, {35880, 36692, 2, {0, 2}}},
        {1, 0, 1, {33692, 35881, 1, {1, 0}}},
    };
    for (const Case& c : cases) {
        const GuildHeaderText got = GuildMemberHeader(c.rank, c.online, c.total);
        EXPECT_EQ(c.want.textId, got.textId) << c.rank;
        EXPECT_EQ(c.want.title, got.title) << c.rank;
        EXPECT_EQ(c.want.count, got.count) << c.rank;
        EXPECT_EQ(c.want.numbers[0], got.numbers[0]) << c.rank;
        // Numbers past the count are compared too, so an unused one has to be 0.
        EXPECT_EQ(c.want.numbers[1], got.numbers[1]) << c.rank;
    }
    // A lone guild gets the bare title 505; from two on the header switches to 33692 and carries
    // the number.
    EXPECT_EQ(505u, GuildAllianceHeader(2, 1).textId);
    EXPECT_EQ(33692u, GuildAllianceHeader(2, 2).textId);
    EXPECT_EQ(2u, GuildAllianceHeader(2, 2).numbers[0]);
    // The ranks stand in display order and the index is the expected position: the invited (1)
    // come before the guests (2), and rank 0 comes last.
    const uint32_t order[] = {5, 4, 3, 1, 2, 0};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(i, GuildCategoryOrder(order[i]));
}

// Turns a menu into rows of {section, code, text id, enabled} that compare and print as a whole.
// Just the first n entries are read, since the rest of the array is not initialized.
std::vector<std::vector<uint32_t>> Menu(const GuildMenuInput& in) {
    GuildMenuEntry entries[GUILD_MENU_ENTRIES_MAX];
    const uint32_t n = GuildMemberMenu(in, entries);
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i < n; ++i)
        out.push_back({entries[i].section, entries[i].code, entries[i].textId, entries[i].enabled});
    return out;
}

// The inputs are: own row, the player's rank, the member's rank, online, leading an alliance, and
// the number of full members.
TEST(GuildRulesTest, MemberMenusFollowThePlayersAndTheMembersRanks) {
    using M = std::vector<std::vector<uint32_t>>;
    // Own rows: the leader alone may disband; with a second full member or a led alliance not.
    EXPECT_EQ((M{{3, 3, 567, 1}}), Menu({true, 5, 5, true, false, 1}));
    // A disband that is not allowed stays in the menu, disabled, and its text gives the reason:
    // 641 for other members, 1852 for the alliance.
    EXPECT_EQ((M{{3, 3, 641, 0}}), Menu({true, 5, 5, true, false, 2}));
    EXPECT_EQ((M{{3, 3, 1852, 0}}), Menu({true, 5, 5, true, true, 1}));
    EXPECT_EQ((M{{3, 15, 564, 1}}), Menu({true, 4, 4, true, false, 3}));
    EXPECT_EQ((M{}), Menu({true, 2, 2, true, false, 3}));
    // Others.
    EXPECT_EQ((M{{0, 19, 443, 1}}), Menu({false, 3, 4, true, false, 3}));
    EXPECT_EQ((M{{0, 19, 443, 1}, {1, 18, 548, 1}}), Menu({false, 4, 1, true, false, 3}));
    // An offline member loses the chat entry 19, but the entries that depend on rank stay.
    EXPECT_EQ((M{{2, 16, 568, 1}, {2, 13, 562, 1}}), Menu({false, 4, 3, false, false, 3}));
    EXPECT_EQ((M{{2, 11, 563, 1}}), Menu({false, 4, 2, false, false, 3}));
    // An officer has no power over a fellow officer, and with chat gone too the menu is empty.
    EXPECT_EQ((M{}), Menu({false, 4, 4, false, false, 3}));
    EXPECT_EQ((M{{0, 19, 443, 1}, {2, 13, 562, 1}, {2, 2, 561, 1}, {2, 1, 560, 1}}),
              Menu({false, 5, 4, true, false, 3}));
    // Starting from true shows that the call itself writes false for a text without a name.
    bool named = true;
    EXPECT_EQ(640u, GuildMenuConfirmText(TRANSACTION_DISBAND, &named));
    EXPECT_FALSE(named);
    EXPECT_EQ(616u, GuildMenuConfirmText(TRANSACTION_CANCEL_MEMBER_INVITE, &named));
    EXPECT_TRUE(named);
    EXPECT_EQ(GUILD_TEXT_NONE, GuildMenuConfirmText(GUILD_MENU_CHAT, &named));
}

// The state's fields are, in order: own guild leads, selected guild, whether it is the own one,
// its kind (3 leader, 2 member, 1 invited), its status, the player's rank, pending, in the own
// hall, travel possible.
TEST(GuildRulesTest, AllianceButtonsFollowTheirTruthTable) {
    constexpr uint32_t OWN = 7, OTHER = 8;
    struct Case {
        const char* what;
        GuildAllianceState s;
        // travel, expel, leave, hall, withdraw: shown and enabled as "SE" pairs
        const char* want;
    };
    const Case cases[] = {
        {"nothing selected", {true, 0, false, 0, 0, 5, false, false, true}, "S- S- -- -- --"},
        {"leader picks a member", {true, OTHER, false, 2, 40, 5, false, false, true}, "SE SE -- -- --"},
        {"a hall below 40", {true, OTHER, false, 2, 39, 5, false, false, true}, "S- SE -- -- --"},
        {"leader picks an invited guild",
         {true, OTHER, false, 1, 40, 5, false, false, true},
         "S- -- -- -- SE"},
        {"pending", {true, OTHER, false, 2, 40, 5, true, false, true}, "S- S- -- -- --"},
        {"own guild leads", {true, OWN, true, 3, 40, 5, false, false, true}, "SE -- S- -- --"},
        {"own member guild", {false, OWN, true, 2, 40, 5, false, false, true}, "SE -- SE -- --"},
        {"own guild, officer", {false, OWN, true, 2, 40, 4, false, false, true}, "SE -- -- -- --"},
        {"own guild in its hall", {false, OWN, true, 2, 40, 5, false, true, true}, "-- -- SE SE --"},
        {"member picks another", {false, OTHER, false, 2, 40, 3, false, true, true}, "SE -- -- -- --"},
        {"no travel here", {false, OTHER, false, 2, 40, 3, false, false, false}, "-- -- -- -- --"},
    };
    for (const Case& c : cases) {
        GuildButtonState b[GUILD_ALLIANCE_BTNS];
        GuildAllianceButtons(c.s, b);
        std::string got;
        for (uint32_t i = 0; i < GUILD_ALLIANCE_BTNS; ++i) {
            // A hidden button must also be disabled: one left enabled would read "-E" and fail
            // against "--".
            got += b[i].shown ? "S" : "-";
            got += b[i].enabled ? "E" : "-";
            if (i + 1 < GUILD_ALLIANCE_BTNS)
                got += " ";
        }
        EXPECT_EQ(c.want, got) << c.what;
    }
}

// Whole hours round up, so 480 - 370 = 110 minutes reads 2 hours, while 480 - 451 = 29 reads as
// minutes under text 520.
TEST(GuildRulesTest, GuestInvitationsShowHoursRoundedUpThenMinutes) {
    struct Case {
        uint32_t age, elapsedMs;
        GuildGuestTime want;
    };
    const Case cases[] = {
        {370, 0, {519, 2}},            // 6 h 10 min old: 110 minutes left
        {451, 0, {520, 29}},           // 7 h 31 min
        {480, 0, {520, 0}},            // 8 h
        {300, 60 * 60'000, {519, 2}},  // the tick's age counts: 300 + 60 leaves 120
        {0, 0, {519, 8}},
    };
    for (const Case& c : cases) {
        // The stamp is 1000 instead of 0, so the result must come from the difference of the ticks
        // and not from the current tick alone.
        const GuildGuestTime got = GuildGuestTimeText(GuildGuestMinutesLeft(c.age, 1000, 1000 + c.elapsedMs));
        EXPECT_EQ(c.want.textId, got.textId) << c.age;
        EXPECT_EQ(c.want.value, got.value) << c.age;
    }
    EXPECT_EQ(1000u, GuildInviteGetDef(0)->price);
    EXPECT_EQ(28233u, GuildInviteGetDef(2)->shortText);
    // Three kinds exist, 0 to 2; an index past them gives null, which a caller has to check.
    EXPECT_EQ(nullptr, GuildInviteGetDef(3));
}

}  // namespace
