/*
 * Runs the download's request layer against a fake file client. Requests made through
 * DownloadFiles end up in s_sent, s_cancelled and s_modes, while s_states, s_progress and
 * s_clientState are what the tests let the client answer. Poll sets those answers and runs one
 * DownloadPollProgress, which is what fires callbacks and frees the lists of tracked requests. The
 * download state is global, so the fixture has to bring it back to rest after each test.
 */
#include "Game/Const/Const.h"
#include "Game/Download/DlRequestInt.h"
#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace dlrequesttest {

// A file client that records what it is handed and answers from the test's tables.
struct Sent {
    std::vector<uint32_t> ids;
    uint32_t flags;
};
std::vector<Sent> s_sent;
std::vector<uint32_t> s_cancelled;
std::vector<uint32_t> s_modes;
// A test marks a request as finished by writing here, under the id that FakeRequest returned for
// it.
std::vector<uint32_t> s_states;  // by request id; unknown ids are done
FileCliProgress s_progress;
uint32_t s_clientState;

uint32_t FakeRequest(const uint32_t* ids, uint32_t count, uint32_t flags) {
    // Copies the ids, because the caller's array need not outlive the call.
    s_sent.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    s_states.push_back(FILECLI_STATE_CONNECTED);
    // The id is the request's position in s_sent. A test that clears s_sent makes the ids start at
    // 0 again, while s_states keeps its older entries.
    return uint32_t(s_sent.size() - 1);
}
uint32_t FakeGetState(uint32_t id) {
    return id < s_states.size() ? s_states[id] : FILECLI_STATE_DONE;
}
void FakeCancel(uint32_t id) {
    s_cancelled.push_back(id);
}
uint32_t FakePoll(FileCliProgress* progress) {
    *progress = s_progress;
    return s_clientState;
}
bool FakeRunQueued() {
    return false;
}
void FakeSetMode(uint32_t mode) {
    s_modes.push_back(mode);
}
// Filled by position, so the order must follow the members of DlFileCliOps.
const DlFileCliOps s_fakeOps = {FakeRequest, FakeGetState, FakeCancel, FakePoll, FakeRunQueued, FakeSetMode};

std::vector<int> s_calls;
void CallbackA() {
    s_calls.push_back(1);
}
void CallbackB() {
    s_calls.push_back(2);
}
// Adds a callback from inside a running one, which shows that the list may be changed while it is
// being worked through.
void CallbackAddsA() {
    s_calls.push_back(3);
    DownloadCallWhenDone(CallbackA, false);
}

class Requests : public ::testing::Test {
protected:
    void SetUp() override {
        s_sent.clear();
        s_cancelled.clear();
        s_modes.clear();
        s_states.clear();
        s_calls.clear();
        s_progress = {};
        // One file in total and none downloaded, so the client counts as busy until a test polls
        // otherwise.
        s_progress.totalFileCount = 1;
        s_clientState = FILECLI_STATE_CONNECTED;
        DlSetFileCliOps(&s_fakeOps);
        DownloadEnable(true);
        ITrackBeginWith(0, 0, {});
    }
    void TearDown() override {
        // Lifting a suspension can send tracked requests again, so this must happen while the fake
        // client is still in place. The real operations come back in the last step.
        DownloadSetSuspended(false);
        DownloadSetBatchMode(0);
        ITrackEnd();
        DownloadEnable(false);
        // Drain what a test left, so that no callback outlives it.
        s_progress = {};
        // A client that is done with nothing outstanding makes the poll below run the remaining
        // callbacks and free the tracked requests.
        s_clientState = FILECLI_STATE_DONE;
        uint32_t bytes;
        DownloadPollProgress(&bytes);
        DlSetFileCliOps(nullptr);
    }
    // Poll(0, 1, ...) means the file is still missing and Poll(1, 1, ...) that it is in; the state
    // tells separately whether the client itself has finished.
    static void Poll(uint32_t downloaded, uint32_t total, uint32_t state) {
        s_progress.downloadIndex = downloaded;
        s_progress.totalFileCount = total;
        s_clientState = state;
        uint32_t bytes = 0;
        DownloadPollProgress(&bytes);
    }
};

TEST_F(Requests, FlagsGiveTheFileClientsPriorityAndOptions) {
    struct Case {
        uint32_t flags, client;
    };
    // The low bits carry the priority: 0 low, 1 normal, 2 high, and high wins when both are asked
    // for. The options are added on top, so the last row is 0x20 + 0x40 + 2 = 0x62.
    const Case cases[] = {
        {0, 1},
        {DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 0},
        {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_NO_DEPEND, 0x21},
        {DOWNLOAD_FLAG_DEPEND_TABLE, 0x41},
        {DOWNLOAD_FLAG_NO_DEPEND | DOWNLOAD_FLAG_DEPEND_TABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 0x62},
    };
    const uint32_t id = 77;
    for (const Case& c : cases) {
        s_sent.clear();
        DownloadFiles(1, &id, c.flags);
        ASSERT_EQ(1u, s_sent.size()) << c.flags;
        EXPECT_EQ(c.client, s_sent[0].flags) << c.flags;
    }
    EXPECT_EQ(1u, DownloadHasRequested());
}

TEST_F(Requests, BrokenRulesAssert) {
    const uint32_t id = 1;
    EXPECT_ASSERT(DownloadRequest(0, &id, 0), "count && DownloadIsEnabled()");
    EXPECT_ASSERT(DownloadRequest(1, &id, DOWNLOAD_FLAG_LOW_PRIORITY),
                  "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                  "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    // The second argument turns the loading screen on. Low priority is then refused even with the
    // cancelable flag that satisfied the rule before.
    ITrackBeginWith(0, 1, {});
    EXPECT_ASSERT(DownloadRequest(1, &id, DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE),
                  "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    EXPECT_ASSERT(DownloadSetBatchMode(5), "No valid case for switch variable 'mode'");
    // The rules are checked before anything is handed to the client.
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(Requests, NothingIsSentWithoutIdsOrWhileDisabledButTheHoldIsReleased) {
    const uint32_t id = 5;
    // The first argument sets the hold. A caller that has nothing to fetch must still release it,
    // or the tracker would stay held.
    ITrackBeginWith(1, 0, {});
    DownloadFiles(0, &id, DOWNLOAD_FLAG_RELEASE_HOLD);
    EXPECT_EQ(0u, ITrackIsHeld());
    DownloadEnable(false);
    ITrackBeginWith(1, 0, {});
    DownloadFiles(1, &id, DOWNLOAD_FLAG_RELEASE_HOLD);
    EXPECT_EQ(0u, ITrackIsHeld());
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(Requests, ABatchMergesEqualFlagsInCallOrderAndReleasesTheHoldAtTheFlush) {
    ITrackBeginWith(1, 0, {});
    DownloadSetBatchMode(1);
    const uint32_t a[] = {1, 2};
    const uint32_t b[] = {3};
    const uint32_t c[] = {4};
    DownloadFiles(2, a, DOWNLOAD_FLAG_RELEASE_HOLD);
    DownloadFiles(1, b, DOWNLOAD_FLAG_RELEASE_HOLD);
    EXPECT_TRUE(s_sent.empty());
    // The hold must outlast the collecting, since its files have not been asked for yet.
    EXPECT_EQ(1u, ITrackIsHeld());
    // Other flags send what was collected first, with its own flags.
    DownloadFiles(1, c, DOWNLOAD_FLAG_HIGH_PRIORITY);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), s_sent[0].ids);
    EXPECT_EQ(1u, s_sent[0].flags);
    EXPECT_EQ(0u, ITrackIsHeld());
    DownloadFlushBatch();
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{4}), s_sent[1].ids);
    EXPECT_EQ(2u, s_sent[1].flags);
}

TEST_F(Requests, BatchModesSetTheFileClientsMode) {
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u})
        DownloadSetBatchMode(mode);
    // Listed in the order of modes 0 to 4: 0 and 3 give the same client mode, and so do 1 and 2.
    // Mode 5 is the first that asserts, as BrokenRulesAssert shows.
    EXPECT_EQ((std::vector<uint32_t>{1, 0x40000002, 0x40000002, 1, 0xC0000002}), s_modes);
}

TEST_F(Requests, CancelableRequestsAreTrackedInOneList) {
    const uint32_t id = 9;
    DownloadFiles(1, &id, 0);
    DownloadFiles(1, &id, DOWNLOAD_FLAG_CANCELABLE);
    // With both flags the request goes to the extra list alone, so each list counts one. The first
    // request has neither flag and is not tracked.
    DownloadFiles(1, &id, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    EXPECT_EQ(1u, DlTrackedCount(false));
    EXPECT_EQ(1u, DlTrackedCount(true));
    // Request 1 is finished, so only request 2 is cancelled, yet both lists end up empty.
    s_states[1] = FILECLI_STATE_DONE;
    DownloadCancelAll();
    EXPECT_EQ((std::vector<uint32_t>{2}), s_cancelled);
    EXPECT_EQ(0u, DlTrackedCount(false));
    EXPECT_EQ(0u, DlTrackedCount(true));
}

TEST_F(Requests, SuspendingDropsFinishedRequestsAndResumingReissuesTheRestNormalFirst) {
    const uint32_t ids[] = {10, 11, 12, 13};
    DownloadFiles(1, &ids[0], DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    DownloadFiles(1, &ids[1], DOWNLOAD_FLAG_CANCELABLE);
    DownloadFiles(1, &ids[2], DOWNLOAD_FLAG_CANCELABLE);
    // Request 2 carries file 12. Being finished, it is dropped at the suspension and not fetched
    // again.
    s_states[2] = FILECLI_STATE_DONE;
    DownloadSetSuspended(true);
    // The normal list is cancelled before the extra one, so request 1 comes ahead of request 0
    // although it was made later.
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), s_cancelled);
    EXPECT_EQ(1u, DlTrackedCount(false));
    // Refused while suspended, yet tracked; a poll at the client's end keeps the records.
    EXPECT_EQ(DOWNLOAD_REQUEST_REFUSED, DownloadRequest(1, &ids[3], DOWNLOAD_FLAG_CANCELABLE));
    DownloadFiles(1, &ids[3], DOWNLOAD_FLAG_CANCELABLE);
    // Files 11 and 13. The direct DownloadRequest above was refused and left no record;
    // DownloadFiles kept one.
    EXPECT_EQ(2u, DlTrackedCount(false));
    Poll(1, 1, FILECLI_STATE_DONE);
    EXPECT_EQ(2u, DlTrackedCount(false));
    EXPECT_EQ(1u, DlTrackedCount(true));
    s_sent.clear();
    DownloadSetSuspended(false);
    // The normal list goes first, 11 and 13 in the order they were added, and then 10 from the
    // extra list.
    ASSERT_EQ(3u, s_sent.size());
    EXPECT_EQ(11u, s_sent[0].ids[0]);
    EXPECT_EQ(13u, s_sent[1].ids[0]);
    EXPECT_EQ(10u, s_sent[2].ids[0]);
    // Outside a suspension, the client's end frees the lists.
    Poll(1, 1, FILECLI_STATE_DONE);
    EXPECT_EQ(0u, DlTrackedCount(false));
    EXPECT_EQ(0u, DlTrackedCount(true));
}

TEST_F(Requests, CallbacksRunOnceEachLastFirstWhenTheFilesAreIn) {
    // Nothing requested: at once.
    DownloadCallWhenDone(CallbackA, false);
    EXPECT_EQ((std::vector<int>{1}), s_calls);
    s_calls.clear();

    const uint32_t id = 3;
    DownloadFiles(1, &id, 0);
    // The second argument chooses the moment: true waits until the client itself has finished,
    // false until the files are in.
    DownloadCallWhenDone(CallbackA, true);
    DownloadCallWhenDone(CallbackB, false);
    DownloadCallWhenDone(CallbackAddsA, false);
    // B is added a second time but must run once.
    DownloadCallWhenDone(CallbackB, false);
    Poll(0, 1, FILECLI_STATE_CONNECTED);
    EXPECT_TRUE(s_calls.empty());
    // All downloaded but the client still busy: the done callbacks only, and the one added by a
    // callback in the same loop.
    Poll(1, 1, FILECLI_STATE_CONNECTED);
    // The list is kept in address order and drained from its end, so B and the callback that adds
    // A run in the order of their addresses, the higher first; A, added once nothing is requested
    // any more, runs at once inside the callback that adds it.
    const bool addsAFirst =
        reinterpret_cast<uintptr_t>(CallbackAddsA) > reinterpret_cast<uintptr_t>(CallbackB);
    const std::vector<int> expected = addsAFirst ? std::vector<int>{3, 1, 2} : std::vector<int>{2, 3, 1};
    EXPECT_EQ(expected, s_calls);
    EXPECT_EQ(0u, DownloadHasRequested());
    s_calls.clear();
    // The client is done now, so the callback added with true has its turn. It leaves the list as
    // it runs, and the next poll finds nothing.
    Poll(1, 1, FILECLI_STATE_DONE);
    EXPECT_EQ((std::vector<int>{1}), s_calls);
    s_calls.clear();
    Poll(1, 1, FILECLI_STATE_DONE);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(Requests, ACancelledCallbackIsNotRun) {
    const uint32_t id = 3;
    DownloadFiles(1, &id, 0);
    DownloadCallWhenDone(CallbackA, false);
    DownloadCallWhenDone(CallbackB, true);
    // A waits for the files and B for the client's end, so this covers cancelling from both lists.
    DownloadCallWhenDoneCancel(CallbackA);
    DownloadCallWhenDoneCancel(CallbackB);
    Poll(1, 1, FILECLI_STATE_DONE);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(Requests, BackgroundManifestsAndTheirPromotion) {
    uint32_t count1 = 0;
    uint32_t count2 = 0;
    ConstManifestGet(1, &count1);
    ConstManifestGet(2, &count2);
    // These counts are those of the built-in manifests and have to be changed here together with
    // that data.
    EXPECT_EQ(5648u, count1);
    EXPECT_EQ(110u, count2);
    DownloadStartBackgroundManifests();
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ(count1, s_sent[0].ids.size());
    EXPECT_EQ(1u, s_sent[0].flags);
    EXPECT_EQ(count2, s_sent[1].ids.size());
    EXPECT_EQ(0u, s_sent[1].flags);
    // Both manifests are tracked in the extra list, which is how the promotion finds them to
    // cancel.
    EXPECT_EQ(2u, DlTrackedCount(true));
    s_sent.clear();
    DownloadPromoteBackgroundManifest();
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), s_cancelled);
    EXPECT_EQ(0u, DlTrackedCount(true));
    // Manifest 1 alone is sent again, at normal priority and untracked; manifest 2 is cancelled
    // and stays so.
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(count1, s_sent[0].ids.size());
    EXPECT_EQ(1u, s_sent[0].flags);
}

}  // namespace dlrequesttest

// Every field of the download state starts at zero, and zero means enabled. The check runs in a
// freshly started copy of the test program, before any test has turned downloading on or off.
TEST(DownloadStartDeathTest, DownloadingStartsEnabled) {
    // This style starts the test program anew for the child, where a plain fork would inherit
    // whatever state the tests before had left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 for enabled, and the state of the parent is not
    // touched.
    EXPECT_EXIT(std::exit(DownloadIsEnabled() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
