// Builds image files field by field for tests (BMP, DDS, TGA, PCX, PSD headers and data), so that
// tests can make exactly the well-formed, unusual and damaged files they need: cube maps, every
// TGA pixel order, lengths that lie.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Testing {

class CByteBuilder {
public:
    CByteBuilder& U8(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    CByteBuilder& Le16(uint32_t v) { return U8(v).U8(v >> 8); }
    CByteBuilder& Le32(uint32_t v) { return Le16(v).Le16(v >> 16); }
    CByteBuilder& Be16(uint32_t v) { return U8(v >> 8).U8(v); }
    CByteBuilder& Be32(uint32_t v) { return Be16(v >> 16).Be16(v); }
    CByteBuilder& Text(const char* s) {
        m_bytes.insert(m_bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    CByteBuilder& Bytes(const std::vector<uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    CByteBuilder& Zeros(size_t n) {
        m_bytes.resize(m_bytes.size() + n);
        return *this;
    }
    CByteBuilder& Fill(size_t n, uint8_t v) {
        m_bytes.resize(m_bytes.size() + n, v);
        return *this;
    }
    void PokeLe32(size_t at, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(v >> (8 * i));
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A DDS header of 124 bytes after the magic; fields given, all others zero.
struct DdsFields {
    uint32_t headerSize = 124;
    uint32_t flags = 0x1007;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;
    uint32_t pfFlags = 0x4;
    const char* fourCC = "DXT1";
    uint32_t bitCount = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint32_t caps2 = 0;
};

inline std::vector<uint8_t> DdsFile(const DdsFields& f, size_t dataBytes, uint8_t fill = 0x5A) {
    CByteBuilder b;
    b.Text("DDS ")
        .Le32(f.headerSize)
        .Le32(f.flags)
        .Le32(f.height)
        .Le32(f.width)
        .Le32(0)
        .Le32(0)
        .Le32(f.mipCount);
    b.Zeros(44).Le32(32).Le32(f.pfFlags);
    if (f.fourCC)
        b.Text(f.fourCC);
    else
        b.Le32(0);
    b.Le32(f.bitCount).Le32(f.masks[0]).Le32(f.masks[1]).Le32(f.masks[2]).Le32(f.masks[3]);
    b.Le32(0x1000).Le32(f.caps2).Zeros(12);
    std::vector<uint8_t> bytes = b.Get();
    bytes.resize(f.headerSize + 4);
    for (size_t i = 0; i < dataBytes; ++i)
        bytes.push_back(uint8_t(fill + i * 13));
    return bytes;
}

// A TGA header; the pixel data, colour map and footer are appended by the caller.
inline CByteBuilder TgaHeader(uint32_t type, uint32_t width, uint32_t height, uint32_t depth,
                              uint32_t descriptor, uint32_t mapLength = 0, uint32_t mapBits = 0,
                              uint32_t mapFirst = 0) {
    CByteBuilder b;
    b.U8(0).U8(mapLength ? 1 : 0).U8(type).Le16(mapFirst).Le16(mapLength).U8(mapBits);
    b.Le16(0).Le16(0).Le16(width).Le16(height).U8(depth).U8(descriptor);
    return b;
}

inline void TgaFooter(CByteBuilder* b, uint32_t extension = 0, uint32_t developer = 0) {
    b->Le32(extension).Le32(developer).Text("TRUEVISION-XFILE.").U8(0);
}

// The picture's pixels stored in the order the descriptor's bits 4 (right to left) and 5 (top to
// bottom) say; pixels are given top-down, left to right.
inline std::vector<uint8_t> TgaPixelsInOrder(const std::vector<uint8_t>& topDown, uint32_t width,
                                             uint32_t height, uint32_t pixelBytes, uint32_t descriptor) {
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t y = descriptor & 0x20 ? r : height - 1 - r;
        for (uint32_t c = 0; c < width; ++c) {
            const uint32_t x = descriptor & 0x10 ? width - 1 - c : c;
            const uint8_t* p = &topDown[(size_t(y) * width + x) * pixelBytes];
            out.insert(out.end(), p, p + pixelBytes);
        }
    }
    return out;
}

// A BMP with a 40-byte header; the caller appends palette and pixel data and then fixes the size.
inline CByteBuilder BmpHeader(uint32_t width, uint32_t height, uint32_t bpp, uint32_t compression,
                              uint32_t dataOffset, uint32_t colorsUsed = 0, uint32_t headerSize = 40) {
    CByteBuilder b;
    b.Text("BM").Le32(0).Le32(0).Le32(dataOffset).Le32(headerSize).Le32(width).Le32(height).Le16(1).Le16(bpp);
    b.Le32(compression).Le32(0).Le32(2835).Le32(2835).Le32(colorsUsed).Le32(0);
    return b;
}

// Sets the file-size field to the builder's size.
inline std::vector<uint8_t> BmpFinish(CByteBuilder b) {
    b.PokeLe32(2, uint32_t(b.Size()));
    return b.Get();
}

// A PCX header (128 bytes).
inline CByteBuilder PcxHeader(uint32_t width, uint32_t height, uint32_t planes, uint32_t paletteKind,
                              uint32_t bytesPerLine) {
    CByteBuilder b;
    b.U8(10).U8(5).U8(1).U8(8).Le16(0).Le16(0).Le16(width - 1).Le16(height - 1).Le16(72).Le16(72);
    b.Zeros(48).U8(0).U8(planes).Le16(bytesPerLine).Le16(paletteKind).Zeros(58);
    return b;
}

// A PSD file up to and including the compression field.
inline CByteBuilder PsdHeader(uint32_t channels, uint32_t width, uint32_t height, uint32_t mode,
                              uint32_t compression, const std::vector<uint8_t>& colorModeData = {}) {
    CByteBuilder b;
    b.Text("8BPS").Be16(1).Zeros(6).Be16(channels).Be32(height).Be32(width).Be16(8).Be16(mode);
    b.Be32(uint32_t(colorModeData.size())).Bytes(colorModeData).Be32(0).Be32(0).Be16(compression);
    return b;
}

// A colour-mapped TGA (top-down, 8-bit indices, 256 entries of 32 bits) whose pixel i shows entry
// i % 256; entry e is 0xFF000000 | e * 0x010101 except that entry 1 has the given alpha.
inline std::vector<uint8_t> PalettedTga(uint32_t width, uint32_t height, uint32_t entryOneAlpha) {
    CByteBuilder b = TgaHeader(1, width, height, 8, 0x20, 256, 32);
    for (uint32_t e = 0; e < 256; ++e)
        b.Le32((e == 1 ? entryOneAlpha << 24 : 0xFF000000u) | e * 0x010101u);
    for (uint32_t i = 0; i < width * height; ++i)
        b.U8(i % 256);
    return b.Get();
}

// A DXT1 DDS cube map of six faces with a full chain of levels (faces may be made non-square).
inline std::vector<uint8_t> DdsCube(uint32_t width, uint32_t height, uint32_t levels, uint8_t fill = 0x5A) {
    DdsFields f;
    f.width = width;
    f.height = height;
    f.mipCount = levels;
    f.flags = 0x1007 | 0x20000;
    f.caps2 = 0x200 | 0xFC00;
    size_t faceBytes = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t w = std::max(width >> l, 1u), h = std::max(height >> l, 1u);
        faceBytes += size_t((w + 3) / 4) * ((h + 3) / 4) * 8;
    }
    return DdsFile(f, faceBytes * 6, fill);
}

}  // namespace Testing
