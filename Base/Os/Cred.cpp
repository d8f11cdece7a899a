/*
 * Keeps one credential under the product's name in a binary file that can also hold entries under
 * other names. The file's bytes are validated once as a whole, and entries are then handed out as
 * views into that buffer. Writing and deleting share one path: take the lock, copy the other
 * entries byte for byte into a new image, append the new credential if there is one, fix the count
 * and write the image. Reading copies the first usable match out, releases the lock and then calls
 * back.
 */
#include "Base/Os/Cred.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Store.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

// The file: "HVCR", u32 version 1, u32 count, then per credential u32 type (1 generic),
// u32 persistence (2 local machine), u16 characters and the UTF-16LE target name, u16 characters
// and the user name, u32 bytes and the secret blob. Little-endian throughout.
namespace {

constexpr uint32_t CRED_VERSION = 1;
constexpr uint32_t CRED_TYPE_GENERIC = 1;
constexpr uint32_t CRED_PERSIST_LOCAL_MACHINE = 2;
// The names are limited in UTF-16 units, the blob in bytes: 2560 bytes hold a secret of 1280
// units. A 16-bit length field can say up to 65535, so ReadEntry has to check these limits itself.
constexpr uint32_t MAX_TARGET_CHARS = 32767;
constexpr uint32_t MAX_USER_CHARS = 513;
constexpr uint32_t MAX_BLOB_BYTES = 2560;
constexpr uint32_t MAX_FILE_BYTES = 1 << 22;
constexpr uint32_t FILE_MODE = 0600;

// A view of one credential inside the file's buffer. The pointers own nothing and go stale with
// the CCredFile that gave them; begin and end span the raw entry, persistence included, so that it
// can be copied on unchanged.
struct Entry {
    const uint8_t* begin;
    const uint8_t* end;
    uint32_t type;
    const uint8_t* target;
    uint32_t targetChars;
    const uint8_t* user;
    uint32_t userChars;
    const uint8_t* blob;
    uint32_t blobBytes;
};

// Going through memcpy allows any address: a blob of odd length leaves the entries after it at odd
// offsets. The bytes are taken in the machine's own order, which matches the file on a
// little-endian machine.
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads one entry at *cursor; false when the bytes do not hold a whole, sane entry.
bool ReadEntry(const uint8_t** cursor, const uint8_t* end, Entry* entry) {
    const uint8_t* p = *cursor;
    entry->begin = p;
    // Ten bytes are the type, the persistence and the first length. Each later check covers a
    // variable part plus the fixed field behind it, so that the next length can be read: a target
    // of 3 characters needs 3 * 2 + 2 = 8 more bytes.
    if (end - p < 10)
        return false;
    entry->type = Get32(p);
    p += 8;
    entry->targetChars = Get16(p);
    p += 2;
    if (entry->targetChars > MAX_TARGET_CHARS || end - p < int64_t(entry->targetChars) * 2 + 2)
        return false;
    entry->target = p;
    p += entry->targetChars * 2;
    entry->userChars = Get16(p);
    p += 2;
    if (entry->userChars > MAX_USER_CHARS || end - p < int64_t(entry->userChars) * 2 + 4)
        return false;
    entry->user = p;
    p += entry->userChars * 2;
    entry->blobBytes = Get32(p);
    p += 4;
    if (entry->blobBytes > MAX_BLOB_BYTES || end - p < int64_t(entry->blobBytes))
        return false;
    entry->blob = p;
    p += entry->blobBytes;
    entry->end = *cursor = p;
    return true;
}

// The entries of a whole file; a damaged file counts as empty.
class CCredFile {
public:
    explicit CCredFile(const char* path) {
        if (!OsStoreRead(path, MAX_FILE_BYTES, &m_data, &m_bytes)) {
            LogMsg(LOG_ERROR, "Credential store '%s' cannot be read", path);
            return;
        }
        if (m_bytes && !Valid()) {
            LogMsg(LOG_ERROR, "Credential store '%s' is damaged; it is treated as empty", path);
            // Valid has already stored the file's count by the time it meets a bad entry; without
            // this reset Get would walk into bytes that failed the check.
            m_count = 0;
        }
    }
    ~CCredFile() {
        OsMemZero(m_data, m_bytes);
        MemFree(m_data);
    }

    uint32_t Count() const { return m_count; }
    // Entries in file order; index must be below Count().
    Entry Get(uint32_t index) const {
        // Entries vary in length and have no index, so each call walks from the first one, behind
        // the 12-byte header. ReadEntry's answer can be ignored because Valid has accepted the
        // same bytes.
        const uint8_t* cursor = m_data + 12;
        Entry entry{};
        for (uint32_t i = 0; i <= index; ++i)
            ReadEntry(&cursor, m_data + m_bytes, &entry);
        return entry;
    }

private:
    bool Valid() {
        if (m_bytes < 12 || std::memcmp(m_data, "HVCR", 4) || Get32(m_data + 4) != CRED_VERSION)
            return false;
        m_count = Get32(m_data + 8);
        const uint8_t* cursor = m_data + 12;
        Entry entry;
        for (uint32_t i = 0; i < m_count; ++i) {
            if (!ReadEntry(&cursor, m_data + m_bytes, &entry))
                return false;
        }
        // Bytes left over after the last entry also make the file damaged, so a count that is too
        // small is noticed.
        return cursor == m_data + m_bytes;
    }

    uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    uint32_t m_count = 0;
};

// Matches type and name, ignoring case for a to z alone: 'h' (104) becomes 'H' (72), while other
// characters must be equal. Comparing the lengths first keeps name[i] inside the product name.
bool IsOurs(const Entry& entry) {
    const char16_t* name = AppGetProductName();
    if (entry.type != CRED_TYPE_GENERIC || entry.targetChars != StrLen(name))
        return false;
    for (uint32_t i = 0; i < entry.targetChars; ++i) {
        const char16_t a = Get16(entry.target + 2 * i);
        const char16_t fa = a >= u'a' && a <= u'z' ? char16_t(a - 32) : a;
        const char16_t fb = name[i] >= u'a' && name[i] <= u'z' ? char16_t(name[i] - 32) : name[i];
        if (fa != fb)
            return false;
    }
    return true;
}

// Builds a new file from the old one without our entry, with the new entry appended when given.
class CCredWriter {
public:
    ~CCredWriter() {
        OsMemZero(m_data, m_used);
        MemFree(m_data);
    }
    void Put(const void* bytes, uint32_t count) {
        if (m_used + count > m_size) {
            m_size = (m_used + count) * 2 + 64;
            m_data = static_cast<uint8_t*>(MemRealloc(m_data, m_size, 0, __FILE__, __LINE__));
        }
        std::memcpy(m_data + m_used, bytes, count);
        m_used += count;
    }
    void Put32(uint32_t v) { Put(&v, 4); }
    void Put16(uint16_t v) { Put(&v, 2); }
    void PutText(const char16_t* text, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i)
            Put16(text[i]);
    }
    uint8_t* Data() { return m_data; }
    uint32_t Used() const { return m_used; }
    void SetCount(uint32_t count) { std::memcpy(m_data + 8, &count, 4); }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_used = 0;
    uint32_t m_size = 0;
};

// Rewrites the store without our credential, and with the given one when userName is not null.
// False when nothing of ours was there to delete, or the file cannot be written.
bool Rewrite(const char16_t* userName, const char16_t* secret) {
    char path[4096];
    if (!OsCredGetStorePath(path, sizeof(path)))
        return false;
    // Held from the read to the write, so that another holder of this lock cannot change the store
    // in between and have its change overwritten.
    const int lock = OsStoreLock(path, true, FILE_MODE);
    if (lock < 0)
        return false;
    bool found = false;
    CCredWriter out;
    {
        CCredFile file(path);
        out.Put("HVCR", 4);
        out.Put32(CRED_VERSION);
        out.Put32(0);
        uint32_t count = 0;
        for (uint32_t i = 0; i < file.Count(); ++i) {
            const Entry entry = file.Get(i);
            if (IsOurs(entry)) {
                // Each entry of ours is dropped, duplicates too, so a write leaves exactly one.
                found = true;
                continue;
            }
            out.Put(entry.begin, uint32_t(entry.end - entry.begin));
            ++count;
        }
        if (userName) {
            const char16_t* target = AppGetProductName();
            out.Put32(CRED_TYPE_GENERIC);
            out.Put32(CRED_PERSIST_LOCAL_MACHINE);
            out.Put16(uint16_t(StrLen(target)));
            out.PutText(target, StrLen(target));
            out.Put16(uint16_t(StrLen(userName)));
            out.PutText(userName, StrLen(userName));
            // The blob is counted in bytes, unlike the two names: a secret of 8 characters is
            // stored with length 16 and no terminator.
            out.Put32(StrLen(secret) * 2);
            out.PutText(secret, StrLen(secret));
            ++count;
        }
        out.SetCount(count);
    }
    // A delete that found nothing leaves the file untouched and returns false. Deleting the sole
    // entry writes a bare 12-byte header with count 0, which Valid accepts.
    const bool written = (userName || found) && OsStoreWrite(path, out.Data(), out.Used(), FILE_MODE);
    OsStoreUnlock(lock);
    return written;
}

}  // namespace

bool OsCredGetStorePath(char* dst, uint32_t bytes) {
    char data[4096];
    if (!OsXdgDataHome(data, sizeof(data)))
        return false;
    return StrPrintfA(dst, bytes, "%s/Halvane/Credentials", data) < int(bytes) - 1;
}

int OsCredWrite(const char16_t* userName, const char16_t* secret, OsCredResultProc callback, void* userData) {
    ASSERT(userName && secret);
    // Too long a name or secret fails before Rewrite, so the credential already stored stays as it
    // was.
    const bool fits = StrLen(userName) <= MAX_USER_CHARS && StrLen(secret) * 2 <= MAX_BLOB_BYTES;
    const int succeeded = fits && Rewrite(userName, secret) ? 1 : 0;
    return callback ? callback(succeeded, userData) : succeeded;
}

void OsCredRead(OsCredReadProc callback, void* userData) {
    char path[4096];
    if (!OsCredGetStorePath(path, sizeof(path))) {
        if (callback)
            callback(nullptr, userData);
        return;
    }
    const int lock = OsStoreLock(path, false, FILE_MODE);
    char16_t* user = nullptr;
    char16_t* secret = nullptr;
    uint32_t secretBytes = 0;
    if (lock >= 0) {
        CCredFile file(path);
        for (uint32_t i = 0; i < file.Count(); ++i) {
            const Entry entry = file.Get(i);
            // An empty or odd-sized secret is no UTF-16 text: treated as absent.
            if (!IsOurs(entry) || !entry.blobBytes || (entry.blobBytes & 1))
                continue;
            // Copied out with a terminator, as the stored text has none and the file's buffer goes
            // away at the end of this block.
            user = static_cast<char16_t*>(MemAlloc(entry.userChars * 2 + 2, 0, __FILE__, __LINE__));
            for (uint32_t c = 0; c < entry.userChars; ++c)
                user[c] = Get16(entry.user + 2 * c);
            user[entry.userChars] = 0;
            secretBytes = entry.blobBytes + 2;
            secret = static_cast<char16_t*>(MemAlloc(secretBytes, 0, __FILE__, __LINE__));
            for (uint32_t c = 0; c < entry.blobBytes / 2; ++c)
                secret[c] = Get16(entry.blob + 2 * c);
            secret[entry.blobBytes / 2] = 0;
            break;
        }
        OsStoreUnlock(lock);
    }
    // Called with the lock already released, so the callback may itself write or delete the
    // credential. The strings live only until it returns.
    if (callback) {
        const OsCredential credential = {user, secret};
        callback(secret ? &credential : nullptr, userData);
    }
    if (secret)
        OsMemZero(secret, secretBytes);
    MemFree(secret);
    MemFree(user);
}

int OsCredDelete(OsCredResultProc callback, void* userData) {
    const int deleted = Rewrite(nullptr, nullptr) ? 1 : 0;
    return callback ? callback(deleted, userData) : deleted;
}
