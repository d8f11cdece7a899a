// The compass's placeholder art, painted texel by texel for the interface art generator: the dot
// sheet (a plain dot, a ringed dot), the dial's three layers (a bezel that
// stands, a north mark that turns with the compass, a shade that leaves what lies under it as it
// is), the minimap's fill where the world has no picture and the command buttons' ring. Every painter takes a
// texel (x to the right, y down from the top-left) and gives its colour as 0xAARRGGBB.
#pragma once

#include <cstdint>

namespace CompassArt {

// 64 x 64: the top-left quarter a soft white dot (the compass tints it with the agent's colour, and
// its lines are drawn across it), the top-right quarter the same dot with a dark ring; the bottom
// half clear.
constexpr uint32_t DOTS_SIDE = 64;
uint32_t DotTexel(uint32_t x, uint32_t y);
// 128 x 128 dial layers. The minimap under the dial fills the circle of radius 52 (0.40625 of the
// side); inside it the bezel and the north mark are clear and the shade is mid-grey, which the
// shade's doubled blend leaves unchanged.
constexpr uint32_t DIAL_SIDE = 128;
constexpr uint32_t DIAL_OPENING = 50;
uint32_t BezelTexel(uint32_t x, uint32_t y);
uint32_t NorthTexel(uint32_t x, uint32_t y);
uint32_t ShadeTexel(uint32_t x, uint32_t y);
// 64 x 64: dark slate with a faint diagonal hatch, shown where the map or the world has no picture.
constexpr uint32_t FILL_SIDE = 64;
uint32_t FillTexel(uint32_t x, uint32_t y);
// 256 x 256: the band the command buttons sit on. The ring model lays the whole picture over the
// compass's square, top to top, so the band is the lower half of the ring between 23/64 and 31/64
// of the side from the middle (the band the buttons answer in): dark leather between light edges,
// a dark stroke where one button's sector meets the next. Everything else is clear, so the dial
// and the minimap show through.
constexpr uint32_t RING_SIDE = 256;
uint32_t RingTexel(uint32_t x, uint32_t y);

}  // namespace CompassArt
