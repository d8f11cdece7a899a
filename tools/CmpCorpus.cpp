// Writes the seed corpus of the decompressor's fuzz target: streams made by the encoder from
// small text, binary, runs and later versions of the fuzz target's old data.
//   CmpCorpus <folder>
#include "Base/Compress/Compress.h"
#include "fuzz/FuzzDecompressInput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool WriteSeed(const std::string& folder, const char* name, const Bytes& source, const Bytes* old) {
    Bytes stream(source.size());
    // Goes in as the room in the stream buffer, which is as large as the source, and comes back as
    // the length used, to which the buffer is then cut.
    uint32_t streamBytes = uint32_t(stream.size());
    CmpCompress(stream.data(), &streamBytes, source.data(), uint32_t(source.size()),
                old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
    stream.resize(streamBytes);
    // Only the length of the old data goes into the input, not its bytes, so the old data must be
    // a prefix of what FuzzOldData returns.
    Bytes input =
        FuzzMakeInput(old != nullptr, uint32_t(source.size()), old ? uint32_t(old->size()) : 0, stream);
    std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // Closing is checked too, since buffered bytes may reach the disk only then and a full disk
    // may not show earlier.
    if (!file || std::fwrite(input.data(), 1, input.size(), file) != input.size() || std::fclose(file)) {
        std::fprintf(stderr, "CmpCorpus: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %zu bytes from %zu\n", name, input.size(), source.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CmpCorpus <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    const Bytes& fullOld = FuzzOldData();
    // FuzzOldData must hold at least 3000 bytes for this copy.
    Bytes old(fullOld.begin(), fullOld.begin() + 3000);
    Bytes runs(700, 'a');
    runs.insert(runs.end(), 300, 'b');
    // Repeats "yxx", giving 200 of one symbol and 400 of the other with no run longer than two,
    // unlike the long runs above.
    Bytes twoSymbols;
    for (int i = 0; i < 600; ++i)
        twoSymbols.push_back(i % 3 ? 'x' : 'y');

    // The chain stops at the first seed that fails; those already written stay in the folder and
    // the exit code is 1. The last three seeds are deltas against the old data: an edited version,
    // an identical one and unrelated bytes.
    bool ok = WriteSeed(folder, "text", Testing::SampleText(2500, 1), nullptr) &&
              WriteSeed(folder, "binary", Testing::SampleBinary(2500, 2), nullptr) &&
              WriteSeed(folder, "runs", runs, nullptr) &&
              WriteSeed(folder, "two-symbols", twoSymbols, nullptr) &&
              WriteSeed(folder, "raw", Testing::SampleRandomBytes(200, 3), nullptr) &&
              WriteSeed(folder, "many-blocks", Testing::SampleBinary(24000, 4), nullptr) &&
              WriteSeed(folder, "delta-edits", Testing::SampleNewVersion(old, 5, 6), &old) &&
              WriteSeed(folder, "delta-same", old, &old) &&
              WriteSeed(folder, "delta-unrelated", Testing::SampleBinary(3000, 6), &old);
    return ok ? 0 : 1;
}
