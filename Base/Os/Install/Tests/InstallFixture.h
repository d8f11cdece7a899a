// The installer tests' world: a home, XDG folders, a temporary folder, both registry hives and the
// folders for every account inside one temporary folder; message boxes and the hand-over after an
// installation recorded instead of shown or run.
#pragma once

#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Testing/Testing.h"

#include <sys/stat.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace InstallTest {

// Holds copies of the texts, so a test can compare them after the code that showed the box has
// freed its own.
struct MessageBox {
    std::string text;
    std::string caption;
    uint32_t flags;
};

struct Handover {
    std::string data;
    std::u16string path;
    bool start;
};

// Inline variables, so the files of one program that include this header share the same lists. The
// fixture's constructor empties both, and counting starts at zero in each of its tests.
inline std::vector<MessageBox> s_boxes;
inline std::vector<Handover> s_handovers;

inline void RecordBox(HOsWnd, const char* text, const char* caption, uint32_t flags) {
    s_boxes.push_back({text, caption, flags});
}

inline bool RecordHandover(const void* data, uint32_t bytes, const char16_t* path, bool start) {
    // Built with an explicit length, because the data may contain zero bytes that would cut a
    // plain C string short.
    s_handovers.push_back({std::string(static_cast<const char*>(data), bytes), path, start});
    return true;
}

// A native path in the program's grammar.
inline std::u16string Wide(const std::string& native) {
    char16_t path[MAX_PATH];
    EXPECT_TRUE(OsPathFromNative(native.c_str(), path, MAX_PATH)) << native;
    return path;
}

// The permission bits together with set-user, set-group and sticky. A failed stat gives 0, so a
// missing file looks like one with no permissions.
inline uint32_t Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) ? 0 : uint32_t(info.st_mode & 07777);
}

inline bool Exists(const std::string& path) {
    // Follows symbolic links, so a link whose target is gone counts as missing.
    return std::filesystem::exists(path);
}

// A string value of the registry, "" when missing.
inline std::string ReadString(HOsRegKey root, const char16_t* key, const char16_t* value) {
    char16_t text[MAX_PATH];
    HOsRegKey opened = OsRegOpenKey(root, key, KEY_QUERY_VALUE);
    OsRegReadString(opened, value, MAX_PATH, text);
    OsRegCloseKey(opened);
    return Testing::Utf8(text);
}

inline bool KeyExists(HOsRegKey root, const char16_t* key) {
    HOsRegKey opened = OsRegOpenKey(root, key, KEY_QUERY_VALUE);
    OsRegCloseKey(opened);
    // After the close only the comparison with null is left; the handle itself is not used again.
    return opened != nullptr;
}

inline const Guid GAME_INSTANCE = {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Everything is redirected before InstallInit() runs, and InstallDestroy() comes first on the way
// out, while the redirections still hold. The rest is then set back, so that one test's folders,
// hives and callbacks do not reach the next.
class Fixture : public ::testing::Test {
protected:
    Fixture() {
        std::filesystem::create_directories(m_dir.File("home/Documents"));
        std::filesystem::create_directories(m_dir.File("home/Desktop"));
        std::filesystem::create_directories(m_dir.File("tmp"));
        std::filesystem::create_directories(m_dir.File("opt"));
        std::filesystem::create_directories(m_dir.File("share"));
        std::filesystem::create_directories(m_dir.File("bin"));
        Env("HOME", m_dir.File("home"));
        Env("XDG_CONFIG_HOME", m_dir.File("home/.config"));
        Env("XDG_DATA_HOME", m_dir.File("home/.local/share"));
        Env("XDG_RUNTIME_DIR", m_dir.File("tmp"));
        Env("TMPDIR", m_dir.File("tmp"));
        // Tests start without a display, whatever desktop they run on; one that needs a display
        // names it itself.
        Env("DISPLAY", nullptr);
        Env("XAUTHORITY", nullptr);
        Env("WAYLAND_DISPLAY", nullptr);
        // Only the test's own helpers are found along PATH.
        Env("PATH", m_dir.File("bin"));
        OsRegSetMachineRoot(m_dir.File("machine").c_str());
        // Set at both ends of a test, since some tests make a hive read-only and leave it so.
        OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
        OsRegSetHiveReadOnly(OS_REG_HIVE_USER, false);
        InstallSetSystemFolders(m_dir.File("opt").c_str(), m_dir.File("share").c_str());
        // The tests start out as the setup program, whose own folder is not proposed for the
        // installation.
        InstallSetProgramFile(Wide(m_dir.File("download/VhSetup")).c_str());
        InSetMessageBoxProc(RecordBox);
        InstallSetRunProc(RecordHandover);
        s_boxes.clear();
        s_handovers.clear();
        InstallInit(INSTALL_STRINGS_ENGLISH, GAME_INSTANCE);
    }

    ~Fixture() override {
        InstallDestroy();
        InstallSetRunProc(nullptr);
        InSetMessageBoxProc(nullptr);
        InstallSetProgramFile(nullptr);
        InstallSetSystemFolders(nullptr, nullptr);
        OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
        OsRegSetHiveReadOnly(OS_REG_HIVE_USER, false);
        OsRegSetMachineRoot(nullptr);
        // Last set, first restored: a variable set twice gets its first value back.
        while (!m_env.empty())
            m_env.pop_back();
    }

    void Env(const char* name, const std::string& value) {
        m_env.push_back(std::make_unique<Testing::EnvScope>(name, value.c_str()));
    }
    // A separate overload, because a null pointer must not reach the constructor of std::string.
    void Env(const char* name, std::nullptr_t) {
        m_env.push_back(std::make_unique<Testing::EnvScope>(name, nullptr));
    }

    // An executable shell script in the test's bin folder.
    void Helper(const std::string& name, const std::string& body) const {
        // The script sets a PATH of its own: the one it inherits names only the test's bin folder,
        // where commands such as mv would not be found.
        m_dir.Write("bin/" + name, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
        // The execute bit is what makes the search along PATH accept the script; a file written
        // without it is passed over.
        chmod(m_dir.File("bin/" + name).c_str(), 0755);
    }

    std::string Path(const std::string& relative) const { return m_dir.File(relative); }
    std::u16string WidePath(const std::string& relative) const { return Wide(m_dir.File(relative)); }

    Testing::TempDir m_dir;
    // In the order they were set. A vector does not promise an order when it destroys its
    // elements, hence the popping one by one in the destructor.
    std::vector<std::unique_ptr<Testing::EnvScope>> m_env;
};

}  // namespace InstallTest
