// The card pages (campaign, profession), the name page, the option boxes and the camera help.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiNameCreator.h"
#include "Game/Ui/UiTip.h"

namespace CrPagesDetail {

// The page classes here work on a CrContext that they receive as their creation parameter. A card
// page builds its carousel as child 0 and turns a pick into a call on the context; an activated
// pick also sends notification 7 from the page. PageProc hands ids from FRAME_MSG_EX upwards to
// the page's OnMessage, where context changes come back and cards, texts or option boxes are
// rebuilt. The camera help is the exception: it uses no context and only sets up a text and an
// image.
constexpr uint32_t CONFIRMED = 7;
constexpr uint32_t CARD_TEXT_STYLE = 9;

struct CardLook {
    uint32_t textureFlags;
    uint32_t layerFlags;
    uint32_t materialFlags;
    // The part of the texture that the card shows, as fractions: {0, 0, 1, 1} is all of it.
    GrRect face;
};

// Loads the art, wraps it in a material and sends the card, then its label. The label is set by
// index, so index has to be the number of cards added before this one. A texture that comes back
// null leaves the material null too, but the card is still sent, so the numbering holds.
void AddCard(HFrame cards, uint32_t fileId, const CardLook& look, uint32_t index, uint32_t labelFlags,
             TextId text) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, look.textureFlags);
    // The material has one layer, so the address of a single value serves as each of the arrays.
    const uint32_t op = 0;
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &look.layerFlags, nullptr, nullptr,
                                                      look.materialFlags, 0)
                                   : nullptr;
    UiCardSelectAdd add = {1, material, look.face, {0, 0, 1, 1}};
    FrameSendMsg(cards, UI_CARD_SELECT_MSG_ADD, &add, nullptr);
    // The carousel keeps references of its own.
    HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
    HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
    UiCardSelectLabel label = {index, labelFlags, cards, TextEncodeId(text)};
    FrameSendMsg(cards, UI_CARD_SELECT_MSG_SET_LABEL, &label, nullptr);
}

// Pages find their carousel by child code 0, so an old one is destroyed before the new one takes
// the code. This lets a page call the function again to rebuild its cards.
HFrame MakeCards(HFrame page, const UiCardSelectParams& params) {
    if (const HFrame old = FrameGetChild(page, 0))
        FrameDestroy(old);
    const HFrame cards = FrameCreate(page, FRAME_STYLE_FILL_PARENT, 0, UiCardSelectProc,
                                     const_cast<UiCardSelectParams*>(&params), u"Cards");
    FrameSetTextStyle(cards, CARD_TEXT_STYLE);
    return cards;
}

void Select(HFrame cards, uint32_t index) {
    FrameSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

// Pages that hear creation messages: the broadcasts go to OnMessage, the rest to the instance.
template <class T>
uint32_t PageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The procedure returns 0 whatever OnMessage does, so a page can answer only through out.
    // Until the instance exists, the message goes to the helper.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.param && *hdr.param) {
        UiCtlInstanceGet<T>(hdr)->OnMessage(hdr.msgId, data, out);
        return 0;
    }
    return UiCtlInstance<T>(hdr, data, out);
}

// The pages only borrow the context and none of them frees it, so it has to outlive them.
CrContext* ContextParam(void* createParam) {
    if (!createParam)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    return static_cast<CrContext*>(createParam);
}

// ---- Campaign page ----

const UiCardSelectParams CHAPTER_CARDS = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
// In chapter order: entry 0 is chapter 1, and on this page a card's index is its chapter minus
// one.
const uint32_t CHAPTER_ART[3] = {164429, 164431, 205456};
const CardLook CHAPTER_LOOK = {64, 384, 256, {0, 0, 1, 1}};

class CCrChapter : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_context = ContextParam(createParam);
        const HFrame cards = MakeCards(m_frameId, CHAPTER_CARDS);
        for (uint32_t i = 0; i < 3; ++i)
            AddCard(cards, CHAPTER_ART[i], CHAPTER_LOOK, i, 0, ConstChapterGetTitle(i + 1));
        // The newest campaign is offered first.
        Select(cards, 2);
        // Card 2 is chapter 3. The context is told directly and not left to a pick notification,
        // so this line and the selection above have to change together.
        m_context->SetChapter(3);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != 0 || notify.notifyId != UI_CARD_SELECT_NOTIFY_PICK)
            return;
        const auto* pick = static_cast<const UiCardSelectPick*>(notify.data);
        if (pick->index >= 3)
            AssertFailed("chapter", __FILE__, __LINE__);
        m_context->SetChapter(pick->index + 1);
        if (pick->activate)
            FrameNotify(m_frameId, CONFIRMED, nullptr, nullptr);
    }
    // The deal is sent every time the page is shown, not once at creation; null data means that it
    // is being hidden.
    void OnShow(void* data) override {
        if (data)
            FrameSendMsg(FrameGetChild(m_frameId, 0), UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    }
    // Empty, but PageProc calls OnMessage on whatever page class it is given, so it has to exist.
    void OnMessage(uint32_t, const void*, void*) {}

private:
    CrContext* m_context = nullptr;
};

// ---- Profession page ----

struct ProfessionDef {
    uint32_t art;
    uint32_t description;
};
// Indexed by profession number, 1 to 10. Entry 0 is a filler that saves a subtraction; it is not
// read, because BuildCards starts at 1 and UpdateTexts turns 0 away.
const ProfessionDef PROFESSIONS[11] = {
    {0, 0},        {164455, 425}, {164451, 428}, {164447, 429},   {164449, 430},   {164445, 431},
    {164443, 432}, {164441, 426}, {164453, 427}, {205464, 31546}, {205462, 31547},
};
const CardLook PROFESSION_LOOK = {32, 384, 384, {0, 0, 0.8984375f, 0.87695313f}};
constexpr uint32_t PROFESSION_CHILD_DESCRIPTION = 1;
constexpr uint32_t PROFESSION_CHILD_NAME = 2;

class CCrProfession : public CCtlInstance {
public:
    // The two text frames come first because UpdateTexts fills them, and the form and the language
    // setting follow once all the children exist.
    void OnCreate(void* createParam) override {
        m_context = ContextParam(createParam);
        const HFrame description = FrameCreate(m_frameId, 0x24100, PROFESSION_CHILD_DESCRIPTION,
                                               UiCtlTipTextProc, nullptr, u"Description");
        FrameSubclass(description, UiCtlTipProc, 0);
        const HFrame name =
            FrameCreate(m_frameId, 0x24000, PROFESSION_CHILD_NAME, UiCtlTipTextProc, nullptr, u"Name");
        FrameSetTextStyle(name, 8);
        FrameSubclass(name, UiCtlTipProc, 0);
        BuildCards();
        UpdateTexts();
        FrameApplyForm(m_frameId, u"CharCreate-Profession");
        // No language message has reached this page yet, so the current language is asked for
        // here.
        ApplyLanguage(TextGetLanguage());
        for (uint32_t id : {CR_MSG_CHAPTER_CHANGED, CR_MSG_PROFESSION_CHANGED, CR_MSG_SEX_CHANGED,
                            uint32_t(FRAME_MSG_LANGUAGE)})
            FrameRegisterMsg(m_frameId, id);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != 0 || notify.notifyId != UI_CARD_SELECT_NOTIFY_PICK)
            return;
        const auto* pick = static_cast<const UiCardSelectPick*>(notify.data);
        if (pick->index >= m_shownCount)
            AssertFailed("index < m_professions.Count()", __FILE__, __LINE__);
        // The texts are not updated here. They follow when CR_MSG_PROFESSION_CHANGED arrives and
        // are read from the context, so they show the profession it holds and not the one that was
        // asked for.
        m_context->RequestProfession(m_shown[pick->index]);
        if (pick->activate)
            FrameNotify(m_frameId, CONFIRMED, nullptr, nullptr);
    }
    void OnShow(void* data) override {
        if (data)
            FrameSendMsg(FrameGetChild(m_frameId, 0), UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    }
    // The description is measured at half the page's width and centred: on a page 800 wide it is
    // offered 400, and if it takes 300 it lands at x = 250. Its y position is fixed at 68.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame description = FrameGetChild(m_frameId, PROFESSION_CHILD_DESCRIPTION);
        const Vec2 measured = FrameMeasure(description, {size->width / 2, size->height});
        FrameSetRect(description, {(size->width - measured.x) / 2, 68}, measured);
    }
    void OnMessage(uint32_t msgId, const void* data, void*) {
        switch (msgId) {
            case CR_MSG_SEX_CHANGED:
                BuildCards();
                UpdateTexts();
                break;
            case CR_MSG_CHAPTER_CHANGED:
                BuildCards();
                break;
            // The cards are left alone, since BuildCards ends by selecting card 0 and would move
            // the carousel away from the player's pick.
            case CR_MSG_PROFESSION_CHANGED:
                UpdateTexts();
                break;
            case FRAME_MSG_LANGUAGE:
                if (data)
                    ApplyLanguage(*static_cast<const uint32_t*>(data));
                break;
            default:
                break;
        }
    }

private:
    void BuildCards() {
        const bool chapter1 = m_context->GetChapter() == 1;
        m_params = {0.33296215f, 1.3f, 0.0f, 0.988989f, 1.0f, chapter1 ? 8u : 10u};
        const HFrame cards = MakeCards(m_frameId, m_params);
        m_shownCount = 0;
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            if (!m_context->IsProfessionAllowed(profession))
                continue;
            const uint32_t index = m_shownCount;
            // Professions that are not allowed leave no gap: if only 1, 2 and 4 are allowed,
            // m_shown begins 1, 2, 4 and a pick of card 2 means profession 4. Ten places are
            // enough because the loop runs ten times.
            m_shown[m_shownCount++] = profession;
            AddCard(cards, PROFESSIONS[profession].art, PROFESSION_LOOK, index, 1,
                    ConstCharGetProfessionDesc(profession));
        }
        Select(cards, 0);
    }
    void UpdateTexts() {
        const uint32_t profession = m_context->GetProfession();
        // Without a valid profession the old texts stay. The check also keeps the index into
        // PROFESSIONS in range.
        if (profession < 1 || profession > 10)
            return;
        const TextId name = ConstCharGetProfessionName(profession);
        CtlTextSetCodedText(FrameGetChild(m_frameId, PROFESSION_CHILD_NAME), TextEncodeId(name));
        TArray<char16_t> nameText;
        // The name is encoded into a buffer of its own because it goes into the description as a
        // parameter; the buffer has to live until TextEncode has used it.
        TextEncodeIdToBuffer(&nameText, name);
        CtlTextSetCodedText(FrameGetChild(m_frameId, PROFESSION_CHILD_DESCRIPTION),
                            TextEncode(PROFESSIONS[profession].description, TEXT_PARAM_CODED1, nameText.Ptr(),
                                       TEXT_PARAM_END));
    }
    void ApplyLanguage(uint32_t language) {
        // Only the languages whose card texts leave the name out show it apart.
        const bool shown = language == 1 || language == 6 || language == 7 || language == 8;
        FrameShow(FrameGetChild(m_frameId, PROFESSION_CHILD_NAME), shown);
    }

    CrContext* m_context = nullptr;
    UiCardSelectParams m_params = {};
    // Maps a card's index to its profession. Only the first m_shownCount entries count; later ones
    // may be left over from an earlier build.
    uint32_t m_shown[10] = {};
    uint32_t m_shownCount = 0;
};

// ---- Name page ----

constexpr uint32_t NAME_CHILD_CAPTION = 0;
constexpr uint32_t NAME_CHILD_ENTRY = 1;
constexpr uint32_t NAME_SOUND = 175334;

class CCrName : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_context = ContextParam(createParam);
        FrameSubclass(m_frameId, CtlDefProc, 0);
        const HFrame caption =
            FrameCreate(m_frameId, 768, NAME_CHILD_CAPTION, UiCtlTipTextProc, nullptr, u"Caption");
        CtlTextSetCodedText(caption, TextEncodeId(359));
        FrameSetTextStyle(caption, 7);
        CtlMsgSend90(caption, CR_PICK_LABEL_COLOR);
        const HFrame entry =
            FrameCreate(m_frameId, 768, NAME_CHILD_ENTRY, UiNameCreatorProc, nullptr, u"Entry");
        FrameSetFocus(entry);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != NAME_CHILD_ENTRY || notify.notifyId != UI_NAME_CREATOR_NOTIFY_CHANGED)
            return;
        CrPlaySound(NAME_SOUND);
        // Starts at 0, so an entry that does not answer counts as an invalid name.
        uint32_t valid = 0;
        FrameSendMsg(notify.childId, UI_NAME_CREATOR_MSG_VALID, nullptr, &valid);
        m_context->SetNameValid(valid != 0);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        FrameMarginsParams params = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, NAME_CHILD_CAPTION), 0x114, &margins, &params);
        // The same 4 units stand between caption and entry in OnMeasure. If one changes the other
        // has to follow, or the page asks for a height that does not fit its layout.
        FrameMarginsInset(4, 0x10, &margins);
        params = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, NAME_CHILD_ENTRY), 0x130, &margins, &params);
    }
    // The wider of the two gives the width, and the heights add up: a caption of 120 by 20 over an
    // entry of 200 by 30 gives 200 by 54.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        const Vec2 caption = FrameMeasure(FrameGetChild(m_frameId, NAME_CHILD_CAPTION), {measure->width, 0});
        const Vec2 entry = FrameMeasure(FrameGetChild(m_frameId, NAME_CHILD_ENTRY), {measure->width, 0});
        if (measure->result)
            *measure->result = {caption.x > entry.x ? caption.x : entry.x, caption.y + 4 + entry.y};
    }
    // Lets the page's owner reach the entry without knowing its frame: 86 fetches the text, with
    // both arguments passed on unchanged, and 87 sends the blur message. Other ids are ignored.
    void OnMessage(uint32_t msgId, const void* data, void* out) {
        const HFrame entry = FrameGetChild(m_frameId, NAME_CHILD_ENTRY);
        if (msgId == 86)
            FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_TEXT, const_cast<void*>(data), out);
        else if (msgId == 87)
            FrameSendMsg(entry, UI_NAME_CREATOR_MSG_BLUR, nullptr, nullptr);
    }

private:
    CrContext* m_context = nullptr;
};

// Class creation is settled here and does not reach the instance code: the base is an art panel
// and the styles are cleared. Other messages go the same way as on the card pages.
uint32_t CrNameClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiArtPanelProc;
        *create->styles = 0;
        return FrameDefProc(hdr, data, out);
    }
    return PageProc<CCrName>(hdr, data, out);
}

// ---- Creation options ----

struct ModeBox {
    uint32_t styles;
    uint32_t label;
    uint32_t tip;
    uint32_t icon;
    uint32_t option;
};
// The index is the box's child code, which OnNotify uses to get from a box to its option. Each
// option is a separate bit, so the boxes can be ticked in any combination.
const ModeBox MODE_BOXES[3] = {
    {0, 79790, 79791, 0, 0x4},
    {0, 79878, 79879, 1, 0x10},
    {0x10000, 79792, 79793, 3, 0x8},
};
// The highest icon number allowed, not a count of icons from 0: the check in CrModeButtonProc
// accepts 4 itself.
constexpr uint32_t MODE_ICONS = 4;
constexpr uint32_t BOX_TICKED = 8;
constexpr uint32_t BOX_UNTICKED = 9;
constexpr float BOX_SPACING = 4;
constexpr uint32_t MSG_BUTTON_METRICS = 96;
constexpr uint32_t MSG_MODE_ICON = 97;

// Asks by message, so the answer passes through the button's own procedure. For a box that is
// CrModeBoxProc, and the gap comes back already widened.
CtlBtnMetrics ModeMetrics(HFrame button) {
    CtlBtnMetrics metrics = {};
    FrameSendMsg(button, MSG_BUTTON_METRICS, nullptr, &metrics);
    return metrics;
}

uint32_t CrModeButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlBtnProc;
            *create->styles |= 0x10000;
            break;
        }
        case MSG_MODE_ICON: {
            const uint32_t icon = uint32_t(uintptr_t(data));
            if (icon > MODE_ICONS)
                AssertFailed("modeIcon <= UI_MODE_ICONS", __FILE__, __LINE__);
            // The message can be sent again to change the icon; the old one goes first because
            // both use child code 0.
            if (const HFrame old = FrameGetChild(hdr.frameId, 0))
                FrameDestroy(old);
            const HFrame image = FrameCreate(hdr.frameId, 0, 0, UiCtlModeIconProc,
                                             reinterpret_cast<void*>(uintptr_t(icon)), u"Icon");
            FrameSetMouseFlags(image, 0, ~0u);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame icon = FrameGetChild(hdr.frameId, 0)) {
                const CrModeIconPlace place = CrModeIconPlacement(ModeMetrics(hdr.frameId), *size);
                FrameSetRect(icon, place.pos, place.size);
            }
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The boxes: the label moves past the icon, which sits in the widened gap after the tick box.
uint32_t CrModeBoxProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == MSG_BUTTON_METRICS) {
        const uint32_t result = CrModeButtonProc(hdr, data, out);
        if (out)
            CrModeBoxMetrics(static_cast<CtlBtnMetrics*>(out));
        return result;
    }
    return CrModeButtonProc(hdr, data, out);
}

class CCrModes : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_context = ContextParam(createParam);
        // Owned by this object and deleted in OnDestroy. It has to exist before BuildLayout, which
        // fills it.
        m_layout = NEW(Ui::CLayout);
        m_layout->SetFrame(m_frameId);
        FrameRegisterMsg(m_frameId, CR_MSG_CHAPTER_CHANGED);
        FrameRegisterMsg(m_frameId, CR_MSG_OPTIONS_CHANGED);
        BuildBoxes();
        BuildLayout();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        // A box whose label arrived after the boxes were placed ("Lone wanderer" once its string
        // file came) is placed again at the width its words need.
        if (notify.notifyId == FRAME_NOTIFY_LAYOUT) {
            if (notify.childCode < 3)
                FrameInvalidate(m_frameId);
            return;
        }
        if (notify.childCode >= 3 || (notify.notifyId != BOX_TICKED && notify.notifyId != BOX_UNTICKED))
            return;
        const uint32_t bit = MODE_BOXES[notify.childCode].option;
        // While this is set, OnMessage ignores CR_MSG_OPTIONS_CHANGED. A rebuild at that point
        // would destroy the box whose notification is still being handled.
        m_updating = true;
        if (notify.notifyId == BOX_TICKED)
            m_context->SetOptions(bit);
        else
            m_context->ClearOptions(bit);
        m_updating = false;
    }
    void OnDestroy() override {
        DEL(m_layout);
        m_layout = nullptr;
    }
    void OnSize(void* data) override {
        Rect rect = static_cast<const FrameSizeMsg*>(data)->rect;
        m_layout->Arrange(&rect);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        Vec2 size = {0, 0};
        m_layout->Measure(&size, {measure->width, measure->height});
        // An empty layout leaves the caller's result as it was and does not set it to zero.
        if (measure->result && (size.x != 0 || size.y != 0))
            *measure->result = size;
    }
    void OnMessage(uint32_t msgId, const void*, void*) {
        // The boxes are rebuilt before the layout, because the layout lists only the children that
        // exist at that moment.
        if (msgId == CR_MSG_CHAPTER_CHANGED || (msgId == CR_MSG_OPTIONS_CHANGED && !m_updating)) {
            BuildBoxes();
            BuildLayout();
            FrameInvalidateContent(m_frameId);
            FrameRelayout(m_frameId);
        }
    }

private:
    void BuildBoxes() {
        // The old boxes go before the PvP test, so a PvP character ends up with no children at
        // all. CrModesPageProc looks for just that when it decides whether to draw the panel.
        FrameDestroyChildren(m_frameId);
        if (m_context->IsPvp())
            return;
        for (uint32_t i = 0; i < 3; ++i) {
            const ModeBox& box = MODE_BOXES[i];
            const HFrame frame = FrameCreate(m_frameId, box.styles, i, CrModeBoxProc, nullptr, nullptr);
            CtlBtnSetCodedText(frame, TextEncodeId(box.label));
            FrameSendMsg(frame, MSG_MODE_ICON, reinterpret_cast<void*>(uintptr_t(box.icon)), nullptr);
            TArray<char16_t> tip;
            TextEncodeIdToBuffer(&tip, box.tip);
            FrameSetTooltip(frame, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
            FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
            // Rebuilt boxes show the context's bits, which the create request sends.
            CtlBtnSetChecked(frame, m_context->TestOptions(box.option));
        }
        FrameInvalidateContent(m_frameId);
    }
    // One column of the boxes there are, four apart, from the top left of the client area: the
    // panel draws its art there, and a box at the frame's corner stood over the art's edge.
    void BuildLayout() {
        const FrameInsets client = FrameGetClientRect(m_frameId);
        m_layout->Clear();
        // The row holds the left space and the column, and the column holds the top space and the
        // boxes. With client.left 6 and client.top 5, the first box stands at 6, 5. The two End
        // calls close the column first, then the row.
        m_layout->BeginRow(0, 0, true);
        m_layout->AddSpace(client.left, 0, 0);
        m_layout->BeginColumn(0, 0, true);
        m_layout->AddSpace(client.top, 0, 0);
        bool first = true;
        for (uint32_t i = 0; i < 3; ++i) {
            // A missing box adds neither itself nor a gap, so the spacing appears only between
            // boxes that exist.
            if (!FrameGetChild(m_frameId, i))
                continue;
            if (!first)
                m_layout->AddSpace(BOX_SPACING, 0, 0);
            m_layout->AddChild(i, 0, 0, true);
            first = false;
        }
        m_layout->End();
        m_layout->End();
    }

    CrContext* m_context = nullptr;
    Ui::CLayout* m_layout = nullptr;
    bool m_updating = false;
};

// ---- Camera help ----

uint32_t CrCameraHelpClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiArtPanelProc;
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const HFrame text = FrameCreate(hdr.frameId, 256, 0, UiCtlTipTextProc, nullptr, u"TxtHelp");
            CtlTextSetCodedText(text, TextEncodeId(438));
            FrameCreate(hdr.frameId, 0, 1, FrameDefProc, nullptr, u"ImgHelp");
            // Applied last, so that both TxtHelp and ImgHelp are in place when the form is used.
            FrameApplyForm(hdr.frameId, u"CharCreate-CameraHelp");
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace CrPagesDetail

using namespace CrPagesDetail;

uint32_t CrChapterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PageProc<CCrChapter>(hdr, data, out);
}

uint32_t CrProfessionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PageProc<CCrProfession>(hdr, data, out);
}

uint32_t CrNameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return CrNameClassProc(hdr, data, out);
}

uint32_t CrModesPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiArtPanelProc;
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_BUILD_CONTENT:
            // No boxes (a PvP character): no panel either.
            if (!FrameGetRelative(hdr.frameId, 3, 0))
                return 0;
            break;
        default:
            break;
    }
    return PageProc<CCrModes>(hdr, data, out);
}

uint32_t CrCameraHelpProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return CrCameraHelpClassProc(hdr, data, out);
}

// Makes room for an icon as high as the tick box, with the old gap on both sides: a gap of 4 and a
// box height of 16 give 2 * 4 + 16 = 24.
void CrModeBoxMetrics(CtlBtnMetrics* metrics) {
    metrics->gap = 2 * metrics->gap + metrics->boxHeight;
}

// The icon is a square as high as the button, centred in the widened gap. With boxWidth 16, gap 24
// and height 20 it starts 16 + (24 - 20) / 2 = 18 from x0. A button higher than the gap makes the
// offset negative, and the icon then reaches over the tick box and the label.
CrModeIconPlace CrModeIconPlacement(const CtlBtnMetrics& metrics, const FrameSizeMsg& size) {
    const float s = size.height;
    return {{size.rect.x0 + metrics.boxWidth + (metrics.gap - s) / 2, size.rect.y1 - s}, {s, s}};
}
