// The tooltip procedures: the text width limit by style, the factory tip's registrations and
// refreshes, and a factory that makes no tip object.
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <string>

namespace {

// Both must lie between UI_MSG_FIRST and UI_MSG_LAST, or OnMessage below would return before it
// counts them.
constexpr uint32_t MSG_A = 0x10000100;
constexpr uint32_t MSG_B = 0x10000101;

// The tip object is made and deleted by the tip's frame, out of the test's reach, so a test steers
// it and reads its counts through one file-level record, which SetUp resets.
struct TipScript {
    std::vector<uint32_t> messages;
    uint32_t changed = 0;  // OnMessage's answer
    uint32_t heard = 0;
    uint32_t textId = 1;
    uint32_t deleted = 0;
    bool make = true;
};
TipScript s_script;

class CScriptedTip : public CUiTip {
public:
    ~CScriptedTip() override { ++s_script.deleted; }
    // The text is encoded from the current id at each call, so a changed id shows only once the
    // tip asks for its text again.
    const char16_t* GetText() override { return TextEncodeIdToBuffer(&m_text, s_script.textId); }
    // Like a window's tip, it looks only at the messages it asked for.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void*, void*) override {
        if (hdr.msgId < UI_MSG_FIRST || hdr.msgId > UI_MSG_LAST)
            return 0;
        ++s_script.heard;
        return s_script.changed;
    }
    void GetMessages(TArray<uint32_t>* messages) override {
        for (uint32_t msg : s_script.messages)
            messages->Add(msg);
    }

private:
    TArray<char16_t> m_text;
};

CUiTip* MakeTip(const UiTipCreateParam* param) {
    EXPECT_EQ(77u, param->argument);
    return s_script.make ? new CScriptedTip : nullptr;
}

class UiTipTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_script = {};
    }
    HFrame FactoryTip() {
        // The parameter is a local, so the tip must take what it needs from it while FrameCreate
        // runs.
        UiTipCreateParam param = {MakeTip, 77};
        return FrameCreate(m_parent, 0, 0, UiTipFactoryProc, &param, nullptr);
    }
    static std::u16string Shown(HFrame tip) {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(tip, 0), &text);
        // An array without characters gives an empty string instead of a read through its pointer.
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Coded(uint32_t textId) {
        TArray<char16_t> buffer;
        return TextEncodeIdToBuffer(&buffer, textId);
    }
};

TEST_F(UiTipTest, TheTextWidthIsTheOfferedWidthUpToTheStylesLimit) {
    struct Case {
        uint32_t styles;
        float offered, width;
    };
    // The limits are 400 without a style, 200 for narrow and 600 for wide. An offer of 150 is
    // below them and comes back unchanged.
    const Case cases[] = {
        {0, 150, 150},
        {0, 1000, 400},
        {UI_TIP_STYLE_NARROW, 1000, 200},
        {UI_TIP_STYLE_WIDE, 1000, 600},
        {UI_TIP_STYLE_NARROW, 150, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.width, UiTipWidth(c.styles, c.offered)) << std::hex << c.styles << " " << c.offered;
}

// The tip hears the messages its object asked for and shows the new text only when the object
// says the message changed it; the object goes with the tip.
TEST_F(UiTipTest, AFactoryTipRegistersItsMessagesAndRefreshesOnlyOnAChange) {
    // The list must be filled before the tip is made, since the tip registers its messages as it
    // is created.
    s_script.messages = {MSG_A, MSG_B};
    const HFrame tip = FactoryTip();
    EXPECT_EQ(Coded(1), Shown(tip));

    // The id changes while the answer is still 0, so the tip hears MSG_A and keeps the old text;
    // the answer 1 to MSG_B brings the new one.
    s_script.textId = 2;
    FrameBroadcastMsg(MSG_A, nullptr, nullptr);
    EXPECT_EQ(1u, s_script.heard);
    EXPECT_EQ(Coded(1), Shown(tip)) << "OnMessage answered 0";

    s_script.changed = 1;
    FrameBroadcastMsg(MSG_B, nullptr, nullptr);
    EXPECT_EQ(2u, s_script.heard);
    EXPECT_EQ(Coded(2), Shown(tip));

    FrameBroadcastMsg(MSG_B + 1, nullptr, nullptr);
    EXPECT_EQ(2u, s_script.heard) << "not asked for";
    FrameDestroy(tip);
    EXPECT_EQ(1u, s_script.deleted);
}

TEST_F(UiTipTest, ATipThatAsksForNoMessagesHearsNoneAndAFactoryWithoutAnObjectShowsAnEmptyTip) {
    const HFrame quiet = FactoryTip();
    FrameBroadcastMsg(MSG_A, nullptr, nullptr);
    EXPECT_EQ(0u, s_script.heard);
    FrameDestroy(quiet);

    s_script.make = false;
    const HFrame empty = FactoryTip();
    EXPECT_EQ(std::u16string(), Shown(empty));
    // Sent straight to the frame, past its registrations, so the procedure itself must cope with
    // having no object.
    Send(empty, MSG_A);
    EXPECT_EQ(0u, s_script.heard);
    FrameDestroy(empty);
}

TEST_F(UiTipTest, ATextTipShowsItsCreateParameterAndBothTipsAssertOnAMissingOne) {
    const std::u16string text = Coded(5);
    const HFrame tip =
        FrameCreate(m_parent, 0, 0, UiTipTextProc, const_cast<char16_t*>(text.c_str()), nullptr);
    EXPECT_EQ(text, Shown(tip));
    EXPECT_EQ(0u, FrameGetMouseFlags(FrameGetChild(tip, 0)));
    FrameDestroy(tip);

    // The create message as the frame system sends it, to a class slot of the test's own.
    void* slot = nullptr;
    // The message data is the address of the parameter, so a missing parameter is passed as the
    // address of a null pointer. The slot starts null and must still be null at the end: a create
    // that fails its check leaves no object behind.
    const FrameMsgHdr create = {m_parent, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* none = nullptr;
    EXPECT_ASSERT(UiTipTextProc(create, &none, nullptr), "msg.createParam");
    EXPECT_ASSERT(UiTipFactoryProc(create, &none, nullptr), "msg.createParam");
    UiTipCreateParam noFactory = {nullptr, 0};
    void* param = &noFactory;
    EXPECT_ASSERT(UiTipFactoryProc(create, &param, nullptr), "createParam.factory");
    EXPECT_EQ(nullptr, slot);
}

}  // namespace
