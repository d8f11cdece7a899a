// The input-method layer: lets players compose Chinese, Japanese and Korean text in the game's
// own edit controls. It reads the input method's state and hands it on as records of the OS input
// queue (composition with clauses, candidate pages, reading strings, open state); the engine draws
// all of it. It joins the queue as its input method (IOsInputIme) and runs on the thread that owns
// the device window.
#pragma once

#include "Base/Os/Input/OsInput.h"

#include <cstdint>

// Input-method languages.
enum : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};
uint32_t ImeLangFromLanguageId(uint16_t languageId);

// Clause attributes of a composition; values outside 0-5 are stored as IME_ATTR_OTHER.
constexpr uint32_t IME_ATTR_OTHER = 6;

// Payload sizes and limits.
constexpr uint32_t IME_MAX_CLAUSES = 256;
constexpr uint32_t IME_MAX_CANDIDATES = 10;
constexpr uint32_t IME_CANDIDATE_CHARS = 256;  // terminator included
constexpr uint32_t IME_CANDIDATE_PAGE_BYTES = 8 * 4 + IME_MAX_CANDIDATES * IME_CANDIDATE_CHARS * 2;
constexpr uint32_t IME_COMPOSITION_HEADER_BYTES = 8 * 4;
constexpr uint32_t IME_CLAUSE_BYTES = 12;
constexpr uint32_t IME_READING_HEADER_BYTES = 4 * 4;

// Set-up and tear-down, from the device window's code.
void ImeInitialize();  // before the window exists; installs the layer as the queue's input method
void ImeAttachWindow(HOsWnd window);
void ImeDestroy(HOsWnd window);  // on WM_DESTROY; puts the queue's built-in input method back

// Commands of the user interface (through the graphics device): 0 disable, 1 enable, 2 close the
// candidates, 3 select candidate b, 4 select b and show its page, 5 cancel, 6 complete.
void ImeCommand(HOsWnd window, uint32_t command, uint32_t a, uint32_t b);
void ImeDisable(HOsWnd window);
void ImeEnable(HOsWnd window);
void ImeCloseCandidates(HOsWnd window, uint32_t a);
void ImeSelectCandidate(HOsWnd window, uint32_t a, uint32_t b);
void ImeSelectCandidatePage(HOsWnd window, uint32_t a, uint32_t b);
void ImeCancelComposition(HOsWnd window);
void ImeCompleteComposition(HOsWnd window);

// From the edit control and candidate window (through the queue's forwarders).
void ImeSetText(const char16_t* text, uint32_t chars);  // chars: the terminator counted
void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);
void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ImeCandidatePageDown();
void ImeCandidatePageUp();
// From the graphics back ends whenever the display mode is set.
void ImeSetFullScreen(bool fullScreen);

// The queue's hooks (IOsInputIme calls these).
uint32_t ImeFilterMessage(OsInputRec* record);
bool ImeTranslateMessage(const OsInputRec& record, OsInputEvent* event);
bool ImeTranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event);
bool ImePeekMessage(OsMsg* msg);
bool ImeGetMessage(OsMsg* msg, bool* eaten);
void ImeOnSetFocus();
void ImeOnKillFocus();

// Chinese input methods: identification, reading strings, indicators.
struct ImeId {
    uint32_t id;        // major << 24 | minor << 16 | language id
    uint32_t version2;  // less significant word of the file version
    uint32_t kind;      // bits 16-28 of the layout, or a number from the file name
};
bool ImeGetId(ImeId* id);
void ImeLoadReadingFunctions(uint32_t layout);
void ImeReadReading(OsInputRec* record, const ImeId& id);
bool ImeIsReadingHorizontal(const ImeId& id);
uint32_t ImeFilterPrivateNotify(OsInputRec* record);
uint32_t ImeChtIndicator();
uint32_t ImeChsIndicator();
bool ImeChsCharFromIme(HOsWnd window, uint32_t character);

// Code pages of the input languages and conversion of their text.
uint32_t ImeCodePageFromLanguage(uint16_t languageId);  // 950, 936, 932, 949, else 1252
// Fills table[b] = whether b is a lead byte of a double-byte character in the code page.
void ImeBuildLeadBytes(uint32_t codePage, bool table[256]);
// Converts bytes of the code page; undecodable bytes become U+FFFD. Units written (at most chars).
uint32_t ImeAnsiToWide(uint32_t codePage, const char* bytes, uint32_t count, char16_t* wide, uint32_t chars);

// Whether the layer is in place (between ImeInitialize and ImeDestroy), and its current language.
bool ImeIsInitialized();
uint32_t ImeGetLanguage();
