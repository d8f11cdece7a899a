// The manage dialog: one page per template type, each a browser in which folders can be opened
// and templates deleted (without asking) or given a new name in a small rename box over the page.
// Results are chat-log lines.
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesDialogsInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"

namespace {

// Three nested frame procedures run the dialog. The outer one holds a tab control with a page for
// skills and a page for equipment, and each page holds a list, a column of buttons and, while
// renaming, a small box. The selection is not stored here: it lives in the list and is asked for
// again whenever a button is pressed or the buttons are refreshed. The rename box knows just its
// template id and gets the folder path and template type by notifying the page, which answers
// through the out pointer. Closing also travels upward, from page to dialog, and the dialog
// destroys itself.
constexpr uint32_t TPL_PAGE_NOTIFY_CLOSE = 7;
// Shares the value 7 with TPL_PAGE_NOTIFY_CLOSE without a clash, because this one goes from the
// rename box to the page and the other from the page to the dialog.
constexpr uint32_t TPL_RENAME_NOTIFY_PATH = 7;
constexpr uint32_t TPL_RENAME_NOTIFY_TYPE = 8;
constexpr uint32_t TPL_PAGES_MSG_SHOW = 93;
constexpr uint32_t TPL_RENAME_DIALOG_FLAGS = 65;

struct TplPage {
    HFrame frameId = 0;
    // Starts one past the last valid type, so a page that was never set up does not pass for a
    // real type.
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;
};

struct TplRename {
    HFrame frameId = 0;
    // Fixed when the box opens. The rename applies to this template even if the list selection
    // changes meanwhile.
    uint32_t templateId = 0;
};

HFrame TplPageList(const TplPage* p) {
    return FrameGetChild(p->frameId, TEMPLATES_PAGE_CHILD_LIST);
}

// Brings the buttons in line with the list selection. Delete and Open are never shown together: a
// template shows Delete, anything else shows Open. Call it after whatever may change the
// selection, since the buttons do not follow the list by themselves.
void TplPageUpdate(TplPage* p) {
    const TemplatesListSelection s = TplDlgSelection(TplPageList(p));
    const HFrame del = FrameGetChild(p->frameId, TEMPLATES_PAGE_CHILD_DELETE);
    const HFrame open = FrameGetChild(p->frameId, TEMPLATES_PAGE_CHILD_OPEN);
    if (s.isTemplate) {
        FrameShow(del, true);
        FrameShow(open, false);
        FrameEnable(del, s.id != 0);
    } else {
        FrameShow(open, true);
        // A non-template selection with id 0 is the way back up, so the same button then reads as
        // Up instead of Open.
        TplDlgSetButtonText(open, s.id ? TEMPLATES_TEXT_OPEN : TEMPLATES_TEXT_UP);
        FrameShow(del, false);
        FrameEnable(del, false);
    }
    // Rename follows isTemplate alone. The click handler in TplPageOnNotify also asks for a
    // nonzero id before it opens the box.
    FrameEnable(FrameGetChild(p->frameId, TEMPLATES_PAGE_CHILD_RENAME), s.isTemplate != 0);
}

void TplPageDelete(TplPage* p) {
    const TemplatesListSelection s = TplDlgSelection(TplPageList(p));
    if (!(s.isTemplate && s.id))
        AssertFailed("selectMsg.isTemplate && selectMsg.id", __FILE__, __LINE__);
    // Name, store and type are read before the delete, because the chat line needs them when the
    // template may no longer exist. The + 1 copies the terminator too, so "Ab" takes three
    // characters.
    const char16_t* current = AccountCliTemplateGetName(s.id);
    TArray<char16_t> name;
    name.Assign(current, StrLen(current) + 1);
    const uint32_t store = AccountCliTemplateGetStore(s.id);
    const uint32_t type = AccountCliTemplateGetType(s.id);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    AccountCliTemplateDelete(s.id, &error);
    TArray<char16_t> typeName, line;
    TemplatesGetTypeName(store, type, &typeName);
    // A file error has its own text, and every other failure shares the general one.
    const uint32_t textId = error == ACCOUNT_TEMPLATE_ERROR_OK     ? TEMPLATES_TEXT_DELETED
                            : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_DELETE_FILE
                                                                   : TEMPLATES_TEXT_DELETE_FAILED;
    TextEncodeToBuffer(&line, textId, TEXT_PARAM_CODED1, typeName.Ptr(), TEXT_PARAM_LITERAL2, name.Ptr(),
                       TEXT_PARAM_END);
    TplDlgChat(line);
    if (FrameIsValid(p->frameId))
        TplPageUpdate(p);
}

// Builds the page for one template type, which must be below ACCOUNT_TEMPLATE_TYPES. The state of
// Delete, Open and Rename set here is provisional; the update at the end settles it.
void TplPageCreate(const FrameMsgHdr& hdr, uint32_t type) {
    TplPage* p = TplObj<TplPage>(hdr);
    p->frameId = hdr.frameId;
    p->type = type;
    if (!(type < ACCOUNT_TEMPLATE_TYPES))
        AssertFailed("m_templateType < ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
    const HFrame id = hdr.frameId;
    TplDlgButton(id, TEMPLATES_PAGE_CHILD_CLOSE, TEMPLATES_TEXT_MANAGE_CLOSE, 0x40100);
    FrameEnable(TplDlgButton(id, TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_TEXT_DELETE, 0x40100), false);
    FrameShow(TplDlgButton(id, TEMPLATES_PAGE_CHILD_OPEN, TEMPLATES_TEXT_OPEN, 0x40100), false);
    TplDlgButton(id, TEMPLATES_PAGE_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH, 0x40100);
    FrameEnable(TplDlgButton(id, TEMPLATES_PAGE_CHILD_RENAME, TEMPLATES_TEXT_RENAME, 0x40100), false);
    const HFrame list = FrameCreate(id, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
    // The list is created without a parameter, so this message is how it learns which type to
    // show. It has to come before TplPageUpdate, which asks the list for its selection.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, TplDlgPtr(type), nullptr);
    TplPageUpdate(p);
}

// Sorts notifications by child first. The list and the rename box use their own notify ids and
// return early, so one of their ids that happens to equal the button click id is never taken for a
// click.
void TplPageOnNotify(TplPage* p, const FrameNotifyData* n, void* out) {
    const HFrame list = TplPageList(p);
    if (n->childCode == TEMPLATES_PAGE_CHILD_LIST) {
        if (n->notifyId == TEMPLATES_LIST_NOTIFY_PRESSED || n->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION)
            TplPageUpdate(p);
        return;
    }
    if (n->childCode == TEMPLATES_PAGE_CHILD_RENAME_BOX) {
        // The list writes the path straight into the box's buffer, which must hold
        // TEMPLATES_LIST_PATH_CHARS characters. The answer has to be there when the notification
        // returns, because TplRenameDo reads it on its next lines.
        if (n->notifyId == TPL_RENAME_NOTIFY_PATH && n->out)
            FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, n->out);
        else if (n->notifyId == TPL_RENAME_NOTIFY_TYPE && n->out)
            *static_cast<uint32_t*>(n->out) = p->type;
        return;
    }
    (void)out;
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->childCode) {
        case TEMPLATES_PAGE_CHILD_CLOSE:
            // The page does not destroy anything itself. The dialog receives this wrapped in a
            // page notification and takes down the whole window.
            FrameNotify(p->frameId, TPL_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case TEMPLATES_PAGE_CHILD_DELETE:
            TplPageDelete(p);
            break;
        case TEMPLATES_PAGE_CHILD_OPEN:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            if (FrameIsValid(p->frameId))
                TplPageUpdate(p);
            break;
        case TEMPLATES_PAGE_CHILD_REFRESH:
            FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        case TEMPLATES_PAGE_CHILD_RENAME: {
            const TemplatesListSelection s = TplDlgSelection(list);
            // Nothing happens without a real template selected or while a box is already open, so
            // a page has at most one rename box.
            if (!(s.isTemplate && s.id) || FrameGetChild(p->frameId, TEMPLATES_PAGE_CHILD_RENAME_BOX))
                break;
            // The template id travels as a pointer-sized value, not as an address.
            // TemplatesRenameProc turns it back into a number on creation.
            const HFrame box = FrameCreate(p->frameId, 0x30, TEMPLATES_PAGE_CHILD_RENAME_BOX,
                                           TemplatesRenameProc, TplDlgPtr(s.id), nullptr);
            FrameSetSiblingLayer(box, 1);
            break;
        }
        default:
            break;
    }
}

// Places the buttons in a column at the right edge, starting from height - gap and stepping 30
// units lower for each. With height 400 and font height 16, gap is 8 and the shown buttons get y
// 362, 332, 302 and 272.
void TplPageSize(HFrame id, const FrameSizeMsg* size) {
    const float gap = FrameGetFontHeight(id) / 2;
    float top = size->height - gap;
    for (uint32_t code : {TEMPLATES_PAGE_CHILD_CLOSE, TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_PAGE_CHILD_OPEN,
                          TEMPLATES_PAGE_CHILD_RENAME, TEMPLATES_PAGE_CHILD_REFRESH}) {
        const HFrame button = FrameGetChild(id, code);
        // A hidden button takes no step, so Delete and Open, of which one is hidden, fill the same
        // place in the column.
        if (!FrameIsShown(button))
            continue;
        top -= 30;
        FrameSetRect(button, {size->width - 100 - gap, top}, {100, 28});
    }
    // Three gaps are taken off: left of the list, between list and buttons, and right of the
    // buttons. With width 500 and gap 8 the list runs from 8 to 384 and the buttons start at 392.
    FrameSetRect(FrameGetChild(id, TEMPLATES_PAGE_CHILD_LIST), {gap, gap},
                 {size->width - 100 - 3 * gap, size->height - 2 * gap});
    // The box exists just while renaming. It is 120 high around the middle, so from 140 to 260 in
    // a page of height 400.
    if (const HFrame box = FrameGetChild(id, TEMPLATES_PAGE_CHILD_RENAME_BOX))
        FrameSetRect(box, {gap, size->height / 2 - 60}, {size->width - 2 * gap, 120});
}

// ---- Rename box ----

void TplRenameDo(TplRename* r) {
    TArray<char16_t> typed;
    // The count includes the terminator, so 1 or less means no text. The Rename button is enabled
    // for longer text alone, which makes an empty name here a broken rule, not a user mistake.
    TplDlgGetEditText(FrameGetChild(r->frameId, TEMPLATES_RENAME_CHILD_NAME), &typed);
    if (typed.Count() <= 1 || !typed[0])
        AssertFailed("templateName[0]", __FILE__, __LINE__);
    // Zeroed so that an unanswered request leaves an empty path, and the name is then used without
    // a folder.
    char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
    FrameNotify(r->frameId, TPL_RENAME_NOTIFY_PATH, nullptr, path);
    // Starts out of range, so an unanswered request can be told apart below, where type 0 is used
    // for the type name instead.
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;
    FrameNotify(r->frameId, TPL_RENAME_NOTIFY_TYPE, nullptr, &type);
    const char16_t* current = AccountCliTemplateGetName(r->templateId);
    // Copied before the rename, because the chat line needs the old name afterwards.
    TArray<char16_t> oldName;
    oldName.Assign(current, StrLen(current) + 1);
    // Drops one leading backslash. No separator is added when joining, so the path must end with
    // its own: "\Pve\" and "Tank" give "Pve\Tank".
    const char16_t* folder = path[0] == u'\\' ? path + 1 : path;
    char16_t joined[TEMPLATES_LIST_PATH_CHARS];
    // Starts as a failure, so a name that is too long reaches the failure line without a rename
    // call.
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_DATA;
    // A name that does not fit is not cut: a cut name could be another template's.
    if (StrLen(folder) + StrLen(typed.Ptr()) < TEMPLATES_LIST_PATH_CHARS) {
        // The strict comparison above leaves room for the terminator. With a limit of 10, a folder
        // of 4 and a name of 5 fit, while 4 and 6 are refused.
        StrCopy(joined, folder, TEMPLATES_LIST_PATH_CHARS);
        StrCat(joined, typed.Ptr(), TEMPLATES_LIST_PATH_CHARS);
        error = ACCOUNT_TEMPLATE_ERROR_OK;
        AccountCliTemplateRename(r->templateId, joined, &error);
    } else {
        LogMsgW(LOG_ERROR, u"Template name '%s' is too long for its folder; not renamed", typed.Ptr());
    }
    TArray<char16_t> typeName, line;
    TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, type < ACCOUNT_TEMPLATE_TYPES ? type : 0, &typeName);
    // The new name may be used in the success line alone, because joined is filled just in the
    // branch that can end in success.
    if (error == ACCOUNT_TEMPLATE_ERROR_OK)
        TextEncodeToBuffer(&line, TEMPLATES_TEXT_RENAMED, TEXT_PARAM_CODED1, typeName.Ptr(),
                           TEXT_PARAM_LITERAL2, oldName.Ptr(), TEXT_PARAM_LITERAL3, joined, TEXT_PARAM_END);
    else
        TextEncodeToBuffer(&line, TEMPLATES_TEXT_RENAME_FAILED, TEXT_PARAM_CODED1, typeName.Ptr(),
                           TEXT_PARAM_LITERAL2, oldName.Ptr(), TEXT_PARAM_END);
    TplDlgChat(line);
    // The box closes after failure as well as success. This stays last, since destroying the frame
    // leads to r being freed.
    FrameDestroy(r->frameId);
}

// Sets up the box for one template, with its current name in the title and the cursor in an empty
// field.
void TplRenameCreate(const FrameMsgHdr& hdr, uint32_t templateId) {
    TplRename* r = TplObj<TplRename>(hdr);
    r->frameId = hdr.frameId;
    r->templateId = templateId;
    const HFrame id = hdr.frameId;
    FrameSubclass(id, UiCtlDlgProc, TPL_RENAME_DIALOG_FLAGS);
    TArray<char16_t> title, text;
    TextEncodeToBuffer(&title, TEMPLATES_TEXT_RENAME_TITLE, TEXT_PARAM_LITERAL1,
                       AccountCliTemplateGetName(templateId), TEXT_PARAM_END);
    FrameSetTitle(id, title.Ptr());
    TplDlgButton(id, TEMPLATES_RENAME_CHILD_CANCEL, TEMPLATES_TEXT_CLOSE, 0x40300);
    // Starts disabled because the field is empty. The change notification in TemplatesRenameProc
    // enables it.
    FrameEnable(TplDlgButton(id, TEMPLATES_RENAME_CHILD_RENAME, TEMPLATES_TEXT_RENAME, 0x40300), false);
    const HFrame edit =
        FrameCreate(id, 0x20300, TEMPLATES_RENAME_CHILD_NAME, UiCtlEditProc, nullptr, nullptr);
    // Limits the typed name by itself. The folder counts toward the same limit, so TplRenameDo
    // checks the joined length again.
    FrameSendMsg(edit, TEMPLATES_EDIT_MSG_MAX_CHARS, TplDlgPtr(TEMPLATES_LIST_PATH_CHARS), nullptr);
    const HFrame label = FrameCreate(id, 0x300, TEMPLATES_RENAME_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(label, TextEncodeIdToBuffer(&text, TEMPLATES_TEXT_RENAME_LABEL));
    FrameSetFocus(edit);
}

// Cancel sits at the right edge and Rename 108 further left, which is its width of 100 plus a gap
// of 8. The edit field starts 4 past the label and ends one font height before the right edge.
void TplRenameSize(HFrame id, const FrameSizeMsg* size) {
    const float font = FrameGetFontHeight(id);
    FrameSetRect(FrameGetChild(id, TEMPLATES_RENAME_CHILD_CANCEL), {size->width - font - 100, font},
                 {100, 28});
    FrameSetRect(FrameGetChild(id, TEMPLATES_RENAME_CHILD_RENAME), {size->width - font - 208, font},
                 {100, 28});
    FrameSetRect(FrameGetChild(id, TEMPLATES_RENAME_CHILD_LABEL), {font, font + 36}, {100, 26});
    FrameSetRect(FrameGetChild(id, TEMPLATES_RENAME_CHILD_NAME), {font + 104, font + 36},
                 {size->width - 2 * font - 104, 26});
}

}  // namespace

// Creation data points to a pointer whose value is the type number itself; null data gives 0.
// Creation and destruction go on to FrameDefProc, while notifications and sizing end here.
uint32_t TemplatesManagePageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TplPageCreate(hdr, uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void* const*>(data)
                                                                         : nullptr)));
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplPage>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            TplPageOnNotify(TplObj<TplPage>(hdr), static_cast<const FrameNotifyData*>(data), out);
            return 0;
        case FRAME_MSG_SIZE:
            TplPageSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t TemplatesRenameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TplRenameCreate(hdr, uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void* const*>(data)
                                                                           : nullptr)));
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplRename>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            TplRename* r = TplObj<TplRename>(hdr);
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == TEMPLATES_RENAME_CHILD_NAME && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                TArray<char16_t> typed;
                TplDlgGetEditText(n->childId, &typed);
                // One typed character gives a count of 2, so the button turns on with the first
                // character and off again when the field is emptied.
                FrameEnable(FrameGetChild(hdr.frameId, TEMPLATES_RENAME_CHILD_RENAME), typed.Count() > 1);
                return 0;
            }
            if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
                break;
            if (n->childCode == TEMPLATES_RENAME_CHILD_RENAME) {
                // Returns at once, because the frame and r may be gone after this call and must
                // not reach FrameDefProc.
                TplRenameDo(r);
                return 0;
            }
            if (n->childCode == TEMPLATES_RENAME_CHILD_CANCEL) {
                FrameDestroy(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE:
            TplRenameSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t TemplatesManageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* param =
                static_cast<const TemplatesManageOpen*>(data ? *static_cast<void* const*>(data) : nullptr);
            if (!param)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            // A type equal to ACCOUNT_TEMPLATE_TYPES is let through: it means no particular page
            // and opens the skill page.
            if (param->type > ACCOUNT_TEMPLATE_TYPES)
                AssertFailed("initialTemplateType < ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
            const uint32_t initial =
                param->type == ACCOUNT_TEMPLATE_TYPES ? ACCOUNT_TEMPLATE_TYPE_SKILL : param->type;
            const HFrame pages =
                FrameCreate(hdr.frameId, 0x80, TEMPLATES_MANAGE_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
            TArray<char16_t> label;
            // The template type serves both as the page's id in the tab control and as the
            // creation parameter of the page procedure.
            CtlPageAddPage(pages, TextEncodeIdToBuffer(&label, TEMPLATES_TEXT_TAB_SKILLS), 0,
                           ACCOUNT_TEMPLATE_TYPE_SKILL, TemplatesManagePageProc,
                           TplDlgPtr(ACCOUNT_TEMPLATE_TYPE_SKILL));
            CtlPageAddPage(pages, TextEncodeIdToBuffer(&label, TEMPLATES_TEXT_TAB_EQUIP), 0,
                           ACCOUNT_TEMPLATE_TYPE_EQUIP, TemplatesManagePageProc,
                           TplDlgPtr(ACCOUNT_TEMPLATE_TYPE_EQUIP));
            // Sent after both pages are added, so the page to show already exists.
            FrameSendMsg(pages, TPL_PAGES_MSG_SHOW, TplDlgPtr(initial), nullptr);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == TEMPLATES_MANAGE_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_PAGE) {
                const auto* page = static_cast<const CtlPageNotify*>(n->data);
                // The tab control passes on a page's notification under its own id, with the
                // page's code inside the data. Codes other than close are dropped here.
                if (page && page->notifyCode == TPL_PAGE_NOTIFY_CLOSE)
                    FrameDestroy(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, TEMPLATES_MANAGE_CHILD_PAGES), {0, 0},
                         {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {TEMPLATES_MANAGE_WIDTH, TEMPLATES_MANAGE_HEIGHT};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
