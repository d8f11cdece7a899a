// The keyboard paths of a dialog end to end: SDL2 key events pushed through the window-message
// adapter and the event loop move the focus with Tab and click buttons by Enter, Escape and hot
// keys.
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/Tests/CtlDecodeFixture.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Engine/Text/Text.h"
#include "Testing/SdlInput.h"

namespace {

// Opens an SDL window for the input frames and records the children whose clicks are notified by
// any frame. A key goes into SDL's queue, comes out as window messages, is dispatched, and is
// acted on when the loop runs.
class CtlSdlTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("controls", 0, 0, &m_system, &m_id, &m_window), "");
        // Returning false lets the notification go on, so recording it does not change how the
        // dialog behaves.
        spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_NOTIFY,
               [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                   const auto* notify = static_cast<const FrameNotifyData*>(data);
                   if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                       m_clicked.push_back(notify->childId);
                   return false;
               });
    }
    // Leftover events and held-key state go first, so that the next test does not inherit them.
    // The window is unbound before SDL destroys it, and the base fixture, set up first, is torn
    // down last.
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        // Null when opening the window failed: googletest still runs TearDown after a fatal
        // failure in SetUp.
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FrameInputTest::TearDown();
    }
    // Empties the window messages before the loop runs, so one call carries a pushed key all the
    // way to the controls. The clock moves by a fixed 20, however long the test really takes.
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }
    // Sends a key as a keyboard would: modifier down, key down, key up, modifier up, the last with
    // no modifier bits left. A nonzero mod without KMOD_LSHIFT is sent as left Alt, so other
    // modifiers need a change here. A failed ASSERT leaves this helper but not the test that
    // called it.
    void Press(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0) {
        const SDL_Scancode modifier = (mod & KMOD_LSHIFT) ? SDL_SCANCODE_LSHIFT : SDL_SCANCODE_LALT;
        const SDL_Keycode modifierSym = (mod & KMOD_LSHIFT) ? SDLK_LSHIFT : SDLK_LALT;
        if (mod) {
            ASSERT_TRUE(Testing::PushSdlKey(m_id, true, modifier, modifierSym, mod));
        }
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, scancode, sym, mod));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, scancode, sym, mod));
        if (mod) {
            ASSERT_TRUE(Testing::PushSdlKey(m_id, false, modifier, modifierSym, 0));
        }
        Pump();
    }
    HFrame Button(HFrame parent, uint32_t styles, const char16_t* label) {
        const HFrame button =
            FrameCreate(parent, styles | CTL_STYLE_TAB_STOP, 0, CtlBtnProc, nullptr, nullptr);
        CtlBtnSetText(button, label);
        return button;
    }
    // Hands over the clicks and empties the record, so each step is compared with its own clicks
    // alone.
    std::vector<HFrame> Clicked() {
        std::vector<HFrame> out;
        out.swap(m_clicked);
        return out;
    }

    // Set when the fixture is constructed, before SetUp starts SDL's video, which reads the
    // variable at that point. The dummy driver needs no display.
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
    std::vector<HFrame> m_clicked;
};

// The steps build on each other: each starts from the focus the one before left. Tab wraps from
// the last button to the first, and Shift+Tab wraps the other way. Enter clicks the default button
// although Cancel has the focus, and Alt with the letter after a label's underscore clicks that
// button without moving the focus.
TEST_F(CtlSdlTest, TabEnterEscapeAndHotKeysDriveADialog) {
    const HFrame window = Make(m_root, 0);
    FrameSubclass(window, CtlDefDlgProc, 0);
    const HFrame open = Button(window, 0, u"_Open");
    const HFrame save = Button(window, CTL_BTN_STYLE_DEFAULT, u"_Save");
    const HFrame cancel = Button(window, CTL_BTN_STYLE_CANCEL, u"Cancel");
    FrameSetFocus(window);
    ASSERT_EQ(open, FrameGetFocus()) << "the dialog hands its focus to its first tab stop";

    struct {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t mod;
        HFrame focus;
        std::vector<HFrame> clicked;
    } const steps[] = {
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, save, {}},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, cancel, {}},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, open, {}},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, cancel, {}},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, cancel, {save}},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, cancel, {cancel}},
        {SDL_SCANCODE_O, SDLK_o, KMOD_LALT, cancel, {open}},
        {SDL_SCANCODE_S, SDLK_s, 0, cancel, {cancel}},  // the focused button takes the plain letter
    };
    for (const auto& step : steps) {
        Press(step.scancode, step.sym, step.mod);
        EXPECT_EQ(step.focus, FrameGetFocus()) << "after key " << step.scancode << " mod " << step.mod;
        EXPECT_EQ(step.clicked, Clicked()) << "after key " << step.scancode << " mod " << step.mod;
    }
    FrameSetFocus(0);
    Press(SDL_SCANCODE_S, SDLK_s);
    EXPECT_EQ((std::vector<HFrame>{save}), Clicked()) << "without a focus the hot key alone";
}

}  // namespace

namespace {

// A skin that gives the password edit its caps-lock warning.
uint32_t CapsWarningSkin(const FrameMsgHdr& hdr, void* data, void* out) {
    // For an edit, message 96 asks for the caps-lock warning; a button uses the same number to ask
    // for its metrics, so the number has a meaning only together with the control's class.
    // Answered here, it does not go on to FrameDefProc.
    if (hdr.msgId == 96 && out) {
        // Encoded on every ask: the coded text lives in the text context's scratch, which ends
        // with the context.
        static_cast<CtlEditCapsWarning*>(out)->createParam = const_cast<char16_t*>(TextEncodeId(1));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The warning is child 3 of the edit and is made when first needed, not with the edit. Whether
// caps lock is on travels in the modifier bits of the key event, so turning it off is a press with
// mod 0.
TEST_F(CtlSdlTest, CapsLockOnAPasswordEditShowsItsWarning) {
    const HFrame edit = FrameCreate(m_root, CTL_EDIT_STYLE_PASSWORD, 0, CtlEditProc, nullptr, nullptr);
    FrameSubclass(edit, CapsWarningSkin, 0);
    FrameSetFocus(edit);
    EXPECT_FALSE(FrameGetChild(edit, 3));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS));
    Pump();
    const HFrame warning = FrameGetChild(edit, 3);
    ASSERT_TRUE(warning) << "caps lock on: the warning is made";
    EXPECT_TRUE(FrameHasClass(warning, CtlTextProc));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0));
    Pump();
    EXPECT_EQ(warning, FrameGetChild(edit, 3))
        << "caps lock off: the warning fades, and stays for the next time";
    FrameDestroy(edit);
}

// The warning fades in and out over 0.15 s of the frame step's clock; a fade turned round midway
// goes back from where it stood, and losing the focus fades it out.
TEST_F(CtlSdlTest, TheCapsLockWarningFadesInAndOutOnTheFrameClock) {
    const HFrame edit = FrameCreate(m_root, CTL_EDIT_STYLE_PASSWORD, 0, CtlEditProc, nullptr, nullptr);
    FrameSubclass(edit, CapsWarningSkin, 0);
    FrameSetFocus(edit);
    auto caps = [this](bool on) {
        const uint16_t mod = on ? KMOD_CAPS : 0;
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, mod));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, mod));
        Pump();
    };
    caps(true);
    const HFrame warning = FrameGetChild(edit, 3);
    ASSERT_TRUE(warning);
    struct Step {
        float seconds;
        float opacity;
    };
    // The seconds count from the previous step, not from the start. Only FrameContentTick moves
    // the fade: Pump advances the loop's clock, yet the opacity is still 0 right after caps(true).
    auto run = [warning](std::initializer_list<Step> steps, const char* what) {
        for (const Step& step : steps) {
            FrameContentTick(step.seconds);
            EXPECT_NEAR(step.opacity, FrameGetOpacity(warning), 1e-4f) << what << " after " << step.seconds;
        }
    };
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(warning)) << "made invisible";
    // Opacity is the time run over 0.15: 0.075 gives 0.5, 0.125 in all gives 5/6, 0.15 gives 1,
    // and further time leaves it there.
    run({{0.075f, 0.5f}, {0.05f, 5.0f / 6}, {0.025f, 1.0f}, {0.5f, 1.0f}}, "fading in");
    caps(false);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(warning)) << "no time has passed";
    run({{0.05f, 2.0f / 3}, {0.1f, 0.0f}, {0.2f, 0.0f}}, "fading out");
    caps(true);
    // 0.06 / 0.15 = 0.4, and each 0.03 after that is worth 0.2 down or up. A fade that began
    // afresh at each turn would give 0.8 and then 0.2, not 0.2 and 0.4.
    run({{0.06f, 0.4f}}, "fading in again");
    caps(false);
    run({{0.03f, 0.2f}}, "turned round midway");
    caps(true);
    run({{0.03f, 0.4f}}, "and back");
    FrameSetFocus(0);
    run({{0.03f, 0.2f}, {0.03f, 0.0f}}, "the focus lost");
    FrameDestroy(edit);
}

}  // namespace

namespace {

// A tab-stop drop list driven by keys pushed through SDL: Down opens it and moves on, letters
// search the decoded item texts while it is open, Enter closes it.
class CtlSdlDropListTest : public CtlSdlTest {
protected:
    void SetUp() override {
        // The event context is made first: it wants the thread without a property context.
        CtlSdlTest::SetUp();
        m_text.SetUpForFrame();
        // The place in this list is the string id. Id 0 is not used by the items, which take ids 1
        // to 4, so item 0 reads Low and item 3 reads Off.
        m_text.SetStrings({u"zero", u"Low", u"Medium", u"Mild", u"Off"});
    }
    // The reverse of SetUp: the text side goes while the event context still stands.
    void TearDown() override {
        m_text.TearDownForFrame();
        CtlSdlTest::TearDown();
    }
    CtlTesting::CtlTextSide m_text;
};

TEST_F(CtlSdlDropListTest, KeysOpenMoveSearchAndCloseTheList) {
    const HFrame owner = Make(m_root, 0);
    const HFrame drop = FrameCreate(owner, CTL_STYLE_TAB_STOP, 0, CtlDropListProc, nullptr, nullptr);
    // Copies of the encoded ids, which outlive the drop list destroyed at the end of the test.
    std::vector<std::u16string> coded;
    for (uint32_t id = 1; id <= 4; ++id)
        coded.push_back(TextEncodeId(id));
    for (uint32_t i = 0; i < 4; ++i)
        CtlDropListAddItem(drop, coded[i].c_str(), i);
    auto text = [&](uint32_t index) {
        char16_t buffer[16] = {};
        CtlDropListText record = {index, 16, buffer};
        FrameSendMsg(drop, 93, &record, nullptr);
        return std::u16string(buffer);
    };
    // The texts are not there at once but come with the ticks. The letter search works on them, so
    // no key is pressed until the last item has its text.
    ASSERT_TRUE(TextTesting::TickUntil([&] { return text(3) == u"Off"; }));
    FrameSetFocus(drop);
    std::vector<uint32_t> heard;
    spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->childId == drop && notify->notifyId >= FRAME_NOTIFY_EX)
            heard.push_back(notify->notifyId);
        return false;
    });

    Press(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(drop)) << "Down opens a closed list";
    Press(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    // The m alone already fits Medium, the current item, so nothing changes; only together with
    // the i does the search move on to Mild. That is why just two changes are heard: to 1 by Down
    // and to 2 here.
    Press(SDL_SCANCODE_M, SDLK_m);
    Press(SDL_SCANCODE_I, SDLK_i);
    EXPECT_EQ(2u, CtlDropListGetSelection(drop)) << "\"mi\" finds Mild";
    Press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ((std::vector<uint32_t>{9, 7, 7, 8}), heard) << "opened, changed twice, closed";
    FrameDestroy(drop);
}

}  // namespace
