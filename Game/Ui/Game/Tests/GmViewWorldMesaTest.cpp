// The game view's camera drawing a map on a GL ES device on llvmpipe: a red marker stands where the
// view's look-at and the frame's projection put it, to the right of the look-at for a point at +x,
// and the ground lies below the horizon (a wrong up vector or handedness turns the picture over or
// mirrors it).
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapHazyGround.h"
#include "Engine/Services/PostProc.h"
#include "Game/Ui/Game/GmView.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/MapWriter.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

#include <cmath>
#include <string>
#include <vector>

namespace gmviewworldmesatest {
namespace {

constexpr uint32_t WIDTH = 256;
constexpr uint32_t HEIGHT = 160;
constexpr FileId MAP_ID = 0x1234;
constexpr GrColor CLEAR = 0xFF203040u;
const Vec3 EYE = {1536, 300, -300};
const Vec3 TARGET = {1536, 1500, 0};
// A box of 40 units on the ground, 150 units to the right (+x) of the look-at.
const Vec3 MARKER = {1686, 1500, -20};
constexpr float HALF = 20;
constexpr float VIEW_ANGLE = 1.0f;

// What the world frame drew with: the map's models behind the marker, and where the view put the
// marker and the horizon (screen pixels, top row first).
struct World {
    bool loaded = false;
    bool failed = false;
    HGrModel marker = nullptr;
    TArray<HGrModel> models;
    float markerX = 0, markerY = 0;
    float horizonY = 0;
};
World* s_world;

// Flat white ground over 3072 units square under a hazy day.
std::string GroundMap() {
    char16_t member[3];
    MakeArchiveFilePath(MAP_ID, member);
    const Testing::Bytes bytes = MapTesting::HazyGroundMap(member);
    return std::string(bytes.begin(), bytes.end());
}

// Pixel coordinates (top row first) of a world point under the current view and projection.
void Project(const Vec3& point, float* x, float* y) {
    float ndc[2] = {};
    GrTransformProjectPoint(ndc, &point);
    *x = (ndc[0] + 1.0f) * 0.5f * float(WIDTH);
    *y = (1.0f - ndc[1]) * 0.5f * float(HEIGHT);
}

// The map loads and the marker is made inside the interface's context, where the map lives; each
// frame the view's camera is applied as the game view applies it, and the map's pass is collected
// behind the marker; the 3-D pass draws them as the game view does.
uint32_t WorldProc(const FrameMsgHdr& hdr, void* data, void* out) {
    World& w = *s_world;
    switch (hdr.msgId) {
        case FRAME_MSG_PREPARE: {
            if (!w.loaded && !w.failed) {
                const std::string map = GroundMap();
                char16_t member[3];
                MakeArchiveFilePath(MAP_ID, member);
                w.failed = MapBloat(MAP_ID, uint32_t(map.size()), map.data()) != 1 ||
                           !MapLoad(member, 0, nullptr, nullptr);
                w.loaded = !w.failed;
                const HGrGeoset box = GrGeosetCreateBox({MARKER.x - HALF, MARKER.y - HALF, MARKER.z - HALF},
                                                        {MARKER.x + HALF, MARKER.y + HALF, MARKER.z + HALF});
                const HGrMaterial red = GrMaterialCreateColor(0xFFFF0000u);
                w.marker = GrModelCreate(1, &box, &red, nullptr, nullptr);
                HandleClose(reinterpret_cast<HandleRec*>(box));
                HandleClose(reinterpret_cast<HandleRec*>(red));
            }
            if (!w.loaded)
                break;
            const float elapsed = *static_cast<const float*>(data);
            GmViewApplyCamera(hdr.frameId, EYE, TARGET, VIEW_ANGLE);
            Project(MARKER, &w.markerX, &w.markerY);
            float horizonX = 0;
            Project({EYE.x, EYE.y + 40000.0f, EYE.z}, &horizonX, &w.horizonY);
            Vec3 viewDir = {};
            MapUpdate(elapsed, EYE, TARGET, {0, 0, -1}, &viewDir);
            MapBuildRenderModels(elapsed, 0, nullptr);
            w.models.Clear();
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(w.marker, 0);
            GrModelSetFrustumCurrent(w.marker);
            w.models.Add(w.marker);
            uint32_t clear = 0, colour = 0;
            MapRenderModels(elapsed, &w.models, nullptr, &clear, &colour);
            break;
        }
        case FRAME_MSG_RENDER_3D:
            if (w.loaded)
                PostProcRender(&w.models, nullptr, 1, CLEAR);
            return 0;
        case FRAME_MSG_DESTROY:
            if (w.marker)
                HandleClose(reinterpret_cast<HandleRec*>(w.marker));
            w.marker = nullptr;
            if (MapIsCreated())
                MapClose();
            break;
    }
    return FrameDefProc(hdr, data, out);
}

bool Red(uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r >= 96 && r > 2 * g && r > 2 * b;
}
// The ground's lit tiles show white and a deep blue; the sky is white fading to a pale blue.
bool GroundBlue(uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, b = c & 0xFF;
    return r < 0x60 && b > 0xC0;
}

class GmViewWorldMesa : public FrameMesaTesting::FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        s_world = &m_world;
    }
    void TearDown() override {
        FrameMesaTest::TearDown();
        s_world = nullptr;
    }
    // The red pixels' count and centre (pixel centres, top row first).
    struct Spot {
        uint32_t count = 0;
        double x = 0, y = 0;
    };
    Spot Marker() const {
        Spot spot;
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x)
                if (Red(At(x, y))) {
                    ++spot.count;
                    spot.x += x + 0.5;
                    spot.y += y + 0.5;
                }
        if (spot.count) {
            spot.x /= spot.count;
            spot.y /= spot.count;
        }
        return spot;
    }

    World m_world;
    Testing::TempArchive m_archive;
};

TEST_F(GmViewWorldMesa, AMarkerLandsWhereTheViewPutsItAndTheGroundLiesBelowTheHorizon) {
    ASSERT_TRUE(m_archive.Ok());
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    const HFrame view = FrameCreate(0, FRAME_STYLE_CLIENT_CLIP, 1, WorldProc, nullptr, nullptr);
    FrameSetRect(view, {0, 0}, FrameGetScreenRect());
    FrameRegisterMsg(view, FRAME_MSG_PREPARE);
    // Textures reach the device some frames after they are made: frames until the marker and the
    // ground near the viewer show.
    const auto ready = [&] {
        for (uint32_t row = HEIGHT * 3 / 4; row < HEIGHT; ++row)
            for (uint32_t column = 0; column < WIDTH; ++column)
                if (At(column, row) == CLEAR)
                    return false;
        return Marker().count > 0;
    };
    for (int frame = 0; frame < 400 && !(m_pixels.size() && ready()); ++frame) {
        DrawFrame();
        ASSERT_FALSE(m_world.failed) << "the map loads";
    }
    ASSERT_TRUE(ready()) << "the marker and the ground are drawn";
    // A point at +x of the look-at stands right of the middle, and the view says where.
    EXPECT_GT(m_world.markerX, float(WIDTH) / 2 + 8);
    const Spot spot = Marker();
    EXPECT_LE(std::hypot(spot.x - m_world.markerX, spot.y - m_world.markerY), 2.0)
        << "marker at " << spot.x << ", " << spot.y << ", the view puts it at " << m_world.markerX << ", "
        << m_world.markerY;
    // Looking down at the ground: the horizon in the upper half with the sky above it, the ground's
    // own blue only below it, and plenty of it near the viewer.
    ASSERT_GT(m_world.horizonY, 4.0f);
    ASSERT_LT(m_world.horizonY, float(HEIGHT) / 2);
    uint32_t groundAbove = 0, groundNear = 0;
    for (uint32_t row = 0; row < HEIGHT; ++row) {
        for (uint32_t column = 0; column < WIDTH; ++column) {
            const bool ground = GroundBlue(At(column, row));
            if (float(row) + 0.5f < m_world.horizonY - 2)
                groundAbove += ground;
            if (row >= HEIGHT * 3 / 4)
                groundNear += ground;
        }
    }
    EXPECT_EQ(0u, groundAbove) << "no ground above the horizon";
    EXPECT_GT(groundNear, WIDTH * HEIGHT / 4 / 10) << "ground near the viewer";
}

}  // namespace
}  // namespace gmviewworldmesatest
