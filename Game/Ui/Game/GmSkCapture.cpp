// The skill capture dialog: the bosses defeated, the skills they offer (those the character has
// greyed and marked), and the one captured. Every way of closing it without a capture tells the
// server once.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmSkDialogsInt.h"
#include "Game/Ui/UiMsg.h"

namespace {

// The instance kept in the dialog's class parameter slot: GmSkDialogObj allocates it on
// FRAME_MSG_CREATE and GmSkDialogObjFree releases it on FRAME_MSG_DESTROY.
struct SkCapture {
    HFrame frameId = 0;
};

// Carries a plain integer, an agent id or a skill id, in the pointer argument of a list message.
// The result addresses nothing and must not be dereferenced.
void* SkCapturePtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Ids come from server data and messages, so both ends are checked: 0 means no skill and
// SKILL_COUNT is the first id past the table.
bool SkCaptureValidSkill(uint32_t skill) {
    return skill && skill < SKILL_COUNT;
}

// Enables the capture button only for a selected skill whose flag bit 0x1 is clear. Known skills
// are added with flags 3, which has that bit, so they can be selected but not captured. It has to
// run again whenever the selection or an entry's flags may have changed.
void SkCaptureUpdateButton(HFrame id) {
    // Zeroed first, so that a list with no selection to report leaves skillId at 0 and the button
    // disabled.
    SkillListEntryRecord selection = {0, 0};
    FrameSendMsg(FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr,
                 &selection);
    FrameEnable(FrameGetChild(id, GM_SK_CAPTURE_CHILD_CAPTURE),
                selection.skillId && !(selection.flags & 0x1));
}

// A boss the character client knows no character for has no name to show: it is left out.
bool SkCaptureIsCharacter(AgentId boss) {
    // The client may answer with a placeholder instead of a null name, so the name is also
    // compared with the encoded form of that placeholder text.
    const CodedString name = CharCliAgentGetName(boss);
    TArray<char16_t> unknown;
    TextEncodeIdToBuffer(&unknown, CHAR_TEXT_UNKNOWN_AGENT);
    return name && StrCmp(name, unknown.Ptr(), -1) != 0;
}

// Adds one text item for each boss that has a name; the others are logged and skipped.
void SkCaptureListBosses(HFrame id, const GmSkCaptureCreate* create) {
    const HFrame bosses = FrameGetChild(id, GM_SK_CAPTURE_CHILD_BOSSES);
    for (uint32_t i = 0; i < create->bossCount; ++i) {
        const AgentId boss = create->bosses[i];
        if (!SkCaptureIsCharacter(boss)) {
            LogMsg(LOG_ERROR, "Skill capture: boss %u is no character; not listed", boss);
            continue;
        }
        TArray<char16_t> name;
        TextAppendCodedToBuffer(&name, CharCliAgentGetName(boss));
        // The item code is the index in the server's array, not a running count: if the second of
        // three bosses is skipped, the items have codes 0 and 2.
        const HFrame item = CtlFrameListAddItem(bosses, 0x80000, i, CtlTextMlProc, nullptr);
        CtlTextMlSetCodedText(item, name.Ptr());
    }
}

// Captions the skill list with the player's professions. Without a summary both count as 0, and a
// primary outside the table also falls back to 0, so the name lookup stays in range.
void SkCaptureHeading(HFrame list) {
    const CharInfo* summary = CharCliPlayerGetSummary(MissionCliGetPlayerId());
    const uint32_t primary = summary ? summary->primary : 0;
    const uint32_t secondary = summary ? summary->secondary : 0;
    TArray<char16_t> heading;
    TArray<char16_t> first, second;
    TextEncodeIdToBuffer(&first, ConstCharGetProfessionName(primary < CHAR_PROFESSIONS ? primary : 0));
    // A secondary of 0 or one past the table means a single profession, which takes text 869 with
    // one parameter instead of 868 with two.
    if (secondary && secondary < CHAR_PROFESSIONS) {
        TextEncodeIdToBuffer(&second, ConstCharGetProfessionName(secondary));
        TextEncodeToBuffer(&heading, 868, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_CODED2, second.Ptr(),
                           TEXT_PARAM_END);
    } else {
        TextEncodeToBuffer(&heading, 869, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_END);
    }
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_CAPTION, heading.Ptr(), nullptr);
}

// Builds the children first, then fills them, because the helpers and the button update find them
// by child code. The create parameter is required; its boss and skill arrays are read only during
// this call.
void SkCaptureCreate(const FrameMsgHdr& hdr, const GmSkCaptureCreate* create) {
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    GmSkDialogObj<SkCapture>(hdr)->frameId = hdr.frameId;
    const HFrame id = hdr.frameId;
    GmSkDialogButton(id, 0x440000, GM_SK_CAPTURE_CHILD_CAPTURE, nullptr, 863);
    GmSkDialogButton(id, 0x440000, GM_SK_CAPTURE_CHILD_CANCEL, nullptr, 864);
    FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, nullptr, nullptr);
    const HFrame list = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_SKILLS, GmCtlSkListProc, nullptr, nullptr);
    const HFrame title = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_TITLE, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(title, 8);
    TArray<char16_t> text;
    CtlTextMlSetCodedText(title, TextEncodeIdToBuffer(&text, 861));
    const HFrame info = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_INFO, CtlTextMlProc, nullptr, nullptr);
    // The server's boss list may be empty; a capture from no boss still offers its skills.
    SkCaptureListBosses(id, create);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_REFRESH, nullptr, nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_AGENT, SkCapturePtr(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, nullptr, nullptr);
    SkCaptureHeading(list);
    uint32_t offered = 0, fresh = 0;
    for (uint32_t i = 0; i < create->skillCount; ++i) {
        const uint32_t skill = create->skills[i];
        if (!SkCaptureValidSkill(skill)) {
            LogMsg(LOG_ERROR,
                   "Skill capture: the server offered skill %u, which no skill row names; left out", skill);
            continue;
        }
        const bool known = CharCliKnownSkillGetCopies(skill) != 0;
        // Flags 3 mark a skill the character already has at least one copy of; bit 0x1 of it is
        // what SkCaptureUpdateButton tests.
        SkillListEntryRecord entry = {skill, known ? 3u : 0u};
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
        ++offered;
        fresh += known ? 0 : 1;
    }
    // Text 865 when at least one offered skill is new, 866 when all of them are known, 867 when
    // none was listed. Three valid skills, all known, give offered 3 and fresh 0, hence 866.
    CtlTextMlSetCodedText(info, TextEncodeIdToBuffer(&text, fresh ? 865 : offered ? 866 : 867));
    // Sets the button's first state here, since no selection notice need have arrived yet.
    SkCaptureUpdateButton(id);
    FrameRegisterMsg(id, UI_MSG_KNOWN_SKILL_ADDED);
    FrameRegisterMsg(id, UI_MSG_SERVER_SIGNAL);
}

// Handles the two buttons and selection changes in the skill list. Each button sends its answer to
// the server before destroying the frame; the destroy handler only frees the instance and sends
// nothing.
void SkCaptureOnNotify(HFrame id, const FrameNotifyData* n) {
    if (n->childCode == GM_SK_CAPTURE_CHILD_CAPTURE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        SkillListEntryRecord selection = {0, 0};
        FrameSendMsg(FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr,
                     &selection);
        // The button is disabled while nothing is selected, so a click with no selection breaks
        // that rule and asserts.
        if (!selection.skillId)
            AssertFailed("selection.skillId", __FILE__, __LINE__);
        CharCliSkillCapture(selection.skillId);
        FrameDestroy(id);
    } else if (n->childCode == GM_SK_CAPTURE_CHILD_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        CharCliSkillCaptureCancel();
        FrameDestroy(id);
    } else if (n->childCode == GM_SK_CAPTURE_CHILD_SKILLS && n->notifyId == GM_CTL_SK_LIST_NOTIFY_SELECTION) {
        SkCaptureUpdateButton(id);
    }
}

// Runs when the character gains a skill while the dialog is open. Only the first word, the skill
// id, is read, and a skill that is not in the list changes nothing.
void SkCaptureSkillGained(HFrame id, const uint32_t* words) {
    if (!words)
        return;
    const HFrame list = FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS);
    const uint32_t skill = words[0];
    // Stays 0 for an invalid id as well, because the list is then not asked.
    uint32_t listed = 0;
    if (SkCaptureValidSkill(skill))
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_COPY_COUNT, SkCapturePtr(skill), &listed);
    if (!listed)
        return;
    // The entry is taken out and added again with flags 3, which turns it into a known one; adding
    // without the removal could list the skill twice. The button is then updated in case this was
    // the selected skill.
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_REMOVE, SkCapturePtr(skill), nullptr);
    SkillListEntryRecord entry = {skill, 3};
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
    SkCaptureUpdateButton(id);
}

// Lays out the children by passing one margins rectangle from step to step, so the order of the
// calls decides where each child lands. The button row comes first and sets up the rectangle; the
// skill list comes last and takes what remains.
void SkCaptureOnSize(HFrame id, const FrameSizeMsg* size) {
    const float line = 16;
    Rect margins;
    GmSkDialogButtonRow(id, GM_SK_CAPTURE_CHILD_CANCEL, GM_SK_CAPTURE_CHILD_CAPTURE, 120, size, &margins);
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, GM_SK_CAPTURE_CHILD_INFO), 0x114, &margins, &p);
    FrameMarginsInset(line, 0x10, &margins);
    FramePlaceInMargins(FrameGetChild(id, GM_SK_CAPTURE_CHILD_TITLE), 0x114, &margins, &p);
    const Rect kept = margins;
    FrameMarginsInset(20, 0x4, &margins);
    FramePlaceInMargins(FrameGetChild(id, GM_SK_CAPTURE_CHILD_BOSSES), 0x114, &margins, &p);
    // Ends the indent of 20 that applies to the boss list only. Just x0 is restored, so changes to
    // the other edges stay in force for the skill list.
    margins.x0 = kept.x0;
    FrameMarginsInset(line, 0x10, &margins);
    FramePlaceInMargins(FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS), 0x60, &margins, &p);
}

}  // namespace

// Creation, destruction and closing go on to FrameDefProc after their own work; the other handled
// messages return 0 and stop here.
uint32_t DlgSkillCaptureProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // On creation data points to a pointer to the create parameter, hence the extra
            // dereference. Null data becomes a null parameter, on which SkCaptureCreate asserts.
            SkCaptureCreate(hdr, static_cast<const GmSkCaptureCreate*>(data ? *static_cast<void* const*>(data)
                                                                            : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmSkDialogObjFree<SkCapture>(hdr);
            break;
        case FRAME_MSG_CLOSE:
            CharCliSkillCaptureCancel();
            break;
        case FRAME_MSG_NOTIFY:
            SkCaptureOnNotify(hdr.frameId, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            SkCaptureOnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case UI_MSG_KNOWN_SKILL_ADDED:
            SkCaptureSkillGained(hdr.frameId, static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_SERVER_SIGNAL:
            FrameDestroy(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
