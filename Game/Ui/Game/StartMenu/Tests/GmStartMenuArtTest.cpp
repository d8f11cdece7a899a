// The start menu's background turns over with its border: opened from a button in the upper right,
// the grid's corners are the art's opposite corners of those the menu shows from the lower left.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace GmStartMenuArtTestLocal {

// The geometries of the models made, in order.
std::vector<std::vector<FrameVertex>> s_startMenuGeometries;

HGrModel Capture(const FrameModelGeometry& geometry, HGrMaterial material) {
    std::vector<FrameVertex> vertices;
    for (const FrameVertex& v : geometry.vertices)
        vertices.push_back(v);
    s_startMenuGeometries.push_back(vertices);
    return UiTesting::RecordModel(geometry, material);
}

class GmStartMenuArtTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FrameSetModelCreator(Capture);
    }
    void TearDown() override {
        FrameSetModelCreator(UiTesting::RecordModel);
        s_startMenuGeometries.clear();
        UiTest::TearDown();
    }
    // The texture coordinates at the lower-left corner of the menu's background grid, opened from a
    // button at a point of the 1000 x 800 parent.
    FrameVertex CornerFrom(float x, float y) {
        const HFrame button = Control(GmStartMenuButtonProc, 0, {x, y, x + 84, y + 21});
        Tick();
        s_startMenuGeometries.clear();
        SendValue(button, START_MENU_MSG_TOGGLE, 0);
        Tick();
        const HFrame menu = FrameGetChild(button, 0);
        EXPECT_TRUE(menu);
        Vec2 position = {}, size = {}, parent = {};
        uint32_t flags = 0;
        FrameGetGeometry(menu, &position, &size, &parent, &flags);
        FrameVertex corner = {1e9f, 1e9f, 0, -1, -1};
        for (const std::vector<FrameVertex>& g : s_startMenuGeometries) {
            // The grid: sixteen corners over the whole menu.
            if (g.size() != 16)
                continue;
            float x1 = 0, y1 = 0;
            for (const FrameVertex& v : g)
                x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
            if (x1 < size.x - 1 || y1 < size.y - 1)
                continue;
            for (const FrameVertex& v : g)
                if (v.x <= corner.x && v.y <= corner.y)
                    corner = v;
        }
        FrameDestroy(button);
        return corner;
    }
};

TEST_F(GmStartMenuArtTest, TheBackgroundTurnsOverTowardTheButton) {
    const FrameVertex plain = CornerFrom(100, 100);
    const FrameVertex turned = CornerFrom(800, 700);
    ASSERT_LE(0.0f, plain.s) << "the grid was drawn";
    ASSERT_LE(0.0f, turned.s) << "the grid was drawn";
    EXPECT_NEAR(1.0f - plain.s, turned.s, 0.02f);
    EXPECT_NEAR(1.0f - plain.t, turned.t, 0.02f);
}

}  // namespace GmStartMenuArtTestLocal
