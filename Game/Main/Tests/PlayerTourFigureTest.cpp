// The tour's figure in the inventory: the window that I opens shows Hero whole in its doll, his face
// in its upper part and his boots in its lower part, with the doll's background above his head and
// below his feet.
#include "Game/Main/Tests/PlayerTour.h"

namespace PlayerTourTesting {

namespace {

// The inventory's equipment part (child 7 of the window) holds the agent doll as its child 2.
constexpr uint32_t INV_CHILD_EQUIPMENT = 7, INV_EQUIP_CHILD_DOLL = 2;

const DumpFrame* InventoryDoll(const Dump& d) {
    for (const DumpFrame& f : d.frames) {
        const DumpFrame* parent = d.ById(f.parent);
        if (f.code == INV_EQUIP_CHILD_DOLL && parent && parent->code == INV_CHILD_EQUIPMENT && f.w > 40 &&
            f.h > 80)
            return &f;
    }
    return nullptr;
}

// The served figure's boots: a dark brown.
bool Boot(uint32_t p) {
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r < 90 && g < 70 && b < 50 && r > b + 15 && r > 30;
}

struct FigureSeen {
    size_t faceAbove = 0, bootsBelow = 0, topRowFigure = 0, bottomRowFigure = 0;
};

// The doll's rectangle: skin in its upper two fifths, boots in its lower quarter, and along its top
// and bottom rows anything other than the background (which its left edge at mid-height shows).
FigureSeen LookAtTheFigure(const Tour::Capture& shot, const DumpFrame& doll) {
    FigureSeen seen;
    const int x0 = std::max(doll.x, 0), x1 = std::min(doll.x + doll.w, shot.width);
    const int y0 = std::max(doll.y, 0), y1 = std::min(doll.y + doll.h, shot.height);
    if (x1 <= x0 + 8 || y1 <= y0 + 8)
        return seen;
    const uint32_t background = shot.At(x0 + 2, (y0 + y1) / 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = shot.At(x, y);
            if (y < y0 + (y1 - y0) * 2 / 5 && SkinTone(p))
                ++seen.faceAbove;
            if (y >= y1 - (y1 - y0) / 4 && Boot(p))
                ++seen.bootsBelow;
        }
    for (int x = x0 + 2; x < x1 - 2; ++x) {
        seen.topRowFigure += shot.At(x, y0 + 2) != background;
        seen.bottomRowFigure += shot.At(x, y1 - 3) != background;
    }
    return seen;
}

}  // namespace

TEST_F(PlayerTour, Leg61TheInventoryShowsHerosWholeFigure) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    T().Keys({"i"});
    Dump dump;
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return InventoryDoll(d) != nullptr; }, &dump))
        << "I opens the inventory with its doll\n"
        << dump.Texts();
    const DumpFrame doll = *InventoryDoll(dump);
    Tour::Capture shot;
    FigureSeen seen;
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            if (!T().CaptureWindow(T().window, &shot))
                return false;
            seen = LookAtTheFigure(shot, doll);
            return seen.faceAbove >= 30 && seen.bootsBelow >= 30 && seen.topRowFigure == 0 &&
                   seen.bottomRowFigure == 0;
        },
        kWatchdogMs))
        << "the doll at " << Box(doll.x, doll.y, doll.w, doll.h) << " shows Hero whole: face "
        << seen.faceAbove << " pixels in its upper part, boots " << seen.bootsBelow
        << " in its lower part, figure " << seen.topRowFigure << " and " << seen.bottomRowFigure
        << " pixels along its top and bottom rows";
    T().Shot("Leg61-figure");
    T().Keys({"i"});
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return InventoryDoll(d) == nullptr; }, &dump))
        << "I closes the inventory again\n"
        << dump.Texts();
}

}  // namespace PlayerTourTesting
