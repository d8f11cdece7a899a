/*
 * Tests the thin file, directory, path and error text wrappers against a real temporary folder.
 * Paths are built in the program's backslash form from the native folder name, and results are
 * compared with Windows-style attributes and return values. The directory test is one chain in
 * which later steps need the files that earlier ones left behind.
 */
#include "Base/Os/OsAnsi.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace {

class FileWrappers : public ::testing::Test {
protected:
    // An empty name gives the folder itself with a trailing backslash.
    std::u16string In(const char16_t* name) const {
        char16_t dir[MAX_PATH];
        OsPathFromNative(m_dir.Path().c_str(), dir, MAX_PATH);
        return std::u16string(dir) + u"\\" + name;
    }
    Testing::TempDir m_dir;
};

}  // namespace

TEST_F(FileWrappers, DirectoriesFilesAndMoves) {
    EXPECT_TRUE(OsCreateDirectory(In(u"d").c_str()));
    EXPECT_FALSE(OsCreateDirectory(In(u"d").c_str()));
    // Checked at once, before another call can change errno.
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, OsGetFileAttributes(In(u"d").c_str()));

    const int fd = OsCreateFile(In(u"f.txt").c_str(), GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(OS_INVALID_FILE, fd);
    close(fd);
    EXPECT_EQ(OS_INVALID_FILE, OsCreateFile(In(u"f.txt").c_str(), GENERIC_WRITE, CREATE_NEW));
    EXPECT_EQ(OS_INVALID_FILE, OsCreateFile(In(u"missing").c_str(), GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, OsGetFileAttributes(In(u"f.txt").c_str()));
    EXPECT_TRUE(OsSetFileAttributes(In(u"f.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, OsGetFileAttributes(In(u"f.txt").c_str()));
    EXPECT_TRUE(OsSetFileAttributes(In(u"f.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, OsGetFileAttributes(In(u"missing").c_str()));

    m_dir.Write(".hidden", "");
    // The leading dot alone makes a file hidden.
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, OsGetFileAttributes(In(u".hidden").c_str()));
    // The refused move must leave f.txt in place, since the next line moves it for real.
    EXPECT_FALSE(OsMoveFile(In(u"f.txt").c_str(), In(u".hidden").c_str()));  // never replaces
    EXPECT_TRUE(OsMoveFile(In(u"f.txt").c_str(), In(u"d\\g.txt").c_str()));
    EXPECT_TRUE(PathFileExists(In(u"d\\g.txt").c_str()));
    EXPECT_FALSE(OsRemoveDirectory(In(u"d").c_str()));  // not empty
    EXPECT_TRUE(OsDeleteFile(In(u"d\\g.txt").c_str()));
    EXPECT_TRUE(OsRemoveDirectory(In(u"d").c_str()));
}

TEST_F(FileWrappers, PathQueriesReportTheSizeNeeded) {
    // The current directory belongs to the whole process, so it is saved here and restored before
    // the temporary folder goes away.
    char16_t saved[MAX_PATH];
    ASSERT_GT(OsGetCurrentDirectory(MAX_PATH, saved), 0u);
    ASSERT_TRUE(OsSetCurrentDirectory(In(u"").c_str()));
    char16_t dir[MAX_PATH];
    const uint32_t length = OsGetCurrentDirectory(MAX_PATH, dir);
    EXPECT_EQ(StrLen(dir), length);
    char16_t tiny[2];
    // Success returns the length without the terminator; a buffer that is too small returns the
    // size needed with it, hence the plus one.
    EXPECT_EQ(length + 1, OsGetCurrentDirectory(2, tiny));

    char16_t full[MAX_PATH];
    char16_t* filePart = nullptr;
    ASSERT_GT(OsGetFullPathName(u"sub\\..\\name.txt", MAX_PATH, full, &filePart), 0u);
    EXPECT_EQ(std::u16string(dir) + u"\\name.txt", std::u16string(full));
    // Points into the full buffer, at the last component.
    EXPECT_EQ(u"name.txt", std::u16string(filePart));
    ASSERT_TRUE(OsSetCurrentDirectory(saved));
    EXPECT_ASSERT(OsSetCurrentDirectory(nullptr), "dir");

    Testing::EnvScope tmp("TMPDIR", "/tmp");
    EXPECT_EQ(5u, OsGetTempPath(MAX_PATH, dir));
    EXPECT_EQ(u"\\tmp\\", std::u16string(dir));
    // Five characters and a terminator make 6, which does not fit in 3.
    EXPECT_EQ(6u, OsGetTempPath(3, tiny));
    EXPECT_GT(OsGetDiskFreeSpace(In(u"").c_str()), 0u);
    EXPECT_EQ(0u, OsGetDiskFreeSpace(u"\\nonexistent\\volume"));
}

TEST(OsAnsi, SystemErrorTextsAreOneLine) {
    char16_t text[128];
    OsFormatSystemError(OS_ERROR_ACCESS_DENIED, 128, text);
    EXPECT_EQ(u"Permission denied.", std::u16string(text));
    OsFormatSystemError(12345, 128, text);
    // A code without a known text falls back to its number.
    EXPECT_EQ(u"Error 12345.", std::u16string(text));
    OsFormatSystemError(OS_ERROR_FILE_NOT_FOUND, 8, text);
    // The text is cut to 7 characters, leaving room for the terminator.
    EXPECT_EQ(7u, StrLen(text));
    EXPECT_ASSERT(OsFormatSystemError(5, 0, text), "chars");
}
