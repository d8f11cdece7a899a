// The login dialog under the store platform: the platform's ticket logs in first; an account the
// portal does not know yet lets the player choose between an existing game account (the account
// login page) and the platform account (under a display name when the portal asks for one). Every
// failure leads back to the choice or to the account login page.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiApi.h"

#include <cstring>

namespace ActDlgLoginPlatformNativeDetail {

constexpr TextId TEXT_HEADER = 79559;
constexpr TextId TEXT_EXISTING = 79560;
constexpr TextId TEXT_NAME_HEADER = 79562;
constexpr TextId TEXT_NAME_DESCRIPTION = 79563;
constexpr TextId TEXT_DONT_ASK = 79558;
constexpr TextId TEXT_CANCEL = 345;
constexpr TextId TEXT_LOGIN = 173;
constexpr TextId TEXT_FORGOT = 177;
constexpr TextId TEXT_SUBMIT = 31;
constexpr TextId TEXT_CONFIRM = 32;
constexpr TextId TEXT_CONFIRM_CANCEL = 24;
// The platform's texts by kind.
constexpr uint32_t PLATFORM_TEXT_WAIT = 1;
constexpr uint32_t PLATFORM_TEXT_USE_PLATFORM = 2;
constexpr uint32_t PLATFORM_TEXT_CREATING = 4;
constexpr uint32_t PLATFORM_TEXT_CONFIRM = 8;
constexpr uint32_t PLATFORM_TEXT_USE_PLATFORM_LINKED = 9;

constexpr uint32_t HEADER_STYLE = 0x4000;
constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t WAIT_TEXT_STYLE = 0x24000;
constexpr uint32_t CANCEL_STYLE = 0x440000;
constexpr uint32_t ACTION_STYLE = 0x444002;
constexpr uint32_t ACTION_TEXT_STYLE = 1;
constexpr uint32_t NAME_EDIT_STYLE = 0x122000;
constexpr uint32_t PLATFORM_BUTTON_STYLES = 0x640000;
constexpr uint32_t CONFIRM_STYLE = 0x8B030;
constexpr uint32_t ACT_PLATFORM_BUTTON_MSG_SHOW_ICON = 97;
constexpr uint32_t ICON_LAYER_BIT = 0x10;
constexpr uint32_t ICON_ART = 382144;
constexpr float ICON_SIZE = 32;
constexpr uint32_t DISPLAY_NAME_MIN = 3;
constexpr uint32_t DISPLAY_NAME_MAX = 27;
// Larger than the longest allowed name with its terminator, 27 + 1. A name that is too long is
// therefore measured as too long and refused, instead of being cut to a length that fits.
constexpr uint32_t NAME_READ_CHARS = 32;
constexpr uint32_t LINK_FORGOT = 11;
constexpr uint32_t LINK_SUPPORT = 13;
// Values of the last login method preference. Only LAST_LOGIN_ACCOUNT changes how the dialog
// opens, namely on the account page; 0 and 2 both begin with the platform's ticket.
constexpr uint32_t LAST_LOGIN_ASK_PLATFORM = 0;
constexpr uint32_t LAST_LOGIN_ACCOUNT = 1;
constexpr uint32_t LAST_LOGIN_PLATFORM = 2;
constexpr uint32_t REQUEST_LOGIN = 1;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_LOGGED_OUT = 8;
constexpr uint32_t RESULT_NOT_LINKED = 11;
constexpr uint32_t RESULT_NEEDS_NAME = 3061;
constexpr uint32_t RESULT_3039 = 3039;
// Shown in place of 3039, which OnResult swaps just before it opens the error box; the log still
// has the real code.
constexpr uint32_t RESULT_3039_SHOWN = 247;
constexpr uint32_t WAIT_NOTIFY_CANCEL = 8;
constexpr uint32_t CONFIRM_NOTIFY_CANCEL = DLG_MSG_NOTIFY_BTN_2;
constexpr uint32_t CONFIRM_NOTIFY_CONFIRMED = DLG_MSG_NOTIFY_BTN_5;

// The flag travels inside the data pointer itself and EnableData turns it back into a bool.
// Nothing is pointed at, so the pointer must not be dereferenced by a page that handles the
// message.
void SendEnable(HFrame page, bool enable) {
    FrameSendMsg(page, ACT_PLATFORM_PAGE_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(enable)), nullptr);
}
bool EnableData(const void* data) {
    return uintptr_t(data) != 0;
}

// A push button of the platform's look; after its message 97 it shows the platform's icon, kept in
// the class's image list, at its left.
HFrameImageList s_imageList;

// A frame class built on the ordinary button. It adds only the style bits, the class-wide image
// list and the icon layer; whatever it does not answer itself goes on to FrameDefProc.
uint32_t PlatformButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // The base procedure is named here, and the extra bits are added with an OR so that
            // the styles given by the creator remain.
            create->baseProc = UiCtlBtnProc;
            *create->styles |= PLATFORM_BUTTON_STYLES;
            break;
        }
        // Made once for the class and shared by its buttons; the matching unregister message
        // closes it. A button must not close it on its own.
        case FRAME_MSG_CLASS_REGISTER:
            s_imageList = FrameImageListCreateFromArt(19, 7, 0, {uint32_t(ICON_SIZE), uint32_t(ICON_SIZE)},
                                                      {uint32_t(ICON_SIZE), uint32_t(ICON_SIZE)},
                                                      UiCtlArt::CPath(ICON_ART), 1);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_imageList)
                AssertFailed("s_imageList", __FILE__, __LINE__);
            FrameImageListClose(s_imageList);
            // Cleared so that the test in the content step finds no list after the class is gone,
            // and a later registration starts afresh.
            s_imageList = nullptr;
            return 0;
        case ACT_PLATFORM_BUTTON_MSG_SHOW_ICON:
            // The frame's user data is the per-button switch for the icon: the image list alone
            // does not make it appear. The content is invalidated so that the button is built
            // again with the icon.
            FrameSetUserData(hdr.frameId, 1);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            // The button's own content is built first and its result is what gets returned; the
            // icon is only an addition to it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* p = static_cast<const FrameContentParams*>(data);
            if ((p->layers & ICON_LAYER_BIT) && FrameGetUserData(hdr.frameId) && s_imageList) {
                // Centres the icon vertically. A button 40 high gives y = 4 and a rectangle from 4
                // to 36; one lower than 32 gives a negative y, so the icon reaches equally past
                // both edges.
                const float y = (p->height - ICON_SIZE) / 2;
                FrameSetLayerImage(hdr.frameId, {0, y, ICON_SIZE, y + ICON_SIZE}, s_imageList, 0, 4, nullptr);
            }
            return result;
        }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Page: choose the login type ----
class CChooseLoginType : public CCtlInstance {
public:
    // The parameter points at a uint32_t local to the dialog's Enter, so it is read here and not
    // kept. Null counts as no pending reply.
    void OnCreate(void* createParam) override {
        const bool pending = createParam && *static_cast<const uint32_t*>(createParam);
        TArray<char16_t> coded;
        FrameCreate(m_frameId, 0, ACT_PLATFORM_CHOOSE_CHILD_EXISTING, PlatformButtonProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_EXISTING)), u"BtnLoginExisting");
        const char16_t* text =
            GcPlatformGetString(pending ? PLATFORM_TEXT_USE_PLATFORM_LINKED : PLATFORM_TEXT_USE_PLATFORM);
        // The platform's text is copied with its terminator, hence the + 1, because the control
        // takes a pointer that is not const.
        coded.Assign(text, StrLen(text) + 1);
        const HFrame platform = FrameCreate(m_frameId, 0, ACT_PLATFORM_CHOOSE_CHILD_PLATFORM,
                                            PlatformButtonProc, coded.Ptr(), u"BtnCreatePlatform");
        FrameSendMsg(platform, ACT_PLATFORM_BUTTON_MSG_SHOW_ICON, nullptr, nullptr);
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-ChooseLoginType");
    }
    // Reports the choice to the dialog: FIRST for an existing account, SECOND for the platform
    // account. The dialog answers FIRST by entering another state, which destroys this page, so
    // the notification is the last thing a branch does.
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        switch (notify->childCode) {
            case ACT_PLATFORM_CHOOSE_CHILD_EXISTING:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    OnExisting();
                break;
            case ACT_PLATFORM_CHOOSE_CHILD_PLATFORM:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_SECOND, nullptr, nullptr);
                break;
            case ACT_PLATFORM_CHOOSE_CHILD_CONFIRM:
                if (notify->notifyId == CONFIRM_NOTIFY_CONFIRMED) {
                    // The tick is read before the box is destroyed. It is saved only on
                    // confirming; cancelling closes the box and leaves the preference as it was,
                    // even though the tick is set from the start.
                    if (DlgMsgIsChecked(notify->childId))
                        PrefSetFlag(ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT, true);
                    FrameDestroy(notify->childId);
                    FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_FIRST, nullptr, nullptr);
                } else if (notify->notifyId == CONFIRM_NOTIFY_CANCEL) {
                    FrameDestroy(notify->childId);
                }
                break;
        }
    }

private:
    // An existing account leaves the platform account unlinked: asked once more unless the player
    // said not to ask again.
    void OnExisting() {
        if (PrefGetFlag(ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT)) {
            FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_FIRST, nullptr, nullptr);
            return;
        }
        // A box still open from an earlier click has the same child code, so it goes before the
        // new one is made.
        if (const HFrame old = FrameGetChild(m_frameId, ACT_PLATFORM_CHOOSE_CHILD_CONFIRM))
            FrameDestroy(old);
        const HFrame box = FrameCreate(m_frameId, CONFIRM_STYLE, ACT_PLATFORM_CHOOSE_CHILD_CONFIRM,
                                       UiCtlDlgMsgProc, nullptr, nullptr);
        TArray<char16_t> coded;
        const char16_t* question = GcPlatformGetString(PLATFORM_TEXT_CONFIRM);
        // One buffer serves all the texts of the box in turn, each sent before the next overwrites
        // it.
        coded.Assign(question, StrLen(question) + 1);
        FrameSendMsg(box, 88, coded.Ptr(), nullptr);
        FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CONFIRM)), nullptr);
        FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CONFIRM_CANCEL)),
                     nullptr);
        FrameSendMsg(box, 91, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_DONT_ASK)), nullptr);
        // "Do not ask again" starts ticked: a player who confirms is not asked on the next login.
        FrameSendMsg(box, 90, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
    }
};

uint32_t ChooseLoginTypeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // This page needs no instance for enabling: it has no button whose state depends on input, so
    // switching the frame is enough.
    if (hdr.msgId == ACT_PLATFORM_PAGE_MSG_ENABLE) {
        FrameEnable(hdr.frameId, EnableData(data));
        return 1;
    }
    return UiCtlInstance<CChooseLoginType>(hdr, data, out);
}

// ---- Page: log in with an existing account ----
class CLoginExisting : public CCtlInstance {
public:
    // Embeds the same account page as the plain login dialog, with the remembered account as its
    // start value, and adds its own buttons around it.
    void OnCreate(void*) override {
        ActLoginParam param = {ActLoginInitialAccount()};
        FrameCreate(m_frameId, 0, ACT_PLATFORM_EXISTING_CHILD_LOGIN, ActCtlLoginPageProc, &param, u"Login");
        TArray<char16_t> coded;
        FrameCreate(m_frameId, CANCEL_STYLE, ACT_PLATFORM_EXISTING_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CANCEL)), u"ButtonCancel");
        const HFrame login =
            FrameCreate(m_frameId, ACTION_STYLE, ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_LOGIN)), u"ButtonLogin");
        FrameSetTextStyle(login, ACTION_TEXT_STYLE);
        FrameSubclass(
            ActTextButton(m_frameId, ACT_PLATFORM_EXISTING_CHILD_FORGOT, TEXT_FORGOT, u"ButtonForgot"),
            UiLinkIconProc, 0);
        FrameSubclass(
            ActLinkCreate(m_frameId, ACT_PLATFORM_EXISTING_CHILD_SUPPORT, LINK_SUPPORT, u"UrlSupport"),
            UiLinkIconProc, 0);
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-LoginExisting");
        // Comes after the page child has been created, since Complete asks that child.
        FrameEnable(login, Complete());
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        const bool clicked = notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
        switch (notify->childCode) {
            case ACT_PLATFORM_EXISTING_CHILD_LOGIN:
                if (notify->notifyId == ACT_CTL_LOGIN_NOTIFY_COMPLETE)
                    FrameEnable(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON), EnableData(notify->data));
                else if (notify->notifyId == ACT_CTL_LOGIN_NOTIFY_LOG_IN && Complete())
                    LogIn();
                break;
            case ACT_PLATFORM_EXISTING_CHILD_CANCEL:
                // FIRST means leaving the page; the dialog then goes back to asking the platform
                // for its ticket.
                if (clicked)
                    FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_FIRST, nullptr, nullptr);
                break;
            case ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON:
                if (clicked)
                    LogIn();
                break;
            case ACT_PLATFORM_EXISTING_CHILD_FORGOT:
                if (clicked)
                    UiOpenUrl(UiCtlUrlGetInfo(LINK_FORGOT).urlId);
                break;
        }
    }
    // Called through the page message when the dialog starts a request and when it ends without
    // success. The login button is the exception to the plain on and off: it also needs complete
    // input. On enabling, the old password is removed and the page gets the focus for the next
    // try.
    void Enable(bool enable) {
        FrameEnable(m_frameId, enable);
        FrameEnable(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN), enable);
        FrameEnable(Child(ACT_PLATFORM_EXISTING_CHILD_CANCEL), enable);
        FrameEnable(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON), enable && Complete());
        if (enable) {
            FrameSendMsg(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr,
                         nullptr);
            FrameSendMsg(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
        }
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Asks the account page each time and keeps no copy. The value starts at 0, so without an
    // answer the input counts as incomplete.
    bool Complete() const {
        uint32_t complete = 0;
        FrameSendMsg(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_COMPLETE, nullptr,
                     &complete);
        return complete != 0;
    }
    void LogIn() {
        ActCredentials credentials;
        FrameSendMsg(Child(ACT_PLATFORM_EXISTING_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr,
                     &credentials);
        // The credentials are a local passed by address. The dialog uses them inside the
        // notification, in OnPage, and must not keep the pointer.
        FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_SECOND, &credentials, nullptr);
        memset(&credentials, 0, sizeof(credentials));
    }
};

uint32_t LoginExistingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Without an instance there is nothing to call, so an early or late message goes on to the
    // general handling.
    if (hdr.msgId == ACT_PLATFORM_PAGE_MSG_ENABLE && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CLoginExisting>(hdr)->Enable(EnableData(data));
        return 1;
    }
    return UiCtlInstance<CLoginExisting>(hdr, data, out);
}

// ---- Page: name the new account ----
class CDisplayName : public CCtlInstance {
public:
    // The field has to exist before the closing Enable call, which reads it. For an empty field
    // the length is 0 and the submit button starts disabled.
    void OnCreate(void*) override {
        TArray<char16_t> coded;
        const HFrame header =
            FrameCreate(m_frameId, 0, ACT_PLATFORM_NAME_CHILD_HEADER, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_NAME_HEADER)), u"Header");
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        ActFieldCreate(m_frameId, NAME_EDIT_STYLE, ACT_PLATFORM_NAME_CHILD_EDIT, u"NameEdit");
        FrameCreate(m_frameId, 0, ACT_PLATFORM_NAME_CHILD_DESCRIPTION, CtlTextMlProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_NAME_DESCRIPTION)),
                    u"Description");
        FrameCreate(m_frameId, CANCEL_STYLE, ACT_PLATFORM_NAME_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CANCEL)), u"ButtonCancel");
        const HFrame submit =
            FrameCreate(m_frameId, ACTION_STYLE, ACT_PLATFORM_NAME_CHILD_SUBMIT, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_SUBMIT)), u"ButtonSubmit");
        FrameSetTextStyle(submit, ACTION_TEXT_STYLE);
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-DisplayName");
        Enable(true);
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        const bool clicked = notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
        switch (notify->childCode) {
            // Each edit measures the name again through Enable. The test for an enabled page
            // matters: a change that comes in while a request is running would otherwise enable
            // the whole page again.
            case ACT_PLATFORM_NAME_CHILD_EDIT:
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED && FrameIsEnabled(m_frameId))
                    Enable(true);
                break;
            case ACT_PLATFORM_NAME_CHILD_CANCEL:
                if (clicked)
                    FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_FIRST, nullptr, nullptr);
                break;
            case ACT_PLATFORM_NAME_CHILD_SUBMIT:
                if (clicked) {
                    // The name is read afresh at the click and lives only in this block, so the
                    // dialog has to use it during the notification.
                    char16_t name[NAME_READ_CHARS] = {};
                    CtlEditGetText(Child(ACT_PLATFORM_NAME_CHILD_EDIT), name, NAME_READ_CHARS);
                    FrameNotify(m_frameId, ACT_PLATFORM_PAGE_NOTIFY_SECOND, name, nullptr);
                }
                break;
        }
    }
    // Submit needs both an enabled page and a fitting name: with 2 characters it stays off, with 3
    // to 27 it is on, with 28 it is off again. Cancel follows the page alone.
    void Enable(bool enable) {
        FrameEnable(m_frameId, enable);
        FrameEnable(Child(ACT_PLATFORM_NAME_CHILD_CANCEL), enable);
        char16_t name[NAME_READ_CHARS] = {};
        CtlEditGetText(Child(ACT_PLATFORM_NAME_CHILD_EDIT), name, NAME_READ_CHARS);
        FrameEnable(Child(ACT_PLATFORM_NAME_CHILD_SUBMIT),
                    enable && ActPlatformDisplayNameFits(StrLen(name)));
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

uint32_t DisplayNameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == ACT_PLATFORM_PAGE_MSG_ENABLE && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CDisplayName>(hdr)->Enable(EnableData(data));
        return 1;
    }
    return UiCtlInstance<CDisplayName>(hdr, data, out);
}

// ---- The dialog ----
class CActDlgLoginPlatformNative : public CCtlInstance {
public:
    // The dialog is a state machine around one child, the state container. Enter swaps that child
    // and starts the state's request if it has one. Answers come through OnEvent to OnTicket or
    // OnResult, choices through OnNotify to OnPage, and both lead to the next Enter or to Finish,
    // which reports the login to the parent.
    void OnCreate(void*) override;
    void OnDestroy() override { Unregister(); }
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;

    uint32_t State() const { return m_state; }
    void Credentials(void* out) const;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Enter(uint32_t state);
    void Register();
    void Unregister();
    void DestroyChild(uint32_t code) {
        if (const HFrame child = Child(code))
            FrameDestroy(child);
    }
    void ShowError(uint32_t eventId, uint32_t error);
    void OnTicket(uint32_t error);
    void OnResult(const GcLoginResult& result);
    void Finish(const GcLoginResult& result);
    void OnPage(uint32_t notifyId, void* data);
    void OnErrorClosed(uint32_t notifyId);
    void OnWaitCancelled(HFrame wait);

    // Decides how a page's FIRST and SECOND, a login result and a closed error box are understood.
    // Only Enter changes it, so it stays in step with the child on show.
    uint32_t m_state = ACT_PLATFORM_AUTHENTICATING;
    // 1 from the moment a platform login is sent. A failed result sets it back to 0, and so does
    // the choice of an existing account over a waiting reply. A success leaves it alone, so Finish
    // can tell which kind of login it is storing.
    uint32_t m_platformLogin = 0;
    uint32_t m_emailStatus = 0;
    bool m_registered = false;
    // True while the platform login has succeeded but the player has not yet chosen;
    // m_pendingReply is meaningful only then. Each new result clears both first.
    bool m_hasPendingReply = false;
    GcLoginResult m_pendingReply = {};
    // Finish copies the reply here and hands out a pointer to it, so that pointer does not hang on
    // a local of OnEvent.
    GcLoginResult m_reply = {};
};

void CActDlgLoginPlatformNative::OnCreate(void*) {
    TArray<char16_t> coded;
    const HFrame header =
        FrameCreate(m_frameId, HEADER_STYLE, ACT_DLG_PLATFORM_CHILD_HEADER, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_HEADER)), u"Header");
    FrameSetTextStyle(header, HEADER_TEXT_STYLE);
    FrameCreate(m_frameId, 0, ACT_DLG_PLATFORM_CHILD_STATE, FrameDefProc, nullptr, u"StateContainer");
    FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative");
    // A last login by account opens the account page directly and sends no request. Any other
    // stored value, 0 for a first start included, asks for the ticket.
    Enter(PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD) == LAST_LOGIN_ACCOUNT ? ACT_PLATFORM_LOGIN_EXISTING
                                                                           : ACT_PLATFORM_AUTHENTICATING);
}

// Safe to call again while registered. Together with Unregister it keeps the frame registered at
// most once, whichever state asks for it.
void CActDlgLoginPlatformNative::Register() {
    if (!m_registered)
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
}

void CActDlgLoginPlatformNative::Unregister() {
    if (m_registered)
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = false;
}

// Replaces the page and starts the work of the new state. The old child goes first because the new
// one uses the same child code. m_state is set before any request is sent, since the answer is
// judged by it, and the states that send one register before they do so.
void CActDlgLoginPlatformNative::Enter(uint32_t state) {
    DestroyChild(ACT_DLG_PLATFORM_CHILD_STATE);
    m_state = state;
    // The states with nothing to choose show a plain text in the container instead of a page. The
    // buffer ends with the call, so the text only has to last through the creation.
    const auto text = [this](uint32_t kind) {
        TArray<char16_t> coded;
        const char16_t* shown = GcPlatformGetString(kind);
        coded.Assign(shown, StrLen(shown) + 1);
        FrameCreate(m_frameId, WAIT_TEXT_STYLE, ACT_DLG_PLATFORM_CHILD_STATE, CtlTextProc, coded.Ptr(),
                    u"StateContainer");
    };
    switch (state) {
        case ACT_PLATFORM_AUTHENTICATING:
            text(PLATFORM_TEXT_WAIT);
            // A wait box left under this code is removed before a new one is made.
            DestroyChild(ACT_DLG_PLATFORM_CHILD_WAIT);
            ActNetWaitCreate(m_frameId, ACT_DLG_PLATFORM_CHILD_WAIT);
            Register();
            GcPlatformRequestTicket();
            break;
        case ACT_PLATFORM_LOGIN:
            text(PLATFORM_TEXT_WAIT);
            Register();
            m_platformLogin = 1;
            GcLoginPlatform(false, nullptr);
            break;
        case ACT_PLATFORM_CHOOSE_TYPE: {
            // Passed by address to the choose page, which reads it while it is being created; the
            // local does not outlive this block.
            uint32_t pending = m_hasPendingReply;
            FrameCreate(m_frameId, 0, ACT_DLG_PLATFORM_CHILD_STATE, ChooseLoginTypeProc, &pending,
                        u"StateContainer");
            break;
        }
        case ACT_PLATFORM_LOGIN_EXISTING:
            FrameCreate(m_frameId, 0, ACT_DLG_PLATFORM_CHILD_STATE, LoginExistingProc, nullptr,
                        u"StateContainer");
            break;
        case ACT_PLATFORM_CREATE:
            text(PLATFORM_TEXT_CREATING);
            Register();
            m_platformLogin = 1;
            GcLoginPlatform(true, nullptr);
            break;
        case ACT_PLATFORM_DISPLAY_NAME:
            FrameCreate(m_frameId, 0, ACT_DLG_PLATFORM_CHILD_STATE, DisplayNameProc, nullptr,
                        u"StateContainer");
            break;
    }
    // The header is hidden on the account page and shown in the other states. The form is applied
    // again afterwards because the container is a new frame; each one is named StateContainer, so
    // the same form fits them all.
    FrameShow(Child(ACT_DLG_PLATFORM_CHILD_HEADER), state != ACT_PLATFORM_LOGIN_EXISTING);
    FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative");
}

// Wraps a bare error code in an otherwise empty result, which is the shape ActErrorShow takes. The
// event id tells it whether the ticket or the login failed. An error box already open is replaced.
void CActDlgLoginPlatformNative::ShowError(uint32_t eventId, uint32_t error) {
    DestroyChild(ACT_DLG_PLATFORM_CHILD_ERROR);
    GcLoginResult shown = {};
    shown.error = error;
    ActErrorShow(m_frameId, ACT_DLG_PLATFORM_CHILD_ERROR, eventId, shown);
}

// Ticket and login answers arrive through the same registration, and the event id separates them.
// A ticket event ends here in any case and never reaches the login path.
void CActDlgLoginPlatformNative::OnEvent(void* data) {
    if (!m_registered)
        return;
    if (ActEventId(data) == GC_EVT_PLATFORM_TICKET) {
        uint32_t bytes = 0;
        const uint8_t* record = ActEventData(data, &bytes);
        // The error code is the first word of the record, so fewer than 4 bytes hold none and the
        // event is passed over.
        if (bytes >= 4)
            OnTicket(ActEventWord(record, 0));
        return;
    }
    GcLoginResult result;
    if (ActLoginDialogEvent(m_frameId, data, &m_emailStatus, &result))
        OnResult(result);
}

// A good ticket leads straight to the platform login. A failed one opens the account page, with
// the error box on top.
void CActDlgLoginPlatformNative::OnTicket(uint32_t error) {
    DestroyChild(ACT_DLG_PLATFORM_CHILD_WAIT);
    Unregister();
    if (error) {
        // The box is a child of the dialog and not of the state container, so the Enter that
        // follows does not remove it. When it is closed the state is already the account page,
        // which is then simply enabled.
        ShowError(GC_EVT_PLATFORM_TICKET, error);
        Enter(ACT_PLATFORM_LOGIN_EXISTING);
        return;
    }
    Enter(ACT_PLATFORM_LOGIN);
}

// Handles the answer to account and platform logins alike. The wait box, the registration and any
// earlier pending reply go first, so nothing of an old login can be finished by mistake later.
void CActDlgLoginPlatformNative::OnResult(const GcLoginResult& result) {
    DestroyChild(ACT_DLG_PLATFORM_CHILD_WAIT);
    Unregister();
    m_hasPendingReply = false;
    m_pendingReply = {};
    if (result.error) {
        m_platformLogin = 0;
        LogMsg(LOG_ERROR, "PlatformNative OnAccountLogin err=%u", result.error);
        // A cancel shows no error and keeps the state: the same page is enabled again, both as a
        // frame and through its own message, which also sets its buttons.
        if (result.error == RESULT_CANCELLED) {
            FrameEnable(Child(ACT_DLG_PLATFORM_CHILD_STATE), true);
            SendEnable(Child(ACT_DLG_PLATFORM_CHILD_STATE), true);
            return;
        }
        // In the ticket login, result 11 is an expected answer and not an error: the player is
        // asked which kind of account to use. In another state the same code is shown as an error.
        if (m_state == ACT_PLATFORM_LOGIN && result.error == RESULT_NOT_LINKED) {
            Enter(ACT_PLATFORM_CHOOSE_TYPE);
            return;
        }
        if (m_state == ACT_PLATFORM_CREATE && result.error == RESULT_NEEDS_NAME) {
            Enter(ACT_PLATFORM_DISPLAY_NAME);
            return;
        }
        if (result.error == RESULT_LOGGED_OUT)
            GcLogout();
        // Example: 3039 is shown as 247, while 8 is shown as 8 after the logout above. The state
        // does not change here; OnErrorClosed moves on when the box is closed.
        ShowError(GC_EVT_LOGIN, result.error == RESULT_3039 ? RESULT_3039_SHOWN : result.error);
        return;
    }
    // Success in the ticket login counts as final only when the player has finished a platform
    // login before, which is what set the auto-login flag. In the other states the player has just
    // chosen the account, so the login is finished at once.
    if (m_state != ACT_PLATFORM_LOGIN || PrefGetFlag(ACT_PREF_PLATFORM_AUTO_LOGIN)) {
        Finish(result);
        return;
    }
    // The platform account has a game account, but the player has not chosen it yet.
    m_pendingReply = result;
    m_hasPendingReply = true;
    Enter(ACT_PLATFORM_CHOOSE_TYPE);
}

// Stores how the player logged in and reports it. After a platform login the stored method is 2
// and auto-login is on, so the next start goes from ticket to login to here without the choose
// page. After an account login the account is remembered instead.
void CActDlgLoginPlatformNative::Finish(const GcLoginResult& result) {
    if (m_platformLogin) {
        PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LAST_LOGIN_PLATFORM);
        PrefSetFlag(ACT_PREF_PLATFORM_AUTO_LOGIN, true);
    } else {
        ActLoginRememberAccount(result);
    }
    // Copied before it is handed out, because the argument may be the pending reply or a local
    // further up the call.
    m_reply = result;
    ActLoginDone done = {&m_reply, m_emailStatus, m_platformLogin};
    FrameNotify(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, &done, nullptr);
}

// Reads a page's two answers by state. While choosing, FIRST is the existing account and SECOND
// the platform one. On the account and name pages, FIRST goes back and SECOND submits the data.
// Other notifications are ignored, and so is a submit without data.
void CActDlgLoginPlatformNative::OnPage(uint32_t notifyId, void* data) {
    const bool first = notifyId == ACT_PLATFORM_PAGE_NOTIFY_FIRST;
    if (!first && notifyId != ACT_PLATFORM_PAGE_NOTIFY_SECOND)
        return;
    switch (m_state) {
        case ACT_PLATFORM_CHOOSE_TYPE:
            if (first) {
                // The platform login has already gone through at this point, so choosing another
                // account has to end that session and forget its reply before the account page
                // opens.
                if (m_hasPendingReply) {
                    GcLogout();
                    m_hasPendingReply = false;
                    m_pendingReply = {};
                    m_platformLogin = 0;
                }
                Enter(ACT_PLATFORM_LOGIN_EXISTING);
            } else if (m_hasPendingReply) {
                // The portal has already accepted this login, so no second request is sent.
                Finish(m_pendingReply);
            } else {
                Enter(ACT_PLATFORM_DISPLAY_NAME);
            }
            break;
        case ACT_PLATFORM_LOGIN_EXISTING:
            if (first) {
                // Without this, a stored method of 1 would open the account page again at the next
                // start, though the player has just left it for the platform.
                PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LAST_LOGIN_ASK_PLATFORM);
                Enter(ACT_PLATFORM_AUTHENTICATING);
            } else if (data) {
                const auto* credentials = static_cast<const ActCredentials*>(data);
                // The page is disabled before the login begins and the events are registered only
                // if it did begin. After a failed start it stays disabled until the error box is
                // closed or a result enables it.
                SendEnable(Child(ACT_DLG_PLATFORM_CHILD_STATE), false);
                if (ActLoginStart(m_frameId, ACT_DLG_PLATFORM_CHILD_ERROR, ACT_DLG_PLATFORM_CHILD_WAIT,
                                  credentials->account, credentials->password))
                    Register();
            }
            break;
        case ACT_PLATFORM_DISPLAY_NAME:
            if (first) {
                Enter(ACT_PLATFORM_CHOOSE_TYPE);
            } else if (data) {
                // The page stays in place, disabled, while the request runs. If the name is
                // refused, the player finds the text still there once the error is closed.
                SendEnable(Child(ACT_DLG_PLATFORM_CHILD_STATE), false);
                Register();
                m_platformLogin = 1;
                GcLoginPlatform(true, static_cast<const char16_t*>(data));
            }
            break;
    }
}

// Chooses where a failure leads. A failed ticket login goes to the choose page; since OnResult has
// dropped the pending reply, that page offers the platform account as a new one. The account and
// name pages are kept with their input and only enabled again.
void CActDlgLoginPlatformNative::OnErrorClosed(uint32_t notifyId) {
    DestroyChild(ACT_DLG_PLATFORM_CHILD_ERROR);
    switch (m_state) {
        case ACT_PLATFORM_AUTHENTICATING:
            Enter(ACT_PLATFORM_LOGIN_EXISTING);
            break;
        case ACT_PLATFORM_LOGIN:
            Enter(ACT_PLATFORM_CHOOSE_TYPE);
            break;
        case ACT_PLATFORM_CREATE:
            Enter(notifyId == 8 ? ACT_PLATFORM_CREATE : ACT_PLATFORM_CHOOSE_TYPE);
            break;
        case ACT_PLATFORM_LOGIN_EXISTING:
        case ACT_PLATFORM_DISPLAY_NAME:
            SendEnable(Child(ACT_DLG_PLATFORM_CHILD_STATE), true);
            break;
    }
}

void CActDlgLoginPlatformNative::OnWaitCancelled(HFrame wait) {
    // The ticket request is given up here and now: no answer is awaited, and with the registration
    // gone a late one is ignored by OnEvent.
    if (m_state == ACT_PLATFORM_AUTHENTICATING) {
        GcPlatformCancelTicket();
        Unregister();
        DestroyChild(ACT_DLG_PLATFORM_CHILD_WAIT);
        Enter(ACT_PLATFORM_LOGIN_EXISTING);
        return;
    }
    // A login is only asked to stop. The box stays, disabled against a second click, until the
    // result comes; OnResult then removes it and, for a result of 1, enables the page again.
    GcCancelRequest(REQUEST_LOGIN);
    FrameEnable(wait, false);
}

void CActDlgLoginPlatformNative::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_DLG_PLATFORM_CHILD_STATE:
            OnPage(notify->notifyId, notify->data);
            break;
        case ACT_DLG_PLATFORM_CHILD_ERROR:
            // Both ids end the box. The id is passed on because OnErrorClosed looks at it in one
            // of its states.
            if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == 8)
                OnErrorClosed(notify->notifyId);
            break;
        case ACT_DLG_PLATFORM_CHILD_WAIT:
            if (notify->notifyId == WAIT_NOTIFY_CANCEL)
                OnWaitCancelled(notify->childId);
            break;
    }
}

// Only the account page has credentials to give. In the other states the output is zeroed, so the
// caller gets empty fields and not what was in its memory before. A null output is allowed and
// does nothing.
void CActDlgLoginPlatformNative::Credentials(void* out) const {
    if (!out)
        return;
    if (m_state != ACT_PLATFORM_LOGIN_EXISTING) {
        memset(out, 0, sizeof(ActCredentials));
        return;
    }
    const HFrame page = Child(ACT_DLG_PLATFORM_CHILD_STATE);
    // The account page is two levels down: the state container is the existing-account page, and
    // the login page is its child.
    FrameSendMsg(FrameGetChild(page, ACT_PLATFORM_EXISTING_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CREDENTIALS,
                 nullptr, out);
}

}  // namespace ActDlgLoginPlatformNativeDetail

using namespace ActDlgLoginPlatformNativeDetail;

// Of the login dialog's messages only the credentials query is answered here, and only with a live
// instance. If out is not null it must have room for a whole ActCredentials, because that much is
// cleared.
uint32_t ActDlgLoginPlatformNativeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == ACT_DLG_LOGIN_MSG_CREDENTIALS && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CActDlgLoginPlatformNative>(hdr)->Credentials(out);
        return 1;
    }
    return UiCtlInstance<CActDlgLoginPlatformNative>(hdr, data, out);
}

uint32_t ActDlgLoginPlatformNativeGetState(HFrame dialog) {
    const auto* self = static_cast<const CActDlgLoginPlatformNative*>(
        FrameGetClassInstance(dialog, ActDlgLoginPlatformNativeProc));
    // Without an instance of this dialog the answer is the state a new dialog starts with, so a
    // caller cannot tell the two apart.
    return self ? self->State() : ACT_PLATFORM_AUTHENTICATING;
}

// Both limits are inclusive and the terminator is not counted: 3 and 27 fit, 2 and 28 do not.
bool ActPlatformDisplayNameFits(uint32_t chars) {
    return chars >= DISPLAY_NAME_MIN && chars <= DISPLAY_NAME_MAX;
}
