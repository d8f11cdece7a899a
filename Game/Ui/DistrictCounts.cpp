/*
 * Caches district counts per map and territory, and asks for them over the login link when they
 * are missing or old. A request creates or reuses a record, sends the query and marks the record
 * pending; the posted answer is matched to its record by map and territory, stored with its
 * arrival time and announced by a broadcast. Status and count lookups read the same list without
 * sending anything. The list exists only from create to destroy, so the other public functions
 * belong between those two calls.
 */
#include "Game/Ui/DistrictCounts.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace DistrictCounts {

// valid means counts have arrived at least once; pending, that a request went out and no
// successful answer has come. Both are set during a refresh, and the old counts stay readable
// then.
struct QueryRecord {
    uint32_t mapId;
    int32_t territory;
    uint32_t districtCounts[DISTRICT_COUNT_LANGUAGES];
    uint32_t valid;
    uint32_t pending;
    uint32_t time;
};

// The login client's answer (event code 27): its result, the request's three words, the total and
// one count per language.
constexpr uint32_t REPLY_BYTES = 64;
struct Reply {
    uint32_t result;
    uint32_t gameType;
    uint32_t mapId;
    int32_t territory;
    uint32_t total;
    uint32_t counts[DISTRICT_COUNT_LANGUAGES];
};
// Five leading words and 11 counts of 4 bytes each make 64, so changing the number of languages
// alone stops the build here.
static_assert(sizeof(Reply) == REPLY_BYTES);

// Owns the records. It holds pointers, so a record keeps its address when the list grows.
TArray<QueryRecord*>* s_context;

QueryRecord* Find(uint32_t mapId, int32_t territory) {
    for (QueryRecord* record : *s_context) {
        if (record->mapId == mapId && record->territory == territory)
            return record;
    }
    return nullptr;
}

void FreeAll() {
    for (QueryRecord* record : *s_context)
        DEL(record);
    s_context->Clear();
}

void OnEvent(const EvtHeader* header, const void* payload) {
    if (!s_context || header->bytes < sizeof(EvtPosted))
        return;
    EvtPosted posted;
    memcpy(&posted, payload, sizeof(posted));
    // Only the counts answer in its whole size is read as counts.
    if (posted.postedId != GC_EVT_DISTRICT_COUNTS || posted.bytes != REPLY_BYTES ||
        header->bytes < sizeof(EvtPosted) + REPLY_BYTES)
        return;
    Reply reply;
    memcpy(&reply, static_cast<const uint8_t*>(payload) + sizeof(EvtPosted), sizeof(reply));
    // An answer whose record was freed by a reset or expiry in the meantime is dropped.
    QueryRecord* record = Find(reply.mapId, reply.territory);
    if (!record)
        return;
    if (reply.result) {
        // The record stays pending: no further request for it until a reset or its expiry. The
        // selector is told so that it stops waiting.
        LogMsg(LOG_ERROR, "District counts for map %u, territory %d failed: %u", reply.mapId, reply.territory,
               reply.result);
        DistrictCountsMsg msg = {reply.mapId, reply.territory};
        FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &msg, nullptr);
        return;
    }
    memcpy(record->districtCounts, reply.counts, sizeof(record->districtCounts));
    record->valid = 1;
    record->pending = 0;
    record->time = TimeGetMs();
    DistrictCountsMsg msg = {reply.mapId, reply.territory};
    // Sent after the record is filled, so a receiver that looks the counts up at once gets the new
    // ones.
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &msg, nullptr);
}

}  // namespace DistrictCounts

void DistrictCountsCreate() {
    using namespace DistrictCounts;
    ASSERT(!DistrictCounts::s_context);
    s_context = NEW(TArray<QueryRecord*>);
    EvtRegister(EVENT_POSTED, OnEvent, 0);
}

void DistrictCountsDestroy() {
    using namespace DistrictCounts;
    // The handler goes first, so no answer can reach the list while it is being freed.
    EvtUnregister(EVENT_POSTED, OnEvent);
    ASSERT(DistrictCounts::s_context);
    FreeAll();
    DEL(s_context);
    s_context = nullptr;
}

void DistrictCountsReset() {
    ASSERT(DistrictCounts::s_context);
    DistrictCounts::FreeAll();
}

void DistrictCountsExpire() {
    using namespace DistrictCounts;
    ASSERT(DistrictCounts::s_context);
    const uint32_t now = TimeGetMs();
    // Runs backwards because DeleteOrdered moves the later entries down, and those have been
    // checked already.
    for (uint32_t i = s_context->Count(); i-- > 0;) {
        QueryRecord* record = (*s_context)[i];
        // Unsigned subtraction gives the right age across a wrap of the millisecond clock: from
        // 0xFFFFFF00 to 0x100 is 512 ms.
        if (now - record->time >= DISTRICT_COUNTS_EXPIRE_MS) {
            DEL(record);
            s_context->DeleteOrdered(i);
        }
    }
}

uint32_t DistrictCountsGetStatus(uint32_t mapId, int32_t territory) {
    using namespace DistrictCounts;
    ASSERT(DistrictCounts::s_context);
    const QueryRecord* record = Find(mapId, territory);
    if (!record)
        return DISTRICT_STATUS_NONE;
    // Without counts there is no arrival time to judge, so a record still waiting for its first
    // answer is reported as fresh.
    if (!record->valid)
        return DISTRICT_STATUS_FRESH;
    return TimeGetMs() - record->time < DISTRICT_COUNTS_FRESH_MS ? DISTRICT_STATUS_FRESH
                                                                 : DISTRICT_STATUS_STALE;
}

uint32_t DistrictCountsGet(uint32_t mapId, int32_t territory, uint32_t language) {
    using namespace DistrictCounts;
    ASSERT(DistrictCounts::s_context);
    const QueryRecord* queryRecord = Find(mapId, territory);
    // The caller must have requested this pair before; until the first answer the counts read as
    // zero.
    ASSERT(queryRecord);
    if (!(language < DISTRICT_COUNT_LANGUAGES))
        AssertFailed("language < marrsize(DistrictCounts::QueryRecord, districtCounts)", __FILE__, __LINE__);
    return queryRecord->districtCounts[language];
}

void DistrictCountsRequest(uint32_t mapId, int32_t territory) {
    using namespace DistrictCounts;
    ASSERT(DistrictCounts::s_context);
    QueryRecord* record = Find(mapId, territory);
    if (!record) {
        record = NEW(QueryRecord);
        memset(record, 0, sizeof(*record));
        record->mapId = mapId;
        record->territory = territory;
        record->time = UINT32_MAX;
        s_context->Add(record);
    }
    if (record->pending)
        return;
    if (record->valid && TimeGetMs() - record->time < DISTRICT_COUNTS_FRESH_MS)
        return;
    // Counts come over the login link: a player who left it resumes the portal login first.
    if (GcCheckLoginLink() != 0)
        GcLoginPortal(nullptr, nullptr, nullptr);
    GcDistrictCounts(MissionCliGetMapTypeOf(mapId, false), mapId, uint32_t(territory));
    record->pending = 1;
}
