// Replays a fuzz target's checked-in corpus through its entry point, so the dev build can run
// every target over its corpus without libFuzzer. The first argument names the target; the rest
// are files or folders of inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzz/FuzzReplay.h"

namespace {
using Entry = int (*)(const uint8_t* data, size_t size);

Entry s_entry = nullptr;

int Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s_entry(bytes.data(), bytes.size());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (size_t i = 0; i < g_fuzzReplayTargetCount; ++i) {
            if (std::string_view(argv[1]) == g_fuzzReplayTargets[i].name)
                s_entry = g_fuzzReplayTargets[i].entry;
        }
    }
    if (!s_entry) {
        std::fprintf(stderr, "replay: the first argument names a fuzz target; these are built:\n");
        for (size_t i = 0; i < g_fuzzReplayTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", g_fuzzReplayTargets[i].name);
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    count += Replay(entry.path());
        } else {
            count += Replay(arg);
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "replay: no corpus files\n");
        return 1;
    }
    std::printf("replay: %d inputs, no failure\n", count);
    return 0;
}
