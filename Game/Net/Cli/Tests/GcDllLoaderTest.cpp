/*
 * Runs the DLL loader against fresh temporary folders and an in-memory archive, then checks the
 * files on disk, the log lines and the failure flag. The fixture hands its folders and callbacks
 * to the loader through GcDllSetConfig, and the tests then change the archive map, the rights
 * switch or the injected open failures before they call it. The callbacks take no context
 * argument, so the map and the switch are globals that SetUp refills for each test. The last test
 * sets no reader callback and serves the file from a real archive.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <utime.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Exe/File.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

namespace {

std::map<uint32_t, std::string> s_archive;

// Gives the caller its own ALLOC buffer, which is not freed here. On a miss both outputs stay
// untouched. The extra byte keeps the allocation above zero for an empty entry; it is neither set
// nor counted in the reported size.
bool ReadArchive(uint32_t fileId, uint8_t** data, uint32_t* bytes) {
    auto it = s_archive.find(fileId);
    if (it == s_archive.end())
        return false;
    *bytes = static_cast<uint32_t>(it->second.size());
    *data = static_cast<uint8_t*>(ALLOC(*bytes + 1));
    memcpy(*data, it->second.data(), *bytes);
    return true;
}

// With false, a refused program folder makes the extraction fail and raises the failure flag; with
// true, the loader retries in its private folder.
bool s_machineWide;
bool MachineWide() {
    return s_machineWide;
}

std::u16string Wide(const std::string& native) {
    char16_t buffer[1024];
    EXPECT_TRUE(OsPathFromNative(native.c_str(), buffer, 1024));
    return buffer;
}

std::string Native(const char16_t* path) {
    char buffer[1024];
    EXPECT_TRUE(OsPathToNative(path, buffer, sizeof(buffer)));
    return buffer;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GcDllLoaderTest : public ::testing::Test {
protected:
    Testing::TempDir program;
    Testing::TempDir temp;
    // Built from the members above, so the declaration order matters. GcDllSetConfig receives
    // pointers into these strings, which outlive TearDown.
    std::u16string programDir = Wide(program.Path());
    std::u16string tempDir = Wide(temp.Path());

    void SetUp() override {
        s_archive = {{GC_FILE_EGL, "egl bytes"}, {GC_FILE_LICENCES, "licences\n"}};
        s_machineWide = true;
        Configure(nullptr, nullptr, nullptr);
    }
    // Injected failures go first, so that the unloads run on real system calls. The empty
    // configuration comes last, while the strings the old one pointed to still exist.
    void TearDown() override {
        OsSyscallReset();
        GcUnloadGles();
        GcUnloadOpenAl();
        GcDllSetConfig({});
    }
    void Configure(const char* egl, const char* gles, const char* openAl) {
        GcDllSetConfig({ReadArchive, programDir.c_str(), tempDir.c_str(), MachineWide, egl, gles, openAl});
    }
    // Only asks for the path; the folder need not exist yet, and one test creates it with mkdir
    // after this call.
    std::string PrivateDir() {
        char16_t dir[1024];
        GcDllGetPrivateDir(dir, 1024);
        return Native(dir);
    }
};

}  // namespace

TEST_F(GcDllLoaderTest, WritesBesideTheProgramAndLeavesACurrentCopyAlone) {
    char16_t path[1024];
    bool failure = false;
    ASSERT_TRUE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    EXPECT_EQ(Native(path), program.File("libEGL.dll"));
    EXPECT_EQ(program.Read("libEGL.dll"), "egl bytes");

    // An identical file keeps its time stamp: it is not written again.
    utimbuf old{1000, 1000};
    // 1000 seconds after the epoch lies far in the past, so a rewrite would show as a different
    // st_mtime.
    ASSERT_EQ(utime(program.File("libEGL.dll").c_str(), &old), 0);
    ASSERT_TRUE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    struct stat info;
    ASSERT_EQ(stat(program.File("libEGL.dll").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000);

    // Different bytes, even of the same length, are overwritten.
    program.Write("libEGL.dll", "EGL BYTES");
    ASSERT_TRUE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    EXPECT_EQ(program.Read("libEGL.dll"), "egl bytes");
    EXPECT_FALSE(failure);
}

TEST_F(GcDllLoaderTest, MissingFromTheArchiveFailsWithoutFailingTheStart) {
    char16_t path[1024];
    bool failure = false;
    EXPECT_FALSE(GcDllExtract(GC_FILE_GLES, u"libGLESv2.dll", path, 1024, &failure));
    EXPECT_FALSE(failure);
}

TEST_F(GcDllLoaderTest, RefusedProgramFolderWithoutMachineWideRightsFailsTheStart) {
    s_machineWide = false;
    Testing::LogCapture log;
    OsSyscallFailNth(OS_SYSCALL_OPEN, 2, EACCES);  // the first open compares, the second creates
    char16_t path[1024];
    bool failure = false;
    EXPECT_FALSE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    EXPECT_TRUE(failure);
    // EACCES is logged as 5, the Windows code for access denied.
    EXPECT_TRUE(log.Contains("Dll libEGL.dll load fail err=5"));
}

TEST_F(GcDllLoaderTest, RefusedProgramFolderFallsBackToAPrivateFolderCleanedNextTime) {
    Testing::LogCapture log;
    OsSyscallFailNth(OS_SYSCALL_OPEN, 2, EACCES);
    char16_t path[1024];
    bool failure = false;
    ASSERT_TRUE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    EXPECT_FALSE(failure);
    EXPECT_TRUE(log.Contains("Dll libEGL.dll retrying in temp"));

    std::string copy = Native(path);
    std::string dir = PrivateDir();
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the folder and the prefix VhA.
    ASSERT_EQ(copy.rfind(dir + "/VhA", 0), 0u) << copy;
    EXPECT_EQ(copy.substr(copy.size() - 4), ".dll");
    EXPECT_EQ(ReadFile(copy), "egl bytes");
    struct stat info;
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A read-only folder on a read-only disk goes the same way; the next extraction deletes
    // the earlier copy first.
    OsSyscallFailNth(OS_SYSCALL_OPEN, 2, EROFS);
    char16_t second[1024];
    ASSERT_TRUE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", second, 1024, &failure));
    // A new name shows that the first copy was deleted, not just overwritten.
    EXPECT_NE(Native(second), copy);
    EXPECT_NE(access(copy.c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(Native(second)), "egl bytes");
}

TEST_F(GcDllLoaderTest, AFolderOthersMayEnterIsNotUsed) {
    std::string dir = PrivateDir();
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // The name carries the prefix of the loader's own copies, so its survival shows that a
    // rejected folder is not cleaned either. The temporary stream closes at the end of the
    // statement, which writes the bytes out.
    std::ofstream(dir + "/VhAkeep.dll") << "someone else's";
    Testing::LogCapture log;
    OsSyscallFailNth(OS_SYSCALL_OPEN, 2, EROFS);
    char16_t path[1024];
    bool failure = false;
    EXPECT_FALSE(GcDllExtract(GC_FILE_EGL, u"libEGL.dll", path, 1024, &failure));
    EXPECT_FALSE(failure);
    EXPECT_TRUE(log.Contains("is not private"));
    EXPECT_EQ(ReadFile(dir + "/VhAkeep.dll"), "someone else's");
}

TEST_F(GcDllLoaderTest, ExtractedLibraryLoadsAfterItsBytesAreChecked) {
    // A real shared library from the system stands for the archive's copy; the loader says
    // where it lives, on any architecture.
    std::string zlib;
    if (void* system = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL)) {
        link_map* map = nullptr;
        // The string in l_name belongs to the loaded library, so the file is read before dlclose.
        if (!dlinfo(system, RTLD_DI_LINKMAP, &map) && map && map->l_name)
            zlib = ReadFile(map->l_name);
        dlclose(system);
    }
    ASSERT_FALSE(zlib.empty()) << "zlib (libz.so.1) is part of every system the game runs on";
    s_archive[GC_FILE_OPENAL] = zlib;
    bool failure = false;
    void* module = GcDllExtractAndLoad(GC_FILE_OPENAL, u"libz-copy.so", &failure);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(dlsym(module, "zlibVersion"), nullptr);
    // Released before the same file name is extracted with other bytes, so that this module no
    // longer uses the file when it is replaced.
    GcDllUnload(module);

    // Bytes that are no library are written but fail to load, with the log line.
    s_archive[GC_FILE_OPENAL] = "not a library";
    Testing::LogCapture log;
    EXPECT_EQ(GcDllExtractAndLoad(GC_FILE_OPENAL, u"libz-copy.so", &failure), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load '"));
    EXPECT_FALSE(failure);
}

TEST_F(GcDllLoaderTest, SystemLibrariesLoadByTheirNamesAndComeAsAPair) {
    // Starts true, so the check after the call shows that GcLoadGles clears it whether or not this
    // machine has the libraries.
    bool failure = true;
    if (GcLoadGles(&failure)) {
        EXPECT_TRUE(GcGlesLoaded());
        GcUnloadGles();
    }
    EXPECT_FALSE(failure);
    EXPECT_FALSE(GcGlesLoaded());

    // The second name of the pair is invented, so a present EGL alone must not count as loaded. A
    // missing library is logged as 126, the Windows code for a module not found.
    Configure("libEGL.so.1", "libNoSuchGles.so.2", "libNoSuchAl.so.1");
    Testing::LogCapture log;
    EXPECT_FALSE(GcLoadGles(&failure));
    EXPECT_FALSE(GcGlesLoaded());
    EXPECT_TRUE(log.Contains("Failed to load GLES3 .dll 'libNoSuchGles.so.2' err=126"));
    EXPECT_FALSE(GcLoadOpenAl(&failure));
    EXPECT_FALSE(GcOpenAlLoaded());
    EXPECT_TRUE(log.Contains("Failed to load 'libNoSuchAl.so.1' err=126"));
}

TEST_F(GcDllLoaderTest, LicenceFileFollowsTheArchive) {
    GcWriteLicenceFile();
    EXPECT_EQ(program.Read("THIRD-PARTY-LICENSES.md"), "licences\n");
    s_archive[GC_FILE_LICENCES] = "longer licences\n";
    GcWriteLicenceFile();
    EXPECT_EQ(program.Read("THIRD-PARTY-LICENSES.md"), "longer licences\n");
    s_archive.erase(GC_FILE_LICENCES);
    GcWriteLicenceFile();  // nothing to write: the file stays
    EXPECT_EQ(program.Read("THIRD-PARTY-LICENSES.md"), "longer licences\n");
}

TEST_F(GcDllLoaderTest, WithoutAReaderOfItsOwnTheFilesComeFromTheDefaultArchive) {
    GcDllSetConfig({nullptr, programDir.c_str(), tempDir.c_str(), MachineWide, nullptr, nullptr, nullptr});
    GcWriteLicenceFile();  // no archive yet: nothing is written
    EXPECT_FALSE(std::ifstream(program.File("THIRD-PARTY-LICENSES.md")).good());

    uint32_t error = 99;
    HArchive archive =
        ArchiveOpen(Wide(temp.File("data.dat")).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    HFile member = ArchiveFileOpen(archive, GC_FILE_LICENCES, 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(member);
    // The 17 bytes are the text with its newline and without the terminator.
    FileWrite(member, "from the archive\n", 17);
    HandleClose(member);
    ArchiveSetDefault(archive);
    GcWriteLicenceFile();
    HandleClose(archive);  // no longer the default either
    ExeIoDestroy();
    EXPECT_EQ(program.Read("THIRD-PARTY-LICENSES.md"), "from the archive\n");
}
