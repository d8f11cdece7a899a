// The district selector: the compact list's entries as a table, and the selector against a
// loopback login server that answers the counts request, with a fake clock.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcTrans.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Tests/DistrictCountsPeer.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The game server's map information record, as the mission client takes it.
bool MissionCliRecvMapInfo(const void* record, void* param);
namespace {

// Turns a packed entry word into territory/language/kind/number, so that a failed comparison can
// be read: "2/0/3/1" is territory 2, language 0, kind 3, number 1. The "more" word is tested
// first, as it stands for an action and not a district. The territory prints signed, hence entries
// such as "-2/0/0/0".
std::string Name(uint32_t word) {
    if (word == UI_DISTRICT_ITEM_MORE)
        return "more";
    return std::to_string(UiDistrictItemTerritory(word)) + "/" +
           std::to_string(UiDistrictItemLanguage(word)) + "/" + std::to_string(UiDistrictItemKind(word)) +
           "/" + std::to_string(UiDistrictItemNumber(word));
}

// Joins the names with single spaces and keeps their order, so comparing the result checks the
// order and the number of entries as well as their content. An empty array gives an empty string.
std::string Names(const TArray<uint32_t>& words) {
    std::string out;
    for (uint32_t w : words)
        out += (out.empty() ? "" : " ") + Name(w);
    return out;
}

// District counts indexed by language. A short initialiser leaves the rest at 0: {{0, 0, 0, 2}}
// gives language 3 two districts and the other languages none.
struct Counts {
    uint32_t perLanguage[18];
};
// The count callback handed to the item source; context must point to a Counts that outlives the
// build. The modulo keeps the index inside the 18 slots whatever language is asked for.
uint32_t CountOf(void* context, uint32_t language) {
    return static_cast<const Counts*>(context)->perLanguage[language % 18];
}

constexpr UiDistrict NONE = UI_DISTRICT_NONE;

TEST(UiDistrictItemsTest, EntriesFollowTheCountsTheAccountAndTheLastVisit) {
    // One case: the inputs of the list builder and the whole list expected from them. Districts
    // are written with territory, language and number as their last three values, and the entries
    // carry just those three and a kind.
    struct Row {
        const char* what;
        UiDistrict current;
        UiDistrict shown;
        // 0 is a list built before counts are there, 1 one built with counts held. With 1, a count
        // of 0 is still a real answer, and one district is listed all the same.
        uint32_t status;
        Counts counts;
        uint32_t account;
        uint32_t uiLanguage;
        bool internationalMap;
        uint32_t lastLanguage, lastTerritory;
        const char* items;
    };
    // In the second row language 3 has a count of 2, which gives numbers 1 and 2. Current 5 and
    // shown 4 lie above that count and are added after them in that order. Then come language 0,
    // the interface's language 4, the international entry -2 and "more".
    const Row rows[] = {
        {"no counts yet: one district, then the international entry",
         {7, 2, 0, 1},
         NONE,
         0,
         {},
         2,
         0,
         false,
         0,
         0,
         "2/0/0/0 2/0/3/1 -2/0/0/0 more"},
        {"counted: current and shown numbers above the count, the interface's language",
         {7, 2, 3, 5},
         {7, 2, 3, 4},
         1,
         {{0, 0, 0, 2}},
         2,
         4,
         false,
         0,
         0,
         "2/3/0/0 2/3/3/1 2/3/3/2 2/3/3/5 2/3/3/4 2/0/0/0 2/4/0/0 -2/0/0/0 more"},
        {"a count of 0 still lists one; the shown district elsewhere",
         {7, 2, 0, 1},
         {7, 0, 0, 0},
         1,
         {},
         0,
         0,
         false,
         0,
         0,
         "2/0/0/0 2/0/3/1 0/0/0/0 -2/0/0/0 more"},
        {"international: the last visit kept",
         {7, -2, 0, 1},
         NONE,
         1,
         {{1}},
         0,
         3,
         false,
         3,
         2,
         "-2/0/0/0 -2/0/3/1 2/3/0/0 more"},
        {"international: a last visit in another group gives the account's own",
         {7, -2, 0, 1},
         NONE,
         1,
         {{1}},
         0,
         3,
         false,
         3,
         5,
         "-2/0/0/0 -2/0/3/1 0/0/0/0 more"},
        {"international: a language the territory lacks is not kept",
         {7, -2, 0, 1},
         NONE,
         1,
         {{1}},
         2,
         3,
         false,
         6,
         2,
         "-2/0/0/0 -2/0/3/1 2/3/0/0 more"},
        {"an international map of an international account walks nowhere",
         {7, -2, 0, 2},
         NONE,
         0,
         {},
         0,
         0,
         true,
         0,
         0,
         "-2/0/0/0 -2/0/3/1 -2/0/3/2"},
        {"a walk that ends adds nothing", {7, 5, 0, 1}, NONE, 1, {{1}}, 5, 0, false, 0, 0, "5/0/0/0 5/0/3/1"},
        {"no map: the walk runs",
         {883, 0, 0, -1},
         NONE,
         0,
         {},
         0,
         0,
         true,
         0,
         0,
         "0/0/0/0 0/0/3/1 -2/0/0/0 more"},
    };
    for (const Row& row : rows) {
        // The rows are const while the callback takes a plain void*, so the source has to point at
        // a copy that is not const.
        Counts counts = row.counts;
        // Filled by position, so this order has to follow the fields of UiDistrictItemSource.
        // Several neighbours are plain integers, and swapping two of them would still compile.
        const UiDistrictItemSource source = {row.status,       CountOf,          &counts,
                                             row.account,      row.uiLanguage,   row.internationalMap,
                                             row.lastLanguage, row.lastTerritory};
        TArray<uint32_t> words;
        UiDistrictBuildItems(row.current, row.shown, source, &words);
        EXPECT_EQ(row.items, Names(words)) << row.what;
    }
}

// The number has the low 12 bits of an entry word, so 4095 is the largest that fits. Counts of
// 0xFFFFFFFF must stop there and not spill into the kind bits or loop for billions of entries.
TEST(UiDistrictItemsTest, HugeCountsAreCappedAndAnyCurrentNumberHasAnEntry) {
    Counts counts = {};
    for (uint32_t& c : counts.perLanguage)
        c = 0xFFFFFFFF;
    const UiDistrictItemSource source = {1, CountOf, &counts, 2, 0, false, 0, 0};
    // Takes in no valid number (-1, 0), the last that fits (4095), the first that does not (4096)
    // and one far above. The shown number 5000 must not add a numbered entry either, as the total
    // stays at 4095.
    for (int32_t number : {-1, 0, 4095, 4096, 70000}) {
        const UiDistrict current = {7, 2, 0, number};
        TArray<uint32_t> words;
        UiDistrictBuildItems(current, {7, 2, 0, 5000}, source, &words);
        uint32_t numbered = 0;
        bool found = false;
        for (uint32_t w : words) {
            numbered += UiDistrictItemKind(w) == UI_DISTRICT_KIND_NUMBER;
            // The word the selector would select for the current district has to be in the list,
            // or the selection would have nothing to land on.
            found |= w == UiDistrictSelectionWord(current);
        }
        EXPECT_EQ(4095u, numbered) << number;
        EXPECT_TRUE(found) << number;
    }
    // A number too large for the word falls back to the entry without a number, while 4095 still
    // keeps its own.
    EXPECT_EQ("2/0/0/0", Name(UiDistrictSelectionWord({7, 2, 0, 4096})));
    EXPECT_EQ("2/0/3/4095", Name(UiDistrictSelectionWord({7, 2, 0, 4095})));
    // Pins the packing: territory 7 in the top byte, language 18 (0x12) in the next, kind 2 in
    // four bits and the number in the last twelve.
    EXPECT_EQ(0x07122000u, UiDistrictItemWord(7, 18, UI_DISTRICT_KIND_MORE, 0));
}

TEST(UiDistrictItemsTest, RegionsAndTheirTerritories) {
    const int32_t regions[][2] = {{0, 0}, {1, 3}, {3, 3}, {4, 3}, {2, 4}, {5, 2}, {6, 1}, {-2, 5}, {7, 6}};
    for (const auto& [territory, region] : regions)
        EXPECT_EQ(region, UiDistrictRegion(territory)) << territory;
    // The way back needs the language too, because several territories share a region: region 3
    // gives territory 1 for language 1, 3 for language 6 and 4 for language 8. It is no strict
    // inverse: region 3 with language 0 gives territory 7, whose own region is 6.
    struct Back {
        int32_t region;
        uint32_t language;
        int32_t territory;
    };
    const Back backs[] = {{0, 0, 0}, {1, 7, 6}, {2, 7, 5}, {3, 1, 1},  {3, 6, 3},
                          {3, 8, 4}, {3, 0, 7}, {4, 3, 2}, {5, 0, -2}, {6, 0, 7}};
    for (const Back& b : backs)
        EXPECT_EQ(b.territory, UiDistrictTerritoryOfRegion(b.region, b.language))
            << b.region << " " << b.language;
}

// The selector's parent: keeps the districts it is told of.
std::vector<UiDistrict>* s_picked;
// Copies the picked district out of the notice, so nothing refers to the sender's data afterwards.
// Each message, the recorded ones included, still goes on to the default handling.
uint32_t OwnerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        if (n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && s_picked)
            s_picked->push_back(*static_cast<const UiDistrict*>(n.data));
    }
    return FrameDefProc(hdr, data, out);
}

class UiCtlDistrictLinkTest : public ::testing::Test {
protected:
    // The archive and the link must be up before anything can ask for counts, and the preferences
    // and the counts store before a selector is made. The sink listens for four words, the size of
    // the district that travel broadcasts.
    void SetUp() override {
        ASSERT_TRUE(m_files.Archive());
        ASSERT_TRUE(m_link.Open());
        s_picked = &m_picked;
        m_env.Run([&] {
            // A counts request left unanswered by an earlier test would take this test's answer.
            GcCancelRequest(Gc::TRANS_DISTRICT_COUNTS);
            m_prefs.Start();
            DistrictCountsCreate();
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            m_sink->Listen(UI_MSG_DISTRICT_TRAVEL, 4);
            m_owner = FrameCreate(0, 0, 0, OwnerProc, nullptr, nullptr);
        });
    }
    // Undoes SetUp backwards: destroying the owner takes its selectors along while the counts
    // store and preferences they use still exist. s_picked is cleared because it points into this
    // fixture, which is about to go. m_owner is still 0 if SetUp stopped early.
    void TearDown() override {
        m_env.Run([&] {
            if (m_owner)
                FrameDestroy(m_owner);
            m_sink.reset();
            DistrictCountsDestroy();
            m_prefs.Stop();
            GcCancelRequest(Gc::TRANS_DISTRICT_COUNTS);
        });
        s_picked = nullptr;
        m_link.Close();
    }

    // The selector is a child of m_owner, so the tests need not destroy it. The district is set by
    // a message after creation, and the pointer sent is to this function's own parameter.
    HFrame Selector(uint32_t styles, UiDistrict current) {
        HFrame frame = 0;
        m_env.Run([&] {
            frame = FrameCreate(m_owner, styles, 0, UiCtlDistrictProc, nullptr, nullptr);
            FrameSendMsg(frame, UI_CTL_DISTRICT_MSG_SET, &current, nullptr);
        });
        return frame;
    }
    // Does not enter m_env.Run itself, so call it only from inside one, as the helpers below do.
    HFrame List(HFrame selector) { return FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST); }
    std::string Items(HFrame selector) {
        TArray<uint32_t> words;
        m_env.Run([&] {
            for (uint32_t i = 0; i < CtlDropListGetCount(List(selector)); ++i)
                words.Add(CtlDropListGetItemData(List(selector), i));
        });
        return Names(words);
    }
    std::string Selected(HFrame selector) {
        std::string name;
        m_env.Run([&] {
            const uint32_t index = CtlDropListGetSelection(List(selector));
            name = index == CTL_DROPLIST_INDEX_NULL ? "none"
                                                    : Name(CtlDropListGetItemData(List(selector), index));
        });
        return name;
    }
    uint32_t Wait(HFrame selector) {
        // Starts at 99 and not 0, so a call that never ran cannot pass for "nothing awaited".
        uint32_t wait = 99;
        m_env.Run([&] { wait = UiCtlDistrictGetWait(selector); });
        return wait;
    }
    bool ListUsable(HFrame selector) {
        bool usable = false;
        m_env.Run([&] { usable = FrameIsEnabled(List(selector)); });
        return usable;
    }
    bool ListOpen(HFrame selector) {
        bool open = false;
        m_env.Run([&] { open = CtlDropListIsOpen(List(selector)); });
        return open;
    }
    // The player opens the list.
    void Open(HFrame selector) {
        m_env.Run([&] {
            // The list is sent the message first and the opened notice after it. When counts are
            // missing or stale the selector answers by closing the list again, so a test may find
            // it shut after this call.
            FrameSendMsg(List(selector), 95, nullptr, nullptr);
            FrameNotify(List(selector), CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
        });
    }
    // The player picks the entry named so.
    void Pick(HFrame selector, const std::string& name) {
        // Looks the entry up by name because its index shifts with the counts. The index travels
        // in the pointer argument as a plain value, so it must never be dereferenced.
        m_env.Run([&] {
            const HFrame list = List(selector);
            for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
                if (Name(CtlDropListGetItemData(list, i)) == name) {
                    FrameSendMsg(list, 97, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
                    FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, reinterpret_cast<void*>(uintptr_t(i)),
                                nullptr);
                    // Leaves only the lambda, and so skips the failure below that reports a name
                    // not in the list.
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << name;
        });
    }
    // Waits up to ms for the selector's request to reach the server side and gives its transaction
    // number, which the answer must carry. The tests treat 0 as no request.
    uint32_t Asked(uint32_t ms = 5000) { return UiTesting::DistrictCountsAsked(m_env, m_link.Session(), ms); }
    void Answer(uint32_t trans, std::initializer_list<std::pair<uint32_t, uint32_t>> counts) {
        ASSERT_TRUE(UiTesting::DistrictCountsAnswer(m_env, m_link.Session(), trans, counts));
        // Gives the answer that has come in a turn to be handled before the test looks at the
        // selector. A failed assertion above returns from this helper only, not from the test.
        m_env.Run([] {});
    }

    // Declared before m_link, which is built on it; members are destroyed in reverse, so the link
    // also goes first.
    GcTesting::GcTestEnv m_env{EVT_CONTEXT_INTERACTIVE};
    GcTesting::GcTestArchive m_files;
    GcTesting::LoginSession m_link{m_env};
    PrefTesting::PrefScope m_prefs;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
    std::vector<UiDistrict> m_picked;
    HFrame m_owner = 0;
};

TEST_F(UiCtlDistrictLinkTest, OpeningAsksForMissingOrStaleCountsAndReopensWhenTheyArrive) {
    const HFrame selector = Selector(0, {7, 2, 0, 1});
    EXPECT_EQ("2/0/3/1", Selected(selector));
    Open(selector);
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_COUNTS, Wait(selector));
    // While counts are awaited the list is both disabled and closed, and the answer has to undo
    // both.
    EXPECT_FALSE(ListUsable(selector));
    EXPECT_FALSE(ListOpen(selector));
    const uint32_t trans = Asked();
    ASSERT_NE(0u, trans);
    // Counts of another key leave the wait as it is.
    m_env.Run([] {
        DistrictCountsMsg other = {8, 2};
        FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &other, nullptr);
    });
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_COUNTS, Wait(selector));
    Answer(trans, {{0, 3}, {12, 2}});
    EXPECT_EQ(0u, Wait(selector));
    EXPECT_TRUE(ListUsable(selector));
    EXPECT_TRUE(ListOpen(selector));
    // The pair {0, 3} gives language 0 three districts, so numbers 1 to 3 follow the entry without
    // a number.
    EXPECT_EQ("2/0/0/0 2/0/3/1 2/0/3/2 2/0/3/3 -2/0/0/0 more", Items(selector));

    // Fresh counts reopen at once; 31 s on they are asked for again.
    Open(selector);
    EXPECT_EQ(0u, Wait(selector));
    EXPECT_TRUE(ListOpen(selector));
    // Moves the fake clock 31 s on, so the counts grow stale without the test really waiting.
    m_env.Advance(31000);
    Open(selector);
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_COUNTS, Wait(selector));
    const uint32_t again = Asked();
    ASSERT_NE(0u, again);
    // A failed answer leaves nothing waiting.
    m_link.Session().SendValues(std::vector<uintptr_t>{3, again, 7}.data(), 3);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_DISTRICT_COUNTS));
    m_env.Run([] {});
    EXPECT_EQ(0u, Wait(selector));
    EXPECT_TRUE(ListUsable(selector));

    // A language the counts do not cover lists one district.
    m_env.Run([&] {
        UiDistrict far = {7, 2, 12, 1};
        FrameSendMsg(selector, UI_CTL_DISTRICT_MSG_SET, &far, nullptr);
    });
    EXPECT_EQ("2/12/0/0 2/12/3/1 2/0/0/0 -2/0/0/0 more", Items(selector));
}

// The same pick takes two ways. Without the travel style it is selected at once and reported to
// the owner; with it the player must confirm, the district is broadcast, and the selector waits
// until the travel ends.
TEST_F(UiCtlDistrictLinkTest, TravelIsConfirmedBroadcastAndAwaited) {
    const HFrame owned = Selector(0, {7, 2, 0, 1});
    Pick(owned, "-2/0/0/0");
    ASSERT_EQ(1u, m_picked.size());
    EXPECT_EQ((UiDistrict{7, -2, 0, 0}), m_picked[0]);
    EXPECT_EQ("-2/0/0/0", Selected(owned));

    const HFrame selector = Selector(UI_CTL_DISTRICT_STYLE_TRAVEL, {7, 2, 0, 1});
    Pick(selector, "-2/0/0/0");
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_CONFIRM, Wait(selector));
    EXPECT_FALSE(ListUsable(selector));
    // Notice 10 from the confirmation declines and 12, further down, accepts. Declining must
    // restore the selection and broadcast nothing.
    m_env.Run(
        [&] { FrameNotify(FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM), 10, nullptr, nullptr); });
    EXPECT_EQ(0u, Wait(selector));
    EXPECT_EQ("2/0/3/1", Selected(selector)) << "declined: back to where the player is";
    EXPECT_TRUE(m_sink->Heard().empty());

    Pick(selector, "-2/0/0/0");
    m_env.Run(
        [&] { FrameNotify(FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM), 12, nullptr, nullptr); });
    ASSERT_EQ(1u, m_sink->Heard().size());
    // The broadcast is compared as raw words, so territory -2 appears as its unsigned form
    // 0xFFFFFFFE.
    EXPECT_EQ((std::vector<uint32_t>{7, uint32_t(-2), 0, 0}), m_sink->Heard()[0].words);
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_TRAVEL, Wait(selector));
    // Only a lock reason of 0 ends the wait; so do a party notice and an abandoned travel.
    for (uint32_t reason : {1u, 0u}) {
        m_env.Run([&] { FrameBroadcastMsg(UI_MSG_PARTY_LOCK_REASON_CHANGED, &reason, nullptr); });
        EXPECT_EQ(reason ? UI_CTL_DISTRICT_WAIT_TRAVEL : 0u, Wait(selector)) << reason;
    }
    // The wait ended without the player having moved, so the selection goes back to the district
    // they are still in.
    EXPECT_EQ("2/0/3/1", Selected(selector));
    // The one entry is from the first selector, which has no travel style.
    EXPECT_TRUE(m_picked.size() == 1) << "travel is not reported to the owner";
}

// The player's own district, as the game server's map information gives it, needs no travel.
TEST_F(UiCtlDistrictLinkTest, PickingTheDistrictThePlayerIsInAsksNothing) {
    int32_t territory = 0;
    m_env.Run([&] {
        territory = int32_t(GcGetCurrentTerritory());
        // The 7 in this record is the one the selector's district starts with; the two have to
        // agree for the pick to count as the player's own district.
        const uint32_t info[] = {409, 1, 7, MISSION_MAP_GAME, 1, 0, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(info, nullptr));
    });
    const std::string own = std::to_string(territory) + "/0/3/1";
    const HFrame selector = Selector(UI_CTL_DISTRICT_STYLE_TRAVEL, {7, territory, 0, 1});
    Pick(selector, own);
    EXPECT_EQ(0u, Wait(selector)) << "no confirmation for the district the player is in";
    // The confirmation must not exist at all; a wait of 0 alone would not show that none was made.
    m_env.Run([&] { EXPECT_FALSE(FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM)); });
    EXPECT_TRUE(ListUsable(selector));
    EXPECT_EQ(own, Selected(selector));
    EXPECT_TRUE(m_sink->Heard().empty());
    // The map information is kept by the mission client and TearDown does not clear it, so without
    // this later tests would still find the player on that map.
    m_env.Run([&] { MissionCliReset(); });
}

TEST_F(UiCtlDistrictLinkTest, TheDialogOffersTheAccountsRegionsAndAnswersTheSelector) {
    // The regions expected below depend on the account's territory, so a different fixture account
    // should fail here with a clear reason.
    ASSERT_EQ(0u, GcGetTerritory()) << "the fixture's account";
    const HFrame selector = Selector(0, {7, 2, 3, 1});
    Pick(selector, "more");
    EXPECT_EQ(UI_CTL_DISTRICT_WAIT_DIALOG, Wait(selector));
    HFrame dialog = 0;
    std::vector<uint32_t> regions;
    m_env.Run([&] {
        dialog = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_DIALOG);
        const HFrame list = FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_REGION);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            regions.push_back(CtlDropListGetItemData(list, i));
    });
    ASSERT_NE(0u, dialog);
    // These are region numbers, not positions. The account's own comes first (territory 0 is
    // region 0) and the international one last (territory -2 is region 5).
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 3, 5}), regions);
    m_env.Run(
        [&] { FrameNotify(FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_OK), 7, nullptr, nullptr); });
    EXPECT_EQ(0u, Wait(selector));
    ASSERT_EQ(1u, m_picked.size());
    // OK with nothing changed keeps territory 2 and language 3 but drops the number: district 1
    // becomes 0, the value of an entry without a number.
    EXPECT_EQ((UiDistrict{7, 2, 3, 0}), m_picked[0]);
    bool gone = false;
    m_env.Run([&] { gone = !FrameIsValid(dialog); });
    EXPECT_TRUE(gone);

    // A district outside the account's group selects the first region, and the international
    // region hides the language list.
    m_env.Run([&] {
        const HFrame d = FrameCreate(m_owner, 0, 9, UiCtlDistrictDialogProc, nullptr, nullptr);
        // Territory 5 belongs to region 2, which is not among the offered 0, 4, 3 and 5, so the
        // selection falls to index 0.
        UiDistrict elsewhere = {7, 5, 7, 1};
        FrameSendMsg(d, UI_CTL_DISTRICT_DIALOG_MSG_SET, &elsewhere, nullptr);
        const HFrame region = FrameGetChild(d, UI_CTL_DISTRICT_DIALOG_CHILD_REGION);
        EXPECT_EQ(0u, CtlDropListGetSelection(region));
        UiDistrict international = {7, -2, 0, 0};
        FrameSendMsg(d, UI_CTL_DISTRICT_DIALOG_MSG_SET, &international, nullptr);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(d, UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE)));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(d, UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE)));
        FrameNotify(FrameGetChild(d, UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL), 7, nullptr, nullptr);
        // Cancel destroys the dialog by itself, so the test does not do so.
        EXPECT_FALSE(FrameIsValid(d));
    });

    // The district list opens as a drop list of list width 150 does, wider than its field.
    HFrame districts = 0, reference = 0;
    m_env.Run([&] {
        const HFrame d = FrameCreate(m_owner, 0, 10, UiCtlDistrictDialogProc, nullptr, nullptr);
        UiDistrict here = {7, 0, 0, 1};
        FrameSendMsg(d, UI_CTL_DISTRICT_DIALOG_MSG_SET, &here, nullptr);
        districts = FrameGetChild(d, UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT);
        // An ordinary drop list with one entry serves as the measure. Both lists get the same
        // field of 60 by 20, so a difference in the open width can only come from the list width.
        reference = FrameCreate(m_owner, 0x300, 11, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListAddItem(reference, TextEncodeId(68155), 0);
        CtlDropListSetListWidth(reference, 150);
        for (const HFrame list : {districts, reference}) {
            FrameSetRect(list, {100, 400}, {60, 20});
            FrameSendMsg(list, 95, nullptr, nullptr);
        }
    });
    m_env.Run([&] {
        ASSERT_TRUE(CtlDropListIsOpen(districts));
        // The open lists have their final rectangles only after a layout pass, so it must run
        // before they are read.
        FrameLayoutRun();
        const Rect open = FrameGetFrameRect(FrameGetChild(districts, CTL_LIST));
        const Rect wanted = FrameGetFrameRect(FrameGetChild(reference, CTL_LIST));
        // Compared with the reference and not with 150 itself, so the test does not depend on how
        // a list width becomes a frame width. The next check rules out that both merely kept the
        // field's 60.
        EXPECT_FLOAT_EQ(wanted.x1 - wanted.x0, open.x1 - open.x0);
        EXPECT_LT(60.0f, open.x1 - open.x0);
    });
}

}  // namespace
