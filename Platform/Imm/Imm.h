// Stands in for IMM32, the input-method files that export reading-string functions, the version
// records of those files and the few USER32 calls the input-method layer makes (keyboard layout,
// key state, window style, synthetic keys). Libraries are found by name in a registry of our own
// in place of LoadLibraryA and GetProcAddress; any entry point may be absent. Two libraries are
// built in: "imm32.dll" and "user32.dll" over SDL2's text-editing events, the live source on this
// machine. Tests register their own under the same names, which hides the built-in ones.
#pragma once

#include "Base/Os/Input/OsMsg.h"

#include <cstdint>

// An input context and a context component (the private data), 0 for none.
using HImc = uint32_t;
using HImcc = uint32_t;
struct ImmLibRec;
using HImmLib = ImmLibRec*;

// The part of a locked input context the layer reads.
struct ImmInputContext {
    HImcc hPrivate;
};

// Composition string parts.
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_COMPATTR = 0x0010;
constexpr uint32_t GCS_COMPCLAUSE = 0x0020;
constexpr uint32_t GCS_CURSORPOS = 0x0080;
constexpr uint32_t GCS_RESULTSTR = 0x0800;
// ImmGetCompositionString failures.
constexpr int32_t IMM_ERROR_NODATA = -1;
constexpr int32_t IMM_ERROR_GENERAL = -2;

// WM_IME_NOTIFY commands.
constexpr uint32_t IMN_CLOSESTATUSWINDOW = 1;
constexpr uint32_t IMN_OPENSTATUSWINDOW = 2;
constexpr uint32_t IMN_CHANGECANDIDATE = 3;
constexpr uint32_t IMN_CLOSECANDIDATE = 4;
constexpr uint32_t IMN_OPENCANDIDATE = 5;
constexpr uint32_t IMN_SETCONVERSIONMODE = 6;
constexpr uint32_t IMN_SETOPENSTATUS = 8;
constexpr uint32_t IMN_PRIVATE = 14;

// ImmNotifyIME actions and values.
constexpr uint32_t NI_CLOSECANDIDATE = 0x11;
constexpr uint32_t NI_SELECTCANDIDATESTR = 0x12;
constexpr uint32_t NI_COMPOSITIONSTR = 0x15;
constexpr uint32_t NI_SETCANDIDATE_PAGESTART = 0x16;
constexpr uint32_t CPS_COMPLETE = 1;
constexpr uint32_t CPS_CANCEL = 4;

constexpr uint32_t IME_CMODE_NATIVE = 1;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;

// Candidate lists have the system's byte layout: six u32 (size, style, count, selection, page
// start, page size), count u32 offsets from the list's start, then the strings.
constexpr uint32_t IMM_CANDIDATE_HEADER = 24;

// Entry points of "imm32.dll".
using ImmGetContextProc = HImc (*)(HOsWnd window);
using ImmLockIMCProc = ImmInputContext* (*)(HImc imc);
using ImmUnlockIMCProc = bool (*)(HImc imc);
using ImmReleaseContextProc = bool (*)(HOsWnd window, HImc imc);
using ImmAssociateContextProc = HImc (*)(HOsWnd window, HImc imc);  // the previous context
using ImmCreateContextProc = HImc (*)();
using ImmDestroyContextProc = bool (*)(HImc imc);
using ImmLockIMCCProc = void* (*)(HImcc imcc);
using ImmUnlockIMCCProc = bool (*)(HImcc imcc);
using ImmGetIMCCSizeProc = uint32_t (*)(HImcc imcc);
using ImmGetConversionStatusProc = bool (*)(HImc imc, uint32_t* conversion, uint32_t* sentence);
using ImmGetOpenStatusProc = bool (*)(HImc imc);
// Bytes written (or needed with a null buffer); negative IMM_ERROR_*. GCS_CURSORPOS answers the
// cursor itself.
using ImmGetCompositionStringProc = int32_t (*)(HImc imc, uint32_t index, void* buffer, uint32_t bytes);
// Bytes of the list (written when bytes allows it), 0 on failure.
using ImmGetCandidateListProc = uint32_t (*)(HImc imc, uint32_t index, void* buffer, uint32_t bytes);
using ImmGetIMEFileNameAProc = uint32_t (*)(uint32_t layout, char* buffer, uint32_t chars);
using ImmGetVirtualKeyProc = uint32_t (*)(HOsWnd window);
using ImmNotifyIMEProc = bool (*)(HImc imc, uint32_t action, uint32_t index, uint32_t value);
using ImmDisableTextFrameServiceProc = bool (*)(uint32_t threadId);
using CtfImmRestoreToolbarWndProc = void (*)(uint32_t state);
using CtfImmHideToolbarWndProc = uint32_t (*)();
// Memory behind a 32-bit pointer of private context data, as the provider lays it out; null when
// the value points nowhere. Pointers are 64 bits here, so the provider resolves them.
using ImmResolvePointerProc = const uint8_t* (*)(uint32_t pointer, uint32_t* bytes);
// Where the system draws its own candidate window (client coordinates): the one entry point the
// live library adds, as the system's input method draws the candidates on this machine.
using ImmSetCandidateRectProc = bool (*)(HOsWnd window, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom);

// Entry points of an input method's own file.
using ImeGetReadingStringProc = uint32_t (*)(HImc imc, uint32_t chars, char16_t* buffer, int32_t* cursor,
                                             bool* vertical, uint32_t* maxWidth);
using ImeShowReadingWindowProc = bool (*)(HImc imc, bool show);

// Entry points of "user32.dll".
using UserGetKeyboardLayoutProc = uint32_t (*)();
using UserGetKeyStateProc = uint16_t (*)(uint32_t vKey);  // 0x8000 held, 1 toggled on
using UserGetWindowStyleProc = uint32_t (*)(HOsWnd window);
using UserKeybdEventProc = void (*)(uint32_t vKey, uint32_t scan, uint32_t flags);

struct ImmExport {
    const char* name;
    void (*proc)();
};
template <typename T>
ImmExport ImmMakeExport(const char* name, T proc) {
    return {name, reinterpret_cast<void (*)()>(proc)};
}

// The fixed file information of a version record, and the record's size.
struct ImmVersion {
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
    uint32_t recordBytes;
};

// Registers (or replaces) a library under a name compared without case; the exports and the
// version record are copied. Null version: the file has none.
void ImmRegisterLibrary(const char* name, const ImmExport* exports, uint32_t count,
                        const ImmVersion* version);
void ImmUnregisterLibrary(const char* name);

// Null when no library of that name is registered or built in.
HImmLib ImmLoadLibrary(const char* name);
void ImmFreeLibrary(HImmLib lib);
void (*ImmGetProcAddress(HImmLib lib, const char* name))();
template <typename T>
T ImmGetProc(HImmLib lib, const char* name) {
    return reinterpret_cast<T>(ImmGetProcAddress(lib, name));
}
// The version record's size (0: none) and its fixed file information.
uint32_t ImmGetFileVersionInfoSize(const char* name);
bool ImmGetFileVersion(const char* name, ImmVersion* version);
