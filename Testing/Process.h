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

#include <chrono>
#include <thread>

template <class Pred>
bool Testing::WaitUntil(Pred pred, unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

template <class Pred, class Progress>
bool Testing::WaitWhileMoving(Pred pred, Progress progress, unsigned stallMs) {
    auto last = progress();
    auto moved = std::chrono::steady_clock::now();
    while (!pred()) {
        const auto now = std::chrono::steady_clock::now();
        auto current = progress();
        if (current != last) {
            last = std::move(current);
            moved = now;
        } else if (now - moved >= std::chrono::milliseconds(stallMs)) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
