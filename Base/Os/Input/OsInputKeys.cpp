// Key ids. A key message's scan code goes through the virtual keys of a US keyboard, so that an
// id names a key's position whatever layout the user types with, and then through the key table.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInputInt.h"
#include "Base/Os/Thread.h"

#include <algorithm>
#include <iterator>

namespace {

// Lies above the virtual key codes, which fit in one byte, so a single number can tell the left
// arrow (0x80000025) from keypad 4 without Num Lock (0x25).
constexpr uint32_t VK_EXTENDED = 0x80000000;

struct KeyPair {
    uint32_t vKey;
    uint32_t key;
};

// Virtual key (with VK_EXTENDED for extended keys) to key id.
constexpr KeyPair KEY_TABLE[] = {
    {0x12, OS_KEY_ALT},
    {0x11, OS_KEY_CTRL},
    {0x10, OS_KEY_SHIFT},
    {0xDE, OS_KEY_QUOTE},
    {0xDC, OS_KEY_BACKSLASH},
    {0x14, OS_KEY_CAPS_LOCK},
    {0xBC, OS_KEY_COMMA},
    {0xBD, OS_KEY_MINUS},
    {0xBB, OS_KEY_PLUS},
    {0x1B, OS_KEY_ESCAPE},
    {0xDB, OS_KEY_LEFT_BRACKET},
    {0x90, OS_KEY_NUM_LOCK},
    {0xBE, OS_KEY_PERIOD},
    {0xDD, OS_KEY_RIGHT_BRACKET},
    {0xBA, OS_KEY_SEMICOLON},
    {0xBF, OS_KEY_SLASH},
    {0xC0, OS_KEY_BACKQUOTE},
    {0x08, OS_KEY_BACKSPACE},
    {VK_EXTENDED | 0x2E, OS_KEY_DELETE},
    {0x0D, OS_KEY_ENTER},
    {0x20, OS_KEY_SPACE},
    {0x09, OS_KEY_TAB},
    {VK_EXTENDED | 0x23, OS_KEY_END},
    {VK_EXTENDED | 0x24, OS_KEY_HOME},
    {VK_EXTENDED | 0x2D, OS_KEY_INSERT},
    {VK_EXTENDED | 0x22, OS_KEY_PAGE_DOWN},
    {VK_EXTENDED | 0x21, OS_KEY_PAGE_UP},
    {VK_EXTENDED | 0x28, OS_KEY_DOWN},
    {VK_EXTENDED | 0x25, OS_KEY_LEFT},
    {VK_EXTENDED | 0x27, OS_KEY_RIGHT},
    {VK_EXTENDED | 0x26, OS_KEY_UP},
    {0x70, OS_KEY_F1},
    {0x71, OS_KEY_F1 + 1},
    {0x72, OS_KEY_F1 + 2},
    {0x73, OS_KEY_F1 + 3},
    {0x74, OS_KEY_F1 + 4},
    {0x75, OS_KEY_F1 + 5},
    {0x76, OS_KEY_F1 + 6},
    {0x77, OS_KEY_F1 + 7},
    {0x78, OS_KEY_F1 + 8},
    {0x79, OS_KEY_F1 + 9},
    {0x7A, OS_KEY_F1 + 10},
    {0x7B, OS_KEY_F1 + 11},
    {'0', OS_KEY_0},
    {'1', OS_KEY_0 + 1},
    {'2', OS_KEY_0 + 2},
    {'3', OS_KEY_0 + 3},
    {'4', OS_KEY_0 + 4},
    {'5', OS_KEY_0 + 5},
    {'6', OS_KEY_0 + 6},
    {'7', OS_KEY_0 + 7},
    {'8', OS_KEY_0 + 8},
    {'9', OS_KEY_0 + 9},
    {'A', 'A'},
    {'B', 'B'},
    {'C', 'C'},
    {'D', 'D'},
    {'E', 'E'},
    {'F', 'F'},
    {'G', 'G'},
    {'H', 'H'},
    {'I', 'I'},
    {'J', 'J'},
    {'K', 'K'},
    {'L', 'L'},
    {'M', 'M'},
    {'N', 'N'},
    {'O', 'O'},
    {'P', 'P'},
    {'Q', 'Q'},
    {'R', 'R'},
    {'S', 'S'},
    {'T', 'T'},
    {'U', 'U'},
    {'V', 'V'},
    {'W', 'W'},
    {'X', 'X'},
    {'Y', 'Y'},
    {'Z', 'Z'},
    {0x6B, OS_KEY_PAD_PLUS},
    {0x6E, OS_KEY_PAD_DECIMAL},
    {0x2E, OS_KEY_PAD_DECIMAL},
    {0x6F, OS_KEY_PAD_DIVIDE},
    {VK_EXTENDED | 0xBF, OS_KEY_PAD_DIVIDE},
    {0x6A, OS_KEY_PAD_MULTIPLY},
    {0x60, OS_KEY_PAD_0},
    {0x61, OS_KEY_PAD_0 + 1},
    {0x62, OS_KEY_PAD_0 + 2},
    {0x63, OS_KEY_PAD_0 + 3},
    {0x64, OS_KEY_PAD_0 + 4},
    {0x65, OS_KEY_PAD_0 + 5},
    {0x66, OS_KEY_PAD_0 + 6},
    {0x67, OS_KEY_PAD_0 + 7},
    {0x68, OS_KEY_PAD_0 + 8},
    {0x69, OS_KEY_PAD_0 + 9},
    // The keypad without Num Lock: Insert, End, Down, Page Down, Left, Clear, Right, Home, Up,
    // Page Up.
    {0x2D, OS_KEY_PAD_0},
    {0x23, OS_KEY_PAD_0 + 1},
    {0x28, OS_KEY_PAD_0 + 2},
    {0x22, OS_KEY_PAD_0 + 3},
    {0x25, OS_KEY_PAD_0 + 4},
    {0x0C, OS_KEY_PAD_0 + 5},
    {0x27, OS_KEY_PAD_0 + 6},
    {0x24, OS_KEY_PAD_0 + 7},
    {0x26, OS_KEY_PAD_0 + 8},
    {0x21, OS_KEY_PAD_0 + 9},
    {VK_EXTENDED | 0x0D, OS_KEY_PAD_ENTER},
    {0x6D, OS_KEY_PAD_MINUS},
    {0x15, OS_KEY_KANA},
    {0x19, OS_KEY_KANJI},
    {VK_EXTENDED | 0x12, OS_KEY_RIGHT_ALT},
    {VK_EXTENDED | 0x11, OS_KEY_RIGHT_CTRL},
};
// A new table row needs the constant in the header raised with it, because the sorted copies below
// and the bounds of both searches are sized by that constant.
static_assert(arrsize(KEY_TABLE) == OS_KEY_TABLE_PAIRS);

// The virtual keys of a US keyboard by set-1 scan code, without the left/right distinction.
// clang-format off
constexpr uint8_t US_SCAN_VKEYS[128] = {
    0x00, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB, 0x08, 0x09,  // 0x00
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD, 0x0D, 0x11, 'A', 'S',  // 0x10
    'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z', 'X', 'C', 'V',  // 0x20
    'B', 'N', 'M', 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 0x40
    0x28, 0x22, 0x2D, 0x2E, 0x00, 0x00, 0xE2, 0x7A, 0x7B, 0x00, 0x00, 0x5B, 0x5C, 0x5D, 0x00, 0x00,  // 0x50
    0x00, 0x00, 0x00, 0x00, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x00,  // 0x60
    0x15, 0x19, 0x15, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x70
};
// clang-format on

struct KeyTables {
    // Ordered by key id, for VirtualKeyOf.
    KeyPair byKey[OS_KEY_TABLE_PAIRS];
    // Ordered by virtual key, for OsInputKeyFromKeyData. The extended entries sort behind the
    // plain ones because the marker is the top bit of an unsigned number.
    KeyPair byVKey[OS_KEY_TABLE_PAIRS];

    KeyTables() {
        std::copy(std::begin(KEY_TABLE), std::end(KEY_TABLE), byKey);
        std::copy(std::begin(KEY_TABLE), std::end(KEY_TABLE), byVKey);
        // Stable, so that an id with several keys answers with its first.
        std::stable_sort(byKey, byKey + OS_KEY_TABLE_PAIRS,
                         [](const KeyPair& a, const KeyPair& b) { return a.key < b.key; });
        std::stable_sort(byVKey, byVKey + OS_KEY_TABLE_PAIRS,
                         [](const KeyPair& a, const KeyPair& b) { return a.vKey < b.vKey; });
    }
};

// Built on the first call and constant from then on. The language runs the initialisation of a
// local static once even when threads race for it, so a lookup needs no earlier call of
// OsInputInitKeys.
const KeyTables& Tables() {
    static const KeyTables s_tables;
    return s_tables;
}

// Binary search for the first entry of the id. 0 can stand for "no key" because no table row has
// virtual key 0; OS_KEY_PRINT_SCREEN, for example, has no row and yields 0.
uint32_t VirtualKeyOf(uint32_t key) {
    const KeyPair* table = Tables().byKey;
    const KeyPair* end = table + OS_KEY_TABLE_PAIRS;
    const KeyPair* found =
        std::lower_bound(table, end, key, [](const KeyPair& p, uint32_t k) { return p.key < k; });
    return found != end && found->key == key ? found->vKey : 0;
}

}  // namespace

// Asks for virtual keys directly and does not touch the key table, so it works whether or not the
// table has been built.
bool OsInputIsReportChordHeld() {
    return OsMsgIsKeyDown('D') && OsMsgIsKeyDown('L') && OsMsgIsKeyDown(VK_MENU) &&
           OsMsgIsKeyDown(VK_SHIFT) && OsMsgIsKeyDown(VK_CONTROL);
}

// The call is made for its side effect: it sorts both tables now instead of during the first key
// message.
void OsInputInitKeys() {
    Tables();
    ThreadWatchSetKeyChordProc(OsInputIsReportChordHeld);
}

// Answers in the order the table is written, not in either sorted order.
void OsInputGetKeyPair(uint32_t index, uint32_t* vKey, uint32_t* key) {
    ASSERT(index < OS_KEY_TABLE_PAIRS);
    *vKey = KEY_TABLE[index].vKey;
    *key = KEY_TABLE[index].key;
}

// The scan code sits in bits 16 to 23. Scan 0x4B gives virtual key 0x25: with the extended flag
// that finds OS_KEY_LEFT, without it OS_KEY_PAD_0 + 4. Keypad keys therefore keep their ids
// whatever the state of Num Lock, since the message's own virtual key is not consulted.
uint32_t OsInputKeyFromKeyData(uint32_t lParam) {
    const uint32_t scan = (lParam >> 16) & 0xFF;
    // The scan field can reach 0xFF but the table ends at 0x7F. Codes past the end become 0, which
    // matches no row with or without the extended bit, and so end as OS_KEY_OTHER.
    uint32_t vKey = scan < arrsize(US_SCAN_VKEYS) ? US_SCAN_VKEYS[scan] : 0;
    ASSERT(!(vKey & VK_EXTENDED));
    if (lParam & KEY_DATA_EXTENDED)
        vKey |= VK_EXTENDED;
    const KeyPair* table = Tables().byVKey;
    const KeyPair* end = table + OS_KEY_TABLE_PAIRS;
    const KeyPair* found =
        std::lower_bound(table, end, vKey, [](const KeyPair& p, uint32_t v) { return p.vKey < v; });
    // lower_bound gives the first entry not below vKey, which may be a different key or the end,
    // so both must be ruled out before the entry is used.
    return found != end && found->vKey == vKey ? found->key : OS_KEY_OTHER;
}

// Makes a key event from a press or release, or answers false for a message that is not to reach
// the program. VK_PROCESSKEY marks a key that the input method has already taken, so it must not
// count as a key press too.
bool OsInputTranslateKey(const OsInputRec& record, OsInputEvent* event) {
    if (record.wParam == VK_PROCESSKEY)
        return false;
    // Scan codes beyond the make codes name no key.
    if (((record.lParam >> 16) & 0xFF) >= arrsize(US_SCAN_VKEYS))
        return false;
    // Print Screen is recognised by its virtual key because the scan code cannot name it: its code
    // 0x37 with the extended flag gives 0x8000006A, which has no row and would come out as
    // OS_KEY_OTHER.
    const uint32_t key =
        record.wParam == VK_SNAPSHOT ? OS_KEY_PRINT_SCREEN : OsInputKeyFromKeyData(record.lParam);
    // Alt+Enter and Alt+F4 belong to the window, not to the game.
    if (record.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F1 + 3))
        return false;
    // Bit 30 of lParam, the previous key state, lands on 0x4000 after the shift by 16. The system
    // sets that bit on releases as well, so the repeat bit means auto-repeat only on
    // OS_INPUT_KEY_DOWN.
    const bool down = record.message == WM_KEYDOWN || record.message == WM_SYSKEYDOWN;
    *event = {down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0,      0, key,
              (record.lParam >> 16) & OS_INPUT_REPEAT,    nullptr};
    return true;
}

// Maps the id by hand to the system's virtual key rather than through the table. Another id needs
// its own case here before a caller may ask for it.
bool OsInputIsKeyDownAsync(uint32_t key) {
    uint32_t vKey;
    switch (key) {
        case OS_KEY_ALT:
            vKey = VK_MENU;
            break;
        case OS_KEY_CTRL:
            vKey = VK_CONTROL;
            break;
        case OS_KEY_SHIFT:
            vKey = VK_SHIFT;
            break;
        case OS_KEY_SPACE:
            vKey = VK_SPACE;
            break;
        case OS_KEY_RIGHT:
            vKey = VK_RIGHT;
            break;
        default:
            ASSERT_NO_CASE(key);
    }
    return OsMsgIsKeyDown(vKey);
}

bool OsInputIsModifierDown(uint32_t key) {
    switch (key) {
        case OS_KEY_SHIFT:
            return OsMsgIsKeyDown(VK_SHIFT);
        default:
            ASSERT_NO_CASE(key);
    }
}

bool OsInputIsKeyToggled(uint32_t key) {
    switch (key) {
        case OS_KEY_CAPS_LOCK:
            return OsMsgIsCapsLockOn();
        default:
            ASSERT_NO_CASE(key);
    }
}

// Goes backwards from id to virtual key to US scan code, then asks the user's layout. For 'A' the
// virtual key 0x41 stands at scan code 0x1E, so 0x1E is looked up in the layout.
char16_t OsInputGetKeyChar(uint32_t key) {
    if (key >= OS_KEYS)
        return 0;
    const uint32_t vKey = VirtualKeyOf(key);
    if (!vKey)
        return 0;
    // The scan code that a US keyboard gives this virtual key, then what the user's layout puts
    // on that key.
    for (uint32_t scan = 1; scan < arrsize(US_SCAN_VKEYS); ++scan) {
        // The first scan code wins where a virtual key occurs twice: Shift is at 0x2A and 0x36 and
        // answers with 0x2A. An extended key adds 0x100, so right Alt asks for 0x138.
        if (US_SCAN_VKEYS[scan] == (vKey & 0xFF))
            return OsMsgGetScanChar(scan | ((vKey & VK_EXTENDED) ? 0x100 : 0));
    }
    return 0;
}
