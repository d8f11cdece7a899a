/*
 * Exercises the path layer from pure string work to real file system calls. The string tests cover
 * conversion to and from native paths, folding, name parts and relative paths; the folder tests
 * create, remove and search directories inside a temporary folder and compare the outcome with
 * direct stat calls. System call failures are injected where a real one would be hard to provoke.
 * Both sides must agree on one grammar: backslashes in the program, slashes on disk, with drive
 * letters dropped on the way to native.
 */
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

namespace OsPathTestLocal {

namespace {

std::u16string Wide(const std::string& native) {
    char16_t path[MAX_PATH];
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(OsPathFromNative(native.c_str(), path, MAX_PATH)) << native;
    return path;
}

bool IsDir(const std::string& native) {
    struct stat info;
    // Follows links, so a link to a folder counts as a folder here.
    return !stat(native.c_str(), &info) && S_ISDIR(info.st_mode);
}

// A temporary folder in the program's path grammar.
class PathFolder : public ::testing::Test {
protected:
    // Clears injected failures that a test may have left armed.
    void TearDown() override { OsSyscallReset(); }
    std::u16string In(const char16_t* relative) const { return Wide(m_dir.Path()) + u"\\" + relative; }

    Testing::TempDir m_dir;
};

}  // namespace

TEST(OsPath, NativePathsSwapTheSeparatorAndDropDrives) {
    struct Case {
        const char16_t* path;
        const char* native;
    };
    // Dropping the drive from a bare C: leaves nothing, which becomes the current directory. The
    // double slash of a share is kept, and text outside ASCII turns into UTF-8.
    const Case cases[] = {
        {u"C:\\a\\b.txt", "/a/b.txt"},
        {u"\\\\srv\\share\\x", "//srv/share/x"},
        {u"rel\\x/y", "rel/x/y"},
        {u"C:", "."},
        {u"\\home\\\u00e9", "/home/\xc3\xa9"},
    };
    for (const Case& c : cases) {
        char native[64];
        ASSERT_TRUE(OsPathToNative(c.path, native, sizeof(native)));
        EXPECT_STREQ(c.native, native);
    }
    char tiny[4];
    // The result needs 6 bytes with its terminator; on failure the buffer holds an empty string,
    // not a cut path.
    EXPECT_FALSE(OsPathToNative(u"\\abcd", tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);
    EXPECT_EQ(u"\\home\\user\\\u00e9", Wide("/home/user/\xc3\xa9"));
}

TEST(OsPath, FullPathsFoldDotsAndSlashes) {
    struct Case {
        const char16_t* path;
        const char16_t* full;
    };
    // Going up stops at the root, which for a share is the server plus the share name, so two
    // steps up from d still leave both. A trailing separator survives. C:rel takes its folders
    // from the base and keeps its own drive.
    const Case cases[] = {
        {u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
        {u"C:/a//b/./c/", u"C:\\a\\b\\c\\"},
        {u"C:\\..\\..", u"C:\\"},
        {u"\\\\srv\\share\\d\\..\\..\\x", u"\\\\srv\\share\\x"},
        {u"\\a\\b", u"\\a\\b"},
        {u"x\\y", u"\\base\\dir\\x\\y"},
        {u"..\\z", u"\\base\\z"},
        {u".", u"\\base\\dir"},
        {u"C:rel", u"C:\\base\\dir\\rel"},
    };
    for (const Case& c : cases) {
        char16_t full[MAX_PATH];
        ASSERT_TRUE(PathFromStringRelative(full, c.path, MAX_PATH, u"\\base\\dir"))
            << testing::PrintToString(c.path);
        EXPECT_EQ(std::u16string(c.full), std::u16string(full));
    }
    char16_t full[MAX_PATH] = u"x";
    EXPECT_FALSE(PathFromString(full, u"", MAX_PATH));
    EXPECT_EQ(u'\0', full[0]);
    EXPECT_FALSE(PathFromString(full, u"\\a\\long\\path", 8));  // does not fit
    EXPECT_EQ(u'\0', full[0]);
    StrCopy(full, u"C:\\a\\..\\b", MAX_PATH);
    // Source and destination may be the same buffer.
    ASSERT_TRUE(PathFromString(full, full, MAX_PATH));  // in place
    EXPECT_EQ(u"C:\\b", std::u16string(full));
    EXPECT_ASSERT(PathFromStringRelative(full, u"x", MAX_PATH, nullptr), "baseDir");
}

TEST(OsPath, RelativePathsResolveAgainstTheCurrentDirectory) {
    char cwd[1024];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    char16_t full[MAX_PATH];
    ASSERT_TRUE(PathFromString(full, u"name.txt", MAX_PATH));
    // The root already ends in a separator, so none is added there.
    EXPECT_EQ(Wide(cwd) + (std::string(cwd) == "/" ? u"" : u"\\") + u"name.txt", std::u16string(full));
}

TEST(OsPath, FileNameAndExtension) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* ext;
    };
    // A dot in a folder name does not start an extension, and only the last dot of the name
    // counts. For .profile the whole name is the extension. A server without a share has no file
    // name.
    const Case cases[] = {
        {u"C:\\a\\b.txt", u"b.txt", u".txt"},
        {u"dir.d\\name", u"name", u""},
        {u"dir.d/name", u"name", u""},
        {u"\\\\srv\\share", u"share", u""},
        {u"\\\\srv", u"", u""},
        {u"C:name.e", u"name.e", u".e"},
        {u"a.b.c", u"a.b.c", u".c"},
        {u".profile", u".profile", u".profile"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(c.name), std::u16string(PathFindFileName(c.path)));
        EXPECT_EQ(std::u16string(c.ext), std::u16string(PathFindExtension(c.path)));
    }
    const char16_t* noExtension = u"dir.d\\name";
    // Without an extension the result points at the terminator of the given path, not at some
    // other empty string.
    EXPECT_EQ(noExtension + StrLen(noExtension), PathFindExtension(noExtension));
}

TEST(OsPath, RelativeMeansNoRootAndNoDrive) {
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a\\b"));
    EXPECT_TRUE(PathIsRelative(u"..\\a"));
    EXPECT_FALSE(PathIsRelative(u"\\a"));
    EXPECT_FALSE(PathIsRelative(u"/a"));
    EXPECT_FALSE(PathIsRelative(u"C:"));
    // Not relative although it has no root: the drive alone decides.
    EXPECT_FALSE(PathIsRelative(u"C:a"));
}

TEST(OsPath, RelativePathBetweenTwoPaths) {
    struct Case {
        uint32_t fromAttrs;
        const char16_t* from;
        const char16_t* to;
        const char16_t* relative;  // null: no common root
    };
    const uint32_t DIR = PATH_ATTR_DIRECTORY;
    // From a\b to a\c\d.txt the common part is a, so one step up leaves b and c\d.txt follows.
    // With nothing to climb the result starts with a single dot. Rooted paths on the same drive
    // share at least the root, while different drives or servers share nothing.
    const Case cases[] = {
        {DIR, u"C:\\a\\b", u"C:\\a\\c\\d.txt", u"..\\c\\d.txt"},
        {DIR, u"C:\\a", u"C:\\a\\b.txt", u".\\b.txt"},
        {0, u"C:\\a\\f.txt", u"C:\\A\\g.txt", u".\\g.txt"},  // a file's own folder; case ignored
        {DIR, u"C:\\x\\y", u"C:\\z", u"..\\..\\z"},
        {DIR, u"C:\\a\\b", u"C:\\a", u".."},  // the target is the common part
        {DIR, u"C:\\a", u"C:\\a", u"."},
        {DIR, u"C:\\a", u"D:\\a", nullptr},
        {DIR, u"\\home\\u", u"\\tmp\\f", u"..\\..\\tmp\\f"},
        {DIR, u"\\\\srv\\s\\a", u"\\\\SRV\\s\\b", u"..\\b"},
        {DIR, u"\\\\srv\\s\\a", u"\\\\other\\s\\a", nullptr},
        {DIR, u"a\\b", u"a\\c", u"..\\c"},
        {DIR, u"a\\b", u"x\\c", nullptr},
        {DIR, u"C:\\a", u"\\a", nullptr},
    };
    for (const Case& c : cases) {
        // Starts as junk to show that a failed call empties the buffer.
        char16_t dst[MAX_PATH] = u"junk";
        const bool made = PathMakeRelative(dst, c.fromAttrs, c.from, DIR, c.to, MAX_PATH);
        EXPECT_EQ(c.relative != nullptr, made)
            << testing::PrintToString(c.from) << testing::PrintToString(c.to);
        EXPECT_EQ(std::u16string(c.relative ? c.relative : u""), std::u16string(dst));
    }
}

TEST_F(PathFolder, CreateDirectoryCodes) {
    const std::u16string deep = In(u"a\\b\\c");
    EXPECT_EQ(PATH_CREATE_FAILED, PathCreateDirectory(deep.c_str(), 0));  // parents missing
    EXPECT_EQ(OS_ERROR_PATH_NOT_FOUND, PathCreateDirectory(deep.c_str(), PATH_CREATE_SYSTEM_ERRORS));
    EXPECT_EQ(PATH_CREATE_OK, PathCreateDirectory(deep.c_str(), PATH_CREATE_PARENTS));
    EXPECT_TRUE(IsDir(m_dir.File("a/b/c")));
    struct stat info;
    ASSERT_EQ(0, stat(m_dir.File("a/b").c_str(), &info));
    // The mask can only be read by setting it, so it is put back at once. With a mask of 077 the
    // expected mode would be 0700.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(0755u & ~mask, info.st_mode & 0777u);

    // An existing folder counts as success unless PATH_CREATE_EXISTING_ERROR is given.
    // PATH_CREATE_SYSTEM_ERRORS only changes which set of codes is returned.
    EXPECT_EQ(PATH_CREATE_OK, PathCreateDirectory(deep.c_str(), 0));
    EXPECT_EQ(PATH_CREATE_DIR_EXISTS, PathCreateDirectory(deep.c_str(), PATH_CREATE_EXISTING_ERROR));
    EXPECT_EQ(PATH_CREATE_DIR_EXISTS,
              PathCreateDirectory(deep.c_str(), PATH_CREATE_PARENTS | PATH_CREATE_EXISTING_ERROR));
    EXPECT_EQ(OS_ERROR_SUCCESS, PathCreateDirectory(deep.c_str(), PATH_CREATE_SYSTEM_ERRORS));
    EXPECT_EQ(OS_ERROR_ALREADY_EXISTS,
              PathCreateDirectory(deep.c_str(), PATH_CREATE_SYSTEM_ERRORS | PATH_CREATE_EXISTING_ERROR));

    m_dir.Write("file", "x");
    // A file in the way is an error even without that flag.
    EXPECT_EQ(PATH_CREATE_FILE_EXISTS, PathCreateDirectory(In(u"file").c_str(), 0));
    EXPECT_EQ(PATH_CREATE_OK,
              PathCreateDirectory(In(u"n\\m\\x.txt").c_str(), PATH_NAMES_FILE | PATH_CREATE_PARENTS));
    EXPECT_TRUE(IsDir(m_dir.File("n/m")));
    EXPECT_FALSE(IsDir(m_dir.File("n/m/x.txt")));

    OsSyscallFailNth(OS_SYSCALL_MKDIR, 1, EACCES);
    EXPECT_EQ(PATH_CREATE_ACCESS_DENIED, PathCreateDirectory(In(u"denied").c_str(), 0));
    OsSyscallFailNth(OS_SYSCALL_MKDIR, 1, EROFS);
    EXPECT_EQ(OS_ERROR_WRITE_PROTECT, PathCreateDirectory(In(u"denied").c_str(), PATH_CREATE_SYSTEM_ERRORS));
    OsSyscallFailNth(OS_SYSCALL_MKDIR, 1, ENOSPC);
    // Errors without a code of their own end up as the general failure.
    EXPECT_EQ(PATH_CREATE_FAILED, PathCreateDirectory(In(u"full").c_str(), 0));
}

TEST_F(PathFolder, RemoveDirectoryClimbsWhileParentsEmpty) {
    ASSERT_EQ(PATH_CREATE_OK, PathCreateDirectory(In(u"keep\\a\\b\\c").c_str(), PATH_CREATE_PARENTS));
    m_dir.Write("keep/file", "x");
    // Drops name.txt, removes c, b and a in turn, then stops at keep because it still holds a
    // file.
    PathRemoveDirectory(In(u"keep\\a\\b\\c\\name.txt").c_str(), PATH_NAMES_FILE | PATH_CREATE_PARENTS);
    EXPECT_FALSE(IsDir(m_dir.File("keep/a")));
    EXPECT_TRUE(IsDir(m_dir.File("keep")));

    ASSERT_EQ(PATH_CREATE_OK, PathCreateDirectory(In(u"real").c_str(), 0));
    // Made with a direct system call so that the link itself can be handed to PathRemoveDirectory.
    ASSERT_EQ(0, symlink(m_dir.File("real").c_str(), m_dir.File("link").c_str()));
    PathRemoveDirectory(In(u"link").c_str(), 0);  // a link to a folder is not a folder
    EXPECT_TRUE(IsDir(m_dir.File("link")));
    PathRemoveDirectory(In(u"real").c_str(), 0);
    EXPECT_FALSE(IsDir(m_dir.File("real")));
}

TEST_F(PathFolder, FilesExistAndDelete) {
    m_dir.Write("f.txt", "abc");
    EXPECT_TRUE(PathFileExists(In(u"f.txt").c_str()));
    EXPECT_FALSE(PathFileExists(Wide(m_dir.Path()).c_str()));  // a folder is no file
    EXPECT_TRUE(PathDeleteFile(In(u"f.txt").c_str()));
    EXPECT_FALSE(PathFileExists(In(u"f.txt").c_str()));
    EXPECT_FALSE(PathDeleteFile(In(u"f.txt").c_str()));
}

TEST_F(PathFolder, FindFilesByKindPatternAndDepth) {
    ASSERT_EQ(PATH_CREATE_OK, PathCreateDirectory(In(u"sub\\deeper").c_str(), PATH_CREATE_PARENTS));
    ASSERT_EQ(PATH_CREATE_OK, PathCreateDirectory(In(u".hiddendir").c_str(), 0));
    m_dir.Write("a.txt", "12345");
    m_dir.Write("b.dat", "");
    m_dir.Write("noext", "");
    m_dir.Write(".hidden.txt", "");
    m_dir.Write("sub/c.txt", "");
    m_dir.Write("sub/deeper/d.txt", "");
    m_dir.Write(".hiddendir/e.txt", "");

    // Returns paths relative to the temporary folder; the extra 1 skips the separator. The
    // comparisons below are exact, so they also fix the order of the results, with dot names
    // before letters.
    auto find = [&](const char16_t* pattern, uint32_t flags) {
        TArray<OsFindEntry> entries;
        PathFindFiles(&entries, In(pattern).c_str(), flags);
        std::vector<std::u16string> names;
        for (const OsFindEntry& e : entries)
            names.push_back(std::u16string(e.path).substr(Wide(m_dir.Path()).size() + 1));
        return names;
    };
    using Names = std::vector<std::u16string>;
    EXPECT_EQ((Names{u"a.txt"}), find(u"*.txt", PATH_FIND_FILES));
    EXPECT_EQ((Names{u".hidden.txt", u"a.txt"}), find(u"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN));
    // As on Windows, *.* also matches a name without a dot.
    EXPECT_EQ((Names{u"a.txt", u"b.dat", u"noext"}), find(u"*.*", PATH_FIND_FILES));
    EXPECT_EQ((Names{u"sub"}), find(u"*", PATH_FIND_DIRECTORIES));
    // One character, a dot, then anything ending in t: both a.txt and b.dat fit, noext does not.
    EXPECT_EQ((Names{u"a.txt", u"b.dat"}), find(u"?.*t", PATH_FIND_FILES));
    EXPECT_EQ((Names{u"a.txt", u"sub\\c.txt", u"sub\\deeper\\d.txt"}),
              find(u"*.txt", PATH_FIND_FILES | PATH_FIND_RECURSE));
    // A double star searches subfolders without PATH_FIND_RECURSE.
    EXPECT_EQ((Names{u"a.txt", u"sub\\c.txt", u"sub\\deeper\\d.txt"}), find(u"**.txt", PATH_FIND_FILES));
    EXPECT_EQ((Names{u".hidden.txt", u".hiddendir\\e.txt", u"a.txt", u"sub\\c.txt", u"sub\\deeper\\d.txt"}),
              find(u"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_RECURSE));
    // A missing folder gives an empty list.
    EXPECT_EQ((Names{}), find(u"missing\\*", PATH_FIND_FILES));

    TArray<OsFindEntry> entries;
    // A plain name works as a pattern that matches just itself.
    PathFindFiles(&entries, In(u"a.txt").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(1u, entries.Count());
    struct stat info;
    ASSERT_EQ(0, stat(m_dir.File("a.txt").c_str(), &info));
    EXPECT_EQ(PATH_FIND_FILES, entries[0].flags);
    EXPECT_EQ(5u, entries[0].size);
    // File times count 100 ns steps since 1601: seconds times 10 million, nanoseconds divided by
    // 100, plus the distance from 1601 to 1970.
    EXPECT_EQ(uint64_t(info.st_mtim.tv_sec) * 10000000 + uint64_t(info.st_mtim.tv_nsec) / 100 +
                  116444736000000000ull,
              entries[0].writeTime);

    OsSyscallFailNth(OS_SYSCALL_OPENDIR, 1, EACCES);
    entries.Clear();
    // A folder that cannot be opened yields no entries.
    PathFindFiles(&entries, In(u"*").c_str(), PATH_FIND_FILES);
    EXPECT_EQ(0u, entries.Count());
}

TEST(OsPath, ModuleFilesAreFullPaths) {
    char16_t program[MAX_PATH];
    ASSERT_GT(PathFromModule(nullptr, program, MAX_PATH), 0u);
    char exe[1024];
    // One byte is held back because readlink does not write a terminator.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    exe[length] = 0;
    EXPECT_EQ(Wide(exe), std::u16string(program));

    // RTLD_NOLOAD only returns a handle if the library is already loaded; that handle still adds a
    // reference, hence the dlclose.
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, libc);
    char16_t library[MAX_PATH];
    ASSERT_GT(PathFromModule(libc, library, MAX_PATH), 0u);
    EXPECT_FALSE(PathIsRelative(library));
    EXPECT_EQ(u"libc.so.6", std::u16string(PathFindFileName(library)));
    dlclose(libc);

    char16_t small[4] = u"xx";
    // A path that does not fit returns 0 and clears the buffer.
    EXPECT_EQ(0u, PathFromModule(nullptr, small, 4));
    EXPECT_EQ(u'\0', small[0]);
}

TEST_F(PathFolder, PersonalDirFollowsTheUserDirsFileAndIsCreated) {
    Testing::EnvScope home("HOME", m_dir.Path().c_str());
    Testing::EnvScope config("XDG_CONFIG_HOME", m_dir.File("config").c_str());
    char16_t dir[MAX_PATH];
    // There is no configuration file yet, so the result is Documents under HOME, and the call
    // creates it.
    EXPECT_GT(GetPersonalDir(dir, MAX_PATH), 0u);
    EXPECT_EQ(In(u"Documents"), std::u16string(dir));
    EXPECT_TRUE(IsDir(m_dir.File("Documents")));

    mkdir(m_dir.File("config").c_str(), 0755);
    // The comment and the desktop entry must be skipped, $HOME expanded and the space kept.
    m_dir.Write("config/user-dirs.dirs",
                "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n");
    EXPECT_GT(GetPersonalDir(dir, MAX_PATH), 0u);
    EXPECT_EQ(In(u"My Docs"), std::u16string(dir));
    EXPECT_TRUE(IsDir(m_dir.File("My Docs")));
    // The buffer must hold MAX_PATH characters whatever the actual path length.
    EXPECT_ASSERT(GetPersonalDir(dir, MAX_PATH - 1), "chars>=MAX_PATH");
}

TEST(OsPath, TempDirEndsInABackslash) {
    Testing::EnvScope tmp("TMPDIR", "/var/tmp/x");
    char16_t dir[MAX_PATH];
    PathGetTempDir(dir, MAX_PATH);
    EXPECT_EQ(u"\\var\\tmp\\x\\", std::u16string(dir));
    char16_t small[8];
    // The path needs 12 characters with its terminator, so a fixed fallback is used, which fills
    // these 8 exactly.
    PathGetTempDir(small, 8);  // does not fit
    EXPECT_EQ(u"C:\\temp", std::u16string(small));
}

}  // namespace OsPathTestLocal
