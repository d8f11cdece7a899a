// Agent texts drawn on a GL ES device on llvmpipe: a floating -1234 shows its digit cells left to
// right from the number sheet, a skill's icon stands right of its number's digits, two name plates
// of agents at one spot do not cover each other, and a bubble's tail hangs under its speaker.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A TGA file of the texel function's colours (0xAARRGGBB).
std::string Tga(uint32_t width, uint32_t height, const std::function<GrColor(uint32_t, uint32_t)>& texel) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const GrColor c = texel(x, y);
            std::memcpy(&pixels[(size_t(y) * width + x) * 4], &c, 4);
        }
    const uint8_t* levels[1] = {pixels.data()};
    TArray<uint8_t> file;
    if (!GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {width, height}, 1))
        return {};
    return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
}

Vec3 s_mesaAgentPos[3];
Vec2 s_mesaScreen;

constexpr AtAgentSource MESA_SOURCE = {
    [](AgentId a) -> uint32_t { return a >= 1 && a <= 2; },
    [](AgentId a, Vec3* out) { *out = s_mesaAgentPos[a]; },
    [](AgentId) { return 0.0f; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 3; },
    [](Vec3* out) { *out = s_mesaAgentPos[1]; },
    [](float out[2]) {
        out[0] = s_mesaScreen.x;
        out[1] = s_mesaScreen.y;
    },
};

// The game view's part: before the texts step, the camera's transforms go in and the plates are
// pushed apart; the interface's drawing sets its own afterwards.
uint32_t MesaViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        GrMatrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
        GrMatrix projection = {{{1.0f / 200, 0, 0, 0}, {0, 0, -1.0f / 200, 0}, {0, 1, 0, 0}}, 0};
        GrTransformLoad(GR_TRANSFORM_VIEW, &view);
        GrTransformLoad(GR_TRANSFORM_PROJECTION, &projection);
        AgentTextUpdate();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class AgentTextMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void Begin() {
        Start(256, 256);
        Background(0xFFFFFFFF);
        s_mesaScreen = FrameGetScreenRect();
        AtSetAgentSource(&MESA_SOURCE);
        m_view = FrameCreate(0, 0, 1, MesaViewProc, nullptr, nullptr);
        FrameSetRect(m_view, {0, 0}, s_mesaScreen);
        FrameRegisterMsg(m_view, FRAME_MSG_RENDER);
        AgentTextInit();
    }
    void End() {
        FrameDestroy(m_view);
        AgentTextDestroy();
        AtSetAgentSource(nullptr);
    }
    float Unit() const { return s_mesaScreen.x / float(m_width); }

    HFrame m_view = 0;
};

TEST_F(AgentTextMesaTest, ANegativeNumberReadsItsCellsLeftToRight) {
    Begin();
    s_mesaAgentPos[1] = {0, 1, 7};  // the body anchor (12 up) at the centre
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.value = -1234;
    AgentTextCreateFloat(m_view, AtModelNumberProc, rec);
    for (int i = 0; i < 6; ++i)
        DrawFrame();
    // Each character covers the right half of the one before: across the rows through the digits,
    // the cells' colours stand in the order of the cells (by their mean column).
    std::map<GrColor, std::pair<double, uint32_t>> where;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column)
            for (uint32_t cell : {10u, 1u, 2u, 3u, 4u}) {
                const GrColor want = UiArt::CellColor(265567, cell);
                if (UiTesting::Near(At(column, row), want)) {
                    where[want].first += column;
                    ++where[want].second;
                }
            }
    std::vector<std::pair<double, GrColor>> byColumn;
    for (const auto& [colour, sum] : where)
        byColumn.push_back({sum.first / sum.second, colour});
    std::sort(byColumn.begin(), byColumn.end());
    std::vector<GrColor> order;
    for (const auto& [column, colour] : byColumn)
        order.push_back(colour);
    std::vector<GrColor> expected;
    for (uint32_t cell : {10u, 1u, 2u, 3u, 4u})
        expected.push_back(UiArt::CellColor(265567, cell));
    EXPECT_EQ(expected, order);
    End();
}

TEST_F(AgentTextMesaTest, TwoPlatesAtOneSpotDoNotOverlap) {
    Begin();
    s_mesaAgentPos[1] = s_mesaAgentPos[2] = {0, 1, -7};
    std::vector<HFrame> plates;
    for (AgentId agent : {1u, 2u}) {
        AgentNameRec rec = {};
        rec.agent = agent;
        rec.background = 1;
        rec.name = TextEncodeId(1);
        plates.push_back(AgentTextCreateName(m_view, rec));
        // Blank names: the plates take their size without glyphs over the backgrounds.
        FrameTextDecoded decoded = {0, u"      "};
        FrameSendInternal(Frame::FromId(FrameGetChild(plates.back(), 0)), FRAME_MSG_TEXT_DECODED, &decoded,
                          nullptr);
    }
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    // Each plate's quarter-black background greys the white; where two lay over each other the
    // grey would darken twice.
    uint32_t grey = 0, darker = 0;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column) {
            const uint32_t r = (At(column, row) >> 16) & 0xFF;
            if (r < 0xF0 && r > 0xA8)
                ++grey;
            else if (r <= 0xA8)
                ++darker;
        }
    EXPECT_EQ(0u, darker);
    const Rect a = FrameGetFrameRect(plates[0]), b = FrameGetFrameRect(plates[1]);
    EXPECT_LE(a.y1, b.y0 + 0.01f);
    const float u = Unit();
    const float area = ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0)) / (u * u);
    EXPECT_NEAR(area, float(grey), area * 0.15f + 4);
    EXPECT_GT(grey, 0u);
    End();
}

// The skill's icon is drawn from the skill image list beside the digits: 10 units right of them.
TEST_F(AgentTextMesaTest, ASkillIconStandsRightOfTheDigits) {
    constexpr uint32_t SKILL = 31, ICON = 910002;
    constexpr GrColor RING = 0xFF3070D0u;
    const std::string iconFile = UiArt::IconFile(ICON, 64);
    m_archive.Put(ICON, iconFile);
    // The overlay's cells are rings, open over the icon.
    m_archive.Put(UI_ICON_SKILL_OVERLAY_FILE, Tga(256, 128, [](uint32_t x, uint32_t y) {
                      const uint32_t cx = x % 56, cy = y % 56;
                      return (cx < 8 || cx >= 48 || cy < 8 || cy >= 48) && x < 224 ? RING : 0u;
                  }));
    ConstSkill row = *ConstSkillGet(SKILL);
    row.fileId = ICON;
    row.flags = 0;
    row.images[0] = row.images[1] = 0;
    ConstSkillSetRowForTest(SKILL, &row);
    // The icon's plain colour, away from its light diagonal.
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    ASSERT_TRUE(
        GrImageLoad(uint32_t(iconFile.size()), iconFile.data(), &bits, nullptr, &format, &dims, &levels));
    GrColor plain = 0;
    std::memcpy(&plain, bits[0] + (size_t(20) * dims.x + 44) * 4, 4);
    GrImageFree(bits);

    Begin();
    UiIconCreateSkillOverlays();
    s_mesaAgentPos[1] = {0, 1, 7};
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.value = 56;
    rec.skill = SKILL;
    rec.skillDisplay = 1;
    const HFrame number = AgentTextCreateFloat(m_view, AtModelNumberProc, rec);
    // Its picture is in the list once the icon's file is read.
    uint32_t lastDigit = 0, firstIcon = m_width, iconPixels = 0;
    for (int i = 0; i < 60 && FrameIsValid(number) && iconPixels < 20; ++i) {
        DrawFrame();
        lastDigit = 0, firstIcon = m_width, iconPixels = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                const GrColor c = At(x, y);
                if (UiTesting::Near(c, UiArt::CellColor(265565, 5)) ||
                    UiTesting::Near(c, UiArt::CellColor(265565, 6)))
                    lastDigit = std::max(lastDigit, x);
                if (UiTesting::Near(c, plain)) {
                    firstIcon = std::min(firstIcon, x);
                    ++iconPixels;
                }
            }
    }
    EXPECT_GE(iconPixels, 20u) << "the icon is drawn";
    EXPECT_GT(lastDigit, 0u) << "the digits are drawn";
    EXPECT_GT(firstIcon, lastDigit) << "the icon stands right of the digits";
    End();
    UiIconShutdown();
    ConstSkillSetRowForTest(SKILL, nullptr);
}

// A bubble's tail, its own colour in the placeholder texture, lies under the speaker and below the
// bubble's body.
TEST_F(AgentTextMesaTest, TheBubblesTailPointsDownAtTheSpeaker) {
    Begin();
    // The speaker stands near the left edge: the bubble is held on the screen, and its tail leaves
    // the middle to stay under the speaker.
    s_mesaAgentPos[1] = {-190, 1, -20};
    AgentSpeechRec rec = {1, TextEncodeId(1), 0, 0};
    const HFrame bubble = AgentTextCreateSpeech(m_view, rec);
    // Blank words: the bubble takes its size without glyphs over its body.
    FrameTextDecoded decoded = {0, u"                        "};
    FrameSendInternal(Frame::FromId(FrameGetChild(bubble, 3)), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    ASSERT_TRUE(FrameIsShown(bubble));
    const GrColor body = UiArt::CellColor(144538, 0), tail = UiArt::CellColor(144538, 1);
    double tailColumns = 0;
    uint32_t tails = 0, bodies = 0, bodyLeft = m_width, bodyRight = 0, bodyBottom = 0, tailBottom = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x) {
            if (UiTesting::Near(At(x, y), tail)) {
                tailColumns += x;
                ++tails;
                tailBottom = std::max(tailBottom, y);
            } else if (UiTesting::Near(At(x, y), body)) {
                ++bodies;
                bodyLeft = std::min(bodyLeft, x);
                bodyRight = std::max(bodyRight, x);
                bodyBottom = std::max(bodyBottom, y);
            }
        }
    ASSERT_GT(tails, 0u);
    ASSERT_GT(bodies, tails);
    // The speaker's column: its x through the projection (1/200 of the half width a unit).
    const float speaker = (1.0f + s_mesaAgentPos[1].x / 200.0f) * float(m_width) / 2;
    EXPECT_NEAR(speaker, tailColumns / tails, 8.0f / Unit()) << "under the speaker";
    EXPECT_LT(bodyLeft + 2, uint32_t(tailColumns / tails));
    EXPECT_LT(tailColumns / tails + 4, (bodyLeft + bodyRight) / 2.0) << "off the bubble's middle";
    EXPECT_GE(tailBottom, bodyBottom) << "the tail hangs at the bubble's foot";
    End();
}

}  // namespace
