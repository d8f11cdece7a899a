// The template list's parent entry drawn on a GL ES device on llvmpipe: its icon, the second
// picture of the icons' art, 16 units square at the entry's left, 4 below its top.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include <gtest/gtest.h>

namespace templatesmesatest {

class TemplatesMesaTest : public UiTesting::UiArtMesaTest {};

TEST_F(TemplatesMesaTest, TheParentEntryShowsTheParentIconAtItsLeft) {
    Start(128, 96);
    Background(0xFF000000);
    const HFrame parent = FrameCreate(0, 0, 1, TemplatesDirItemProc, nullptr, nullptr);
    FrameSetRect(parent, {8, 40}, {100, 30});
    const uint32_t icon = UiArt::CellColor(TEMPLATES_ITEM_ICON_ART, 1);
    // The item's client area is inset by 1 at the left and 2 at the bottom; the icon stands 4
    // below the top: {9, 50} .. {25, 66}. The art loads in the background (a bounded wait).
    DrawFrame();
    for (int i = 0; i < 300 && AtPoint(17, 58) != icon; ++i)
        DrawFrame();
    ExpectRectangle({9, 50, 25, 66}, icon, 0xFF000000, {8, 40, 30, 70});
    FrameDestroy(parent);
}

}  // namespace templatesmesatest
