// The file API against its peers: whole reads of 10,000 members of 4 KB from one archive against
// 10,000 plain files read with read(2); reading compressed members (decompression included)
// against zlib inflating the same data from memory; and write-and-commit throughput.
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Path.h"
#include "bench/BenchRatio.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One pass over all members is 10,000 times 4096, or 40,960,000 bytes of plain data; the read
// benchmarks report that figure for each iteration, whatever the stored size.
constexpr uint32_t MEMBERS = 10000;
constexpr uint32_t MEMBER_BYTES = 4096;

// An empty TMPDIR counts as unset. mkdtemp writes the unique name over the six X's in place, so
// the pattern must be a mutable string and is itself the result.
std::string TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/BenchFile.XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// The same index and flag give the same bytes on each call, so archive, plain files and zlib data
// hold equal content. The noise is a xorshift sequence seeded by the index. Compressible data
// repeats a 20-character phrase, started at a different letter per index, and adds one random bit
// to each letter: member 0 begins with 't' or 'u'.
std::vector<uint8_t> Member(uint32_t index, bool compressible) {
    std::vector<uint8_t> data(MEMBER_BYTES);
    uint32_t x = index * 2654435761u + 7;
    for (uint32_t i = 0; i < MEMBER_BYTES; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = compressible ? uint8_t("the quick brown fox "[(i + index) % 20] + (x & 1)) : uint8_t(x);
    }
    return data;
}

std::u16string Wide(const std::string& path) {
    char16_t wide[MAX_PATH];
    OsPathFromNative(path.c_str(), wide, MAX_PATH);
    return wide;
}

// The folder is initialised before the constructor body runs, which needs it for the archive
// paths. There is no destructor: main closes both archives and removes the folder.
struct Fixture {
    std::string folder = TempFolder();
    HArchive raw = nullptr;
    HArchive packed = nullptr;
    std::vector<std::vector<uint8_t>> deflated;

    Fixture() {
        raw = ArchiveOpen(Wide(folder + "/raw.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr,
                          nullptr);
        packed = ArchiveOpen(Wide(folder + "/packed.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr,
                             nullptr);
        // Flushing stays off while the 20,000 members are stored, so the tables are not committed
        // after each one; it is turned on again after the loop.
        ArchiveSetFlush(raw, 0);
        ArchiveSetFlush(packed, 0);
        for (uint32_t i = 0; i < MEMBERS; ++i) {
            const std::vector<uint8_t> plain = Member(i, false);
            // Member i is stored under id i + 1; ReadMembers applies the same shift.
            Write(raw, i + 1, plain);
            const std::string name = folder + "/" + std::to_string(i);
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, plain.data(), plain.size()) != ssize_t(plain.size()))
                std::abort();
            close(fd);
            const std::vector<uint8_t> text = Member(i, true);
            Write(packed, i + 1, text);
            // compressBound gives the worst-case size for the buffer, and compress2 replaces it
            // with the real one. The vector must be cut to that size, because DecompressRead_Peer
            // passes size() to zlib as the input length.
            uLongf bytes = compressBound(MEMBER_BYTES);
            std::vector<uint8_t> z(bytes);
            compress2(z.data(), &bytes, text.data(), MEMBER_BYTES, Z_BEST_COMPRESSION);
            z.resize(bytes);
            deflated.push_back(std::move(z));
        }
        ArchiveSetFlush(raw, 1);
        ArchiveSetFlush(packed, 1);
    }

    static void Write(HArchive archive, FileId fileId, const std::vector<uint8_t>& data) {
        HFile file = ArchiveFileOpen(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        // A fixture the disk refused would measure reads of nothing.
        if (!file || !FileWrite(file, data.data(), uint32_t(data.size())))
            std::abort();
        HandleClose(file);
    }
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so the slow setup is
// not measured.
Fixture& Shared() {
    static Fixture* s_fixture = new Fixture;
    return *s_fixture;
}

// Opens, reads and closes each member, as the peer does with its files. The data goes back through
// FileFreeData while its file is still open.
uint64_t ReadMembers(HArchive archive) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < MEMBERS; ++i) {
        HFile file = ArchiveFileOpen(archive, i + 1, 0, FILE_OPEN_READ, nullptr);
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        // Using the length and a byte from the middle (index 2048 of 4096) makes the result depend
        // on the content read.
        sum += bytes + data[bytes / 2];
        FileFreeData(file, data);
        HandleClose(file);
    }
    return sum;
}

void ReadAll_Ours(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMembers(f.raw));
    state.SetBytesProcessed(int64_t(state.iterations()) * MEMBERS * MEMBER_BYTES);
}

void ReadAll_Peer(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<uint8_t> buffer(MEMBER_BYTES);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < MEMBERS; ++i) {
            // Building the path is inside the timed loop and counts towards the peer's time.
            const std::string name = f.folder + "/" + std::to_string(i);
            const int fd = open(name.c_str(), O_RDONLY);
            sum += uint64_t(read(fd, buffer.data(), buffer.size())) + buffer[MEMBER_BYTES / 2];
            close(fd);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MEMBERS * MEMBER_BYTES);
}

void DecompressRead_Ours(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMembers(f.packed));
    // Counts plain bytes, not packed ones, so the rate compares directly with the zlib peer's.
    state.SetBytesProcessed(int64_t(state.iterations()) * MEMBERS * MEMBER_BYTES);
}

void DecompressRead_Peer(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<uint8_t> out(MEMBER_BYTES);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < MEMBERS; ++i) {
            // uncompress takes the room in the buffer here and returns the real length in it, so
            // it is set anew for each member.
            uLongf bytes = MEMBER_BYTES;
            uncompress(out.data(), &bytes, f.deflated[i].data(), uLong(f.deflated[i].size()));
            sum += bytes + out[MEMBER_BYTES / 2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MEMBERS * MEMBER_BYTES);
}

// Writes of 1,000 members of 4 KB, each committed, then the archive closed.
void WriteCommit(benchmark::State& state) {
    Fixture& f = Shared();
    uint32_t round = 0;
    for (auto _ : state) {
        // Each iteration writes to a new name and so starts from an empty archive.
        const std::string name = f.folder + "/write" + std::to_string(round++) + ".dat";
        HArchive archive =
            ArchiveOpen(Wide(name).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        // Flushing is left as the archive opens with it, unlike in the fixture. Odd members are
        // compressible and even ones noise, 500 of each; generating them is part of the measured
        // time.
        for (uint32_t i = 0; i < 1000; ++i)
            Fixture::Write(archive, i + 1, Member(i, i & 1));
        HandleClose(archive);
        unlink(name.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * MEMBER_BYTES);
}

BENCHMARK(ReadAll_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAll_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressRead_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = BenchRunWithRatios(argc, argv);
    // If no benchmark that uses the fixture has run, this call builds it, only for it to be
    // removed again below.
    Fixture& f = Shared();
    HandleClose(f.raw);
    HandleClose(f.packed);
    // The quotes keep a folder path with spaces as one argument. A failed removal makes the exit
    // code 1 whatever the benchmarks returned.
    const std::string command = "rm -rf '" + f.folder + "'";
    if (std::system(command.c_str()) != 0)
        return 1;
    return result;
}
