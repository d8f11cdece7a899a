// The appearance pickers over the local server's characters, drawn on a GL ES device on llvmpipe:
// every portrait of a picker shows its own choice, so no two portraits of the hair style, hair
// colour, face or skin colour picker look alike, for a man and a woman.
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include "Base/Rtl/Random.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace crappearancelooksmesatest {

constexpr GrColor BLACK = 0xFF000000u;

class CrAppearanceLooksMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        GrTextureSetBudgetLimited(false);
        ModelSetKeepUnused(1);
        // Each portrait holds its pose from a random moment: the same moments on every run.
        RandomSeed(1, 2);
        for (const auto& [fileId, bytes] : VhServerCompositeFiles())
            m_archive.Put(fileId, bytes);
        ASSERT_TRUE(m_composites.Catalogue(VhServerCompositeFile()));
    }
    void TearDown() override {
        if (m_picker)
            FrameDestroy(m_picker);
        m_context.reset();
        CompositeShutdown();
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
        UiArtMesaTest::TearDown();
    }

    // The picker of a property expanded and drawn until its portraits' composites are built; the
    // pixels of each portrait shown, in its own rectangle's order.
    std::vector<std::vector<GrColor>> Portraits(uint32_t property, uint32_t preset) {
        CrPickCreate create{m_context.get(), property, preset};
        m_picker = FrameCreate(0, CR_PICK_STYLES, 2, CrAppearancePickProc, &create, u"Pick");
        const Vec2 size = FrameMeasureUnbounded(m_picker);
        FrameSetRect(m_picker, {20, 20}, size);
        uint32_t active = 1;
        FrameSendMsg(m_picker, CR_PICK_MSG_ACTIVE, &active, nullptr);
        // The portraits fade in and build their composites one by one, their textures painted as
        // the device's budget allows: the picture is taken once it has stood still for a while.
        GrTextureResetBudget();
        std::vector<GrColor> previous;
        for (uint32_t frame = 0, still = 0; frame < 600 && still < 16; ++frame) {
            CompositeUpdateAll();
            DrawFrame();
            still = frame >= 64 && m_pixels == previous ? still + 1 : 0;
            previous = m_pixels;
        }
        std::vector<std::vector<GrColor>> portraits;
        for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i) {
            const HFrame tile = FrameGetChild(m_picker, CR_PICK_FIRST_TILE + i);
            if (!tile || !FrameIsShown(tile))
                break;
            // The inner part of the portrait, clear of the frame art and of the selection's ring.
            const Rect r = FrameGetFrameRect(tile);
            std::vector<GrColor> pixels;
            for (float y = r.y0 + 12; y < r.y1 - 12; y += 1)
                for (float x = r.x0 + 12; x < r.x1 - 12; x += 1)
                    pixels.push_back(AtPoint(x, y) | 0xFF000000u);
            portraits.push_back(pixels);
        }
        FrameDestroy(m_picker);
        m_picker = 0;
        return portraits;
    }

    Testing::CompositeState m_composites;
    std::unique_ptr<CrContext> m_context;
    HFrame m_picker = 0;
};

// Pixels of two portraits whose colours differ by more than a shade.
uint32_t Differing(const std::vector<GrColor>& a, const std::vector<GrColor>& b) {
    uint32_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        uint32_t distance = 0;
        for (uint32_t shift : {0u, 8u, 16u}) {
            const int32_t d = int32_t(a[i] >> shift & 0xFF) - int32_t(b[i] >> shift & 0xFF);
            distance += uint32_t(d < 0 ? -d : d);
        }
        count += distance > 24;
    }
    return count;
}

TEST_F(CrAppearanceLooksMesaTest, NoTwoPortraitsOfAPickerLookAlike) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(BLACK);
    struct Picker {
        const char* name;
        uint32_t property, preset;
    };
    for (const uint32_t sex : {0u, 1u}) {
        m_context = std::make_unique<CrContext>(0);
        m_context->SetSex(sex);
        for (const Picker& picker :
             {Picker{"hair style", CHAR_APPEARANCE_HAIR_STYLE, 5},
              Picker{"hair colour", CHAR_APPEARANCE_HAIR_COLOR, 5}, Picker{"face", CHAR_APPEARANCE_FACE, 4},
              Picker{"skin colour", CHAR_APPEARANCE_SKIN_COLOR, 3}}) {
            SCOPED_TRACE(testing::Message() << picker.name << ", sex " << sex);
            const std::vector<std::vector<GrColor>> portraits = Portraits(picker.property, picker.preset);
            ASSERT_GE(portraits.size(), 5u) << "the game data offers several choices";
            for (size_t i = 0; i < portraits.size(); ++i) {
                ASSERT_FALSE(portraits[i].empty());
                for (size_t j = i + 1; j < portraits.size(); ++j)
                    EXPECT_GT(Differing(portraits[i], portraits[j]), portraits[i].size() / 100)
                        << "portraits " << i << " and " << j << " look alike";
            }
        }
        m_context.reset();
    }
}

}  // namespace crappearancelooksmesatest
