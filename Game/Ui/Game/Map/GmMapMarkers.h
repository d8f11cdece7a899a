// The map window's markers: the character's map markers batched into pages of sixteen 32 x 32
// images, one quad each, transparent while the marker lies in unexplored land (unless it is always
// shown). Slots are handed out once and never reused, so a marker that leaves and comes back keeps
// its place in its page. This is the bookkeeping and geometry; the window's layer owns the page
// textures and models.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Game/Ui/Game/Map/GmMapExplored.h"

#include <cstdint>
#include <vector>

struct CharMarkerInfo;

constexpr uint32_t MARKER_PAGE_IMAGE_COUNT = 16;
constexpr uint32_t MARKER_IMAGE_SIZE = 32;
constexpr uint32_t MARKER_PAGE_SIZE = 128;

// Where the markers come from; GmMapMarkerSetSource(nullptr) restores the character client.
struct GmMapMarkerSource {
    uint32_t (*get)(uint32_t markerId, CharMarkerInfo* out);
    uint32_t (*enumerate)(uint32_t* index, CharMarkerInfo* out);
};
void GmMapMarkerSetSource(const GmMapMarkerSource* source);
const GmMapMarkerSource& GmMapMarkerGetSource();

struct GmMapMarkerVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct GmMapMarkerPage {
    bool geosetValid = false;
    std::vector<GmMapMarkerVertex> vertices;  // four per slot of the page that holds a marker
    std::vector<uint16_t> indices;
};

class GmMapMarkerLayout {
public:
    // The window's current view of the world: the current map's world-map rectangle, the explored
    // map and whether the map shows its own picture (every marker visible).
    struct View {
        uint32_t mapRect[4];
        GmMapExplored explored;
        bool usesMissionImage;
    };

    // Adds or updates one marker; returns the slot whose image must be copied into its page, or
    // -1. Marker ids at or past CHAR_MAX_MARKER_ID are ignored.
    int32_t AddOrUpdate(uint32_t markerId, const View& view);
    void AddAll(const View& view);
    // Every page's quads are rebuilt on the next Update, so that markers keep 32 screen pixels.
    void OnZoomChanged();
    // Rebuilds the quads of pages without a geoset for zoom z; true when the model must be made
    // again (a page was added).
    bool Update(float zoom, const View& view);
    // The visible marker nearest to a world-map pixel within 13 screen pixels, or 0.
    uint32_t Pick(const Vec2& pixel, float zoom, const View& view) const;
    // Where the highlight under a followed marker goes; false when that marker does not exist.
    bool Highlight(uint32_t markerId, float zoom, const View& view, Vec2* position, float* scale) const;

    uint32_t PageCount() const { return (uint32_t)m_pages.size(); }
    const GmMapMarkerPage& Page(uint32_t i) const { return m_pages[i]; }
    uint32_t SlotOf(uint32_t markerId) const;  // all ones when the marker has none
    bool IsVisible(uint32_t markerId) const;
    // The pixel origin of a slot inside its page.
    static void SlotOrigin(uint32_t slot, uint32_t* x, uint32_t* y);

private:
    struct Entry {
        uint32_t markerId = 0;
        uint32_t slot = 0;
        bool visible = false;
    };
    std::vector<Entry> m_entries;
    std::vector<GmMapMarkerPage> m_pages;
    uint32_t m_nextSlot = 0;
    bool m_modelDirty = false;
};

// Copies the 32 x 32 cell of a marker image into its slot of a 128 x 128 ARGB page; a larger image
// gives its upper-left cell, a smaller one fills what it has, so no image paints over another slot.
void GmMapMarkerCopyImage(uint32_t* page, uint32_t slot, const uint32_t* image, uint32_t width,
                          uint32_t height);
