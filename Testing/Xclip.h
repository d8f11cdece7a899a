// xclip as the other program on the X clipboard: the clipboard tests' real peer.
#pragma once

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <string>

namespace Testing {

// Runs xclip with args; feeds input to it or collects its output, serving SDL's events while it
// runs so that our own selection can answer it. Gives up after 20 s.
inline std::string RunXclip(const char* const* args, const std::string& input, bool keepRunning,
                            pid_t* running) {
    int in[2], out[2];
    if (pipe(in) || pipe(out))
        return "pipe failed";
    const pid_t pid = fork();
    if (!pid) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(in[1]);
        close(out[0]);
        execvp("xclip", const_cast<char* const*>(args));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        return "write failed";
    close(in[1]);
    if (keepRunning) {
        *running = pid;
        close(out[0]);
        return "";
    }
    std::string output;
    // A generous deadline: a loaded machine may take seconds to start xclip.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            output.append(buffer, size_t(n));
        }
    }
    close(out[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return output;
}

}  // namespace Testing
