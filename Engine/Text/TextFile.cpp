#include "Engine/Text/TextFile.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Str.h"

struct TextFileRead {
    uint8_t* data;
    uint32_t bytes;
    uint32_t pollsLeft;
};

namespace {

// Archive paths: two characters of 256 and above, so that no file-system path looks like one.
constexpr uint32_t ARCHIVE_PATH_RADIX = 65280;
constexpr uint32_t ARCHIVE_PATH_FIRST_CHAR = 256;

struct StoredFile {
    char16_t* path;
    uint8_t* data;
    uint32_t bytes;
};

class CFileStore {
public:
    ~CFileStore() { Clear(); }

    void Put(const char16_t* path, const void* data, uint32_t bytes) {
        CCritSectScope scope(m_lock);
        StoredFile* file = Find(path);
        if (!file) {
            file = m_files.New(1);
            file->path = StrDup(path);
        } else {
            FREE(file->data);
        }
        file->data = static_cast<uint8_t*>(MemDup(data, bytes, 0, __FILE__, __LINE__));
        file->bytes = bytes;
    }

    void Remove(const char16_t* path) {
        CCritSectScope scope(m_lock);
        if (StoredFile* file = Find(path)) {
            FREE(file->path);
            FREE(file->data);
            m_files.DeleteUnordered(uint32_t(file - m_files.Ptr()));
        }
    }

    void Clear() {
        CCritSectScope scope(m_lock);
        for (StoredFile& file : m_files) {
            FREE(file.path);
            FREE(file.data);
        }
        m_files.Destroy();
        m_openCount = 0;
    }

    TextFileRead* Open(const char16_t* path) {
        CCritSectScope scope(m_lock);
        ++m_openCount;
        StoredFile* file = Find(path);
        if (!file)
            return nullptr;
        auto* read = static_cast<TextFileRead*>(ALLOC(sizeof(TextFileRead)));
        read->data = static_cast<uint8_t*>(MemDup(file->data, file->bytes, 0, __FILE__, __LINE__));
        read->bytes = file->bytes;
        read->pollsLeft = m_readPolls;
        return read;
    }

    void SetReadPolls(uint32_t polls) {
        CCritSectScope scope(m_lock);
        m_readPolls = polls;
    }
    uint32_t OpenCount() {
        CCritSectScope scope(m_lock);
        return m_openCount;
    }

private:
    StoredFile* Find(const char16_t* path) {
        for (StoredFile& file : m_files)
            if (!StrCmp(file.path, path, 0xFFFFFFFF))
                return &file;
        return nullptr;
    }

    CCritSect m_lock;
    TArray<StoredFile> m_files;
    uint32_t m_readPolls = 0;
    uint32_t m_openCount = 0;
};

CFileStore s_store;

}  // namespace

HTextFile TextFileOpen(const char16_t* path) {
    ASSERT(path);
    return s_store.Open(path);
}

bool TextFileIsReady(HTextFile file) {
    ASSERT(file);
    if (!file->pollsLeft)
        return true;
    --file->pollsLeft;
    return false;
}

const uint8_t* TextFileReadAll(HTextFile file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    file->pollsLeft = 0;  // a blocking read waits for the background read to finish
    *bytes = file->bytes;
    return file->data;
}

void TextFileFreeData(HTextFile file, const uint8_t* data) {
    ASSERT(file);
    ASSERT(data == file->data);
}

void TextFileClose(HTextFile file) {
    ASSERT(file);
    FREE(file->data);
    FREE(file);
}

void TextFileMakeArchivePath(uint32_t fileId, char16_t path[3]) {
    ASSERT(fileId);
    path[0] = char16_t((fileId - 1) % ARCHIVE_PATH_RADIX + ARCHIVE_PATH_FIRST_CHAR);
    path[1] = char16_t((fileId - 1) / ARCHIVE_PATH_RADIX + ARCHIVE_PATH_FIRST_CHAR);
    path[2] = 0;
}

uint32_t TextFileExtractArchiveId(const char16_t* path) {
    ASSERT(path);
    if (path[0] < ARCHIVE_PATH_FIRST_CHAR || path[1] < ARCHIVE_PATH_FIRST_CHAR)
        return 0;
    if (path[2] && (path[2] < ARCHIVE_PATH_FIRST_CHAR || path[3]))
        return 0;
    return uint32_t(path[0]) + ARCHIVE_PATH_RADIX * uint32_t(path[1]) - 0xFF00FF;
}

void TextFileStorePut(const char16_t* path, const void* data, uint32_t bytes) {
    ASSERT(path);
    s_store.Put(path, data, bytes);
}

void TextFileStoreRemove(const char16_t* path) {
    ASSERT(path);
    s_store.Remove(path);
}

void TextFileStoreClear() {
    s_store.Clear();
}

void TextFileStoreSetReadPolls(uint32_t polls) {
    s_store.SetReadPolls(polls);
}

uint32_t TextFileStoreGetOpenCount() {
    return s_store.OpenCount();
}
