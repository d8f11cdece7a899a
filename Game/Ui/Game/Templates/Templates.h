// The skill and equipment template windows: the summary of one template, the browser of the
// stored templates, and the code, load, save and manage dialogs of the game view. Templates on
// disk are read and written through the account client's template stores; codes through its
// template codec. The rules they share are TemplatesRules.h.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Game/Account/AccountCli.h"

#include <cstdint>

// ---- Summary of one template (TemplatesSummaryProc) ----
enum : uint32_t {
    TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000,  // child 0 opens the shown data as a code
    TEMPLATES_SUMMARY_STYLE_READ_ONLY = 0x2000,    // inside tooltips: nothing takes the mouse
};
enum : uint32_t {
    TEMPLATES_SUMMARY_MSG_CODED_TITLE = 86,    // coded text or null
    TEMPLATES_SUMMARY_MSG_LITERAL_TITLE = 87,  // wide string, at the next rebuild
    TEMPLATES_SUMMARY_MSG_AGENT = 88,          // agent id
    TEMPLATES_SUMMARY_MSG_EQUIP = 89,          // const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_TEMPLATE = 90,       // template id or 0
    TEMPLATES_SUMMARY_MSG_SKILL = 91,          // const AccountTemplateDataSkill*
};
enum : uint32_t {
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILLS = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_TITLE = 5,
};
// The skill summary's children: images 0..7, the attribute list, the profession line; the
// equipment summary's: the profession line, item images 1..7, upgrade b of row r at r + 10 (b + 1).
enum : uint32_t {
    TEMPLATES_SKILLS_CHILD_ATTRIBS = 9,
    TEMPLATES_SKILLS_CHILD_PROFESSIONS = 10,
    TEMPLATES_EQUIP_CHILD_PROFESSION = 0,
};
constexpr uint32_t TEMPLATES_TEXT_CODE_BUTTON = 59953;
constexpr uint32_t TEMPLATES_TEXT_READ_BAD_DATA = 47349;
constexpr uint32_t TEMPLATES_TEXT_READ_FAILED = 47350;
constexpr uint32_t TEMPLATES_TEXT_READ_FILE = 47351;
constexpr uint32_t TEMPLATES_TEXT_ATTRIB_LINE = 47348;
constexpr uint32_t TEMPLATES_TEXT_TWO_PROFESSIONS = 767;
uint32_t TemplatesSummaryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesSkillSummaryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesEquipSummaryProc(const FrameMsgHdr& hdr, void* data, void* out);
// The coded text in the warning mark-up.
const char16_t* TemplatesSummaryWarningText(const char16_t* codedText, TArray<char16_t>* out);
// The skills a skill summary shows, slot by slot (tests and tools).
void TemplatesSkillSummaryShown(HFrame skillSummary, uint32_t skills[ACCOUNT_SKILL_SLOTS]);

// UI_MSG_TEMPLATE_SHOW_CODE's record is GmChatTemplateShow (GmChatLog.h): {agent, type, code, name}.
// UI_MSG_TEMPLATE_LOAD's: {type, agent}. UI_MSG_TEMPLATE_SAVE's: {type, agent, data when no agent}.
struct TemplatesLoadOpen {
    uint32_t type;
    AgentId agent;
};
struct TemplatesSaveOpen {
    uint32_t type;
    AgentId agent;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
};
struct TemplatesManageOpen {
    uint32_t type;  // ACCOUNT_TEMPLATE_TYPES: none
};

// ---- Browser of the stored templates (TemplatesListProc) ----
constexpr uint32_t TEMPLATES_LIST_PATH_CHARS = 260;
enum : uint32_t {
    TEMPLATES_LIST_CHILD_VIEW = 0,
    TEMPLATES_LIST_CHILD_TITLE = 1,
    TEMPLATES_LIST_CHILD_WAIT = 2,
};
// The list items' icons (a folder, the parent entry, a template: 16 x 16 each, a 64 x 16 art) and
// the wait overlay's picture (32 x 32 in its middle, a 64 x 64 art).
constexpr uint32_t TEMPLATES_ITEM_ICON_ART = 358402;  // file-name words 0x7E01 0x0105
constexpr uint32_t TEMPLATES_WAIT_ART = 358403;       // file-name words 0x7E02 0x0105
constexpr float TEMPLATES_WAIT_PICTURE_SIDE = 32;
enum : uint32_t {
    TEMPLATES_LIST_MSG_GET_PATH = 86,       // out: TEMPLATES_LIST_PATH_CHARS characters
    TEMPLATES_LIST_MSG_GET_SELECTION = 87,  // out: TemplatesListSelection
    TEMPLATES_LIST_MSG_ENTER = 88,          // opens the selected folder or goes up
    TEMPLATES_LIST_MSG_RELOAD = 89,
    TEMPLATES_LIST_MSG_SELECT = 90,  // const TemplatesListSelection*
    TEMPLATES_LIST_MSG_AGENT = 91,   // agent id
    TEMPLATES_LIST_MSG_TYPE = 92,    // template type, ACCOUNT_TEMPLATE_TYPES: none
};
// Notifications: a template pressed (its id) or a folder entered (0); a template double-pressed
// (its child code); the selection changed (TemplatesListSelection).
enum : uint32_t {
    TEMPLATES_LIST_NOTIFY_PRESSED = 7,
    TEMPLATES_LIST_NOTIFY_DOUBLE = 8,
    TEMPLATES_LIST_NOTIFY_SELECTION = 9,
};
// {template id, 1}, {folder id, 0}, the parent entry {0, 0}, nothing {0, 1}.
struct TemplatesListSelection {
    uint32_t id;
    uint32_t isTemplate;
};
uint32_t TemplatesListProc(const FrameMsgHdr& hdr, void* data, void* out);
// The items: create parameter the folder id (0: the parent entry) or the template id.
uint32_t TemplatesDirItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesTemplateItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// The wait overlay while a store loads.
struct TemplatesWaitParam {
    uint32_t type;
    uint32_t waitType;  // below TEMPLATES_WAIT_TYPES
};
constexpr uint32_t TEMPLATES_WAIT_TYPES = 1;
constexpr uint32_t TEMPLATES_WAIT_MSG_FADE = 86;  // fades out over a quarter second, then goes
uint32_t TemplatesWaitProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tooltip of a template item: its summary, read-only.
struct TemplatesTipParam {
    uint32_t templateId;
    AgentId agent;
};
uint32_t TemplatesTipProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The game view's dialogs ----
enum : uint32_t {
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,
    TEMPLATES_LOAD_CHILD_REFRESH = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_NOTICE = 6,
};
enum : uint32_t {
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_REFRESH = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_NOTICE = 7,
    TEMPLATES_SAVE_CHILD_LABEL = 8,
};
enum : uint32_t {
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_LOAD = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_CHAT = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};
enum : uint32_t {
    TEMPLATES_MANAGE_CHILD_PAGES = 0,
    TEMPLATES_PAGE_CHILD_CLOSE = 0,
    TEMPLATES_PAGE_CHILD_DELETE = 1,
    TEMPLATES_PAGE_CHILD_OPEN = 2,
    TEMPLATES_PAGE_CHILD_REFRESH = 3,
    TEMPLATES_PAGE_CHILD_RENAME = 4,
    TEMPLATES_PAGE_CHILD_LIST = 5,
    TEMPLATES_PAGE_CHILD_RENAME_BOX = 6,
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_NAME = 2,
    TEMPLATES_RENAME_CHILD_LABEL = 3,
};
constexpr float TEMPLATES_MANAGE_WIDTH = 370;
constexpr float TEMPLATES_MANAGE_HEIGHT = 200;
// Create parameters: GmChatTemplateShow, TemplatesLoadOpen, TemplatesSaveOpen, TemplatesManageOpen.
uint32_t TemplatesCodeProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesLoadProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesSaveProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesManageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesManagePageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t TemplatesRenameProc(const FrameMsgHdr& hdr, void* data, void* out);
// The chat text of a template: "[name;code]" with the skills as a template stores them.
void TemplatesChatText(const char16_t* name, uint32_t type, const AccountTemplateDataSkill& skill,
                       const AccountTemplateDataEquip& equip, TArray<char16_t>* text);
