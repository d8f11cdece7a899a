// The files that items need (models, composite parts, book pages): which ones were asked of the
// content download, and which items to announce when a batch of downloads completes.
#include "Game/Item/ItemCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace ItemClient {
namespace {

// Keeps a sorted list of the file ids already seen, so that an item whose ids are all known causes
// no new download request. FileTableAdd records new ids, requests the item's files and, while
// tracking is on, puts the item in waiting. One callback serves the whole batch:
// ItemCliFileTableOnDownloadsDone announces the waiting items, marks the known files ready and
// empties the queue. All state lives in the context's fileTable, and FileTableReset cancels a
// queued callback before it drops that queue.
constexpr uint32_t DOWNLOAD_FLAGS_ITEM = 0x14;
constexpr uint32_t DOWNLOAD_FLAGS_COMPOSITE = 0x10;

// The place of fileId in the sorted table, and whether it is there.
bool FileFind(const CFileTable& table, uint32_t fileId, uint32_t* at) {
    // Binary search for the first id not below fileId; low ends at Count() when all are smaller.
    // With ids 10, 20, 30 and fileId 25, mid is 1, then 2, and low ends at 2, the place to insert.
    uint32_t low = 0, high = table.fileIds.Count();
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (const_cast<CFileTable&>(table).fileIds[mid] < fileId)
            low = mid + 1;
        else
            high = mid;
    }
    *at = low;
    return low < table.fileIds.Count() && const_cast<CFileTable&>(table).fileIds[low] == fileId;
}

}  // namespace

void FileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds) {
    CFileTable& table = Context()->fileTable;
    bool anyNew = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        if (FileFind(table, fileIds[i], &at))
            continue;
        // Both arrays take the new entry at the same place, because ready is matched to fileIds by
        // index.
        table.fileIds.Insert(at, fileIds[i]);
        table.ready.Insert(at, uint8_t(0));
        anyNew = true;
    }
    if (!anyNew)
        return;
    // One new id is enough to send the whole list, known ids included.
    if (Download().files)
        Download().files(count, fileIds, DOWNLOAD_FLAGS_ITEM);
    if (!table.tracking)
        return;
    if (!table.callbackQueued) {
        table.callbackQueued = true;
        if (Download().callWhenDone)
            Download().callWhenDone(ItemCliFileTableOnDownloadsDone, true);
    }
    table.waiting.Add(itemId);
}

void FileTableRequestComposite(uint32_t compositeId) {
    CFileTable& table = Context()->fileTable;
    table.scratch.Clear();
    // These files do not enter fileIds, so a repeated call requests them again.
    if (View().compositeEnumManifestFiles)
        View().compositeEnumManifestFiles(1, &compositeId, &table.scratch);
    if (table.scratch.Count() && Download().files)
        Download().files(table.scratch.Count(), table.scratch.Ptr(), DOWNLOAD_FLAGS_COMPOSITE);
}

void FileTableReset() {
    CFileTable& table = Context()->fileTable;
    table.fileIds.Destroy();
    table.ready.Destroy();
    table.scratch.Destroy();
    table.tracking = false;
    if (table.callbackQueued) {
        if (Download().callWhenDoneCancel)
            Download().callWhenDoneCancel(ItemCliFileTableOnDownloadsDone);
        table.callbackQueued = false;
    }
    table.waiting.Destroy();
}

}  // namespace ItemClient

using namespace ItemClient;

void ItemCliFileTableEnableTracking() {
    Context()->fileTable.tracking = true;
}

bool ItemCliFileTableIsTracking() {
    return Context()->fileTable.tracking;
}

void ItemCliFileTableOnDownloadsDone() {
    CFileTable& table = Context()->fileTable;
    if (table.tracking)
        for (uint32_t itemId : table.waiting)
            BroadcastWords(UI_MSG_ITEM_FILES_READY, itemId);
    for (uint8_t& ready : table.ready)
        ready = 1;
    table.callbackQueued = false;
    table.waiting.Clear();
}
