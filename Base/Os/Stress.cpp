/*
 * Runs a repeatable calculation over blocks of doubles and compares a running hash with a table of
 * expected values. OsStressTest hands its time budget to one process-wide CStressTest, whose Run
 * turns it into a number of steps; each Step fills or mixes one block. The first mismatch sets
 * m_failed for good, and the caller can then end the program with OsShowMalfunction.
 */
#include "Base/Os/Stress.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t AREA_BYTES = size_t(STRESS_BLOCKS) * STRESS_BLOCK_DOUBLES * sizeof(double);

char s_caption[256] = "The application";

CStressTest* s_test;

// Sign, exponent and the top 20 fraction bits; 1.0 gives 0x3FF00000.
uint32_t Hi(double value) {
    return uint32_t(std::bit_cast<uint64_t>(value) >> 32);
}

void FreeTest() {
    DEL(s_test);
    s_test = nullptr;
}

// Taken at the first call, with an exit routine that gives the work area back.
CStressTest* ProcessTest() {
    static CStressTest* test = [] {
        s_test = NEW(CStressTest);
        atexit(FreeTest);
        return s_test;
    }();
    return test;
}

}  // namespace

CStressTest::CStressTest() {
    void* area = mmap(nullptr, AREA_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        MemOutOfMemory(__FILE__, __LINE__);
    m_area = static_cast<double*>(area);
}

CStressTest::~CStressTest() {
    munmap(m_area, AREA_BYTES);
}

void CStressTest::Fill(double* block) {
    for (uint32_t j = STRESS_BLOCK_DOUBLES; j-- > 0;)
        block[j] = j + 1.0;
}

bool CStressTest::Mix(double* E, uint32_t* hash, uint32_t iterations) {
    uint32_t h = *hash;
    bool finite = true;
    for (uint32_t n = 0; n < iterations; ++n) {
        h += 0x10293841u;
        // The mask must match STRESS_BLOCK_DOUBLES: 16 bits reach exactly elements 0 to 65535.
        // From hash 0 the first h is 0x10293841, so i1 is 0x3841, element 14401.
        const uint32_t i1 = h & 0xFFFF;
        h *= Hi(E[i1]);
        const uint32_t i2 = h & 0xFFFF;
        h ^= Hi(E[i2]);
        // The four indexes may coincide, so each load and store must stay in this order.
        // Regrouping the sums would also change the rounding and with it the hashes.
        const double x = E[i2] + E[i1];
        const uint32_t i3 = h & 0xFFFF;
        h -= Hi(E[i3]);
        E[i1] = x;
        E[i2] = E[i3] + E[i2];
        const uint32_t i4 = h & 0xFFFF;
        E[i3] = E[i3] + E[i3];
        const double y = E[i4] + E[i1];
        E[i4] = y;
        double q = (E[i1] * E[i2]) / (y + ((E[i2] + E[i1]) + E[i3]));
        E[i4] = q;
        if (!std::isfinite(q)) {
            finite = false;
            break;
        }
        // The factor is exactly 1/65536, so scaling changes only the exponent: 2^40 becomes 2^24
        // in one turn. It keeps the values from growing without limit.
        if (q > 4294967295.0) {
            do
                q *= 1.52587890625e-05;
            while (q > 4294967295.0);
            E[i4] = q;
        }
    }
    *hash = h;
    return finite;
}

void CStressTest::Step() {
    // The starting m_pass is above the limit, so the first eight steps fill the blocks. Then come
    // 1024 passes of eight mixing steps, and the cycle begins again with a fill.
    if (m_pass >= STRESS_PASSES) {
        Fill(Block(m_block));
        if (++m_block == STRESS_BLOCKS) {
            m_block = 0;
            m_pass = 0;
            std::memset(m_hashes, 0, sizeof(m_hashes));
        }
        return;
    }
    uint32_t hash = m_hashes[m_block];
    const bool finite = Mix(Block(m_block), &hash, STRESS_ITERATIONS);
    m_hashes[m_block] = hash;
    // One table serves all blocks, because they start with the same numbers and a zero hash.
    if (!finite || hash != STRESS_EXPECTED[m_pass]) {
        m_failed = true;
        return;
    }
    if (++m_block == STRESS_BLOCKS) {
        m_block = 0;
        ++m_pass;
    }
}

bool CStressTest::Run(uint32_t budgetMs) {
    if (m_failed)
        return false;
    ExeClock clock;
    ExeClockStart(&clock);
    uint64_t steps = 10;
    if (m_msSpent) {
        // The rate so far sets the count: 500 steps in 250 ms and a budget of 10 ms give 20. At
        // least 10 steps are planned, even for a budget of 0.
        steps = uint64_t(budgetMs) * m_stepsDone / m_msSpent;
        steps = steps < 10 ? 10 : (steps > 0xFFFFFFFF ? 0xFFFFFFFF : steps);
    }
    uint32_t done = 0;
    while (done < steps && !m_failed) {
        Step();
        ++done;
    }
    const uint32_t ms = ExeClockRead(&clock) - clock.baseMs;
    // A sum smaller than its old value has wrapped. Both totals restart together, since the rate
    // needs them to cover the same steps.
    if (m_stepsDone + done < m_stepsDone || m_msSpent + ms < m_msSpent)
        m_stepsDone = m_msSpent = 0;
    m_stepsDone += done;
    m_msSpent += ms;
    return !m_failed;
}

int OsStressTest(uint32_t budgetMs) {
    return ProcessTest()->Run(budgetMs) ? 1 : 0;
}

void OsSetAppCaption(const char* text) {
    ASSERT(text);
    std::strncpy(s_caption, text, sizeof(s_caption) - 1);
    s_caption[sizeof(s_caption) - 1] = 0;
}

void OsShowMalfunction() {
    static const char TEXT[] =
        " detected a possible hardware malfunction. This may be due to a faulty or overheating processor or "
        "memory chip. The application will now terminate.";
    char message[512];
    const size_t captionBytes = std::strlen(s_caption);
    std::memcpy(message, s_caption, captionBytes);
    // The caption has at most 255 bytes, so the subtraction cannot go below zero.
    const size_t textBytes = std::min(sizeof(TEXT), sizeof(message) - captionBytes);
    std::memcpy(message + captionBytes, TEXT, textBytes);
    message[sizeof(message) - 1] = 0;

    LogMsg(LOG_FATAL, "%s", message);
    // Without a display the message box cannot show; the terminal still gets the message.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, s_caption, message, nullptr) < 0) {
        std::fputs(message, stderr);
        std::fputs("\n", stderr);
    }
    MemSkipLeakReport();
    // Exit routines such as FreeTest do not run after this.
    _exit(1);
}
