/*
 * Checks splitting a path into drive, directory, name and extension, joining the parts again, and
 * the helpers that fetch, drop or replace one of them. The split cases go through a wrapper that
 * turns the four output buffers into one comparable value. Most other tests write to a local
 * buffer and compare it as a string, sometimes with that buffer serving as input too. Assertion
 * checks name the failing condition, so they depend on how the path code words it.
 */
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <string>

namespace {

struct SplitResult {
    std::u16string drive, dir, fname, ext;
    bool operator==(const SplitResult&) const = default;
};

// PathSplit takes no lengths, so each buffer must have PATH_PART_CHARS characters. The strings are
// copied out before the stack buffers go away.
SplitResult Split(const char16_t* path) {
    char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS], ext[PATH_PART_CHARS];
    PathSplit(path, drive, dir, fname, ext);
    return {drive, dir, fname, ext};
}

// GoogleTest finds this through the namespace of SplitResult, so it must stay beside it; otherwise
// a failure prints raw bytes.
void PrintTo(const SplitResult& r, std::ostream* os) {
    *os << testing::PrintToString(r.drive) << " " << testing::PrintToString(r.dir) << " "
        << testing::PrintToString(r.fname) << " " << testing::PrintToString(r.ext);
}

TEST(PathSplit, SeparatesDriveDirectoryNameAndExtension) {
    // In each case the four parts joined in order give the input back. The extension starts at the
    // last dot after the last slash, so dir.d/name has none, while .profile is all extension.
    struct Case {
        const char16_t* path;
        SplitResult parts;
    } cases[] = {
        {u"C:\\a\\b.txt", {u"C:", u"\\a\\", u"b", u".txt"}},
        {u"\\\\srv\\s\\d\\n.e", {u"\\\\srv\\s", u"\\d\\", u"n", u".e"}},
        {u"//srv/s", {u"//srv/s", u"", u"", u""}},
        {u"\\\\srv\\", {u"\\\\srv", u"\\", u"", u""}},  // a network prefix never ends in a slash
        {u"\\\\", {u"", u"\\\\", u"", u""}},
        {u"C:name", {u"C:", u"", u"name", u""}},
        {u"dir.d/name", {u"", u"dir.d/", u"name", u""}},
        {u"a.b.c", {u"", u"", u"a.b", u".c"}},
        {u".profile", {u"", u"", u"", u".profile"}},
        {u"\\usr\\bin\\", {u"", u"\\usr\\bin\\", u"", u""}},
        {u"", {u"", u"", u"", u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parts, Split(c.path)) << testing::PrintToString(std::u16string(c.path));
}

TEST(PathSplit, PartsAreCutToTheirBuffers) {
    std::u16string longName(400, u'n');
    SplitResult parts = Split((u"C:\\d\\" + longName + u".x").c_str());
    // One place goes to the terminator. The extension is still found although the name before it
    // was cut.
    EXPECT_EQ(PATH_PART_CHARS - 1, parts.fname.size());
    EXPECT_EQ(u".x", parts.ext);
    char16_t fname[PATH_PART_CHARS];
    // A null output means that the caller doesn't want that part.
    PathSplit(u"x.y", nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(std::u16string(u"x"), fname);
}

TEST(PathMake, JoinsPartsWithTheSeparatorsTheyLack) {
    char16_t path[MAX_PATH];
    PathMake(path, MAX_PATH, u"C:", u"/a/b", u"/name", u"txt");
    EXPECT_EQ(std::u16string(u"C:\\a\\b\\name.txt"), path);
    PathMake(path, MAX_PATH, nullptr, u"", u"n", u".e");
    EXPECT_EQ(std::u16string(u"n.e"), path);
    // The size counts the terminator: C:\abc\n would need more than 6 places, so five characters
    // are kept.
    PathMake(path, 6, u"C:", u"\\abc\\", u"n", nullptr);
    EXPECT_EQ(std::u16string(u"C:\\ab"), path);
    // The output must not be one of these inputs, as writing it would destroy a part that is still
    // to be read.
    EXPECT_ASSERT(PathMake(path, MAX_PATH, path, nullptr, nullptr, nullptr), "path != drive");
    EXPECT_ASSERT(PathMake(path, MAX_PATH, nullptr, nullptr, nullptr, path), "path != ext");
    EXPECT_ASSERT(PathMake(path, MAX_PATH, u"C:\\", nullptr, nullptr, nullptr), "!IsSlash(path[-1])");
}

TEST(PathCombine, AddsOneBackslashAndNormalisesSlashes) {
    struct Case {
        const char16_t* dir;
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"C:\\a", u"b.txt", u"C:\\a\\b.txt"},           {u"C:\\a\\", u"b.txt", u"C:\\a\\b.txt"},
        {u"C:/a/", u"/sub/b.txt", u"C:\\a\\sub\\b.txt"}, {u"", u"b.txt", u"b.txt"},
        {u"\\\\srv\\share", u"f", u"\\\\srv\\share\\f"},
    };
    for (const Case& c : cases) {
        char16_t dst[MAX_PATH];
        PathCombine(dst, c.dir, c.name, MAX_PATH);
        EXPECT_EQ(std::u16string(c.expected), dst);
    }
    // Either input may be the output buffer. When it is the name, the directory must not be
    // written over it before it has been read.
    char16_t inPlace[MAX_PATH] = u"C:\\dir";
    PathCombine(inPlace, inPlace, u"x", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\dir\\x"), inPlace);
    char16_t name[MAX_PATH] = u"file";
    PathCombine(name, u"C:\\d", name, MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\d\\file"), name);
}

TEST(PathParts, DirectoryNameAndExtensionHelpers) {
    char16_t dst[MAX_PATH];
    PathGetDirectory(dst, u"C:\\a\\b.txt", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\a\\"), dst);
    // A path without a directory gives an empty string, not a dot or a backslash.
    PathGetDirectory(dst, u"b.txt", MAX_PATH);
    EXPECT_EQ(std::u16string(u""), dst);
    PathGetFileName(dst, u"\\\\srv\\s\\d\\n.e", MAX_PATH);
    EXPECT_EQ(std::u16string(u"n.e"), dst);
    // The dot in a.d belongs to a directory and must survive, with or without an extension on the
    // name.
    PathRemoveExtension(dst, u"C:\\a.d\\b.txt", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\a.d\\b"), dst);
    PathRemoveExtension(dst, u"C:\\a.d\\b", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\a.d\\b"), dst);

    PathSetExtension(dst, u"C:\\a\\b.txt", u".log", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\a\\b.log"), dst);
    // The source may be the output buffer, and an empty extension removes the present one.
    PathSetExtension(dst, dst, u"", MAX_PATH);
    EXPECT_EQ(std::u16string(u"C:\\a\\b"), dst);
    PathSetDefaultExtension(dst, u"x", u".log", MAX_PATH);
    EXPECT_EQ(std::u16string(u"x.log"), dst);
    PathSetDefaultExtension(dst, u"x.txt", u".log", MAX_PATH);
    EXPECT_EQ(std::u16string(u"x.txt"), dst);
    PathSetDefaultExtension(dst, u"dir.d\\x", u".log", MAX_PATH);
    EXPECT_EQ(std::u16string(u"dir.d\\x.log"), dst);
}

TEST(PathParts, PreconditionsAssert) {
    char16_t dst[MAX_PATH] = {};
    EXPECT_ASSERT(PathSetExtension(dst, u"x", dst, MAX_PATH), "dst != ext");
    EXPECT_ASSERT(PathSetDefaultExtension(dst, u"x", dst, MAX_PATH), "dst != ext");
    EXPECT_ASSERT(PathGetDirectory(dst, nullptr, MAX_PATH), "src");
    EXPECT_ASSERT(PathGetFileName(nullptr, u"x", MAX_PATH), "dst");
    EXPECT_ASSERT(PathRemoveExtension(dst, u"x", 0), "dstChars");
}

TEST(PathProgram, ProgramDirectoryHoldsTheProgramFile) {
    char16_t file[MAX_PATH];
    char16_t dir[MAX_PATH];
    PathGetProgramFile(file, MAX_PATH);
    PathGetProgramDir(dir, MAX_PATH);
    // Stops the test on an empty directory, where StrLen(dir) - 1 below would index outside the
    // array.
    ASSERT_NE(0, dir[0]);
    EXPECT_EQ(u'\\', dir[0]);  // the host's absolute path in the program's own grammar
    EXPECT_EQ(u'\\', dir[StrLen(dir) - 1]);
    EXPECT_EQ(0, StrCmp(file, dir, StrLen(dir)));
    EXPECT_EQ(nullptr, StrChr(file, u'/', MAX_PATH));
    // Searching after the directory's length shows that only the file name follows it.
    EXPECT_EQ(nullptr, StrChr(file + StrLen(dir), u'\\', MAX_PATH));
}

}  // namespace
