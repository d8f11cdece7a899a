/*
 * Keeps a registry of keys and values in two hive files, one for the user and one for the machine,
 * and hands out key handles on them. A handle holds a hive, access rights and a path, but no
 * loaded contents. An operation that needs stored data opens a CHiveSession, which loads the whole
 * file, and then looks the key up by its path; a change is made in memory and the whole file is
 * written back before the write lock is released. Because nothing stays loaded between operations,
 * changes by other processes show at the next use.
 */
#include "Base/Os/Reg.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/RegHive.h"
#include "Base/Os/Store.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>

struct OsRegKeyRec {
    OsRegHive hive;
    // The rights asked for when the handle was made. ChangeKey, ReadValue and OsRegCreateKey test
    // them here; they are not stored in the hive.
    uint32_t access;
    // Set for the two static root records, which were not allocated and must not reach DEL in
    // OsRegCloseKey.
    bool predefined;
    TArray<char16_t> path;  // from the hive's root, without terminator
};

namespace {

constexpr uint32_t REG_NATIVE_PATH_BYTES = 4096;
constexpr uint32_t MAX_KEY_NAME_CHARS = 255;
// Asking for either right makes an open count as writing, which a read-only hive refuses.
constexpr uint32_t WRITE_ACCESS = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

OsRegKeyRec s_currentUser{OS_REG_HIVE_USER, KEY_ALL_ACCESS, true, {}};
OsRegKeyRec s_localMachine{OS_REG_HIVE_MACHINE, KEY_ALL_ACCESS, true, {}};

// Guards s_machineRoot, which is copied out under the lock, so a path is never built from a
// half-changed root.
CCritSect s_configLock;
char s_machineRoot[REG_NATIVE_PATH_BYTES] = "/var/lib/halvane";
std::atomic<bool> s_readOnly[NUM_OS_REG_HIVES];

// The user's hive is readable by its owner alone, the machine's by everyone.
uint32_t FileMode(OsRegHive hive) {
    return hive == OS_REG_HIVE_USER ? 0600 : 0644;
}

// parent's path joined with a relative key name; false for a name the registry refuses (an empty
// or over-long name between backslashes, a leading backslash).
bool JoinPath(const OsRegKeyRec* parent, const char16_t* name, TArray<char16_t>* path) {
    path->Assign(parent->path.Ptr(), parent->path.Count());
    uint32_t length = StrLen(name);
    if (length && name[length - 1] == u'\\')
        --length;  // one final backslash is allowed
    // An empty name, or a single backslash, means the parent itself. OsRegDeleteKey recognizes
    // this case by the unchanged path length.
    if (!length)
        return true;
    // A path has no leading backslash, so the separator is added only below the root: "Software"
    // with "A\B\" gives "Software\A\B".
    if (path->Count())
        path->Add(u'\\');
    uint32_t part = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (name[i] == u'\\') {
            if (!part)
                return false;
            part = 0;
        } else if (++part > MAX_KEY_NAME_CHARS) {
            return false;
        }
        path->Add(name[i]);
    }
    // part is 0 here when the name still ends in a backslash after one was dropped, as with two at
    // the end. On failure path holds a partial result that callers must discard.
    return part != 0 && path->Count() <= REG_MAX_PATH_CHARS;
}

// One use of a hive file: its lock taken, its contents loaded.
class CHiveSession {
public:
    CHiveSession(OsRegHive hive, bool write) : m_hive(hive), m_write(write) {}
    ~CHiveSession() { OsStoreUnlock(m_lock); }
    CHiveSession(const CHiveSession&) = delete;
    CHiveSession& operator=(const CHiveSession&) = delete;

    // 0, or the error that keeps the hive from being used. Readers take no lock: a hive is
    // replaced by a rename, so they see the old or the new file whole.
    uint32_t Open() {
        // Refused before the lock is taken, so a read-only hive is not touched at all.
        if (m_write && s_readOnly[m_hive].load())
            return OS_ERROR_ACCESS_DENIED;
        if (!OsRegGetHivePath(m_hive, m_path, sizeof(m_path)))
            return OS_ERROR_PATH_NOT_FOUND;
        if (m_write) {
            // The lock comes before the read and is held until the session ends. If it were taken
            // only for the save, a change another writer saved in between would be overwritten.
            m_lock = OsStoreLock(m_path, true, FileMode(m_hive));
            if (m_lock < 0)
                return OsErrorFromErrno(errno);
        }
        uint8_t* data;
        uint32_t bytes;
        if (!OsStoreRead(m_path, REG_MAX_FILE_BYTES, &data, &bytes)) {
            LogMsg(LOG_ERROR, "Registry hive '%s' cannot be read (%d)", m_path, errno);
            // A read that failed without setting errno is reported as an I/O error.
            return OsErrorFromErrno(errno ? errno : EIO);
        }
        // Damage is not an error to the caller: Open still returns 0 and the session goes on,
        // while m_damaged tells Save to set the file aside first.
        if (bytes && !m_contents.Load(data, bytes)) {
            LogMsg(LOG_ERROR, "Registry hive '%s' is damaged", m_path);
            m_damaged = true;
        }
        MemFree(data);
        return 0;
    }

    CRegHive& Contents() { return m_contents; }

    // Writes the whole hive, not just the changed key. Any failure to write is reported as access
    // denied.
    uint32_t Save() {
        ASSERT(m_write);
        // The rename must come before the write, or it would move the new file away. Clearing the
        // flag keeps a second Save in this session from doing the same.
        if (m_damaged) {
            // The damaged file is kept beside the new one rather than lost.
            char aside[REG_NATIVE_PATH_BYTES + 16];
            StrPrintfA(aside, sizeof(aside), "%s.damaged", m_path);
            OsSysRename(m_path, aside);
            m_damaged = false;
        }
        TArray<uint8_t> bytes;
        m_contents.Save(&bytes);
        return OsStoreWrite(m_path, bytes.Ptr(), bytes.Count(), FileMode(m_hive)) ? 0
                                                                                  : OS_ERROR_ACCESS_DENIED;
    }

private:
    OsRegHive m_hive;
    bool m_write;
    bool m_damaged = false;
    // Stays -1 in a read session and when locking fails; the destructor passes it to OsStoreUnlock
    // in either case.
    int m_lock = -1;
    char m_path[REG_NATIVE_PATH_BYTES];
    CRegHive m_contents;
};

// The path is copied, so the handle does not depend on the parent it was opened from. The caller
// owns it and gives it back through OsRegCloseKey.
HOsRegKey NewKey(OsRegHive hive, uint32_t access, const TArray<char16_t>& path) {
    OsRegKeyRec* key = NEW(OsRegKeyRec);
    key->hive = hive;
    key->access = access;
    key->predefined = false;
    key->path.Assign(path.Ptr(), path.Count());
    return key;
}

// Runs change on the key's contents under the hive's write lock and saves the hive.
template <class Change>
uint32_t ChangeKey(HOsRegKey key, Change change) {
    if (!(key->access & KEY_SET_VALUE))
        return OS_ERROR_ACCESS_DENIED;
    CHiveSession session(key->hive, true);
    if (uint32_t error = session.Open())
        return error;
    // An empty path is the hive's root, which is created if need be. Other keys are only looked
    // up, so writing through an old handle does not bring back a deleted key.
    RegKey* contents = key->path.Count() ? session.Contents().Find(key->path.Ptr(), key->path.Count())
                                         : session.Contents().Create(u"", 0);
    if (!contents)
        return OS_ERROR_FILE_NOT_FOUND;  // deleted since it was opened
    // A change that reports false altered nothing: the file is not rewritten, and the call still
    // succeeds.
    if (!change(contents))
        return 0;
    return session.Save();
}

}  // namespace

const HOsRegKey HKEY_CURRENT_USER = &s_currentUser;
const HOsRegKey HKEY_LOCAL_MACHINE = &s_localMachine;

// Null brings back the default folder. The new root applies from the next operation on, since each
// session asks for the path anew.
void OsRegSetMachineRoot(const char* root) {
    CCritSectScope scope(s_configLock);
    StrCopyA(s_machineRoot, root ? root : "/var/lib/halvane", sizeof(s_machineRoot));
}

void OsRegSetHiveReadOnly(OsRegHive hive, bool readOnly) {
    ASSERT(hive < NUM_OS_REG_HIVES);
    s_readOnly[hive].store(readOnly);
}

bool OsRegGetHivePath(OsRegHive hive, char* dst, uint32_t bytes) {
    ASSERT(hive < NUM_OS_REG_HIVES);
    char folder[REG_NATIVE_PATH_BYTES];
    if (hive == OS_REG_HIVE_MACHINE) {
        CCritSectScope scope(s_configLock);
        StrCopyA(folder, s_machineRoot, sizeof(folder));
    } else if (OsXdgConfigHome(folder, sizeof(folder))) {
        StrCatA(folder, "/Halvane", sizeof(folder));
    } else {
        return false;
    }
    // A length of bytes - 1 or more may mean the text was cut, so it is refused: for a 4096-byte
    // buffer the longest accepted path has 4094 characters.
    return StrPrintfA(dst, bytes, "%s/Registry.hive", folder) < int(bytes) - 1;
}

bool OsRegCanWriteHive(OsRegHive hive) {
    ASSERT(hive < NUM_OS_REG_HIVES);
    char path[REG_NATIVE_PATH_BYTES];
    if (s_readOnly[hive].load() || !OsRegGetHivePath(hive, path, sizeof(path)))
        return false;
    // The hive may not exist yet, so this climbs to the nearest ancestor that does and tests that:
    // the file, then /var/lib/halvane, then /var/lib. Each round shortens the path, and the root
    // ends the climb.
    for (;;) {
        struct stat info;
        if (!OsSysStat(path, &info))
            return access(path, W_OK) == 0;
        const char* slash = StrRChrA(path, '/');
        if (!slash || slash == path)
            return access("/", W_OK) == 0;
        path[slash - path] = 0;
    }
}

HOsRegKey OsRegCreateKey(HOsRegKey key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    TArray<char16_t> path;
    if (!JoinPath(key, keyName, &path))
        return nullptr;
    if (!(access & WRITE_ACCESS)) {
        // Opening an existing key to read needs no right to change the hive.
        if (HOsRegKey existing = OsRegOpenKey(key, keyName, access))
            return existing;
    }
    if (!(key->access & KEY_CREATE_SUB_KEY))
        return nullptr;
    CHiveSession session(key->hive, true);
    if (session.Open())
        return nullptr;
    // Create is called whether or not the key exists; a changed key count tells that something was
    // added. An existing key thus costs no save.
    const uint32_t keys = session.Contents().KeyCount();
    session.Contents().Create(path.Ptr(), path.Count());
    if (session.Contents().KeyCount() != keys && session.Save())
        return nullptr;
    return NewKey(key->hive, access, path);
}

HOsRegKey OsRegOpenKey(HOsRegKey key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    TArray<char16_t> path;
    if (!JoinPath(key, keyName, &path))
        return nullptr;
    // Refusing here tells the caller at once, rather than at the first write through the handle.
    if ((access & WRITE_ACCESS) && s_readOnly[key->hive].load())
        return nullptr;
    // The root needs no lookup, so it opens even when the hive file cannot be read. For other keys
    // the session only proves that the key exists now; it may be gone at a later use.
    if (path.Count()) {
        CHiveSession session(key->hive, false);
        if (session.Open() || !session.Contents().Find(path.Ptr(), path.Count()))
            return nullptr;
    }
    return NewKey(key->hive, access, path);
}

void OsRegCloseKey(HOsRegKey key) {
    if (key && !key->predefined)
        DEL(key);
}

uint32_t OsRegDeleteKey(HOsRegKey parent, const char16_t* keyName) {
    ASSERT(keyName);
    if (!parent)
        return OS_ERROR_INVALID_HANDLE;
    TArray<char16_t> path;
    // An equal length means keyName named the parent itself, which this call must not delete.
    if (!JoinPath(parent, keyName, &path) || path.Count() == parent->path.Count())
        return OS_ERROR_INVALID_PARAMETER;
    CHiveSession session(parent->hive, true);
    if (uint32_t error = session.Open())
        return error;
    if (!session.Contents().Find(path.Ptr(), path.Count()))
        return OS_ERROR_FILE_NOT_FOUND;
    // Keys are deleted from the leaves up: one with subkeys is refused. The check and the deletion
    // share one session, so no other writer can add a subkey between them.
    if (session.Contents().HasSubkeys(path.Ptr(), path.Count()))
        return OS_ERROR_ACCESS_DENIED;
    session.Contents().Delete(path.Ptr(), path.Count());
    return session.Save();
}

// Errors are dropped: the caller cannot tell a refused or failed deletion from a successful one.
void OsRegDeleteValue(HOsRegKey key, const char16_t* value) {
    ASSERT(value);
    if (!key)
        return;
    ChangeKey(key, [&](RegKey* contents) { return CRegHive::DeleteValue(contents, value); });
}

uint32_t OsRegWriteValue(HOsRegKey key, const char16_t* value, uint32_t type, const void* data,
                         uint32_t bytes) {
    ASSERT(value);
    ASSERT(data || !bytes);
    if (!key)
        return OS_ERROR_INVALID_HANDLE;
    // Both limits are checked before the hive is locked or loaded.
    if (bytes > REG_MAX_DATA_BYTES || StrLen(value) > REG_MAX_NAME_CHARS)
        return OS_ERROR_INVALID_PARAMETER;
    return ChangeKey(key, [&](RegKey* contents) {
        CRegHive::SetValue(contents, value, type, data, bytes);
        // Reports a change even when the value already held the same data, so a write always saves
        // the hive.
        return true;
    });
}

uint32_t OsRegWriteString(HOsRegKey key, const char16_t* value, const char16_t* string) {
    ASSERT(value);
    ASSERT(string);
    // Stored little-endian with its terminator.
    const uint32_t chars = StrLen(string) + 1;
    // Built byte by byte, so the file does not depend on the machine's byte order: u"Hi" becomes
    // 48 00 69 00 00 00.
    TArray<uint8_t> bytes;
    bytes.SetCount(chars * 2);
    for (uint32_t i = 0; i < chars; ++i) {
        bytes[2 * i] = uint8_t(string[i]);
        bytes[2 * i + 1] = uint8_t(string[i] >> 8);
    }
    return OsRegWriteValue(key, value, REG_SZ, bytes.Ptr(), bytes.Count());
}

uint32_t OsRegWriteDword(HOsRegKey key, const char16_t* value, uint32_t data) {
    ASSERT(value);
    // Lowest byte first, as OsRegReadDword puts it together again: 0x12345678 is stored as 78 56
    // 34 12.
    const uint8_t bytes[4] = {uint8_t(data), uint8_t(data >> 8), uint8_t(data >> 16), uint8_t(data >> 24)};
    return OsRegWriteValue(key, value, REG_DWORD, bytes, 4);
}

namespace {
// Reads a value under the hive's shared lock; false when the key or the value is missing.
template <class Use>
bool ReadValue(HOsRegKey key, const char16_t* value, Use use) {
    if (!(key->access & KEY_QUERY_VALUE))
        return false;
    // The value found lives in this session's contents, so use must copy what it needs before
    // returning.
    CHiveSession session(key->hive, false);
    if (session.Open())
        return false;
    RegKey* contents = session.Contents().Find(key->path.Ptr(), key->path.Count());
    RegValue* found = contents ? CRegHive::FindValue(contents, value) : nullptr;
    return found && use(*found);
}
}  // namespace

void OsRegReadString(HOsRegKey key, const char16_t* value, uint32_t chars, char16_t* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    // A missing key or value, another type and a value too long for the buffer all leave this
    // empty text.
    string[0] = 0;
    if (!key)
        return;
    ReadValue(key, value, [&](const RegValue& found) {
        // A value that does not fit is refused whole, not cut: with chars 4, at most 8 bytes are
        // accepted.
        if (found.type != REG_SZ || found.data.Count() > chars * 2)
            return false;
        const uint32_t units = found.data.Count() / 2;
        for (uint32_t i = 0; i < units; ++i)
            string[i] = char16_t(found.data[2 * i] | found.data[2 * i + 1] << 8);
        // The stored data need not end in a terminator. With chars 4, four units without one give
        // three characters and a terminator in place of the fourth.
        string[units < chars ? units : chars - 1] = 0;
        string[chars - 1] = 0;
        return true;
    });
}

int OsRegReadDword(HOsRegKey key, const char16_t* value, uint32_t* result) {
    ASSERT(value);
    ASSERT(result);
    // A null key leaves *result as it was; after this point a failed read leaves 0 there.
    if (!key)
        return 0;
    *result = 0;
    const bool read = ReadValue(key, value, [&](const RegValue& found) {
        if (found.type != REG_DWORD || found.data.Count() != 4)
            return false;
        *result = uint32_t(found.data[0]) | uint32_t(found.data[1]) << 8 | uint32_t(found.data[2]) << 16 |
                  uint32_t(found.data[3]) << 24;
        return true;
    });
    return read ? 1 : 0;
}

void OsRegReadProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                            uint32_t chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    char16_t keyName[MAX_PATH];
    PathCombine(keyName, u"Software", programName, MAX_PATH);
    HOsRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, keyName, KEY_READ);
    // The user's hive is consulted only when the machine's has no such key. A machine key that
    // lacks the value gives empty text, even if the user's key has it.
    if (!key)
        key = OsRegOpenKey(HKEY_CURRENT_USER, keyName, KEY_READ);
    if (!key) {
        dest[0] = 0;
        return;
    }
    OsRegReadString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
