// The input method's events 16 to 24 delivered to the event loop reach a focused edit through the
// frame system: its state, a composition with its clauses, the selection, the candidate and
// reading windows and committed characters.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class CtlEditEventTest : public FrameInputTesting::FrameInputTest {
protected:
    void Deliver(uint32_t id, const std::vector<uint32_t>& words, const std::u16string& trailing = u"") {
        std::vector<uint8_t> bytes(words.size() * 4);
        if (!words.empty())
            memcpy(bytes.data(), words.data(), bytes.size());
        for (char16_t c : trailing) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        EvtDeliver(m_context, id, uint32_t(bytes.size()), bytes.data(), false, false, nullptr);
    }
    std::u16string Text(HFrame edit) {
        char16_t text[64] = {};
        CtlEditGetText(edit, text, 64);
        return text;
    }
};

TEST_F(CtlEditEventTest, InputMethodEventsReachTheFocusedEdit) {
    const HFrame edit = FrameCreate(m_root, CTL_EDIT_STYLE_ENABLE_IME, 0, CtlEditProc, nullptr, nullptr);
    FrameSetRect(edit, {0, 0}, {300, 28});
    FrameSetFocus(edit);
    // The input method opens for Japanese: {source, state word, language}.
    Deliver(EVENT_IME_STATE, {1, 1, 4});
    // "ka" with one target clause: five words, one attribute, 4 text bytes, 12 attribute bytes.
    std::u16string trailing = u"ka";
    for (uint32_t word : {0u, 2u, 1u})
        trailing += {char16_t(word), char16_t(0)};
    Deliver(EVENT_IME_COMPOSITION, {2, 2, 0, 1, 0, 1, 4, 12, 16}, trailing);
    EXPECT_EQ(u"ka", Text(edit));
    Deliver(EVENT_IME_SELECTION, {1, 0, 1});
    Deliver(EVENT_IME_CANDIDATES_OPENED, {0, 3, 1, 0, 0, 3, 3, 12}, std::u16string(u"x\0y\0z\0", 6));
    const HFrame candidates = FrameGetChild(edit, 1);
    ASSERT_TRUE(candidates);
    TArray<char16_t> text;
    CtlTextSelectableGetText(FrameGetChild(candidates, 4), &text);
    EXPECT_EQ(std::u16string(u"z"), text.Ptr());
    Deliver(EVENT_IME_READING, {0, 2, 0, 0}, std::u16string(u"a\0b\0", 4));
    EXPECT_TRUE(FrameGetChild(edit, 2));
    Deliver(EVENT_IME_READING_CLOSED, {});
    Deliver(EVENT_IME_CANDIDATES_CLOSED, {});
    EXPECT_FALSE(FrameGetChild(edit, 2));
    EXPECT_FALSE(FrameGetChild(edit, 1));
    // The composition ends with its result; a committed character goes in at the cursor.
    Deliver(EVENT_IME_COMPOSITION, {2, 2, 0, 0, 0, 0, 4, 0, 4}, u"KA");
    Deliver(EVENT_IME_CHAR, {uint32_t(u'!'), 1, 0});
    EXPECT_EQ(u"KA!", Text(edit));
}

}  // namespace
