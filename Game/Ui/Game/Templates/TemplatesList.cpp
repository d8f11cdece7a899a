// The template browser: the title with the folder shown, and a list of the sub-folders and the
// templates of one folder of one type's store. It reads everything through the account client's
// template operations and follows its messages; with an agent set, templates the agent cannot
// use sink below the others and are drawn grey.
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesDialogsInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Public path size under a local name. It counts the terminator, so the longest path held is one
// character shorter.
constexpr uint32_t TPL_LIST_PATH_CHARS = TEMPLATES_LIST_PATH_CHARS;
// These numbers are sent to the frame list page. The items answer messages with some of the same
// numbers (86 to 91) in another sense: 88 asks an item for its kind but tells the page to remove a
// child, so check the receiver before reusing one.
constexpr uint32_t TPL_LIST_MSG_REMOVE = 88;  // the frame list's removal by child code
constexpr uint32_t TPL_LIST_MSG_SET_SORT = 100;
constexpr uint32_t TPL_LIST_MSG_SORT_ITEM = 97;
constexpr uint32_t TPL_LIST_MSG_CLEAR = 86;
constexpr uint32_t TPL_LIST_MSG_CLEAR_SELECTION = 102;
constexpr uint32_t TPL_LIST_MSG_SELECT = 104;
// Raised by a template item when its errorDetected flips. TplListOnNotify answers by sorting that
// one item again.
constexpr uint32_t TPL_ITEM_NOTIFY_ERROR = 10;
constexpr uint32_t TPL_ITEM_TEXT_STYLE = 16;
// Width at which an item is roomy enough for the wide tooltip placement; it is also the width
// handed to that placement.
constexpr float TPL_ITEM_TIP_WIDE = 250;
// Serves as both the fade length and the timer delay of the wait overlay, so the frame is
// destroyed when the fade has run its course.
constexpr float TPL_WAIT_FADE_SECONDS = 0.25f;
constexpr uint32_t TPL_WAIT_TIMER = 1;
// The items' icons: a folder, the parent entry and a template, 16 x 16 each in a row; each of the
// two item classes cuts its own list from the art.
constexpr uint32_t TPL_ITEM_ICON_IMAGE_FOLDER = 0;
constexpr uint32_t TPL_ITEM_ICON_IMAGE_PARENT = 1;
constexpr uint32_t TPL_ITEM_ICON_IMAGE_TEMPLATE = 2;
constexpr float TPL_ITEM_ICON_SIDE = 16;
// Gap between the bottom of the icon and the client rectangle's y1.
constexpr float TPL_ITEM_ICON_DROP = 4;
HFrameImageList s_tplItemIcons[2];  // directory items, template items

// State of one row, shared by folder and template items. The agent starts at 0 and arrives later
// with message 91; errorDetected can only become true for templates, since folder items ignore
// that message and do not register for the two update messages.
struct TplListItem {
    HFrame frameId = 0;
    bool selected = false;
    bool directory = false;
    // Zero is legal only for a directory item; creating a template item with it asserts.
    uint32_t id = 0;  // directory id (0: the parent entry) or template id
    AgentId agent = 0;
    bool errorDetected = false;
};

// State of the browser frame. The rows themselves live in the list page, so the selection is asked
// from the page when needed and kept here only across a reload.
struct TplList {
    // Begins and ends with a backslash: "\" at the top level, "\a\b\" two folders down.
    // TplListEnter relies on the trailing one both when it appends a name and when it cuts the
    // last folder off.
    char16_t path[TPL_LIST_PATH_CHARS] = u"\\";
    HFrame frameId = 0;
    AgentId agent = 0;
    // ACCOUNT_TEMPLATE_TYPES itself means that no type is chosen yet. Nothing is loaded or listed
    // until TEMPLATES_LIST_MSG_TYPE brings a smaller value.
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;
    // The selection a reload started with, by kind and name: unloading takes the items (and the
    // selection) away before the rebuild could remember it, and the store hands out new ids.
    bool reloading = false;
    // Meaningful only while reloading is set. When it is false, the kind and name below may be
    // left over from an earlier reload.
    bool hadSelection = false;
    // Bit 0 of the selected child code: 1 for a template, 0 for a folder. It keeps a folder and a
    // template of equal name apart.
    uint32_t selectedKind = 0;
    TArray<char16_t> selectedName;
};

// Carries ids, child codes and agents through the void* arguments of messages and create
// parameters. The receiver casts the value back and must not dereference it.
void* TplListPtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// ---- Items ----

void TplItemName(const TplListItem* item, TArray<char16_t>* name) {
    // Folder names come from the store with their whole path, so only the part after the last
    // backslash is shown: "a\b" becomes "b". The parent entry has no store name and gets the fixed
    // "..".
    const char16_t* text = nullptr;
    if (item->directory) {
        if (!item->id) {
            text = u"..";
        } else {
            const char16_t* path = AccountCliTemplateDirGetName(item->id);
            const char16_t* slash = StrRChr(path, u'\\');
            text = slash ? slash + 1 : path;
        }
    } else {
        text = AccountCliTemplateGetName(item->id);
    }
    if (!text)
        AssertFailed(item->directory ? "directoryName" : "templateName", __FILE__, __LINE__);
    // The extra element is the terminator, which lets callers use Ptr() as an ordinary string.
    name->Assign(text, StrLen(text) + 1);
}

// True when the template cannot be read or the agent cannot apply it. Without an agent there is
// nothing to test against, so the result is false. Only template ids may come here, because the id
// is looked up among the templates.
bool TplItemComputeError(const TplListItem* item) {
    if (!item->agent)
        return false;
    // The type is asked from the store for each item, as the item does not keep it; a type other
    // than equipment or skill asserts.
    const uint32_t type = AccountCliTemplateGetType(item->id);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
        AccountTemplateDataEquip data;
        return !AccountCliTemplateGetEquip(item->id, &data, &error) ||
               !TemplatesEquipmentCanApply(item->agent, data, nullptr, nullptr);
    }
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        return !AccountCliTemplateGetSkill(item->id, &data, &error) ||
               !TemplatesSkillsCanApply(item->agent, data, nullptr);
    }
    AssertFailed("No valid case for switch variable 'templateType'", __FILE__, __LINE__);
    return false;
}

// Brings the flag up to date and tells the list only when it really changed, which spares a redraw
// and a sort for updates that make no difference.
void TplItemUpdateError(TplListItem* item) {
    const bool error = TplItemComputeError(item);
    if (error == item->errorDetected)
        return;
    // Must be stored before the notification: the list sorts at once, and TplListOrder reads this
    // flag back through message 90.
    item->errorDetected = error;
    FrameInvalidateContent(item->frameId);
    FrameNotify(item->frameId, TPL_ITEM_NOTIFY_ERROR, nullptr, nullptr);
}

// Called at creation and again for each new agent, because the tip's parameter holds the agent as
// well as the template.
void TplItemSetTooltip(TplListItem* item) {
    const TemplatesTipParam tip = {item->id, item->agent};
    FrameSetTooltip(item->frameId, 0, TemplatesTipProc, &tip, sizeof tip);
}

// Draws per requested layer: the text belongs to layer 4 and the highlight and icon to layer 5, so
// each block runs only when its bit is set in the mask (1 << 4 and 0x20). The name starts 20 in
// from the left, which leaves 4 between it and the 16 wide icon.
void TplItemRender(TplListItem* item, const FrameContentParams& p) {
    TArray<char16_t> name;
    TplItemName(item, &name);
    GrColor color;
    if (item->errorDetected)
        color = item->selected ? 0xFFB4B4B4 : 0xFFA0A0A0;
    else
        color = item->selected ? 0xFFFFEAB8 : 0xFFF0F0F0;
    if (p.layers & (1u << 4))
        FrameSetText(item->frameId, name.Ptr(), -1,
                     {p.clientRect.x0 + 20, p.clientRect.y0, p.clientRect.x1, p.clientRect.y1}, 0,
                     TPL_ITEM_TEXT_STYLE, 0, color, nullptr, nullptr, 4);
    if (p.layers & 0x20) {
        UiArtSetHighlight(item->frameId, p.clientRect, 5, item->selected,
                          FrameGetMouseFocus() == item->frameId, nullptr);
        const uint32_t image = !item->directory ? TPL_ITEM_ICON_IMAGE_TEMPLATE
                               : item->id       ? TPL_ITEM_ICON_IMAGE_FOLDER
                                                : TPL_ITEM_ICON_IMAGE_PARENT;
        // The icon hangs from y1, not y0. In a row from 0 to 20 this gives 16, so the icon spans 0
        // to 16; a taller row keeps the same distance to y1.
        const float top = p.clientRect.y1 - TPL_ITEM_ICON_DROP;
        // The list belongs to the item's class and exists only between its register and unregister
        // messages; without it the row is drawn with no icon.
        if (const HFrameImageList icons = s_tplItemIcons[item->directory ? 0 : 1])
            FrameSetLayerImage(
                item->frameId,
                {p.clientRect.x0, top - TPL_ITEM_ICON_SIDE, p.clientRect.x0 + TPL_ITEM_ICON_SIDE, top}, icons,
                image, 5, nullptr);
    }
}

// The width is the text plus the same 20 that TplItemRender leaves for the icon, so the two values
// must change together. The height never falls below 20, enough for the 16 high icon and its gap
// of 4.
void TplItemMeasure(TplListItem* item, const FrameMeasureMsg* m) {
    TArray<char16_t> name;
    TplItemName(item, &name);
    const Vec2 extent = FrameGetTextExtent(item->frameId, name.Ptr(), -1, {0, 0, 4096, 256}, 0,
                                           TPL_ITEM_TEXT_STYLE, 0, nullptr);
    *m->result = {extent.x + 20, extent.y > 20 ? extent.y : 20};
}

// Common procedure of both item classes; `directory` comes from the thin wrappers below and picks
// the class. Cases that break go on to FrameDefProc, while those that return 0 are finished here.
uint32_t TplItemProc(const FrameMsgHdr& hdr, void* data, void* out, bool directory) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            // Each class owns one slot, so registering one leaves the other's icons alone. A
            // filled slot means the class was registered twice and asserts.
            HFrameImageList& icons = s_tplItemIcons[directory ? 0 : 1];
            if (icons)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            icons = FrameImageListCreateFromArt(19, 7, 18, {16, 16}, {64, 16},
                                                UiCtlArt::CPath(TEMPLATES_ITEM_ICON_ART), 3);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER: {
            HFrameImageList& icons = s_tplItemIcons[directory ? 0 : 1];
            if (icons)
                FrameImageListClose(icons);
            // Emptied so that a later registration passes its check.
            icons = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            item->frameId = hdr.frameId;
            item->directory = directory;
            // The create data points to the parameter, and the parameter is the id itself cast to
            // a pointer. A null data pointer reads as id 0, which only a directory item accepts.
            item->id =
                uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void* const*>(data) : nullptr));
            if (!directory) {
                if (!item->id)
                    AssertFailed("m_templateId", __FILE__, __LINE__);
                // The agent is still 0 here; message 91 sets the tip again once the list has sent
                // one.
                TplItemSetTooltip(item);
                // Only template items listen for store and profession changes, as only they have
                // an error state to refresh.
                FrameRegisterMsg(hdr.frameId, UI_MSG_TEMPLATE_CHANGED);
                FrameRegisterMsg(hdr.frameId, UI_MSG_PROFESSION_SECONDARY_BITS);
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            TplObjFree<TplListItem>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            TplItemRender(TplObj<TplListItem>(hdr), *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            TplItemMeasure(TplObj<TplListItem>(hdr), static_cast<const FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (!data)
                AssertFailed("clientBorder", __FILE__, __LINE__);
            *static_cast<FrameInsets*>(data) = {1, 2, 1, 0};
            return 0;
        case FRAME_MSG_SIZE: {
            if (!directory) {
                // Chooses the tooltip placement again at each resize: an item 250 wide or more
                // gets the placement with a fixed width of 250, a narrower one the other placement
                // with no width given.
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                if (size->width >= TPL_ITEM_TIP_WIDE)
                    FrameSetTooltipPlacement(hdr.frameId, 3, 10, {TPL_ITEM_TIP_WIDE, 0});
                else
                    FrameSetTooltipPlacement(hdr.frameId, 5, 10, {0, 0});
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            const HFrame self = hdr.frameId;
            // Selection is asked for before activation, because TplListEnter works on the list's
            // current selection and not on the item that raised the notification.
            FrameNotify(self, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
            // The first notification runs the owner's handlers, which may destroy this item, hence
            // the validity test. Activating a folder rebuilds the list and removes this very row,
            // so nothing may use the item after the second call.
            if (mouse && (mouse->flags & 0x1) && FrameIsValid(self))
                FrameNotify(self, CTL_TEXTSEL_NOTIFY_ACTIVATED, nullptr, nullptr);
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            // The highlight drawn in TplItemRender depends on the mouse focus, so gaining or
            // losing it needs a redraw.
            FrameInvalidateContent(hdr.frameId);
            break;
        // Deselects the item. This and 87 must alternate: a second deselect, or a second select,
        // asserts.
        case 86: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            if (!item->selected)
                AssertFailed("m_selected", __FILE__, __LINE__);
            item->selected = false;
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case 87: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            if (item->selected)
                AssertFailed("!m_selected", __FILE__, __LINE__);
            item->selected = true;
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        // Tells the item's kind: 1 for a directory, 0 for a template. TplListOrder asks this
        // first, since the answer to 90 depends on it.
        case 88:
            *static_cast<uint32_t*>(out) = directory ? 1 : 0;
            return 0;
        // Gives the displayed name, which serves sorting, finding the selection again after a
        // reload, and building the path of an entered folder.
        case 89: {
            TplItemName(TplObj<TplListItem>(hdr), static_cast<TArray<char16_t>*>(out));
            return 0;
        }
        // The answer has two meanings: a directory gives its id, where 0 marks the parent entry,
        // and a template gives its error flag.
        case 90: {
            const TplListItem* item = TplObj<TplListItem>(hdr);
            *static_cast<uint32_t*>(out) = directory ? item->id : uint32_t(item->errorDetected);
            return 0;
        }
        // Sets the agent the template is judged for. An unchanged agent is skipped, so repeating
        // the message costs no check; agent 0 clears the error.
        case 91: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            const AgentId agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (!directory && agent != item->agent) {
                item->agent = agent;
                TplItemUpdateError(item);
                TplItemSetTooltip(item);
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_CHANGED: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            // The message reaches each registered template item, so those with another id ignore
            // it.
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == item->id)
                TplItemUpdateError(item);
            return 0;
        }
        case UI_MSG_PROFESSION_SECONDARY_BITS: {
            TplListItem* item = TplObj<TplListItem>(hdr);
            // The data begins with the agent whose professions changed. The item checks again only
            // when that is its own agent, and never while it has none.
            if (data && item->agent && *static_cast<const uint32_t*>(data) == item->agent)
                TplItemUpdateError(item);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace

uint32_t TemplatesDirItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TplItemProc(hdr, data, out, true);
}

uint32_t TemplatesTemplateItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TplItemProc(hdr, data, out, false);
}

namespace {

// ---- The list ----

HFrame TplListPage(const TplList* l) {
    // The page inside the view child is the real list: items, selection and sort messages go
    // there, not to the view.
    return CtlViewGetPage(FrameGetChild(l->frameId, TEMPLATES_LIST_CHILD_VIEW));
}

// Asks an item for a number with message 88 or 90. The value starts at 0, which is what the caller
// gets if the item writes nothing.
uint32_t TplListItemValue(HFrame item, uint32_t msg) {
    uint32_t value = 0;
    FrameSendMsg(item, msg, nullptr, &value);
    return value;
}

// Above zero when a goes after b: directories (the parent entry first), then templates that can
// be used, then the others, each by name with numbers compared by value.
int32_t TplListOrder(HFrame a, HFrame b) {
    // Compares in stages and stops at the first difference. A folder against a template gives -1
    // whatever their names are.
    const bool dirA = TplListItemValue(a, 88), dirB = TplListItemValue(b, 88);
    if (dirA != dirB)
        return dirA ? -1 : 1;
    if (dirA) {
        // Only the parent entry has id 0, so ids 0 and 7 give -1 and the parent stays on top. Two
        // ordinary folders fall through to the name comparison.
        const uint32_t idA = TplListItemValue(a, 90), idB = TplListItemValue(b, 90);
        if (!idA || !idB)
            return idA == idB ? 0 : (!idA ? -1 : 1);
    } else {
        // For templates 90 is the error flag: a usable one against an unusable one gives -1. This
        // is why a flipped flag has to be followed by a new sort.
        const bool errA = TplListItemValue(a, 90), errB = TplListItemValue(b, 90);
        if (errA != errB)
            return errA ? 1 : -1;
    }
    TArray<char16_t> nameA, nameB;
    FrameSendMsg(a, 89, nullptr, &nameA);
    FrameSendMsg(b, 89, nullptr, &nameB);
    return CtlTextCompareNumeric(nameA.Ptr(), nameB.Ptr());
}

// The store's names carry no leading backslash: the list's "\" is the store's top level.
const char16_t* TplListFilter(const TplList* l) {
    // For "\a\" the result is "a\". It points into the path buffer, so it holds only until the
    // path changes.
    return l->path[0] == u'\\' ? l->path + 1 : l->path;
}

void TplListSetTitle(TplList* l) {
    char16_t folder[MAX_PATH];
    // While no type is chosen, type 0 stands in, because ACCOUNT_TEMPLATE_TYPES is a count and not
    // a valid type.
    AccountCliTemplateGetDirPath(l->type < ACCOUNT_TEMPLATE_TYPES ? l->type : 0, ACCOUNT_TEMPLATE_STORE_LOCAL,
                                 folder);
    TArray<char16_t> title;
    // The folder and the path go in as literal parameters, since the title control takes coded
    // text and names from disk must not be read as codes.
    TextEncodeToBuffer(&title, 8, TEXT_PARAM_LITERAL1, folder, TEXT_PARAM_END);
    TextAppendToBuffer(&title, 8, TEXT_PARAM_LITERAL1, l->path, TEXT_PARAM_END);
    CtlTextSetCodedText(FrameGetChild(l->frameId, TEMPLATES_LIST_CHILD_TITLE), title.Ptr());
}

void TplListAddTemplate(TplList* l, uint32_t templateId) {
    const HFrame page = TplListPage(l);
    if (!page)
        AssertFailed("templatesListFrameId", __FILE__, __LINE__);
    if (!templateId)
        AssertFailed("templateId", __FILE__, __LINE__);
    // Child codes hold the kind in bit 0 and the id above it: template 5 becomes 11, folder 5
    // becomes 10, and the parent entry is 0. So the two id ranges cannot collide, and `code >> 1`
    // gives the id back as long as it is below 0x80000000.
    const uint32_t code = templateId * 2 + 1;
    // Adding the same template twice asserts, so callers must clear the list or look the code up
    // first.
    if (CtlFrameListGetItemFrameId(page, code))
        AssertFailed("!CtlFrameListGetItemFrameId(templatesListFrameId, childCode)", __FILE__, __LINE__);
    const HFrame item = CtlFrameListAddItem(page, 0, code, TemplatesTemplateItemProc, TplListPtr(templateId));
    // A new item knows no agent. Sending it here makes the item work out its error state, and if
    // that turns true its notification sorts it to its place.
    FrameSendMsg(item, 91, TplListPtr(l->agent), nullptr);
}

// Empties the page and fills it from the store for the current type and path, then restores the
// selection. The store must be ready, so callers either test for it or come from the ready
// message.
void TplListRebuild(TplList* l) {
    if (l->type == ACCOUNT_TEMPLATE_TYPES)
        AssertFailed("ACCOUNT_TEMPLATE_TYPES != m_templateType", __FILE__, __LINE__);
    if (!AccountCliTemplateIsReady(l->type))
        AssertFailed("AccountCliTemplateIsReady(m_templateType)", __FILE__, __LINE__);
    const HFrame page = TplListPage(l);
    // Read before the page is cleared, because clearing takes the selection with the items.
    uint32_t selected = 0;
    bool hadSelection = CtlFrameListGetSelection(page, &selected);
    // After a reload the ids are new, so the old code could hit a different entry; the remembered
    // name is used instead. The flag is dropped at once so that the next plain rebuild goes by
    // code again.
    const bool byName = l->reloading && l->hadSelection;
    l->reloading = false;
    FrameSendMsg(page, TPL_LIST_MSG_CLEAR, nullptr, nullptr);
    // The parent entry appears only below the top level, where the path is longer than the single
    // "\".
    if (StrLen(l->path) > 1)
        CtlFrameListAddItem(page, 0, 0, TemplatesDirItemProc, TplListPtr(0));
    const char16_t* filter = TplListFilter(l);
    uint32_t dirId = 0;
    // The enumeration starts from id 0 and moves dirId on by itself until it returns false; the
    // template loop below works the same way.
    while (AccountCliTemplateDirEnum(l->type, filter, &dirId))
        CtlFrameListAddItem(page, 0, dirId * 2, TemplatesDirItemProc, TplListPtr(dirId));
    uint32_t templateId = 0;
    while (AccountCliTemplateEnum(l->type, filter, &templateId))
        TplListAddTemplate(l, templateId);
    if (byName) {
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, &code)) {
            TArray<char16_t> name;
            FrameSendMsg(item, 89, nullptr, &name);
            // Kind and name must both match. If the entry is gone from the folder, the loop ends
            // and nothing is selected.
            if ((code & 1) == l->selectedKind && !StrCmp(name.Ptr(), l->selectedName.Ptr(), 0xFFFFFFFF)) {
                FrameSendMsg(page, TPL_LIST_MSG_SELECT, TplListPtr(code), nullptr);
                break;
            }
        }
    } else if (hadSelection && CtlFrameListGetItemFrameId(page, selected)) {
        FrameSendMsg(page, TPL_LIST_MSG_SELECT, TplListPtr(selected), nullptr);
    }
}

// Keeps at most one overlay: a reload that starts while one is present leaves it as it is.
void TplListWaitShow(TplList* l) {
    if (FrameGetChild(l->frameId, TEMPLATES_LIST_CHILD_WAIT))
        return;
    const TemplatesWaitParam wait = {l->type, 0};
    const HFrame overlay = FrameCreate(l->frameId, 0x80, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc,
                                       const_cast<TemplatesWaitParam*>(&wait), nullptr);
    FrameSetSiblingLayer(overlay, 1);
}

void TplListWaitFade(TplList* l) {
    if (const HFrame overlay = FrameGetChild(l->frameId, TEMPLATES_LIST_CHILD_WAIT))
        FrameSendMsg(overlay, TEMPLATES_WAIT_MSG_FADE, nullptr, nullptr);
}

// Drops the type's store and loads it again. The load may finish at once or later: the list is
// then rebuilt either here or by UI_MSG_TEMPLATE_STORE_READY, and the overlay covers the time
// between.
void TplListReload(TplList* l) {
    uint32_t code = 0;
    l->hadSelection = CtlFrameListGetSelection(TplListPage(l), &code);
    if (l->hadSelection) {
        l->selectedKind = code & 1;
        FrameSendMsg(CtlFrameListGetItemFrameId(TplListPage(l), code), 89, nullptr, &l->selectedName);
    }
    // Set before the store is touched, so that whichever path reaches TplListRebuild finds it. It
    // stays set until that rebuild uses it up.
    l->reloading = true;
    AccountCliTemplateUnload(l->type);
    AccountCliTemplateLoad(l->type);
    TplListSetTitle(l);
    if (AccountCliTemplateIsReady(l->type))
        TplListRebuild(l);
    else
        TplListWaitShow(l);
}

uint32_t TplListSelectedCode(const TplList* l, bool* has) {
    uint32_t code = 0;
    *has = CtlFrameListGetSelection(TplListPage(l), &code);
    return code;
}

// Splits the selected code: 11 gives template 5 and 10 gives folder 5. No selection is reported as
// template 0, an id no template has, which keeps it distinct from the parent entry, folder 0.
void TplListGetSelection(const TplList* l, TemplatesListSelection* out) {
    if (!out)
        AssertFailed("selectMsg", __FILE__, __LINE__);
    bool has = false;
    const uint32_t code = TplListSelectedCode(l, &has);
    *out = has ? TemplatesListSelection{code >> 1, code & 1} : TemplatesListSelection{0, 1};
}

// Opens the selected folder or goes up one level; with no selection or with a template selected it
// does nothing. The name is fetched before the rebuild, which removes the item that supplies it.
void TplListEnter(TplList* l) {
    bool has = false;
    const uint32_t code = TplListSelectedCode(l, &has);
    if (!has || (code & 1))
        return;
    const HFrame item = CtlFrameListGetItemFrameId(TplListPage(l), code);
    TArray<char16_t> name;
    FrameSendMsg(item, 89, nullptr, &name);
    if (code) {
        // The needed space is path, name, closing backslash and terminator. For "\a\" and "bc"
        // that is 3 + 2 + 1 = 6 characters, so the buffer must have at least 7.
        const uint32_t length = StrLen(l->path), added = StrLen(name.Ptr());
        // A folder whose path would not fit is not entered: a cut path would list and save into
        // another folder.
        if (length + added + 1 >= TPL_LIST_PATH_CHARS) {
            LogMsgW(LOG_ERROR, u"Template folder '%s%s' has too long a path; not opened", l->path,
                    name.Ptr());
            return;
        }
        StrCat(l->path, name.Ptr(), TPL_LIST_PATH_CHARS);
        StrCat(l->path, u"\\", TPL_LIST_PATH_CHARS);
    } else {
        const uint32_t length = StrLen(l->path);
        // Going up from "\a\b\": the last backslash is cut to give "\a\b", the one before it is
        // found at index 2, and the string is ended after it, leaving "\a\". At the top level
        // there is nothing to cut.
        if (length > 1) {
            l->path[length - 1] = 0;
            const char16_t* subDir = StrRChr(l->path, u'\\');
            if (!subDir)
                AssertFailed("subDir", __FILE__, __LINE__);
            l->path[subDir - l->path + 1] = 0;
        }
    }
    TplListSetTitle(l);
    TplListRebuild(l);
    // Null data tells the owner that the folder changed; a pressed template sends its id with the
    // same notification.
    FrameNotify(l->frameId, TEMPLATES_LIST_NOTIFY_PRESSED, nullptr, nullptr);
}

// Turns the page's notifications into the browser's own. Those of other children, such as the
// title, are dropped.
void TplListOnNotify(TplList* l, const FrameNotifyData* n) {
    if (n->childCode != TEMPLATES_LIST_CHILD_VIEW)
        return;
    const HFrame page = TplListPage(l);
    switch (n->notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED:
        case CTL_FRAMELIST_NOTIFY_CLEARED: {
            TemplatesListSelection selection;
            // Selecting and clearing share this path, so the owner receives the selection
            // notification in both cases; the pressed one comes before it and only for a template.
            TplListGetSelection(l, &selection);
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED && (selection.isTemplate && selection.id))
                FrameNotify(l->frameId, TEMPLATES_LIST_NOTIFY_PRESSED, TplListPtr(selection.id), nullptr);
            FrameNotify(l->frameId, TEMPLATES_LIST_NOTIFY_SELECTION, &selection, nullptr);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // A notification raised by an item arrives wrapped, with the item's own notify id and
            // child code inside.
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            if (item->notifyId == TPL_ITEM_NOTIFY_ERROR) {
                FrameSendMsg(page, TPL_LIST_MSG_SORT_ITEM, TplListPtr(item->childCode), nullptr);
            } else if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
                // Bit 0 decides: a template's activation is passed to the owner with the child
                // code as data, while a folder is entered here.
                if (item->childCode & 1)
                    FrameNotify(l->frameId, TEMPLATES_LIST_NOTIFY_DOUBLE, TplListPtr(item->childCode),
                                nullptr);
                else
                    TplListEnter(l);
            }
            return;
        }
        default:
            return;
    }
}

// Builds the title and the list but loads nothing, as the type is still unset.
void TplListCreate(const FrameMsgHdr& hdr) {
    TplList* l = TplObj<TplList>(hdr);
    l->frameId = hdr.frameId;
    const HFrame title =
        FrameCreate(hdr.frameId, 0x300, TEMPLATES_LIST_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(title, 3);
    const HFrame view =
        FrameCreate(hdr.frameId, 0x20200, TEMPLATES_LIST_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, 0, CtlFrameListSelectProc, nullptr);
    // Installed while the page is still empty, so each item added later is placed by TplListOrder.
    FrameSendMsg(CtlViewGetPage(view), TPL_LIST_MSG_SET_SORT, reinterpret_cast<void*>(TplListOrder), nullptr);
    // The same three messages are handled in TemplatesListProc; without registration the list
    // would not follow the store.
    for (uint32_t msg : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_STORE_READY})
        FrameRegisterMsg(hdr.frameId, msg);
}

void TplListSize(HFrame id, const FrameSizeMsg* size) {
    // The title and the view share one margins rectangle, inset by half a font height, with the
    // title placed first. The overlay ignores the inset and covers the whole frame.
    Rect margins = {0, 0, size->width, size->height};
    FrameMarginsInset(FrameGetFontHeight(id) / 2, 0x1F, &margins);
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, TEMPLATES_LIST_CHILD_TITLE), 0x114, &margins, &p);
    FramePlaceInMargins(FrameGetChild(id, TEMPLATES_LIST_CHILD_VIEW), 0x60, &margins, &p);
    if (const HFrame wait = FrameGetChild(id, TEMPLATES_LIST_CHILD_WAIT))
        FrameSetRect(wait, {0, 0}, {size->width, size->height});
}

}  // namespace

uint32_t TemplatesListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TplListCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplList>(hdr);
            break;
        case FRAME_MSG_SIZE:
            TplListSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            const HFrame title = FrameGetChild(hdr.frameId, TEMPLATES_LIST_CHILD_TITLE);
            const float font = FrameGetFontHeight(hdr.frameId);
            // The one font height added is the half height of margin from TplListSize, counted
            // above and below. With a list of 200, a title of 18 and a font of 12 the result is
            // 230 high.
            const float titleHeight = FrameMeasure(title, {m->width, m->height}).y;
            const Vec2 list =
                FrameMeasure(TplListPage(TplObj<TplList>(hdr)), {m->width, m->height - titleHeight - font});
            *m->result = {list.x, list.y + titleHeight + font};
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            TplListOnNotify(TplObj<TplList>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case TEMPLATES_LIST_MSG_GET_PATH:
            // The caller's buffer must have room for TEMPLATES_LIST_PATH_CHARS characters.
            StrCopy(static_cast<char16_t*>(out), TplObj<TplList>(hdr)->path, TPL_LIST_PATH_CHARS);
            return 0;
        case TEMPLATES_LIST_MSG_GET_SELECTION:
            TplListGetSelection(TplObj<TplList>(hdr), static_cast<TemplatesListSelection*>(out));
            return 0;
        case TEMPLATES_LIST_MSG_ENTER:
            TplListEnter(TplObj<TplList>(hdr));
            return 0;
        case TEMPLATES_LIST_MSG_RELOAD: {
            TplList* l = TplObj<TplList>(hdr);
            // With no type chosen there is no store to load, so the request is ignored.
            if (l->type < ACCOUNT_TEMPLATE_TYPES)
                TplListReload(l);
            return 0;
        }
        case TEMPLATES_LIST_MSG_SELECT: {
            TplList* l = TplObj<TplList>(hdr);
            const auto* s = static_cast<const TemplatesListSelection*>(data);
            const HFrame page = TplListPage(l);
            // Id 0 has two readings: with isTemplate it means no selection, without it the parent
            // entry, which does not exist at the top level. Both cases without an entry clear the
            // selection, so a result of GET_SELECTION can be sent back unchanged.
            if (!s->id && (s->isTemplate || StrLen(l->path) <= 1)) {
                FrameSendMsg(page, TPL_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
                return 0;
            }
            const uint32_t code = s->id * 2 + (s->isTemplate ? 1 : 0);
            // An entry that is not in the folder shown clears the selection instead of leaving the
            // old one.
            if (CtlFrameListGetItemFrameId(page, code))
                FrameSendMsg(page, TPL_LIST_MSG_SELECT, TplListPtr(code), nullptr);
            else
                FrameSendMsg(page, TPL_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
            return 0;
        }
        case TEMPLATES_LIST_MSG_AGENT: {
            TplList* l = TplObj<TplList>(hdr);
            const AgentId agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (agent == l->agent)
                return 0;
            // Kept as well as sent on, because TplListAddTemplate gives it to the items added
            // later.
            l->agent = agent;
            TArray<HFrame> items;
            const HFrame page = TplListPage(l);
            // The items are collected before any is told of the agent. Message 91 can flip an
            // item's error flag and so sort it to another place, and a walk that went on from its
            // position could skip or repeat items.
            for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, nullptr); item;) {
                const uint32_t code = FrameGetChildCode(item);
                items.Add(item);
                item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, nullptr);
            }
            for (HFrame item : items)
                if (FrameIsValid(item))
                    FrameSendMsg(item, 91, TplListPtr(agent), nullptr);
            return 0;
        }
        case TEMPLATES_LIST_MSG_TYPE: {
            TplList* l = TplObj<TplList>(hdr);
            const uint32_t type = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The count itself is allowed here and means that no type is shown.
            if (type > ACCOUNT_TEMPLATE_TYPES)
                AssertFailed("templateType <= ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
            if (type == l->type)
                return 0;
            // The overlay was created for the old type, so it goes at once without a fade;
            // TplListReload makes a new one if the new store is not ready.
            if (const HFrame wait = FrameGetChild(hdr.frameId, TEMPLATES_LIST_CHILD_WAIT))
                FrameDestroy(wait);
            // Must be set before the reload, which unloads, loads and titles by this field.
            l->type = type;
            if (type == ACCOUNT_TEMPLATE_TYPES)
                FrameSendMsg(TplListPage(l), TPL_LIST_MSG_CLEAR, nullptr, nullptr);
            else
                TplListReload(l);
            return 0;
        }
        case UI_MSG_TEMPLATE_ADDED: {
            TplList* l = TplObj<TplList>(hdr);
            const uint32_t templateId = uint32_t(reinterpret_cast<uintptr_t>(data));
            // Other types' templates are ignored, and one already listed is skipped because
            // TplListAddTemplate asserts on a duplicate.
            if (l->type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType(templateId) == l->type &&
                !CtlFrameListGetItemFrameId(TplListPage(l), templateId * 2 + 1))
                TplListAddTemplate(l, templateId);
            return 0;
        }
        case UI_MSG_TEMPLATE_REMOVED: {
            TplList* l = TplObj<TplList>(hdr);
            const uint32_t code = uint32_t(reinterpret_cast<uintptr_t>(data)) * 2 + 1;
            // The message names only an id, so a template that is not listed here simply finds no
            // item.
            if (CtlFrameListGetItemFrameId(TplListPage(l), code))
                FrameSendMsg(TplListPage(l), TPL_LIST_MSG_REMOVE, TplListPtr(code), nullptr);
            return 0;
        }
        case UI_MSG_TEMPLATE_STORE_READY: {
            TplList* l = TplObj<TplList>(hdr);
            // The data is the type that became ready. The comparison keeps another type's message
            // from starting a rebuild, which would assert if this list's own store were not
            // loaded.
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == l->type && l->type < ACCOUNT_TEMPLATE_TYPES) {
                TplListWaitFade(l);
                TplListRebuild(l);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// Holds its own copy of the create parameter, since TplListWaitShow passes a local variable that
// is gone once it returns.
struct TplWait {
    uint32_t type = 0;
    uint32_t waitType = 0;
};

}  // namespace

uint32_t TemplatesWaitProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // The tip procedure becomes the base class, so whatever this procedure hands to
            // FrameDefProc is handled as for a tip.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE: {
            const auto* param =
                static_cast<const TemplatesWaitParam*>(data ? *static_cast<void* const*>(data) : nullptr);
            if (!param)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            TplWait* w = TplObj<TplWait>(hdr);
            w->type = param->type;
            w->waitType = param->waitType;
            if (!(w->type < ACCOUNT_TEMPLATE_TYPES))
                AssertFailed("m_templateType < ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
            if (!(w->waitType < TEMPLATES_WAIT_TYPES))
                AssertFailed("m_waitType < TEMPLATES_WAIT_TYPES", __FILE__, __LINE__);
            break;
        }
        case FRAME_MSG_DESTROY:
            TplObjFree<TplWait>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            // The base draws first and its result is kept for the return; the picture is then
            // added when layer 4 is asked for.
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p && (p->layers & (1u << 4))) {
                // Centres the square picture: in a frame of 200 x 100 the middle is (100, 50), and
                // the picture reaches half its side from there in each direction.
                const float half = TEMPLATES_WAIT_PICTURE_SIDE / 2, cx = p->width / 2, cy = p->height / 2;
                const float dims[2] = {64, 64};
                FrameSetLayerArt(hdr.frameId, {cx - half, cy - half, cx + half, cy + half},
                                 UiCtlArt::CPath(TEMPLATES_WAIT_ART), dims, 0, 0, 4, nullptr);
            }
            return result;
        }
        case TEMPLATES_WAIT_MSG_FADE:
            // The fade only changes the opacity. The timer of equal length is what removes the
            // frame, in the case below.
            FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, TPL_WAIT_FADE_SECONDS, 0);
            FrameSetTimer(hdr.frameId, TPL_WAIT_TIMER, TPL_WAIT_FADE_SECONDS);
            return 0;
        case FRAME_MSG_TIMER:
            // The id is not looked at, as this frame starts just the one timer.
            FrameDestroy(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t TemplatesTipProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE: {
            const auto* param =
                static_cast<const TemplatesTipParam*>(data ? *static_cast<void* const*>(data) : nullptr);
            // A tip needs a template; the agent may be 0, as it is for an item that has not been
            // given one.
            if (!param || !param->templateId)
                AssertFailed("createParam.templateId", __FILE__, __LINE__);
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            // The summary is the tip's only child, under code 0, by which the size and measure
            // cases find it.
            const HFrame summary =
                FrameCreate(hdr.frameId, 0x2280, 0, TemplatesSummaryProc, nullptr, nullptr);
            // The agent goes first, so the summary already knows it when the template arrives.
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, TplListPtr(param->agent), nullptr);
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TplListPtr(param->templateId), nullptr);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The summary fills the tip completely, and the measure case returns the summary's own
            // size, so the tip is as large as its content asks.
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = FrameMeasure(FrameGetChild(hdr.frameId, 0), {m->width, m->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
