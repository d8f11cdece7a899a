// The skill image drawn on a GL ES device on llvmpipe: a generated icon inside the ring of its
// frame cell, and the greyed icon as ImageMagick greys the same picture (Rec. 601 luma).
#include "Engine/Gr/GrImage.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/Process.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t kMesaSkill = 31;
constexpr uint32_t kMesaIcon = 910001;

class GmCtlSkImageMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        m_iconFile = UiArt::IconFile(kMesaIcon, 64);
        m_archive.Put(kMesaIcon, m_iconFile);
        m_row = *ConstSkillGet(kMesaSkill);
        m_row.type = 8;
        m_row.flags = 0x4;  // elite: cell 5 with the typed frame
        m_row.fileId = kMesaIcon;
        m_row.selector[0] = 0;  // no combo link: nothing over the icon
        m_row.flagWords[0] = m_row.flagWords[3] = 0;
        m_row.images[0] = m_row.images[1] = 0;
        ConstSkillSetRowForTest(kMesaSkill, &m_row);
    }
    void TearDown() override {
        UiArtMesaTest::TearDown();
        ConstSkillSetRowForTest(kMesaSkill, nullptr);
    }
    // The drawn pixel at a fraction of the image's square (y up).
    uint32_t In(float fx, float fy) const {
        return At(uint32_t(16 + fx * 112), m_height - 1 - uint32_t(8 + fy * 112));
    }

    Testing::TempDir m_dir;
    ConstSkill m_row{};
    std::string m_iconFile;
};

// The icon's texel at a fraction of the image's square: the icon's outer sixteenth is cut away.
uint32_t IconTexelX(float fx) {
    return uint32_t((0.0625f + fx * 0.875f) * 64.0f);
}
uint32_t IconTexelRow(float fy) {
    return uint32_t((0.9375f - fy * 0.875f) * 64.0f);
}

TEST_F(GmCtlSkImageMesaTest, TheIconShowsInsideItsFrameCellAndGreysAsImageMagickGreysIt) {
    Start(144, 128);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    const float unit = screen.x / float(m_width);
    const HFrame image =
        FrameCreate(0, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME, 1, GmCtlSkImageProc, nullptr, nullptr);
    FrameSetRect(image, {16 * unit, 8 * unit}, {112 * unit, 112 * unit});
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(kMesaSkill)),
                 nullptr);
    for (int i = 0; i < 20; ++i)
        DrawFrame();
    const uint32_t ring = UiArt::CellColor(265556, 5);
    for (const auto& [fx, fy] : {std::pair{0.03f, 0.5f}, {0.97f, 0.5f}, {0.5f, 0.03f}, {0.5f, 0.97f}})
        EXPECT_EQ(In(fx, fy) & 0xFFFFFF, ring & 0xFFFFFF) << fx << ", " << fy;
    uint8_t** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    ASSERT_TRUE(
        GrImageLoad(uint32_t(m_iconFile.size()), m_iconFile.data(), &bits, nullptr, &format, &dims, &levels));
    const auto iconAt = [&](float fx, float fy) {
        uint32_t argb;
        std::memcpy(&argb, bits[0] + (size_t(IconTexelRow(fy)) * 64 + IconTexelX(fx)) * 4, 4);
        return argb;
    };
    const std::pair<float, float> inside[] = {{0.3f, 0.3f}, {0.5f, 0.5f}, {0.7f, 0.3f}};
    for (const auto& [fx, fy] : inside)
        EXPECT_EQ(In(fx, fy) & 0xFFFFFF, iconAt(fx, fy) & 0xFFFFFF) << fx << ", " << fy;
    std::vector<uint32_t> iconPixels(64 * 64);
    std::memcpy(iconPixels.data(), bits[0], iconPixels.size() * 4);
    GrImageFree(bits);

    // The greyed icon against ImageMagick's Rec. 601 luma of the same file.
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_DESATURATE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    for (int i = 0; i < 2; ++i)
        DrawFrame();
    // ImageMagick gets the icon's pixels as the device got them (rows top first).
    const std::string source = m_dir.File("icon.rgba");
    const std::string raw = m_dir.File("grey.rgba");
    {
        std::ofstream file(source, std::ios::binary);
        for (const uint32_t argb : iconPixels)
            for (const int shift : {16, 8, 0, 24})
                file.put(char(uint8_t(argb >> shift)));
    }
    const Testing::ProcessResult result =
        Testing::RunProcess({Testing::FindProgram("convert"), "-size", "64x64", "-depth", "8",
                             "rgba:" + source, "-grayscale", "Rec601Luma", "-depth", "8", "rgba:" + raw});
    ASSERT_TRUE(result.exited && result.exitCode == 0) << result.exitCode << " " << result.err << result.out;
    std::ifstream in(raw, std::ios::binary);
    const std::string grey((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(grey.size(), 64u * 64u * 4u);
    for (const auto& [fx, fy] : inside) {
        const size_t at = (size_t(IconTexelRow(fy)) * 64 + IconTexelX(fx)) * 4;
        const uint32_t got = In(fx, fy);
        for (int k = 0; k < 3; ++k) {
            const int want = uint8_t(grey[at + k]);
            const int have = int((got >> (16 - 8 * k)) & 0xFF);
            EXPECT_NEAR(have, want, 2) << fx << ", " << fy << " channel " << k;
        }
    }
    FrameDestroy(image);
}

}  // namespace
