// The one-time question whether skill texts show in their concise or their full form: both forms
// of one sample skill side by side, a button under each. Either answer ends the offer for good.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActEdit.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiGameView.h"

#include <algorithm>

namespace ActDlgSkillTextOfferDetail {

// Shows a question and two sample texts, each with its button, and turns a click into a stored
// preference. OnCreate makes the children; OnNotify maps the clicked button to Answer, which saves
// the choice, clears the offer's flag, notifies the parent and removes the dialog if it still
// exists. OnMeasure and OnSize both walk the LAYOUT table, so the rows have one common order. The
// procedure at the end runs the class and adds class flags and the common dialog procedure while
// the frame is being created.
constexpr uint32_t BUTTON_STYLE = 0x40300;
constexpr uint32_t TEXT_STYLE = 0x300;
constexpr uint32_t CLASS_FLAGS = 0x30;
constexpr float MIN_WIDTH = 400;

constexpr TextId TEXT_CONCISE = 81865;
constexpr TextId TEXT_FULL = 81866;
constexpr TextId TEXT_QUESTION = 81867;
constexpr TextId TEXT_CONCISE_SAMPLE = 81868;
constexpr TextId TEXT_FULL_SAMPLE = 81869;

// The sample's text: the skill's name and its description in the one form. Without the game
// view's module (tests of the interface alone) the description is the skill's own text.
const char16_t* SampleText(TArray<char16_t>* buffer, TextId text, bool concise) {
    // An unknown skill gives null; the name and the fallback description then both use text id 0
    // instead of reading the row.
    const ConstSkill* skill = ConstSkillGet(ACT_SKILL_OFFER_SAMPLE_SKILL);
    const TextId name = skill ? skill->name : 0;
    TArray<char16_t> description;
    if (UiGameView().skillDescription) {
        const char16_t* coded = UiGameView().skillDescription(ACT_SKILL_OFFER_SAMPLE_SKILL, concise);
        // The extra unit takes the terminator along, which is needed because the description is
        // later passed as a bare pointer without a length.
        description.Assign(coded, StrLen(coded) + 1);
    } else {
        // The row's first description is its concise form, the second its full form.
        TextEncodeIdToBuffer(&description, skill ? skill->descriptions[concise ? 0 : 1] : 0);
    }
    // The name needs an array apart from the description's, since both must be alive at once when
    // the call below combines them. The result goes into the caller's buffer, so it outlives these
    // locals.
    TArray<char16_t> nameText;
    TextEncodeIdToBuffer(&nameText, name);
    return TextEncodeToBuffer(buffer, text, TEXT_PARAM_CODED1, nameText.Ptr(), TEXT_PARAM_CODED2,
                              description.Ptr(), TEXT_PARAM_END);
}

// Children from the top, each followed by its gap in font heights.
struct LayoutRow {
    uint32_t code;
    float gapAfter;
};
// This order, not the order of creation in OnCreate, decides where a child appears. The gaps add
// up to 2 + 1 + 2 + 1 + 0 = 6 font heights, a sum OnMeasure has as a fixed number, so changing a
// gap means changing it there too.
constexpr LayoutRow LAYOUT[] = {
    {ACT_SKILL_OFFER_CHILD_QUESTION, 2}, {ACT_SKILL_OFFER_CHILD_FULL_SAMPLE, 1},
    {ACT_SKILL_OFFER_CHILD_FULL, 2},     {ACT_SKILL_OFFER_CHILD_CONCISE_SAMPLE, 1},
    {ACT_SKILL_OFFER_CHILD_CONCISE, 0},
};

class CActDlgSkillTextOffer : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnNotify(void* data) override;
    void OnMeasure(void* data) override;
    void OnSize(void* data) override;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Answer(bool concise);
};

void CActDlgSkillTextOffer::OnCreate(void*) {
    TArray<char16_t> coded;
    FrameCreate(m_frameId, BUTTON_STYLE, ACT_SKILL_OFFER_CHILD_CONCISE, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CONCISE)), u"BtnConcise");
    FrameCreate(m_frameId, BUTTON_STYLE, ACT_SKILL_OFFER_CHILD_FULL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_FULL)), u"BtnFull");
    FrameCreate(m_frameId, TEXT_STYLE, ACT_SKILL_OFFER_CHILD_QUESTION, CtlTextMlProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_QUESTION)), u"TxtQuestion");
    FrameCreate(m_frameId, TEXT_STYLE, ACT_SKILL_OFFER_CHILD_CONCISE_SAMPLE, CtlTextMlProc,
                const_cast<char16_t*>(SampleText(&coded, TEXT_CONCISE_SAMPLE, true)), u"TxtConcise");
    FrameCreate(m_frameId, TEXT_STYLE, ACT_SKILL_OFFER_CHILD_FULL_SAMPLE, CtlTextMlProc,
                const_cast<char16_t*>(SampleText(&coded, TEXT_FULL_SAMPLE, false)), u"TxtFull");
}

void CActDlgSkillTextOffer::Answer(bool concise) {
    // Both preferences are written before the notification, so the parent already finds the new
    // values when it hears the answer.
    PrefSetFlag(ACT_PREF_FLAG_CONCISE_SKILL_TEXT, concise);
    PrefSetFlag(ACT_PREF_FLAG_SKILL_TEXT_OFFER, false);
    // The notification may destroy the frame and this object with it, so the handle is kept in a
    // local and no member is touched afterwards.
    const HFrame self = m_frameId;
    FrameNotify(self, concise ? ACT_SKILL_OFFER_NOTIFY_CONCISE : ACT_SKILL_OFFER_NOTIFY_FULL, nullptr,
                nullptr);
    // The parent may have closed the dialog on hearing the answer.
    if (FrameIsValid(self) && !FrameIsDestroying(self))
        FrameDestroy(self);
}

void CActDlgSkillTextOffer::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (notify->childCode == ACT_SKILL_OFFER_CHILD_CONCISE)
        Answer(true);
    else if (notify->childCode == ACT_SKILL_OFFER_CHILD_FULL)
        Answer(false);
}

void CActDlgSkillTextOffer::OnMeasure(void* data) {
    auto* measure = static_cast<FrameMeasureMsg*>(data);
    if (!measure->result)
        return;
    const Vec2 available = {measure->width, measure->height};
    // The first pass finds the widest child, with 400 as the floor: children of 250 and 520 give
    // 520, while 250 alone gives 400.
    float width = MIN_WIDTH;
    for (const LayoutRow& row : LAYOUT)
        if (const HFrame child = Child(row.code))
            width = std::max(width, FrameMeasure(child, available).x);
    const float f = FrameGetFontHeight(m_frameId);
    float height = 6 * f;
    // The second pass measures again at the chosen width, because wrapped text changes its height
    // with the width.
    for (const LayoutRow& row : LAYOUT)
        if (const HFrame child = Child(row.code))
            height += FrameMeasure(child, {width, available.y}).y;
    *measure->result = {width, height};
}

void CActDlgSkillTextOffer::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float f = FrameGetFontHeight(m_frameId);
    // Positions count upward from the bottom edge, so the rows start at the full height and work
    // down. At height 300 and font height 10, a first row 40 tall is placed at 260, and its gap of
    // 2 lets the next row start at 240.
    float top = size->height;
    for (const LayoutRow& row : LAYOUT) {
        const HFrame child = Child(row.code);
        // A missing child takes up neither its height nor its gap, so the rows below it move up.
        if (!child)
            continue;
        const Vec2 measured = FrameMeasure(child, {size->width, size->height});
        const bool button =
            row.code == ACT_SKILL_OFFER_CHILD_CONCISE || row.code == ACT_SKILL_OFFER_CHILD_FULL;
        // A button keeps its measured width, capped at the dialog's, and is centred: 120 wide in
        // 400 puts it at 140. Texts take the full width so that they wrap as they were measured.
        const float w = button ? std::min(measured.x, size->width) : size->width;
        top -= measured.y;
        FrameSetRect(child, {button ? (size->width - w) / 2 : 0, top}, {w, measured.y});
        top -= row.gapAfter * f;
    }
}

}  // namespace ActDlgSkillTextOfferDetail

using namespace ActDlgSkillTextOfferDetail;

// The class handles each message first and its result is returned unchanged; the steps added for
// the two creation messages affect only the frame.
uint32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame frame = hdr.frameId;
    const uint32_t msgId = hdr.msgId;
    const uint32_t result = UiCtlInstance<CActDlgSkillTextOffer>(hdr, data, out);
    // The class chain changes here: nothing of hdr is read after it.
    if (msgId == FRAME_MSG_CREATE) {
        FrameSetClassFlags(frame, ActDlgConciseSkillTextOfferProc, CLASS_FLAGS, 0);
    } else if (msgId == FRAME_MSG_CREATED) {
        FrameSubclass(frame, UiCtlDlgProc, 0);
    }
    return result;
}
