// Placeholder files of the pre-game scene: the four chapter scenes' models (flat grounds and skies,
// the flock with its birds' points, the camera path, the points where the characters stand) with
// the link keys, sequences and camera the scene asks for, and short tones for its sounds. The local
// server serves them; tests put them into an archive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PregameScene {

constexpr uint32_t BACKGROUND_SOUND_ID = 134812;
// The served models' textures: the wide grounds wear the first, the props the second.
constexpr uint32_t GROUND_TEXTURE_ID = 0x7FFD0210;
constexpr uint32_t PROP_TEXTURE_ID = 0x7FFD0211;
// Their colours: squares of 8 texels in two shades, 32 texels a side.
constexpr uint32_t GROUND_COLORS[2] = {0x4A8A30, 0x6B6B38};
constexpr uint32_t PROP_COLORS[2] = {0x9C9C9C, 0x5A4A3A};
// The skies' texture and its two shades of blue.
constexpr uint32_t SKY_TEXTURE_ID = 0x7FFD0212;
constexpr uint32_t SKY_COLORS[2] = {0x87B8E8, 0x80B0E0};

// {file id, bytes} of the files the local server serves: the models in their downloaded (packed)
// form, flat grounds and small blocks, and the tones.
std::vector<std::pair<uint32_t, std::string>> Files();
// The models in their loaded form with the link keys, sequences and camera the scene asks for, as
// tests put them into an archive's model stream.
std::vector<std::pair<uint32_t, std::string>> ModelFiles();
// A flock: the birds' points circling high over the scene, half under each of the two keys.
std::string Flock(uint32_t points);
// A packed model: a box of the given half width standing height high, its faces drawn with the
// texture of the id given (0: plain white, no texture).
std::string PackedBox(float half, float height, uint32_t textureId = 0);
// The fourth chapter's model placed at the chosen character's head point, and how it stands: a
// square ring of this half width whose underside is this far above the point.
constexpr uint32_t CHARACTER_MARK_ID = 301072;
constexpr float CHARACTER_MARK_HALF = 9.0f;
constexpr float CHARACTER_MARK_ABOVE = 12.0f;
// A packed model: a square ring of four bars (half width, bar width) floating above its origin,
// its underside `above` units up and `thickness` thick, in the texture of the id given.
std::string PackedRing(float half, float bar, float above, float thickness, uint32_t textureId);
// A texture file the model system decodes (DXT1 in a DDS file): squares of 8 texels in the two
// colours (0xRRGGBB), alternating, 32 texels a side.
std::string CheckerTexture(const uint32_t colors[2]);
// A sky: a box of the given half size about the origin, from below the ground up to as high, its
// faces drawn from inside (both windings), in the texture of the id given; whatever way the camera
// looks, the sky stands behind the scene.
std::string PackedSky(float half, uint32_t textureId);
// A model file's placeholder: a flat square of the given half size at height z (z grows down).
std::string Ground(float half, float z);
// A mono MP3 of a sine tone (empty for a tone too short to hold a sample).
std::string Tone(float hertz, float seconds);

}  // namespace PregameScene
