// Shared helpers of the test executables.
#pragma once

#include "Testing/Waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Thrown by the assertion hook that every test executable installs. An assertion no test expects
// reaches the test runner, which prints what() beside the case.
struct AssertionCaught : std::exception {
    AssertionCaught(std::string expression_, std::string file_, int line_)
        : expression(std::move(expression_)),
          file(std::move(file_)),
          line(line_),
          message("assertion \"" + expression + "\" at " + file + ":" + std::to_string(line)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string expression;
    std::string file;
    int line;
    std::string message;
};

// Runs stmt and expects it to fail the assertion whose expression text is text.
#define EXPECT_ASSERT(stmt, text)                                                \
    do {                                                                         \
        bool hvCaught_ = false;                                                  \
        try {                                                                    \
            stmt;                                                                \
        } catch (const AssertionCaught& hvAssert_) {                             \
            hvCaught_ = true;                                                    \
            EXPECT_EQ(std::string(text), hvAssert_.expression)                   \
                << "at " << hvAssert_.file << ":" << hvAssert_.line;             \
        }                                                                        \
        EXPECT_TRUE(hvCaught_) << "expected the assertion \"" << (text) << "\""; \
    } while (0)

namespace Testing {

// Text conversions for fixtures and messages (UTF-8 <-> UTF-16, no surrogate pairs).
std::u16string Wide(const std::string& utf8);
std::string Utf8(const char16_t* text);

// A whole file's bytes (empty when it cannot be read), and writing bytes as a whole file.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh folder below the system's temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Small file helpers for fixtures.
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

// Sets (or, with a null value, removes) an environment variable for the object's lifetime.
class EnvScope {
public:
    EnvScope(const char* name, const char* value);
    ~EnvScope();
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had;
};

// Runs checks in a child process, so that what they start (a video subsystem, its libraries' memory)
// stays out of this process, and expects the child to end without a failure (a child still running
// after ten minutes is killed and fails the test). The child is this test binary started afresh on
// the current test alone: it runs the test up to the same call and then only the checks. A fresh
// process rather than a fork, because a fork copies threads' state the child cannot own (the
// sanitizers' bookkeeping of threads that do not exist in the child among it). So what the test
// does before the call must be repeatable in another process.
void ExpectChecksInChild(const std::function<void()>& checks);

// The names of this process's threads as the system shows them.
std::vector<std::string> SystemThreadNames();
size_t CountSystemThreads(const std::string& name);
// Whether every thread of that name has left the system's list within ms milliseconds: a joined
// thread wakes its joiner before the system has removed it.
bool SystemThreadsGone(const std::string& name, uint32_t ms = PEER_WAIT_MS);

}  // namespace Testing
