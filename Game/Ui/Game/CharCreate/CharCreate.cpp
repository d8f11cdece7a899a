/*
 * Runs the character creation screen as one frame whose pages share a CrContext. Pages notify the
 * frame by child code and it moves the context's state; CR_MSG_STATE_CHANGED then makes
 * UpdatePages show, create or hide pages by the PAGES table. Creating turns the pages off and
 * sends the name; a refusal turns them on again, while success keeps the reply, saves the slot
 * order and asks to play the character. The answer to that ends in a created or leave notification
 * or an error dialog. The context has to outlive the pages.
 */
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Game/Ui/Game/CharCreate/CrAppearance.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace CharCreateDetail {

// The notification by which pages and buttons ask to go on. The error dialogs use the same number
// for one of their answers, so OnNotify reads it per child.
constexpr uint32_t PRESSED = 7;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_CREATE = 447;
constexpr uint32_t STYLE_DISABLED = 0x2;
constexpr uint32_t ERROR_EVENT_SELECT = GC_EVT_CHARACTER_PLAY;

// Null in either hook means the normal behaviour: sounds from the archive, and GcCharacterPlay for
// entering.
CrSoundProc s_soundProc;
CrSelectProc s_selectProc;

// Shared body of the screen's buttons: sets the base class and styles as the class is created,
// then the caption once the button exists.
uint32_t ButtonProc(const FrameMsgHdr& hdr, void* data, void* out, uint32_t styles, uint32_t text) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlBtnProc;
        *create->styles |= styles;
    } else if (hdr.msgId == FRAME_MSG_CREATE) {
        // The base has to handle creation first; the caption is set on the finished button.
        const uint32_t result = FrameDefProc(hdr, data, out);
        CtlBtnSetCodedText(hdr.frameId, TextEncodeId(text));
        return result;
    }
    return FrameDefProc(hdr, data, out);
}

// Serves both the cancel and the previous button, which look alike; OnNotify tells them apart by
// child code.
uint32_t CrBtnBackProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return ButtonProc(hdr, data, out, 0x42000, TEXT_BACK);
}

uint32_t CrBtnCreateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        // Creating stays impossible until the context says otherwise.
        const auto* create = static_cast<FrameClassCreateData*>(data);
        // The create parameter is the context that UpdatePages passes to each page. Without one
        // the button starts disabled.
        const auto* context = static_cast<const CrContext*>(create->createParam);
        if (!context || !context->CanCreate())
            *create->styles |= STYLE_DISABLED;
    }
    return ButtonProc(hdr, data, out, 0x44000, TEXT_CREATE);
}

// The row index is the page's child code.
const CrPageDef PAGES[CR_PAGE_ROWS] = {
    {u"Appearance", CrAppearanceProc, 0x08, 0, 0, 0},  // 0
    {u"BodyScale", CrBodyScaleProc, 0x10, 0, 0, 0},    // 1
    {u"CameraHelp", CrCameraHelpProc, 0x20, 1, 0, 0},  // 2
    {u"Chapter", CrChapterProc, 0x01, 0, 0, 0},        // 3
    {u"Doll", CrAppearanceDollProc, 0x38, 0, 0, 0},    // 4
    {u"ItemColor", CrItemColorProc, 0x10, 0, 0, 0},    // 5
    {u"Modes", CrModesPageProc, 0x20, 0, 0, 0},        // 6
    {u"Name", CrNameProc, 0x20, 0, 0, 1},              // 7
    {u"Profession", CrProfessionProc, 0x02, 0, 0, 0},  // 8
    {u"Sex", CrSexProc, 0x04, 0, 0, 1},                // 9
    {u"State", CrStateHeaderProc, 0x3f, 0, 0, 0},      // 10
    {u"StateCancel", CrBtnBackProc, 0x01, 0, 2, 0},    // 11
    {u"StateCreate", CrBtnCreateProc, 0x20, 0, 2, 0},  // 12
    {u"StateNext", UiBtnNextProc, 0x1f, 0, 2, 0},      // 13
    {u"StatePrev", CrBtnBackProc, 0x3e, 0, 2, 0},      // 14
    {u"StateTitle", CrStateTitleProc, 0x3f, 0, 1, 0},  // 15
};

struct StateDef {
    const char16_t* form;
    uint32_t title;
};
// Indexed by state, so the order must match the state numbers and the bits of the page masks.
const StateDef STATES[CREATE_STATES] = {
    {u"CharCreate-StateChapterSelection", 362},
    {u"CharCreate-StateProfession", 364},
    {u"CharCreate-StateSex", 366},
    {u"CharCreate-StateAppearance", 360},
    {u"CharCreate-StateBody", 361},
    {u"CharCreate-StateName", 365},
};

// The server's reply as the frame keeps it while the new character is entered.
struct CrCreatedChar {
    uint8_t key[16];
    // Filled when the create button is pressed, before any reply, because a retry sends it again.
    // The reply's name then replaces it.
    char16_t name[CR_NAME_CHARS];
    uint32_t value;
    // Kept at or below CR_SUMMARY_BYTES by OnCreated; 0 means the character is entered without a
    // summary.
    uint32_t summaryBytes;
    uint8_t summary[CR_SUMMARY_BYTES];
};

// The creation frame's instance. It owns the context and turns notifications, messages and the
// play event into state changes, requests and notifications to its owner.
class CCharCreate : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnNotify(void* data) override;
    void OnEvent(void* data) override;
    void OnMessage(uint32_t msgId, const void* data, void* out);
    void Tick() { m_context->Tick(); }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void UpdatePages();
    void EnablePages(bool enable);
    void GoNext();
    void SendCreateRequest();
    void OnCreated(const MissionCharacterCreated& created);
    void OnCreateFailed(uint32_t code);
    void OnSelectResult(const uint8_t* data, uint32_t bytes);
    void SaveOrder();
    // Profession messages can concern other agents; only the player's own may change the context.
    bool IsPlayerAgent(uint32_t agent) const {
        return agent == CharCliPlayerGetAgent(MissionCliGetPlayerId());
    }

    // Owned: made in OnCreate, destroyed in OnDestroy after the pages that point to it.
    CrContext* m_context = nullptr;
    // False while a create request is outstanding and while the character is being entered, which
    // keeps context changes from turning the create button on.
    bool m_pagesEnabled = true;
    // Holds the cancelling and entering bits, which the two queries in OnMessage report.
    uint32_t m_flags = 0;
    CrCreatedChar m_created = {};
};

void CCharCreate::OnCreate(void* createParam) {
    const auto* param = static_cast<const UiGameCharCreateParam*>(createParam);
    UiIconCreateSkillOverlays();
    // Placed in memory from MemAlloc, so OnDestroy must run the destructor and MemFree by hand
    // instead of using delete.
    m_context =
        new (MemAlloc(sizeof(CrContext), 0, __FILE__, __LINE__)) CrContext(param ? param->pregame : 0);
    if (param && param->createOption)
        m_context->SetPvp();
    else
        m_context->SetPve();
    // The doll is made ahead of the other pages, even if the first state does not want it;
    // UpdatePages then hides it. Its row has no focus and no layer, so it misses none of the
    // set-up given to pages created there.
    const CrPageDef& doll = PAGES[CR_CHILD_DOLL];
    FrameCreate(m_frameId, 0, CR_CHILD_DOLL, doll.proc, m_context, doll.name);
    UpdatePages();
    // The messages this frame wants: render drives Tick, and those handled in OnMessage arrive
    // through CharCreateProc. The play event is not here, since it is registered only while a
    // character is entered.
    for (uint32_t id : {CR_MSG_STATE_CHANGED, CR_MSG_CAN_CREATE_CHANGED, uint32_t(FRAME_MSG_RENDER),
                        uint32_t(FRAME_MSG_GAMEPAD_MODE), UI_MSG_ATTRIB_CHANGED, UI_MSG_PROFESSIONS_SET,
                        UI_MSG_CHARACTER_CREATE_FAILED, UI_MSG_CHARACTER_CREATED, UI_MSG_ITEM_ADDED,
                        UI_MSG_ITEM_DESTROYED, UI_MSG_ITEM_KEPT, UI_MSG_ITEM_MATCHED,
                        UI_MSG_CHAR_CREATE_OPEN_QUERY, UI_MSG_CHAR_CREATE_HOLD_QUERY})
        FrameRegisterMsg(m_frameId, id);
    FrameGamepadActivate(m_frameId);
}

void CCharCreate::OnDestroy() {
    if (!m_context)
        AssertFailed("m_context", __FILE__, __LINE__);
    // The pages go first: they hold the context.
    FrameDestroyChildren(m_frameId);
    CompositeShutdown();
    UiIconShutdown();
    // Matches the placement new in OnCreate.
    m_context->~CrContext();
    MemFree(m_context);
    m_context = nullptr;
}

// Brings the children in line with the current state. Pages are created the first time a state
// wants them and only hidden afterwards, so going back and forth keeps the same page frames.
void CCharCreate::UpdatePages() {
    const uint32_t state = m_context->GetState();
    const bool handheld = GcPlatformIsSteamDeck();
    for (uint32_t row = 0; row < CR_PAGE_ROWS; ++row) {
        const CrPageDef& def = PAGES[row];
        HFrame child = Child(row);
        if (!CrPageWanted(row, state, handheld)) {
            if (child)
                FrameShow(child, false);
            continue;
        }
        if (child) {
            FrameShow(child, true);
        } else {
            child = FrameCreate(m_frameId, 0, row, def.proc, m_context, def.name);
            if (!child)
                continue;
            // Done once at creation, since a page that is shown again still has its subclass and
            // layer.
            if (def.focus)
                FrameSubclass(child, CtlDefDlgProc, 0);
            if (def.layer)
                FrameSetSiblingLayer(child, def.layer);
        }
        // The rows with focus, Sex and Name, have masks 0x04 and 0x20 without a common bit, so one
        // page at most takes the focus in a state.
        if (def.focus)
            FrameSetFocus(child);
    }
    if (const HFrame title = Child(CR_CHILD_STATE_TITLE))
        CtlTextSetCodedText(title, TextEncodeId(CrStateTitle(state)));
    // Applied last, when the children wanted by this state have been created and shown.
    FrameApplyForm(m_frameId, CrStateForm(state));
}

void CCharCreate::EnablePages(bool enable) {
    // Remembered for CR_MSG_CAN_CREATE_CHANGED, which may arrive while the pages are off.
    m_pagesEnabled = enable;
    for (uint32_t row = 0; row < CR_PAGE_ROWS; ++row)
        if (const HFrame child = Child(row))
            FrameEnable(child, enable);
    // The loop has just treated the create button like any other page; this corrects it, as it
    // also needs the context's consent.
    if (const HFrame create = Child(CR_CHILD_STATE_CREATE))
        FrameEnable(create, enable && m_context->CanCreate());
}

void CCharCreate::GoNext() {
    CrPlaySound(CR_SOUND_NAVIGATE);
    const uint32_t state = m_context->GetState();
    // The name state is the last one; from there only the create button leads on.
    if (state < CR_STATE_NAME)
        m_context->SetState(state + 1);
}

void CCharCreate::OnNotify(void* data) {
    const auto& notify = *static_cast<const FrameNotifyData*>(data);
    const uint32_t code = notify.childCode;
    // Leaves out the child codes below the chapter page, which are the appearance, body scale and
    // camera help pages, and anything past the select error.
    if (code < CR_CHILD_CHAPTER || code > CR_CHILD_SELECT_ERROR)
        return;
    switch (code) {
        case CR_CHILD_CHAPTER:
        case CR_CHILD_PROFESSION:
        case CR_CHILD_SEX:
        case CR_CHILD_STATE_NEXT:
            if (notify.notifyId == PRESSED)
                GoNext();
            break;
        case CR_CHILD_STATE_CANCEL:
            if (notify.notifyId != PRESSED)
                break;
            CrPlaySound(CR_SOUND_NAVIGATE);
            // Set before the owner is notified, so that an open query made during the notification
            // already sees the cancel.
            m_flags |= CHAR_CREATE_FLAG_CANCELLING;
            FrameNotify(m_frameId, CR_NOTIFY_CANCEL, nullptr, nullptr);
            break;
        case CR_CHILD_STATE_CREATE:
            if (notify.notifyId != PRESSED)
                break;
            memset(m_created.name, 0, sizeof(m_created.name));
            // Message 86 takes the buffer's size in characters and writes the page's name into it.
            // The buffer is cleared before and terminated after, so it is a valid string even
            // without a page.
            if (const HFrame name = Child(CR_CHILD_NAME))
                FrameSendMsg(name, 86, reinterpret_cast<void*>(uintptr_t(CR_NAME_CHARS)), m_created.name);
            m_created.name[CR_NAME_CHARS - 1] = 0;
            SendCreateRequest();
            break;
        case CR_CHILD_STATE_PREV: {
            if (notify.notifyId != PRESSED)
                break;
            CrPlaySound(CR_SOUND_NAVIGATE);
            const uint32_t state = m_context->GetState();
            // The first state has no predecessor; its button is the cancel button instead.
            if (state > CR_STATE_CHAPTER_SELECTION && state < CREATE_STATES)
                m_context->SetState(state - 1);
            break;
        }
        case CR_CHILD_CREATE_ERROR:
            // A retry sends the name of the refused request again, not what the page holds now.
            if (notify.notifyId == 8)
                SendCreateRequest();
            else if (notify.notifyId == 7)
                EnablePages(true);
            break;
        // The character already exists when this dialog appears, so both answers leave the screen
        // rather than return to editing.
        case CR_CHILD_SELECT_ERROR:
            if (notify.notifyId == 7 || notify.notifyId == 8)
                FrameNotify(m_frameId, CR_NOTIFY_LEAVE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// Sends what m_created.name holds, so the caller has to have filled it; appearance and options are
// read from the context at this moment.
void CCharCreate::SendCreateRequest() {
    CrPlaySound(CR_SOUND_NAVIGATE);
    const uint32_t appearance = m_context->GetAppearance();
    // The request takes eight bytes: the packed appearance fills the first four and the rest stay
    // zero.
    uint8_t words[8] = {};
    memcpy(words, &appearance, 4);
    const uint32_t options =
        CrCreateOptions((m_context->TestOptions(0x4) ? 0x4 : 0) | (m_context->TestOptions(0x8) ? 0x8 : 0) |
                        (m_context->TestOptions(0x10) ? 0x10 : 0));
    // Turned off before the request goes out, so that a second press cannot follow it.
    EnablePages(false);
    MissionCliCreateCharacter(m_created.name, words, options);
}

void CCharCreate::OnCreateFailed(uint32_t code) {
    EnablePages(true);
    char16_t name[CR_NAME_CHARS] = {};
    // Read into a local buffer for the error text, because m_created.name must keep the refused
    // name for a retry.
    if (const HFrame page = Child(CR_CHILD_NAME))
        FrameSendMsg(page, 86, reinterpret_cast<void*>(uintptr_t(CR_NAME_CHARS)), name);
    name[CR_NAME_CHARS - 1] = 0;
    UiErrorShowNamed(m_frameId, CR_CHILD_CREATE_ERROR, code, name);
}

// Stores the new character's slot in the slot order preference by inserting its byte at the place
// its name takes among the existing ones.
void CCharCreate::SaveOrder() {
    TArray<GcCharacterInfo> records;
    GcCharacterInfo info;
    // Characters marked for deletion are left out, and so is the new one if it is already listed,
    // since CrOrderInsert adds it itself.
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i)
        if (info.deletion == 0 && StrCmp(info.name, m_created.name, CR_NAME_CHARS) != 0)
            records.Add(info);
    TArray<const char16_t*> names;
    // The pointers lead into records, so they are gathered only when the list is complete; adding
    // to it could move its contents.
    for (uint32_t i = 0; i < records.Count(); ++i)
        names.Add(records[i].name);
    // Stays 0 when there is no scene to ask for the chosen slot.
    uint32_t slot = 0;
    if (const HFrame scene = m_context->GetSceneFrame())
        FrameSendMsg(scene, UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
    TArray<uint8_t> old;
    UiChOrderFromString(PrefGetString(PREF_STRING_SLOT_ORDER), &old);
    TArray<uint8_t> bytes;
    CrOrderInsert(old.Ptr(), old.Count(), names.Ptr(), names.Count(), m_created.name, slot, PREF_STRING_CHARS,
                  &bytes);
    // The stored string holds two bytes a unit; a zero high byte ends it without adding one.
    if (bytes.Count() & 1)
        bytes.Add(0);
    TArray<char16_t> text;
    UiChOrderToString(bytes, &text);
    PrefSetString(PREF_STRING_SLOT_ORDER, text.Ptr());
}

void CCharCreate::OnCreated(const MissionCharacterCreated& created) {
    // The reply is copied because it is needed again in OnSelectResult, after this message is
    // over.
    memcpy(m_created.key, created.key, sizeof(m_created.key));
    memset(m_created.name, 0, sizeof(m_created.name));
    if (created.name)
        StrCopy(m_created.name, created.name, CR_NAME_CHARS);
    m_created.value = created.value;
    // The summary goes into a fixed buffer, so its size is checked before the copy, as is a size
    // that comes without data. Neither stops the character from being entered.
    if (created.summaryBytes > CR_SUMMARY_BYTES || (created.summaryBytes && !created.summary)) {
        LogMsg(LOG_ERROR, "Created character's summary of %u bytes refused; entering without it",
               created.summaryBytes);
        m_created.summaryBytes = 0;
    } else {
        m_created.summaryBytes = created.summaryBytes;
        if (created.summaryBytes)
            memcpy(m_created.summary, created.summary, created.summaryBytes);
    }
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, m_created.name);
    // Needs the name stored above, both to skip the new character in the list and to place it.
    SaveOrder();
    EnablePages(false);
    if (const HFrame page = Child(CR_CHILD_NAME))
        FrameSendMsg(page, 87, nullptr, nullptr);
    m_context->SetFinished();
    // Shown until OnSelectResult destroys it; the check keeps a second one from being made.
    if (!Child(CR_CHILD_WAIT))
        FrameCreate(m_frameId, 0, CR_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    const uint32_t playState[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
    // Registered before the play request and dropped by OnSelectResult, so the frame listens only
    // while it waits for the answer.
    FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    (s_selectProc ? s_selectProc : GcCharacterPlay)(m_created.name);
    m_flags |= CHAR_CREATE_FLAG_ENTERING;
}

// Takes the answer to the play request. Other posted events, and answers that come when no
// character is being entered, are ignored.
void CCharCreate::OnEvent(void* data) {
    EvtPosted posted;
    memcpy(&posted, data, sizeof(posted));
    if (posted.postedId != GC_EVT_CHARACTER_PLAY || !(m_flags & CHAR_CREATE_FLAG_ENTERING))
        return;
    // The result follows the posted header directly, and its length comes from that header.
    OnSelectResult(static_cast<const uint8_t*>(data) + sizeof(EvtPosted), posted.bytes);
}

void CCharCreate::OnSelectResult(const uint8_t* data, uint32_t bytes) {
    // Cleared first, so that a further play event is not taken as a second answer.
    m_flags &= ~CHAR_CREATE_FLAG_ENTERING;
    FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    if (const HFrame wait = Child(CR_CHILD_WAIT))
        FrameDestroy(wait);
    uint32_t error = 0;
    if (bytes >= 4)
        memcpy(&error, data, 4);
    if (error == 0) {
        // The name and summary point into m_created, so they are good only as long as this frame
        // exists.
        UiGameCharacter character = {};
        memcpy(character.key, m_created.key, sizeof(character.key));
        character.name = m_created.name;
        character.mapId = UI_GAME_MAP_NONE;
        character.summaryBytes = m_created.summaryBytes;
        character.summary = m_created.summaryBytes ? m_created.summary : nullptr;
        FrameNotify(m_frameId, CR_NOTIFY_CREATED, &character, nullptr);
    } else if (error == 1) {
        // Result 1 leaves the screen without showing an error; other nonzero codes get a dialog.
        FrameNotify(m_frameId, CR_NOTIFY_LEAVE, nullptr, nullptr);
    } else {
        UiErrorRecord record = {};
        record.code = error;
        UiErrorShow(m_frameId, CR_CHILD_SELECT_ERROR, ERROR_EVENT_SELECT, &record);
    }
}

// Reads one 32-bit word of a message, or 0 when there is no data. It cannot check the length, so
// the index must lie within what the message carries.
uint32_t Word(const void* data, uint32_t index) {
    uint32_t word = 0;
    if (data)
        memcpy(&word, static_cast<const uint8_t*>(data) + 4 * index, 4);
    return word;
}

void CCharCreate::OnMessage(uint32_t msgId, const void* data, void* out) {
    switch (msgId) {
        case CR_MSG_STATE_CHANGED:
            UpdatePages();
            break;
        case CR_MSG_CAN_CREATE_CHANGED:
            // While a create request is outstanding the button stays off, whatever the preview
            // does: a second press would ask for the character twice.
            if (const HFrame create = Child(CR_CHILD_STATE_CREATE))
                FrameEnable(create, m_pagesEnabled && m_context->CanCreate());
            break;
        case UI_MSG_PROFESSIONS_SET:
            if (IsPlayerAgent(Word(data, 0)))
                m_context->SetProfessionFromServer(Word(data, 1));
            break;
        case UI_MSG_ITEM_ADDED:
            m_context->ItemPlaced(Word(data, 0));
            break;
        case UI_MSG_ITEM_DESTROYED:
            m_context->ItemUnplaced(Word(data, 0));
            break;
        // Taken out and put back, so that the context handles the item again under the same id.
        case UI_MSG_ITEM_MATCHED:
            m_context->ItemUnplaced(Word(data, 0));
            m_context->ItemPlaced(Word(data, 0));
            break;
        case UI_MSG_CHARACTER_CREATE_FAILED:
            OnCreateFailed(Word(data, 0));
            break;
        case UI_MSG_CHARACTER_CREATED:
            if (data)
                OnCreated(*static_cast<const MissionCharacterCreated*>(data));
            break;
        // Answers with the flag's own bit, so callers should test for nonzero.
        case UI_MSG_CHAR_CREATE_OPEN_QUERY:
            if (out)
                *static_cast<uint32_t*>(out) = m_flags & CHAR_CREATE_FLAG_CANCELLING;
            break;
        // Unlike the open query, this one answers exactly 0 or 1.
        case UI_MSG_CHAR_CREATE_HOLD_QUERY:
            if (out)
                *static_cast<uint32_t*>(out) = (m_flags & CHAR_CREATE_FLAG_ENTERING) ? 1 : 0;
            break;
        default:
            break;
    }
}

}  // namespace CharCreateDetail

using namespace CharCreateDetail;

const CrPageDef& CrPageRow(uint32_t row) {
    ASSERT(row < CR_PAGE_ROWS);
    return PAGES[row];
}

// Bit n of the mask stands for state n: the doll's 0x38 covers states 3 to 5, and 0x3e gives the
// previous button to all but the first. A state out of range wants no page, and flag 1 drops a
// page on a handheld.
bool CrPageWanted(uint32_t row, uint32_t state, bool handheld) {
    const CrPageDef& def = CrPageRow(row);
    return state < CREATE_STATES && (def.stateMask >> state & 1) && !((def.flags & 1) && handheld);
}

const char16_t* CrStateForm(uint32_t state) {
    ASSERT(state < CREATE_STATES);
    return STATES[state].form;
}

uint32_t CrStateTitle(uint32_t state) {
    ASSERT(state < CREATE_STATES);
    return STATES[state].title;
}

// Renumbers the context's option bits for the request: 0x4 becomes 2, 0x8 becomes 1 and 0x10
// becomes 4, so 0x14 gives 6. Other bits are dropped.
uint32_t CrCreateOptions(uint32_t optionBits) {
    return (optionBits & 0x4 ? 2u : 0u) | (optionBits & 0x8 ? 1u : 0u) | (optionBits & 0x10 ? 4u : 0u);
}

// Inserts the new character's byte before the first name that sorts after it. With old {3, 1},
// names Ann and Cy, new name Bob and slot 4, the position is 1 and the result {3, 5, 1}. The
// output is cleared first, so old must not point into it, and it stops growing at limit.
void CrOrderInsert(const uint8_t* old, uint32_t oldCount, const char16_t* const* names, uint32_t nameCount,
                   const char16_t* newName, uint32_t slot, uint32_t limit, TArray<uint8_t>* out) {
    ASSERT(out);
    out->Clear();
    // With no greater name the new character goes last.
    uint32_t position = nameCount;
    for (uint32_t i = 0; i < nameCount; ++i) {
        if (StrCmp(names[i], newName, ~0u) > 0) {
            position = i;
            break;
        }
    }
    // The old string may be shorter than the list (a character made elsewhere): only its own
    // bytes are kept.
    const uint32_t kept = nameCount < oldCount ? nameCount : oldCount;
    for (uint32_t i = 0; i < position && i < kept && out->Count() < limit; ++i)
        out->Add(old[i]);
    // Stored one higher, so slot 0 becomes 1 and is not taken for the zero that ends the string.
    if (out->Count() < limit)
        out->Add(uint8_t(slot + 1));
    for (uint32_t i = position; i < kept && out->Count() < limit; ++i)
        out->Add(old[i]);
}

uint32_t CharCreateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The instance exists only between creation and destruction; outside that time these messages
    // take the ordinary path below. With an instance they end here, and the answer, if any, goes
    // through out.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CCharCreate>(hdr)->OnMessage(hdr.msgId, data, out);
        return 0;
    }
    // Does not return, so the base still gets its render message after the tick.
    if (hdr.msgId == FRAME_MSG_RENDER && hdr.param && *hdr.param) {
        // The deferred profession and dye requests go out on the frame tick.
        UiCtlInstanceGet<CCharCreate>(hdr)->Tick();
    }
    return UiCtlInstance<CCharCreate>(hdr, data, out);
}

void CrApiRegister() {
    UiGameSetCharCreateProc(CharCreateProc);
}

// Replaces the call that enters the new character; null brings GcCharacterPlay back.
void CrSetSelectProc(CrSelectProc proc) {
    s_selectProc = proc;
}

void CrSetSoundProc(CrSoundProc proc) {
    s_soundProc = proc;
}

// A set sound proc takes the file id in place of playback; otherwise the id is turned into an
// archive path and played.
void CrPlaySound(uint32_t fileId) {
    if (s_soundProc) {
        s_soundProc(fileId);
        return;
    }
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}
