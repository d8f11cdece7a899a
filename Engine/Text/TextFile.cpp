/*
 * Passes the text cache's file calls straight to the file API, so one handle goes from the open
 * through ready check, read and free to the close, with an open counter as the only state.
 */
#include "Engine/Text/TextFile.h"

#include "Base/Os/Assert.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_textFileOpens;

}  // namespace

HFile TextFileOpen(const char16_t* path) {
    ASSERT(path);
    // Counted before the open, so failed tries count too; relaxed order is enough because no other
    // data depends on it.
    s_textFileOpens.fetch_add(1, std::memory_order_relaxed);
    uint32_t error = 0;
    return FileOpen(path, FILE_OPEN_READ, &error);
}

bool TextFileIsReady(HFile file) {
    ASSERT(file);
    return FileIsReady(file);
}

const uint8_t* TextFileReadAll(HFile file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    return static_cast<const uint8_t*>(FileReadAll(file, bytes));
}

void TextFileFreeData(HFile file, const uint8_t* data) {
    ASSERT(file);
    FileFreeData(file, data);
}

void TextFileClose(HFile file) {
    ASSERT(file);
    HandleClose(file);
}

void TextFileMakeArchivePath(uint32_t fileId, char16_t path[3]) {
    MakeArchiveFilePath(fileId, path);
}

uint32_t TextFileExtractArchiveId(const char16_t* path) {
    return ExtractArchiveFileId(path);
}

uint32_t TextFileGetOpenCount() {
    return s_textFileOpens.load(std::memory_order_relaxed);
}
