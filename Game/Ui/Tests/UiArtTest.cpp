// The art helpers: the highlight frame by state, the border band's columns and texture edge, the
// quad's vertex format and corners, and the unlock types of the account features.
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Char/UiChInfo.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiArt.h"

namespace {

using UiTesting::Cell;

struct HighlightCall {
    uint32_t selected, highlighted;
    uint32_t result;
};
HighlightCall s_highlight;

uint32_t HighlightProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && (static_cast<const FrameContentParams*>(data)->layers & 0x2))
        s_highlight.result = UiArtSetHighlight(hdr.frameId, {20, 10, 80, 30}, 1, s_highlight.selected,
                                               s_highlight.highlighted, nullptr);
    return FrameDefProc(hdr, data, out);
}

using UiArtTest = UiTesting::UiTest;

TEST_F(UiArtTest, TheHighlightArtFollowsTheStatesAndNeitherDrawsNothing) {
    struct Case {
        uint32_t selected, highlighted;
        uint32_t art;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 122681}, {0, 1, 122679}, {1, 1, 122683}};
    for (const Case& c : cases) {
        s_highlight = {c.selected, c.highlighted, 99};
        const HFrame frame = Control(HighlightProc, 0, {0, 0, 100, 40});
        Tick();
        const std::vector<UiTesting::Drawn> layer = Layer(frame, 1);
        if (!c.art) {
            EXPECT_EQ(0u, s_highlight.result);
            EXPECT_TRUE(layer.empty());
        } else {
            EXPECT_NE(0u, s_highlight.result);
            ASSERT_EQ(1u, layer.size());
            EXPECT_EQ(Cell(c.art), layer[0].texel);
            EXPECT_EQ((GrRect{18, 8, 82, 32}), layer[0].rect);
        }
        FrameDestroy(frame);
    }
}

// The info panel's backdrop stretches its one picture over the panel and 36 units below it, under
// whatever the panel's own class draws.
TEST_F(UiArtTest, TheInfoPanelsBackdropReachesBelowThePanel) {
    const HFrame frame = Control(HighlightProc, 0, {0, 0, 300, 200});
    FrameSubclass(frame, UiChInfoBackgroundProc, 0);
    s_highlight = {1, 0, 99};
    Tick();
    const std::vector<UiTesting::Drawn> backdrop = Layer(frame, 0);
    ASSERT_EQ(1u, backdrop.size());
    EXPECT_EQ(Cell(UI_CH_INFO_BACKGROUND_ART), backdrop[0].texel);
    EXPECT_EQ((GrRect{0, -36, 300, 200}), backdrop[0].rect);
    EXPECT_EQ(1u, Layer(frame, 1).size());
    FrameDestroy(frame);
}

std::vector<GrColor> s_uiArtTestCardArt;
uint32_t s_uiArtTestDeals;

uint32_t CardArtSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    s_uiArtTestDeals += hdr.msgId == UI_CARD_SELECT_MSG_DEAL;
    if (hdr.msgId == UI_CARD_SELECT_MSG_ADD)
        s_uiArtTestCardArt.push_back(
            Testing::MaterialTexel(static_cast<const UiCardSelectAdd*>(data)->material, 0.5f, 0.5f));
    if (hdr.msgId == UI_CARD_SELECT_MSG_SET_MATERIAL)
        s_uiArtTestCardArt.push_back(
            Testing::MaterialTexel(static_cast<const UiCardSelectMaterial*>(data)->material, 0.5f, 0.5f));
    return FrameDefProc(hdr, data, out);
}

// The selector lays its strip along its bottom edge in its first layer; a card starts with the
// plain card art, and a freed card gets it back; showing the selector deals the cards.
TEST_F(UiArtTest, TheSelectorsStripRunsAlongItsBottomAndCardsWearTheCardArt) {
    const HFrame frame = Control(UiChSelectorProc, 0, {0, 0, 1200, 400});
    Tick();
    const std::vector<UiTesting::Drawn> strip = Layer(frame, 0);
    ASSERT_EQ(1u, strip.size());
    // The strip's colour, nearly clear at its middle: the scene behind it shows through.
    EXPECT_EQ(Cell(UI_CH_SELECTOR_STRIP_ART) & 0xFFFFFFu, strip[0].texel & 0xFFFFFFu);
    EXPECT_LT(strip[0].texel >> 24, 0x10u);
    EXPECT_EQ((GrRect{0, 0, 1200, 256}), strip[0].rect);

    s_uiArtTestCardArt.clear();
    FrameSubclass(FrameGetChild(frame, UI_CH_SELECTOR_CHILD_CAROUSEL), CardArtSpyProc, 0);
    GcCharacterInfo record = {};
    memcpy(record.name, u"Hero", sizeof(u"Hero"));
    UiChSelectCard card = {&record, nullptr};
    FrameSendMsg(frame, UI_CH_SELECTOR_MSG_ADD, &card, nullptr);
    FrameSendMsg(frame, UI_CH_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(u"Hero"), nullptr);
    EXPECT_EQ((std::vector<GrColor>{Cell(UI_CH_SELECTOR_CARD_ART), Cell(UI_CH_SELECTOR_CARD_ART)}),
              s_uiArtTestCardArt);
    // Showing it again deals the cards; hiding does not.
    s_uiArtTestDeals = 0;
    FrameShow(frame, false);
    EXPECT_EQ(0u, s_uiArtTestDeals);
    FrameShow(frame, true);
    EXPECT_EQ(1u, s_uiArtTestDeals);
    FrameDestroy(frame);
}

// The two bands of caps around a stretched middle: the border band (caps of 384, only 0, W, H and
// H - 128 snap to whole units) and the selector's strip (ends of 502 along the bottom); narrow
// bands split the width between the caps and shorten the texture run alike.
TEST_F(UiArtTest, BandCapsKeepTheirWidthOrShareANarrowFrame) {
    struct Case {
        bool strip;
        float width;
        float columns[4];
        float edge;
    };
    constexpr float STRIP = 0.98046875f;
    const Case cases[] = {
        {false, 1000, {0, 384, 616, 1000}, 0.75f},
        {false, 600, {0, 300, 300, 600}, 0.78125f},
        {false, 1000.25f, {0, 384, 616.25f, FrameRoundToUnit(1000.25f)}, 0.75f},
        {true, 1200, {0, 502, 698, 1200}, STRIP},
        {true, 1004, {0, 502, 502, 1004}, STRIP},
        {true, 800, {0, 400, 400, 800}, STRIP * 400 / 502},
    };
    for (const Case& c : cases) {
        FrameModelGeometry g;
        if (c.strip)
            UiChSelectorStripGeometry(c.width, &g);
        else
            UiArtBorderGeometry(c.width, 700.5f, &g);
        ASSERT_EQ(8u, g.vertices.Count());
        ASSERT_EQ(18u, g.indices.Count());
        // Each column's two vertices: y, u and v of the first and the second.
        const float ys[2] = {c.strip ? 0 : FrameRoundToUnit(700.5f),
                             c.strip ? 256 : FrameRoundToUnit(700.5f - 128)};
        const float ts[2] = {c.strip ? 0.998046875f : 1.0f / 256, c.strip ? 0.001953125f : 255.0f / 256};
        const float us[4] = {c.strip ? 0.0009765625f : 1.0f / 1024, c.edge, c.edge,
                             c.strip ? 0.0009765625f : 0};
        for (uint32_t k = 0; k < 8; ++k) {
            const FrameVertex& v = g.vertices[k];
            SCOPED_TRACE(testing::Message()
                         << (c.strip ? "strip " : "border ") << c.width << " vertex " << k);
            EXPECT_FLOAT_EQ(c.columns[k / 2], v.x);
            EXPECT_FLOAT_EQ(ys[k % 2], v.y);
            EXPECT_FLOAT_EQ(us[k / 2], v.s);
            EXPECT_FLOAT_EQ(ts[k % 2], v.t);
        }
    }
}

TEST_F(UiArtTest, TheQuadCarriesPositionAndItsTextureSetsInItsFormat) {
    EXPECT_EQ(1u, UiArtQuadFormat(0));
    EXPECT_EQ(0x301u, UiArtQuadFormat(2));
    EXPECT_EQ((std::vector<float>{0, 20, 0, 30, 20, 0, 0, 0, 0, 30, 0, 0}),
              UiArtQuadVertices({30, 20}, 0, nullptr, nullptr));
    const Vec2 origins[2] = {{0.25f, 0.5f}, {0, 0}};
    const Vec2 sizes[2] = {{0.5f, 0.25f}, {1, 1}};
    const std::vector<float> v = UiArtQuadVertices({30, 20}, 2, origins, sizes);
    ASSERT_EQ(4u * 7, v.size());
    const std::vector<float> corner3(v.begin() + 21, v.end());
    EXPECT_EQ((std::vector<float>{30, 0, 0, 0.75f, 0.75f, 1, 1}), corner3);
    const std::vector<float> corner1(v.begin() + 7, v.begin() + 14);
    EXPECT_EQ((std::vector<float>{30, 20, 0, 0.75f, 0.5f, 1, 0}), corner1);
    const Vec2 size = {30, 20};
    const HGrGeoset geoset = UiArtCreateQuadGeoset(&size, 2, origins, sizes);
    ASSERT_NE(nullptr, geoset);
    const std::vector<Vec3> positions = Testing::GrGeosetPositionsForTest(geoset);
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(30, positions[3].x);
    EXPECT_EQ(0, positions[3].y);
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
}

TEST_F(UiArtTest, FeaturesMapToTheirUnlockTypesAndTypesToTheirNames) {
    const std::pair<uint32_t, uint32_t> types[] = {{5, 0}, {36, 1}, {4, 2}, {2, 3}, {44, 3},
                                                   {3, 4}, {45, 4}, {7, 5}, {0, 5}, {131, 5}};
    for (const auto& [feature, type] : types)
        EXPECT_EQ(type, UiAccountFeatureGetUnlockType(feature)) << feature;
    const uint32_t named[ACCOUNT_UNLOCK_TYPES] = {5, 36, 4, 2, 3};
    for (uint32_t type = 0; type < ACCOUNT_UNLOCK_TYPES; ++type) {
        EXPECT_EQ(ConstAccountGetFeature(named[type]), UiAccountFeatureGetNameTextId(type));
        EXPECT_EQ(0u, UiAccountFeatureCount(type)) << "no credits before the account says so";
    }
    EXPECT_ASSERT(UiAccountFeatureCount(5), "No valid case for switch variable 'unlockType'");
    EXPECT_ASSERT(UiAccountFeatureGetNameTextId(5), "No valid case for switch variable 'unlockType'");
}

}  // namespace
