// The template menu: load, save, manage and code entries for a build's template type and agent.
// Entries whose dialog is open are listed disabled, and the open list is dropped whenever a template
// dialog opens or closes, so that the next opening asks again.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Dialog indices run from 0 to 6, the values TemplatesStorageMenuDialog returns; the close message
// is checked against this bound.
constexpr uint32_t TEMPLATES_MENU_DIALOGS = 7;
// Indexed by the TEMPLATES_MENU_ENTRY_ value, as is the icon table below, so the order here must
// follow those values and not the order in which the rows are listed.
constexpr TextId TEMPLATES_MENU_TEXT[] = {59953, 54455, 54456, 54457};
constexpr uint32_t TEMPLATES_MENU_ICON[] = {4, 1, 3, 2};
// Bounds the values in the icon table. Each icon has two images, so the art record counts 2 * 5 =
// 10.
constexpr uint32_t TEMPLATES_MENU_STORAGE_ICONS = 5;
constexpr float TEMPLATES_MENU_ART_SIDE = 23;

// TemplatesStorageMenuArtProc passes the address of this one record on each call, so all template
// menus share it and whatever is written to it.
InvMenuArt s_templatesMenuArt = {INV_MENU_ART_TEMPLATES_BACKGROUND,
                                 INV_MENU_ART_TEMPLATES_ICONS,
                                 INV_MENU_ART_HIGHLIGHT,
                                 2 * TEMPLATES_MENU_STORAGE_ICONS,
                                 nullptr,
                                 nullptr,
                                 nullptr};

// State of one menu frame, allocated on create and freed on destroy. Agent 0 means no agent, which
// leaves out the load and save entries.
struct TemplatesMenuObj {
    HFrame frame;
    uint32_t agent;
    uint32_t type;
};

// The list is the child with code 0, the code given to FrameCreate when the menu is created.
HFrame TemplatesMenuList(const TemplatesMenuObj* menu) {
    return FrameGetChild(menu->frame, 0);
}

// Only closes the list and adds no rows itself; TemplatesMenuFill, handed over in OPS, supplies
// them again from the current type and agent.
void TemplatesMenuRebuild(const TemplatesMenuObj* menu) {
    FrameSendMsg(TemplatesMenuList(menu), UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
}

// Listeners answer through the pointer to the local, so they must write it during the broadcast.
// If nobody answers, shown stays 0 and the dialog counts as closed.
bool TemplatesMenuDialogOpen(uint32_t index) {
    uint32_t shown = 0;
    GmTemplateQuery query = {index, &shown};
    FrameBroadcastMsg(UI_MSG_TEMPLATE_DIALOG_QUERY, &query, nullptr);
    return shown != 0;
}

void TemplatesMenuFill(const TemplatesMenuObj* menu) {
    // TEMPLATES_MENU_TYPE_NONE is one past the real types, so there are no templates to load for
    // it.
    if (menu->type != TEMPLATES_MENU_TYPE_NONE)
        AccountCliTemplateLoad(menu->type);
    uint32_t entries[4];
    const uint32_t count = TemplatesStorageMenuEntries(menu->type, menu->agent != 0, entries);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = entries[i];
        bool disabled = TemplatesMenuDialogOpen(TemplatesStorageMenuDialog(entry, menu->type));
        // Loading is also barred while the current map is MISSION_MAP_GAME, even with no load
        // dialog open; the other entries stay usable there.
        if (entry == TEMPLATES_MENU_ENTRY_LOAD && MissionCliGetMap() == MISSION_MAP_GAME)
            disabled = true;
        // The row points into this buffer, so it must outlive the send below.
        TArray<char16_t> label;
        // The icon number travels in the pointer-sized parameter itself; it is not an address and
        // must not be dereferenced.
        const UiCtlDropMenuEntry row = {nullptr, entry, TemplatesStorageMenuArtProc,
                                        reinterpret_cast<void*>(uintptr_t(TEMPLATES_MENU_ICON[entry])),
                                        TextEncodeIdToBuffer(&label, TEMPLATES_MENU_TEXT[entry])};
        FrameSendMsg(TemplatesMenuList(menu),
                     disabled ? UI_CTL_DROP_MENU_MSG_ADD_DISABLED : UI_CTL_DROP_MENU_MSG_ADD,
                     const_cast<UiCtlDropMenuEntry*>(&row), nullptr);
    }
}

// The records live on the stack, so they are valid only during the broadcast. The menu registers
// for these same messages, which lets a choice made in one menu drop the list of another.
void TemplatesMenuChoose(const TemplatesMenuObj* menu, uint32_t entry) {
    switch (entry) {
        case TEMPLATES_MENU_ENTRY_CODE: {
            const TArray<char16_t> code;
            const GmChatTemplateShow show = {menu->agent, menu->type, &code, u""};
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SHOW_CODE, &show, nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_LOAD: {
            // The type must stay the first word, here and in the save record:
            // TemplatesMenuConcerned reads only that word to match a menu.
            const uint32_t record[2] = {menu->type, menu->agent};
            FrameBroadcastMsg(UI_MSG_TEMPLATE_LOAD, record, nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_MANAGE: {
            const uint32_t record[1] = {menu->type};
            FrameBroadcastMsg(UI_MSG_TEMPLATE_MANAGE, record, nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_SAVE: {
            const uint32_t record[2] = {menu->type, menu->agent};
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, record, nullptr);
            break;
        }
        default:
            AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    }
}

// Whether a template message concerns the menu's type.
bool TemplatesMenuConcerned(const TemplatesMenuObj* menu, uint32_t msgId, const void* data) {
    switch (msgId) {
        case UI_MSG_TEMPLATE_DIALOG_CLOSE: {
            // The close message carries the dialog index in the pointer value, unlike the other
            // messages, whose data points to a record.
            const auto index = uint32_t(uintptr_t(data));
            if (index >= TEMPLATES_MENU_DIALOGS)
                AssertFailed("index < GM_INT_TEMPLATES_DIALOGS", __FILE__, __LINE__);
            // The manage dialog is shared by all types, so its closing can re-enable an entry in
            // any menu.
            if (index == 4)
                return true;
            // These are the skills results of TemplatesStorageMenuDialog, and 0, 2 and 5 the
            // equipment ones; change both together. Closing dialog 6, for example, concerns a
            // skills menu but not an equipment one.
            const bool skills = index == 1 || index == 3 || index == 6;
            return skills ? menu->type == TEMPLATES_MENU_TYPE_SKILLS
                          : menu->type == TEMPLATES_MENU_TYPE_EQUIPMENT;
        }
        case UI_MSG_TEMPLATE_MANAGE:
            return true;
        // This record begins with the agent, so the type has to be read by field rather than as
        // the first word.
        case UI_MSG_TEMPLATE_SHOW_CODE:
            return data && static_cast<const GmChatTemplateShow*>(data)->templateType == menu->type;
        // Load and save arrive here. A message without data matches no menu.
        default:
            return data && *static_cast<const uint32_t*>(data) == menu->type;
    }
}

}  // namespace

// Maps an entry to the dialog it opens, so that Fill can ask whether that one is showing. Saving
// gives 6 for skills and 5 for equipment. Any type other than skills takes the equipment index,
// which does no harm for TYPE_NONE because its only entry is manage.
uint32_t TemplatesStorageMenuDialog(uint32_t entry, uint32_t type) {
    const bool skills = type == TEMPLATES_MENU_TYPE_SKILLS;
    switch (entry) {
        case TEMPLATES_MENU_ENTRY_CODE:
            return skills ? 1 : 0;
        case TEMPLATES_MENU_ENTRY_LOAD:
            return skills ? 3 : 2;
        case TEMPLATES_MENU_ENTRY_MANAGE:
            return 4;
        case TEMPLATES_MENU_ENTRY_SAVE:
            return skills ? 6 : 5;
        default:
            AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    }
}

// Writes the entries in display order and returns how many are valid; the rest of the array is
// left untouched. A real type gives load, save, manage, code with an agent (4) and manage, code
// without one (2). TYPE_NONE gives manage alone, whatever the agent.
uint32_t TemplatesStorageMenuEntries(uint32_t type, bool withAgent, uint32_t entries[4]) {
    if (type == TEMPLATES_MENU_TYPE_NONE) {
        entries[0] = TEMPLATES_MENU_ENTRY_MANAGE;
        return 1;
    }
    uint32_t count = 0;
    if (withAgent) {
        entries[count++] = TEMPLATES_MENU_ENTRY_LOAD;
        entries[count++] = TEMPLATES_MENU_ENTRY_SAVE;
    }
    entries[count++] = TEMPLATES_MENU_ENTRY_MANAGE;
    entries[count++] = TEMPLATES_MENU_ENTRY_CODE;
    return count;
}

uint32_t TemplatesStorageMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    static const InvDropMenuOps OPS = {
        [](const void* obj) { TemplatesMenuFill(static_cast<const TemplatesMenuObj*>(obj)); },
        [](const void* obj, uint32_t entry) {
            TemplatesMenuChoose(static_cast<const TemplatesMenuObj*>(obj), entry);
        }};
    // The shared drop menu handling goes first and gets the fill and choose callbacks; a message
    // it takes does not reach the switch.
    if (InvDropMenuOwnerMsg(hdr, data, OPS))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // Starts with no agent and no type, so until the set messages arrive the menu offers
            // only manage.
            auto* menu = GmCtlObjNew<TemplatesMenuObj>(hdr, "!*hdr.param");
            *menu = {hdr.frameId, 0, TEMPLATES_MENU_TYPE_NONE};
            UiCtlDropMenuCreateParam create = {TemplatesStorageMenuArtProc, nullptr};
            FrameCreate(hdr.frameId, 0x280, 0, UiCtlDropMenuProc, &create, nullptr);
            for (const uint32_t msg : {UI_MSG_TEMPLATE_SHOW_CODE, UI_MSG_TEMPLATE_DIALOG_CLOSE,
                                       UI_MSG_TEMPLATE_LOAD, UI_MSG_TEMPLATE_MANAGE, UI_MSG_TEMPLATE_SAVE})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<TemplatesMenuObj>(hdr);
            break;
        case TEMPLATES_MENU_MSG_SET_AGENT: {
            TemplatesMenuObj* menu = GmCtlObjOf<TemplatesMenuObj>(hdr);
            const auto agent = uint32_t(uintptr_t(data));
            // Setting the same agent again leaves an open list alone. A different one can change
            // which entries exist, so the old rows must go.
            if (agent != menu->agent) {
                menu->agent = agent;
                TemplatesMenuRebuild(menu);
            }
            return 0;
        }
        case TEMPLATES_MENU_MSG_SET_TYPE: {
            TemplatesMenuObj* menu = GmCtlObjOf<TemplatesMenuObj>(hdr);
            const auto type = uint32_t(uintptr_t(data));
            // TYPE_NONE itself is a valid setting; only larger values are rejected.
            if (type > TEMPLATES_MENU_TYPE_NONE)
                AssertFailed("templateType <= ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
            if (type != menu->type) {
                menu->type = type;
                TemplatesMenuRebuild(menu);
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_SHOW_CODE:
        case UI_MSG_TEMPLATE_DIALOG_CLOSE:
        case UI_MSG_TEMPLATE_LOAD:
        case UI_MSG_TEMPLATE_MANAGE:
        case UI_MSG_TEMPLATE_SAVE: {
            const TemplatesMenuObj* menu = GmCtlObjOf<TemplatesMenuObj>(hdr);
            if (TemplatesMenuConcerned(menu, hdr.msgId, data))
                TemplatesMenuRebuild(menu);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t TemplatesStorageMenuArtProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return InvMenuArtProc(hdr, data, out, &s_templatesMenuArt, TemplatesStorageMenuImage,
                          TEMPLATES_MENU_ART_SIDE);
}

// Kinds other than 4 and 5 have no image and give -1 before the icon is checked.
int32_t TemplatesStorageMenuImage(uint32_t icon, uint32_t kind) {
    if (kind != 4 && kind != 5)
        return -1;
    if (icon >= TEMPLATES_MENU_STORAGE_ICONS)
        AssertFailed("iconIndex < STORAGE_ICONS", __FILE__, __LINE__);
    // Images lie in pairs, kind 5 on the even index and kind 4 on the odd one after it: icon 3
    // gives 6 for kind 5 and 7 for kind 4. The highest icon, 4, ends at 9, the last of the ten.
    return int32_t(2 * icon + (kind == 4 ? 1 : 0));
}
