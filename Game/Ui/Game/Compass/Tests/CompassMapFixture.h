// The minimap tests' map: 200 x 180 cells whose world-map rectangle starts at (400, 400) in world 6,
// an explorable map, given to the compass through the world map's state while the scope lives.
#pragma once

#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapData.h"

namespace CompassTesting {

constexpr uint32_t MAP_WORLD = 6;
constexpr float MAP_CELLS_X = 200, MAP_CELLS_Y = 180;

class MapScope {
public:
    // origin: the map's lower-left corner in world units.
    // picture: the archive file of the map's own picture, 0 for none.
    explicit MapScope(const Vec2& origin, uint32_t picture = 0) {
        s_origin = origin;
        s_picture = picture;
        m_state = GmMapGetState();
        m_state.mission = Row;
        m_state.mapKind = [] { return 1u; };
        m_state.mapWorld = [] { return MAP_WORLD; };
        m_state.mapRect = Bounds;
        GmMapSetState(&m_state);
    }
    ~MapScope() { GmMapSetState(nullptr); }
    MapScope(const MapScope&) = delete;
    MapScope& operator=(const MapScope&) = delete;

private:
    static const ConstMission* Row(uint32_t) {
        static ConstMission row = [] {
            ConstMission m{};
            m.rect2[0] = 400;
            m.rect2[1] = 400;
            m.rect2[2] = 600;
            m.rect2[3] = 580;
            return m;
        }();
        row.fileId = s_picture;
        return &row;
    }
    static Rect* Bounds(Rect* out) {
        *out = {s_origin.x, s_origin.y, s_origin.x + MAP_CELLS_X * 96, s_origin.y + MAP_CELLS_Y * 96};
        return out;
    }
    static inline Vec2 s_origin = {0, 0};
    static inline uint32_t s_picture = 0;
    GmMapState m_state{};
};

}  // namespace CompassTesting
