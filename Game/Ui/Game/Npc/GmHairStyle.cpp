// The hair stylist window, its pickers with their choice icons, and its large preview.
#include "Game/Ui/Game/Npc/GmHairStyle.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Npc/GmNpcInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr float STYLIST_ICON = 84.0f;
// Icon backgrounds as the icon proc hands them to the doll: this one while the icon is not picked,
// the next one while it is.
constexpr uint32_t STYLIST_ICON_COLOR = 0xFF100060;
constexpr uint32_t STYLIST_ICON_COLOR_SELECTED = 0xFFF0D050;
constexpr uint32_t STYLIST_ART_SELECTED = 257163;
constexpr uint32_t STYLIST_ART_NORMAL = 144524;
// The slider runs from 0 to 15, while the appearance word stores the size shifted by 8 modulo 16.
// Slider 8 is stored as 0, slider 15 as 7 and slider 0 as 8. Adding 8 and taking the remainder
// converts in both directions.
constexpr uint32_t STYLIST_SIZES = 16;
constexpr uint32_t STYLIST_EQUIP_SLOTS = 9;
// Equip slots 7 and 8 are sent to the preview only while the matching character flag is set.
constexpr uint32_t STYLIST_CHAR_FLAG_SLOT_7 = 0x20;
constexpr uint32_t STYLIST_CHAR_FLAG_SLOT_8 = 0x80;
// Item types whose equip slots the preview empties while the helm box is unchecked.
constexpr uint32_t STYLIST_HELM_TYPES[] = {45, 16};

// One row says that a profession and sex show `replacement` in place of `style`. The rows are used
// for the hair colour icons only; the player's picked style is never rewritten by them.
struct StylistSubstitution {
    uint32_t profession, sex, style, replacement;
};
// Rows read profession, sex, style, replacement: the first one makes style 19 of profession 4, sex
// 0 appear as style 15. The search is linear and stops at the first match, so a second row for the
// same three keys would have no effect.
constexpr StylistSubstitution STYLIST_SUBSTITUTIONS[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
    {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3},  {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
    {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
    {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},   {9, 0, 3, 2},
};

// Carries a plain number in a message's data pointer. The receiver casts it back to uint32_t and
// must not dereference it; 0 arrives as a null pointer, which the icon proc relies on for "not
// selected".
void* StylistWord(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// Reads the appearance afresh on each call. The preview does so at every refresh, while the window
// takes it once at creation and keeps it in Stylist::current.
uint32_t StylistCurrentAppearance() {
    CompositeSummary summary{};
    CompositeGetSummary(nullptr, &summary);
    return summary.appearance;
}

// Profession 0 is refused along with those past the table, so callers can test this before they
// index the appearance tables.
bool StylistProfessionOk(uint32_t profession) {
    return profession >= 1 && profession < CHAR_PROFESSIONS;
}

// A count summed over the three chapters; 0 for a profession the tables do not hold.
uint32_t StylistChapterSum(uint32_t feature, uint32_t profession, uint32_t sex) {
    if (!StylistProfessionOk(profession))
        return 0;
    uint32_t total = 0;
    for (uint32_t chapter = 0; chapter < 3; ++chapter)
        total += ConstCharGetAppearanceCount(feature, chapter, profession, sex & 1);
    return total;
}

// Turns a count into the highest index: 5 choices give 4. A count of 0 gives STYLIST_NONE, which
// the rest of the code tests for before it loops or wraps.
uint32_t StylistLargest(uint32_t count) {
    return count ? count - 1 : STYLIST_NONE;
}

// ---- Preview ----

struct StylistPreview {
    HFrame frameId = 0;
    // Same form as the window's choices; size is the slider position, not the stored value.
    StylistChoices choices{};
    // Starts false, so the preview is shown without headgear until the box is checked.
    bool helm = false;
    // Relative to the character's present sex: true means the opposite one, not a particular sex.
    bool sexSwitch = false;
    NpcFade fade;
};

// Rebuilds the whole doll from the equipped items, the helm setting and the choices. It sends
// everything each time, so any handler may change one field and call it without tracking what
// differs.
void StylistPreviewRefresh(StylistPreview* v) {
    const HFrame doll = v->frameId;
    const uint32_t flags = CharCliGetCharFlags();
    for (uint32_t slot = 0; slot < STYLIST_EQUIP_SLOTS; ++slot) {
        // A slot whose flag is unset is skipped, not emptied, so the doll keeps whatever it last
        // got for that slot.
        if ((slot == 7 && !(flags & STYLIST_CHAR_FLAG_SLOT_7)) ||
            (slot == 8 && !(flags & STYLIST_CHAR_FLAG_SLOT_8)))
            continue;
        const GmDollEquip equip{NpcEquippedItem(slot), slot, 0};
        NpcDollSend(doll, DOLL_MSG_EQUIP, &equip);
    }
    // Must follow the loop above, which has just sent the equipped headgear; emptying the slots
    // earlier would let the loop put it back.
    if (!v->helm) {
        for (const uint32_t type : STYLIST_HELM_TYPES) {
            const GmDollEquip none{0, ItemCliGetSlotForType(type), 0};
            NpcDollSend(doll, DOLL_MSG_EQUIP, &none);
        }
    }
    // Packed over the character's present appearance, so a choice outside its range leaves that
    // part as the character has it.
    const uint32_t appearance = HairStylePackAppearance(StylistCurrentAppearance(), v->choices, v->sexSwitch);
    NpcDollSend(doll, DOLL_MSG_APPEARANCE, &appearance);
}

// The choice messages store one value and break out to the shared refresh and fade at the end.
// Equipment and timer messages return early, because they must not restart the fade.
uint32_t StylistPreviewOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    StylistPreview* v = GmCtlObjOf<StylistPreview>(hdr);
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(data));
    bool fade = true;
    switch (hdr.msgId) {
        case STYLIST_PREVIEW_MSG_FACE:
            v->choices.face = value;
            break;
        case STYLIST_PREVIEW_MSG_SEX:
            v->sexSwitch = value != 0;
            break;
        case STYLIST_PREVIEW_MSG_HAIR_COLOR:
            v->choices.hairColor = value;
            break;
        case STYLIST_PREVIEW_MSG_HAIR_STYLE:
            v->choices.hairStyle = value;
            break;
        // A new size is shown at once; a fade here would blank the doll at each step of the
        // slider.
        case STYLIST_PREVIEW_MSG_SIZE:
            v->choices.size = value;
            fade = false;
            break;
        case STYLIST_PREVIEW_MSG_SKIN:
            v->choices.skin = value;
            break;
        case STYLIST_PREVIEW_MSG_HELM:
            v->helm = value != 0;
            break;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
            StylistPreviewRefresh(v);
            return 0;
        case FRAME_MSG_TIMER:
            // Each step sends the new opacity and sets the timer again until the fade reports it
            // is done, so the chain of timers ends by itself. Other timers go on to the default
            // proc.
            if (static_cast<const FrameTimerMsg*>(data)->timerId == NPC_FADE_TIMER) {
                const float opacity = v->fade.Step(static_cast<const FrameTimerMsg*>(data)->seconds);
                NpcDollSend(v->frameId, DOLL_MSG_OPACITY, &opacity);
                if (!v->fade.Done())
                    FrameSetTimer(v->frameId, NPC_FADE_TIMER, NPC_FADE_STEP);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        default:
            return FrameDefProc(hdr, data, out);
    }
    StylistPreviewRefresh(v);
    if (fade) {
        // Opacity drops to zero before the fade starts, so that the new look begins hidden and is
        // raised by the timer steps.
        const float zero = 0;
        NpcDollSend(v->frameId, DOLL_MSG_OPACITY, &zero);
        v->fade.Start(v->frameId);
    }
    return 0;
}

// ---- Picker ----

struct StylistPicker {
    HFrame frameId = 0;
    // Index of the marked icon. It may name an icon the list does not hold, so users of it look
    // the frame up first.
    uint32_t selected = 0;
    // The appearance the icons share; each icon differs from it in the picker's own slot.
    uint32_t base = 0;
    // Which part of the appearance this picker varies. The window sends it once, before any icons
    // are made.
    uint32_t slot = 0;
    // Highest icon index, inclusive. STYLIST_NONE means the picker has no icons.
    uint32_t largest = STYLIST_NONE;
    NpcFade fade;
};

// Builds what icon `index` shows by putting the index into the picker's slot of the base. Indices
// past the slot's range, 64 for hair styles and 32 for the rest, give the plain base, matching the
// limits in HairStylePackAppearance.
uint32_t StylistIconAppearance(const StylistPicker* p, uint32_t index) {
    const uint32_t limit = p->slot == STYLIST_SLOT_HAIR_STYLE ? 64 : 32;
    if (index >= limit)
        return p->base;
    uint32_t appearance = StylistSlotPut(p->base, p->slot, index);
    // Colour icons may show another hair style than the character wears. With profession 3, sex 0
    // and style 5 in the base, each colour icon is drawn with style 3.
    if (p->slot == STYLIST_SLOT_HAIR_COLOR) {
        const uint32_t profession = CharCliAppearanceGet(STYLIST_SLOT_PROFESSION, appearance);
        const uint32_t sex = CharCliAppearanceGet(STYLIST_SLOT_SEX, appearance);
        const uint32_t style = CharCliAppearanceGet(STYLIST_SLOT_HAIR_STYLE, appearance);
        appearance =
            StylistSlotPut(appearance, STYLIST_SLOT_HAIR_STYLE, HairStyleSubstitute(profession, sex, style));
    }
    return appearance;
}

void StylistPickerRefresh(StylistPicker* p) {
    const HFrame list = NpcIconsList(p->frameId);
    // STYLIST_NONE is a mark and not a bound, so it must not reach the inclusive loop below.
    if (p->largest == STYLIST_NONE)
        return;
    for (uint32_t i = 0; i <= p->largest; ++i) {
        const HFrame icon = CtlFrameListGetItemFrameId(list, i);
        if (!icon)
            continue;
        const uint32_t appearance = StylistIconAppearance(p, i);
        NpcDollSend(icon, DOLL_MSG_APPEARANCE, &appearance);
        const GmDollPreset preset{3, 1};
        NpcDollSend(icon, DOLL_MSG_PRESET, &preset);
    }
    // One fade serves all icons; the timer case in StylistPickerOnMsg sends each step's opacity to
    // every one of them.
    p->fade.Start(p->frameId);
}

// Rebuilds the icons when their number changes and does nothing for an equal limit, so existing
// icons and their selection mark survive. New icons carry no mark until the next select message,
// which StylistApplyAll sends after the limits.
void StylistPickerSetLargest(StylistPicker* p, uint32_t largest) {
    if (largest == p->largest)
        return;
    p->largest = largest;
    const HFrame list = NpcIconsList(p->frameId);
    FrameSendMsg(list, 86, nullptr, nullptr);
    if (largest == STYLIST_NONE)
        return;
    // The index is also the item's code in the list. Lookups by index and the pick notification's
    // childCode both depend on that.
    for (uint32_t i = 0; i <= largest; ++i)
        CtlFrameListAddItem(list, 0x1040, i, HairStyleOptionIconProc, StylistWord(i));
    StylistPickerRefresh(p);
}

// Moves the mark between icons. The old icon is unmarked first, so selecting the same index again
// still ends with it marked. The index is stored even when the list has no such icon.
void StylistPickerSelect(StylistPicker* p, uint32_t index) {
    const HFrame list = NpcIconsList(p->frameId);
    if (const HFrame old = CtlFrameListGetItemFrameId(list, p->selected))
        FrameSendMsg(old, 100, StylistWord(0), nullptr);
    p->selected = index;
    if (const HFrame now = CtlFrameListGetItemFrameId(list, index))
        FrameSendMsg(now, 100, StylistWord(1), nullptr);
}

// Brings the selected icon to the left edge by scrolling to its x0; without an icon for the
// selection the position stays as it is.
void StylistPickerScroll(StylistPicker* p) {
    const HFrame list = NpcIconsList(p->frameId);
    const HFrame view = FrameGetChild(p->frameId, 0);
    if (!CtlFrameListGetItemFrameId(list, p->selected))
        return;
    Rect rect{};
    CtlFrameListGetItemRect(list, p->selected, &rect);
    CtlViewSetHorzScrollPos(view, int32_t(rect.x0));
}

// Handles the window's messages to a picker. A picker never changes its own selection: a click is
// passed up as STYLIST_NOTIFY_PICK, and the mark moves when the window answers with a select
// message.
uint32_t StylistPickerOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    StylistPicker* p = GmCtlObjOf<StylistPicker>(hdr);
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (hdr.msgId) {
        case STYLIST_PICKER_MSG_BASE:
            p->base = value;
            StylistPickerRefresh(p);
            return 0;
        case STYLIST_PICKER_MSG_SELECT:
            StylistPickerSelect(p, value);
            return 0;
        case STYLIST_PICKER_MSG_LARGEST:
            StylistPickerSetLargest(p, value);
            return 0;
        case STYLIST_PICKER_MSG_SLOT:
            p->slot = value;
            return 0;
        case STYLIST_PICKER_MSG_SCROLL:
            StylistPickerScroll(p);
            return 0;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == NPC_FADE_TIMER) {
                const float opacity = p->fade.Step(static_cast<const FrameTimerMsg*>(data)->seconds);
                const HFrame list = NpcIconsList(p->frameId);
                // The STYLIST_NONE test is part of the loop condition, so a fade still running
                // after the icons are gone touches nothing but still runs out.
                for (uint32_t i = 0; p->largest != STYLIST_NONE && i <= p->largest; ++i)
                    if (const HFrame icon = CtlFrameListGetItemFrameId(list, i))
                        NpcDollSend(icon, DOLL_MSG_OPACITY, &opacity);
                if (!p->fade.Done())
                    FrameSetTimer(p->frameId, NPC_FADE_TIMER, NPC_FADE_STEP);
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // The pick comes wrapped: the icon notifies the list, and the list reports it here
            // with the icon's index as the inner childCode. That index is what goes up to the
            // window, as a number in the data pointer.
            if (n->childCode == 0 && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data) {
                const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                // An icon past the largest index is none of the picker's: ignored.
                if (item->notifyId == STYLIST_NOTIFY_PICK && p->largest != STYLIST_NONE &&
                    item->childCode <= p->largest)
                    FrameNotify(p->frameId, STYLIST_NOTIFY_PICK, StylistWord(item->childCode), nullptr);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Window ----

struct Stylist {
    HFrame frameId = 0;
    // The appearance when the window opened. It is the base for packing and for deciding whether
    // anything changed, and it stays fixed while the window lives.
    uint32_t current = 0;
    // The window holds the deciding copy of the choices. Each change passes through
    // StylistSetChoice or StylistSetSize, which bring it into range and push the result to the
    // preview and to the control that shows it.
    StylistChoices choices{};
    // Highest indices for the profession and the sex shown; they must be fetched again whenever
    // sexSwitch changes.
    StylistLimits limits{};
    bool sexSwitch = false;
};

// The order of hair style, hair colour, face and skin is shared by each array indexed by picker
// and by the pickers' child codes. A change of order here must be made in all of them.
constexpr uint32_t STYLIST_PICKER_SLOTS[4] = {STYLIST_SLOT_HAIR_STYLE, STYLIST_SLOT_HAIR_COLOR,
                                              STYLIST_SLOT_FACE, STYLIST_SLOT_SKIN};

// The switch flips the character's own sex: 0 with the switch on gives 1, and 1 gives 0.
uint32_t StylistShownSex(const Stylist* s) {
    return CharCliAppearanceGet(STYLIST_SLOT_SEX, s->current) ^ (s->sexSwitch ? 1 : 0);
}

uint32_t StylistLimitOf(const Stylist* s, uint32_t picker) {
    const uint32_t limits[4] = {s->limits.hairStyle, s->limits.hairColor, s->limits.face, s->limits.skin};
    return limits[picker];
}

// Returns a pointer into the window's choices, valid as long as the window's object, so that
// callers can read and write the field by picker number.
uint32_t* StylistChoiceOf(Stylist* s, uint32_t picker) {
    uint32_t* choices[4] = {&s->choices.hairStyle, &s->choices.hairColor, &s->choices.face, &s->choices.skin};
    return choices[picker];
}

constexpr uint32_t STYLIST_PREVIEW_MSGS[4] = {STYLIST_PREVIEW_MSG_HAIR_STYLE, STYLIST_PREVIEW_MSG_HAIR_COLOR,
                                              STYLIST_PREVIEW_MSG_FACE, STYLIST_PREVIEW_MSG_SKIN};

// Apply is enabled when the sex is switched or one of the five choices differs from the opening
// appearance. Going back to the original values disables it again. The size is shifted before
// comparing, since a stored 0 is slider position 8.
void StylistUpdateApply(const Stylist* s) {
    const uint32_t cur = s->current;
    const bool changed =
        s->choices.hairStyle != CharCliAppearanceGet(STYLIST_SLOT_HAIR_STYLE, cur) ||
        s->choices.hairColor != CharCliAppearanceGet(STYLIST_SLOT_HAIR_COLOR, cur) ||
        s->choices.face != CharCliAppearanceGet(STYLIST_SLOT_FACE, cur) ||
        s->choices.skin != CharCliAppearanceGet(STYLIST_SLOT_SKIN, cur) ||
        s->choices.size != (CharCliAppearanceGet(STYLIST_SLOT_SIZE, cur) + 8) % STYLIST_SIZES;
    FrameEnable(FrameGetChild(s->frameId, STYLIST_CHILD_APPLY), s->sexSwitch || changed);
}

// Sets one of the four picked choices (its limit wraps it) and tells the preview and the picker.
void StylistSetChoice(Stylist* s, uint32_t picker, uint32_t value) {
    const uint32_t largest = StylistLimitOf(s, picker);
    uint32_t* choice = StylistChoiceOf(s, picker);
    // Without a limit the new value is dropped and the old choice stays. The messages below are
    // sent even so, which lets StylistApplyAll use this to repeat the present state.
    if (largest != STYLIST_NONE)
        *choice = StylistWrap(value, largest);
    FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSGS[picker],
                 StylistWord(*choice), nullptr);
    FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_STYLE_PICKER + picker), STYLIST_PICKER_MSG_SELECT,
                 StylistWord(*choice), nullptr);
}

void StylistSetSize(Stylist* s, uint32_t value) {
    // Position 16 wraps to 0 and anything higher becomes 15. The slider is sent the result too, so
    // that it agrees with the preview.
    s->choices.size = StylistWrap(value, STYLIST_SIZES - 1);
    FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SIZE,
                 StylistWord(s->choices.size), nullptr);
    FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_SIZE), 87, StylistWord(s->choices.size), nullptr);
}

// The pickers' previews start from the character as it is, at the middle size, in the sex shown.
void StylistPickerBases(const Stylist* s) {
    uint32_t base = StylistSlotPut(s->current, STYLIST_SLOT_SIZE, 0);
    base = StylistSlotPut(base, STYLIST_SLOT_SEX, StylistShownSex(s));
    for (uint32_t picker = 0; picker < 4; ++picker) {
        const HFrame frame = FrameGetChild(s->frameId, STYLIST_CHILD_STYLE_PICKER + picker);
        // The limit goes first, so that the icons exist when the base arrives. If the limit has
        // not changed the picker skips its rebuild, and the base message alone updates the icons.
        FrameSendMsg(frame, STYLIST_PICKER_MSG_LARGEST, StylistWord(StylistLimitOf(s, picker)), nullptr);
        FrameSendMsg(frame, STYLIST_PICKER_MSG_BASE, StylistWord(base), nullptr);
    }
}

// Runs each choice through its setter again, which fits it to the present limits and informs the
// preview and pickers. If the highest style falls to 22, a choice of 25 becomes 22, but 23 becomes
// 0 because StylistWrap treats one past the end as a wrap.
void StylistApplyAll(Stylist* s) {
    for (uint32_t picker = 0; picker < 4; ++picker)
        StylistSetChoice(s, picker, *StylistChoiceOf(s, picker));
    StylistSetSize(s, s->choices.size);
    StylistUpdateApply(s);
}

// Builds the children, applies the layout form, then loads the character's state. The later steps
// build on the earlier ones: limits need the current appearance, icons need the limits, and
// selection and scrolling need the icons.
void StylistCreate(const FrameMsgHdr& hdr, void*) {
    Stylist* s = GmCtlObjNew<Stylist>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    s->frameId = id;
    NpcButton(id, 0x40000, STYLIST_CHILD_APPLY, u"Apply", 87740);
    NpcButton(id, 0x40000, STYLIST_CHILD_CANCEL, u"Cancel", 24);
    NpcButton(id, 0x40000, STYLIST_CHILD_RANDOM, u"Random", 34);
    const HFrame preview =
        FrameCreate(id, 0x1040, STYLIST_CHILD_PREVIEW, HairStylePreviewProc, nullptr, u"Preview");
    FrameSubclass(preview, UiCtlSelectionLookProc, 0);
    const struct {
        const char16_t* name;
        uint32_t text;
    } labels[] = {{u"FaceLabel", 84436},
                  {u"StyleLabel", 84434},
                  {u"ColorLabel", 84435},
                  {u"ScaleLabel", 84438},
                  {u"SkinColorLabel", 84437}};
    // The loop count and the order of `labels` fix the label child codes, counted from
    // STYLIST_LABEL_FIRST.
    for (uint32_t i = 0; i < 5; ++i) {
        const HFrame label =
            FrameCreate(id, 0, STYLIST_LABEL_FIRST + i, CtlTextProc, nullptr, labels[i].name);
        TArray<char16_t> coded;
        CtlTextSetCodedText(label, TextEncodeIdToBuffer(&coded, labels[i].text));
    }
    NpcButton(id, 0x10100, STYLIST_CHILD_SEX, u"CheckboxGender", 84439);
    NpcButton(id, 0x10100, STYLIST_CHILD_HELM, u"CheckboxHelm", 84440);
    const char16_t* pickerNames[4] = {u"HairStylePicker", u"HairColorPicker", u"FacePicker",
                                      u"SkinColorPicker"};
    for (uint32_t picker = 0; picker < 4; ++picker) {
        const HFrame frame = FrameCreate(id, 0, STYLIST_CHILD_STYLE_PICKER + picker, HairStyleOptionsProc,
                                         nullptr, pickerNames[picker]);
        // The slot must be known before StylistPickerBases makes the icons, because it decides
        // which part of the appearance they vary.
        FrameSendMsg(frame, STYLIST_PICKER_MSG_SLOT, StylistWord(STYLIST_PICKER_SLOTS[picker]), nullptr);
    }
    const HFrame slider = FrameCreate(id, 0, STYLIST_CHILD_SIZE, UiCtlSliderProc, nullptr, u"SizeSlider");
    CtlSliderRange range{0, int32_t(STYLIST_SIZES - 1)};
    FrameSendMsg(slider, 86, &range, nullptr);
    FrameApplyForm(id, u"GmView-Hair");
    s->current = StylistCurrentAppearance();
    s->sexSwitch = false;
    CtlBtnSetChecked(FrameGetChild(id, STYLIST_CHILD_SEX), false);
    CtlBtnSetChecked(FrameGetChild(id, STYLIST_CHILD_HELM), false);
    FrameSendMsg(FrameGetChild(id, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SEX, StylistWord(0), nullptr);
    const uint32_t profession = CharCliAppearanceGet(STYLIST_SLOT_PROFESSION, s->current);
    s->limits = StylistGetLimits(profession, StylistShownSex(s));
    // Such a window still opens: its limits are all STYLIST_NONE, so the pickers stay empty and
    // those four choices keep the character's values. Size and sex can still be changed.
    if (!StylistProfessionOk(profession))
        LogMsg(LOG_ERROR, "Stylist: the character's profession %u has no appearance tables", profession);
    StylistPickerBases(s);
    // Filled in field order: hair style, hair colour, face, skin, then size as a slider position.
    s->choices = {CharCliAppearanceGet(STYLIST_SLOT_HAIR_STYLE, s->current),
                  CharCliAppearanceGet(STYLIST_SLOT_HAIR_COLOR, s->current),
                  CharCliAppearanceGet(STYLIST_SLOT_FACE, s->current),
                  CharCliAppearanceGet(STYLIST_SLOT_SKIN, s->current),
                  (CharCliAppearanceGet(STYLIST_SLOT_SIZE, s->current) + 8) % STYLIST_SIZES};
    StylistApplyAll(s);
    // Comes last because scrolling needs the selected icon, which StylistApplyAll has just set.
    for (uint32_t picker = 0; picker < 4; ++picker)
        FrameSendMsg(FrameGetChild(id, STYLIST_CHILD_STYLE_PICKER + picker), STYLIST_PICKER_MSG_SCROLL,
                     nullptr, nullptr);
}

// Draws new values for the four pickers and leaves size and sex alone. Each draw goes through
// StylistSetChoice, so a total larger than the picker's own limit still ends within it.
void StylistRandom(Stylist* s) {
    const uint32_t profession = CharCliAppearanceGet(STYLIST_SLOT_PROFESSION, s->current);
    const uint32_t sex = StylistShownSex(s);
    // Feature numbers for the count tables, in picker order; they differ from both the picker
    // numbers and the appearance slots.
    const uint32_t features[4] = {2, 1, 0, 7};
    for (uint32_t picker = 0; picker < 4; ++picker) {
        // A choice the profession offers nothing for keeps its value.
        const uint32_t total = StylistChapterSum(features[picker], profession, sex);
        // The test also prevents a remainder by zero. A total of 20 draws from 0 to 19.
        if (total)
            StylistSetChoice(s, picker, RandomUnsigned() % total);
    }
    StylistUpdateApply(s);
}

// The flag is set first because StylistShownSex reads it when the limits and the pickers' bases
// are worked out. Applying all choices comes last, to fit them to the other sex's limits.
void StylistSwitchSex(Stylist* s, bool on) {
    s->sexSwitch = on;
    FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SEX, StylistWord(on),
                 nullptr);
    s->limits =
        StylistGetLimits(CharCliAppearanceGet(STYLIST_SLOT_PROFESSION, s->current), StylistShownSex(s));
    StylistPickerBases(s);
    StylistApplyAll(s);
}

void StylistConfirm(Stylist* s) {
    const HFrame id = s->frameId;
    // A second click on Apply does nothing while the question is open.
    if (FrameGetChild(id, STYLIST_CHILD_CONFIRM))
        return;
    const HFrame box = FrameCreate(id, 0x254000, STYLIST_CHILD_CONFIRM, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    // These buffers own the encoded texts, so they must outlive the messages that pass pointers to
    // them.
    TArray<char16_t> text, yes, no;
    FrameSendMsg(box, 88,
                 const_cast<char16_t*>(TextEncodeIdToBuffer(
                     &text, s->sexSwitch ? STYLIST_TEXT_CONFIRM_SEX : STYLIST_TEXT_CONFIRM)),
                 nullptr);
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, 25)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, 26)), nullptr);
}

void StylistConfirmed(Stylist* s) {
    // Packs from the window's own state. The confirmation changes no choice, so what is sent is
    // what the preview was last told.
    CharCliChangeAppearance(HairStylePackAppearance(s->current, s->choices, s->sexSwitch));
    char16_t path[3];
    MakeArchiveFilePath(STYLIST_SOUND, path);
    SndPlay(path, 0x41);
    // Destroying the frame comes last; nothing reads `s` after it.
    FrameDestroy(s->frameId);
}

// A check box's new state from its notification; false for another notification.
bool StylistCheckState(const FrameNotifyData* n, bool* on) {
    // Checked and unchecked notices state the result themselves, while a plain click has to ask
    // the button. For other notices `*on` is left untouched.
    switch (n->notifyId) {
        case CTL_BTN_NOTIFY_CHECKED:
            *on = true;
            return true;
        case CTL_BTN_NOTIFY_UNCHECKED:
            *on = false;
            return true;
        case CTL_BTN_NOTIFY_CLICKED:
            *on = CtlBtnIsChecked(n->childId);
            return true;
        default:
            return false;
    }
}

void StylistOnNotify(Stylist* s, const FrameNotifyData* n) {
    const uint32_t code = n->childCode;
    // Relies on the four picker codes being consecutive and in picker order, since the subtraction
    // below turns a code into a picker number.
    if (code >= STYLIST_CHILD_STYLE_PICKER && code <= STYLIST_CHILD_SKIN_PICKER) {
        if (n->notifyId == STYLIST_NOTIFY_PICK) {
            StylistSetChoice(s, code - STYLIST_CHILD_STYLE_PICKER,
                             uint32_t(reinterpret_cast<uintptr_t>(n->data)));
            StylistUpdateApply(s);
        }
        return;
    }
    switch (code) {
        case STYLIST_CHILD_APPLY:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                StylistConfirm(s);
            return;
        case STYLIST_CHILD_CONFIRM:
            if (n->notifyId == STYLIST_NOTIFY_CONFIRMED)
                StylistConfirmed(s);
            return;
        case STYLIST_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(s->frameId);
            return;
        case STYLIST_CHILD_RANDOM:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                StylistRandom(s);
            return;
        case STYLIST_CHILD_SEX:
        case STYLIST_CHILD_HELM: {
            bool on = false;
            if (!StylistCheckState(n, &on))
                return;
            // Switching sex changes limits, icons and Apply. The helm box affects the preview
            // alone and is no part of the packed appearance, so Apply needs no update for it.
            if (code == STYLIST_CHILD_SEX)
                StylistSwitchSex(s, on);
            else
                FrameSendMsg(FrameGetChild(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_HELM,
                             StylistWord(on), nullptr);
            return;
        }
        case STYLIST_CHILD_SIZE:
            // Both notices carry the slider's position as a number in the data pointer.
            if (n->notifyId == 8 || n->notifyId == 9) {
                StylistSetSize(s, uint32_t(reinterpret_cast<uintptr_t>(n->data)));
                StylistUpdateApply(s);
            }
            return;
        default:
            return;
    }
}

}  // namespace

// One past the end wraps to the start and anything further is cut to the end. With largest 15, 7
// stays 7, 16 becomes 0 and 17 becomes 15; an unsigned 0 minus 1 also becomes 15. Without a limit
// the value passes unchanged.
uint32_t StylistWrap(uint32_t value, uint32_t largest) {
    if (largest == STYLIST_NONE)
        return value;
    if (value == largest + 1)
        return 0;
    return value > largest ? largest : value;
}

// Gives the highest index for hair style, hair colour, face and skin, in that order. Hair style
// and face depend on the sex, hair colour and skin on the profession alone. An invalid profession
// returns before any table is read.
StylistLimits StylistGetLimits(uint32_t profession, uint32_t sex) {
    if (!StylistProfessionOk(profession))
        return {STYLIST_NONE, STYLIST_NONE, STYLIST_NONE, STYLIST_NONE};
    return {StylistLargest(ConstCharGetStyleCount2(profession, sex & 1)),
            StylistLargest(ConstCharGetStyleCount1(profession)),
            StylistLargest(StylistChapterSum(0, profession, sex)),
            StylistLargest(ConstCharGetStyleCount7(profession))};
}

uint32_t StylistSlotPut(uint32_t appearance, uint32_t slot, uint32_t value) {
    // Packing all ones into the slot yields its bit mask. The old bits are cleared with it before
    // the new value is merged in; merging alone would mix the two, so 1 put over 2 would give 3.
    return (appearance & ~CharCliAppearanceSet(slot, 0xFFFFFFFFu)) | CharCliAppearanceSet(slot, value);
}

// Writes each choice that fits its field over `current` and leaves the other bits alone. An
// out-of-range choice keeps the character's own value instead of being cut to size.
uint32_t HairStylePackAppearance(uint32_t current, const StylistChoices& choices, bool switchSex) {
    uint32_t packed = current;
    if (choices.hairStyle < 64)
        packed = StylistSlotPut(packed, STYLIST_SLOT_HAIR_STYLE, choices.hairStyle);
    if (choices.hairColor < 32)
        packed = StylistSlotPut(packed, STYLIST_SLOT_HAIR_COLOR, choices.hairColor);
    if (choices.skin < 32)
        packed = StylistSlotPut(packed, STYLIST_SLOT_SKIN, choices.skin);
    if (choices.face < 32)
        packed = StylistSlotPut(packed, STYLIST_SLOT_FACE, choices.face);
    // Back from slider position to stored value: position 10 is stored as 2, position 3 as 11.
    if (choices.size < STYLIST_SIZES)
        packed = StylistSlotPut(packed, STYLIST_SLOT_SIZE, (choices.size + 8) % STYLIST_SIZES);
    // The sex is read from `current`, so packing the same input twice gives the same result
    // instead of flipping back.
    if (switchSex)
        packed =
            StylistSlotPut(packed, STYLIST_SLOT_SEX, CharCliAppearanceGet(STYLIST_SLOT_SEX, current) ^ 1);
    return packed;
}

// A style without a row is returned unchanged: for profession 1, sex 1, style 20 becomes 10 while
// 21 stays 21.
uint32_t HairStyleSubstitute(uint32_t profession, uint32_t sex, uint32_t hairStyle) {
    for (const StylistSubstitution& row : STYLIST_SUBSTITUTIONS)
        if (row.profession == profession && row.sex == sex && row.style == hairStyle)
            return row.replacement;
    return hairStyle;
}

uint32_t HairStyleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return NpcWindowProc<Stylist>(hdr, data, out, StylistCreate, StylistOnNotify);
}

uint32_t HairStylePreviewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Makes the doll the base proc, so that messages left to FrameDefProc reach it.
            static_cast<FrameClassCreateData*>(data)->baseProc = GmNpcDollProc();
            break;
        case FRAME_MSG_CREATE: {
            // The base creates the doll first; the appearance and equipment messages below are
            // addressed to it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            StylistPreview* v = GmCtlObjNew<StylistPreview>(hdr, "!obj");
            v->frameId = hdr.frameId;
            const uint32_t appearance = StylistCurrentAppearance();
            v->choices = {CharCliAppearanceGet(STYLIST_SLOT_HAIR_STYLE, appearance),
                          CharCliAppearanceGet(STYLIST_SLOT_HAIR_COLOR, appearance),
                          CharCliAppearanceGet(STYLIST_SLOT_FACE, appearance),
                          CharCliAppearanceGet(STYLIST_SLOT_SKIN, appearance),
                          (CharCliAppearanceGet(STYLIST_SLOT_SIZE, appearance) + 8) % STYLIST_SIZES};
            NpcDollSend(hdr.frameId, DOLL_MSG_APPEARANCE, &appearance);
            StylistPreviewRefresh(v);
            NpcPreviewSetUp(hdr.frameId, 3);
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<StylistPreview>(hdr);
            break;
        default:
            // Without a state object, before creation or after destruction, messages take the
            // default path. The range test expects the preview's message numbers to run without a
            // gap from FACE to HELM.
            if (hdr.param && *hdr.param &&
                ((hdr.msgId >= STYLIST_PREVIEW_MSG_FACE && hdr.msgId <= STYLIST_PREVIEW_MSG_HELM) ||
                 hdr.msgId == UI_MSG_ITEM_EQUIPPED || hdr.msgId == UI_MSG_ITEM_UNEQUIPPED ||
                 hdr.msgId == FRAME_MSG_TIMER))
                return StylistPreviewOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t HairStyleOptionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The state object is made before the icon view, so messages that arrive while the
            // view is being built find it.
            StylistPicker* p = GmCtlObjNew<StylistPicker>(hdr, "!obj");
            p->frameId = hdr.frameId;
            NpcIconsView(hdr.frameId);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<StylistPicker>(hdr);
            break;
        default:
            // The picker's handler reads its object at once, so it is called only while one
            // exists.
            if (hdr.param && *hdr.param)
                return StylistPickerOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// An icon is a doll that has no state object; its one piece of state, whether it is selected,
// lives in the frame's user data.
uint32_t HairStyleOptionIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = GmNpcDollProc();
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const GmDollBackground background{STYLIST_ICON_COLOR, 0};
            NpcDollSend(hdr.frameId, DOLL_MSG_BACKGROUND, &background);
            return result;
        }
        // A fixed size for each icon, so the list's layout does not depend on what the doll shows.
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {STYLIST_ICON, STYLIST_ICON};
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            // The notice carries no index, because the list adds the icon's item code on the way
            // up.
            if (static_cast<const FrameMouseMsg*>(data)->button == 0)
                FrameNotify(hdr.frameId, STYLIST_NOTIFY_PICK, nullptr, nullptr);
            return 0;
        // Sent by StylistPickerSelect; any non-null data means selected. The flag is stored before
        // the layers are invalidated, so that the rebuilt content picks the matching border.
        case 100: {
            FrameSetUserData(hdr.frameId, data != nullptr);
            const GmDollBackground background{data ? STYLIST_ICON_COLOR_SELECTED : STYLIST_ICON_COLOR, 0};
            NpcDollSend(hdr.frameId, DOLL_MSG_BACKGROUND, &background);
            FrameSendMsg(hdr.frameId, 103, data, nullptr);
            FrameInvalidateLayers(hdr.frameId, 0xFFFFFFFFu);
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (FrameGetUserData(hdr.frameId))
                UiCtlArt::Grid(hdr.frameId, {-4, -4, params->width + 4, params->height + 4},
                               STYLIST_ART_SELECTED, 32, 32, 7);
            else
                UiCtlArt::Grid(hdr.frameId, {0, 0, params->width, params->height}, STYLIST_ART_NORMAL, 32, 32,
                               7);
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
