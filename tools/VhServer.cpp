// VhServer: the local server that lets the program run without outside servers. It serves the
// file side on 127.0.0.1: the start-up manifest (a placeholder file for every id, and as
// dependencies a few files of its own and the models' effects file) and the program's own file id, so a fresh
// installation downloads everything and then starts. On a port of its own it serves the login and the game
// server (the connect header chooses), as a server script says: by default an account with a character
// that plays in an outpost, with a starting inventory whose item requests are answered, and an own
// party of one. Its web portal (port 6601 unless --portal-port says another, 0 a free one) logs
// the second account (a game master) in with its own name and password, and every other name as
// the first account. It prints "VhServer: listening on
// 127.0.0.1:<port>" (the file side), "VhServer: portal on 127.0.0.1:<port>" and "VhServer: login
// and game on 127.0.0.1:<port>" once ready, logs every request and message, and
// ends on SIGTERM or SIGINT and when the process that started it ends.
//
//   VhServer [--port N] [--bind 127.0.0.x] [--script FILE] [--program FILE] [--portal-port N]
//            [--east-asian-glyphs] [--characters FILE] [--serve-file ID FILE]...
//                                                     --program: the file installations download as
//                                                     the program (default: Vh beside the server)
//                                                     --east-asian-glyphs: the start-up download
//                                                     brings the East Asian glyphs of the fonts the
//                                                     interface starts with (else they are served
//                                                     but asked for by no client)
//                                                     --characters: the file the first account's
//                                                     characters are kept in across runs (else
//                                                     they are kept until the server ends); their
//                                                     inventories are kept beside it, in the file
//                                                     of its name with the extension .inventories
//                                                     --serve-file: serves FILE's bytes as the
//                                                     file of base id ID (a file changed since an
//                                                     installation downloaded it)
//   VhServer --resolve-list PORT [--bind 127.0.0.x]   prints the VH_RESOLVE value naming every
//                                                     file server the program looks up
#include "Base/Os/OsPath.h"
#include "Base/Os/OsProcess.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Url.h"
#include "Game/Const/Const.h"
#include "Testing/FilePeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "tools/VhServerCharacters.h"
#include "tools/VhServerData.h"
#include "tools/VhServerGlyphs.h"
#include "tools/VhServerInventory.h"
#include "tools/VhServerPortal.h"
#include "tools/VhServerWorld.h"

#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vhserver {

volatile std::sig_atomic_t s_stop;

void OnSignal(int) {
    s_stop = 1;
}

// The last byte N of 127.0.0.N for a loopback address, else 0.
uint8_t LoopbackByte(const char* text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char rest = 0;
    if (sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4)
        return 0;
    if (a != 127 || b != 0 || c != 0 || d == 0 || d > 254)
        return 0;
    return uint8_t(d);
}

// Every name the file client may look up (with and without the final dot), all to one server.
void PrintResolveList(uint8_t address, uint32_t port) {
    std::string list;
    for (uint32_t fqdn = 0; fqdn < 2; ++fqdn) {
        for (uint32_t i = 1; i <= 12; ++i) {
            char16_t name[128];
            DnsNameBuild(DNS_BASE_SERVER, u"File", i, int32_t(AppGetProgramId()), 128, name,
                         fqdn ? DNS_NAME_FQDN : 0);
            if (!list.empty())
                list += ',';
            for (const char16_t* c = name; *c; ++c)
                list += char(*c);
            list += "=127.0.0." + std::to_string(address) + ":" + std::to_string(port);
        }
    }
    printf("%s\n", list.c_str());
}

struct Options {
    uint32_t port = 0;
    uint8_t address = 1;
    bool resolveList = false;
    uint32_t portalPort = VH_SERVER_PORTAL_PORT;
    const char* scriptFile = nullptr;
    std::string programFile;
    bool eastAsianGlyphs = false;
    std::string charactersFile;
    std::vector<std::pair<uint32_t, std::string>> servedFiles;  // {base id, path}
};

// Reads the switches; false (after saying why on stderr) for a bad or unknown one.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        if ((!strcmp(argv[i], "--port") || !strcmp(argv[i], "--resolve-list")) && i + 1 < argc) {
            o->resolveList |= !strcmp(argv[i], "--resolve-list");
            o->port = uint32_t(strtoul(argv[++i], nullptr, 10));
            if (o->port > 65535) {
                fprintf(stderr, "VhServer: bad port '%s'\n", argv[i]);
                return false;
            }
        } else if (!strcmp(argv[i], "--portal-port") && i + 1 < argc) {
            char* end = nullptr;
            o->portalPort = uint32_t(strtoul(argv[++i], &end, 10));
            if (!*argv[i] || *end || o->portalPort > 65535) {
                fprintf(stderr, "VhServer: bad portal port '%s'\n", argv[i]);
                return false;
            }
        } else if (!strcmp(argv[i], "--bind") && i + 1 < argc) {
            o->address = LoopbackByte(argv[++i]);
            if (!o->address) {
                fprintf(stderr, "VhServer: refusing to serve on '%s': only 127.0.0.x is served\n", argv[i]);
                return false;
            }
        } else if (!strcmp(argv[i], "--script") && i + 1 < argc) {
            o->scriptFile = argv[++i];
        } else if (!strcmp(argv[i], "--program") && i + 1 < argc) {
            o->programFile = argv[++i];
        } else if (!strcmp(argv[i], "--east-asian-glyphs")) {
            o->eastAsianGlyphs = true;
        } else if (!strcmp(argv[i], "--characters") && i + 1 < argc && *argv[i + 1]) {
            o->charactersFile = argv[++i];
        } else if (!strcmp(argv[i], "--serve-file") && i + 2 < argc) {
            char* end = nullptr;
            const unsigned long id = strtoul(argv[++i], &end, 0);
            if (!*argv[i] || *end || !id || id >= 0x80000000) {
                fprintf(stderr, "VhServer: bad file id '%s'\n", argv[i]);
                return false;
            }
            o->servedFiles.emplace_back(uint32_t(id), argv[++i]);
        } else {
            fprintf(
                stderr,
                "usage: VhServer [--port N] [--bind 127.0.0.x] [--script FILE] [--program FILE] "
                "[--portal-port N] [--east-asian-glyphs] [--characters FILE] [--serve-file ID FILE]...\n");
            return false;
        }
    }
    return true;
}

// The session's script: the built-in one, or the file named; false (said on stderr) when the file
// cannot be read or does not load.
bool LoadScript(const char* scriptFile, Testing::MsgPeerScript* script) {
    std::string scriptText = VhServerDefaultScript();
    if (scriptFile) {
        std::ifstream in(scriptFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            fprintf(stderr, "VhServer: cannot read the script '%s'\n", scriptFile);
            return false;
        }
        scriptText = text.str();
    }
    std::string error;
    if (!script->Load(scriptText, &error)) {
        fprintf(stderr, "VhServer: %s: %s\n", scriptFile ? scriptFile : "default script", error.c_str());
        return false;
    }
    return true;
}

// Without the program an installation waits for it until its download gives up.
void ServeProgram(Testing::FilePeerStore* store, const std::string& programFile) {
    std::string why;
    char16_t self[MAX_PATH];
    char selfNative[MAX_PATH * 3];
    PathGetProgramFile(self, MAX_PATH);
    if (!OsPathToNative(self, selfNative, sizeof(selfNative)))
        selfNative[0] = 0;
    if (!VhServerAddProgram(store, programFile, selfNative, &why))
        fprintf(stderr, "VhServer: the program is not served: %s\n", why.c_str());
}

// The files the switches name take the place of the served ones; false (said on stderr) when one
// cannot be read or names no file the server serves.
bool ServeFiles(Testing::FilePeerStore* store, const std::vector<std::pair<uint32_t, std::string>>& files) {
    for (const auto& [id, path] : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            fprintf(stderr, "VhServer: cannot read the file '%s' to serve as file %u\n", path.c_str(),
                    unsigned(id));
            return false;
        }
        if (!store->Replace(id, bytes.str())) {
            fprintf(stderr, "VhServer: no served file %u for '%s' to take the place of\n", unsigned(id),
                    path.c_str());
            return false;
        }
    }
    return true;
}

// The version of the files made when first asked for: that of the server program, which makes
// them (its size and the time it was written).
uint32_t MadeFilesStamp() {
    char16_t self[MAX_PATH];
    char selfNative[MAX_PATH * 3];
    PathGetProgramFile(self, MAX_PATH);
    struct stat info = {};
    if (!OsPathToNative(self, selfNative, sizeof(selfNative)) || OsSysStat(selfNative, &info))
        return 0;
    const uint64_t words[3] = {uint64_t(info.st_size), uint64_t(info.st_mtim.tv_sec),
                               uint64_t(info.st_mtim.tv_nsec)};
    uint32_t stamp = 2166136261u;
    for (const uint64_t word : words) {
        for (uint32_t k = 0; k < 8; ++k)
            stamp = (stamp ^ uint8_t(word >> (8 * k))) * 16777619u;
    }
    return stamp;
}

// Logs the file side's connections and requests (and the files it has no answer for) until a
// signal comes or the process that started the server ends.
void LogFileRequests(Testing::FilePeer* peer, const Testing::FilePeerStore& store, uint32_t parent,
                     std::mutex* printLock) {
    uint32_t connections = 0;
    size_t logged = 0;
    VhServerMissingFiles missing;
    while (!s_stop && OsGetParentProcessId() == parent) {
        ExeSleep(50);
        const uint32_t now = peer->Connections();
        std::lock_guard<std::mutex> guard(*printLock);
        if (now != connections) {
            connections = now;
            logged = 0;
            printf("VhServer: connection %u\n", unsigned(now));
        }
        if (!now)
            continue;
        const std::vector<std::string> log = peer->ClientLog();
        // The first message is the connect data.
        if (!logged && !log.empty())
            logged = 1;
        for (; logged < log.size(); ++logged) {
            const std::string& m = log[logged];
            if (m.size() >= 12 && m[1] == 3)
                printf("VhServer: request for %u files\n", unsigned((m.size() - 4) / 8));
            for (const uint32_t id : missing.Note(store, m))
                printf("VhServer: warning: no file %u to answer its request with\n", unsigned(id));
        }
        fflush(stdout);
    }
}

}  // namespace vhserver

int main(int argc, char** argv) {
    vhserver::Options options;
    if (!vhserver::ParseOptions(argc, argv, &options))
        return 2;
    if (options.resolveList) {
        vhserver::PrintResolveList(options.address, options.port);
        return 0;
    }
    // The message server; the script's log outlives both.
    std::mutex printLock;
    const auto printLine = [&printLock](const std::string& line) {
        std::lock_guard<std::mutex> guard(printLock);
        printf("VhServer: %s\n", line.c_str());
        fflush(stdout);
    };
    Testing::MsgPeer messages;
    Testing::MsgPeerScript script;
    VhServerAddProtocols(&messages, &script);
    VhServerAddHostParts(&script);
    if (!vhserver::LoadScript(options.scriptFile, &script))
        return 2;
    script.SetLog(printLine);
    if (!options.charactersFile.empty()) {
        VhServerKeepCharacters(&script, options.charactersFile);
        VhServerKeepInventoriesIn(&script, VhServerInventoriesPath(options.charactersFile));
    }
    script.Attach(&messages);

    // Taken before anything slow, so that a starter that ends meanwhile still ends the server.
    const uint32_t parent = OsGetParentProcessId();
    std::signal(SIGTERM, vhserver::OnSignal);
    std::signal(SIGINT, vhserver::OnSignal);

    // Servers started one after another (a run's tests, the run command's restarts) share the
    // encoded start-up files through this folder instead of each encoding them again.
    if (const char* folder = getenv("VH_ENCODED_CACHE"); folder && *folder) {
        std::string error;
        if (Testing::FilePeerKeepEncodedIn(folder, &error))
            printf("VhServer: VH_ENCODED_CACHE: encoded files are kept in '%s'\n", folder);
        else
            printf("VhServer: warning: VH_ENCODED_CACHE: %s; every file is encoded here\n", error.c_str());
        fflush(stdout);
    }
    Testing::FilePeerStore store(VH_SERVER_DEPEND_FILE_ID, ConstManifestGetStamp());
    VhServerAddFiles(&store);
    VhServerAddEastAsianGlyphs(&store, options.eastAsianGlyphs);
    vhserver::ServeProgram(&store, options.programFile);
    if (!vhserver::ServeFiles(&store, options.servedFiles))
        return 2;
    store.PublishVersions(vhserver::MadeFilesStamp());
    const uint8_t address = options.address;
    Testing::FilePeer peer(&store, address, uint16_t(options.port));
    if (!peer.Port()) {
        fprintf(stderr, "VhServer: cannot listen on 127.0.0.%u:%u\n", unsigned(address),
                unsigned(options.port));
        return 1;
    }
    const uint16_t messagePort = address == 1 ? messages.Listen() : 0;
    if (address == 1 && !messagePort) {
        fprintf(stderr, "VhServer: cannot listen for the login and game servers\n");
        return 1;
    }
    VhServerSetPort(&script, messagePort);
    // A busy portal port leaves the file and message sides serving: a client given another portal
    // still logs in.
    VhServerPortal portal(uint16_t(options.portalPort), printLine);
    {
        std::lock_guard<std::mutex> guard(printLock);
        printf("VhServer: listening on 127.0.0.%u:%u\n", unsigned(address), unsigned(peer.Port()));
        if (portal.Port())
            printf("VhServer: portal on 127.0.0.1:%u\n", unsigned(portal.Port()));
        else
            printf("VhServer: warning: cannot listen for the portal on 127.0.0.1:%u\n",
                   unsigned(options.portalPort));
        if (messagePort)
            printf("VhServer: login and game on 127.0.0.1:%u\n", unsigned(messagePort));
        fflush(stdout);
    }
    vhserver::LogFileRequests(&peer, store, parent, &printLock);
    printf("VhServer: stopping\n");
    return 0;
}
