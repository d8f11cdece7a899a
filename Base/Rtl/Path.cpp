// Path composition over the Windows path grammar.
#include "Base/Rtl/Path.h"

#include "Base/Os/Assert.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Assertion texts name the separator test by this short name.
inline bool IsSlash(char16_t ch) {
    return OsPathIsSlash(ch);
}

// A part longer than 255 characters is cut without notice, since the last element is kept for the
// terminator. A null dst means the caller does not want this part.
void CopyPart(char16_t* dst, const char16_t* begin, const char16_t* end) {
    if (!dst)
        return;
    uint32_t count = 0;
    for (; begin != end && count + 1 < PATH_PART_CHARS; ++begin)
        dst[count++] = *begin;
    dst[count] = 0;
}

// The parts of a helper's source, each in its own buffer, so the destination may be the source.
// Every helper takes the same three arguments and checks them here.
struct SPathParts {
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t fname[PATH_PART_CHARS];
    char16_t ext[PATH_PART_CHARS];

    SPathParts(const char16_t* dst, const char16_t* src, uint32_t dstChars) {
        ASSERT(dst);
        ASSERT(src);
        ASSERT(dstChars);
        PathSplit(src, drive, dir, fname, ext);
    }
};

}  // namespace

void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext) {
    ASSERT(path);
    const char16_t* driveEnd = path;
    // The third character must exist and not be a slash, so "\\" alone or "\\\a" has no drive and
    // its slashes go to the directory. "\\srv\share\a.txt" splits into "\\srv\share", "\", "a" and
    // ".txt".
    if (IsSlash(path[0]) && IsSlash(path[1]) && path[2] && !IsSlash(path[2])) {
        // A network prefix is the server and, when one follows, the share; it never ends in a
        // slash, so that PathMake can take it back as a drive.
        const char16_t* p = path + 2;
        while (*p && !IsSlash(*p))
            ++p;
        // A slash with no name after it stays out of the prefix: "\\srv\" gives the drive "\\srv"
        // and the directory "\".
        if (IsSlash(p[0]) && p[1] && !IsSlash(p[1])) {
            for (++p; *p && !IsSlash(*p);)
                ++p;
        }
        driveEnd = p;
    } else if (path[0] && path[1] == u':') {
        driveEnd = path + 2;
    }
    const char16_t* end = driveEnd;
    const char16_t* dirEnd = driveEnd;
    for (; *end; ++end)
        if (IsSlash(*end))
            dirEnd = end + 1;
    const char16_t* dot = nullptr;
    // The search starts after the last slash, so the dot in "a.b\c" makes no extension. The last
    // dot wins: "a.tar.gz" gives "a.tar" and ".gz", and ".cfg" gives an empty name.
    for (const char16_t* p = dirEnd; p != end; ++p)
        if (*p == u'.')
            dot = p;
    const char16_t* nameEnd = dot ? dot : end;
    CopyPart(drive, path, driveEnd);
    CopyPart(dir, driveEnd, dirEnd);
    CopyPart(fname, dirEnd, nameEnd);
    CopyPart(ext, nameEnd, end);
}

void PathMake(char16_t* path, uint32_t dstChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext) {
    ASSERT(path);
    ASSERT(dstChars);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    char16_t* const start = path;
    // The slot kept for the terminator: put and append stop here, so a result that is too long is
    // cut to dstChars - 1 characters.
    char16_t* const last = path + dstChars - 1;
    auto put = [&](char16_t ch) {
        if (path < last)
            *path++ = ch == u'/' ? u'\\' : ch;
    };
    auto append = [&](const char16_t* text) {
        for (; *text && path < last; ++text)
            put(*text);
    };
    if (drive && *drive) {
        append(drive);
        // With dstChars 1 nothing has been written, and path[-1] would lie before the buffer.
        if (path != start)
            ASSERT(!IsSlash(path[-1]));
    }
    // Nothing is put between drive and directory: "C:" and "a" give "C:a\".
    if (dir && *dir) {
        append(dir);
        if (!IsSlash(dir[StrLen(dir) - 1]))
            put(u'\\');
    }
    // One leading slash is dropped, so that "a\" and "\b" join to "a\b".
    if (fname && *fname)
        append(IsSlash(*fname) ? fname + 1 : fname);
    if (ext && *ext) {
        if (*ext != u'.')
            put(u'.');
        append(ext);
    }
    *path = 0;
}

void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t dirCopy[MAX_PATH];
    char16_t nameCopy[MAX_PATH];
    // PathMake reads its parts while it writes, so a part that is also the destination is copied
    // first. Only an equal pointer is noticed; neither argument may point further into dst.
    if (dst == dir) {
        StrCopy(dirCopy, dir, MAX_PATH);
        dir = dirCopy;
    }
    if (dst == name) {
        StrCopy(nameCopy, name, MAX_PATH);
        name = nameCopy;
    }
    PathMake(dst, dstChars, nullptr, dir, name, nullptr);
}

void PathGetProgramDir(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t program[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);
    PathGetDirectory(dst, program, dstChars);
}

void PathGetDirectory(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    SPathParts parts(dst, src, dstChars);
    // The result ends in a slash only when src has a directory part: "C:\x\a.txt" gives "C:\x\",
    // but "C:a.txt" gives "C:".
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathGetFileName(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    SPathParts parts(dst, src, dstChars);
    PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

void PathRemoveExtension(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    SPathParts parts(dst, src, dstChars);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

void PathSetExtension(char16_t* dst, const char16_t* src, const char16_t* ext, uint32_t dstChars) {
    // Unlike src, ext is not copied before PathMake starts writing dst.
    ASSERT(dst != ext);
    SPathParts parts(dst, src, dstChars);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

void PathSetDefaultExtension(char16_t* dst, const char16_t* src, const char16_t* ext, uint32_t dstChars) {
    ASSERT(dst != ext);
    SPathParts parts(dst, src, dstChars);
    // A lone dot counts as an extension, so "name." stays as it is.
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}
