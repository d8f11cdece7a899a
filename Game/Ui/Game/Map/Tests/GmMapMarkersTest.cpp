/*
 * Feeds the marker layout from an in-memory table and checks the slots, vertices and picks that
 * come out. A MarkerScope installs the table as the marker source, and an ExploredView supplies
 * the explored bits and the picture flag. Tests change the table or the view, call AddOrUpdate so
 * that the marker is looked at again, and call Update before they read vertices. The last test
 * stands apart: it copies images into a bare page of pixels and counts what changed.
 */
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Testing/Testing.h"

#include <map>

using GmMapTesting::WorldScope;

namespace {

// Markers by id, placed by world-map pixel in a 100 x 100 pixel map of 9600 game units.
std::map<uint32_t, CharMarkerInfo> s_markers;

// The table is shared by the whole file, so the scope must live as long as the layout is used, and
// its end empties the table for the next test.
class MarkerScope {
public:
    MarkerScope() {
        (*m_world).mapRect = {0, 0, 9600, 9600};
        // Static because the source is installed by pointer and is used after the constructor
        // returns.
        static const GmMapMarkerSource source = {
            [](uint32_t id, CharMarkerInfo* out) -> uint32_t {
                const auto it = s_markers.find(id);
                if (it == s_markers.end())
                    return 0;
                *out = it->second;
                return 1;
            },
            [](uint32_t* index, CharMarkerInfo* out) -> uint32_t {
                // The index is a cursor: the first marker at or above it is returned and the
                // cursor moves one past that id. With ids 2 and 4 and a start of 0, the calls give
                // 2 (cursor 3), 4 (cursor 5), then 0 for the end.
                auto it = s_markers.lower_bound(*index);
                if (it == s_markers.end())
                    return 0;
                *out = it->second;
                *index = it->first + 1;
                return 1;
            },
        };
        GmMapMarkerSetSource(&source);
    }
    ~MarkerScope() {
        GmMapMarkerSetSource(nullptr);
        s_markers.clear();
    }
    // Game units run upwards while pixels run downwards, at 96 units a pixel: pixel (10, 10)
    // becomes x 960, y 8640. An id already present is replaced.
    void Put(uint32_t id, Vec2 pixel, uint32_t flags = 0) {
        CharMarkerInfo m{};
        m.markerId = id;
        m.x = pixel.x * 96;
        m.y = 9600 - pixel.y * 96;
        m.value2 = flags;
        s_markers[id] = m;
    }

private:
    WorldScope m_world;
};

// A 4 x 4 grid with one bit a block, all in one word: block (1, 1) is bit 5. The view points into
// this object's own words, so a copy would still read the original's bits.
struct ExploredView {
    std::vector<uint32_t> words = std::vector<uint32_t>(1, 0);
    GmMapMarkerLayout::View view{{0, 0, 100, 100}, {4, 4, nullptr, 1}, false};
    ExploredView() { view.explored.words = words.data(); }
    void Explore(uint32_t bx, uint32_t by) { words[0] |= 1u << (bx + by * 4); }
};

TEST(GmMapMarkers, SlotsPagesAndVisibility) {
    MarkerScope scope;
    ExploredView ev;
    ev.Explore(0, 0);
    GmMapMarkerLayout layout;
    for (uint32_t id = 1; id <= 16; ++id)
        scope.Put(id, {10, 10});
    layout.AddAll(ev.view);
    EXPECT_EQ(1u, layout.PageCount());
    EXPECT_TRUE(layout.Update(1, ev.view));
    // With nothing changed since the last call, there is nothing to rebuild.
    EXPECT_FALSE(layout.Update(1, ev.view));
    scope.Put(17, {50, 50});  // the 17th opens a second page; its block is unexplored
    // Slots count from 0 with 16 to a page, so slot 16 is the first quad of page 1.
    EXPECT_EQ(16, layout.AddOrUpdate(17, ev.view));
    EXPECT_EQ(2u, layout.PageCount());
    EXPECT_TRUE(layout.Update(1, ev.view));
    EXPECT_EQ(4u, layout.Page(1).vertices.size());
    EXPECT_EQ(0x00FFFFFFu, layout.Page(1).vertices[0].color);
    EXPECT_EQ(0u, layout.Pick({50, 50}, 1, ev.view));

    // Blocks are 32 pixels wide, so pixel (50, 50) lies in block (1, 1).
    ev.Explore(1, 1);  // explored and updated: it shows and can be picked
    layout.AddOrUpdate(17, ev.view);
    layout.Update(1, ev.view);
    EXPECT_EQ(0xFFFFFFFFu, layout.Page(1).vertices[0].color);
    EXPECT_EQ(17u, layout.Pick({50, 50}, 1, ev.view));

    // Removed, the marker keeps its slot as a transparent quad, and comes back into it.
    s_markers.erase(3);
    // Id 3 was the third one added and holds slot 2, whose vertices start at 2 * 4 = 8.
    layout.AddOrUpdate(3, ev.view);
    EXPECT_FALSE(layout.IsVisible(3));
    layout.Update(1, ev.view);
    EXPECT_EQ(0x00FFFFFFu, layout.Page(0).vertices[2 * 4].color);
    scope.Put(3, {10, 10});
    EXPECT_EQ(2, layout.AddOrUpdate(3, ev.view));
    EXPECT_EQ(2u, layout.PageCount());

    // Always shown, or on the map's own picture: visible in unexplored land.
    scope.Put(18, {90, 90}, 1);
    layout.AddOrUpdate(18, ev.view);
    EXPECT_TRUE(layout.IsVisible(18));
    scope.Put(19, {90, 90});
    layout.AddOrUpdate(19, ev.view);
    EXPECT_FALSE(layout.IsVisible(19));
    ev.view.usesMissionImage = true;
    layout.AddOrUpdate(19, ev.view);
    EXPECT_TRUE(layout.IsVisible(19));

    // The maximum itself and 0 are both outside the valid ids and get no slot.
    EXPECT_EQ(-1, layout.AddOrUpdate(CHAR_MAX_MARKER_ID, ev.view));
    EXPECT_EQ(-1, layout.AddOrUpdate(0, ev.view));
}

TEST(GmMapMarkers, QuadsKeep32ScreenPixels) {
    MarkerScope scope;
    ExploredView ev;
    ev.view.usesMissionImage = true;
    GmMapMarkerLayout layout;
    for (uint32_t id = 1; id <= 6; ++id)
        scope.Put(id, {40, 60});
    layout.AddAll(ev.view);
    layout.Update(2, ev.view);
    // Slot 5: column 1, row 1 of the page; half size 16 / zoom.
    const GmMapMarkerVertex* q = &layout.Page(0).vertices[5 * 4];
    // At zoom 2 the half size is 8, so x runs from 32 to 48 around 40. World y is negated, giving
    // -60 + 8 = -52 and -60 - 8 = -68. A page is four slots across, so column 1 spans 0.25 to 0.5.
    const GmMapMarkerVertex expected[4] = {{32, -52, 0, 0xFFFFFFFF, 0.25f, 0.25f},
                                           {48, -52, 0, 0xFFFFFFFF, 0.5f, 0.25f},
                                           {32, -68, 0, 0xFFFFFFFF, 0.25f, 0.5f},
                                           {48, -68, 0, 0xFFFFFFFF, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, q[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, q[i].y) << i;
        EXPECT_FLOAT_EQ(expected[i].u, q[i].u) << i;
        EXPECT_FLOAT_EQ(expected[i].v, q[i].v) << i;
    }
    // Each quad is two triangles sharing the edge 1-2; the next quad repeats the pattern with 4
    // added.
    const std::vector<uint16_t> first = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_EQ(first,
              std::vector<uint16_t>(layout.Page(0).indices.begin(), layout.Page(0).indices.begin() + 12));
    // No marker has changed, so the layout must be told that the quads are out of date. At zoom 4
    // the half size is 4, and the left edge moves to 40 - 4 = 36.
    layout.OnZoomChanged();
    layout.Update(4, ev.view);
    EXPECT_FLOAT_EQ(36, layout.Page(0).vertices[5 * 4].x);
}

TEST(GmMapMarkers, PickAndHighlight) {
    MarkerScope scope;
    ExploredView ev;
    ev.view.usesMissionImage = true;
    GmMapMarkerLayout layout;
    scope.Put(4, {20, 20});
    scope.Put(2, {30, 20});
    layout.AddAll(ev.view);
    // The reach is 13 screen pixels, divided by the zoom: (37, 20) is 7 from marker 2, inside 13
    // at zoom 1 but outside 6.5 at zoom 2.
    struct Case {
        Vec2 p;
        float zoom;
        uint32_t expected;
    } cases[] = {
        {{25, 20}, 1, 2},                                         // a tie: the lower id
        {{21, 20}, 1, 4},    {{33, 20}, 1, 2}, {{43, 20}, 1, 0},  // 13 exactly is outside
        {{42.9f, 20}, 1, 2}, {{37, 20}, 2, 0}, {{37, 20}, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, layout.Pick(c.p, c.zoom, ev.view)) << c.p.x << " at " << c.zoom;

    Vec2 at;
    float scale = 0;
    ASSERT_TRUE(layout.Highlight(4, 2, ev.view, &at, &scale));
    EXPECT_FLOAT_EQ(20, at.x);
    EXPECT_FLOAT_EQ(-20, at.y);
    EXPECT_FLOAT_EQ(16, scale);
    EXPECT_FALSE(layout.Highlight(99, 1, ev.view, &at, &scale));  // names no marker
    s_markers.erase(4);
    // No AddOrUpdate comes between, so Highlight has to notice by itself that the marker is gone.
    EXPECT_FALSE(layout.Highlight(4, 1, ev.view, &at, &scale));  // removed
}

TEST(GmMapMarkers, ImageCopyStaysInItsSlot) {
    std::vector<uint32_t> page(128 * 128, 0);
    // The last field is the number of pixels expected to change: 64 x 64 is cut to 32 x 32, and 8
    // x 40 to 8 x 32. Slot 16 + 3 lies on a later page and must still land inside this one.
    struct Case {
        uint32_t slot, width, height, changed;
    } cases[] = {{5, 64, 64, 32 * 32}, {15, 32, 32, 32 * 32}, {0, 8, 40, 8 * 32}, {16 + 3, 1, 1, 1}};
    for (const Case& c : cases) {
        // Clearing the page lets each count come from one copy alone.
        std::fill(page.begin(), page.end(), 0);
        const std::vector<uint32_t> image(size_t(c.width) * c.height, 0xFF00FF00);
        GmMapMarkerCopyImage(page.data(), c.slot, image.data(), c.width, c.height);
        uint32_t ox, oy, changed = 0;
        GmMapMarkerLayout::SlotOrigin(c.slot, &ox, &oy);
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x)
                if (page[y * 128 + x]) {
                    ++changed;
                    EXPECT_TRUE(x >= ox && x < ox + 32 && y >= oy && y < oy + 32) << x << "," << y;
                }
        EXPECT_EQ(c.changed, changed) << c.slot;
    }
}

}  // namespace
