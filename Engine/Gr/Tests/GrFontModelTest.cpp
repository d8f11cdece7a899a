// Text models: bands, pages in shared sheets, the quads and their texture coordinates.
#include "Engine/Gr/GrFontInt.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include <cstring>

namespace {

struct TextVertex {
    float x, y, z, u, v;
};

class GrFontModel : public GrTest::GrModelFixture {
protected:
    void SetUp() override {
        GrModelFixture::SetUp();
        m_font = GrFontCreateDefault();
    }
    void TearDown() override {
        GrModelFixture::TearDown();
        GrFontClose(m_font);
    }
    HGrModel Text(const std::u16string& text, float height, const float pos[3], const GrRect& clip,
                  uint32_t flags = 0) {
        const GrColor color = 0xFFFFFFFF;
        return Keep(GrFontCreateTextModel(m_font, text.data(), uint32_t(text.size()), height, pos, &clip,
                                          &color, flags));
    }
    static std::vector<TextVertex> Vertices(HGrModel model, uint32_t submodel) {
        CGrGeosetData* data = IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data;
        EXPECT_EQ(data->m_vertexFvf, 0x101u);
        std::vector<TextVertex> out(data->m_vertexCount);
        memcpy(out.data(), data->m_vertices, out.size() * sizeof(TextVertex));
        return out;
    }
    static std::vector<uint16_t> Indices(HGrModel model, uint32_t submodel) {
        CGrGeosetData* data = IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data;
        return std::vector<uint16_t>(data->m_index, data->m_index + data->m_indexCount);
    }
    HGrFont m_font = nullptr;
};

TEST_F(GrFontModel, OneBandTextIsOneQuadOfTexelsScaledToTheHeight) {
    const float pos[3] = {10, 20, 0.5f};
    HGrModel model = Text(u"Hello", 42, pos, GrRect{-1000, -1000, 1000, 1000});
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(ptr->m_submodel.Count(), 1u);
    EXPECT_EQ(ptr->m_renderGroup, 6u);
    float width = 0;
    GrFontMeasure(m_font, u"Hello", 5, 1e6f, 21, 0, nullptr, &width);
    const uint32_t extent = uint32_t(width);
    uint32_t bandW = 4;
    while (bandW < extent + 2)
        bandW *= 2;
    auto v = Vertices(model, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(Indices(model, 0), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const float s = 42.0f / 21;
    // Text column 0 at pos.x: the band's blank first column one texel to its left.
    EXPECT_FLOAT_EQ(v[0].x, 10 - s);
    // The text's top row at the top of its 21-row cell, whatever the band's power of two (32):
    // the band's spare rows would lift it. Downwards the quad ends where the rows the sheet holds
    // end (the glyphs' last used row), one texel to s.
    EXPECT_FLOAT_EQ(v[0].y, 20 + 21 * s);
    EXPECT_FLOAT_EQ(v[1].x, 10 + (bandW - 2) * s);
    EXPECT_GE(v[2].y, 20);
    EXPECT_LT(v[2].y, v[0].y);
    EXPECT_NEAR((v[0].y - v[2].y) / s, (v[2].v - v[0].v) * 256, 1e-3);
    EXPECT_FLOAT_EQ(v[3].z, 0.5f);
    // Left vertices nudged right, right ones left, all down by half a sheet texel.
    EXPECT_NEAR(v[1].u - v[0].u, float(bandW) / 256 - 1.0f / 256, 1e-6);
    EXPECT_NEAR(std::fmod(v[0].u * 512, 2.0f), 1.0f, 1e-4);
    EXPECT_NEAR(std::fmod(v[0].v * 512, 2.0f), 1.0f, 1e-4);
}

TEST_F(GrFontModel, WideTextsSplitIntoOverlappingBandsOfTwoHundredFiftySixColumns) {
    std::u16string text(60, u'W');
    float width = 0;
    GrFontMeasure(m_font, text.data(), uint32_t(text.size()), 1e6f, 21, 0, nullptr, &width);
    const uint32_t extent = uint32_t(width);
    ASSERT_GT(extent, 510u);
    const uint32_t bands = (extent + 255) / 255;
    const float pos[3] = {0, 0, 0};
    HGrModel model = Text(text, 21, pos, GrRect{-1e6f, -1e6f, 1e6f, 1e6f});
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(ptr->m_submodel.Count(), 1u);  // 32-row bands, eight to a page
    auto v = Vertices(model, 0);
    ASSERT_EQ(v.size(), 4 * bands);
    for (uint32_t b = 0; b + 1 < bands; ++b) {
        EXPECT_FLOAT_EQ(v[4 * b + 1].x - v[4 * b].x, 255) << "band " << b;
        EXPECT_FLOAT_EQ(v[4 * (b + 1)].x, v[4 * b + 1].x) << "the next band starts at the previous right";
    }
    auto idx = Indices(model, 0);
    ASSERT_EQ(idx.size(), 6 * bands);
    EXPECT_EQ(idx[6], 4);
}

TEST_F(GrFontModel, AClippedTextKeepsItsTexelsWhereTheLayoutPutThem) {
    // At the font's own height one texel is one unit: the clip cuts 5 columns off the left (5.5
    // units, rounded down) and 11 rows off the top; the rest stays in place.
    const float pos[3] = {10, 20, 0};
    HGrModel model = Text(u"Hello", 21, pos, GrRect{15.5f, 0, 1000, 30});
    auto v = Vertices(model, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 10 + 5 - 1) << "text column 5 at 15, after the band's blank column";
    EXPECT_FLOAT_EQ(v[0].y, 30) << "text row 11 below 20 + 21 - 11";
    EXPECT_NEAR(v[2].v - v[0].v, (v[0].y - v[2].y) / 256, 1e-6);
}

TEST_F(GrFontModel, ClippedAwayTextsAndSpacesStillMakeModels) {
    const float pos[3] = {0, 0, 0};
    HGrModel gone = Text(u"Hidden", 21, pos, GrRect{500, 500, 600, 600});
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(Vertices(gone, 0).size(), 4u);
    HGrModel spaces = Text(u"    ", 21, pos, GrRect{-1000, -1000, 1000, 1000}, GR_FONT_OUTLINE);
    ASSERT_NE(spaces, nullptr);
    EXPECT_GE(IGrFontPageSheetCount(), 1u);
}

}  // namespace
