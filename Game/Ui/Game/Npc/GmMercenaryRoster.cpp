// The mercenary roster, its slot picker and portraits, its preview and the typed-name confirmation.
#include "Game/Ui/Game/Npc/GmMercenaryRoster.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Char/UiChDialogs.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Npc/GmHairStyle.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Npc/GmNpcInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t MERC_TEXT_APPLY = 93651;
constexpr uint32_t MERC_TEXT_RANDOM = 93650;
constexpr uint32_t MERC_TEXT_CANCEL = 24;
constexpr uint32_t MERC_TEXT_OK = 448;
constexpr uint32_t MERC_TEXT_NAME = 8;
// Slots 0 to 8. The preview clears the whole range for a mercenary but fills only 2 to 8 from the
// character's own equipment.
constexpr uint32_t MERC_EQUIP_SLOTS = 9;
// These two bits of the character flags decide whether equipment slots 7 and 8 are drawn on the
// preview of a free slot.
constexpr uint32_t MERC_CHAR_FLAG_SLOT_7 = 0x10;
constexpr uint32_t MERC_CHAR_FLAG_SLOT_8 = 0x40;

// Carries a plain number in a message's pointer argument. The receiver casts it back through
// uintptr_t and must not dereference it.
void* MercWord(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// The range check comes before the table lookup, so a slot past the roster gives null just as a
// missing hero does.
const CharHeroData* MercHero(uint32_t slot) {
    return slot < MERC_SLOTS ? CharCliHeroFind(ConstCharGetMercenaryHero(slot)) : nullptr;
}

// A slot holds a mercenary when its hero wears someone's looks.
const CharHeroData* MercOf(uint32_t slot) {
    // Null covers three cases: slot out of range, no hero record, or a record whose lookFlags are
    // 0. Callers treat them alike, as a free slot.
    const CharHeroData* hero = MercHero(slot);
    return hero && hero->lookFlags ? hero : nullptr;
}

// With a literal, the text is encoded with that string as its first parameter, as for a hero's
// name; without one, the id is encoded alone.
void MercSetText(HFrame text, uint32_t id, const char16_t* literal = nullptr) {
    TArray<char16_t> coded;
    if (literal)
        TextEncodeToBuffer(&coded, id, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&coded, id);
    CtlTextMlSetCodedText(text, coded.Ptr());
}

// A mercenary's own look: its appearance and the models of its first five equipment slots.
void MercDressHero(HFrame doll, const CharHeroData& hero, bool defaultVariant) {
    // lookFlags does double duty: non-zero marks the slot as taken, and the same word is the
    // appearance sent to the doll.
    NpcDollSend(doll, DOLL_MSG_APPEARANCE, &hero.lookFlags);
    for (uint32_t slot = 0; slot < CHAR_HERO_LOOKS; ++slot) {
        // A look word holds the model in its low 16 bits and the variant in its high 16.
        // 0x00020123 is model 0x123 in variant 2. If the low half is 0 the slot is skipped,
        // whatever the high half says.
        const uint32_t model = hero.looks[slot];
        if (!(model & 0xFFFF))
            continue;
        // Only a word with an empty high half can take the default: 0x00000123 gives
        // MERC_DOLL_VARIANT_DEFAULT on the preview, which passes true, and variant 0 on the
        // portraits, which pass false.
        const uint32_t variant = defaultVariant && model < 0x10000 ? MERC_DOLL_VARIANT_DEFAULT : model >> 16;
        const GmDollCompositeItem item{model & 0xFFFF, variant, hero.lookExtras[slot]};
        NpcDollSend(doll, DOLL_MSG_COMPOSITE_ITEM, &item);
    }
}

// ---- Portrait ----

// ---- Picker ----

struct MercPicker {
    HFrame frameId = 0;
    // The slot whose portrait carries the selected mark. MercPickerSelect needs the old value to
    // remove that mark.
    uint32_t selected = 0;
    uint32_t value = 0;
    uint32_t count = 0;
    NpcFade fade;
};

// Rebuilds the list only when the count changes. New portraits have no looks until
// MercPickerRefresh dresses them.
void MercPickerSetCount(MercPicker* p, uint32_t count) {
    if (count == p->count)
        return;
    p->count = count;
    const HFrame list = NpcIconsList(p->frameId);
    FrameSendMsg(list, 86, nullptr, nullptr);
    // The slot number is both the item's code in the list and its creation parameter. Later
    // lookups by slot, and the childCode in a portrait's notification, rely on that.
    for (uint32_t slot = 0; slot < count; ++slot)
        CtlFrameListAddItem(list, 0x1040, slot, MercenaryRosterPortraitProc, MercWord(slot));
}

// Unmarks the old portrait before p->selected is overwritten, then marks the new one. Choosing the
// same slot again sends 0 and then 1, so it stays marked. A slot with no portrait is still
// remembered.
void MercPickerSelect(MercPicker* p, uint32_t slot) {
    const HFrame list = NpcIconsList(p->frameId);
    if (const HFrame old = CtlFrameListGetItemFrameId(list, p->selected))
        FrameSendMsg(old, MERC_PORTRAIT_MSG_SELECTED, MercWord(0), nullptr);
    p->selected = slot;
    if (const HFrame now = CtlFrameListGetItemFrameId(list, slot))
        FrameSendMsg(now, MERC_PORTRAIT_MSG_SELECTED, MercWord(1), nullptr);
}

// Dresses the portraits of taken slots and hides them all, then starts a shared fade.
// MercPickerOnTimer raises only the taken ones, so a free slot's portrait stays at opacity 0.
void MercPickerRefresh(MercPicker* p) {
    const HFrame list = NpcIconsList(p->frameId);
    const float zero = 0;
    for (uint32_t slot = 0; slot < MERC_SLOTS; ++slot) {
        // The loop runs over MERC_SLOTS rather than the picker's count, so a slot without a list
        // item has to be skipped.
        const HFrame portrait = CtlFrameListGetItemFrameId(list, slot);
        if (!portrait)
            continue;
        if (const CharHeroData* hero = MercOf(slot)) {
            MercDressHero(portrait, *hero, false);
            NpcDollSend(portrait, DOLL_MSG_OPACITY, &zero);
            const GmDollPreset preset{0, 1};
            NpcDollSend(portrait, DOLL_MSG_PRESET, &preset);
        } else {
            NpcDollSend(portrait, DOLL_MSG_OPACITY, &zero);
        }
    }
    p->fade.Start(p->frameId);
}

// One fade step for all portraits. Occupancy is looked up again on each tick, so a slot that was
// freed during the fade drops to 0 at once.
void MercPickerOnTimer(MercPicker* p, float seconds) {
    const float opacity = p->fade.Step(seconds);
    const float zero = 0;
    const HFrame list = NpcIconsList(p->frameId);
    for (uint32_t slot = 0; slot < MERC_SLOTS; ++slot)
        if (const HFrame portrait = CtlFrameListGetItemFrameId(list, slot))
            NpcDollSend(portrait, DOLL_MSG_OPACITY, MercOf(slot) ? &opacity : &zero);
    // The timer is set again after each step, and the fade ends when this stops.
    if (!p->fade.Done())
        FrameSetTimer(p->frameId, NPC_FADE_TIMER, NPC_FADE_STEP);
}

// ---- Preview ----

struct MercPreview {
    HFrame frameId = 0;
    // Slot 0 until MERC_PREVIEW_MSG_SLOT arrives, so the refresh during creation already has a
    // valid slot to draw.
    uint32_t slot = 0;
    NpcFade fade;
};

// Draws either the mercenary in the slot or, for a free slot, the summary's appearance with the
// character's equipped items. Both paths end at opacity 0 with a new fade.
void MercPreviewRefresh(MercPreview* v) {
    const HFrame doll = v->frameId;
    NpcDollSend(doll, DOLL_MSG_SHOW_COMPOSITE, nullptr);
    if (const CharHeroData* hero = MercOf(v->slot)) {
        // Item 0 goes to each equipment slot first, so that items left from showing a free slot
        // don't mix with the mercenary's own looks.
        for (uint32_t slot = 0; slot < MERC_EQUIP_SLOTS; ++slot) {
            const GmDollEquip none{0, slot, 0};
            NpcDollSend(doll, DOLL_MSG_EQUIP, &none);
        }
        MercDressHero(doll, *hero, true);
    } else {
        CompositeSummary summary{};
        CompositeGetSummary(nullptr, &summary);
        NpcDollSend(doll, DOLL_MSG_APPEARANCE, &summary.appearance);
        // Unlike the dye preview, the costume slots follow their own character flags here.
        const uint32_t flags = CharCliGetCharFlags();
        // Starts at 2, so slots 0 and 1 are not sent for a free roster slot.
        for (uint32_t slot = 2; slot < MERC_EQUIP_SLOTS; ++slot) {
            // Slots 7 and 8 are each skipped unless their own flag is set. With flags 0x10, slot 7
            // is sent and slot 8 is not; slots 2 to 6 don't depend on the flags.
            if ((slot == 7 && !(flags & MERC_CHAR_FLAG_SLOT_7)) ||
                (slot == 8 && !(flags & MERC_CHAR_FLAG_SLOT_8)))
                continue;
            const GmDollEquip equip{NpcEquippedItem(slot), slot, 0};
            NpcDollSend(doll, DOLL_MSG_EQUIP, &equip);
        }
    }
    const float zero = 0;
    NpcDollSend(doll, DOLL_MSG_OPACITY, &zero);
    v->fade.Start(doll);
}

// ---- Window ----

struct MercRoster {
    HFrame frameId = 0;
    // -1 until the first MercSelect. The button handlers test for a negative value before casting
    // it to a slot number.
    int32_t selected = -1;
    // Index of the chatter choice: MercenaryChatterText turns it into a text id, and it is sent
    // along when a mercenary is set.
    uint32_t chatter = 0;
    uint32_t count = MERC_SLOTS;
};

HFrame MercChild(const MercRoster* r, uint32_t code) {
    return FrameGetChild(r->frameId, code);
}

// Compares the player's character name with the name in each taken slot, up to
// CHAR_HERO_NAME_CHARS characters. An empty or missing name counts as no match. A match keeps
// MercSelect from offering a free slot.
bool MercCharacterIsMercenary() {
    const char16_t* own = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    if (!own || !own[0])
        return false;
    for (uint32_t slot = 0; slot < MERC_SLOTS; ++slot)
        if (const CharHeroData* hero = MercOf(slot))
            if (StrCmp(hero->name, own, CHAR_HERO_NAME_CHARS) == 0)
                return true;
    return false;
}

void MercShowChatter(MercRoster* r) {
    MercSetText(MercChild(r, MERC_CHILD_COST_TEXT), MercenaryChatterText(r->chatter));
}

// Moves preview, picker and buttons to one slot together. A taken slot shows the hero's name and
// enables Apply; a free slot shows either the offer or, if this character is already a mercenary,
// MERC_TEXT_ALREADY with no offer.
void MercSelect(MercRoster* r, uint32_t slot) {
    // The picker reports at most the slot count; that one, or anything past it, is the first slot.
    if (slot >= r->count)
        slot = 0;
    r->selected = int32_t(slot);
    FrameSendMsg(MercChild(r, MERC_CHILD_PREVIEW), MERC_PREVIEW_MSG_SLOT, MercWord(slot), nullptr);
    FrameSendMsg(MercChild(r, MERC_CHILD_PICKER), MERC_PICKER_MSG_SELECT, MercWord(slot), nullptr);
    const HFrame info = MercChild(r, MERC_CHILD_INFO_TEXT);
    bool offer = false;
    if (const CharHeroData* hero = MercOf(slot)) {
        MercSetText(info, MERC_TEXT_NAME, hero->name);
    } else if (MercCharacterIsMercenary()) {
        MercSetText(info, MERC_TEXT_ALREADY);
    } else {
        MercSetText(info, MERC_TEXT_FREE);
        offer = true;
    }
    // Apply works on a taken slot, where it opens the name confirmation that leads to clearing it.
    // Random, the spinner and the cost text belong to a free slot, so Apply and Random are not
    // enabled together.
    FrameEnable(MercChild(r, MERC_CHILD_APPLY), MercOf(slot) != nullptr);
    FrameEnable(MercChild(r, MERC_CHILD_RANDOM), offer);
    FrameShow(MercChild(r, MERC_CHILD_RANDOM), offer);
    FrameShow(MercChild(r, MERC_CHILD_SPINNER), offer);
    FrameShow(MercChild(r, MERC_CHILD_COST_TEXT), offer);
}

// Run after a slot was set or cleared: the portraits are dressed again from the hero records, and
// MercSelect then recomputes the texts and buttons for the same slot. A selection of -1 becomes
// slot 0.
void MercRefreshAndSelect(MercRoster* r) {
    const uint32_t slot = uint32_t(std::max(r->selected, 0));
    FrameSendMsg(MercChild(r, MERC_CHILD_PREVIEW), MERC_PREVIEW_MSG_SLOT, MercWord(slot), nullptr);
    FrameSendMsg(MercChild(r, MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
    MercSelect(r, slot);
}

void MercCreate(const FrameMsgHdr& hdr, void*) {
    MercRoster* r = GmCtlObjNew<MercRoster>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    r->frameId = id;
    NpcButton(id, 0x40000, MERC_CHILD_APPLY, u"Apply", MERC_TEXT_APPLY);
    NpcButton(id, 0x40000, MERC_CHILD_CANCEL, u"Cancel", MERC_TEXT_CANCEL);
    const HFrame spinner =
        FrameCreate(id, 0x8000, MERC_CHILD_SPINNER, UiCtlSpinProc, nullptr, u"SpinnerChatter");
    uint32_t range[2] = {0, 10};
    FrameSendMsg(spinner, UI_CTL_SPIN_MSG_RANGE, range, nullptr);
    NpcButton(id, 0x40000, MERC_CHILD_RANDOM, u"Random", MERC_TEXT_RANDOM);
    const HFrame preview =
        FrameCreate(id, 0x1040, MERC_CHILD_PREVIEW, MercenaryRosterPreviewProc, nullptr, u"Preview");
    FrameSubclass(preview, UiCtlSelectionLookProc, 1);
    FrameCreate(id, 0, MERC_CHILD_INFO_TEXT, CtlTextMlProc, nullptr, u"InfoText");
    FrameCreate(id, 0, MERC_CHILD_COST_TEXT, CtlTextMlProc, nullptr, u"CostText");
    FrameCreate(id, 0, MERC_CHILD_PICKER, MercenaryRosterPickerProc, nullptr, u"RosterPicker");
    FrameApplyForm(id, u"GmView-MercenaryRoster");
    r->chatter = 0;
    r->count = MERC_SLOTS;
    // The count must go first because it creates the portraits. MercSelect can then mark one, and
    // the refresh at the end has portraits to dress.
    FrameSendMsg(MercChild(r, MERC_CHILD_PICKER), MERC_PICKER_MSG_COUNT, MercWord(r->count), nullptr);
    MercSelect(r, 0);
    MercShowChatter(r);
    FrameSendMsg(MercChild(r, MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
}

// Handles the children's notifications. Setting and clearing both check the slot's occupancy again
// at that moment, instead of relying on the buttons' enabled state.
void MercOnNotify(MercRoster* r, const FrameNotifyData* n) {
    const HFrame id = r->frameId;
    switch (n->childCode) {
        case MERC_CHILD_PICKER:
            if (n->notifyId == MERC_NOTIFY_SLOT)
                MercSelect(r, uint32_t(reinterpret_cast<uintptr_t>(n->data)));
            return;
        case MERC_CHILD_SPINNER:
            if (n->notifyId == UI_CTL_SPIN_NOTIFY_UP || n->notifyId == UI_CTL_SPIN_NOTIFY_DOWN) {
                // Only the direction of the spin is used; the current choice is kept in
                // r->chatter, which wraps at both ends.
                r->chatter = MercenaryChatterStep(r->chatter, n->notifyId == UI_CTL_SPIN_NOTIFY_UP ? 1 : -1);
                MercShowChatter(r);
            }
            return;
        case MERC_CHILD_RANDOM:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && r->selected >= 0 && !MercOf(uint32_t(r->selected))) {
                CharCliMercenarySet(ConstCharGetMercenaryHero(uint32_t(r->selected)), r->chatter);
                MercRefreshAndSelect(r);
            }
            return;
        case MERC_CHILD_APPLY:
            // An existing MERC_CHILD_CONFIRM child blocks a second click, so at most one
            // confirmation is open.
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && r->selected >= 0 &&
                !FrameGetChild(id, MERC_CHILD_CONFIRM)) {
                if (const CharHeroData* hero = MercOf(uint32_t(r->selected))) {
                    const char16_t* name = hero->name;
                    // The address of a local is passed, so it is good only while the dialog is
                    // being created. MercConfirmCreate makes its own copy of the string.
                    const HFrame dialog =
                        FrameCreate(id, 0x30, MERC_CHILD_CONFIRM, MercenaryNameConfirmProc, &name, nullptr);
                    FrameSubclass(dialog, UiCtlDlgProc, 0);
                }
            }
            return;
        case MERC_CHILD_CONFIRM:
            // The dialog reports done after the name was confirmed; only then is the selected
            // slot's mercenary cleared, provided the slot is still taken.
            if (n->notifyId == UI_CH_DIALOG_NOTIFY_DONE && r->selected >= 0 &&
                MercOf(uint32_t(r->selected))) {
                CharCliMercenaryClear(ConstCharGetMercenaryHero(uint32_t(r->selected)));
                MercRefreshAndSelect(r);
            }
            return;
        case MERC_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(id);
            return;
        default:
            return;
    }
}

// ---- Name confirmation ----

struct MercConfirm {
    HFrame frameId = 0;
    // The dialog's own copy from StrDup, released with MemFree when the frame is destroyed.
    char16_t* name = nullptr;
};

// Builds the prompt, edit field and two buttons under the UI_CH_DELETE_CHILD_ codes. Typing and
// measuring are left to UiConfirmNameNotify and UiConfirmNameMeasure, which receive the frame but
// no child handles, so the codes should not be changed on their own.
void MercConfirmCreate(const FrameMsgHdr& hdr, const char16_t* name) {
    if (!name)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    MercConfirm* c = GmCtlObjNew<MercConfirm>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    c->frameId = id;
    // The incoming pointer leads into a hero record, while the name is compared later, as the user
    // types; the copy does not depend on that record.
    c->name = StrDup(name);
    const HFrame prompt = FrameCreate(id, 0, UI_CH_DELETE_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlTextSetCodedText(
        prompt, TextEncodeToBuffer(&coded, MERC_TEXT_PROMPT, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END));
    const HFrame edit = FrameCreate(id, 0x2c300, UI_CH_DELETE_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
    const HFrame ok = NpcButton(id, 0x44300, UI_CH_DELETE_CHILD_OK, nullptr, MERC_TEXT_OK);
    // OK starts disabled because no name has been typed yet.
    FrameEnable(ok, false);
    NpcButton(id, 0x42300, UI_CH_DELETE_CHILD_CANCEL, nullptr, MERC_TEXT_CANCEL);
    FrameSetTextStyle(id, 8);
    FrameSetFocus(edit);
}

// Places the prompt, the edit field and then the buttons, with one font height inset from the top
// after each of the first two. All calls share one margins rectangle, so their order is part of
// the layout.
void MercConfirmLayout(HFrame id, const FrameSizeMsg& size) {
    Rect margins{0, 0, size.width, size.height};
    FrameMarginsParams p{};
    const float font = FrameGetFontHeight(id);
    FramePlaceInMargins(FrameGetChild(id, UI_CH_DELETE_CHILD_TEXT), 0x114, &margins, &p);
    FrameMarginsInset(font, FRAME_MARGIN_TOP, &margins);
    FramePlaceInMargins(FrameGetChild(id, UI_CH_DELETE_CHILD_EDIT), 0x130, &margins, &p);
    FrameMarginsInset(font, FRAME_MARGIN_TOP, &margins);
    FrameMarginsParams buttons{FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0, 0, 0, 0, 0};
    FramePlaceInMargins(FrameGetChild(id, UI_CH_DELETE_CHILD_CANCEL), 0x89, &margins, &buttons);
    FramePlaceInMargins(FrameGetChild(id, UI_CH_DELETE_CHILD_OK), 0x89, &margins, &buttons);
}

}  // namespace

// The first ten ids are 16 apart: 0 gives 93735 and 9 gives 93879. From 10 on the order breaks, so
// a table takes over: 10 gives 93927, where the formula would give 93895. An index past the end is
// held to the last chatter. LATE must have an entry for each chatter from 10 up.
uint32_t MercenaryChatterText(uint32_t chatter) {
    static constexpr uint32_t LATE[] = {93927, 93943, 93895, 93911};
    return chatter < 10 ? 93735 + 16 * chatter : LATE[std::min(chatter, MERC_CHATTERS - 1) - 10];
}

// Steps in signed arithmetic so that going below 0 can be seen: 0 with step -1 gives the last
// chatter, and the last with step 1 gives 0.
uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step) {
    const int32_t next = int32_t(chatter) + step;
    if (next < 0)
        return MERC_CHATTERS - 1;
    return next >= int32_t(MERC_CHATTERS) ? 0 : uint32_t(next);
}

// Places the items in list order within one shared rectangle, with fresh parameters for each.
// StylistIconsMeasure walks the list with the same 0x94 flags; change both together, or the
// measured size won't match the arrangement.
void StylistIconsArrange(TArray<HFrame>* items, const FrameSizeMsg* size) {
    Rect margins{0, 0, size->width, size->height};
    for (uint32_t i = 0; i < items->Count(); ++i) {
        FrameMarginsParams p{};
        FramePlaceInMargins((*items)[i], 0x94, &margins, &p);
    }
}

// Makes the same pass as the arranging step but gathers the extent, which starts at 0 by 0 and is
// therefore the result for an empty list.
void StylistIconsMeasure(TArray<HFrame>* items, FrameMeasureMsg* measure) {
    Rect margins{0, 0, measure->width, measure->height};
    Vec2 extent{0, 0};
    for (uint32_t i = 0; i < items->Count(); ++i) {
        FrameMarginsParams p{};
        FramePlaceInMarginsEx((*items)[i], 0x94, &margins, &extent, &p);
    }
    *measure->result = extent;
}

uint32_t MercenaryRosterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return NpcWindowProc<MercRoster>(hdr, data, out, MercCreate, MercOnNotify);
}

uint32_t MercenaryRosterPickerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            MercPicker* p = GmCtlObjNew<MercPicker>(hdr, "!obj");
            p->frameId = id;
            NpcIconsView(id);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<MercPicker>(hdr);
            break;
        case MERC_PICKER_MSG_SET:
            GmCtlObjOf<MercPicker>(hdr)->value = uint32_t(reinterpret_cast<uintptr_t>(data));
            MercPickerRefresh(GmCtlObjOf<MercPicker>(hdr));
            return 0;
        case MERC_PICKER_MSG_SELECT:
            MercPickerSelect(GmCtlObjOf<MercPicker>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case MERC_PICKER_MSG_COUNT:
            MercPickerSetCount(GmCtlObjOf<MercPicker>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case MERC_PICKER_MSG_REFRESH:
            MercPickerRefresh(GmCtlObjOf<MercPicker>(hdr));
            return 0;
        // Only the fade timer is consumed here; other timers go on to the default procedure.
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == NPC_FADE_TIMER) {
                MercPickerOnTimer(GmCtlObjOf<MercPicker>(hdr),
                                  static_cast<const FrameTimerMsg*>(data)->seconds);
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // A portrait's notification arrives wrapped in the list's own: the outer data points
            // to a CtlFrameListNotify whose childCode is the slot. Only MERC_NOTIFY_SLOT is passed
            // up to the roster, but the other item notifications are consumed too.
            if (n->childCode == 0 && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data) {
                const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                if (item->notifyId == MERC_NOTIFY_SLOT) {
                    const MercPicker* p = GmCtlObjOf<MercPicker>(hdr);
                    // A portrait past the count is no slot of the roster's: ignored.
                    if (item->childCode <= p->count)
                        FrameNotify(id, MERC_NOTIFY_SLOT, MercWord(item->childCode), nullptr);
                }
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A slot's portrait is the stylist's choice icon, framed as a whole figure.
uint32_t MercenaryRosterPortraitProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The icon procedure runs first, so the view is sent to a portrait that has already handled
    // its creation.
    const uint32_t result = HairStyleOptionIconProc(hdr, data, out);
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const GmDollView view{0, 0, 0};
        NpcDollSend(hdr.frameId, DOLL_MSG_VIEW, &view);
    }
    return result;
}

uint32_t MercenaryRosterPreviewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Makes the doll the base class, so FrameDefProc passes on what this procedure does
            // not handle, including the DOLL_MSG_ messages sent to this same frame.
            static_cast<FrameClassCreateData*>(data)->baseProc = GmNpcDollProc();
            break;
        case FRAME_MSG_CREATE: {
            // The base must create the doll before the setup and the first refresh send it
            // messages. The case returns the saved result instead of breaking, which would run the
            // base's creation a second time.
            const uint32_t result = FrameDefProc(hdr, data, out);
            MercPreview* v = GmCtlObjNew<MercPreview>(hdr, "!obj");
            v->frameId = hdr.frameId;
            NpcPreviewSetUp(hdr.frameId, 6);
            MercPreviewRefresh(v);
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<MercPreview>(hdr);
            break;
        case MERC_PREVIEW_MSG_SLOT: {
            const uint32_t slot = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (slot >= MERC_SLOTS)
                AssertFailed("slot < MERCENARY_SLOTS", __FILE__, __LINE__);
            GmCtlObjOf<MercPreview>(hdr)->slot = slot;
            MercPreviewRefresh(GmCtlObjOf<MercPreview>(hdr));
            return 0;
        }
        // A free slot shows the character's own equipment, so the preview is redrawn, with a new
        // fade, when an item is put on or taken off.
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
            MercPreviewRefresh(GmCtlObjOf<MercPreview>(hdr));
            return 0;
        case FRAME_MSG_TIMER:
            // The state object must exist before its fade can be stepped; without it, the timer
            // goes to the base.
            if (static_cast<const FrameTimerMsg*>(data)->timerId == NPC_FADE_TIMER && hdr.param &&
                *hdr.param) {
                MercPreview* v = GmCtlObjOf<MercPreview>(hdr);
                const float opacity = v->fade.Step(static_cast<const FrameTimerMsg*>(data)->seconds);
                NpcDollSend(hdr.frameId, DOLL_MSG_OPACITY, &opacity);
                if (!v->fade.Done())
                    FrameSetTimer(hdr.frameId, NPC_FADE_TIMER, NPC_FADE_STEP);
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t MercenaryNameConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
            break;
        case FRAME_MSG_CREATE: {
            // Two steps lead to the name: data points to the creation parameter, which is the
            // address of the caller's name pointer. Without data the name becomes null, and
            // MercConfirmCreate asserts on it.
            const auto* name =
                data ? static_cast<const char16_t* const*>(*static_cast<void**>(data)) : nullptr;
            MercConfirmCreate(hdr, name ? *name : nullptr);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (hdr.param && *hdr.param) {
                // The name is freed first because the pointer to it is stored in the object freed
                // next.
                MemFree(GmCtlObjOf<MercConfirm>(hdr)->name);
                GmCtlObjFree<MercConfirm>(hdr);
            }
            break;
        case FRAME_MSG_NOTIFY:
            // Without a state object there is no name to compare with, so the notification goes to
            // the base dialog instead.
            if (hdr.param && *hdr.param) {
                UiConfirmNameNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data),
                                    GmCtlObjOf<MercConfirm>(hdr)->name);
                return 0;
            }
            break;
        case FRAME_MSG_SIZE:
            MercConfirmLayout(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            UiConfirmNameMeasure(hdr.frameId, *static_cast<const FrameMeasureMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
