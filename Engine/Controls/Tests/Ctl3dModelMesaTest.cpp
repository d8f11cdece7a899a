// The 3-D model view in the running frame system on llvmpipe: its model is drawn on the 3-D pass
// where its camera predicts, on the colour the test clears above the view.
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Model/Model.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/TestImages.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using FrameMesaTesting::FrameMesaTest;

// A square of side 2s in the plane y = 0 facing -y, both windings, one material without layers
// (plain white).
Testing::ModelFileWriter Square(float s) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    const float vertices[24] = {-s, 0, -s, 0, -1, 0, s, 0, -s, 0, -1, 0,
                                -s, 0, s,  0, -1, 0, s, 0, s,  0, -1, 0};
    set.modelFvf = 0x1 | 0x4;  // positions and normals
    set.vertices.resize(sizeof vertices);
    memcpy(set.vertices.data(), vertices, sizeof vertices);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    w.geosets = {set, set};
    w.sequences = {{0, 11}};
    return w;
}

// The frame never clears colour, and a back buffer made from memory that earlier tests left behind
// is not black: above the view, its 3-D pass first clears the colour it is checked against.
uint32_t ClearBeforeTheView(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_RENDER_3D)
        GrDeviceClear(nullptr, 1, GrColor(0xFF000000u));
    return FrameDefProc(hdr, data, out);
}

}  // namespace

TEST_F(FrameMesaTest, TheModelViewDrawsItsModelWhereItsCameraPredicts) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSetKeepUnused(1);
    Testing::TempDir dir;
    ASSERT_TRUE(Square(20).WriteFile(dir.File("square.mdl"), 2));
    const HFrame view = FrameCreate(0, 0x140, 2, Ctl3dModelProc, nullptr, nullptr);
    FrameSetRect(view, {0, 0}, FrameGetScreenRect());
    FrameSubclass(view, ClearBeforeTheView, 0);
    Ctl3dModelSetModel(view, Testing::Wide(dir.File("square.mdl")).c_str());
    Ctl3dModelSetEye(view, Vec3{0, -300, 0});
    Ctl3dModelSetTarget(view, Vec3{0, 0, 0});
    const uint8_t white[3] = {255, 255, 255};
    Ctl3dModelSetLight(view, Vec3{0, 1, 0}, white, 1.0f, white, 0.0f);
    DrawFrame();
    // 30 degrees across the diagonal of a 4:3 view: at 300 units the view is 128.6 units wide and
    // 96.4 high, so the square of 40 units covers 39.8 of 128 pixels across and as many of 96 down.
    const float half =
        20.0f / (300.0f * std::tan(0.5235988f / 2) / std::sqrt(1.0f + 16.0f / 9.0f)) * float(m_height) / 2;
    // Inside the square white, a pixel or more outside it the black cleared above; the pixels on its
    // edge are the rasterizer's. ImageMagick compares the picture with that prediction.
    std::vector<uint32_t> predicted(m_pixels.size());
    for (uint32_t row = 0; row < m_height; ++row) {
        for (uint32_t column = 0; column < m_width; ++column) {
            const float dx = std::fabs(float(column) + 0.5f - float(m_width) / 2);
            const float dy = std::fabs(float(row) + 0.5f - float(m_height) / 2);
            uint32_t& want = predicted[row * m_width + column];
            if (dx < half - 1 && dy < half - 1)
                want = 0xFFFFFFFFu;
            else if (dx > half + 1 || dy > half + 1)
                want = 0xFF000000u;
            else
                want = At(column, row);
        }
    }
    EXPECT_EQ(Testing::ImageMagickPixelsOff(m_pixels, predicted, m_width, m_height, dir.Path()), 0)
        << "square of half side " << half << " pixels";
    FrameDestroy(view);
    ModelShutdown();
}
