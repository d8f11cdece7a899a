// The name entry: mode list, edit field, result line and one line per name rule, re-checked after
// every change of the text or the mode.
#include "Game/Ui/UiNameCreator.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiTexts.h"
#include "Net/Const/GmText.h"

namespace UiNameCreatorDetail {

// Stands for no mode yet: a rule line holds it from creation until message 86 brings the real one,
// and UiNameRuleText tests for it before it looks up any limit or table.
constexpr uint32_t MODE_NONE = 5;
// Longest text Validate reads, in characters. Its buffers are one larger, for the terminator.
constexpr uint32_t NAME_CHARS = 32;
constexpr uint32_t TEXT_MODE_LABEL = 1165;
// Label of mode 0; the others follow in mode order, so mode 2 is labelled by text 1168.
constexpr uint32_t TEXT_MODE_FIRST = 1166;
constexpr uint32_t TEXT_MODE_UNKNOWN = 100298;
constexpr uint32_t TEXT_DESCRIPTION_FIRST = 1174;  // modes 1 to 4: 1175 to 1178
constexpr uint32_t TEXT_LENGTH_FAULT = 1173;
constexpr uint32_t TEXT_REMAINING = 1171;
constexpr uint32_t TEXT_ACCEPTED = 1172;
// Said in the result line when the field did not take what was typed.
constexpr uint32_t TEXT_REFUSED_CHARACTER = UI_TEXT_NAME_REFUSED_CHARACTER;
constexpr uint32_t TEXT_REFUSED_SPACE = UI_TEXT_NAME_REFUSED_SPACE;
// A person typing on past a refused character would lose the line that names it at the next key:
// it stands for a while before the line goes back to the count.
constexpr uint32_t REFUSAL_TIMER = UI_NAME_CREATOR_REFUSAL_TIMER;
constexpr float REFUSAL_SECONDS = UI_NAME_CREATOR_REFUSAL_SECONDS;
constexpr uint32_t EDIT_STYLE_NAME = 0x92E300;
constexpr uint32_t EDIT_STYLE_TAG = 0x922300;
constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t RULE_TEXT_STYLE = 0x20300;
constexpr uint32_t PLACE = FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_V;
constexpr float EDIT_WIDTH = 250;
constexpr float ICON_SIZE = 32;
constexpr uint32_t REL_FIRST_CHILD = 1;
constexpr uint32_t CTL_IMAGE_LIST_MSG_SET = 89;
constexpr uint32_t REL_NEXT_CHILD = 5;

// Ties a group of rule flags to the index of the check that reports on them.
struct RuleRow {
    uint32_t bits;
    uint32_t check;
};
// The order of the rows is the order in which flags are taken out, and so the order of the lines
// on screen; it is not the order of the check numbers. The last row joins two flags under one
// check: either of them selects it, and both are consumed together.
constexpr RuleRow RULE_ROWS[] = {{0x01, 0}, {0x02, 1}, {0x04, 3}, {0x08, 4}, {0x40, 5}, {0x30, 2}};

// Shared by all rule lines. It is created when the line class is registered and closed when it is
// unregistered, so no single line owns it.
HFrameImageList s_imageList;

// ---- Rule lines ----

struct RuleLineParam {
    // Index of the rule check. Both fields are copied in OnCreate, because RebuildRules passes a
    // param that lives on its stack.
    uint32_t check;
    uint32_t creatorType;
};

// One rule with an icon (child 0) to the left of its text (child 1). The check and creator type
// are fixed at creation; mode and passed state arrive later by message, and a change of either
// renews the text.
class CUiNameRuleLine : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const RuleLineParam*>(createParam);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_creatorType = param->creatorType;
        m_check = param->check;
        if (m_creatorType >= NAME_CREATOR_TYPES)
            AssertFailed("m_creatorType < NAME_CREATOR_TYPES", __FILE__, __LINE__);
        if (m_check >= UI_NAME_RULE_CHECKS)
            AssertFailed("m_rulesCheck < RULE_CHECKS", __FILE__, __LINE__);
        // The child codes 0 and 1 are what ShowImage, Renew and Place look the children up by.
        FrameCreate(m_frameId, CHILD_STYLE, 0, CtlImageListProc, nullptr, nullptr);
        FrameCreate(m_frameId, RULE_TEXT_STYLE, 1, CtlTextProc, nullptr, nullptr);
        ShowImage();
        // The mode is still MODE_NONE here, so this sets text 3 until SetMode supplies the real
        // mode.
        Renew();
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Place(size->width, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        Vec2 used = {0, 0};
        Place(measure->width, &used);
        if (measure->result)
            *measure->result = used;
    }
    // The bound is inclusive here, while CUiNameCreator::Mode only returns values below
    // NAME_MODES. An unchanged mode does no work.
    void SetMode(uint32_t mode) {
        if (mode > NAME_MODES)
            AssertFailed("nameMode <= NAME_MODES", __FILE__, __LINE__);
        if (mode != m_mode) {
            m_mode = mode;
            Renew();
        }
    }
    // Icon and text both depend on the result, so both are renewed, but only on a change. Validate
    // sends this after every edit, mostly with the same value.
    void SetPassed(uint32_t passed) {
        if (passed != m_passed) {
            m_passed = passed;
            ShowImage();
            Renew();
        }
    }
    uint32_t Passed() const { return m_passed; }

private:
    void ShowImage() {
        // Image 1 is shown for a rule that is met, image 3 for one that is not.
        CtlImageListImage image = {s_imageList, m_passed ? 1u : 3u};
        const HFrame icon = FrameGetChild(m_frameId, 0);
        if (icon && s_imageList)
            FrameSendMsg(icon, CTL_IMAGE_LIST_MSG_SET, &image, nullptr);
    }
    void Renew() {
        // Stays negative when the text takes no number. Only the two length checks fill it in, and
        // then the number must be encoded with the text.
        int32_t parameter = -1;
        const uint32_t text = UiNameRuleText(m_check, m_mode, m_creatorType, m_passed != 0, &parameter);
        TArray<char16_t> coded;
        if (parameter >= 0)
            TextEncodeToBuffer(&coded, text, TEXT_PARAM_NUM1, uint32_t(parameter), TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, text);
        CtlTextSetCodedText(FrameGetChild(m_frameId, 1), coded.Ptr());
    }
    // Measures when used is given and returns before moving anything; otherwise it places both
    // children. The line is as tall as the taller of icon and text, and the other is centred. With
    // width 200 the text gets 168; if it comes out 40 high, the line is 40 and the icon sits at y
    // 4.
    void Place(float width, Vec2* used) {
        const HFrame icon = FrameGetChild(m_frameId, 0), text = FrameGetChild(m_frameId, 1);
        // A line narrower than the icon offers the text a width of 0 instead of a negative one.
        // The 1000 is the height offered, leaving room for text to wrap.
        const Vec2 textSize = FrameMeasure(text, {width > ICON_SIZE ? width - ICON_SIZE : 0, 1000});
        const float height = textSize.y > ICON_SIZE ? textSize.y : ICON_SIZE;
        if (used) {
            *used = {ICON_SIZE + textSize.x, height};
            return;
        }
        FrameSetRect(icon, {0, (height - ICON_SIZE) / 2}, {ICON_SIZE, ICON_SIZE});
        FrameSetRect(text, {ICON_SIZE, (height - textSize.y) / 2}, textSize);
    }

    uint32_t m_creatorType = 0;
    // One past the last check, so it is out of range until OnCreate stores the real one.
    uint32_t m_check = UI_NAME_RULE_CHECKS;
    uint32_t m_passed = 0;
    uint32_t m_mode = MODE_NONE;
};

// Handles class setup and the two messages from the creator control; the rest goes to the instance
// handler. Messages 86 (mode) and 87 (passed) carry their number in the data pointer itself, so it
// must not be dereferenced.
uint32_t UiNameRuleLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_imageList)
                AssertFailed("!sm_imageList", __FILE__, __LINE__);
            s_imageList =
                FrameImageListCreateFromArt(0, 7, 26, {32, 32}, {64, 64}, UiCtlArt::CPath(157942), 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_imageList)
                AssertFailed("sm_imageList", __FILE__, __LINE__);
            FrameImageListClose(s_imageList);
            s_imageList = nullptr;
            return 0;
        case 86:
            UiCtlInstanceGet<CUiNameRuleLine>(hdr)->SetMode(uint32_t(uintptr_t(data)));
            return 0;
        case 87:
            UiCtlInstanceGet<CUiNameRuleLine>(hdr)->SetPassed(uint32_t(uintptr_t(data)));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CUiNameRuleLine>(hdr, data, out);
}

// ---- The control ----

class CUiNameCreator : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnEnable(void* data) override;
    void OnNotify(void* data) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;
    void OnTimer(void* data) override;

    void GetText(char16_t* buffer, uint32_t chars) const;
    uint32_t Length() const { return CtlEditGetTextLength(Child(UI_NAME_CREATOR_CHILD_EDIT)); }
    uint32_t Valid() const { return m_valid; }
    // Turning focus off only acts when the edit field has it, so a blur request does not take the
    // focus away from some other control.
    void Focus(bool on) {
        const HFrame edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
        if (on)
            FrameSetFocus(edit);
        else if (FrameHasFocus(edit))
            FrameSetFocus(0);
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Mode() const;
    // Guild tags have their own rule set; both kinds of name share the other. RebuildRules and
    // Validate must both use this, so that they agree on which lines exist.
    uint32_t Rules(uint32_t mode) const {
        return m_creatorType == NAME_CREATOR_GUILD_TAG ? GmTagGetRules(mode) : GmNameGetRules(mode);
    }
    void RebuildRules();
    void UpdateDescription();
    uint32_t Validate();
    void ShowRefusal(const CtlEditRefusal& refusal);
    Vec2 Layout(float width, float height, bool place);

    uint32_t m_creatorType = NAME_CREATOR_TYPES;
    // Result of the last Validate, kept so that a query for it does not check the text again.
    uint32_t m_valid = 0;
    // The result line names a refused character until the refusal timer ends.
    bool m_refusalShown = false;
};

// The param is the creator type itself, cast to a pointer, not the address of one.
void CUiNameCreator::OnCreate(void* createParam) {
    m_creatorType = uint32_t(uintptr_t(createParam));
    if (m_creatorType >= NAME_CREATOR_TYPES)
        AssertFailed("m_creatorType < NAME_CREATOR_TYPES", __FILE__, __LINE__);
    TArray<char16_t> coded;
    const HFrame list =
        FrameCreate(m_frameId, CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODE, UiCtlDropListProc, nullptr, nullptr);
    FrameCreate(m_frameId, m_creatorType == NAME_CREATOR_GUILD_TAG ? EDIT_STYLE_TAG : EDIT_STYLE_NAME,
                UI_NAME_CREATOR_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
    FrameCreate(m_frameId, CHILD_STYLE, UI_NAME_CREATOR_CHILD_DESCRIPTION, CtlTextProc, nullptr, nullptr);
    const HFrame label =
        FrameCreate(m_frameId, CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODE_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_MODE_LABEL)), nullptr);
    FrameCreate(m_frameId, CHILD_STYLE, UI_NAME_CREATOR_CHILD_RESULT, CtlTextMlProc, nullptr, nullptr);
    uint32_t count = 0;
    const uint32_t territory = GcGetTerritory();
    // Guild tags take the territory's default modes, the two name types take its name modes. At
    // least one mode is required, since Mode needs an item to read.
    const uint32_t* modes = m_creatorType == NAME_CREATOR_GUILD_TAG ? GmNameGetDefaultModes(territory, &count)
                                                                    : GmNameGetModes(territory, &count);
    if (!modes || !count)
        AssertFailed("nameModes", __FILE__, __LINE__);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t text = modes[i] < NAME_MODES ? TEXT_MODE_FIRST + modes[i] : TEXT_MODE_UNKNOWN;
        // The mode number is stored as item data, because position and mode can differ: with modes
        // 0 and 2, the second item stands for mode 2.
        CtlDropListAddItem(list, TextEncodeIdToBuffer(&coded, text), modes[i]);
    }
    CtlMsgSend97(list, 0);
    // With a single mode there is nothing to choose. The list is hidden but must stay, because
    // Mode still reads the mode from it.
    if (count == 1) {
        FrameShow(list, false);
        FrameShow(label, false);
    }
    // The order matters: all three calls read the mode from the filled list, and Validate asserts
    // that every rule of the mode already has its line, which RebuildRules creates.
    RebuildRules();
    UpdateDescription();
    Validate();
}

uint32_t CUiNameCreator::Mode() const {
    const HFrame list = Child(UI_NAME_CREATOR_CHILD_MODE);
    const uint32_t mode = CtlDropListGetItemData(list, CtlDropListGetSelection(list));
    if (mode >= NAME_MODES)
        AssertFailed("nameMode < NAME_MODES", __FILE__, __LINE__);
    return mode;
}

// Hides every existing rule line, then shows or creates the ones the current mode needs. Lines are
// never destroyed, so going back to an earlier mode reuses them. Must run after each mode change
// and before Validate.
void CUiNameCreator::RebuildRules() {
    for (uint32_t i = 0; i < UI_NAME_RULE_CHECKS; ++i)
        if (const HFrame line = Child(UI_NAME_CREATOR_CHILD_RULE0 + i))
            FrameShow(line, false);
    const uint32_t mode = Mode();
    uint32_t rules = Rules(mode);
    // Each pass takes one check out of the flags. Rules 0x43 give check 0, then 1, then 5. A pass
    // that consumed nothing would loop forever, hence the assertion.
    while (rules) {
        uint32_t consumed = 0;
        const uint32_t check = UiNameRuleCheck(rules, &consumed);
        if (check >= UI_NAME_RULE_CHECKS || !consumed)
            AssertFailed("consumedNameRuleFlags", __FILE__, __LINE__);
        const uint32_t code = UI_NAME_CREATOR_CHILD_RULE0 + check;
        HFrame line = Child(code);
        if (line) {
            FrameShow(line, true);
            // A reused line keeps its old place among the children, which may not fit the order of
            // the new mode.
            FrameSetZOrder(line, 1, 0);
        } else {
            RuleLineParam param = {check, m_creatorType};
            line = FrameCreate(m_frameId, CHILD_STYLE, code, UiNameRuleLineProc, &param, nullptr);
        }
        // Needed for new lines too, since the creation param does not hold the mode.
        FrameSendMsg(line, 86, reinterpret_cast<void*>(uintptr_t(mode)), nullptr);
        rules &= ~consumed;
    }
    FrameRelayout(m_frameId);
}

void CUiNameCreator::UpdateDescription() {
    const HFrame description = Child(UI_NAME_CREATOR_CHILD_DESCRIPTION);
    const uint32_t mode = Mode();
    // Guild tags and mode 0 have no description. Mode 3, for example, shows text 1177.
    const bool shown = m_creatorType != NAME_CREATOR_GUILD_TAG && mode != 0;
    if (shown) {
        TArray<char16_t> coded;
        CtlTextSetCodedText(description, TextEncodeIdToBuffer(&coded, TEXT_DESCRIPTION_FIRST + mode));
    }
    if (FrameIsShown(description) != shown) {
        FrameShow(description, shown);
        FrameRelayout(m_frameId);
    }
}

// Runs the check for the creator type and spreads its outcome: error marks in the field, the
// result line, the state of each rule line and m_valid.
uint32_t CUiNameCreator::Validate() {
    const uint32_t mode = Mode();
    char16_t text[NAME_CHARS + 1] = {};
    CtlEditGetText(Child(UI_NAME_CREATOR_CHILD_EDIT), text, NAME_CHARS + 1);
    // Receives the checked copy, in which a '#' stands for a character that breaks a rule.
    char16_t checked[NAME_CHARS + 1] = {};
    uint32_t failed = 0, remaining = 0;
    switch (m_creatorType) {
        case NAME_CREATOR_CHAR_NAME:
            GmNameValidate(checked, text, NAME_CHARS + 1, mode, &failed, &remaining);
            break;
        case NAME_CREATOR_GUILD_NAME:
            GmNameValidateKind1(checked, text, NAME_CHARS + 1, mode, &failed, &remaining);
            break;
        default:
            GmTagValidate(checked, text, NAME_CHARS + 1, mode, &failed, &remaining);
            break;
    }
    // Every character that breaks a rule shows as an error in the field, and so does every one
    // past the checked copy's end.
    const HFrame edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
    const uint32_t length = CtlEditGetTextLength(edit);
    const uint32_t checkedLength = StrLen(checked);
    TArray<uint32_t> marks;
    marks.SetCount(length);
    // The length test comes first, so checked is never read past its end even if the field holds
    // more text than the buffer. For five typed characters and a checked copy of "ab#c", the marks
    // are 0, 0, 1, 0, 1.
    for (uint32_t i = 0; i < length; ++i)
        marks[i] = i >= checkedLength || checked[i] == u'#' ? 1 : 0;
    CtlEditSetIndexList(edit, length, marks.Ptr());
    // While a refusal is on display only this line is left alone; marks, rule lines and validity
    // still follow the text.
    if (!m_refusalShown) {
        TArray<char16_t> coded;
        const uint32_t result = UiNameResultText(failed, remaining);
        if (result == TEXT_REMAINING)
            TextEncodeToBuffer(&coded, result, TEXT_PARAM_NUM1, remaining, TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, result);
        CtlTextMlSetCodedText(Child(UI_NAME_CREATOR_CHILD_RESULT), coded.Ptr());
    }
    // Splits the flags just as RebuildRules does, so each check found here has a line, provided
    // the lines were rebuilt for this mode.
    uint32_t rules = Rules(mode);
    while (rules) {
        uint32_t consumed = 0;
        const uint32_t check = UiNameRuleCheck(rules, &consumed);
        const HFrame line = Child(UI_NAME_CREATOR_CHILD_RULE0 + check);
        if (!line)
            AssertFailed("childFrameId", __FILE__, __LINE__);
        // A line passes only if none of its flags failed. For the joined row, a failure of 0x10
        // alone is enough to send 0.
        FrameSendMsg(line, 87, reinterpret_cast<void*>(uintptr_t((failed & consumed) == 0)), nullptr);
        rules &= ~consumed;
    }
    // Any failed flag makes the name invalid, whether or not the mode's rules give it a line.
    m_valid = failed == 0;
    return m_valid;
}

// A non-null data means enabled. The loop covers the codes from 0 to the last rule line and skips
// those without a child, as rule lines exist only once a mode has used them.
void CUiNameCreator::OnEnable(void* data) {
    const bool enabled = data != nullptr;
    for (uint32_t code = 0; code < UI_NAME_CREATOR_CHILD_RULE0 + UI_NAME_RULE_CHECKS; ++code)
        if (const HFrame child = Child(code))
            FrameEnable(child, enabled);
}

// Puts the refused character in the result line and holds it there until the timer ends. Refusals
// for any other reason leave the line as it is.
void CUiNameCreator::ShowRefusal(const CtlEditRefusal& refusal) {
    if (refusal.reason != CTL_EDIT_REFUSED_CHARACTER)
        return;
    TArray<char16_t> coded;
    // A space put into the general text would be invisible to the reader, so it has a text of its
    // own.
    if (refusal.character == u' ') {
        TextEncodeIdToBuffer(&coded, TEXT_REFUSED_SPACE);
    } else {
        const char16_t shown[2] = {refusal.character, 0};
        TextEncodeToBuffer(&coded, TEXT_REFUSED_CHARACTER, TEXT_PARAM_LITERAL1, shown, TEXT_PARAM_END);
    }
    CtlTextMlSetCodedText(Child(UI_NAME_CREATOR_CHILD_RESULT), coded.Ptr());
    m_refusalShown = true;
    // Restarting the timer gives a second refusal the full time, not just what was left of the
    // first.
    FrameKillTimer(m_frameId, REFUSAL_TIMER);
    FrameSetTimer(m_frameId, REFUSAL_TIMER, REFUSAL_SECONDS);
}

void CUiNameCreator::OnTimer(void* data) {
    if (static_cast<const FrameTimerMsg*>(data)->timerId != REFUSAL_TIMER)
        return;
    // Ends the timer after one tick; the next refusal sets it again.
    FrameKillTimer(m_frameId, REFUSAL_TIMER);
    // Must be cleared before Validate, which would otherwise leave the refusal in the result line.
    m_refusalShown = false;
    Validate();
}

// A refusal changes no text, so it returns without a check or a notification. Notification 7
// counts only from the mode list or the edit field; a mode change also rebuilds the lines before
// the common check.
void CUiNameCreator::OnNotify(void* data) {
    const auto& notify = *static_cast<const FrameNotifyData*>(data);
    if (notify.notifyId == CTL_EDIT_NOTIFY_REFUSED && notify.childCode == UI_NAME_CREATOR_CHILD_EDIT &&
        notify.data)
        return ShowRefusal(*static_cast<const CtlEditRefusal*>(notify.data));
    if (notify.notifyId != 7)
        return;
    if (notify.childCode == UI_NAME_CREATOR_CHILD_MODE) {
        RebuildRules();
        UpdateDescription();
    } else if (notify.childCode != UI_NAME_CREATOR_CHILD_EDIT) {
        return;
    }
    Validate();
    // Sent after Validate, so a parent that asks for validity in its handler gets the answer for
    // the new text.
    FrameNotify(m_frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, nullptr, nullptr);
}

void CUiNameCreator::GetText(char16_t* buffer, uint32_t chars) const {
    if (!buffer)
        AssertFailed("dest", __FILE__, __LINE__);
    CtlEditGetText(Child(UI_NAME_CREATOR_CHILD_EDIT), buffer, chars);
}

// Stacks the visible children from top to bottom. With place set it moves them and the returned
// size stays zero; without it, it only adds up the space they need. Both passes share one sequence
// of children and gaps, so a new child must be added here once to be both measured and placed.
Vec2 CUiNameCreator::Layout(float width, float height, bool place) {
    Rect margins = {0, 0, width, height};
    Vec2 used = {0, 0};
    const float h = FrameGetFontHeight(m_frameId);
    // A fixedWidth of 0 leaves the params empty, so no exact width is asked for. Only the edit
    // field passes one.
    auto put = [&](HFrame child, float fixedWidth) {
        FrameMarginsParams params = {};
        if (fixedWidth > 0) {
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT;
            params.width = fixedWidth;
        }
        if (place)
            FramePlaceInMargins(child, PLACE, &margins, &params);
        else
            FramePlaceInMarginsEx(child, PLACE, &margins, &used, &params);
    };
    auto gap = [&](float amount) {
        if (place)
            FrameMarginsInset(amount, FRAME_MARGIN_TOP, &margins);
        else
            FrameMarginsConsume(amount, FRAME_MARGIN_TOP, &margins, &used);
    };
    // The label answers for the list as well, since OnCreate hides the two together.
    if (FrameIsShown(Child(UI_NAME_CREATOR_CHILD_MODE_LABEL))) {
        put(Child(UI_NAME_CREATOR_CHILD_MODE_LABEL), 0);
        put(Child(UI_NAME_CREATOR_CHILD_MODE), 0);
        // Gaps scale with the font: at a font height of 16 this one is 4, the half gaps are 8 and
        // the one above the description is 16.
        gap(h * 0.25f);
    }
    put(Child(UI_NAME_CREATOR_CHILD_EDIT), EDIT_WIDTH);
    gap(h * 0.5f);
    put(Child(UI_NAME_CREATOR_CHILD_RESULT), 0);
    if (FrameIsShown(Child(UI_NAME_CREATOR_CHILD_DESCRIPTION))) {
        gap(h);
        put(Child(UI_NAME_CREATOR_CHILD_DESCRIPTION), 0);
    }
    // Rule lines in child-list order: the ones a mode uses were moved to the end in its order.
    TArray<HFrame> lines;
    for (HFrame child = FrameGetRelative(m_frameId, REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(m_frameId, REL_NEXT_CHILD, child)) {
        const uint32_t code = FrameGetChildCode(child);
        // Leaves out the fixed children, placed above, and the rule lines the current mode does
        // not use.
        if (code >= UI_NAME_CREATOR_CHILD_RULE0 && code < UI_NAME_CREATOR_CHILD_RULE0 + UI_NAME_RULE_CHECKS &&
            FrameIsShown(child))
            lines.Add(child);
    }
    for (HFrame line : lines) {
        gap(h * 0.5f);
        put(line, 0);
    }
    return used;
}

void CUiNameCreator::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    Layout(size->width, size->height, true);
}

void CUiNameCreator::OnMeasure(void* data) {
    const auto* measure = static_cast<const FrameMeasureMsg*>(data);
    const Vec2 used = Layout(measure->width, measure->height, false);
    if (measure->result)
        *measure->result = used;
}

}  // namespace UiNameCreatorDetail

// Returns the check of the first table row that shares a flag with the input, and the whole mask
// of that row as consumed. Flags 0x50 give check 5 with 0x40; the 0x10 left over then gives check
// 2 with 0x30. If no row matches, the result is UI_NAME_RULE_CHECKS with 0 consumed, which callers
// must not use as a check.
uint32_t UiNameRuleCheck(uint32_t flags, uint32_t* consumed) {
    using namespace UiNameCreatorDetail;
    for (const RuleRow& row : RULE_ROWS) {
        if (flags & row.bits) {
            if (consumed)
                *consumed = row.bits;
            return row.check;
        }
    }
    if (consumed)
        *consumed = 0;
    return UI_NAME_RULE_CHECKS;
}

// A length failure wins over the count. Other failed flags do not affect this line; they show on
// the rule lines.
uint32_t UiNameResultText(uint32_t failedFlags, uint32_t remaining) {
    using namespace UiNameCreatorDetail;
    if (failedFlags & 0x01)
        return TEXT_LENGTH_FAULT;
    return remaining ? TEXT_REMAINING : TEXT_ACCEPTED;
}

// Each check has a pair of texts: the id chosen below is for a rule not met, and the next id is
// for the same rule met. Check 4 gives 1191 or 1192. The parameter is -1 unless the text takes a
// number.
uint32_t UiNameRuleText(uint32_t check, uint32_t mode, uint32_t creatorType, bool passed,
                        int32_t* parameter) {
    using namespace UiNameCreatorDetail;
    *parameter = -1;
    // Returns before the limits and tables are used, and without the step to the passed text.
    if (mode == MODE_NONE)
        return 3;
    uint32_t text = 0;
    uint32_t cchMin = 0, cchMax = 0;
    switch (check) {
        case 0:
        case 1:
            // Both length checks read the same limits, and each reports one end. With limits of 3
            // and 19, check 0 gives 19 and check 1 gives 3.
            if (creatorType == NAME_CREATOR_GUILD_TAG)
                GmTagGetLimits(mode, &cchMin, &cchMax);
            else if (creatorType == NAME_CREATOR_GUILD_NAME)
                GmNameGetLimitsKind1(mode, &cchMin, &cchMax);
            else
                GmNameGetLimits(mode, &cchMin, &cchMax);
            *parameter = int32_t(check == 0 ? cchMax : cchMin);
            text = check == 0 ? 1179 : 1181;
            break;
        case 2: {
            constexpr uint32_t BY_MODE[] = {1193, 1195, 1197, 1199};
            // Modes 0 to 3 have their own text; any later mode takes one that depends on whether
            // this is a guild tag.
            if (mode < 4)
                text = BY_MODE[mode];
            else
                text = creatorType == NAME_CREATOR_GUILD_TAG ? 1203 : 1201;
            break;
        }
        case 3: {
            constexpr uint32_t BY_MODE[] = {18430, 1185, 0, 1187, 1189};
            // Mode 2 has no text for this check, and its 0 in the table only keeps the later modes
            // at their index. Mode 3 gives 1187, or 1188 when passed.
            if (mode == 2 || mode >= uint32_t(NAME_MODES))
                AssertFailed("No valid case for switch variable 'm_nameMode'", __FILE__, __LINE__);
            text = BY_MODE[mode];
            break;
        }
        case 4:
            text = 1191;
            break;
        case 5:
            text = 1205;
            break;
        default:
            AssertFailed("No valid case for switch variable 'm_rulesCheck'", __FILE__, __LINE__);
    }
    return passed ? text + 1 : text;
}

// Answers the control's own messages from the instance and returns 0; everything else goes on to
// the instance handler.
uint32_t UiNameCreatorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiNameCreatorDetail;
    switch (hdr.msgId) {
        // Gaining focus hands it on to the edit field, then still reaches the instance handler.
        // Losing it needs no action here.
        case FRAME_MSG_FOCUS:
            if (data)
                UiCtlInstanceGet<CUiNameCreator>(hdr)->Focus(true);
            break;
        case UI_NAME_CREATOR_MSG_GET_TEXT:
            // Here out is the caller's buffer and data holds its size in characters.
            UiCtlInstanceGet<CUiNameCreator>(hdr)->GetText(static_cast<char16_t*>(out),
                                                           uint32_t(uintptr_t(data)));
            return 0;
        case UI_NAME_CREATOR_MSG_LENGTH:
            if (!out)
                AssertFailed("textLen", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiNameCreator>(hdr)->Length();
            return 0;
        case UI_NAME_CREATOR_MSG_VALID:
            if (!out)
                AssertFailed("nameIsValid", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiNameCreator>(hdr)->Valid();
            return 0;
        case UI_NAME_CREATOR_MSG_BLUR:
            UiCtlInstanceGet<CUiNameCreator>(hdr)->Focus(false);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CUiNameCreator>(hdr, data, out);
}
