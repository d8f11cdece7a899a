/*
 * Turns the file client's raw counters into a fraction that moves forward, a transfer rate and a
 * phase. ITrackBeginWith stores a baseline and resets the run's globals; ITrackGetDetail then
 * feeds Estimate and Rate, which keep their own history between calls, so the figures depend on
 * steady polling during a run. ITrackEnd turns archive flushing back on and clears the flags.
 * There is one set of globals, so a second begin replaces the run before it.
 */
#include "Game/Download/DlTrack.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"

#include <cstring>

namespace dltrack {

constexpr uint32_t FLAG_HOLD = 1;
constexpr uint32_t FLAG_LOADING_SCREEN = 2;
// Until 32 files have been transferred, the measured average is blended with this assumed size, so
// one huge or tiny first file does not swing the estimate.
constexpr uint32_t PRIOR_BYTES_PER_FILE = 15360;
constexpr uint32_t PRIOR_FILES = 32;
constexpr uint32_t FILE_OVERHEAD_BYTES = 131072;
constexpr uint32_t STORE_PACE_MS = 10;
constexpr uint32_t FLUSH_INTERVAL_MS = 5000;
constexpr uint32_t RING = 8;

struct Sample {
    uint32_t bytes;
    uint32_t tick;
};

uint32_t s_flags;
FileCliProgress s_baseline;
uint32_t s_lastStoreCount;
uint32_t s_lastEstimateTime;
uint32_t s_skippedStores;
uint32_t s_consumedBytes;
uint32_t s_fraction;
uint32_t s_lastFlushTime;
// A slot with zero bytes counts as empty. s_head is the newest sample; s_next is the slot written
// next, which holds the oldest sample once the ring is full.
Sample s_ring[RING];
uint32_t s_head = RING - 1;
uint32_t s_next;

ITrackFlushProc s_flushProc;

// Without an open archive (tools and tests that track no files) there is nothing to flush.
void SetArchiveFlush(uint32_t value) {
    if (s_flushProc)
        s_flushProc(value);
    else if (DownloadArchiveGetRefCount())
        DownloadArchiveSetFlush(value);
}

// Remaining bytes and the step size are kept in 64 bits: a file count times the average file
// size, or the byte total of a long run, passes 32 bits on large downloads.
uint32_t Estimate(const FileCliProgress& p, uint32_t now) {
    // Nothing is updated while held, so the first estimate after the release sets the stores made
    // meanwhile against the whole pause.
    if ((s_flags & FLAG_HOLD) || p.waiting)
        return s_fraction;
    // The full value is reached here alone; the loop below stops at 4095.
    if (p.bloatIndex == p.totalFileCount)
        s_fraction = DOWNLOAD_FRACTION_FULL;
    if (s_fraction == DOWNLOAD_FRACTION_FULL)
        return s_fraction;

    const uint32_t bytesSince = p.bytesReceived - s_baseline.bytesReceived;
    const uint32_t transferred =
        (p.downloadIndex - p.localIndex) - (s_baseline.downloadIndex - s_baseline.localIndex);
    uint32_t average = PRIOR_BYTES_PER_FILE;
    if (transferred) {
        // The bytes of the file still in transfer are taken out, as it is not among the finished
        // ones. Eight files averaging 40000 bytes give (40000 * 8 + 15360 * 24) / 32 = 21520.
        average = (bytesSince - p.transferReceived) / transferred;
        if (transferred < PRIOR_FILES)
            average = static_cast<uint32_t>((uint64_t{average} * transferred +
                                             uint64_t{PRIOR_BYTES_PER_FILE} * (PRIOR_FILES - transferred)) /
                                            PRIOR_FILES);
    }

    const uint32_t downloading = (p.downloadIndex != p.totalFileCount && p.transferBytes) ? 1 : 0;
    ASSERT(p.downloadIndex + downloading <= p.totalFileCount);
    const uint32_t notStarted = p.totalFileCount - downloading - p.downloadIndex;
    // The overhead is added once for all unstarted files, not once for each.
    int64_t remaining = int64_t{notStarted} * average + (notStarted ? FILE_OVERHEAD_BYTES : 0) -
                        int64_t{p.transferReceived} + int64_t{p.transferBytes};

    // Stores beyond one per 10 ms since the last call are dropped from both done and denominator:
    // 50 stores in 200 ms count as 20 and skip 30.
    const uint32_t elapsed = (now - s_lastEstimateTime) / STORE_PACE_MS;
    const uint32_t stores = p.bloatIndex - s_lastStoreCount;
    if (stores > elapsed)
        s_skippedStores += stores - elapsed;
    s_lastStoreCount = p.bloatIndex;
    s_lastEstimateTime = now;

    const uint32_t done = p.bloatIndex - s_skippedStores - s_baseline.bloatIndex;
    const uint32_t denominator = p.totalFileCount - s_skippedStores - s_baseline.bloatIndex;
    // The + 1 lets the bar run into the share of the next file: with 4 files and none done the
    // ceiling is 1024.
    const uint64_t target =
        denominator ? ((uint64_t{done} + 1) * DOWNLOAD_FRACTION_FULL + denominator / 2) / denominator
                    : DOWNLOAD_FRACTION_FULL;

    // Each increment is paid for with received bytes. The price is the unspent plus the remaining
    // bytes, spread over the steps left to 4095 and rounded up: 10000 available and 400000
    // remaining at fraction 0 cost 101 bytes. Stopping at 4095 also keeps the divisor above zero.
    while (s_fraction != DOWNLOAD_FRACTION_FULL - 1) {
        const uint32_t available = bytesSince - s_consumedBytes;
        int64_t numerator = int64_t{available} - s_fraction + remaining + (DOWNLOAD_FRACTION_FULL - 2);
        // Cast to unsigned, a negative value would become a huge price and stop the bar.
        if (numerator < 0)
            numerator = 0;
        const uint64_t step = static_cast<uint64_t>(numerator) / (DOWNLOAD_FRACTION_FULL - 1 - s_fraction);
        // With no bytes unspent or expected the price is zero, and target alone limits the bar.
        if (available < step || s_fraction >= target)
            break;
        s_consumedBytes += static_cast<uint32_t>(step);
        ++s_fraction;
    }
    return s_fraction;
}

// Bytes per second over the last eight increases of the byte count; the byte sum times 1000 is
// taken in 64 bits so that fast links do not wrap it.
uint32_t Rate(uint32_t bytesNow, uint32_t now) {
    // A count that did not grow adds no sample, so idle polls do not push real data out of the
    // ring.
    if (bytesNow > s_ring[s_head].bytes) {
        s_ring[s_next] = {bytesNow, now};
        s_head = s_next;
        s_next = (s_next + 1) % RING;
    }
    uint64_t byteSum = 0;
    uint64_t timeSum = 0;
    uint32_t count = 0;
    for (uint32_t i = s_next; i != s_head; i = (i + 1) % RING) {
        if (!s_ring[i].bytes)
            continue;
        const Sample& next = s_ring[(i + 1) % RING];
        byteSum += next.bytes - s_ring[i].bytes;
        timeSum += next.tick - s_ring[i].tick;
        ++count;
    }
    if (!count)
        return 0;
    // Silence beyond twice the average gap is added to the time, so the rate of a stalled link
    // decays: seven gaps of 100 ms and 500 ms of quiet make 700 + 300 = 1000 ms.
    const uint64_t quiet = now - s_ring[s_head].tick;
    const uint64_t twiceAverage = 2 * timeSum / count;
    if (quiet > twiceAverage)
        timeSum += quiet - twiceAverage;
    if (!timeSum)
        return 0;
    return static_cast<uint32_t>((byteSum * 1000 + timeSum / 2) / timeSum);
}

}  // namespace dltrack

void ITrackBeginWith(uint32_t hold, uint32_t loadingScreen, const FileCliProgress& baseline) {
    using namespace dltrack;
    SetArchiveFlush(0);
    s_flags = (s_flags & ~(FLAG_HOLD | FLAG_LOADING_SCREEN)) | (hold ? FLAG_HOLD : 0) |
              (loadingScreen ? FLAG_LOADING_SCREEN : 0);
    s_baseline = baseline;
    const uint32_t now = OsGetTickMs();
    s_lastStoreCount = s_baseline.bloatIndex;
    s_lastEstimateTime = now;
    s_skippedStores = 0;
    s_consumedBytes = 0;
    s_fraction = 0;
    s_lastFlushTime = now;
    // The zero left under s_head lets the first nonzero count in as a sample.
    memset(s_ring, 0, sizeof(s_ring));
    s_head = RING - 1;
    s_next = 0;
}

void ITrackBegin(uint32_t hold, uint32_t loadingScreen) {
    // Queued work runs before the counters are read, so whatever it adds to them falls into the
    // baseline.
    FileCliRunQueued();
    FileCliProgress baseline;
    FileCliPollProgress(&baseline);
    ITrackBeginWith(hold, loadingScreen, baseline);
}

void ITrackSetFlushProc(ITrackFlushProc proc) {
    dltrack::s_flushProc = proc;
}

void ITrackEnd() {
    dltrack::SetArchiveFlush(1);
    dltrack::s_flags = 0;
}

// The fraction goes on from where it was frozen; bytes received meanwhile are still unspent and
// can move it at once.
void ITrackReleaseHold() {
    dltrack::s_flags &= ~dltrack::FLAG_HOLD;
}

uint32_t ITrackIsLoadingScreenActive() {
    return (dltrack::s_flags & dltrack::FLAG_LOADING_SCREEN) ? 1 : 0;
}

uint32_t ITrackIsHeld() {
    return (dltrack::s_flags & dltrack::FLAG_HOLD) ? 1 : 0;
}

void ITrackGetBytes(uint32_t state, const FileCliProgress& progress, uint32_t* bytes) {
    const bool counting = state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_DONE;
    *bytes = counting ? progress.bytesReceived - dltrack::s_baseline.bytesReceived : 0;
}

// changeKey is for comparing with the previous one, not for decoding: the percentage starts in the
// top 7 bits (2048 * 819200 is 50 << 25), the phase in the 3 below, and the other figures are
// added on and may carry into them.
void ITrackGetDetail(uint32_t state, const FileCliProgress& p, uint32_t* changeKey, uint32_t* percent,
                     uint32_t* fraction, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
                     uint32_t* filesLeft) {
    using namespace dltrack;
    *bytes = 0;
    *rate = 0;
    *filesLeft = UINT32_MAX;
    if (!DownloadIsEnabled()) {
        const bool held = s_flags & FLAG_HOLD;
        if (percent)
            *percent = held ? 0 : 100;
        if (fraction)
            *fraction = held ? 0 : DOWNLOAD_FRACTION_FULL;
        *changeKey = held ? 0 : 100;
        *phase = DOWNLOAD_PHASE_LOADING;
        return;
    }

    const uint32_t now = OsGetTickMs();
    if (now - s_lastFlushTime >= FLUSH_INTERVAL_MS) {
        s_lastFlushTime = now;
        SetArchiveFlush(0);
    }

    const uint32_t current = Estimate(p, now);
    if (fraction)
        *fraction = current;
    // Rounds down: 4095 gives 99, so 100 means the full fraction.
    if (percent)
        *percent = current * 100 / DOWNLOAD_FRACTION_FULL;

    const uint32_t bytesNow = p.bytesReceived - s_baseline.bytesReceived;
    const uint32_t currentRate = Rate(bytesNow, now);
    switch (state) {
        case FILECLI_STATE_CONNECTED:
        case FILECLI_STATE_DONE:
            *bytes = bytesNow;
            *rate = currentRate;
            // The last branch is reached when all files are stored but a hold or waiting keeps the
            // fraction below full.
            if (p.downloadIndex != p.totalFileCount)
                *phase = DOWNLOAD_PHASE_DOWNLOADING;
            else if (p.bloatIndex != p.totalFileCount)
                *phase = DOWNLOAD_PHASE_DECOMPRESSING;
            else if (current == DOWNLOAD_FRACTION_FULL)
                *phase = DOWNLOAD_PHASE_LOADING;
            else
                *phase = DOWNLOAD_PHASE_CONNECTING;
            if (!(s_flags & FLAG_HOLD) && !p.waiting)
                *filesLeft = p.totalFileCount - p.bloatIndex;
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            *phase = DOWNLOAD_PHASE_FAILED;
            break;
        case FILECLI_STATE_LOOKUP:
        case FILECLI_STATE_CONNECTING:
            *phase = DOWNLOAD_PHASE_CONNECTING;
            break;
        default:
            ASSERT_NO_CASE(state);
    }
    *changeKey = ((current * 819200u) & 0xFE000000u) + *phase * 0x400000u + *bytes + *rate + *filesLeft;
}

void DownloadTrackBegin(uint32_t hold, uint32_t loadingScreen) {
    DownloadFlushBatch();
    ITrackBegin(hold, loadingScreen);
}

void DownloadTrackEnd() {
    ITrackEnd();
}
