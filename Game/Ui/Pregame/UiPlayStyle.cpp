/*
 * Builds a page with a title, a two-card carousel and two buttons, and turns the user's input into
 * notifications to the parent frame. The page keeps no selection of its own: the carousel holds
 * it, and it is read at the moment of confirming. Next and an activating pick on a card both end
 * in `Confirm`, while Back disables the page and reports without an index. Children are found
 * again by their child codes.
 */
#include "Game/Ui/Pregame/UiPlayStyle.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiArt.h"

namespace UiPlayStyleDetail {

constexpr uint32_t TEXT_TITLE = 379;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_NEXT = 28;
constexpr uint32_t CARD_TEXT_STYLE = 9;
constexpr uint32_t BUTTON_CLICKED = 7;
struct CardSpec {
    uint32_t art;
    uint32_t label;
};
// The order is part of the page's contract: a card's position here is the index that `Confirm`
// reports to the parent.
constexpr CardSpec CARDS[] = {{UI_PLAY_STYLE_ART_ROLEPLAY, 380}, {UI_PLAY_STYLE_ART_PVP, 382}};
const UiCardSelectParams CAROUSEL = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

void Close(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

class CUiPlayStyle : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        const HFrame title =
            FrameCreate(id, 0x24000, UI_PLAY_STYLE_CHILD_TITLE, UiCtlTipTextProc, nullptr, u"Title");
        FrameSetSiblingLayer(title, 1);
        CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
        const HFrame cards =
            FrameCreate(id, FRAME_STYLE_FILL_PARENT, UI_PLAY_STYLE_CHILD_CARDS, UiCardSelectProc,
                        const_cast<UiCardSelectParams*>(&CAROUSEL), u"Cards");
        // The carousel fills the whole page and so overlaps the other children. The layers, -1
        // here and 1 for the title, settle the order between them.
        FrameSetSiblingLayer(cards, -1);
        FrameSetTextStyle(cards, CARD_TEXT_STYLE);
        const HFrame back =
            FrameCreate(id, 0x42000, UI_PLAY_STYLE_CHILD_BACK, UiCtlBtnProc, nullptr, u"Back");
        CtlBtnSetCodedText(back, TextEncodeId(TEXT_BACK));
        const HFrame next =
            FrameCreate(id, 0x44000, UI_PLAY_STYLE_CHILD_NEXT, UiCtlBtnProc, nullptr, u"Next");
        CtlBtnSetCodedText(next, TextEncodeId(TEXT_NEXT));
        for (uint32_t i = 0; i < 2; ++i) {
            char16_t path[3];
            MakeArchiveFilePath(CARDS[i].art, path);
            // A texture that can't be created leaves the material null, yet the card is still
            // added. Skipping it would shift the next card down by one, and its label and reported
            // index would no longer match `CARDS`.
            HGrTexture texture = GrTextureCreateFromFile(path, 64);
            const uint32_t op = 7;
            const uint32_t texFlags = 18;
            HGrMaterial material =
                texture ? GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0x20003E0, 0)
                        : nullptr;
            UiCardSelectAdd add = {1, material, {0, 0, 1, 1}, {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_SELECT_MSG_ADD, &add, nullptr);
            // The carousel holds its own references.
            Close(material);
            Close(texture);
            UiCardSelectLabel label = {i, 0, cards, TextEncodeId(CARDS[i].label)};
            FrameSendMsg(cards, UI_CARD_SELECT_MSG_SET_LABEL, &label, nullptr);
        }
        // Card 0 is selected from the start, so Next has a card to report even if the user never
        // touches the carousel.
        FrameSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
        FrameApplyForm(id, u"CharCreate-PvpPvm");
    }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (p->layers & 1)
            UiArtCreateLayer(m_frameId, &p->width, 0);
    }
    // Only showing deals the cards; a hide arrives with null data and is ignored.
    void OnShow(void* data) override {
        if (data)
            FrameSendMsg(Cards(), UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        switch (notify.childCode) {
            case UI_PLAY_STYLE_CHILD_CARDS:
                // A pick whose `activate` isn't 1 doesn't confirm; the page stays open until Next
                // or an activating pick.
                if (notify.notifyId == UI_CARD_SELECT_NOTIFY_PICK &&
                    static_cast<const UiCardSelectPick*>(notify.data)->activate == 1)
                    Confirm();
                break;
            case UI_PLAY_STYLE_CHILD_BACK:
                if (notify.notifyId != BUTTON_CLICKED)
                    break;
                // Disabled before the parent hears of it, because the pre-game scene answers this
                // notification by calling `FrameDestroy` on the page.
                FrameEnable(m_frameId, false);
                FrameNotify(m_frameId, UI_PLAY_STYLE_NOTIFY_BACK, nullptr, nullptr);
                PlayPageSound();
                break;
            case UI_PLAY_STYLE_CHILD_NEXT:
                if (notify.notifyId == BUTTON_CLICKED)
                    Confirm();
                break;
            default:
                break;
        }
    }

private:
    HFrame Cards() const { return FrameGetChild(m_frameId, UI_PLAY_STYLE_CHILD_CARDS); }
    // Static and free of members, so it can run after a notification in which the parent has
    // destroyed the page's frame.
    static void PlayPageSound() {
        char16_t path[3];
        MakeArchiveFilePath(UI_PLAY_STYLE_SOUND, path);
        UiPlaySound(path, false);
    }
    // The index starts as 0xFFFFFFFF, and the parent receives that value if the carousel doesn't
    // fill it in. It travels as a number in the pointer argument and must not be dereferenced.
    void Confirm() {
        uint32_t index = ~0u;
        FrameSendMsg(Cards(), UI_CARD_SELECT_MSG_GET_SELECTED, nullptr, &index);
        FrameNotify(m_frameId, UI_PLAY_STYLE_NOTIFY_CHOICE, reinterpret_cast<void*>(uintptr_t(index)),
                    nullptr);
        PlayPageSound();
    }
};

}  // namespace UiPlayStyleDetail

uint32_t UiPlayStyleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<UiPlayStyleDetail::CUiPlayStyle>(hdr, data, out);
}
