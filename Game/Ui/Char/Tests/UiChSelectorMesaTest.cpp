// The character selector's portraits on a GL ES device on llvmpipe: a character card shows its
// portrait (the background picture of its map's region, drawn into one of the render targets)
// once the carousel has dealt it, and a deleted character's card goes back to the card art.
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/ImageFiles.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace UiChSelectorMesaTestLocal {

constexpr GrColor kSelectorPicture = 0xFFE02090u;

// A 32-bit TGA of one colour, bottom row first.
std::string SolidTga(uint32_t width, uint32_t height, GrColor colour) {
    Testing::CByteBuilder b = Testing::TgaHeader(2, width, height, 32, 8);
    for (uint32_t i = 0; i < width * height; ++i)
        b.Le32(colour);
    const std::vector<uint8_t>& bytes = b.Get();
    return {bytes.begin(), bytes.end()};
}

// A 32-bit TGA whose upper half is one colour and lower half another, bottom row first.
std::string TwoColourTga(uint32_t width, uint32_t height, GrColor upper, GrColor lower) {
    Testing::CByteBuilder b = Testing::TgaHeader(2, width, height, 32, 8);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width; ++x)
            b.Le32(row < height / 2 ? lower : upper);
    const std::vector<uint8_t>& bytes = b.Get();
    return {bytes.begin(), bytes.end()};
}

bool NearColour(GrColor a, GrColor b, int32_t tolerance) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

class UiChSelectorMesaTest : public UiTesting::UiArtMesaTest {
protected:
    Testing::TempDir m_dir;
    uint32_t PicturePixels() const {
        uint32_t count = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                count += NearColour(At(x, y), kSelectorPicture, 24) ? 1 : 0;
        return count;
    }
    // Frames until the picture shows (or stops showing), at most 300.
    bool DrawUntil(bool shown) {
        for (int n = 0; n < 300; ++n) {
            DrawFrame();
            if ((PicturePixels() > 100) == shown)
                return true;
        }
        return false;
    }
};

TEST_F(UiChSelectorMesaTest, ACharacterCardShowsItsPortraitUntilTheCharacterIsDeleted) {
    m_archive.Put(UI_CH_SELECTOR_BACKGROUND_DEFAULT, SolidTga(64, 64, kSelectorPicture));
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    const HFrame selector = FrameCreate(0, 0, 20, UiChSelectorProc, nullptr, u"Selector");
    FrameSetRect(selector, {0, 0}, FrameGetScreenRect());
    // A record whose summary does not decode: the plain background.
    GcCharacterInfo hero = {};
    std::memcpy(hero.name, u"Hero", sizeof(u"Hero"));
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    UiChSelectCard card = {&hero, model};
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &card, nullptr);
    UiChModelRelease(model);
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, nullptr, nullptr);
    ASSERT_EQ(2u, UiChSelectorCardCount(selector));
    FrameShow(selector, true);

    ASSERT_TRUE(DrawUntil(true)) << "no portrait on the character's card";
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(u"Hero"), nullptr);
    EXPECT_EQ(nullptr, UiChSelectorCardName(selector, 0));
    EXPECT_TRUE(DrawUntil(false)) << "the deleted character's card kept its portrait";
    FrameDestroy(selector);
}

// The portrait stands as its picture does: the upper half of the card's background picture shows
// at the top of the card, its lower half at the bottom.
TEST_F(UiChSelectorMesaTest, APortraitShowsItsPictureUpright) {
    constexpr GrColor kUpper = 0xFFE02090u, kLower = 0xFF20C0E0u;
    m_archive.Put(UI_CH_SELECTOR_BACKGROUND_DEFAULT, TwoColourTga(64, 64, kUpper, kLower));
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    const HFrame selector = FrameCreate(0, 0, 20, UiChSelectorProc, nullptr, u"Selector");
    FrameSetRect(selector, {0, 0}, FrameGetScreenRect());
    GcCharacterInfo hero = {};
    std::memcpy(hero.name, u"Hero", sizeof(u"Hero"));
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    UiChSelectCard card = {&hero, model};
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &card, nullptr);
    UiChModelRelease(model);
    FrameShow(selector, true);
    // The rows (from the top) where each colour shows, averaged.
    const auto meanRow = [&](GrColor colour, uint32_t* count) {
        uint64_t sum = 0;
        *count = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                if (NearColour(At(x, y), colour, 24)) {
                    sum += y;
                    ++*count;
                }
        return *count ? double(sum) / *count : 0.0;
    };
    uint32_t upperCount = 0, lowerCount = 0;
    double upperRow = 0, lowerRow = 0;
    // The card turns up from edge-on as it is dealt: measured once it has stood still a while.
    uint32_t still = 0, lastUpper = 0, lastLower = 0;
    for (int n = 0; n < 600 && still < 20; ++n) {
        DrawFrame();
        upperRow = meanRow(kUpper, &upperCount);
        lowerRow = meanRow(kLower, &lowerCount);
        still = upperCount >= 100 && upperCount == lastUpper && lowerCount == lastLower ? still + 1 : 0;
        lastUpper = upperCount;
        lastLower = lowerCount;
    }
    ASSERT_GE(upperCount, 100u) << "no portrait on the character's card";
    ASSERT_GE(lowerCount, 100u) << "no portrait on the character's card";
    EXPECT_LT(upperRow, lowerRow) << "the picture's upper half shows above its lower half";
    FrameDestroy(selector);
}

// A card's name reads at its font's size: on a card of the row, the name's glyphs of a block font
// (12 units high) stand about 12 units high on the screen, not shrunk with the row's depth.
TEST_F(UiChSelectorMesaTest, ACardsNameReadsAtItsFontsSize) {
    constexpr GrColor kPicture = 0xFF204080u;
    m_archive.Put(UI_CH_SELECTOR_BACKGROUND_DEFAULT, SolidTga(64, 64, kPicture));
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    // The texts live in a context of the test's own, which every loop frame leaves: it is set
    // again after each.
    auto scope = std::make_unique<Testing::PropScope>();
    std::vector<std::u16string> strings(16);
    strings[8] = u"%str1%";
    TextTesting::InstallEnglish(&m_archive, strings, 16);
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    Background(0xFF000000u);
    const HFrame selector = FrameCreate(0, 0, 20, UiChSelectorProc, nullptr, u"Selector");
    FrameSetRect(selector, {0, 0}, FrameGetScreenRect());
    GcCharacterInfo hero = {};
    std::memcpy(hero.name, u"HHHH", sizeof(u"HHHH"));
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    UiChSelectCard card = {&hero, model};
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &card, nullptr);
    UiChModelRelease(model);
    FrameShow(selector, true);
    // The rows (from the top) holding white glyph pixels, once the card has stood still a while.
    const auto whiteRows = [&] {
        uint32_t first = m_height, last = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                if (NearColour(At(x, y), 0xFFFFFFFFu, 40)) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
        return first <= last ? last - first + 1 : 0u;
    };
    uint32_t rows = 0, still = 0;
    for (int n = 0; n < 600 && still < 20; ++n) {
        DrawFrame();
        PropContextSet(scope->Context());
        const uint32_t now = whiteRows();
        still = now && now == rows ? still + 1 : 0;
        rows = now;
    }
    const float pixelsPerUnit = float(m_height) / FrameGetScreenRect().y;
    EXPECT_GE(float(rows), 0.8f * 12 * pixelsPerUnit) << "the name stands " << rows << " pixels high";
    EXPECT_LE(float(rows), 2.0f * 12 * pixelsPerUnit) << "the name stands " << rows << " pixels high";
    FrameDestroy(selector);
    FrameFontsReset();
    PropContextSet(scope->Context());
    scope.reset();
    TextTesting::s_archive = nullptr;
}

}  // namespace UiChSelectorMesaTestLocal
