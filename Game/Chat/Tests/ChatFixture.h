// What the chat tests share: a player data folder of their own ($XDG_DATA_HOME in a temporary
// folder), fixtures written as UTF-16 by iconv, and a context clock the tests move by hand.
#pragma once

#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Time.h"
#include "Testing/FakeClock.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ChatTesting {

// The player's data folder as the program sees it, made on disk.
class CUserData {
public:
    CUserData() : m_env("XDG_DATA_HOME", m_dir.Path().c_str()) {
        char16_t path[MAX_PATH];
        EXPECT_TRUE(InstallGetUserDataPath(path, MAX_PATH));
        char native[4 * MAX_PATH];
        EXPECT_TRUE(OsPathToNative(path, native, sizeof(native)));
        m_path = native;
        while (m_path.size() > 1 && m_path.back() == '/')
            m_path.pop_back();
        std::filesystem::create_directories(m_path);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes text (UTF-8 here) as UTF-16 with its byte-order mark, as iconv makes it.
    void WriteUtf16(const std::string& name, const std::string& utf8) const {
        const std::string source = m_dir.File("source.txt");
        m_dir.Write("source.txt", utf8);
        const Testing::ProcessResult result =
            Testing::RunProcess({Testing::FindProgram("iconv"), "-f", "UTF-8", "-t", "UTF-16", source});
        ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
        std::vector<uint8_t> bytes(result.out.begin(), result.out.end());
        Testing::WriteFileBytes(File(name), bytes);
    }
    // Sets a file's write time to seconds after an arbitrary fixed instant.
    void SetWriteTime(const std::string& name, int64_t seconds) const {
        const auto base = std::filesystem::file_time_type(std::chrono::seconds(1700000000));
        std::filesystem::last_write_time(File(name), base + std::chrono::seconds(seconds));
    }
    // A UTF-16LE file decoded by iconv into UTF-8.
    std::string DecodeUtf16(const std::string& path) const {
        const Testing::ProcessResult result =
            Testing::RunProcess({Testing::FindProgram("iconv"), "-f", "UTF-16LE", "-t", "UTF-8", path});
        EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
        return result.out;
    }

private:
    Testing::TempDir m_dir;
    Testing::EnvScope m_env;
    std::string m_path;
};

// The context clock's milliseconds (TimeGetMs): started once per property context, then moved
// (forward, wrapping at 2^32).
inline void StartMs(uint32_t ms) {
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, ms);
}
inline void SetMs(uint32_t ms) {
    TimeContextAdvance(ms - TimeGetMs());
}

}  // namespace ChatTesting
