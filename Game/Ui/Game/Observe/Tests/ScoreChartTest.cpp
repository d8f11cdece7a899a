// The score chart window and its history graph over the live character client's score series:
// the time labels, the ribbon's budget and shape, the scroll bar that follows the newest slices,
// and the kind that outlives the window. The graph is drawn on llvmpipe in ScoreChartMesaTest.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace scorecharttest {

TEST(ScoreHistoryLabelTest, LabelsReadMinutesAndSecondsThenHours) {
    const std::pair<uint32_t, std::u16string> cases[] = {
        {0, u"00:00"},      {30, u"00:30"},       {3599, u"59:59"},
        {3600, u"1:00:00"}, {36061, u"10:01:01"}, {0xFFFFFFFF, u"1193046:28:15"}};
    for (const auto& [seconds, text] : cases) {
        char16_t out[16];
        ScoreHistoryFormatLabel(seconds, out);
        EXPECT_EQ(text, std::u16string(out)) << seconds;
    }
}

struct BudgetCase {
    uint32_t samples, scroll;
    float width;
    uint32_t vertices, indices;
};

TEST(ScoreRibbonTest, BudgetCoversTheVisibleSamplesAndNothingBelowAPixel) {
    const BudgetCase cases[] = {
        {0, 0, 512, 0, 0},
        {1, 0, 512, 0, 0},
        {2, 0, 512, 4, 6},
        {100, 0, 512, 298, 888},
        {100, 44, 512, 232, 690},
        {100, 198, 512, 0, 0},
        {1000, 0, 512, 1534, 4596},
        // A graph narrower than a pixel has no room (the cap would go below zero).
        {100, 0, 0.5f, 0, 0},
        {100, 0, 1, 0, 0},
        {100, 0, 2, 4, 6},
        {100, 0, -3, 0, 0},
    };
    for (const BudgetCase& c : cases) {
        const ScoreRibbonBudget budget = ScoreRibbonGetBudget(c.samples, c.scroll, c.width);
        EXPECT_EQ(c.vertices, budget.vertices) << c.samples << "/" << c.scroll << "/" << c.width;
        EXPECT_EQ(c.indices, budget.indices) << c.samples << "/" << c.scroll << "/" << c.width;
    }
}

// Flat runs and 0 <-> 255 spikes at any scroll and width: the index cursor always ends on its
// budget, every index names a written vertex, and where the line runs straight both edges lie
// 1.5 px from it.
TEST(ScoreRibbonTest, RibbonFillsItsBudgetAndKeepsItsWidthOnStraightRuns) {
    std::mt19937 random(147);
    const float height = 256;
    for (int round = 0; round < 400; ++round) {
        const uint32_t count = random() % 300;
        std::vector<uint32_t> samples(count);
        uint32_t value = random() % 256;
        for (uint32_t k = 0; k < count; ++k) {
            switch (random() % 4) {
                case 0:
                    value = value ? 0 : 255;
                    break;
                case 1:
                    value = random() % 256;
                    break;
                default:
                    break;
            }
            samples[k] = value;
        }
        const uint32_t scroll = (random() % 400) & ~1u;
        const float width = float(random() % 2049) + (round % 3 ? 0.0f : 0.5f);
        const ScoreRibbonBudget budget = ScoreRibbonGetBudget(count, scroll, width);
        std::vector<ScoreRibbonVertex> vertices(budget.vertices + 1);
        std::vector<uint16_t> indices(budget.indices + 1);
        SCOPED_TRACE(testing::Message() << count << " samples, scroll " << scroll << ", width " << width);
        ASSERT_TRUE(
            ScoreRibbonBuild(samples.data(), count, scroll, width, height, vertices.data(), indices.data()));
        for (uint32_t i = 0; i < budget.indices; ++i)
            ASSERT_LT(indices[i], budget.vertices);
        if (budget.vertices < 4)
            continue;
        const uint32_t s = scroll / 2;
        const auto y = [&](uint32_t k) { return 12 + (height - 12) * float(samples[k]) / 255; };
        for (uint32_t step = 0; 2 + 3 * step + 1 < budget.vertices; ++step) {
            const uint32_t k = s + 1 + step;
            const bool straight =
                samples[k - 1] == samples[k] && (k + 1 >= count || samples[k + 1] == samples[k]);
            if (!straight)
                continue;
            for (uint32_t v : {2 + 3 * step, 3 + 3 * step}) {
                ASSERT_NEAR(1.5f, std::fabs(vertices[v].y - y(k)), 1e-4f) << step;
                ASSERT_NEAR(float(scroll) + float(step) * 32.0f / 15.0f, vertices[v].x, 1e-3f) << step;
            }
        }
    }
}

class ScoreChartTest : public UiTesting::UiTest {
protected:
    void TearDown() override {
        for (HFrame frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        CharCliContextReset();
        ScoreChartSetLastKind(2);
        UiTest::TearDown();
    }
    // Teams 1 and 2 over count slices; kind k of slice i scores (i + k) % 256 for team 1, 100 for team 2.
    void Scores(uint32_t count) {
        std::vector<uint32_t> words;
        for (uint32_t team = 1; team <= 2; ++team)
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t k = 0; k < CHAR_SCORES_TEAM; ++k)
                    words.push_back(team == 1 ? (i + k) % 256 : 100);
        ASSERT_TRUE(CharCliScoreSetAll(count, 0x6, uint32_t(words.size()), words.data()));
        FrameBroadcastMsg(UI_MSG_SCORE_SET, nullptr, nullptr);
    }
    HFrame Open() {
        const HFrame window = Control(ScoreChartTopProc, 0, {0, 0, 600, 400});
        m_frames.push_back(window);
        return window;
    }
    static ScoreHistoryState State(HFrame window) {
        ScoreHistoryState state{};
        EXPECT_TRUE(ScoreHistoryGetState(FrameGetChild(window, SCORE_CHART_CHILD_HISTORY), &state));
        return state;
    }
    static int32_t Pos(HFrame window) {
        int32_t pos = -1;
        FrameSendMsg(FrameGetChild(window, SCORE_CHART_CHILD_SCROLLBAR), 89, nullptr, &pos);
        return pos;
    }
    static CtlScrollRange Range(HFrame window) {
        CtlScrollRange range = {-1, -1};
        CtlScrollGetRange(&range, FrameGetChild(window, SCORE_CHART_CHILD_SCROLLBAR));
        return range;
    }
    std::vector<HFrame> m_frames;
};

TEST_F(ScoreChartTest, LabelsTakeTheInterfacesGlyphsOnceTheFontsAreLoaded) {
    Scores(4);
    // Before the interface has its fonts the built-in one stands in.
    EXPECT_EQ(18u, State(Open()).fontDesc[0]);
    UiLoadFonts();
    struct Unload {
        ~Unload() { UiUnloadFonts(); }
    } unload;
    ASSERT_TRUE(UiGetFontSource(0x28, 0x3F));
    const ScoreHistoryState state = State(Open());
    EXPECT_EQ(7u, state.fontDesc[0]);
    EXPECT_EQ(7u, state.fontDesc[1]);
}

// The labels' characters come from the glyph file of the interface's range that holds them, read
// as that file lays its records out (from the range's first character on): the file loads, and
// no range fails.
TEST_F(ScoreChartTest, LabelsReadTheirGlyphFileFromItsFirstCharacter) {
    Testing::TempArchive archive;
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    uint32_t range = 0;
    while (range < CONST_FONT_RANGES && !(ranges[range].first <= 0x28 && 0x3F <= ranges[range].end))
        ++range;
    ASSERT_LT(range, CONST_FONT_RANGES);
    std::vector<uint8_t> records;
    const std::vector<uint8_t> block(8 * 7, 15);
    for (uint32_t code = ranges[range].first; code < ranges[range].end; ++code)
        ASSERT_TRUE(FntEncodeGlyph(block.data(), 8, 7, 0, &records));
    archive.Put(ExtractArchiveFileId(ConstFontGet(0)->files[range]),
                std::string(records.begin(), records.end()));
    Scores(4);
    UiLoadFonts();
    struct Unload {
        ~Unload() { UiUnloadFonts(); }
    } unload;
    Testing::LogCapture log;
    const ScoreHistoryState state = State(Open());
    EXPECT_GT(state.cachedLabels, 0u);
    EXPECT_FALSE(log.Contains("Failed to load font range"));
}

TEST_F(ScoreChartTest, FirstSizeFollowsTheNewestSliceUntilThePlayerScrollsBack) {
    Scores(300);
    const HFrame window = Open();
    const HFrame graph = FrameGetChild(window, SCORE_CHART_CHILD_HISTORY);
    EXPECT_EQ(2u, State(window).teams);
    FrameSetRect(graph, {0, 0}, {512, 256});
    Tick(0);
    // 300 slices over 512 px ask for 88: the range ends at 120 and the graph is sent 152.
    EXPECT_EQ(120, Range(window).max);
    EXPECT_EQ(120, Pos(window));
    EXPECT_EQ(152u, State(window).scroll);
    // Rebuilt once at the next prepare, whatever marked it.
    const uint32_t builds = State(window).builds;
    Send(graph, FRAME_MSG_PREPARE);
    Send(graph, FRAME_MSG_PREPARE);
    EXPECT_EQ(builds + 1, State(window).builds);
    EXPECT_EQ(3 * (300 - 76) - 2u, State(window).vertices[0]);
    // The player scrolls back by more than a step: new slices widen the range only.
    FrameNotify(FrameGetChild(window, SCORE_CHART_CHILD_SCROLLBAR), CTL_SCROLL_NOTIFY_PAGE_BACK, nullptr,
                nullptr);
    EXPECT_EQ(0, Pos(window));
    EXPECT_EQ(0u, State(window).scroll);
    const uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(CharCliScoreAddSlice(300, 0x6, 6, words));
    const uint32_t count = 301;
    Send(graph, UI_MSG_SCORE_SLICE, const_cast<uint32_t*>(&count));
    EXPECT_EQ(122, Range(window).max);
    EXPECT_EQ(0, Pos(window));
    // Steps and pages move by 32 and 128; a position comes as it is.
    const HFrame bar = FrameGetChild(window, SCORE_CHART_CHILD_SCROLLBAR);
    FrameNotify(bar, CTL_SCROLL_NOTIFY_STEP_FORWARD, nullptr, nullptr);
    EXPECT_EQ(32u, State(window).scroll);
    FrameNotify(bar, CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>(intptr_t(45)), nullptr);
    // Scrolls are even; the grid and labels start on the 32-px grid below.
    const ScoreHistoryState state = State(window);
    EXPECT_EQ(44u, state.scroll);
    EXPECT_EQ(32u, state.firstLabelX);
    EXPECT_EQ(17u, state.labels);  // 32 to 544 by 32
}

TEST_F(ScoreChartTest, KindOutlivesTheWindowAndSeriesSwitchOffWithoutARebuild) {
    Scores(10);
    HFrame window = Open();
    const HFrame list = FrameGetChild(window, SCORE_CHART_CHILD_DROPLIST);
    EXPECT_EQ(3u, CtlDropListGetCount(list));
    EXPECT_EQ(0u, CtlDropListGetSelection(list));
    EXPECT_EQ(2u, State(window).kind);
    // The player picks the third row.
    FrameSendMsg(list, 97, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_EQ(1u, ScoreChartGetLastKind());
    EXPECT_EQ(1u, State(window).kind);
    FrameDestroy(window);
    window = Open();
    EXPECT_EQ(2u, CtlDropListGetSelection(FrameGetChild(window, SCORE_CHART_CHILD_DROPLIST)));
    EXPECT_EQ(1u, State(window).kind);
    // 86 reaches the graph through the window and only stops drawing the second team.
    const uint32_t builds = State(window).builds;
    ScoreHistoryEnable off = {1, 0};
    Send(window, SCORE_HISTORY_MSG_ENABLE, &off);
    EXPECT_EQ(0x1u, State(window).enabledMask);
    EXPECT_EQ(builds, State(window).builds);
    ScoreHistoryEnable past = {2, 1};
    EXPECT_ASSERT(Send(window, SCORE_HISTORY_MSG_ENABLE, &past), "msg.series < m_teamEnable.Count()");
    // Teams come and go with the whole history.
    CharCliContextReset();
    FrameBroadcastMsg(UI_MSG_SCORE_SET, nullptr, nullptr);
    EXPECT_EQ(0u, State(window).teams);
}

}  // namespace scorecharttest
