// A program that patches itself once: version 1 writes a copy of itself marked as version 2 and
// hands over; every step appends a line to the log named by its first argument, and its process
// id to the log's ".pids" file. With PATCH_PROBE_INTERRUPT set, version 1 is interrupted (as by
// Ctrl+C) before it hands over.
//   PatchProbe <log>
#include "Base/Os/Exe/ExeInterrupt.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Path.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char MARKER[] = "HVPATCHv2";

std::string ReadFile(const char* path) {
    std::string bytes;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

void Log(const char* path, const std::string& line) {
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    self[n > 0 ? n : 0] = 0;
    std::string image = ReadFile(self);
    const bool second =
        image.size() > sizeof(MARKER) &&
        !memcmp(image.data() + image.size() - (sizeof(MARKER) - 1), MARKER, sizeof(MARKER) - 1);
    const std::string version = second ? "2" : "1";
    const std::string role =
        std::string(self).size() > 4 && std::string(self).substr(strlen(self) - 4) == ".tmp" ? "tmp" : "real";
    const bool goOn = OsPatchFinish();
    Log(argv[1], version + " " + role + " finish=" + (goOn ? "1" : "0") +
                     (argc > 2 ? std::string(" ") + argv[2] : ""));
    Log((std::string(argv[1]) + ".pids").c_str(), std::to_string(getpid()));
    if (!goOn || second) {
        OsHandOver();
        return 0;
    }
    if (getenv("PATCH_PROBE_INTERRUPT")) {
        ExeInterruptInstall([] {});
        raise(SIGINT);
    }
    image += MARKER;
    OsPatchWriteAndRun(image.data(), uint32_t(image.size()), nullptr, true);
    Log(argv[1], "1 handed over");
    OsHandOver();
    return 0;
}
