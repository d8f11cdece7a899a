// The string cache: which file holds which string, non-blocking reads of string files, strings
// kept while in use and forgotten a minute after, and delivery of strings to waiting decodes.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

// A pending file is polled once per 32 ms window during its first quarter second, then once per
// 128 ms window.
constexpr uint32_t POLL_FAST_UNTIL_MS = 256;
// Shifting the elapsed milliseconds right gives the number of the window they fall in: 2 to the
// 5th is 32 ms, 2 to the 7th is 128 ms.
constexpr uint32_t POLL_FAST_SHIFT = 5;
constexpr uint32_t POLL_SLOW_SHIFT = 7;

// The hash key is the index alone, so strings of different languages share a key and the language
// has to be compared as well.
TextStringRec* FindString(TextCache& cache, uint32_t language, uint32_t index) {
    return cache.stringTable.FindIf(index, [&](const TextStringRec* string) {
        return string->index == index && string->language == language;
    });
}

// Both callers try FindString first, which keeps it to one record per language and index. The
// record starts without data, the sign that its file has yet to be read.
TextStringRec* NewString(TextCache& cache, uint32_t language, uint32_t index) {
    auto* string = NEW(TextStringRec);
    string->index = index;
    string->language = language;
    cache.stringTable.Add(string, index);
    return string;
}

// Moving the string to the end keeps the table in order of last use, which Evict relies on when it
// looks only at the head.
void Touch(TextCache& cache, TextStringRec* string) {
    string->lastUse = cache.clock;
    const CHashLink& link = string->hashLink;
    TEXT_ASSERT_TEXT(link.m_linkToFull.IsLinked(), "link.m_linkToFull.IsLinked()");
    cache.stringTable.Reorder(string, LIST_LINK_BEFORE, nullptr);
}

// The string must have no waiters, since a decode still waiting on it would not be served. It
// leaves both lists before its memory goes.
void FreeString(TextCache& cache, TextStringRec* string) {
    TEXT_ASSERT_TEXT(!string->waiters.Count(), "!m_pendingArray.Count()");
    cache.stringTable.Unlink(string);
    cache.readyList.Unlink(string);
    FREE(string->data);
    DEL(string);
}

// Copies the record with its header, because the file's data is released right after the walk.
// Even an empty string has header bytes, so a nonzero size tells a loaded string from one still to
// come.
void StoreData(TextStringRec* string, const uint8_t* data, uint32_t bytes) {
    ASSERT(bytes);
    string->data = static_cast<uint8_t*>(MemDup(data, bytes, 0, __FILE__, __LINE__));
    string->bytes = bytes;
}

// The change count goes up even when the file was pending already; StepPendingFiles compares it to
// learn that its saved next pointer may be stale.
void LinkPending(TextCache& cache, TextFileRec* file) {
    cache.pendingList.LinkTail(file);
    ++cache.pendingChanges;
}

void UnlinkPending(TextCache& cache, TextFileRec* file) {
    cache.pendingList.Unlink(file);
    ++cache.pendingChanges;
}

void AddString(TextCache& cache, uint32_t language, uint32_t index, const uint8_t* record, uint32_t bytes) {
    TextStringRec* string = FindString(cache, language, index);
    if (!string) {
        // A record of no more than a header is an empty string. It is kept only if a request has
        // made an entry for it; other strings are cached even when not asked for.
        if (bytes <= TEXT_STRING_HEADER_BYTES)
            return;  // nobody asked for this empty string
        string = NewString(cache, language, index);
    }
    Touch(cache, string);
    // Data already held stays, as after a second read of the same file; storing again would lose
    // the old block.
    if (!string->data)
        StoreData(string, record, bytes);
}

void DeliverString(TextContext* context, TextStringRec* string) {
    TextCache& cache = context->cache;
    // The last waiter first; a waiter added meanwhile by a result function is served too.
    while (string->waiters.Count()) {
        // The decode is popped before it is served, so a result function that requests the same
        // string again adds to a consistent array and no decode is served twice.
        TextDecodeRec* decode = string->waiters.Pop();
        TextStringArrived(context, decode, string->index, string->data, string->bytes);
    }
    // The emptied array keeps its memory for the next string that gets waiters, up to
    // TEXT_SPARE_WAITERS_KEEP arrays.
    if (string->waiters.Alloc()) {
        if (cache.spareWaiters.Count() < TEXT_SPARE_WAITERS_KEEP)
            *cache.spareWaiters.New(1) = std::move(string->waiters);
        else
            string->waiters.Destroy();
    }
    // Comes after the loop because a result function may have put the string on the ready list
    // again, and that waiter has been served by now.
    cache.readyList.Unlink(string);
}

// Allows a poll on the first step and then whenever the time enters a new window. With 16 ms
// ticks, 16 to 32 polls (window 0 to 1), while 32 to 48 does not (both in window 1).
bool ThrottleAllows(uint32_t oldElapsed, uint32_t newElapsed) {
    if (!oldElapsed)
        return true;
    const uint32_t shift = oldElapsed <= POLL_FAST_UNTIL_MS ? POLL_FAST_SHIFT : POLL_SLOW_SHIFT;
    return (oldElapsed >> shift) != (newElapsed >> shift);
}

// Walks a file's records into the cache; false at the first damaged one, which is logged.
bool ReadStrings(TextCache& cache, const TextFileRec* file, const uint8_t* data, uint32_t size) {
    uint32_t offset = 0;
    // The file must hold a record for each index of its range, the language's last file included;
    // running out of bytes early counts as damage.
    for (uint32_t index = file->firstIndex; index < file->endIndex; ++index) {
        // The offset never passes the size, as each record is checked against the bytes left
        // before it is skipped, so this subtraction cannot wrap.
        bool valid = size - offset >= TEXT_STRING_HEADER_BYTES;
        StringHeader header{};
        if (valid) {
            header = TextReadStringHeader(data + offset);
            // Records shorter than their header and codes of no bits cannot be read.
            valid = header.bytes >= TEXT_STRING_HEADER_BYTES && header.bytes <= size - offset &&
                    header.charBits && header.charBits <= TEXT_STRING_MAX_BITS;
        }
        if (!valid) {
            LogMsg(LOG_ERROR, "Invalid text string file data at language %u string %u", file->language,
                   index);
            return false;
        }
        AddString(cache, file->language, index, data + offset, header.bytes);
        offset += header.bytes;
    }
    return true;
}

// Takes a pending file as far as it can go in one step: ask for the download, open, wait for the
// read, cache the strings, deliver. Each early return leaves the file in the pending list, and a
// later step picks up from the state kept in the record.
void StepFile(TextContext* context, TextFileRec* file, uint32_t elapsed) {
    TextCache& cache = context->cache;
    const uint32_t oldElapsed = file->elapsed;
    file->elapsed = oldElapsed + elapsed;
    if (!ThrottleAllows(oldElapsed, file->elapsed))
        return;

    const uint32_t fileId = TextFileExtractArchiveId(file->path);
    if (fileId && !file->requested) {
        // Set before the call, so the download is asked for only once per file, even if the file
        // is read again later.
        file->requested = 1;
        TEXT_ASSERT_TEXT(cache.m_downloadFunc, "m_downloadFunc");
        cache.m_downloadFunc(fileId);
    }
    if (!file->file) {
        file->file = TextFileOpen(file->path);
        if (!file->file)
            return;  // not there yet: tried again at a later step
    }
    if (!TextFileIsReady(file->file))
        return;

    uint32_t size = 0;
    const uint8_t* data = TextFileReadAll(file->file, &size);
    const bool whole = ReadStrings(cache, file, data, size);
    TextFileFreeData(file->file, data);
    TextFileClose(file->file);
    // The file is closed and out of the pending list before any delivery. A result function may
    // request another string of this file and queue it again; unlinking afterwards would drop that
    // request. The zeroed time lets the next round poll at once.
    file->file = nullptr;
    file->elapsed = 0;
    UnlinkPending(cache, file);

    if (whole) {
        // A string first asked for by a result function during this loop has no data when its
        // record was dropped as unasked-for; its request queued the file again, which serves it.
        for (uint32_t index = file->firstIndex; index < file->endIndex; ++index) {
            TextStringRec* string = FindString(cache, file->language, index);
            if (string && string->data)
                DeliverString(context, string);
        }
    }
}

// Frees the strings unused for longest, a limited number per tick. The table is in order of last
// use, so the first string that must stay ends the search. One that is exactly
// TEXT_STRING_EVICT_MS old still stays.
void Evict(TextCache& cache) {
    for (uint32_t freed = 0; freed < TEXT_STRING_EVICT_PER_TICK; ++freed) {
        TextStringRec* string = cache.stringTable.Head();
        if (!string || !string->data || string->waiters.Count() ||
            cache.clock - string->lastUse <= TEXT_STRING_EVICT_MS)
            return;
        FreeString(cache, string);
    }
}

// Steps every pending file once. Deliveries run result functions that may queue or move files,
// so after a step that changed the list the walk starts over, passing files already stepped.
void StepPendingFiles(TextContext* context, uint32_t elapsed) {
    TextCache& cache = context->cache;
    const uint32_t serial = ++cache.tickSerial;
    for (TextFileRec* file = cache.pendingList.Head(); file;) {
        if (file->tickSerial == serial) {
            file = cache.pendingList.Next(file);
            continue;
        }
        // Marked before the step, so a file that its own deliveries queue again waits for the next
        // tick and the walk comes to an end.
        file->tickSerial = serial;
        // Read before the step, because stepping may unlink the file and lose its place in the
        // list.
        TextFileRec* next = cache.pendingList.Next(file);
        const uint32_t changes = cache.pendingChanges;
        StepFile(context, file, elapsed);
        file = changes == cache.pendingChanges ? next : cache.pendingList.Head();
    }
}

}  // namespace

// Only queues the decode; no result function runs from here. A string with data goes to the ready
// list, any other makes its file pending.
void TextCacheRequest(TextContext* context, uint32_t language, uint32_t index, TextDecodeRec* decode) {
    TextCache& cache = context->cache;
    TEXT_ASSERT_TEXT(language < arrsize(cache.m_fileArray), "language < arrsize(m_fileArray)");
    TArray<TextFileRec>& files = cache.m_fileArray[language];
    // With 16 strings per file, index 35 belongs to file 2 and needs at least three files. The
    // first test also keeps a count of 0 from being divided by.
    const bool inFiles = cache.m_stringsPerFile && index / cache.m_stringsPerFile < files.Count();

    TextStringRec* string = FindString(cache, language, index);
    if (!string) {
        string = NewString(cache, language, index);
        if (!inFiles) {
            LogMsg(LOG_ERROR, "Text: string %u is outside the string files of language %u", index, language);
            // An empty record stands in for the text, so the decode still gets an answer instead
            // of waiting for a file that does not exist. The message is logged only when the entry
            // is created.
            StoreData(string, TEXT_EMPTY_RECORD, sizeof(TEXT_EMPTY_RECORD));
        }
    }
    Touch(cache, string);
    if (!string->waiters.Alloc() && cache.spareWaiters.Count())
        string->waiters = cache.spareWaiters.Pop();
    string->waiters.Add(decode);

    if (string->data && string->bytes) {
        cache.readyList.LinkTail(string);
    } else {
        // Holds because a string outside the files was given the empty record above and took the
        // other branch.
        ASSERT(inFiles);
        LinkPending(cache, &files[index / cache.m_stringsPerFile]);
    }
}

void TextCacheTick(TextContext* context, uint32_t elapsed) {
    TextCache& cache = context->cache;
    cache.clock += elapsed;
    // A result function may call TextTick. Returning here keeps the nested call from evicting a
    // string in the middle of its delivery or starting a second walk over the pending files.
    if (cache.tickDepth)
        return;  // the running tick serves whatever this one would
    ++cache.tickDepth;
    Evict(cache);
    StepPendingFiles(context, elapsed);
    // Starts from the head each time, since a result function may add strings; DeliverString
    // unlinks the one it served, so the loop moves on.
    while (TextStringRec* string = cache.readyList.Head())
        DeliverString(context, string);
    --cache.tickDepth;
}

void TextCacheDestroy(TextContext* context) {
    TextCache& cache = context->cache;
    while (TextStringRec* string = cache.stringTable.Head()) {
        // Waiters are dropped without a call to their result functions; FreeString asserts that
        // none remain.
        string->waiters.Clear();
        FreeString(cache, string);
    }
    cache.stringTable.Destroy();
    // The pending list links the file records themselves, so it is emptied before the arrays that
    // hold them are destroyed.
    cache.pendingList.UnlinkAll();
    for (TArray<TextFileRec>& files : cache.m_fileArray) {
        for (TextFileRec& file : files) {
            if (file.file)
                TextFileClose(file.file);
            FREE(file.path);
        }
        files.Destroy();
    }
    cache.spareWaiters.Destroy();
}

// Must run before TextSetLanguageFiles, which asserts a nonzero count and works out each file's
// index range from it.
void TextUpdate(TextDownloadProc downloadFunc, uint32_t stringsPerFile) {
    TextCache& cache = TextContextGet()->cache;
    cache.m_downloadFunc = downloadFunc;
    cache.m_stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const* paths) {
    TextCache& cache = TextContextGet()->cache;
    ASSERT(language < LANGUAGES);
    // A language's files can be set only once. Pending links and requests point into this array,
    // so it must not be resized afterwards.
    TEXT_ASSERT_TEXT(!cache.m_fileArray[language].Count(), "!m_fileArray[language].Count()");
    TEXT_ASSERT_TEXT(cache.m_stringsPerFile, "m_stringsPerFile");
    ASSERT(paths || !count);
    TArray<TextFileRec>& files = cache.m_fileArray[language];
    files.SetAlloc(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        // The paths are copied, so the caller may release its own; TextCacheDestroy frees the
        // copies.
        files[i].path = StrDup(paths[i]);
        files[i].language = language;
        // The range excludes its end: with 16 strings per file, file 2 covers 32 up to but not
        // including 48.
        files[i].firstIndex = cache.m_stringsPerFile * i;
        files[i].endIndex = cache.m_stringsPerFile * (i + 1);
    }
}

void TextTick(uint32_t elapsedMs) {
    TextCacheTick(TextContextGet(), elapsedMs);
}
