// The account screens' error display and network wait dialog: the interface's own error frame and
// wait dialog, with a login service result turned into the failure record the error texts read.
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiError.h"
#include "Net/Const/GmText.h"
#include "Net/DiagLib/Diag.h"

#include <cstring>

// Shared helpers for the account screens: they build small controls, read posted events, show
// errors and carry a portal login from start to result. A dialog calls ActLoginStart, which checks
// the address and then either shows an error or opens the wait dialog and sends the login. The
// answer arrives later as a posted event, which ActLoginDialogEvent sorts and ActEventLoginResult
// unpacks into a GcLoginResult. That result then feeds ActErrorShow or ActLoginRememberAccount.
// The only state kept here is the runner for the network diagnosis.
static_assert(ACT_ERROR_NOTIFY_CLOSED == UI_ERROR_NOTIFY_CLOSED);

HFrame ActErrorDialogCreate(HFrame parent, uint32_t code, const char16_t* codedText, bool modal) {
    return UiErrorDialogCreate(parent, code, codedText, false, modal);
}

// The failure comes from result.error; code is only the child code the error frame is created
// under. The record starts zeroed, so a field not filled below reads as 0.
HFrame ActErrorShow(HFrame parent, uint32_t code, uint32_t eventId, const GcLoginResult& result) {
    UiErrorRecord record = {};
    record.code = result.error;
    static_assert(sizeof(record.address) == sizeof(result.serverAddress));
    std::memcpy(&record.address, result.serverAddress, sizeof(record.address));
    // The whole source array is copied, so the record's name may be larger but never smaller; any
    // units beyond it stay zero.
    static_assert(sizeof(record.name) >= sizeof(result.loginName));
    std::memcpy(record.name, result.loginName, sizeof(result.loginName));
    record.territory = int32_t(result.territory);
    // A login the server ends with its two values (reply 27) names the ban's minutes and type; a
    // failed portal login its error record, shown after the text.
    record.banDuration = result.values[0];
    record.banType = result.values[1];
    // Only the low 16 bits are kept and read as signed, so 0xFFFF becomes -1. The fourth value is
    // treated the same way, while the two between them are passed on whole.
    record.extra0 = int16_t(result.portalError[0]);
    record.extra1 = result.portalError[1];
    record.extra2 = result.portalError[2];
    record.extra3 = int16_t(result.portalError[3]);
    return UiErrorShow(parent, code, eventId, &record);
}

HFrame ActNetWaitCreate(HFrame parent, uint32_t code) {
    return FrameCreate(parent, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

// The control takes coded text, so the plain string travels as the parameter of the
// ACT_TEXT_LITERAL text. The buffer lives only until this function returns.
void ActSetLiteralText(HFrame text, const char16_t* literal) {
    TArray<char16_t> coded;
    CtlTextSetCodedText(
        text, TextEncodeToBuffer(&coded, ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END));
}

void ActSetChecked(HFrame parent, uint32_t code, bool checked) {
    if (const HFrame check = FrameGetChild(parent, code))
        CtlBtnSetChecked(check, checked);
}

// A missing child counts as unchecked, so the caller cannot tell the two apart.
bool ActIsChecked(HFrame parent, uint32_t code) {
    const HFrame check = FrameGetChild(parent, code);
    return check && CtlBtnIsChecked(check);
}

// Looks an item up by its data and selects it by index, which the message carries in the pointer
// argument itself. The first match wins: with data 5, 9, 5, asking for 5 selects index 0. Without
// a match the selection is left alone and the result is false.
bool ActDropListSelectData(HFrame list, uint32_t data) {
    constexpr uint32_t DROP_SELECT = 97;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == data) {
            FrameSendMsg(list, DROP_SELECT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
            return true;
        }
    }
    return false;
}

// Copies the bytes because the offset may not be aligned for a uint32_t. Nothing is checked here:
// the caller must know that at least offset + 4 bytes are present.
uint32_t ActEventWord(const void* data, uint32_t offset) {
    uint32_t word = 0;
    memcpy(&word, static_cast<const uint8_t*>(data) + offset, 4);
    return word;
}

uint32_t ActEventId(const void* message) {
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    return posted.postedId;
}

// The payload directly follows the EvtPosted header. The returned pointer points into the message
// and is valid only as long as it is; callers compare the byte count with what they need before
// reading.
const uint8_t* ActEventData(const void* message, uint32_t* bytes) {
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    *bytes = posted.bytes;
    return static_cast<const uint8_t*>(message) + sizeof(EvtPosted);
}

uint32_t ActBottomBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    constexpr float BAR_HEIGHT = 64;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 2) {
                const HGrMaterial bar = FrameColorMaterial(0xC0000000);
                UiCtlArt::Solid(hdr.frameId, {0, 0, p->width, BAR_HEIGHT}, bar, 1);
                // The material is made anew on every build of this layer, so its handle is closed
                // here each time.
                HandleClose(reinterpret_cast<HandleRec*>(bar));
            }
            break;
        }
    }
    // Messages handled above also go on to the default procedure, which is why the cases break
    // instead of returning.
    return FrameDefProc(hdr, data, out);
}

HFrame ActFieldCreate(HFrame parent, uint32_t style, uint32_t code, const char16_t* name) {
    const HFrame field = FrameCreate(parent, style, code, UiCtlEditProc, nullptr, name);
    FrameSubclass(field, UiArtFieldIconProc, 0);
    return field;
}

HFrame ActTextButton(HFrame parent, uint32_t code, TextId text, const char16_t* name) {
    constexpr uint32_t COLOR = 0xFFFFEAB8;
    constexpr uint32_t HOVER_COLOR = 0xFFFFF5DF;
    TArray<char16_t> coded;
    // create holds the encoded text's pointer, so the buffer must outlive the FrameCreate call.
    CtlTextBtnCreate create = {TextEncodeIdToBuffer(&coded, text)};
    const HFrame button = FrameCreate(parent, 0, code, CtlTextBtnProc, &create, name);
    FrameSendMsg(button, 91, reinterpret_cast<void*>(uintptr_t(COLOR)), nullptr);
    FrameSendMsg(button, 93, reinterpret_cast<void*>(uintptr_t(HOVER_COLOR)), nullptr);
    return button;
}

HFrame ActLinkCreate(HFrame parent, uint32_t code, uint32_t link, const char16_t* name) {
    constexpr uint32_t COLOR = 0xFFFFEAB8;
    constexpr uint32_t HOVER_COLOR = 0xFFFFF5DF;
    const HFrame frame =
        FrameCreate(parent, 0, code, UiCtlUrlProc, reinterpret_cast<void*>(uintptr_t(link)), name);
    FrameSendMsg(frame, 91, reinterpret_cast<void*>(uintptr_t(COLOR)), nullptr);
    FrameSendMsg(frame, 93, reinterpret_cast<void*>(uintptr_t(HOVER_COLOR)), nullptr);
    return frame;
}

namespace {
ActNetDiagRunner s_netDiagRunner = DiagRun;
}  // namespace

// Null restores DiagRun, so the runner can be called without a check.
void ActSetNetDiagRunner(ActNetDiagRunner runner) {
    s_netDiagRunner = runner ? runner : DiagRun;
}

void ActRunNetDiag() {
    constexpr uint32_t SOUND_FADE = 100;
    SndStopAll(SOUND_FADE);
    char16_t folder[MAX_PATH];
    InstallGetUserDataPath(folder, MAX_PATH);
    // The folder is created, parents included, before the runner is handed a log path inside it.
    PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    char16_t log[MAX_PATH];
    PathCombine(log, folder, u"NetworkDiag.log", MAX_PATH);
    s_netDiagRunner(log);
}

// False means the address was refused and no login was sent. True means only that the login is
// under way; its outcome comes with GC_EVT_LOGIN.
bool ActLoginStart(HFrame dialog, uint32_t errorCode, uint32_t waitCode, const char16_t* account,
                   const char16_t* password) {
    constexpr TextId TEXT_BAD_EMAIL = 1276;
    constexpr uint32_t EMAIL_CHECK_FLAGS = 6;
    char16_t normalised[ACT_ACCOUNT_CHARS + 1];
    if (GmEmailValidate(normalised, account, ACT_ACCOUNT_CHARS, EMAIL_CHECK_FLAGS) != 0) {
        // Nothing reaches the network; the dialog waits until the error is closed.
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, TEXT_BAD_EMAIL, TEXT_PARAM_LITERAL1, normalised, TEXT_PARAM_END);
        const HFrame error = ActErrorDialogCreate(dialog, errorCode, coded.Ptr(), true);
        FrameSetSize(error, {500, 500});
        return false;
    }
    ActNetWaitCreate(dialog, waitCode);
    // The new account's friends come with its login; none of the last one's may linger.
    FriendClear();
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    // A missing and an empty character name are both passed as null.
    GcLoginPortal(account, password, character && character[0] ? character : nullptr);
    return true;
}

void ActLoginRememberAccount(const GcLoginResult& result) {
    constexpr uint32_t LAST_LOGIN_PORTAL = 1;
    char16_t email[ACT_ACCOUNT_CHARS + 1];
    StrCopy(email, result.loginName, ACT_ACCOUNT_CHARS + 1);
    // With the preference off an empty string is stored, which also wipes an address remembered
    // from an earlier login.
    PrefSetString(PREF_STRING_EMAIL, PrefGetFlag(ACT_PREF_EMAIL_ADDRESS) ? email : u"");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
    PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LAST_LOGIN_PORTAL);
}

// On false, result is untouched. A record longer than GC_LOGIN_RESULT_BYTES is accepted and its
// tail ignored; a shorter one is refused.
bool ActEventLoginResult(const void* message, GcLoginResult* result) {
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(message, &bytes);
    if (ActEventId(message) != GC_EVT_LOGIN || bytes < GC_LOGIN_RESULT_BYTES)
        return false;
    uint8_t copy[GC_LOGIN_RESULT_BYTES];
    memcpy(copy, record, sizeof(copy));
    GcLoginResultRead(copy, result);
    return true;
}

// An address given as a parameter wins over the remembered one, which is used only while the
// preference is on. The result may be null, and the string is not copied here.
const char16_t* ActLoginInitialAccount() {
    const char16_t* switched = ParamGetString(PARAM_STRING_EMAIL);
    if (switched && switched[0])
        return switched;
    return PrefGetFlag(ACT_PREF_EMAIL_ADDRESS) ? PrefGetString(PREF_STRING_EMAIL) : nullptr;
}

// True means only that result now holds a login answer. An account status or a second-factor
// request is handled here and still returns false, so the caller has to look at emailStatus
// separately; it changes only when a status of at least 4 bytes arrives.
bool ActLoginDialogEvent(HFrame dialog, const void* message, uint32_t* emailStatus, GcLoginResult* result) {
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(message, &bytes);
    switch (ActEventId(message)) {
        case GC_EVT_LOGIN:
            return ActEventLoginResult(message, result);
        case GC_EVT_ACCOUNT_STATUS:
            if (bytes >= 4)
                *emailStatus = ActEventWord(record, 0);
            break;
        case GC_EVT_PORTAL_SECOND_FACTOR:
            if (bytes >= 4) {
                uint32_t kind = ActEventWord(record, 0);
                // The parent receives the address of a local variable, so the value must be read
                // during the notification.
                FrameNotify(dialog, ACT_DLG_LOGIN_NOTIFY_ONE_TIME_CODE, &kind, nullptr);
            }
            break;
    }
    return false;
}
