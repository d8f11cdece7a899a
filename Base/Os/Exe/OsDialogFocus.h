// The keyboard focus walk of the program's own small dialog windows (the alert box and the
// update window), over any list of controls that carry their state as flag bits.
#pragma once

#include <cstdint>

enum OsDialogFocusMove : uint32_t { OS_DIALOG_FOCUS_KEEP, OS_DIALOG_FOCUS_NEXT, OS_DIALOG_FOCUS_PREV };

// Which of a control's flag bits mean what to the walk.
struct OsDialogFocusBits {
    uint32_t tabStop;
    uint32_t isDefault;
    uint32_t focused;
    uint32_t framed;
    uint32_t button;  // a focused button is framed itself; otherwise the first default one is
};

// Moves the focus (kept, to the next or to the previous tab stop, wrapping) or puts it on target
// when one is given, and frames the button that Enter would press. List is an array of Ctl*
// with Count() and operator[]; Ctl has a uint32_t m_flags.
template <typename List, typename Ctl>
void OsDialogMoveFocus(const List& controls, const OsDialogFocusBits& bits, OsDialogFocusMove move,
                       Ctl* target) {
    Ctl* firstDefault = nullptr;
    Ctl* firstTab = nullptr;
    Ctl* lastTab = nullptr;
    Ctl* previousTab = nullptr;
    bool passedFocus = false;
    bool decided = target != nullptr;
    for (uint32_t i = 0; i < controls.Count(); ++i) {
        Ctl* c = controls[i];
        const bool tab = c->m_flags & bits.tabStop;
        if ((c->m_flags & bits.isDefault) && !firstDefault)
            firstDefault = c;
        if (!decided && passedFocus && tab) {
            target = c;  // the next tab stop after the focused one
            decided = true;
        }
        if (!decided && (c->m_flags & bits.focused)) {
            passedFocus = true;
            if (move == OS_DIALOG_FOCUS_KEEP) {
                target = c;
                decided = true;
            } else if (move == OS_DIALOG_FOCUS_PREV) {
                target = previousTab;
                decided = true;
            }
        }
        if (tab) {
            if (!firstTab)
                firstTab = c;
            lastTab = c;
            previousTab = c;
        }
        c->m_flags &= ~(bits.focused | bits.framed);
    }
    if (!target)
        target = move == OS_DIALOG_FOCUS_PREV ? lastTab : firstTab;
    if (target) {
        target->m_flags |= bits.focused;
        if (target->m_flags & bits.button)
            target->m_flags |= bits.framed;
        else if (firstDefault)
            firstDefault->m_flags |= bits.framed;
    } else if (firstDefault) {
        firstDefault->m_flags |= bits.framed;
    }
}
