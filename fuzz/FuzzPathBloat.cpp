// Feeds arbitrary builder inputs to the path chunk's bloat over a 4 x 4-tile terrain and loads what
// it writes: 25 corner heights (a byte each, times 8), point records, obstacle placements, then the
// stripped chunk. Nothing may assert, hang or read outside its input; a bloat that succeeds must
// load.
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzPathBloatLocal {

namespace {

struct FuzzPathReader {
    const uint8_t* p;
    const uint8_t* end;
    bool Take(void* out, size_t n) {
        if (size_t(end - p) < n)
            return false;
        std::memcpy(out, p, n);
        p += n;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    FuzzPathReader in{data, data + size};
    PathBloatSources src;
    src.mapRect = Rect{-192.0f, -192.0f, 192.0f, 192.0f};
    src.gridWidth = src.gridHeight = 5;
    uint8_t heights[25];
    uint8_t header[3];
    if (!in.Take(heights, 25) || !in.Take(header, 3))
        return 0;
    for (uint8_t h : heights)
        src.heights.push_back(float(h) * 8.0f);
    src.mapType = header[0] & 3;
    src.mapFlags = header[0] >> 7;
    for (uint32_t i = 0; i < header[1] % 65; ++i) {
        PathBuildPoint point{};
        uint8_t small[4];
        if (!in.Take(&point.x, 4) || !in.Take(&point.y, 4) || !in.Take(small, 4))
            return 0;
        point.plane = small[0] % 4;
        point.flags = small[1];
        point.pairId = small[2];
        point.otherPlane = small[3] % 4;
        src.points.push_back(point);
    }
    for (uint32_t i = 0; i < header[2] % 17; ++i) {
        PathBuildObstacle o;
        if (!in.Take(&o.x, 4) || !in.Take(&o.y, 4) || !in.Take(&o.radius, 4))
            return 0;
        src.placements.push_back(o);
    }
    src.propPlanes = {0};
    TArray<uint8_t> out;
    const uint32_t rest = uint32_t(in.end - in.p);
    if (!PathBloat(src, rest, rest ? in.p : nullptr, nullptr, &out))
        return 0;
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathMap* path = PathLoad(guid, out.Count(), out.Ptr(), nullptr);
    FuzzCheck(path != nullptr);
    PathSetMapRect(path, src.mapRect);
    PathPoint points[8];
    uint32_t count;
    PathFind(path, PathPoint{-100, -100, 0, nullptr}, PathPoint{100, 100, 0, nullptr}, 1000.0f, 8, &count,
             points);
    PathDir(path, PathPoint{0, 0, 0, nullptr}, Vec2{0.6f, 0.8f}, 500.0f, PATH_DIR_SLIDE, 8, &count, points);
    PathFree(path);
    return 0;
}

}  // namespace FuzzPathBloatLocal
