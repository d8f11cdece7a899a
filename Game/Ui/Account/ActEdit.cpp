// The account edit frame: the account menu, whose choices are made on the account web page (the
// frame only records which change the player picked and opens that page), and the password-reset
// notice. A page history of 25 states chooses the pages; a page is created the first time its
// state shows it and hidden while another state is shown.
#include "Game/Ui/Account/ActEdit.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiInterfaceState.h"

namespace ActEditDetail {

// OnCreate compares this with GcGetLoginMethod; on a match the frame opens in state 21, a menu
// without the three change buttons, instead of state 15.
constexpr uint32_t LOGIN_METHOD_PROVIDER = 2;
constexpr uint32_t MENU_BUTTON_STYLE = 0x80000;
constexpr uint32_t RESET_STYLE = 0x44000;
constexpr uint32_t WEB_TITLE_STYLE = 0x24000;
constexpr uint32_t TEXT_STYLE_PLAIN = 8;
// An option word for ActEditBackgroundProc. 8 sets bit 3 alone, which gives the first art with hue
// -1.6 and saturation 0.46.
constexpr uint32_t EXPLAIN_BACKGROUND = 8;
// 9 is bit 3 plus bit 0: the second art, with hue -2.5 and saturation 1.
constexpr uint32_t WEB_BACKGROUND = 9;
constexpr uint32_t LINK_NOTIFY = 8;
// The background's height is fixed, while its width follows the page, less the right inset.
constexpr float BACKGROUND_HEIGHT = 380;
constexpr float BACKGROUND_RIGHT_INSET = 8;
constexpr uint32_t BACKGROUND_TEXTURE_FLAGS = 0x70;
constexpr uint32_t BACKGROUND_OP = 7;
constexpr uint32_t BACKGROUND_ARG = 410;

constexpr TextId TEXT_RESET = 31;
constexpr TextId TEXT_EXPLAIN = 136;
constexpr TextId TEXT_NAME = 137;
constexpr TextId TEXT_ADDRESS = 138;
constexpr TextId TEXT_PASSWORD = 140;
constexpr TextId TEXT_PORTAL_EXPLAIN = 41047;
constexpr TextId TEXT_WEB_NOTICE = 97913;

// The states a page shows in, as a bit set over state numbers.
constexpr uint32_t Bit(uint32_t state) {
    // The state must be below 32, because a wider shift is undefined. The 25 states fit, and
    // ShowPage checks the range before it calls this with a live state.
    return 1u << state;
}
// Selects the creation case in CreatePage. PAGE_MENU_BUTTON also marks the rows whose clicks
// OnNotify turns into a next state.
enum PageKind : uint32_t {
    PAGE_BAR,
    PAGE_NEXT,
    PAGE_BACK,
    PAGE_RESET,
    PAGE_TITLE,
    PAGE_WEB,
    PAGE_EXPLAIN,
    PAGE_MENU_BUTTON,
    PAGE_PORTAL_EXPLAIN,
};
// Everything that sets one page apart, so that a page is changed by editing its row. The code is
// also the child code by which the page is found again, so no two rows may share one.
struct PageRow {
    uint32_t code;
    const char16_t* name;
    PageKind kind;
    uint32_t states;
    int32_t siblingLayer;  // 0: left as created
    bool artPanel;
    bool takesFocus;
    // The page is enabled only while the history holds a next state; this is worked out again on
    // each Show.
    bool needsNextState;
    // 0 means the page is created without a text.
    TextId text;
    uint32_t nextState;  // the menu button's change
};
// Bits 0 to 24, which is 0x1FFFFFF.
constexpr uint32_t ALL_STATES = (1u << ACT_EDIT_STATES) - 1;
constexpr uint32_t MENUS = Bit(ACT_EDIT_STATE_MENU) | Bit(ACT_EDIT_STATE_MENU_PROVIDER);
// Show walks the rows in this order, so it is also the order in which missing pages are created.
// By the state sets, state 13 shows five pages, state 15 nine, and state 21 six: the three menu
// buttons carry state 15 alone.
const PageRow PAGES[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, u"BottomBar", PAGE_BAR, ALL_STATES, -1, false, false, false, 0, 0},
    {ACT_EDIT_CHILD_NEXT, u"BtnNext", PAGE_NEXT, MENUS, 1, false, false, true, 0, 0},
    {ACT_EDIT_CHILD_BACK, u"BtnBack", PAGE_BACK, ALL_STATES, 1, false, false, false, 0, 0},
    {ACT_EDIT_CHILD_RESET, u"BtnReset", PAGE_RESET, Bit(ACT_EDIT_STATE_RESET_NOTICE), 1, false, false, true,
     TEXT_RESET, 0},
    {ACT_EDIT_CHILD_TITLE, u"TopBarText", PAGE_TITLE, ALL_STATES, 1, false, false, false, 0, 0},
    {ACT_EDIT_CHILD_RESET_NOTICE, u"PasswordReset", PAGE_WEB, Bit(ACT_EDIT_STATE_RESET_NOTICE), 0, true, true,
     false, 0, 0},
    {ACT_EDIT_CHILD_EXPLAIN, u"TypeExplainText", PAGE_EXPLAIN, MENUS, -1, true, false, false, TEXT_EXPLAIN,
     0},
    {ACT_EDIT_CHILD_NAME, u"TypeAccountNameBtn", PAGE_MENU_BUTTON, Bit(ACT_EDIT_STATE_MENU), 0, false, false,
     false, TEXT_NAME, ACT_EDIT_STATE_CHANGE_NAME},
    {ACT_EDIT_CHILD_PASSWORD, u"TypePasswordBtn", PAGE_MENU_BUTTON, Bit(ACT_EDIT_STATE_MENU), 0, false, false,
     false, TEXT_PASSWORD, ACT_EDIT_STATE_CHANGE_PASSWORD},
    {ACT_EDIT_CHILD_ADDRESS, u"TypeAddressBtn", PAGE_MENU_BUTTON, Bit(ACT_EDIT_STATE_MENU), 0, false, false,
     false, TEXT_ADDRESS, ACT_EDIT_STATE_CHANGE_ADDRESS},
    {ACT_EDIT_CHILD_PORTAL_EXPLAIN, nullptr, PAGE_PORTAL_EXPLAIN, MENUS, 1, false, false, false,
     TEXT_PORTAL_EXPLAIN, 0},
};

struct StateRow {
    uint32_t state;
    TextId title;
    const char16_t* form;
};
// Titles and forms for the states that this frame displays itself. A state without a row keeps the
// title and form that were applied last.
const StateRow STATES[] = {
    {ACT_EDIT_STATE_RESET_NOTICE, 339, u"ActEdit-Base"},
    {ACT_EDIT_STATE_MENU, 149, u"ActEdit-TypeDefault"},
    {ACT_EDIT_STATE_MENU_PROVIDER, 149, u"ActEdit-TypePlatformNative"},
};
// Returns null for a state without a row, including CInterfaceState::NONE; Show relies on that to
// stop early.
const StateRow* StateRowOf(uint32_t state) {
    for (const StateRow& row : STATES)
        if (row.state == state)
            return &row;
    return nullptr;
}

// A text that only names the engine's text control as its base.
uint32_t PlainTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
    return FrameDefProc(hdr, data, out);
}

// The web notice page: its text, and the state it shows asked of the frame whenever it shows.
uint32_t WebNoticeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The default handling runs before the page adds its own child and background, and its
            // result is what the creation finally returns.
            const uint32_t result = FrameDefProc(hdr, data, out);
            TArray<char16_t> coded;
            // The text child gets code 1, the code that the notification case below tests for.
            const HFrame title =
                FrameCreate(hdr.frameId, WEB_TITLE_STYLE, 1, PlainTextProc,
                            const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_WEB_NOTICE)), u"Title");
            FrameSetTextStyle(title, TEXT_STYLE_PLAIN);
            FrameSubclass(hdr.frameId, ActEditBackgroundProc, WEB_BACKGROUND);
            FrameApplyForm(hdr.frameId, u"ActEditWeb");
            uint32_t state = CInterfaceState::NONE;
            // The question goes up to CActEdit::OnNotify, which writes the current state through
            // the out pointer.
            FrameNotify(hdr.frameId, ACT_EDIT_WEB_NOTIFY_STATE, nullptr, &state);
            return result;
        }
        case FRAME_MSG_SHOW:
            // The data points to a flag: null or zero means the page is being hidden, and then
            // nothing is asked. Either way the message goes on to the default handling.
            if (static_cast<const uint32_t*>(data) && *static_cast<const uint32_t*>(data)) {
                uint32_t state = CInterfaceState::NONE;
                FrameNotify(hdr.frameId, ACT_EDIT_WEB_NOTIFY_STATE, nullptr, &state);
            }
            break;
        case FRAME_MSG_NOTIFY:
            // Whatever the text child reports counts as a click. It is passed up under the page's
            // own notification id and is not handled any further here.
            if (static_cast<const FrameNotifyData*>(data)->childCode == 1) {
                FrameNotify(hdr.frameId, ACT_EDIT_WEB_NOTIFY_CLICKED, nullptr, nullptr);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The page history is the only state kept here. Which pages exist is read from the frame tree by
// child code, so there are no stored page handles to keep in step.
class CActEdit : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnDestroy() override {
        DEL(m_states);
        // Cleared so that States() gives null afterwards and the outside getters answer NONE
        // instead of reading a deleted history.
        m_states = nullptr;
    }
    void OnNotify(void* data) override;

    const CInterfaceState* States() const { return m_states; }

private:
    void Show();
    void ShowPage(const PageRow& row);
    HFrame CreatePage(const PageRow& row);
    void OnMenuButton(const PageRow& row);
    void OnNext();

    // Owned: made in OnCreate and deleted in OnDestroy, and null outside that span.
    CInterfaceState* m_states = nullptr;
};

void CActEdit::OnCreate(void*) {
    m_states = NEW(CInterfaceState, ACT_EDIT_STATES);
    uint32_t state = ACT_EDIT_STATE_MENU;
    // The style is tested first, so a frame created for the reset notice shows it whatever the
    // login method is.
    if (FrameTestStyles(m_frameId, ACT_EDIT_STYLE_RESET_NOTICE))
        state = ACT_EDIT_STATE_RESET_NOTICE;
    else if (GcGetLoginMethod() == LOGIN_METHOD_PROVIDER)
        state = ACT_EDIT_STATE_MENU_PROVIDER;
    // The state has to be set before Show, which chooses pages by it. A web notice page created
    // there also asks for it at once, through OnNotify.
    m_states->SetState(state);
    Show();
}

// Builds the page under its row's code and returns 0 if the frame could not be created. Added
// classes and the layer come after the switch, since they apply to any kind of page.
HFrame CActEdit::CreatePage(const PageRow& row) {
    TArray<char16_t> coded;
    // The buffer is declared outside the switch so that the encoded text outlives the FrameCreate
    // call that takes it.
    char16_t* text = row.text ? const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, row.text)) : nullptr;
    HFrame page = 0;
    switch (row.kind) {
        case PAGE_BAR:
            page = FrameCreate(m_frameId, 0, row.code, ActBottomBarProc, nullptr, row.name);
            break;
        case PAGE_NEXT:
            page = FrameCreate(m_frameId, 0, row.code, UiBtnNextProc, nullptr, row.name);
            break;
        case PAGE_BACK:
            page = FrameCreate(m_frameId, 0, row.code, UiBtnBackProc, nullptr, row.name);
            break;
        case PAGE_RESET:
            page = FrameCreate(m_frameId, RESET_STYLE, row.code, UiCtlBtnProc, text, row.name);
            break;
        case PAGE_TITLE:
            page = FrameCreate(m_frameId, 0, row.code, CrStateTitleProc, nullptr, row.name);
            break;
        case PAGE_WEB:
            page = FrameCreate(m_frameId, 0, row.code, WebNoticeProc, nullptr, row.name);
            break;
        case PAGE_EXPLAIN:
            page = FrameCreate(m_frameId, 0, row.code, PlainTextProc, text, row.name);
            FrameSetTextStyle(page, TEXT_STYLE_PLAIN);
            FrameSubclass(page, ActEditBackgroundProc, EXPLAIN_BACKGROUND);
            break;
        case PAGE_MENU_BUTTON:
            page = FrameCreate(m_frameId, MENU_BUTTON_STYLE, row.code, UiCtlBtnProc, text, row.name);
            break;
        case PAGE_PORTAL_EXPLAIN:
            // This row has no name in the table, so the name is given here.
            page = FrameCreate(m_frameId, 0, row.code, CtlTextMlProc, text, u"PortalExplain");
            break;
    }
    if (!page)
        return 0;
    // For the explanation page this comes on top of the background class added in its case, so
    // that page carries both.
    if (row.artPanel)
        FrameSubclass(page, UiArtPanelProc, 0);
    if (row.siblingLayer)
        FrameSetSiblingLayer(page, row.siblingLayer);
    return page;
}

// Brings one page in line with the current state: hides it, creates it or shows it again, then
// settles focus and enabling. It can be called repeatedly without creating a page twice.
void CActEdit::ShowPage(const PageRow& row) {
    HFrame page = FrameGetChild(m_frameId, row.code);
    const uint32_t state = m_states->GetState();
    // The range is checked first, which keeps the shift in Bit defined and makes NONE or any
    // number from 25 up hide the page. A page that was never needed is not created just to be
    // hidden.
    if (state >= ACT_EDIT_STATES || !(row.states & Bit(state))) {
        if (page)
            FrameShow(page, false);
        return;
    }
    if (!page)
        page = CreatePage(row);
    else
        FrameShow(page, true);
    if (!page)
        return;
    if (row.takesFocus) {
        // Focus already on the page or on something inside it stays there, so a repeated Show does
        // not pull it away from a child.
        const HFrame focus = FrameGetFocus();
        if (focus != page && !FrameIsAncestorOf(page, focus))
            FrameSetFocus(page);
    }
    // With no change picked, the next state is NONE and the button is greyed; after a pick the
    // same line enables it.
    if (row.needsNextState)
        FrameEnable(page, m_states->GetNextState() != CInterfaceState::NONE);
}

// The order matters: the pages come first because the title child may be created by that loop, and
// the form comes last so that it also places pages created just now.
void CActEdit::Show() {
    for (const PageRow& row : PAGES)
        ShowPage(row);
    const StateRow* row = StateRowOf(m_states->GetState());
    if (!row)
        return;
    if (const HFrame title = FrameGetChild(m_frameId, ACT_EDIT_CHILD_TITLE))
        CtlTextSetCodedText(title, TextEncodeId(row->title));
    FrameApplyForm(m_frameId, row->form);
}

void CActEdit::OnMenuButton(const PageRow& row) {
    // The state itself does not change; Show is called because it enables the Next button. A click
    // on the name button records 11, for example, and the frame stays in state 15.
    m_states->SetNextState(row.nextState);
    Show();
}

void CActEdit::OnNext() {
    const uint32_t next = m_states->GetNextState();
    // Guards a click that arrives without a choice, which would otherwise reach GoNext.
    if (next == CInterfaceState::NONE)
        return;
    // The changes themselves are made on the account web page.
    if (next >= ACT_EDIT_STATE_CHANGE_ADDRESS && next <= ACT_EDIT_STATE_CHANGE_NAME) {
        // The range 2 to 11 takes in all three values that the menu buttons record: 2, 3 and 11.
        // Returning here leaves the state and the choice as they are, so Next stays enabled and
        // the page can be opened again.
        UiOpenUrl(ACT_EDIT_URL_ACCOUNT);
        return;
    }
    m_states->GoNext();
    Show();
}

// The cases return even for notifications they ignore, so only children without a case reach the
// menu button search at the end.
void CActEdit::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_EDIT_CHILD_NEXT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                OnNext();
            return;
        case ACT_EDIT_CHILD_BACK:
            // The way back to the login screen: the state driver closes the frame.
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, ACT_EDIT_NOTIFY_BACK, nullptr, nullptr);
            return;
        case ACT_EDIT_CHILD_PORTAL_EXPLAIN:
            // The notification's data is itself the number compared with 1, not a pointer to it.
            if (notify->notifyId == LINK_NOTIFY && uintptr_t(notify->data) == 1)
                UiOpenUrl(ACT_EDIT_URL_PORTAL);
            return;
        case ACT_EDIT_CHILD_RESET_NOTICE:
            // The notice shows in one state only: its questions change nothing.
            if (notify->notifyId == ACT_EDIT_WEB_NOTIFY_STATE && notify->out)
                *static_cast<uint32_t*>(notify->out) = m_states->GetState();
            return;
    }
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    // Codes are unique, so at most one row matches: child 19, for instance, finds the password row
    // and records state 3.
    for (const PageRow& row : PAGES)
        if (row.kind == PAGE_MENU_BUTTON && row.code == notify->childCode)
            OnMenuButton(row);
}

}  // namespace ActEditDetail

// The style is added through the pointer while the class is being created, keeping the styles
// already there; the message then still goes on to the instance handling.
uint32_t ActEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // A screen of its own: it covers the state driver's frame whatever size that has.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_FILL_PARENT;
    return UiCtlInstance<ActEditDetail::CActEdit>(hdr, data, out);
}

// Gives NONE when the frame has no instance of this class as well as when the instance has no
// history, so a caller need not check the frame first.
uint32_t ActEditGetState(HFrame frame) {
    const auto* edit = static_cast<const ActEditDetail::CActEdit*>(FrameGetClassInstance(frame, ActEditProc));
    return edit && edit->States() ? edit->States()->GetState() : CInterfaceState::NONE;
}

uint32_t ActEditGetNextState(HFrame frame) {
    const auto* edit = static_cast<const ActEditDetail::CActEdit*>(FrameGetClassInstance(frame, ActEditProc));
    return edit && edit->States() ? edit->States()->GetNextState() : CInterfaceState::NONE;
}

// Bit 0 picks the row and the art; bit 2 picks variant 1 and wins over bit 3, which picks variant
// 2. Option 9 therefore gives file 191400, hue -2.5 and saturation 1, and option 0 gives file
// 191398, hue 0 and saturation 1.
ActEditBackgroundLook ActEditBackgroundLookOf(uint32_t option) {
    const bool second = option & 1;
    const uint32_t variant = (option & 4) ? 1 : (option & 8) ? 2 : 0;
    // The first index is the art, the second the variant; both tables must keep that order.
    static const float HUE[2][3] = {{0, -3, -1.6f}, {0, -3, -2.5f}};
    static const float SATURATION[2][3] = {{1, 1, 0.46f}, {1, 1, 1}};
    return {second ? 191400u : 191398u, HUE[second][variant], SATURATION[second][variant]};
}

// Draws beneath whatever page it is added to. The message is passed on in every case, so the page
// still builds its own content, also when the art could not be loaded.
uint32_t ActEditBackgroundProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* p = static_cast<const FrameContentParams*>(data);
        // The background lives on layer 0, so a rebuild of other layers skips the texture work.
        if (p->layers & 1) {
            const ActEditBackgroundLook look = ActEditBackgroundLookOf(hdr.flags);
            HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(look.fileId),
                                                         ActEditDetail::BACKGROUND_TEXTURE_FLAGS);
            if (texture) {
                GrTextureAdjustColor(texture, 0, 1, look.hue, look.saturation, 1);
                const uint32_t op = ActEditDetail::BACKGROUND_OP, arg = ActEditDetail::BACKGROUND_ARG;
                const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0, 0);
                // Closed whether or not the material was made, so a failed material leaves no
                // texture behind.
                GrTextureClose(texture);
                if (material) {
                    float texSize[2] = {1, 1}, texStart[2] = {0, 0};
                    // A page 500 wide gets a rectangle from 0, 0 to 492, 380.
                    FrameSetLayerModel(hdr.frameId,
                                       {0, 0, p->width - ActEditDetail::BACKGROUND_RIGHT_INSET,
                                        ActEditDetail::BACKGROUND_HEIGHT},
                                       material, texSize, texStart, 1, nullptr);
                    // This function's own reference is given up once the layer has been set.
                    HandleClose(reinterpret_cast<HandleRec*>(material));
                }
            }
        }
    }
    return FrameDefProc(hdr, data, out);
}
