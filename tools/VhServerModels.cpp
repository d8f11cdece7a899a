#include "tools/VhServerModels.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Testing/ModelFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VhServerModels {

uint32_t Shade(uint32_t rgb, float factor) {
    uint32_t out = 0;
    for (uint32_t shift : {16u, 8u, 0u}) {
        const float c = float(rgb >> shift & 0xFF) * factor;
        out |= uint32_t(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    return out;
}

Block BlockOf(float x0, float y0, float x1, float y1, float bottom, float top, const float (&side)[4],
              const float (&topFace)[4]) {
    Block b{x0, y0, x1, y1, bottom, top, {}, {}};
    std::memcpy(b.side, side, sizeof b.side);
    std::memcpy(b.topFace, topFace, sizeof b.topFace);
    return b;
}

namespace {

// A small fixed grain: the same texel gives the same value on every run, 0.9 .. 1.1.
float Grain(uint32_t x, uint32_t y, uint32_t seed) {
    const uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
    return 0.9f + float((h >> 7) % 21) / 100.0f;
}

}  // namespace

std::string PaintedDds(uint32_t side, const std::function<uint32_t(uint32_t x, uint32_t y)>& paint) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, {side, side}, 1, nullptr);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t texel = 0xFF000000u | (paint(x, y) & 0xFFFFFF);
            std::memcpy(argb[0] + (size_t(y) * side + x) * 4, &texel, 4);
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT1, {side, side}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, argb, nullptr, GR_FORMAT_ARGB_8888, {side, side}, 1, 0);
    TArray<uint8_t> file;
    GrImageSave(&file, u"dds", dxt, nullptr, GR_FORMAT_DXT1, {side, side}, 1);
    GrImageFree(dxt);
    GrImageFree(argb);
    std::string out(reinterpret_cast<const char*>(file.Ptr()), file.Count());
    file.Destroy();
    return out;
}

std::string PaintedDxt5Dds(uint32_t width, uint32_t height,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& paint) {
    const Coord2u dims{width, height};
    const uint32_t levels = GrImageCalcLevels(dims);
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t texel = paint(x, y);
            std::memcpy(argb[0] + (size_t(y) * width + x) * 4, &texel, 4);
        }
    GrImageGenerateMips(argb, nullptr, GR_FORMAT_ARGB_8888, width, height, 1, levels, 1.0f);
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB_8888, dims, levels, 0);
    TArray<uint8_t> file;
    GrImageSave(&file, u"dds", dxt, nullptr, GR_FORMAT_DXT5, dims, levels);
    GrImageFree(dxt);
    GrImageFree(argb);
    std::string out(reinterpret_cast<const char*>(file.Ptr()), file.Count());
    file.Destroy();
    return out;
}

std::string Dxt5Dds(const std::string& picture) {
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageLoad(uint32_t(picture.size()), picture.data(), &bits, nullptr, &format, &dims, &levels))
        return {};
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
    GrImageFree(bits);
    const std::string out = PaintedDxt5Dds(dims.x, dims.y, [&](uint32_t x, uint32_t y) {
        uint32_t texel;
        std::memcpy(&texel, argb[0] + (size_t(y) * dims.x + x) * 4, 4);
        return texel;
    });
    GrImageFree(argb);
    return out;
}

std::string CapeClothFile(Coord2u dims, uint32_t shape) {
    // Folds of the shape's own count across the width, lit on one side, over a fine weave.
    const double folds = double(3 + shape);
    return PaintedDxt5Dds(dims.x, dims.y, [&](uint32_t x, uint32_t y) {
        const double phase = std::sin(2.0 * 3.14159265358979 * folds * double(x) / double(dims.x));
        const bool thread = ((x + y) % 4 == 0) != ((x + 3 * y) % 8 == 0);
        const uint32_t grey = uint32_t(200.0 + 30.0 * phase - (thread ? 12.0 : 0.0));
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
    });
}

std::string CapeTrimFile(Coord2u dims, uint32_t shape) {
    const uint32_t band = 6 + shape;
    return PaintedDxt5Dds(dims.x, dims.y, [&](uint32_t x, uint32_t y) {
        const bool edge = x < band || x + band >= dims.x || y + band >= dims.y;
        return edge ? 0xFFF0D890u : 0x00000000u;
    });
}

std::string CapePatternFile(Coord2u dims, uint32_t pattern) {
    // Four figures (stripes down, bands across, diagonals and quarters), each in eight widths.
    const uint32_t figure = pattern % 4, step = 8 + 4 * (pattern / 4);
    return PaintedDxt5Dds(dims.x, dims.y, [&](uint32_t x, uint32_t y) {
        bool on = false;
        switch (figure) {
            case 0:
                on = (x / step) % 2 == 1;
                break;
            case 1:
                on = (y / step) % 2 == 1;
                break;
            case 2:
                on = ((x + y) / step) % 2 == 1;
                break;
            default:
                on = ((x / step) % 2 == 1) != ((y / step) % 2 == 1);
                break;
        }
        return on ? 0xFFFFFFFFu : 0x00FFFFFFu;
    });
}

Testing::Bytes BlocksMesh(const std::vector<Block>& blocks) {
    std::vector<Testing::PackedVertex> vertices;
    std::vector<uint16_t> indices;
    const auto quad = [&](const float(&p)[4][3], const float(&uv)[4][2], const float(&normal)[3]) {
        const uint16_t base = uint16_t(vertices.size());
        for (uint32_t i = 0; i < 4; ++i)
            vertices.push_back(
                {{p[i][0], p[i][1], p[i][2]}, {normal[0], normal[1], normal[2]}, {uv[i][0], uv[i][1]}});
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    };
    for (const Block& b : blocks) {
        // Up is -z.
        const float low = -b.bottom, high = -b.top;
        const float* t = b.topFace;
        const float top[4][3] = {
            {b.x0, b.y0, high}, {b.x0, b.y1, high}, {b.x1, b.y1, high}, {b.x1, b.y0, high}};
        const float topUv[4][2] = {{t[0], t[1]}, {t[0], t[3]}, {t[2], t[3]}, {t[2], t[1]}};
        quad(top, topUv, {0, 0, -1});
        const float corners[4][2] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        const float normals[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
        const float* s = b.side;
        for (uint32_t side = 0; side < 4; ++side) {
            const float* a = corners[side];
            const float* c = corners[(side + 1) % 4];
            const float face[4][3] = {
                {c[0], c[1], low}, {a[0], a[1], low}, {a[0], a[1], high}, {c[0], c[1], high}};
            const float uv[4][2] = {{s[2], s[3]}, {s[0], s[3]}, {s[0], s[1]}, {s[2], s[1]}};
            quad(face, uv, normals[side]);
        }
    }
    return Testing::PackedMesh(vertices, indices, 0);
}

Testing::ModelTexLayer SkinSlotLayer() {
    Testing::ModelTexLayer layer;
    layer.mode = 1;  // a file's mode byte counts the slots from 1; 0 is an ordinary texture
    return layer;
}

std::array<float, 3> BlocksCylinder(const std::vector<Block>& blocks) {
    float radius = 0, top = 0, bottom = 0;
    for (const Block& b : blocks) {
        for (const float x : {b.x0, b.x1})
            for (const float y : {b.y0, b.y1})
                radius = std::max(radius, std::sqrt(x * x + y * y));
        top = std::max(top, b.top);
        bottom = std::min(bottom, b.bottom);
    }
    return {radius, top, bottom};
}

std::vector<std::pair<uint32_t, Testing::Bytes>> TexturedChunks(
    const std::vector<Block>& blocks, uint32_t textureFileId,
    const std::vector<Testing::PackedLinkPoint>& links) {
    char16_t path[3];
    MakeArchiveFilePath(textureFileId, path);
    // A model without a sequence is not built: every one carries the one-bone skeleton of two.
    Testing::Bytes skeleton =
        Testing::PackedSkeletonEvents({{0, 0, 0}}, {}, {{11, {{7, 100}, {8, 200}}}, {12, {}}}, {}, 0, links);
    // Linked to a figure (a held item) it follows the link point: neither class flag that pins a
    // linked model to its parent's place (0x40) or placement (0x80).
    uint32_t classFlags;
    memcpy(&classFlags, skeleton.data() + 0x1C, 4);
    classFlags &= ~0xC0u;
    memcpy(skeleton.data() + 0x1C, &classFlags, 4);
    return {{3000, Testing::PackedGeometryTextured({BlocksMesh(blocks)}, {SkinSlotLayer()}, 1)},
            {3001, skeleton},
            {3003, Testing::PackedTexNames({std::u16string(path, 2)})}};
}

std::vector<Testing::PackedLinkPoint> FigureLinkPoints() {
    // The head's point only: the portraits aim at it, and effects worn over the head hang there.
    // Links to hands or the body keep their fall-back as before, so nothing a figure holds moves.
    std::vector<Testing::PackedLinkPoint> out;
    for (const Testing::PackedLinkPoint& point : PlayerLinkPoints())
        if (point.key == 0x9A20)
            out.push_back(point);
    return out;
}

std::vector<std::pair<uint32_t, Testing::Bytes>> FigureChunks(const std::vector<Block>& blocks,
                                                              uint32_t textureFileId) {
    std::vector<std::pair<uint32_t, Testing::Bytes>> chunks =
        TexturedChunks(blocks, textureFileId, FigureLinkPoints());
    // The skeleton's header (44 bytes) counts its cylinders at 0x14; its one record (a slot and
    // three floats) follows the header. The figure's whole height goes into slot 0, and slots 1
    // and 2 keep that record's values.
    constexpr size_t COUNT_AT = 0x14, RECORDS_AT = 44, RECORD = 16;
    for (auto& [id, bytes] : chunks) {
        if (id != 3001)
            continue;
        const std::array<float, 3> whole = BlocksCylinder(blocks);
        Testing::Bytes records(RECORD * 3, 0);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            memcpy(records.data() + RECORD * slot, &slot, 4);
            if (slot == 0)
                memcpy(records.data() + 4, whole.data(), 12);
            else
                memcpy(records.data() + RECORD * slot + 4, bytes.data() + RECORDS_AT + 4, 12);
        }
        bytes.erase(bytes.begin() + RECORDS_AT, bytes.begin() + RECORDS_AT + RECORD);
        bytes.insert(bytes.begin() + RECORDS_AT, records.begin(), records.end());
        const uint32_t count = 3;
        memcpy(bytes.data() + COUNT_AT, &count, 4);
    }
    return chunks;
}

std::string CrateTexture() {
    // Planks of pale wood across, a dark frame round the face and a brace from corner to corner.
    return PaintedDds(64, [](uint32_t x, uint32_t y) {
        const uint32_t wood = 0xB08850;
        if (x < 5 || x > 58 || y < 5 || y > 58)
            return Shade(wood, 0.6f * Grain(x, y, 1));
        const int32_t d = int32_t(x) - int32_t(y);
        if (d >= -3 && d <= 3)
            return Shade(wood, 0.75f * Grain(x, y, 2));
        if (y % 11 == 0)
            return Shade(wood, 0.45f);
        return Shade(wood, Grain(x / 4, y, 3) * (1.0f + float(y / 11 % 2) * 0.08f));
    });
}

std::string PillarTexture() {
    // Courses of grey stone, each block offset half a block from the course below, mortar between.
    return PaintedDds(64, [](uint32_t x, uint32_t y) {
        const uint32_t stone = 0xA0A098;
        const uint32_t course = y / 8, shifted = (x + (course % 2) * 16) % 32;
        if (y % 8 == 7 || shifted == 0)
            return Shade(stone, 0.55f);
        return Shade(stone,
                     Grain(x, y, 4) * (0.92f + float((course * 7 + (x + course % 2 * 16) / 32) % 3) * 0.06f));
    });
}

std::string ChestTexture() {
    // Dark wood with two iron bands down each face, an iron rim at the lid's edge and a gold lock.
    return PaintedDds(64, [](uint32_t x, uint32_t y) {
        const uint32_t wood = 0x7A4A24, iron = 0x505058, gold = 0xE0B030;
        if (x >= 27 && x <= 36 && y >= 12 && y <= 24)
            return (x == 31 || x == 32) && y >= 16 && y <= 21 ? 0x201808u : gold;
        if ((x >= 10 && x <= 15) || (x >= 48 && x <= 53) || y <= 3 || (y >= 9 && y <= 11) || y >= 60)
            return Shade(iron, Grain(x, y, 5));
        if (y % 12 == 0)
            return Shade(wood, 0.6f);
        return Shade(wood, Grain(x / 3, y, 6));
    });
}

std::string SignpostTexture() {
    // The top half the board: pale wood with dark lines of lettering and a dark edge; the bottom
    // half the post's dark grain.
    return PaintedDds(64, [](uint32_t x, uint32_t y) {
        const uint32_t board = 0xD8B878, post = 0x6A4828, ink = 0x302010;
        if (y < 32) {
            if (x < 2 || x > 61 || y < 2 || y > 29)
                return Shade(board, 0.55f);
            const bool line = (y >= 9 && y <= 12) || (y >= 19 && y <= 22);
            const bool letter = (x / 3) % 3 != 2 && x >= 8 && x <= 55 && !((x / 9) % 4 == 3);
            if (line && letter)
                return ink;
            return Shade(board, Grain(x / 4, y, 7));
        }
        return Shade(post, Grain(x % 8, y / 3, 8) * ((x / 8) % 2 ? 0.95f : 1.05f));
    });
}

std::string PersonTexture(const PersonColors& c) {
    // Bands from the top: hair (0..3), face (4..15), the hair's crown for the head's top (16..19),
    // clothes (20..43) with a trim at the collar and hem and a belt, trousers (44..59), boots.
    return PaintedDds(64, [c](uint32_t x, uint32_t y) {
        if (y < 4 || (y >= 16 && y < 20))
            return Shade(c.hair, Grain(x, y, 9));
        if (y < 16) {
            // Eyes and a mouth across the band: each side of the head shows the band's whole width,
            // so every face of the head (the figure turns) is one face, not four small ones.
            const uint32_t cell = x / 4;
            if (y >= 8 && y <= 9 && (cell == 4 || cell == 5 || cell == 10 || cell == 11))
                return 0x202020u;
            if (y == 13 && cell >= 6 && cell <= 9)
                return Shade(c.face, 0.6f);
            return c.face;
        }
        if (y < 44) {
            if (y < 23 || y >= 41)
                return c.trim;
            if (y >= 32 && y <= 34)
                return 0x3A2814u;  // the belt
            return Shade(c.clothes, Grain(x / 2, y / 2, 10));
        }
        if (y < 60)
            return Shade(c.trousers, (x % 16 == 0 ? 0.7f : 1.0f) * Grain(x / 2, y / 2, 11));
        return 0x2A1C10u;  // boots
    });
}

std::string WomanTexture(const PersonColors& c) {
    // As a man's skin, but the hair falls past the eyes at both edges of each face of the head and
    // the lower band is a skirt of the clothes' colour with a trim at its hem.
    return PaintedDds(64, [c](uint32_t x, uint32_t y) {
        const uint32_t cell = x / 4;
        if (y < 4 || (y >= 16 && y < 20) || (y < 16 && (cell < 3 || cell > 12)))
            return Shade(c.hair, Grain(x, y, 19));
        if (y < 16) {
            if (y >= 8 && y <= 9 && (cell == 5 || cell == 10))
                return 0x202020u;
            if (y == 13 && cell >= 7 && cell <= 8)
                return 0xB04850u;  // the mouth
            return c.face;
        }
        if (y < 44) {
            if (y < 22)
                return c.trim;
            if (y >= 30 && y <= 31)
                return c.trim;  // the sash
            return Shade(c.clothes, Grain(x / 2, y / 2, 20));
        }
        if (y < 52)
            return Shade(c.clothes, 0.85f * Grain(x / 2, y / 2, 21));  // the skirt
        if (y < 54)
            return c.trim;
        if (y < 60)
            return Shade(c.trousers, Grain(x / 2, y / 2, 22));
        return 0x2A1C10u;  // boots
    });
}

std::string ItemsTexture() {
    // Quarters: steel (top left), wood in an iron rim (top right), stitched leather (bottom left);
    // the last quarter a red cover over a sheet of paper with lines of writing.
    return PaintedDds(64, [](uint32_t x, uint32_t y) {
        if (x < 32 && y < 32)
            return Shade(0xB8C0C8, (x % 32 == 15 || x % 32 == 16 ? 1.2f : 1.0f) * Grain(x, y, 12));
        if (y < 32)
            return x < 35 || x > 60 || y < 3 || y > 28 ? Shade(0x606068, Grain(x, y, 13))
                                                       : Shade(0x9A6A38, Grain(x / 3, y, 14));
        if (x < 32)
            return (x % 8 == 0 || y % 8 == 0) && (x + y) % 2 ? 0xE0C890u : Shade(0x8A5A30, Grain(x, y, 15));
        if (y < 48)
            return x < 35 || x > 60 ? 0xD8B040u : Shade(0xA02828, Grain(x, y, 16));
        return y % 4 == 2 && x > 36 && x < 60 ? 0x505050u : 0xF0E8D0u;
    });
}

std::string ArmourTexture() {
    return ArmourTexture({ARMOUR_CHEST_COLOR, ARMOUR_LEGS_COLOR, ARMOUR_ARMS_COLOR, ARMOUR_FEET_COLOR});
}

std::string ArmourTexture(const uint32_t (&colors)[4]) {
    // Quarters: the breastplate (top left) with a gold rim and rivets, the greaves (top right) in
    // bands, the bracers (bottom left) of polished steel, the boots (bottom right) with their laces.
    const uint32_t chest = colors[0], legs = colors[1], arms = colors[2], feet = colors[3];
    return PaintedDds(64, [=](uint32_t x, uint32_t y) {
        const uint32_t gold = 0xE0B030;
        if (x < 32 && y < 32) {
            if (x < 2 || x > 29 || y < 2 || y > 29)
                return gold;
            if ((x % 8 == 4) && (y % 8 == 4))
                return gold;
            return Shade(chest, Grain(x, y, 17));
        }
        if (y < 32)
            return Shade(legs, (y % 8 == 0 ? 0.7f : 1.0f) * Grain(x, y, 18));
        if (x < 32)
            return Shade(arms, (x % 16 == 7 ? 1.15f : 1.0f) * Grain(x, y, 19));
        return (x % 8 == 4 && y % 4 == 1) ? 0xC0A070u : Shade(feet, Grain(x, y, 20));
    });
}

std::string CompositePartFile(const std::vector<Block>& blocks, uint32_t textureFileId,
                              const std::string& picture) {
    char16_t path[3];
    MakeArchiveFilePath(textureFileId, path);
    Testing::Bytes geometry =
        Testing::PackedGeometryTextured({BlocksMesh(blocks)}, {Testing::ModelTexLayer{}}, 1);
    // Its vertices carry their group word (section flag 0x01), without which a part is not combined.
    geometry[0x08] |= 0x01;
    const Testing::Bytes file =
        Testing::PackContainer(2, {{3000, geometry},
                                   {3003, Testing::PackedTexNames({std::u16string(path, 2)})},
                                   {4003, Testing::Bytes(picture.begin(), picture.end())}});
    return std::string(file.begin(), file.end());
}

std::vector<Testing::PackedLinkPoint> PlayerLinkPoints() {
    // The hands at the sleeves' ends (34 units up, 13 to either side); the body's point at the chest,
    // on which the creation's sex cards centre their close view (hips to crown) and to which links
    // without a point of their own go; the head's point at the middle of the head, on which the
    // portraits and the face pickers aim.
    return {{0x5F19EA9B, 13, 0, -34},
            {0x0932B878, -13, 0, -34},
            {0x2AE38F, -13, 0, -34},
            {0x8EBF, 0, 0, -54},
            {0x9A20, 0, 0, -65}};
}

namespace {

constexpr float kWhole[4] = {0, 0, 1, 1};

constexpr auto Of = &BlockOf;

}  // namespace

std::vector<Block> CrateBlocks(float w, float height) {
    return {Of(-w, -w, w, w, 0, height, kWhole, kWhole)};
}

std::vector<Block> PillarBlocks(float w, float height) {
    // Stone courses of about a block's width in height: the picture repeats up the shaft.
    const float repeats = std::round(height / (4 * w));
    const float side[4] = {0, 0, 1, repeats < 1 ? 1 : repeats};
    return {Of(-w, -w, w, w, 0, height, side, kWhole),
            Of(-w - 5, -w - 5, w + 5, w + 5, 0, 12, kWhole, kWhole)};
}

std::vector<Block> ChestBlocks() {
    return {Of(-30, -20, 30, 20, 0, 40, kWhole, {0, 0.1f, 1, 0.9f})};
}

std::vector<Block> SignpostBlocks() {
    const float post[4] = {0, 0.5f, 0.25f, 1}, board[4] = {0, 0, 1, 0.5f};
    return {Of(-4, -4, 4, 4, 0, 150, post, post), Of(-3, -40, 3, 40, 105, 140, board, board)};
}

std::vector<Block> PersonBlocks() {
    // Legs, body with arms at its sides, and a head: about a man's height of 72 units.
    const float head[4] = {0, 0, 1, 16 / 64.0f}, crown[4] = {0, 16 / 64.0f, 1, 20 / 64.0f};
    const float body[4] = {0, 20 / 64.0f, 1, 44 / 64.0f}, legs[4] = {0, 44 / 64.0f, 1, 1};
    const float sleeve[4] = {0, 24 / 64.0f, 0.25f, 40 / 64.0f};
    return {Of(-8, -7, 8, 7, 0, 30, legs, legs), Of(-11, -8, 11, 8, 30, 58, body, body),
            Of(-15, -4, -11, 4, 34, 56, sleeve, sleeve), Of(11, -4, 15, 4, 34, 56, sleeve, sleeve),
            Of(-6, -6, 6, 6, 58, 72, head, crown)};
}

std::vector<Block> WomanBlocks() {
    // A little shorter and slimmer than a man: legs, a skirt from the hips to the knees, the body with
    // its arms, the head, and the hair that falls down her back and at the sides of her face.
    const float head[4] = {0, 0, 1, 16 / 64.0f}, crown[4] = {0, 16 / 64.0f, 1, 20 / 64.0f};
    const float body[4] = {0, 20 / 64.0f, 1, 44 / 64.0f}, legs[4] = {0, 52 / 64.0f, 1, 1};
    const float skirt[4] = {0, 44 / 64.0f, 1, 54 / 64.0f}, sleeve[4] = {0, 24 / 64.0f, 0.25f, 40 / 64.0f};
    const float hair[4] = {0, 0, 1, 4 / 64.0f};
    return {Of(-7, -6, 7, 6, 0, 28, legs, legs), Of(-11, -9, 11, 9, 14, 30, skirt, skirt),
            Of(-9.5f, -7, 9.5f, 7, 28, 55, body, body), Of(-13, -3.5f, -9.5f, 3.5f, 32, 53, sleeve, sleeve),
            Of(9.5f, -3.5f, 13, 3.5f, 32, 53, sleeve, sleeve),
            Of(-5.5f, -5.5f, 5.5f, 5.5f, 55, 68, head, crown),
            // The figure faces +y: the hair hangs behind, at -y.
            Of(-6.5f, -6.5f, 6.5f, -3.5f, 42, 69, hair, hair), Of(-6.5f, -3.5f, -5.5f, 6, 50, 69, hair, hair),
            Of(5.5f, -3.5f, 6.5f, 6, 50, 69, hair, hair)};
}

std::vector<Block> ItemBlocks(uint32_t item) {
    const float steel[4] = {0, 0, 0.5f, 0.5f}, wood[4] = {0.5f, 0, 1, 0.5f}, leather[4] = {0, 0.5f, 0.5f, 1};
    const float cover[4] = {0.5f, 0.5f, 1, 0.75f}, paper[4] = {0.5f, 0.75f, 1, 1};
    switch (item) {
        case 0:  // the sword: a grip, a cross guard and the blade
            return {Of(-1.5f, -1.5f, 1.5f, 1.5f, 0, 8, leather, leather),
                    Of(-1.5f, -7, 1.5f, 7, 8, 10, wood, wood), Of(-1.2f, -3, 1.2f, 3, 10, 46, steel, steel)};
        case 1:  // the shield
            return {Of(-14, -14, 14, 14, 0, 3, wood, wood)};
        case 2:  // the armour
            return {Of(-16, -16, 16, 16, 0, 30, leather, leather)};
        case 3:  // the material
            return {Of(-6, -6, 6, 6, 0, 6, wood, wood)};
        case 4:  // the reward's material, a bale of cloth
            return {Of(-7, -5, 7, 5, 0, 5, leather, leather)};
        case 5:  // the book
            return {Of(-8, -8, 8, 8, 0, 10, cover, paper)};
        default:  // a loose page
            return {Of(-6, -6, 6, 6, 0, 1, paper, paper)};
    }
}

std::vector<Block> ArmourBlocks(ArmourPiece piece) {
    const float chest[4] = {0, 0, 0.5f, 0.5f}, legs[4] = {0.5f, 0, 1, 0.5f}, arms[4] = {0, 0.5f, 0.5f, 1},
                feet[4] = {0.5f, 0.5f, 1, 1};
    switch (piece) {
        case ARMOUR_CHEST:  // over the body (22 wide, 16 deep, 30 to 58 up), its shoulders over the arms
            return {Of(-12, -9, 12, 9, 31, 57, chest, chest), Of(-16, -5, 16, 5, 52, 58, chest, chest)};
        case ARMOUR_LEGS:  // over the legs (16 wide, 14 deep, up to 30) above the boots
            return {Of(-9, -8, 9, 8, 8, 31, legs, legs)};
        case ARMOUR_ARMS:  // over the sleeves' lower halves
            return {Of(-16, -5, -10, 5, 33, 45, arms, arms), Of(10, -5, 16, 5, 33, 45, arms, arms)};
        default:  // the boots
            return {Of(-9.5f, -8.5f, 9.5f, 8.5f, 0, 9, feet, feet)};
    }
}

std::vector<Block> BagBlocks() {
    // A leather sack, a narrower neck tied above it with a wooden toggle.
    const float leather[4] = {0, 0.5f, 0.5f, 1}, wood[4] = {0.5f, 0, 1, 0.5f};
    return {Of(-7, -7, 7, 7, 0, 10, leather, leather), Of(-4, -4, 4, 4, 10, 13, leather, leather),
            Of(-2, -2, 2, 2, 13, 15, wood, wood)};
}

}  // namespace VhServerModels
