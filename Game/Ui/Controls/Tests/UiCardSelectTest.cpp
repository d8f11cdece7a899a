// The card carousel: its row geometry as goldens, the glow texture and the card-back mesh, and its
// choice by keys, clicks and messages as the parent hears it.
#include "Game/Ui/Controls/UiCardSelect.h"

#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(UiCardSelectGeometry, RowWidthAndFieldOfViewFollowTheAspect) {
    struct Row {
        UiCardSelectParams params;
        float aspect;
        float rowWidth;
        float fov;
    };
    const Row rows[] = {
        {{0.6f, 0.6f, -0.2f, 0, 1, 4},
         16.0f / 9.0f,
         2.0f,
         1.308997f},                                        // the play-style page on a wide screen
        {{0.4f, 0.4f, 0, 1, 1, 8}, 5.0f, 2.4f, 1.48837f},   // the selector on a very wide frame
        {{0.4f, 0.4f, 0, 1, 1, 8}, 4.0f, 2.0f, 1.308997f},  // 2/a = 0.5 is still above b = 0.48
    };
    for (const Row& row : rows) {
        float width = 0;
        float fov = 0;
        UiCardSelectLayout(row.params, row.aspect, &width, &fov);
        EXPECT_NEAR(row.rowWidth, width, 1e-5f) << row.aspect;
        EXPECT_NEAR(row.fov, fov, 1e-5f) << row.aspect;
    }
}

TEST(UiCardSelectGeometry, CardPositionsDealTimesScrollLimitsAndWheel) {
    // Four cards of four visible: centred on the row, one third apart.
    EXPECT_FLOAT_EQ(0.0f, UiCardSelectCardT(0, 4, 4, 0));
    EXPECT_FLOAT_EQ(1.0f, UiCardSelectCardT(3, 4, 4, 0));
    EXPECT_FLOAT_EQ(0.5f, UiCardSelectCardT(0, 1, 4, 0));
    EXPECT_FLOAT_EQ(0.25f, UiCardSelectCardT(0, 4, 4, 0.25f));
    EXPECT_FLOAT_EQ(0.0f, UiCardSelectDealStart(0, 1));
    EXPECT_FLOAT_EQ(0.25f, UiCardSelectDealStart(1, 3));
    EXPECT_FLOAT_EQ(0.5f, UiCardSelectDealStart(4, 5));
    EXPECT_FLOAT_EQ(0.5f / 3.0f, UiCardSelectScrollLimit(2, 4));
    EXPECT_FLOAT_EQ((4.5f - 0.0f) / 3.0f, UiCardSelectScrollLimit(10, 4));
    EXPECT_FLOAT_EQ(-0.013333334f / 8.0f, UiCardSelectWheelStep(8));
}

TEST(UiCardSelectGeometry, GlowTextureAndCardBackMesh) {
    EXPECT_EQ(200, UiCardSelectGlowTexel(16, 16));
    EXPECT_EQ(50, UiCardSelectGlowTexel(24, 16));
    EXPECT_EQ(0, UiCardSelectGlowTexel(0, 0));
    const uint32_t* vertices = UiCardSelectBackVertices();
    uint32_t groups[UI_CARD_BACK_GROUPS] = {};
    for (uint32_t v = 0; v < UI_CARD_BACK_VERTICES; ++v) {
        const uint32_t group = vertices[v * UI_CARD_BACK_VERTEX_WORDS + 3];
        ASSERT_LT(group, UI_CARD_BACK_GROUPS);
        ++groups[group];
    }
    EXPECT_EQ(49u, groups[0]);
    EXPECT_EQ(49u, groups[1]);
    EXPECT_EQ(43u, groups[2]);
    EXPECT_EQ(43u, groups[3]);
    const uint16_t* indices = UiCardSelectBackIndices();
    for (uint32_t i = 0; i < UI_CARD_BACK_INDICES; ++i)
        ASSERT_LT(indices[i], UI_CARD_BACK_VERTICES);
}

class UiCardSelectTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId == UI_CARD_SELECT_NOTIFY_PICK) {
                const auto* pick = static_cast<const UiCardSelectPick*>(notify->data);
                m_picks.push_back({pick->activate, pick->index});
            } else if (notify->notifyId == UI_CARD_SELECT_NOTIFY_DISABLED) {
                m_disabled.push_back(uint32_t(reinterpret_cast<uintptr_t>(notify->data)));
            }
            return true;
        });
    }
    HFrame Carousel(const std::vector<uint32_t>& enabled, uint32_t visible = 4) {
        m_params = {0.6f, 0.6f, -0.2f, 0, 1, visible};
        const HFrame frame = Control(UiCardSelectProc, 0, {0, 0, 800, 450}, &m_params);
        for (uint32_t on : enabled) {
            UiCardSelectAdd add = {on, nullptr, {0, 0, 1, 1}, {0, 0, 1, 1}};
            FrameSendMsg(frame, UI_CARD_SELECT_MSG_ADD, &add, nullptr);
        }
        FrameLayoutRun();  // the row lays itself out for the frame's aspect
        return frame;
    }
    uint32_t Selected(HFrame frame) {
        uint32_t index = 99;
        FrameSendMsg(frame, UI_CARD_SELECT_MSG_GET_SELECTED, nullptr, &index);
        return index;
    }
    void Key(HFrame frame, uint32_t key) { Send(frame, FRAME_MSG_KEY_DOWN, &key); }
    void Frames(HFrame frame, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            float dt = 0.1f;
            Send(frame, FRAME_MSG_PREPARE, &dt);
        }
    }
    // Clicks along the row's line, at the stored mouse point: how many found a card.
    // Clicks across the middle of the view (reach 1), or on past its sides.
    size_t ClicksThatHit(HFrame frame, float reach = 1.0f) {
        const size_t before = m_picks.size() + m_disabled.size();
        FrameMouseMsg mouse = {};
        for (float x = 0.02f - reach; x < reach; x += 0.04f) {
            mouse.x = x;
            Send(frame, FRAME_MSG_MOUSE_MOVE, &mouse);
            Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
        }
        return m_picks.size() + m_disabled.size() - before;
    }
    UiCardSelectParams m_params = {};
    std::vector<std::pair<uint32_t, uint32_t>> m_picks;
    std::vector<uint32_t> m_disabled;
};

// The shared card back is built from its mesh as it is, every group the mesh names held by the
// geoset: the first card, and a card after the last was freed, build it without a complaint, and
// each card draws it.
TEST_F(UiCardSelectTest, TheCardBackIsBuiltWithEveryGroupItsMeshNames) {
    Testing::LogCapture log;
    for (uint32_t round = 0; round < 2; ++round) {
        const HFrame frame = Carousel({1, 1});
        Frames(frame, 20);
        FrameSendMsg(frame, UI_CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
    }
    for (const Testing::LogLine& line : log.Lines())
        EXPECT_LT(line.severity, int(LOG_ERROR)) << line.text;
}

TEST_F(UiCardSelectTest, KeysWrapAndSkipDisabledCards) {
    const HFrame frame = Carousel({1, 1, 0, 1});
    struct Step {
        uint32_t key;
        uint32_t selected;
    };
    // Forwards from nothing starts at the first card; 30/31 step forwards, 28/29 backwards.
    const Step steps[] = {{30, 0}, {31, 1}, {30, 3}, {30, 0}, {28, 3}, {29, 1}};
    for (const Step& step : steps) {
        Key(frame, step.key);
        EXPECT_EQ(step.selected, Selected(frame)) << step.key;
    }
    ASSERT_EQ(6u, m_picks.size());
    EXPECT_EQ(0u, m_picks[0].first);
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardMovesTheSelectionOnUnlessNoneIsLeft) {
    const HFrame frame = Carousel({1, 1, 1});
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    EXPECT_TRUE(m_picks.empty());  // selecting by message tells nobody
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_DISABLE, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    EXPECT_EQ(0u, Selected(frame));
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_DISABLE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_DISABLE, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    EXPECT_EQ(0u, Selected(frame));
    Key(frame, 30);
    EXPECT_EQ(0u, Selected(frame));
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Key(frame, 30);
    EXPECT_EQ(1u, Selected(frame));
}

TEST_F(UiCardSelectTest, AClickPicksTheCardUnderTheMouseAndADisabledOneOnlyTells) {
    const HFrame frame = Carousel({0});
    Frames(frame, 30);
    uint32_t inView = 0;
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_IS_IN_VIEW, nullptr, &inView);
    EXPECT_EQ(1u, inView);
    // The one card stands in the middle of the row, under the centre of the view.
    FrameMouseMsg mouse = {};
    mouse.x = 0;
    mouse.y = 0;
    Send(frame, FRAME_MSG_MOUSE_MOVE, &mouse);
    Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_EQ(std::vector<uint32_t>{0}, m_disabled);
    EXPECT_TRUE(m_picks.empty());
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_ENABLE, nullptr, nullptr);
    mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
    Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    ASSERT_EQ(1u, m_picks.size());
    EXPECT_EQ(std::make_pair(1u, 0u), m_picks[0]);
    // A corner of the view misses the card.
    mouse.x = 0.95f;
    mouse.y = 0.95f;
    Send(frame, FRAME_MSG_MOUSE_MOVE, &mouse);
    Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_EQ(1u, m_picks.size());
}

TEST_F(UiCardSelectTest, TwoVisibleCardsStandOnTheRowsOnePoint) {
    // One control point: its angle would be 0/0 without the guard, and the cards would stand nowhere.
    // The point is the row's left end, half a card beyond the side of the view, where a click past
    // the side meets them.
    const HFrame frame = Carousel({1, 1}, 2);
    Frames(frame, 10);
    EXPECT_EQ(0u, ClicksThatHit(frame));
    EXPECT_LT(0u, ClicksThatHit(frame, 2.0f));
}

TEST_F(UiCardSelectTest, DealingAgainTurnsTheCardsEdgeOnUntilTheyFadeIn) {
    const HFrame frame = Carousel({1, 1, 1});
    EXPECT_EQ(0u, ClicksThatHit(frame));  // nothing is dealt before the first frames
    Frames(frame, 30);
    EXPECT_LT(0u, ClicksThatHit(frame));
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    Frames(frame, 1);
    EXPECT_EQ(0u, ClicksThatHit(frame));
    Frames(frame, 30);
    EXPECT_LT(0u, ClicksThatHit(frame));
}

// A literal text as a server codes it, through the string that only passes its parameter on.
constexpr TextId PASS_ON = 8;
std::u16string Coded(const std::u16string& text) {
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, PASS_ON, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    return std::u16string(coded.Ptr());
}

TEST_F(UiCardSelectTest, LabelsStandOnTheLowerHalfOfTheirOwnCardsWhiteOrGreyByState) {
    std::vector<std::u16string> strings(16);
    strings[PASS_ON] = u"%str1%";
    Testing::TempArchive archive;
    TextTesting::InstallEnglish(&archive, strings, 16);
    const HFrame frame = Carousel({1, 1});
    const char16_t* texts[2] = {u"Ab", u"Cd"};
    for (uint32_t i = 0; i < 2; ++i) {
        const std::u16string coded = Coded(texts[i]);
        UiCardSelectLabel label = {i, 0, frame, coded.c_str()};
        FrameSendMsg(frame, UI_CARD_SELECT_MSG_SET_LABEL, &label, nullptr);
    }
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_DISABLE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    TextTesting::TickUntil([] { return false; }, 8);
    Frames(frame, 30);
    // A size change lays every label out again; only those line models are alive now.
    m_drawn.clear();
    Send(frame, FRAME_MSG_SIZE);
    Send(frame, FRAME_MSG_RENDER_3D);
    // Where each label's line model was put on the row when the cards were drawn.
    struct Seen {
        Vec3 centre;
        Vec3 up;  // where the text's own up points on the row
        GrColor colour;
    };
    auto seen = [&](const std::u16string& text) {
        const UiTesting::Drawn* found = nullptr;
        HGrModel model = nullptr;
        for (const auto& [m, d] : m_drawn) {
            if (d.text == text) {
                found = &d;
                model = m;
            }
        }
        EXPECT_TRUE(found) << std::string(text.begin(), text.end());
        if (!found)
            return Seen{};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelGetTransform(model, 0);
        const float cx = 0.5f * (found->rect.x0 + found->rect.x1),
                    cy = 0.5f * (found->rect.y0 + found->rect.y1);
        float point[2][3] = {{cx, cy, 0}, {cx, cy + 1, 0}};
        GrTransformTransformPoints(GR_TRANSFORM_WORLD, false, 2, point);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return Seen{{point[0][0], point[0][1], point[0][2]},
                    {point[1][0] - point[0][0], point[1][1] - point[0][1], point[1][2] - point[0][2]},
                    found->texel};
    };
    const Seen left = seen(u"Ab");
    const Seen right = seen(u"Cd");
    // Two cards of 0.6 stand a third of the row apart on either side of its middle.
    EXPECT_LT(left.centre.x, -0.1f);
    EXPECT_GT(right.centre.x, 0.1f);
    for (const Seen& label : {left, right}) {
        EXPECT_LT(label.centre.y, 0.0f) << "below the card's middle";
        EXPECT_GT(label.centre.y, -0.3f) << "on the card";
        // Upright: the text's up is the row's up, not mirrored into its down.
        EXPECT_GT(label.up.y, 0.0f);
        EXPECT_GT(label.up.y, std::fabs(label.up.x));
    }
    EXPECT_EQ(0xFFFFFFFFu, left.colour);
    EXPECT_EQ(0xFFA0A0A0u, right.colour);
    // Enabling the card lays its label out again in white.
    m_drawn.clear();
    FrameSendMsg(frame, UI_CARD_SELECT_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Send(frame, FRAME_MSG_RENDER_3D);
    EXPECT_EQ(0xFFFFFFFFu, seen(u"Cd").colour);
    FrameDestroy(frame);
    TextTesting::s_archive = nullptr;
}

TEST_F(UiCardSelectTest, GamepadQueriesLandOnTheNearestCardWellInsideTheRow) {
    // Six cards of four visible: t = -1/3, 0, 1/3, 2/3, 1, 4/3; only cards 2 and 3 lie in 0.1..0.9.
    const HFrame frame = Carousel({1, 1, 1, 1, 1, 1});
    Frames(frame, 30);
    struct Row {
        float x;
        bool right;  // lands on the card right of the middle
    };
    float landed[2] = {0, 0};
    for (const Row& row : {Row{-1.0f, false}, Row{1.0f, true}, Row{-0.05f, false}}) {
        FrameGamepadPoint point = {row.x, 0};
        FrameGamepadQuery query = {0, FRAME_GAMEPAD_NO_POINT, FRAME_GAMEPAD_NO_POINT, 0, 0, 0};
        Send(frame, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
        ASSERT_NE(FRAME_GAMEPAD_NO_POINT, query.x) << row.x;
        EXPECT_EQ(row.right, query.x > 0) << row.x;
        EXPECT_LT(std::fabs(query.x), 0.9f) << "never a card at the row's ends";
        landed[row.right ? 1 : 0] = query.x;
    }
    // A flick goes to the next such card that way, and is left to the frame system past the last.
    struct Flick {
        float from;
        float dx;
        uint32_t handled;
    };
    for (const Flick& flick :
         {Flick{landed[0], 1, 1}, Flick{landed[1], -1, 1}, Flick{landed[0], -1, 0}, Flick{landed[1], 1, 0}}) {
        FrameGamepadFlickMsg msg = {flick.from, 0, flick.dx, 0};
        uint32_t handled = 0;
        Send(frame, FRAME_MSG_GAMEPAD_FLICK, &msg, &handled);
        EXPECT_EQ(flick.handled, handled) << flick.from << " " << flick.dx;
    }
}

}  // namespace
