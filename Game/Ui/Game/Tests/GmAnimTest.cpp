// The animation monitor's rows and visibility, and the announcement window's page.
#include "Game/Ui/Game/GmAnim.h"
#include "Game/Ui/Game/GmAnnouncement.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GmAnimTest : public UiTesting::UiTest {
protected:
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        UiTest::TearDown();
    }
    static std::u16string Coded(const std::u16string& text) {
        TArray<char16_t> coded;
        return TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    }
    void Update(uint32_t agent, const std::u16string& name, const std::u16string& animation) {
        const std::u16string n = Coded(name), a = Coded(animation);
        const GmAnimMonitorUpdate update = {agent, n.c_str(), a.c_str(), a.c_str()};
        Send(m_monitor, UI_MSG_ANIM_MONITOR_UPDATE, const_cast<GmAnimMonitorUpdate*>(&update));
        Tick();
    }
    void Remove(uint32_t agent) {
        const uint32_t notice[1] = {agent};
        Send(m_monitor, UI_MSG_AGENT_CHAR_RELEASED, const_cast<uint32_t*>(notice));
        Tick();
    }
    std::vector<uint32_t> Rows() {
        std::vector<uint32_t> codes;
        const HFrame list = GmAnimMonitorRows(m_monitor);
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
    HFrame m_monitor = 0;
};

// Made hidden; the first update shows it with a row; the same agent again adds none; removing the
// last row and closing hide it (a close is vetoed).
TEST_F(GmAnimTest, RowsPerAgentAndVisibility) {
    m_monitor = Control(GmAnimMonitorProc, 0, {0, 0, 600, 300});
    Tick();
    EXPECT_FALSE(FrameIsShown(m_monitor));
    Update(7, u"Ann", u"walk");
    EXPECT_TRUE(FrameIsShown(m_monitor));
    Update(7, u"Ann", u"run");
    Update(9, u"Bo", u"idle");
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), Rows());
    TArray<char16_t> shown;
    CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(GmAnimMonitorRows(m_monitor), 7),
                                      GM_ANIM_ROW_CHILD_ANIMATION),
                        &shown);
    EXPECT_EQ(Coded(u"run"), std::u16string(shown.Ptr()));
    Remove(7);
    Remove(8);
    EXPECT_TRUE(FrameIsShown(m_monitor));
    Remove(9);
    EXPECT_FALSE(FrameIsShown(m_monitor));
    Update(9, u"Bo", u"idle");
    uint32_t veto = 0;
    Send(m_monitor, FRAME_MSG_CLOSE, nullptr, &veto);
    EXPECT_EQ(1u, veto);
    EXPECT_FALSE(FrameIsShown(m_monitor));
    EXPECT_TRUE(FrameIsValid(m_monitor));
}

// A row keeps the greatest height it has measured when its texts get shorter.
TEST_F(GmAnimTest, RowsNeverShrink) {
    m_monitor = Control(GmAnimMonitorProc, 0, {0, 0, 300, 300});
    Update(7, u"a much longer name that wraps over several lines of the narrow name column", u"walk");
    const HFrame row = CtlFrameListGetItemFrameId(GmAnimMonitorRows(m_monitor), 7);
    const float tall = FrameMeasure(row, {300, 0}).y;
    Update(7, u"A", u"walk");
    EXPECT_FLOAT_EQ(tall, FrameMeasure(row, {300, 0}).y);
    EXPECT_FLOAT_EQ(300, FrameMeasure(row, {300, 0}).x);
}

// The announcement is one scrolling view whose page is the given mark-up text.
TEST_F(GmAnimTest, AnnouncementShowsItsTextInAView) {
    const std::u16string text = Coded(u"News");
    const HFrame window = Control(AnnouncementProc, 0, {0, 0, 300, 200}, const_cast<char16_t*>(text.c_str()));
    Tick();
    const HFrame page = CtlViewGetPage(FrameGetChild(window, GM_ANNOUNCEMENT_CHILD_VIEW));
    ASSERT_NE(0u, page);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(page, &coded);
    EXPECT_EQ(text, std::u16string(coded.Ptr()));
}

// The announcement with the words of its notice: text 8 shows its literal.
class AnnouncementTest : public GmAnimTest {
protected:
    void SetUp() override {
        GmAnimTest::SetUp();
        constexpr uint32_t PER_FILE = 8192;
        std::vector<std::u16string> strings(16);
        strings[8] = u"%str1%";
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE);
    }
    void TearDown() override {
        GmAnimTest::TearDown();
        TextTesting::s_archive = nullptr;
    }
};

// A notice longer than the window scrolls in the game's own view: the page runs past the view,
// whose bar (the game's) shows the range, and the window keeps the size it was given.
TEST_F(AnnouncementTest, ANoticeLongerThanTheWindowScrollsInside) {
    constexpr uint32_t VIEW_CHILD_VERT = 3;  // the view's vertical bar
    std::u16string words;
    for (int line = 0; line < 40; ++line)
        words += u"The gates open at dawn and close at dusk; the caravans wait outside until then. ";
    const std::u16string text = Coded(words);
    const HFrame window = Control(AnnouncementProc, 0, {0, 0, 300, 200}, const_cast<char16_t*>(text.c_str()));
    const HFrame view = FrameGetChild(window, GM_ANNOUNCEMENT_CHILD_VIEW);
    ASSERT_TRUE(FrameHasClass(view, UiCtlViewProc)) << "the game's scroll view";
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        Tick();
        return FrameGetChild(view, VIEW_CHILD_VERT) != 0;
    })) << "the page runs past the view";
    const HFrame bar = FrameGetChild(view, VIEW_CHILD_VERT);
    EXPECT_TRUE(FrameHasClass(bar, UiCtlScrollProc)) << "the bar in the game's art";
    CtlViewScrollData vertical = {};
    CtlViewGetVertScrollData(view, &vertical);
    EXPECT_GT(vertical.rangeMax - vertical.rangeMin, int32_t(vertical.pageSize));
    EXPECT_GT(FrameGetGeometrySize(CtlViewGetPage(view)).y, 200.0f);
    const Vec2 size = FrameGetGeometrySize(window);
    EXPECT_FLOAT_EQ(300, size.x);
    EXPECT_FLOAT_EQ(200, size.y);
    EXPECT_FLOAT_EQ(200, FrameGetGeometrySize(view).y) << "the view fills the window, no more";
}

// A short notice fits: no bar.
TEST_F(AnnouncementTest, AShortNoticeNeedsNoBar) {
    constexpr uint32_t VIEW_CHILD_VERT = 3;
    const std::u16string text = Coded(u"The gates open at dawn.");
    const HFrame window = Control(AnnouncementProc, 0, {0, 0, 300, 200}, const_cast<char16_t*>(text.c_str()));
    const HFrame view = FrameGetChild(window, GM_ANNOUNCEMENT_CHILD_VIEW);
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        Tick();
        return FrameGetGeometrySize(CtlViewGetPage(view)).y > 0;
    })) << "the page measures its line";
    EXPECT_FALSE(FrameGetChild(view, VIEW_CHILD_VERT));
}

// The window is opened only with a notice; without one it is a fault of the caller.
TEST_F(GmAnimTest, AnnouncementWithoutATextIsAFault) {
    // The create message as the frame system sends it, to a class slot of the test's own.
    void* slot = nullptr;
    const FrameMsgHdr create = {m_parent, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* none = nullptr;
    EXPECT_ASSERT(AnnouncementProc(create, &none, nullptr), "msg.createParam");
}

}  // namespace
