/*
 * Keeps the queue of file requests and moves it along between the server connection, which fetches
 * data, and the storing side, which holds it. A request starts as base ids, is expanded through
 * the depend table into file records shared between tasks, then goes through Dispatch, which asks
 * the server for what is lacking, and Completion, which drops what has become present and reports
 * tasks left empty. Events such as a new request, a received file or a storing run change the
 * state and then call those two in that order. The helpers work under s_lock, which the public
 * functions, the timer and the layer's methods take.
 */
#include "Net/FileCli/FileCli.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FcDepend.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FcStore.h"

#include <algorithm>
#include <unordered_map>

namespace FcReqDetail {

// Upper limit of files asked for and not yet received, over all tasks together; Dispatch compares
// it with s_outstanding.
constexpr uint32_t WINDOW_FILES = 32;
constexpr uint32_t BATCH_FILES = FC_REQUEST_MAX_PAIRS;

// Client flags.
constexpr uint32_t CLIENT_SERVER_READY = 1;
// Unlike CLIENT_SERVER_READY, this stays set when the connection is lost, so it tells that the
// file ids of the program and the depend table are known.
constexpr uint32_t CLIENT_SERVER_CHOSEN = 2;
constexpr uint32_t CLIENT_REQUESTED = 4;
constexpr uint32_t CLIENT_TIMER_MADE = 8;
constexpr uint32_t CLIENT_TABLE_LOADED = 0x10;

// Task flags.
constexpr uint32_t TASK_NO_DEPEND = 1;
constexpr uint32_t TASK_POST_EVENT = 2;
constexpr uint32_t TASK_WHOLE_TABLE = 4;

// File record flags.
constexpr uint32_t REC_COUNTED = 0x80000000;
// Set at the first rejection by the storing side. It changes the next request for the file, and a
// second rejection while it is set drops the current server.
constexpr uint32_t REC_REJECTED = 0x40000000;

// One record exists per file id, however many tasks want the file. Cancel markers use the same
// type with file id 0 and are never entered in s_files.
struct FcFileRec {
    // One reference for each entry in a task's files, plus one while the record is in s_requests.
    // A file in two tasks that is also requested has 3.
    uint32_t refs;
    uint32_t fileId;
    uint32_t baseId;
    // The delta base sent with the last request. It is kept because the storing side must be given
    // the same base when the data arrives, even if the record has been rejected since.
    uint32_t requestValue;
    uint32_t flags;
    bool requested;  // linked in the request list
};

struct FcTask {
    uint32_t priority;
    uint32_t sequence;
    // Dispatch position: files before it were present, held or requested when last looked at.
    // Resetting it to 0 makes Dispatch look at the whole task again.
    uint32_t index;
    void* eventContext;
    PropContext* propContext;
    uint32_t flags;
    // Non-empty means the task is not expanded yet; Completion leaves such a task alone although
    // it has no files.
    TArray<uint32_t> baseIds;
    TArray<FcFileRec*> files;
};

CCritSect s_lock;
// Ordered by falling priority, oldest first among equals, except that head tasks go in front of
// everything.
TArray<FcTask*> s_tasks;
std::unordered_map<uint32_t, FcFileRec*> s_files;
// In the order the requests were sent, with a cancel marker standing where the cancel was sent.
// CancelConfirmed depends on this order, so removals must preserve it.
TArray<FcFileRec*> s_requests;
// Counts the real files in s_requests; cancel markers are left out, so they take no room in the
// window.
uint32_t s_outstanding;
uint32_t s_flags;
uint32_t s_programFileId;
uint32_t s_dependFileId;
ExeArchiveFile* s_primary;
ExeArchiveFile* s_static;
PropContext* s_context;
ExeTimer* s_dependTimer;
FcDepContext* s_depContext;
// Scratch of the completion pass, kept to spare an allocation per pass.
TArray<FcPair> s_presentPairs;
TArray<bool> s_presentAnswers;
bool s_started;
// The four counters grow together toward the same total. With one file held at creation, one
// received and one found present later, the total is 3, download 3, local 2 and bloat 3.
uint32_t s_indexTotal;
uint32_t s_downloadIndex;
uint32_t s_localIndex;
uint32_t s_bloatIndex;
FileCliDoneProc s_doneProc;
FileCliContextProc s_contextProc;

void Release(FcFileRec* rec) {
    ASSERT(rec->refs);
    if (--rec->refs)
        return;
    ASSERT(!rec->requested);
    // A record that was never counted as held or received became present some other way or was
    // abandoned. It is counted here, so that the download count still reaches the total.
    if (rec->fileId) {
        ++s_bloatIndex;
        if (!(rec->flags & REC_COUNTED)) {
            ++s_downloadIndex;
            ++s_localIndex;
        }
        s_files.erase(rec->fileId);
    }
    delete rec;
}

// The request list's reference is given up last, since it may be the only one left and delete the
// record. Callers must not use the record afterwards unless a task still holds it.
void Unrequest(uint32_t index) {
    FcFileRec* rec = s_requests[index];
    s_requests.DeleteOrdered(index);
    rec->requested = false;
    if (rec->fileId && --s_outstanding == 0)
        FcSrvSetWorkOutstanding(false);
    Release(rec);
}

void ReleaseRequests() {
    while (s_requests.Count())
        Unrequest(s_requests.Count() - 1);
}

void FreeTask(uint32_t index) {
    FcTask* task = s_tasks[index];
    s_tasks.DeleteOrdered(index);
    for (uint32_t i = 0; i < task->files.Count(); ++i)
        Release(task->files[i]);
    delete task;
}

// Ids are counted separately in each prop context, so two contexts can hold the same number and
// both values have to match.
int32_t FindTask(uint32_t sequence, PropContext* context) {
    for (uint32_t i = 0; i < s_tasks.Count(); ++i) {
        if (s_tasks[i]->sequence == sequence && s_tasks[i]->propContext == context)
            return int32_t(i);
    }
    return -1;
}

uint32_t NextId() {
    uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(PropGet(PROP_SLOT_FILECLI))) + 1;
    // Id 0 is skipped when the counter wraps from 0xFFFFFFFF, because FileCliGetState takes 0 to
    // mean any task.
    if (!id)
        id = 1;
    PropSet(PROP_SLOT_FILECLI, reinterpret_cast<void*>(uintptr_t(id)));
    return id;
}

FcTask* NewTask(uint32_t priority, bool head) {
    auto* task = new FcTask{};
    task->priority = priority;
    task->sequence = NextId();
    task->propContext = PropContextGet();
    task->eventContext = s_contextProc ? s_contextProc() : nullptr;
    ASSERT(FindTask(task->sequence, task->propContext) < 0 && "!TaskFind(sequence)");
    task->baseIds.SetChunk(64);
    task->files.SetChunk(64);
    uint32_t at = 0;
    if (!head) {
        // With priorities 2, 1, 1, 0 in the list, a new task of priority 1 goes to position 3,
        // behind its equals and ahead of the 0.
        while (at < s_tasks.Count() && s_tasks[at]->priority >= priority)
            ++at;
    }
    s_tasks.Insert(at, task);
    return task;
}

bool Present(uint32_t priority, const FcFileRec* rec, uint32_t* deltaBase, uint32_t* held) {
    return FcStorePresent(&s_depContext, priority, rec->fileId, rec->baseId, deltaBase, held);
}

// Files already present get no record, so a task may end up with none and is then finished by the
// next Completion.
void AddFiles(FcTask* task, const FcPair* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!pairs[i].fileId)
            continue;
        uint32_t delta;
        uint32_t held;
        if (FcStorePresent(&s_depContext, task->priority, pairs[i].fileId, pairs[i].baseId, &delta, &held))
            continue;
        // The lookup creates an empty slot for an unknown id, which is filled at once. A known id,
        // even one repeated within pairs, gets another reference to the same record and keeps its
        // first base id.
        FcFileRec*& slot = s_files[pairs[i].fileId];
        if (!slot) {
            slot = new FcFileRec{0, pairs[i].fileId, pairs[i].baseId, 0, 0, false};
            ++s_indexTotal;
            // Data the storing side already holds needs no download, so the file counts as local
            // from the start.
            if (held) {
                slot->flags |= REC_COUNTED;
                ++s_downloadIndex;
                ++s_localIndex;
            }
        }
        ++slot->refs;
        task->files.Add(slot);
    }
}

// Returns false only while the depend table is missing. That holds even for tasks that want no
// dependencies, since base ids are turned into file ids through the table.
bool Expand(FcTask* task) {
    if (!task->baseIds.Count())
        return true;
    if (!(s_flags & CLIENT_TABLE_LOADED))
        return false;
    TArray<FcPair> pairs;
    pairs.SetChunk(512);
    // Here the values in baseIds are not read; their presence only marks the task as unexpanded.
    if (task->flags & TASK_WHOLE_TABLE) {
        FcDepListAll(&pairs);
    } else {
        for (uint32_t i = 0; i < task->baseIds.Count(); ++i) {
            ASSERT(task->baseIds[i] && "task->baseIds[i]");
            // The file id starts as 0 for the expansion to fill in; a pair that still has 0
            // afterwards is skipped by AddFiles.
            pairs.Add({0, task->baseIds[i]});
        }
    }
    FcDepExpand(&pairs, &s_depContext, (task->flags & TASK_NO_DEPEND) != 0);
    AddFiles(task, pairs.Ptr(), pairs.Count());
    task->baseIds.Destroy();
    return true;
}

// Walks the tasks in list order and fills the window. Calling it again is harmless, because each
// task resumes at its index and files already requested or held are passed over.
void Dispatch() {
    if (!(s_flags & CLIENT_SERVER_READY))
        return;
    uint32_t batch[BATCH_FILES][2];
    uint32_t count = 0;
    for (uint32_t t = 0; t < s_tasks.Count(); ++t) {
        FcTask* task = s_tasks[t];
        // Tasks behind an unexpanded one wait too, which keeps the priority order. The request for
        // the table itself gets through because HeadTask puts it in front, with its file already
        // filled in.
        if (!Expand(task))
            break;
        for (; task->index < task->files.Count(); ++task->index) {
            FcFileRec* rec = task->files[task->index];
            uint32_t delta;
            uint32_t held;
            // The presence check comes first because it also creates or raises the storing record,
            // which must exist before FileReceived will accept the data.
            if (Present(task->priority, rec, &delta, &held) || held || rec->requested)
                continue;
            // A new batch is begun only when the window has room for a full one, which avoids a
            // small request after every received file. A batch once begun is filled as far as the
            // window allows. The index stays on this file, so the next pass starts with it.
            if (s_outstanding >= WINDOW_FILES || (!count && WINDOW_FILES - s_outstanding < BATCH_FILES))
                break;
            // After a rejection the delta base the storing side offers is not used again; 0 is
            // sent instead.
            rec->requestValue = (rec->flags & REC_REJECTED) ? 0 : delta;
            rec->requested = true;
            ++rec->refs;
            s_requests.Add(rec);
            if (++s_outstanding == 1)
                FcSrvSetWorkOutstanding(true);
            batch[count][0] = rec->fileId;
            batch[count][1] = rec->requestValue;
            if (++count == BATCH_FILES) {
                FcSrvSendRequest(batch, count);
                count = 0;
            }
        }
    }
    if (count)
        FcSrvSendRequest(batch, count);
}

// The callback runs with s_lock held and before the task is freed, so index must still name this
// task when it returns. Cancelled tasks do not come through here and are not reported.
void Finish(uint32_t index) {
    FcTask* task = s_tasks[index];
    if (s_doneProc && task->eventContext)
        s_doneProc(task->eventContext, task->sequence, (task->flags & TASK_POST_EVENT) != 0);
    FreeTask(index);
}

// Drops present files from the tasks (up to their dispatch position, or minimum, or every file
// when unbounded) and finishes the tasks left without files.
void Completion(uint32_t minimum, bool unbounded) {
    for (uint32_t t = 0; t < s_tasks.Count();) {
        FcTask* task = s_tasks[t];
        if (task->baseIds.Count()) {
            ++t;
            continue;
        }
        // Files past the dispatch position have not been looked at by Dispatch yet, so checking
        // them on each pass would be wasted work.
        const uint32_t bound =
            unbounded ? task->files.Count() : std::min(std::max(task->index, minimum), task->files.Count());
        // Every file up to the bound is checked in order under one hold of the storing side's
        // lock, then the present ones leave the task in one pass.
        TArray<FcPair>& pairs = s_presentPairs;
        TArray<bool>& present = s_presentAnswers;
        pairs.SetCount(bound);
        present.SetCount(bound);
        for (uint32_t i = 0; i < bound; ++i)
            pairs[i] = {task->files[i]->fileId, task->files[i]->baseId};
        FcStorePresentMany(&s_depContext, task->priority, pairs.Ptr(), bound, present.Ptr());
        uint32_t kept = 0;
        // The old position is kept because task->index shrinks in the loop. With files A, B, C, D,
        // index 3 and B present, the list becomes A, C, D and the index 2, which still points at
        // D.
        const uint32_t index = task->index;
        for (uint32_t i = 0; i < task->files.Count(); ++i) {
            if (i < bound && present[i]) {
                Release(task->files[i]);
                if (i < index)
                    --task->index;
                continue;
            }
            task->files[kept++] = task->files[i];
        }
        task->files.SetCount(kept);
        // Finish removes the task, so the next one slides into position t and t must not advance.
        if (task->files.Count())
            ++t;
        else
            Finish(t);
    }
}

// Asks for a single file ahead of all other tasks. A new task is needed even for a file other
// tasks want, since their index may already have passed it.
void HeadTask(uint32_t fileId, uint32_t baseId, uint32_t* id) {
    FcTask* task = NewTask(2, true);
    const FcPair pair{fileId, baseId};
    AddFiles(task, &pair, 1);
    if (id)
        *id = task->sequence;
}

// False means the archive could not open the file and *result is untouched; true means a load was
// tried and *result tells how it went.
bool LoadTable(ExeArchiveFile* archive, uint32_t fileId, uint32_t* result) {
    ExeArchiveMember* member = nullptr;
    if (!ExeArchiveFileOpen(archive, fileId, 0, FILE_OPEN_READ, &member) || !member)
        return false;
    uint32_t bytes = 0;
    void* data = ExeArchiveFileRead(archive, member, &bytes);
    if (s_flags & CLIENT_TABLE_LOADED)
        FcDepClear();
    *result = FcDepLoad(bytes, data);
    ExeFileFreeBuffer(data);
    ExeArchiveFileClose(archive, &member);
    return true;
}

// Reconciling comes before the flag, so the storing side has taken in the new table before waiting
// tasks are expanded by it. The caller runs Dispatch or leaves that to a later event.
void TableLoaded() {
    FcStoreReconcile();
    s_flags |= CLIENT_TABLE_LOADED;
}

int32_t DependTimerProc(uintptr_t) {
    CCritSectScope scope(s_lock);
    const uint32_t table = s_dependFileId;
    uint32_t result = 0;
    bool loaded = false;
    if (s_static && LoadTable(s_static, table, &result)) {
        loaded = result == FC_DEP_OK;
        if (!loaded)
            LogMsg(LOG_ERROR,
                   "Static archive contained corrupt depend table for file %u. Attempting to load from "
                   "primary archive.",
                   table);
    }
    if (!loaded && s_primary && LoadTable(s_primary, table, &result)) {
        loaded = result == FC_DEP_OK;
        if (!loaded) {
            // Fetched again instead of ending the program: the stored copy is what is damaged.
            LogMsg(LOG_ERROR, "File %#x:%#x corrupt (%u)", table, FC_BASE_DEPEND_TABLE, result);
            // The damaged copy has to go before HeadTask runs, or its presence check could find
            // the file there and request nothing.
            ExeArchiveFileDelete(s_primary, table);
            ExeArchiveFileDelete(s_primary, FC_BASE_DEPEND_TABLE);
            ExeArchiveSetFlush(s_primary, 1);
        }
    }
    if (loaded)
        TableLoaded();
    else
        HeadTask(table, FC_BASE_DEPEND_TABLE, nullptr);
    Dispatch();
    Completion(0, false);
    // The timer runs once; later tables arrive through FcReqDependStored.
    return EXE_TIMER_OFF;
}

// The server's choice and the first request can come in either order, so both places call this and
// the later one creates the timer.
void MaybeCreateTimer() {
    const uint32_t wanted = CLIENT_SERVER_CHOSEN | CLIENT_REQUESTED;
    if ((s_flags & wanted) != wanted || (s_flags & CLIENT_TIMER_MADE))
        return;
    s_flags |= CLIENT_TIMER_MADE;
    ExeTimerCreate(&s_dependTimer, DependTimerProc, 0, 0, s_context);
}

class FcRequestLayer final : public IFcRequestLayer {
public:
    void ServerReady(uint32_t programFileId, uint32_t dependFileId) override {
        CCritSectScope scope(s_lock);
        // The ids of the first server are kept; those a later server reports are ignored until
        // FileCliDestroy clears them.
        if (!s_programFileId) {
            s_programFileId = programFileId;
            s_dependFileId = dependFileId;
        }
        s_flags |= CLIENT_SERVER_READY | CLIENT_SERVER_CHOSEN;
        MaybeCreateTimer();
        Dispatch();
        Completion(0, false);
    }
    void ServerLost() override {
        CCritSectScope scope(s_lock);
        s_flags &= ~CLIENT_SERVER_READY;
        // Requests in flight are lost with the connection, so every task is looked at from the
        // start when a server is ready again.
        for (uint32_t i = 0; i < s_tasks.Count(); ++i)
            s_tasks[i]->index = 0;
        ReleaseRequests();
    }
    // Takes ownership of file.data either way: it is passed to the storing side or freed here.
    bool FileReceived(const FcFileDone& file) override {
        ASSERT(file.data);
        CCritSectScope scope(s_lock);
        const auto found = s_files.find(file.fileId);
        FcFileRec* rec = found == s_files.end() ? nullptr : found->second;
        // Only a file the request list holds and whose storing record waits for data is taken: a
        // duplicate or unrequested one would be stored twice.
        if (!s_started || !rec || !rec->requested || !FcStoreWantsData(file.fileId)) {
            LogMsg(LOG_ERROR, "File %#x not wanted", file.fileId);
            MemFree(file.data);
            return false;
        }
        FcStoreFileReceived(file.fileId, rec->requestValue, file.checksum, file.outputBytes,
                            file.compressedBytes, file.data);
        // A file fetched again after a rejection, or held at the start, is counted already and
        // must not raise the download count twice.
        if (!(rec->flags & REC_COUNTED)) {
            rec->flags |= REC_COUNTED;
            ++s_downloadIndex;
        }
        for (uint32_t i = 0; i < s_requests.Count(); ++i) {
            if (s_requests[i] == rec) {
                // If its tasks were cancelled meanwhile, this deletes rec, so everything that
                // reads the record has to come before.
                Unrequest(i);
                break;
            }
        }
        Dispatch();
        Completion(0, false);
        return true;
    }
    void CancelConfirmed(uint32_t fileId) override {
        CCritSectScope scope(s_lock);
        uint32_t marker = 0;
        while (marker < s_requests.Count() && s_requests[marker]->fileId)
            ++marker;
        if (marker == s_requests.Count()) {
            LogMsg(LOG_ERROR, "Cancel confirmed without a cancel outstanding");
            return;
        }
        // Requests up to the last one for fileId stay; the rest up to and including the marker are
        // dropped. With A, B, C, marker, D and fileId B, start is 2 and A, B, D remain. If fileId
        // is not found, everything before the marker goes.
        uint32_t start = 0;
        for (uint32_t i = 0; i < marker; ++i) {
            if (s_requests[i]->fileId == fileId)
                start = i + 1;
        }
        for (uint32_t i = marker + 1; i-- > start;)
            Unrequest(i);
        // A task added after the cancel may have passed over a file because it was still
        // requested. Starting again lets the next Dispatch ask for dropped files that are wanted.
        for (uint32_t i = 0; i < s_tasks.Count(); ++i)
            s_tasks[i]->index = 0;
    }
};

FcRequestLayer s_layer;

void DestroyContextTasks(void*) {
    PropContext* context = PropContextGet();
    if (!context)
        return;  // the default context at exit: its tasks went with the client
    CCritSectScope scope(s_lock);
    // Runs backwards because FreeTask closes the gap, which would make a forward loop skip a task.
    for (uint32_t i = s_tasks.Count(); i-- > 0;) {
        if (s_tasks[i]->propContext == context)
            FreeTask(i);
    }
}

const unsigned s_slotRegistered = PropRegisterDestroy(PROP_SLOT_FILECLI, DestroyContextTasks);

}  // namespace FcReqDetail

IFcRequestLayer* FcReqLayer() {
    return &FcReqDetail::s_layer;
}

void FcReqFileRejected(uint32_t fileId, uint32_t baseId) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    if (!s_started)
        return;
    const auto found = s_files.find(fileId);
    // The flag has to be set before Dispatch below, which reads it to choose the request value.
    // With no record left, HeadTask creates a fresh one without the flag.
    if (found != s_files.end()) {
        if (found->second->flags & REC_REJECTED)
            FcSrvDropCurrent();
        else
            found->second->flags |= REC_REJECTED;
    }
    HeadTask(fileId, baseId, nullptr);
    Dispatch();
    Completion(0, false);
}

uint32_t FcReqDependStored(uint32_t, uint32_t bytes, const void* data) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    // A table that does not load leaves the one in use in place: requests made while the new one
    // is fetched again are expanded by it, not finished with nothing.
    TArray<FcPair> pairs;
    // Parsing into a scratch list first is a trial run; only data that passes it may replace the
    // loaded table.
    if (const uint32_t code = FcDepParsePairs(bytes, data, &pairs))
        return code;
    if (s_flags & CLIENT_TABLE_LOADED)
        FcDepClear();
    const uint32_t result = FcDepLoad(bytes, data);
    if (result == FC_DEP_OK)
        TableLoaded();
    else
        s_flags &= ~CLIENT_TABLE_LOADED;
    return result;
}

void FcReqStoreRan(bool finished) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    if (!s_started)
        return;
    // The window is refilled after any storing run, but tasks are checked for completion only when
    // the run finished something.
    Dispatch();
    if (finished)
        Completion(0, false);
}

void FileCliSetBloaters(FileCliIsMapProc isMap, FileCliBloatProc bloat) {
    FcStoreSetBloaters(isMap, bloat);
}

void FileCliSetDoneProc(FileCliDoneProc done, FileCliContextProc currentContext) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    s_doneProc = done;
    s_contextProc = currentContext;
}

void FileCliStart(ExeArchiveFile* primary, ExeArchiveFile* staticArchive, uint32_t hostFlags) {
    using namespace FcReqDetail;
    ASSERT(primary);
    {
        CCritSectScope scope(s_lock);
        ASSERT(!s_started);
        s_primary = primary;
        s_static = staticArchive;
        s_context = PropContextCreate(PROP_CONTEXT_EMPTY);
        s_started = true;
    }
    // Both sides start after s_started is set and the lock is released, as their calls back into
    // this layer take the lock and some do nothing before the start. The layer is set before the
    // server side starts, so its first events have a receiver.
    FcStoreStart(primary, staticArchive, s_context);
    FcSrvSetRequestLayer(&s_layer);
    FcSrvStart(hostFlags, s_context);
}

void FileCliQuit() {
    FcStoreQuit();
}

void FileCliDestroy() {
    using namespace FcReqDetail;
    if (!s_started)
        return;
    FcSrvStop();
    if (s_dependTimer) {
        // Waits for a running callback, which takes s_lock; doing this with the lock held could
        // deadlock.
        ExeTimerDelete(s_dependTimer, EXE_TIMER_DELETE_WAIT);
        s_dependTimer = nullptr;
    }
    {
        CCritSectScope scope(s_lock);
        s_started = false;  // rejections from the last storing runs are not requested again
    }
    FcStoreQuit();
    FcStoreStop();
    {
        CCritSectScope scope(s_lock);
        ReleaseRequests();
        while (s_tasks.Count())
            FreeTask(s_tasks.Count() - 1);
        PropContextDestroy(s_context);
        s_context = nullptr;
        s_primary = nullptr;
        s_static = nullptr;
        s_programFileId = 0;
        s_dependFileId = 0;
        s_flags = 0;
        s_outstanding = 0;
        // Zeroed only after the requests and tasks are freed, because Release still raises these
        // counters.
        s_indexTotal = s_downloadIndex = s_localIndex = s_bloatIndex = 0;
        FcDepFreeContext(s_depContext);
        s_depContext = nullptr;
    }
    FcDepClear();
    FcSrvSetRequestLayer(nullptr);
}

// The task may finish inside this call when nothing is lacking, so the done callback can come
// before the caller has the id.
uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
    using namespace FcReqDetail;
    ASSERT(baseIds);
    CCritSectScope scope(s_lock);
    s_flags |= CLIENT_REQUESTED;
    if (s_started)
        MaybeCreateTimer();
    // Priorities above the highest are lowered to it instead of being refused.
    FcTask* task = NewTask(std::min(flags & FILECLI_REQUEST_PRIORITY_MASK, FILECLI_NUM_PRIORITY - 1), false);
    task->baseIds.Append(baseIds, count);
    if (flags & FILECLI_REQUEST_NO_DEPEND)
        task->flags |= TASK_NO_DEPEND;
    if (flags & FILECLI_REQUEST_POST_EVENT)
        task->flags |= TASK_POST_EVENT;
    if (flags & FILECLI_REQUEST_DEPEND_TABLE)
        task->flags |= TASK_WHOLE_TABLE;
    const uint32_t id = task->sequence;
    Dispatch();
    Completion(0, false);
    return id;
}

void FileCliCancel(uint32_t requestId) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    const int32_t index = FindTask(requestId, PropContextGet());
    if (index < 0)
        return;
    FreeTask(uint32_t(index));
    if (!s_tasks.Count()) {
        // The marker starts with one reference and requested set, just as if it had been linked by
        // Dispatch, so Unrequest can remove and delete it like any other entry.
        s_requests.Add(new FcFileRec{1, 0, 0, 0, 0, true});
        FcSrvSendCancel();
    }
    // Demotion hits the files of the remaining tasks too. The unbounded pass then checks all of
    // their files, which raises the storing records still needed to each task's priority.
    FcStoreDemoteAll();
    Completion(0, true);
}

uint32_t FileCliGetState(uint32_t requestId) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    // Id 0 asks about tasks of any context, while a real id is looked up only in the caller's.
    const bool exists = requestId ? FindTask(requestId, PropContextGet()) >= 0 : s_tasks.Count() != 0;
    return exists ? FcSrvGetState() : FILECLI_STATE_DONE;
}

uint32_t FileCliPollProgress(FileCliProgress* progress) {
    using namespace FcReqDetail;
    ASSERT(progress);
    FcSrvProgress server;
    FcSrvGetProgress(&server);
    CCritSectScope scope(s_lock);
    progress->transferReceived = server.received;
    progress->transferBytes = server.bytes;
    progress->downloadIndex = s_downloadIndex;
    progress->localIndex = s_localIndex;
    progress->bloatIndex = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    progress->bytesReceived = server.total;
    // Waiting means the file total is not final yet: either the program's file id is unknown or
    // some task still has base ids to expand.
    bool waiting = !s_programFileId;
    for (uint32_t i = 0; i < s_tasks.Count() && !waiting; ++i)
        waiting = s_tasks[i]->baseIds.Count() != 0;
    progress->waiting = waiting ? 1 : 0;
    // Having no tasks is not enough, since requests of cancelled tasks keep their records until
    // they are received or dropped. Once no record is left, each has been through Release and the
    // counts must match the total.
    if (s_programFileId && !s_tasks.Count() && s_files.empty()) {
        ASSERT(progress->downloadIndex == s_indexTotal);
        ASSERT(progress->bloatIndex == s_indexTotal);
        return FILECLI_STATE_DONE;
    }
    return FcSrvGetState();
}

// Writes 0 to *fileId as long as no server has reported the id.
uint32_t FileCliGetProgramFileId(uint32_t* fileId) {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    *fileId = s_programFileId;
    return s_programFileId ? FILECLI_STATE_DONE : FcSrvGetState();
}

uint32_t FileCliRequestProgram() {
    using namespace FcReqDetail;
    CCritSectScope scope(s_lock);
    ASSERT(s_programFileId);
    uint32_t id;
    // The id is copied out here because Completion may free the task before this function returns.
    HeadTask(s_programFileId, FC_BASE_PROGRAM, &id);
    Dispatch();
    Completion(0, false);
    return id;
}

bool FileCliRunQueued() {
    return FcStoreRunClient();
}

void FileCliSetMode(uint32_t mode) {
    FcStoreSetMode(mode & FILECLI_MODE_THRESHOLD_MASK, (mode & FILECLI_MODE_LIMITED) != 0);
    FcSrvSetLowBandwidth((mode & FILECLI_MODE_LOW_BANDWIDTH) != 0);
}
