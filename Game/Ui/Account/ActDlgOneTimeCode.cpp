// The one-time-code dialog: the portal asked for a code during the login; the player types it and
// may put the network address on the account's allow list. Any login result closes it.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiApi.h"

#include <algorithm>

namespace ActDlgOneTimeCodeDetail {

// Lays out one column of child frames: an explanation, a labelled entry, a check box, a link and a
// row with two buttons. OnCreate builds them and registers for FRAME_MSG_EVENT36, which brings the
// network events to OnEvent. Submit sends the typed code and leaves the dialog open, waiting for
// GC_EVT_LOGIN; that event and Cancel both end in ACT_DLG_OTC_NOTIFY_DONE, and removing the dialog
// is left to whoever receives it. OnMeasure and OnSize describe the same rows and gaps separately,
// so a change to one needs the matching change in the other.
constexpr TextId TEXT_CODE_KIND_4 = 99707;
constexpr TextId TEXT_CODE = 88922;
constexpr TextId TEXT_ALLOWLIST_LINK = 100278;
constexpr TextId TEXT_CODE_LABEL = 100276;
constexpr TextId TEXT_ALLOWLIST = 100277;
constexpr TextId TEXT_SUBMIT = 173;
constexpr TextId TEXT_CANCEL = 24;
constexpr uint32_t CODE_KIND_4 = 4;
constexpr uint32_t URL_ALLOWLIST = 10;
// Sizes both the UTF-8 address and its wide copy. One size fits both, because text never takes
// more UTF-16 units than it takes UTF-8 bytes.
constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t EDIT_STYLE = 0xC00100;
constexpr uint32_t EDIT_MSG_SET_LIMIT = 90;
// The edit's limit counts the terminator.
constexpr uint32_t CODE_LIMIT = 8;
// Larger than CODE_LIMIT, so reading the entry back does not cut a code the entry accepted.
constexpr uint32_t CODE_READ_CHARS = 16;
constexpr uint32_t ALLOWLIST_STYLE = 0x10000;
constexpr uint32_t SUBMIT_STYLE = 0x44100;
constexpr uint32_t CANCEL_STYLE = 0x42100;
constexpr uint32_t NOTIFY_LINK = 8;
constexpr float WIDTH = 400;
constexpr float HEIGHT = 200;

// Has no fields of its own: the code and the check box state live in the child frames and are read
// from there when Submit is clicked.
class CActDlgOneTimeCode : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override { FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36); }
    void OnEvent(void* data) override {
        // Only the event's id is looked at, not its result, so a failed login ends the dialog just
        // as a successful one does.
        if (ActEventId(data) == GC_EVT_LOGIN)
            FrameNotify(m_frameId, ACT_DLG_OTC_NOTIFY_DONE, nullptr, nullptr);
    }
    void OnNotify(void* data) override;
    void OnMeasure(void* data) override;
    void OnSize(void* data) override;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

void CActDlgOneTimeCode::OnCreate(void* createParam) {
    // The parameter is an optional pointer to the kind. Null counts as 0, which selects the
    // general text, as does every kind other than 4.
    const uint32_t kind = createParam ? *static_cast<const uint32_t*>(createParam) : 0;
    FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    // One buffer serves all the texts in turn and dies with this method, so an encoded pointer is
    // meant only for the FrameCreate call it is passed to.
    TArray<char16_t> coded;
    FrameCreate(m_frameId, 0, ACT_DLG_OTC_CHILD_EXPLAIN, CtlTextMlProc,
                const_cast<char16_t*>(
                    TextEncodeIdToBuffer(&coded, kind == CODE_KIND_4 ? TEXT_CODE_KIND_4 : TEXT_CODE)),
                nullptr);
    // The address is built as UTF-8 but the text parameter is wide, hence the two buffers. It goes
    // in as a literal parameter, so the link's text shows the address itself.
    char url[URL_CHARS] = {};
    UrlBuildPage(URL_ALLOWLIST, URL_CHARS, url);
    char16_t wide[URL_CHARS];
    StrUtf8ToWide(wide, url, URL_CHARS);
    FrameCreate(m_frameId, 0, ACT_DLG_OTC_CHILD_LINK, CtlTextMlProc,
                const_cast<char16_t*>(TextEncodeToBuffer(&coded, TEXT_ALLOWLIST_LINK, TEXT_PARAM_LITERAL1,
                                                         wide, TEXT_PARAM_END)),
                nullptr);
    FrameCreate(m_frameId, 0, ACT_DLG_OTC_CHILD_LABEL, CtlTextProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CODE_LABEL)), nullptr);
    const HFrame edit = ActFieldCreate(m_frameId, EDIT_STYLE, ACT_DLG_OTC_CHILD_CODE, nullptr);
    // The message's data pointer carries the number itself, not an address: 8 characters plus the
    // terminator make 9.
    FrameSendMsg(edit, EDIT_MSG_SET_LIMIT, reinterpret_cast<void*>(uintptr_t(CODE_LIMIT + 1)), nullptr);
    const HFrame allow =
        FrameCreate(m_frameId, ALLOWLIST_STYLE, ACT_DLG_OTC_CHILD_ALLOWLIST, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_ALLOWLIST)), nullptr);
    // Checked from the start, so a player who only types the code and submits also asks for the
    // allow list.
    CtlBtnSetChecked(allow, true);
    FrameCreate(m_frameId, SUBMIT_STYLE, ACT_DLG_OTC_CHILD_SUBMIT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_SUBMIT)), nullptr);
    FrameCreate(m_frameId, CANCEL_STYLE, ACT_DLG_OTC_CHILD_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CANCEL)), nullptr);
    FrameSetFocus(edit);
}

void CActDlgOneTimeCode::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_DLG_OTC_CHILD_LINK:
            // The notification's data is compared as a number and never dereferenced. The page
            // opened has the same id as the address shown in the link.
            if (notify->notifyId == NOTIFY_LINK && reinterpret_cast<uintptr_t>(notify->data) == 1)
                UiOpenUrl(URL_ALLOWLIST);
            break;
        case ACT_DLG_OTC_CHILD_SUBMIT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // Disabled before the request goes out, so a second click cannot send the code
                // twice. The button stays disabled while the dialog waits for the login event.
                FrameEnable(notify->childId, false);
                char16_t code[CODE_READ_CHARS + 1] = {};
                // The size passed includes the terminator: 16 characters plus 1. An empty entry is
                // not held back here and goes out as an empty string.
                CtlEditGetText(Child(ACT_DLG_OTC_CHILD_CODE), code, CODE_READ_CHARS + 1);
                GcPortalSendOtp(code, CtlBtnIsChecked(Child(ACT_DLG_OTC_CHILD_ALLOWLIST)));
            }
            break;
        case ACT_DLG_OTC_CHILD_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameEnable(notify->childId, false);
                // Nothing is sent to the network here. The notification is the same one a login
                // event causes, so its receiver cannot tell the two apart by it.
                FrameNotify(m_frameId, ACT_DLG_OTC_NOTIFY_DONE, nullptr, nullptr);
            }
            break;
    }
}

void CActDlgOneTimeCode::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const Rect& r = size->rect;
    // Written as a negated test so that a NaN edge fails too, since every comparison with NaN is
    // false. Equal edges pass, so an empty rectangle is valid.
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    const Vec2 screen = FrameGetScreenRect();
    // Half the screen minus half the dialog: on a 1920 by 1080 screen a 400 by 200 dialog goes to
    // 760, 440.
    FrameSetPos(m_frameId, {screen.x / 2 - size->width / 2, screen.y / 2 - size->height / 2});
    const float f = FrameGetFontHeight(m_frameId);
    // The space still free. The insets and placements below all work on this one rectangle from
    // the top down, so their order is the order of the rows.
    Rect margins = {0, 0, size->width, size->height};
    const auto place = [&](uint32_t code, uint32_t flags, float minWidth, Rect* in) {
        FrameMarginsParams params = {};
        // A minWidth of 0 leaves the parameters empty, so no minimum is asked for; the entry and
        // the two buttons ask for at least 100.
        if (minWidth > 0) {
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            params.width = minWidth;
        }
        FramePlaceInMargins(Child(code), flags, in, &params);
    };
    FrameMarginsInset(f, FRAME_MARGIN_TOP, &margins);
    place(ACT_DLG_OTC_CHILD_EXPLAIN, 0x114, 0, &margins);
    FrameMarginsInset(f, FRAME_MARGIN_TOP, &margins);
    FrameMarginsInset(f, FRAME_MARGIN_TOP, &margins);
    place(ACT_DLG_OTC_CHILD_LABEL, 0x114, 0, &margins);
    FrameMarginsInset(1, FRAME_MARGIN_TOP, &margins);
    place(ACT_DLG_OTC_CHILD_CODE, 0x114, 100, &margins);
    FrameMarginsInset(f / 2, FRAME_MARGIN_TOP, &margins);
    place(ACT_DLG_OTC_CHILD_ALLOWLIST, 0x114, 0, &margins);
    // The allow list's address under its check box, on lines of its own above the buttons: beside
    // them a long address ran under them.
    FrameMarginsInset(f / 2, FRAME_MARGIN_TOP, &margins);
    place(ACT_DLG_OTC_CHILD_LINK, 0x114, 0, &margins);
    // Both buttons are placed in the same rectangle with the same flags, Cancel first. They form
    // one row, which is why OnMeasure counts only the taller of them.
    Rect buttons = margins;
    place(ACT_DLG_OTC_CHILD_CANCEL, 0x89, 100, &buttons);
    place(ACT_DLG_OTC_CHILD_SUBMIT, 0x89, 100, &buttons);
}

// At least the old fixed size, and as tall as the rows laid out above need at that width.
void CActDlgOneTimeCode::OnMeasure(void* data) {
    auto* measure = static_cast<FrameMeasureMsg*>(data);
    if (!measure->result)
        return;
    const float f = FrameGetFontHeight(m_frameId);
    // The width is fixed at 400 whatever was offered, because the height of multi-line text
    // depends on the width it wraps at.
    const Vec2 available = {WIDTH, std::max(measure->height, HEIGHT)};
    const auto height = [&](uint32_t code) {
        const HFrame child = Child(code);
        return child ? FrameMeasure(child, available).y : 0.0f;
    };
    // With a font height of 16 the gaps come to 16 + 32 + 1 + 24 + 16 = 89. Rows of 100 then need
    // 189 and the dialog stays at 200, while rows of 150 make it 239 tall.
    const float rows = height(ACT_DLG_OTC_CHILD_EXPLAIN) + height(ACT_DLG_OTC_CHILD_LABEL) +
                       height(ACT_DLG_OTC_CHILD_CODE) + height(ACT_DLG_OTC_CHILD_ALLOWLIST) +
                       height(ACT_DLG_OTC_CHILD_LINK) +
                       std::max(height(ACT_DLG_OTC_CHILD_SUBMIT), height(ACT_DLG_OTC_CHILD_CANCEL));
    // The gaps of the layout: a font height above the text, two above the label, one unit above the
    // entry, half a font height above the check box, the address and the buttons, and room below.
    const float gaps = f + 2 * f + 1 + 3 * (f / 2) + f;
    *measure->result = {WIDTH, std::max(HEIGHT, rows + gaps)};
}

}  // namespace ActDlgOneTimeCodeDetail

using namespace ActDlgOneTimeCodeDetail;

uint32_t ActDlgOneTimeCodeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActDlgOneTimeCode>(hdr, data, out);
}
