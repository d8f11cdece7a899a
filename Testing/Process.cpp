/*
 * Locates helper programs and runs them with captured output under a time limit. RunProcess merges
 * the environment, spawns the child in its own process group, collects both output pipes until
 * they close or the deadline passes, and then reaps the child. posix_spawn does not search PATH,
 * so args[0] has to be a path, such as FindProgram or ProgramBeside returns.
 */
#include "Testing/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Testing {

std::string FindProgram(const std::string& name) {
    const char* path = getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon after it, so the end is clamped to the string's size; start
        // then becomes size + 1 and the loop stops.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

std::string ProgramBeside(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink adds no terminating zero, so its result is the length. On failure the path is
    // empty, rfind gives npos, npos + 1 wraps to 0, and the bare name is returned.
    std::string path(self, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + name;
}

// The "--" ends setpriv's own options, so dashed arguments of the program are not taken for them.
std::vector<std::string> DyingWithTest(std::vector<std::string> args) {
    // util-linux's setpriv sets the parent-death signal and executes the program in its place, so
    // the process id stays the program's.
    args.insert(args.begin(), {FindProgram("setpriv"), "--pdeathsig", "KILL", "--"});
    return args;
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         unsigned timeoutMs) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Only the part before '=' is compared: with "LANG=C" and "HOME=" in env, both inherited
        // entries are dropped here, and just LANG=C is added back below.
        for (const std::string& change : env)
            replaced |= change.substr(0, change.find('=')) == name;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const std::string& change : env) {
        if (change.back() != '=')
            environment.push_back(change);
    }
    // These pointers lead into args and environment, so neither may change before the spawn.
    // posix_spawn needs the closing null in both arrays.
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    ProcessResult result;
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        return result;
    // Spawned, not forked: a fork of a large sanitized test process copies its page tables and
    // leaves every page it writes afterwards to a copy-on-write fault, which cost more than the
    // helper program itself. The child still leads a group of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's process id, which is what makes
    // kill(-pid) below reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end open, the reads below would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        // As a shell reports a program it could not start.
        close(outPipe[0]);
        close(errPipe[0]);
        result.exited = true;
        result.exitCode = 127;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true, killed = false;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The whole group: a program may have started others.
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        if (poll(fds, 2, int(left.count() < 100 ? left.count() : 100)) < 0)
            continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and marks
            // that stream as finished.
            if (!(i == 0 ? outOpen : errOpen) || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with code 3 gives true, 3, 0. A child killed at the deadline gives false, -1 and
    // SIGKILL, and one that ends by its own signal also leaves exited false.
    result.exited = !killed && WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace Testing
