// Running helper programs from tests: the programs built beside the test executable, started
// with chosen arguments and environment, waited for within a bound.
#pragma once

#include <string>
#include <vector>

namespace Testing {

// The path of a program built into the same folder as the running test executable.
std::string ProgramBeside(const std::string& name);
// The program's path through PATH, as a shell would find it (the name itself when none is found).
std::string FindProgram(const std::string& name);

struct ProcessResult {
    bool exited = false;  // false: it was still running at the time-out and has been killed
    int exitCode = -1;
    int signal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Runs args[0] with args; env entries "NAME=value" are added to (or replace) this process's
// environment, "NAME=" alone removes the variable.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         unsigned timeoutMs = 20000);

// The arguments that start args[0] so that it is killed when the thread starting it ends: a test
// ended by its time-out or by hand leaves no server or program running behind it. For programs
// that outlive one call (servers, the game); started with posix_spawn, which cannot set it itself.
std::vector<std::string> DyingWithTest(std::vector<std::string> args);

// Polls until pred() holds, at most timeoutMs; returns its last answer.
template <class Pred>
bool WaitUntil(Pred pred, unsigned timeoutMs);
// Polls until pred() holds for as long as progress() keeps changing: however slow a loaded
// machine is, work that moves is waited for; it fails once progress() stands still for stallMs.
template <class Pred, class Progress>
bool WaitWhileMoving(Pred pred, Progress progress, unsigned stallMs);

}  // namespace Testing

#include <algorithm>
#include <chrono>
#include <thread>

namespace Testing {

// The pause between two looks of a poll: 1 ms at first, doubling up to 40 ms. A condition that
// comes true at once is seen at once; one that takes seconds (a process starting, a server's log
// line, a picture on the screen) is looked at 25 times a second, not 100: the looks (reading
// logs, parsing a frame dump, capturing a window) were a tenth of a core for each polling test.
class PollPause {
public:
    void operator()() {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
        m_ms = std::min(m_ms * 2, kMaxMs);
    }

private:
    static constexpr unsigned kMaxMs = 40;
    unsigned m_ms = 1;
};

}  // namespace Testing

template <class Pred>
bool Testing::WaitUntil(Pred pred, unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    PollPause pause;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        pause();
    }
    return true;
}

template <class Pred, class Progress>
bool Testing::WaitWhileMoving(Pred pred, Progress progress, unsigned stallMs) {
    auto last = progress();
    auto moved = std::chrono::steady_clock::now();
    PollPause pause;
    while (!pred()) {
        const auto now = std::chrono::steady_clock::now();
        auto current = progress();
        if (current != last) {
            last = std::move(current);
            moved = now;
        } else if (now - moved >= std::chrono::milliseconds(stallMs)) {
            return pred();
        }
        pause();
    }
    return true;
}
