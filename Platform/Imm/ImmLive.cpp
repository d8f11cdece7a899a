// The built-in libraries: IMM32's calls over the system's text-editing events (SDL2, through the
// window-message adapter) and the few USER32 calls. The system draws the candidate window, so no
// candidate list is offered; nor is private context data.
#include "Platform/Imm/ImmInt.h"

#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/Locale.h"
#include "Base/Os/Thread.h"

#include <cstring>

namespace {

constexpr HImc IMM_LIVE_DEFAULT = 1;  // the context every window starts with
constexpr uint32_t IMM_LIVE_WINDOWS = 16;

// The two arrays run in parallel: contexts[i] belongs to windows[i], and a null window marks a
// free slot. The lock guards both and the handle counter.
struct ImmLiveState {
    CCritSect lock;
    HOsWnd windows[IMM_LIVE_WINDOWS] = {};
    HImc contexts[IMM_LIVE_WINDOWS] = {};
    HImc nextContext = IMM_LIVE_DEFAULT + 1;
};
// Built on first use, which C++ makes thread-safe, so no start-up order has to be kept.
ImmLiveState& Live() {
    static ImmLiveState s_live;
    return s_live;
}

HImc ImmLiveGetContext(HOsWnd window) {
    if (!OsMsgIsWindow(window))
        return 0;
    ImmLiveState& live = Live();
    CCritSectScope scope(live.lock);
    for (uint32_t i = 0; i < IMM_LIVE_WINDOWS; ++i) {
        if (live.windows[i] == window)
            return live.contexts[i];
    }
    // Only associated windows take a slot; the rest still have the context they started with.
    return IMM_LIVE_DEFAULT;
}

bool ImmLiveReleaseContext(HOsWnd, HImc) {
    return true;
}

HImc ImmLiveAssociateContext(HOsWnd window, HImc imc) {
    if (!OsMsgIsWindow(window))
        return 0;
    HImc previous = IMM_LIVE_DEFAULT;
    {
        ImmLiveState& live = Live();
        CCritSectScope scope(live.lock);
        uint32_t slot = IMM_LIVE_WINDOWS;
        // Finds the window's own slot or else the first free one. The scan goes on after a free
        // slot, because the window may sit further along: with slot 0 free and the window in slot
        // 3, the answer is 3.
        for (uint32_t i = 0; i < IMM_LIVE_WINDOWS; ++i) {
            if (live.windows[i] == window)
                slot = i;
            else if (slot == IMM_LIVE_WINDOWS && !live.windows[i])
                slot = i;
        }
        // With all slots held by other windows nothing is recorded, and the default context is
        // reported as the previous one.
        if (slot < IMM_LIVE_WINDOWS) {
            if (live.windows[slot] == window)
                previous = live.contexts[slot];
            live.windows[slot] = window;
            live.contexts[slot] = imc;
        }
    }
    // Called after the lock's block has closed, so the message adapter is not entered with the
    // lock held. Context 0 is how a caller turns the input method off for a window.
    OsMsgEnableIme(window, imc != 0);
    return previous;
}

HImc ImmLiveCreateContext() {
    ImmLiveState& live = Live();
    CCritSectScope scope(live.lock);
    // Counts up from 2, as 1 is the default context.
    return live.nextContext++;
}

bool ImmLiveDestroyContext(HImc imc) {
    // Created contexts are bare numbers with nothing stored behind them, so there is nothing to
    // free.
    return imc != 0;
}

bool ImmLiveGetOpenStatus(HImc imc) {
    return imc != 0;
}

bool ImmLiveGetConversionStatus(HImc imc, uint32_t* conversion, uint32_t* sentence) {
    if (!imc)
        return false;
    // The system's input method composes in its own language whenever it shows text.
    if (conversion)
        *conversion = IME_CMODE_NATIVE;
    if (sentence)
        *sentence = 0;
    return true;
}

int32_t ImmLiveGetCompositionStringW(HImc imc, uint32_t index, void* buffer, uint32_t bytes) {
    if (!imc)
        return IMM_ERROR_GENERAL;
    // Attributes and clauses are answered as empty, not as an error, so a caller sees a
    // composition without them.
    if (index != GCS_COMPSTR && index != GCS_RESULTSTR && index != GCS_CURSORPOS)
        return 0;
    char16_t text[OS_IME_TEXT_MAX + 1];
    uint32_t length, cursor;
    // Without text the cursor is at 0, while a string query has to tell missing text apart from a
    // length.
    if (!OsMsgGetImeText(index == GCS_RESULTSTR, text, OS_IME_TEXT_MAX + 1, &length, &cursor))
        return index == GCS_CURSORPOS ? 0 : IMM_ERROR_NODATA;
    if (index == GCS_CURSORPOS)
        return int32_t(cursor);
    const uint32_t need = length * sizeof(char16_t);
    if (!buffer)
        return int32_t(need);
    // A short buffer is filled with whole characters only: 5 bytes of room for 8 bytes of text
    // copy 4.
    const uint32_t n = need < bytes ? need : bytes & ~1u;
    memcpy(buffer, text, n);
    return int32_t(n);
}

uint32_t ImmLiveGetVirtualKey(HOsWnd) {
    return OsMsgGetImeVirtualKey();
}

// Looks the other way round, from context to window. Several windows may share a context; the one
// in the lowest slot is returned, and a context tied to no slot gives null.
HOsWnd ImmLiveWindowOf(HImc imc) {
    ImmLiveState& live = Live();
    CCritSectScope scope(live.lock);
    for (uint32_t i = 0; i < IMM_LIVE_WINDOWS; ++i) {
        if (live.windows[i] && live.contexts[i] == imc)
            return live.windows[i];
    }
    return nullptr;
}

bool ImmLiveNotifyIME(HImc imc, uint32_t action, uint32_t index, uint32_t value) {
    (void)index;
    // Requests about candidate windows and the like are refused, since only the composition can be
    // acted on here.
    if (action != NI_COMPOSITIONSTR)
        return false;
    HOsWnd window = ImmLiveWindowOf(imc);
    if (!window)
        return false;
    // Completing keeps what the system shows; both end the composition here.
    (void)value;
    OsMsgCancelIme(window);
    return true;
}

// The one addition: where the system draws its candidates.
bool ImmLiveSetCandidateRect(HOsWnd window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    OsMsgSetImeRect(window, left, top, right, bottom);
    return true;
}

uint32_t UserLiveGetKeyboardLayout() {
    // The locale's language as a plain layout: the system's input method is not a layout here.
    const uint16_t lang = OsGetUserLangId();
    // For these Chinese, Japanese and Korean languages the id fills both halves of the layout, so
    // 0x0411 gives 0x04110411. Other languages report the US English layout.
    switch (lang) {
        case 0x0404:
        case 0x0804:
        case 0x0411:
        case 0x0412:
            return uint32_t(lang) << 16 | lang;
        default:
            return 0x04090409;
    }
}

uint16_t UserLiveGetKeyState(uint32_t vKey) {
    // Bit 15 is the key being down and bit 0 its toggle, which is kept for Caps Lock alone.
    uint16_t state = OsMsgIsKeyDown(vKey) ? 0x8000 : 0;
    if (vKey == VK_CAPITAL && OsMsgIsCapsLockOn())
        state |= 1;
    return state;
}

uint32_t UserLiveGetWindowStyle(HOsWnd) {
    return 0;
}

// The strings are the names callers look up, and ImmMakeExport pairs each with its function. An
// entry point left out of this table is not offered by the built-in library.
const ImmExport IMM_LIVE_IMM32_EXPORTS[] = {
    ImmMakeExport("ImmGetContext", &ImmLiveGetContext),
    ImmMakeExport("ImmReleaseContext", &ImmLiveReleaseContext),
    ImmMakeExport("ImmAssociateContext", &ImmLiveAssociateContext),
    ImmMakeExport("ImmCreateContext", &ImmLiveCreateContext),
    ImmMakeExport("ImmDestroyContext", &ImmLiveDestroyContext),
    ImmMakeExport("ImmGetOpenStatus", &ImmLiveGetOpenStatus),
    ImmMakeExport("ImmGetConversionStatus", &ImmLiveGetConversionStatus),
    ImmMakeExport("ImmGetCompositionStringW", &ImmLiveGetCompositionStringW),
    ImmMakeExport("ImmGetVirtualKey", &ImmLiveGetVirtualKey),
    ImmMakeExport("ImmNotifyIME", &ImmLiveNotifyIME),
    ImmMakeExport("ImmSetCandidateRect", &ImmLiveSetCandidateRect),
};

const ImmExport IMM_LIVE_USER32_EXPORTS[] = {
    ImmMakeExport("GetKeyboardLayout", &UserLiveGetKeyboardLayout),
    ImmMakeExport("GetKeyState", &UserLiveGetKeyState),
    ImmMakeExport("GetWindowStyle", &UserLiveGetWindowStyle),
};

}  // namespace

// The tables are constants of this program, so the pointer stays valid and needs no freeing. The
// count comes from the array size and follows when an entry is added.
uint32_t ImmLiveExports(ImmLiveLib lib, const ImmExport** exports) {
    if (lib == IMM_LIVE_IMM32) {
        *exports = IMM_LIVE_IMM32_EXPORTS;
        return sizeof(IMM_LIVE_IMM32_EXPORTS) / sizeof(IMM_LIVE_IMM32_EXPORTS[0]);
    }
    *exports = IMM_LIVE_USER32_EXPORTS;
    return sizeof(IMM_LIVE_USER32_EXPORTS) / sizeof(IMM_LIVE_USER32_EXPORTS[0]);
}
