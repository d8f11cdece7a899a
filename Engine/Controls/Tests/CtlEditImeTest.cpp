// The edit control with the input method and the on-screen keyboard: the device-window commands it
// queues (read back from the recording back end), what it hands the input-method layer, and an
// on-screen keyboard provider behind the platform seam.
#include "Base/Os/Input/OsInput.h"
#include "Engine/Controls/Tests/CtlEditFixture.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtGr.h"
#include "Engine/Gr/GrDdi.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/GrRecorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using CtlTesting::Sel;

// What the edit hands the input-method layer.
class CRecordingIme : public IOsInputIme {
public:
    // The text is kept by its length and not up to its first zero, so a terminator that the edit
    // counts in stays visible to the tests.
    void SetText(const char16_t* text, uint32_t length) override { texts.emplace_back(text, length); }
    void SetSelection(uint32_t start, uint32_t end, uint32_t extra) override {
        selections.push_back({start, end, extra});
    }
    void SetCaret(int32_t a, int32_t b, int32_t c, int32_t d) override { carets.push_back({a, b, c, d}); }
    // Both directions go into one list as 1 and -1, so a test can check their order as well as
    // their number.
    void PageDown() override { pages.push_back(1); }
    void PageUp() override { pages.push_back(-1); }
    std::vector<int> pages;
    std::vector<std::u16string> texts;
    std::vector<std::vector<uint32_t>> selections;
    std::vector<std::vector<int32_t>> carets;
};

// An on-screen keyboard that opens with a handle and remembers what it was asked.
class CFakeOsk : public IOsInputOsk {
public:
    void Poll(OsInputRecordProc, void*) override {}
    bool IsAvailable() override { return true; }
    uint32_t TextInput(uint32_t kind, const char16_t* text, uint32_t selStart, uint32_t selEnd,
                       const OsInputRect& field, uint32_t) override {
        kinds.push_back(kind);
        texts.emplace_back(text);
        selections.push_back({selStart, selEnd});
        fields.push_back(field);
        return handle;
    }
    void Hide() override { ++hides; }
    // A result counts for the edit only when it carries this handle; the keyboard test sends 0x78
    // first as one that belongs to another request.
    uint32_t handle = 0x77;
    uint32_t hides = 0;
    std::vector<uint32_t> kinds;
    std::vector<std::u16string> texts;
    std::vector<Sel> selections;
    std::vector<OsInputRect> fields;
};

// Runs the edit against a real event loop and graphics device whose commands are recorded, with
// m_ime and m_osk in place of the system's input method and on-screen keyboard. A test causes
// something on the edit, then reads the queued commands with Commands and the rest from the lists
// in those two objects.
class CtlEditImeTest : public CtlTesting::CtlEditTest {
protected:
    void SetUp() override {
        CtlEditTest::SetUp();
        // OnStart is a static function without a pointer to the fixture, so it finds it through
        // s_self, which must be set before the loop runs.
        s_self = this;
        EvtContextCreateInteractive(OnStart, 0, nullptr, nullptr);
        // OnStart creates the device while the loop runs, so the device can be checked only after
        // this call.
        m_loop.Run();
        ASSERT_NE(nullptr, EvtGrGetDevice());
        OsInputSetIme(&m_ime);
        OsInputOskRegister(&m_osk, 0);
        // Commands queued during the set-up are dropped, so the first call of Commands in a test
        // returns just what the test caused.
        m_recorder.Clear();
    }
    void TearDown() override {
        CtlEditEnableOsk(false);
        // m_osk and m_ime are members of this fixture, so the input layer has to let go of them
        // before the fixture is destroyed. The frames go next, while the loop and the device they
        // work with still exist.
        OsInputOskUnregister(&m_osk);
        OsInputSetIme(nullptr);
        FrameDestroyChildren(m_parent);
        m_loop.EndAll();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        CtlEditTest::TearDown();
    }
    static void OnStart(const EvtHeader*, const void*) {
        s_self->m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(s_self->m_device, GR_MODE_WINDOWED);
        EvtGrSetDevice(s_self->m_device);
    }
    // The input-method commands queued since the last call.
    std::vector<uint32_t> Commands() {
        std::vector<uint32_t> commands;
        // Offset 8 of a window record holds the command number that the tests compare. A command's
        // argument, where a test needs it, is read from offset 16.
        for (const Testing::GrRecorded& r : m_recorder.OfType(DDI_CMD_WINDOW))
            commands.push_back(r.Word(8));
        // Clearing makes each call return only what is new. A test that also wants the arguments
        // has to read the recorder before it calls Commands.
        m_recorder.Clear();
        return commands;
    }
    void Compose(HFrame edit, const std::u16string& text, uint32_t composing) {
        // Cursor and selection both go to the end of the composed text, and no clauses are given.
        // The message points into the caller's string, which lives until Send returns.
        FrameImeCompositionMsg msg = {{uint32_t(text.size()), uint32_t(text.size()), 0, composing, 0},
                                      reinterpret_cast<const uint8_t*>(text.data()),
                                      uint32_t(text.size()),
                                      nullptr,
                                      0};
        Send(edit, FRAME_MSG_IME_COMPOSITION, &msg);
    }

    static inline CtlEditImeTest* s_self;
    Testing::GrRecorder m_recorder;
    EvtTesting::CEvtTestLoop m_loop;
    HGrDevice m_device = nullptr;
    CRecordingIme m_ime;
    CFakeOsk m_osk;
};

TEST_F(CtlEditImeTest, FocusSwitchesTheInputMethodOnOnceAndLosingItCancelsAndCloses) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetText(edit, u"abc");
    FrameSetFocus(edit);
    EXPECT_EQ(std::vector<uint32_t>{1}, Commands());
    EXPECT_EQ(5u, EvtGetImeState());
    ASSERT_FALSE(m_ime.texts.empty());
    EXPECT_EQ(std::u16string(u"abc\0", 4), m_ime.texts.back()) << "the terminator counted";
    // Focus selects the whole text, so the cursor 3 comes first and the other end 0 second. The
    // pair is not sorted.
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 3}), m_ime.selections.back());
    Key(edit, 24);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), m_ime.selections.back()) << "moves tell the input method";
    // The second word is the indicator. Without it the edit ignores compositions and the Compose
    // below would do nothing.
    uint32_t state[2] = {3, 1};
    Send(edit, FRAME_MSG_IME_STATE, state);
    Tick();
    ASSERT_FALSE(m_ime.carets.empty()) << "an indicator places the input-method windows";
    const std::vector<int32_t> caret = m_ime.carets.back();
    const Rect client = FrameGetClientScreenRect(edit);
    const float screen = FrameGetScreenRect().y;
    // Frames measure y upwards and the input method downwards, so the client's lower side y0
    // becomes the larger number. With a screen 600 high and a client from 4 to 24, the bottom is
    // int(600 - 4 + 0.5) = 596 and the top is 576.
    EXPECT_EQ(int32_t(screen - client.y0 + 0.5f), caret[3]) << "y measured down, half a unit added below";
    EXPECT_EQ(int32_t(screen - client.y1), caret[1]) << "the caret spans the field's height";
    EXPECT_LT(caret[1], caret[3]);
    Compose(edit, u"ni", 1);
    EXPECT_EQ(u"ni", Text(edit));
    Mouse(edit, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ(std::vector<uint32_t>{6}, Commands()) << "a click completes the composition and nothing more";
    Notes();
    FrameSetFocus(0);
    // The click queued its command, but no message has ended the composition, so the edit still
    // has one to cancel: 5 comes before the 2 and 0 that close the input method.
    EXPECT_EQ((std::vector<uint32_t>{5, 2, 0}), Commands());
    EXPECT_EQ(0u, EvtGetImeState());
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), Notes());

    FrameSetFocus(edit);
    FrameSetFocus(0);
    // With no composition running, the 5 is absent: 1 belongs to gaining the focus, 2 and 0 to
    // losing it.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), Commands());

    const HFrame plain = Edit();
    FrameSetFocus(plain);
    FrameSetFocus(0);
    EXPECT_EQ(std::vector<uint32_t>{}, Commands()) << "without the style the input method stays off";
}

TEST_F(CtlEditImeTest, TypingAndReadOnlyCompleteARunningComposition) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    uint32_t state[2] = {3, 1};
    Send(edit, FRAME_MSG_IME_STATE, state);
    Compose(edit, u"ka", 1);
    // Drops the command that the focus queued, so that only the one caused by typing is compared
    // next.
    Commands();
    Type(edit, u"x");
    EXPECT_EQ(std::vector<uint32_t>{6}, Commands());
    // No message ended the composition after the first 6, so it still counts as running and
    // turning the edit read-only asks for its completion again.
    SendValue(edit, 91, 1);
    EXPECT_EQ(std::vector<uint32_t>{6}, Commands());
}

TEST_F(CtlEditImeTest, TheOnScreenKeyboardOpensByStyleAndTakesItsResult) {
    CtlEditEnableOsk(true);
    struct Row {
        uint32_t styles;
        uint32_t mode;
    };
    // The rows show which style wins. Password beats the alternate style (2), the alternate style
    // beats numeric (1), numeric alone gives 3, numeric with alpha gives 4 even in a multi-line
    // edit, and no style gives 0.
    const Row rows[] = {
        {CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_OSK_ALTERNATE, 2},
        {CTL_EDIT_STYLE_OSK_ALTERNATE | CTL_EDIT_STYLE_NUMERIC, 1},
        {CTL_EDIT_STYLE_NUMERIC, 3},
        {CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTILINE, 4},
        {0, 0},
    };
    for (const Row& r : rows) {
        const HFrame edit = Edit(r.styles);
        FrameSetFocus(edit);
        // The edit was created just before and has no layout yet, so the keyboard opens only in
        // the Tick. The edit further down has had its Tick before the focus and opens at once.
        EXPECT_TRUE(m_osk.kinds.empty()) << "waits for the first size";
        Tick();
        ASSERT_EQ(1u, m_osk.kinds.size()) << std::hex << r.styles;
        EXPECT_EQ(r.mode, m_osk.kinds[0]);
        EXPECT_EQ(0u, m_osk.hides);
        FrameSetFocus(0);
        EXPECT_EQ(1u, m_osk.hides) << "losing the focus hides the keyboard";
        FrameDestroy(edit);
        EXPECT_EQ(1u, m_osk.hides) << "hidden once";
        // Assigning a new object empties the lists and counters in place. The address stays the
        // same, so the registration made in SetUp still holds.
        m_osk = CFakeOsk();
    }

    const HFrame edit = Edit(0, {10, 20, 210, 48});
    CtlEditSetText(edit, u"draft");
    Tick();
    FrameSetFocus(edit);
    ASSERT_EQ(1u, m_osk.fields.size());
    const float scale = FrameGetUiScale();
    const Rect frame = FrameGetFrameRect(edit);
    const float screen = FrameGetScreenRect().y;
    EXPECT_FLOAT_EQ(frame.x0 / scale, m_osk.fields[0].left);
    // The field is given in unscaled units with y measured down. For a frame from y 20 to 48, a
    // screen 600 high and a scale of 1, the top is 552 and the bottom 580 + 0.5.
    EXPECT_FLOAT_EQ((screen - frame.y1) / scale, m_osk.fields[0].top) << "y measured down";
    EXPECT_FLOAT_EQ((screen - frame.y0) / scale + 0.5f, m_osk.fields[0].bottom);
    EXPECT_EQ(u"draft", m_osk.texts[0]);
    // As with the input method, the cursor goes first: focus selected "draft", so 5 is the cursor
    // and 0 the other end.
    EXPECT_EQ((Sel{5, 0}), m_osk.selections[0]);
    Notes();

    FrameOskResultMsg result = {0x78, u"typed"};
    Send(edit, FRAME_MSG_OSK_RESULT, &result);
    EXPECT_EQ(u"draft", Text(edit)) << "another request's result";
    result.handle = m_osk.handle;
    Send(edit, FRAME_MSG_OSK_RESULT, &result);
    EXPECT_EQ(u"typed", Text(edit));
    EXPECT_EQ(std::vector<uint32_t>{7}, Notes());
    FrameOskClosedMsg closed = {m_osk.handle, 0};
    Send(edit, FRAME_MSG_OSK_CLOSED, &closed);
    // A keyboard that reports itself closed takes the focus from the edit, which is told as 9 like
    // any other loss of focus.
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_EQ(std::vector<uint32_t>{9}, Notes());
    EXPECT_EQ(0u, m_osk.hides) << "a keyboard that closed itself is not hidden again";

    // An edit destroyed while its keyboard is open takes the keyboard with it.
    FrameSetFocus(edit);
    // The first opening was the one for "draft"; m_osk has not been reset since, so this one is
    // the second.
    ASSERT_EQ(2u, m_osk.kinds.size());
    FrameDestroy(edit);
    EXPECT_EQ(1u, m_osk.hides);
}

// The candidate texts as the input method hands them: zero-terminated one after another.
std::u16string Texts(uint32_t first, uint32_t count) {
    std::u16string texts;
    // Two digits are written for each number, so the numbers must stay below 100. 12 becomes "c12"
    // and its zero, four units, which makes the size of a block easy to work out.
    for (uint32_t i = first; i < first + count; ++i) {
        texts += u"c";
        texts += char16_t(u'0' + i / 10);
        texts += char16_t(u'0' + i % 10);
        texts += char16_t(0);
    }
    return texts;
}

// The edit holds the candidate window as child 1 and the reading window as child 2. Within the
// candidate window, children 0 and 1 are the page buttons, 2 to 11 the ten slots, 13 the scroll
// bar and 14 the page text.
class CtlImeWindowTest : public CtlEditImeTest {
protected:
    HFrame Candidates(HFrame edit, uint32_t orientation, uint32_t selection, uint32_t pageStart,
                      uint32_t pageSize, uint32_t curPageSize, uint32_t count = 25) {
        // At most ten texts are supplied even when the header names a larger page, so a page size
        // of 12 comes with fewer texts than it announces. They are kept in a member because the
        // message only points at them.
        m_texts = Texts(pageStart, std::min(curPageSize, 10u));
        FrameImeBlockMsg msg = {{orientation, count, 1, selection, pageStart, pageSize, curPageSize, 0},
                                reinterpret_cast<const uint8_t*>(m_texts.data()),
                                uint32_t(2 * m_texts.size())};
        Send(edit, FRAME_MSG_IME_CANDIDATES_CHANGE, &msg);
        Tick();
        return FrameGetChild(edit, 1);
    }
    uint32_t Word(HFrame frame, uint32_t msg) {
        // A frame that does not answer leaves the 0 in place, so 0 can mean "no" as well as "no
        // answer".
        uint32_t value = 0;
        Send(frame, msg, nullptr, &value);
        return value;
    }
    std::u16string m_texts;
};

TEST_F(CtlImeWindowTest, ACandidatePageFillsTheSlotsWithLabelsAndMarksTheSelection) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME, {0, 0, 600, 28});
    FrameSetFocus(edit);
    const HFrame cand = Candidates(edit, 0, 12, 10, 10, 10);
    ASSERT_TRUE(cand);
    std::vector<std::u16string> shown;
    for (uint32_t code = 2; code < 12; ++code) {
        const HFrame item = FrameGetChild(cand, code);
        ASSERT_TRUE(FrameIsShown(item));
        CtlTextSelectableNumber number = {};
        Send(item, 88, nullptr, &number);
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        // The label is appended to the text, so one string checks both: candidate 10 in the first
        // slot gives "c10" and 1, and candidate 19 in the tenth gives "c19" and 0.
        shown.push_back(std::u16string(text.Ptr()) + char16_t(u'0' + number.number));
        EXPECT_EQ(16, number.width);
    }
    EXPECT_EQ((std::vector<std::u16string>{u"c101", u"c112", u"c123", u"c134", u"c145", u"c156", u"c167",
                                           u"c178", u"c189", u"c190"}),
              shown)
        << "the tenth label reads 0";
    // Candidate 12 on a page that starts at 10 is slot 2, and the slots begin at child 2, which
    // makes child 4.
    EXPECT_EQ(1u, Word(FrameGetChild(cand, 4), 90)) << "the selection's slot";
    EXPECT_EQ(0u, Word(FrameGetChild(cand, 2), 90));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, 0)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, 0)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, 1)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 13)));
    TArray<char16_t> page;
    CtlTextGetDecodedText(FrameGetChild(cand, 14), &page);
    // While something is selected, the text counts candidates from 1: index 12 of 25 reads 13/25.
    EXPECT_EQ(std::u16string(u"13/25"), page.Ptr());

    Commands();
    Mouse(FrameGetChild(cand, 7), FRAME_MSG_MOUSE_DOWN, 1, 1);
    // The records are copied before Commands is called, since that clears the recorder and the
    // index at offset 16 would be lost.
    const std::vector<Testing::GrRecorded> chosen = m_recorder.OfType(DDI_CMD_WINDOW);
    ASSERT_EQ(2u, chosen.size());
    EXPECT_EQ(15u, chosen[0].Word(16)) << "page start 10, sixth slot";
    EXPECT_EQ((std::vector<uint32_t>{3, 2}), Commands());
    FrameNotify(FrameGetChild(cand, 0), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    FrameNotify(FrameGetChild(cand, 1), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ((std::vector<int>{1, -1}), m_ime.pages);

    // 0xFFFFFFFF stands for no selection. The page starts at 20 and holds 5 of its 10 slots, so
    // child 8, slot 6, has no candidate.
    Candidates(edit, 0, 0xFFFFFFFFu, 20, 10, 5);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 0))) << "no selection: no page buttons";
    EXPECT_EQ(0u, Word(FrameGetChild(cand, 4), 89)) << "and no selectable slot";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(cand, 8))) << "beyond the current page";
    CtlTextGetDecodedText(FrameGetChild(cand, 14), &page);
    // Without a selection the text counts pages: start 20 with pages of 10 is page 3, and 25
    // candidates fill 3 pages.
    EXPECT_EQ(std::u16string(u"3/3"), page.Ptr());

    // Texts cut short by the record's size end there: nothing past them is read.
    const std::vector<uint8_t> cut = {'c', 0, '1', 0};
    // The header announces ten candidates, but the data are four bytes, "c1" without a terminator.
    // The first slot shows what there is and the next one stays empty.
    FrameImeBlockMsg shortRecord = {{0, 25, 1, 0, 0, 10, 10, 0}, cut.data(), uint32_t(cut.size())};
    Send(edit, FRAME_MSG_IME_CANDIDATES, &shortRecord);
    TArray<char16_t> first;
    CtlTextSelectableGetText(FrameGetChild(cand, 2), &first);
    EXPECT_EQ(std::u16string(u"c1"), first.Ptr());
    CtlTextSelectableGetText(FrameGetChild(cand, 3), &first);
    EXPECT_EQ(std::u16string(u""), first.Ptr());

    Candidates(edit, 0, 3, 0, 12, 12);  // more than ten: cut, no assertion
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, 11)));
    Send(edit, FRAME_MSG_IME_CANDIDATES_CLOSE);
    EXPECT_FALSE(FrameGetChild(edit, 1));
}

TEST_F(CtlImeWindowTest, TheVerticalPageScrollsThroughTheInputMethod) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME, {0, 0, 600, 28});
    FrameSetFocus(edit);
    const HFrame cand = Candidates(edit, 1, 12, 10, 10, 10);
    const HFrame bar = FrameGetChild(cand, 13);
    ASSERT_TRUE(FrameIsShown(bar));
    CtlScrollRange range = {};
    CtlScrollGetRange(&range, bar);
    // The bar runs over single candidates and not pages: 25 of them have the indexes 0 to 24.
    EXPECT_EQ(24, range.max);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 14))) << "no page text upright";
    Commands();
    FrameNotify(bar, CTL_SCROLL_NOTIFY_STEP_FORWARD, nullptr, nullptr);
    FrameNotify(bar, CTL_SCROLL_NOTIFY_PAGE_BACK, nullptr, nullptr);
    const std::vector<Testing::GrRecorded> records = m_recorder.OfType(DDI_CMD_WINDOW);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(4u, records[0].Word(8));
    EXPECT_EQ(11u, records[0].Word(16));
    // Both requests start from page start 10. The first one only queued a command, and the page
    // moves when the input method sends new candidates, so the result is 1 and not 2.
    EXPECT_EQ(1u, records[1].Word(16)) << "10 - 10 + 1";
    const Vec2 size = Measure(cand);
    EXPECT_LE(60, size.x) << "at least 60 wide upright";
}

TEST_F(CtlImeWindowTest, TheReadingWindowKeepsTwentyStrings) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME, {0, 0, 600, 28});
    FrameSetFocus(edit);
    const std::u16string texts = Texts(0, 25);
    // 25 texts of four units make 100 units, or 200 bytes.
    FrameImeReadingMsg msg = {
        {0, 25, 2, 0}, reinterpret_cast<const uint8_t*>(texts.data()), uint32_t(2 * texts.size())};
    Send(edit, FRAME_MSG_IME_READING, &msg);
    Tick();
    const HFrame reading = FrameGetChild(edit, 2);
    ASSERT_TRUE(reading);
    const std::vector<CtlTesting::Drawn> lines = Layer(reading, FRAME_LAYER_TEXT);
    // The texts after the twentieth are dropped, so the last line shown is "c19".
    ASSERT_EQ(20u, lines.size());
    EXPECT_EQ(u"c19", lines.back().text);
    const std::vector<CtlTesting::Drawn> marks = Layer(reading, 4);
    ASSERT_EQ(1u, marks.size());
    EXPECT_EQ(0xc8c83232u, marks[0].color);
    Send(edit, FRAME_MSG_IME_READING_CLOSE);
    EXPECT_FALSE(FrameGetChild(edit, 2));
}

}  // namespace
