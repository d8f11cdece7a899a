// The agreement dialog: the user agreement of the account's territory in the text language, as a
// scrolling list of wrapped lines, with accept and decline; one answer only.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <cstring>

namespace ActDlgEulaDetail {

constexpr TextId TEXT_TITLE = 82;
constexpr TextId TEXT_ACCEPT = 83;
constexpr TextId TEXT_DECLINE = 84;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t LIST_STYLE = 0x20000;
constexpr uint32_t ACCEPT_STYLE = 0x44000;
constexpr uint32_t DECLINE_STYLE = 0x42000;
// Valid territories are 0 to 6. OnCreate also uses this number for a missing parameter, so that
// case ends at the same assertion.
constexpr uint32_t TERRITORIES = 7;
// Taken off the list's width before wrapping: a list 400 wide has lines of at most 380.
constexpr float WRAP_MARGIN = 20;
// Far taller than a dialog, so the layout is not bounded by the visible height of the list.
constexpr float WRAP_HEIGHT = 100000;

// The list tells the dialog its new size: the dialog's own size arrives before the form has
// placed the list, so the lines are wrapped when the list has its width.
constexpr uint32_t NOTIFY_LIST_SIZED = 0x7FFFFFF0;
// Sits in front of the list's own procedure and passes each size on to the dialog as a
// notification. The id must not equal one the list itself sends, or OnNotify would take the data
// for a size.
uint32_t ListSizeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_SIZE && data)
        FrameNotify(hdr.frameId, NOTIFY_LIST_SIZED, data, nullptr);
    return FrameDefProc(hdr, data, out);
}

class CActDlgEula : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override { Release(); }
    void OnNotify(void* data) override;
    // The list may keep its width while its text changes size, so the lines are rebuilt directly;
    // the width comparison in OnNotify would skip them.
    void OnUiScale(void*) override {
        Release();
        Load();
        Wrap(m_width);
        FrameInvalidate(m_frameId);
    }

private:
    void Load();
    void Release();
    void Wrap(float listWidth);
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    uint32_t m_territory = 0;
    // Stays open as long as m_text is held, because FileFreeData needs both.
    HFile m_file = nullptr;
    // Owned by the dialog and freed in Release. The line items point into it and do not copy the
    // characters.
    char16_t* m_text = nullptr;
    uint32_t m_chars = 0;
    // Version of the loaded agreement, sent along with an acceptance.
    uint32_t m_version = 0;
    // The list width last wrapped for. It lets OnNotify skip an unchanged size and gives OnUiScale
    // the width to use again.
    float m_width = 0;
};

HFrame Button(HFrame parent, uint32_t style, uint32_t code, TextId text, const char16_t* name) {
    TArray<char16_t> coded;
    return FrameCreate(parent, style, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, text)), name);
}

void CActDlgEula::OnCreate(void* createParam) {
    const uint32_t territory = createParam ? *static_cast<const uint32_t*>(createParam) : TERRITORIES;
    if (!(territory < TERRITORIES))
        AssertFailed("m_territory < TERRITORIES", __FILE__, __LINE__);
    m_territory = territory;
    TArray<char16_t> coded;
    const HFrame title =
        FrameCreate(m_frameId, 0, ACT_DLG_EULA_CHILD_TITLE, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_TITLE)), u"TxtTitle");
    FrameSetTextStyle(title, TITLE_TEXT_STYLE);
    const HFrame view =
        FrameCreate(m_frameId, LIST_STYLE, ACT_DLG_EULA_CHILD_TEXT, CtlViewProc, nullptr, u"TxtEula");
    // The list is subclassed before the form is applied, so the size the form gives it passes
    // through ListSizeProc.
    FrameSubclass(view, ListSizeProc, 0);
    Button(m_frameId, ACCEPT_STYLE, ACT_DLG_EULA_CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
    Button(m_frameId, DECLINE_STYLE, ACT_DLG_EULA_CHILD_DECLINE, TEXT_DECLINE, u"BtnDecline");
    FrameApplyForm(m_frameId, u"ActDlgEula");
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    Load();
}

// Expects Release to have run if an agreement was loaded before; the two assertions guard against
// losing an open file or its text.
void CActDlgEula::Load() {
    if (m_file)
        AssertFailed("!m_file", __FILE__, __LINE__);
    if (m_text)
        AssertFailed("!m_text", __FILE__, __LINE__);
    uint32_t language = TextGetLanguage();
    // A language without a file of its own falls back to file 0.
    if (language >= CONST_EULA_FILES)
        language = 0;
    const ConstEula* row = ConstEulaGet(m_territory);
    m_file = FileOpen(row->files[language], FILE_OPEN_READ, nullptr);
    if (!m_file)
        return;
    uint32_t bytes = 0;
    m_text = FileReadText(m_file, &bytes);
    // The file's size is in bytes and the layout counts characters: 1000 bytes make 500
    // characters.
    m_chars = m_text ? bytes / sizeof(char16_t) : 0;
    m_version = row->version;
    // An agreement that could not be read cannot be accepted, though declining stays possible.
    if (!m_text)
        FrameEnable(Child(ACT_DLG_EULA_CHILD_ACCEPT), false);
}

// The text goes before the file, since FileFreeData takes the open handle. The members are reset,
// so a second call finds nothing to free and Load's assertions hold.
void CActDlgEula::Release() {
    if (m_text)
        FileFreeData(m_file, m_text);
    m_text = nullptr;
    m_chars = 0;
    if (m_file)
        HandleClose(m_file);
    m_file = nullptr;
}

// Rebuilds the whole list for one width. The width is stored before the early returns, so it is
// known even when there is nothing to wrap.
void CActDlgEula::Wrap(float listWidth) {
    m_width = listWidth;
    const HFrame view = Child(ACT_DLG_EULA_CHILD_TEXT);
    if (!view)
        return;
    // A new page drops every line of the old one.
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    // The page is fetched after it has been replaced, since the old one is gone. The replacement
    // also comes before the test for text, so old lines vanish even if no new ones follow.
    const HFrame list = CtlViewGetPage(view);
    const float width = listWidth - WRAP_MARGIN;
    if (!m_text || !list || width <= 0)
        return;
    const char16_t* text = m_text;
    uint32_t chars = m_chars;
    // Skips a leading byte order mark, which belongs to the file's encoding and not to the
    // agreement.
    if (chars && text[0] == 0xFEFF) {
        ++text;
        --chars;
    }
    TArray<TextLine> lines;
    // Asks the layout to report its lines: one record per wrapped line is collected in the array.
    TextParams params = {};
    params.flags = TEXT_PARAM_LINES;
    params.lineData = &lines;
    FrameTextLayout(view, text, int32_t(chars), {0, 0, width, WRAP_HEIGHT}, FRAME_TEXT_TOP,
                    FRAME_TEXT_STYLE_DEFAULT, 0, GrColor{}, &params, nullptr);
    // The records live in a local array, so each item must copy its own while it is created;
    // CActDlgEulaLine::OnCreate does so.
    for (uint32_t i = 0; i < lines.Count(); ++i)
        CtlFrameListAddItem(list, 0, i, ActDlgEulaLineProc, &lines[i]);
}

void CActDlgEula::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    if (notify->childCode == ACT_DLG_EULA_CHILD_TEXT && notify->notifyId == NOTIFY_LIST_SIZED) {
        const float width = static_cast<const FrameSizeMsg*>(notify->data)->width;
        // Wrapping replaces the page and all its lines, so it is skipped when the width has not
        // changed, as when just the height did.
        if (width != m_width)
            Wrap(width);
        return;
    }
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (notify->childCode != ACT_DLG_EULA_CHILD_ACCEPT && notify->childCode != ACT_DLG_EULA_CHILD_DECLINE)
        return;
    // One answer: a second click finds both buttons disabled.
    FrameEnable(Child(ACT_DLG_EULA_CHILD_ACCEPT), false);
    FrameEnable(Child(ACT_DLG_EULA_CHILD_DECLINE), false);
    // The version travels as the pointer value, so the owner learns which agreement was accepted:
    // version 3 arrives as the pointer value 3.
    if (notify->childCode == ACT_DLG_EULA_CHILD_ACCEPT)
        FrameNotify(m_frameId, ACT_DLG_EULA_NOTIFY_ACCEPTED, reinterpret_cast<void*>(uintptr_t(m_version)),
                    nullptr);
    else
        FrameNotify(m_frameId, ACT_DLG_EULA_NOTIFY_DECLINED, nullptr, nullptr);
}

// One wrapped line: a copy of its line record, whose text the dialog keeps while the line lives.
class CActDlgEulaLine : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("data.createParam", __FILE__, __LINE__);
        // Copies the record, because the array it comes from ends with Wrap. The start pointer
        // inside still leads into the dialog's m_text.
        m_line = *static_cast<const TextLine*>(createParam);
        if (!m_line.start)
            AssertFailed("m_lineData.text", __FILE__, __LINE__);
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    }
    void OnDestroy() override { FrameUnregisterMsg(m_frameId, FRAME_MSG_LANGUAGE); }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (!(p->layers & 2))
            return;
        FrameSetText(m_frameId, m_line.start, int32_t(m_line.shown), {0, 0, p->width, p->height}, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, GrColor{}, nullptr, nullptr, 1);
    }
    void OnMeasure(void* data) override {
        auto* measure = static_cast<FrameMeasureMsg*>(data);
        // The size comes from the wrapped line's rectangle, with 2 added to the height: a line
        // from y 28 to y 42 asks for 16.
        if (measure->result)
            *measure->result = {m_line.rect.x1 - m_line.rect.x0, m_line.rect.y1 - m_line.rect.y0 + 2};
    }

private:
    TextLine m_line = {};
};

}  // namespace ActDlgEulaDetail

using namespace ActDlgEulaDetail;

uint32_t ActDlgEulaProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActDlgEula>(hdr, data, out);
}

uint32_t ActDlgEulaLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActDlgEulaLine>(hdr, data, out);
}
