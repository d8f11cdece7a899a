// Shared between the files of the input-method layer.
#pragma once

#include "Base/Os/Ime/Ime.h"
#include "Base/Rtl/Array.h"
#include "Platform/Imm/Imm.h"

struct ImeClause {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};

// The focused edit control's whole text with the input method's composition applied to it.
struct ImeComposition {
    uint32_t selStart = 0;
    uint32_t selEnd = 0;
    uint32_t caret = 0;
    uint32_t composing = 0;
    uint32_t blockCaret = 0;
    uint32_t clauseCount = 0;
    TArray<char16_t> text{256};  // count includes the terminator
    ImeClause clauses[IME_MAX_CLAUSES] = {};
};

// The entry points the layer resolves; any may be null.
struct ImeImmProcs {
    ImmGetContextProc getContext;
    ImmLockIMCProc lockIMC;
    ImmUnlockIMCProc unlockIMC;
    ImmReleaseContextProc releaseContext;
    ImmAssociateContextProc associateContext;
    ImmCreateContextProc createContext;
    ImmDestroyContextProc destroyContext;
    ImmLockIMCCProc lockIMCC;
    ImmUnlockIMCCProc unlockIMCC;
    ImmGetIMCCSizeProc getIMCCSize;
    ImmGetConversionStatusProc getConversionStatus;
    ImmGetOpenStatusProc getOpenStatus;
    ImmGetCompositionStringProc getCompositionStringW;
    ImmGetCompositionStringProc getCompositionStringA;
    ImmGetCandidateListProc getCandidateListW;
    ImmGetCandidateListProc getCandidateListA;
    ImmGetIMEFileNameAProc getIMEFileNameA;
    ImmGetVirtualKeyProc getVirtualKey;
    ImmNotifyIMEProc notifyIME;
    ImmDisableTextFrameServiceProc disableTextFrameService;
    CtfImmRestoreToolbarWndProc restoreToolbarWnd;
    CtfImmHideToolbarWndProc hideToolbarWnd;
    ImmResolvePointerProc resolvePointer;
    ImmSetCandidateRectProc setCandidateRect;
};

struct ImeUserProcs {
    UserGetKeyboardLayoutProc getKeyboardLayout;
    UserGetKeyStateProc getKeyState;
    UserGetWindowStyleProc getWindowStyle;
    UserKeybdEventProc keybdEvent;
};

struct ImeState {
    bool initialized = false;
    uint32_t layout = 0;
    uint32_t codePage = 0;
    bool leadBytes[256] = {};
    uint32_t vertical = 0;
    uint32_t firstLabel = 1;
    bool candidatesOpen = false;
    HOsWnd window = nullptr;
    HImc previousContext = 0;
    bool hasPreviousContext = false;
    HImc ownContext = 0;
    bool enabled = false;
    HImmLib imm = nullptr;
    ImeImmProcs procs = {};
    HImmLib user = nullptr;
    ImeUserProcs user32 = {};
    uint32_t toolbarState = 0;
    bool toolbarHidden = false;
    bool tsfAvailable = false;
    bool tsfInUse = false;
    ImeComposition* comp = nullptr;
    // Chinese input methods.
    HImmLib imeFile = nullptr;
    ImeGetReadingStringProc getReadingString = nullptr;
    ImeShowReadingWindowProc showReadingWindow = nullptr;
    bool idCached = false;
    uint32_t idLayout = 0;
    ImeId idRecord = {};
    bool idResult = false;
};
ImeState& ImeGetState();
// The current language; its name is the one the Chinese helpers assert on.
extern uint32_t s_imeCurLang;

// System calls through the resolved entry points (absent ones answer as a failure would).
uint32_t ImeCurrentLayout();
bool ImeKeyHeld(uint32_t vKey);
bool ImeKeyToggled(uint32_t vKey);
HImc ImeGetContext(HOsWnd window);
void ImeReleaseContext(HOsWnd window, HImc imc);

// Wide reads over the wide entry points, or over the ANSI ones with conversion.
int32_t ImeGetCompositionString(HImc imc, uint32_t index, void* buffer, uint32_t bytes);
uint32_t ImeGetCandidateList(HImc imc, uint32_t index, void* buffer, uint32_t bytes);

// Payloads (MemAlloc'd; the record's consumer frees them).
void* ImeMakeReading(uint32_t horizontal, const char16_t* chars, uint32_t count, int32_t cursor);
void* ImeMakeCompositionPayload(const ImeComposition& comp, uint32_t blockCaret);
// head: selStart, selEnd, caret, composing, the block-caret word; textChars with the terminator.
void* ImeBuildComposition(const uint32_t (&head)[5], const char16_t* text, uint32_t textChars,
                          const ImeClause* clauses, uint32_t clauseCount);
// A candidate page: the strings (at most IME_MAX_CANDIDATES) and the header's other words.
void* ImeBuildCandidatePage(uint32_t vertical, uint32_t count, uint32_t firstLabel, uint32_t selection,
                            uint32_t pageStart, uint32_t pageSize, const char16_t* const* strings,
                            const uint32_t* lengths, uint32_t stringCount);
// Copies a candidate up to its first character at or below U+0020, at most 255 characters, and
// terminates it; the characters copied.
uint32_t ImeCopyCandidateText(char16_t* dst, const char16_t* src, uint32_t srcChars);
// Attaches a block to a raw record, freeing one already there.
void ImeAttachPayload(OsInputRec* record, void* payload);
