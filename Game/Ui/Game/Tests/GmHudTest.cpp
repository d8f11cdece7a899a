// The title label and the cinematic layer on the real frame system, recorded headless: label
// timing on the frame clock, one live label at a time, the map name rules, the letterbox bars and
// the skip button's place, start and end sequences, subtitles and fades, and a layer rebuilt in
// the middle of a cinematic.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace GmHudTest {
namespace {

using UiTesting::UiTest;

// Every test below starts from these helpers: time moves by Run, and frames are read back by
// opacity and placement. The live labels and the map info callback are reached through free
// functions and not through the fixture, so TearDown clears both, before the base takes its frames
// down, lest they carry over into the next test.
class GmHud : public UiTest {
protected:
    void TearDown() override {
        GmLabelHideAll();
        GmLabelSetMapInfoProc(nullptr);
        UiTest::TearDown();
    }
    // Runs the frame clock in steps of 0.05 s.
    void Run(float seconds) {
        // The slack of 1e-4 absorbs the rounding of the summed steps. Run(1.0f) is meant to be 20
        // ticks; a sum that came out a hair under 1 would otherwise add a 21st.
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f)
            Tick(0.05f);
    }
    static float Opacity(HFrame frame) {
        // A null or destroyed frame gives -1, outside the range of a real opacity. It fails a
        // check for 0 or a lower bound but would pass an upper bound alone, which is why the
        // checks of a running fade come in pairs.
        return frame && FrameIsValid(frame) ? FrameGetOpacity(frame) : -1.0f;
    }
    static HFrame Line(HFrame label, uint32_t code) { return FrameGetChild(label, code); }
    // Holds corners, not position and size, so that edges can be compared directly. The equality
    // is exact, which suits values that a float holds exactly, such as 67.5 and 1012.5.
    struct Box {
        float x0, y0, x1, y1;
        bool operator==(const Box&) const = default;
    };
    // The y axis points up: y0 is the lower edge and y1 the upper one.
    static Box Placed(HFrame frame) {
        Vec2 position = {}, size = {};
        FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
};

TEST_F(GmHud, LabelSecondsRoundToTheControlWordAndNoneMeansFour) {
    // The word holds the whole seconds in its upper 16 bits and 2 in the lower ones. 2.6 rounds up
    // to 3; zero and negative seconds both fall back to 4.
    const struct {
        float seconds;
        uint32_t word;
    } cases[] = {{0.0f, 4u << 16 | 2}, {-3.0f, 4u << 16 | 2}, {2.6f, 3u << 16 | 2}, {7.0f, 7u << 16 | 2}};
    for (const auto& c : cases) {
        const GmLabelRequest request = {u"", nullptr, 0, c.seconds, 0xFFFFFFFF};
        EXPECT_EQ(GmLabelGetControlWord(GmLabelShow(m_parent, 0, request)), c.word) << c.seconds;
    }
}

TEST_F(GmHud, LabelFadesInLineByLineStaysAndFadesOut) {
    // Zero seconds selects the default of four, and all the times below follow from it: the
    // fade-out starts at 4 s and takes 2 s.
    const GmLabelRequest request = {TextEncodeId(1), TextEncodeId(2), 0, 0.0f, 0xFFFFFFFF};
    const HFrame label = GmLabelShow(m_parent, 0, request);
    const HFrame title = Line(label, GMLABEL_CHILD_TITLE);
    const HFrame subtitle = Line(label, GMLABEL_CHILD_SUBTITLE);
    EXPECT_EQ(Opacity(title), 0.0f);
    Run(1.0f);
    EXPECT_GT(Opacity(title), 0.3f);
    EXPECT_LT(Opacity(title), 0.7f);
    EXPECT_EQ(Opacity(subtitle), 0.0f);
    Run(1.5f);  // 2.5 s: the title is in, the subtitle half-way
    EXPECT_EQ(Opacity(title), 1.0f);
    EXPECT_GT(Opacity(subtitle), 0.5f);
    EXPECT_LT(Opacity(subtitle), 1.0f);
    Run(1.3f);  // 3.8 s: still whole
    // The lines fade in through their own opacity, the label fades out through its own, so the
    // label reads 1 while its lines are still coming in.
    EXPECT_EQ(Opacity(label), 1.0f);
    EXPECT_EQ(GmLabelLiveCount(), 1u);
    Run(1.2f);  // 5 s: fading out since 4 s
    EXPECT_LT(Opacity(label), 0.8f);
    // The lower bound also rejects the -1 of a label destroyed too early.
    EXPECT_GT(Opacity(label), 0.2f);
    Run(1.5f);
    // 6.5 s in all, past the end of the fade at 6 s, which destroys the frame and drops it from
    // the live count.
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(GmLabelLiveCount(), 0u);
}

TEST_F(GmHud, ANewLabelPushesTheLiveOneOutOverOneSecond) {
    const GmLabelRequest request = {TextEncodeId(1), nullptr, 0, 0.0f, 0xFFFFFFFF};
    const HFrame first = GmLabelShow(m_parent, 0, request);
    Run(0.5f);
    // Child code 1, because the first label still exists under code 0 while it fades.
    const HFrame second = GmLabelShow(m_parent, 1, request);
    // Two frames exist but one counts: a label that is pushed out stops being live at once, not
    // when its frame goes.
    EXPECT_EQ(GmLabelLiveCount(), 1u);
    Run(0.5f);
    EXPECT_GT(Opacity(first), 0.3f);
    EXPECT_LT(Opacity(first), 0.7f);
    Run(0.6f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    // Its first-line timer was stopped with it: nothing of the old label fades in again.
    EXPECT_EQ(GmLabelLiveCount(), 1u);
}

// A label fading out on its own is live until its fade destroys it: a new label pushes it out
// over the one-second fade, from where its own fade had brought it.
TEST_F(GmHud, ALabelFadingOutIsPushedOutByTheNextOverOneSecond) {
    const GmLabelRequest request = {TextEncodeId(1), nullptr, 0, 0.0f, 0xFFFFFFFF};
    const HFrame first = GmLabelShow(m_parent, 0, request);
    Run(4.5f);  // fading out over 2 s since 4 s: three quarters left
    EXPECT_EQ(GmLabelLiveCount(), 1u);
    EXPECT_GT(Opacity(first), 0.6f);
    EXPECT_LT(Opacity(first), 0.9f);
    const HFrame second = GmLabelShow(m_parent, 1, request);
    EXPECT_EQ(GmLabelLiveCount(), 1u);
    Run(0.85f);  // the one-second line from 0.75 ends after 0.75 s; its own fade would run to 6 s
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    EXPECT_EQ(GmLabelLiveCount(), 1u);
}

TEST_F(GmHud, ANullTitleShowsAnEmptyLineAndTheLinesStackCentred) {
    const GmLabelRequest request = {nullptr, TextEncodeId(2), 1, 0.0f, 0xFFFFFFFF};
    const HFrame label = GmLabelShow(m_parent, 0, request);
    Run(0.1f);
    TArray<char16_t> text;
    CtlTextGetCodedText(Line(label, GMLABEL_CHILD_TITLE), &text);
    // An empty text may come back as no characters at all or as a lone terminator. The count is
    // tested first, so that an empty array is not indexed.
    EXPECT_TRUE(!text.Count() || !text[0]);
    const Box title = Placed(Line(label, GMLABEL_CHILD_TITLE));
    const Box subtitle = Placed(Line(label, GMLABEL_CHILD_SUBTITLE));
    // x0 + x1 is twice the centre, so 1000 puts both lines at x = 500 whatever their widths.
    EXPECT_FLOAT_EQ(title.x0 + title.x1, 1000.0f);
    EXPECT_FLOAT_EQ(subtitle.x0 + subtitle.x1, 1000.0f);
    // The title stands above the subtitle with a gap of 12.
    EXPECT_FLOAT_EQ(title.y0, subtitle.y1 + 12.0f);
    EXPECT_LE(subtitle.y1, 400.0f);
}

// The callback is a plain function without a context argument, so the test hands it each case
// through this variable.
GmLabelMapInfo s_map;
bool MapInfo(GmLabelMapInfo* info) {
    *info = s_map;
    return true;
}

TEST_F(GmHud, TheMapNameShowsOnlyWhereItsKindOrAnOutpostAsks) {
    GmLabelSetMapInfoProc(MapInfo);
    // shown says whether a label is made at all; subtitle is looked at only if it is. Kind 2 shows
    // on map 10 but not on map 646, kind 0 shows because of the outpost flag, and kind 4 gets its
    // subtitle only with a hall guild.
    const struct {
        uint32_t mapId, kind;
        bool outpost;
        uint32_t hallGuild;
        bool shown;
        bool subtitle;
    } cases[] = {
        {10, 2, false, 0, true, true},   {10, 14, false, 0, true, true}, {10, 18, false, 0, true, true},
        {10, 3, false, 0, false, false}, {10, 0, true, 0, true, true},   {646, 2, false, 0, false, false},
        {10, 4, true, 0, true, false},   {10, 4, true, 7, true, true},   {10, 16, true, 0, true, false},
    };
    for (const auto& c : cases) {
        // The guild's name and tag are given in every case, so a subtitle missing for hall guild 0
        // comes from the id and not from empty texts.
        s_map = {c.mapId, c.kind, c.outpost, 100, false, c.hallGuild, u"Guild", u"TAG", nullptr, nullptr};
        const HFrame label = GmLabelShowMapName(m_parent);
        ASSERT_EQ(label != 0, c.shown) << c.mapId << " kind " << c.kind;
        if (!label)
            continue;
        TArray<char16_t> text;
        CtlTextGetCodedText(Line(label, GMLABEL_CHILD_SUBTITLE), &text);
        EXPECT_EQ(text.Count() && text[0], c.subtitle) << "kind " << c.kind;
        GmLabelHideAll();
        // Longer than a one-second push-out, to give the hidden label time to go before the next
        // case makes its own.
        Run(1.1f);
    }
    // Delay 3, then the title; 6 s later the fade.
    s_map = {10, 2, false, 0, false, 0, nullptr, nullptr, nullptr, nullptr};
    const HFrame label = GmLabelShowMapName(m_parent);
    EXPECT_EQ(GmLabelGetControlWord(label), 6u << 16 | 2);
    Run(2.9f);
    EXPECT_EQ(Opacity(Line(label, GMLABEL_CHILD_TITLE)), 0.0f);
    Run(0.6f);
    EXPECT_GT(Opacity(Line(label, GMLABEL_CHILD_TITLE)), 0.0f);
}

// Drives the layer by broadcast messages alone and reads the result from its children. Child looks
// in m_layer, so a test that rebuilds the layer must store the new handle there.
class GmCine : public GmHud {
protected:
    void SetUp() override {
        GmHud::SetUp();
        // The sizes expected below rest on a screen of 1920 by 1080 at scale 1.
        FrameComputeUiScale(1920, 1080, 1.0f);
        m_layer = Layer();
    }
    // Hides the base's Layer, which returns what a frame has drawn; tests that want that one must
    // write UiTest::Layer.
    HFrame Layer(uint32_t styles = 0x80) {
        const HFrame layer = FrameCreate(m_root, styles, 1, GmCinematicEffectsProc, nullptr, nullptr);
        FrameSetRect(layer, {0, 0}, {1920, 1080});
        return layer;
    }
    static void Post(uint32_t msg, const void* data = nullptr) { FrameBroadcastMsg(msg, data, nullptr); }
    // The number itself travels in the pointer argument, whereas Post passes the address of a
    // struct.
    static void PostValue(uint32_t msg, uintptr_t value) {
        FrameBroadcastMsg(msg, reinterpret_cast<void*>(value), nullptr);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_layer, code); }
    HFrame m_layer = 0;
};

TEST_F(GmCine, StartPutsBarsSkipAndTitleInPlaceAndEndTakesThemAway) {
    // The value 0 is a fresh start, which begins black; 1 is a resumed cinematic.
    PostValue(UI_MSG_CINEMATIC_BEGIN, 0);
    Run(0.1f);
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u})
        EXPECT_NE(Child(code), 0u) << code;
    // Each bar is a sixteenth of the height: 1080 / 16 = 67.5, so the top one starts at 1012.5.
    EXPECT_EQ(Placed(Child(GMCINE_CHILD_BAR_BOTTOM)), (Box{0, 0, 1920, 67.5f}));
    EXPECT_EQ(Placed(Child(GMCINE_CHILD_BAR_TOP)), (Box{0, 1012.5f, 1920, 1080}));
    const Box skip = Placed(Child(GMCINE_CHILD_SKIP));
    EXPECT_EQ(skip.x1, 1920.0f);
    EXPECT_EQ(skip.y0, 0.0f);
    EXPECT_LE(skip.y1, 67.5f);
    // The vote count exists from the start but stays hidden until the first count arrives.
    EXPECT_FALSE(FrameIsShown(Child(GMCINE_CHILD_VOTES)));
    EXPECT_EQ(Opacity(Child(GMCINE_CHILD_FADE)), 1.0f);
    GmInsets insets = {};
    GmCinematicEffectsGetBarInsets(&insets);
    EXPECT_EQ(insets.bottom, 67.5f);
    EXPECT_EQ(insets.top, 67.5f);

    const CinematicUiSkipCount votes = {1, 3};
    Post(UI_MSG_CINEMATIC_SKIP_COUNT, &votes);
    Run(0.1f);
    EXPECT_TRUE(FrameIsShown(Child(GMCINE_CHILD_VOTES)));
    const Box v = Placed(Child(GMCINE_CHILD_VOTES));
    // Centred in the top bar, at 1080 - 33.75 = 1046.25.
    EXPECT_FLOAT_EQ((v.y0 + v.y1) / 2, 1080 - 67.5f / 2);

    PostValue(UI_MSG_CINEMATIC_END, 0);
    // Code 3 is left out here. The fade is looked for after a further 0.6 s, which gives it time
    // to run out.
    for (uint32_t code : {0u, 1u, 2u, 4u, 5u})
        EXPECT_EQ(Child(code), 0u) << code;
    Run(0.6f);
    EXPECT_EQ(Child(GMCINE_CHILD_FADE), 0u);
}

TEST_F(GmCine, AResumedCinematicNeitherStartsBlackNorTouchesTheLabel) {
    const CinematicUiTitle title = {TextEncodeId(1), nullptr, 3000};
    PostValue(UI_MSG_CINEMATIC_BEGIN, 1);
    EXPECT_EQ(Child(GMCINE_CHILD_FADE), 0u);
    EXPECT_EQ(Child(GMCINE_CHILD_LABEL), 0u);
    // The resumed start made no label; the title message makes it, and its 3000 ms become 3 s in
    // the control word.
    Post(UI_MSG_CINEMATIC_TITLE, &title);
    ASSERT_NE(Child(GMCINE_CHILD_LABEL), 0u);
    EXPECT_EQ(GmLabelGetControlWord(Child(GMCINE_CHILD_LABEL)), 3u << 16 | 2);
    PostValue(UI_MSG_CINEMATIC_END, 0);
    EXPECT_NE(Child(GMCINE_CHILD_LABEL), 0u);
}

TEST_F(GmCine, SubtitlesReplaceEachOtherAndFadesFollowTheirSeconds) {
    PostValue(UI_MSG_CINEMATIC_BEGIN, 1);
    const CinematicUiText first = {TextEncodeId(1), 5000};
    const CinematicUiText second = {TextEncodeId(2), 1000};
    Post(UI_MSG_CINEMATIC_TEXT, &first);
    // The second subtitle takes the same child code, so only the kept handle can show that the
    // first frame was destroyed.
    const HFrame one = Child(GMCINE_CHILD_SUBTITLE);
    Post(UI_MSG_CINEMATIC_TEXT, &second);
    EXPECT_FALSE(FrameIsValid(one));
    Run(0.1f);
    const Box s = Placed(Child(GMCINE_CHILD_SUBTITLE));
    EXPECT_FLOAT_EQ((s.y0 + s.y1) / 2, 67.5f / 2);
    Run(1.0f);
    // 1.1 s after the second text, whose 1000 ms are over. Had the first one's 5000 ms still
    // counted, a subtitle would be here.
    EXPECT_EQ(Child(GMCINE_CHILD_SUBTITLE), 0u);

    const CinematicUiFade black = {0.0f, 0xFF000000, 7};
    Post(UI_MSG_CINEMATIC_FADE, &black);
    // Zero seconds makes the fade opaque at once, without a tick.
    EXPECT_EQ(Opacity(Child(GMCINE_CHILD_FADE)), 1.0f);
    // Fading the picture in means fading this cover out: half gone after 1 s of 2, and its frame
    // destroyed after 2.1 s. A step of 0.05 s moves it by 0.025, so the tolerance of 0.1 is four
    // steps.
    const CinematicUiFadeIn in = {2.0f};
    Post(UI_MSG_CINEMATIC_FADE_IN, &in);
    Run(1.0f);
    EXPECT_NEAR(Opacity(Child(GMCINE_CHILD_FADE)), 0.5f, 0.1f);
    Run(1.1f);
    EXPECT_EQ(Child(GMCINE_CHILD_FADE), 0u);
    const CinematicUiFade white = {2.0f, 0xFFFFFFFF, 7};
    Post(UI_MSG_CINEMATIC_FADE, &white);
    Run(1.0f);
    EXPECT_NEAR(Opacity(Child(GMCINE_CHILD_FADE)), 0.5f, 0.1f);
}

TEST_F(GmCine, SkipDisablesItselfAndBarsFollowTheirMessage) {
    PostValue(UI_MSG_CINEMATIC_BEGIN, 1);
    // Taken once and used to the end: the bars come and go without the button being replaced.
    const HFrame skip = Child(GMCINE_CHILD_SKIP);
    CtlMsgSignal86(skip);
    EXPECT_FALSE(FrameIsEnabled(skip));
    PostValue(UI_MSG_CINEMATIC_BARS, 0);
    EXPECT_EQ(Child(GMCINE_CHILD_BAR_BOTTOM), 0u);
    PostValue(UI_MSG_CINEMATIC_BARS, 1);
    // Sent twice on purpose: a repeat while the bars are up must leave them up.
    PostValue(UI_MSG_CINEMATIC_BARS, 1);
    EXPECT_NE(Child(GMCINE_CHILD_BAR_TOP), 0u);
    PostValue(UI_MSG_CINEMATIC_NO_SKIP, 0);
    EXPECT_FALSE(FrameIsEnabled(skip));
}

// In gamepad mode the pad's picture for the skip action stands left of the button, a square of
// 1.25 times its height; with the mouse and keyboard there is none.
TEST_F(GmCine, InGamepadModeThePadsSkipPictureStandsLeftOfTheButton) {
    // The skip action bound to the "3" key, whose key cap is the picture without a pad.
    UiInputInstallDefaultMaps();
    uint32_t saved[FRAME_KEYS], remap[FRAME_KEYS];
    // The remap table is not the fixture's own, so it is saved here and put back at the end.
    FrameGetKeyRemapTable(FRAME_KEYS, saved);
    // Codes from 32 up move to 1000 and above, each to its own value, so that key 51, the "3", is
    // the one set to the skip action.
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k < 32 ? k : 1000 + k;
    remap[51] = GMCINE_KEY_SKIP;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    PostValue(UI_MSG_CINEMATIC_BEGIN, 1);
    Run(0.1f);
    const HFrame skip = Child(GMCINE_CHILD_SKIP);
    ASSERT_NE(skip, 0u);
    // A label the test's text renderer measures (the coded text has no string file here).
    CtlBtnSetText(skip, u"Skip");
    Run(0.1f);
    // The count without a pad is the baseline; the picture must add exactly one drawing, the last.
    const size_t plain = UiTest::Layer(skip, 4).size();
    FrameSetGamepadMode(true, 0);
    Run(0.1f);
    const std::vector<UiTesting::Drawn> drawn = UiTest::Layer(skip, 4);
    ASSERT_EQ(plain + 1, drawn.size());
    const float h = FrameGetGeometrySize(skip).y;
    // Layer pictures snap to whole pixels.
    const GrRect& r = drawn.back().rect;
    // Relative to the button's lower left corner. With h = 40 the picture spans x from -100 to -50
    // and y from -5 to 45: 50 square, 50 clear of the button, and centred on its height.
    EXPECT_NEAR(-2.5f * h, r.x0, 1.0f);
    EXPECT_NEAR(-1.25f * h, r.x1, 1.0f);
    EXPECT_NEAR(-0.125f * h, r.y0, 1.0f);
    EXPECT_NEAR(1.125f * h, r.y1, 1.0f);
    // Leaving gamepad mode must take the picture away again, and it also restores the mode for
    // later tests.
    FrameSetGamepadMode(false, 0);
    Run(0.1f);
    EXPECT_EQ(plain, UiTest::Layer(skip, 4).size());
    FrameSetKeyRemapTable(FRAME_KEYS, saved);
}

TEST_F(GmCine, ALayerRebuiltMidCinematicSkipsWhatItLacksAndAStartReplaces) {
    PostValue(UI_MSG_CINEMATIC_BEGIN, 0);
    FrameDestroy(m_layer);
    // The new layer saw no begin message, so it has no vote count or skip button when the next
    // messages ask for them.
    m_layer = Layer(0x1080);
    EXPECT_EQ(Opacity(Child(GMCINE_CHILD_FADE)), 1.0f);  // a map entered in a cinematic starts black
    Testing::LogCapture log;
    const CinematicUiSkipCount votes = {2, 3};
    Post(UI_MSG_CINEMATIC_SKIP_COUNT, &votes);
    PostValue(UI_MSG_CINEMATIC_NO_SKIP, 0);
    PostValue(UI_MSG_CINEMATIC_END, 0);
    // The count without a frame to show it is logged under this name and skipped.
    EXPECT_TRUE(log.Contains("skipCountFrameId"));
    PostValue(UI_MSG_CINEMATIC_BEGIN, 0);
    const HFrame first = Child(GMCINE_CHILD_SKIP);
    // A second begin without an end between them: the old button's handle must die and a new
    // button take its place.
    PostValue(UI_MSG_CINEMATIC_BEGIN, 1);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(Child(GMCINE_CHILD_SKIP), 0u);
    PostValue(UI_MSG_CINEMATIC_END, 0);
    EXPECT_EQ(Child(GMCINE_CHILD_SKIP), 0u);
}

}  // namespace
}  // namespace GmHudTest
