/*
 * Checks how a delivered 256 x 256 DXT3 terrain texture is completed, read back and shared between
 * tile slots. Completed builds the finished form in memory; the tests then read that form, spoil
 * it in various ways, or let TrnTexFileLoad produce it on disk and compare the bytes. IsSolid is
 * the common check for the fallback: a read or load that fails must still leave an opaque white
 * tile. The last test goes through TrnTexSetTileTextures, where the tiles hang on a TrnTexState
 * instead of the local Tile holder, so it ends with TrnTexDestroy.
 */
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnTexFile.h"

#include "Base/Os/Syscall.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/TrnTexFileWriter.h"

#include <squish.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Bytes of one DXT3 block of 4 x 4 texels: eight of alpha, two 16-bit colours, four of colour
// indices.
constexpr uint32_t BLOCK = 16;

// The copy into a std::vector lets tests compare whole files with == after the TArray is gone.
std::vector<uint8_t> Completed(const std::vector<uint8_t>& delivered) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TrnTexFileComplete(delivered.size(), delivered.data(), &out));
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

bool IsSolid(const TrnTexTile& tile) {
    // Alpha nibbles are all 15, the first colour is 0xFFFF, the second 0, and the indices are 0,
    // so all 16 texels take the first colour.
    static const uint8_t white[BLOCK] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
    for (uint32_t level = 0; level < HTILE_LEVELS; ++level) {
        // Blocks per side: 64 at level 0, 1 at level 6. At levels 7 and 8 (2 and 1 texels wide)
        // the division gives 0, and max keeps the one whole block that DXT3 still stores.
        const uint32_t blocks = std::max(1u, (256u >> level) / 4);
        for (uint32_t b = 0; b < blocks * blocks; ++b)
            if (std::memcmp(tile.hiImage[level] + b * BLOCK, white, BLOCK))
                return false;
    }
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        // 32 blocks per side at level 0, down to 1 at level 5.
        const uint32_t blocks = (128u >> level) / 4;
        for (uint32_t b = 0; b < blocks * blocks; ++b)
            if (std::memcmp(tile.loImage[level] + b * BLOCK, white, BLOCK))
                return false;
    }
    return tile.meanColor == 0xFFFF;
}

// Releases images and name at scope end, so an ASSERT that returns early from a test does not leak
// them.
struct Tile : TrnTexTile {
    ~Tile() {
        TrnTexTileFreeImages(this);
        name.Destroy();
    }
};

}  // namespace

TEST(TrnTexFile, SolidTileIsOpaqueWhiteOnEveryLevel) {
    Tile tile;
    TrnTexFileSolid(&tile);
    EXPECT_TRUE(IsSolid(tile));
    // libsquish reads the block as opaque white.
    uint8_t rgba[64];
    // One block gives 4 x 4 texels of 4 bytes, hence the 64. The 4-bit alpha 15 has to widen to
    // 255, as do the 5:6:5 channels.
    squish::Decompress(rgba, tile.hiImage[0], squish::kDxt3);
    for (uint8_t v : rgba)
        EXPECT_EQ(v, 255);
}

TEST(TrnTexFile, CompletedFileCarriesTheImageLowResAndMeanColour) {
    const std::vector<uint8_t> delivered = Testing::TrnTexDeliveredFile();
    const std::vector<uint8_t> done = Completed(delivered);
    // Fatal on failure, because the copy below counts 12 bytes back from the end and a shorter
    // file would underflow.
    ASSERT_TRUE(TrnTexFileHasTrailer(done.size(), done.data()));
    uint32_t trailer[3];
    // The trailer is three 32-bit words at the very end of the file. It is copied out because
    // nothing guarantees its alignment there.
    std::memcpy(trailer, done.data() + done.size() - 12, 12);
    EXPECT_EQ(trailer[1], 0u);
    EXPECT_EQ(trailer[2], 0x41545458u);
    EXPECT_EQ(std::memcmp(done.data(), "ATTX", 4), 0);

    Tile tile;
    ASSERT_TRUE(TrnTexFileRead(&tile, done.size(), done.data()));
    // The top level is the delivered image as the "attx" format keeps it (its tile borders
    // rebuilt by mirroring).
    uint8_t** src = nullptr;
    ASSERT_TRUE(
        GrImageLoad(uint32_t(delivered.size()), delivered.data(), &src, nullptr, nullptr, nullptr, nullptr));
    TArray<uint8_t> attx;
    // Saving and reloading in the engine's own format gives the reference: comparing with the
    // delivered blocks directly would trip over the rebuilt borders.
    ASSERT_TRUE(GrImageSave(&attx, u"attx", src, nullptr, GR_FORMAT_DXT3, {256, 256}, 1));
    // The next load overwrites src, so the first image has to be freed here.
    GrImageFree(src);
    ASSERT_TRUE(GrImageLoad(attx.Count(), attx.Ptr(), &src, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(tile.hiImage[0], src[0], 64 * 64 * BLOCK), 0);
    GrImageFree(src);
    EXPECT_EQ(tile.meanColor, TrnTexAverageColor(tile.hiImage));

    // Sub-tile 12 (mask: lower edge, quadrant 0 unturned) is the 64 x 64 level's upper-left
    // quadrant, stored first among its sub-tile's blocks at offset 12 x 64 blocks.
    EXPECT_EQ(std::memcmp(tile.loImage[0] + 12 * 64 * BLOCK, tile.hiImage[2], BLOCK), 0);
    // Completing twice gives the same bytes.
    EXPECT_EQ(Completed(delivered), done);
}

TEST(TrnTexFile, AverageColourRoundsThroughThePalette) {
    // Index 3 goes by the same steps as index 2: (255 + 2 x 0 + 1) / 3 = 85, then red (85 - 5 + 4)
    // / 8 = 10 and green (85 - 2 + 2) / 4 = 21.
    struct Case {
        uint16_t c0, c1;
        uint8_t index;
        uint16_t expected;
    } cases[] = {
        {0xFFFF, 0x0000, 0, 0xFFFF},
        {0xFFFF, 0x0000, 1, 0x0000},
        // Index 2: (2 x 255 + 0 + 1) / 3 = 170 -> red (170 - 5 + 4) / 8 = 21, green (170 - 2 + 2) / 4 = 42.
        {0xFFFF, 0x0000, 2, uint16_t(21 << 11 | 42 << 5 | 21)},
        {0xFFFF, 0x0000, 3, uint16_t(10 << 11 | 21 << 5 | 10)},
    };
    for (const Case& c : cases) {
        // One zeroed block per level is enough, and only the last level gets colours. A mean taken
        // from another level would come out as 0 and miss the non-zero expectations.
        std::vector<uint8_t> levels(HTILE_LEVELS * BLOCK);
        std::vector<const uint8_t*> table(HTILE_LEVELS);
        for (uint32_t i = 0; i < HTILE_LEVELS; ++i)
            table[i] = &levels[i * BLOCK];
        uint8_t* last = &levels[(HTILE_LEVELS - 1) * BLOCK];
        std::memcpy(last + 8, &c.c0, 2);
        std::memcpy(last + 10, &c.c1, 2);
        // The low two bits of byte 12 are the index of the block's first texel; the other 15
        // texels stay at index 0.
        last[12] = c.index;
        EXPECT_EQ(TrnTexAverageColor(table.data()), c.expected) << c.index;
    }
}

TEST(TrnTexFile, RotationTurnsEachQuadrantByHalfATurn) {
    // Texel (x, y) of a quadrant goes to (31 - x, 31 - y) of the same quadrant.
    std::vector<uint8_t> level(16 * 16 * BLOCK, 0);
    // Block (1, 2) of quadrant 3, alpha of its texel (0, 0) = 5 and index of texel (1, 0) = 2.
    uint8_t* block = &level[((8 + 2) * 16 + 8 + 1) * BLOCK];
    // DXT3 keeps the left texel of a pair in the low nibble, so 0x05 is texel (0, 0) and leaves
    // texel (1, 0) at 0.
    block[0] = 0x05;
    block[12] = 2 << 2;
    TrnTexRotateQuadrants(level.data());
    // Block (1, 2) of an 8 x 8 block quadrant lands at (7 - 1, 7 - 2) = (6, 5), and the 8s step
    // over to quadrant 3. Inside the block, texel (0, 0) becomes (3, 3) and (1, 0) becomes (2, 3).
    const uint8_t* turned = &level[((8 + 5) * 16 + 8 + 6) * BLOCK];
    EXPECT_EQ(turned[7], 0x50);     // alpha row 3, texel 3
    EXPECT_EQ(turned[15], 2 << 4);  // index row 3, texel 2
    // The old place now holds what came from block (6, 5), which was empty: blocks are exchanged,
    // not just copied.
    EXPECT_EQ(block[0], 0);
}

TEST(TrnTexFile, BadFilesGiveTheSolidTile) {
    const std::vector<uint8_t> done = Completed(Testing::TrnTexDeliveredFile());
    // Works on a fresh copy, so each case differs from the good file in a single word.
    auto withWord = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = done;
        std::memcpy(&f[at], &v, 4);
        return f;
    };
    const size_t end = done.size() - 12;
    // Besides the hand-written bytes, the cases set the trailer's first word to the file size, to
    // one byte past the trailer's start and to 0, set its second word to 1 instead of 0, and drop
    // the last 32 bytes so that no trailer is left.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x58, 0x54, 0x54, 0x41},
        // A bare trailer whose offset is past the file.
        {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x58, 0x54, 0x54, 0x41},
        withWord(end, uint32_t(done.size())),
        withWord(end, uint32_t(end + 1)),
        withWord(end, 0),
        withWord(end + 4, 1),
        std::vector<uint8_t>(done.begin(), done.begin() + long(end) - 20),
        // The container cut short (its trailer moved up).
        [&] {
            // Removes the 100 bytes in front of the trailer and puts the unchanged trailer back,
            // so the trailer's words still describe the longer file.
            std::vector<uint8_t> f(done.begin(), done.begin() + long(end) - 100);
            f.insert(f.end(), done.end() - 12, done.end());
            return f;
        }(),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        Tile tile;
        // False alone is not enough: the caller gets a tile it can draw whatever the file held.
        EXPECT_FALSE(TrnTexFileRead(&tile, bad[i].size(), bad[i].data())) << i;
        EXPECT_TRUE(IsSolid(tile)) << i;
    }
    // Delivered files that do not decode to DXT3 of 256 x 256.
    for (const std::vector<uint8_t>& f : {Testing::TrnTexDeliveredFile(128), std::vector<uint8_t>{1, 2, 3}}) {
        TArray<uint8_t> out;
        EXPECT_FALSE(TrnTexFileComplete(f.size(), f.data(), &out));
    }
}

TEST(TrnTexFile, DeliveredFileIsCompletedOnceOnDisk) {
    Testing::TempDir dir;
    const std::vector<uint8_t> delivered = Testing::TrnTexDeliveredFile();
    Testing::WriteFileBytes(dir.File("tile.dds"), delivered);
    const std::u16string path = Testing::Wide(dir.File("tile.dds"));

    Testing::LogCapture log;
    Tile first, second;
    // The + 1 takes in the terminating null, since the name is used as a C string.
    first.name.Append(path.c_str(), uint32_t(path.size() + 1));
    second.name.Append(path.c_str(), uint32_t(path.size() + 1));
    // The first pass meets the delivered file and completes it on disk, though its handle is open
    // for reading only. The second pass meets the completed file. Clearing the log after the first
    // makes the empty check below speak for the second alone.
    for (Tile* tile : {&first, &second}) {
        uint32_t error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
        ASSERT_TRUE(file);
        EXPECT_TRUE(TrnTexFileLoad(tile, file));
        HandleClose(file);
        if (tile == &first) {
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Lines()[0].severity, 1);
            EXPECT_EQ(log.Lines()[0].text, "Bloating terrain texture: '" + dir.File("tile.dds") + "'");
            log.Clear();
        }
    }
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Testing::ReadFileBytes(dir.File("tile.dds")), Completed(delivered));
    EXPECT_EQ(first.meanColor, second.meanColor);
    // Level 8 is the single 1 x 1 texel, still stored as one block; the low-resolution level
    // compared next is 128 x 128, or 32 x 32 blocks.
    EXPECT_EQ(std::memcmp(first.hiImage[8], second.hiImage[8], BLOCK), 0);
    EXPECT_EQ(std::memcmp(first.loImage[0], second.loImage[0], 32 * 32 * BLOCK), 0);

    // A delivered file that does not decode stays as it is.
    Testing::WriteFileBytes(dir.File("small.dds"), Testing::TrnTexDeliveredFile(128));
    const std::u16string small = Testing::Wide(dir.File("small.dds"));
    Tile bad;
    bad.name.Append(small.c_str(), uint32_t(small.size() + 1));
    uint32_t error = 0;
    HFile file = FileOpen(small.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(TrnTexFileLoad(&bad, file));
    HandleClose(file);
    EXPECT_TRUE(IsSolid(bad));
    EXPECT_EQ(Testing::ReadFileBytes(dir.File("small.dds")), Testing::TrnTexDeliveredFile(128));
}

// The completed form refused by the disk: the tile still loads, and the file keeps its delivered
// bytes rather than the cut left by the refused write.
TEST(TrnTexFile, ACompletedFormTheDiskRefusesLeavesTheDeliveredFile) {
    Testing::TempDir dir;
    const std::vector<uint8_t> delivered = Testing::TrnTexDeliveredFile();
    Testing::WriteFileBytes(dir.File("tile.dds"), delivered);
    const std::u16string path = Testing::Wide(dir.File("tile.dds"));
    Testing::LogCapture log;
    Tile tile;
    tile.name.Append(path.c_str(), uint32_t(path.size() + 1));
    uint32_t error = 0;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    // Armed only after the setup has written the file, so that the refusal hits the write made by
    // the load itself.
    OsSyscallFailNth(OS_SYSCALL_PWRITE, 1, ENOSPC);
    EXPECT_TRUE(TrnTexFileLoad(&tile, file));
    // Lifted before the checks, so the injected error cannot reach later file calls or the next
    // test.
    OsSyscallReset();
    HandleClose(file);
    EXPECT_FALSE(IsSolid(tile));
    EXPECT_TRUE(log.Contains("Terrain texture '" + dir.File("tile.dds") + "' could not be written"));
    EXPECT_EQ(Testing::ReadFileBytes(dir.File("tile.dds")), delivered);
}

TEST(TrnTexTileSet, NamesLoadOncePerTerrainAndBadFilesGiveSolidTiles) {
    Testing::TempDir dir;
    Testing::WriteFileBytes(dir.File("grass.dds"), Testing::TrnTexDeliveredFile());
    const std::u16string grass = Testing::Wide(dir.File("grass.dds"));
    // Only the file name changes case. The last match is taken because the temporary directory's
    // path might contain the same word.
    std::u16string grassUpper = grass;
    const size_t at = grassUpper.rfind(u"grass");
    grassUpper.replace(at, 5, u"GRASS");
    const std::u16string missing = Testing::Wide(dir.File("missing.dds"));

    TrnTexState tex;
    // An empty list still fills slot 0, with a white tile under a fixed name.
    EXPECT_TRUE(TrnTexSetTileTextures(&tex, 0, nullptr));
    ASSERT_EQ(tex.tiles.Count(), 1u);
    EXPECT_EQ(std::u16string(tex.tiles[0]->name.Ptr()), u"SolidWhite");
    EXPECT_EQ(tex.tileColors[0], 0xFFFF);

    Testing::LogCapture log;
    const char16_t* names[] = {grass.c_str(), missing.c_str(), grassUpper.c_str()};
    EXPECT_TRUE(TrnTexSetTileTextures(&tex, 3, names));
    ASSERT_EQ(tex.tiles.Count(), 3u);
    // The names differ only in case, so both slots must hold the same tile pointer, not two tiles
    // with equal content.
    EXPECT_EQ(tex.tiles[0], tex.tiles[2]);
    EXPECT_NE(tex.tileColors[0], 0xFFFF);
    EXPECT_EQ(tex.tileColors[0], tex.tileColors[2]);
    EXPECT_EQ(tex.tileColors[1], 0xFFFF);
    EXPECT_TRUE(IsSolid(*tex.tiles[1]));
    EXPECT_TRUE(log.Contains("Bloating terrain texture"));
    EXPECT_TRUE(log.Contains("Terrain texture '" + dir.File("missing.dds") +
                             "' failed to load.Solid texture substituted."));
    EXPECT_EQ(log.Count(2), 1u);

    // A later list reads nothing again, even when the file has gone bad since.
    Testing::WriteFileBytes(dir.File("grass.dds"), {1, 2, 3});
    log.Clear();
    const char16_t* again[] = {grassUpper.c_str()};
    // The file now holds three bytes that would give a solid tile if read, so an image that is
    // still not solid shows the tile was kept from the earlier list.
    EXPECT_TRUE(TrnTexSetTileTextures(&tex, 1, again));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(IsSolid(*tex.tiles[0]));

    // More than 63 names is refused, leaving the set as it was.
    std::vector<const char16_t*> many(64, grass.c_str());
    // Slots are counted, not distinct textures: 63 repeats of one name fill 63 slots, and the
    // refused call with 64 must leave that count alone.
    EXPECT_TRUE(TrnTexSetTileTextures(&tex, 63, many.data()));
    EXPECT_FALSE(TrnTexSetTileTextures(&tex, 64, many.data()));
    EXPECT_EQ(tex.tiles.Count(), 63u);
    TrnTexDestroy(&tex);
}
