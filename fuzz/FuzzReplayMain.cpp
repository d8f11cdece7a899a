// Replays a fuzz target's checked-in corpus through its entry point, so the dev build can run
// every target over its corpus without libFuzzer. Arguments are files or folders of inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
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
