#include "tools/VhServerLooks.h"

#include "Base/Rtl/Exe/File.h"
#include "Testing/ModelPackWriter.h"

#include <algorithm>
#include <cstring>

namespace VhServerLooks {

namespace {

using VhServerModels::Block;

constexpr float kWhole[4] = {0, 0, 1, 1};
constexpr auto Of = &VhServerModels::BlockOf;
using VhServerModels::Shade;

// Moves a block's picture coordinates (0..1 over the part's own picture) to where that picture lands
// in the blit texture: the rectangle's corner, as wide as the picture where the rectangle allows,
// kept a texel inside its edges so that no neighbour bleeds in.
void ToBlit(Block* b, const uint32_t (&rect)[4], const uint32_t (&dims)[2]) {
    const float w = float(std::min(rect[2] - rect[0], LOOK_PICTURE_SIDE)) - 2.0f;
    const float h = float(std::min(rect[3] - rect[1], LOOK_PICTURE_SIDE)) - 2.0f;
    for (float* uv : {b->side, b->topFace}) {
        for (uint32_t i = 0; i < 4; i += 2) {
            uv[i] = (float(rect[0]) + 1.0f + uv[i] * w) / float(dims[0]);
            uv[i + 1] = (float(rect[1]) + 1.0f + uv[i + 1] * h) / float(dims[1]);
        }
    }
}

// The head's box of each sex: half its width, its bottom and its top.
struct Head {
    float w, bottom, top;
};
Head HeadOf(uint32_t sex) {
    return sex ? Head{5.5f, 55, 68} : Head{6, 58, 72};
}

}  // namespace

std::vector<Block> BodyBlocks(uint32_t sex, BodyPiece piece) {
    // The served figure below the head, in the profession's picture (bands: clothes from 20 to 43,
    // below them the legs and at the bottom the boots).
    const float body[4] = {0, 20 / 64.0f, 1, 44 / 64.0f}, sleeve[4] = {0, 24 / 64.0f, 0.25f, 40 / 64.0f};
    const float boots[4] = {0, 60 / 64.0f, 1, 1};
    if (!sex) {
        const float legs[4] = {0, 44 / 64.0f, 1, 60 / 64.0f};
        switch (piece) {
            case BODY_ARMS:
                return {Of(-15, -4, -11, 4, 34, 56, sleeve, sleeve),
                        Of(11, -4, 15, 4, 34, 56, sleeve, sleeve)};
            case BODY_TORSO:
                return {Of(-11, -8, 11, 8, 30, 58, body, body)};
            case BODY_FEET:
                return {Of(-8, -7, 8, 7, 0, 6, boots, boots)};
            default:
                return {Of(-8, -7, 8, 7, 6, 30, legs, legs)};
        }
    }
    const float legs[4] = {0, 52 / 64.0f, 1, 60 / 64.0f}, skirt[4] = {0, 44 / 64.0f, 1, 54 / 64.0f};
    switch (piece) {
        case BODY_ARMS:
            return {Of(-13, -3.5f, -9.5f, 3.5f, 32, 53, sleeve, sleeve),
                    Of(9.5f, -3.5f, 13, 3.5f, 32, 53, sleeve, sleeve)};
        case BODY_TORSO:
            return {Of(-9.5f, -7, 9.5f, 7, 28, 55, body, body)};
        case BODY_FEET:
            return {Of(-7, -6, 7, 6, 0, 9, boots, boots)};
        default:
            return {Of(-7, -6, 7, 6, 9, 28, legs, legs), Of(-11, -9, 11, 9, 14, 30, skirt, skirt)};
    }
}

std::vector<Block> FaceBlocks(uint32_t sex, uint32_t design, const uint32_t (&rect)[4],
                              const uint32_t (&blitDims)[2]) {
    const Head h = HeadOf(sex);
    const float height = h.top - h.bottom;
    // A patch of plain skin of the picture (the cheek) for the features that stand out of the head.
    const float skin[4] = {0.05f, 0.62f, 0.2f, 0.72f};
    const float crown[4] = {0.3f, 0.02f, 0.7f, 0.08f};
    std::vector<Block> blocks = {Of(-h.w, -h.w, h.w, h.w, h.bottom, h.top, kWhole, crown)};
    // The nose: narrow or broad, short or long, standing out a little or far; the figure faces +y.
    const float noseHalf = 0.7f + float(design % 3) * 0.45f;
    const float noseLength = 2.5f + float(design / 3 % 3) * 1.0f;
    const float noseOut = 0.8f + float(design / 9 % 2) * 0.9f;
    const float noseTop = h.bottom + height * 0.6f;
    blocks.push_back(Of(-noseHalf, h.w, noseHalf, h.w + noseOut, noseTop - noseLength, noseTop, skin, skin));
    // Ears on some, a heavy brow on others, a jutting chin on others still.
    if (design % 4 == 1 || design % 4 == 2)
        for (const float side : {-1.0f, 1.0f}) {
            const float x0 = side < 0 ? -h.w - 1.2f : h.w, x1 = side < 0 ? -h.w : h.w + 1.2f;
            blocks.push_back(
                Of(x0, -1.5f, x1, 1.0f, h.bottom + height * 0.35f, h.bottom + height * 0.62f, skin, skin));
        }
    if (design % 5 == 3)
        blocks.push_back(
            Of(-h.w + 0.5f, h.w, h.w - 0.5f, h.w + 0.8f, noseTop + 0.2f, noseTop + 1.4f, skin, skin));
    if (design % 6 == 4 || design % 7 == 5)
        blocks.push_back(
            Of(-2.5f, h.w - 1.0f, 2.5f, h.w + 1.0f, h.bottom - 1.2f, h.bottom + 1.5f, skin, skin));
    for (Block& b : blocks)
        ToBlit(&b, rect, blitDims);
    return blocks;
}

std::vector<Block> HairBlocks(uint32_t sex, uint32_t design, const uint32_t (&rect)[4],
                              const uint32_t (&blitDims)[2]) {
    const Head h = HeadOf(sex);
    // Sixteen masses: four tops (a thin cap, a thick one, a ridge, a knot) by four lengths.
    const uint32_t top = design % 4, length = design / 4 % 4;
    const float lengths[2][4] = {{1.5f, 5, 9, 14}, {4, 9, 15, 24}};
    const float hang = lengths[sex ? 1 : 0][length];
    const float w = h.w + 0.6f;
    std::vector<Block> blocks;
    // The cap over the crown, down to the brow at the front.
    const float capHeight = top == 1 ? 3.0f : 1.0f;
    blocks.push_back(Of(-w, -w, w, w, h.top - 0.8f, h.top + capHeight, kWhole, kWhole));
    // A fringe over the brow, deeper for the longer styles: straight across, parted in the middle
    // under a ridge, or swept to one side under a knot.
    const float fringe = 1.5f + float(top) * 0.4f + float(length) * 1.1f;
    if (top < 2) {
        blocks.push_back(Of(-w, h.w, w, w, h.top - fringe, h.top, kWhole, kWhole));
    } else if (top == 2) {
        blocks.push_back(Of(-w, h.w, -1.5f, w, h.top - fringe, h.top, kWhole, kWhole));
        blocks.push_back(Of(1.5f, h.w, w, w, h.top - fringe, h.top, kWhole, kWhole));
    } else {
        blocks.push_back(Of(-w, h.w, 1.0f, w, h.top - fringe - 1.5f, h.top, kWhole, kWhole));
        blocks.push_back(Of(1.0f, h.w, w, w, h.top - 1.5f, h.top, kWhole, kWhole));
    }
    // The back and the sides hang as long as the style's length.
    blocks.push_back(
        Of(-w, -w, w, -h.w + 0.2f, std::max(h.top - hang, h.bottom - 20), h.top, kWhole, kWhole));
    const float sideHang = std::min(hang, (h.top - h.bottom) * 0.55f + float(length) * 2.0f);
    for (const float side : {-1.0f, 1.0f}) {
        // Locks a little proud of the head, so that a face seen from the front shows their length.
        const float x0 = side < 0 ? -w - 0.8f : h.w - 0.2f, x1 = side < 0 ? -h.w + 0.2f : w + 0.8f;
        blocks.push_back(
            Of(x0, -w, x1, length >= 1 ? h.w * 0.6f : 0.0f, h.top - sideHang, h.top, kWhole, kWhole));
    }
    if (top == 2)  // a ridge from the brow to the nape
        blocks.push_back(Of(-1.2f, -w, 1.2f, w, h.top, h.top + 4.5f, kWhole, kWhole));
    if (top == 3)  // a knot at the back of the crown
        blocks.push_back(Of(-2.5f, -w - 3.5f, 2.5f, -w + 1.0f, h.top - 3.5f, h.top + 2.5f, kWhole, kWhole));
    for (Block& b : blocks)
        ToBlit(&b, rect, blitDims);
    return blocks;
}

std::string FacePicture(uint32_t sex, uint32_t design, uint32_t side) {
    // Drawn on a grid of 64 whatever the side, so that the half-size companion is the same face.
    // Every design sets its eyes at a height and a distance apart of its own, in the middle of the
    // face where a portrait looks; the irises, brows and mouth vary beside them.
    const uint32_t eyeRow = 20 + design / 4 % 4 * 3, eyeApart = 4 + design % 4 * 2;
    const uint32_t eyeWide = 3 + design / 2 % 2, browThick = 1 + design % 3;
    const bool browSlant = design % 5 == 3;
    const uint32_t mouthRow = 40 + design / 8 * 2, mouthHalf = 3 + design % 5;
    const bool freckles = design % 6 == 5, beard = !sex && design % 5 == 2,
               moustache = !sex && design % 7 == 4;
    const uint32_t lips = sex ? 0xB84858u : 0x9A4A40u;
    const uint32_t irises[3] = {0x4A3018u, 0x3060A0u, 0x407838u};
    const uint32_t iris = irises[design % 3];
    return VhServerModels::PaintedDds(side, [=](uint32_t px, uint32_t py) {
        const uint32_t x = px * 64 / side, y = py * 64 / side;
        const int32_t dx = int32_t(x) - 32;
        const uint32_t ax = uint32_t(dx < 0 ? -dx - 1 : dx);
        // The eyes: white with a dark iris, each eyeApart from the middle.
        if (y >= eyeRow && y < eyeRow + 3 && ax >= eyeApart && ax < eyeApart + eyeWide)
            return ax == eyeApart + eyeWide / 2 || ax == eyeApart + (eyeWide - 1) / 2 ? iris : 0xF0F0E8u;
        // The brows above them, level or slanting up to the middle.
        const uint32_t slant = browSlant && ax >= eyeApart ? (ax - eyeApart) / 3 : 0;
        const uint32_t browRow = eyeRow - 3 - browThick - slant;
        if (ax + 1 >= eyeApart && ax < eyeApart + eyeWide + 1 && y >= browRow && y < browRow + browThick)
            return 0x3A2818u;
        if (ax < mouthHalf && y >= mouthRow && y < mouthRow + 2 + (sex ? 1 : 0))
            return lips;
        if (moustache && ax < mouthHalf + 2 && y >= mouthRow - 3 && y < mouthRow - 1)
            return 0x3A2818u;
        if (beard && y >= mouthRow + 4 && (ax >= mouthHalf || y >= mouthRow + 6))
            return Shade(0x3A2818u, 1.0f + float((x * 7 + y * 3) % 5) * 0.05f);
        if (freckles && y > eyeRow + 4 && y < eyeRow + 12 && ax > 6 && ax < 22 && (x * 13 + y * 7) % 11 == 0)
            return Shade(FACE_SKIN_COLOR, 0.75f);
        // The nose's shade down the middle and the cheeks' warmth.
        if (ax < 2 && y > eyeRow + 3 && y < mouthRow - 4)
            return Shade(FACE_SKIN_COLOR, 0.9f);
        return Shade(FACE_SKIN_COLOR, 1.0f - float(y) * 0.002f);
    });
}

std::string HairPicture(uint32_t side) {
    // Strands down the picture, lighter and darker by turns.
    return VhServerModels::PaintedDds(side, [side](uint32_t px, uint32_t py) {
        const uint32_t x = px * 64 / side, y = py * 64 / side;
        const float strand = (x * 5 + y / 8) % 7 < 2 ? 0.8f : (x * 3) % 5 == 0 ? 1.15f : 1.0f;
        return Shade(HAIR_COLOR, strand);
    });
}

std::string BlitPartFile(const std::vector<Block>& blocks, uint32_t blitSlot, uint32_t textureFileId) {
    char16_t path[3];
    MakeArchiveFilePath(textureFileId, path);
    Testing::ModelTexLayer layer;
    layer.mode = uint8_t(blitSlot + 1);  // a file's mode byte counts the slots from 1
    Testing::Bytes geometry =
        Testing::PackedGeometryTextured({VhServerModels::BlocksMesh(blocks)}, {layer}, 1);
    // Its vertices carry their group word (section flag 0x01), without which a part is not combined.
    geometry[0x08] |= 0x01;
    const Testing::Bytes file = Testing::PackContainer(
        2, {{3000, geometry}, {3003, Testing::PackedTexNames({std::u16string(path, 2)})}});
    return std::string(file.begin(), file.end());
}

}  // namespace VhServerLooks
