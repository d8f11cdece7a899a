// The local server's placeholder models and their painted textures: blocks textured from one small
// picture each, so that a crate shows its planks, a pillar its stone courses, the chest its iron
// bands and lock, the signpost its board, and a person hair, face, clothes and trousers in the
// colours of their class; and the guild capes' cloth, trim and patterns.
#pragma once

#include "Engine/Gr/Img/Img.h"
#include "Testing/ModelPackWriter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VhServerModels {

// A DDS file (DXT1, one level, side x side texels) painted texel by texel: paint(x, y) is 0xRRGGBB,
// row 0 the picture's top.
std::string PaintedDds(uint32_t side, const std::function<uint32_t(uint32_t x, uint32_t y)>& paint);
// A DDS file in DXT5 (width x height texels, the whole mip chain) painted texel by texel with its
// alpha: paint(x, y) is 0xAARRGGBB, row 0 the picture's top.
std::string PaintedDxt5Dds(uint32_t width, uint32_t height,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& paint);

// A picture file (any format the image loader reads) again as a DXT5 DDS file with its whole mip
// chain; empty when the picture does not load.
std::string Dxt5Dds(const std::string& picture);

// A guild cape's files in the emblem texture's format (DXT5) and size (dims) with their mip chains,
// so that a cape painted on a character takes them as they are: the cloth of a shape a pale weave
// (the cape's colour tints it) with folds of its own, its trim a band along the sides and the hem,
// and each of the 32 patterns a figure of its own; trim and pattern are opaque only where they show.
std::string CapeClothFile(Coord2u dims, uint32_t shape);
std::string CapeTrimFile(Coord2u dims, uint32_t shape);
std::string CapePatternFile(Coord2u dims, uint32_t pattern);

// A block standing on the ground's plane: x0..x1 by y0..y1, from bottom to top units up (up is -z).
// Its four sides draw the picture's rectangle side {u0, v0, u1, v1} (v0 at the block's top), its
// top face the rectangle top.
struct Block {
    float x0, y0, x1, y1;
    float bottom, top;
    float side[4];
    float topFace[4];
};
// A block of those bounds drawing those rectangles of its picture.
Block BlockOf(float x0, float y0, float x1, float y1, float bottom, float top, const float (&side)[4],
              const float (&topFace)[4]);
// A shade of a colour (0xRRGGBB): factor 0..2 (1 keeps it), each channel clamped.
uint32_t Shade(uint32_t rgb, float factor);
// The blocks' bounding cylinder about the vertical axis: {radius, top, bottom}, heights above the
// model's origin.
std::array<float, 3> BlocksCylinder(const std::vector<Block>& blocks);
// One geoset of the blocks, every face wound so that its front faces outward.
Testing::Bytes BlocksMesh(const std::vector<Block>& blocks);

// A texture layer in the skin's blit slot: a texture given for that slot when the model is made (a
// class's skin) takes the place of the file's own.
Testing::ModelTexLayer SkinSlotLayer();
// A packed model's chunks for blocks drawing one texture: the geometry (one layer in the skin's blit
// slot, so that a class's skin takes its place), a skeleton of one bone and two sequences, and the
// texture-name list naming the archive file.
std::vector<std::pair<uint32_t, Testing::Bytes>> TexturedChunks(
    const std::vector<Block>& blocks, uint32_t textureFileId,
    const std::vector<Testing::PackedLinkPoint>& links = {});
// The same for a standing figure: its skeleton's first bounding cylinder is the figure's whole
// height, by which a doll fits the figure whole into its window and the view chooses its detail,
// while the pick cylinder (the second, which places the name plate and the pick height) and the
// third keep the skeleton's own 40 units. Its bone carries the head's point of the player's figure
// (FigureLinkPoints), at which a portrait of the figure aims.
std::vector<std::pair<uint32_t, Testing::Bytes>> FigureChunks(const std::vector<Block>& blocks,
                                                              uint32_t textureFileId);

// The pictures.
std::string CrateTexture();
std::string PillarTexture();
std::string ChestTexture();
std::string SignpostTexture();
// A person's skin: hair and face above, clothes of the class's colour with a trim and a belt, then
// trousers and boots.
struct PersonColors {
    uint32_t hair, face, clothes, trim, trousers;
};
std::string PersonTexture(const PersonColors& colors);
// A woman's skin: the same bands, her hair falling to the collar at the sides of her face, the
// skirt's hem a trim of its own.
std::string WomanTexture(const PersonColors& colors);
// The starting items' one picture: steel, wood, leather, a book's cover and paper.
std::string ItemsTexture();
// The served armour's one picture, a quarter for each piece in a colour of its own: a violet
// breastplate with gold rivets, teal greaves, polished steel bracers and dark leather boots.
std::string ArmourTexture();
// The same picture with the pieces in other colours (breastplate, greaves, bracers, boots).
std::string ArmourTexture(const uint32_t (&colors)[4]);
// The colour that most of each piece's quarter shows, which a picture of the wearer can be searched
// for (0xRRGGBB).
constexpr uint32_t ARMOUR_CHEST_COLOR = 0x7A2EC8;
constexpr uint32_t ARMOUR_LEGS_COLOR = 0x1E8C8C;
constexpr uint32_t ARMOUR_ARMS_COLOR = 0xC8D0DC;
constexpr uint32_t ARMOUR_FEET_COLOR = 0x3A2414;

// The blocks of each model.
std::vector<Block> CrateBlocks(float halfWidth, float height);
std::vector<Block> PillarBlocks(float halfWidth, float height);
std::vector<Block> ChestBlocks();
std::vector<Block> SignpostBlocks();
std::vector<Block> PersonBlocks();
// A woman's figure: slimmer, a skirt over the legs and long hair down her back and at her sides.
std::vector<Block> WomanBlocks();
// A starting item's blocks by its file's place after the first (0 the sword, 1 the shield, 2 the
// armour, 3 the material, 5 the book, 6 its loose page).
std::vector<Block> ItemBlocks(uint32_t item);
// The bag a dropped item lies on.
std::vector<Block> BagBlocks();

// The armour pieces, each a shell a little larger than the part of the figure it covers, so that it
// is drawn over the body it leaves in place.
enum ArmourPiece : uint32_t { ARMOUR_CHEST, ARMOUR_LEGS, ARMOUR_ARMS, ARMOUR_FEET, ARMOUR_PIECES };
std::vector<Block> ArmourBlocks(ArmourPiece piece);
// A part of a player's composite in the packed form: the blocks (every vertex on the skeleton's one
// transform, which combining needs) drawing the texture named, and the picture the inventory shows
// for an item made of the part (chunk 4003).
std::string CompositePartFile(const std::vector<Block>& blocks, uint32_t textureFileId,
                              const std::string& picture);
// The link points of the player's skeleton, on its one bone: the hands, where held items hang
// (right 0x5F19EA9B, left 0x0932B878, the shield's 0x2AE38F), the body's (0x8EBF) and the head's
// (0x9A20).
std::vector<Testing::PackedLinkPoint> PlayerLinkPoints();
// The link points of the non-player figure: the player's head point.
std::vector<Testing::PackedLinkPoint> FigureLinkPoints();

}  // namespace VhServerModels
