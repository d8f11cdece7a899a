// The edit control's instances, shared by its editing side and its drawing side.
#pragma once

#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <cstdint>

namespace CtlEditDetail {

enum : uint32_t {
    MSG_GET_READ_ONLY = 86,
    MSG_GET_TEXT = 87,
    MSG_GET_LENGTH = 88,
    MSG_SET_INDEX_LIST = 89,
    MSG_SET_LIMIT = 90,
    MSG_SET_READ_ONLY = 91,
    MSG_SET_HINT = 92,
    MSG_SET_SELECTION = 93,
    MSG_SET_TEXT = 94,
    MSG_DRAW_TEXT = 95,
    MSG_CAPS_WARNING = 96,
    MSG_CHILD_PROCS = 97,
};
enum : uint32_t {
    CHILD_SCROLL = 0,
    CHILD_CANDIDATES = 1,
    CHILD_READING = 2,
    CHILD_CAPS = 3,
};
enum : uint32_t {
    KIND_BACKGROUND = 0,
    KIND_CARET = 1,
    KIND_CLASS_RUN = 3,  // + value - 1
    KIND_CLAUSE = 5,     // + attribute
    KIND_INDICATOR = 12,
    KIND_SELECTION = 13,
};

struct Clause {
    uint32_t first;
    uint32_t term;
    uint32_t attribute;
};
struct CharRange {
    uint32_t min;
    uint32_t max;
};
// A line of the drawn text: its characters in the text and its rectangle.
struct Line {
    uint32_t first;
    uint32_t shown;
    uint32_t term;
    GrRect rect;
};
// Where the caret, selection and composition marks go.
struct VisualFocus {
    uint32_t primary;
    uint32_t secondary;
    uint32_t cursor;
    uint32_t selection;
    bool blinkSelection;
    bool showCaret;
};

class CCtlEdit {
public:
    explicit CCtlEdit(HFrame frameId) : m_frameId(frameId) { m_text.Add(0); }
    virtual ~CCtlEdit() = default;
    virtual bool HitTest(const Vec2& point);
    virtual void SetText(const char16_t* text);
    virtual void BuildContent(const FrameContentParams& params);
    virtual void OnCreated();
    virtual void OnKeyDown(const FrameKeyMsg& key);
    virtual void OnMouseWheel(float delta) { (void)delta; }
    virtual void OnChildNotify(const FrameNotifyData& notify) { (void)notify; }
    void OnMouseDown(const FrameMouseMsg& mouse);

    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }
    uint32_t Length() const { return m_text.Count() - 1; }
    uint32_t SelectionLength() const {
        return cursorIndex > selectionIndex ? cursorIndex - selectionIndex : selectionIndex - cursorIndex;
    }
    uint32_t FreeRoom() const {
        const int64_t room = int64_t(SelectionLength()) + maxCharCount - m_text.Count();
        return room > 0 ? uint32_t(room) : 0;
    }
    bool HintShown() const;
    const char16_t* Hint() const { return hint.Decoded(); }
    // The text as shown: stars for a password, the hint for an empty edit, else the text.
    void DisplayText(TArray<char16_t>* out) const;
    VisualFocus Focus() const;
    bool IsFocusedEdit() const;

    // Editing steps (CtlEdit.cpp).
    // Returns the first character the filter removed (0: none).
    char16_t Refilter(bool styledOnly, bool tellIme);
    void InsertText(const char16_t* text, uint32_t length);
    void DeleteRange(uint32_t min, uint32_t max);
    void DeleteSelection();
    void TypeChar(char16_t ch);
    void Copy();
    void Paste();
    void TellImeSelection();
    void Changed(bool notify);
    void Refused(uint32_t reason, char16_t character);
    void MoveTo(uint32_t index, bool keepSelection);
    void ImeCommand(uint32_t command, uint32_t value = 0, uint32_t value2 = 0);
    void CompleteComposition();

    // Drawing steps (CtlEditDraw.cpp).
    float Indent() const;
    float TextWidth(const char16_t* text, uint32_t length) const;
    uint32_t HitLine(const char16_t* text, uint32_t first, uint32_t shown, float x) const;
    void DrawRanges(const char16_t* display, const Line* lines, uint32_t count, const VisualFocus& focus,
                    uint32_t selectionLayer);
    void PlaceImeWindows();
    void TellImeRect(const GrRect& rect);

    HFrame m_frameId;
    uint32_t cursorIndex = 0;
    uint32_t selectionIndex = 0;
    TArray<Clause> clauses{21};
    bool composing = false;
    bool imeEnabled = false;
    bool compositionCaretOnly = false;
    uintptr_t imeIndicator = 0;
    uintptr_t imeMode = 0;
    Vec2 imeAnchor = {0, 0};
    GrRect imeCaret = {0, 0, 0, 0};  // the caret's rectangle that the input method is told
    bool laidOut = false;
    uint32_t oskHandle = 0;
    bool oskPending = false;
    float scrollX = 0;
    uint32_t maxCharCount = CTL_EDIT_DEFAULT_MAX_CHARS;
    bool readOnly = false;
    TArray<char16_t> m_text{128};
    CCtlCodedText hint;
    TArray<uint32_t> classList{64};
    Vec2 lastMouse = {0, 0};
    bool capsShown = false;
    float clientWidth = 0;
    float clientHeight = 0;
};

class CCtlEditMultiLine : public CCtlEdit {
public:
    using CCtlEdit::CCtlEdit;
    bool HitTest(const Vec2& point) override;
    void SetText(const char16_t* text) override;
    void BuildContent(const FrameContentParams& params) override;
    // Lays the text out and finds the displayed lines and scroll ranges; draws when asked.
    void Build(const FrameContentParams& params, bool draw);
    void OnCreated() override;
    void OnKeyDown(const FrameKeyMsg& key) override;
    void OnMouseWheel(float delta) override;
    void OnChildNotify(const FrameNotifyData& notify) override;

    // Lays the display text out in the text rectangle's width.
    void LayOut(const char16_t* display, uint32_t count, TArray<Line>* lines) const;
    void Show(const CharRange& range);
    // After a move: the displayed range follows the cursor when it left it.
    void FollowCursor();

    CharRange m_displayedChars = {0, 0};
    CharRange lineUp = {0, 0};
    CharRange lineDown = {0, 0};
    CharRange pageUp = {0, 0};
    CharRange pageDown = {0, 0};
    CharRange cursorRange = {0, 0};
    CharRange cursorLine = {0, 0};
    CharRange lineAbove = {0, 0};
    CharRange lineBelow = {0, 0};
    int32_t pendingFirstLine = -1;
    float desiredX = 0;
    bool cursorMoved = false;
    bool followCursor = false;
    GrRect textRect = {0, 0, 0, 0};
    CtlWheel wheel = {0, 120, CTL_WHEEL_RESET_ON_REVERSE};
};

HFrame FocusedEdit();

}  // namespace CtlEditDetail
