// The code dialog: a skill or equipment template as a template code. Its source is an agent (the
// controlled character or a hero), whose current build it reads and encodes, or a code and a name
// handed in, which it decodes. Every edit of the code or the name decodes again; the summary
// previews the result; the buttons apply it to the controlled character, open the save dialog
// with it, or put "[name;code]" into the chat line.
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesDialogsInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Keeps one template per dialog in a TplCode and derives the edits, the buttons and the summary
// from it. An agent's build goes from data to text through TplCodeShowCode; a typed or handed-in
// code goes from text to data through TplCodeDecode. Both pass through TplCodeUpdateButtons, and
// TplCodeUpdateSummary follows. Skills are read during creation, but an agent's equipment arrives
// later with UI_MSG_ITEM_EQUIP_SPEC_READY, so the dialog must also work while it has no data. The
// helpers look children up by code, so the children have to exist before any of them runs.
constexpr uint32_t TPL_CODE_NAME_TOKEN = 5;
constexpr float TPL_CODE_EDIT_WIDTH = 300;
constexpr float TPL_CODE_BUTTON_WIDTH = 100;
constexpr float TPL_CODE_GAP = 16;

// Only the member that matches the dialog's type is filled; the other keeps its zeroed default.
struct TplCode : TplAgentDialog {
    AccountTemplateDataEquip equip{};
    AccountTemplateDataSkill skill{};
    // False until an agent's build has been read or a first decode has run. A failed decode sets
    // it as well, so it does not mean that the data is usable; that is what valid says.
    bool hasData = false;
    bool valid = false;
};

HFrame TplCodeChild(const TplCode* d, uint32_t code) {
    return FrameGetChild(d->frameId, code);
}

// Stores valid and recomputes the three buttons that depend on the data. Save needs only valid
// data, while Load also needs a controlled character that may take the template and, for skills,
// no running party search.
void TplCodeUpdateButtons(TplCode* d, bool valid) {
    d->valid = valid;
    bool apply = false;
    const AgentId controlled = CharCliAgentGetControlled();
    if (valid && controlled) {
        if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            apply = TemplatesSkillsCanApply(controlled, d->skill, nullptr) && !PartyCliHasSearch();
        else
            apply = TemplatesEquipmentCanApply(controlled, d->equip, nullptr, nullptr);
    }
    // The count includes the terminator, so an empty name counts 1 at most and keeps the chat
    // button disabled.
    TArray<char16_t> name;
    TplDlgGetEditText(TplCodeChild(d, TEMPLATES_CODE_CHILD_NAME), &name);
    FrameEnable(TplCodeChild(d, TEMPLATES_CODE_CHILD_LOAD), apply);
    FrameEnable(TplCodeChild(d, TEMPLATES_CODE_CHILD_SAVE), valid);
    FrameEnable(TplCodeChild(d, TEMPLATES_CODE_CHILD_CHAT), valid && name.Count() > 1);
    // A failed decode may have written part of its result; clearing both members keeps that out of
    // the summary and out of a later save.
    if (!valid) {
        d->equip = {};
        d->skill = {};
    }
}

void TplCodeUpdateSummary(TplCode* d) {
    const HFrame summary = TplCodeChild(d, TEMPLATES_CODE_CHILD_SUMMARY);
    // With an agent as the source the title comes from the agent's name. Without one, the literal
    // title sent in TplCodeCreate stays, even when the name edit changes later.
    if (d->agent) {
        TArray<char16_t> title;
        TextEncodeToBuffer(
            &title,
            d->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_TITLE_SKILLS : TEMPLATES_TEXT_TITLE_EQUIP,
            TEXT_PARAM_CODED1, d->agentName.Ptr(), TEXT_PARAM_END);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CODED_TITLE, title.Ptr(), nullptr);
    }
    // Template id 0 empties the summary while an agent's equipment is awaited. After a failed
    // decode hasData is true, so the zeroed data is sent instead.
    if (!d->hasData)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TplDlgPtr(0), nullptr);
    else if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &d->skill, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &d->equip, nullptr);
    // TplCodeMeasure depends on the summary's size, which may change with its content.
    FrameRelayout(d->frameId);
}

// Also runs when only the name changed, since the chat button depends on the name.
void TplCodeDecode(TplCode* d) {
    TArray<char16_t> code;
    TplDlgGetEditText(TplCodeChild(d, TEMPLATES_CODE_CHILD_CODE), &code);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    const bool valid = d->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                           ? AccountCliTemplateSkillFromCode(code.Ptr(), &d->skill, &error)
                           : AccountCliTemplateEquipFromCode(code.Ptr(), &d->equip, &error);
    // Has to come before the summary update, because it clears the data when the code is invalid.
    TplCodeUpdateButtons(d, valid);
    d->hasData = true;
    TplCodeUpdateSummary(d);
}

// Expects d->skill or d->equip to be filled already and treats it as valid without decoding the
// text again.
void TplCodeShowCode(TplCode* d) {
    TArray<char16_t> code;
    if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountCliTemplateSkillToCode(d->skill, &code);
    else
        AccountCliTemplateEquipToCode(d->equip, &code);
    CtlEditSetText(TplCodeChild(d, TEMPLATES_CODE_CHILD_CODE), code.Ptr());
    // Only the controlled character's own build gets a suggested name; for a hero the edit is left
    // alone. The text comes back as FRAME_MSG_TEXT_DECODED under TPL_CODE_NAME_TOKEN.
    if (d->agent && d->agent == CharCliAgentGetControlled()) {
        TArray<char16_t> name;
        TextEncodeToBuffer(
            &name,
            d->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_NAME_SKILLS : TEMPLATES_TEXT_NAME_EQUIP,
            TEXT_PARAM_CODED1, d->agentName.Ptr(), TEXT_PARAM_END);
        FrameTextDecode(d->frameId, name.Ptr(), TPL_CODE_NAME_TOKEN);
    }
    TplCodeUpdateButtons(d, true);
}

void TplCodeCreate(const FrameMsgHdr& hdr, const GmChatTemplateShow* param) {
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    TplCode* d = TplObj<TplCode>(hdr);
    TplAgentDialogInit(d, hdr, param->templateType, param->agent, "sourceAgentCodedName");
    const HFrame id = hdr.frameId;
    TplDlgButton(id, TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_TEXT_CLOSE, 0x40300);
    TplDlgButton(id, TEMPLATES_CODE_CHILD_LOAD, TEMPLATES_TEXT_LOAD, 0x40300);
    TplDlgButton(id, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_TEXT_SAVE, 0x40300);
    TplDlgButton(id, TEMPLATES_CODE_CHILD_CHAT, TEMPLATES_TEXT_CHAT, 0x40300);
    FrameCreate(id, 0x300, TEMPLATES_CODE_CHILD_CODE, UiCtlEditProc, nullptr, nullptr);
    const HFrame nameEdit =
        FrameCreate(id, 0x20300, TEMPLATES_CODE_CHILD_NAME, UiCtlEditProc, nullptr, nullptr);
    // The same limit as in TemplatesChatText, so a name typed here is not cut there.
    FrameSendMsg(nameEdit, TEMPLATES_EDIT_MSG_MAX_CHARS, TplDlgPtr(TEMPLATES_LIST_PATH_CHARS), nullptr);
    const HFrame summary =
        FrameCreate(id, 0x300, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    TArray<char16_t> text;
    const HFrame codeLabel =
        FrameCreate(id, 0x20300, TEMPLATES_CODE_CHILD_CODE_LABEL, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(codeLabel, TextEncodeIdToBuffer(&text, TEMPLATES_TEXT_CODE_LABEL));
    const HFrame nameLabel =
        FrameCreate(id, 0x20300, TEMPLATES_CODE_CHILD_NAME_LABEL, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(nameLabel, TextEncodeIdToBuffer(&text, TEMPLATES_TEXT_NAME_LABEL));
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, TplDlgPtr(d->agent), nullptr);
    if (d->agent) {
        // Equipment is only requested here; hasData stays false and the buttons stay disabled
        // until TplDlgTakeSpec accepts the answer. Skills are at hand and are shown at once.
        if (d->type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            TplDlgRequestSpec(d->agent);
        } else {
            TemplatesGetAgentSkillData(d->agent, &d->skill);
            d->hasData = true;
            TplCodeShowCode(d);
        }
        TplCodeUpdateButtons(d, d->hasData);
    } else {
        const char16_t* name = param->name ? param->name : u"";
        // The summary applies a literal title at its next rebuild, so it is sent before
        // TplCodeDecode hands over the data.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_LITERAL_TITLE, const_cast<char16_t*>(name), nullptr);
        CtlEditSetText(nameEdit, name);
        CtlEditSetText(TplCodeChild(d, TEMPLATES_CODE_CHILD_CODE),
                       param->code && param->code->Count() ? param->code->Ptr() : u"");
        TplCodeDecode(d);
    }
    TplCodeUpdateSummary(d);
    FrameRegisterMsg(id, UI_MSG_ITEM_EQUIP_SPEC_READY);
    FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
}

// Edits are dealt with first, and their other notifications are dropped; from the remaining
// children only clicks count.
void TplCodeOnNotify(TplCode* d, const FrameNotifyData* n) {
    if (n->childCode == TEMPLATES_CODE_CHILD_CODE || n->childCode == TEMPLATES_CODE_CHILD_NAME) {
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            TplCodeDecode(d);
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->childCode) {
        case TEMPLATES_CODE_CHILD_CLOSE:
            // The destroy message frees d, so nothing may use d after this call.
            FrameDestroy(d->frameId);
            break;
        case TEMPLATES_CODE_CHILD_LOAD: {
            const AgentId controlled = CharCliAgentGetControlled();
            if (!controlled || !d->valid)
                break;
            if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                // Checked again at the click, because the controlled character or the party search
                // may have changed since the button was enabled.
                if (TemplatesSkillsCanApply(controlled, d->skill, nullptr) && !PartyCliHasSearch())
                    TemplatesSkillsApply(controlled, d->skill);
            } else if (TemplatesEquipmentCanApply(controlled, d->equip, nullptr, nullptr)) {
                TemplatesEquipmentApply(controlled, d->equip);
            }
            break;
        }
        case TEMPLATES_CODE_CHILD_SAVE: {
            // Agent 0 tells the receiver to take the data from the record. The record lives on the
            // stack, only as long as the broadcast.
            TemplatesSaveOpen open = {d->type, 0, d->skill, d->equip};
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, &open, nullptr);
            break;
        }
        case TEMPLATES_CODE_CHILD_CHAT: {
            TArray<char16_t> name, text;
            TplDlgGetEditText(TplCodeChild(d, TEMPLATES_CODE_CHILD_NAME), &name);
            TemplatesChatText(name.Ptr(), d->type, d->skill, d->equip, &text);
            FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, text.Ptr(), nullptr);
            break;
        }
        default:
            break;
    }
}

// Stacks the rows from y = margin. As y grows upwards, the buttons form the bottom row and the
// summary takes what is left at the top.
void TplCodeSize(HFrame id, const FrameSizeMsg* size) {
    const float margin = FrameGetFontHeight(id) / 2;
    float y = margin;
    float x = margin;
    for (uint32_t code : {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LOAD,
                          TEMPLATES_CODE_CHILD_CHAT}) {
        FrameSetRect(FrameGetChild(id, code), {x, y}, {TPL_CODE_BUTTON_WIDTH, 28});
        x += TPL_CODE_BUTTON_WIDTH + 8;
    }
    y += 28 + TPL_CODE_GAP;
    // The labels get what the fixed edit width leaves: 124 units when the content is 424 wide, the
    // least TplCodeMeasure asks for.
    const float labelWidth = size->width - 2 * margin - TPL_CODE_EDIT_WIDTH;
    FrameSetRect(FrameGetChild(id, TEMPLATES_CODE_CHILD_CODE_LABEL), {margin, y}, {labelWidth, 26});
    FrameSetRect(FrameGetChild(id, TEMPLATES_CODE_CHILD_CODE), {margin + labelWidth, y},
                 {TPL_CODE_EDIT_WIDTH, 26});
    y += 26 + TPL_CODE_GAP;
    FrameSetRect(FrameGetChild(id, TEMPLATES_CODE_CHILD_NAME_LABEL), {margin, y}, {labelWidth, 26});
    FrameSetRect(FrameGetChild(id, TEMPLATES_CODE_CHILD_NAME), {margin + labelWidth, y},
                 {TPL_CODE_EDIT_WIDTH, 26});
    y += 26 + TPL_CODE_GAP;
    FrameSetRect(FrameGetChild(id, TEMPLATES_CODE_CHILD_SUMMARY), {margin, y},
                 {size->width - 2 * margin, size->height - y - margin});
}

// Must agree with TplCodeSize: its rows and gaps take 28 + 16 + 26 + 16 + 26 + 16 = 128 units
// below the summary, the same sum as in the result here.
void TplCodeMeasure(HFrame id, FrameMeasureMsg* m) {
    const float margin = FrameGetFontHeight(id) / 2;
    // Four buttons and three gaps of 8 make 424, more than the 400 of an edit with 100 for its
    // label, so the summary is measured at 424 and can only widen the dialog.
    const float buttons = 4 * TPL_CODE_BUTTON_WIDTH + 3 * 8;
    const float rows = TPL_CODE_EDIT_WIDTH + 100;
    float width = buttons > rows ? buttons : rows;
    const Vec2 summary = FrameMeasure(FrameGetChild(id, TEMPLATES_CODE_CHILD_SUMMARY), {width, m->height});
    width = width > summary.x ? width : summary.x;
    *m->result = {width + 2 * margin, summary.y + 3 * TPL_CODE_GAP + 28 + 2 * 26 + 2 * margin};
}

}  // namespace

// Replaces whatever text held. A name "abc" with a code "XYZ" gives "[abc;XYZ]", nine characters
// and a terminator, so Count() is 10.
void TemplatesChatText(const char16_t* name, uint32_t type, const AccountTemplateDataSkill& skill,
                       const AccountTemplateDataEquip& equip, TArray<char16_t>* text) {
    TArray<char16_t> code;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // The ids are converted in a copy, so the caller's skills keep their own ids.
        AccountTemplateDataSkill stored = skill;
        for (uint32_t& id : stored.skill)
            id = TemplatesSkillStoredId(id);
        AccountCliTemplateSkillToCode(stored, &code);
    } else {
        AccountCliTemplateEquipToCode(equip, &code);
    }
    // Holds up to 260 characters and the terminator; a longer name is cut and a null one becomes
    // empty. The copy is made before text is cleared, so name may point into text.
    char16_t cut[TEMPLATES_LIST_PATH_CHARS + 1];
    StrCopy(cut, name ? name : u"", TEMPLATES_LIST_PATH_CHARS + 1);
    text->Clear();
    text->Add(u'[');
    text->Append(cut, StrLen(cut));
    text->Add(u';');
    text->Append(code.Ptr(), StrLen(code.Ptr()));
    text->Add(u']');
    text->Add(0);
}

// Creation and destruction also go on to FrameDefProc; the other messages handled here end with 0.
uint32_t TemplatesCodeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // For this message data points to the create parameter's pointer, hence the extra
            // dereference. Without data the parameter is null, and TplCodeCreate asserts.
            TplCodeCreate(hdr, static_cast<const GmChatTemplateShow*>(data ? *static_cast<void* const*>(data)
                                                                           : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplCode>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            TplCodeOnNotify(TplObj<TplCode>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            TplCodeSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            TplCodeMeasure(hdr.frameId, static_cast<FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameTextDecoded*>(data);
            if (decoded && decoded->key == TPL_CODE_NAME_TOKEN)
                CtlEditSetText(TplCodeChild(TplObj<TplCode>(hdr), TEMPLATES_CODE_CHILD_NAME), decoded->text);
            return 0;
        }
        case UI_MSG_ITEM_EQUIP_SPEC_READY: {
            TplCode* d = TplObj<TplCode>(hdr);
            // The message is registered for, not addressed to this dialog, so the code and the
            // summary change only when TplDlgTakeSpec accepts the data.
            if (TplDlgTakeSpec(*d, data, &d->hasData, &d->equip)) {
                TplCodeShowCode(d);
                TplCodeUpdateSummary(d);
            }
            return 0;
        }
        case UI_MSG_PARTY_LOCK_CHANGED: {
            TplCode* d = TplObj<TplCode>(hdr);
            // Whether the template can be applied may change with the party lock; the validity is
            // passed back unchanged. Without data there is nothing to enable yet.
            if (d->hasData)
                TplCodeUpdateButtons(d, d->valid);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
