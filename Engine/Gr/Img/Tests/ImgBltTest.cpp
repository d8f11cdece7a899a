// Format conversion: the registry against the table of conversions the image library offers, the
// kernel choice over every pair of formats, fixed results, and properties over random images.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The format in the middle of every conversion that takes two passes.
constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;

// The conversions with a kernel of their own, written out independently of the kernel tables.
struct Row {
    uint32_t dest;
    uint32_t source;
    // Each entry is a whole combination of flags with a kernel of its own, not a single bit. The
    // value 3, for instance, is blending together with keeping the destination's alpha.
    std::vector<uint32_t> flags;
};
// A second statement of what the registry should hold, built once on first use. A kernel that is
// added or removed must be changed here too, and the totals in
// RegistryHoldsEachFamilysConversionsOnce with it.
const std::vector<Row>& ListedConversions() {
    static const std::vector<Row> rows = [] {
        // Short names that exist only inside this lambda, so that a row of the table fits on one
        // line.
        enum : uint32_t {
            X = GR_FORMAT_XRGB_8888,
            A4 = GR_FORMAT_ARGB_4444,
            A1 = GR_FORMAT_ARGB_1555,
            R888 = GR_FORMAT_RGB_888,
            R565 = GR_FORMAT_RGB_565,
            R555 = GR_FORMAT_RGB_555,
            F = GR_FORMAT_R_32F,
            AL88 = GR_FORMAT_AL_88,
            AL44 = GR_FORMAT_AL_44,
            AL8 = GR_FORMAT_AL_8,
            L8 = GR_FORMAT_L_8,
            A8 = GR_FORMAT_A_8,
            P8 = GR_FORMAT_P_8,
            VU = GR_FORMAT_VU_88,
            D1 = GR_FORMAT_DXT1,
            D2 = GR_FORMAT_DXT2,
            D3 = GR_FORMAT_DXT3,
            D4 = GR_FORMAT_DXT4,
            D5 = GR_FORMAT_DXT5,
            DA = GR_FORMAT_DXTA,
            DL = GR_FORMAT_DXTL,
            DN = GR_FORMAT_DXTN,
            ABGR = GR_FORMAT_ABGR_8888,
            BGR = GR_FORMAT_BGR_888,
            UV = GR_FORMAT_UV_88
        };
        std::vector<Row> r = {
            {ARGB, ARGB, {0, 1}},
            {X, ARGB, {0, 1}},
            {X, X, {0, 1}},
            {A4, ARGB, {0, 1}},
            {A4, A4, {0, 1}},
            {A1, ARGB, {0, 1}},
            {A1, A1, {0, 1}},
            {A1, D1, {0}},
            {R888, ARGB, {0, 1}},
            {R888, R888, {0, 1}},
            {R888, P8, {0}},
            {R565, ARGB, {0, 1}},
            {R565, R565, {0, 1}},
            {R565, L8, {0}},
            {R565, D1, {0}},
            {R565, DL, {0}},
            {R555, ARGB, {0, 1}},
            {R555, R555, {0, 1}},
            {F, F, {0}},
            {AL88, ARGB, {0, 1}},
            {AL88, AL88, {0, 1}},
            {AL44, ARGB, {0, 1}},
            {AL44, AL44, {0, 1}},
            {AL8, ARGB, {0, 1}},
            {AL8, AL8, {0, 1}},
            {L8, ARGB, {0, 1}},
            {L8, L8, {0, 1}},
            {L8, D1, {0}},
            {A8, ARGB, {0, 1}},
            {A8, A8, {0, 1}},
            {A8, D1, {0}},
            {P8, ARGB, {0, 1}},
            {P8, P8, {0, 1}},
            {VU, ARGB, {0}},
            {VU, VU, {0, 1}},
            {D1, ARGB, {0, 1, 2, 3, 4}},
            {D1, D1, {0, 1, 3, 4}},
            {D1, D2, {1}},
            {D1, D3, {0, 1}},
            {D1, D5, {3}},
            {D1, DL, {0}},
            {D2, ARGB, {0, 1, 3}},
            {D2, D2, {0, 1, 3}},
            {D3, ARGB, {0, 1, 3, 4}},
            {D3, D1, {0}},
            {D3, D2, {1, 3}},
            {D3, D3, {0, 1, 3, 4}},
            {D3, D5, {0}},
            {D3, DA, {4}},
            {D4, ARGB, {0, 1, 3}},
            {D4, D4, {0, 1, 3}},
            {D5, ARGB, {0, 1, 3, 4}},
            {D5, A4, {0, 1}},
            {D5, D1, {0}},
            {D5, D5, {0, 1, 3, 4, 5}},
            {D5, DA, {0, 4}},
            {DA, ARGB, {0, 1, 3}},
            {DA, DA, {0, 1}},
            {DL, ARGB, {0, 1, 3}},
            {DL, DL, {0, 1}},
            {DN, ARGB, {0}},
            {DN, DN, {0}},
            {UV, VU, {0}},
        };
        // The first halves of all two-pass routes: plain conversion into ARGB 8888. BGR 888 and UV
        // 88 are absent here and as sources in the table, so those two can be written but not
        // read.
        for (uint32_t s :
             {(uint32_t)X,  (uint32_t)A4,   (uint32_t)A1,   (uint32_t)R888, (uint32_t)R565, (uint32_t)R555,
              (uint32_t)F,  (uint32_t)AL88, (uint32_t)AL44, (uint32_t)AL8,  (uint32_t)L8,   (uint32_t)A8,
              (uint32_t)P8, (uint32_t)VU,   (uint32_t)D1,   (uint32_t)D2,   (uint32_t)D3,   (uint32_t)D4,
              (uint32_t)D5, (uint32_t)DA,   (uint32_t)DL,   (uint32_t)DN,   (uint32_t)ABGR})
            r.push_back({ARGB, s, {0}});
        // The casts give the list one element type. ARGB is a uint32_t and the others are
        // enumerators, and a loop over a mixed list would not compile.
        for (uint32_t s :
             {(uint32_t)ARGB, (uint32_t)A4, (uint32_t)P8, (uint32_t)D1, (uint32_t)D2, (uint32_t)D3,
              (uint32_t)D4, (uint32_t)D5, (uint32_t)DA, (uint32_t)DL, (uint32_t)DN})
            r.push_back({ABGR, s, {0}});
        for (uint32_t s : {(uint32_t)ARGB, (uint32_t)R888, (uint32_t)D1, (uint32_t)D2})
            r.push_back({BGR, s, {0}});
        for (uint32_t s :
             {(uint32_t)A8, (uint32_t)D2, (uint32_t)D3, (uint32_t)D4, (uint32_t)D5, (uint32_t)DA})
            r.push_back({A4, s, {0}});
        return r;
    }();
    return rows;
}

// The flags must match exactly. DXT1 from DXT5 is listed with 3 alone, so asking for it with 0
// gives false.
bool Listed(uint32_t dest, uint32_t source, uint32_t flags) {
    for (const Row& row : ListedConversions())
        if (row.dest == dest && row.source == source)
            for (uint32_t f : row.flags)
                if (f == flags)
                    return true;
    return false;
}

// Decides in AreaOf whether rows are counted in blocks, and in
// DirectKernelsMatchTheRouteThroughArgb which destinations are passed over.
bool IsDxt(uint32_t format) {
    return (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) != 0;
}

// Where a level of a format lies in a buffer: rows of pixels, or rows of blocks.
struct Area {
    // The bytes that belong to the pixels or blocks of one row, without any padding after them.
    uint32_t rowBytes;
    uint32_t rows;
};
// The default pitch of a single level is also its tight row size. A 13 x 7 level in DXT1 has rows
// of four blocks, 32 bytes, and (7 + 3) / 4 = 2 of them.
Area AreaOf(uint32_t format, Coord2u dims) {
    uint32_t pitch;
    ImgCalcPitches(format, dims.x, 1, &pitch);
    return {pitch, IsDxt(format) ? (dims.y + 3) / 4 : dims.y};
}

// A destination with random bytes around, between and under its rows.
constexpr uint32_t GUARD = 32;
// Padding after each row, which makes the pitch differ from the default. A kernel that ignored the
// pitch it is given would write into it.
constexpr uint32_t GAP = 12;
// Convert into Level() with pitch, then ask Trespass() whether anything but the rows was changed.
struct Canvas {
    Area area;
    uint32_t pitch;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> before;
    // Points into the vector, so bytes must not be resized while a conversion still uses the
    // pointer.
    uint8_t* Level() { return bytes.data() + GUARD; }

    Canvas(uint32_t format, Coord2u dims, std::mt19937& random) {
        area = AreaOf(format, dims);
        pitch = area.rowBytes + GAP;
        // The last row has no gap after it; the rear guard follows at once. For 5 x 3 pixels in
        // ARGB 8888 the row is 20 bytes and the pitch 32, which gives 64 + 2 * 32 + 20 = 148
        // bytes.
        bytes.resize(2 * GUARD + uint64_t(area.rows - 1) * pitch + area.rowBytes);
        // Random bytes show a stray write of almost any value, where a constant fill would hide a
        // write of that same constant.
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        before = bytes;
    }
    // The first byte outside the area that changed, or -1.
    int64_t Trespass() const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == before[i])
                continue;
            // Counted from the first byte of the level, so the front guard has negative offsets.
            const int64_t offset = int64_t(i) - GUARD;
            // With a row of 20 bytes and a pitch of 32, offset 21 is in the gap of row 0, and
            // offset 84 is row 2, column 20, the first byte of the rear guard. The test for
            // negative offsets is needed by itself: -1 / 32 is 0 and -1 % 32 is -1, which would
            // pass for row 0.
            if (offset < 0 || offset / pitch >= area.rows || offset % pitch >= area.rowBytes)
                return int64_t(i);
        }
        return -1;
    }
};

// A source level of exactly its size, so that any read past it shows under AddressSanitizer.
std::vector<uint8_t> RandomLevel(uint32_t format, Coord2u dims, uint32_t pitch, std::mt19937& random) {
    const Area area = AreaOf(format, dims);
    // No gap after the last row, so even reading its padding leaves the allocation. For 13 x 7 in
    // DXT5 with a pitch of 76 this is 76 + 64 = 140 bytes.
    std::vector<uint8_t> level(uint64_t(area.rows - 1) * pitch + area.rowBytes);
    for (uint8_t& b : level)
        b = uint8_t(random());
    return level;
}

// Entries fully opaque or fully transparent: blending palette colours then has one answer.
std::vector<uint32_t> RandomPalette(std::mt19937& random) {
    std::vector<uint32_t> palette(256);
    // The colour comes from one draw and the lowest bit of another decides between alpha 255 and
    // 0.
    for (uint32_t& p : palette)
        p = (random() & 0xFFFFFF) | (random() & 1 ? 0xFF000000 : 0);
    return palette;
}

// A single pixel, half a block each way, and two sizes with partly filled edge blocks. 13 x 7
// takes 4 x 2 blocks, of which the last column has one pixel and the last row three.
const Coord2u s_dims[] = {{1, 1}, {2, 2}, {5, 3}, {13, 7}};

}  // namespace

TEST(ImgBlt, RegistryHoldsEachFamilysConversionsOnce) {
    // Compared by position, so the order must be that of g_imgBltFamilies, and a new family needs
    // an entry here.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"uncompressed", 57}, {"DXT decoding", 28},    {"DXT encoding", 13},
        {"blending", 21},     {"DXT transcoding", 21}, {"DXT blending", 31},
    };
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
    uint32_t total = 0;
    for (uint32_t f = 0; f < IMG_BLT_FAMILIES; ++f) {
        const ImgBltFamily* family = g_imgBltFamilies[f];
        EXPECT_EQ(family->name, expected[f].first);
        EXPECT_EQ(family->count, expected[f].second) << family->name;
        for (uint32_t i = 0; i < family->count; ++i) {
            const ImgBltKernel& k = family->kernels[i];
            // The insertion reports false when the same destination, source and flags were already
            // met, in this family or an earlier one.
            EXPECT_TRUE(keys.insert({k.destFormat, k.sourceFormat, k.bltFlags}).second)
                << "registered twice: " << k.destFormat << " <- " << k.sourceFormat << ", " << k.bltFlags;
            EXPECT_TRUE(Listed(k.destFormat, k.sourceFormat, k.bltFlags))
                << "not a listed conversion: " << k.destFormat << " <- " << k.sourceFormat << ", "
                << k.bltFlags;
            // Compares addresses, not contents: the lookup must lead to this very entry.
            EXPECT_EQ(ImgBltFind(k.destFormat, k.sourceFormat, k.bltFlags), &k);
            total++;
        }
    }
    EXPECT_EQ(total, 171u);
    uint32_t listed = 0;
    for (const Row& row : ListedConversions())
        listed += uint32_t(row.flags.size());
    // This closes the proof. The registry holds 171 different keys, each of them listed, and the
    // list has 171 entries, so neither side has a conversion that the other lacks.
    EXPECT_EQ(listed, 171u);
    // 13 << 3 is 104, with 15 it becomes 111, shifted again 888, and the flags make it 893. The
    // source number overlaps the destination's bits, as source 7 would also give 111, so different
    // conversions can share a hash value.
    EXPECT_EQ(ImgBltHash(GR_FORMAT_DXT1, GR_FORMAT_P_8, 5), ((13u << 3 | 15u) << 3) | 5u);
}

// Every pair of formats under every flag combination: one pass for a listed conversion, two
// where both halves of the route through ARGB 8888 exist, else the choice fails. Each conversion
// that runs does so at several sizes into a canvas with random bytes around and between its rows.
TEST(ImgBlt, ChoiceAndConversionOverEveryPairOfFormats) {
    std::mt19937 random(35);
    const std::vector<uint32_t> sourcePalette = RandomPalette(random), destPalette = RandomPalette(random);
    uint32_t ran = 0;
    for (uint32_t dest = 0; dest < GR_FORMATS; ++dest) {
        for (uint32_t source = 0; source < GR_FORMATS; ++source) {
            // The values 6 and 7 are left out because they set both preserve flags at once, a
            // combination that ImgBlt rejects.
            for (uint32_t flags = 0; flags <= 5; ++flags) {
                SCOPED_TRACE(testing::Message()
                             << "dest " << dest << " source " << source << " flags " << flags);
                // The test's palettes differ, so P 8 into P 8 without blending takes the route.
                const bool twoPalettes =
                    dest == GR_FORMAT_P_8 && source == GR_FORMAT_P_8 && !(flags & GR_BLT_BLEND);
                // The direct kernel goes first. On the route the first pass is always plain and
                // only the second, which writes the real destination, gets the flags. Blending
                // XRGB 8888 into ARGB 8888 is such a case: it has no kernel of its own, but a
                // plain decode and an ARGB blend exist.
                uint32_t expected = 0;
                if (Listed(dest, source, flags) && !twoPalettes)
                    expected = 1;
                else if (Listed(ARGB, source, 0) && Listed(dest, ARGB, flags))
                    expected = 2;
                EXPECT_EQ(ImgBltCanConvert(dest, source, flags, !twoPalettes), expected);

                // With 0 levels the null pointers are never looked at, so the choice of kernels
                // can be checked without any pixels.
                uint8_t* none[1] = {nullptr};
                // A value that no choice can give, so a count that was never written does not pass
                // by chance.
                uint32_t passCount = 99;
                if (!expected) {
                    // The asserted expression tells which half is missing: if the source can be
                    // decoded to ARGB 8888 it is the second pass, otherwise the first.
                    EXPECT_ASSERT(
                        ImgConvert(none, destPalette.data(), dest, nullptr, none, sourcePalette.data(),
                                   source, nullptr, {4, 4}, 0, flags, &passCount),
                        Listed(ARGB, source, 0) ? "*passTwo" : "*passOne");
                    continue;
                }
                ImgConvert(none, destPalette.data(), dest, nullptr, none, sourcePalette.data(), source,
                           nullptr, {4, 4}, 0, flags, &passCount);
                EXPECT_EQ(passCount, expected);

                for (const Coord2u& dims : s_dims) {
                    Canvas canvas(dest, dims, random);
                    // The source rows are padded as well, so both pitches differ from their
                    // defaults.
                    const uint32_t sourcePitch = AreaOf(source, dims).rowBytes + GAP;
                    std::vector<uint8_t> level = RandomLevel(source, dims, sourcePitch, random);
                    uint8_t* destBits[1] = {canvas.Level()};
                    const uint8_t* sourceBits[1] = {level.data()};
                    // Both palettes are passed for every pair, also where neither format uses one.
                    ImgConvert(destBits, destPalette.data(), dest, &canvas.pitch, sourceBits,
                               sourcePalette.data(), source, &sourcePitch, dims, 1, flags, &passCount);
                    EXPECT_EQ(canvas.Trespass(), -1) << dims.x << " x " << dims.y;
                    ran++;
                }
            }
        }
    }
    // The 171 listed conversions at four sizes make 684 runs. More than that shows that routes of
    // two passes were run too.
    EXPECT_GT(ran, 4 * 171u);
}

// Passing one pointer for both palettes marks them as shared. The indices must then arrive
// unchanged, whereas a detour through colours could return a different index with the same colour.
TEST(ImgBlt, SharedPaletteCopiesIndicesInOnePass) {
    std::mt19937 random(7);
    const std::vector<uint32_t> palette = RandomPalette(random);
    const uint8_t source[3] = {200, 7, 0};
    uint8_t dest[3] = {};
    const uint8_t* sourceBits[1] = {source};
    uint8_t* destBits[1] = {dest};
    uint32_t passCount = 0;
    ImgConvert(destBits, palette.data(), GR_FORMAT_P_8, nullptr, sourceBits, palette.data(), GR_FORMAT_P_8,
               nullptr, {3, 1}, 1, 0, &passCount);
    EXPECT_EQ(passCount, 1u);
    EXPECT_EQ(std::memcmp(dest, source, 3), 0);
    // Formats without palettes always count as sharing one.
    EXPECT_EQ(ImgBltCanConvert(GR_FORMAT_L_8, GR_FORMAT_L_8, 0, true), 1u);
}

// A direct kernel into an uncompressed format gives exactly what the two passes through ARGB 8888
// give. XRGB 8888 and P 8 from their own format keep the top byte and the indices that the route
// rewrites (and RGB 555 its unused top bit), and DXTN read into ABGR 8888 keeps its X value as
// alpha; those have their own goldens.
TEST(ImgBlt, DirectKernelsMatchTheRouteThroughArgb) {
    std::mt19937 random(1234);
    const std::vector<uint32_t> sourcePalette = RandomPalette(random), destPalette = RandomPalette(random);
    // The kernels are called directly here, without ImgConvert, so the test has to supply the
    // inverse palette for P 8 destinations and free it at the end.
    uint8_t* inverse = ImgPalCreateInverse(destPalette.data());
    uint32_t compared = 0;
    for (const ImgBltFamily* family : g_imgBltFamilies) {
        for (uint32_t i = 0; i < family->count; ++i) {
            const ImgBltKernel& k = family->kernels[i];
            // DXT destinations are not compared, and a kernel that reads or writes ARGB 8888 is
            // itself one half of a route, so there is nothing to hold it against.
            if (IsDxt(k.destFormat) || k.sourceFormat == ARGB || k.destFormat == ARGB)
                continue;
            if ((k.destFormat == k.sourceFormat &&
                 (k.destFormat == GR_FORMAT_XRGB_8888 || k.destFormat == GR_FORMAT_RGB_555 ||
                  (k.destFormat == GR_FORMAT_P_8 && !k.bltFlags))) ||
                (k.destFormat == GR_FORMAT_ABGR_8888 && k.sourceFormat == GR_FORMAT_DXTN))
                continue;
            const ImgBltKernel* one = ImgBltFind(ARGB, k.sourceFormat, 0);
            const ImgBltKernel* two = ImgBltFind(k.destFormat, ARGB, k.bltFlags);
            // Without both halves there is no route to compare with.
            if (!one || !two)
                continue;
            SCOPED_TRACE(testing::Message()
                         << k.destFormat << " <- " << k.sourceFormat << ", " << k.bltFlags);
            const bool paletted = k.destFormat == GR_FORMAT_P_8;
            for (const Coord2u& dims : s_dims) {
                const Area area = AreaOf(k.destFormat, dims);
                const uint32_t sourcePitch = AreaOf(k.sourceFormat, dims).rowBytes;
                std::vector<uint8_t> source = RandomLevel(k.sourceFormat, dims, sourcePitch, random);
                std::vector<uint8_t> direct(uint64_t(area.rowBytes) * area.rows);
                // Kernels that blend read the destination, so it must hold defined and varied
                // bytes before the call.
                for (uint8_t& b : direct)
                    b = uint8_t(random());
                // Taken before the first kernel runs, so that both ways blend over the same bytes.
                std::vector<uint8_t> routed = direct;
                std::vector<uint32_t> buffer(uint64_t(dims.x) * dims.y);
                k.blt(direct.data(), paletted ? destPalette.data() : nullptr, paletted ? inverse : nullptr,
                      area.rowBytes, source.data(), sourcePalette.data(), sourcePitch, &dims);
                // The first half decodes into tightly packed ARGB pixels, four bytes each, which
                // need no palette.
                one->blt(reinterpret_cast<uint8_t*>(buffer.data()), nullptr, nullptr, dims.x * 4,
                         source.data(), sourcePalette.data(), sourcePitch, &dims);
                // The second half carries the flags of the direct kernel and the same destination
                // palette and inverse, so rounding to palette entries is the same on both ways.
                two->blt(routed.data(), paletted ? destPalette.data() : nullptr, paletted ? inverse : nullptr,
                         area.rowBytes, reinterpret_cast<uint8_t*>(buffer.data()), nullptr, dims.x * 4,
                         &dims);
                EXPECT_EQ(direct, routed) << dims.x << " x " << dims.y;
            }
            compared++;
        }
    }
    ImgPalFreeInverse(inverse);
    // Guards against the skips above quietly emptying the test.
    EXPECT_GT(compared, 40u);
}

namespace {

struct Golden {
    const char* what;
    uint32_t dest;
    uint32_t source;
    uint32_t flags;
    // One whole pixel, or one whole block for DXT formats even though the image is 1 x 1.
    std::vector<uint8_t> sourceBytes;
    std::vector<uint8_t> destBefore;  // empty: zeros
    // Its size also sets the size of the destination buffer.
    std::vector<uint8_t> expected;
};

// Lowest byte first, the order in which pixels lie in memory: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Le16(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
// Copies the bit pattern of the float, so a NaN or a negative number reaches the kernel unchanged.
std::vector<uint8_t> Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Le32(bits);
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Two 5-6-5 colours, then two bits per texel with texel 0 in the lowest bits. The order of the
// colours picks the mode: c0 > c1 gives four opaque colours, otherwise there are three and index 3
// is transparent in DXT1.
std::vector<uint8_t> Dxt1Block(uint32_t c0, uint32_t c1, uint32_t indices) {
    return Cat({Le16(c0), Le16(c1), Le32(indices)});
}

}  // namespace

// Fixed results of single pixels and blocks, each through ImgConvert with one 1 x 1 level.
TEST(ImgBlt, Goldens) {
    const float nan = std::nanf("");
    // All indices are 0, so each texel is exactly c0, pure red. The second colour only keeps the
    // block in its four-colour mode.
    const std::vector<uint8_t> dxt1Red = Dxt1Block(0xF800, 0x001F, 0);
    // Blending uses sixteen levels: alpha 0x80 is level 8 of 15, so red over blue gives 255 * 8 /
    // 15 = 0x88 red and 255 * 7 / 15 = 0x77 blue. The DXT1 block made from a clear DXT3 has two
    // equal colours, which selects the mode with a transparent index 3. White for a DXTA source is
    // written as 0xFFFF and 0xFFFE, so that the first colour stays the larger one.
    const Golden goldens[] = {
        {"1555 alpha clear", ARGB, GR_FORMAT_ARGB_1555, 0, Le16(0x7FFF), {}, Le32(0x00FFFFFF)},
        {"1555 alpha set", ARGB, GR_FORMAT_ARGB_1555, 0, Le16(0x8000), {}, Le32(0xFF000000)},
        {"AL 88 of red at half alpha", GR_FORMAT_AL_88, ARGB, 0, Le32(0x80FF0000), {}, Le16(0x8038)},
        {"AL 88 of white", GR_FORMAT_AL_88, ARGB, 0, Le32(0xFFFFFFFF), {}, Le16(0xFFFF)},
        {"VU 88 zero", ARGB, GR_FORMAT_VU_88, 0, {0, 0}, {}, Le32(0xFF8080FF)},
        {"R 32F half", ARGB, GR_FORMAT_R_32F, 0, Float(0.5f), {}, Le32(0xFF7F7F7F)},
        {"R 32F one", ARGB, GR_FORMAT_R_32F, 0, Float(1.0f), {}, Le32(0xFFFFFFFF)},
        {"R 32F below 0 clamps", ARGB, GR_FORMAT_R_32F, 0, Float(-0.25f), {}, Le32(0xFF000000)},
        {"R 32F above 1 clamps", ARGB, GR_FORMAT_R_32F, 0, Float(2.0f), {}, Le32(0xFFFFFFFF)},
        {"R 32F NaN is 0", ARGB, GR_FORMAT_R_32F, 0, Float(nan), {}, Le32(0xFF000000)},
        {"XRGB keeps the alpha byte", GR_FORMAT_XRGB_8888, ARGB, 0, Le32(0x12345678), {}, Le32(0x12345678)},
        {"ARGB from XRGB is opaque", ARGB, GR_FORMAT_XRGB_8888, 0, Le32(0x12345678), {}, Le32(0xFF345678)},
        {"blend at f 8", ARGB, ARGB, 1, Le32(0x80FF0000), Le32(0xFF0000FF), Le32(0xFF880077)},
        {"XRGB blend takes the source alpha", GR_FORMAT_XRGB_8888, ARGB, 1, Le32(0x80FF0000),
         Le32(0xFF0000FF), Le32(0x80880077)},
        {"1555 blend with clear source bit", GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, 1, Le16(0x7C00),
         Le16(0x03E0), Le16(0x03E0)},
        {"A 8 over darker", GR_FORMAT_A_8, GR_FORMAT_A_8, 1, {0x40}, {0x80}, {0x80}},
        {"A 8 over lighter", GR_FORMAT_A_8, GR_FORMAT_A_8, 1, {0xC0}, {0x80}, {0xC0}},
        {"ABGR swaps red and blue", GR_FORMAT_ABGR_8888, ARGB, 0, Le32(0x11223344), {}, Le32(0x11443322)},
        {"BGR 888 from RGB 888", GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, 0, {1, 2, 3}, {}, {3, 2, 1}},
        {"UV from VU", GR_FORMAT_UV_88, GR_FORMAT_VU_88, 0, {1, 2}, {}, {2, 1}},
        {"4444 from A 8", GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0, {0x88}, {}, Le16(0x8FFF)},
        {"DXT3 from DXT5 value 128",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT5,
         0,
         Cat({{128, 128, 0, 0, 0, 0, 0, 0}, dxt1Red}),
         {},
         Cat({Le32(0x88888888), Le32(0x88888888), dxt1Red})},
        {"DXT1 from black DXTL",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXTL,
         0,
         Cat({{40, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}, dxt1Red}),
         {},
         Dxt1Block(0x0001, 0x0000, 0x55555555)},
        {"DXT1 from white DXTL",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXTL,
         0,
         Cat({{255, 0, 0, 0, 0, 0, 0, 0}, dxt1Red}),
         {},
         dxt1Red},
        {"DXT5 from DXTA is white",
         GR_FORMAT_DXT5,
         GR_FORMAT_DXTA,
         0,
         {9, 8, 7, 6, 5, 4, 3, 2},
         {},
         Cat({{9, 8, 7, 6, 5, 4, 3, 2}, Dxt1Block(0xFFFF, 0xFFFE, 0)})},
        {"DXT1 from clear DXT3",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT3,
         0,
         Cat({Le32(0), Le32(0), dxt1Red}),
         {},
         Dxt1Block(0xF800, 0xF800, 0xFFFFFFFF)},
        {"DXT1 from opaque DXT3",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT3,
         0,
         Cat({Le32(0xFFFFFFFF), Le32(0xFFFFFFFF), dxt1Red}),
         {},
         dxt1Red},
        {"DXT3 from clear DXT1",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT1,
         0,
         Dxt1Block(0x1234, 0x1234, 0xFFFFFFFF),
         {},
         Cat({Le32(0), Le32(0), Dxt1Block(0x1234, 0x1234, 0xFFFFFFFF)})},
        {"DXT3 from opaque DXT1",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT1,
         0,
         Dxt1Block(0x1235, 0x1234, 0xFFFFFFFF),
         {},
         Cat({Le32(0xFFFFFFFF), Le32(0xFFFFFFFF), Dxt1Block(0x1235, 0x1234, 0xFFFFFFFF)})},
        {"DXT5 from opaque DXT1",
         GR_FORMAT_DXT5,
         GR_FORMAT_DXT1,
         0,
         dxt1Red,
         {},
         Cat({{255, 255, 255, 255, 255, 255, 255, 255}, dxt1Red})},
        {"DXT1 alpha copy between opaque blocks changes nothing", GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4,
         Dxt1Block(0x07E0, 0x001F, 0x12345678), dxt1Red, dxt1Red},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.what);
        std::vector<uint8_t> dest = g.destBefore;
        // Brings the destination to full size; an empty destBefore becomes all zeros.
        dest.resize(g.expected.size());
        uint8_t* destBits[1] = {dest.data()};
        const uint8_t* sourceBits[1] = {g.sourceBytes.data()};
        uint32_t passCount = 0;
        ImgConvert(destBits, nullptr, g.dest, nullptr, sourceBits, nullptr, g.source, nullptr, {1, 1}, 1,
                   g.flags, &passCount);
        EXPECT_EQ(passCount, 1u);
        // All bytes are compared, so for DXT the whole block counts, not just the one texel inside
        // the image.
        EXPECT_EQ(dest, g.expected);
    }
}

// The 16-level alpha: 0 to 8 keep the destination's colour, 247 to 255 take the source's.
TEST(ImgBlt, AlphaLevelsAtTheEnds) {
    // The limits fit alpha / 17 rounded to the nearest level: 8 gives 0.47 and 9 gives 0.53, 246
    // gives 14.47 and 247 gives 14.53.
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        // White over opaque black: whatever weight the source gets can be read straight from the
        // colour, and the result is opaque in any case.
        const uint32_t source = alpha << 24 | 0xFFFFFF, before = 0xFF000000;
        uint32_t dest = before;
        uint8_t* destBits[1] = {reinterpret_cast<uint8_t*>(&dest)};
        const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(&source)};
        ImgConvert(destBits, nullptr, ARGB, nullptr, sourceBits, nullptr, ARGB, nullptr, {1, 1}, 1,
                   GR_BLT_BLEND, nullptr);
        if (alpha <= 8)
            EXPECT_EQ(dest, 0xFF000000u) << alpha;
        else if (alpha >= 247)
            EXPECT_EQ(dest, 0xFFFFFFFFu) << alpha;
        else
            EXPECT_TRUE(dest != 0xFF000000u && dest != 0xFFFFFFFFu) << alpha;
    }
}

namespace {

// Expected blocks come from the library's own encoder. Tests built on this check which sixteen
// pixels are handed to it, not how well it encodes them.
std::vector<uint8_t> EncodeBlock(uint32_t pixels[16], uint32_t alphaEnc) {
    // Room for the largest block, four words. The encoder reports through count how many it wrote,
    // and only those are returned.
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, pixels, alphaEnc, IMG_DXT_COLOR_PLAIN);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> w = Le32(words[i]);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

}  // namespace

// Missing columns repeat the last pixel of their row, missing rows the last pixel gathered.
TEST(ImgBlt, EdgeBlocksRepeatThePixelGatheredBefore) {
    // Four different pixels, each with its own alpha, so that repeating the wrong one changes the
    // block.
    const uint32_t p00 = 0xFF102030, p01 = 0x80405060, p10 = 0x20708090, p11 = 0xFFA0B0C0;
    const uint32_t twoByTwo[4] = {p00, p01, p10, p11};
    uint32_t expected[16] = {p00, p01, p01, p01, p10, p11, p11, p11, p11, p11, p11, p11, p11, p11, p11, p11};
    std::vector<uint8_t> dest(16);
    uint8_t* destBits[1] = {dest.data()};
    const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(twoByTwo)};
    ImgConvert(destBits, nullptr, GR_FORMAT_DXT5, nullptr, sourceBits, nullptr, ARGB, nullptr, {2, 2}, 1, 0,
               nullptr);
    EXPECT_EQ(dest, EncodeBlock(expected, IMG_DXT_ALPHA_INTERPOLATED));

    uint32_t copies[16];
    for (uint32_t& c : copies)
        c = p10;
    // Starts at the third pixel with a size of 1 x 1. The fourth pixel lies right behind it in
    // memory, and reading it would give a different block.
    sourceBits[0] = reinterpret_cast<const uint8_t*>(&twoByTwo[2]);
    ImgConvert(destBits, nullptr, GR_FORMAT_DXT5, nullptr, sourceBits, nullptr, ARGB, nullptr, {1, 1}, 1, 0,
               nullptr);
    EXPECT_EQ(dest, EncodeBlock(copies, IMG_DXT_ALPHA_INTERPOLATED));

    // A normal map moves X from red into alpha before encoding.
    const uint32_t normal = 0x00FF8000;
    // What the encoder should see for that pixel: X, 0xFF, sits in alpha, green keeps its 0x80 and
    // red holds 0x80. The source's alpha of 0 has no part in it.
    for (uint32_t& c : copies)
        c = 0xFF808000;
    sourceBits[0] = reinterpret_cast<const uint8_t*>(&normal);
    ImgConvert(destBits, nullptr, GR_FORMAT_DXTN, nullptr, sourceBits, nullptr, ARGB, nullptr, {1, 1}, 1, 0,
               nullptr);
    EXPECT_EQ(dest, EncodeBlock(copies, IMG_DXT_ALPHA_INTERPOLATED));
}

// Keeping the destination's colour never touches the colour half of DXT3 and DXT5 blocks.
TEST(ImgBlt, PreservingColourLeavesColourHalvesAlone) {
    std::mt19937 random(77);
    uint32_t kernels = 0;
    for (const ImgBltFamily* family : g_imgBltFamilies) {
        for (uint32_t i = 0; i < family->count; ++i) {
            const ImgBltKernel& k = family->kernels[i];
            // DXT1 is left out because it has no separate alpha half. Its transparency lives in
            // the colour indices, so keeping its colours cannot mean keeping those bytes.
            if (!(k.bltFlags & GR_BLT_PRESERVE_DEST_RGB) ||
                (k.destFormat != GR_FORMAT_DXT3 && k.destFormat != GR_FORMAT_DXT5))
                continue;
            SCOPED_TRACE(testing::Message()
                         << k.destFormat << " <- " << k.sourceFormat << ", " << k.bltFlags);
            // Includes edge blocks that are partly outside the image; their colour halves must
            // stay as they are too.
            const Coord2u dims = {13, 7};
            const Area area = AreaOf(k.destFormat, dims);
            const uint32_t sourcePitch = AreaOf(k.sourceFormat, dims).rowBytes;
            for (uint32_t round = 0; round < 20; ++round) {
                std::vector<uint8_t> source = RandomLevel(k.sourceFormat, dims, sourcePitch, random);
                std::vector<uint8_t> dest = RandomLevel(k.destFormat, dims, area.rowBytes, random);
                const std::vector<uint8_t> before = dest;
                // No palettes are needed, since the sources of these kernels are ARGB 8888 or DXT
                // formats.
                k.blt(dest.data(), nullptr, nullptr, area.rowBytes, source.data(), nullptr, sourcePitch,
                      &dims);
                // A block is 16 bytes: the first eight hold alpha, the last eight the colour that
                // must not change.
                for (size_t b = 0; b < dest.size(); b += 16)
                    ASSERT_EQ(std::memcmp(&dest[b + 8], &before[b + 8], 8), 0) << "block " << b / 16;
            }
            kernels++;
        }
    }
    // Three kernels into DXT3 and four into DXT5, one of which also blends. A new kernel of this
    // kind must raise the count.
    EXPECT_EQ(kernels, 7u);
}

TEST(ImgBlt, Dxt1KeepsTransparencyWherePreserved) {
    // The first colour is not larger than the second, so the block has three colours, and index 3
    // in every texel makes it fully transparent.
    const std::vector<uint8_t> clear = Dxt1Block(0x0000, 0x1234, 0xFFFFFFFF);
    std::mt19937 random(5);
    std::vector<uint32_t> source(16);
    // The source is made fully opaque, so any texel that took its alpha from there would no longer
    // read as 0.
    for (uint32_t& p : source)
        p = random() | 0xFF000000;
    std::vector<uint8_t> dest = clear;
    uint8_t* destBits[1] = {dest.data()};
    const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(source.data())};
    ImgConvert(destBits, nullptr, GR_FORMAT_DXT1, nullptr, sourceBits, nullptr, ARGB, nullptr, {4, 4}, 1,
               GR_BLT_PRESERVE_DEST_ALPHA, nullptr);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, dest.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t t : texels)
        EXPECT_EQ(t >> 24, 0u);
}

// Copying DXT1 transparency keeps the destination's colours: opaque red stays red where the
// source is opaque and turns transparent where it is not.
TEST(ImgBlt, Dxt1AlphaCopyKeepsDestinationColours) {
    // Three-colour source: texels 0 to 7 opaque (index 0), 8 to 15 transparent (index 3).
    const std::vector<uint8_t> source = Dxt1Block(0x0010, 0x0020, 0xFFFF0000);
    // Since 0xF800 is larger than 0xF000 this block has four colours and no transparent index. It
    // must be rewritten in the other mode to gain holes, so the result is judged by its decoded
    // texels and not by its bytes.
    std::vector<uint8_t> dest = Dxt1Block(0xF800, 0xF000, 0x00000000);
    uint8_t* destBits[1] = {dest.data()};
    const uint8_t* sourceBits[1] = {source.data()};
    ImgConvert(destBits, nullptr, GR_FORMAT_DXT1, nullptr, sourceBits, nullptr, GR_FORMAT_DXT1, nullptr,
               {4, 4}, 1, GR_BLT_PRESERVE_DEST_RGB, nullptr);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, dest.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i) {
        if (i < 8)
            EXPECT_EQ(texels[i], 0xFFFF0000u) << i;
        else
            EXPECT_EQ(texels[i] >> 24, 0u) << i;
    }

    // Both fully transparent: untouched, even though the colours differ.
    const std::vector<uint8_t> clearSource = Dxt1Block(0x0001, 0x0002, 0xFFFFFFFF);
    dest = Dxt1Block(0x0100, 0x0200, 0xFFFFFFFF);
    const std::vector<uint8_t> before = dest;
    // The assignment to dest may have moved its storage, so the pointer is taken again.
    destBits[0] = dest.data();
    sourceBits[0] = clearSource.data();
    ImgConvert(destBits, nullptr, GR_FORMAT_DXT1, nullptr, sourceBits, nullptr, GR_FORMAT_DXT1, nullptr,
               {4, 4}, 1, GR_BLT_PRESERVE_DEST_RGB, nullptr);
    // Here the bytes themselves are compared: not even the colours, which no texel shows, may be
    // rewritten.
    EXPECT_EQ(dest, before);
}

// DXT levels of 1 x 1 and 2 x 2 pixels decode one block and write only the pixels that exist.
TEST(ImgBlt, SmallDxtLevelsWriteOnlyTheirPixels) {
    // Alpha index 0 selects the first alpha value, 0, and colour index 0 the red, so every texel
    // decodes to 0x00FF0000.
    std::vector<uint8_t> block = Cat({{0, 255, 0, 0, 0, 0, 0, 0}, Dxt1Block(0xF800, 0x001F, 0)});
    for (uint32_t side : {1u, 2u}) {
        std::vector<uint32_t> dest(4 * 4, 0xDEADBEEF);
        uint8_t* destBits[1] = {reinterpret_cast<uint8_t*>(dest.data())};
        const uint8_t* sourceBits[1] = {block.data()};
        // Four pixels a row, wider than the level. A kernel that wrote out the full decoded block
        // would overwrite the marker values beside and below it.
        uint32_t pitch = 16;
        ImgConvert(destBits, nullptr, ARGB, &pitch, sourceBits, nullptr, GR_FORMAT_DXT5, nullptr,
                   {side, side}, 1, 0, nullptr);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(dest[4 * y + x], x < side && y < side ? 0x00FF0000u : 0xDEADBEEFu)
                    << x << ", " << y;
    }
}

TEST(ImgConvert, LevelsAndPitches) {
    // Levels 0 converts nothing and still reports the passes.
    uint8_t* none[1] = {nullptr};
    uint32_t passCount = 0;
    // RGB 565 has no direct kernel from DXT3, hence two passes.
    ImgConvert(none, nullptr, GR_FORMAT_RGB_565, nullptr, none, nullptr, GR_FORMAT_DXT3, nullptr, {8, 8}, 0,
               0, &passCount);
    EXPECT_EQ(passCount, 2u);

    // Default pitches: one row of pixels, or one row of blocks.
    uint32_t pitches[4];
    // The widths 13, 6, 3 and 1 take 4, 2, 1 and 1 blocks of eight bytes. Below four pixels the
    // pitch stays at one block.
    ImgCalcPitches(GR_FORMAT_DXT1, 13, 4, pitches);
    EXPECT_EQ(std::vector<uint32_t>(pitches, pitches + 4), (std::vector<uint32_t>{32, 16, 8, 8}));
    // Three bytes for each of 13, 6, 3 and 1 pixels. Rows are not padded to a multiple of four.
    ImgCalcPitches(GR_FORMAT_RGB_888, 13, 4, pitches);
    EXPECT_EQ(std::vector<uint32_t>(pitches, pitches + 4), (std::vector<uint32_t>{39, 18, 9, 3}));

    // The whole chain of the largest image: 15 levels.
    uint8_t** source = ImgMemAlloc(ARGB, {1, 1}, 1, nullptr);
    // All levels read the same pixel. That is allowed because a side never shrinks below 1, so
    // each of the 15 levels is 1 x 1.
    std::vector<const uint8_t*> sourceBits(15, source[0]);
    std::vector<uint32_t> dest(15, 0);
    std::vector<uint8_t*> destBits(15);
    for (uint32_t i = 0; i < 15; ++i)
        destBits[i] = reinterpret_cast<uint8_t*>(&dest[i]);
    // Read as a little-endian word the pixel is 0x44332211. Swapping red and blue gives the
    // 0x44112233 expected from every level.
    std::memcpy(source[0], "\x11\x22\x33\x44", 4);
    ImgConvert(destBits.data(), nullptr, GR_FORMAT_ABGR_8888, nullptr, sourceBits.data(), nullptr, ARGB,
               nullptr, {1, 1}, 15, 0, nullptr);
    for (uint32_t v : dest)
        EXPECT_EQ(v, 0x44112233u);
    EXPECT_ASSERT(ImgConvert(destBits.data(), nullptr, ARGB, nullptr, sourceBits.data(), nullptr, ARGB,
                             nullptr, {1, 1}, MAX_LEVEL_COUNT, 0, nullptr),
                  "levels < MAX_LEVEL_COUNT");
    // Level 0 still has its pointer, so the check has to look at each level and not just at the
    // first.
    destBits[1] = nullptr;
    EXPECT_ASSERT(ImgConvert(destBits.data(), nullptr, ARGB, nullptr, sourceBits.data(), nullptr, ARGB,
                             nullptr, {1, 1}, 2, 0, nullptr),
                  "destBits[level]");
    // With one level the pointer cleared above is not reached, so the missing palette is the only
    // error left.
    EXPECT_ASSERT(ImgConvert(destBits.data(), nullptr, GR_FORMAT_P_8, nullptr, sourceBits.data(), nullptr,
                             ARGB, nullptr, {1, 1}, 1, 0, nullptr),
                  "destPalette");
    MemFree(source);
}

// A three-level chain through the route: each level as its own conversion would make it.
TEST(ImgConvert, EveryLevelOfAChainConverts) {
    std::mt19937 random(99);
    // The levels are 13 x 6, 6 x 3 and 3 x 1, so each has partly filled blocks and none has the
    // size of another.
    const Coord2u dims = {13, 6};
    uint8_t** source = ImgMemAlloc(GR_FORMAT_DXT3, dims, 3, nullptr);
    uint8_t** dest = ImgMemAlloc(GR_FORMAT_RGB_565, dims, 3, nullptr);
    // Every level gets its own random blocks instead of a mip of the one above, so reading from
    // the wrong level would show.
    for (uint32_t level = 0; level < 3; ++level) {
        const uint64_t size = ImgFmtCalcLevelSize(GR_FORMAT_DXT3, dims, level);
        for (uint64_t i = 0; i < size; ++i)
            source[level][i] = uint8_t(random());
    }
    uint32_t passCount = 0;
    // Pixels left over in the intermediate step from a larger level, or rows spaced for its width,
    // would make the later levels differ.
    ImgConvert(dest, nullptr, GR_FORMAT_RGB_565, nullptr, source, nullptr, GR_FORMAT_DXT3, nullptr, dims, 3,
               0, &passCount);
    EXPECT_EQ(passCount, 2u);
    for (uint32_t level = 0; level < 3; ++level) {
        const Coord2u d = {std::max(1u, dims.x >> level), std::max(1u, dims.y >> level)};
        uint8_t** one = ImgMemAlloc(GR_FORMAT_RGB_565, d, 1, nullptr);
        const uint8_t* levelSource[1] = {source[level]};
        // The same source bytes, given as the only level of an image of that level's size.
        ImgConvert(one, nullptr, GR_FORMAT_RGB_565, nullptr, levelSource, nullptr, GR_FORMAT_DXT3, nullptr, d,
                   1, 0, nullptr);
        EXPECT_EQ(std::memcmp(one[0], dest[level], size_t(ImgFmtCalcLevelSize(GR_FORMAT_RGB_565, d, 0))), 0)
            << level;
        MemFree(one);
    }
    MemFree(source);
    MemFree(dest);
}

namespace {

// Converts one 4 x 4 block and returns the new destination. The destination is taken by value, so
// the caller's block stays as it was and can be used again. The check for one pass means the pair
// needs a direct kernel for these flags.
std::vector<uint8_t> Blend(uint32_t dest, uint32_t source, uint32_t flags, std::vector<uint8_t> destBytes,
                           const std::vector<uint8_t>& sourceBytes) {
    uint8_t* destBits[1] = {destBytes.data()};
    const uint8_t* sourceBits[1] = {sourceBytes.data()};
    uint32_t passCount = 0;
    ImgConvert(destBits, nullptr, dest, nullptr, sourceBits, nullptr, source, nullptr, {4, 4}, 1, flags,
               &passCount);
    EXPECT_EQ(passCount, 1u);
    return destBytes;
}

// Returns the sixteen texels in rows from the top left. Comparing texels leaves the encoder free
// to choose other endpoints or indices for the same colours.
std::vector<uint32_t> DecodeDxt(uint32_t format, const std::vector<uint8_t>& block) {
    std::vector<uint32_t> texels(16);
    ImgDxtDecodeTexels(texels.data(), block.data(), format);
    return texels;
}

}  // namespace

TEST(ImgBlt, BlendingIntoDxtBlocks) {
    const std::vector<uint8_t> opaqueAlpha = Cat({Le32(0xFFFFFFFF), Le32(0xFFFFFFFF)});
    const std::vector<uint8_t> green = Dxt1Block(0x07E0, 0x0000, 0);
    const std::vector<uint8_t> red = Dxt1Block(0xF800, 0x0000, 0);

    // An opaque DXT2 block over DXT3 is copied as it stands.
    const std::vector<uint8_t> opaqueDxt2 = Cat({opaqueAlpha, Dxt1Block(0x1234, 0x0123, 0x9ABCDEF0)});
    // Compares the bytes: colours and indices must arrive exactly, not as a new encoding that
    // merely looks the same.
    EXPECT_EQ(Blend(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND, Cat({Le32(0), Le32(0), red}), opaqueDxt2),
              opaqueDxt2);

    // A transparent source changes nothing; a source of alpha 8 (level 0) keeps the colour but
    // raises the alpha to its own.
    const std::vector<uint8_t> dxt5Red = Cat({{255, 255, 0, 0, 0, 0, 0, 0}, red});
    const std::vector<uint8_t> clearDxt5 = Cat({{0, 0, 0, 0, 0, 0, 0, 0}, green});
    // Alpha values and indices of 0 make the source fully transparent, and the destination must
    // come back byte for byte.
    EXPECT_EQ(Blend(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, dxt5Red, clearDxt5), dxt5Red);
    std::vector<uint32_t> faint(16, 0x08FFFFFF);
    const std::vector<uint8_t> faintBytes(reinterpret_cast<uint8_t*>(faint.data()),
                                          reinterpret_cast<uint8_t*>(faint.data()) + 64);
    // Red under an alpha of 0, so that the alpha of 8 in the result can only come from the source.
    const std::vector<uint8_t> halfClear = Cat({{0, 0, 0, 0, 0, 0, 0, 0}, red});
    for (uint32_t t : DecodeDxt(
             GR_FORMAT_DXT5, Blend(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, GR_BLT_BLEND, halfClear, faintBytes)))
        EXPECT_EQ(t, 0x08FF0000u);

    // The premultiplied blend saturates: a bright half-transparent DXT2 colour over white.
    const std::vector<uint8_t> halfDxt2 =
        Cat({Le32(0x88888888), Le32(0x88888888), Dxt1Block(0xFFFF, 0xFFFF, 0)});
    // Premultiplied colour is added in full: 255 plus 7 / 15 of the white below is 374. It has to
    // stop at 255, where a byte that wrapped around would leave 118.
    const std::vector<uint8_t> whiteDxt3 = Cat({opaqueAlpha, Dxt1Block(0xFFFF, 0xFFFF, 0)});
    for (uint32_t t :
         DecodeDxt(GR_FORMAT_DXT3, Blend(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND, whiteDxt3, halfDxt2)))
        EXPECT_EQ(t, 0xFFFFFFFFu);

    // DXT1 under an opaque DXT5 with its alpha kept: over a three-colour block the transparent
    // texels stay transparent and the others take the source colour.
    const std::vector<uint8_t> holes = Dxt1Block(0x0000, 0x001F, 0xFFFF0000);
    const std::vector<uint8_t> opaqueDxt5 = Cat({{255, 255, 0, 0, 0, 0, 0, 0}, green});
    const std::vector<uint32_t> texels = DecodeDxt(
        GR_FORMAT_DXT1,
        Blend(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, holes, opaqueDxt5));
    // The indices 0xFFFF0000 give texels 0 to 7 index 0 and texels 8 to 15 index 3, which is
    // transparent because 0x0000 is not larger than 0x001F.
    for (uint32_t i = 0; i < 16; ++i) {
        if (i < 8)
            EXPECT_EQ(texels[i], 0xFF00FF00u) << i;
        else
            EXPECT_EQ(texels[i] >> 24, 0u) << i;
    }
    // Over a four-colour block it is a copy of the colour half.
    EXPECT_EQ(
        Blend(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, red, opaqueDxt5),
        green);

    // DXT1 over DXT1: transparent source texels show the destination.
    const std::vector<uint8_t> greenWithHoles = Dxt1Block(0x0000, 0x07E0, 0x5555FFFF);
    const std::vector<uint32_t> mixed =
        DecodeDxt(GR_FORMAT_DXT1, Blend(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, red, greenWithHoles));
    // In the source the lower sixteen index bits are all ones, so texels 0 to 7 are holes that let
    // the red through. The upper bits 0x5555 give texels 8 to 15 index 1, the green second colour.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(mixed[i], i < 8 ? 0xFFFF0000u : 0xFF00FF00u) << i;
}
