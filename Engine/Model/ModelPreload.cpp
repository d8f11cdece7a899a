#include "Engine/Model/ModelPreload.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelFile.h"

namespace {

struct PreloadEntry {
    FileId fileId;
    HFile file;  // stream 2 while its read is pending; null while the file is still to come
    HModel model;
};

ModelDownloadProc s_download;

// Least recently requested first; pending entries in request order.
TArray<PreloadEntry*> s_recency;
TArray<PreloadEntry*> s_pending;

void Unlist(TArray<PreloadEntry*>* list, PreloadEntry* entry) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == entry) {
            list->DeleteOrdered(i);
            return;
        }
}

// A file that is in no archive yet waits for its packed stream: the download writes it last,
// after the expansion has written stream 2, so a file seen here is whole.
bool HasArrived(PreloadEntry* entry) {
    if (!ArchiveFileExists(nullptr, entry->fileId, MODEL_STREAM_PACKED))
        return false;
    if (ArchiveFileExists(nullptr, entry->fileId, MODEL_STREAM_BLOATED))
        entry->file = ArchiveFileOpen(nullptr, entry->fileId, MODEL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
    return true;
}

void Finish(PreloadEntry* entry) {
    if (entry->model)
        return;
    if (!entry->file && !HasArrived(entry))
        return;
    // Without a run-time stream the loader expands the packed one itself.
    if (entry->file && !FileIsReady(entry->file))
        return;
    char16_t path[3];
    MakeArchiveFilePath(entry->fileId, path);
    entry->model = ModelCreate(path, Vec3{0, 0, 0});
    Unlist(&s_pending, entry);
    if (entry->file)
        HandleClose(entry->file);
    entry->file = nullptr;
}

void Release(PreloadEntry* entry) {
    if (entry->file)
        HandleClose(entry->file);
    if (entry->model)
        ModelClose(entry->model);
    Unlist(&s_pending, entry);
    delete entry;
}

}  // namespace

uint32_t ModelPreload(const char16_t* fileName) {
    const FileId fileId = ExtractArchiveFileId(fileName);
    if (!fileId)
        return 1;
    for (uint32_t i = 0; i < s_recency.Count(); ++i) {
        PreloadEntry* entry = s_recency[i];
        if (entry->fileId != fileId)
            continue;
        if (!entry->model)
            Finish(entry);
        s_recency.DeleteOrdered(i);
        s_recency.Add(entry);
        return entry->model ? 1 : 0;
    }
    if (ModelIsGeometryLoaded(fileName))
        return 1;
    HFile file = nullptr;
    if (ArchiveFileExists(nullptr, fileId, MODEL_STREAM_BLOATED)) {
        // Opening starts the read; a stream that will not open has nothing to wait for.
        file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
        if (!file)
            return 1;
    } else if (ArchiveFileExists(nullptr, fileId, MODEL_STREAM_PACKED)) {
        return 1;  // the loader expands it on creation
    } else if (s_download) {
        // In no archive yet: a model made now would stay empty for good, so the entry waits for
        // the download, asked once here.
        s_download(fileId);
    } else {
        return 1;  // nothing will bring the file: there is nothing to preload or wait for
    }
    PreloadEntry* entry = new PreloadEntry{fileId, file, nullptr};
    s_recency.Add(entry);
    s_pending.Add(entry);
    Finish(entry);
    return entry->model ? 1 : 0;
}

void ModelPreloadSetDownloadProc(ModelDownloadProc proc) {
    s_download = proc;
}

void ModelPreloadTick() {
    for (uint32_t i = 0; i < s_pending.Count();) {
        PreloadEntry* entry = s_pending[i];
        Finish(entry);
        if (i < s_pending.Count() && s_pending[i] == entry)
            ++i;
    }
    for (uint32_t i = 0; i < s_recency.Count() && s_recency.Count() > MODEL_PRELOAD_KEEP;) {
        PreloadEntry* entry = s_recency[i];
        if (!entry->model) {
            ++i;
            continue;
        }
        s_recency.DeleteOrdered(i);
        Release(entry);
    }
}

void ModelPreloadClear() {
    for (PreloadEntry* entry : s_recency)
        Release(entry);
    s_recency.Destroy();
    s_pending.Destroy();
}

uint32_t ModelPreloadCount() {
    return s_recency.Count();
}
