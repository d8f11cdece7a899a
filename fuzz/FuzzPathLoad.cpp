// Feeds arbitrary bytes to the path map's loader and runs a fixed set of queries over what loads:
// location, planning, directed movement in both modes, the obstacle sweep, the tile map and the
// prop table. Nothing may assert, hang or read outside the map.
#include "Engine/Map/Path/Path.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzPathLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return 0;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathMap* path = PathLoad(guid, uint32_t(size), bytes.get(), nullptr);
    if (!path)
        return 0;
    const Rect rect{-3072.0f, -3072.0f, 3072.0f, 3072.0f};
    PathSetMapRect(path, rect);
    const uint32_t planes = PathPlaneCount(path);
    PathPoint out[16];
    uint32_t count;
    const Vec2 dirs[] = {{1, 0}, {0, 1}, {-0.6f, 0.8f}, {0.7071f, -0.7071f}};
    for (uint32_t plane = 0; plane < planes + 1 && plane < 4; ++plane) {
        for (float y = -300.0f; y <= 1200.0f; y += 250.0f) {
            for (float x = -300.0f; x <= 1200.0f; x += 250.0f) {
                const PathPoint p{x, y, plane, nullptr};
                PathContainsPoint(path, p);
                PathIsValidPoint(path, p);
                PathFind(path, p, PathPoint{1000.0f - x, 900.0f - y, 0, nullptr}, 5000.0f, 16, &count, out);
                for (const Vec2& dir : dirs) {
                    PathDir(path, p, dir, 800.0f, PATH_DIR_STOP, 16, &count, out);
                    PathDir(path, p, dir, 800.0f, PATH_DIR_SLIDE, 16, &count, out);
                }
            }
        }
        if (plane < planes)
            PathSetPlaneEnabled(path, plane, plane & 1);
        int32_t prop, layer;
        PathGetProp(path, plane, &prop, &layer);
        PathGetPlaneOfProp(path, plane, 0);
    }
    Vec2 centre;
    float radius;
    PathFindObstacle(path, rect, {-2000.0f, -1500.0f}, {3000.0f, 2500.0f}, 50.0f, rect, &centre, &radius);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathGetTileMap(path, Rect{-1536.0f, -1536.0f, 1536.0f, 1536.0f}, dims, &tiles);
    PathChecksumOk(path);
    PathFree(path);
    return 0;
}

}  // namespace FuzzPathLoadLocal
