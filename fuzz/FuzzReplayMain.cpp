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

#include "Engine/Text/Text.h"
#include "Engine/Text/TextScratch.h"
#include "fuzz/FuzzReplay.h"

namespace {
using Entry = int (*)(const uint8_t* data, size_t size);

Entry s_entry = nullptr;

// 1 for an input replayed, 0 for one that left text scratch buffers behind: the program releases
// them once a frame, so a harness that decodes text releases them after each input as a frame
// does, or a fuzzing run grows with every input until it runs out of memory.
int Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s_entry(bytes.data(), bytes.size());
    if (const uint32_t left = TextGetBuffersHandedOut()) {
        std::fprintf(stderr, "replay: %s left %u text buffers unreleased\n", file.string().c_str(),
                     unsigned(left));
        TextReleaseBuffers();
        return 0;
    }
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
    int kept = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) {
                    ++count;
                    kept += 1 - Replay(entry.path());
                }
        } else {
            ++count;
            kept += 1 - Replay(arg);
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "replay: no corpus files\n");
        return 1;
    }
    if (kept) {
        std::fprintf(stderr, "replay: %d of %d inputs left text buffers unreleased\n", kept, count);
        return 1;
    }
    std::printf("replay: %d inputs, no failure\n", count);
    return 0;
}
