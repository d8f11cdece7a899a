// The 3-D model view on the recording back end: what it sets up and draws on the 3-D pass, in
// order, with and without a light, and without a model.
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <algorithm>
#include <vector>

namespace {

class Ctl3dModelTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        ModelSetKeepUnused(1);
        m_device = ModelTesting::RecordingDevice(m_recorder);
        ASSERT_NE(m_device, nullptr);
        const std::string path = m_dir.File("view.mdl");
        ASSERT_TRUE(ModelTesting::Drawable().WriteFile(path, 2));
        m_file = Testing::Wide(path);
        m_view = FrameCreate(m_root, 0x140, 0, Ctl3dModelProc, nullptr, nullptr);
        FrameSetRect(m_view, {0, 0}, {200, 100});
        FrameLayoutRun();
    }
    void TearDown() override {
        FrameDestroy(m_view);
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
        ModelShutdown();
        EXPECT_EQ(ModelCacheCount(), 0u);
        FrameLayoutTest::TearDown();
    }
    // The records of one 3-D pass that the view's drawing consists of, in order.
    std::vector<uint32_t> Pass() {
        GrDeviceFlush(m_device);
        m_recorder.Clear();
        FrameRender3dMsg msg{0.25f, GrRect{0, 0, 1, 1}};
        FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER_3D, &msg, nullptr);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
        std::vector<uint32_t> types;
        for (const Testing::GrRecorded& r : m_recorder.records)
            if (r.type == DDI_CMD_CLEAR || r.type == DDI_CMD_SET_FOG || r.type == DDI_CMD_SET_HAZE ||
                r.type == DDI_CMD_BATCH_DRAW_GEOSET)
                types.push_back(r.type);
        return types;
    }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
    Testing::TempDir m_dir;
    std::u16string m_file;
    HFrame m_view = 0;
};

}  // namespace

TEST_F(Ctl3dModelTest, ThePassClearsDepthTurnsFogOffAndDrawsTheModelLit) {
    // Without a model nothing is drawn.
    EXPECT_EQ(Pass(), std::vector<uint32_t>{});
    Ctl3dModelSetModel(m_view, m_file.c_str());
    Ctl3dModelSetEye(m_view, Vec3{0, -300, -300});
    Ctl3dModelSetTarget(m_view, Vec3{0, 0, 0});
    const uint8_t white[3] = {255, 255, 255}, grey[3] = {60, 60, 60};
    Ctl3dModelSetLight(m_view, Vec3{0, 1, 0}, white, 1.0f, grey, 0.5f);
    const std::vector<uint32_t> lit = Pass();
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ(lit[0], uint32_t(DDI_CMD_CLEAR));
    // Clear, fog off, haze off, the model's two meshes, then the fog state as it was.
    EXPECT_EQ(lit, (std::vector<uint32_t>{DDI_CMD_CLEAR, DDI_CMD_SET_FOG, DDI_CMD_SET_HAZE,
                                          DDI_CMD_BATCH_DRAW_GEOSET, DDI_CMD_BATCH_DRAW_GEOSET,
                                          DDI_CMD_SET_FOG, DDI_CMD_SET_HAZE}));
    const std::vector<Testing::GrRecorded> clears = m_recorder.OfType(DDI_CMD_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].Word(8), 2u);  // the depth buffer alone
    const std::vector<Testing::GrRecorded> fogs = m_recorder.OfType(DDI_CMD_SET_FOG);
    ASSERT_GE(fogs.size(), 1u);
    for (uint32_t offset : {8u, 12u, 16u})
        EXPECT_EQ(fogs[0].Word(offset), 0u) << offset;  // colour 0, from 0 to 0

    // Both intensities 0: the light goes and the model is drawn unlit, never asserting.
    Ctl3dModelSetLight(m_view, Vec3{0, 1, 0}, white, 0, grey, 0);
    EXPECT_EQ(Pass(), lit);
    // A new model replaces the old one; a sequence is played on it.
    Ctl3dModelSetModel(m_view, m_file.c_str());
    EXPECT_EQ(ModelGetInstanceCount(), 1u);
    Ctl3dModelPlaySequence(m_view, 12, 0x2);
    EXPECT_EQ(Pass(), lit);
}
