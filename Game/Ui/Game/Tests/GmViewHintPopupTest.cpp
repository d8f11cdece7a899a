// The game view's account hint popups on the real frame system, headless: each of the three hint
// messages goes in as its sender broadcasts it; the popup child, its place at the program's two
// window sizes, its fade, its hint look and its words are read back.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmHint.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace GmViewHintPopupTest {
namespace {

using namespace GmViewTesting;

constexpr Mode OUTPOST = {MISSION_MAP_OUTPOST, 0, 1, 0, 0};
constexpr uint32_t HINT_MSGS[] = {UI_MSG_ACCOUNT_HINT_0, UI_MSG_ACCOUNT_HINT_1, UI_MSG_CHAR_NOTICE};
const char16_t* const TITLES[] = {u"Account notice", u"Account hint", u"Character notice"};

class GmViewHintPopup : public GmViewFixture {
protected:
    GmViewHintPopup() {
        for (uint32_t kind = 0; kind < 3; ++kind)
            m_extraStrings.push_back({60002 + kind, TITLES[kind]});
        m_extraStrings.push_back({60005, u"Details: %num1%, %num2%, %num3%"});
    }
    HFrame Popup() const { return FrameGetChild(m_view, GM_HINT_POPUP_CHILD); }
    // The style the popup's hint look was given.
    static uint32_t HintStyle(HFrame popup) {
        return FrameHasClass(popup, UiCtlHintProc) ? FrameGetClassFlags(popup, UiCtlHintProc) : ~0u;
    }
    static std::u16string Words(HFrame popup, uint32_t child) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(popup, child), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    void WaitForWords(HFrame popup) {
        TextTesting::TickUntil([&] { return !Words(popup, GM_HINT_POPUP_CHILD_BODY).empty(); });
    }
};

// Each kind at each of the program's window sizes: a popup that is the first fades in from clear
// over half a second; one that replaces another stands at once. Kind 0 has the second look without
// a close button and is placed in the middle of the screen. Kinds 1 and 2 add the close button and
// ask for the upper left (25 across, 198 below the top), but they are modal popups, and the frame
// system centres those on the screen: every kind stands in the middle.
TEST_F(GmViewHintPopup, EachKindReplacesTheLastInTheMiddleAndFadesInOnlyWhenNew) {
    Enter(OUTPOST);
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        FrameComputeUiScale(uint32_t(screen.x), uint32_t(screen.y), 1.0f);
        FrameSetRect(m_parent, {0, 0}, screen);
        FrameRelayoutAll();
        FrameLayoutRun();
        ASSERT_EQ(screen, FrameGetScreenRect());
        const Rect middle = {(screen.x - 350) / 2, (screen.y - 128) / 2, (screen.x + 350) / 2,
                             (screen.y + 128) / 2};
        for (uint32_t kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y << " kind " << kind);
            if (const HFrame old = Popup())
                FrameDestroy(old);
            Tick(0.0f);
            const uint32_t record[3] = {7, 80, 900};
            FrameBroadcastMsg(HINT_MSGS[kind], const_cast<uint32_t*>(record), nullptr);
            FrameLayoutRun();
            const HFrame first = Popup();
            ASSERT_TRUE(first);
            EXPECT_TRUE(FrameHasClass(first, GmHintPopupProc));
            EXPECT_EQ(kind == 0 ? 4u : 5u, HintStyle(first));
            EXPECT_EQ(kind == 0 ? 0x320u : 0x330u, FrameTestStyles(first, 0x330));
            EXPECT_EQ(0x11u, FrameGetMouseFlags(first));
            EXPECT_EQ(0.0f, FrameGetOpacity(first)) << "a new popup starts clear";
            FramePlacement asked{};
            FrameGetPosition(first, &asked);
            EXPECT_EQ(kind == 0 ? middle.x0 : 25.0f, asked.left);
            EXPECT_EQ(kind == 0 ? middle.y0 : screen.y - 198, asked.bottom);
            EXPECT_EQ(middle, FrameGetFrameRect(first));
            Tick(0.25f);
            const float halfway = FrameGetOpacity(first);
            EXPECT_GT(halfway, 0.0f);
            EXPECT_LT(halfway, 1.0f);
            Tick(0.3f);
            EXPECT_EQ(1.0f, FrameGetOpacity(first));

            FrameBroadcastMsg(HINT_MSGS[kind], const_cast<uint32_t*>(record), nullptr);
            FrameLayoutRun();
            const HFrame second = Popup();
            ASSERT_TRUE(second);
            EXPECT_FALSE(FrameIsValid(first)) << "the last popup goes";
            EXPECT_EQ(1.0f, FrameGetOpacity(second)) << "a replacement does not fade in";
            EXPECT_EQ(middle, FrameGetFrameRect(second));
        }
    }
}

// The popup reads its kind as a title and the record's words below it, any record or none; a
// click on it closes it.
TEST_F(GmViewHintPopup, ThePopupReadsItsKindAndRecordAndClosesOnAClick) {
    Enter(OUTPOST);
    const uint32_t record[3] = {0, 0, 1};
    const struct {
        uint32_t kind;
        const uint32_t* record;
        const char16_t* body;
    } cases[] = {
        {0, record, u"Details: 0, 0, 1"},
        {1, nullptr, u"Details: 0, 0, 0"},
        {2, record, u"Details: 0, 0, 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FrameBroadcastMsg(HINT_MSGS[c.kind], const_cast<uint32_t*>(c.record), nullptr);
        const HFrame popup = Popup();
        ASSERT_TRUE(popup);
        WaitForWords(popup);
        EXPECT_EQ(std::u16string(TITLES[c.kind]), Words(popup, GM_HINT_POPUP_CHILD_TITLE));
        EXPECT_EQ(std::u16string(c.body), Words(popup, GM_HINT_POPUP_CHILD_BODY));
    }
    const HFrame popup = Popup();
    FrameMouseMsg right{};
    right.button = 1;
    right.primary = 1;
    Send(popup, FRAME_MSG_MOUSE_UP, &right);
    EXPECT_TRUE(FrameIsValid(popup)) << "only the left button closes it";
    FrameMouseMsg left{};
    left.primary = 1;
    Send(popup, FRAME_MSG_MOUSE_UP, &left);
    EXPECT_FALSE(FrameIsValid(popup));
    EXPECT_FALSE(Popup());
}

// A popup made with a kind past the three, or with no create record, still shows and says why.
TEST_F(GmViewHintPopup, APopupOfAnUnknownKindShowsAsTheFirstKind) {
    Enter(OUTPOST);
    Testing::LogCapture log;
    const uint32_t record[3] = {1, 2, 3};
    GmHintPopupCreate create = {9, record};
    const HFrame unknown = FrameCreate(m_view, 0x320, GM_HINT_POPUP_CHILD, GmHintPopupProc, &create, nullptr);
    ASSERT_TRUE(unknown);
    WaitForWords(unknown);
    EXPECT_EQ(std::u16string(TITLES[0]), Words(unknown, GM_HINT_POPUP_CHILD_TITLE));
    EXPECT_EQ(u"Details: 1, 2, 3", Words(unknown, GM_HINT_POPUP_CHILD_BODY));
    EXPECT_TRUE(log.Contains("Hint popup: kind 9 is none of the 3"));
    FrameDestroy(unknown);
    const HFrame bare = FrameCreate(m_view, 0x320, GM_HINT_POPUP_CHILD, GmHintPopupProc, nullptr, nullptr);
    ASSERT_TRUE(bare);
    WaitForWords(bare);
    EXPECT_EQ(u"Details: 0, 0, 0", Words(bare, GM_HINT_POPUP_CHILD_BODY));
}

}  // namespace
}  // namespace GmViewHintPopupTest
