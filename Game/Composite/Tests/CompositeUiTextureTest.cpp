// Interface pictures of models: archive streams, default pictures, dyeing through the mask
// (decoded by libsquish), composite items, and the picture chunk of loose model files.
#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"
#include "Game/Composite/Tests/CompositeFixture.h"
#include "Game/Const/Const.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace CompositeUiTextureTestLocal {

namespace {

using CompositeTesting::CompositeTest;
using CompositeTesting::Rgba;

// The default-picture test expects MODEL_FILE + 1 in the log as the literal text 0x4001, so a
// change here must be carried into that string.
constexpr uint32_t MODEL_FILE = 0x4000;

// The callbacks below are plain function pointers and cannot capture the fixture, so they reach
// the test's items through this pointer. It is set only between SetUp and TearDown.
std::map<uint32_t, ItemData>* s_uiItems;
// Only the item lookup and the last callback, which returns its value argument, depend on their
// input. The others answer null or 0, so no character or current composite is found. The lookup
// uses at(), which throws for an item id the test has not added.
const CompositeClientOps s_uiOps = {
    [](uint32_t itemId) -> const ItemData* { return &s_uiItems->at(itemId); },
    [](uint32_t) -> const CharInfo* { return nullptr; },
    [](AgentId) -> const CharInfo* { return nullptr; },
    [](AgentId) { return 0u; },
    [](AgentId, uint32_t*, uint32_t*) { return 0u; },
    [] { return 0u; },
    [](const char*, uint32_t value) { return value; },
};

// Mean absolute difference of the colour channels over the texels where pick holds.
template <typename Pick>
double MeanDiff(const Rgba& a, const Rgba& b, Pick pick) {
    double sum = 0;
    uint32_t n = 0;
    // The loops cover b's size, so a must be at least as large. This lets a 64 wide dyed texture
    // be compared with a 32 wide picture: only its top left part is read.
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x) {
            if (!pick(x, y))
                continue;
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
            ++n;
        }
    // Three channels are summed per texel, so one texel differing by 6, 0 and 3 gives 9 / 3 = 3.
    // If pick holds nowhere the result is 0, which meets any positive upper bound without
    // comparing anything.
    return n ? sum / (3.0 * n) : 0;
}

Coord2u PictureDims(HGrTexture texture) {
    Coord2u dims{0, 0};
    Testing::TextureLevelBits(texture, 0, &dims);
    return dims;
}

// A loose model container whose picture chunk has the header words given, then the image.
std::string Container(uint32_t type, const uint32_t words[4], uint32_t headerWords,
                      const std::string& image) {
    // The type goes to the container itself. The header words and the image share chunk 4003, with
    // each word stored low byte first, so 16 becomes the bytes 16, 0, 0, 0. Passing fewer than
    // four headerWords makes a chunk with a cut-off header.
    HRiff riff = RiffCreate(type);
    TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, 4003);
    for (uint32_t i = 0; i < headerWords; ++i)
        for (int b = 0; b < 4; ++b)
            chunk->Add(uint8_t(words[i] >> (8 * b)));
    for (char c : image)
        chunk->Add(uint8_t(c));
    RiffChunkWriteEnd(riff, 4003);
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    // Built from a pointer range because the bytes contain zeros, at which a C string would end.
    return std::string(out.Ptr(), out.Ptr() + out.Count());
}

// Adds client callbacks and an item table to the composite fixture. Tests fill m_items and the
// archive, then call the loaders, which look items up through s_uiOps.
class CompositeUiTextureTest : public CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        s_uiItems = &m_items;
        CompositeSetClientOps(&s_uiOps);
    }
    void TearDown() override {
        // The callbacks are removed before the pointer they dereference is cleared, and both
        // before the base fixture is torn down.
        CompositeSetClientOps(nullptr);
        s_uiItems = nullptr;
        CompositeTest::TearDown();
    }
    // Writes one numbered stream of an archive file. In these tests the picture is stream 1 and
    // the mask stream 12. The ASSERT leaves only this helper, so the calling test still runs on
    // after a failed open.
    void PutStream(uint32_t fileId, uint8_t stream, const std::string& bytes) {
        HFile file = ArchiveFileOpen(m_archive.Handle(), fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // Passes null through instead of loading it, so that the caller's own check reports a missing
    // texture.
    HGrTexture LoadedOrNull(HGrTexture texture) {
        if (texture)
            Testing::TextureLoadNow(texture);
        return texture;
    }
    std::map<uint32_t, ItemData> m_items;
};

TEST_F(CompositeUiTextureTest, APictureIsDyedThroughItsMaskIntoANewTexture) {
    const std::string picture = Dds(0, 32, 32, "dxt5"), mask = Dds(8, 32, 32, "dxt5");
    m_archive.Put(MODEL_FILE, "model");
    PutStream(MODEL_FILE, 1, picture);
    PutStream(MODEL_FILE, 12, mask);
    const uint32_t dye = 0x5;  // one of the packed dye colours
    // An identity dye would leave the picture unchanged, and dyed and undyed texels could not be
    // told apart.
    ASSERT_FALSE(ConstItemColorIsIdentity(dye, COMPOSITE_ITEM_DYED));

    // Undyed: the picture itself.
    HGrTexture plain = LoadedOrNull(CompositeLoadUiTexture(MODEL_FILE));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(32u, PictureDims(plain).x);
    const Rgba src = CompositeTesting::Pixels(plain);

    // The picture and mask files read before they are used, as a frame's file poll would.
    char16_t maskPath[4];
    MakeArchiveFileStreamPath(MODEL_FILE, 12, maskPath);
    HGrTexture maskFile = Loaded(GrTextureCreateFromFile(maskPath, COMPOSITE_UI_MASK_FLAGS));
    HGrTexture dyed = CompositeLoadUiTextureDyed(MODEL_FILE, 0, dye, 0);
    ASSERT_NE(nullptr, dyed);
    // The DXT5 picture of 32 texels comes back as DXT3 and 64 wide, which shows that the dyed
    // result is a texture of its own.
    EXPECT_EQ(GR_FORMAT_DXT3, Testing::TextureFormat(dyed, nullptr, nullptr));
    EXPECT_EQ(64u, PictureDims(dyed).x);
    const Rgba got = CompositeTesting::Pixels(dyed);

    // What the dye makes of the picture, through the graphics core alone.
    HGrTexture reference = GrTextureDuplicate(plain);
    ConstColor c;
    ConstItemColorUnpack(dye, COMPOSITE_ITEM_DYED, 0, &c);
    GrTextureAdjustColor(reference, c.f0, c.f1, c.f2, c.f3, c.f4);
    const Rgba want = CompositeTesting::Pixels(reference);
    const Rgba holes = DecodeDds(mask, GR_FORMAT_DXT5, {32, 32});
    // Only fully opaque and fully clear mask texels are compared. Those with an alpha in between
    // belong to neither group, as they may be part dyed.
    const auto inside = [&](uint32_t x, uint32_t y) { return holes.At(x, y)[3] == 255; };
    const auto outside = [&](uint32_t x, uint32_t y) { return holes.At(x, y)[3] == 0; };
    const double apart = MeanDiff(want, src, inside);
    // The distance the dye moves the picture is the yardstick for the two checks below. DXT
    // compression is lossy, so exact equality cannot be asked: with a distance of 20, a mean error
    // below 5 passes. The minimum of 10 keeps that allowance from shrinking to nothing.
    ASSERT_GT(apart, 10.0);
    EXPECT_LT(MeanDiff(got, want, inside), apart / 4);
    EXPECT_LT(MeanDiff(got, src, outside), apart / 4);
    for (HGrTexture texture : {plain, dyed, reference, maskFile})
        GrTextureClose(texture);
}

TEST_F(CompositeUiTextureTest, WithoutAMaskNothingIsDyedAndWithoutAPictureTheDefaultIsUsed) {
    m_archive.Put(MODEL_FILE, "model");
    // No stream 12 is written, so the dyed load must give the picture at its own width of 16, not
    // the 64 of a dyed texture.
    PutStream(MODEL_FILE, 1, Dds(1, 16, 16, "dxt1"));
    HGrTexture texture = LoadedOrNull(CompositeLoadUiTextureDyed(MODEL_FILE, 0, 0x5, 0));
    EXPECT_EQ(16u, PictureDims(texture).x);
    GrTextureClose(texture);

    // A model without a picture: the default picture and its mask, logged; dyed through them.
    m_archive.Put(MODEL_FILE + 1, "model");
    m_archive.Put(COMPOSITE_UI_DEFAULT_FILE, Dds(2, 32, 32, "dxt5"));
    m_archive.Put(COMPOSITE_UI_DEFAULT_MASK_FILE, Dds(8, 32, 32, "dxt5"));
    texture = LoadedOrNull(CompositeLoadUiTexture(MODEL_FILE + 1));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(32u, PictureDims(texture).x);
    EXPECT_TRUE(m_log.Contains("LoadUiTexture(): Model (fileId = 0x4001) missing ui texture."));
    GrTextureClose(texture);
    texture = CompositeLoadUiTextureDyed(MODEL_FILE + 1, 0, 0x5, 0);
    EXPECT_EQ(64u, PictureDims(texture).x);
    GrTextureClose(texture);
}

TEST_F(CompositeUiTextureTest, APackedModelsPictureAndMaskAreUnpackedOnDemand) {
    const std::string picture = Dds(0, 32, 32, "dxt5"), mask = Dds(8, 32, 32, "dxt5");
    Testing::ModelFileWriter w;
    w.geometry = false;
    w.skeleton = false;
    // The packed model's chunk 4003 holds the bare image, without the four header words that
    // Container writes for loose files. Chunk 4010 holds the mask.
    w.chunks.push_back({4003, std::vector<uint8_t>(picture.begin(), picture.end())});
    w.chunks.push_back({4010, std::vector<uint8_t>(mask.begin(), mask.end())});
    const std::vector<uint8_t> packed = w.Save(5);
    m_archive.Put(MODEL_FILE, std::string(packed.begin(), packed.end()));
    // Stream 1 must be absent beforehand, or finding it after the load would not show that the
    // load unpacked it.
    ASSERT_FALSE(ArchiveFileExists(nullptr, MODEL_FILE, 1));
    HGrTexture dyed = CompositeLoadUiTextureDyed(MODEL_FILE, 0, 0x5, 0);
    EXPECT_TRUE(ArchiveFileExists(nullptr, MODEL_FILE, 1));
    EXPECT_TRUE(ArchiveFileExists(nullptr, MODEL_FILE, 12));
    EXPECT_EQ(64u, PictureDims(dyed).x);  // dyed through the unpacked mask
    EXPECT_FALSE(m_log.Contains("missing ui texture"));
    GrTextureClose(dyed);
}

TEST_F(CompositeUiTextureTest, CompositeItemsTakeTheirGeometrysPictureOrAWhiteSquare) {
    Testing::CompositeDataWriter w;
    w.Add(0, 0, {});
    // MODEL_FILE + 1 is never put in the archive here, so a width of 16 without a logged complaint
    // shows that the first geometry was used.
    const uint16_t item = w.Add(15, 1, {MODEL_FILE, 0, 0, 0, 0, MODEL_FILE + 1});
    const uint16_t bare = w.Add(15, 1, {});
    Catalogue(w);
    m_archive.Put(MODEL_FILE, "model");
    PutStream(MODEL_FILE, 1, Dds(1, 16, 16, "dxt1"));
    // No current composite: the sex 0 geometry's picture.
    HGrTexture texture = LoadedOrNull(CompositeLoadUiTextureFlags(item, ITEM_FLAG_COMPOSITE));
    EXPECT_EQ(16u, PictureDims(texture).x);
    EXPECT_FALSE(m_log.Contains("missing ui texture"));
    GrTextureClose(texture);

    // Three ways to have no geometry: an entry without files, file id 0, and an id far past the
    // entries added.
    m_items[7] = ItemData{bare, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    m_items[8] = ItemData{0, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    m_items[9] = ItemData{60000, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    for (uint32_t itemId : {7u, 8u, 9u}) {
        SCOPED_TRACE(itemId);
        // Cleared for each item so that a message from an earlier pass cannot satisfy the check.
        m_log.Clear();
        texture = CompositeLoadItemUiTexture(itemId);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(4u, PictureDims(texture).x);
        EXPECT_TRUE(m_log.Contains("LoadUiTexture(): Composite " + std::to_string(m_items[itemId].fileId) +
                                   " does not have geometry."));
        GrTextureClose(texture);
    }
    // The direct call asserts on file id 0, while item 8 above, with the same file id, goes
    // through the item loader and gets the 4 wide square.
    EXPECT_ASSERT(CompositeLoadUiTextureFlags(0, ITEM_FLAG_COMPOSITE),
                  "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    EXPECT_ASSERT(CompositeLoadItemUiTexture(0), "itemId");
}

TEST_F(CompositeUiTextureTest, LooseFilesGiveThePictureChunkWhenItsHeaderHolds) {
    const std::string image = Dds(1, 16, 16, "dxt1");
    // The whole chunk's size: the image plus four header words of 4 bytes.
    const uint32_t size = uint32_t(image.size()) + 16;
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t width;  // 0: no texture
    };
    // Each array after good spoils or varies one word. Word 3 is the image's offset in the chunk:
    // 15 falls inside the header and size + 1 lies past the end, while 20 is valid when 4 bytes of
    // padding follow the 16 byte header.
    const uint32_t good[4] = {1, 0, 1, 16}, word0[4] = {2, 0, 1, 16}, word2[4] = {1, 0, 0, 16},
                   low[4] = {1, 0, 1, 15}, high[4] = {1, 0, 1, size + 1}, far[4] = {1, 0, 1, 20};
    // Two kinds of failure are kept apart: a container or header that is refused gives no texture
    // (0), while a sound header with an unusable image gives a 4 wide one.
    const Case cases[] = {
        {"good", Container(2, good, 4, image), 16},
        {"type 5", Container(5, good, 4, image), 16},
        {"with its levels", Container(2, good, 4, Dds(2, 16, 16, "dxt5", 3)), 16},
        {"a size no texture takes", Container(2, good, 4, Dds(2, 12, 8, "dxt1")), 4},
        {"type 3", Container(3, good, 4, image), 0},
        {"short", Container(2, good, 3, ""), 0},
        {"word 0", Container(2, word0, 4, image), 0},
        {"word 2", Container(2, word2, 4, image), 0},
        {"word 3 low", Container(2, low, 4, image), 0},
        {"word 3 past the chunk", Container(2, high, 4, image), 0},
        {"image from word 3", Container(2, far, 4, "pad." + image), 16},
        {"undecodable", Container(2, good, 4, "not an image"), 4},
        {"no container", image, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.File(std::string("m") + std::to_string(m_next++));
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the loader opens the file. Binary mode keeps them from being translated.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::u16string wide = Testing::Wide(path);
        // Both handles start as a non-null dummy, so a loader that left an output unwritten on a
        // refused file would be caught.
        HGrTexture texture = reinterpret_cast<HGrTexture>(1), mask = reinterpret_cast<HGrTexture>(1);
        CompositeLoadUiTextureFile(wide.c_str(), &texture, COMPOSITE_UI_TEXTURE_FLAGS, &mask, 2);
        EXPECT_EQ(nullptr, mask);
        EXPECT_EQ(c.width, texture ? PictureDims(texture).x : 0);
        if (texture)
            GrTextureClose(texture);
    }
}

}  // namespace

}  // namespace CompositeUiTextureTestLocal
