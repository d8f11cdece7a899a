// A scriptable input method for tests: registers "imm32.dll" and "user32.dll" (hiding the built-in
// ones), optionally an input-method file with reading functions and a version record. Its state is
// set by the test; it counts the calls made to it and posts WM_IME_* messages through the input
// queue as a window procedure would. One at a time.
#pragma once

#include "Platform/Imm/Imm.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CImmFake {
public:
    // Registers everything but the entry points named in omit. wide = false leaves out the wide
    // composition and candidate functions, so that the ANSI ones (in codePage) serve.
    explicit CImmFake(std::vector<std::string> omit = {}, bool wide = true);
    ~CImmFake();
    CImmFake(const CImmFake&) = delete;
    CImmFake& operator=(const CImmFake&) = delete;
    static CImmFake* Get();

    // An input-method file: its name, whether it exports the reading functions, its version.
    void RegisterImeFile(const std::string& name, bool readingFunctions, uint32_t major, uint32_t minor,
                         uint32_t version2, uint32_t recordBytes = 512);

    // System state.
    uint32_t layout = 0x04090409;
    std::string imeFileName;  // empty: ImmGetIMEFileNameA fails
    uint32_t windowStyle = 0;
    std::set<uint32_t> keysHeld;
    bool capsLock = false;
    uint32_t virtualKey = 0;  // what ImmGetVirtualKey answers
    uint32_t codePage = 936;  // of the ANSI entry points
    uint32_t toolbarState = 1;

    // Context state (one context behaves for all).
    bool open = true;
    uint32_t conversion = IME_CMODE_NATIVE;
    bool lockable = true;
    std::u16string compStr;
    std::u16string resultStr;
    int32_t cursor = 0;
    std::vector<uint8_t> attributes;  // one per character
    std::vector<uint32_t> clauses;    // character offsets
    std::vector<uint8_t> candidates;  // a whole candidate list, as the system lays it out
    // Raw bytes for the ANSI entry points in place of the converted wide state, when set.
    bool rawAnsi = false;
    std::string ansiCompStr;
    std::vector<uint8_t> ansiAttributes;
    std::vector<uint8_t> ansiCandidates;
    // Private data: the context's block and the blocks behind 32-bit pointers.
    std::vector<uint8_t> privateData;
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    // What GetReadingString answers.
    std::u16string reading;
    int32_t readingCursor = 0;
    bool readingVertical = false;

    // What was asked of it.
    std::map<std::string, uint32_t> calls;
    struct Notify {
        HImc imc;
        uint32_t action, index, value;
    };
    std::vector<Notify> notifies;
    std::vector<uint32_t> keys;  // synthetic key presses
    std::map<HOsWnd, HImc> associated;
    std::set<HImc> created;
    HImc nextContext = 100;
    uint32_t Calls(const std::string& name) const;

    // A candidate list in the system's layout.
    static std::vector<uint8_t> CandidateList(const std::vector<std::u16string>& strings, uint32_t selection,
                                              uint32_t pageStart, uint32_t pageSize);

    // Messages through the queue as the window procedure passes them; the procedure's answer.
    uint32_t Post(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam);
    // A composition step: the text and cursor, then WM_IME_COMPOSITION with the string and cursor.
    uint32_t Compose(HOsWnd window, const std::u16string& text, int32_t cursor);
    // A commit: the result string, then WM_IME_ENDCOMPOSITION.
    void Commit(HOsWnd window, const std::u16string& text);

    HImc DefaultContext() const { return 1; }

private:
    std::vector<std::string> m_registered;
};
