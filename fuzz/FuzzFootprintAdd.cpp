// Footprints from any foot contact: positions, facings and scales (up to the character model's
// limit of 20, or raw float bits: NaN, infinities, huge values), any surface type and plane, over
// a terrain height field from the input; draws between prints move cells in the age list. No
// assertion fires; after every print each cell's ring holds its prints and free vertices exactly,
// at most 512 vertices, whole triangles, and indexes below its vertex count.
//
// Input: 64 bytes of heights (an 8 x 8 grid of signed steps of 8 units, 96 units apart, repeated
// over the map), then 16-byte steps {kind, foot, surface, plane, x, y, facing or z, scale}: kind
// bit 0 reads x, y, facing x and scale as raw float bits, otherwise x and y are 16-bit offsets
// into the map, the facing an angle in 1/65536 turns and the scale 0..20 in 1/3276.75 steps; kind
// bit 1 draws around the print afterwards; kind bit 2 marks the visited-spot grid there.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AvFootprint.h"
#include "Testing/FakeMapLayers.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzFootprintAddLocal {

namespace {

int8_t s_fpFuzzHeights[64];

float FpFuzzAltitude(float x, float y) {
    const float gx = x / 96.0f, gy = y / 96.0f;
    // The grid repeats, so only where the tile index holds in an int32 has a height of its own.
    if (!(std::fabs(gx) < 1e9f && std::fabs(gy) < 1e9f))
        return 0;
    const int32_t ix = int32_t(std::floor(gx)), iy = int32_t(std::floor(gy));
    auto at = [](int32_t i, int32_t j) { return 8.0f * float(s_fpFuzzHeights[(j & 7) * 8 + (i & 7)]); };
    const float fx = gx - float(ix), fy = gy - float(iy);
    // Bilinear inside each tile is not planar; the prints' own contract is only their cut.
    return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) +
           at(ix, iy + 1) * (1 - fx) * fy + at(ix + 1, iy + 1) * fx * fy;
}

float FpFuzzFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void FpFuzzCheckCells() {
    const uint32_t cells = AvFootprintCellCount();
    FuzzCheck(cells <= AV_FOOTPRINT_CELLS_MAX);
    AvFootprintCellInfo info;
    for (uint32_t i = 0; i < cells; ++i) {
        FuzzCheck(AvFootprintGetCell(i, &info));
        FuzzCheck(info.vertexCount <= AV_FOOTPRINT_CELL_VERTICES);
        uint32_t held = info.freeCount;
        for (uint32_t v : info.printVertices)
            held += v;
        FuzzCheck(held == info.vertexCount);
        FuzzCheck(info.indices.Count() % 3 == 0);
        for (uint16_t index : info.indices)
            FuzzCheck(index < info.vertexCount);
        FuzzCheck(!info.vertexCount || info.ringPosition < info.vertexCount);
    }
    FuzzCheck(!AvFootprintGetCell(cells, &info));
}

struct FpFuzzWorld {
    FpFuzzWorld() {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(0x01D0000000000000ull, 1000);
        layers.altitudeAt = FpFuzzAltitude;
        FuzzCheck(MapLoad(u"(null)", 0, nullptr, nullptr));
        AvFootprintInit();
    }
    ~FpFuzzWorld() {
        AvFootprintShutdown();
        if (MapIsCreated())
            MapClose();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
    Testing::FakeMapLayers layers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 64)
        return 0;
    std::memcpy(s_fpFuzzHeights, data, 64);
    data += 64;
    size -= 64;
    FpFuzzWorld world;
    Rect rect;
    MapGetRect(&rect);
    for (; size >= 16 && size <= 16 * 2048; data += 16, size -= 16) {
        const uint8_t kind = data[0];
        const uint32_t foot = data[1] & 3;
        world.layers.tileType = data[2];
        const uint32_t plane = data[3] & 1 ? data[3] : 0;
        float x, y, fx, fy, scale;
        if (kind & 1) {
            x = FpFuzzFloat(data + 4);
            y = FpFuzzFloat(data + 8);
            fx = FpFuzzFloat(data + 12);
            fy = 1.0f;
            scale = std::fabs(fx) <= 20.0f ? std::fabs(fx) : 1.0f;
        } else {
            uint16_t ox, oy, angle, sc;
            std::memcpy(&ox, data + 4, 2);
            std::memcpy(&oy, data + 6, 2);
            std::memcpy(&angle, data + 8, 2);
            std::memcpy(&sc, data + 10, 2);
            x = rect.x0 + float(ox) / 65535.0f * (rect.x1 - rect.x0);
            y = rect.y0 + float(oy) / 65535.0f * (rect.y1 - rect.y0);
            const float turn = float(angle) / 65536.0f * 6.2831853f;
            fx = std::cos(turn);
            fy = std::sin(turn);
            scale = float(sc) / 3276.75f;
        }
        const float z = std::isfinite(x) && std::isfinite(y) ? FpFuzzAltitude(x, y) : 0.0f;
        AvFootprintAdd(PathPoint{x, y, plane, nullptr}, Vec3{x, y, z}, Vec2{fx, fy}, scale, foot);
        FpFuzzCheckCells();
        if (kind & 2) {
            AvSetCamera(Vec3{x, y, z - 500}, Vec3{x, y, z});
            TArray<HGrModel> list;
            AvFootprintCollect(&list);
            FuzzCheck(list.Count() <= 9);
        }
        if (kind & 4)
            AvTrailGridMark(Vec2{x, y});
    }
    return 0;
}

}  // namespace FuzzFootprintAddLocal
