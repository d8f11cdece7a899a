/*
 * Runs a Python web server as a child process and talks to it through files in a temporary
 * directory. The constructor spawns the server and waits for its port file; SetRoutes then hands
 * it a routes file, and Requests parses the log it leaves, one JSON object per line. The child's
 * standard input is a pipe whose write end the parent holds, so closing that end is the signal to
 * stop. The destructor closes it, waits, and kills the child if it lingers.
 */
#include "Testing/HttpPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Testing/Process.h"

extern char** environ;

namespace Testing {

namespace {

// The value of one string field of a JSON line written by json.dumps (escapes included).
std::string JsonField(const std::string& line, const std::string& name) {
    // The space after the colon is part of the match: json.dumps writes it by default, and compact
    // JSON would not be found.
    std::string key = "\"" + name + "\": ";
    size_t at = line.find(key);
    if (at == std::string::npos || line.compare(at + key.size(), 4, "null") == 0)
        return "";
    std::string out;
    // The extra 1 skips the opening quote; the loop ends at the first unescaped quote.
    for (size_t i = at + key.size() + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        char c = line[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'u': {
                unsigned code = std::stoul(line.substr(i + 1, 4), nullptr, 16);
                i += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace

// The key is written without a passphrase (-nodes), so nothing prompts for one when it is loaded.
bool MintCertificate(const TempDir& dir, const std::string& name, const std::string& commonName,
                     const std::string& altName, TestCertificate* out) {
    out->cert = dir.File(name + ".pem");
    out->key = dir.File(name + ".key");
    ProcessResult result =
        RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=" + commonName,
                    "-addext", "subjectAltName=" + altName, "-keyout", out->key, "-out", out->cert});
    return result.exited && result.exitCode == 0;
}

CHttpPeer::CHttpPeer(const TestCertificate* certificate) {
    std::vector<std::string> args = {"/usr/bin/python3", ProgramBeside("HttpPeer.py"), m_dir.Path()};
    if (certificate) {
        args.push_back(certificate->cert);
        args.push_back(certificate->key);
    }
    args = DyingWithTest(std::move(args));
    // These pointers refer into the strings of args, so args must not change until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int stop[2];
    // Close-on-exec keeps the write end out of the child; a copy there would stop it from ever
    // seeing end of file.
    if (pipe2(stop, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not inherit close-on-exec, so it survives into the
    // server.
    posix_spawn_file_actions_adddup2(&actions, stop[0], 0);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(stop[0]);
    if (spawned != 0) {
        close(stop[1]);
        // Keeps the destructor from waiting on or signalling a process that was never started.
        m_pid = -1;
        return;
    }
    m_stopFd = stop[1];
    WaitUntil([&] { return access(m_dir.File("port").c_str(), F_OK) == 0; }, 10000);
    std::string port = m_dir.Read("port");
    // Port 0 makes Started() return false.
    m_port = port.empty() ? 0 : static_cast<uint16_t>(std::stoi(port));
}

CHttpPeer::~CHttpPeer() {
    if (m_pid <= 0)
        return;
    close(m_stopFd);
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the condition holds only once it is reaped.
    bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5000);
    if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
}

void CHttpPeer::SetRoutes(const std::string& routesJson) {
    m_dir.Write("routes.tmp", routesJson);
    // Renaming within one directory replaces the target atomically, so the server never reads
    // half-written routes.
    rename(m_dir.File("routes.tmp").c_str(), m_dir.File("routes.json").c_str());
}

std::vector<HttpRecord> CHttpPeer::Requests() {
    std::vector<HttpRecord> records;
    std::ifstream in(m_dir.File("requests"));
    std::string line;
    while (std::getline(in, line)) {
        records.push_back({JsonField(line, "method"), JsonField(line, "path"),
                           JsonField(line, "authorization"), JsonField(line, "user_agent"),
                           JsonField(line, "body")});
    }
    return records;
}

}  // namespace Testing
