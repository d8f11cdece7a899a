// The edit control: the one text-entry control of the interface (chat lines, names, passwords,
// numbers, notes). It keeps the text, the cursor and selection, the limit, a hint and the state of
// an input-method composition; its styles filter what may be typed.
#include "Base/Os/Clipboard.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Char.h"
#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"

#include <algorithm>
#include <cstring>

namespace CtlEditDetail {

// The MOD_ bits are tested against the modifiers of a key or mouse message, so several can be set
// at once; the KEY_ codes are compared whole.
constexpr uint32_t MOD_ALT = 1;
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;
constexpr uint32_t KEY_CAPS_LOCK = 5;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_DELETE = 19;
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;
constexpr float CAPS_FADE_SECONDS = 0.15f;

// Styles that change characters already stored when the text is filtered again.
constexpr uint32_t STYLES_RESTYLE =
    CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE | CTL_EDIT_STYLE_MULTIWORD;
// With none of these set, CtlEditCharFilter returns right after its case conversion and refuses
// nothing.
constexpr uint32_t STYLES_RESTRICT = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD |
                                     CTL_EDIT_STYLE_NO_NEWLINE | CTL_EDIT_STYLE_NO_WHITESPACE |
                                     CTL_EDIT_STYLE_NUMERIC;

// Set when an edit gains focus and cleared when that edit loses it or is destroyed. It decides
// which edit may talk to the input method, so it must not outlive the frame it names.
HFrame s_focusedEdit;
// OpenOsk does nothing until CtlEditEnableOsk turns this on.
bool s_oskEnabled;

// Tab through carriage return, and the plain space. Other Unicode spaces count as word characters
// here.
bool IsWhite(char16_t ch) {
    return (ch >= 9 && ch <= 13) || ch == 32;
}

// A stored text never holds control characters: text models are built from coded literals, whose
// builders refuse characters below 10, so every path that brings text in goes through this first.
char16_t Uncontrol(uint32_t styles, char16_t ch) {
    // The replacement is one for one, so lengths and indexes stay valid: a tab (9) becomes a space
    // everywhere, while a newline (10) survives only in a MULTILINE edit.
    if ((ch < 32 || ch == 127) && !(ch == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        return u' ';
    return ch;
}

// The first half of a UTF-16 pair: U+1F600 is stored as D83D DE00, and a cut after D83D would
// leave half a character.
bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}

HFrame FocusedEdit() {
    return s_focusedEdit;
}

// An empty text is not enough: the hint must have been decoded, and a running composition hides
// it.
bool CCtlEdit::HintShown() const {
    return Length() == 0 && !composing && hint.HasDecoded();
}

bool CCtlEdit::IsFocusedEdit() const {
    return s_focusedEdit == m_frameId;
}

// The result ends in a zero, so its count is one more than the characters shown. A password gives
// one star per stored unit, which keeps cursor indexes the same in both strings. The password test
// comes first, so an empty password field yields an empty string and not the hint.
void CCtlEdit::DisplayText(TArray<char16_t>* out) const {
    out->Clear();
    if (Styles() & CTL_EDIT_STYLE_PASSWORD) {
        for (uint32_t i = 0; i < Length(); ++i)
            out->Add(u'*');
        out->Add(0);
    } else if (HintShown()) {
        out->Append(Hint(), hint.DecodedLength() + 1);
    } else {
        out->Append(m_text.Ptr(), m_text.Count());
    }
}

// Turns the stored indexes into what is drawn. Normally that is the cursor and selection as they
// stand, with a caret only when the edit is writable and nothing is selected; a hint or a
// composition replaces them.
VisualFocus CCtlEdit::Focus() const {
    VisualFocus focus = {cursorIndex,    cursorIndex, cursorIndex,
                         selectionIndex, false,       !readOnly && cursorIndex == selectionIndex};
    if (HintShown()) {
        // A focused edit shows its hint as selected from 0 to the hint's length, although the
        // stored text is empty and both stored indexes are 0. Without focus there is neither
        // selection nor caret.
        if (FrameGetFocus() == m_frameId) {
            focus.primary = focus.secondary = focus.selection = 0;
            focus.cursor = hint.DecodedLength();
        } else {
            focus = {0, 0, 0, 0, false, false};
        }
        return focus;
    }
    if (!composing)
        return focus;
    if (compositionCaretOnly) {
        std::swap(focus.cursor, focus.selection);
        focus.blinkSelection = true;
        focus.showCaret = false;
        return focus;
    }
    // The highlight runs from the start of the first clause with attribute 1 or 3 to the end of
    // the last one. Clauses 0-2 (attribute 2), 2-5 (1) and 5-7 (3) give 2 to 7. If none matches,
    // the stored cursor and selection remain.
    bool found = false;
    for (const Clause& c : clauses) {
        if (c.attribute != 1 && c.attribute != 3)
            continue;
        if (!found)
            focus.cursor = c.first;
        focus.selection = c.term;
        found = true;
    }
    focus.primary = focus.cursor;
    focus.secondary = focus.selection;
    focus.showCaret = false;
    return focus;
}

void CCtlEdit::ImeCommand(uint32_t command, uint32_t value, uint32_t value2) {
    CtlImeCommand(command, value, value2);
}

// Only sends the request. The composing flag is not touched here; OnComposition sets it from what
// the input method reports.
void CCtlEdit::CompleteComposition() {
    if (composing)
        ImeCommand(6);
}

// Silent unless this edit has the focus and uses the input method. The cursor goes first, then the
// selection in ascending order, because either end may be the cursor.
void CCtlEdit::TellImeSelection() {
    if (!IsFocusedEdit() || !(Styles() & CTL_EDIT_STYLE_ENABLE_IME))
        return;
    OsInputImeSetSelection(cursorIndex, std::min(cursorIndex, selectionIndex),
                           std::max(cursorIndex, selectionIndex));
}

// Brings the stored text back within its rules after a change and returns the first refused
// character, or 0. With styledOnly the filter pass runs only for styles that depend on case or
// neighbours; the limit and the index clamping run in every case. During a composition the filter
// pass is skipped.
char16_t CCtlEdit::Refilter(bool styledOnly, bool tellIme) {
    const uint32_t styles = Styles();
    bool changed = false;
    char16_t firstRefused = 0;
    if ((!styledOnly || (styles & STYLES_RESTYLE)) && !composing) {
        uint32_t write = 0;
        const uint32_t length = Length();
        char16_t* text = m_text.Ptr();
        // Filters in place: write trails read, and the character before is the last one kept, not
        // the last one read. With ALPHA and MULTIWORD, "a  b" loses its first space, because
        // another follows, and keeps the second, giving "a b". Reading one past the last character
        // yields the terminator. The indexes are compared with write because earlier refusals have
        // already shifted them.
        for (uint32_t read = 0; read < length; ++read) {
            const char16_t before = write ? text[write - 1] : 0;
            const char16_t ch = CtlEditCharFilter(styles, text[read], before, text[read + 1]);
            if (!ch) {
                if (!firstRefused)
                    firstRefused = text[read];
                // Indexes above the refused character move down with the text.
                if (cursorIndex > write)
                    --cursorIndex;
                if (selectionIndex > write)
                    --selectionIndex;
                changed = true;
                continue;
            }
            changed |= ch != text[read];
            text[write++] = ch;
        }
        // The array's count includes the terminator, which has to be written again at the new end.
        if (write != length) {
            text[write] = 0;
            m_text.SetCount(write + 1);
        }
    }
    // While composing, the selected part is not counted against the limit: with a limit of 5,
    // seven characters plus terminator and a selection of three count as 5, so nothing is cut.
    uint32_t count = m_text.Count();
    if (composing)
        count -= std::min(count, SelectionLength());
    if (count > maxCharCount) {
        // The limit includes the terminator, so a limit of 5 keeps four characters, or three if
        // the fourth would be the first half of a pair.
        uint32_t keep = maxCharCount - 1;
        if (keep && IsHighSurrogate(m_text[keep - 1]))
            --keep;  // never half a character
        m_text[keep] = 0;
        m_text.SetCount(keep + 1);
        changed = true;
    }
    // The cut above does not move the cursor or selection, so they are pulled back here.
    cursorIndex = std::min(cursorIndex, Length());
    selectionIndex = std::min(selectionIndex, Length());
    // The clause marks of a composition stay within the text whatever changed it.
    for (Clause& c : clauses) {
        c.first = std::min(c.first, Length());
        c.term = std::min(std::max(c.term, c.first), Length());
    }
    // The text goes before the selection, since the indexes refer to it. The tellIme argument
    // forces the update when nothing changed, as on gaining focus.
    if ((changed || tellIme) && IsFocusedEdit() && (styles & CTL_EDIT_STYLE_ENABLE_IME)) {
        OsInputImeSetText(m_text.Ptr(), m_text.Count());
        TellImeSelection();
    }
    return firstRefused;
}

// Inserts at the cursor and leaves the cursor behind the new text with nothing selected. It does
// not remove an existing selection; callers do that first. Only control characters are replaced
// here, so callers run Refilter afterwards for the styles.
void CCtlEdit::InsertText(const char16_t* text, uint32_t length) {
    const uint32_t sourceLen = Length();
    // Strictly less, because the terminator needs a place too: with a limit of 5, three characters
    // accept one more and four accept none.
    if (!(sourceLen + length < maxCharCount))
        AssertFailed(
            length == 1 ? "(sourceLen + 1) < maxCharCount" : "(sourceLen + insertLen) < maxCharCount",
            __FILE__, __LINE__);
    // A cursor beyond the text would make the unsigned size of the move below wrap around.
    if (!(cursorIndex <= sourceLen))
        AssertFailed("index <= sourceLen", __FILE__, __LINE__);
    const uint32_t styles = Styles();
    m_text.SetCount(m_text.Count() + length);
    char16_t* p = m_text.Ptr();
    // The tail moves together with its terminator. For "abc" with the cursor at 1 and two
    // characters to insert, the three units b, c and zero move from 1 to 3. The pointer is fetched
    // after the array has grown.
    memmove(p + cursorIndex + length, p + cursorIndex, (sourceLen + 1 - cursorIndex) * sizeof(char16_t));
    for (uint32_t i = 0; i < length; ++i)
        p[cursorIndex + i] = Uncontrol(styles, text[i]);
    cursorIndex += length;
    selectionIndex = cursorIndex;
}

// Removes the characters from min up to but not including max and puts the cursor at min. An empty
// range removes nothing but still collapses the selection.
void CCtlEdit::DeleteRange(uint32_t min, uint32_t max) {
    const uint32_t length = Length();
    if (!(min <= max))
        AssertFailed("clip.min <= clip.max", __FILE__, __LINE__);
    if (!(max <= length))
        AssertFailed("clip.max <= length", __FILE__, __LINE__);
    m_text.DeleteRange(min, max - min);
    cursorIndex = selectionIndex = min;
}

// The cursor can be at either end of the selection, so the two are put in order first.
void CCtlEdit::DeleteSelection() {
    DeleteRange(std::min(cursorIndex, selectionIndex), std::max(cursorIndex, selectionIndex));
}

// Redraw and layout are requested before the notification, because the listener may destroy the
// edit. A caller that passes true must check the frame before it uses the object again.
void CCtlEdit::Changed(bool notify) {
    FrameInvalidateContent(m_frameId);
    FrameRelayout(m_frameId);
    if (notify)
        FrameNotify(m_frameId, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
}

// The refusal lives on the stack, so a listener may read it only during the call.
void CCtlEdit::Refused(uint32_t reason, char16_t character) {
    CtlEditRefusal refusal = {reason, character};
    FrameNotify(m_frameId, CTL_EDIT_NOTIFY_REFUSED, &refusal, nullptr);
}

// Declared ahead because TypeChar and OnKeyDown use it before its body.
void FadeCaps(CCtlEdit* edit, bool on);

// The character is checked for room and filtered before anything is altered, so a refused one
// leaves text, selection and composition as they were.
void CCtlEdit::TypeChar(char16_t typed) {
    if (readOnly)
        return;
    const uint32_t styles = Styles();
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        FadeCaps(this, false);
    if (!FreeRoom())
        return Refused(CTL_EDIT_REFUSED_FULL, typed);
    // The neighbours matter for the word styles. At the end of the text the character after is the
    // terminator, which is not white space, so a MULTIWORD field accepts a space there.
    const char16_t before = cursorIndex ? m_text[cursorIndex - 1] : 0;
    const char16_t ch = CtlEditCharFilter(styles, typed, before, m_text[cursorIndex]);
    if (!ch)
        return Refused(CTL_EDIT_REFUSED_CHARACTER, CtlEditDetail::Uncontrol(styles, typed));
    CompleteComposition();
    DeleteSelection();
    InsertText(&ch, 1);
    // An insertion can change how its neighbours must look: with both case styles, a space typed
    // into "Helloworld" after "Hello" makes the w start a word, and it becomes W.
    Refilter(true, false);
    Changed(true);
}

// A password is never put on the clipboard. A shown hint is copied whole, and with nothing
// selected the clipboard keeps what it had.
void CCtlEdit::Copy() {
    if (Styles() & CTL_EDIT_STYLE_PASSWORD)
        return;
    if (HintShown()) {
        OsClipboardSetText(Hint());
        return;
    }
    const uint32_t min = std::min(cursorIndex, selectionIndex);
    const uint32_t max = std::max(cursorIndex, selectionIndex);
    if (min == max)
        return;
    // The selected part has no terminator of its own inside the text, so a terminated copy is
    // built.
    TArray<char16_t> part;
    part.Append(m_text.Ptr() + min, max - min);
    part.Add(0);
    OsClipboardSetText(part.Ptr());
}

void CCtlEdit::Paste() {
    if (readOnly || (Styles() & CTL_EDIT_STYLE_NO_PASTE))
        return;
    // The composition is asked to finish before the free room is measured and the selection
    // replaced.
    CompleteComposition();
    // The clipboard keeps one character fewer than it is asked for (room for the terminator).
    const uint32_t room = FreeRoom();
    // One character more than fits is asked for, to learn whether the clipboard held more.
    TArray<char16_t> pasted;
    // With room for 3, five are asked for and at most four characters come back. A fourth means
    // the clipboard held more; three are inserted and the fourth is reported as cut off.
    OsClipboardGetText(room + 2, &pasted);
    const uint32_t offered = pasted.Count() - 1;
    uint32_t length = offered < room ? offered : room;
    if (length && IsHighSurrogate(pasted[length - 1]))
        --length;  // the limit cut a pair in two
    const char16_t cutAt = length < offered ? pasted[length] : 0;
    // Returns before the selection is deleted, so an empty clipboard or a full field costs the
    // user nothing.
    if (!length) {
        if (cutAt)
            Refused(CTL_EDIT_REFUSED_FULL, cutAt);
        return;
    }
    DeleteSelection();
    InsertText(pasted.Ptr(), length);
    // The full filter is needed here: unlike a typed character, pasted text has not been through
    // CtlEditCharFilter yet.
    const char16_t refused = Refilter(false, false);
    // Kept in a local because the listener called by Changed may destroy this edit, after which no
    // member can be read.
    const HFrame self = m_frameId;
    Changed(true);
    if (!FrameIsValid(self))
        return;
    // At most one refusal is reported per paste, and a character the styles refuse takes
    // precedence over the one cut off by the limit.
    if (refused)
        Refused(CTL_EDIT_REFUSED_CHARACTER, refused);
    else if (cutAt)
        Refused(CTL_EDIT_REFUSED_FULL, cutAt);
}

// Does not clamp the index; callers pass one that is within the text. Keeping the selection leaves
// its other end in place, so the selected range grows or shrinks.
void CCtlEdit::MoveTo(uint32_t index, bool keepSelection) {
    cursorIndex = index;
    if (!keepSelection)
        selectionIndex = cursorIndex;
}

// Replaces the whole text even in a read-only edit, then applies styles and limit and puts the
// cursor at the end. The pointer must not be null. Redrawing and notifying are left to the caller.
void CCtlEdit::SetText(const char16_t* text) {
    m_text.Clear();
    const uint32_t styles = Styles();
    for (; *text; ++text)
        m_text.Add(Uncontrol(styles, *text));
    m_text.Add(0);
    cursorIndex = selectionIndex = Length();
    Refilter(false, false);
}

// A multi-line text opens at its start, not its end, and the stored line and page ranges are reset
// because they described the previous text.
void CCtlEditMultiLine::SetText(const char16_t* text) {
    CCtlEdit::SetText(text);
    cursorIndex = selectionIndex = 0;
    m_displayedChars = lineUp = lineDown = pageUp = pageDown = cursorRange = {0, 0};
    pendingFirstLine = -1;
}

void CCtlEdit::OnCreated() {
    FrameSetChildOffset(m_frameId, {0, 0});
    FrameSetGamepadFlags(m_frameId, 0x39, 0);
}

// A key that is handled leaves the switch by break and reaches the common redraw at the end; one
// that is ignored returns at once. Several cases notify listeners, so the frame id is held in a
// local.
void CCtlEdit::OnKeyDown(const FrameKeyMsg& key) {
    const HFrame id = m_frameId;
    if (key.modifiers & MOD_ALT)
        return;
    const bool shift = key.modifiers & MOD_SHIFT;
    const bool ctrl = key.modifiers & MOD_CTRL;
    const uint32_t styles = Styles();
    bool moved = false;
    switch (key.key) {
        case KEY_CAPS_LOCK:
            if (styles & CTL_EDIT_STYLE_PASSWORD)
                FadeCaps(this, EvtIsKeyToggled(KEY_CAPS_LOCK));
            return;
        case CTL_KEY_ESCAPE:
            FrameNotify(id, CTL_EDIT_NOTIFY_ESCAPE, nullptr, nullptr);
            break;
        case KEY_BACKSPACE:
        case KEY_DELETE:
            if (readOnly)
                return;
            // A selection is removed as a whole by either key; only without one does the key take
            // a single unit before or after the cursor. At the edges of the text nothing is
            // deleted.
            if (cursorIndex != selectionIndex)
                DeleteSelection();
            else if (key.key == KEY_BACKSPACE && cursorIndex > 0)
                DeleteRange(cursorIndex - 1, cursorIndex);
            else if (key.key == KEY_DELETE && cursorIndex < Length())
                DeleteRange(cursorIndex, cursorIndex + 1);
            Refilter(true, false);
            FrameNotify(id, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
            break;
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            FrameNotify(id, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
            break;
        case CTL_KEY_TAB:
            FrameNotify(id, CTL_EDIT_NOTIFY_TAB, nullptr, nullptr);
            break;
        case KEY_END:
            MoveTo(Length(), shift);
            moved = true;
            break;
        case KEY_HOME:
            MoveTo(0, shift);
            moved = true;
            break;
        // Ctrl moves by words: in "one two", left from 7 gives 4 and right from 0 gives 4. Without
        // Ctrl and Shift, a selection collapses to its edge on the side of the arrow instead of
        // moving a step.
        case CTL_KEY_LEFT:
        case CTL_KEY_RIGHT: {
            const bool left = key.key == CTL_KEY_LEFT;
            uint32_t index = cursorIndex;
            if (ctrl)
                index = left ? (cursorIndex ? CtlEditWordStart(m_text.Ptr(), int32_t(cursorIndex) - 1) : 0)
                             : CtlEditWordEnd(m_text.Ptr(), Length(), cursorIndex + 1);
            else if (cursorIndex != selectionIndex && !shift)
                index = left ? std::min(cursorIndex, selectionIndex) : std::max(cursorIndex, selectionIndex);
            else if (left)
                index = cursorIndex ? cursorIndex - 1 : 0;
            else
                index = cursorIndex + 1;
            // Stepping right at the end gives one past the length, which is brought back here.
            MoveTo(std::min(index, Length()), shift);
            moved = true;
            break;
        }
        // Without Ctrl these letters are ordinary typing and come in through the character
        // message, so the key itself is ignored.
        case 'A':
            if (!ctrl)
                return;
            selectionIndex = 0;
            cursorIndex = Length();
            moved = true;
            break;
        case 'C':
            if (!ctrl)
                return;
            Copy();
            break;
        case 'V':
            if (!ctrl)
                return;
            Paste();
            break;
        // Passwords are excluded here as well as in Copy; otherwise the text would be deleted
        // without having reached the clipboard.
        case 'X':
            if (!ctrl || readOnly || (styles & CTL_EDIT_STYLE_PASSWORD))
                return;
            Copy();
            if (cursorIndex != selectionIndex) {
                DeleteSelection();
                Refilter(true, false);
            }
            FrameNotify(id, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
            break;
        default:
            return;
    }
    // A listener called above may have destroyed the edit, so members are touched only after this
    // check.
    if (!FrameIsValid(id))
        return;
    if (moved)
        TellImeSelection();
    FrameInvalidateContent(id);
    FrameRelayout(id);
}

void OpenOsk(CCtlEdit* edit);

// Expects client coordinates. During a composition a click only asks the input method to finish
// and does not move the cursor.
void CCtlEdit::OnMouseDown(const FrameMouseMsg& mouse) {
    if (mouse.button != 0)
        return;
    if (composing) {
        ImeCommand(6);
        return;
    }
    // Selects the word around the cursor, including the white space after it: in "one two" with
    // the cursor at 1, the range is 0 to 4. The old cursor is used for both ends, so the selection
    // start has to be computed first.
    if (mouse.flags & 1) {
        selectionIndex = cursorIndex ? CtlEditWordStart(m_text.Ptr(), int32_t(cursorIndex)) : 0;
        cursorIndex = CtlEditWordEnd(m_text.Ptr(), Length(), cursorIndex);
    } else if (HitTest({mouse.x, mouse.y}) && !(mouse.modifiers & MOD_SHIFT)) {
        selectionIndex = cursorIndex;
    }
    // Remembered so that OnMouseMove can ignore a move message that reports the same point.
    lastMouse = {mouse.x, mouse.y};
    TellImeSelection();
    FrameInvalidateContent(m_frameId);
    FrameRelayout(m_frameId);
    // When the edit does not have the focus yet, OnFocus opens the keyboard once it arrives.
    if (FrameGetFocus() == m_frameId)
        OpenOsk(this);
}

// ---- Caps-lock warning, input method and on-screen keyboard ----

void FadeCaps(CCtlEdit* edit, bool on) {
    // The warning is a child created on first need, and the edit holds no text for it: whoever
    // answers the message supplies it. With no answer there is no warning, and the next attempt
    // asks again.
    const HFrame id = edit->m_frameId;
    HFrame warning = FrameGetChild(id, CHILD_CAPS);
    if (on && !warning) {
        CtlEditCapsWarning answer = {nullptr, nullptr};
        FrameSendMsg(id, MSG_CAPS_WARNING, nullptr, &answer);
        if (!FrameIsValid(id) || !answer.createParam)
            return;
        warning = FrameCreate(id, 0x120, CHILD_CAPS, CtlTextProc, answer.createParam, nullptr);
        if (answer.proc)
            FrameSubclass(warning, answer.proc, 0);
        // Starts invisible so that the fade below begins from nothing.
        FrameSetOpacity(warning, 0);
    }
    // Fades only on a change of state, so TypeChar can ask for the warning to go on each character
    // without restarting the animation.
    if (warning && on != edit->capsShown)
        FrameFadeOpacity(warning, on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, CAPS_FADE_SECONDS, 0);
    edit->capsShown = on && warning;
}

// Turns the frame's rectangle, measured upwards from the bottom, into unscaled coordinates
// measured down from the top. With a screen height of 1080, a scale of 2 and y from 100 to 140,
// the top is 470 and the bottom 490.5.
OsInputRect ScreenRect(HFrame frameId) {
    const Rect r = FrameGetFrameRect(frameId);
    const float scale = FrameGetUiScale();
    const float screenHeight = FrameGetScreenRect().y;
    return {r.x0 / scale, (screenHeight - r.y1) / scale, r.x1 / scale, (screenHeight - r.y0) / scale + 0.5f};
}

// The order of the tests is the priority: a password field gets its own mode whatever else is set,
// and the numeric mode applies only when letters are not also allowed.
uint32_t OskMode(uint32_t styles) {
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return 2;
    if (styles & CTL_EDIT_STYLE_OSK_ALTERNATE)
        return 1;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && !(styles & CTL_EDIT_STYLE_ALPHA))
        return 3;
    if (styles & CTL_EDIT_STYLE_MULTILINE)
        return 4;
    return 0;
}

// Calling this while a keyboard is open has no effect. A handle of 0 means none is open, and the
// two keyboard messages are registered only while there is one.
void OpenOsk(CCtlEdit* edit) {
    if (!s_oskEnabled || edit->oskHandle)
        return;
    // The keyboard is given the edit's rectangle, which is not settled before the first layout.
    // The request is remembered and OnSize carries it out.
    if (!edit->laidOut) {
        edit->oskPending = true;
        return;
    }
    edit->oskPending = false;
    const HFrame id = edit->m_frameId;
    edit->oskHandle = OsInputOskTextInput(OskMode(edit->Styles()), edit->m_text.Ptr(), edit->cursorIndex,
                                          edit->selectionIndex, ScreenRect(id), 0);
    if (edit->oskHandle) {
        FrameRegisterMsg(id, FRAME_MSG_OSK_RESULT);
        FrameRegisterMsg(id, FRAME_MSG_OSK_CLOSED);
    }
}

// hide is false when the keyboard reported itself closed: there is nothing left to hide.
void CloseOsk(CCtlEdit* edit, bool hide) {
    // A request still waiting for layout is dropped too, or OnSize would open a keyboard for an
    // edit that has already lost the focus.
    edit->oskPending = false;
    if (!edit->oskHandle)
        return;
    // Cleared before hiding, so a closed message that arrives as a result no longer matches this
    // edit.
    edit->oskHandle = 0;
    if (hide)
        OsInputOskHide();
    FrameUnregisterMsg(edit->m_frameId, FRAME_MSG_OSK_RESULT);
    FrameUnregisterMsg(edit->m_frameId, FRAME_MSG_OSK_CLOSED);
}

void DestroyChild(HFrame frameId, uint32_t code) {
    if (HFrame child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

void OnFocus(CCtlEdit* edit, bool gained) {
    const HFrame id = edit->m_frameId;
    const uint32_t styles = edit->Styles();
    if (gained) {
        // Set before anything else, because Refilter and TellImeSelection stay silent for an edit
        // that is not the focused one.
        s_focusedEdit = id;
        if (styles & CTL_EDIT_STYLE_PASSWORD)
            FadeCaps(edit, EvtIsKeyToggled(KEY_CAPS_LOCK));
        // The whole text is selected on entry, so the first character typed replaces it. Read-only
        // edits and those with KEEP_SELECTION keep their cursor and selection.
        if (!edit->readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            edit->selectionIndex = 0;
            edit->cursorIndex = edit->Length();
        }
        edit->Changed(false);
        FrameNotify(id, CTL_EDIT_NOTIFY_FOCUS, nullptr, nullptr);
        // The listener may have destroyed the edit or moved the focus on. Continuing would then
        // start the input method and the keyboard for the wrong edit.
        if (!FrameIsValid(id) || s_focusedEdit != id)
            return;
        if (styles & CTL_EDIT_STYLE_ENABLE_IME) {
            if (!edit->imeEnabled) {
                edit->imeEnabled = true;
                edit->ImeCommand(1);
            }
            EvtSetImeState(5, uint32_t(edit->imeMode));
            // Nothing need have changed in the text, but the input method has to be given this
            // edit's text and selection now that the focus is here.
            edit->Refilter(true, true);
        }
        OpenOsk(edit);
        return;
    }
    // Another edit may already have registered itself, and its entry must not be erased.
    if (s_focusedEdit == id)
        s_focusedEdit = 0;
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        FadeCaps(edit, false);
    // Undoes what gaining the focus set up. The composition is cancelled first, then the candidate
    // and reading windows go, and the enabled flag is cleared so that the next focus starts the
    // input method again.
    if (edit->imeEnabled) {
        if (edit->composing)
            edit->ImeCommand(5);
        // Only the focused edit hears the input method: the cancelled composition ends here.
        edit->composing = false;
        edit->clauses.Clear();
        DestroyChild(id, CHILD_CANDIDATES);
        edit->ImeCommand(2);
        DestroyChild(id, CHILD_READING);
        edit->ImeCommand(0);
        edit->imeEnabled = false;
        edit->imeIndicator = 0;
        EvtSetImeState(0, uint32_t(edit->imeMode));
        edit->Changed(true);
        if (!FrameIsValid(id))
            return;
    }
    CloseOsk(edit, true);
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        edit->selectionIndex = edit->cursorIndex;
    edit->Changed(false);
    // Comes last because the listener may destroy the edit.
    FrameNotify(id, CTL_EDIT_NOTIFY_BLUR, nullptr, nullptr);
}

// Copied byte by byte because the records in a message need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p, uint32_t offset) {
    uint32_t value;
    memcpy(&value, p + offset, 4);
    return value;
}

// Replaces the whole text with the one in the message, so the message must carry everything and
// not just the part being composed. It is ignored for a read-only edit and while the input
// method's indicator is 0.
void OnComposition(CCtlEdit* edit, const FrameImeCompositionMsg& msg) {
    if (edit->readOnly || !edit->imeIndicator)
        return;
    const uint32_t styles = edit->Styles();
    edit->m_text.Clear();
    for (uint32_t i = 0; i < msg.length; ++i) {
        char16_t ch;
        memcpy(&ch, msg.text + 2 * i, 2);
        if (!ch)
            break;
        edit->m_text.Add(Uncontrol(styles, ch));
    }
    edit->m_text.Add(0);
    const uint32_t length = edit->Length();
    // The input method's indexes are outside input: they are kept within the text.
    edit->cursorIndex = std::min(msg.words[0], length);
    edit->selectionIndex = std::min(msg.words[1], length);
    // Must be set before Refilter, which skips the character filter and counts the limit
    // differently during a composition.
    edit->composing = msg.words[3] != 0;
    edit->compositionCaretOnly = msg.words[4] != 0;
    edit->clauses.Clear();
    for (uint32_t i = 0; i < msg.attributeCount; ++i) {
        // Each record is 12 bytes: start, end and attribute. An end before its start is raised to
        // it, so 3 to 1 in a text of five becomes the empty clause 3 to 3, and attributes are
        // capped at 4.
        const uint8_t* record = msg.attributes + 12 * i;
        const uint32_t first = std::min(Word(record, 0), length);
        const uint32_t term = std::min(std::max(Word(record, 4), first), length);
        edit->clauses.Add({first, term, std::min(Word(record, 8), 4u)});
    }
    edit->Refilter(true, false);
    edit->Changed(true);
}

// Mouse positions come in the frame's coordinates; the text lies in the client area.
Vec2 ClientPoint(HFrame frameId, const FrameMouseMsg& mouse) {
    // With insets of 4, the point (20, 10) becomes (16, 6). The bottom inset is used because y
    // grows upwards.
    const FrameInsets insets = FrameGetClientRect(frameId);
    return {mouse.x - insets.left, mouse.y - insets.bottom};
}

// Creates the window on first use and passes the data on; later messages reuse it.
void OpenImeWindow(CCtlEdit* edit, uint32_t code, void* data) {
    const HFrame id = edit->m_frameId;
    HFrame child = FrameGetChild(id, code);
    if (!child) {
        // Filled with the defaults before the message is sent, so a receiver overwrites only the
        // procedures it wants to replace. The frame is checked afterwards because the receiver may
        // have destroyed it.
        CtlEditChildProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
        FrameSendMsg(id, MSG_CHILD_PROCS, nullptr, &procs);
        if (!FrameIsValid(id))
            return;
        child = FrameCreate(id, 0x120, code, code == CHILD_CANDIDATES ? procs.candidates : procs.reading,
                            nullptr, nullptr);
    }
    FrameSendMsg(child, FRAME_MSG_EX, data, nullptr);
    if (FrameIsValid(id))
        edit->PlaceImeWindows();
}

}  // namespace CtlEditDetail

// ---- Filter and words ----

char16_t CtlEditCharFilter(uint32_t styles, char16_t ch, char16_t before, char16_t after) {
    using CtlEditDetail::IsWhite;
    // Done first, so the white-space rules below see a tab as a space. A result of 0 means the
    // character is refused.
    ch = CtlEditDetail::Uncontrol(styles, ch);
    const bool lower = styles & CTL_EDIT_STYLE_LOWERCASE;
    const bool upper = styles & CTL_EDIT_STYLE_UPPERCASE;
    // Both case styles together capitalise words: "hELLO wORLD" becomes "Hello World". The change
    // covers A to Z only; accented letters pass unchanged.
    if (lower && upper) {
        if (before == 0 || IsWhite(before)) {
            if (ch >= u'a' && ch <= u'z')
                ch = char16_t(ch - 32);
        } else if (ch >= u'A' && ch <= u'Z') {
            ch = char16_t(ch + 32);
        }
    } else if (lower && ch >= u'A' && ch <= u'Z') {
        ch = char16_t(ch + 32);
    } else if (upper && ch >= u'a' && ch <= u'z') {
        ch = char16_t(ch - 32);
    }
    if (!(styles & CtlEditDetail::STYLES_RESTRICT))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && ch == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsWhite(ch))
        return 0;
    // Keeps white space single and never leading: it is refused at the start, after other white
    // space and in front of it. A trailing one is accepted, since the next word may follow, and a
    // newline is turned into a space.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsWhite(ch)) {
        if (before == 0 || IsWhite(before) || IsWhite(after))
            return 0;
        ch = u' ';
    }
    // Letters and digits add up: with both styles either is accepted, and with neither any
    // character that got this far is.
    const uint32_t classes = styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC);
    if (!classes)
        return ch;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(ch))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && ch >= u'0' && ch <= u'9')
        return ch;
    // MULTIWORD admits the single spaces between its words.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && ch == u' ')
        return ch;
    return 0;
}

// Skips the rest of the word and then the white space behind it, so it stops where the next word
// starts: in "one two", any index from 0 to 3 gives 4. An index beyond the text is reduced to its
// length.
uint32_t CtlEditWordEnd(const char16_t* text, uint32_t length, uint32_t index) {
    using CtlEditDetail::IsWhite;
    index = std::min(index, length);
    while (index < length && !IsWhite(text[index]))
        ++index;
    while (index < length && IsWhite(text[index]))
        ++index;
    return index;
}

// Steps back over white space and then to the start of the word before it: in "one  two", index 4
// gives 0. The character at the index is read, so it must not lie beyond the terminator.
uint32_t CtlEditWordStart(const char16_t* text, int32_t index) {
    using CtlEditDetail::IsWhite;
    while (index > 0 && IsWhite(text[index]))
        --index;
    while (index > 0 && !IsWhite(text[index - 1]))
        --index;
    return index > 0 ? uint32_t(index) : 0;
}

// ---- The procedure ----

// ---- Message handlers ----

namespace CtlEditDetail {

using namespace CtlIntDetail;
using M = MsgArgs<CCtlEdit>;

uint32_t OnAdd(const M& m) {
    const HFrame id = m.Id();
    auto* add = static_cast<FrameAddMsg*>(m.data);
    static const GrColor COLORS[14] = {0,          0xfff0f0f0, 0,          0x80fa3232, 0,
                                       0x80c8c832, 0xff64c864, 0x8064c864, 0xff32c8c8, 0x80fa3232,
                                       0x4032c8c8, 0x40c8c832, 0,          0x60a096dc};
    // The kind selects the colour from the table, so an unknown one is stopped before the lookup.
    if (add->kind == 2 || add->kind > KIND_SELECTION)
        AssertFailed("No valid case for switch variable 'kind'", __FILE__, __LINE__);
    GrRect rect = add->rect;
    GrColor color = COLORS[add->kind];
    // The background is drawn one unit inside its rectangle, and its colour depends on the edit's
    // state instead of the table: the lighter one is for a focused edit that can be written to.
    if (add->kind == KIND_BACKGROUND) {
        rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
        color = (FrameGetFocus() == id && !m.self->readOnly) ? 0xff555555 : 0xff464646;
    }
    // A colour of 0 means that this kind is not drawn. The shrinking above can leave nothing of a
    // narrow rectangle: one 2 wide ends up empty.
    if (color && !CtlRectIsEmpty(rect))
        CtlAddColorQuad(id, rect, color, add->layer, add->model);
    return 0;
}

uint32_t OnClassCreate(const M& m) {
    const uint32_t styles = *static_cast<FrameClassCreateData*>(m.data)->styles;
    if ((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD))
        AssertFailed(
            "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & "
            "CTL_EDIT_STYLE_PASSWORD) )",
            __FILE__, __LINE__);
    // MULTIWORD only governs the spaces between words, so a character class has to be given with
    // it.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        AssertFailed(
            "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & "
            "(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)) )",
            __FILE__, __LINE__);
    // These contradict each other: the filter would refuse the very spaces that separate the
    // words.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE))
        AssertFailed(
            "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & "
            "CTL_EDIT_STYLE_NO_WHITESPACE) )",
            __FILE__, __LINE__);
    NameBase(m.data, CtlDefProc);
    *static_cast<FrameClassCreateData*>(m.data)->styles |= CTL_STYLE_TAB_STOP;
    return 0;
}

void OnCreate(const M& m) {
    // The slot must be empty, as the new object is stored in it and belongs to the frame until
    // OnDestroy frees it. The styles at creation decide the class.
    if (*m.hdr.param)
        AssertFailed("!obj", __FILE__, __LINE__);
    *m.hdr.param =
        (m.hdr.styles & CTL_EDIT_STYLE_MULTILINE) ? NEW(CCtlEditMultiLine, m.Id()) : NEW(CCtlEdit, m.Id());
}

void OnDestroy(const M& m) {
    // The object may be missing here. Its focus entry, input method and keyboard are released
    // while it still exists; FreeInstance has to come last.
    if (CCtlEdit* edit = m.self) {
        if (s_focusedEdit == m.Id()) {
            if (edit->imeEnabled)
                edit->ImeCommand(0);
            s_focusedEdit = 0;
        }
        CloseOsk(edit, true);
    }
    FreeInstance<CCtlEdit>(m.hdr);
}

uint32_t OnGamepadAction(const M& m) {
    const auto* action = static_cast<const uint32_t*>(m.data);
    // Other actions go on to the base class. The answer tells whether a keyboard is open, so a
    // request that is still waiting for layout reports 0.
    if (action[1] != 1)
        return PassOn(m);
    OpenOsk(m.self);
    if (m.out)
        *static_cast<uint32_t*>(m.out) = m.self->oskHandle != 0;
    return 0;
}

uint32_t OnGetClientRect(const M& m) {
    if (!m.data)
        AssertFailed("param", __FILE__, __LINE__);
    *static_cast<FrameInsets*>(m.data) = {4, 4, 4, 4};
    return 0;
}

void OnImeCandidates(const M& m) {
    // Only updates a window that exists. Creating one is left to the change message, which goes
    // through OpenImeWindow.
    if (HFrame child = FrameGetChild(m.Id(), CHILD_CANDIDATES))
        FrameSendMsg(child, FRAME_MSG_EX, m.data, nullptr);
}

void OnImeState(const M& m) {
    const auto* state = static_cast<const uint32_t*>(m.data);
    // Repeated reports of the same state cause no redraw.
    if (state[0] != m.self->imeMode || state[1] != m.self->imeIndicator) {
        m.self->imeMode = state[0];
        m.self->imeIndicator = state[1];
        m.self->Changed(false);
    }
}

void OnImeSelection(const M& m) {
    CCtlEdit* edit = m.self;
    const auto* sel = static_cast<const uint32_t*>(m.data);
    const uint32_t length = edit->Length();
    edit->cursorIndex = std::min(sel[0], length);
    // The message gives the cursor and the two ends in order; the selection index is the end that
    // is not the cursor. With 5, 2, 5 it is 2, and with 2, 2, 5 it is 5.
    edit->selectionIndex = std::min(sel[2] == sel[0] ? sel[1] : sel[2], length);
    edit->Changed(false);
}

void OnMouseDown(const M& m) {
    // Works on a copy, because the message itself still goes on to the base class with its
    // original coordinates.
    FrameMouseMsg mouse = *static_cast<const FrameMouseMsg*>(m.data);
    const Vec2 point = ClientPoint(m.Id(), mouse);
    mouse.x = point.x;
    mouse.y = point.y;
    m.self->OnMouseDown(mouse);
}

void OnMouseMove(const M& m) {
    CCtlEdit* edit = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    const Vec2 point = ClientPoint(m.Id(), *mouse);
    const float dx = point.x - edit->lastMouse.x;
    const float dy = point.y - edit->lastMouse.y;
    // HitTest stands last so that it runs only for a real drag with the button held. The
    // selection's other end is left alone, which is what extends the selection.
    if ((mouse->buttonState & 1) && !edit->composing && dx * dx + dy * dy > 1.1920929e-7f &&
        edit->HitTest(point)) {
        edit->lastMouse = point;
        edit->TellImeSelection();
        edit->Changed(false);
    }
}

void OnSize(const M& m) {
    CCtlEdit* edit = m.self;
    const auto* size = static_cast<const FrameSizeMsg*>(m.data);
    if (HFrame warning = FrameGetChild(m.Id(), CHILD_CAPS)) {
        // The warning sits against the right edge at the size it asks for: in an edit 200 wide,
        // one of 60 starts at 140.
        const Vec2 want = FrameMeasure(warning, {size->width, size->height});
        FrameSetRect(warning, {size->width - want.x, 0}, want);
    }
    edit->PlaceImeWindows();
    // Set before the waiting keyboard request is carried out, since OpenOsk would otherwise
    // postpone it again.
    edit->laidOut = true;
    if (edit->oskPending)
        OpenOsk(edit);
}

uint32_t OnMeasure(const M& m) {
    const HFrame id = m.Id();
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    TArray<char16_t> display;
    // Measures what is shown, so a hint or the password stars determine the size. With nothing to
    // show, a square of the font height keeps the edit from collapsing.
    m.self->DisplayText(&display);
    const float font = FrameGetFontHeight(id);
    if (display.Count() <= 1)
        *msg->result = {font, font};
    else
        *msg->result =
            FrameGetTextExtent(id, display.Ptr(), int32_t(display.Count() - 1),
                               {0, 0, msg->width, msg->height}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    return 0;
}

void OnTextDecoded(const M& m) {
    const auto* decoded = static_cast<const FrameTextDecoded*>(m.data);
    // A hint can be cleared while its decoding is still under way; the late result is then
    // dropped.
    if (decoded->key == 0 && m.self->hint.HasText()) {
        m.self->hint.OnDecoded(decoded->text);
        m.self->Changed(false);
    }
}

void OnOskResult(const M& m) {
    const auto* result = static_cast<const FrameOskResultMsg*>(m.data);
    // The handle ties the result to the keyboard that is open now, so one from an earlier keyboard
    // is ignored. SetText applies the styles and the limit to it.
    if (m.self->oskHandle && result && result->text && result->handle == m.self->oskHandle) {
        m.self->SetText(result->text);
        m.self->Changed(true);
    }
}

void OnOskClosed(const M& m) {
    const auto* closed = static_cast<const FrameOskClosedMsg*>(m.data);
    if (m.self->oskHandle && closed && closed->handle == m.self->oskHandle) {
        // The handle is cleared first, so when giving up the focus leads to CloseOsk again,
        // nothing is left to close.
        CloseOsk(m.self, false);
        if (s_focusedEdit == m.Id())
            FrameSetFocus(0);
    }
}

uint32_t OnGetReadOnly(const M& m) {
    if (!m.out)
        AssertFailed("readOnly", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = m.self->readOnly;
    return 0;
}

// The text's length as callers see it: a multi-word field's trailing space is still being typed.
uint32_t ShownLength(const M& m) {
    // "John " is reported as 4 characters, although the space stays stored.
    uint32_t length = m.self->Length();
    if ((m.hdr.styles & CTL_EDIT_STYLE_MULTIWORD) && length && IsWhite(m.self->m_text[length - 1]))
        --length;
    return length;
}

uint32_t OnGetText(const M& m) {
    if (!m.out)
        AssertFailed("text", __FILE__, __LINE__);
    // The data pointer carries the buffer's size in characters, terminator included; the buffer
    // itself is the output pointer.
    const auto chars = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    uint32_t length = ShownLength(m);
    // A size of 0 writes nothing and would wrap in the subtraction. With 4, "hello" is delivered
    // as "hel" and a terminator.
    if (chars) {
        length = std::min(length, chars - 1);
        auto* buffer = static_cast<char16_t*>(m.out);
        memcpy(buffer, m.self->m_text.Ptr(), length * sizeof(char16_t));
        buffer[length] = 0;
    }
    return 0;
}

uint32_t OnGetLength(const M& m) {
    if (!m.out)
        AssertFailed("textLen", __FILE__, __LINE__);
    if (!m.self->m_text.Count())
        AssertFailed("m_text.Count()", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = ShownLength(m);
    return 0;
}

void OnSetIndexList(const M& m) {
    const auto* list = static_cast<const CtlEditIndexList*>(m.data);
    m.self->classList.Clear();
    // A null or empty list just clears the old one.
    if (list && list->count)
        m.self->classList.Append(list->values, list->count);
    m.self->Changed(false);
}

void OnSetLimit(const M& m) {
    CCtlEdit* edit = m.self;
    const auto limit = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    if (!(limit >= 1))
        AssertFailed("charCount >= 1", __FILE__, __LINE__);
    // The limit counts the terminator, so 1 leaves room for no text at all. Listeners hear of it
    // only if the text actually got shorter.
    edit->maxCharCount = limit;
    const uint32_t before = edit->m_text.Count();
    edit->Refilter(true, false);
    edit->Changed(edit->m_text.Count() != before);
}

void OnSetReadOnly(const M& m) {
    CCtlEdit* edit = m.self;
    edit->readOnly = m.data != nullptr;
    if (edit->readOnly && edit->IsFocusedEdit() && edit->imeEnabled && edit->composing)
        edit->ImeCommand(6);
    edit->Changed(false);
}

void OnSetHint(const M& m) {
    const auto* coded = static_cast<const char16_t*>(m.data);
    if (!coded || !*coded) {
        m.self->hint.Clear();
    } else {
        // Registered so that a change of language decodes the hint again.
        FrameRegisterMsg(m.Id(), FRAME_MSG_LANGUAGE);
        m.self->hint.SetCoded(m.Id(), coded);
    }
    m.self->Changed(false);
}

void OnSetSelection(const M& m) {
    CCtlEdit* edit = m.self;
    const auto* sel = static_cast<const CtlEditSelection*>(m.data);
    // The count includes the terminator, so the position behind the last character is allowed: for
    // "abc" the count is 4 and 3 is valid.
    if (!(sel->cursorIndex < edit->m_text.Count()))
        AssertFailed("selection.cursorIndex < m_text.Count()", __FILE__, __LINE__);
    if (!(sel->selectionTermIndex < edit->m_text.Count()))
        AssertFailed("selection.selectionTermIndex < m_text.Count()", __FILE__, __LINE__);
    edit->cursorIndex = sel->cursorIndex;
    edit->selectionIndex = sel->selectionTermIndex;
    edit->TellImeSelection();
    edit->Changed(false);
}

void OnSetText(const M& m) {
    m.self->SetText(static_cast<const char16_t*>(m.data));
    // Text set by the program does not raise the changed notification, unlike text from the user
    // or the on-screen keyboard.
    m.self->Changed(false);
}

}  // namespace CtlEditDetail

// Cases that return have answered the message themselves; those that break are also handed to the
// base class at the end.
uint32_t CtlEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlEditDetail;
    const M m{hdr, data, out, Instance<CCtlEdit>(hdr)};
    CCtlEdit* edit = m.self;
    switch (hdr.msgId) {
        case FRAME_MSG_ADD:
            return OnAdd(m);
        case FRAME_MSG_CLASS_CREATE:
            return OnClassCreate(m);
        case FRAME_MSG_CHAR:
            edit->TypeChar(static_cast<const FrameCharMsg*>(data)->character);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            edit->BuildContent(*static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_CREATED:
            edit->OnCreated();
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            return OnGamepadAction(m);
        case FRAME_MSG_GET_CLIENT_RECT:
            return OnGetClientRect(m);
        case FRAME_MSG_IME_CANDIDATES:
            OnImeCandidates(m);
            break;
        case FRAME_MSG_IME_CANDIDATES_CLOSE:
            DestroyChild(m.Id(), CHILD_CANDIDATES);
            break;
        case FRAME_MSG_IME_CANDIDATES_CHANGE:
            OpenImeWindow(edit, CHILD_CANDIDATES, data);
            break;
        case FRAME_MSG_IME_STATE:
            OnImeState(m);
            break;
        case FRAME_MSG_IME_READING_CLOSE:
            DestroyChild(m.Id(), CHILD_READING);
            break;
        case FRAME_MSG_IME_READING:
            OpenImeWindow(edit, CHILD_READING, data);
            break;
        case FRAME_MSG_IME_SELECTION:
            OnImeSelection(m);
            break;
        case FRAME_MSG_IME_COMPOSITION:
            OnComposition(edit, *static_cast<const FrameImeCompositionMsg*>(data));
            break;
        case FRAME_MSG_KEY_DOWN:
            edit->OnKeyDown(*static_cast<const FrameKeyMsg*>(data));
            break;
        case FRAME_MSG_FOCUS:
            OnFocus(edit, data != nullptr);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(m);
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            edit->OnMouseWheel(static_cast<const FrameMouseMsg*>(data)->wheel);
            break;
        case FRAME_MSG_NOTIFY:
            edit->OnChildNotify(*static_cast<const FrameNotifyData*>(data));
            break;
        case FRAME_MSG_SIZE:
            OnSize(m);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TEXT_STYLE:
            // Another font changes the measured size, so a new layout is needed as well as a
            // redraw.
            edit->Changed(false);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(m);
            break;
        case FRAME_MSG_LANGUAGE:
            edit->hint.Redecode(m.Id());
            break;
        case FRAME_MSG_OSK_RESULT:
            OnOskResult(m);
            break;
        case FRAME_MSG_OSK_CLOSED:
            OnOskClosed(m);
            break;
        case MSG_GET_READ_ONLY:
            return OnGetReadOnly(m);
        case MSG_GET_TEXT:
            return OnGetText(m);
        case MSG_GET_LENGTH:
            return OnGetLength(m);
        case MSG_SET_INDEX_LIST:
            OnSetIndexList(m);
            break;
        case MSG_SET_LIMIT:
            OnSetLimit(m);
            break;
        case MSG_SET_READ_ONLY:
            OnSetReadOnly(m);
            break;
        case MSG_SET_HINT:
            OnSetHint(m);
            break;
        case MSG_SET_SELECTION:
            OnSetSelection(m);
            break;
        case MSG_SET_TEXT:
            OnSetText(m);
            break;
        case MSG_DRAW_TEXT:
            FrameSetTextEx(m.Id(), *static_cast<const FrameTextMsg*>(data));
            return 0;
        default:
            break;
    }
    return PassOn(m);
}

// The size is in characters and includes the terminator; longer text is cut to fit, and a size of
// 0 leaves the buffer untouched.
void CtlEditGetText(HFrame frameId, char16_t* buffer, uint32_t bufferChars) {
    FrameSendMsg(frameId, CtlEditDetail::MSG_GET_TEXT, reinterpret_cast<void*>(uintptr_t(bufferChars)),
                 buffer);
}

// The terminator is not counted, so a buffer for CtlEditGetText needs one character more.
uint32_t CtlEditGetTextLength(HFrame frameId) {
    uint32_t length = 0;
    FrameSendMsg(frameId, CtlEditDetail::MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetIndexList(HFrame frameId, uint32_t count, const uint32_t* values) {
    CtlEditIndexList list = {count, values};
    FrameSendMsg(frameId, CtlEditDetail::MSG_SET_INDEX_LIST, &list, nullptr);
}

// Both indexes must lie within the current text, so new text has to be set before its selection.
void CtlEditSetSelection(HFrame frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameSendMsg(frameId, CtlEditDetail::MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(HFrame frameId, const char16_t* text) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    // The cast only satisfies the message's parameter type; OnSetText reads the text as constant.
    // An empty string clears the edit.
    FrameSendMsg(frameId, CtlEditDetail::MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}

// Affects later requests only; a keyboard that is already open stays.
void CtlEditEnableOsk(bool enable) {
    CtlEditDetail::s_oskEnabled = enable;
}
