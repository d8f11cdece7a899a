// The message box on a GL ES device on llvmpipe, measured and placed at its own size: a long
// message makes it as wide as its style allows, and its buttons stand at its lower right edge.
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"

#include <string>

namespace {

using DlgMsgMesaTest = FrameMesaTesting::FrameMesaTest;

TEST_F(DlgMsgMesaTest, ALongMessageWidensTheBoxToItsStyleAndTheButtonsStandAtItsRightEdge) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    const GrColor back = 0xFF000000u;
    Background(back);
    // Black words on the black background: only their room shows.
    std::u16string message = u"<c=#000000>";
    for (int i = 0; i < 60; ++i)
        message += u"word ";
    for (bool wide : {false, true}) {
        const uint32_t styles = DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2 | (wide ? DLG_MSG_STYLE_WIDE : 0u);
        const HFrame box = FrameCreate(0, styles, 2, DlgMsgProc, nullptr, nullptr);
        const HFrame page = CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_MESSAGE));
        FrameTextDecoded decoded = {0, message.c_str()};
        FrameSendInternal(Frame::FromId(page), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
        const Vec2 size = FrameMeasure(box, {1024, 768});
        if (wide) {
            EXPECT_GT(size.x, 360) << "the wide style lays the message out 560 wide";
            EXPECT_LE(size.x, 560);
        } else {
            EXPECT_GT(size.x, 330);
            EXPECT_LE(size.x, 360);
        }
        EXPECT_GE(size.y, 130);
        FrameSetRect(box, {100, 100}, size);
        FrameLayoutRun();
        DrawFrame();
        DrawFrame();
        const Rect frame = FrameGetFrameRect(box);
        const Rect b2 = FrameGetFrameRect(FrameGetChild(box, DLG_MSG_CHILD_BTN_2));
        const Rect b5 = FrameGetFrameRect(FrameGetChild(box, DLG_MSG_CHILD_BTN_5));
        EXPECT_FLOAT_EQ(frame.x1, b2.x1);
        EXPECT_FLOAT_EQ(b2.x0, b5.x1);
        EXPECT_FLOAT_EQ(frame.y0, b2.y0);
        EXPECT_GE(b2.x1 - b2.x0, 120);
        // The black words are drawn (their edges blend into the buffer's alpha): only colours count.
        for (uint32_t& pixel : m_pixels)
            pixel |= 0xFF000000u;
        // Each button's default look: a dark quad over its client rectangle inset by one.
        const GrColor dark = 0xFF404040u;
        ExpectPicture({{{b5.x0 + 5, b5.y0 + 5, b5.x1 - 5, b5.y1 - 5}, dark},
                       {{b2.x0 + 5, b2.y0 + 5, b2.x1 - 5, b2.y1 - 5}, dark}},
                      back);
        FrameDestroy(box);
    }
}

}  // namespace

namespace {

// The message's text is decoded after the box was laid out (a text's string file may still be on
// its way): the box grows to it and the message's page stands inside its view, not clipped out.
TEST_F(DlgMsgMesaTest, AMessageDecodedAfterTheBoxWasPlacedShowsInIt) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const HFrame box =
        FrameCreate(0, DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2, 2, DlgMsgProc, nullptr, nullptr);
    const HFrame page = CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_MESSAGE));
    FrameSetRect(box, {100, 100}, FrameMeasure(box, {1024, 768}));
    FrameLayoutRun();
    DrawFrame();
    std::u16string message;
    for (int i = 0; i < 30; ++i)
        message += u"word ";
    FrameTextDecoded decoded = {0, message.c_str()};
    FrameSendInternal(Frame::FromId(page), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
    FrameSetRect(box, {100, 100}, FrameMeasure(box, {1024, 768}));
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    const Rect rect = FrameGetFrameRect(page);
    EXPECT_GT(rect.y1 - rect.y0, 20) << "the page has the message's lines";
    EXPECT_TRUE(FrameIsVisible(page)) << "the page stands inside its view";
    FrameDestroy(box);
}

}  // namespace

namespace {

// A box nobody sizes (an error dialog takes the size it measures) whose message is decoded after it
// first showed: it measures again and grows, so the message's last line stands whole in its view
// with no scroll bar over its right edge.
TEST_F(DlgMsgMesaTest, AnUnsizedBoxGrowsToAMessageDecodedAfterItShowed) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    // With an icon, as the error dialogs have it.
    const HFrame box = FrameCreate(0, DLG_MSG_STYLE_BTN_5 | 0x80000, 2, DlgMsgProc, nullptr, nullptr);
    const HFrame view = FrameGetChild(box, DLG_MSG_CHILD_MESSAGE);
    const HFrame page = CtlViewGetPage(view);
    FrameLayoutRun();
    DrawFrame();
    const float before = FrameGetFrameRect(box).y1 - FrameGetFrameRect(box).y0;
    std::u16string message;
    for (int i = 0; i < 60; ++i)
        message += u"word ";
    message += u"(error 058)";
    FrameTextDecoded decoded = {0, message.c_str()};
    FrameSendInternal(Frame::FromId(page), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    const Rect boxRect = FrameGetFrameRect(box);
    const Rect viewRect = FrameGetFrameRect(view);
    const Rect pageRect = FrameGetFrameRect(page);
    EXPECT_GT(boxRect.y1 - boxRect.y0, before) << "the box grew to the message";
    EXPECT_LE(pageRect.y1 - pageRect.y0, viewRect.y1 - viewRect.y0) << "the whole message fits its view";
    CtlViewScrollData vert = {};
    FrameSendMsg(view, CTL_VIEW_MSG_GET_VERT, nullptr, &vert);
    EXPECT_LE(vert.rangeMax - vert.rangeMin, int32_t(vert.pageSize)) << "nothing is left to scroll to";
    FrameDestroy(box);
}

}  // namespace
