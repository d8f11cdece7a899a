// The hint entries in the real frame queue, with the frame system's timers and fades as the clock.
#include "Game/Ui/Game/GmHint.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/StringFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GmHintTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Strings();
        UiFrameQueueCreate create = {0, 1};
        m_queue = Control(UiFrameQueueProc, 0, {0, 0, 1000, 800}, &create);
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        m_sink->Listen(UI_MSG_HINT_VALUE);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        m_sink.reset();
        UiTest::TearDown();
        TextTesting::s_archive = nullptr;
    }
    // Text 8 shows its literal, so that coded texts decode to what the hints were given.
    void Strings() {
        constexpr uint32_t PER_FILE = 8192;
        std::vector<std::u16string> strings(16);
        strings[8] = u"%str1%";
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE);
    }
    HFrame Queue(const CharHintNotice& hint) {
        UiPlacementItemCreate item{0, hint.hintId, GmHintBuilder, const_cast<CharHintNotice*>(&hint)};
        HFrame entry = 0;
        FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, &entry);
        return entry;
    }
    static float Seconds(HFrame entry) {
        float seconds = -1;
        FrameSendMsg(entry, GM_HINT_MSG_SECONDS, nullptr, &seconds);
        return seconds;
    }
    // The kinds the shown hints broadcast, since the last call.
    std::vector<uintptr_t> Shown() {
        std::vector<uintptr_t> kinds;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            kinds.push_back(h.data);
        m_sink->Clear();
        return kinds;
    }
    static std::u16string Literal(const std::u16string& text) {
        TArray<char16_t> coded;
        return TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f)
            Tick(0.25f);
    }

    HFrame m_queue = 0;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

// 15000 ms: full opacity from the fade-in's start for 16 s, then a second's fade, and the next hint
// follows; each show broadcasts its kind.
TEST_F(GmHintTest, AGivenDurationShowsItsSecondsPlusTheFadeIn) {
    const std::u16string text = Literal(u"Hello");
    const CharHintNotice first{41, text.c_str(), nullptr, nullptr, 0, 0, 0, 15000, 3};
    const CharHintNotice second{42, text.c_str(), nullptr, nullptr, 0, 0, 0, 2000, 4};
    const HFrame a = Queue(first);
    Queue(second);
    Tick();
    EXPECT_FLOAT_EQ(15.0f, Seconds(a));
    EXPECT_EQ((std::vector<uintptr_t>{3}), Shown());
    Run(15.75f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(a));
    EXPECT_TRUE(Shown().empty());
    Run(0.5f);
    EXPECT_LT(FrameGetOpacity(a), 1.0f) << "fading after 16 s";
    EXPECT_EQ((std::vector<uintptr_t>{4}), Shown());
    Run(1.5f);
    EXPECT_FALSE(FrameIsValid(a)) << "destroyed when faded";
}

// Without a duration the text's reading time counts (40 characters: 4 s); a hint without text
// and duration gets an empty text's second instead of waiting for ever, and the next one follows.
TEST_F(GmHintTest, ReadingTimeAndTheEmptyHintThatEnds) {
    const std::u16string forty = Literal(std::u16string(40, u'x'));
    const CharHintNotice read{51, forty.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0};
    const HFrame a = Queue(read);
    TextTesting::TickUntil([a] { return Seconds(a) != 0.0f; }, 8);
    EXPECT_FLOAT_EQ(4.0f, Seconds(a));
    FrameDestroy(a);
    Tick();
    Shown();
    const CharHintNotice empty{52, nullptr, nullptr, nullptr, 0, 0, 0, 0, 5};
    const CharHintNotice after{53, forty.c_str(), nullptr, nullptr, 0, 0, 0, 1000, 6};
    const HFrame e = Queue(empty);
    Queue(after);
    Tick();
    EXPECT_FLOAT_EQ(1.0f, Seconds(e));
    EXPECT_EQ((std::vector<uintptr_t>{5}), Shown());
    Run(2.5f);
    EXPECT_EQ((std::vector<uintptr_t>{6}), Shown());
}

// Gamepad mode takes the pad text where one is given; a picture is shown 96 square, except for
// a skill-slot kind, which ignores it.
TEST_F(GmHintTest, ChoicesAndPictures) {
    const std::u16string plain = Literal(u"plain"), pad = Literal(u"pad");
    const CharHintNotice pictured{61, plain.c_str(), nullptr, pad.c_str(), 134710, 0, 0, 1000, 0};
    const HFrame a = Queue(pictured);
    EXPECT_NE(0u, FrameGetChild(a, GM_HINT_CHILD_PICTURE));
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(a, GM_HINT_CHILD_TEXT), &coded);
    EXPECT_EQ(FrameIsGamepadMode() ? pad : plain, std::u16string(coded.Ptr()));
    const CharHintNotice skill{62, plain.c_str(), nullptr, nullptr, 134710, 0, 0, 1000, 9};
    const HFrame b = Queue(skill);
    EXPECT_EQ(0u, FrameGetChild(b, GM_HINT_CHILD_PICTURE));
}

}  // namespace
