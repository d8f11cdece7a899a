// The frame system's font table over the graphics core's fonts.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrFont.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameGrFont, ProviderNumbersGraphicsFontsAndFollowsTheirReferences) {
    const FrameFontProvider* provider = FrameGrFontProvider();
    const uint32_t builtIn = provider->createDefault();
    ASSERT_NE(builtIn, 0u);
    EXPECT_FLOAT_EQ(provider->lineHeight(builtIn), 21);
    // Takes a second reference under a new number, so closing builtIn ends that number alone and
    // copy keeps working.
    const uint32_t copy = provider->duplicate(builtIn);
    ASSERT_NE(copy, builtIn);
    EXPECT_EQ(FrameGrFontGet(copy) != nullptr, true);
    provider->close(builtIn);
    EXPECT_EQ(FrameGrFontGet(builtIn), nullptr);
    // The duplicate still holds the font.
    float width = 0;
    GrFontMeasure(FrameGrFontGet(copy), u"AB", 2, 1000, 21, 0, nullptr, &width);
    EXPECT_GT(width, 0);
    provider->close(copy);

    const uint32_t fromFiles = provider->create(12, 30);
    // The file does not exist; the font still answers with the line height of 30 given to create.
    provider->addFile(fromFiles, 0x20, 0x7F, u"missing.fnt");
    EXPECT_FLOAT_EQ(provider->lineHeight(fromFiles), 30);
    provider->close(fromFiles);
    // Number 0 means no font: its line height is 0 and closing it is accepted.
    EXPECT_EQ(provider->lineHeight(0), 0);
    provider->close(0);
}

}  // namespace
