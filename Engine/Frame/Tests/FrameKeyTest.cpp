// Key dispatch: the receiver comparison, held keys, characters, modal frames, the remap table
// and the keyboard's end of gamepad mode, driven by keyboard events of a running event context.
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"

#include <string>

namespace {

using FrameInputTesting::Received;
// Key numbers as the events carry them. The two letters keep their alphabet distance (50 + 16 =
// 66), and F5 lies four after F1, so KEY_F5 + 1 below is the next function key.
constexpr uint32_t KEY_A = 50;
constexpr uint32_t KEY_Q = 66;
constexpr uint32_t KEY_F5 = FRAME_KEY_F1 + 4;

class FrameKeyTest : public FrameInputTesting::FrameInputTest {
protected:
    // Who received the key-down of key with these modifiers.
    HFrame DownReceiver(uint32_t key, uint32_t modifiers = 0) {
        // Drops what earlier steps recorded, focus messages above all, so that only this key press
        // is searched.
        Take();
        Down(key, modifiers);
        // The release ends the held-key record. Without it a second call for the same key would
        // look like a lost release, and its key-down would be ignored.
        Up(key, modifiers);
        for (const Received& r : Take()) {
            if (r.msg == FRAME_MSG_KEY_DOWN)
                return r.frame;
        }
        // No frame has the id 0, so 0 stands for a key that reached nobody.
        return 0;
    }
};

// Four frames compete with registrations of different strength. The first part runs with the focus
// on edit and shows what beats the focus; the second clears the focus, so that the registrations
// are compared with each other. Draw order is the order of the Place calls, the last one topmost.
TEST_F(FrameKeyTest, TheReceiverComparisonDecidesInItsOrder) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame toolbar = Place(m_root, {0, 0, 10, 10});
    const HFrame upper = Place(m_root, {0, 0, 10, 10});
    const HFrame hidden = Place(m_root, {0, 0, 10, 10});
    FrameShow(hidden, false);
    FrameSetFocus(edit);

    FrameRegisterKey(toolbar, KEY_F5, 0);
    FrameRegisterKey(toolbar, KEY_Q, 0);
    FrameRegisterKey(toolbar, KEY_A, FRAME_KEY_SHIFT);
    FrameRegisterKey(upper, KEY_A, FRAME_KEY_ANY_MODIFIERS);
    // Priority beats the focus, as the row for key 61 shows, so this registration would win every
    // press of KEY_A if a hidden frame could compete. The results edit, toolbar and upper for that
    // key prove that it can't.
    FrameRegisterKey(hidden, KEY_A, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    // Two registrations with equal flags leave only the draw order to decide, and upper is placed
    // after toolbar.
    FrameRegisterKey(toolbar, 60, 0);
    FrameRegisterKey(upper, 60, 0);
    FrameRegisterKey(toolbar, 61, FRAME_KEY_PRIORITY);
    FrameRegisterKey(upper, 62, FRAME_KEY_ANY_MODIFIERS);
    // Registered without a modifier, yet the press of Shift that matches it below carries the
    // Shift bit.
    FrameRegisterKey(upper, FRAME_KEY_SHIFT_KEY, 0);

    struct Row {
        uint32_t key;
        uint32_t modifiers;
        HFrame expected;
    };
    for (const Row& row : {
             Row{KEY_F5, 0, toolbar},            // a registration beats the focus for a function key
             Row{KEY_Q, 0, edit},                // but not for a letter
             Row{KEY_A, EVT_MOD_SHIFT, edit},    // the focus beats both registrations
             Row{60, 0, edit},                   // the focus beats plain registrations
             Row{61, 0, toolbar},                // priority beats the focus
             Row{62, 0, edit},                   // any-modifiers does not beat the focus
             Row{FRAME_KEY_SHIFT_KEY, 0, edit},  // Shift alone lacks its own bit
             Row{FRAME_KEY_SHIFT_KEY, EVT_MOD_SHIFT, edit},
             Row{70, 0, edit},
         })
        EXPECT_EQ(row.expected, DownReceiver(row.key, row.modifiers)) << "key " << row.key;

    // From here no focus can hide the result between registrations. Key 60, for example, went to
    // edit above and now goes to upper.
    FrameSetFocus(0);
    EXPECT_EQ(toolbar, DownReceiver(KEY_A, EVT_MOD_SHIFT)) << "the exact mask beats any-modifiers";
    EXPECT_EQ(upper, DownReceiver(KEY_A)) << "no Shift: only the any-modifiers one matches";
    EXPECT_EQ(upper, DownReceiver(KEY_A, EVT_MOD_CTRL));
    EXPECT_EQ(upper, DownReceiver(60)) << "same flags: the frame drawn later";
    EXPECT_EQ(upper, DownReceiver(FRAME_KEY_SHIFT_KEY, EVT_MOD_SHIFT)) << "Shift counts itself";
    // Nothing registers key 70, so only the focus could have taken it, as it did in the table
    // above.
    EXPECT_EQ(0u, DownReceiver(70));
}

// The receiver is chosen at the first press and kept until the release, whatever happens to the
// focus in between. The expected list at the end is exact, so each event missing from it must have
// sent nothing.
TEST_F(FrameKeyTest, HeldKeysKeepTheirReceiverAndRepeatsNeedTheRepeatFlag) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame bar = Place(m_root, {0, 0, 10, 10});
    const HFrame repeater = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    FrameRegisterKey(bar, KEY_F5, 0);
    FrameRegisterKey(repeater, KEY_F5 + 1, FRAME_KEY_REPEAT);
    Take();

    Down(KEY_F5);
    Down(KEY_F5);  // a lost release: ignored
    // The bar registered without FRAME_KEY_REPEAT, so it gets no repeat. The focus frame needs no
    // such flag: the repeat of KEY_Q below reaches edit.
    Key(EVENT_KEY_DOWN, KEY_F5, 1);
    Down(KEY_Q);
    Key(EVENT_KEY_DOWN, KEY_Q, 1);
    Down(KEY_F5 + 1);
    Key(EVENT_KEY_DOWN, KEY_F5 + 1, 1);
    // Moves the focus while KEY_Q is held by edit. The old focus hears of its loss (0) before the
    // new one hears of its gain (1), and the release of KEY_Q still goes to edit, with the
    // modifiers of the release.
    FrameSetFocus(bar);
    Up(KEY_Q, EVT_MOD_CTRL);
    Up(KEY_F5);
    Up(KEY_F5);  // no record any more
    // The fields are frame, message, key or focus value, then the repeat flag of a key-down or the
    // release flag of a key-up, then modifiers. A real release carries 1; a cut one, in the
    // disabling test, carries 0.
    EXPECT_EQ((std::vector<Received>{{bar, FRAME_MSG_KEY_DOWN, KEY_F5, 0},
                                     {edit, FRAME_MSG_KEY_DOWN, KEY_Q, 0},
                                     {edit, FRAME_MSG_KEY_DOWN, KEY_Q, 1},
                                     {repeater, FRAME_MSG_KEY_DOWN, KEY_F5 + 1, 0},
                                     {repeater, FRAME_MSG_KEY_DOWN, KEY_F5 + 1, 1},
                                     {edit, FRAME_MSG_FOCUS, 0},
                                     {bar, FRAME_MSG_FOCUS, 1},
                                     {edit, FRAME_MSG_KEY_UP, KEY_Q, 1, EVT_MOD_CTRL},
                                     {bar, FRAME_MSG_KEY_UP, KEY_F5, 1}}),
              Take());
}

TEST_F(FrameKeyTest, CharactersReachTheFocusOnlyForItsOwnKeysUnlessAHookTakesThem) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame bar = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    FrameRegisterKey(bar, KEY_F5, 0);
    Take();
    Down(KEY_F5);
    Char(u'x');  // its key went to the hot key
    Up(KEY_F5);
    Down(KEY_Q);
    Char(u'q');
    // Sent while KEY_Q is held by the focus. The second input-method character comes with no key
    // held and arrives too, while the plain 'z' before it does not.
    Deliver(EVENT_IME_CHAR, EvtChar{u'\u4e2d', 0, 0, 0});
    Up(KEY_Q);
    Char(u'z');  // no held key any more
    Deliver(EVENT_IME_CHAR, EvtChar{u'\u6587', 0, 0, 0});
    // The key-down of KEY_Q still goes to edit; the hook diverts only the character.
    FrameRegisterCharHook(bar, 0);
    Down(KEY_Q);
    Char(u'h');
    // Reaches nobody: the hook refuses the repeat, and the character does not fall back to the
    // focus.
    Char(u'h', 1);  // a repeat without the hook's repeat flag
    Up(KEY_Q);
    FrameUnregisterCharHook(bar);
    std::vector<Received> chars;
    for (const Received& r : Take()) {
        if (r.msg == FRAME_MSG_CHAR)
            chars.push_back(r);
    }
    // Of the eight characters sent, 'x', 'z' and the repeated 'h' are missing, and the hooked 'h'
    // is the only one for the bar.
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_CHAR, u'q'},
                                     {edit, FRAME_MSG_CHAR, 0x4e2d},
                                     {edit, FRAME_MSG_CHAR, 0x6587},
                                     {bar, FRAME_MSG_CHAR, u'h'}}),
              chars);
}

TEST_F(FrameKeyTest, AModalFrameTakesTheKeysAndGivesTheFocusBack) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame bar = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    FrameRegisterKey(bar, KEY_Q, FRAME_KEY_PRIORITY);
    // Creating the modal frame takes the focus from edit and remembers it, which the destruction
    // below shows by giving it back.
    const HFrame dialog = Place(m_root, {0, 0, 10, 10}, 0, FRAME_STYLE_MODAL);
    const HFrame field = Place(dialog, {0, 0, 10, 10});
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_EQ(0u, DownReceiver(KEY_Q)) << "the bar lies outside the modal frame";
    // A plain registration is enough here: field lies inside the modal frame, and the bar's
    // priority does not count from outside.
    FrameRegisterKey(field, KEY_Q, 0);
    EXPECT_EQ(field, DownReceiver(KEY_Q));
    FrameSetFocus(field);
    Take();
    // Destroys field along with its parent. The focus returns to edit with a single gain message,
    // and no loss is recorded for the dying field.
    FrameDestroy(dialog);
    EXPECT_EQ(edit, FrameGetFocus());
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_FOCUS, 1}}), Take());

    // A focus destroyed meanwhile comes back as none.
    const HFrame second = Place(m_root, {0, 0, 10, 10}, 0, FRAME_STYLE_MODAL);
    // The remembered frame dies before the modal one, so there is nothing to give the focus back
    // to.
    FrameDestroy(edit);
    FrameDestroy(second);
    EXPECT_EQ(0u, FrameGetFocus());
}

// A modal frame hidden while another view takes its place holds no key: the frame that shows and
// has the focus gets its characters; shown again, the modal frame holds them again.
TEST_F(FrameKeyTest, AHiddenModalFrameLeavesTheKeysToTheFramesThatShow) {
    const HFrame dialog = Place(m_root, {0, 0, 10, 10}, 0, FRAME_STYLE_MODAL);
    const HFrame next = Place(m_root, {0, 0, 10, 10});
    const HFrame field = Place(next, {0, 0, 10, 10});
    FrameShow(dialog, false);
    FrameSetFocus(field);
    Take();
    Down(KEY_Q);
    Char(u'1');
    Up(KEY_Q);
    EXPECT_EQ((std::vector<Received>{{field, FRAME_MSG_KEY_DOWN, KEY_Q, 0},
                                     {field, FRAME_MSG_CHAR, u'1'},
                                     {field, FRAME_MSG_KEY_UP, KEY_Q, 1}}),
              Take());
    FrameShow(dialog, true);
    Take();
    Down(KEY_Q);
    Char(u'2');
    Up(KEY_Q);
    // Only characters are checked here; the loop accepts key messages to whichever frame.
    for (const Received& r : Take())
        EXPECT_NE(FRAME_MSG_CHAR, r.msg) << "the shown modal frame holds the characters again";
}

TEST_F(FrameKeyTest, DisablingCutsHeldKeysAndTheRealReleaseSendsNothing) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    Down(KEY_Q, EVT_MOD_SHIFT);
    Take();
    FrameEnable(edit, false);
    // The cut key-up carries release flag 0 and no modifiers, although the key went down with
    // Shift.
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_KEY_UP, KEY_Q, 0, 0}}), Take());
    Up(KEY_Q);
    FrameEnable(edit, true);
    Down(KEY_Q);
    // Nothing was taken since the cut, so this list also proves that the real release and the
    // enabling sent no recorded message. The key reaches edit without a new FrameSetFocus.
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_KEY_DOWN, KEY_Q, 0}}), Take());
}

TEST_F(FrameKeyTest, ARemappedKeyReachesTheLogicalKeysRegistrant) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame bindings = Place(m_root, {0, 0, 10, 10});
    FrameRegisterMsg(bindings, FRAME_MSG_KEYS_REMAPPED);
    FrameRegisterKey(bindings, 150, 0);
    uint32_t table[FRAME_KEYS];
    FrameGetKeyRemapTable(FRAME_KEYS, table);
    for (uint32_t i = 0; i < FRAME_KEYS; ++i)
        ASSERT_EQ(i, table[i]);
    // The index is the physical key, the value the logical one: pressing 20 now acts as 150, and
    // the messages carry 150.
    table[20] = 150;
    spy.Filter({FRAME_MSG_KEYS_REMAPPED});
    FrameSetKeyRemapTable(FRAME_KEYS, table);
    EXPECT_EQ(1u, spy.TakeLog().size());
    Take();
    Down(20);
    Up(20);
    EXPECT_EQ(
        (std::vector<Received>{{bindings, FRAME_MSG_KEY_DOWN, 150, 0}, {bindings, FRAME_MSG_KEY_UP, 150, 1}}),
        Take());
    // The cursor starts at 0 and keeps the place between calls, so the second call goes on after
    // key 20 instead of finding it again.
    uint32_t cursor = 0;
    uint32_t physical = 0;
    ASSERT_TRUE(FrameEnumKeys(150, &cursor, &physical));
    EXPECT_EQ(20u, physical);
    EXPECT_FALSE(FrameEnumKeys(150, &cursor, &physical));
    FrameSetFocus(edit);
    EXPECT_EQ(edit, DownReceiver(20)) << "the focus still beats a plain registration";
    EXPECT_EQ(edit, DownReceiver(21));
    EXPECT_ASSERT(FrameSetKeyRemapTable(FRAME_KEYS - 1, table), "count == KEY_COUNT");
}

TEST_F(FrameKeyTest, AKeyEndsGamepadModeTwoSecondsAfterPadInput) {
    FrameGamepadEnable();
    // The two waits sit on either side of the limit: after 1999 ms the mode and pad index 0 stay,
    // at exactly 2000 ms the mode ends and the index becomes -1. Each round sets the mode anew. No
    // frame is given the focus, so the key need not reach one.
    for (const uint32_t wait : {1999u, 2000u}) {
        FrameSetGamepadMode(true, 0);
        FrameNoteGamepadInput();
        m_loop.clock.Advance(wait);
        Down(KEY_Q);
        Up(KEY_Q);
        EXPECT_EQ(wait >= 2000 ? 0u : 1u, FrameIsGamepadMode()) << wait;
        EXPECT_EQ(wait >= 2000 ? -1 : 0, FrameGetGamepadIndex());
    }
}

TEST_F(FrameKeyTest, EscapeClosesTheEphemeralFrameBeforeAnyFrameSeesIt) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    const HFrame menu = Place(m_root, {0, 0, 10, 10}, 0, FRAME_STYLE_EPHEMERAL);
    Take();
    Down(FRAME_KEY_ESCAPE);
    // The press was used up by closing the menu, so its release has no receiver either.
    Up(FRAME_KEY_ESCAPE);
    EXPECT_FALSE(FrameIsValid(menu));
    EXPECT_EQ(std::vector<Received>(), Take());
    Down(FRAME_KEY_ESCAPE);
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_KEY_DOWN, FRAME_KEY_ESCAPE, 0}}), Take());
}

// An input-method composition event: nine words, then the text, then the attribute records.
std::vector<uint8_t> Composition(const std::u16string& text, uint32_t attributes, uint32_t textBytes,
                                 uint32_t attributeBytes, uint32_t trailing) {
    // The sizes are written as given, not measured from the text, so that a row can state false
    // ones. The header takes 36 bytes.
    const uint32_t words[9] = {1, 2, 3, 4, 5, attributes, textBytes, attributeBytes, trailing};
    std::vector<uint8_t> bytes(sizeof(words));
    memcpy(bytes.data(), words, sizeof(words));
    for (char16_t c : text) {
        // Low byte first, the order in which the handler below puts the characters together again.
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    // The product is 32 bits wide: 0x40000000 * 12 wraps to 0, so the row with that count adds no
    // records and its event is 36 + 4 = 40 bytes long.
    bytes.resize(bytes.size() + attributes * 12, 0xA5);
    return bytes;
}

TEST_F(FrameKeyTest, InputMethodPayloadsAreCheckedAgainstTheirByteCount) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    std::vector<std::u16string> texts;
    std::vector<uint32_t> attributeBytes;
    spy.On(edit, FRAME_MSG_IME_COMPOSITION, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* msg = static_cast<const FrameImeCompositionMsg*>(data);
        std::u16string text;
        for (uint32_t i = 0; i < msg->length; ++i)
            text.push_back(char16_t(msg->text[2 * i] | (msg->text[2 * i + 1] << 8)));
        texts.push_back(text);
        uint32_t sum = 0;
        // Counts the filler bytes that arrive, which shows that the pointer leads to the records
        // and not into the text: two records give 2 * 12 = 24, a null pointer gives 0.
        for (uint32_t i = 0; msg->attributes && i < msg->attributeCount * 12; ++i)
            sum += msg->attributes[i] == 0xA5;
        attributeBytes.push_back(sum);
        return false;
    });
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool delivered;
    };
    // In the whole event the trailing size is 4 + 24 = 28; 29 claims more than the event holds and
    // 27 less than its parts need. For the huge text, 36 + 0xFFFFFFFF would wrap to 35 in 32 bits.
    // The cut header is one byte short.
    const std::vector<Row> rows = {
        {"whole", Composition(u"ab", 2, 4, 24, 28), true},
        {"no attributes", Composition(u"xyz", 0, 6, 0, 6), true},
        {"odd text size", Composition(u"ab", 0, 3, 0, 4), false},
        {"attribute size not 12 each", Composition(u"ab", 2, 4, 20, 28), false},
        {"trailing beyond the event", Composition(u"ab", 2, 4, 24, 29), false},
        {"parts beyond the trailing size", Composition(u"ab", 2, 4, 24, 27), false},
        {"counts that wrap", Composition(u"ab", 0x40000000, 4, 0, 4), false},
        {"huge text", Composition(u"", 0, 0xFFFFFFFE, 0, 0xFFFFFFFF), false},
        {"header cut", std::vector<uint8_t>(35), false},
    };
    for (const Row& row : rows) {
        texts.clear();
        EvtDeliver(m_context, EVENT_IME_COMPOSITION, uint32_t(row.bytes.size()), row.bytes.data(), false,
                   false, nullptr);
        EXPECT_EQ(row.delivered ? 1u : 0u, texts.size()) << row.what;
    }
    // Unlike texts, this is not cleared between rows, so it holds one entry for each of the two
    // delivered events.
    EXPECT_EQ((std::vector<uint32_t>{24, 0}), attributeBytes);

    spy.Filter({FRAME_MSG_IME_READING, FRAME_MSG_IME_READING_CLOSE, FRAME_MSG_IME_CANDIDATES});
    // 32 bytes, so each byte count passed below stays inside the array. Of the three events only
    // one may send a message, and with zeros throughout it is the close.
    const uint32_t reading[8] = {};
    EvtDeliver(m_context, EVENT_IME_READING, 16, reading, false, false, nullptr);
    EvtDeliver(m_context, EVENT_IME_READING, 15, reading, false, false, nullptr);
    EvtDeliver(m_context, EVENT_IME_CANDIDATES, 31, reading, false, false, nullptr);
    const Log log = spy.TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(FRAME_MSG_IME_READING_CLOSE, log[0].msg);
}

// The interface dump counts the keys and buttons taken, so that a watcher outside the process knows
// a dump shows the interface after its input: every press and release counts, a modifier's and an
// auto-repeat's do not, and the count stands whatever the frames did with the input.
TEST_F(FrameKeyTest, TheDumpCountsTheKeysAndButtonsTaken) {
    const auto count = [] {
        TArray<char> dump;
        FrameDumpFormat(&dump);
        const std::string text(dump.Ptr(), dump.Count());
        const size_t at = text.find("\ninput\t");
        // Skips the seven characters of the searched mark; -1 tells a missing line from a count of
        // 0.
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + 7));
    };
    const long long start = count();
    ASSERT_GE(start, 0);
    enum Send { KEY, REPEAT, MODIFIERS, CLICK, MOVE };
    const struct {
        const char* what;
        Send send;
        long long counted;
    } cases[] = {
        {"a key pressed and released", KEY, 2},
        {"an auto-repeat", REPEAT, 0},
        {"Shift, Ctrl and Alt", MODIFIERS, 0},
        {"a click", CLICK, 2},
        {"a pointer move", MOVE, 0},
    };
    // The cases add up on one running count, which need not start at 0: the two for the key and
    // the two for the click end at start + 4.
    long long expected = start;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.send) {
            case KEY:
                Down(KEY_Q);
                Up(KEY_Q);
                break;
            case REPEAT:
                Key(EVENT_KEY_DOWN, KEY_Q, 1);
                break;
            case MODIFIERS:
                for (uint32_t key : {0u, 1u, 2u}) {
                    Down(key);
                    Up(key);
                }
                break;
            case CLICK:
                Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
                Mouse(EVENT_BUTTON_UP, 50, 50, 0);
                break;
            case MOVE:
                Mouse(EVENT_MOUSE_MOVE, 60, 60);
                break;
        }
        expected += c.counted;
        EXPECT_EQ(expected, count());
    }
}

}  // namespace
