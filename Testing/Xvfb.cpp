#include "Testing/Xvfb.h"
#include "Testing/Waits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>

namespace Testing {

namespace {

// The process id the display server wrote into its lock file, or -1.
pid_t LockOwner(const std::string& lock) {
    const int fd = open(lock.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0)
        return -1;
    return pid_t(strtol(text, nullptr, 10));
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height, int dpi) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string dpiText = std::to_string(dpi);
    // Display numbers whose lock file is absent; the server refuses a taken one, so try a few.
    for (int display = 90 + int(getpid() % 200); display < 400; display += 7) {
        const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        struct stat info;
        if (!stat(lock.c_str(), &info) || !stat(socket.c_str(), &info))
            continue;
        const std::string name = ":" + std::to_string(display);
        const pid_t pid = fork();
        if (pid < 0) {
            m_error = "fork failed";
            return;
        }
        // -noreset: the server would reset when its last client leaves, refusing connections a while.
        if (!pid) {
            // A test ended by its time-out takes its display server with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            if (dpi)
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-dpi", dpiText.c_str(),
                       "-nolisten", "tcp", "-noreset", nullptr);
            else
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                       "-noreset", nullptr);
            _exit(127);
        }
        // Ready once its socket exists; a server that ends early lost the number or is missing. A
        // loaded machine can keep a starting server waiting for seconds.
        for (uint32_t waited = 0; waited < PEER_WAIT_MS; waited += 20) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                m_error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed"
                                                                          : "Xvfb ended at start";
                break;
            }
            // Two test programs can pick the same free number at once: the one whose server lost
            // the race would see the winner's socket, so the server is ours only once the lock
            // file names our child.
            if (!stat(socket.c_str(), &info) && LockOwner(lock) == pid) {
                m_pid = pid;
                m_name = name;
                return;
            }
            timespec pause{0, 20 * 1000000};
            nanosleep(&pause, nullptr);
        }
        if (m_error.empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            m_error = "Xvfb did not start within " + std::to_string(PEER_WAIT_MS / 1000) + " s";
            return;
        }
        if (m_error == "Xvfb is not installed")
            return;
        m_error.clear();
    }
    if (m_error.empty())
        m_error = "no free display number";
}

XvfbDisplay::~XvfbDisplay() {
    Stop();
}

void XvfbDisplay::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

}  // namespace Testing
