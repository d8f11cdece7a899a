/*
 * Turns lists of file ids into file client requests and remembers the cancelable ones, so that
 * they can be dropped, or stopped and sent again. DownloadFiles either gathers ids in a batch or
 * hands them through Issue to DownloadRequest, which translates the flags. Completion is driven by
 * polling: Poll flushes the batch and runs the client's queue, then AfterPoll runs the waiting
 * callbacks and frees finished records. A callback that has to wait therefore runs only if someone
 * keeps polling.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Prop.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlRequestInt.h"
#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"
#include "Game/Item/ItemCli.h"

namespace dlrequest {

constexpr uint32_t ID_CHUNK = 64;

// A cancelable request with its own copy of the ids and flags, which is what lets a resume send it
// again under a new request id.
struct Record {
    TArray<uint32_t> ids{ID_CHUNK};
    uint32_t flags = 0;
    uint32_t requestId = DOWNLOAD_REQUEST_REFUSED;
};

const DlFileCliOps s_realOps = {FileCliRequest,      FileCliGetState,  FileCliCancel,
                                FileCliPollProgress, FileCliRunQueued, FileCliSetMode};
const DlFileCliOps* s_ops = &s_realOps;

// The item client asks for the files its items need through these; it cannot link this module.
const ItemCliDownloadProcs s_itemProcs = {DownloadFiles, DownloadCallWhenDone, DownloadCallWhenDoneCancel};
// The comma expression exists for its side effect: the procedures are registered while this file's
// globals are initialised.
[[maybe_unused]] const bool s_itemProcsSet = (ItemCliSetDownloadProcs(&s_itemProcs), true);

bool s_requested;
bool s_suspended;
// Any nonzero mode makes DownloadFiles gather ids instead of sending them at once.
uint32_t s_batchMode;
// Newest at the tail.
TArray<Record*> s_normal;
TArray<Record*> s_extra;
Record s_batch;
TArray<DownloadCallback> s_idleCallbacks;
TArray<DownloadCallback> s_doneCallbacks;

void FreeList(TArray<Record*>& list) {
    for (Record* record : list)
        delete record;
    list.Clear();
}

// Sends one request and keeps a record of it when it may be cancelled.
void Issue(uint32_t count, const uint32_t* ids, uint32_t flags) {
    const uint32_t requestId = DownloadRequest(count, ids, flags);
    TArray<Record*>* list = nullptr;
    if (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA)
        list = &s_extra;
    else if (flags & DOWNLOAD_FLAG_CANCELABLE)
        list = &s_normal;
    if (!list)
        return;
    // A refused request is recorded too: while suspended, the record is all that remains of it
    // until the resume sends it.
    Record* record = new Record;
    record->flags = flags;
    record->requestId = requestId;
    record->ids.Assign(ids, count);
    list->Add(record);
}

// The records stay in the list, still holding their old ids; callers free them afterwards.
void CancelUnfinished(TArray<Record*>& list) {
    for (Record* record : list)
        if (s_ops->getState(record->requestId) < FILECLI_STATE_DONE)
            s_ops->cancel(record->requestId);
}

// The position of callback in the array kept sorted by pointer value; found tells whether it is
// there already.
uint32_t FindCallback(const TArray<DownloadCallback>& callbacks, DownloadCallback callback, bool* found) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(callback);
    uint32_t low = 0;
    uint32_t high = callbacks.Count();
    // Binary search for the first entry not below the key. With keys 10, 20, 30 and key 20, the
    // range 0..3 shrinks to 0..1 and then 1..1, giving index 1 and found; key 25 gives index 2,
    // the place to insert it.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (reinterpret_cast<uintptr_t>(callbacks[middle]) < key)
            low = middle + 1;
        else
            high = middle;
    }
    *found = low < callbacks.Count() && callbacks[low] == callback;
    return low;
}

// Last entry first; callbacks added by a callback run in the same loop.
void Drain(TArray<DownloadCallback>& callbacks) {
    while (callbacks.Count()) {
        const DownloadCallback callback = callbacks.Top();
        // Removed before the call, so the callback may register or cancel callbacks without
        // disturbing this entry or being run twice.
        callbacks.DeleteOrdered(callbacks.Count() - 1);
        callback();
    }
}

void ReplaceBackgroundManifests(uint32_t flags1, bool withManifest2) {
    CancelUnfinished(s_extra);
    FreeList(s_extra);
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(1, &count);
    DownloadFiles(count, ids, flags1);
    if (withManifest2) {
        ids = ConstManifestGet(2, &count);
        DownloadFiles(count, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
    }
}

uint32_t Poll(FileCliProgress* progress) {
    // Flushing first lets the progress read below take in ids that were still being gathered.
    DownloadFlushBatch();
    s_ops->runQueued();
    return s_ops->pollProgress(progress);
}

void AfterPoll(uint32_t state, const FileCliProgress& progress) {
    if (progress.downloadIndex != progress.totalFileCount)
        return;
    // Cleared before the callbacks run: a callback that calls DownloadCallWhenDone without
    // requesting files is then served at once instead of waiting.
    s_requested = false;
    Drain(s_doneCallbacks);
    if (state != FILECLI_STATE_DONE)
        return;
    // While suspended, the records are still needed for the resume, even though the client has
    // nothing left to do.
    if (!s_suspended) {
        FreeList(s_normal);
        FreeList(s_extra);
    }
    Drain(s_idleCallbacks);
}

}  // namespace dlrequest

void DlSetFileCliOps(const DlFileCliOps* ops) {
    dlrequest::s_ops = ops ? ops : &dlrequest::s_realOps;
}

uint32_t DlTrackedCount(bool extra) {
    return (extra ? dlrequest::s_extra : dlrequest::s_normal).Count();
}

void DlFreeRequests() {
    dlrequest::FreeList(dlrequest::s_normal);
    dlrequest::FreeList(dlrequest::s_extra);
}

void DownloadFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    using namespace dlrequest;
    if (count && DownloadIsEnabled()) {
        // A batch carries a single set of flags, so ids with other flags first push out what has
        // been gathered. Leftovers also go out first when batching is off, which keeps the order
        // of requests.
        if (s_batch.ids.Count() && (!s_batchMode || flags != s_batch.flags))
            DownloadFlushBatch();
        if (s_batchMode) {
            s_batch.ids.Append(fileIds, count);
            s_batch.flags = flags;
            return;
        }
        Issue(count, fileIds, flags);
    }
    // Reached also for an empty list or with downloads disabled, so the hold is released even when
    // nothing is sent. Gathered ids return earlier and leave the release to DownloadFlushBatch.
    if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        ITrackReleaseHold();
}

void DownloadModelFile(uint32_t fileId) {
    DownloadFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

uint32_t DownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    using namespace dlrequest;
    ASSERT(count && DownloadIsEnabled());
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
           (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)));
    if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive());
    // Refused without setting s_requested, so callers waiting for completion are not held up by a
    // suspended request.
    if (s_suspended && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return DOWNLOAD_REQUEST_REFUSED;
    // The priority is 0 for low, 1 for normal and 2 for high, with high winning if both flags are
    // set. The dependency bits are added on top: high with NO_DEPEND gives 0x22.
    uint32_t clientFlags = 1;
    if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
        clientFlags = 2;
    else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        clientFlags = 0;
    if (flags & DOWNLOAD_FLAG_NO_DEPEND)
        clientFlags |= 0x20;
    if (flags & DOWNLOAD_FLAG_DEPEND_TABLE)
        clientFlags |= 0x40;
    const uint32_t requestId = s_ops->request(fileIds, count, clientFlags);
    s_requested = true;
    return requestId;
}

void DownloadFlushBatch() {
    using namespace dlrequest;
    if (!s_batch.ids.Count())
        return;
    // The batch is emptied first: issuing may come back here through the tracker.
    TArray<uint32_t> ids{ID_CHUNK};
    ids.Assign(s_batch.ids.Ptr(), s_batch.ids.Count());
    s_batch.ids.Clear();
    Issue(ids.Count(), ids.Ptr(), s_batch.flags);
    if (s_batch.flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        ITrackReleaseHold();
}

void DownloadFlush() {
    ASSERT(PropIsInteractive());
    DownloadFlushBatch();
    dlrequest::s_ops->runQueued();
}

bool DownloadRunQueued() {
    return dlrequest::s_ops->runQueued();
}

void DownloadSetBatchMode(uint32_t mode) {
    // Ids gathered so far are issued before the client's mode changes.
    DownloadFlushBatch();
    dlrequest::s_batchMode = mode;
    switch (mode) {
        case 0:
        case 3:
            dlrequest::s_ops->setMode(1);
            break;
        case 1:
        case 2:
            dlrequest::s_ops->setMode(FILECLI_MODE_LIMITED | 2);
            break;
        case 4:
            dlrequest::s_ops->setMode(FILECLI_MODE_LOW_BANDWIDTH | FILECLI_MODE_LIMITED | 2);
            break;
        default:
            ASSERT_NO_CASE(mode);
    }
}

void DownloadSetSuspended(bool suspend) {
    using namespace dlrequest;
    // Must be set before the loops: on resume, DownloadRequest would otherwise refuse every record
    // again.
    s_suspended = suspend;
    TArray<Record*>* lists[] = {&s_normal, &s_extra};
    for (TArray<Record*>* list : lists) {
        if (suspend) {
            for (uint32_t i = 0; i < list->Count();) {
                Record* record = (*list)[i];
                if (record->requestId == DOWNLOAD_REQUEST_REFUSED) {
                    ++i;
                } else if (s_ops->getState(record->requestId) >= FILECLI_STATE_DONE) {
                    // The next record moves into this index, so i stays put. A finished request
                    // needs no resend.
                    list->DeleteOrdered(i);
                    delete record;
                } else {
                    // The cancelled record is kept so that the resume can request its ids again.
                    s_ops->cancel(record->requestId);
                    ++i;
                }
            }
        } else {
            for (Record* record : *list)
                record->requestId = DownloadRequest(record->ids.Count(), record->ids.Ptr(), record->flags);
        }
    }
}

void DownloadCancelAll() {
    using namespace dlrequest;
    // Flushing turns gathered cancelable ids into records, so they are cancelled too;
    // DownloadCancelPending leaves the batch alone.
    DownloadFlushBatch();
    CancelUnfinished(s_normal);
    CancelUnfinished(s_extra);
    DlFreeRequests();
}

void DownloadCancelPending() {
    using namespace dlrequest;
    CancelUnfinished(s_normal);
    CancelUnfinished(s_extra);
    DlFreeRequests();
}

uint32_t DownloadHasRequested() {
    return dlrequest::s_requested ? 1 : 0;
}

void DownloadCallWhenDone(DownloadCallback callback, bool idle) {
    using namespace dlrequest;
    DownloadFlushBatch();
    // With nothing requested since the last completion, the callback runs before this function
    // returns, whatever idle says.
    if (!s_requested) {
        callback();
        return;
    }
    TArray<DownloadCallback>& callbacks = idle ? s_idleCallbacks : s_doneCallbacks;
    bool found = false;
    // A callback already in the list is not added twice. Sorting is by address, so the order of
    // running is not the order of registration.
    const uint32_t index = FindCallback(callbacks, callback, &found);
    if (!found)
        callbacks.Insert(index, callback);
}

void DownloadCallWhenDoneCancel(DownloadCallback callback) {
    using namespace dlrequest;
    DownloadFlushBatch();
    TArray<DownloadCallback>* arrays[] = {&s_idleCallbacks, &s_doneCallbacks};
    for (TArray<DownloadCallback>* callbacks : arrays) {
        bool found = false;
        const uint32_t index = FindCallback(*callbacks, callback, &found);
        if (found)
            callbacks->DeleteOrdered(index);
    }
}

void DownloadPollProgress(uint32_t* bytes) {
    FileCliProgress progress{};
    const uint32_t state = dlrequest::Poll(&progress);
    ITrackGetBytes(state, progress, bytes);
    // Comes last because its callbacks may start new downloads; the tracker has by then worked
    // with this poll's numbers.
    dlrequest::AfterPoll(state, progress);
}

void DownloadPollProgressDetail(uint32_t* changeKey, uint32_t* percent, uint32_t* phase, uint32_t* bytes,
                                uint32_t* rate, uint32_t* filesLeft) {
    FileCliProgress progress{};
    const uint32_t state = dlrequest::Poll(&progress);
    ITrackGetDetail(state, progress, changeKey, percent, nullptr, phase, bytes, rate, filesLeft);
    dlrequest::AfterPoll(state, progress);
}

void DownloadStartBackgroundManifests() {
    dlrequest::ReplaceBackgroundManifests(DOWNLOAD_FLAG_CANCELABLE_EXTRA, true);
}

// Requests manifest 1 again without a cancelable flag, so it is no longer tracked and neither
// suspending nor cancelling touches it. Manifest 2 is dropped with the extra list and not
// requested again.
void DownloadPromoteBackgroundManifest() {
    dlrequest::ReplaceBackgroundManifests(0, false);
}

uint32_t DownloadIsLoadingScreenActive() {
    return ITrackIsLoadingScreenActive();
}
