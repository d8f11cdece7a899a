// Reading a material file's chunk by words and self-relative offsets: each offset field at X
// names X + its signed value. Every read outside the chunk answers absent (0 or -1), so data
// from files can be walked before and after its check alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class CGrChunkReader {
public:
    CGrChunkReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}

    bool Inside(int64_t at, uint64_t bytes) const { return at >= 0 && uint64_t(at) + bytes <= m_bytes; }
    uint32_t U32(int64_t at) const {
        if (!Inside(at, 4))
            return 0;
        uint32_t value;
        std::memcpy(&value, m_data + at, 4);
        return value;
    }
    // The target of the offset field at `at`, when `bytes` from there lie inside; else -1.
    int64_t Target(int64_t at, uint64_t bytes) const {
        if (!Inside(at, 4))
            return -1;
        const int64_t target = at + int32_t(U32(at));
        return Inside(target, bytes) ? target : -1;
    }
    // The record behind slot `index` of the table at `table`, `bytes` long.
    int64_t Entry(int64_t table, uint32_t index, uint64_t bytes) const {
        return Target(table + 4 * int64_t(index), bytes);
    }
    // The zero-terminated name the offset field at `at` names, or null.
    const char* Name(int64_t at) const {
        const int64_t name = Target(at, 1);
        if (name < 0 || !std::memchr(m_data + name, 0, size_t(m_bytes - uint64_t(name))))
            return nullptr;
        return reinterpret_cast<const char*>(m_data + name);
    }
    bool NameInside(int64_t at) const { return Name(at) != nullptr; }
    // count words from `at` (zeros where the chunk ends).
    std::vector<uint32_t> Words(int64_t at, uint32_t count) const {
        std::vector<uint32_t> words(count);
        if (count && Inside(at, uint64_t(count) * 4))
            std::memcpy(words.data(), m_data + at, size_t(count) * 4);
        return words;
    }

private:
    const uint8_t* m_data;
    uint64_t m_bytes;
};
