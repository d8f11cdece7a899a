// The tile atlas and its layer coordinates, the corner codes and layer walk both paths share, and
// the low path's DXT1 composition (decoded by libsquish), its phases and its repeatability.
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnTexBlendLo.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// 565 channels widened to 8 bits as decoders do.
uint32_t R(uint16_t c) {
    return (c >> 11) << 3 | (c >> 13);
}
uint32_t G(uint16_t c) {
    return (c >> 5 & 63) << 2 | (c >> 9 & 3);
}
uint32_t B(uint16_t c) {
    return (c & 31) << 3 | (c >> 2 & 7);
}

TEST(TrnTexAtlas, SlotsRoundUpToAPowerOfTwoWithTheEmptySlotFirst) {
    struct Case {
        uint32_t tiles, cols, rows;
    } cases[] = {{1, 2, 1}, {5, 4, 2}, {63, 8, 8}, {0, 2, 1}};  // 0: the solid tile alone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        TrnTexState tex;
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < c.tiles; ++i)
            names.push_back(u"missing" + std::u16string(1, char16_t(u'A' + i)) + u".dds");
        std::vector<const char16_t*> ptrs;
        for (const auto& n : names)
            ptrs.push_back(n.c_str());
        ASSERT_TRUE(TrnTexSetTileTextures(&tex, c.tiles, ptrs.data()));
        const TrnTexAtlas& a = tex.atlas;
        EXPECT_EQ(a.m_tileDims[0], c.cols);
        EXPECT_EQ(a.m_tileDims[1], c.rows);
        EXPECT_FLOAT_EQ(a.texel[0], 1.0f / float(c.cols * 256));
        EXPECT_FLOAT_EQ(a.quadExtent[0], 0.5f / float(c.cols) - 17.0f / float(c.cols * 256));
        EXPECT_FLOAT_EQ(a.quadOrigin[3][1], 0.5f / float(c.rows) + 8.5f / float(c.rows * 256));
        EXPECT_FLOAT_EQ(a.emptyCenter[0], 0.5f / float(c.cols));
        EXPECT_EQ(Testing::GrTextureDataFlags(TrnTexAtlasTexture(&tex)) & 0x350, 0x350u);
        // Tile i sits in slot i + 1.
        const uint32_t last = c.tiles ? c.tiles - 1 : 0;
        EXPECT_FLOAT_EQ(tex.tiles[last]->atlasOrigin[0], float((last + 1) % c.cols) / float(c.cols));
        EXPECT_FLOAT_EQ(tex.tiles[last]->atlasOrigin[1], float((last + 1) / c.cols) / float(c.rows));
        TrnTexDestroy(&tex);
    }
}

TEST(TrnTexCorner, CodesSortTheSlotsByTypeWithFixedTies) {
    for (uint32_t mix = 0; mix < 256; ++mix) {
        const uint8_t t[4] = {uint8_t(mix & 3), uint8_t(mix >> 2 & 3), uint8_t(mix >> 4 & 3),
                              uint8_t(mix >> 6)};
        const uint8_t code = TrnTexCornerCode(t[0], t[1], t[2], t[3]);
        uint32_t seen = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            seen |= 1u << (code >> (2 * i) & 3);
            if (i) {
                EXPECT_LE(t[code >> (2 * i - 2) & 3], t[code >> (2 * i) & 3]) << mix;
            }
        }
        EXPECT_EQ(seen, 15u) << mix;
    }
    EXPECT_EQ(TrnTexCornerCode(0, 0, 0, 0), 0xE4);
    EXPECT_EQ(TrnTexCornerCode(1, 1, 0, 0), 0x4E);
}

TEST(TrnTexCorner, TheLayerWalkAndTheMaskTable) {
    struct Case {
        uint8_t types[4];
        uint32_t override;
        uint32_t groups;
        uint8_t masks[3];
        TrnTexLayerRef refs[3];  // atlas layers (tile = slot's tile id, here 10 + type)
    } cases[] = {
        {{1, 1, 1, 1}, 2, 0, {}, {{11, 2, false}, {-1, 0, false}, {-1, 0, false}}},
        {{1, 2, 1, 2}, 1, 1, {10}, {{11, 1, false}, {12, 2, true}, {-1, 0, false}}},
        // Two references for type 2 and one for type 3: the fourth is dropped.
        {{1, 2, 2, 3}, 3, 2, {6, 8}, {{11, 3, false}, {12, 1, true}, {12, 1, false}}},
        {{0, 1, 2, 3}, 1, 3, {2, 4, 8}, {{10, 1, false}, {11, 1, false}, {12, 1, true}}},
        {{2, 1, 1, 1}, 1, 1, {1}, {{11, 1, false}, {12, 3, true}, {-1, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.types[0]) * 1000 + c.types[1] * 100 + c.types[2] * 10 + c.types[3]);
        TrnTexState tex;
        tex.random.Seed(7);
        const uint8_t ids[4] = {uint8_t(10 + c.types[0]), uint8_t(10 + c.types[1]), uint8_t(10 + c.types[2]),
                                uint8_t(10 + c.types[3])};
        const uint8_t code = TrnTexCornerCode(c.types[0], c.types[1], c.types[2], c.types[3]);
        const TrnTexCellLayers walk = TrnTexCellWalk(&tex, ids, c.types, code, c.override);
        // The override still draws a number.
        CRandom reference(7);
        reference.Unsigned();
        EXPECT_EQ(tex.random.Unsigned(), reference.Unsigned());
        EXPECT_EQ(walk.variation, c.override);
        ASSERT_EQ(walk.groups, c.groups);
        for (uint32_t g = 0; g < c.groups; ++g)
            EXPECT_EQ(walk.mask[g], c.masks[g]) << g;
        TrnTexLayerRef refs[3];
        TrnTexAtlasCellLayers(walk, refs);
        for (uint32_t l = 0; l < 3; ++l) {
            EXPECT_EQ(refs[l].tile, c.refs[l].tile) << l;
            if (refs[l].tile >= 0) {
                EXPECT_EQ(refs[l].quadrant, c.refs[l].quadrant) << l;
                EXPECT_EQ(refs[l].rotated, c.refs[l].rotated) << l;
            }
        }
        TrnTexDestroy(&tex);
    }
}

TEST(TrnTexAtlas, LayerCoordinatesTurnRotatedQuadrantsAndPointEmptyLayersAtTheEmptySlot) {
    TrnTexState tex;
    ASSERT_TRUE(TrnTexSetTileTextures(&tex, 0, nullptr));  // one solid tile at slot 1 of 2
    TrnFullVertex v[4] = {};
    const uint8_t ids[4] = {0, 0, 0, 5};  // id 5 is beyond the list: tile 0
    const uint8_t types[4] = {0, 0, 0, 1};
    TrnTexAtlasGetLayerCoords(&tex, ids, types, TrnTexCornerCode(0, 0, 0, 1), 1, v);
    const TrnTexAtlas& a = tex.atlas;
    // Layer 0: quadrant 1 of the tile, not rotated.
    EXPECT_FLOAT_EQ(v[0].layers[0][0], 0.5f + a.quadOrigin[1][0]);
    EXPECT_FLOAT_EQ(v[3].layers[0][0], 0.5f + a.quadOrigin[1][0] + a.quadExtent[0]);
    // Layer 1: mask 8 is quadrant 3 not rotated; layer 2 empty.
    EXPECT_FLOAT_EQ(v[0].layers[1][1], a.quadOrigin[3][1]);
    EXPECT_FLOAT_EQ(v[0].layers[2][0], a.emptyCenter[0]);
    EXPECT_FLOAT_EQ(v[3].layers[2][0], a.emptyCenter[0] + a.texel[0]);
    // Mask 1 is quadrant 3 rotated: corner A takes the far corner.
    const uint8_t types2[4] = {1, 0, 0, 0};
    TrnTexAtlasGetLayerCoords(&tex, ids, types2, TrnTexCornerCode(1, 0, 0, 0), 1, v);
    EXPECT_FLOAT_EQ(v[0].layers[1][0], 0.5f + a.quadOrigin[3][0] + a.quadExtent[0]);
    EXPECT_FLOAT_EQ(v[3].layers[1][0], 0.5f + a.quadOrigin[3][0]);
    TrnTexDestroy(&tex);
}

std::vector<uint8_t> Dxt3(uint8_t alpha, uint16_t c0, uint16_t c1, uint32_t indices) {
    std::vector<uint8_t> b(16, uint8_t(alpha | alpha << 4));
    std::memcpy(&b[8], &c0, 2);
    std::memcpy(&b[10], &c1, 2);
    std::memcpy(&b[12], &indices, 4);
    return b;
}

TEST(TrnTexBlendLo, BlocksCopyOpaqueAndBlendPartLayers) {
    const auto red = Dxt3(15, 0xF800, 0x0000, 0);
    const auto green = Dxt3(15, 0x07E0, 0x0000, 0x55555555);
    const auto clear = Dxt3(0, 0xFFFF, 0xFFFF, 0);
    const auto half = Dxt3(8, 0x001F, 0x0000, 0);
    uint8_t out[8];
    // An opaque top layer is copied; an empty one falls away to what is under it.
    const uint8_t* a[3] = {red.data(), green.data(), nullptr};
    TrnTexComposeBlock(a, out);
    EXPECT_EQ(0, std::memcmp(out, green.data() + 8, 8));
    const uint8_t* b[3] = {red.data(), clear.data(), clear.data()};
    TrnTexComposeBlock(b, out);
    EXPECT_EQ(0, std::memcmp(out, red.data() + 8, 8));
    // Blue at alpha 8 (136 of 255) over red: ((136 x 31 + 119 x 0) x 258) >> 16 = 16 blue,
    // ((119 x 31) x 258) >> 16 = 14 red: one colour, so range 0 and all indices 0.
    const uint8_t* c[3] = {red.data(), half.data(), nullptr};
    TrnTexComposeBlock(c, out);
    uint16_t c0, c1;
    std::memcpy(&c0, out, 2);
    std::memcpy(&c1, out + 2, 2);
    EXPECT_EQ(c0, uint16_t(14 << 11 | 16));
    EXPECT_EQ(c1, c0);
    EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0);
}

TEST(TrnTexBlendLo, EndpointsAreChosenColumnByColumnAndIndicesFollowColourZero) {
    // Blue (key 31) in the odd columns, red (key 93) in the even ones: the first endpoint is the
    // blue of column 1, the second the red of column 2, row 3. Red is colour 0, so the positions
    // 0..3 take the indices 1, 3, 2, 0: blue 1, red 0.
    uint16_t texels[16];
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = i % 2 ? 0x001F : 0xF800;
    uint8_t block[8];
    TrnTexEncodeDxt1(texels, block);
    const uint8_t expected[8] = {0x00, 0xF8, 0x1F, 0x00, 0x44, 0x44, 0x44, 0x44};
    EXPECT_EQ(0, std::memcmp(block, expected, 8));
}

TEST(TrnTexBlendLo, TheEncoderAgreesWithLibsquishWithinItsPalette) {
    struct Case {
        const char* what;
        uint16_t texels[16];
    } cases[] = {
        {"range under 7: one index", {0x0000, 0x0001, 0x0002, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"ramp",
         {0x0000, 0x1082, 0x2104, 0x3186, 0x4208, 0x528A, 0x630C, 0x738E, 0x8410, 0x9492, 0xA514, 0xB596,
          0xC618, 0xD69A, 0xE71C, 0xFFFF}},
        {"two colours",
         {0xF800, 0x001F, 0xF800, 0x001F, 0xF800, 0x001F, 0xF800, 0x001F, 0xF800, 0x001F, 0xF800, 0x001F,
          0xF800, 0x001F, 0xF800, 0x001F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t block[8];
        TrnTexEncodeDxt1(c.texels, block);
        uint16_t c0, c1;
        std::memcpy(&c0, block, 2);
        std::memcpy(&c1, block + 2, 2);
        EXPECT_GE(c0, c1);
        uint16_t ours[16];
        TrnTexDecodeColors(block, ours);
        uint8_t rgba[64];
        squish::Decompress(rgba, block, squish::kDxt1);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t r = R(ours[i]), g = G(ours[i]), b = B(ours[i]);
            EXPECT_NEAR(rgba[4 * i], r, 4) << i;
            EXPECT_NEAR(rgba[4 * i + 1], g, 4) << i;
            EXPECT_NEAR(rgba[4 * i + 2], b, 4) << i;
        }
    }
}

// A chunk at texture level 2 composes levels 2 and 3 (two steps, then one), phase 4 fills the
// levels from 64 x 64 down, and composing the same chunk again gives the same bytes.
TEST(TrnTexBlendLoTask, ALevelTwoChunkComposesTwoLevelsThenItsMipsTheSameTwice) {
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
    static const char16_t* const names[2] = {u"missingA.dds", u"missingB.dds"};
    ASSERT_TRUE(TrnTexSetTileTextures(&terrain->tex, 2, names));
    // Tile 1 red in its low-resolution image, of a higher type, on a diagonal band of vertices.
    TrnTexTile* red = terrain->tex.tiles[1];
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        const uint32_t side = 128 >> level;
        for (uint32_t k = 0; k < (side / 4) * (side / 4); ++k) {
            const uint16_t c = 0xF800;
            std::memcpy(red->loImage[level] + 16 * k + 8, &c, 2);
        }
    }
    const uint8_t types[2] = {0, 1};
    TrnMapSetTileTypes(&terrain->mapMgr, 2, types);
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 96; ++x)
            terrain->mapMgr.tileIdGrid.Cell(x, y) = (x + y) % 7 == 0;
    terrain->mapMgr.tileIdGrid.Cell(40, 40) = 9;  // beyond the list: drawn with tile 0
    TrnChunk chunk{};
    chunk.texLevelApplied = 2;
    std::vector<uint8_t> first;
    for (uint32_t run = 0; run < 2; ++run) {
        TrnTask task{};
        task.x = 1;
        task.y = 1;
        task.step[0] = 3;
        std::vector<uint32_t> steps;
        for (uint32_t i = 0; i < 10 && task.step[0] == 3; ++i) {
            int32_t budget = 999;
            ASSERT_EQ(TrnTexBlendLoPhase(terrain, &task, &chunk, &budget), LO_WAIT);
            budget = 1000;
            TrnTexBlendLoPhase(terrain, &task, &chunk, &budget);
            EXPECT_EQ(budget, 0);
            steps.push_back(task.step[1]);
        }
        EXPECT_EQ(steps, (std::vector<uint32_t>{16, 1u << 16, 0}));
        EXPECT_EQ(task.step[0], 4u);
        int32_t budget = 265;
        EXPECT_EQ(TrnTexBlendLoMips(terrain, &task, &chunk, &budget), LO_DONE);
        EXPECT_EQ(task.step[0], 5u);
        uint8_t** image = terrain->tex.m_loResBuffer;
        ASSERT_NE(image, nullptr);
        std::vector<uint8_t> bytes;
        for (uint32_t level = 0, side = 256; level < 9; ++level, side /= 2) {
            const uint32_t blocks = side < 4 ? 1 : side / 4;
            bytes.insert(bytes.end(), image[level], image[level] + blocks * blocks * 8);
        }
        // Red and white both show; the last level is one colour between them.
        uint32_t reds = 0, whites = 0;
        for (uint32_t k = 0; k < 64 * 64; ++k) {
            uint16_t c0;
            std::memcpy(&c0, image[0] + 8 * k, 2);
            reds += c0 == 0xF800;
            whites += c0 == 0xFFFF;
        }
        EXPECT_GT(reds, 0u);
        EXPECT_GT(whites, 0u);
        uint16_t texels[16];
        TrnTexDecodeColors(image[8], texels);
        EXPECT_EQ(texels[0] >> 11, 31u);
        EXPECT_LT(texels[0] & 31, 31u);
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
        TrnTexFreeImages(&terrain->tex);
    }
    TrnDestroy(terrain);
}

}  // namespace
