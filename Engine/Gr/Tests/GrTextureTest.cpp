// 2-D textures, their change reports to the devices, copy on write, the back-end pulls, the
// file cache, queued modifications, cube textures and texture sheets.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/Tests/GrTestEnv.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the handle must name a 2-D texture; the cube tests look up their data
// by the cube key instead. Tests call this again after each change rather than keep the pointer,
// because modifying shared data gives the handle new data (see ModifyingSharedDataCopiesItFirst).
CIGrTexture2dData* Data(HGrTexture texture) {
    return static_cast<CIGrTexture2dData*>(IGrTextureDataOf(texture));
}

// An ARGB 8888 image of the full chain whose level-0 pixel i is seed + i.
uint8_t** MakeArgb(Coord2u dims, uint32_t levels, uint32_t seed = 0x80000000) {
    // A level count of 0 asks for the full chain. Pointer table and pixels are one allocation, so
    // a single MemFree of the returned pointer releases the image.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
    uint32_t* top = reinterpret_cast<uint32_t*>(bits[0]);
    // With the default seed, pixel (1, 1) of an 8-wide image is number 9 and holds 0x80000009.
    // Many checks below rely on this: the value tells which source pixel arrived, and the alpha
    // stays 0x80 because the index reaches at most the lower bytes. Levels below the top are not
    // filled here.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        top[i] = seed + i;
    return bits;
}

// Reads the stored pixels directly, past the back-end functions, so it neither runs queued changes
// nor falls back to the placeholder. The texture must have pixels in a 32-bit format, with rows
// packed at m_dims.x texels.
uint32_t Pixel(HGrTexture texture, uint32_t x, uint32_t y) {
    CIGrTexture2dData* data = Data(texture);
    return reinterpret_cast<const uint32_t*>(data->m_bits[0])[y * data->m_dims.x + x];
}

// A level pulled through slot 31 as ARGB 8888.
std::vector<uint32_t> Pull(uint32_t id, uint32_t level, Coord2u dims) {
    // The fill has alpha 0x12, so a texel the pull failed to write also fails the checks for full
    // transparency. The caller passes the size the back end is being given now: 4 x 4 while a
    // texture shows its placeholder, whatever its real size.
    std::vector<uint32_t> out(size_t(dims.x) * dims.y, 0x12345678);
    DdiTextureBlt(id, out.data(), GR_FORMAT_ARGB_8888, dims.x * 4, level);
    return out;
}

// Besides its own checks, each test on this fixture ends with a leak check: TearDown closes the
// kept handles and expects no live texture, cached file or waiting file to remain. A texture or
// cube that a test holds outside m_textures must therefore be closed by that test.
class GrTexture : public GrTest::GrFixture {
protected:
    void SetUp() override {
        GrFixture::SetUp();
        // The limit and the work counter outlive a test: one test below switches the limit off and
        // others spend the budget. Setting both here gives every test the limited mode and a
        // counter of zero.
        GrTextureSetBudgetLimited(true);
        GrTextureResetBudget();
    }
    void TearDown() override {
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        m_textures.clear();
        // The devices close before the counts are read, because a device can hold texture data
        // itself, as it does for the cursor. Counting first could report data that the device is
        // about to let go.
        GrFixture::TearDown();
        EXPECT_EQ(0u, IGrTextureLiveCount(false));
        EXPECT_EQ(0u, IGrTextureLiveCount(true));
        EXPECT_EQ(0u, IGrTextureFileCacheCount(false));
        EXPECT_EQ(0u, IGrTextureWaitingCount(false));
    }
    // Hands the same handle back, so a creation call can be wrapped in place. A test that closes a
    // kept handle itself must also clear m_textures, or TearDown would close the handle a second
    // time.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }
    // The device holds the texture, so it is told about changes; the first report is consumed.
    void Hold(HGrTexture texture) {
        // The bit marks the texture's id as known to this device, which is what makes later
        // changes produce records for it. The info request then plays the back end's part: until
        // it comes, an outstanding whole report covers further changes and no rectangle is sent.
        IGrIdSetBit(m_id, DDI_ID_TEXTURE, Data(texture)->m_id);
        GrDims dims;
        uint32_t levels, flags;
        DdiTextureGetInfo(Data(texture)->m_id, &dims, &levels, &flags);
    }
    void Flush() {
        // Clearing first means that rec holds the records of this flush alone, so the tests can
        // count them without subtracting earlier ones.
        rec.Clear();
        ASSERT_TRUE(GrDeviceFlushQueues(m_device));
    }
    // The two flags make a texture that can be changed and keeps exactly the levels passed, so a
    // one-level texture has no generated levels to complicate rectangles or costs. Creation copies
    // the pixels, which is why the block can be freed at once.
    HGrTexture Modifiable(Coord2u dims, uint32_t levels = 1, uint32_t seed = 0x80000000) {
        uint8_t** bits = MakeArgb(dims, levels, seed);
        HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, dims, levels,
                                                  GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS));
        MemFree(bits);
        return texture;
    }
    void EndFrames(uint32_t count) {
        // Resetting the budget before the frame step matters: changes queued because the budget
        // ran out can run in that same step. The step also counts frames for the file polls, so
        // ten rounds bring a waiting file to its next due poll.
        for (uint32_t i = 0; i < count; ++i) {
            GrTextureResetBudget();
            GrTextureProcessFrame();
        }
    }

    std::vector<HGrTexture> m_textures;
    // Captures from the fixture's construction on. Tests that count lines for one particular
    // action clear it just before that action.
    Testing::LogCapture log;
};

// ---- Creation ----

TEST(GrTextureFlags, DataFlagsFollowTheCreationRules) {
    // Each row holds the flags passed and the flags kept. Bit 0x1 is dropped, so 0x41 gives the
    // same 0x42 as 0x40 does; 0x40 brings 0x2 with it, 0x20 brings 0x10, and 0x4 or 0x10000 bring
    // both bits of 0x30. The last two rows pass through unchanged.
    const uint32_t rows[][2] = {
        {0x1, 0x0},   {0x4, 0x34},        {0x10000, 0x10030}, {0x20, 0x30},   {0x40, 0x42},
        {0x41, 0x42}, {0x10110, 0x10130}, {0x10310, 0x10330}, {0x100, 0x100}, {0x20080, 0x20080},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row[1], CIGrTextureData::ProcessFlags(row[0])) << std::hex << row[0];
}

TEST_F(GrTexture, LevelCountsFollowTheFlags) {
    struct Row {
        uint32_t flags;
        uint32_t levels;
    };
    // One level is passed in each time. Without flags the chain is completed down to 1 x 1: 256 is
    // 2 to the 8th, which makes 9 levels. Either of the two flags leaves the texture with the
    // single level it was given.
    for (const Row& row :
         {Row{0, 9}, Row{GR_TEXTURE_FORCE_MIP_LEVELS, 1}, Row{GR_TEXTURE_NO_MIP_LEVELS, 1}}) {
        uint8_t** bits = MakeArgb({256, 256}, 1);
        HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {256, 256}, 1, row.flags));
        MemFree(bits);
        EXPECT_EQ(row.levels, Data(texture)->m_levels) << row.flags;
        if (row.levels == 9) {
            // Generated from level 0: the 1 x 1 level is the average, not left empty.
            const uint32_t last = reinterpret_cast<const uint32_t*>(Data(texture)->m_bits[8])[0];
            // The 65536 pixels differ in their two low bytes only, so all have alpha 0x80 and
            // their average must be 0x80 as well. A level that was allocated but not generated
            // would be unlikely to hold that value.
            EXPECT_EQ(0x80u, last >> 24);
        }
    }
}

TEST_F(GrTexture, ACursorOfTheWrongSizeIsLoggedAndStaysEmpty) {
    uint8_t** bits = MakeArgb({16, 16}, 1);
    // A refused cursor still yields a handle that has to be closed; the refusal shows in the log
    // line, in m_ready staying false and in the missing pixels.
    HGrTexture cursor = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {16, 16}, 1, GR_TEXTURE_CURSOR));
    EXPECT_TRUE(log.Contains("Cursor dimensions must be 32x32"));
    EXPECT_FALSE(Data(cursor)->m_ready);
    EXPECT_EQ(nullptr, Data(cursor)->m_bits);
    MemFree(bits);
    bits = MakeArgb({32, 32}, 1);
    HGrTexture good = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {32, 32}, 1, GR_TEXTURE_CURSOR));
    EXPECT_TRUE(Data(good)->m_ready);
    EXPECT_EQ(1u, Data(good)->m_levels);
    MemFree(bits);
}

TEST_F(GrTexture, TransfersAdoptOnlyTheExactLayoutElseCopyAndFree) {
    // Level count 0 allocates the whole chain, which for 8 x 8 is 8, 4, 2 and 1: the four levels
    // named in the call below. Size, format and chain then match the texture's own layout and the
    // block can be adopted as it is.
    uint8_t** full = MakeArgb({8, 8}, 0);
    HGrTexture adopted =
        Keep(GrTextureCreate(full, GR_FORMAT_ARGB_8888, {8, 8}, 4, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_EQ(full, Data(adopted)->m_bits);
    // The transfer flag describes the creation call, not the texture, so it must not remain in the
    // data's flags.
    EXPECT_EQ(0u, Data(adopted)->m_flags & GR_TEXTURE_TRANSFER_OWNERSHIP);
    // One level only: not the full chain's layout, so copied and the caller's block freed (ASan
    // would report it lost or freed twice otherwise).
    uint8_t** partial = MakeArgb({8, 8}, 1, 0x90000000);
    HGrTexture copied =
        Keep(GrTextureCreate(partial, GR_FORMAT_ARGB_8888, {8, 8}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    // The copy has to be made while the caller's block still exists, so the two addresses differ
    // even though that block is freed by now. Only the address is compared; the old memory is not
    // read.
    EXPECT_NE(partial, Data(copied)->m_bits);
    EXPECT_EQ(0x90000000u + 9, Pixel(copied, 1, 1));
}

TEST_F(GrTexture, RenderTargetsHaveNoPixelsAndOneLevel) {
    HGrTexture target = Keep(GrTextureCreateRenderTarget({64, 32}, true));
    HGrTexture preload = Keep(GrTextureCreateRenderTargetEx({64, 32}, GR_FORMAT_RGB_565, true));
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(Data(target)->m_id, &dims, &levels, &flags);
    EXPECT_EQ(64u, dims.cx);
    EXPECT_EQ(1u, levels);
    // These are the results of two rows of the flag table above: 0x10110 gives 0x10130 and 0x10310
    // gives 0x10330. The two targets differ in bit 0x200 alone.
    EXPECT_EQ(0x10130u, flags);
    DdiTextureGetInfo(Data(preload)->m_id, &dims, &levels, &flags);
    EXPECT_EQ(0x10330u, flags);
    uint32_t format = 0, bpp = 0;
    EXPECT_TRUE(DdiTextureGetFormat(Data(preload)->m_id, 0, &format, &bpp));
    EXPECT_EQ(GR_FORMAT_RGB_565, format);
    EXPECT_EQ(16u, bpp);

    // Only a held texture is reported to the device. A new size and format cannot be sent as a
    // changed rectangle, so the flush carries a destroy record for the device's object instead.
    Hold(target);
    GrTextureResizeRenderTarget(target, {128, 128}, GR_FORMAT_XRGB_8888);
    Flush();
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_DESTROY_OBJECT).size());
}

// ---- Change reports ----

TEST_F(GrTexture, ChangesBetweenFlushesMergeIntoOneRectangleAndAWholeChangeSupersedesThem) {
    HGrTexture target = Modifiable({64, 64});
    HGrTexture source = Modifiable({4, 4});
    Hold(target);
    Flush();
    // The two blits cover (0, 0)-(4, 4) and (8, 12)-(12, 16). They merge into the smallest
    // rectangle around both, (0, 0)-(12, 16), even though most of that area did not change.
    GrTextureBlt(target, {0, 0}, source, {0, 0, 4, 4}, 0, 0);
    GrTextureBlt(target, {8, 12}, source, {0, 0, 4, 4}, 0, 0);
    Flush();
    const std::vector<Testing::GrRecorded> changed = rec.OfType(DDI_CMD_TEXTURE_CHANGED);
    ASSERT_EQ(1u, changed.size());
    // The record is seven words: its size of 28 bytes, the command, the texture's id, then left,
    // top, right and bottom, with the last two exclusive.
    EXPECT_EQ((std::vector<uint32_t>{28, DDI_CMD_TEXTURE_CHANGED, Data(target)->m_id, 0, 0, 12, 16}),
              Words(changed[0]));
    // This is the source's first pixel. The target's own pixel there was 0x80000000 + 12 * 64 + 8,
    // so the check tells a blit that ran from one that was merely reported.
    EXPECT_EQ(0x80000000u, Pixel(target, 8, 12));

    GrTextureBlt(target, {20, 20}, source, {0, 0, 4, 4}, 0, 0);
    GrTextureRemoveLevel(target, true);  // one level only: logged, nothing changes
    EXPECT_TRUE(log.Contains("ProcessRemoveLevel(): Attempted to remove last level"));
    Data(target)->MarkDirty();
    Flush();
    // The rectangle queued at (20, 20) must not be sent beside the whole report. A whole change
    // travels as a destroy record, after which the device has no object left to update.
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_TEXTURE_CHANGED).size());
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_DESTROY_OBJECT).size());
    // Until a back end asks again, further changes are covered by the whole report.
    GrTextureBlt(target, {0, 0}, source, {0, 0, 4, 4}, 0, 0);
    Flush();
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_TEXTURE_CHANGED).size());
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_DESTROY_OBJECT).size());
}

TEST_F(GrTexture, ModifyingSharedDataCopiesItFirst) {
    HGrTexture first = Modifiable({8, 8});
    HGrTexture second = Keep(GrTextureDuplicate(first));
    ASSERT_EQ(Data(first), Data(second));
    // The counter runs across tests, so only its growth is compared. It rises once per copy made
    // for a change, which makes it the witness that the second adjustment below works in place.
    const uint32_t before = IGrTextureGetDataChangeCount();
    GrTextureAdjustColor(second, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(before + 1, IGrTextureGetDataChangeCount());
    EXPECT_NE(Data(first), Data(second));
    // The other handle must still see the original pixel; without the copy, adjusting one texture
    // would recolour every texture that shares its data.
    EXPECT_EQ(0x80000000u + 9, Pixel(first, 1, 1));
    EXPECT_NE(0x80000000u + 9, Pixel(second, 1, 1));
    // Now exclusive: a further change copies nothing.
    GrTextureAdjustColor(second, 0.1f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(before + 1, IGrTextureGetDataChangeCount());

    // Unmodifiable textures share one texture object.
    uint8_t** bits = MakeArgb({8, 8}, 1);
    HGrTexture fixed = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 1, 0));
    HGrTexture again = Keep(GrTextureDuplicate(fixed));
    // Such textures cannot be changed one by one, so a duplicate needs no object of its own and
    // both handles lead to the same one. Modifiable duplicates share just the data, and that only
    // until the first change.
    EXPECT_EQ(IGrTextureFromHandle(fixed), IGrTextureFromHandle(again));
    MemFree(bits);
}

TEST_F(GrTexture, TheDeviceNamesATexturesDataAndKeepsItWhileItIsTheCursor) {
    uint8_t** bits = MakeArgb({32, 32}, 1);
    // Not passed to Keep, because the test closes the handle itself. The id is read before that,
    // since it is the one way left to ask about the data afterwards.
    HGrTexture cursor = GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {32, 32}, 1, GR_TEXTURE_CURSOR);
    MemFree(bits);
    const uint32_t id = Data(cursor)->m_id;
    GrDeviceSetCursor(m_device, cursor, GrPoint{1, 2});
    GrTextureClose(cursor);
    EXPECT_TRUE(DdiTextureIsValid(id));  // the device holds the data
    GrDeviceSetCursor(m_device, nullptr, GrPoint{0, 0});
    EXPECT_FALSE(DdiTextureIsValid(id));
    ASSERT_TRUE(GrDeviceFlushQueues(m_device));
    const std::vector<Testing::GrRecorded> cursors = rec.OfType(DDI_CMD_SET_CURSOR);
    // One record for setting the cursor and one for clearing it. Byte offset 8 is the third word,
    // after size and command. The first record still names the id although the data has ended by
    // the time of the flush.
    ASSERT_EQ(2u, cursors.size());
    EXPECT_EQ(id, cursors[0].Word(8));
}

// ---- Back-end access ----

TEST(GrTextureFallback, ListsFollowTheFormatClasses) {
    // Entry n is the n-th format to try: first DXT1 itself, then the alternatives in order of
    // preference. GR_FORMATS marks the end and is returned for every later index tested, so a
    // caller can walk the list until it meets that value.
    const uint32_t dxt1[] = {GR_FORMAT_DXT1,      GR_FORMAT_DXT3,      GR_FORMAT_ARGB_1555,
                             GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, GR_FORMAT_ABGR_8888,
                             GR_FORMATS,          GR_FORMATS};
    for (uint32_t n = 0; n < 8; ++n)
        EXPECT_EQ(dxt1[n], GrTextureFallbackFormat(GR_FORMAT_DXT1, n)) << n;
    EXPECT_EQ(GR_FORMAT_AL_88, GrTextureFallbackFormat(GR_FORMAT_AL_88, 1));
    EXPECT_EQ(GR_FORMAT_UV_88, GrTextureFallbackFormat(GR_FORMAT_VU_88, 1));
    EXPECT_EQ(GR_FORMATS, GrTextureFallbackFormat(GR_FORMAT_UV_88, 1));
    EXPECT_EQ(GR_FORMAT_BGR_888, GrTextureFallbackFormat(GR_FORMAT_BGR_888, 8));
    // Every list ends with ABGR 8888 just before "none" (UV 88 offers nothing at all).
    for (uint32_t format = 0; format < GR_FORMAT_UV_88; ++format) {
        // Stops at the last entry before the end mark. For DXT1, entry 5 is ABGR 8888 and entry 6
        // is GR_FORMATS, so n ends at 5. VU 88 is the exception, with UV 88 as its last entry.
        uint32_t n = 1;
        while (GrTextureFallbackFormat(format, n + 1) != GR_FORMATS)
            ++n;
        EXPECT_EQ(format == GR_FORMAT_VU_88 ? GR_FORMAT_UV_88 : GR_FORMAT_ABGR_8888,
                  GrTextureFallbackFormat(format, n))
            << format;
    }
}

TEST_F(GrTexture, WithoutPixelsATextureIsOneTransparentDxt1Level) {
    HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {64, 64}, 0, 0));
    const uint32_t id = Data(empty)->m_id;
    EXPECT_EQ(DDI_TEXTURE_2D, DdiTextureGetType(id));
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    // The texture was created as 64 x 64, yet the back end is told the size of the 4 x 4
    // placeholder block it will be given. Reporting 64 would make it ask for pixels that do not
    // exist.
    EXPECT_EQ(4u, dims.cx);
    EXPECT_EQ(4u, dims.cy);
    EXPECT_EQ(1u, levels);
    uint32_t format = 0, bpp = 0;
    ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bpp));
    EXPECT_EQ(GR_FORMAT_DXT1, format);
    // A DXT1 block packs 16 texels into 8 bytes, which is 4 bits per texel.
    EXPECT_EQ(4u, bpp);
    // The second argument counts through the fallback list. Entry 6 of the DXT1 list is its end,
    // so the call fails and also clears bpp, where the 4 of the successful call would otherwise
    // remain.
    EXPECT_FALSE(DdiTextureGetFormat(id, 6, &format, &bpp));
    EXPECT_EQ(0u, bpp);

    // libsquish reads the placeholder block as 16 texels of (0, 0, 0, 0).
    uint8_t rgba[64];
    // A fill other than zero ensures that the zeros checked below were written by the decoder.
    std::memset(rgba, 0x55, sizeof(rgba));
    squish::Decompress(rgba, g_grTexturePlaceholder, squish::kDxt1);
    for (uint8_t value : rgba)
        ASSERT_EQ(0, value);
    for (uint32_t texel : Pull(id, 0, {4, 4}))
        EXPECT_EQ(0u, texel >> 24);  // fully transparent

    const uint32_t deadId = id;
    GrTextureClose(empty);
    // The one kept handle has just been closed by the test, so it has to leave the list before
    // TearDown walks it.
    m_textures.clear();
    EXPECT_FALSE(DdiTextureIsValid(deadId));
    uint32_t dest[16] = {7};
    uint8_t* destLevels[1] = {reinterpret_cast<uint8_t*>(dest)};
    // A back end may still ask for an id whose texture has ended. The call must return without
    // writing, so the 7 stays in place.
    DdiTextureBltRect(deadId, destLevels, GR_FORMAT_ARGB_8888, {0, 0}, {4, 4}, nullptr, {0, 0, 4, 4}, 1);
    EXPECT_EQ(7u, dest[0]);
}

TEST_F(GrTexture, BltRectRefreshesARectangleOfEveryLevel) {
    uint8_t** bits = MakeArgb({8, 8}, 1);
    HGrTexture texture =
        Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 1, GR_TEXTURE_NO_MIP_LEVELS));
    MemFree(bits);
    std::vector<uint32_t> dest(16, 0);
    uint8_t* destLevels[1] = {reinterpret_cast<uint8_t*>(dest.data())};
    DdiTextureBltRect(Data(texture)->m_id, destLevels, GR_FORMAT_ARGB_8888, {0, 0}, {4, 4}, nullptr,
                      {4, 4, 8, 8}, 1);
    // The source rectangle starts at (4, 4), which is pixel 36 of the 8-wide image, and its last
    // pixel is (7, 7), number 63. Checking both corners catches a wrong origin as well as a wrong
    // row step.
    EXPECT_EQ(0x80000000u + 4 * 8 + 4, dest[0]);
    EXPECT_EQ(0x80000000u + 7 * 8 + 7, dest[15]);
}

// A DXT1 texture handed to a device in a fallback format reads as the device would read the
// blocks: the transparent index of a three-colour block is transparent black, not the white its
// endpoints name; the opaque texels keep their colour. Whole levels and rectangles alike.
TEST_F(GrTexture, ADxt1TexturesTransparentTexelsReachTheDeviceBlack) {
    // Both endpoints white (three-colour mode); texel 0 takes index 0, the others index 3.
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    memcpy(bits[0], block, sizeof(block));
    HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS));
    MemFree(bits);
    const uint32_t id = Data(texture)->m_id;
    const struct {
        uint32_t format;
        uint32_t bytes;
        uint32_t white;
    } cases[] = {
        {GR_FORMAT_ARGB_8888, 4, 0xFFFFFFFF},
        {GR_FORMAT_ABGR_8888, 4, 0xFFFFFFFF},
        {GR_FORMAT_ARGB_4444, 2, 0xFFFF},
        {GR_FORMAT_ARGB_1555, 2, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        for (bool rect : {false, true}) {
            // The fill is neither white nor zero, so a texel that the conversion skips fails
            // whichever value is expected for it.
            std::vector<uint8_t> dest(16 * c.bytes, 0x5A);
            if (rect) {
                uint8_t* levels[1] = {dest.data()};
                DdiTextureBltRect(id, levels, c.format, {0, 0}, {4, 4}, nullptr, {0, 0, 4, 4}, 1);
            } else {
                // The row pitch is in bytes and follows the destination format: 16 for the 32-bit
                // formats, 8 for the 16-bit ones.
                DdiTextureBlt(id, dest.data(), c.format, 4 * c.bytes, 0);
            }
            for (uint32_t i = 0; i < 16; ++i) {
                // Starting from zero lets a 2-byte texel be copied into the low half and compared
                // with the same code as a 4-byte one.
                uint32_t texel = 0;
                memcpy(&texel, &dest[i * c.bytes], c.bytes);
                // The whole texel is compared, not just its alpha. Transparent white would look
                // right until filtering blended its colour into the neighbours.
                EXPECT_EQ(i ? 0u : c.white, texel) << "texel " << i << (rect ? " of the rectangle" : "");
            }
        }
    }
}

TEST_F(GrTexture, SampleAlphaReadsDxt5AndAnswersZeroWithoutPixels) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT5, {4, 4}, 1, nullptr);
    // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour, hence the offset of 8 for
    // the colour half.
    ImgDxtSolidAlphaBlock(bits[0], 0x80);
    ImgDxtSolidColorBlock(bits[0] + 8, 0xFFFFFF, false);
    HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_DXT5, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS));
    MemFree(bits);
    // Level 5 is requested of a texture with a single level. The answer is still that level's
    // alpha, so a level past the end must not read beyond the level table.
    EXPECT_EQ(0x80u, GrTextureSampleAlpha(texture, 0.5f, 0.5f, 5));
    HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_DXT5, {8, 8}, 0, 0));
    EXPECT_EQ(0u, GrTextureSampleAlpha(empty, 0.5f, 0.5f, 0));
}

// ---- Files ----

class GrTextureFiles : public GrTexture {
protected:
    std::u16string Path(const std::string& name) { return Testing::Wide(dir.File(name)); }
    // A file texture after its first read.
    HGrTexture Open(const std::u16string& path, uint32_t flags = 0) {
        HGrTexture texture = Keep(GrTextureCreateFromFile(path.c_str(), flags));
        // A forced attempt reads the file at once; one the platform could not open yet is tried
        // again.
        CIGrTextureData* data = Data(texture);
        // The bound keeps a file that cannot be opened from hanging the test. A file read earlier
        // is no longer waiting, so opening a cached name again skips the loop.
        for (uint32_t i = 0; i < 100000 && data->m_file && data->m_file->IsWaiting(); ++i)
            data->m_file->Load(true, nullptr);
        return texture;
    }
    // Waits for an open file's background read, so that the next poll sees it arrived.
    static void AwaitRead(const CIGrTextureData* data) {
        // A file that has not been opened yet has no handle and there is nothing to wait for; the
        // next due poll must open it first. The bound on the spin turns a stuck read into a failed
        // check in the caller rather than a hang.
        HFile file = data->m_file ? data->m_file->m_file : nullptr;
        for (uint32_t spin = 0; file && spin < 100000000 && !FileIsReady(file); ++spin) {
        }
    }
    // Runs due polls until the texture is ready (or a bound is reached).
    void PollUntilReady(HGrTexture texture) {
        // Ten frames bring exactly one due poll. Waiting for the read before each step keeps the
        // result from depending on disk speed. The loop may also end at its bound, so callers
        // check m_ready afterwards.
        for (uint32_t poll = 0; poll < 2000 && !Data(texture)->m_ready; ++poll) {
            AwaitRead(Data(texture));
            EndFrames(10);
        }
    }
    Testing::TempDir dir;
};

TEST_F(GrTextureFiles, PixelsPulledThroughTheBackEndEqualImageMagicksDecode) {
    const Testing::TestImageSpec& spec = Testing::StandardTestImageSpecs()[1];
    const std::string file = dir.File("p.bmp");
    ASSERT_TRUE(Testing::WriteTestImageFile(spec, 32, 16, "-type TrueColor", "bmp3:" + file));
    HGrTexture texture = Open(Path("p.bmp"), GR_TEXTURE_NO_MIP_LEVELS);
    Testing::TestImage peer;
    ASSERT_TRUE(Testing::ReadImageFile(file, &peer));
    const uint32_t id = Data(texture)->m_id;
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    ASSERT_EQ(32u, dims.cx);
    ASSERT_EQ(16u, dims.cy);
    EXPECT_EQ(1u, levels);
    const std::vector<uint32_t> pulled = Pull(id, 0, {32, 16});
    // The alpha is forced to 0xFF on both sides, so the comparison covers red, green and blue
    // only.
    for (size_t i = 0; i < pulled.size(); ++i)
        ASSERT_EQ(peer.argb[i] | 0xFF000000, pulled[i] | 0xFF000000) << "pixel " << i;
}

TEST_F(GrTextureFiles, DxtLevelsPulledEqualLibsquishsDecode) {
    const Testing::TestImageSpec& spec = Testing::StandardTestImageSpecs()[6];
    for (const char* compression : {"dxt1", "dxt5"}) {
        SCOPED_TRACE(compression);
        const std::string name = std::string("m_") + compression + ".dds";
        ASSERT_TRUE(Testing::WriteTestImageFile(
            spec, 16, 16, std::string("-define dds:compression=") + compression + " -define dds:mipmaps=4",
            "dds:" + dir.File(name)));
        const std::vector<uint8_t> file = Testing::ReadFileBytes(dir.File(name));
        HGrTexture texture = Open(Path(name));
        CIGrTexture2dData* data = Data(texture);
        ASSERT_EQ(std::string(compression) == "dxt1" ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5, data->m_format);
        // Four mipmaps are requested in addition to the top level: 16, 8, 4, 2 and 1.
        ASSERT_EQ(5u, data->m_levels);
        const int flags = data->m_format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5;
        // A DDS file starts with a 4-byte magic and a 124-byte header, so the blocks of level 0
        // begin at byte 128. The levels follow each other without gaps.
        size_t offset = 128;
        for (uint32_t level = 0; level < 5; ++level) {
            const uint32_t side = std::max(16u >> level, 1u);
            std::vector<uint8_t> rgba(size_t(side) * side * 4);
            squish::DecompressImage(rgba.data(), int(side), int(side), file.data() + offset, flags);
            // Storage is counted in whole 4 x 4 blocks, so the 2 x 2 and 1 x 1 levels take a full
            // block each. For DXT1 the five levels are 128, 32, 8, 8 and 8 bytes.
            offset += size_t(squish::GetStorageRequirements(int(side), int(side), flags));
            // Pulled in its own format, a level is the file's blocks; pulled as ARGB 8888 it is
            // libsquish's decode up to the rounding of the interpolated colours.
            const size_t blockBytes = size_t(squish::GetStorageRequirements(int(side), int(side), flags));
            std::vector<uint8_t> blocks(blockBytes);
            // For compressed formats the pitch is the size of one row of blocks. A 16-wide level
            // has four blocks per row, so 32 bytes as DXT1 and 64 as DXT5; levels under 4 texels
            // still have one block.
            const uint32_t blockPitch = std::max(side / 4, 1u) * (flags == squish::kDxt1 ? 8 : 16);
            DdiTextureBlt(data->m_id, blocks.data(), data->m_format, blockPitch, level);
            // The offset has already moved on to the next level, so this level's blocks start
            // blockBytes before it.
            EXPECT_EQ(0, std::memcmp(blocks.data(), file.data() + offset - blockBytes, blockBytes));
            const std::vector<uint32_t> pulled = Pull(data->m_id, level, {side, side});
            for (size_t i = 0; i < pulled.size(); ++i) {
                const uint8_t* p = &rgba[4 * i];
                // libsquish writes bytes in the order red, green, blue, alpha. Reordered to alpha,
                // red, green, blue they match the shifts of 24, 16, 8 and 0 used to split the ARGB
                // value.
                const uint32_t want[4] = {p[3], p[0], p[1], p[2]};
                for (uint32_t c = 0; c < 4; ++c) {
                    const int32_t got = int32_t(pulled[i] >> (24 - 8 * c) & 0xFF);
                    ASSERT_LE(std::abs(got - int32_t(want[c])), 1) << "level " << level << " texel " << i;
                }
            }
        }
    }
}

TEST_F(GrTextureFiles, OneNameAndMipsKeyShareOneEntry) {
    uint8_t** bits = MakeArgb({8, 8}, 1);
    ASSERT_TRUE(GrImageSaveFile(Path("a.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    ASSERT_TRUE(GrImageSaveFile(Path("A.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    MemFree(bits);
    HGrTexture first = Open(Path("a.tga"), DDI_TEXTURE_TRANSFER_DEVICE);
    HGrTexture second = Open(Path("a.tga"), DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_EQ(IGrTextureFromHandle(first), IGrTextureFromHandle(second));
    // Whether a full chain is wanted is part of the cache key, as one entry's data cannot have
    // both 4 levels and 1. The same name therefore gets a second entry.
    HGrTexture single = Open(Path("a.tga"), GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_NE(Data(first), Data(single));
    EXPECT_EQ(1u, Data(single)->m_levels);
    EXPECT_EQ(2u, IGrTextureFileCacheCount(false));
    // Names differing in case only are different files here.
    HGrTexture upper = Open(Path("A.tga"), DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_NE(Data(first), Data(upper));

    // A later modifiable request stops the device transfer and gets a texture object of its own.
    HGrTexture editable =
        Keep(GrTextureCreateFromFile(Path("a.tga").c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
    // The editable texture joins the existing entry and shares its data until the first change.
    // Pixels that might be modified have to stay in memory, so the data must give up its
    // device-transfer flag.
    EXPECT_EQ(Data(first), Data(editable));
    EXPECT_NE(IGrTextureFromHandle(first), IGrTextureFromHandle(editable));
    EXPECT_EQ(0u, Data(first)->m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    // The entries are a.tga with its chain, a.tga without, and A.tga. The editable request added
    // none.
    EXPECT_EQ(3u, IGrTextureFileCacheCount(false));
}

TEST_F(GrTextureFiles, UnusableFilesGetThePlaceholderAndOneLine) {
    uint8_t** bits = MakeArgb({128, 64}, 1);
    // The buffer holds 128 x 64 pixels and each save reads a smaller image from its start, so both
    // files are well formed and fail by their dimensions alone.
    ASSERT_TRUE(GrImageSaveFile(Path("odd.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {100, 64}, 1));
    ASSERT_TRUE(GrImageSaveFile(Path("tiny.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {2, 2}, 1));
    MemFree(bits);
    dir.Write("junk.bin", "no picture at all");
    struct Row {
        const char* name;
        const char* message;
        uint32_t cached;
    };
    // The last column says whether the failure stays in the cache. A missing file leaves no entry,
    // since it may appear later; a file that was read and refused keeps one, so it is not read and
    // logged again.
    const Row rows[] = {
        {"missing.tga", "file not found", 0},
        {"junk.bin", "format unrecognized", 1},
        {"tiny.tga", "dimensions too small", 1},
        {"odd.tga", "dimensions not a power of two", 1},
    };
    uint32_t cached = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        HGrTexture texture = Open(Path(row.name));
        const std::string line = "Texture '" + dir.File(row.name) + "' " + row.message;
        EXPECT_TRUE(log.Contains(line)) << line;
        // Exactly one line, although Open may call Load many times: trying again must not repeat
        // the message.
        EXPECT_EQ(1u, log.Lines().size());
        cached += row.cached;
        EXPECT_EQ(cached, IGrTextureFileCacheCount(false));
        CIGrTexture2dData* data = Data(texture);
        // Ready but not valid is the state of a load that has finished and failed. The placeholder
        // pixels are in place, so drawing code needs no special case.
        EXPECT_FALSE(data->m_valid);
        EXPECT_TRUE(data->m_ready);
        EXPECT_EQ(GR_FORMAT_DXT1, data->m_format);
        EXPECT_EQ(0, std::memcmp(data->m_bits[0], g_grTexturePlaceholder, 8));
        // A failed texture skips its modifications quietly.
        log.Clear();
        HGrTexture editable =
            Keep(GrTextureCreateFromFile(Path(row.name).c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
        GrTextureAdjustColor(editable, 0.3f, 1.0f, 0.0f, 1.0f, 1.0f);
        // The refused files are found in the cache, so neither the second creation nor the
        // adjustment logs anything. The missing file has no entry, is looked up anew and adds its
        // line again.
        EXPECT_EQ(row.cached ? 0u : 1u, log.Lines().size());  // a missing file is tried again
    }
}

TEST_F(GrTextureFiles, AMissingArchiveFileWaitsSilentlyAndIsPolledEveryTenFrames) {
    char16_t path[3];
    MakeArchiveFilePath(0x123456, path);
    HGrTexture texture = Keep(GrTextureCreateFromFile(path, 0));
    // A missing disk file logs a line and is given up; a missing archive file does neither and
    // stays in the waiting list, because it may still arrive.
    EXPECT_EQ(0u, log.Lines().size());
    EXPECT_FALSE(Data(texture)->m_ready);
    EXPECT_EQ(1u, IGrTextureWaitingCount(false));
    CIGrTextureFile* file = Data(texture)->m_file;
    ASSERT_NE(nullptr, file);
    const uint32_t created = file->m_lastPoll;
    EndFrames(9);
    // m_lastPoll holds the frame number of the latest attempt. Nine frames after creation it must
    // not have moved; the tenth makes the file due, and the interval then counts from that poll.
    EXPECT_EQ(created, file->m_lastPoll);
    EndFrames(1);
    EXPECT_EQ(created + 10, file->m_lastPoll);
    EndFrames(10);
    EXPECT_EQ(created + 20, file->m_lastPoll);
    EXPECT_EQ(0u, log.Lines().size());
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(Data(texture)->m_id, &dims, &levels, &flags);
    EXPECT_EQ(4u, dims.cx);
    EXPECT_EQ(1u, levels);
}

TEST_F(GrTextureFiles, AnArchiveFileAddedAfterItsRequestLoadsAtADuePoll) {
    uint32_t error = 99;
    HArchive archive =
        ArchiveOpen(Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    // Paths made by MakeArchiveFilePath are looked up in the default archive, so it must be set
    // before the texture is requested and before the member is saved.
    ArchiveSetDefault(archive);
    char16_t member[3];
    MakeArchiveFilePath(0x51, member);
    HGrTexture texture = Keep(GrTextureCreateFromFile(member, 0));
    // This poll finds no such member. It shows that an earlier miss does not prevent the later
    // load.
    EndFrames(10);
    EXPECT_FALSE(Data(texture)->m_ready);

    uint8_t** bits = MakeArgb({8, 8}, 1);
    TArray<uint8_t> file;
    ASSERT_TRUE(GrImageSave(&file, u"tga", bits, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    MemFree(bits);
    ASSERT_TRUE(FileSaveAll(member, file.Ptr(), file.Count()));
    file.Destroy();
    CIGrTextureFile* load = Data(texture)->m_file;
    // The ten frames above ended on a poll, so the next is due ten frames from here, wherever the
    // save falls between them.
    const uint32_t lastPoll = load->m_lastPoll;
    EndFrames(9);
    EXPECT_EQ(lastPoll, load->m_lastPoll);  // not due yet
    EndFrames(1);
    // The due poll opened it; its bytes arrive in the background and the next due poll reads them.
    PollUntilReady(texture);
    ASSERT_TRUE(Data(texture)->m_ready);
    EXPECT_TRUE(Data(texture)->m_valid);
    EXPECT_EQ(0x80000000u + 9, Pixel(texture, 1, 1));
    EXPECT_EQ(0u, log.Lines().size());
    // The texture is closed before the archive its file comes from, and leaves the kept list so
    // that TearDown does not close it again.
    GrTextureClose(texture);
    m_textures.clear();
    HandleClose(archive);  // stops being the default as it closes
}

TEST_F(GrTextureFiles, APollReadsUpToItsByteLimitButAtLeastOneDueFile) {
    // Two files of more than 0x10000 bytes each: no poll reads both.
    const std::vector<uint8_t> big = Testing::DdsFile(
        [] {
            Testing::DdsFields f;
            f.width = f.height = 512;
            return f;
        }(),
        512 * 512 / 2);
    // Each file carries 512 * 512 / 2 = 131072 bytes of pixels, which is 0x20000 and so above the
    // limit by itself.
    Testing::WriteFileBytes(dir.File("b1.dds"), big);
    Testing::WriteFileBytes(dir.File("b2.dds"), big);
    HGrTexture textures[2] = {Open(Path("b1.dds"), DDI_TEXTURE_TRANSFER_DEVICE | GR_TEXTURE_NO_MIP_LEVELS),
                              Open(Path("b2.dds"), DDI_TEXTURE_TRANSFER_DEVICE | GR_TEXTURE_NO_MIP_LEVELS)};
    for (HGrTexture texture : textures) {
        // Open has already loaded both files with forced reads, which the byte limit does not show
        // in. Releasing the pixels and pulling again puts both files back into the waiting list,
        // this time to be read by the frame polls.
        DdiTextureReleaseBits(Data(texture)->m_id);
        Pull(Data(texture)->m_id, 0, {4, 4});  // queues the file again
    }
    uint32_t ready = 0;
    for (uint32_t poll = 0; poll < 2000 && ready < 2; ++poll) {
        // Let every opened file's background read finish, so only the byte limit holds a file back.
        for (HGrTexture texture : textures)
            AwaitRead(Data(texture));
        EndFrames(10);
        const uint32_t now = uint32_t(Data(textures[0])->m_ready) + uint32_t(Data(textures[1])->m_ready);
        // One file alone exceeds the limit, so the rule that a poll reads at least one due file
        // lets it through, and the other must wait for a later poll. Without that rule neither
        // would ever load.
        EXPECT_LE(now - ready, 1u) << "poll " << poll;
        ready = now;
    }
    EXPECT_EQ(2u, ready);
}

TEST_F(GrTextureFiles, ReleasedPixelsComeBackFromTheFileAndTheDevicesAreTold) {
    uint8_t** bits = MakeArgb({8, 8}, 1);
    ASSERT_TRUE(GrImageSaveFile(Path("r.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    MemFree(bits);
    HGrTexture texture = Open(Path("r.tga"), DDI_TEXTURE_TRANSFER_DEVICE);
    Hold(texture);
    const uint32_t id = Data(texture)->m_id;
    DdiTextureReleaseBits(id);
    EXPECT_EQ(nullptr, Data(texture)->m_bits);
    // The pull gets the placeholder and queues the file.
    EXPECT_EQ(0u, Pull(id, 0, {4, 4})[0] >> 24);
    EXPECT_EQ(1u, IGrTextureWaitingCount(false));
    // Sends whatever was pending from the release, so that the flush after the reload contains the
    // report of the returned pixels alone.
    Flush();
    PollUntilReady(texture);
    ASSERT_TRUE(Data(texture)->m_ready);
    Flush();
    // The device last saw the 4 x 4 placeholder and the real texture is 8 x 8, so it is told to
    // drop its object rather than to update a rectangle.
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_DESTROY_OBJECT).size());
    EXPECT_EQ(0x80000000u + 9, Pull(id, 0, {8, 8})[9]);
}

TEST_F(GrTextureFiles, AFileGoneBeforeItsReloadShowsThePlaceholderInsteadOfFailing) {
    uint8_t** bits = MakeArgb({8, 8}, 1);
    ASSERT_TRUE(GrImageSaveFile(Path("gone.tga").c_str(), bits, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    MemFree(bits);
    HGrTexture texture = Open(Path("gone.tga"), DDI_TEXTURE_TRANSFER_DEVICE);
    // The order sets up the case: the pixels go first, then the file, and only then does the pull
    // ask for the pixels back. Ten frames later the due poll finds nothing to read.
    DdiTextureReleaseBits(Data(texture)->m_id);
    std::remove(dir.File("gone.tga").c_str());
    Pull(Data(texture)->m_id, 0, {4, 4});
    EndFrames(10);
    EXPECT_TRUE(log.Contains("file not found"));
    EXPECT_TRUE(Data(texture)->m_ready);
    EXPECT_FALSE(Data(texture)->m_valid);
    EXPECT_NE(nullptr, Data(texture)->m_file);  // still named by the data
    // The failed reload ends the wait. Left in the list, the file would be polled and logged every
    // ten frames.
    EXPECT_EQ(0u, IGrTextureWaitingCount(false));
}

// ---- Modifications ----

TEST_F(GrTexture, ANeutralAdjustStillReportsLevelZero) {
    HGrTexture texture = Modifiable({16, 8});
    Hold(texture);
    Flush();
    // These arguments leave every pixel as it was. The change still counts one unit of work and
    // reports the whole of level 0, so callers can rely on a report following each adjustment.
    GrTextureAdjustColor(texture, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(0x80000000u + 9, Pixel(texture, 9, 0));
    EXPECT_EQ(1u, IGrTextureWorkCounter());
    Flush();
    const std::vector<Testing::GrRecorded> changed = rec.OfType(DDI_CMD_TEXTURE_CHANGED);
    ASSERT_EQ(1u, changed.size());
    EXPECT_EQ((std::vector<uint32_t>{28, DDI_CMD_TEXTURE_CHANGED, Data(texture)->m_id, 0, 0, 16, 8}),
              Words(changed[0]));
}

TEST_F(GrTexture, WithTheBudgetSpentChangesQueueAndReportTheWholeTexture) {
    HGrTexture texture = Modifiable({8, 8});
    Hold(texture);
    // Each unpack costs one unit and 60 units use up a frame's budget, so the next change is
    // queued instead of run. The flush after the loop sends the unpacks' own reports, leaving the
    // later one to show the adjustment only.
    for (uint32_t i = 0; i < 60; ++i)
        GrTextureUnpack(texture, 0);
    EXPECT_EQ(60u, IGrTextureWorkCounter());
    Flush();
    GrTextureAdjustColor(texture, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_NE(nullptr, Data(texture)->m_modHead);
    const uint32_t before = Pixel(texture, 1, 1);
    Flush();
    // A queued change has not touched the pixels, so there is no rectangle to name yet. The device
    // is told to drop its object and will ask for the texture again.
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_DESTROY_OBJECT).size());
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_TEXTURE_CHANGED).size());
    // The frame starts with a fresh budget, so the queue empties and the pixel finally differs
    // from the value read while the change was waiting.
    EndFrames(1);
    EXPECT_EQ(nullptr, Data(texture)->m_modHead);
    EXPECT_NE(before, Pixel(texture, 1, 1));

    // Without a limit nothing is queued.
    GrTextureSetBudgetLimited(false);
    for (uint32_t i = 0; i < 100; ++i)
        GrTextureUnpack(texture, 1);
    EXPECT_EQ(nullptr, Data(texture)->m_modHead);
}

TEST_F(GrTexture, BlitsWithFlagBitZeroCostByTheSourceSize) {
    HGrTexture target = Modifiable({128, 128});
    struct Row {
        uint32_t side;
        uint32_t flags;
        uint32_t cost;
    };
    // With bit 0 set, a 64 x 64 source costs 1 and a 128 x 128 source costs 10; without the bit
    // even the larger one is free.
    for (const Row& row : {Row{64, 1, 1}, Row{128, 1, 10}, Row{128, 0, 0}}) {
        HGrTexture source = Modifiable({row.side, row.side});
        // Reset after the source is created and before the blit, so the counter shows the cost of
        // this blit and not the sum of the rows.
        GrTextureResetBudget();
        GrTextureBlt(target, {0, 0}, source, {0, 0, row.side, row.side}, 0, row.flags);
        EXPECT_EQ(row.cost, IGrTextureWorkCounter()) << row.side << " " << row.flags;
    }
}

TEST_F(GrTexture, OutOfRangeBlitsAreLoggedAndSkipped) {
    HGrTexture target = Modifiable({16, 16});
    HGrTexture source = Modifiable({8, 8});
    const uint32_t before = Pixel(target, 0, 0);
    // Right and bottom edges are exclusive, so x = 16 is already the first column outside a
    // 16-wide target.
    GrTextureBlt(target, {16, 0}, source, {0, 0, 8, 8}, 0, 0);
    EXPECT_TRUE(log.Contains("ProcessBlt(): Rectangle entirely outside bounds"));
    GrTextureBlt(target, {0, 0}, source, {0, 0, 8, 8}, 1, 0);
    EXPECT_TRUE(log.Contains("ProcessBlt(): Level offset beyond available level data"));
    EXPECT_EQ(before, Pixel(target, 0, 0));
    // A rectangle hanging over the edge is clipped.
    GrTextureBlt(target, {12, 12}, source, {0, 0, 8, 8}, 0, 0);
    EXPECT_EQ(0x80000000u, Pixel(target, 12, 12));
    // From (12, 12) only 4 x 4 texels fit, so the source is cut to its top left quarter and not
    // scaled. The last visible pixel is the source's (3, 3), number 27.
    EXPECT_EQ(0x80000000u + 3 * 8 + 3, Pixel(target, 15, 15));
}

// A served emblem texture may come in a format that no kernel route blends into with the caller's
// flags (DXT5 from DXT1 with blend and kept colour): the blit is logged and skipped, the target's
// blocks untouched, both for a part of the source and for the whole of it.
TEST_F(GrTexture, BlitsBetweenFormatsWithoutARouteAreLoggedAndSkipped) {
    const uint32_t flags = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
    // Checks the test's own premise. If a route for this pair and these flags is added, the test
    // stops here and needs another pair, instead of failing on a missing log line.
    ASSERT_EQ(0u, ImgBltCanConvert(GR_FORMAT_DXT5, GR_FORMAT_DXT1, flags, true));
    const auto make = [this](uint32_t format, uint8_t fill) {
        uint8_t** bits = ImgMemAlloc(format, {8, 8}, 1, nullptr);
        // An 8 x 8 image is four blocks, of 8 bytes each in DXT1 and 16 in DXT5. Distinct fills
        // let any written byte be noticed.
        std::memset(bits[0], fill, (format == GR_FORMAT_DXT1 ? 8 : 16) * 4);
        HGrTexture texture = Keep(GrTextureCreate(bits, format, {8, 8}, 1,
                                                  GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS));
        MemFree(bits);
        return texture;
    };
    HGrTexture target = make(GR_FORMAT_DXT5, 0x5A);
    HGrTexture source = make(GR_FORMAT_DXT1, 0xC3);
    const ImgRect rects[] = {{0, 0, 4, 4}, {0, 0, 8, 8}};
    for (const ImgRect& rect : rects) {
        SCOPED_TRACE(rect.x1);
        // Cleared for each rectangle, so the second blit has to produce its own line and cannot
        // pass on the first one's.
        log.Clear();
        GrTextureBlt(target, {0, 0}, source, rect, 0, flags);
        EXPECT_TRUE(log.Contains("ProcessBlt(): No conversion from format 15 to format 19 with flags 0x5"));
        ASSERT_NE(nullptr, Data(target)->m_bits);
        for (uint32_t i = 0; i < 16 * 4; ++i)
            ASSERT_EQ(0x5A, Data(target)->m_bits[0][i]) << i;
    }
}

TEST_F(GrTexture, CopyIntoALargerEmptyTextureZeroesItFirst) {
    HGrTexture target = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {16, 16}, 0, 0));
    HGrTexture source = Modifiable({8, 8});
    GrTextureCopy(target, {0, 0}, source, 0);  // the source has one level, the target five
    // The target had no pixels, so the copy had to allocate them. The source covers just the top
    // left 8 x 8, and the checks at (8, 0) and (15, 15) show that the rest was cleared and not
    // left as the heap had it.
    ASSERT_NE(nullptr, Data(target)->m_bits);
    EXPECT_EQ(0x80000000u + 7 * 8 + 7, Pixel(target, 7, 7));
    EXPECT_EQ(0u, Pixel(target, 8, 0));
    EXPECT_EQ(0u, Pixel(target, 15, 15));
}

TEST_F(GrTexture, RemovingTheTopLevelHalvesTheTextureUntilTheLastBlock) {
    uint8_t** bits = MakeArgb({256, 256}, 1);
    HGrTexture big =
        Keep(GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {256, 256}, 1, GR_TEXTURE_ENABLE_MODIFICATION));
    MemFree(bits);
    // Read before the removal, because the old level 1 becomes the new level 0: 256 x 256 with 9
    // levels turns into 128 x 128 with 8.
    const uint32_t level1 = reinterpret_cast<const uint32_t*>(Data(big)->m_bits[1])[5];
    GrTextureRemoveLevel(big, true);
    EXPECT_EQ(128u, Data(big)->m_dims.x);
    EXPECT_EQ(8u, Data(big)->m_levels);
    EXPECT_EQ(level1, Pixel(big, 5, 0));

    uint8_t** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 0, nullptr);
    std::memset(dxt[0], 0, 8);
    HGrTexture small = Keep(GrTextureCreate(dxt, GR_FORMAT_DXT1, {4, 4}, 3, GR_TEXTURE_ENABLE_MODIFICATION));
    MemFree(dxt);
    // Three levels exist, yet the removal is refused: the next one is 2 x 2, smaller than a DXT
    // block, so 4 x 4 is the least top level a compressed texture may have.
    GrTextureRemoveLevel(small, true);
    EXPECT_TRUE(log.Contains("ProcessRemoveLevel(): Attempted to remove last level"));
    EXPECT_EQ(4u, Data(small)->m_dims.x);
}

TEST_F(GrTexture, ChangesOfATextureWithoutPixelsDoNothingAndCostNothing) {
    HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {16, 16}, 0, 0));
    GrTextureAdjustColor(empty, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    GrTextureUnpack(empty, 0);
    GrTextureRemoveLevel(empty, true);
    // A change without pixels to work on must not use up budget that other textures need, unlike
    // the neutral adjustment above, which costs one unit.
    EXPECT_EQ(0u, IGrTextureWorkCounter());
    EXPECT_EQ(nullptr, Data(empty)->m_bits);
    EXPECT_EQ(0u, log.Lines().size());
}

TEST_F(GrTexture, AQueuedCopyRunsOnlyAtTheHeadOfBothQueues) {
    HGrTexture source = Modifiable({8, 8});
    HGrTexture target = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {8, 8}, 0, 0));
    // Spends the whole budget, so that the two calls after it are queued and not run at once.
    for (uint32_t i = 0; i < 60; ++i)
        GrTextureUnpack(source, 0);
    GrTextureAdjustColor(source, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);  // queued on the source
    GrTextureCopy(target, {0, 0}, source, 0);                    // queued behind it
    EXPECT_NE(nullptr, Data(target)->m_modHead);
    // A back end asking for the target cannot run the copy while the source's own change is ahead
    // of it; it reports the placeholder size until the frame step has run both.
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(Data(target)->m_id, &dims, &levels, &flags);
    EXPECT_NE(nullptr, Data(target)->m_modHead);
    EXPECT_EQ(4u, dims.cx);
    // A single frame is enough for both: running the source's adjustment brings the copy to the
    // head of both queues. Running them in the other order would give the target the unadjusted
    // pixels.
    EndFrames(1);
    EXPECT_EQ(nullptr, Data(target)->m_modHead);
    EXPECT_EQ(nullptr, Data(source)->m_modHead);
    EXPECT_NE(0x80000000u + 3 * 8 + 3, Pixel(source, 3, 3));  // adjusted before it was copied
    EXPECT_EQ(Pixel(source, 3, 3), Pixel(target, 3, 3));
    DdiTextureGetInfo(Data(target)->m_id, &dims, &levels, &flags);
    EXPECT_EQ(8u, dims.cx);
}

// A frame's step sets a texture aside while its next change waits at another texture's queue. A
// work texture whose handle is closed lives on only through its queued copy; when the other queue
// runs that copy, the work texture ends while set aside, and it must leave the pending list then:
// later frames never reach it again.
TEST_F(GrTexture, ATextureEndingWhileSetAsideLeavesThePendingList) {
    HGrTexture target = Modifiable({8, 8});
    // The budget is spent on a third texture, so the work texture and the target enter the pending
    // list in the order of the calls below.
    HGrTexture spend = Modifiable({8, 8});
    for (uint32_t i = 0; i < 60; ++i)
        GrTextureUnpack(spend, 0);
    // Alpha 0x40 marks the work texture's pixels, against 0x80 in the target. The colour
    // adjustments leave alpha alone, so the final check can tell that the copy took place.
    uint8_t** bits = MakeArgb({8, 8}, 1, 0x40000000);
    HGrTexture work = GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 1,
                                      GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS);
    MemFree(bits);
    GrTextureAdjustColor(work, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);     // the work texture is pending first
    GrTextureAdjustColor(target, 0.25f, 1.0f, 0.0f, 1.0f, 1.0f);  // then the target
    GrTextureCopy(target, {0, 0}, work, 0);                       // behind both
    ASSERT_NE(nullptr, Data(work)->m_modHead);
    GrTextureClose(work);
    // The work texture is still counted here although its handle is closed, because the queued
    // copy refers to it. It must be gone after the frames, hence one less.
    const uint32_t live = IGrTextureLiveCount(false);
    // The first frame can run everything; the further frames walk the pending list again and would
    // touch the ended texture had it stayed there.
    EndFrames(3);
    EXPECT_EQ(nullptr, Data(target)->m_modHead);
    EXPECT_EQ(live - 1, IGrTextureLiveCount(false));
    EXPECT_EQ(0x40000000u, Pixel(target, 0, 0) & 0xFF000000u);  // the copy ran
}

// ---- Cubes ----

class GrTextureCubes : public GrTextureFiles {};

TEST_F(GrTextureCubes, DdsCubeMapsLoadAndOtherFilesShowTransparentFaces) {
    Testing::WriteFileBytes(dir.File("sky.dds"), Testing::DdsCube(8, 8, 4, 0x21));
    Testing::DdsFields plain;
    plain.width = plain.height = 8;
    Testing::WriteFileBytes(dir.File("flat.dds"), Testing::DdsFile(plain, 32));
    Testing::WriteFileBytes(dir.File("wide.dds"), Testing::DdsCube(8, 4, 3));

    auto cubeData = [](HGrTextureCube cube) {
        return static_cast<CIGrTexture*>(
                   HandleGetObject(reinterpret_cast<HandleRec*>(cube), GR_KEY_TEXTURE_CUBE))
            ->m_data;
    };
    // Does for cubes what Open does for 2-D textures: forced attempts until the file has been
    // read, with a bound. Cubes are not kept by the fixture, so each one has to be closed by the
    // test.
    auto openCube = [&](const char* name) {
        HGrTextureCube cube = GrTextureCubeCreateFromFile(Path(name).c_str(), 0);
        CIGrTextureData* data = cubeData(cube);
        for (uint32_t i = 0; i < 100000 && data->m_file && data->m_file->IsWaiting(); ++i)
            data->m_file->Load(true, nullptr);
        return cube;
    };
    HGrTextureCube sky = openCube("sky.dds");
    HGrTextureCube again = GrTextureCubeCreateFromFile(Path("sky.dds").c_str(), 0);
    EXPECT_EQ(HandleGetObject(reinterpret_cast<HandleRec*>(sky), GR_KEY_TEXTURE_CUBE),
              HandleGetObject(reinterpret_cast<HandleRec*>(again), GR_KEY_TEXTURE_CUBE));
    CIGrTextureData* data = cubeData(sky);
    GrDims dims;
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(data->m_id, &dims, &levels, &flags);
    EXPECT_EQ(DDI_TEXTURE_CUBE, DdiTextureGetType(data->m_id));
    EXPECT_EQ(8u, dims.cx);
    EXPECT_EQ(4u, levels);
    // The same name as a 2-D texture is another texture.
    HGrTexture flat = Open(Path("sky.dds"));
    // The 2-D request gets data of its own, since the same file means one image in one case and
    // six faces in the other.
    EXPECT_NE(static_cast<CIGrTextureData*>(Data(flat)), data);

    struct Row {
        const char* name;
        const char* message;
    };
    for (const Row& row :
         {Row{"flat.dds", "format unrecognized"}, Row{"wide.dds", "dimensions not a power of two"}}) {
        SCOPED_TRACE(row.name);
        log.Clear();
        HGrTextureCube bad = openCube(row.name);
        CIGrTextureData* badData = cubeData(bad);
        badData->GetInfo(&dims, &levels, &flags);
        EXPECT_TRUE(log.Contains("Cube texture '" + dir.File(row.name) + "' " + row.message));
        EXPECT_EQ(4u, dims.cx);
        // Every face must answer, not just the first. The 0x33 fill has a visible alpha, so a face
        // that writes nothing fails too. The pitch of 16 bytes is one row of the 4-wide
        // placeholder.
        for (uint32_t face = 0; face < 6; ++face) {
            uint32_t texels[16];
            std::memset(texels, 0x33, sizeof(texels));
            DdiTextureCubeBlt(badData->m_id, face, texels, GR_FORMAT_ARGB_8888, 16, 0);
            for (uint32_t texel : texels)
                ASSERT_EQ(0u, texel >> 24);
        }
        GrTextureCubeClose(bad);
    }
    GrTextureCubeClose(sky);
    GrTextureCubeClose(again);
}

TEST_F(GrTextureCubes, TheDevicesEndOfFramePollsCubeFilesTooEveryTenFrames) {
    char16_t path[3];
    MakeArchiveFilePath(0x654321, path);
    HGrTextureCube cube = GrTextureCubeCreateFromFile(path, 0);
    CIGrTextureData* data =
        static_cast<CIGrTexture*>(HandleGetObject(reinterpret_cast<HandleRec*>(cube), GR_KEY_TEXTURE_CUBE))
            ->m_data;
    ASSERT_NE(nullptr, data->m_file);
    EXPECT_EQ(1u, IGrTextureWaitingCount(true));
    const uint32_t created = data->m_file->m_lastPoll;
    // Uses the device's own end of frame and not the fixture's helper, to show that the device
    // call drives the cube polls with the same interval of ten.
    for (uint32_t frame = 0; frame < 10; ++frame)
        GrDeviceEndFrame(m_device);
    EXPECT_EQ(created + 10, data->m_file->m_lastPoll);
    EXPECT_EQ(0u, log.Lines().size());
    GrTextureCubeClose(cube);
    EXPECT_EQ(0u, IGrTextureWaitingCount(true));
}

// The caller's faces are taken over only when the caller hands them over: without
// GR_TEXTURE_TRANSFER_OWNERSHIP the cube copies them and the caller still owns (and frees) its
// block; with it the cube adopts the block and the caller lets go of it.
TEST_F(GrTexture, ACubeTakesTheCallersFacesOnlyWhenHandedOver) {
    // Reads texel (1, 1) of a face, number 9 of 64, through the back-end function; 32 bytes is one
    // row of 8 texels.
    auto faceTexel = [](HGrTextureCube cube, uint32_t face) {
        CIGrTextureData* data = static_cast<CIGrTexture*>(
                                    HandleGetObject(reinterpret_cast<HandleRec*>(cube), GR_KEY_TEXTURE_CUBE))
                                    ->m_data;
        uint32_t texels[64] = {};
        DdiTextureCubeBlt(data->m_id, face, texels, GR_FORMAT_ARGB_8888, 32, 0);
        return texels[9];
    };
    auto fill = [](uint8_t*** faces, uint32_t value) {
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t texel = 0; texel < 64; ++texel)
                std::memcpy(faces[face][0] + 4 * texel, &value, 4);
    };
    uint8_t*** kept = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 8}, 1);
    fill(kept, 0xFF102030u);
    HGrTextureCube copied =
        GrTextureCubeCreate(kept, GR_FORMAT_ARGB_8888, {8, 8}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    ASSERT_NE(nullptr, copied);
    // Overwriting the caller's faces after creation exposes a cube that kept the pointers: it
    // would then show the new colour and not 0xFF102030.
    fill(kept, 0xFF405060u);
    MemFree(kept);  // still the caller's: the cube holds its own copy
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(0xFF102030u, faceTexel(copied, face)) << face;
    GrTextureCubeClose(copied);

    uint8_t*** given = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 8}, 1);
    fill(given, 0xFF708090u);
    HGrTextureCube adopted = GrTextureCubeCreate(given, GR_FORMAT_ARGB_8888, {8, 8}, 1,
                                                 GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_TRANSFER_OWNERSHIP);
    ASSERT_NE(nullptr, adopted);
    EXPECT_EQ(0xFF708090u, faceTexel(adopted, 5));
    GrTextureCubeClose(adopted);  // frees the adopted block; the sanitizer build sees a leak or a double free
}

TEST_F(GrTexture, CubeCreationAssertsSquareFaces) {
    uint8_t*** wide = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 4}, 1);
    EXPECT_ASSERT(GrTextureCubeCreate(wide, GR_FORMAT_ARGB_8888, {8, 4}, 1, 0), "dims.x == dims.y");
    // The assertion stops the creation before anything is taken over, and no transfer was
    // requested, so the block still belongs to the test.
    MemFree(wide);
}

// ---- Sheets ----

TEST_F(GrTexture, ASheetHandsOutQuartersAndMergesBackWhenAllAreReleased) {
    HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    CIGrRectangleSheet* packer = IGrTextureSheetPacker(sheet);
    std::vector<HGrTexture> quarters;
    std::vector<ImgRect> rects;
    for (uint32_t i = 0; i < 4; ++i) {
        ImgRect rect{};
        HGrTexture quarter = GrTextureSheetAlloc(sheet, {128, 128}, &rect);
        ASSERT_NE(nullptr, quarter);
        quarters.push_back(quarter);
        rects.push_back(rect);
    }
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    ImgRect rect{};
    // With four quarters of 128 x 128 handed out, not even the smallest request may succeed; the
    // sheet answers null instead of sharing a rectangle.
    EXPECT_EQ(nullptr, GrTextureSheetAlloc(sheet, {4, 4}, &rect));
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = i + 1; j < 4; ++j)
            EXPECT_TRUE(rects[i].x0 != rects[j].x0 || rects[i].y0 != rects[j].y0);
    // Closing the handed-out texture is what returns its rectangle to the sheet. The quarters are
    // closed out of order, so merging has to work whichever of them is freed last.
    GrTextureClose(quarters[2]);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, {128, 128}));
    GrTextureClose(quarters[0]);
    GrTextureClose(quarters[1]);
    GrTextureClose(quarters[3]);
    // A root without children is one undivided rectangle again. Free texels alone would not prove
    // it, as the same area could remain split into quarters that fit no larger request.
    EXPECT_EQ(nullptr, packer->Root()->child[0]);
    EXPECT_EQ(256u * 256u, packer->FreeTexels());
    GrTextureSheetClose(sheet);
}

TEST_F(GrTexture, SheetSizesAtTheEdgeAndCanFitLeavesTheSheetAsItWas) {
    HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
    CIGrRectangleSheet* packer = IGrTextureSheetPacker(sheet);
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, {65, 64}));
    ImgRect rect{};
    EXPECT_EQ(nullptr, GrTextureSheetAlloc(sheet, {65, 64}, &rect));
    HGrTexture small = GrTextureSheetAlloc(sheet, {8, 8}, &rect);
    // The free count and both child nodes are noted to show that asking whether something fits is
    // a pure query: it must not split a node, even for the 4 x 4 size that would fit.
    const uint32_t free = packer->FreeTexels();
    CIGrRectangleSheet::Node* left = packer->Root()->child[0];
    CIGrRectangleSheet::Node* right = packer->Root()->child[1];
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, {4, 4}));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, {64, 64}));
    EXPECT_EQ(free, packer->FreeTexels());
    EXPECT_EQ(left, packer->Root()->child[0]);
    EXPECT_EQ(right, packer->Root()->child[1]);
    EXPECT_EQ(nullptr, right->child[0]);
    // The 64 x 64 request needs the entire sheet, so the small rectangle has to be released and
    // merged back first.
    GrTextureClose(small);

    HGrTexture whole = GrTextureSheetAlloc(sheet, {64, 64}, &rect);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(nullptr, packer->Root()->child[0]);  // exact fit: no split
    EXPECT_EQ(0u, rect.x0);
    EXPECT_EQ(64u, rect.x1);
    // The handed-out texture outlives its sheet.
    GrTextureSheetClose(sheet);
    EXPECT_TRUE(IGrTextureIsComplete(IGrTextureFromHandle(whole)));
    GrTextureClose(whole);
}

TEST(GrTextureSheetPacker, RandomAllocationsNeverOverlapAndKeepTheFreeCount) {
    CIGrRectangleSheet packer(128, 128);
    // The fixed seed makes every run repeat the same sequence, so a failing step can be
    // reproduced.
    std::mt19937 random(7);
    std::vector<CIGrRectangleSheet::Node*> live;
    uint32_t used = 0;
    for (uint32_t step = 0; step < 2000; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const size_t at = random() % live.size();
            // The area is taken from the node before Free, because freeing may merge the node
            // away.
            used -= (live[at]->x1 - live[at]->x0) * (live[at]->y1 - live[at]->y0);
            packer.Free(live[at]);
            live.erase(live.begin() + std::ptrdiff_t(at));
        } else {
            const uint32_t w = 4u << (random() % 4), h = 4u << (random() % 4);
            // Alloc gives null when no free rectangle is large enough. That step then changes
            // nothing, and the free count below is still checked.
            if (CIGrRectangleSheet::Node* leaf = packer.Alloc(w, h)) {
                ASSERT_EQ(w, leaf->x1 - leaf->x0);
                ASSERT_EQ(h, leaf->y1 - leaf->y0);
                // Two rectangles are apart if one ends where the other starts, or earlier, along x
                // or y. The far edges are exclusive, so neighbours may touch.
                for (const CIGrRectangleSheet::Node* other : live)
                    ASSERT_TRUE(leaf->x1 <= other->x0 || other->x1 <= leaf->x0 || leaf->y1 <= other->y0 ||
                                other->y1 <= leaf->y0);
                live.push_back(leaf);
                used += w * h;
            }
        }
        ASSERT_EQ(128u * 128u - used, packer.FreeTexels());
    }
    for (CIGrRectangleSheet::Node* leaf : live)
        packer.Free(leaf);
    // Once all leaves are freed the tree must have merged completely, whatever order the random
    // steps left behind.
    EXPECT_EQ(nullptr, packer.Root()->child[0]);
}

TEST_F(GrTexture, SheetDataIsWrittenIntoItsRectangle) {
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({32, 32}, GR_FORMAT_ARGB_8888, GR_TEXTURE_NO_MIP_LEVELS);
    uint8_t** bits = MakeArgb({16, 16}, 1);
    ImgRect first{}, second{};
    // The source is larger than the rectangle: its top left 8 x 8 texels are taken unscaled, which
    // is what the pixel check below relies on.
    CIGrTexture* a = IGrTextureSheetAllocData(sheet, {8, 8}, bits, GR_FORMAT_ARGB_8888, {16, 16}, 1, &first);
    CIGrTexture* b = IGrTextureSheetAllocData(sheet, {8, 8}, bits, GR_FORMAT_ARGB_8888, {16, 16}, 1, &second);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(a->m_data);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(data->m_bits[0]);
    // The pixels are reached through the first texture but checked in the second one's rectangle,
    // as both share the sheet's data. Source pixel (7, 7) is number 119 of a 16-wide image, while
    // the sheet's rows are 32 texels long.
    EXPECT_EQ(0x80000000u + 7 * 16 + 7, pixels[(second.y0 + 7) * 32 + second.x0 + 7]);
    MemFree(bits);
    // Destroying the sheet first checks that the textures do not depend on it. They are raw
    // objects without handles, so each is let go with Release.
    IGrTextureSheetDestroy(sheet);
    a->Release();
    b->Release();
}

// A sheet starts transparent black around what is placed on it: filtering and mip levels read
// past a rectangle's edge, so whatever the heap held there would show as a fringe (text drawn from
// a new font sheet took on stray colours). Blocks filled with a pattern and freed first hand the
// heap's reused memory to the sheet.
TEST_F(GrTexture, ASheetsFirstDataLeavesTheRestOfTheSheetClear) {
    std::vector<void*> dirty;
    // The sheet's pixels take 32 * 32 * 4 = 4096 bytes plus the level table. Trying sizes from
    // there up to 6144 makes it likely that one freed block is reused for the sheet.
    for (uint32_t size = 4096; size <= 4096 + 2048; size += 64) {
        void* block = MemAlloc(size, 0, __FILE__, __LINE__);
        std::memset(block, 0xAB, size);
        dirty.push_back(block);
    }
    // Freed in a second loop, once all are filled; freeing inside the first one could hand the
    // same memory out again and again.
    for (void* block : dirty)
        MemFree(block);
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({32, 32}, GR_FORMAT_ARGB_8888, GR_TEXTURE_NO_MIP_LEVELS);
    uint8_t** bits = MakeArgb({16, 16}, 1);
    ImgRect placed{};
    CIGrTexture* texture =
        IGrTextureSheetAllocData(sheet, {8, 8}, bits, GR_FORMAT_ARGB_8888, {16, 16}, 1, &placed);
    ASSERT_NE(nullptr, texture);
    const CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(texture->m_data);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(data->m_bits[0]);
    // Counts the stray texels instead of stopping at the first, so that a failure shows how much
    // of the sheet was left uncleared.
    uint32_t stray = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const bool inside = x >= placed.x0 && x < placed.x0 + 8 && y >= placed.y0 && y < placed.y0 + 8;
            if (!inside && pixels[y * 32 + x])
                ++stray;
        }
    EXPECT_EQ(0u, stray);
    MemFree(bits);
    IGrTextureSheetDestroy(sheet);
    texture->Release();
}

}  // namespace
