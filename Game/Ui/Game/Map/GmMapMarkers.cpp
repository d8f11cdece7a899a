/*
 * Gives each map marker a fixed slot, then turns the slots into textured quads, sixteen to a page.
 * AddOrUpdate settles slot and visibility and marks the affected page stale; Update later rebuilds
 * stale pages only, so callers run it after changes or a zoom change. Marker data is read afresh
 * through one shared source pointer, while the layout itself keeps just id, slot and visibility.
 * Pick and Highlight work from those live positions, not from the built quads.
 */
#include "Game/Ui/Game/Map/GmMapMarkers.h"

#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Map/GmMapData.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PICK_RADIUS = 13.0f;  // screen pixels
constexpr float HALF_SIZE = 16.0f;    // half a marker, screen pixels
constexpr uint32_t ALWAYS_VISIBLE = 1;

const GmMapMarkerSource s_liveMarkers = {CharCliMarkerGet, CharCliMarkerEnum};
const GmMapMarkerSource* s_markerSource = &s_liveMarkers;

Vec2 MarkerPixel(const CharMarkerInfo& m, const GmMapMarkerLayout::View& view) {
    Vec2 p;
    GmMapPointToWorld(&p, view.mapRect, {m.x, m.y});
    return p;
}

}  // namespace

// Keeps the pointer, not a copy, so the source must outlive its use here.
void GmMapMarkerSetSource(const GmMapMarkerSource* source) {
    s_markerSource = source ? source : &s_liveMarkers;
}

const GmMapMarkerSource& GmMapMarkerGetSource() {
    return *s_markerSource;
}

// Four slots to a row, and bits above the low four are masked off: slot 6 gives (64, 32), and so
// does slot 22 on the next page.
void GmMapMarkerLayout::SlotOrigin(uint32_t slot, uint32_t* x, uint32_t* y) {
    *x = (slot & 3) * MARKER_IMAGE_SIZE;
    *y = ((slot >> 2) & 3) * MARKER_IMAGE_SIZE;
}

uint32_t GmMapMarkerLayout::SlotOf(uint32_t id) const {
    return id < m_entries.size() && m_entries[id].markerId ? m_entries[id].slot : ~0u;
}

bool GmMapMarkerLayout::IsVisible(uint32_t id) const {
    return id < m_entries.size() && m_entries[id].markerId && m_entries[id].visible;
}

int32_t GmMapMarkerLayout::AddOrUpdate(uint32_t n, const View& view) {
    if (!n || n >= CHAR_MAX_MARKER_ID)
        return -1;
    // The table is indexed by marker id, so it may hold gaps; a zero markerId marks an entry that
    // never got a slot.
    if (m_entries.size() < size_t(n) + 1)
        m_entries.resize(size_t(n) + 1);
    Entry& e = m_entries[n];
    CharMarkerInfo info{};
    if (!s_markerSource->get(n, &info)) {
        // A vanished marker keeps its entry and slot, and only turns invisible.
        if (e.markerId) {
            e.visible = false;
            m_pages[e.slot / MARKER_PAGE_IMAGE_COUNT].geosetValid = false;
        }
        return -1;
    }
    const Vec2 p = MarkerPixel(info, view);
    const bool visible =
        (info.value2 & ALWAYS_VISIBLE) || view.usesMissionImage || GmMapIsBlockExplored(view.explored, p);
    if (e.markerId) {
        if (e.visible != visible) {
            e.visible = visible;
            m_pages[e.slot / MARKER_PAGE_IMAGE_COUNT].geosetValid = false;
        }
        return int32_t(e.slot);
    }
    // Slots are dense, so slots 0, 16 and 32 each open a page. This keeps slot / 16 a valid index
    // into m_pages.
    if (m_nextSlot % MARKER_PAGE_IMAGE_COUNT == 0) {
        m_pages.emplace_back();
        m_modelDirty = true;
    }
    e = {n, m_nextSlot++, visible};
    m_pages[e.slot / MARKER_PAGE_IMAGE_COUNT].geosetValid = false;
    return int32_t(e.slot);
}

void GmMapMarkerLayout::AddAll(const View& view) {
    uint32_t index = 0;
    CharMarkerInfo info{};
    while (s_markerSource->enumerate(&index, &info))
        AddOrUpdate(info.markerId, view);
}

void GmMapMarkerLayout::OnZoomChanged() {
    for (GmMapMarkerPage& page : m_pages)
        page.geosetValid = false;
}

bool GmMapMarkerLayout::Update(float zoom, const View& view) {
    bool any = false;
    for (const GmMapMarkerPage& page : m_pages)
        any |= !page.geosetValid;
    if (any) {
        // Vertices are in world-map pixels, so dividing by zoom holds the screen size constant: at
        // zoom 2 the half size is 8.
        const float h = HALF_SIZE / zoom;
        std::vector<std::vector<GmMapMarkerVertex>> lists(m_pages.size());
        for (const Entry& e : m_entries) {
            if (!e.markerId)
                continue;
            CharMarkerInfo info{};
            const Vec2 p = s_markerSource->get(e.markerId, &info) ? MarkerPixel(info, view) : Vec2{0, 0};
            // Map y grows downward and quad y upward, hence the sign change.
            const float x = p.x, y = -p.y;
            // Hidden markers still get a quad, with zero alpha.
            const uint32_t color = e.visible ? 0xFFFFFFFF : 0x00FFFFFF;
            uint32_t ox, oy;
            SlotOrigin(e.slot, &ox, &oy);
            const float left = float(ox) / MARKER_PAGE_SIZE, top = float(oy) / MARKER_PAGE_SIZE;
            // One image spans 32 / 128 = 0.25 of the page texture.
            const float right = left + 0.25f, bottom = top + 0.25f;
            auto& v = lists[e.slot / MARKER_PAGE_IMAGE_COUNT];
            v.push_back({x - h, y + h, 0, color, left, top});
            v.push_back({x + h, y + h, 0, color, right, top});
            v.push_back({x - h, y - h, 0, color, left, bottom});
            v.push_back({x + h, y - h, 0, color, right, bottom});
        }
        for (size_t i = m_pages.size(); i-- > 0;) {
            GmMapMarkerPage& page = m_pages[i];
            // Lists are filled for valid pages too, but dropped here.
            if (page.geosetValid || lists[i].empty())
                continue;
            page.vertices = std::move(lists[i]);
            page.indices.clear();
            // Indices are relative to the page; sixteen quads make at most 64 vertices, so 16 bits
            // suffice.
            for (uint16_t k = 0; k < page.vertices.size(); k += 4)
                page.indices.insert(page.indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2),
                                                         uint16_t(k + 1), uint16_t(k + 3)});
            page.geosetValid = true;
        }
    }
    const bool dirty = m_modelDirty;
    // Cleared on reading, so an added page is reported by one Update only.
    m_modelDirty = false;
    return dirty;
}

uint32_t GmMapMarkerLayout::Pick(const Vec2& pixel, float zoom, const View& view) const {
    // Squared distances avoid a root: at zoom 2 the radius is 6.5 map pixels and the limit 42.25.
    const float limit = (PICK_RADIUS / zoom) * (PICK_RADIUS / zoom);
    uint32_t best = 0;
    float bestD2 = limit;
    for (const Entry& e : m_entries) {
        if (!e.markerId || !e.visible)
            continue;
        CharMarkerInfo info{};
        if (!s_markerSource->get(e.markerId, &info))
            continue;
        const Vec2 p = MarkerPixel(info, view);
        const float dx = p.x - pixel.x, dy = p.y - pixel.y;
        const float d2 = dx * dx + dy * dy;
        // The strict comparison excludes the radius itself and gives ties to the lower id, as
        // entries run in id order.
        if (d2 < bestD2) {
            bestD2 = d2;
            best = e.markerId;
        }
    }
    return best;
}

bool GmMapMarkerLayout::Highlight(uint32_t id, float zoom, const View& view, Vec2* position,
                                  float* scale) const {
    CharMarkerInfo info{};
    // The server may name any marker to follow, or remove the one followed: no highlight then.
    if (!id || !s_markerSource->get(id, &info))
        return false;
    const Vec2 p = MarkerPixel(info, view);
    *position = {p.x, -p.y};
    *scale = float(MARKER_IMAGE_SIZE) / zoom;
    return true;
}

void GmMapMarkerCopyImage(uint32_t* page, uint32_t slot, const uint32_t* image, uint32_t width,
                          uint32_t height) {
    uint32_t ox, oy;
    // The modulo accepts a layout-wide slot; the caller must pass the page that slot belongs to.
    GmMapMarkerLayout::SlotOrigin(slot % MARKER_PAGE_IMAGE_COUNT, &ox, &oy);
    const uint32_t w = std::min(width, MARKER_IMAGE_SIZE), h = std::min(height, MARKER_IMAGE_SIZE);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(image + size_t(y) * width, w, page + size_t(oy + y) * MARKER_PAGE_SIZE + ox);
}
