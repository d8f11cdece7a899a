// Cursor arts over the graphics core's recording device: which art the hover frame shows, the
// device cursor uploaded only when its art changed and removed while hidden, cursor files through
// the cache (one per name whatever its case; a missing one the core's placeholder), and the
// software cursor model placed with its hot spot on the pointer.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"

#include <string>

namespace FrameCursorArtTesting {

struct Upload {
    uint32_t texture;
    int32_t hotX;
    int32_t hotY;
    bool operator==(const Upload&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Upload& u) {
    return os << "{" << u.texture << ", " << u.hotX << ", " << u.hotY << "}";
}

class FrameCursorArtTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0x55, nullptr);
        ASSERT_NE(nullptr, m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_hover = Place(m_root, {0, 0, 100, 100}, FRAME_MOUSE_HOVER);
        m_plain = Place(m_root, {200, 0, 300, 100}, FRAME_MOUSE_HOVER);
        rec.Clear();
    }
    void TearDown() override {
        FrameInputTest::TearDown();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    // One render's device cursor records.
    std::vector<Upload> Render() {
        FrameCursorRender(m_device);
        rec.Clear();
        EXPECT_TRUE(GrDeviceFlushQueues(m_device));
        std::vector<Upload> out;
        for (const Testing::GrRecorded& r : rec.OfType(DDI_CMD_SET_CURSOR))
            out.push_back({r.Word(8), int32_t(r.Word(12)), int32_t(r.Word(16))});
        return out;
    }
    // A 32 x 32 cursor texture of one colour.
    HGrTexture MakeTexture() {
        std::vector<uint8_t> blocks(FRAME_CURSOR_IMAGE_BYTES, 0x55);
        uint8_t* levels[1] = {blocks.data()};
        return GrTextureCreate(levels, GR_FORMAT_DXT1, {32, 32}, 1, 0x44);
    }

    Testing::GrRecorder rec{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    HFrame m_hover = 0;
    HFrame m_plain = 0;
    Testing::LogCapture log;
};

TEST_F(FrameCursorArtTest, TheHoverFrameChoosesTheArtAndTheDeviceCursorIsUploadedOnlyWhenItChanges) {
    const std::vector<Upload> first = Render();
    ASSERT_EQ(1u, first.size()) << "the built-in arrow";
    const uint32_t arrow = first[0].texture;
    EXPECT_EQ((Upload{arrow, 0, 0}), first[0]);
    EXPECT_EQ(std::vector<Upload>{}, Render()) << "nothing changed";

    const HGrTexture own = MakeTexture();
    FrameSetCursorTexture(m_hover, own);
    GrTextureClose(own);  // the frame keeps its own copy
    FrameSetSystemCursorArt(2, u"no-such-cursor.tga", 7, 9);
    FrameCursorChooseStandard(2);
    ASSERT_EQ(1u, Render().size()) << "the chosen standard cursor shows where no frame is";

    // The gamepad cursor carries the art a frame chose and hides its picture for the default.
    FrameGamepadEnable();
    FrameGamepadConfigure(u"padcursor.tga", 32, 32, 0, 0, 16);
    const HFrame picture = FrameGetChild(FrameGamepadGetCursorFrame(), 1);
    EXPECT_FALSE(FrameIsShown(picture));
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    EXPECT_TRUE(FrameIsShown(picture));
    const std::vector<Upload> onFrame = Render();
    ASSERT_EQ(1u, onFrame.size());
    EXPECT_NE(arrow, onFrame[0].texture);
    EXPECT_EQ(std::vector<Upload>{}, Render());
    Mouse(EVENT_MOUSE_MOVE, 150, 50);
    const std::vector<Upload> offFrame = Render();
    ASSERT_EQ(1u, offFrame.size());
    EXPECT_EQ(7, offFrame[0].hotX);
    EXPECT_EQ(9, offFrame[0].hotY);
    Mouse(EVENT_MOUSE_MOVE, 250, 50);
    EXPECT_EQ((std::vector<Upload>{{arrow, 0, 0}}), Render())
        << "a frame without art shows standard cursor 0";
    EXPECT_FALSE(FrameIsShown(picture));

    // Hiding removes the device cursor at once; showing uploads the art again at the next render.
    FrameShowCursor(false);
    rec.Clear();
    ASSERT_TRUE(GrDeviceFlushQueues(m_device));
    ASSERT_EQ(1u, rec.OfType(DDI_CMD_SET_CURSOR).size());
    EXPECT_EQ(std::vector<Upload>{}, Render());
    FrameShowCursor(true);
    EXPECT_EQ((std::vector<Upload>{{arrow, 0, 0}}), Render());

    // A frame that goes away while it owns the cursor hands it back to the chosen standard one.
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Render();
    FrameDestroy(m_hover);
    const std::vector<Upload> after = Render();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(7, after[0].hotX);
}

// A frame's own art goes with it: a frame made later under the same id, with no art of its own,
// shows standard cursor 0.
TEST_F(FrameCursorArtTest, AFramesOwnArtGoesWithItAndNoLaterFrameOfItsIdInheritsIt) {
    const uint32_t arrow = Render().at(0).texture;
    const HFrame gone = Place(m_root, {400, 0, 500, 100}, FRAME_MOUSE_HOVER);
    const HGrTexture own = MakeTexture();
    FrameSetCursorTexture(gone, own);
    GrTextureClose(own);
    Mouse(EVENT_MOUSE_MOVE, 450, 50);
    const std::vector<Upload> onGone = Render();
    ASSERT_EQ(1u, onGone.size());
    EXPECT_NE(arrow, onGone[0].texture);
    Unplace(gone);
    FrameDestroy(gone);
    FrameReleaseDeadIds();
    const HFrame later = Place(m_root, {400, 0, 500, 100}, FRAME_MOUSE_HOVER);
    ASSERT_EQ(gone, later) << "the freed id serves the next frame";
    Mouse(EVENT_MOUSE_MOVE, 150, 50);
    Render();
    Mouse(EVENT_MOUSE_MOVE, 450, 50);
    for (const Upload& upload : Render())
        EXPECT_EQ(arrow, upload.texture);
}

TEST_F(FrameCursorArtTest, CursorFilesAreCachedByNameWhateverTheCaseAndAMissingOneIsThePlaceholder) {
    FrameSetCursorFile(m_plain, u"Cursors/Hand.TGA", 3, 1);
    EXPECT_TRUE(log.Contains("file not found"));
    GrPoint hot;
    EXPECT_NE(nullptr, FrameCursorActiveTexture(&hot)) << "a file cursor shows at once";
    EXPECT_EQ(3, hot.x);
    FrameSetCursorTextureFile(m_hover, u"cursors/hand.tga");
    FrameSetSystemCursorArt(1, u"CURSORS/HAND.tga", 0, 0);
    EXPECT_EQ(1u, FrameCursorFileCount());
    const std::vector<Upload> shown = Render();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ((Upload{shown[0].texture, 3, 1}), shown[0]);
    EXPECT_ASSERT(FrameSetSystemCursorArt(FRAME_CURSORS, u"x.tga", 0, 0), "cursor < arrsize(s_sysArt)");
    FrameClearCursor(m_plain);
    EXPECT_EQ(0u, Render()[0].hotX) << "clearing the owner's art shows standard cursor 0";
}

std::vector<std::string> s_modelLog;
const FrameCursorModel MODEL = {
    [] { return 32.0f; },
    [](HGrTexture, const Vec2& offset) {
        s_modelLog.push_back("apply " + std::to_string(offset.x) + " " + std::to_string(offset.y));
    },
    [](const Vec2& p) { s_modelLog.push_back("place " + std::to_string(p.x) + " " + std::to_string(p.y)); },
    [] { s_modelLog.push_back("draw"); },
};

TEST_F(FrameCursorArtTest, WithoutADeviceCursorTheModelCarriesTheArtWithItsHotSpotOnThePointer) {
    s_modelLog.clear();
    FrameCursorSetModel(&MODEL);
    Mouse(EVENT_MOUSE_MOVE, 250, 50);
    FrameCursorSetDeviceCaps(0);
    FrameSetCursorFile(m_hover, u"pointer.tga", 4, 2);
    Mouse(EVENT_MOUSE_MOVE, 60, 40);
    FrameCursorRenderModel();
    FrameShowCursor(false);
    FrameCursorRenderModel();
    FrameShowCursor(true);
    EXPECT_EQ((std::vector<std::string>{"apply -0.500000 -31.500000", "place 250.000000 50.000000",
                                        "apply -4.500000 -29.500000", "place 60.000000 40.000000", "draw"}),
              s_modelLog);
    EXPECT_EQ(std::vector<Upload>{}, Render()) << "no device cursor";
    FrameCursorSetModel(nullptr);
}

}  // namespace FrameCursorArtTesting
