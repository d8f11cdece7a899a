/*
 * Works out which blocks of ground around the camera can be seen, by casting rays over a height
 * grid, and hands the result out as bit lists at several resolutions. MapVisUpdate drives it: it
 * places a window of whole chunks round the camera, refills the grid from cached chunk heights
 * when the window moves, sweeps the grid when the camera or the water calls for it, then masks and
 * halves the marks into the lists. Height runs against z, so a smaller z is higher up. The state
 * sits in one VisState, made on first use.
 */
#include "Engine/Map/MapVis.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapInt.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t GRID_COLS = 416;
// The window is 25 chunks wide, 12 on each side of the camera's, so 26 slots a side keep any two
// chunks of one window from sharing a slot.
constexpr uint32_t CACHE_SIDE = 26;
constexpr uint32_t BLOCKS_PER_CHUNK = 16;
constexpr int32_t CAMERA_CHUNK = 12;
constexpr float INF = std::numeric_limits<float>::infinity();
// Finite, unlike the -INF of the window's border, so that CastRay can tell a ray that ended at
// land outside the map from one that ran out of window.
constexpr float OUTSIDE = -3.4028235e38f;

// The z range of a block of 2 by 2 cells; top is the smaller value.
struct VisBlock {
    float top, bottom;
};

struct CacheSlot {
    VisBlock blocks[BLOCKS_PER_CHUNK][BLOCKS_PER_CHUNK];
    float top;
    bool valid;
    uint32_t cx, cy;
};

struct Spans {
    int32_t v[MAP_VIS_CY][2];
};

struct VisState {
    bool init = false;
    bool haveWindow = false;
    // The window's corner in map cells. It goes negative near the map's low edges, while ix0 to
    // iy1 hold the part of the window that lies on the map.
    int32_t windowX = 0, windowY = 0;
    float originX = 0, originY = 0;
    uint32_t ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    uint32_t cameraX = 0, cameraY = 0;
    bool haveCamera = false;
    // INF in cacheTop forces a grid rebuild at the next update, and INF in eyeZ forces a sweep.
    float cacheTop = INF, eyeZ = INF, skyZ = INF, waterZ = 0;
    float allowance = 240.0f;
    uint32_t useVisData = 1;
    bool loggedRect = false;
    VisBlock grid[MAP_VIS_CY][GRID_COLS];
    CacheSlot cache[CACHE_SIDE * CACHE_SIDE];
    uint32_t marks[MAP_VIS_KINDS][MAP_VIS_CY][MAP_VIS_CX_DWORDS];
    Spans spans;
    TArray<uint32_t> level[MAP_VIS_KINDS][MAP_VIS_LEVELS];
    uint16_t reduce[65536];
};

VisState* s_vis = nullptr;

VisState& Vis() {
    if (!s_vis)
        MapVisInit();
    return *s_vis;
}

uint32_t LevelWords(uint32_t level) {
    // Rows are padded to whole words: 400 blocks take 13 words and 200 take 7.
    return (MAP_VIS_CY >> level) * (((MAP_VIS_CX >> level) + 31) / 32);
}

}  // namespace

bool IMapVisSource::VisHeights(uint32_t, uint32_t, MapVisHeight*) {
    return false;
}
void IMapVisSource::GridSpans(int32_t, int32_t spans[MAP_VIS_CY][2]) {
    // Spans this wide make BuildLevels mask out nothing.
    for (uint32_t i = 0; i < MAP_VIS_CY; ++i) {
        spans[i][0] = std::numeric_limits<int32_t>::min() / 2;
        spans[i][1] = std::numeric_limits<int32_t>::max() / 2;
    }
}

void MapVisInit() {
    if (s_vis)
        return;
    // The state is large and lives for the program, as the module's statics would.
    s_vis = new VisState;
    VisState& v = *s_vis;
    for (uint32_t kind = 0; kind < MAP_VIS_KINDS; ++kind)
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level)
            v.level[kind][level].SetCount(LevelWords(level));
    // A result bit is set when either bit of its pair is, which halves a row without losing a
    // mark: 0x0009 has bits 0 and 3 set, in pairs 0 and 1, and gives 0x03.
    for (uint32_t j = 0; j < 65536; ++j) {
        uint16_t r = 0;
        for (uint32_t k = 0; k < 8; ++k)
            if (j & (3u << (2 * k)))
                r |= uint16_t(1u << k);
        v.reduce[j] = r;
    }
    v.init = true;
    // MapVisReset goes through Vis(), so s_vis must be set before this call, or the two would call
    // each other without end.
    MapVisReset();
}

// The lists keep their last content until the next MapVisUpdate, which then has to rebuild and
// sweep. The allowance goes back to 240, so a caller's own value must be set after the reset.
void MapVisReset() {
    VisState& v = Vis();
    for (CacheSlot& slot : v.cache)
        slot.valid = false;
    v.cacheTop = INF;
    v.eyeZ = INF;
    v.allowance = 240.0f;
    v.haveWindow = false;
    v.haveCamera = false;
}

void MapVisToggleVisData() {
    Vis().useVisData ^= 1u;
    // Cached tops were made with the old setting, so they have to be dropped.
    MapVisReset();
}

// Only chunks cached from now on get the new value; tops already in the cache keep the one they
// were made with.
void MapVisSetAllowance(float allowance) {
    Vis().allowance = allowance;
}

void MapVisSetAllVisible() {
    VisState& v = Vis();
    for (auto& kind : v.level)
        for (TArray<uint32_t>& level : kind)
            for (uint32_t& word : level)
                word = 0xffffffffu;
}

// The pointers reach into the live lists. Their size is fixed at init, and the next update
// rewrites their content in place.
const uint32_t* MapVisGetList(uint32_t kind, uint32_t level, const uint32_t** end) {
    TArray<uint32_t>& list = Vis().level[kind][level];
    if (end)
        *end = list.Ptr() + list.Count();
    return list.Ptr();
}

const uint16_t* MapVisReduceTable() {
    return Vis().reduce;
}

void MapVisGetBlock(uint32_t x, uint32_t y, float* top, float* bottom) {
    *top = Vis().grid[y][x].top;
    *bottom = Vis().grid[y][x].bottom;
}

// The window is given in map cells, but the camera in blocks of the window, two cells each.
void MapVisGetWindow(int32_t* windowX, int32_t* windowY, uint32_t* cameraX, uint32_t* cameraY) {
    *windowX = Vis().windowX;
    *windowY = Vis().windowY;
    *cameraX = Vis().cameraX;
    *cameraY = Vis().cameraY;
}

void MapVisGetDebugInfo(MapVisDebugInfo* out) {
    const VisState& v = Vis();
    out->originX = v.originX;
    out->originY = v.originY;
    // With windowX at -352 the map starts at window block (0 + 352) / 2 = 176. The last two
    // entries are exclusive ends.
    out->blocks[0] = (int32_t(v.ix0) - v.windowX) / 2;
    out->blocks[1] = (int32_t(v.iy0) - v.windowY) / 2;
    out->blocks[2] = (int32_t(v.ix1) - v.windowX) / 2;
    out->blocks[3] = (int32_t(v.iy1) - v.windowY) / 2;
    out->waterZ = v.waterZ;
    out->allowance = v.allowance;
}

// Reads the marks of the last sweep, before the grid spans cut them and regardless of
// MapVisSetAllVisible.
bool MapVisIsMarked(uint32_t kind, uint32_t x, uint32_t y) {
    return (Vis().marks[kind][y][x / 32] >> (x % 32)) & 1u;
}

namespace {

void FillSlot(VisState& v, IMapVisSource* source, CacheSlot* slot, uint32_t cx, uint32_t cy) {
    slot->valid = true;
    slot->cx = cx;
    slot->cy = cy;
    slot->top = INF;
    static float z[33 * 33];
    if (!source->ChunkHeights(cx, cy, z))
        for (float& h : z)
            h = 0.0f;
    for (uint32_t by = 0; by < BLOCKS_PER_CHUNK; ++by)
        for (uint32_t bx = 0; bx < BLOCKS_PER_CHUNK; ++bx) {
            float top = INF, bottom = -INF;
            for (uint32_t j = 0; j < 3; ++j)
                for (uint32_t i = 0; i < 3; ++i) {
                    // Neighbouring blocks share their edge samples: block 0 reads columns 0 to 2
                    // of the 33, and block 15 reads 30 to 32.
                    float h = z[(2 * by + j) * 33 + 2 * bx + i];
                    h = h > 0.0f ? 0.0f : h;
                    top = h < top ? h : top;
                    bottom = h > bottom ? h : bottom;
                }
            // Only the top is lifted. The bottom stays on the ground, since it is what blocks the
            // view in CastRay.
            top -= v.allowance;
            slot->blocks[by][bx] = {top, bottom};
            slot->top = top < slot->top ? top : slot->top;
        }
    if (v.useVisData) {
        static MapVisHeight heights[256];
        for (MapVisHeight& h : heights)
            h = {INF, 0};
        if (source->VisHeights(cx, cy, heights))
            for (uint32_t i = 0; i < 256; ++i) {
                float& top = slot->blocks[i / 16][i % 16].top;
                // Vis data can raise a top but not lower it, and entries left at INF change
                // nothing.
                top = heights[i].height < top ? heights[i].height : top;
            }
    }
}

void RebuildGrid(VisState& v, IMapVisSource* source) {
    for (uint32_t cy = v.iy0 / 32; cy < v.iy1 / 32; ++cy)
        for (uint32_t cx = v.ix0 / 32; cx < v.ix1 / 32; ++cx) {
            CacheSlot* slot = &v.cache[cx % CACHE_SIDE + CACHE_SIDE * (cy % CACHE_SIDE)];
            // A chunk still in the window after a move finds its slot again, so only chunks new to
            // the cache are read from the source.
            if (!slot->valid || slot->cx != cx || slot->cy != cy)
                FillSlot(v, source, slot, cx, cy);
            // The difference is taken signed because the window's corner can be negative.
            const uint32_t row = uint32_t(int32_t(cy * 32) - v.windowY) / 2;
            const uint32_t col = uint32_t(int32_t(cx * 32) - v.windowX) / 2;
            for (uint32_t by = 0; by < BLOCKS_PER_CHUNK; ++by)
                memcpy(&v.grid[row + by][col], slot->blocks[by], sizeof slot->blocks[by]);
            v.cacheTop = slot->top < v.cacheTop ? slot->top : v.cacheTop;
        }
    // Block ranges of the intersection in the window.
    const int32_t bx0 = (int32_t(v.ix0) - v.windowX) / 2, bx1 = (int32_t(v.ix1) - v.windowX) / 2;
    const int32_t by0 = (int32_t(v.iy0) - v.windowY) / 2, by1 = (int32_t(v.iy1) - v.windowY) / 2;
    for (int32_t y = 0; y < int32_t(MAP_VIS_CY); ++y)
        for (int32_t x = 0; x < int32_t(MAP_VIS_CX); ++x) {
            VisBlock& b = v.grid[y][x];
            // A border of -INF lies above any sight line, so it ends a ray before it can leave the
            // grid.
            if (y == 0 || x == 0 || y == int32_t(MAP_VIS_CY) - 1 || x == int32_t(MAP_VIS_CX) - 1)
                b = {-INF, -INF};
            else if (x < bx0 || x >= bx1 || y < by0 || y >= by1)
                b = {OUTSIDE, OUTSIDE};
        }
}

struct Corner {
    int32_t x, y;
};

void Mark(VisState& v, uint32_t kind, uint32_t x, uint32_t y) {
    v.marks[kind][y][x / 32] |= 1u << (x % 32);
}

// Casts one ray from corner s toward corner e with the eye at z eye; returns the step count at
// which it first met a hidden block (+inf when none).
float CastRay(VisState& v, Corner s, Corner e, float eye) {
    const int32_t dirX = (e.x > s.x) - (e.x < s.x), dirY = (e.y > s.y) - (e.y < s.y);
    const int32_t dx = e.x > s.x ? e.x - s.x : s.x - e.x;
    const int32_t dy = e.y > s.y ? e.y - s.y : s.y - e.y;
    const bool xMajor = dx >= dy;
    const int32_t X = xMajor ? 1 : 0, Y = 1 - X;
    int32_t gx, gy, hx, hy;
    // The ray runs along block corners, and these offsets turn a corner into the block just
    // crossed: g after a major step, h after a minor one. Going from corner (200, 200) toward +x,
    // the first step reaches x = 201 and g = (-1, 0) gives block (200, 200).
    if (dirX > 0 && dirY >= 0) {
        gx = -X, gy = -Y, hx = -1, hy = 0;
    } else if (dirY > 0 && dirX <= 0) {
        gx = -Y, gy = -Y, hx = -1, hy = -1;
    } else if (dirX < 0 && dirY <= 0) {
        gx = -Y, gy = -X, hx = 0, hy = -1;
    } else {
        ASSERT(dirY < 0);
        ASSERT(dirX >= 0);
        gx = -X, gy = -X, hx = 0, hy = 0;
    }
    const int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int32_t x = s.x, y = s.y, err = 0;
    // z is the height of the sight line over the ground passed so far; what lies above it can be
    // seen. With the slope at INF the first step sends z to INF, so the first block sets the line
    // from its own ground.
    float z = eye, slope = INF, hidden = INF;
    uint32_t n = 0;
    bool water = false;
    uint32_t lastX = 0, lastY = 0;
    float slopeBeforeRaise = 0;
    // false when the ray ends at this block
    auto test = [&](int32_t bx, int32_t by) {
        // A negative coordinate wraps to a huge unsigned value and is clamped to the far border,
        // where the -INF block ends the ray just as the near one would.
        uint32_t ux = uint32_t(bx), uy = uint32_t(by);
        ux = ux > MAP_VIS_CX - 1 ? MAP_VIS_CX - 1 : ux;
        uy = uy > MAP_VIS_CY - 1 ? MAP_VIS_CY - 1 : uy;
        lastX = ux, lastY = uy;
        const VisBlock& b = v.grid[uy][ux];
        if (z <= b.top) {
            hidden = float(n) < hidden ? float(n) : hidden;
            return true;
        }
        // The line rises only when even the block's lowest ground is above it, so a lone peak does
        // not hide what shows beside it. The new slope runs from the eye: ground 30 above the eye
        // at step 10 gives -3 a step.
        if (z > b.bottom) {
            slopeBeforeRaise = slope;
            z = b.bottom;
            if (z <= v.skyZ)
                return false;
            ASSERT(n);
            slope = (z - eye) / float(n);
        }
        // Once the line has come down to the water, the rest of the ray marks kind 1 too, even if
        // later ground lifts the line again.
        if (z >= v.waterZ)
            water = true;
        Mark(v, 0, ux, uy);
        if (water)
            Mark(v, 1, ux, uy);
        return true;
    };
    for (;;) {
        if (xMajor)
            x += dirX;
        else
            y += dirY;
        z += slope;
        if (z <= v.skyZ)
            break;
        ++n;
        if (!test(x + gx, y + gy))
            break;
        err += minor;
        // Crossing into the next row or column touches a second block within the same major step,
        // so it is tested with the same n.
        if (err >= major) {
            err -= major;
            if (xMajor)
                y += dirY;
            else
                x += dirX;
            if (!test(x + hx, y + hy))
                break;
        }
    }
    // A ray stopped by the land outside the map while still falling toward it sees the map's edge.
    if (z == OUTSIDE && slopeBeforeRaise > 0.0f)
        Mark(v, 1, lastX, lastY);
    return hidden;
}

void Sweep(VisState& v) {
    memset(v.marks, 0, sizeof v.marks);
    // A ray may stop only when its line is above both cacheTop and the eye. A line above the tops
    // but still below the eye's height slopes down and can meet ground farther out.
    v.skyZ = v.eyeZ < v.cacheTop - 1.0f ? v.eyeZ : v.cacheTop - 1.0f;
    const int32_t cx = int32_t(v.cameraX), cy = int32_t(v.cameraY);
    const int32_t last = int32_t(MAP_VIS_CX) - 1;
    bool prevNear = false;
    auto visit = [&](int32_t j, int32_t i) {
        // Picks the corners by the side on which the target lies, so the two rays of a target
        // cross between the camera's block and it. For a camera at (200, 200) and target (399,
        // 200) they run (201, 200) to (399, 201) and (200, 201) to (400, 200).
        const int32_t sx = j > cx || (j == cx && i < cy) ? 1 : 0;
        const int32_t sy = i < cy || (i == cy && j < cx) ? 1 : 0;
        const float hidden = CastRay(v, Corner{cx + 1 - sy, cy + 1 - sx}, Corner{j + sy, i + sx}, v.eyeZ);
        // The second ray is cast only where ground hides something within 10 steps, here or at the
        // border block visited just before. This makes the order of visits matter: it must go
        // round the border without jumps.
        const bool nearNow = hidden < 10.0f;
        if (nearNow || prevNear)
            CastRay(v, Corner{cx + sy, cy + sx}, Corner{j - sy + 1, i - sx + 1}, v.eyeZ);
        prevNear = nearNow;
    };
    uint32_t visited = 0;
    for (int32_t i = cy; i <= last; ++i, ++visited)
        visit(last, i);
    for (int32_t j = last - 1; j >= 0; --j, ++visited)
        visit(j, last);
    for (int32_t i = last - 1; i >= 0; --i, ++visited)
        visit(0, i);
    for (int32_t j = 1; j <= last; ++j, ++visited)
        visit(j, 0);
    for (int32_t i = 1; i < cy; ++i, ++visited)
        visit(last, i);
    ASSERT(visited == 4 * MAP_VIS_CX - 4);
}

void BuildLevels(VisState& v, int32_t q) {
    for (uint32_t kind = 0; kind < MAP_VIS_KINDS; ++kind) {
        uint32_t* dest = v.level[kind][0].Ptr();
        for (uint32_t y = 0; y < MAP_VIS_CY; ++y, dest += MAP_VIS_CX_DWORDS) {
            // Rows count down from the window's y1 side while the spans count up, so the first row
            // takes the last span.
            const int32_t* span = v.spans.v[MAP_VIS_CY - 1 - y];
            // With q = -200 a span of -150 to 100 keeps columns 50 to 299. An end past the 400
            // blocks becomes 416, the full padded row, and an empty span clears the row.
            const int64_t first64 = int64_t(span[0]) - q;
            const int32_t first = first64 > 0 ? int32_t(first64 > 416 ? 416 : first64) : 0;
            const int64_t last64 = int64_t(span[1]) > int64_t(q) + 400 ? 416 : int64_t(span[1]) - q;
            const int32_t last = int32_t(last64 < 0 ? 0 : last64);
            for (uint32_t k = 0; k < MAP_VIS_CX_DWORDS; ++k) {
                uint32_t word = 0;
                if (first < last) {
                    word = v.marks[kind][y][k];
                    const int32_t lo = int32_t(32 * k), hi = lo + 32;
                    for (int32_t b = 0; b < 32; ++b)
                        if (lo + b < first || lo + b >= last)
                            word &= ~(1u << b);
                    (void)hi;
                }
                dest[k] = word;
            }
        }
        ASSERT(dest == v.level[kind][0].Ptr() + v.level[kind][0].Count());
        for (uint32_t level = 1; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t srcWords = ((MAP_VIS_CX >> (level - 1)) + 31) / 32;
            const uint32_t rows = MAP_VIS_CY >> level;
            const uint32_t* src = v.level[kind][level - 1].Ptr();
            // Each 32-bit source word shrinks to 16 bits, so the target is filled in halves, low
            // half first, which relies on little-endian words.
            uint16_t* target = reinterpret_cast<uint16_t*>(v.level[kind][level].Ptr());
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t* a = src + 2 * r * srcWords;
                const uint32_t* b = a + srcWords;
                for (uint32_t k = 0; k < srcWords; ++k)
                    *target++ = uint16_t(uint32_t(v.reduce[a[k] >> 16] | v.reduce[b[k] >> 16]) << 8 |
                                         v.reduce[a[k] & 0xffff] | v.reduce[b[k] & 0xffff]);
                // An odd word count leaves half a word open: 13 source words give 13 halves, and
                // this one completes the seventh word.
                if (srcWords & 1)
                    *target++ = 0;
            }
            ASSERT(target ==
                   reinterpret_cast<uint16_t*>(v.level[kind][level].Ptr() + v.level[kind][level].Count()));
        }
    }
}

}  // namespace

void MapVisUpdate(const Rect& mapRect, IMapVisSource* source, float x, float y, float z, float waterZ,
                  uint32_t* changed, uint32_t* anyVisible) {
    VisState& v = Vis();
    *changed = 0;
    x = x < mapRect.x0 ? mapRect.x0 : x > mapRect.x1 ? mapRect.x1 : x;
    y = y < mapRect.y0 ? mapRect.y0 : y > mapRect.y1 ? mapRect.y1 : y;
    const uint32_t mapCellsX = MathRoundToUnsigned((mapRect.x1 - mapRect.x0) / MAP_VIS_CELL);
    const uint32_t mapCellsY = MathRoundToUnsigned((mapRect.y1 - mapRect.y0) / MAP_VIS_CELL);
    if (mapCellsX % MAP_VIS_CHUNK_CELLS || mapCellsY % MAP_VIS_CHUNK_CELLS || !mapCellsX || !mapCellsY) {
        // A map that is not whole chunks cannot be swept; everything stays visible.
        if (!v.loggedRect) {
            LogMsg(LOG_ERROR, "MapVis: the map rectangle is not whole chunks; everything is visible");
            v.loggedRect = true;
        }
        MapVisSetAllVisible();
        *anyVisible = 1;
        return;
    }
    uint32_t cellX = MathFloorToUnsigned((x - mapRect.x0) / MAP_VIS_CELL);
    uint32_t cellY = MathFloorToUnsigned((mapRect.y1 - y) / MAP_VIS_CELL);
    // A camera right on the map's far edge would fall one cell past the end.
    cellX = cellX >= mapCellsX ? mapCellsX - 1 : cellX;
    cellY = cellY >= mapCellsY ? mapCellsY - 1 : cellY;
    // The window moves in whole chunks only. Cell 1000 is in chunk 31, so the window starts at
    // cell (31 - 12) * 32 = 608 and the camera is in block (1000 - 608) / 2 = 196.
    const int32_t windowX = (int32_t(cellX / 32) - CAMERA_CHUNK) * 32;
    const int32_t windowY = (int32_t(cellY / 32) - CAMERA_CHUNK) * 32;
    v.originX = mapRect.x0 + MAP_VIS_CELL * float(windowX);
    v.originY = mapRect.y1 - MAP_VIS_CELL * float(windowY);
    v.ix0 = uint32_t(windowX > 0 ? windowX : 0);
    v.iy0 = uint32_t(windowY > 0 ? windowY : 0);
    v.ix1 = uint32_t(int64_t(mapCellsX) < windowX + 800 ? int64_t(mapCellsX) : windowX + 800);
    v.iy1 = uint32_t(int64_t(mapCellsY) < windowY + 800 ? int64_t(mapCellsY) : windowY + 800);
    if (!v.haveWindow || windowX != v.windowX || windowY != v.windowY || v.cacheTop == INF) {
        v.haveWindow = true;
        v.windowX = windowX;
        v.windowY = windowY;
        *changed = 1;
        v.cacheTop = INF;
        RebuildGrid(v, source);
        // The old marks belong to the former grid, so this makes the test below sweep again even
        // if the camera's block is unchanged.
        v.eyeZ = INF;
    }
    auto clamp = [](int32_t c) { return uint32_t(c < 1 ? 1 : c > 398 ? 398 : c); };
    const uint32_t camX = clamp((int32_t(cellX) - windowX) / 2), camY = clamp((int32_t(cellY) - windowY) / 2);
    ASSERT(camX >= CAMERA_CHUNK * BLOCKS_PER_CHUNK && camX < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK);
    ASSERT(camY >= CAMERA_CHUNK * BLOCKS_PER_CHUNK && camY < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK);
    if (!v.haveCamera || camX != v.cameraX || camY != v.cameraY || z < v.eyeZ || waterZ != v.waterZ) {
        v.haveCamera = true;
        v.cameraX = camX;
        v.cameraY = camY;
        v.waterZ = waterZ;
        // The eye is set 50 above the camera, so small climbs need no new sweep: from z = -100 the
        // eye is at -150, and only a z below that sweeps again. A sinking camera keeps the marks
        // of the higher eye.
        v.eyeZ = z - 50.0f;
        *changed = 1;
        Sweep(v);
    }
    const int32_t u = MathRoundToInt(v.originY / 192.0f);
    const int32_t q = MathRoundToInt(v.originX / 192.0f);
    // The spans are asked for and applied on each call that gets this far, so the lists can differ
    // from the last ones while changed stays 0.
    source->GridSpans(u - int32_t(MAP_VIS_CY), v.spans.v);
    BuildLevels(v, q);
    *anyVisible = 0;
    // Only kind 1 counts here. A bit of level 4 stands for 16 by 16 blocks, so few words need
    // testing.
    for (uint32_t word : v.level[1][4])
        if (word)
            *anyVisible = 1;
}
