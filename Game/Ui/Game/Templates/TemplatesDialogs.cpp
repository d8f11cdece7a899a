// The game view's template dialogs that work on one template: the code dialog (a template as a
// code text, from an agent's build or from a code handed in), and the load and save dialogs over
// the stored templates. Every result of the load and save dialogs is a chat-log line.
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesDialogsInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <cstring>

// ---- Shared ----

void* TplDlgPtr(uintptr_t value) {
    // Carries a plain integer through the pointer-sized data argument of FrameSendMsg. The result
    // is an id, a type or a number, so a receiver has to cast it back and not dereference it.
    return reinterpret_cast<void*>(value);
}

void TplDlgSetButtonText(HFrame button, uint32_t textId) {
    TArray<char16_t> text;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&text, textId));
}

// The child code given here is the button's identity from then on: FrameGetChild finds it by that
// code, and its click notifications are told apart by it.
HFrame TplDlgButton(HFrame parent, uint32_t code, uint32_t textId, uint32_t styles) {
    const HFrame button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, nullptr);
    TplDlgSetButtonText(button, textId);
    return button;
}

// Shared start of the agent dialogs. nameCheck is the expression text reported when the agent has
// no name, so that each dialog's assertion can be told from the others.
void TplAgentDialogInit(TplAgentDialog* d, const FrameMsgHdr& hdr, uint32_t type, AgentId agent,
                        const char* nameCheck) {
    d->frameId = hdr.frameId;
    d->type = type;
    d->agent = agent;
    if (!(d->type < ACCOUNT_TEMPLATE_TYPES))
        AssertFailed("m_templateType < ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
    // No agent is a valid state, not a failure. agentName then stays empty, and
    // TplSaveUpdateSummary tests for that before it builds a title from it.
    if (!d->agent)
        return;
    const CodedString name = CharCliAgentGetName(d->agent);
    if (!name)
        AssertFailed(nameCheck, __FILE__, __LINE__);
    TextAppendCodedToBuffer(&d->agentName, name);
}

// Takes an equipment answer at most once, and only if it belongs to the dialog's own agent.
// Returns true only when equip was filled, so that the caller refreshes its controls just then.
bool TplDlgTakeSpec(const TplAgentDialog& d, const void* data, bool* hasData,
                    AccountTemplateDataEquip* equip) {
    // The message data points to an inventory id. Null data becomes 0, which the test below
    // rejects together with an agent whose own lookup gives 0.
    const uint32_t inventory = data ? *static_cast<const uint32_t*>(data) : 0;
    if (*hasData || !d.agent || d.type != ACCOUNT_TEMPLATE_TYPE_EQUIP || !inventory ||
        inventory != GmItemGetAgentGold(d.agent))
        return false;
    TplDlgCopySpec(inventory, equip);
    *hasData = true;
    return true;
}

void TplDlgChat(const TArray<char16_t>& coded) {
    CommCliAddMessage(TEMPLATES_CHAT_COMM_TYPE, coded.Ptr());
}

// The copied text includes its terminator, so an empty field gives Count() == 1 and "abc" gives 4.
// This is why callers test for Count() > 1 and not for a non-zero count.
void TplDlgGetEditText(HFrame edit, TArray<char16_t>* text) {
    char16_t buffer[TEMPLATES_LIST_PATH_CHARS + 1];
    CtlEditGetText(edit, buffer, TEMPLATES_LIST_PATH_CHARS + 1);
    text->Assign(buffer, StrLen(buffer) + 1);
}

TemplatesListSelection TplDlgSelection(HFrame list) {
    // The starting value means template mode with nothing selected; it is what callers get if the
    // list writes no answer.
    TemplatesListSelection selection = {0, 1};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

// Builds the store name from the list's current folder and the typed name. joined must have room
// for TEMPLATES_LIST_PATH_CHARS characters and is left untouched when false is returned. No
// separator is added between the parts, so it has to come from the list's path.
bool TplDlgJoinName(HFrame list, const char16_t* typed, char16_t* joined) {
    char16_t path[TEMPLATES_LIST_PATH_CHARS];
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    // The store's names start below the type folder: the list's root "\" is no part of them.
    const char16_t* folder = path[0] == u'\\' ? path + 1 : path;
    // Equality is refused too, because the terminator needs the last place: with a 10-character
    // folder, the longest name that fits has TEMPLATES_LIST_PATH_CHARS - 11 characters.
    if (StrLen(folder) + StrLen(typed) >= TEMPLATES_LIST_PATH_CHARS)
        return false;
    StrCopy(joined, folder, TEMPLATES_LIST_PATH_CHARS);
    StrCat(joined, typed, TEMPLATES_LIST_PATH_CHARS);
    return true;
}

// Turns the raw equipment table into template form. A row holds the slot in column 0, the item
// index in 1, the upgrade count in 2, the upgrades from 3 on and the color in 6. That leaves room
// for three upgrades, so a larger ACCOUNT_EQUIP_UPGRADES would read the color as an upgrade.
void TplDlgCopySpec(uint32_t inventory, AccountTemplateDataEquip* data) {
    uint32_t count = 0;
    uint32_t entries[7][7] = {};
    if (!ItemCliGetEquipSpec(inventory, &count, entries))
        AssertFailed("equipValid", __FILE__, __LINE__);
    *data = {};
    // The costume slots are no part of a template.
    for (uint32_t i = 0; i < count && i < 7; ++i) {
        // Skipped rows leave no hole, because itemCount grows only for rows that are kept: slots
        // 0, 7, 2 become item[0] with slot 0 and item[1] with slot 2.
        if (entries[i][0] == 7 || entries[i][0] == 8)
            continue;
        AccountTemplateItem& item = data->item[data->itemCount++];
        item.slot = entries[i][0];
        item.pvpItemIndex = entries[i][1];
        // The count is capped at the size of the upgrade array, so a reader that loops up to
        // upgradeCount stays inside it. The loop below copies every upgrade column whatever the
        // count says.
        item.upgradeCount = entries[i][2] <= ACCOUNT_EQUIP_UPGRADES ? entries[i][2] : ACCOUNT_EQUIP_UPGRADES;
        for (uint32_t u = 0; u < ACCOUNT_EQUIP_UPGRADES; ++u)
            item.upgrade[u] = entries[i][3 + u];
        item.color = entries[i][6];
    }
}

// Only starts the request. The equipment itself is picked up by TplDlgTakeSpec when
// UI_MSG_ITEM_EQUIP_SPEC_READY arrives; false means that nothing was requested, so no answer
// should be waited for.
bool TplDlgRequestSpec(AgentId agent) {
    const uint32_t inventory = GmItemGetAgentGold(agent);
    if (!inventory || !ItemCliHasInventoryId(inventory)) {
        LogMsg(LOG_ERROR, "Equipment template: agent %u has no inventory; no equipment to show", agent);
        return false;
    }
    ItemCliRequestEquipSpec(inventory);
    return true;
}

namespace {

// ---- Load dialog ----

struct TplLoad : TplAgentDialog {};

HFrame TplLoadList(const TplLoad* d) {
    return FrameGetChild(d->frameId, TEMPLATES_LOAD_CHILD_LIST);
}

// Whether the template can be applied to the agent; the refusal's text when it names a reason.
bool TplLoadCanApply(const TplLoad* d, uint32_t templateId, TArray<char16_t>* reason) {
    // Cleared before any return, so a caller that finds text in reason knows it belongs to this
    // check and not to an earlier selection.
    reason->Clear();
    // Without an agent the refusal carries no text, so the Load button is disabled without a
    // tooltip.
    if (!d->agent)
        return false;
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK, flags = 0;
    if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        if (!AccountCliTemplateGetSkill(templateId, &data, &error))
            return false;
        // A skill template is also refused while the party has a search running. The text below is
        // built from the flags of TemplatesSkillsCanApply alone, so the search adds no reason of
        // its own.
        if (TemplatesSkillsCanApply(d->agent, data, &flags) && !PartyCliHasSearch())
            return true;
        if (flags & TEMPLATES_APPLY_EXPLAINED)
            TemplatesGetApplyErrorText(d->agent, flags, data.profPrimary, data.profSecondary, reason);
        return false;
    }
    AccountTemplateDataEquip data;
    // Starts as "any" so that it has a defined value even if the check below does not name a
    // profession.
    uint32_t profession = TEMPLATES_PROFESSION_ANY;
    if (!AccountCliTemplateGetEquip(templateId, &data, &error))
        return false;
    if (TemplatesEquipmentCanApply(d->agent, data, &flags, &profession))
        return true;
    // The remainder keeps the value below CHAR_PROFESSIONS even if profession is still
    // TEMPLATES_PROFESSION_ANY. Equipment has no second profession to report, hence the 0.
    if (flags & TEMPLATES_APPLY_EXPLAINED)
        TemplatesGetApplyErrorText(d->agent, flags, profession % CHAR_PROFESSIONS, 0, reason);
    return false;
}

// Brings Load and Open in line with the list's selection. Exactly one of them is shown: Load for a
// template, Open for a folder. Call it after anything that changes the selection, the agent or
// what the agent may apply.
void TplLoadUpdate(TplLoad* d) {
    const TemplatesListSelection s = TplDlgSelection(TplLoadList(d));
    const HFrame load = FrameGetChild(d->frameId, TEMPLATES_LOAD_CHILD_LOAD);
    const HFrame open = FrameGetChild(d->frameId, TEMPLATES_LOAD_CHILD_OPEN);
    if (s.isTemplate) {
        FrameShow(load, true);
        FrameShow(open, false);
        TArray<char16_t> reason;
        // Id 0 means no template is selected. The check is then not run and reason stays empty,
        // which also removes a tooltip left from the previous selection.
        const bool can = s.id && TplLoadCanApply(d, s.id, &reason);
        FrameEnable(load, can);
        // A refusal whose reason no text explains (not here, or equipment the character may not
        // take) shows no tooltip rather than an empty one.
        if (reason.Count())
            FrameSetTooltip(load, 0, UiTipTextProc, reason.Ptr(), reason.Count() * sizeof(char16_t));
        else
            FrameClearTooltip(load);
    } else {
        FrameShow(load, false);
        // Load is disabled as well as hidden, so no enabled state from an earlier template is left
        // on it while a folder is selected.
        FrameEnable(load, false);
        FrameShow(open, true);
        // A folder selection with id 0 stands for the parent folder, so the button reads as going
        // up instead of opening.
        TplDlgSetButtonText(open, s.id ? TEMPLATES_TEXT_OPEN : TEMPLATES_TEXT_UP);
    }
}

// Reads the template and checks it again instead of relying on the button state, since the button
// only shows what was true at the last TplLoadUpdate. Every outcome ends in one chat line and a
// closed dialog.
void TplLoadDo(TplLoad* d) {
    const TemplatesListSelection s = TplDlgSelection(TplLoadList(d));
    // Both ways in, the Load click and the double click, depend on an enabled Load button, and
    // TplLoadUpdate enables it only for a template with a non-zero id.
    if (!s.isTemplate || !s.id)
        AssertFailed("templateId", __FILE__, __LINE__);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    bool read = false, applied = false;
    if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        read = AccountCliTemplateGetSkill(s.id, &data, &error);
        // The read has to come first, because data is only meaningful once it succeeded. The flags
        // are not requested here: the chat line does not give the reason for a refusal.
        if (read && d->agent && TemplatesSkillsCanApply(d->agent, data, nullptr) && !PartyCliHasSearch()) {
            TemplatesSkillsApply(d->agent, data);
            applied = true;
        }
    } else {
        AccountTemplateDataEquip data;
        read = AccountCliTemplateGetEquip(s.id, &data, &error);
        if (read && d->agent && TemplatesEquipmentCanApply(d->agent, data, nullptr, nullptr)) {
            TemplatesEquipmentApply(d->agent, data);
            applied = true;
        }
    }
    // The error code counts only if the read failed. A template that was read but refused for the
    // agent falls through to the general failure text, as does a read error of another kind.
    const uint32_t textId = applied                                         ? TEMPLATES_TEXT_LOADED
                            : !read && error == ACCOUNT_TEMPLATE_ERROR_DATA ? TEMPLATES_TEXT_LOAD_BAD_DATA
                            : !read && error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_LOAD_FILE
                                                                            : TEMPLATES_TEXT_LOAD_FAILED;
    TArray<char16_t> typeName, line;
    TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, d->type, &typeName);
    TextEncodeToBuffer(&line, textId, TEXT_PARAM_CODED1, d->agentName.Ptr(), TEXT_PARAM_CODED2,
                       typeName.Ptr(), TEXT_PARAM_LITERAL3, AccountCliTemplateGetName(s.id), TEXT_PARAM_END);
    TplDlgChat(line);
    // Destroying the frame leads to FRAME_MSG_DESTROY, where the dialog object is freed, so this
    // must stay the last use of d.
    FrameDestroy(d->frameId);
}

void TplLoadCreate(const FrameMsgHdr& hdr, const TemplatesLoadOpen* param) {
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    TplLoad* d = TplObj<TplLoad>(hdr);
    TplAgentDialogInit(d, hdr, param->type, param->agent, "targetAgentCodedName");
    // A key pressed before the character has arrived opens the dialog without an agent: it lists
    // the templates and loads nothing.
    if (!d->agent)
        LogMsg(LOG_ERROR, "Template load dialog opened without a character; nothing can be loaded");
    const HFrame id = hdr.frameId;
    TplDlgButton(id, TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_TEXT_CLOSE, 0x40100);
    TplDlgButton(id, TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_TEXT_LOAD, 0x40100);
    TplDlgButton(id, TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_TEXT_OPEN, 0x40100);
    TplDlgButton(id, TEMPLATES_LOAD_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH, 0x40100);
    const HFrame list = FrameCreate(id, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
    const HFrame summary =
        FrameCreate(id, 0x1100, TEMPLATES_LOAD_CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    // The agent and the type are sent as messages, because both children are created without
    // parameters.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, TplDlgPtr(d->agent), nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_AGENT, TplDlgPtr(d->agent), nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, TplDlgPtr(d->type), nullptr);
    // Has to follow the creation of the list and the buttons, which it looks up by child code, and
    // the type message that tells the list what to show.
    TplLoadUpdate(d);
    // Both events can change whether the selected template may be applied while the dialog is
    // open. TemplatesLoadProc answers each of them with a new TplLoadUpdate.
    FrameRegisterMsg(id, UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
}

void TplLoadOnNotify(TplLoad* d, const FrameNotifyData* n) {
    const HFrame list = TplLoadList(d);
    const HFrame summary = FrameGetChild(d->frameId, TEMPLATES_LOAD_CHILD_SUMMARY);
    if (n->childCode == TEMPLATES_LOAD_CHILD_LIST) {
        // A press that carries no data has hit no entry, so the summary is emptied along with the
        // button update.
        if (n->notifyId == TEMPLATES_LIST_NOTIFY_PRESSED && !n->data) {
            TplLoadUpdate(d);
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TplDlgPtr(0), nullptr);
        } else if (n->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE) {
            const HFrame load = FrameGetChild(d->frameId, TEMPLATES_LOAD_CHILD_LOAD);
            // A double click works as a shortcut for the Load button and obeys its state, so it
            // cannot load what the button would refuse, and it does nothing on a folder.
            if (FrameIsEnabled(load) && FrameIsShown(load))
                TplLoadDo(d);
        } else if (n->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
            TplLoadUpdate(d);
            const auto* s = static_cast<const TemplatesListSelection*>(n->data);
            // Selecting a folder sends nothing to the summary, which therefore keeps the template
            // it showed before.
            if (s->isTemplate && s->id)
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TplDlgPtr(s->id), nullptr);
        }
        return;
    }
    // Notifications of the list have returned above; from here on only button clicks matter.
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->childCode) {
        case TEMPLATES_LOAD_CHILD_CLOSE:
            FrameDestroy(d->frameId);
            break;
        case TEMPLATES_LOAD_CHILD_LOAD:
            TplLoadDo(d);
            break;
        case TEMPLATES_LOAD_CHILD_OPEN:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            if (FrameIsValid(d->frameId))
                TplLoadUpdate(d);
            break;
        case TEMPLATES_LOAD_CHILD_REFRESH:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// The notice frame is created on the first call and found again by its code later, when only the
// text is replaced. Its position is set in the FRAME_MSG_SIZE branch of the dialog procedures.
void TplDlgNotice(HFrame id, uint32_t code, uint32_t textId, const TArray<char16_t>& agentName) {
    HFrame notice = FrameGetChild(id, code);
    if (!notice) {
        notice = FrameCreate(id, 0x24080, code, CtlTextProc, nullptr, nullptr);
        FrameSubclass(notice, UiCtlTipProc, 0);
        FrameSetMouseFlags(notice, 0, ~0u);
        FrameSetSiblingLayer(notice, 1);
        FrameSendMsg(notice, 94, TplDlgPtr(0xFFFC423B), nullptr);
    }
    TArray<char16_t> text;
    TextEncodeToBuffer(&text, textId, TEXT_PARAM_CODED1, agentName.Ptr(), TEXT_PARAM_END);
    CtlTextSetCodedText(notice, text.Ptr());
}

// Lays out a button column along the x1 side, the summary at the y0 edge and the list in what
// remains. Both dialogs use it, so a change here moves the load and the save dialog alike.
void TplDlgLayoutSide(HFrame id, const FrameSizeMsg* size, std::initializer_list<uint32_t> buttons,
                      uint32_t list, uint32_t summary) {
    Rect margins = {0, 0, size->width, size->height};
    const float gap = FrameGetFontHeight(id) / 2;
    FrameMarginsInset(gap, 0x1F, &margins);
    // The buttons are stacked from the y1 edge in the order of the list passed in. With y1 at 300
    // the first starts at 270 and the second at 240; each is 28 high, which leaves 2 between them.
    float top = margins.y1;
    for (uint32_t code : buttons) {
        const HFrame button = FrameGetChild(id, code);
        // Hidden buttons take up no row. Since only one of the action button and Open is shown at
        // a time, whichever is visible gets the second row and Refresh follows directly after it.
        if (!button || !FrameIsShown(button))
            continue;
        top -= 30;
        FrameSetRect(button, {margins.x1 - 100, top}, {100, 28});
    }
    // Takes the button column and one gap off the width before the summary is measured, because
    // its height is asked for at the width it will really get.
    margins.x1 -= 100 + gap;
    const HFrame sum = FrameGetChild(id, summary);
    const float sumHeight = sum ? FrameMeasure(sum, {margins.x1 - margins.x0, margins.y1 - margins.y0}).y : 0;
    if (sum)
        FrameSetRect(sum, {margins.x0, margins.y0}, {margins.x1 - margins.x0, sumHeight});
    // The list begins one gap past the summary: with y0 at 10, a summary of 80 and a gap of 6 it
    // starts at 96. A missing summary counts as height 0.
    margins.y0 += sumHeight + gap;
    FrameSetRect(FrameGetChild(id, list), {margins.x0, margins.y0},
                 {margins.x1 - margins.x0, margins.y1 - margins.y0});
}

}  // namespace

// Frame procedure of the load dialog. Creation and destruction also go on to FrameDefProc after
// their own work; the other handled messages end here with 0.
uint32_t TemplatesLoadProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The data of the create message points to a pointer to the open parameters, hence the
            // extra dereference. A null data pointer is passed on as null and caught by the
            // assertion in TplLoadCreate.
            TplLoadCreate(hdr, static_cast<const TemplatesLoadOpen*>(data ? *static_cast<void* const*>(data)
                                                                          : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplLoad>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            TplLoadOnNotify(TplObj<TplLoad>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            TplDlgLayoutSide(hdr.frameId, size,
                             {TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_LOAD,
                              TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_REFRESH},
                             TEMPLATES_LOAD_CHILD_LIST, TEMPLATES_LOAD_CHILD_SUMMARY);
            if (const HFrame notice = FrameGetChild(hdr.frameId, TEMPLATES_LOAD_CHILD_NOTICE))
                FrameSetRect(notice, {0, size->height / 2 - 20}, {size->width, 40});
            return 0;
        }
        case UI_MSG_HERO_DEACTIVATED: {
            TplLoad* d = TplObj<TplLoad>(hdr);
            const auto* hero = static_cast<const CharActiveHero*>(data);
            // The message may concern another hero than the one this dialog works on; only the
            // dialog's own agent is acted on.
            if (!hero || !d->agent || hero->agent != d->agent)
                return 0;
            // Cleared before the update below, so that TplLoadCanApply refuses every template from
            // now on. agentName is kept, because the notice still has to name the hero.
            d->agent = 0;
            TplDlgNotice(hdr.frameId, TEMPLATES_LOAD_CHILD_NOTICE, TEMPLATES_TEXT_HERO_LEFT, d->agentName);
            FrameSendMsg(TplLoadList(d), TEMPLATES_LIST_MSG_AGENT, TplDlgPtr(0), nullptr);
            FrameSendMsg(FrameGetChild(hdr.frameId, TEMPLATES_LOAD_CHILD_SUMMARY),
                         TEMPLATES_SUMMARY_MSG_AGENT, TplDlgPtr(0), nullptr);
            TplLoadUpdate(d);
            return 0;
        }
        case UI_MSG_PARTY_LOCK_CHANGED:
            TplLoadUpdate(TplObj<TplLoad>(hdr));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// ---- Save dialog ----

struct TplSave : TplAgentDialog {
    // False only while the agent's equipment has not arrived. Skills and data handed in by the
    // opener are there at once. As long as it is false, Save stays disabled.
    bool hasData = false;
    // Only the member that matches the dialog's type is filled; the other keeps its empty value
    // and is not read.
    AccountTemplateDataEquip equip{};
    AccountTemplateDataSkill skill{};
};

HFrame TplSaveList(const TplSave* d) {
    return FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_LIST);
}

void TplSaveTyped(const TplSave* d, TArray<char16_t>* typed) {
    TplDlgGetEditText(FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_NAME), typed);
}

// Shows Save for a name and Open for a folder, much as the load dialog does, but with a state
// before that: nothing to save yet.
void TplSaveUpdateButtons(TplSave* d) {
    const HFrame save = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_SAVE);
    const HFrame open = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_OPEN);
    // Until the data is there Save is shown disabled, whatever the list has selected, so Open is
    // not offered either.
    if (!d->hasData) {
        FrameShow(save, true);
        FrameShow(open, false);
        FrameEnable(save, false);
        return;
    }
    const TemplatesListSelection s = TplDlgSelection(TplSaveList(d));
    if (s.isTemplate) {
        TArray<char16_t> typed;
        TplSaveTyped(d, &typed);
        FrameShow(save, true);
        FrameShow(open, false);
        // The selected id is not tested, because saving under a name that no template has yet is
        // the normal case. Only an empty field, with a count of 1 for the terminator, keeps Save
        // disabled.
        FrameEnable(save, typed.Count() > 1);
    } else {
        FrameShow(save, false);
        FrameEnable(save, false);
        FrameShow(open, true);
        TplDlgSetButtonText(open, s.id ? TEMPLATES_TEXT_OPEN : TEMPLATES_TEXT_UP);
    }
}

// Shows the build under the title it would be saved with: the typed name first, then a title made
// from the agent's name, then a neutral text when there is neither.
void TplSaveUpdateSummary(TplSave* d) {
    const HFrame summary = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_SUMMARY);
    TArray<char16_t> typed, title;
    TplSaveTyped(d, &typed);
    if (typed.Count() > 1)
        TextEncodeToBuffer(&title, 8, TEXT_PARAM_LITERAL1, typed.Ptr(), TEXT_PARAM_END);
    else if (d->agentName.Count())
        TextEncodeToBuffer(
            &title,
            d->type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_TITLE_SKILLS : TEMPLATES_TEXT_TITLE_EQUIP,
            TEXT_PARAM_CODED1, d->agentName.Ptr(), TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&title, TEMPLATES_TEXT_NONE);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CODED_TITLE, title.Ptr(), nullptr);
    // Template 0 empties the summary. Otherwise it is given the data held by the dialog and not a
    // stored template, so it shows what would be saved even if an existing name is selected.
    if (!d->hasData)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TplDlgPtr(0), nullptr);
    else if (d->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &d->skill, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &d->equip, nullptr);
}

// A name ending in a backslash picks that folder ("..\" the parent); another picks the template
// of that name, or nothing.
void TplSaveMatch(TplSave* d) {
    const HFrame list = TplSaveList(d);
    const HFrame edit = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_NAME);
    TArray<char16_t> typed;
    TplSaveTyped(d, &typed);
    const uint32_t length = StrLen(typed.Ptr());
    char16_t path[TEMPLATES_LIST_PATH_CHARS];
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    // The same trimming of the root backslash as in TplDlgJoinName, so the lookup and the later
    // save refer to the same folder.
    const char16_t* filter = path[0] == u'\\' ? path + 1 : path;
    if (length && typed[length - 1] == u'\\') {
        // Cuts the backslash from the local copy only: "Monk\" is compared as "Monk", while the
        // field keeps its text unless a folder matches.
        typed[length - 1] = 0;
        uint32_t dirId = 0;
        while (AccountCliTemplateDirEnum(d->type, filter, &dirId)) {
            const char16_t* dirPath = AccountCliTemplateDirGetName(dirId);
            // Folder names are stored with their path, so only the last part is compared:
            // "PvP\Monk" matches a typed "Monk". A name without a backslash is compared whole.
            const char16_t* slash = StrRChr(dirPath, u'\\');
            if (!StrCmpI(slash ? slash + 1 : dirPath, typed.Ptr(), 0xFFFFFFFF)) {
                const TemplatesListSelection select = {dirId, 0};
                FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListSelection*>(&select),
                             nullptr);
                // The typed text was a folder and has been used up; the field is emptied so that
                // the template name can be typed next.
                CtlEditSetText(edit, u"");
                return;
            }
        }
        // Tested after the real folders. The selection of id 0 that is not a template is the
        // list's entry for the parent folder.
        if (!StrCmp(typed.Ptr(), u"..", 0xFFFFFFFF)) {
            const TemplatesListSelection select = {0, 0};
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListSelection*>(&select),
                         nullptr);
            CtlEditSetText(edit, u"");
        }
        return;
    }
    uint32_t templateId = 0, found = 0;
    // templateId is the enumeration's position and has to start at 0. The loop ends at the first
    // name that matches without regard to case, or when the enumeration runs out.
    while (!found && AccountCliTemplateEnum(d->type, filter, &templateId))
        if (!StrCmpI(AccountCliTemplateGetName(templateId), typed.Ptr(), 0xFFFFFFFF))
            found = templateId;
    // Without a match this selects id 0 in template mode. That clears an older selection but keeps
    // Save available, which is how a new name gets saved.
    const TemplatesListSelection select = {found, 1};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListSelection*>(&select), nullptr);
}

// Saves under the current folder and typed name, reports the result in the chat and closes the
// dialog in every case, including a failed save.
void TplSaveDo(TplSave* d) {
    TArray<char16_t> typed, typeName, line;
    TplSaveTyped(d, &typed);
    if (typed.Count() <= 1 || !typed[0])
        AssertFailed("templateName[0]", __FILE__, __LINE__);
    char16_t joined[TEMPLATES_LIST_PATH_CHARS];
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    uint32_t textId = TEMPLATES_TEXT_SAVE_FAILED;
    TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, d->type, &typeName);
    // The chat line shows the typed name until the join succeeds, because joined holds nothing
    // before that. A name that is too long is thus reported as typed, with the general failure
    // text.
    const char16_t* shown = typed.Ptr();
    // A name that does not fit is not cut: a cut name could be another template's.
    if (TplDlgJoinName(TplSaveList(d), typed.Ptr(), joined)) {
        shown = joined;
        const bool saved =
            d->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, joined, d->skill, &error)
                : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, joined, d->equip, &error);
        // The file error has its own text; other failures share the general one.
        textId = saved                                  ? TEMPLATES_TEXT_SAVED
                 : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_SAVE_FILE
                                                        : TEMPLATES_TEXT_SAVE_FAILED;
    } else {
        LogMsgW(LOG_ERROR, u"Template name '%s' is too long for its folder; not saved", typed.Ptr());
    }
    TextEncodeToBuffer(&line, textId, TEXT_PARAM_CODED1, typeName.Ptr(), TEXT_PARAM_LITERAL2, shown,
                       TEXT_PARAM_END);
    TplDlgChat(line);
    FrameDestroy(d->frameId);
}

void TplSaveCreate(const FrameMsgHdr& hdr, const TemplatesSaveOpen* param) {
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    TplSave* d = TplObj<TplSave>(hdr);
    TplAgentDialogInit(d, hdr, param->type, param->agent, "sourceAgentCodedName");
    // The data has two sources. With an agent it is read from that agent; without one the opener
    // hands it over in param, in the member that matches the type.
    if (d->agent) {
        if (d->type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            // The answer comes later as a message, so hasData stays false here. The result is not
            // needed: if nothing could be requested, the dialog simply stays open with Save
            // disabled.
            TplDlgRequestSpec(d->agent);
        } else {
            TemplatesGetAgentSkillData(d->agent, &d->skill);
            d->hasData = true;
        }
    } else {
        if (d->type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            d->equip = param->equip;
        else
            d->skill = param->skill;
        d->hasData = true;
    }
    const HFrame id = hdr.frameId;
    TplDlgButton(id, TEMPLATES_SAVE_CHILD_CLOSE, TEMPLATES_TEXT_CLOSE, 0x40100);
    TplDlgButton(id, TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_TEXT_OPEN, 0x40100);
    TplDlgButton(id, TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_TEXT_SAVE, 0x40100);
    TplDlgButton(id, TEMPLATES_SAVE_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH, 0x40100);
    const HFrame edit = FrameCreate(id, 0x40100, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditProc, nullptr, nullptr);
    // The limit fits TplDlgGetEditText, whose buffer holds this many characters plus the
    // terminator.
    FrameSendMsg(edit, TEMPLATES_EDIT_MSG_MAX_CHARS, TplDlgPtr(TEMPLATES_LIST_PATH_CHARS), nullptr);
    const HFrame list = FrameCreate(id, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
    FrameCreate(id, 0x1100, TEMPLATES_SAVE_CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    const HFrame label = FrameCreate(id, 0x100, TEMPLATES_SAVE_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
    FrameSendMsg(label, 94, TplDlgPtr(0xFFFFEAB8), nullptr);
    TArray<char16_t> text;
    CtlTextSetCodedText(label, TextEncodeIdToBuffer(&text, TEMPLATES_TEXT_NAME_LABEL));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, TplDlgPtr(d->type), nullptr);
    // Both updates look up children by code and read the name field, so they have to come after
    // all controls have been created.
    TplSaveUpdateButtons(d);
    TplSaveUpdateSummary(d);
    FrameRegisterMsg(id, UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMsg(id, UI_MSG_ITEM_EQUIP_SPEC_READY);
}

void TplSaveOnNotify(TplSave* d, const FrameNotifyData* n) {
    const HFrame list = TplSaveList(d);
    const HFrame edit = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_NAME);
    switch (n->childCode) {
        case TEMPLATES_SAVE_CHILD_LIST:
            if (n->notifyId == TEMPLATES_LIST_NOTIFY_PRESSED && !n->data) {
                TplSaveUpdateButtons(d);
                TplSaveUpdateSummary(d);
            } else if (n->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE) {
                const HFrame save = FrameGetChild(d->frameId, TEMPLATES_SAVE_CHILD_SAVE);
                if (FrameIsEnabled(save) && FrameIsShown(save))
                    TplSaveDo(d);
            } else if (n->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
                const auto* s = static_cast<const TemplatesListSelection*>(n->data);
                // A template puts its name into the field and a folder empties it. Id 0 leaves the
                // text alone: TplSaveMatch selects 0 for a name that no template has, and emptying
                // the field then would wipe what is being typed.
                if (s->isTemplate && s->id)
                    CtlEditSetText(edit, AccountCliTemplateGetName(s->id));
                else if (s->id)
                    CtlEditSetText(edit, u"");
                if (FrameIsValid(d->frameId)) {
                    TplSaveUpdateButtons(d);
                    TplSaveUpdateSummary(d);
                }
            }
            return;
        case TEMPLATES_SAVE_CHILD_NAME:
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // The match comes first, because the button update reads the list's selection,
                // which the match may have changed from template to folder or back.
                TplSaveMatch(d);
                TplSaveUpdateButtons(d);
                TplSaveUpdateSummary(d);
            } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // Enter presses whichever of the two buttons is shown and enabled, so it saves a
                // name or opens a folder. It does nothing while Save is disabled.
                for (uint32_t code : {TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_OPEN}) {
                    const HFrame button = FrameGetChild(d->frameId, code);
                    if (FrameIsShown(button) && FrameIsEnabled(button)) {
                        CtlBtnClick(button);
                        // Returns at once, because the click may have saved and closed the dialog,
                        // after which d must not be used.
                        return;
                    }
                }
            } else if (n->notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
                // Escape only takes the focus out of the name field; the dialog stays open.
                FrameSetFocus(0);
            }
            return;
        default:
            break;
    }
    // The list and the name field have returned above, so only the buttons get this far.
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->childCode) {
        case TEMPLATES_SAVE_CHILD_CLOSE:
            FrameDestroy(d->frameId);
            break;
        case TEMPLATES_SAVE_CHILD_OPEN:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            if (FrameIsValid(d->frameId))
                TplSaveUpdateButtons(d);
            break;
        case TEMPLATES_SAVE_CHILD_SAVE:
            TplSaveDo(d);
            break;
        case TEMPLATES_SAVE_CHILD_REFRESH:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        default:
            break;
    }
}

}  // namespace

uint32_t TemplatesSaveProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TplSaveCreate(hdr, static_cast<const TemplatesSaveOpen*>(data ? *static_cast<void* const*>(data)
                                                                          : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplSave>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            TplSaveOnNotify(TplObj<TplSave>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // A copy with 30 less height goes to the shared layout, which keeps the strip at the
            // far y edge free for the label and the name field placed below.
            FrameSizeMsg rest = *size;
            const float row = 30;
            rest.height -= row;
            TplDlgLayoutSide(hdr.frameId, &rest,
                             {TEMPLATES_SAVE_CHILD_CLOSE, TEMPLATES_SAVE_CHILD_SAVE,
                              TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_SAVE_CHILD_REFRESH},
                             TEMPLATES_SAVE_CHILD_LIST, TEMPLATES_SAVE_CHILD_SUMMARY);
            FrameSetRect(FrameGetChild(hdr.frameId, TEMPLATES_SAVE_CHILD_LABEL), {8, size->height - row},
                         {100, 26});
            // The field starts 4 past the label, which ends at 108, and stops 8 before the edge:
            // at a width of 400 it is 280 wide and ends at 392.
            FrameSetRect(FrameGetChild(hdr.frameId, TEMPLATES_SAVE_CHILD_NAME), {112, size->height - row},
                         {size->width - 120, 26});
            if (const HFrame notice = FrameGetChild(hdr.frameId, TEMPLATES_SAVE_CHILD_NOTICE))
                FrameSetRect(notice, {0, size->height / 2 - 20}, {size->width, 40});
            return 0;
        }
        case UI_MSG_HERO_DEACTIVATED: {
            TplSave* d = TplObj<TplSave>(hdr);
            const auto* hero = static_cast<const CharActiveHero*>(data);
            if (!hero || !d->agent || hero->agent != d->agent)
                return 0;
            // With the agent cleared, TplDlgTakeSpec refuses an equipment answer that arrives
            // after the hero has left.
            d->agent = 0;
            // Data that has already been taken is the dialog's own copy and can still be saved
            // without the hero, so the notice appears only if the equipment never arrived.
            if (!d->hasData) {
                TplDlgNotice(hdr.frameId, TEMPLATES_SAVE_CHILD_NOTICE, TEMPLATES_TEXT_HERO_LEFT_SAVE,
                             d->agentName);
                FrameSendMsg(TplSaveList(d), TEMPLATES_LIST_MSG_AGENT, TplDlgPtr(0), nullptr);
                TplSaveUpdateButtons(d);
            }
            return 0;
        }
        case UI_MSG_ITEM_EQUIP_SPEC_READY: {
            TplSave* d = TplObj<TplSave>(hdr);
            // Answers for other inventories, and repeated ones, are turned down here and leave the
            // controls as they are. The first fitting answer is what enables Save for an agent's
            // equipment.
            if (TplDlgTakeSpec(*d, data, &d->hasData, &d->equip)) {
                TplSaveUpdateButtons(d);
                TplSaveUpdateSummary(d);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
