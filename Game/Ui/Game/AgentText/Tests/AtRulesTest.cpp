// The agent texts' rules on their own: the floats' curves and splines, the digit cells and model of
// a number and its material, the scales and fades, a bubble's geometry and its text cleaning.
#include "Engine/Frame/FrameModel.h"
#include "Game/Ui/Game/AgentText/AgentText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(AtSplineTest, KeysAndValuesBetweenThem) {
    struct Row {
        uint32_t spline, curve;
        float t, value;
    };
    const float low = 42.102146f, high = 150.0f;
    const Row rows[] = {
        // On the keys, before the first and after the last.
        {1, AT_CURVE_SCALE, 0.0f, 0.757401f},
        {1, AT_CURVE_SCALE, 0.07879f, 1.230104f},
        {1, AT_CURVE_SCALE, 0.248886f, 0.88414f},
        {1, AT_CURVE_SCALE, 1.0f, 0.88414f},
        {1, AT_CURVE_OPACITY, 1.12f, 1.0f},
        {1, AT_CURVE_OPACITY, 1.25f, 0.0f},
        {0, AT_CURVE_OPACITY, -1.0f, 0.001f},
        {0, AT_CURVE_SCALE, 0.9f, 0.757401f},
        {2, AT_CURVE_HEIGHT, 0.7f, 22.102146f},
        // Linear halfway.
        {0, AT_CURVE_HEIGHT, 0.625f, (low + high) / 2},
        {2, AT_CURVE_SCALE, 0.218691f / 2, (0.432134f + 0.757401f) / 2},
        {2, AT_CURVE_OPACITY, 1.185f, 0.5f},
        // Catmull-Rom between two keys with doubled ends: halfway, and the quarter's weight.
        {1, AT_CURVE_HEIGHT, 0.625f, (low + high) / 2},
        {1, AT_CURVE_HEIGHT, 0.3125f, low + 0.203125f * (high - low)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.spline) + " " + std::to_string(r.curve) + " " + std::to_string(r.t));
        EXPECT_NEAR(r.value, AtSplineEvaluate(r.spline, r.curve, r.t), 1e-4f);
    }
    for (uint32_t s = 0; s < FLOATER_SPLINES; ++s)
        EXPECT_FLOAT_EQ(1.25f, AtSplineDuration(s));
}

TEST(AtSplineTest, CurveEdges) {
    EXPECT_EQ(0.0f, AtCurveEvaluate(nullptr, 0, true, 1.0f));
    const AtCurveKey same[] = {{1, 5}, {1, 7}, {2, 9}};
    // Equal times give the earlier key's value; binary search finds the first key at or after x.
    EXPECT_FLOAT_EQ(5.0f, AtCurveEvaluate(same, 3, false, 1.0f));
    EXPECT_FLOAT_EQ(8.0f, AtCurveEvaluate(same, 3, false, 1.5f));
    EXPECT_FLOAT_EQ(9.0f, AtCurveEvaluate(same, 3, true, 3.0f));
    // A negative number grows past its size quickly and settles smaller.
    EXPECT_GT(AtSplineEvaluate(1, AT_CURVE_SCALE, 0.08f), 1.2f);
    EXPECT_LT(AtSplineEvaluate(1, AT_CURVE_SCALE, 0.5f), 0.9f);
}

TEST(AtNumberTest, CellsLeftToRight) {
    struct Row {
        int32_t value;
        std::vector<uint32_t> cells;
    };
    const Row rows[] = {
        {0, {0}},
        {7, {11, 7}},
        {-7, {10, 7}},
        {10, {11, 1, 0}},
        {-1234, {10, 1, 2, 3, 4}},
        {123456, {11, 2, 3, 4, 5, 6}},
        {99999, {11, 9, 9, 9, 9, 9}},
        {-99999, {10, 9, 9, 9, 9, 9}},
        {100000, {11, 0, 0, 0, 0, 0}},
        {-100000, {10, 0, 0, 0, 0, 0}},
        {INT_MAX, {11, 8, 3, 6, 4, 7}},
        // The magnitude of the most negative value is taken unsigned.
        {INT_MIN, {10, 8, 3, 6, 4, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        uint32_t cells[6] = {99, 99, 99, 99, 99, 99};
        const uint32_t n = AtNumberCells(r.value, cells);
        EXPECT_EQ(r.cells, std::vector<uint32_t>(cells, cells + n));
    }
}

TEST(AtNumberTest, ModelQuadsAndCells) {
    AtNumberModel m;
    AtBuildNumberModel(-1234, &m);
    EXPECT_EQ(5u, m.cells);
    EXPECT_EQ(80.0f, m.width);
    EXPECT_EQ(52.0f, m.height);
    EXPECT_EQ(-40.0f, m.x0);
    ASSERT_EQ(20u, m.vertices.Count());
    ASSERT_EQ(30u, m.indices.Count());
    // The minus sign (cell 10: column 2, row 2) first, 32 wide, v1 at y 0.
    const AtNumberVertex& a = m.vertices[0];
    const AtNumberVertex& d = m.vertices[3];
    EXPECT_EQ(-40.0f, a.x);
    EXPECT_EQ(0.0f, a.y);
    EXPECT_EQ(0.5f, a.u);
    EXPECT_EQ(0.75f, a.v);
    EXPECT_EQ(-8.0f, d.x);
    EXPECT_EQ(32.0f, d.y);
    EXPECT_EQ(0.75f, d.u);
    EXPECT_EQ(0.5f, d.v);
    // The digit 4 (column 0, row 1) last, from x0 + 64.
    EXPECT_EQ(24.0f, m.vertices[16].x);
    EXPECT_EQ(0.0f, m.vertices[16].u);
    EXPECT_EQ(0.5f, m.vertices[16].v);
    const std::vector<uint16_t> second(m.indices.Ptr() + 6, m.indices.Ptr() + 12);
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 6, 5, 7}), second);

    AtBuildNumberModel(0, &m);
    EXPECT_EQ(16.0f, m.width);
    EXPECT_EQ(4u, m.vertices.Count());
}

uint32_t ValidAbove100(AgentId agent) {
    return agent > 100;
}
uint32_t AllegianceOf(AgentId agent) {
    return agent == 103 ? 3 : 1;
}

TEST(AtNumberTest, MaterialByKindSignAndSource) {
    AtAgentSource source = AtGetAgentSource();
    source.validate = ValidAbove100;
    source.allegiance = AllegianceOf;
    AtSetAgentSource(&source);
    struct Row {
        int32_t kind, value;
        AgentId source;
        uint32_t material;
    };
    const Row rows[] = {
        {0, 5, 0, 0},   {2, -5, 0, 1},  {1, 5, 0, 2},    {7, 0, 0, 2},   {0, -5, 0, 3},
        {0, -5, 50, 3}, {0, 0, 103, 3}, {0, -5, 101, 4}, {0, 0, 101, 4},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.material, AtNumberMaterialIndex(r.kind, r.value, r.source))
            << r.kind << " " << r.value << " " << r.source;
    AtSetAgentSource(nullptr);
    EXPECT_EQ(265565u, AT_NUMBER_FILES[0]);
    EXPECT_EQ(265568u, AT_NUMBER_FILES[4]);
}

TEST(AtScaleTest, BaseScaleAndPlateFade) {
    struct Row {
        float fontScale;
        uint32_t percent;
        float d2, scale;
    };
    const Row rows[] = {
        {1, 0, -1, 0.7f},       {1, 100, -1, 1.5f},    {2, 100, -1, 0.75f},
        {0.5f, 100, -1, 1.5f},  {1, 100, 0, 1.65f},    {1, 100, 3000000, 1.2f},
        {1, 0, 3000000, 0.56f}, {1, 0, 6000000, 0.5f}, {1, 100, 30000000, 0.5f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.scale, AtFloatBaseScale(r.fontScale, r.percent, r.d2), 1e-5f)
            << r.percent << " " << r.d2;

    EXPECT_FLOAT_EQ(1.0f, AtNameFadeOpacity(1000.0f * 1000.0f));
    EXPECT_FLOAT_EQ(0.83125f, AtNameFadeOpacity(2000.0f * 2000.0f));
    EXPECT_FLOAT_EQ(0.55f, AtNameFadeOpacity(3000.0f * 3000.0f));
    EXPECT_FLOAT_EQ(0.55f, AtNameFadeOpacity(1e9f));
    EXPECT_FLOAT_EQ(1.0f, AtNameFadeOpacity(0));
}

TEST(AtBubbleTest, GeometryColumnsRowsAndCells) {
    FrameModelGeometry g;
    AtBubbleGeometry({4, 10, 104, 40}, 20, &g);
    ASSERT_EQ(24u, g.vertices.Count());
    ASSERT_EQ(90u, g.indices.Count());
    const float xs[6] = {4, 8, 24, 32, 100, 104};
    const float ys[4] = {10, 20, 36, 40};
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float vs[4] = {1, 0.84375f, 0.0625f, 0};
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t r = 0; r < 4; ++r) {
            const FrameVertex& v = g.vertices[c * 4 + r];
            EXPECT_EQ(xs[c], v.x);
            EXPECT_EQ(ys[r], v.y);
            EXPECT_EQ(us[c], v.s);
            EXPECT_EQ(vs[r], v.t);
        }
    // The cell over column 1, row 2: vertex 6 and its neighbours.
    const std::vector<uint16_t> cell(g.indices.Ptr() + 6 * 5, g.indices.Ptr() + 6 * 6);
    EXPECT_EQ((std::vector<uint16_t>{6, 10, 11, 6, 11, 7}), cell);
}

TEST(AtBubbleTest, TheTailStaysUnderTheSpeakerWithinItsMargins) {
    struct Row {
        float anchor, placed, content, tail;
    };
    const Row rows[] = {
        {50, 108, 100, 46},  {0, 108, 100, 4},    {-30, 108, 100, 4}, {6, 108, 100, 4},
        {108, 108, 100, 88}, {500, 108, 100, 88}, {95, 108, 100, 88}, {10, 20, 12, 4},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.tail, AtBubbleTail(r.anchor, r.placed, r.content)) << r.anchor;
}

std::u16string Clean(const std::u16string& in, bool shortText) {
    TArray<char16_t> text;
    for (char16_t c : in)
        text.Add(c);
    text.Add(0);
    AtSpeechTextClean(&text, 0, shortText);
    return text.Ptr();
}

TEST(AtSpeechTextTest, Cleaning) {
    struct Row {
        std::u16string in;
        bool shortText;
        std::u16string out;
    };
    const std::u16string forty = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const Row rows[] = {
        {u"[Sword;123] and [Shield;45]", false, u"[Sword] and [Shield]"},
        {u"<p>Hello<p> there", false, u"Hello there"},
        // The group runs from the first semicolon after the bracket to the first closing bracket
        // after that semicolon, whatever stands between.
        {u"[x[y;12]z] [a;1]", false, u"[x[y]z] [a]"},
        {u"[a;b;c]", false, u"[a]"},
        // A group with an empty part ends the step; earlier groups are already shortened.
        {u"[A;1] [;2] [B;3]", false, u"[A] [;2] [B;3]"},
        {u"[A;1] [C;] [B;3]", false, u"[A] [C;] [B;3]"},
        {u"[A;1] [no end", false, u"[A] [no end"},
        // A less-than sign that begins no paragraph tag ends that step.
        {u"a < b <p>c", false, u"a < b <p>c"},
        {u"<p>a<b><p>c", false, u"a<b><p>c"},
        {u"", false, u""},
        {forty, true, forty.substr(0, 28) + u"..."},
        {forty.substr(0, 31), true, forty.substr(0, 31)},
        {forty.substr(0, 32), true, forty.substr(0, 28) + u"..."},
        {forty, false, forty},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.out, Clean(r.in, r.shortText)) << std::string(r.in.begin(), r.in.end());
}

}  // namespace
