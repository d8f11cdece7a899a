// Byte-rate counters of all message connections, and the per-player connection table.
#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Net/Msg/MsgInt.h"

#include <atomic>

namespace {

// The buckets form a ring: current is the newest and the slot after it the oldest.
constexpr uint32_t PERF_BUCKETS = 8;
constexpr uint32_t PERF_PERIOD_MASK = ~uint32_t(511);  // periods of 512 ms
constexpr int32_t PERF_WINDOW_MS = 4096;

struct PerfBucket {
    std::atomic<uint32_t> period;  // tick at the period's start; 0 when never used
    std::atomic<uint32_t> total;   // running byte total, carried from bucket to bucket
};

struct PerfTable {
    std::atomic<uint32_t> current;
    PerfBucket buckets[PERF_BUCKETS];
};

// Zero-filled at start, so a first add at a nonzero period finds bucket 0 stale and moves on to
// bucket 1.
PerfTable s_tables[2];

// Made by this file's start-up initialiser; the counters are not used before it.
CCritSect* s_perfLock;

class CPerfLife {
public:
    CPerfLife() { s_perfLock = NEW(CCritSect); }
    ~CPerfLife() {
        DEL(s_perfLock);
        s_perfLock = nullptr;
    }
    CPerfLife(const CPerfLife&) = delete;
    CPerfLife& operator=(const CPerfLife&) = delete;
};
CPerfLife s_perfLife;

void* MsgPropCreate() {
    return NEW(MsgProp);
}

void MsgPropDestroy(void* value) {
    DEL(static_cast<MsgProp*>(value));
}

const unsigned s_propCreate = PropRegisterCreate(PROP_SLOT_MSG_CONNS, MsgPropCreate);
const unsigned s_propDestroy = PropRegisterDestroy(PROP_SLOT_MSG_CONNS, MsgPropDestroy);

}  // namespace

// The lock is taken just when a new period begins; other adds touch atomics alone. Periods come
// from masking the tick, so tick 1300 belongs to period 1024.
void MsgPerfAdd(uint32_t counter, uint32_t bytes) {
    ASSERT(counter < arrsize(s_tables));
    PerfTable& table = s_tables[counter];
    const uint32_t t = TimeGetMs() & PERF_PERIOD_MASK;
    uint32_t current = table.current.load();
    if (table.buckets[current].period.load() != t) {
        CCritSectScope scope(*s_perfLock);
        current = table.current.load();
        const uint32_t next = (current + 1) % PERF_BUCKETS;
        // Another thread may have started this period meanwhile.
        if (table.buckets[current].period.load() != t && table.buckets[next].period.load() != t) {
            // Total and period are stored before the index, so a thread that sees the new index
            // without the lock also finds the carried total in place.
            table.buckets[next].total.store(table.buckets[current].total.load());
            table.buckets[next].period.store(t);
            table.current.store(next);
        }
        current = table.current.load();
    }
    table.buckets[current].total.fetch_add(bytes);
}

uint32_t MsgPerfGetRate(uint32_t counter) {
    ASSERT(counter < arrsize(s_tables));
    const PerfTable& table = s_tables[counter];
    const uint32_t t = TimeGetMs() & PERF_PERIOD_MASK;
    CCritSectScope scope(*s_perfLock);
    const uint32_t current = table.current.load();
    // Searches from the oldest bucket towards the newest and uses the first one inside the window.
    // The signed difference keeps the age right when the tick counter wraps.
    for (uint32_t k = 1; k < PERF_BUCKETS; ++k) {
        const PerfBucket& bucket = table.buckets[(current + k) % PERF_BUCKETS];
        const uint32_t period = bucket.period.load();
        if (!period || int32_t(t - period) > PERF_WINDOW_MS)
            continue;
        if (period == t)
            return 0;
        // Totals may wrap: the 32-bit subtraction still gives the growth, and widening it keeps
        // the multiplication from overflowing. 6000 bytes over 1536 ms give 3906 bytes per second.
        const uint64_t grown = table.buckets[current].total.load() - bucket.total.load();
        return uint32_t(grown * 1000 / (t - period));
    }
    return 0;
}

// The caller must name the slot that holds this very connection. The slot is emptied but the table
// keeps its size.
void MsgPropRemoveConn(CMsgConn* msgConn, uint32_t playerId) {
    MsgProp* prop = static_cast<MsgProp*>(PropGet(PROP_SLOT_MSG_CONNS));
    ASSERT(prop);
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
