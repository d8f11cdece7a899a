// What the template dialogs share: child codes, texts and the calls they have in common.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Game/Account/AccountCli.h"
#include "Game/Ui/Game/Templates/Templates.h"

#include <cstdint>
#include <new>

constexpr uint32_t TEMPLATES_CHAT_COMM_TYPE = 10;
constexpr uint32_t TEMPLATES_EDIT_MSG_MAX_CHARS = 90;

// Texts.
constexpr uint32_t TEMPLATES_TEXT_NONE = 3;
constexpr uint32_t TEMPLATES_TEXT_CLOSE = 24;
constexpr uint32_t TEMPLATES_TEXT_UP = 27;
constexpr uint32_t TEMPLATES_TEXT_MANAGE_CLOSE = 40;
constexpr uint32_t TEMPLATES_TEXT_LOAD = 50491;
constexpr uint32_t TEMPLATES_TEXT_SAVE = 50492;
constexpr uint32_t TEMPLATES_TEXT_NAME_LABEL = 50801;
constexpr uint32_t TEMPLATES_TEXT_OPEN = 59775;
constexpr uint32_t TEMPLATES_TEXT_REFRESH = 59046;
constexpr uint32_t TEMPLATES_TEXT_CHAT = 59954;
constexpr uint32_t TEMPLATES_TEXT_CODE_LABEL = 59956;
constexpr uint32_t TEMPLATES_TEXT_NAME_EQUIP = 59955;
constexpr uint32_t TEMPLATES_TEXT_NAME_SKILLS = 44160;
constexpr uint32_t TEMPLATES_TEXT_TITLE_SKILLS = 58904;
constexpr uint32_t TEMPLATES_TEXT_TITLE_EQUIP = 58903;
constexpr uint32_t TEMPLATES_TEXT_LOADED = 50524;
constexpr uint32_t TEMPLATES_TEXT_LOAD_BAD_DATA = 54096;
constexpr uint32_t TEMPLATES_TEXT_LOAD_FILE = 54097;
constexpr uint32_t TEMPLATES_TEXT_LOAD_FAILED = 54098;
constexpr uint32_t TEMPLATES_TEXT_HERO_LEFT = 54099;
constexpr uint32_t TEMPLATES_TEXT_HERO_LEFT_SAVE = 55528;
constexpr uint32_t TEMPLATES_TEXT_SAVED = 50529;
constexpr uint32_t TEMPLATES_TEXT_SAVE_FILE = 54103;
constexpr uint32_t TEMPLATES_TEXT_SAVE_FAILED = 54104;
constexpr uint32_t TEMPLATES_TEXT_DELETED = 54102;
constexpr uint32_t TEMPLATES_TEXT_DELETE_FILE = 54100;
constexpr uint32_t TEMPLATES_TEXT_DELETE_FAILED = 54101;
constexpr uint32_t TEMPLATES_TEXT_DELETE = 54202;
constexpr uint32_t TEMPLATES_TEXT_TAB_EQUIP = 54205;
constexpr uint32_t TEMPLATES_TEXT_TAB_SKILLS = 54206;
constexpr uint32_t TEMPLATES_TEXT_RENAME = 63266;
constexpr uint32_t TEMPLATES_TEXT_RENAME_LABEL = 63267;
constexpr uint32_t TEMPLATES_TEXT_RENAME_TITLE = 63268;
constexpr uint32_t TEMPLATES_TEXT_RENAMED = 63269;
constexpr uint32_t TEMPLATES_TEXT_RENAME_FAILED = 63270;

void* TplDlgPtr(uintptr_t value);
HFrame TplDlgButton(HFrame parent, uint32_t code, uint32_t textId, uint32_t styles);
void TplDlgSetButtonText(HFrame button, uint32_t textId);
// A chat-log line of the template windows' communication type.
void TplDlgChat(const TArray<char16_t>& coded);
void TplDlgGetEditText(HFrame edit, TArray<char16_t>* text);
TemplatesListSelection TplDlgSelection(HFrame list);
// The list's folder joined with a typed name as the store names it; false when it does not fit.
bool TplDlgJoinName(HFrame list, const char16_t* typed, char16_t* joined);
// The agent inventory's equipment record without the costume slots.
void TplDlgCopySpec(uint32_t inventory, AccountTemplateDataEquip* data);
// Asks for the agent inventory's equipment record; false (logged) when the agent has no inventory.
bool TplDlgRequestSpec(AgentId agent);

// What the code, load and save dialogs keep of the character they were opened for.
struct TplAgentDialog {
    HFrame frameId = 0;
    uint32_t type = ACCOUNT_TEMPLATE_TYPES;
    AgentId agent = 0;
    TArray<char16_t> agentName;
};
// Fills the shared part at creation. `nameCheck` names the assertion of an agent without a name
// (the dialog reads it as the source or the target of the template).
void TplAgentDialogInit(TplAgentDialog* d, const FrameMsgHdr& hdr, uint32_t type, AgentId agent,
                        const char* nameCheck);

// Takes the equipment record of the dialog's agent when it is the one the dialog waits for (data:
// the inventory id the record arrived for); true when taken.
bool TplDlgTakeSpec(const TplAgentDialog& d, const void* data, bool* hasData,
                    AccountTemplateDataEquip* equip);

// A window's instance in its frame's class parameter: made on FRAME_MSG_CREATE, found after it,
// gone with FRAME_MSG_DESTROY.
template <typename T>
T* TplObj(const FrameMsgHdr& hdr) {
    void*& slot = *hdr.param;
    if (hdr.msgId == FRAME_MSG_CREATE && slot)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    if (hdr.msgId == FRAME_MSG_CREATE)
        slot = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
    if (!slot)
        AssertFailed("ptr", __FILE__, __LINE__);
    return static_cast<T*>(slot);
}
template <typename T>
void TplObjFree(const FrameMsgHdr& hdr) {
    if (auto* obj = static_cast<T*>(*hdr.param)) {
        obj->~T();
        MemFree(obj);
    }
    *hdr.param = nullptr;
}
