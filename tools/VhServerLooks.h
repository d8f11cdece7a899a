// The looks a player picks at character creation and the stylist, as the local server serves them:
// faces and hair styles of their own shapes, each a part of the character's composite, and the
// body in four pieces round them. A face is painted into the skin's blit texture and a hair style
// into the armour's, so the character's skin colour tints the face and the hair colour the hair,
// each as its own colour; the body pieces keep their profession's own picture.
#pragma once

#include "tools/VhServerModels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VhServerLooks {

// Distinct faces and hair styles of each sex: as many as the most choices any profession offers.
constexpr uint32_t FACE_DESIGNS = 16;
constexpr uint32_t HAIR_DESIGNS = 16;
// The side of a face's or hair's picture; its half-size companion (file id + 1) is half as wide.
constexpr uint32_t LOOK_PICTURE_SIDE = 64;
// The blit textures the parts draw from (their layers' slots).
constexpr uint32_t SKIN_BLIT = 0;
constexpr uint32_t HAIR_BLIT = 1;
// The hair's own colour before any tint (0xRRGGBB), and the face's skin.
constexpr uint32_t HAIR_COLOR = 0x8A5A30;
constexpr uint32_t FACE_SKIN_COLOR = 0xD8A880;

// The body's pieces, each the base part of one component: the arms (list 3), the torso (4), the
// feet (5) and the legs (6).
enum BodyPiece : uint32_t { BODY_ARMS, BODY_TORSO, BODY_FEET, BODY_LEGS, BODY_PIECES };
std::vector<VhServerModels::Block> BodyBlocks(uint32_t sex, BodyPiece piece);

// A face: the head with a nose, ears, a brow or a chin of the design's own, its sides drawing the
// face's rectangle of the skin blit (rect: the layout's {x0, y0, x1, y1}, in blit texels of a blit
// of blitDims).
std::vector<VhServerModels::Block> FaceBlocks(uint32_t sex, uint32_t design, const uint32_t (&rect)[4],
                                              const uint32_t (&blitDims)[2]);
// A hair style: a mass of its own over the head (thin, thick, a ridge or a knot, and short to long),
// drawing the hair's rectangle of the armour blit.
std::vector<VhServerModels::Block> HairBlocks(uint32_t sex, uint32_t design, const uint32_t (&rect)[4],
                                              const uint32_t (&blitDims)[2]);

// The pictures (DXT1, side x side): a face of the design's eyes, brows and mouth on plain skin; the
// hair's strands.
std::string FacePicture(uint32_t sex, uint32_t design, uint32_t side);
std::string HairPicture(uint32_t side);

// The served files: a face's picture of each design and sex and the hair's picture (each with its
// half-size companion at + 1), the faces' and hair styles' parts by design and sex, and the body's
// pieces of each profession and sex, which name the profession's own picture.
constexpr uint32_t FACE_PICTURE_ID = 0x7FFD3000;  // + 4 x design + 2 x sex, and + 1
constexpr uint32_t HAIR_PICTURE_ID = 0x7FFD3040;  // and + 1
constexpr uint32_t FACE_PART_ID = 0x7FFD3100;     // + 2 x design + sex
constexpr uint32_t HAIR_PART_ID = 0x7FFD3140;     // + 2 x design + sex
constexpr uint32_t BODY_PART_ID = 0x7FFD3200;     // + 8 x profession + 2 x piece + sex
constexpr uint32_t FacePictureId(uint32_t design, uint32_t sex) {
    return FACE_PICTURE_ID + 4 * design + 2 * sex;
}
constexpr uint32_t FacePartId(uint32_t design, uint32_t sex) {
    return FACE_PART_ID + 2 * design + sex;
}
constexpr uint32_t HairPartId(uint32_t design, uint32_t sex) {
    return HAIR_PART_ID + 2 * design + sex;
}
constexpr uint32_t BodyPartId(uint32_t profession, BodyPiece piece, uint32_t sex) {
    return BODY_PART_ID + 8 * profession + 2 * uint32_t(piece) + sex;
}

// A part drawing from a blit texture (slot SKIN_BLIT or HAIR_BLIT) in the packed form; the
// texture named is the blit's default source.
std::string BlitPartFile(const std::vector<VhServerModels::Block>& blocks, uint32_t blitSlot,
                         uint32_t textureFileId);

}  // namespace VhServerLooks
