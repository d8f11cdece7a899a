// Internal to the image-file readers and writers: bounded field reads over untrusted bytes, the
// dimension check every probe makes, and the appending output that every writer uses.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <cstring>

namespace ImgFile {

// Fields of a file in memory. Every read past the end yields zero, so a probe can read a header
// field before it knows the file is long enough, and a damaged stream decodes as zeros.
struct CBytes {
    const uint8_t* data;
    uint64_t bytes;

    CBytes(const void* p, uint64_t n) : data(static_cast<const uint8_t*>(p)), bytes(n) {}

    bool Has(uint64_t offset, uint64_t count) const { return offset <= bytes && count <= bytes - offset; }
    uint32_t U8(uint64_t offset) const { return offset < bytes ? data[offset] : 0; }
    uint32_t Le16(uint64_t offset) const { return U8(offset) | U8(offset + 1) << 8; }
    uint32_t Le32(uint64_t offset) const { return Le16(offset) | Le16(offset + 2) << 16; }
    uint32_t Be16(uint64_t offset) const { return U8(offset) << 8 | U8(offset + 1); }
    uint32_t Be32(uint64_t offset) const { return Be16(offset) << 16 | Be16(offset + 2); }
};

// Image memory holds dimensions of 1 to IMG_MAX_DIM; every probe refuses others before it works
// out any size from them.
inline bool DimsAllowed(uint64_t width, uint64_t height) {
    return width && height && width <= IMG_MAX_DIM && height <= IMG_MAX_DIM;
}

// Readers parse the file again and take it only as the probe described it: a caller that hands a
// reader other bytes or other answers gets false and a log line, never a read past the data.
inline bool MatchesProbe(bool parsed, uint32_t parsedFormat, Coord2u parsedDims, uint32_t format,
                         Coord2u dims, const char* reader) {
    if (parsed && parsedFormat == format && parsedDims.x == dims.x && parsedDims.y == dims.y)
        return true;
    LogMsg(LOG_ERROR, "%s: not the file the probe accepted", reader);
    return false;
}

// A file being appended to the caller's array. Writers reserve their largest size up front and
// cut the array to what they wrote; a writer that gives up restores the array's old count.
class COut {
public:
    // False (array untouched) when the file could not fit a 32-bit array.
    bool Begin(TArray<uint8_t>* out, uint64_t maxBytes) {
        m_out = out;
        m_start = out->Count();
        if (maxBytes > uint64_t(UINT32_MAX) - m_start)
            return false;
        out->SetCount(uint32_t(m_start + maxBytes));
        m_max = maxBytes;
        m_pos = 0;
        return true;
    }
    uint8_t* At(uint64_t offset) { return m_out->Ptr() + m_start + offset; }
    uint64_t Pos() const { return m_pos; }
    uint64_t Room() const { return m_max - m_pos; }
    void Seek(uint64_t pos) {
        ASSERT(pos <= m_max);
        m_pos = pos;
    }
    void Put8(uint32_t v) {
        ASSERT(m_pos < m_max);
        *At(m_pos++) = uint8_t(v);
    }
    void PutLe16(uint32_t v) {
        Put8(v);
        Put8(v >> 8);
    }
    void PutLe32(uint32_t v) {
        PutLe16(v);
        PutLe16(v >> 16);
    }
    void PutBe16(uint32_t v) {
        Put8(v >> 8);
        Put8(v);
    }
    void PutBe32(uint32_t v) {
        PutBe16(v >> 16);
        PutBe16(v);
    }
    void PutBytes(const void* p, uint64_t n) {
        ASSERT(n <= Room());
        if (n)
            std::memcpy(At(m_pos), p, size_t(n));
        m_pos += n;
    }
    void PutZeros(uint64_t n) {
        ASSERT(n <= Room());
        if (n)
            std::memset(At(m_pos), 0, size_t(n));
        m_pos += n;
    }
    void PokeLe32(uint64_t offset, uint32_t v) { ImgWriteLe32(At(offset), v); }
    // Keeps what was written; returns true.
    bool Finish() {
        m_out->SetCount(uint32_t(m_start + m_pos));
        return true;
    }
    // Drops everything this file added; returns false.
    bool Abandon() {
        m_out->SetCount(uint32_t(m_start));
        return false;
    }

private:
    TArray<uint8_t>* m_out = nullptr;
    uint64_t m_start = 0;
    uint64_t m_max = 0;
    uint64_t m_pos = 0;
};

// Bytes per pixel of an uncompressed format.
inline uint32_t PixelBytes(uint32_t format) {
    return ImgFmtGetBits(format) / 8;
}

inline Coord2u LevelDims(Coord2u dims, uint32_t level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

}  // namespace ImgFile
