// The adapter from SDL2 events to window messages, on the dummy video driver with pushed events,
// and the translation of what it makes.
#include "Base/Os/Input/OsInput.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Testing/OsInputTesting.h"
#include "Testing/SdlInput.h"
#include "Testing/Testing.h"

#include <SDL.h>
#include <cstring>
#include <vector>

namespace {

// The scan code lies in bits 16 to 23: 0x00120001 gives 0x12. The extended flag lies outside the
// mask and is tested separately.
uint32_t ScanOf(uint32_t lParam) {
    return (lParam >> 16) & 0xFF;
}

// Tests push SDL events and look at them in two ways. Pump takes the messages out without
// dispatching them, which shows the adapter's own work; Read dispatches them through the device
// procedure and returns the input records. Either one empties the queue, so a test that wants both
// posts the messages from Pump again before it calls Read. Key state builds up from the events
// seen, which is why tests let go of the keys they press.
class SdlAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty string means success. The window stands at 100,50, the offset between client
        // and screen positions in the tests below.
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("input", 100, 50, &m_system, &m_id, &m_window), "");
        // Messages from opening the window are dropped undispatched; then the key state and the
        // record queue are emptied, so each test starts from nothing.
        Pump();
        OsInputResetState();
        Testing::DrainInputQueue();
    }
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        // TearDown also runs after a failed SetUp, when there may be no window.
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Every message the pushed events became.
    static std::vector<OsMsg> Pump() {
        std::vector<OsMsg> messages;
        OsMsg msg;
        // True removes each message. Nothing is dispatched, so the device procedure does not see
        // these messages and no records come from them.
        while (OsMsgPeek(&msg, true))
            messages.push_back(msg);
        return messages;
    }
    // Dispatches them through the device procedure and reads what the queue makes of them.
    static std::vector<OsInputEvent> Read() {
        OsMsg msg;
        // Dispatching is what fills the input queue, so it has to finish before the records are
        // read.
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        return Testing::ReadInputRecords();
    }

    void Key(bool down, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, uint16_t mod = 0,
             bool repeat = false) {
        // A failed ASSERT leaves only this helper; the test itself goes on.
        ASSERT_TRUE(Testing::PushSdlKey(m_id, down, scancode, sym, mod, repeat));
    }
    void Text(const char* utf8) { ASSERT_TRUE(Testing::PushSdlText(m_id, utf8)); }
    // SDL numbers its windows from 1, so an id of 0 can stand for the fixture's window. Pushing an
    // event only reports a change: the SDL window keeps its real size and place.
    void WindowEvent(uint8_t event, int32_t data1 = 0, int32_t data2 = 0, uint32_t id = 0) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id ? id : m_id;
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }
    // The which field stays 0, an ordinary mouse and not SDL_TOUCH_MOUSEID. A clicks value of 2
    // marks the second press of a double click.
    void Button(bool down, uint8_t button, int32_t x, int32_t y, uint8_t clicks = 1) {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = m_id;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }

    // Members are made before SetUp runs, so the driver is chosen before SDL video starts.
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
    SDL_Window* m_system = nullptr;
    HOsWnd m_window = nullptr;
    uint32_t m_id = 0;
};

TEST_F(SdlAdapter, KeysCarryTheirScanCodesAndTheLayoutsVirtualKey) {
    // The first three fields go into the event. vKey, scan and extended are expected in the
    // message, and key in the translated record. Keypad 1 without Num Lock and End share 0x23 and
    // 0x4F, so only the extended flag tells them apart. Keys with scan code 0 come out as
    // OS_KEY_OTHER.
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t mod;
        uint32_t vKey, scan;
        bool extended;
        uint32_t key;
    } cases[] = {
        // The key in the Q position of a French keyboard is labelled A: the virtual key follows the
        // label, the key id the position.
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A', 0x10, false, 'Q'},
        {SDL_SCANCODE_A, SDLK_q, 0, 'Q', 0x1E, false, 'A'},
        {SDL_SCANCODE_2, SDLK_2, 0, '2', 0x03, false, OS_KEY_0 + 2},
        {SDL_SCANCODE_RCTRL, 0, 0, VK_CONTROL, 0x1D, true, OS_KEY_RIGHT_CTRL},
        {SDL_SCANCODE_KP_1, 0, KMOD_NUM, 0x61, 0x4F, false, OS_KEY_PAD_0 + 1},
        {SDL_SCANCODE_KP_1, 0, 0, 0x23, 0x4F, false, OS_KEY_PAD_0 + 1},
        {SDL_SCANCODE_KP_ENTER, 0, 0, VK_RETURN, 0x1C, true, OS_KEY_PAD_ENTER},
        {SDL_SCANCODE_END, 0, 0, 0x23, 0x4F, true, OS_KEY_END},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0, 0, 0x90, 0x45, false, OS_KEY_NUM_LOCK},
        {SDL_SCANCODE_PRINTSCREEN, 0, 0, VK_SNAPSHOT, 0x37, true, OS_KEY_PRINT_SCREEN},
        {SDL_SCANCODE_PAUSE, 0, 0, VK_PAUSE, 0, false, OS_KEY_OTHER},
        {SDL_SCANCODE_AUDIOPLAY, 0, 0, 0, 0, false, OS_KEY_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        Key(true, c.scancode, c.sym, c.mod);
        Key(false, c.scancode, c.sym, c.mod);
        const std::vector<OsMsg> messages = Pump();
        // Keypad Enter puts a character between its key-down and key-up, three messages in all, so
        // the key-up is taken from the back and the count is only a minimum.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(m_window, messages[0].window);
        EXPECT_EQ(WM_KEYDOWN, messages[0].message);
        EXPECT_EQ(c.vKey, messages[0].wParam);
        EXPECT_EQ(c.scan, ScanOf(messages[0].lParam));
        EXPECT_EQ(c.extended, (messages[0].lParam & KEY_DATA_EXTENDED) != 0);
        // The low 16 bits are the repeat count.
        EXPECT_EQ(1u, messages[0].lParam & 0xFFFF);
        const OsMsg& up = messages.back();
        EXPECT_EQ(WM_KEYUP, up.message);
        // A key-up has to carry both flags, the second because the key was down before. Masking
        // leaves the other bits out of the comparison.
        EXPECT_EQ(KEY_DATA_UP | KEY_DATA_PREVIOUS, up.lParam & (KEY_DATA_UP | KEY_DATA_PREVIOUS));
        OsInputEvent event;
        // The key-down is translated directly, without passing through the window's procedure, so
        // only the mapping to a key id is tested.
        ASSERT_TRUE(OsInputTranslate(
            {m_window, messages[0].message, messages[0].wParam, messages[0].lParam, nullptr}, &event));
        EXPECT_EQ(c.key, event.value);
    }
}

TEST_F(SdlAdapter, AltMakesSystemKeysAndAltF4NoKeyDown) {
    // Alt's own press is already a system key, and so is its release, although that event no
    // longer carries the modifier. The last F4 comes after it and is an ordinary key again.
    Key(true, SDL_SCANCODE_LALT, 0, KMOD_LALT);
    Key(true, SDL_SCANCODE_F4, 0, KMOD_LALT);
    Key(false, SDL_SCANCODE_F4, 0, KMOD_LALT);
    Key(false, SDL_SCANCODE_LALT);
    Key(true, SDL_SCANCODE_F4);
    std::vector<OsMsg> messages = Pump();
    ASSERT_EQ(5u, messages.size());
    const uint32_t expected[] = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP, WM_KEYDOWN};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], messages[i].message) << i;
    EXPECT_TRUE(messages[1].lParam & KEY_DATA_ALT);
    EXPECT_FALSE(messages[4].lParam & KEY_DATA_ALT);

    // Pump removed the messages, so they go back into the queue for Read. Five messages give four
    // records, since the key-down of F4 under Alt makes none.
    for (const OsMsg& msg : messages)
        OsMsgPost(msg.window, msg.message, msg.wParam, msg.lParam);
    const std::vector<OsInputEvent> events = Read();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(OS_INPUT_KEY_DOWN, events[0].kind);
    EXPECT_EQ(OS_KEY_ALT, events[0].value);
    EXPECT_EQ(OS_INPUT_KEY_UP, events[1].kind);
    EXPECT_EQ(35u, events[1].value);
    EXPECT_EQ(OS_INPUT_KEY_UP, events[2].kind);
    EXPECT_EQ(OS_KEY_ALT, events[2].value);
    EXPECT_EQ(OS_INPUT_KEY_DOWN, events[3].kind);
    EXPECT_EQ(35u, events[3].value);
    // F4 is let go and its message dropped, so that the next part starts with no key held.
    Key(false, SDL_SCANCODE_F4);
    Pump();

    // Ctrl with Alt is Alt Gr: plain key messages.
    Key(true, SDL_SCANCODE_RALT);
    Key(true, SDL_SCANCODE_LCTRL);
    Key(true, SDL_SCANCODE_E);
    Key(false, SDL_SCANCODE_E);
    Key(false, SDL_SCANCODE_LCTRL);
    Key(false, SDL_SCANCODE_RALT);
    messages = Pump();
    // Six key events give six messages: without a text event the E makes no character. Index 2 is
    // its key-down, after Alt and Ctrl.
    ASSERT_EQ(6u, messages.size());
    EXPECT_EQ(WM_KEYDOWN, messages[2].message);
    Pump();
}

TEST_F(SdlAdapter, TextBecomesOneCharacterPerUnitAndControlKeysTheirCharacters) {
    Key(true, SDL_SCANCODE_E, 0, 0, true);
    Text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // e acute, euro, a face beyond the basic plane
    Key(false, SDL_SCANCODE_E);
    std::vector<OsMsg> messages = Pump();
    // The key-down, four characters and the key-up. The text holds three characters, but the last
    // one needs two UTF-16 units.
    ASSERT_EQ(6u, messages.size());
    // The pair for 0x1F600 comes from the rest above 0x10000, which is 0xF600: its upper ten bits
    // are 0x3D and give 0xD83D, its lower ten are 0x200 and give 0xDE00.
    const uint32_t units[] = {0xE9, 0x20AC, 0xD83D, 0xDE00};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(WM_CHAR, messages[1 + i].message);
        EXPECT_EQ(units[i], messages[1 + i].wParam);
        // An SDL text event names no key, so the scan code and the repeat flag have to come from
        // the E pressed before it.
        EXPECT_EQ(0x12u, ScanOf(messages[1 + i].lParam));
        EXPECT_TRUE(messages[1 + i].lParam & KEY_DATA_PREVIOUS);  // the key was repeating
    }

    // No text event is pushed for these keys, so their characters have to be made from the
    // key-down. Ctrl changes two of them: Enter from 13 to 10 and Backspace from 8 to 127.
    const struct {
        SDL_Scancode scancode;
        uint16_t mod;
        uint32_t character;
    } controls[] = {
        {SDL_SCANCODE_RETURN, 0, 13},
        {SDL_SCANCODE_KP_ENTER, 0, 13},
        {SDL_SCANCODE_BACKSPACE, 0, 8},
        {SDL_SCANCODE_TAB, 0, 9},
        {SDL_SCANCODE_ESCAPE, 0, 27},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, 10},
        {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 127},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        if (c.mod)
            Key(true, SDL_SCANCODE_LCTRL);
        Key(true, c.scancode, 0, c.mod);
        Key(false, c.scancode, 0, c.mod);
        if (c.mod)
            Key(false, SDL_SCANCODE_LCTRL);
        messages = Pump();
        // With Ctrl the messages are Ctrl down, key down, character, key up and Ctrl up: five,
        // with the character at index 2. Without it there are three, with the character at index
        // 1.
        const uint32_t first = c.mod ? 1 : 0;
        ASSERT_EQ(2 * first + 3, messages.size());
        EXPECT_EQ(WM_CHAR, messages[first + 1].message);
        EXPECT_EQ(c.character, messages[first + 1].wParam);
    }

    // With Alt the characters are system characters, which the queue ignores; Alt+Enter is also
    // the system menu's key command.
    Key(true, SDL_SCANCODE_LALT);
    Text("x");
    Key(true, SDL_SCANCODE_RETURN);
    messages = Pump();
    // Alt down, the system character x, Enter down, its system character, then the menu command
    // with that character, 13, in lParam. Both events left the modifier field at 0, so Alt is
    // known from the key pressed before.
    ASSERT_EQ(5u, messages.size());
    EXPECT_EQ(WM_SYSCHAR, messages[1].message);
    EXPECT_EQ(WM_SYSCHAR, messages[3].message);
    EXPECT_EQ(WM_SYSCOMMAND, messages[4].message);
    EXPECT_EQ(SC_KEYMENU, messages[4].wParam);
    EXPECT_EQ(13u, messages[4].lParam);
    Key(false, SDL_SCANCODE_RETURN);
    Key(false, SDL_SCANCODE_LALT);
    Pump();
}

TEST_F(SdlAdapter, KeyStateFollowsTheKeysSeen) {
    // Either Shift counts for OS_KEY_SHIFT, so letting go of the left one must not clear it while
    // the right one is held.
    Key(true, SDL_SCANCODE_LSHIFT);
    Key(true, SDL_SCANCODE_RSHIFT);
    Key(false, SDL_SCANCODE_LSHIFT);
    Key(true, SDL_SCANCODE_SPACE, 0, KMOD_CAPS);
    // Pushed events take effect only once they are pumped, so the state is asked for afterwards.
    Pump();
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SHIFT));  // the right one is still down
    EXPECT_TRUE(OsInputIsModifierDown(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_ALT));
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_RIGHT));
    EXPECT_TRUE(OsInputIsKeyToggled(OS_KEY_CAPS_LOCK));
    Key(false, SDL_SCANCODE_RSHIFT);
    Key(false, SDL_SCANCODE_SPACE);
    Pump();
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SHIFT));
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    // The toggle follows the modifier field of the events: Space went down with KMOD_CAPS set, and
    // the later releases came without it.
    EXPECT_FALSE(OsInputIsKeyToggled(OS_KEY_CAPS_LOCK));
}

TEST_F(SdlAdapter, ReportChordNeedsAllFiveKeys) {
    const SDL_Scancode chord[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_D,
                                  SDL_SCANCODE_L};
    // Each round first applies the key pushed in the round before. The five checks thus cover zero
    // to four held keys, and the fifth key is applied after the loop.
    for (SDL_Scancode key : chord) {
        Pump();
        EXPECT_FALSE(OsInputIsReportChordHeld());
        Key(true, key);
    }
    Pump();
    EXPECT_TRUE(OsInputIsReportChordHeld());
    for (SDL_Scancode key : chord)
        Key(false, key);
    Pump();
    EXPECT_FALSE(OsInputIsReportChordHeld());
}

TEST_F(SdlAdapter, KeyCharactersComeFromTheCurrentLayout) {
    // The dummy driver keeps the default US layout.
    EXPECT_EQ(u'Q', OsInputGetKeyChar('Q'));
    EXPECT_EQ(u'1', OsInputGetKeyChar(OS_KEY_0 + 1));
    EXPECT_EQ(u' ', OsInputGetKeyChar(OS_KEY_SPACE));
    EXPECT_EQ(u';', OsInputGetKeyChar(OS_KEY_SEMICOLON));
    // Keys that make no character give 0.
    EXPECT_EQ(0, OsInputGetKeyChar(OS_KEY_F1));
    EXPECT_EQ(0, OsInputGetKeyChar(OS_KEY_PRINT_SCREEN));
}

TEST_F(SdlAdapter, MouseMessagesMadeFromTouchCarryTheSignature) {
    Button(true, SDL_BUTTON_LEFT, 10, 20);
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = m_id;
    // SDL marks mouse events that it makes from touches with this id, and the adapter turns it
    // into the signature in extraInfo.
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    // SDL_Event is a union, so it is cleared to keep button fields from being read as motion
    // fields.
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = m_id;
    e.motion.which = SDL_TOUCH_MOUSEID;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    const std::vector<OsMsg> messages = Pump();
    // The motion has no relative part and gives one message, where the movement of 3,-2 in the
    // next test gives two.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(0u, messages[0].extraInfo);
    for (size_t i = 1; i < 3; ++i) {
        // Only the bits under the mask identify touch; the others are not compared.
        EXPECT_EQ(OS_MSG_TOUCH_SIGNATURE, messages[i].extraInfo & OS_MSG_SIGNATURE_MASK) << i;
        // The procedure reads it while the message is handled.
        EXPECT_EQ(0u, OsMsgGetMessageExtraInfo());
    }
}

TEST_F(SdlAdapter, MouseButtonsWheelAndMovement) {
    Button(true, SDL_BUTTON_LEFT, 10, 20);
    Button(true, SDL_BUTTON_LEFT, 10, 20, 2);
    Button(false, SDL_BUTTON_X2, -3, 4);
    Button(true, SDL_BUTTON_MIDDLE, 0, 0);
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = m_id;
    e.wheel.y = 1;
    e.wheel.preciseY = 1.0f;
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    // The event is reused and its whole step y is still 1. The expected -60 therefore comes from
    // preciseY: 0.5 times 120 is 60, and the flipped direction changes the sign.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    e.wheel.preciseY = 0.5f;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = m_id;
    e.motion.x = 30;
    e.motion.y = 40;
    e.motion.xrel = 3;
    e.motion.yrel = -2;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    const std::vector<OsMsg> messages = Pump();
    // Four button messages, two for the wheel and two for the one movement, raw input first.
    ASSERT_EQ(8u, messages.size());
    EXPECT_EQ(WM_LBUTTONDOWN, messages[0].message);
    EXPECT_EQ(OsMsgMakeLong(10, 20), messages[0].lParam);
    EXPECT_EQ(WM_LBUTTONDBLCLK, messages[1].message);
    EXPECT_EQ(WM_XBUTTONUP, messages[2].message);
    EXPECT_EQ(XBUTTON2, messages[2].wParam >> 16);
    // A position left of the client area has to keep its negative sign when it is packed.
    EXPECT_EQ(OsMsgMakeLong(-3, 4), messages[2].lParam);
    EXPECT_EQ(WM_MBUTTONDOWN, messages[3].message);
    EXPECT_EQ(WM_MOUSEWHEEL, messages[4].message);
    EXPECT_EQ(120, OsMsgHighSigned(messages[4].wParam));
    // Button messages carry client positions but the wheel a screen position: 10,20 plus the
    // window's 100,50 is 110,70. The record below is back at 10,20.
    EXPECT_EQ(OsMsgMakeLong(110, 70), messages[4].lParam);  // screen position
    EXPECT_EQ(-60, OsMsgHighSigned(messages[5].wParam));
    EXPECT_EQ(WM_INPUT, messages[6].message);
    EXPECT_EQ(WM_MOUSEMOVE, messages[7].message);
    EXPECT_EQ(OsMsgMakeLong(30, 40), messages[7].lParam);

    // The same messages go round again, this time to be dispatched and read as records.
    for (const OsMsg& msg : messages)
        OsMsgPost(msg.window, msg.message, msg.wParam, msg.lParam);
    const std::vector<OsInputEvent> events = Read();
    ASSERT_EQ(7u, events.size());  // the raw movement counts only while captured
    EXPECT_EQ(OS_INPUT_BUTTON_DOWN, events[0].kind);
    // The extra value of 1 marks the double click.
    EXPECT_EQ(1u, events[1].extra);
    EXPECT_EQ(OS_INPUT_BUTTON_UP, events[2].kind);
    // Button values in the records are indices: the second extra button is 4 and the middle one 1.
    EXPECT_EQ(4u, events[2].value);
    EXPECT_EQ(1u, events[3].value);
    EXPECT_EQ(OS_INPUT_WHEEL, events[4].kind);
    EXPECT_EQ(10, events[4].x);
    EXPECT_EQ(20, events[4].y);
    EXPECT_EQ(120u, events[4].value);
    EXPECT_EQ(OS_INPUT_MOUSE_MOVE, events[6].kind);
    // The left and middle buttons were pressed without a matching release, so a capture still held
    // ends here.
    OsMsgReleaseCapture();
}

TEST_F(SdlAdapter, WindowEventsBecomeWindowMessages) {
    // Gaining the focus alone makes three messages. The leave and the close for the unknown window
    // make none, so eight events give eight messages.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    WindowEvent(SDL_WINDOWEVENT_MOVED, 120, 60);
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    WindowEvent(SDL_WINDOWEVENT_DISPLAY_CHANGED, 0);
    WindowEvent(SDL_WINDOWEVENT_LEAVE);  // not tracked yet
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, m_id + 100);  // no such window
    std::vector<OsMsg> messages = Pump();
    // The DPI row copies its own parameters from the result, so for that message the loop compares
    // only window and type; the values are checked after it. The size test keeps index 6 from
    // being read when too few messages came.
    const OsMsg expected[] = {
        {m_window, WM_ACTIVATEAPP, 1, 0},
        {m_window, WM_ACTIVATE, WA_ACTIVE, 0},
        {m_window, WM_SETFOCUS, 0, 0},
        {m_window, WM_MOVE, 0, OsMsgMakeLong(120, 60)},
        {m_window, WM_SIZE, SIZE_RESTORED, OsMsgMakeLong(640, 480)},
        {m_window, WM_SIZE, SIZE_MINIMIZED, 0},
        {m_window, WM_DPICHANGED, messages.size() > 6 ? messages[6].wParam : 0,
         messages.size() > 6 ? messages[6].lParam : 0},
        {m_window, WM_CLOSE, 0, 0},
    };
    ASSERT_EQ(arrsize(expected), messages.size());
    for (uint32_t i = 0; i < arrsize(expected); ++i) {
        EXPECT_EQ(expected[i].window, messages[i].window) << i;
        EXPECT_EQ(expected[i].message, messages[i].message) << i;
        EXPECT_EQ(expected[i].wParam, messages[i].wParam) << i;
        EXPECT_EQ(expected[i].lParam, messages[i].lParam) << i;
    }
    EXPECT_GT(messages[6].wParam & 0xFFFF, 0u);
    // The suggested rectangle is the window where it stands, its size kept.
    int32_t rect[4], width = 0, height = 0;
    ASSERT_TRUE(OsMsgGetDpiRect(messages[6].lParam, rect));
    // The size is asked for and not taken as 640 by 480, since the pushed event did not resize the
    // SDL window.
    ASSERT_TRUE(OsMsgGetClientSize(m_window, &width, &height));
    EXPECT_EQ(width, rect[2] - rect[0]);
    EXPECT_EQ(height, rect[3] - rect[1]);

    // A move through the queue arms one leave message; losing the focus loses the capture.
    OsMsgPost(m_window, WM_MOUSEMOVE, 0, 0);
    // Dispatching the move is what arms the leave message. Of the two leave events that follow,
    // only the first becomes a message.
    Read();
    WindowEvent(SDL_WINDOWEVENT_LEAVE);
    WindowEvent(SDL_WINDOWEVENT_LEAVE);
    OsMsgSetCapture(m_window);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    messages = Pump();
    // The capture is lost before the window is told that it is inactive, and the keyboard focus
    // goes last.
    const uint32_t lost[] = {WM_MOUSELEAVE, WM_CAPTURECHANGED, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS};
    ASSERT_EQ(arrsize(lost), messages.size());
    for (uint32_t i = 0; i < arrsize(lost); ++i)
        EXPECT_EQ(lost[i], messages[i].message) << i;
    EXPECT_EQ(WA_INACTIVE, messages[2].wParam);
    EXPECT_EQ(nullptr, OsMsgGetCapture());
}

// A window the program makes reports the size it was made with, so that pointer positions map
// against it before any resize; a placement at that same size reports none.
TEST_F(SdlAdapter, ANewWindowReportsItsSizeOnce) {
    const HOsWnd made = OsMsgCreateWindow("made", 0, 0, 640, 400, Testing::InputDeviceProc, nullptr);
    ASSERT_NE(nullptr, made);
    OsMsgMoveWindow(made, 0, 0, 640, 400);
    uint32_t sizes = 0;
    // The fixture's window and other kinds of messages are skipped. The count covers both the
    // creation and the move to the same size, so a second report would make it 2.
    for (const OsMsg& msg : Pump()) {
        if (msg.window != made || msg.message != WM_SIZE)
            continue;
        ++sizes;
        EXPECT_EQ(uint32_t(SIZE_RESTORED), msg.wParam);
        EXPECT_EQ(OsMsgMakeLong(640, 400), msg.lParam);
    }
    EXPECT_EQ(1u, sizes);
    // The window is freed before Pump, which then drops whatever messages its end left in the
    // queue.
    OsMsgFreeWindow(made);
    Pump();
}

TEST_F(SdlAdapter, CloseThroughTheQueueDestroysTheWindow) {
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    // Dispatching the close makes no input record; the device procedure answers it by destroying
    // the window.
    EXPECT_TRUE(Read().empty());
    EXPECT_FALSE(OsMsgIsWindow(m_window));
}

TEST_F(SdlAdapter, FingersBecomeTouchRecordsInClientPixels) {
    SDL_Event e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.windowID = m_id;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 10;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    // Only the finger id changes, so the second contact starts at the same place as the first.
    e.tfinger.fingerId = 11;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    e.type = SDL_FINGERUP;
    e.tfinger.fingerId = 10;
    e.tfinger.x = 0.25f;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    const std::vector<OsInputEvent> events = Read();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(OS_INPUT_TOUCH_DOWN, events[0].kind);
    // SDL gives finger positions as fractions of the window: 0.5 of 320 is 160, 0.25 of 240 is 60.
    // The lifted finger at 0.25 gives 80.
    EXPECT_EQ(160, events[0].x);
    EXPECT_EQ(60, events[0].y);
    // The value is a contact index and not SDL's finger id: finger 10 gets 0 and finger 11 gets 1.
    // Finger 10 still has 0 when it is lifted.
    EXPECT_EQ(0u, events[0].value);
    EXPECT_EQ(1u, events[1].value);
    EXPECT_EQ(OS_INPUT_TOUCH_UP, events[2].kind);
    EXPECT_EQ(80, events[2].x);
    EXPECT_EQ(0u, events[2].value);
}

TEST_F(SdlAdapter, DeviceChangesReachEveryWindow) {
    SDL_Event e = {};
    // Device events carry no window id. With one window bound, each gives one record, with the
    // value 1 for added and 0 for removed.
    e.type = SDL_JOYDEVICEADDED;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    e.type = SDL_JOYDEVICEREMOVED;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    const std::vector<OsInputEvent> events = Read();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(OS_INPUT_DEVICE_CHANGE, events[0].kind);
    EXPECT_EQ(1u, events[0].value);
    EXPECT_EQ(0u, events[1].value);
}

TEST_F(SdlAdapter, ClientAndScreenPositions) {
    int32_t x = 110, y = 70;
    // The conversion works in place: 110,70 less the window's 100,50 is 10,20, and the call after
    // it adds the offset back.
    ASSERT_TRUE(OsMsgScreenToClient(m_window, &x, &y));
    EXPECT_EQ(10, x);
    EXPECT_EQ(20, y);
    ASSERT_TRUE(OsMsgClientToScreen(m_window, &x, &y));
    EXPECT_EQ(110, x);
    int32_t width, height;
    ASSERT_TRUE(OsMsgGetClientSize(m_window, &width, &height));
    EXPECT_EQ(320, width);
    EXPECT_EQ(240, height);
    uint32_t screenW, screenH;
    OsMsgGetScreenSize(&screenW, &screenH);
    EXPECT_GT(screenW, 0u);
    // The dummy driver has no relative mouse mode: no capture.
    EXPECT_FALSE(OsInputCaptureMouse());
}

}  // namespace
