// Parsers and small services against their peers: Base64 against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock, CIdCache against std::unordered_set, and, with no library that reads the same
// formats, loading a multi-megabyte profile file set against one pass over its text, and opening
// and saving a 50 MB chunked container set against plain copies of the same bytes. Every pair checks that
// both give the same result first; the program ends with the time ratio of each pair (ours / peer).
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Profile.h"
#include "Base/Services/IdCache.h"
#include "Base/Services/Riff.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The generator is seeded, so the same size and seed give the same bytes in both halves of a pair.
// Each byte is the low eight bits of one 32-bit draw.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// ---- Base64 ----

constexpr size_t BASE64_BYTES = 48 * 1024;  // a multiple of 3: OpenSSL pads only at the end too

void Base64Encode_Ours(benchmark::State& state) {
    const auto bytes = RandomBytes(BASE64_BYTES, 1);
    std::vector<char> ours(Base64EncodeSize(BASE64_BYTES));
    // Four characters for each three bytes, 49152 * 4 / 3 = 65536, and one more for the
    // terminating zero that EVP_EncodeBlock writes.
    std::vector<unsigned char> peer(BASE64_BYTES * 4 / 3 + 1);
    Base64Encode(BASE64_BYTES, bytes.data(), uint32_t(ours.size()), ours.data());
    EVP_EncodeBlock(peer.data(), bytes.data(), int(BASE64_BYTES));
    // The comparison relies on both texts ending in a zero. SkipWithError ahead of the loop keeps
    // the loop from running, so a wrong encoder gets no time.
    if (std::strcmp(ours.data(), reinterpret_cast<const char*>(peer.data())) != 0)
        state.SkipWithError("Base64 text differs from OpenSSL");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Base64Encode(BASE64_BYTES, bytes.data(), uint32_t(ours.size()), ours.data()));
    // Throughput is counted in raw bytes, in the decoders too, so encoding and decoding rates can
    // be set side by side.
    state.SetBytesProcessed(int64_t(state.iterations() * BASE64_BYTES));
}
void Base64Encode_Peer(benchmark::State& state) {
    const auto bytes = RandomBytes(BASE64_BYTES, 1);
    std::vector<unsigned char> peer(BASE64_BYTES * 4 / 3 + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(EVP_EncodeBlock(peer.data(), bytes.data(), int(BASE64_BYTES)));
    state.SetBytesProcessed(int64_t(state.iterations() * BASE64_BYTES));
}

// The conversion from a char pointer stops at the first zero, so the string holds the 65536
// characters without the terminator. The decoders pass text.size() as the length, and
// EVP_DecodeBlock refuses a length that is not a multiple of 4.
std::string EncodedText() {
    const auto bytes = RandomBytes(BASE64_BYTES, 2);
    std::vector<char> text(Base64EncodeSize(BASE64_BYTES));
    Base64Encode(BASE64_BYTES, bytes.data(), uint32_t(text.size()), text.data());
    return text.data();
}

void Base64Decode_Ours(benchmark::State& state) {
    const std::string text = EncodedText();
    std::vector<uint8_t> ours(Base64DecodeSize(uint32_t(text.size())));
    std::vector<unsigned char> peer(text.size());
    const uint32_t got = Base64Decode(uint32_t(text.size()), text.data(), uint32_t(ours.size()), ours.data());
    const int peerGot =
        EVP_DecodeBlock(peer.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // EVP_DecodeBlock counts three bytes for every four characters, padding included. The input
    // length is a multiple of 3, so the text has no padding and the count must be exactly 49152.
    if (got != BASE64_BYTES || peerGot != int(BASE64_BYTES) ||
        std::memcmp(ours.data(), peer.data(), got) != 0)
        state.SkipWithError("Base64 bytes differ from OpenSSL");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Base64Decode(uint32_t(text.size()), text.data(), uint32_t(ours.size()), ours.data()));
    state.SetBytesProcessed(int64_t(state.iterations() * BASE64_BYTES));
}
void Base64Decode_Peer(benchmark::State& state) {
    const std::string text = EncodedText();
    std::vector<unsigned char> peer(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(EVP_DecodeBlock(
            peer.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size())));
    state.SetBytesProcessed(int64_t(state.iterations() * BASE64_BYTES));
}
BENCHMARK(Base64Encode_Ours);
BENCHMARK(Base64Encode_Peer);
BENCHMARK(Base64Decode_Ours);
BENCHMARK(Base64Decode_Peer);

// ---- Identifier sets: build from random ids, then look up as many present as absent ones ----

struct IdLists {
    std::vector<uint32_t> present;
    std::vector<uint32_t> absent;
};

// Fills present first, then absent, both from one stream of draws. The seen set spans both lists,
// so no id repeats within a list or appears in both, and zero is left out. For a count of 1000 the
// result is 2000 distinct ids.
IdLists Ids(size_t count) {
    std::mt19937 random(3);
    std::unordered_set<uint32_t> seen;
    IdLists lists;
    while (lists.present.size() < count || lists.absent.size() < count) {
        const uint32_t id = uint32_t(random());
        if (!id || !seen.insert(id).second)
            continue;
        (lists.present.size() < count ? lists.present : lists.absent).push_back(id);
    }
    return lists;
}

// The set is built and destroyed inside the timed loop, so the figure covers growth and release as
// well as lookups. Lookups alternate between a present and an absent id, which keeps either
// outcome from being the steady case.
void IdSet_Ours(benchmark::State& state) {
    const IdLists ids = Ids(size_t(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        CIdCache set;
        for (uint32_t id : ids.present)
            set.Insert(id);
        // Reset in each round, so that after the loop it holds the count of the last round alone
        // and can be compared with the number of present ids.
        found = 0;
        for (size_t i = 0; i < ids.present.size(); ++i)
            found += set.Contains(ids.present[i]) + set.Contains(ids.absent[i]);
        benchmark::DoNotOptimize(found);
    }
    // Each present id should count one and each absent id nothing, so the sum must equal the
    // length of one list.
    if (found != ids.present.size())
        state.SkipWithError("CIdCache lost an id");
    // Three operations per id: one insertion, one lookup that hits and one that misses.
    state.SetItemsProcessed(int64_t(state.iterations() * ids.present.size() * 3));
}
void IdSet_Peer(benchmark::State& state) {
    const IdLists ids = Ids(size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<uint32_t> set;
        for (uint32_t id : ids.present)
            set.insert(id);
        size_t found = 0;
        for (size_t i = 0; i < ids.present.size(); ++i)
            found += set.count(ids.present[i]) + set.count(ids.absent[i]);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * ids.present.size() * 3));
}
BENCHMARK(IdSet_Ours)->Arg(1000)->Arg(100000);
BENCHMARK(IdSet_Peer)->Arg(1000)->Arg(100000);

// ---- Profile parsing: about 4 MB of UTF-16 text in 2,000 sections ----

std::u16string ProfileText() {
    // The text starts with a byte order mark, as its first UTF-16 unit.
    std::u16string text = u"\uFEFF";
    std::mt19937 random(4);
    for (int section = 0; section < 2000; ++section) {
        // The letter cycles through the alphabet while the number keeps names unique: section 0 is
        // SectionA_0 and section 27 is SectionB_27. ProfileParse_Ours asks for the first of these
        // by name.
        text += u"[Section" + std::u16string(1, char16_t(u'A' + section % 26)) + u"_";
        for (char c : std::to_string(section))
            text += char16_t(c);
        text += u"]\r\n; settings of this part\r\n";
        for (int key = 0; key < 40; ++key) {
            text += u"Key";
            for (char c : std::to_string(key))
                text += char16_t(c);
            text += u" = ";
            for (char c : std::to_string(random() % 100000))
                text += char16_t(c);
            // With the number before it, each key has three values. The comma inside the quotes
            // belongs to the second value, and the blanks before the next comma are there for the
            // parser to handle.
            text += u", \"quoted, value\" , word\r\n";
        }
    }
    return text;
}

// Read from a file, as the program loads its profiles: the file is read and parsed on first use.
void ProfileParse_Ours(benchmark::State& state) {
    const std::u16string text = ProfileText();
    // A writable array, because mkstemp replaces the six X characters in place with the name it
    // chose.
    char path[] = "/tmp/bench-profile-XXXXXX";
    const int fd = mkstemp(path);
    // A UTF-16 unit takes two bytes, hence the doubled size. A short write counts as a failure
    // too, since a cut file would be timed as if it were whole.
    const bool written = fd >= 0 && write(fd, text.data(), text.size() * 2) == ssize_t(text.size() * 2);
    if (fd >= 0)
        close(fd);
    if (!written)
        state.SkipWithError("cannot write the profile file");
    // The profile functions take UTF-16 names. Widening one char at a time is enough because the
    // path is plain ASCII.
    std::u16string widePath;
    for (const char* c = path; *c; ++c)
        widePath += char16_t(*c);
    for (auto _ : state) {
        // A new profile in each round makes each round read and parse again. The value count query
        // is what sets the parse off, and its answer of 3 shows that the quoted comma did not
        // split a value.
        HProfile profile = ProfileCreate();
        ProfileAddFile(profile, widePath.c_str());
        if (ProfileGetValueCount(profile, u"SectionA_0", u"Key0") != 3)
            state.SkipWithError("the profile did not parse");
        ProfileClose(profile);
    }
    unlink(path);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size() * 2));
}
// The floor any parser of the file pays: the file read (as ours reads it, into a block of its
// own each time) and one pass over its characters.
void ProfileParse_Peer(benchmark::State& state) {
    const std::u16string text = ProfileText();
    char path[] = "/tmp/bench-profile-XXXXXX";
    const int fd = mkstemp(path);
    const bool written = fd >= 0 && write(fd, text.data(), text.size() * 2) == ssize_t(text.size() * 2);
    if (fd >= 0)
        close(fd);
    if (!written)
        state.SkipWithError("cannot write the profile file");
    for (auto _ : state) {
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        struct stat about = {};
        if (file < 0 || fstat(file, &about) != 0) {
            state.SkipWithError("cannot read the profile file");
            // The descriptor is open here when it was fstat that failed, so it has to be closed
            // before leaving the loop.
            if (file >= 0)
                close(file);
            break;
        }
        // Plain new[] leaves the units uninitialized, where a vector would first zero them and add
        // a pass that is not part of the floor. The extra unit leaves room for an odd byte: 5
        // bytes need 5 / 2 + 1 = 3 units.
        const std::unique_ptr<char16_t[]> buffer(new char16_t[size_t(about.st_size) / 2 + 1]);
        const ssize_t got = read(file, buffer.get(), size_t(about.st_size));
        close(file);
        uint32_t lines = 0;
        // Halves the byte count to get units. A failed read returns -1, and -1 / 2 is 0, so the
        // loop then does nothing.
        for (ssize_t i = 0; i < got / 2; ++i)
            lines += buffer[size_t(i)] == u'\n';
        benchmark::DoNotOptimize(lines);
    }
    unlink(path);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size() * 2));
}
BENCHMARK(ProfileParse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ProfileParse_Peer)->Unit(benchmark::kMillisecond);

// ---- Chunked containers: 50 MB in 3,200 chunks of 16 KB ----

std::vector<uint8_t> Container50Mb() {
    HRiff riff = RiffCreate(7);
    const auto bytes = RandomBytes(16 * 1024, 5);
    // The multiplier is odd, so multiplying modulo 2^32 maps different ids to different products:
    // the 3200 chunk ids are distinct and nonzero, yet not in ascending order. The payloads add up
    // to 3200 * 16384 = 52,428,800 bytes.
    for (uint32_t id = 1; id <= 3200; ++id) {
        TArray<uint8_t>* buffer = RiffChunkWriteBegin(riff, id * 0x9E3779B1u);
        buffer->Append(bytes.data(), uint32_t(bytes.size()));
        // The id must be the one given to RiffChunkWriteBegin; the chunk's bytes are appended
        // between the two calls.
        RiffChunkWriteEnd(riff, id * 0x9E3779B1u);
    }
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

void RiffOpenSave_Ours(benchmark::State& state) {
    const auto container = Container50Mb();
    TArray<uint8_t> out;
    for (auto _ : state) {
        HRiff riff = RiffOpen(0, uint32_t(container.size()), container.data());
        out.Clear();
        RiffSave(riff, &out);
        RiffClose(riff);
    }
    // The container was itself written by RiffSave, so opening and saving it again must give the
    // same bytes, with chunk order and framing included. The check looks at the last round's
    // output.
    if (out.Count() != container.size() || std::memcmp(out.Ptr(), container.data(), out.Count()) != 0)
        state.SkipWithError("the saved container differs");
    state.SetBytesProcessed(int64_t(state.iterations() * container.size()));
}
// The floor: the copy that opening makes and the copy that saving makes.
void RiffOpenSave_Peer(benchmark::State& state) {
    const auto container = Container50Mb();
    // Allocated before the loop, so the first copy is timed without the cost of getting its
    // memory.
    std::vector<uint8_t> copy(container.size());
    TArray<uint8_t> out;
    for (auto _ : state) {
        std::memcpy(copy.data(), container.data(), container.size());
        out.Clear();
        out.Append(copy.data(), uint32_t(copy.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * container.size()));
}
BENCHMARK(RiffOpenSave_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(RiffOpenSave_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
