/*
 * Builds a smaller copy of an ELF image in memory by keeping a prefix of the file and repacking
 * what follows it. The prefix reaches to the end of the furthest segment, so no file offset in a
 * program header has to change. Sections beyond it are taken in file order: debugging ones lose
 * their bytes, the others are appended at new aligned offsets. The new offsets are recorded in a
 * separate copy of the section header table, which is written last, with the file header pointed
 * at it.
 */
#include "tools/ProgramStrip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// Offsets in the ELF64 file header, a program header and a section header.
constexpr size_t HEADER_BYTES = 64;
constexpr size_t PH_OFFSET = 32, SH_OFFSET = 40, PH_ENTRY = 54, PH_COUNT = 56, SH_ENTRY = 58, SH_COUNT = 60,
                 SH_STRINGS = 62;
constexpr size_t PROGRAM_HEADER_BYTES = 56, P_OFFSET = 8, P_FILE_BYTES = 32;
constexpr size_t SECTION_HEADER_BYTES = 64, S_NAME = 0, S_TYPE = 4, S_OFFSET = 24, S_BYTES = 32, S_ALIGN = 48;
constexpr uint32_t SHT_NOBITS = 8;
// The file's mark, its 64-bit class and its little-endian data.
constexpr char ELF_MAGIC[] = {0x7F, 'E', 'L', 'F', 2, 1};

template <class T>
T Get(const std::string& bytes, size_t at) {
    // Copied with memcpy because a field may stand at any alignment in the string. The caller must
    // have checked that the bytes at `at` exist.
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

template <class T>
void Put(std::string* bytes, size_t at, T value) {
    std::memcpy(bytes->data() + at, &value, sizeof(T));
}

// Subtracts instead of adding, so that a huge offset or length cannot wrap round and pass: with
// size 100 and offset 90, a length of 20 fails against the 10 left.
bool Within(uint64_t offset, uint64_t bytes, size_t size) {
    return offset <= size && bytes <= size - offset;
}

}  // namespace

bool ProgramStripDebug(const std::string& program, std::string* stripped, std::string* error) {
    const size_t size = program.size();
    // The size test comes first, as the mark and the header fields below are read without further
    // checks.
    if (size < HEADER_BYTES || std::memcmp(program.data(), ELF_MAGIC, sizeof(ELF_MAGIC)) != 0) {
        *error = "not a 64-bit little-endian ELF file";
        return false;
    }
    const uint64_t phOffset = Get<uint64_t>(program, PH_OFFSET), shOffset = Get<uint64_t>(program, SH_OFFSET);
    const uint16_t phEntry = Get<uint16_t>(program, PH_ENTRY), phCount = Get<uint16_t>(program, PH_COUNT);
    const uint16_t shEntry = Get<uint16_t>(program, SH_ENTRY), shCount = Get<uint16_t>(program, SH_COUNT);
    const uint16_t shStrings = Get<uint16_t>(program, SH_STRINGS);
    // The entry size of program headers matters only when there are some. Counts and entry sizes
    // are 16-bit, so their 64-bit products cannot overflow.
    if ((phCount && phEntry != PROGRAM_HEADER_BYTES) || shEntry != SECTION_HEADER_BYTES || !shCount ||
        shStrings >= shCount || !Within(phOffset, uint64_t(phCount) * phEntry, size) ||
        !Within(shOffset, uint64_t(shCount) * shEntry, size)) {
        *error = "the ELF file's header tables lie outside it";
        return false;
    }
    // Everything up to the end of the last loaded byte (and of the headers) stays where it is.
    uint64_t keep = std::max<uint64_t>(HEADER_BYTES, phOffset + uint64_t(phCount) * phEntry);
    for (uint16_t i = 0; i < phCount; ++i) {
        const size_t at = phOffset + size_t(i) * phEntry;
        const uint64_t offset = Get<uint64_t>(program, at + P_OFFSET),
                       bytes = Get<uint64_t>(program, at + P_FILE_BYTES);
        if (!Within(offset, bytes, size)) {
            *error = "an ELF segment lies outside the file";
            return false;
        }
        keep = std::max(keep, offset + bytes);
    }
    // Edits go into this copy, while section contents are still read from `program` at their old
    // offsets.
    std::string headers = program.substr(shOffset, size_t(shCount) * shEntry);
    const auto section = [&](uint16_t i) { return size_t(i) * shEntry; };
    const size_t namesAt = section(shStrings);
    // Taken before the loop below, which may give the names section a new offset in `headers`.
    const uint64_t namesOffset = Get<uint64_t>(headers, namesAt + S_OFFSET);
    const uint64_t namesBytes = Get<uint64_t>(headers, namesAt + S_BYTES);
    if (!Within(namesOffset, namesBytes, size)) {
        *error = "the ELF section names lie outside the file";
        return false;
    }
    const auto isDebug = [&](uint16_t i) {
        const uint32_t name = Get<uint32_t>(headers, section(i) + S_NAME);
        if (name >= namesBytes)
            return false;
        const char* text = program.data() + namesOffset + name;
        // The length is bounded by the end of the name table, so a last name without a terminating
        // zero is not read past it.
        const std::string_view named(text, strnlen(text, size_t(namesBytes - name)));
        return named.starts_with(".debug") || named.starts_with(".zdebug");
    };
    // The sections past the kept part, in file order, move up one after another.
    std::vector<uint16_t> order(shCount);
    std::iota(order.begin(), order.end(), uint16_t(0));
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
        return Get<uint64_t>(headers, section(a) + S_OFFSET) < Get<uint64_t>(headers, section(b) + S_OFFSET);
    });
    std::string out = program.substr(0, size_t(keep));
    for (const uint16_t i : order) {
        const size_t at = section(i);
        const uint64_t offset = Get<uint64_t>(headers, at + S_OFFSET),
                       bytes = Get<uint64_t>(headers, at + S_BYTES);
        // A NOBITS section occupies no file bytes, so its offset is not checked and its header
        // stays as it is.
        if (Get<uint32_t>(headers, at + S_TYPE) == SHT_NOBITS || !bytes)
            continue;
        if (!Within(offset, bytes, size)) {
            *error = "an ELF section lies outside the file";
            return false;
        }
        // A section wholly inside the prefix was already copied with it. One crossing the boundary
        // can be neither left in place nor moved whole, so the file is refused.
        if (offset < keep) {
            if (offset + bytes > keep) {
                *error = "an ELF section straddles the end of the loaded segments";
                return false;
            }
            continue;
        }
        if (isDebug(i)) {
            // The header entry stays, emptied, because symbols and other headers refer to sections
            // by index.
            Put<uint32_t>(&headers, at + S_TYPE, SHT_NOBITS);
            Put<uint64_t>(&headers, at + S_OFFSET, out.size());
            Put<uint64_t>(&headers, at + S_BYTES, 0);
            continue;
        }
        // An alignment of 0 means no constraint, and taking it as 1 avoids dividing by zero. With
        // 1001 bytes written and an alignment of 16, the section starts at 1008.
        const uint64_t align = std::max<uint64_t>(1, Get<uint64_t>(headers, at + S_ALIGN));
        out.resize(size_t((out.size() + align - 1) / align * align), '\0');
        Put<uint64_t>(&headers, at + S_OFFSET, out.size());
        out.append(program, size_t(offset), size_t(bytes));
    }
    out.resize((out.size() + 7) / 8 * 8, '\0');
    // Has to precede the append, while the size of `out` is still the table's starting offset.
    Put<uint64_t>(&out, SH_OFFSET, out.size());
    out += headers;
    *stripped = std::move(out);
    return true;
}
