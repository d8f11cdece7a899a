/*
 * Turns paths in the program's Windows-style form into system calls and brings the system's
 * answers back in that form. Text is resolved and folded lexically in FullPath, which works on a
 * caller's copy of the source and a base folder; links on disk play no part there. OsPathToNative
 * and OsPathFromNative form the border with the system, and the functions that create, remove,
 * search or test files pass through them just before the call. Results go into buffers supplied by
 * the caller. Apart from log messages, the state shared between calls is the process's own: its
 * current directory and its environment.
 */
#include "Base/Os/OsPath.h"

#include "Base/Os/Assert.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A UTF-16 unit needs at most three bytes in UTF-8, so a path of MAX_PATH characters fits with
// room for the terminator.
constexpr uint32_t OSPATH_NATIVE_BYTES = 4 * MAX_PATH;
// Holds a base and a relative path joined: two texts of at most MAX_PATH - 1 characters, one
// separator and the terminator come to exactly 2 * MAX_PATH.
constexpr uint32_t WORK_CHARS = 2 * MAX_PATH;
// The distance from 1601, where FILETIME starts, to 1970, where Unix time starts, in steps of 100
// ns.
constexpr uint64_t OSPATH_FILETIME_UNIX_EPOCH = 116444736000000000ull;

// The first character may be anything but the terminator; it is not checked to be a letter.
// Testing it first keeps path[1] from being read beyond an empty string.
inline bool IsDrive(const char16_t* path) {
    return path[0] && path[1] == u':';
}

// The tests run left to right and stop at the terminator, so short strings are not overrun. Three
// leading slashes do not make a network path.
inline bool IsNetwork(const char16_t* path) {
    return OsPathIsSlash(path[0]) && OsPathIsSlash(path[1]) && path[2] && !OsPathIsSlash(path[2]);
}

// The characters of a network prefix: two slashes, the server and, when one follows, the share.
uint32_t NetworkPrefixLength(const char16_t* path) {
    char16_t drive[PATH_PART_CHARS];
    PathSplit(path, drive, nullptr, nullptr, nullptr);
    return StrLen(drive);
}

// A bounded text under construction; overflowing it fails the whole result.
class CPathText {
public:
    // Terminates the buffer at once, so chars must be at least 1.
    CPathText(char16_t* buffer, uint32_t chars) : m_buffer(buffer), m_chars(chars) { m_buffer[0] = 0; }
    void Put(char16_t ch) {
        // One place stays reserved for the terminator. The overflow flag is not cleared again, not
        // even by Cut, so a path that was too long before a ".." shortened it still fails.
        if (m_used + 1 >= m_chars) {
            m_overflow = true;
            return;
        }
        // Slashes are unified here, which is why code reading the built text back through Last and
        // At compares with the backslash alone.
        m_buffer[m_used++] = ch == u'/' ? u'\\' : ch;
        m_buffer[m_used] = 0;
    }
    void Put(const char16_t* text, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            Put(text[i]);
    }
    void Put(const char16_t* text) { Put(text, StrLen(text)); }
    uint32_t Length() const { return m_used; }
    bool Overflow() const { return m_overflow; }
    char16_t Last() const { return m_used ? m_buffer[m_used - 1] : 0; }
    char16_t At(uint32_t index) const { return m_buffer[index]; }
    // Only shortens: length must not exceed Length(), or characters that were not written would
    // become part of the text.
    void Cut(uint32_t length) {
        m_used = length;
        m_buffer[m_used] = 0;
    }

private:
    char16_t* m_buffer;
    uint32_t m_chars;
    uint32_t m_used = 0;
    bool m_overflow = false;
};

bool CurrentDirectory(char16_t* dst, uint32_t chars) {
    char native[OSPATH_NATIVE_BYTES];
    if (!OsSysGetcwd(native, sizeof(native))) {
        LogMsgW(LOG_ERROR, u"GetDir() failed %#x", OsErrorFromErrno(errno));
        return false;
    }
    return OsPathFromNative(native, dst, chars);
}

// Appends the components of path to out, folding "." and ".."; ".." never climbs above the
// rootLength characters of out.
void FoldComponents(CPathText* out, uint32_t rootLength, const char16_t* path) {
    for (const char16_t* p = path; *p;) {
        while (OsPathIsSlash(*p))
            ++p;
        const char16_t* start = p;
        while (*p && !OsPathIsSlash(*p))
            ++p;
        const uint32_t length = uint32_t(p - start);
        // The length is zero when only trailing slashes were left; the outer loop then ends at the
        // terminator.
        if (!length || (length == 1 && start[0] == u'.'))
            continue;
        if (length == 2 && start[0] == u'.' && start[1] == u'.') {
            uint32_t cut = out->Length();
            // Walks back to just after the previous separator. With "C:\a\b" and rootLength 3 the
            // walk stops at 5.
            while (cut > rootLength && out->At(cut - 1) != u'\\')
                --cut;
            // Drops the separator as well, unless that would eat into the root: "C:\a\b" is cut to
            // 4 characters, "C:\a", and a further ".." leaves "C:\".
            out->Cut(cut > rootLength ? cut - 1 : rootLength);
            continue;
        }
        // The root "C:\" or "\" already ends in a separator, while a network prefix does not and
        // gets one here.
        if (out->Last() != u'\\')
            out->Put(u'\\');
        out->Put(start, length);
    }
}

bool IsAbsolute(const char16_t* path) {
    return OsPathIsSlash(path[0]) || (IsDrive(path) && OsPathIsSlash(path[2]));
}

// The full path of src, with base (a full path) standing for the current directory; false when
// it is empty or does not fit.
bool FullPath(char16_t* dst, uint32_t dstChars, const char16_t* src, const char16_t* base) {
    // Callers pass a src outside dst, because dst is written while src is still being read.
    if (!src[0])
        return false;
    char16_t joined[WORK_CHARS];
    if (!IsAbsolute(src)) {
        // "X:name" is relative to the current directory too, which every drive shares here.
        CPathText text(joined, WORK_CHARS);
        if (IsDrive(src)) {
            text.Put(src, 2);
            // The base gives up its own drive for the one in src: "D:save\a" with the base
            // "C:\home" becomes "D:\home\save\a".
            text.Put(IsDrive(base) ? base + 2 : base);
            src += 2;
        } else {
            text.Put(base);
        }
        text.Put(u'\\');
        text.Put(src);
        // The root handling below relies on an absolute path, so a join that did not produce one
        // is refused.
        if (text.Overflow() || !IsAbsolute(joined))
            return false;
        src = joined;
    }

    CPathText out(dst, dstChars);
    uint32_t rootLength;
    const char16_t* rest;
    // Tested before the single slash case, since a network path starts with a slash too and would
    // lose its server and share to "..".
    if (IsNetwork(src)) {
        rootLength = NetworkPrefixLength(src);
        out.Put(src, rootLength);
        rest = src + rootLength;
    } else if (IsDrive(src)) {
        out.Put(src, 2);
        out.Put(u'\\');
        rootLength = 3;
        // Skipping three characters is right because IsAbsolute has established that a slash
        // follows the colon.
        rest = src + 3;
    } else {
        out.Put(u'\\');
        rootLength = 1;
        rest = src;
    }
    FoldComponents(&out, rootLength, rest);
    const uint32_t length = StrLen(src);
    // Folding drops a final slash, so it is put back here; the check on Last keeps a bare root
    // such as "C:\" from getting two.
    if (OsPathIsSlash(src[length - 1]) && out.Last() != u'\\')
        out.Put(u'\\');
    return !out.Overflow();
}

// Wildcard match: '*' any run of characters, '?' any one.
bool Match(const char16_t* name, const char16_t* nameEnd, const char16_t* pattern,
           const char16_t* patternEnd) {
    // Remembers only the latest star. On a mismatch that star takes one more character and
    // matching resumes behind it: for "*b" against "abcb" the first "b" fits but leaves "cb" over,
    // so the star grows until it covers "abc". Letters are compared exactly, case included.
    const char16_t* starPattern = nullptr;
    const char16_t* starName = nullptr;
    while (name != nameEnd) {
        if (pattern != patternEnd && (*pattern == u'?' || *pattern == *name)) {
            ++name;
            ++pattern;
        } else if (pattern != patternEnd && *pattern == u'*') {
            starPattern = pattern++;
            starName = name;
        } else if (starPattern) {
            pattern = starPattern + 1;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over at the end match the empty run.
    while (pattern != patternEnd && *pattern == u'*')
        ++pattern;
    return pattern == patternEnd;
}

// Whole seconds become 10,000,000 ticks each and the nanoseconds are cut to full ticks: 1 s and
// 250 ns give 10,000,002 ticks past the Unix epoch.
uint64_t FileTimeOf(const struct stat& info) {
    const int64_t ticks = int64_t(info.st_mtim.tv_sec) * 10000000 + info.st_mtim.tv_nsec / 100;
    return uint64_t(ticks + int64_t(OSPATH_FILETIME_UNIX_EPOCH));
}

// Wraps the array in a struct because std::sort moves elements by assignment, which a bare array
// does not support.
struct FindName {
    char16_t name[MAX_PATH];
};

// Lists one folder and then goes down into its subfolders, so a folder's entry comes before its
// contents. The same namePattern applies at every depth; pattern serves only the log message.
void FindIn(TArray<OsFindEntry>* entries, const char16_t* dir, const char16_t* pattern,
            const char16_t* namePattern, uint32_t flags, bool recurse) {
    char native[OSPATH_NATIVE_BYTES];
    // An empty dir searches the current directory, while the results keep the bare name without a
    // "." in front.
    if (!OsPathToNative(dir[0] ? dir : u".", native, sizeof(native)))
        return;
    DIR* handle = OsSysOpendir(native);
    if (!handle) {
        // A folder that does not exist is simply a search without matches and is not logged.
        if (errno != ENOENT && errno != ENOTDIR)
            LogMsgW(LOG_ERROR, u"PathFindFiles(%s) failed %#x", pattern, OsErrorFromErrno(errno));
        return;
    }
    // Sorted by name, so that every search lists a folder the same way.
    TArray<FindName> names;
    while (dirent* entry = readdir(handle)) {
        if (!StrCmpA(entry->d_name, ".", 0xFFFFFFFF) || !StrCmpA(entry->d_name, "..", 0xFFFFFFFF))
            continue;
        // The slot is added first and filled in place; a name that cannot be converted gives its
        // slot back and is left out of the search.
        FindName* name = names.New(1);
        if (!OsPathFromNative(entry->d_name, name->name, MAX_PATH))
            names.SetCountFewer(names.Count() - 1);
    }
    // Closed before any recursion, so a deep tree does not hold one open descriptor per level.
    closedir(handle);
    std::sort(names.begin(), names.end(),
              [](const FindName& a, const FindName& b) { return StrCmp(a.name, b.name, MAX_PATH) < 0; });

    for (const FindName& name : names) {
        OsFindEntry found;
        if (dir[0])
            PathCombine(found.path, dir, name.name, MAX_PATH);
        else
            StrCopy(found.path, name.name, MAX_PATH);
        char entryNative[OSPATH_NATIVE_BYTES];
        struct stat info;
        // This stat follows links: a link to a folder is reported as a directory, and a link whose
        // target is gone is skipped.
        if (!OsPathToNative(found.path, entryNative, sizeof(entryNative)) || OsSysStat(entryNative, &info))
            continue;
        const bool isDirectory = S_ISDIR(info.st_mode);
        found.flags = isDirectory ? PATH_FIND_DIRECTORIES : PATH_FIND_FILES;
        if (name.name[0] == u'.')
            found.flags |= PATH_FIND_HIDDEN;
        found.size = isDirectory ? 0 : uint64_t(info.st_size);
        found.writeTime = FileTimeOf(info);
        const bool hiddenOk = !(found.flags & PATH_FIND_HIDDEN) || (flags & PATH_FIND_HIDDEN);
        // The kind bit must be among the requested flags, so a search asking for neither files nor
        // directories adds nothing.
        if (hiddenOk && (found.flags & flags & (PATH_FIND_FILES | PATH_FIND_DIRECTORIES)) &&
            PathMatchPattern(name.name, namePattern))
            entries->Add(found);
        // Links to folders are not followed, so that a loop of links cannot recurse for ever.
        struct stat link;
        // The name pattern is not consulted here: searching for "*.sav" still enters a folder
        // called "old". A hidden folder is entered only when hidden names were asked for.
        if (recurse && hiddenOk && isDirectory && !OsSysLstat(entryNative, &link) && S_ISDIR(link.st_mode)) {
            char16_t subdir[MAX_PATH];
            PathCombine(subdir, found.path, u"", MAX_PATH);
            FindIn(entries, subdir, pattern, namePattern, flags, true);
        }
    }
}

// Removes the last component of a full path; false at the root.
bool ToParent(char16_t* path) {
    // Expects a full path. "C:\a\b\" first loses its final slash and then becomes "C:\a"; for
    // "C:\a" the walk back reaches the root length 3 and the path stays as it was.
    uint32_t length = StrLen(path);
    while (length > 1 && OsPathIsSlash(path[length - 1]))
        --length;
    const uint32_t root = IsNetwork(path) ? NetworkPrefixLength(path) : IsDrive(path) ? 3 : 1;
    while (length > root && !OsPathIsSlash(path[length - 1]))
        --length;
    if (length <= root)
        return false;
    path[length - 1] = 0;
    return true;
}

// Compares without regard to case and takes both slashes as equal, so that "C:\Games" and
// "c:\games" count as the same start in PathMakeRelative.
bool SameText(const char16_t* a, uint32_t aChars, const char16_t* b, uint32_t bChars) {
    if (aChars != bChars)
        return false;
    for (uint32_t i = 0; i < aChars; ++i) {
        const char16_t ca = CharToLower(a[i]);
        const char16_t cb = CharToLower(b[i]);
        if (ca != cb && !(OsPathIsSlash(ca) && OsPathIsSlash(cb)))
            return false;
    }
    return true;
}

// A path taken apart for PathMakeRelative: its root (a drive, a network prefix, a leading slash
// or nothing) and where each component starts and ends.
struct SplitPath {
    // A component needs at least one character and a separator between it and the next, so a path
    // shorter than MAX_PATH cannot hold more.
    static constexpr uint32_t MAX_COMPONENTS = MAX_PATH / 2;

    uint32_t rootLength;  // the drive or network prefix, without a slash
    bool rooted;          // a root of any kind
    uint32_t count = 0;
    // Offsets into the path given to the constructor, end being one past the last character. The
    // path itself is not kept, so users must still have it at hand.
    uint32_t start[MAX_COMPONENTS];
    uint32_t end[MAX_COMPONENTS];

    SplitPath(const char16_t* path, bool isDirectory) {
        rootLength = IsNetwork(path) ? NetworkPrefixLength(path) : IsDrive(path) ? 2 : 0;
        rooted = rootLength || OsPathIsSlash(path[0]);
        uint32_t i = rootLength;
        for (;;) {
            while (OsPathIsSlash(path[i]))
                ++i;
            if (!path[i] || count == MAX_COMPONENTS)
                break;
            start[count] = i;
            while (path[i] && !OsPathIsSlash(path[i]))
                ++i;
            end[count++] = i;
        }
        // A file's last component is its name, and only its folder counts: "C:\a\b.txt" has
        // components at 3..4 and 5..10, and count drops from 2 to 1.
        if (!isDirectory && count)
            --count;
    }
};

}  // namespace

bool OsPathToNative(const char16_t* path, char* dst, uint32_t bytes) {
    ASSERT(path);
    ASSERT(dst && bytes);
    // Every drive names the one root; a bare drive is the current directory.
    const char16_t* p = IsDrive(path) ? path + 2 : path;
    char16_t work[WORK_CHARS];
    uint32_t n = 0;
    for (; *p && n + 1 < WORK_CHARS; ++p)
        work[n++] = *p == u'\\' ? u'/' : *p;
    if (!n)
        work[n++] = u'.';
    work[n] = 0;
    // Characters still left at p mean the work buffer ran out. The size is checked before
    // converting, so a path is refused and not cut to a different one.
    if (*p || OsStrWideToAnsiBytes(work) >= bytes) {
        dst[0] = 0;
        return false;
    }
    OsStrWideToAnsi(dst, work, bytes);
    return true;
}

// Shares the mapping of OsPathToNative, but a long path is cut to fit and an empty one stays
// empty, as the result is only shown.
void OsPathForDisplay(const char16_t* path, char16_t* dst, uint32_t chars) {
    ASSERT(path);
    ASSERT(dst && chars);
    const char16_t* p = IsDrive(path) ? path + 2 : path;
    uint32_t n = 0;
    for (; *p && n + 1 < chars; ++p)
        dst[n++] = *p == u'\\' ? u'/' : *p;
    dst[n] = 0;
}

bool OsPathFromNative(const char* native, char16_t* dst, uint32_t chars) {
    ASSERT(native);
    ASSERT(dst && chars);
    char16_t work[WORK_CHARS];
    const uint32_t length = OsStrAnsiToWide(work, native, WORK_CHARS);
    // The second test refuses text that filled the work buffer, since it may have been cut there.
    if (length + 1 > chars || length + 1 >= WORK_CHARS) {
        dst[0] = 0;
        return false;
    }
    // Runs up to and including length, so the terminator is copied along.
    for (uint32_t i = 0; i <= length; ++i)
        dst[i] = work[i] == u'/' ? u'\\' : work[i];
    return true;
}

bool PathFromString(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // dst may be src: work from a copy.
    char16_t source[MAX_PATH];
    char16_t current[MAX_PATH];
    bool ok = StrLen(src) < MAX_PATH;
    if (ok) {
        StrCopy(source, src, MAX_PATH);
        const bool absolute = IsAbsolute(source);
        // The current directory is asked for only when needed, so an absolute path still resolves
        // if that directory cannot be read.
        ok = (absolute || CurrentDirectory(current, MAX_PATH)) &&
             FullPath(dst, dstChars, source, absolute ? u"" : current);
    }
    if (!ok)
        dst[0] = 0;
    return ok;
}

bool PathFromStringRelative(char16_t* dst, const char16_t* path, uint32_t dstChars, const char16_t* baseDir) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(dstChars);
    ASSERT(baseDir);
    // The base stands for the current directory without changing the process's own, which other
    // threads rely on meanwhile.
    char16_t base[MAX_PATH];
    char16_t source[MAX_PATH];
    // baseDir may itself be relative and is then resolved against the real current directory. Both
    // inputs are copied before dst is written, so dst may be either of them.
    bool ok = StrLen(path) < MAX_PATH && PathFromString(base, baseDir, MAX_PATH);
    if (ok) {
        StrCopy(source, path, MAX_PATH);
        ok = FullPath(dst, dstChars, source, base);
    }
    if (!ok)
        dst[0] = 0;
    return ok;
}

uint32_t PathFromModule(void* module, char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char native[OSPATH_NATIVE_BYTES];
    const char* name = native;
    if (!module) {
        // readlink adds no terminator; one byte is kept free for the one set below.
        const int64_t length = OsSysReadlink("/proc/self/exe", native, sizeof(native) - 1);
        if (length <= 0) {
            LogMsgW(LOG_ERROR, u"GetModuleName() failed %#x", OsErrorFromErrno(errno));
            dst[0] = 0;
            return 0;
        }
        native[length] = 0;
    } else {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) || !map || !map->l_name || !map->l_name[0]) {
            LogMsgW(LOG_ERROR, u"GetModuleName() failed %#x", OS_ERROR_INVALID_HANDLE);
            dst[0] = 0;
            return 0;
        }
        name = map->l_name;
    }
    char16_t path[MAX_PATH];
    // The loader may have recorded a relative name, so the result still goes through
    // PathFromString.
    if (!OsPathFromNative(name, path, MAX_PATH) || !PathFromString(dst, path, dstChars)) {
        LogMsgW(LOG_ERROR, u"GetFullPathName() failed %#x", OS_ERROR_FILENAME_EXCED_RANGE);
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

uint32_t GetPersonalDir(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    if (dstChars < MAX_PATH)
        AssertFailed("chars>=MAX_PATH", __FILE__, __LINE__);
    char native[OSPATH_NATIVE_BYTES];
    // Reported when the folder cannot be looked up or converted; otherwise the result of creating
    // it replaces this.
    uint32_t error = OS_ERROR_PATH_NOT_FOUND;
    if (OsXdgUserDir("DOCUMENTS", "Documents", native, sizeof(native)) &&
        OsPathFromNative(native, dst, dstChars)) {
        // An existing folder counts as success here, because PATH_CREATE_EXISTING_ERROR is not
        // passed.
        error = PathCreateDirectory(dst, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERRORS);
        if (!error)
            return StrLen(dst);
    }
    LogMsgW(LOG_ERROR, u"GetPersonalDir() failed %#x", error);
    dst[0] = 0;
    return 0;
}

void PathGetTempDir(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    const char* tmp = std::getenv("TMPDIR");
    char16_t path[MAX_PATH];
    // TMPDIR counts only when absolute; a relative value would make the folder depend on the
    // current directory.
    if (OsPathFromNative(tmp && tmp[0] == '/' ? tmp : "/tmp", path, MAX_PATH) &&
        StrLen(path) + 2 <= dstChars) {
        PathCombine(dst, path, u"", dstChars);
        return;
    }
    StrCopy(dst, u"C:\\temp\\", dstChars);
}

// Changes the directory of the whole process, and with it what relative paths mean to
// PathFromString in all threads.
bool PathSetCurrentToProgramDir() {
    char16_t program[MAX_PATH];
    char16_t dir[MAX_PATH];
    char native[OSPATH_NATIVE_BYTES];
    if (!PathFromModule(nullptr, program, MAX_PATH))
        return false;
    PathGetDirectory(dir, program, MAX_PATH);
    return OsPathToNative(dir, native, sizeof(native)) && !OsSysChdir(native);
}

const char16_t* PathFindFileName(const char16_t* path) {
    ASSERT(path);
    const char16_t* p = path;
    // Without this, the server in "\\server" would be taken for a file name; the result is the
    // empty name at its end instead.
    if (OsPathIsSlash(p[0]) && OsPathIsSlash(p[1])) {
        for (p += 2; *p && !OsPathIsSlash(*p);)
            ++p;
    }
    const char16_t* name = p;
    for (; *p; ++p) {
        if (OsPathIsSlash(*p) || *p == u':')
            name = p + 1;
    }
    return name;
}

// Only the file name is searched, so the dot in "a.b\c" does not count. "x.tar.gz" gives ".gz",
// and ".profile" is an extension as a whole.
const char16_t* PathFindExtension(const char16_t* path) {
    const char16_t* name = PathFindFileName(path);
    const char16_t* dot = nullptr;
    for (; *name; ++name) {
        if (*name == u'.')
            dot = name;
    }
    return dot ? dot : name;
}

// "C:name" is not relative by this test, although FullPath does resolve it against the current
// directory.
bool PathIsRelative(const char16_t* path) {
    ASSERT(path);
    return !path[0] || !(OsPathIsSlash(path[0]) || IsDrive(path));
}

bool PathMatchPattern(const char16_t* name, const char16_t* pattern) {
    ASSERT(name);
    ASSERT(pattern);
    const char16_t* nameEnd = name + StrLen(name);
    const char16_t* patternEnd = pattern + StrLen(pattern);
    if (Match(name, nameEnd, pattern, patternEnd))
        return true;
    // A pattern ending in ".*" also takes names without any dot ("*.*" takes every name).
    const bool dotStar = patternEnd - pattern >= 2 && patternEnd[-2] == u'.' && patternEnd[-1] == u'*';
    // The pattern is tried again without its last two characters: "read*.*" needs a dot and fails
    // on "readme", but "read*" matches.
    return dotStar && !StrChr(name, u'.', 0xFFFFFFFF) && Match(name, nameEnd, pattern, patternEnd - 2);
}

bool PathMakeRelative(char16_t* dst, uint32_t fromAttrs, const char16_t* from, uint32_t toAttrs,
                      const char16_t* to, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    // Clears the result for the early returns below. from and to are read afterwards, so dst must
    // not share memory with them.
    dst[0] = 0;
    // The target's own last name belongs to the result whether or not it is a directory.
    (void)toAttrs;
    const SplitPath a(from, (fromAttrs & PATH_ATTR_DIRECTORY) != 0);
    const SplitPath b(to, true);

    // The roots must match; paths without one must share their first component.
    if (a.rooted != b.rooted || !SameText(from, a.rootLength, to, b.rootLength))
        return false;
    // Counts the leading components both paths share; from "C:\g\maps" to "C:\g\save\x" that is
    // one, "g".
    uint32_t common = 0;
    while (common < a.count && common < b.count &&
           SameText(from + a.start[common], a.end[common] - a.start[common], to + b.start[common],
                    b.end[common] - b.start[common]))
        ++common;
    if (!a.rooted && !common)
        return false;

    CPathText out(dst, dstChars);
    if (common == a.count) {
        out.Put(u'.');
    } else {
        // One ".." for each level of from below the common part: with "maps" left over in the
        // example, the result becomes "..\save\x".
        for (uint32_t i = common; i < a.count; ++i) {
            if (i > common)
                out.Put(u'\\');
            out.Put(u"..");
        }
    }
    // The rest of the target after the common part, from its slash. The target may end right
    // there: its end is as good a boundary as a slash.
    const char16_t* rest = to + (common ? b.end[common - 1] : b.rootLength);
    while (OsPathIsSlash(*rest))
        ++rest;
    if (*rest) {
        out.Put(u'\\');
        out.Put(rest);
    }
    if (out.Overflow()) {
        dst[0] = 0;
        return false;
    }
    return true;
}

uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags) {
    ASSERT(path);
    const bool systemErrors = flags & PATH_CREATE_SYSTEM_ERRORS;
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return systemErrors ? OS_ERROR_PATH_NOT_FOUND : PATH_CREATE_FAILED;
    // Done after resolving, so a bare file name yields the current directory as its folder.
    if (flags & PATH_NAMES_FILE)
        PathGetDirectory(full, full, MAX_PATH);
    char native[OSPATH_NATIVE_BYTES];
    if (!OsPathToNative(full, native, sizeof(native)))
        return systemErrors ? OS_ERROR_FILENAME_EXCED_RANGE : PATH_CREATE_FAILED;

    if (flags & PATH_CREATE_PARENTS) {
        // Each level after the root's first component; only the last result counts.
        char* p = native;
        while (*p == '/')
            ++p;
        while (*p && *p != '/')
            ++p;
        for (; *p; ++p) {
            // A doubled or final slash starts no new level and is passed over; the full path is
            // left to the mkdir after the loop.
            if (*p != '/' || !p[1] || p[1] == '/')
                continue;
            *p = 0;
            // Levels that exist already fail here, which is expected. A level that is really
            // missing shows up when the last mkdir fails.
            OsSysMkdir(native, 0755);
            *p = '/';
        }
    }
    // errno is saved at once, before the stat below can overwrite it.
    const int error = OsSysMkdir(native, 0755) ? errno : 0;
    if (!error)
        return systemErrors ? OS_ERROR_SUCCESS : PATH_CREATE_OK;

    if (error == EEXIST) {
        struct stat info;
        // Follows links, so a link to a directory is accepted as an existing directory.
        const bool isDirectory = !OsSysStat(native, &info) && S_ISDIR(info.st_mode);
        if (systemErrors)
            return isDirectory && !(flags & PATH_CREATE_EXISTING_ERROR) ? OS_ERROR_SUCCESS
                                                                        : OS_ERROR_ALREADY_EXISTS;
        if (!isDirectory)
            return PATH_CREATE_FILE_EXISTS;
        return flags & PATH_CREATE_EXISTING_ERROR ? PATH_CREATE_DIR_EXISTS : PATH_CREATE_OK;
    }
    // ENOENT from mkdir means that a parent level is missing.
    if (systemErrors)
        return error == ENOENT ? OS_ERROR_PATH_NOT_FOUND : OsErrorFromErrno(error);
    if (error == EACCES || error == EPERM || error == EROFS)
        return PATH_CREATE_ACCESS_DENIED;
    return PATH_CREATE_FAILED;
}

void PathRemoveDirectory(const char16_t* path, uint32_t flags) {
    ASSERT(path);
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return;
    if (flags & PATH_NAMES_FILE)
        PathGetDirectory(full, full, MAX_PATH);
    for (;;) {
        char native[OSPATH_NATIVE_BYTES];
        struct stat info;
        // rmdir refuses a folder that still has entries, which is what ends the climb through the
        // parents: removal stops at the first one still in use.
        if (!OsPathToNative(full, native, sizeof(native)) || OsSysLstat(native, &info) ||
            !S_ISDIR(info.st_mode) || OsSysRmdir(native))
            return;
        if (!(flags & PATH_CREATE_PARENTS) || !ToParent(full))
            return;
    }
}

bool PathFileExists(const char16_t* path) {
    ASSERT(path);
    char native[OSPATH_NATIVE_BYTES];
    struct stat info;
    // Follows links and is false for directories; anything else that exists counts as a file.
    return OsPathToNative(path, native, sizeof(native)) && !OsSysStat(native, &info) &&
           !S_ISDIR(info.st_mode);
}

bool PathDeleteFile(const char16_t* path) {
    ASSERT(path);
    char native[OSPATH_NATIVE_BYTES];
    // Removes the name itself: for a link, the link goes and its target stays.
    return OsPathToNative(path, native, sizeof(native)) && !OsSysUnlink(native);
}

void PathFindFiles(TArray<OsFindEntry>* entries, const char16_t* pattern, uint32_t flags) {
    ASSERT(entries);
    ASSERT(pattern);
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t folder[MAX_PATH];
    PathSplit(pattern, drive, dir, nullptr, nullptr);
    // Puts drive and folder together again without the file name, which goes to FindIn separately
    // as the wildcard.
    PathMake(folder, MAX_PATH, drive, dir, nullptr, nullptr);
    // Two stars anywhere in the pattern also ask for subfolders; in matching they act as one, so
    // "saves\**.sav" finds "a.sav" at any depth below "saves".
    const bool recurse = (flags & PATH_FIND_RECURSE) || StrStr(pattern, u"**");
    FindIn(entries, folder, pattern, PathFindFileName(pattern), flags, recurse);
}

void PathGetProgramFile(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char target[4 * MAX_PATH];
    // The link holds an absolute path, so unlike PathFromModule this does not resolve the result
    // any further.
    const int64_t length = OsSysReadlink("/proc/self/exe", target, sizeof(target) - 1);
    if (length <= 0) {
        LogMsgW(LOG_ERROR, u"GetModuleName() failed %#x", errno);
        dst[0] = 0;
        return;
    }
    target[length] = 0;
    StrUtf8ToWide(dst, target, dstChars);
    for (char16_t* p = dst; *p; ++p)
        if (*p == u'/')
            *p = u'\\';
}

bool PathGetEnvironment(const char* name, char16_t* dst, uint32_t dstChars) {
    // dstChars may be zero, in which case there is no place even for a terminator.
    if (dstChars)
        dst[0] = 0;
    const char* value = std::getenv(name);
    if (!value)
        return false;
    // The text is taken over as it stands: slashes are not turned, so a path read this way is
    // still in the system's form. A variable that is set but empty still returns true.
    StrUtf8ToWide(dst, value, dstChars);
    return true;
}
