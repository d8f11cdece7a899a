// Where a floating window of the game view opens when the player has not placed it. Windows the
// keys open one after another would each take their own place and lie over each other's words; a
// window goes instead where it covers nothing a person reads, as near its own place as the screen
// allows, and only where the screen has no such room does it stand in front of the others.
#include "Game/Ui/Game/GmViewDialogPlace.h"

#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <vector>

namespace {

// The heads-up display's parts a window keeps clear of: the skill bar, the health and energy bars,
// the chat and the compass (whose map and command ring a person watches and clicks).
constexpr uint32_t HUD_PARTS[] = {113, 121, 120, 13, 14};
constexpr float GAP = 2;

bool Overlaps(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool HasArea(const Rect& r) {
    return r.x1 > r.x0 && r.y1 > r.y0;
}

// The parts of the view a new window should not cover: the other windows shown and the watched
// parts of the heads-up display, in screen units.
std::vector<Rect> Obstacles(HFrame view, HFrame self) {
    std::vector<Rect> found;
    for (HFrame child = FrameGetRelative(view, 1, 0); child; child = FrameGetRelative(view, 5, child)) {
        if (child == self || !FrameIsShown(child))
            continue;
        bool hud = false;
        for (uint32_t code : HUD_PARTS)
            hud = hud || FrameGetChildCode(child) == code;
        if (!hud && !FrameHasClass(child, UiCtlDlgProc))
            continue;
        const Rect rect = FrameGetFrameRect(child);
        if (HasArea(rect))
            found.push_back(rect);
    }
    return found;
}

void OnFirstMove(HFrame frame, const FrameMoveMsg& move) {
    const HFrame view = FrameGetParent(frame);
    if (!view)
        return;
    const Rect own = FrameGetFrameRect(frame);
    const Rect screen = FrameGetFrameRect(view);
    const std::vector<Rect> obstacles = Obstacles(view, frame);
    Vec2 place;
    if (!GmViewFindFreePlace({own.x1 - own.x0, own.y1 - own.y0}, {own.x0, own.y0}, screen, obstacles.data(),
                             uint32_t(obstacles.size()), GAP, &place))
        return;
    if (place.x == own.x0 && place.y == own.y0)
        return;
    // The position is the parent's client coordinates: the move told where the window stands in them.
    FrameSetPos(frame, {move.x + place.x - own.x0, move.y + place.y - own.y0});
}

}  // namespace

bool GmViewFindFreePlace(const Vec2& size, const Vec2& preferred, const Rect& screen, const Rect* obstacles,
                         uint32_t count, float gap, Vec2* place) {
    *place = preferred;
    std::vector<float> xs = {preferred.x, screen.x0, screen.x1 - size.x};
    std::vector<float> ys = {preferred.y, screen.y0, screen.y1 - size.y};
    for (uint32_t i = 0; i < count; ++i) {
        xs.push_back(obstacles[i].x1 + gap);
        xs.push_back(obstacles[i].x0 - gap - size.x);
        ys.push_back(obstacles[i].y1 + gap);
        ys.push_back(obstacles[i].y0 - gap - size.y);
    }
    bool found = false;
    float best = 0;
    for (float x : xs) {
        if (x < screen.x0 || x + size.x > screen.x1)
            continue;
        for (float y : ys) {
            if (y < screen.y0 || y + size.y > screen.y1)
                continue;
            const Rect rect = {x, y, x + size.x, y + size.y};
            bool free = true;
            for (uint32_t i = 0; i < count && free; ++i)
                free = !Overlaps(rect, obstacles[i]);
            if (!free)
                continue;
            const float dx = x - preferred.x, dy = y - preferred.y;
            const float distance = dx * dx + dy * dy;
            if (!found || distance < best) {
                found = true;
                best = distance;
                *place = {x, y};
            }
        }
    }
    return found;
}

uint32_t GmViewDialogPlaceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_MOVE && data && !*hdr.param) {
        const auto& move = *static_cast<const FrameMoveMsg*>(data);
        if (move.width > 0 && move.height > 0) {
            // Placed once: a later move is the player's or the window's own.
            *hdr.param = reinterpret_cast<void*>(uintptr_t(1));
            OnFirstMove(hdr.frameId, move);
        }
    }
    return FrameDefProc(hdr, data, out);
}
