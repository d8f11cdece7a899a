/*
 * Exercises the download progress tracker with hand-made client snapshots and a fake clock, so no
 * server or real waiting is involved. SetUp begins a run; a typical test then fills in a
 * FileCliProgress, moves the clock, polls through Get and checks the fraction, phase, rate or
 * files left. Polls are stateful: the tracker weighs a snapshot against earlier ones and the time
 * between them, so the order of Advance and Get calls is part of what a test says.
 */
#include "Game/Download/DlTrack.h"

#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <vector>

namespace dltracktest {

// One poll's results. A full fraction is 4096 and a full percent 100, the rate is in bytes per
// second, and filesLeft is UINT32_MAX while the count is unknown.
struct Detail {
    uint32_t key, percent, fraction, phase, bytes, rate, filesLeft;
};

class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadEnable(true);
        Begin(0);
    }
    void TearDown() override {
        // Some tests have already ended their run, so this may be a second end in a row.
        ITrackEnd();
        DownloadEnable(false);
    }
    // Also restarts a run that is still going, which tests use to switch to a hold. The 0 leaves
    // the loading screen flag off.
    void Begin(uint32_t hold, const FileCliProgress& baseline = {}) { ITrackBeginWith(hold, 0, baseline); }
    static Detail Get(const FileCliProgress& p, uint32_t state = FILECLI_STATE_CONNECTED) {
        Detail d{};
        ITrackGetDetail(state, p, &d.key, &d.percent, &d.fraction, &d.phase, &d.bytes, &d.rate, &d.filesLeft);
        return d;
    }
    // The fraction the stored files allow when no store was skipped.
    static uint32_t Target(uint32_t stored, uint32_t total) {
        // Counts one file beyond those stored and rounds to the nearest: 0 of 50 gives (4096 + 25)
        // / 50 = 82. With one file left this is already full, as 9 of 10 gives 40965 / 10 = 4096.
        return static_cast<uint32_t>(((uint64_t{stored} + 1) * 4096 + total / 2) / total);
    }
    // Built with the fixture, so it exists before SetUp begins the run.
    Testing::FakeClock m_clock;
};

TEST_F(Tracker, NothingRequestedIsCompleteAtOnce) {
    const Detail d = Get({}, FILECLI_STATE_DONE);
    EXPECT_EQ(4096u, d.fraction);
    EXPECT_EQ(100u, d.percent);
    EXPECT_EQ(uint32_t{DOWNLOAD_PHASE_LOADING}, d.phase);
    EXPECT_EQ(0u, d.filesLeft);
}

TEST_F(Tracker, NoBytesKeepTheFractionAtZeroWhateverTheStoresAllow) {
    m_clock.Advance(10000);
    FileCliProgress p{};
    // Equal local and download indexes mean that nothing came over the network. Ten seconds are
    // ample for crediting five stores, so the missing bytes alone keep the fraction at zero.
    p.downloadIndex = p.localIndex = p.bloatIndex = 5;
    p.totalFileCount = 10;
    const Detail d = Get(p);
    EXPECT_EQ(0u, d.fraction);
    EXPECT_EQ(0u, d.percent);
    EXPECT_EQ(uint32_t{DOWNLOAD_PHASE_DOWNLOADING}, d.phase);
    EXPECT_EQ(5u, d.filesLeft);
}

// A skipped store leaves both the stored count and the total. After all three polls 51 are
// skipped, so 54 of 100 becomes 3 of 49.
TEST_F(Tracker, StoresInABurstAreCreditedOnePerTenMilliseconds) {
    FileCliProgress p{};
    p.downloadIndex = 100;
    p.bloatIndex = 50;
    p.totalFileCount = 100;
    p.bytesReceived = 100 * 20000;
    // Fifty stores within no time: all skipped, so the target is that of 0 of 50.
    EXPECT_EQ(Target(0, 50), Get(p).fraction);
    // One store after 10 ms is honoured.
    m_clock.Advance(10);
    p.bloatIndex = 51;
    EXPECT_EQ(Target(1, 50), Get(p).fraction);
    // Three stores after 20 ms: one is skipped.
    m_clock.Advance(20);
    p.bloatIndex = 54;
    EXPECT_EQ(Target(3, 49), Get(p).fraction);
}

TEST_F(Tracker, TheFractionFollowsTheStoresAndIsFullOnlyWhenAllAreStored) {
    const uint32_t total = 10;
    FileCliProgress p{};
    p.totalFileCount = total;
    uint32_t previous = 0;
    for (uint32_t stored = 0; stored < total; ++stored) {
        m_clock.Advance(100);
        p.downloadIndex = total;
        p.bloatIndex = stored;
        p.bytesReceived = 1000000;  // far more bytes than the files left can need
        const Detail d = Get(p);
        EXPECT_LE(d.fraction, Target(stored, total)) << stored;
        // Needed beside the Target bound, which reaches 4096 at 9 of 10 and would let the bar look
        // full with a file still to store.
        EXPECT_LT(d.fraction, 4096u);
        EXPECT_GE(d.fraction, previous);
        EXPECT_EQ(uint32_t{DOWNLOAD_PHASE_DECOMPRESSING}, d.phase);
        previous = d.fraction;
    }
    m_clock.Advance(100);
    p.bloatIndex = total;
    const Detail d = Get(p);
    EXPECT_EQ(4096u, d.fraction);
    EXPECT_EQ(uint32_t{DOWNLOAD_PHASE_LOADING}, d.phase);
    // Once full it stays full.
    p.bloatIndex = total - 1;
    EXPECT_EQ(4096u, Get(p).fraction);
}

TEST_F(Tracker, BytesPaceTheFractionTowardsItsShare) {
    // 20 files of 10,000 bytes, 10 in: about half the bytes of the whole run have arrived.
    m_clock.Advance(10000);
    FileCliProgress p{};
    p.downloadIndex = p.bloatIndex = 10;
    p.totalFileCount = 20;
    p.bytesReceived = 100000;
    const Detail d = Get(p);
    EXPECT_GT(d.fraction, 1000u);
    // Half the bytes would be about 2048, while the stores allow (11 * 4096 + 10) / 20 = 2253, so
    // here the bytes are the tighter limit.
    EXPECT_LT(d.fraction, Target(10, 20));
}

TEST_F(Tracker, RemainingBytesOfManyFilesDoNotWrap) {
    // 200,000 files left at 21,475 bytes each pass 32 bits; wrapped, the remainder would look tiny
    // and the fraction would run up to what the stored files allow.
    m_clock.Advance(7000000);
    FileCliProgress p{};
    // The first 600,000 files were local, so the bytes belong to 100,000 files and average 21,475.
    // The 200,000 left need 4,295,000,000 bytes, which would wrap to 32,704. The clock's 7,000,000
    // ms credit all 700,000 stores at 10 ms each.
    p.localIndex = 600000;
    p.downloadIndex = p.bloatIndex = 700000;
    p.totalFileCount = 900000;
    p.bytesReceived = 100000u * 21475u;
    const Detail d = Get(p);
    // A third of the bytes are in.
    EXPECT_NEAR(4096.0 / 3, double(d.fraction), 10.0);
    EXPECT_LT(d.fraction, Target(700000, 900000));
}

TEST_F(Tracker, TheRateFollowsTheBytesAndFallsWhenTheyStop) {
    FileCliProgress p{};
    p.totalFileCount = 1000;
    uint32_t rate = 0;
    for (uint32_t i = 1; i <= 10; ++i) {
        // 1000 bytes every 100 ms make the 10,000 bytes per second expected below.
        m_clock.Advance(100);
        p.bytesReceived = i * 1000;
        rate = Get(p).rate;
    }
    EXPECT_EQ(10000u, rate);
    EXPECT_EQ(10000u, Get(p).bytes);
    // Within twice the average interval the rate holds; past it, it falls.
    m_clock.Advance(200);
    EXPECT_EQ(10000u, Get(p).rate);
    m_clock.Advance(800);
    EXPECT_LT(Get(p).rate, 5000u);
}

TEST_F(Tracker, AFastLinksRateDoesNotWrap) {
    FileCliProgress p{};
    p.totalFileCount = 1000;
    uint32_t rate = 0;
    for (uint32_t i = 1; i <= 8; ++i) {
        m_clock.Advance(10);
        // Eight steps bring 4,960,000 bytes in 80 ms. Scaling that by 1000 to get from
        // milliseconds to seconds gives 4,960,000,000, which no longer fits 32 bits.
        p.bytesReceived = i * 620000;
        rate = Get(p).rate;
    }
    EXPECT_EQ(62000000u, rate);
}

TEST_F(Tracker, PhasesAndFilesLeftByClientState) {
    FileCliProgress p{};
    p.downloadIndex = 2;
    p.bloatIndex = 1;
    p.totalFileCount = 4;
    p.bytesReceived = 500;
    struct Case {
        uint32_t state, phase, bytes, filesLeft;
    };
    // Without a connection the bytes read 0 and the files left are unknown, even though the
    // snapshot holds both. Files left count those not yet stored, 4 - 1 = 3, not those not yet
    // downloaded. A client that reports done still shows as downloading while files are left.
    const Case cases[] = {
        {FILECLI_STATE_LOOKUP, DOWNLOAD_PHASE_CONNECTING, 0, UINT32_MAX},
        {FILECLI_STATE_CONNECTING, DOWNLOAD_PHASE_CONNECTING, 0, UINT32_MAX},
        {FILECLI_STATE_CONNECTED, DOWNLOAD_PHASE_DOWNLOADING, 500, 3},
        {FILECLI_STATE_DONE, DOWNLOAD_PHASE_DOWNLOADING, 500, 3},
        {FILECLI_STATE_CONNECT_FAILURE, DOWNLOAD_PHASE_FAILED, 0, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const Detail d = Get(p, c.state);
        EXPECT_EQ(c.phase, d.phase);
        EXPECT_EQ(c.bytes, d.bytes);
        EXPECT_EQ(c.filesLeft, d.filesLeft);
    }
    EXPECT_ASSERT(Get(p, 5), "No valid case for switch variable 'state'");
    // While waiting for a file list, the count of files left is unknown.
    p.waiting = 1;
    EXPECT_EQ(UINT32_MAX, Get(p).filesLeft);
}

TEST_F(Tracker, AHoldFreezesTheFractionUntilReleased) {
    Begin(1);
    EXPECT_EQ(1u, ITrackIsHeld());
    // An empty snapshot would otherwise be complete at once, so the zero comes from the hold
    // alone.
    const Detail held = Get({});
    EXPECT_EQ(0u, held.fraction);
    EXPECT_EQ(UINT32_MAX, held.filesLeft);
    ITrackReleaseHold();
    EXPECT_EQ(4096u, Get({}).fraction);
}

TEST_F(Tracker, DisabledDownloadingReportsCompleteUnlessHeld) {
    // Switched off in the middle of the run: the ten outstanding files no longer count, but a hold
    // still takes precedence.
    DownloadEnable(false);
    FileCliProgress p{};
    p.totalFileCount = 10;
    Detail d = Get(p);
    EXPECT_EQ(100u, d.percent);
    EXPECT_EQ(4096u, d.fraction);
    EXPECT_EQ(100u, d.key);
    EXPECT_EQ(uint32_t{DOWNLOAD_PHASE_LOADING}, d.phase);
    Begin(1);
    d = Get(p);
    EXPECT_EQ(0u, d.percent);
    EXPECT_EQ(0u, d.fraction);
    EXPECT_EQ(0u, d.key);
}

TEST_F(Tracker, TheChangeKeyMovesWithWhatIsShown) {
    FileCliProgress p{};
    p.totalFileCount = 100;
    m_clock.Advance(100);
    p.bytesReceived = 1000;
    const uint32_t first = Get(p).key;
    // The same snapshot at the same time must give the same key, so a caller can compare keys to
    // see whether anything shown has changed.
    EXPECT_EQ(first, Get(p).key);
    m_clock.Advance(100);
    p.bytesReceived = 2000;
    EXPECT_NE(first, Get(p).key);
}

TEST_F(Tracker, TheLoadingScreenFlagLastsForTheRun) {
    ITrackBeginWith(0, 1, {});
    EXPECT_EQ(1u, ITrackIsLoadingScreenActive());
    ITrackEnd();
    EXPECT_EQ(0u, ITrackIsLoadingScreenActive());
}

std::vector<uint32_t> s_flushes;
void RecordFlush(uint32_t value) {
    s_flushes.push_back(value);
}

TEST_F(Tracker, TheArchiveFlushesOnlyEveryFiveSecondsWhileARunLasts) {
    // Set before Begin, because beginning a run already calls it. The run from SetUp started
    // without it, hence the new one.
    ITrackSetFlushProc(RecordFlush);
    s_flushes.clear();
    Begin(0);
    EXPECT_EQ(std::vector<uint32_t>{0}, s_flushes) << "the run turns the flush after every write off";
    FileCliProgress p{};
    p.totalFileCount = 10;
    m_clock.Advance(4999);
    Get(p);
    EXPECT_EQ(1u, s_flushes.size());
    m_clock.Advance(1);
    Get(p);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), s_flushes) << "a dirty file table is written after 5 s";
    m_clock.Advance(4999);
    Get(p);
    // The clock stands at 9999 ms, 4999 after the flush at 5000.
    EXPECT_EQ(2u, s_flushes.size()) << "5 s from the last flush, not from the start";
    ITrackEnd();
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), s_flushes) << "the end flushes every write again";
    // Removed before TearDown, whose own ITrackEnd would otherwise still reach the recorder.
    ITrackSetFlushProc(nullptr);
}

}  // namespace dltracktest
