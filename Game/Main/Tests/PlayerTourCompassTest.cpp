// The tour's compass: in the outpost the compass at the top right shows the ground around Hero (the
// map's grass and earth inside its rim, the world beyond the map in the fill's slate) and a dot for
// each person standing near him; as Hero walks, the ground and the dots of the people move together
// across it while Hero's own dot stays at its middle.
#include "Game/Main/Tests/PlayerTour.h"

#include <cmath>

namespace PlayerTourTesting {

namespace {

// The compass under the game view.
constexpr uint32_t GM_VIEW_CHILD_COMPASS = 14;

// The compass's disc in window pixels: a square at the top of its frame, as wide as the frame (its
// height is 1.1 times its width), with the rim at 0.40625 of the side from its middle.
struct Disc {
    float cx = 0, cy = 0, side = 0;
    float Rim() const { return 0.40625f * side; }
};

Disc DiscOf(const DumpFrame& compass) {
    const float side = std::min(float(compass.h) / 1.1f, float(compass.w));
    return {float(compass.x) + side / 2, float(compass.y) + side / 2, side};
}

// The map's grass as the served pictures paint it, and a dot as the compass tints it with a
// person's colour: one bright, strong colour, which neither the ground nor the fill has.
bool Grass(uint32_t p) {
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return g >= 100 && g <= 180 && r < 110 && g - r >= 30 && g - b >= 50;
}
bool Slate(uint32_t p) {
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r >= 0x1C && r <= 0x3C && g >= 0x24 && g <= 0x46 && b >= 0x2C && b <= 0x50 && b >= r;
}
bool DotColour(uint32_t p) {
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    return high >= 200 && high - low >= 120;
}

// What the compass shows: how many pixels of the map's grass and of the fill lie inside its rim,
// where they lie on average, the dots' pixels near its middle (Hero's own) and away from it (the
// people's), and where the people's lie on average.
struct CompassPicture {
    size_t grass = 0, slate = 0, middleDots = 0, peopleDots = 0;
    double grassX = 0, grassY = 0, dotsX = 0, dotsY = 0;
};

CompassPicture Look(const Tour::Capture& shot, const Disc& disc) {
    CompassPicture seen;
    // Inside the rim, short of the bezel's edge; Hero's dot covers 6/256 of the side about the middle.
    const float inside = 0.36f * disc.side, own = disc.side * 6 / 256 + 1.5f;
    for (int y = int(disc.cy - inside); y <= int(disc.cy + inside); ++y)
        for (int x = int(disc.cx - inside); x <= int(disc.cx + inside); ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
                continue;
            const float d = std::hypot(float(x) + 0.5f - disc.cx, float(y) + 0.5f - disc.cy);
            if (d > inside)
                continue;
            const uint32_t p = shot.At(x, y);
            if (DotColour(p)) {
                if (d <= own) {
                    ++seen.middleDots;
                } else {
                    ++seen.peopleDots;
                    seen.dotsX += x;
                    seen.dotsY += y;
                }
            } else if (Grass(p)) {
                ++seen.grass;
                seen.grassX += x;
                seen.grassY += y;
            } else if (Slate(p)) {
                ++seen.slate;
            }
        }
    if (seen.grass) {
        seen.grassX /= double(seen.grass);
        seen.grassY /= double(seen.grass);
    }
    if (seen.peopleDots) {
        seen.dotsX /= double(seen.peopleDots);
        seen.dotsY /= double(seen.peopleDots);
    }
    return seen;
}

std::string Told(const CompassPicture& c) {
    return "grass " + std::to_string(c.grass) + " at " + std::to_string(c.grassX) + "," +
           std::to_string(c.grassY) + "; slate " + std::to_string(c.slate) + "; Hero's dot " +
           std::to_string(c.middleDots) + "; people's dots " + std::to_string(c.peopleDots) + " at " +
           std::to_string(c.dotsX) + "," + std::to_string(c.dotsY);
}

}  // namespace

TEST_F(PlayerTour, Leg60TheCompassShowsTheGroundAndThePeopleAroundHero) {
    // Hero among the outpost's people, where the program puts him.
    if (T().walked)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return GameViewChild(d, GM_VIEW_CHILD_COMPASS) != nullptr; }, &dump))
        << dump.Texts();
    const DumpFrame compass = *GameViewChild(dump, GM_VIEW_CHILD_COMPASS);
    const Disc disc = DiscOf(compass);
    ASSERT_GT(disc.side, 60) << Box(compass.x, compass.y, compass.w, compass.h);
    // The whole map is 32 world-map pixels of 96 units, which the disc's 93.75 pixels across show
    // 0.35 of its width wide: its grass fills a good part of the disc, the fill most of the rest.
    const float map = disc.side * 0.8125f * 32 / 93.75f;
    const size_t enoughGrass = size_t(map * map / 4), enoughSlate = size_t(disc.Rim() * disc.Rim());
    Tour::Capture shot;
    CompassPicture before;
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            if (!T().CaptureWindow(T().window, &shot))
                return false;
            before = Look(shot, disc);
            return before.grass >= enoughGrass && before.slate >= enoughSlate && before.middleDots >= 4 &&
                   before.peopleDots >= 12;
        },
        kWatchdogMs))
        << "the compass shows the ground and the people: " << Told(before) << " (wanted grass " << enoughGrass
        << ", slate " << enoughSlate << ")";
    T().Shot("Leg60-compass");

    // Hero steps back (S held): the ground and the people ahead of him move up the compass alike.
    const size_t moves = T().Count(T().ServerLog(), "game: received 61");
    T().KeyDown("s");
    T().walked = true;
    const bool held = T().Settle(&dump) && T().NextDump(&dump);
    T().KeyUp("s");
    ASSERT_TRUE(held) << "the program takes the key";
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 61") > moves; },
                                   kWatchdogMs))
        << "Hero walks\n"
        << T().ServerLog();
    // Hero has stopped once two looks a second apart agree.
    CompassPicture after, last;
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            if (!T().NextDump(&dump) || !T().CaptureWindow(T().window, &shot))
                return false;
            last = after;
            after = Look(shot, disc);
            return after.grass && std::abs(after.grassX - last.grassX) < 0.5 &&
                   std::abs(after.grassY - last.grassY) < 0.5;
        },
        kWatchdogMs))
        << Told(after);
    T().Shot("Leg60-walked");
    const double groundX = after.grassX - before.grassX, groundY = after.grassY - before.grassY;
    const double dotsX = after.dotsX - before.dotsX, dotsY = after.dotsY - before.dotsY;
    const double ground = std::hypot(groundX, groundY);
    EXPECT_GE(ground, 2.0) << "the ground moves under Hero on the compass: before " << Told(before)
                           << "; after " << Told(after);
    EXPECT_LT(std::hypot(dotsX - groundX, dotsY - groundY), std::max(2.0, ground / 2))
        << "the people's dots move with the ground: ground by " << groundX << "," << groundY << ", dots by "
        << dotsX << "," << dotsY;
    EXPECT_GE(after.middleDots, 4u) << "Hero's own dot stays in the middle: " << Told(after);
}

}  // namespace PlayerTourTesting
