/*
 * Shows skills in a list of groups and lets the player choose how they are grouped and drawn. The
 * sort method and the skill's constant data give each skill a group key and a sort code; groups
 * are created when their first skill arrives and removed when their last one goes. A choice in a
 * menu button is written to the preferences, and the list itself changes when the preference
 * message comes back. Changing the sort method collects the entries, clears the groups and adds
 * everything again. Whether a group is open is kept outside the list in SkillListContext, by
 * agent, list kind, sort method and group key.
 */
#include "Game/Ui/Game/Controls/GmCtlSkList.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

// ---- Sort methods ----

namespace {

// Serves as both key and sort code for skills whose data cannot be placed. As the highest 32-bit
// value it puts their group behind the others, and GmCtlSkListHeading gives that group no heading.
constexpr uint32_t SK_LIST_NO_GROUP = 0xFFFFFFFF;
constexpr uint32_t SK_LIST_ELITE = 0x4;

// Rounds up to whole strikes of 25 points: 100 gives 124 / 25 = 4, 101 gives 125 / 25 = 5, and 0
// stays 0.
uint32_t SkListAdrenalineStrikes(uint32_t adrenaline) {
    return (adrenaline + 24) / 25;
}

// Packs what tells two type groups apart into one number, so skills share a group exactly when
// their packed parts agree. Parts that do not matter for a type get a fixed filler (11 for the
// profession, 4 for the selector), otherwise they would split the group. Type 6 with flag bit 23
// set gives 0x40000000 + 0x10000 + 0x600 + 0xB = 0x4001060B.
uint32_t SkListTypeKey(const ConstSkill* s) {
    // Type 16 is counted as type 10, so both give 0x40000A0B and land in one group.
    const uint32_t t = s->type == 16 ? 10 : s->type;
    const uint32_t b = s->type == 22 ? s->profession : 11;
    const uint32_t c = s->type == 14 ? s->selector[0] : 4;
    uint32_t d = 0;
    if (s->type == 14)
        d = s->flagWords[3];
    else if (s->type == 6)
        d = (s->flags >> 23) & 1;
    // The profession sits in the low 8 bits, the type in the next 8 and the detail from bit 16 on.
    // A detail of 0x1000 or more would run into the selector at bit 28.
    return (c << 28) + (d << 16) + (t << 8) + b;
}

// Ranks a skill's profession for sorting: 0 for none, 1 for the agent's primary, 2 for its
// secondary, 3 for another one, and 4 when there is no agent to compare with. The profession is
// tested first, so a skill without one gets 0 even when no agent is set.
uint32_t SkListProfessionCode(uint32_t profession, AgentId agent) {
    if (!profession)
        return 0;
    if (!agent)
        return 4;
    if (profession == CharCliAgentGetProfessionPrimary(agent))
        return 1;
    if (profession == CharCliAgentGetProfessionSecondary(agent))
        return 2;
    return 3;
}

}  // namespace

// Returns the group's key, which identifies it in the list and in the stored open states, and then
// its sort code, which orders it. The agent affects only the sort code of method 4, never a key,
// so an entry can be found again by skill and sort method alone. GmCtlSkListHeading has to split
// skills along the same lines, because a group takes the heading of the first skill put into it.
GmCtlSkListGroupOf GmCtlSkListGroupFor(uint32_t sortMethod, uint32_t skillId, AgentId agent) {
    const ConstSkill* s = ConstSkillGet(skillId);
    switch (sortMethod) {
        case 0: {
            const bool attribute = s->attribute < ATTRIB_COUNT;
            const bool title = s->title < TITLE_COUNT;
            if (attribute && title) {
                // A row of the skill table that names both cannot be placed by either.
                LogMsg(LOG_ERROR, "Skill list: skill %u has an attribute and a title; listed apart", skillId);
                return {SK_LIST_NO_GROUP, SK_LIST_NO_GROUP};
            }
            // Attribute groups all get sort code 0 and are therefore ordered by their headings.
            // Title groups follow with code 1 and the group for neither comes last with code 2.
            // Title 3, for example, gets key 55, clear of key 51 used for neither.
            if (attribute)
                return {s->attribute, 0};
            if (title)
                return {uint32_t(s->title) + 52, 1};
            return {51, 2};
        }
        // Method 1 uses the chapter number itself as key and order, so only the values 0 to 5 form
        // chapter groups.
        case 1:
            if (s->chapter >= 6) {
                LogMsg(LOG_ERROR, "Skill list: skill %u names chapter %u; listed apart", skillId, s->chapter);
                return {SK_LIST_NO_GROUP, SK_LIST_NO_GROUP};
            }
            return {s->chapter, s->chapter};
        case 2: {
            // Energy wins when a skill has both costs. The upper half keeps the kinds apart and
            // the lower half orders within a kind: no cost is 0, 100 adrenaline is 0x10004 and 10
            // energy is 0x2000A, so they appear in that order.
            const uint32_t energy = *ConstSkillGetEnergy(s->energyIndex);
            uint32_t key = 0;
            if (energy)
                key = 0x20000 + energy;
            else if (s->adrenaline)
                key = 0x10000 + SkListAdrenalineStrikes(s->adrenaline);
            return {key, key};
        }
        case 3: {
            // Elite skills get 0 and so come before the others.
            const uint32_t key = (s->flags & SK_LIST_ELITE) ? 0 : 1;
            return {key, key};
        }
        case 4:
            // The key is the profession and the order is its relation to the agent. A change of
            // the agent's professions therefore moves groups without changing their keys, which is
            // why SkListProc and SkListOnGameMsg regroup for this method.
            return {s->profession, SkListProfessionCode(s->profession, agent)};
        case 5:
            return {s->recharge, s->recharge};
        case 6:
            // The packed type has no useful order of its own, so every type group gets sort code 0
            // and the headings decide.
            return {SkListTypeKey(s), 0};
        case 7: {
            // Rounds the activation in seconds to whole milliseconds to get an integer key: 0.75
            // becomes 750. Skills whose times differ by less than the rounding share a group.
            const uint32_t ms = uint32_t(std::lround(double(s->activation) * 1000.0));
            return {ms, ms};
        }
        default:
            AssertFailed("groupingStrategy", __FILE__, __LINE__);
    }
}

// Returns the coded, not yet decoded, heading for the group this skill belongs to. Its cases must
// stay in step with GmCtlSkListGroupFor: if two skills of one group gave different headings, the
// one added first would decide. Null means the group has no heading, as for the skills that are
// listed apart.
CodedString GmCtlSkListHeading(uint32_t sortMethod, uint32_t skillId, AgentId agent) {
    const ConstSkill* s = ConstSkillGet(skillId);
    switch (sortMethod) {
        case 0:
            if (s->attribute < ATTRIB_COUNT && s->title < TITLE_COUNT)
                return nullptr;
            if (s->attribute < ATTRIB_COUNT)
                return GmSkGetAttributeName(skillId);
            if (s->title < TITLE_COUNT)
                return TextEncodeId(ConstTitleGetClientData(s->title)->name);
            return TextEncodeId(886);
        case 1:
            if (s->chapter >= 6)
                return nullptr;
            // Chapter 0 takes a fixed text instead of a name from the chapter table.
            return TextEncodeId(s->chapter ? ConstChapterGetName(s->chapter) : TextId(888));
        case 2: {
            const uint32_t energy = *ConstSkillGetEnergy(s->energyIndex);
            if (energy)
                return TextEncode(58916, TEXT_PARAM_NUM1, energy, TEXT_PARAM_END);
            // Shows strikes, not raw points, with the same rounding that made the key, so 76 and
            // 100 points both read 4 and share a group.
            if (s->adrenaline)
                return TextEncode(58915, TEXT_PARAM_NUM1, SkListAdrenalineStrikes(s->adrenaline),
                                  TEXT_PARAM_END);
            return TextEncodeId(892);
        }
        case 3:
            return TextEncodeId((s->flags & SK_LIST_ELITE) ? 59869 : 59870);
        case 4: {
            static const TextId byCode[4] = {57818, 57820, 57822, 57819};
            const uint32_t code = SkListProfessionCode(s->profession, agent);
            // Codes 0 to 3 index the table directly. Code 4 arises only without an agent, and then
            // the heading is built from the profession's own name.
            if (code < 4)
                return TextEncodeId(byCode[code]);
            return TextEncode(57821, TEXT_PARAM_CODED1,
                              TextEncodeId(ConstCharGetProfessionName(s->profession)), TEXT_PARAM_END);
        }
        case 5:
            if (s->recharge == 0)
                return TextEncode(58917, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_END);
            // The largest signed 32-bit value is not a duration to print but has a text of its
            // own. As a sort code it also puts that group behind the shorter recharges.
            if (s->recharge == 0x7FFFFFFF)
                return TextEncodeId(58918);
            return TextEncode(58919, TEXT_PARAM_NUM1, s->recharge, TEXT_PARAM_END);
        case 6:
            return GmSkGetTypeText(skillId);
        case 7:
            if (s->activation > 0)
                return TextEncode(58921, TEXT_PARAM_CODED1, GmSkFormatQuarterSeconds(s->activation),
                                  TEXT_PARAM_END);
            return TextEncodeId(58920);
        default:
            AssertFailed("groupingStrategy", __FILE__, __LINE__);
    }
}

// ---- Menu buttons ----

namespace {

// In this and the following tables a row holds the value, the icon index, the label text and the
// tooltip text. Rows are added to the menu in table order, which need not follow the values. The
// icon is an index into SK_MENU_ICON_IMAGES, not an image number.
constexpr GmCtlSkListMenuItem SK_MENU_RARITY[] = {
    {2, 2, 57742, 57743}, {1, 1, 57740, 57741}, {0, 0, 57738, 57739}};
constexpr GmCtlSkListMenuItem SK_MENU_TWO_WAY[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
// The values are the sort methods understood by GmCtlSkListGroupFor. A new method needs a row here
// as well as a case there and in GmCtlSkListHeading, since SkMenuSet asserts on a value without a
// row.
constexpr GmCtlSkListMenuItem SK_MENU_SORT[] = {
    {0, 5, 901, 57811},    {4, 8, 57816, 57817}, {6, 10, 57825, 57826}, {2, 7, 57814, 57815},
    {7, 11, 57827, 57828}, {5, 9, 57823, 57824}, {3, 2, 59867, 59868},  {1, 6, 57812, 57813}};
constexpr GmCtlSkListMenuItem SK_MENU_VIEW[] = {
    {2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754}};
constexpr GmCtlSkListMenuItem SK_MENU_DECK[] = {{0, 16, 89072, 89073}, {1, 15, 89070, 89071}};
// Maps an icon index to the base image in the icon sheet. The image after the base is the variant
// drawn for kind 4, so a base must leave its successor free. The highest base, 34, reaches image
// 35, the last of the 36 the sheet is created with.
constexpr uint32_t SK_MENU_ICON_IMAGES[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

// State of one menu button. The mode stays 0, which has no item table, until the first
// GM_CTL_SK_MENU_MSG_* message sets it, so the owner must send one before the menu can be filled.
struct SkMenuButton {
    HFrame frameId = 0;
    uint32_t menuMode = 0;
    uint32_t value = 0;
    uint32_t icon = 0;
    TextId label = 0;
    TextId tip = 0;
};

// Makes a value the current one and updates the button's picture and tooltip to match. The value
// must have a row in the mode's table. It does not notify the parent, so a value set from outside
// cannot start another round of notifications.
void SkMenuSet(SkMenuButton* b, uint32_t mode, uint32_t value) {
    uint32_t count = 0;
    const GmCtlSkListMenuItem* items = GmCtlSkListMenuItems(mode, &count);
    const GmCtlSkListMenuItem* found = nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].value == value)
            found = &items[i];
    if (!found)
        AssertFailed("No valid case for switch variable 'value'", __FILE__, __LINE__);
    b->menuMode = mode;
    b->value = value;
    b->icon = found->icon;
    b->label = found->label;
    b->tip = found->tip;
    // The button shows the chosen value's icon; its label is the entry's in the open menu.
    FrameSendMsg(FrameGetChild(b->frameId, 0), UI_CTL_DROP_MENU_MSG_BUTTON_VALUE,
                 reinterpret_cast<void*>(uintptr_t(b->icon)), nullptr);
    TArray<char16_t> tip;
    // A disabled button explains itself with another text: modes 1 and 2 share one, the rest use
    // text 3. The enabled state is read at this moment, as the value is set.
    const TextId tipId =
        FrameIsEnabled(b->frameId) ? b->tip : ((mode == 1 || mode == 2) ? TextId(58762) : TextId(3));
    TextEncodeIdToBuffer(&tip, tipId);
    FrameSetTooltip(b->frameId, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
}

// Gives the notification code that the button's parent receives for a choice. Modes 4 and 5 share
// code 10, so a parent holding both has to tell them apart by child code, as SkListOnNotify does.
uint32_t SkMenuNotifyCode(uint32_t mode) {
    switch (mode) {
        case 1:
            return 7;
        case 2:
            return 8;
        case 3:
            return 9;
        case 4:
        case 5:
            return 10;
        default:
            AssertFailed("No valid case for switch variable 'm_menuMode'", __FILE__, __LINE__);
    }
}

// Adds one entry for each row of the current mode's table, drawn by GmCtlSkListMenuItemProc. It
// runs on the menu's opened notification rather than at creation, since the mode is not known
// until the owner's first message.
void SkMenuFill(SkMenuButton* b) {
    uint32_t count = 0;
    const GmCtlSkListMenuItem* items = GmCtlSkListMenuItems(b->menuMode, &count);
    const HFrame menu = FrameGetChild(b->frameId, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // The entry points into this buffer, so it has to live until the message below has been
        // sent; it ends with each turn of the loop.
        TArray<char16_t> label;
        UiCtlDropMenuEntry entry = {nullptr, items[i].value, GmCtlSkListMenuItemProc,
                                    reinterpret_cast<void*>(uintptr_t(items[i].icon)),
                                    TextEncodeIdToBuffer(&label, items[i].label)};
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
    }
}

}  // namespace

// Returns the table for a menu mode and its length. An unknown mode gives null with a count of 0,
// so a caller that only loops over the rows does nothing.
const GmCtlSkListMenuItem* GmCtlSkListMenuItems(uint32_t menuMode, uint32_t* count) {
    switch (menuMode) {
        case 1:
            *count = uint32_t(std::size(SK_MENU_RARITY));
            return SK_MENU_RARITY;
        case 2:
            *count = uint32_t(std::size(SK_MENU_TWO_WAY));
            return SK_MENU_TWO_WAY;
        case 3:
            *count = uint32_t(std::size(SK_MENU_SORT));
            return SK_MENU_SORT;
        case 4:
            *count = uint32_t(std::size(SK_MENU_VIEW));
            return SK_MENU_VIEW;
        case 5:
            *count = uint32_t(std::size(SK_MENU_DECK));
            return SK_MENU_DECK;
        default:
            *count = 0;
            return nullptr;
    }
}

uint32_t GmCtlSkListMenuIconImage(uint32_t icon) {
    if (icon >= std::size(SK_MENU_ICON_IMAGES))
        AssertFailed("No valid case for switch variable 'skillMenuIconIndex'", __FILE__, __LINE__);
    return SK_MENU_ICON_IMAGES[icon];
}

// Picks the image for an icon layer. Enabled, icon 5 has base 18 and is drawn as 19 for kind 4 and
// as 18 for kind 5. Disabled, icons 3 and 4 become image 6, icons 0 to 2 become image 11, and icon
// 12 keeps its base 4.
uint32_t GmCtlSkListMenuDrawnIcon(uint32_t icon, uint32_t kind, bool enabled) {
    if (enabled)
        return GmCtlSkListMenuIconImage(icon) + (kind == 4 ? 1 : 0);
    if (icon == 3 || icon == 4)
        return 6;
    if (icon <= 2)
        return 11;
    // The sheet has grey pictures for the filters only; any other disabled button keeps its picture.
    return GmCtlSkListMenuIconImage(icon);
}

namespace {

// Shared by every frame of the menu item class. They are created when the class is registered and
// closed when it is unregistered, so item frames do not own them.
HFrameImageList s_skMenuBackgrounds;
HFrameImageList s_skMenuIcons;
HFrameImageList s_skMenuHighlight;

void SkMenuArtCreate() {
    // Any handle still set means the class was registered twice without a release between;
    // creating again would overwrite handles that are still open.
    if (s_skMenuBackgrounds || s_skMenuIcons || s_skMenuHighlight)
        AssertFailed("!sm_iconImageList", __FILE__, __LINE__);
    s_skMenuBackgrounds = FrameImageListCreateFromArt(19, 7, 0, {24, 24}, {64, 64},
                                                      UiCtlArt::CPath(GM_CTL_SK_MENU_BACKGROUND_ART), 3);
    s_skMenuIcons = FrameImageListCreateFromArt(19, 7, 0, {24, 24}, {256, 128},
                                                UiCtlArt::CPath(GM_CTL_SK_MENU_ICON_ART), 36);
    s_skMenuHighlight = FrameImageListCreateFromArt(21, 7, 0, {32, 32}, {32, 32},
                                                    UiCtlArt::CPath(GM_CTL_SK_MENU_HIGHLIGHT_ART), 1);
}

// Closes what exists and sets each handle to null, which is what lets SkMenuArtCreate pass its
// check when the class is registered again.
void SkMenuArtRelease() {
    for (HFrameImageList* list : {&s_skMenuBackgrounds, &s_skMenuIcons, &s_skMenuHighlight}) {
        if (*list)
            FrameImageListClose(*list);
        *list = nullptr;
    }
}

// Draws one layer of a menu item by its kind: 1 and 2 are the background, 3 the highlight, 4 and 5
// the icon. A disabled item uses background 0 for both background kinds; enabled, kind 1 uses
// image 2 and kind 2 image 1.
void SkMenuItemDraw(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    const bool enabled = FrameIsEnabled(hdr.frameId);
    switch (add.kind) {
        case 1:
        case 2:
            FrameSetLayerImage(hdr.frameId, add.rect, s_skMenuBackgrounds,
                               !enabled        ? 0
                               : add.kind == 1 ? 2
                                               : 1,
                               add.layer, nullptr);
            break;
        case 3:
            FrameSetLayerImage(hdr.frameId, add.rect, s_skMenuHighlight, 0, add.layer, nullptr);
            break;
        case 4:
        case 5:
            // The layer's value is the icon index, which came along either as an entry's data in
            // SkMenuFill or as the button value in SkMenuSet.
            FrameSetLayerImage(hdr.frameId, add.rect, s_skMenuIcons,
                               GmCtlSkListMenuDrawnIcon(add.value, add.kind, enabled), add.layer, nullptr);
            break;
        default:
            break;
    }
}

}  // namespace

// Serves both the entries of the open menu and the face of the closed button. It builds on
// UiCtlDropMenuBtnProc and replaces only the drawing and the size, which is a fixed 23 by 23;
// messages it does not handle go on to FrameDefProc.
uint32_t GmCtlSkListMenuItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            SkMenuArtCreate();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            SkMenuArtRelease();
            return 0;
        case FRAME_MSG_ADD:
            SkMenuItemDraw(hdr, *static_cast<const FrameAddMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {23, 23};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Gives 0 when the frame has no menu button instance. Since 0 is also a valid choice, the result
// alone does not tell the two apart.
uint32_t GmCtlSkListMenuButtonValue(HFrame button) {
    const auto* b =
        static_cast<const SkMenuButton*>(FrameGetClassInstance(button, GmCtlSkListMenuButtonProc));
    return b ? b->value : 0;
}

// Wraps a drop menu, child 0, that fills the whole button frame. The wrapper adds the mode and
// current value, fills the menu when it opens and turns a choice into a notification for its own
// parent. Creation and destruction also continue to FrameDefProc.
uint32_t GmCtlSkListMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkMenuButton* b = GmCtlObjNew<SkMenuButton>(hdr, "!obj");
            // SkMenuSet and SkMenuFill reach the drop menu through this handle, so it has to be
            // set before any menu message arrives.
            b->frameId = hdr.frameId;
            UiCtlDropMenuCreateParam create = {GmCtlSkListMenuItemProc, nullptr};
            FrameCreate(hdr.frameId, 640, 0, UiCtlDropMenuProc, &create, nullptr);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkMenuButton>(hdr);
            break;
        case FRAME_MSG_ENABLE:
            // The enabled state is passed on to the drop menu, which is the part the player
            // clicks.
            FrameEnable(FrameGetChild(hdr.frameId, 0), data != nullptr);
            break;
        case FRAME_MSG_NOTIFY: {
            SkMenuButton* b = GmCtlObjOf<SkMenuButton>(hdr);
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode != 0)
                break;
            if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED && !n->data) {
                SkMenuFill(b);
            } else if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                const auto value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
                // The button takes the new value before the parent hears of it, so a parent that
                // reads GmCtlSkListMenuButtonValue while handling the notification gets the new
                // choice.
                SkMenuSet(b, b->menuMode, value);
                FrameNotify(hdr.frameId, SkMenuNotifyCode(b->menuMode), n->data, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = FrameMeasure(FrameGetChild(hdr.frameId, 0), {msg->width, msg->height});
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        case GM_CTL_SK_MENU_MSG_RARITY:
        case GM_CTL_SK_MENU_MSG_TWO_WAY:
        case GM_CTL_SK_MENU_MSG_SORT:
        case GM_CTL_SK_MENU_MSG_VIEW:
        case GM_CTL_SK_MENU_MSG_DECK:
            // The mode is worked out from the message number, so the five ids must be consecutive
            // and in the order rarity, two-way, sort, view, deck. The sort message is then two
            // above the first and gives 2 + 1 = 3, the mode whose table is SK_MENU_SORT.
            SkMenuSet(GmCtlObjOf<SkMenuButton>(hdr), hdr.msgId - GM_CTL_SK_MENU_MSG_RARITY + 1,
                      uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The list ----

namespace {

constexpr uint32_t SK_LIST_MSG_GROUPS_REMOVE = 88;
constexpr uint32_t SK_LIST_MSG_GROUPS_CLEAR = 86;
constexpr uint32_t SK_LIST_MSG_GROUPS_SORT = 96;
constexpr uint32_t SK_LIST_MSG_GROUPS_SET_SORT = 100;
constexpr uint32_t SK_LIST_MSG_GROUPS_SELECT = 104;
constexpr uint32_t SK_LIST_ALL_OPTIONS = 0xFFFFFFFF;

// State of one list. The list kind, sort method and view mode start at their limits, one past the
// last valid value, so the first real value always counts as a change and is applied, even when it
// is 0.
struct SkListObj {
    HFrame frameId = 0;
    AgentId agent = 0;
    uint32_t refreshOptions = SK_LIST_ALL_OPTIONS;
    // Set once a sort method has been applied. Adding, removing and counting copies need a method
    // to work out a group key, and they assert on this flag.
    bool grouped = false;
    uint32_t prefType = GM_CTL_SKILL_LIST_PREF_TYPES;
    uint32_t sortMethod = SKILL_LIST_SORT_METHODS;
    uint32_t viewMode = SKILL_LIST_VIEW_MODES;
    // While a regroup adds every entry, the groups are put in order once at its end.
    bool holdGroupSort = false;
    bool groupSortPending = false;
};

void* Ptr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// The frame list that holds the groups is the page of the scrolling view. Gives 0 while the view
// does not exist, and the helpers below treat that as a list without groups.
HFrame SkListGroups(const SkListObj* l) {
    const HFrame view = FrameGetChild(l->frameId, GM_CTL_SK_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// Groups in sort-code order, then by their decoded headings.
int32_t SkListGroupOrder(HFrame a, HFrame b) {
    uint32_t codeA = 0, codeB = 0;
    FrameSendMsg(a, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, nullptr, &codeA);
    FrameSendMsg(b, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, nullptr, &codeB);
    if (codeA != codeB)
        return codeA > codeB ? 1 : -1;
    TArray<char16_t> nameA, nameB;
    FrameSendMsg(a, GM_CTL_SK_GROUP_MSG_GET_HEADING, nullptr, &nameA);
    FrameSendMsg(b, GM_CTL_SK_GROUP_MSG_GET_HEADING, nullptr, &nameB);
    // A heading that has not arrived yet compares as an empty string, so the order can change as
    // headings are decoded; notification 13 then asks for a new sort. Equal headings fall back to
    // the child codes, which are the group keys and unique within the list, so no two groups tie.
    if (const int order = StrCmp(nameA.Count() ? nameA.Ptr() : u"", nameB.Count() ? nameB.Ptr() : u"", -1))
        return order;
    return FrameGetChildCode(a) > FrameGetChildCode(b) ? 1 : -1;
}

// Entries by their decoded names.
int32_t SkListEntryOrder(HFrame a, HFrame b) {
    if (const int order = StrCmp(GmCtlSkListEntryName(a), GmCtlSkListEntryName(b), -1))
        return order;
    // Copies of one skill, and skills of one name, keep the order of their codes.
    return FrameGetChildCode(a) > FrameGetChildCode(b) ? 1 : -1;
}

// Calls f for each group in list order. The next group is fetched before the call, so f may remove
// the group it is given.
template <typename F>
void SkListEachGroup(const SkListObj* l, F f) {
    const HFrame groups = SkListGroups(l);
    for (HFrame g = groups ? FrameGetRelative(groups, 1, 0) : 0; g;) {
        const HFrame next = FrameGetRelative(groups, 5, g);
        f(g);
        g = next;
    }
}

// Finds the group with this key, or 0 when no skill has called for it so far.
HFrame SkListGroupOf(const SkListObj* l, uint32_t key) {
    const HFrame groups = SkListGroups(l);
    return groups ? CtlFrameListGetItemFrameId(groups, key) : 0;
}

// The selection has two levels: the list of groups knows which group is selected, and that group
// knows which entry. A skill id of 0 in the result means that nothing is selected.
SkillListEntryRecord SkListSelection(const SkListObj* l) {
    SkillListEntryRecord selection = {0, 0};
    const HFrame groups = SkListGroups(l);
    uint32_t key = 0;
    if (groups && CtlFrameListGetSelection(groups, &key))
        if (const HFrame group = CtlFrameListGetItemFrameId(groups, key))
            FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

void SkListCollect(const SkListObj* l, TArray<SkillListEntryRecord>* entries) {
    entries->SetAlloc(100, 0);
    SkListEachGroup(l, [&](HFrame g) { FrameSendMsg(g, GM_CTL_SK_GROUP_MSG_GET_ENTRIES, nullptr, entries); });
}

HFrame SkListCard(const SkListObj* l) {
    return FrameGetChild(l->frameId, GM_CTL_SK_LIST_CHILD_CARD);
}

// Does nothing when the list was made without a card. Only the low three flag bits reach it: 0xD
// arrives as 5.
void SkListCardShow(const SkListObj* l, uint32_t skill, uint32_t flags) {
    if (const HFrame card = SkListCard(l)) {
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SKILL, Ptr(skill), nullptr);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_FLAGS, Ptr(flags & 7), nullptr);
    }
}

// Puts one entry into its group, creating the group when this is the first skill with that key. A
// new group gets its agent, view mode and open state before the entry goes in. If the group cannot
// be created, the entry is dropped. The record must name a skill.
void SkListAdd(SkListObj* l, const SkillListEntryRecord* entry) {
    if (!l->grouped)
        AssertFailed("m_groupingStrategy", __FILE__, __LINE__);
    if (!entry || !entry->skillId)
        AssertFailed("entry.skillId", __FILE__, __LINE__);
    const HFrame groups = SkListGroups(l);
    const GmCtlSkListGroupOf where = GmCtlSkListGroupFor(l->sortMethod, entry->skillId, l->agent);
    HFrame group = CtlFrameListGetItemFrameId(groups, where.key);
    bool first = false;
    if (!group) {
        // Read before the group is added: it tells whether the list was empty until now. Only then
        // is the new group selected at the end, so later additions leave the player's selection
        // alone.
        first = !FrameGetRelative(groups, 1, 0);
        TArray<char16_t> heading;
        if (const CodedString coded = GmCtlSkListHeading(l->sortMethod, entry->skillId, l->agent))
            TextAppendCodedToBuffer(&heading, coded);
        // The heading is passed as a pointer into the local buffer, which ends with this block. A
        // skill without a heading passes null.
        GmCtlSkListGroupCreate create = {where.sortCode, heading.Count() ? heading.Ptr() : nullptr,
                                         SkListEntryOrder};
        // The stored state belongs to this exact combination, so a group that is closed under one
        // sort method does not affect the groups of another.
        const bool open = SkillListContext::GetState(l->agent, l->prefType, l->sortMethod, where.key);
        const uint32_t style = FrameTestStyles(l->frameId, GM_CTL_SK_LIST_STYLE_NO_CARD) ? 4096 : 0;
        group = CtlFrameListAddItem(groups, style, where.key, GmCtlSkListGroupProc, &create);
        if (!group)
            return;
        // The list places its items at its own width when it is laid out next, after the new
        // group has been laid out alone; at the list's width already, that first layout of every
        // entry is the one that stays, and the list's only moves it.
        const Rect page = FrameGetClientScreenRect(groups);
        if (page.x1 > page.x0)
            FrameSetRect(group, {0, 0}, {page.x1 - page.x0, 0});
        FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_AGENT, Ptr(l->agent), nullptr);
        FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_VIEW_MODE, Ptr(l->viewMode), nullptr);
        FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_OPEN, Ptr(open), nullptr);
    }
    FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_ADD, const_cast<SkillListEntryRecord*>(entry), nullptr);
    if (first && FrameIsValid(groups))
        FrameSendMsg(groups, SK_LIST_MSG_GROUPS_SELECT, Ptr(where.key), nullptr);
}

// Takes one entry of the skill out of its group and drops the group once it is empty. The key is
// computed again from the current sort method, so it matches only because SkListSetSortMethod
// regroups whenever that method changes. A skill whose group does not exist is a caller's error
// and asserts.
void SkListRemove(SkListObj* l, uint32_t skill) {
    if (!l->grouped)
        AssertFailed("m_groupingStrategy", __FILE__, __LINE__);
    const uint32_t key = GmCtlSkListGroupFor(l->sortMethod, skill, l->agent).key;
    const HFrame group = SkListGroupOf(l, key);
    if (!group)
        AssertFailed("groupFrameId", __FILE__, __LINE__);
    FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_REMOVE, Ptr(skill), nullptr);
    uint32_t empty = 0;
    FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_IS_EMPTY, nullptr, &empty);
    if (empty)
        FrameSendMsg(SkListGroups(l), SK_LIST_MSG_GROUPS_REMOVE, Ptr(key), nullptr);
}

// Every entry's record in list order, each with its decoded name.
struct SkListNamedEntry {
    SkillListEntryRecord record;
    // An own copy of the text: the entry frames it came from are gone by the time SkListRegroup
    // uses it.
    std::u16string name;
};

// Walks the entry frames themselves instead of asking the groups for their records, because the
// decoded name belongs to the frame. A name that has not arrived yet is stored empty.
void SkListCollectNamed(const SkListObj* l, std::vector<SkListNamedEntry>* entries) {
    SkListEachGroup(l, [&](HFrame g) {
        const HFrame list = FrameGetChild(g, GM_CTL_SK_GROUP_CHILD_ENTRIES);
        for (HFrame e = list ? FrameGetRelative(list, 1, 0) : 0; e; e = FrameGetRelative(list, 5, e)) {
            SkillListEntryRecord record = {0, 0};
            FrameSendMsg(e, GM_CTL_SK_ENTRY_MSG_GET_RECORD, nullptr, &record);
            entries->push_back({record, GmCtlSkListEntryName(e)});
        }
    });
}

// Rebuilds all groups for the current sort method and agent. Both must already be stored in the
// list object, and grouped must be set, because SkListAdd works from them. The entries, the
// selection and the card's contents survive the rebuild.
void SkListRegroup(SkListObj* l) {
    // Has to be read before the groups are cleared, since the selection is kept by the groups
    // themselves.
    const SkillListEntryRecord selected = SkListSelection(l);
    // The entries go back in the order of their names (equal names by skill, as their codes
    // order them), so that each new one lands at its group's end instead of being walked to its
    // place past the others. The order inside a group is decided by the names and codes alone,
    // whatever the order of adding; the sort is stable, so the copies of one skill keep their
    // order and with it their copy numbers and flags.
    std::vector<SkListNamedEntry> entries;
    SkListCollectNamed(l, &entries);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SkListNamedEntry& a, const SkListNamedEntry& b) {
                         const int order = StrCmp(a.name.c_str(), b.name.c_str(), -1);
                         return order ? order < 0 : a.record.skillId < b.record.skillId;
                     });
    const HFrame groups = SkListGroups(l);
    FrameSendMsg(groups, SK_LIST_MSG_GROUPS_CLEAR, nullptr, nullptr);
    // The groups go in unsorted and are put in order once, when their headings show their last
    // counts: the order is total (codes break every tie), so one sort at the end gives the order
    // that placing each new group among the others would give.
    FrameSendMsg(groups, SK_LIST_MSG_GROUPS_SET_SORT, nullptr, nullptr);
    // Two holds work together here: this one is for the groups' own sorting, while holdGroupSort
    // makes notification 13 only note that a sort is due. Both must be lifted again before the
    // final sort below.
    GmCtlSkListGroupHoldSort(true);
    l->holdGroupSort = true;
    for (const SkListNamedEntry& e : entries) {
        // A name still on its way is decoded anew; one that has arrived is not decoded twice.
        if (!e.name.empty())
            GmCtlSkListEntryOfferName(e.record.skillId, e.name.c_str());
        SkListAdd(l, &e.record);
        // Withdraws the offer, so that the name of this skill cannot be taken up by an entry
        // created later.
        GmCtlSkListEntryOfferName(0, nullptr);
    }
    GmCtlSkListGroupHoldSort(false);
    l->holdGroupSort = false;
    // A sort noted during the rebuild is already covered by the one that comes with setting the
    // order again below.
    l->groupSortPending = false;
    if (FrameIsValid(groups))
        FrameSendMsg(groups, SK_LIST_MSG_GROUPS_SET_SORT, reinterpret_cast<void*>(SkListGroupOrder), nullptr);
    // The first SkListAdd after the clear selected the first group created, so the old selection
    // is put back. Its key is computed anew, as the skill may now belong to another group.
    if (selected.skillId) {
        const HFrame group =
            SkListGroupOf(l, GmCtlSkListGroupFor(l->sortMethod, selected.skillId, l->agent).key);
        if (group)
            FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_SELECT, Ptr(selected.skillId), nullptr);
        if (!FrameTestStyles(l->frameId, GM_CTL_SK_LIST_STYLE_NO_CARD))
            SkListCardShow(l, selected.skillId, selected.flags);
    }
}

void SkListRefresh(const SkListObj* l) {
    TArray<SkillListEntryRecord> entries;
    SkListCollect(l, &entries);
    for (const SkillListEntryRecord& e : entries)
        if (!e.skillId)
            AssertFailed("entry.skillId", __FILE__, __LINE__);
}

void SkListReloadStates(const SkListObj* l) {
    SkListEachGroup(l, [&](HFrame g) {
        // A group's child code is the key it was added with, so it can be used directly to look up
        // the stored state.
        const bool open =
            SkillListContext::GetState(l->agent, l->prefType, l->sortMethod, FrameGetChildCode(g));
        FrameSendMsg(g, GM_CTL_SK_GROUP_MSG_OPEN, Ptr(open), nullptr);
    });
}

// Applies a sort method: the button is updated and the entries are regrouped. The method already
// in use returns at once, which spares a full rebuild when a preference message only confirms it.
// Out-of-range values assert, so values from the preferences must be checked by the caller.
void SkListSetSortMethod(SkListObj* l, uint32_t method) {
    if (method >= SKILL_LIST_SORT_METHODS)
        AssertFailed("sortMethod < SKILL_LIST_SORT_METHODS", __FILE__, __LINE__);
    if (method == l->sortMethod)
        return;
    l->sortMethod = method;
    if (const HFrame button = FrameGetChild(l->frameId, GM_CTL_SK_LIST_CHILD_SORT))
        FrameSendMsg(button, GM_CTL_SK_MENU_MSG_SORT, Ptr(method), nullptr);
    // Has to be set before the regroup, as SkListAdd asserts on it.
    l->grouped = true;
    SkListRegroup(l);
}

void SkListSetViewMode(SkListObj* l, uint32_t mode) {
    if (mode >= SKILL_LIST_VIEW_MODES)
        AssertFailed("viewMode < SKILL_LIST_VIEW_MODES", __FILE__, __LINE__);
    if (mode == l->viewMode)
        return;
    l->viewMode = mode;
    if (const HFrame button = FrameGetChild(l->frameId, GM_CTL_SK_LIST_CHILD_VIEW_MODE))
        FrameSendMsg(button, GM_CTL_SK_MENU_MSG_VIEW, Ptr(mode), nullptr);
    // The view mode changes how groups draw their entries, not which group they belong to, so
    // nothing is regrouped. Groups created later get the mode in SkListAdd.
    SkListEachGroup(l, [&](HFrame g) { FrameSendMsg(g, GM_CTL_SK_GROUP_MSG_VIEW_MODE, Ptr(mode), nullptr); });
}

// The account's preferences are outside input: a value no method or mode has is refused here.
void SkListApplyPref(SkListObj* l, uint32_t pref, uint32_t value) {
    // Any preference other than the sort one is taken as the view mode, so the caller must pass
    // only those two.
    const uint32_t limit = pref == GM_CTL_SK_LIST_PREF_SORT ? SKILL_LIST_SORT_METHODS : SKILL_LIST_VIEW_MODES;
    if (value >= limit) {
        LogMsg(LOG_ERROR, "Skill list: preference %u holds %u, which names no %s; kept as it was", pref,
               value, pref == GM_CTL_SK_LIST_PREF_SORT ? "sort method" : "view mode");
        return;
    }
    if (pref == GM_CTL_SK_LIST_PREF_SORT)
        SkListSetSortMethod(l, value);
    else
        SkListSetViewMode(l, value);
}

// Builds the child frames first and applies the preferences afterwards: the setters update the
// buttons, and regrouping needs the view's page to exist.
void SkListCreate(const FrameMsgHdr& hdr) {
    SkListObj* l = GmCtlObjNew<SkListObj>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    l->frameId = id;
    const HFrame view = FrameCreate(id, 0x20000, GM_CTL_SK_LIST_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR, CtlFrameListSelectProc, nullptr);
    CtlViewSetLineStep(view, 64);
    // Gives the list of groups its order. SkListRegroup sends the same message with null to switch
    // sorting off while it adds the entries.
    FrameSendMsg(CtlViewGetPage(view), SK_LIST_MSG_GROUPS_SET_SORT, reinterpret_cast<void*>(SkListGroupOrder),
                 nullptr);
    // The deck button exists only on sealed deck maps, so code that looks it up must accept 0, as
    // SkListOnSize does.
    if (ConstSealedDeckIsMap(MissionCliGetMapId())) {
        const HFrame deck =
            FrameCreate(id, 256, GM_CTL_SK_LIST_CHILD_DECK, GmCtlSkListMenuButtonProc, nullptr, nullptr);
        FrameSendMsg(deck, GM_CTL_SK_MENU_MSG_DECK, Ptr(0), nullptr);
    }
    const HFrame sort =
        FrameCreate(id, 256, GM_CTL_SK_LIST_CHILD_SORT, GmCtlSkListMenuButtonProc, nullptr, nullptr);
    // Sets the button's mode and a starting value. The value from the preferences follows below,
    // through SkListSetSortMethod.
    FrameSendMsg(sort, GM_CTL_SK_MENU_MSG_SORT, Ptr(0), nullptr);
    const HFrame mode =
        FrameCreate(id, 256, GM_CTL_SK_LIST_CHILD_VIEW_MODE, GmCtlSkListMenuButtonProc, nullptr, nullptr);
    FrameSendMsg(mode, GM_CTL_SK_MENU_MSG_VIEW, Ptr(0), nullptr);
    if (!FrameTestStyles(id, GM_CTL_SK_LIST_STYLE_NO_CARD))
        FrameCreate(id, 0, GM_CTL_SK_LIST_CHILD_CARD, GmCtlSkCardProc, nullptr, nullptr);
    FrameCreate(id, 0x80100, GM_CTL_SK_LIST_CHILD_CAPTION, UiCtlTextProc, nullptr, nullptr);
    uint32_t sortMethod = PrefGetValue(GM_CTL_SK_LIST_PREF_SORT);
    // There is no earlier method to keep at this point, so a bad value falls back to 0, whereas
    // SkListApplyPref leaves the current one in place.
    if (sortMethod >= SKILL_LIST_SORT_METHODS) {
        LogMsg(LOG_ERROR,
               "Skill list: preference %u holds %u, which names no sort method; sorting by attribute",
               GM_CTL_SK_LIST_PREF_SORT, sortMethod);
        sortMethod = 0;
    }
    SkListSetSortMethod(l, sortMethod);
    uint32_t viewMode = PrefGetValue(GM_CTL_SK_LIST_PREF_VIEW);
    if (viewMode >= SKILL_LIST_VIEW_MODES) {
        LogMsg(LOG_ERROR, "Skill list: preference %u holds %u, which names no view mode; showing large icons",
               GM_CTL_SK_LIST_PREF_VIEW, viewMode);
        viewMode = 0;
    }
    SkListSetViewMode(l, viewMode);
    // The open lists keep the shared group states abreast of the ranks as well; the context
    // ignores a rank it already knows.
    for (const uint32_t msg :
         {UI_MSG_ATTRIB_CHANGED, UI_MSG_ATTRIB_UNLISTED, UI_MSG_PROFESSIONS_SET, UI_MSG_PREF_FLAG_CHANGED,
          UI_MSG_PREF_VALUE_CHANGED, UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED})
        FrameRegisterMsg(id, msg);
}

// Handles what the groups report. The child code in the notification is the key of the group
// concerned.
void SkListOnGroupNotify(SkListObj* l, const CtlFrameListNotify* n) {
    switch (n->notifyId) {
        case 9: {
            if (const HFrame card = SkListCard(l))
                FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SKILL, Ptr(0), nullptr);
            // The parent hears of a lost selection as a record with skill 0, through the same
            // notification that reports a new one.
            SkillListEntryRecord none = {0, 0};
            FrameNotify(l->frameId, GM_CTL_SK_LIST_NOTIFY_SELECTION, &none, nullptr);
            break;
        }
        case 10:
            // Passed on with its out pointer, so the parent's answer goes straight back to the
            // entry that asked; the same holds for notification 11.
            FrameNotify(l->frameId, GM_CTL_SK_LIST_NOTIFY_DRAG_SIZE, n->data, n->out);
            break;
        case 11:
            FrameNotify(l->frameId, GM_CTL_SK_LIST_NOTIFY_DRAG_ALLOWED, n->data, n->out);
            break;
        case 12:
            if (!l->agent || l->prefType >= GM_CTL_SKILL_LIST_PREF_TYPES) {
                // Without a character or a kind of list there is no state to keep: all stay open.
                LogMsg(LOG_DEBUG,
                       "Skill list: heading %u toggled without an agent or a kept kind; stays open",
                       n->childCode);
                break;
            }
            // Only the stored state is switched here. The group itself opens or closes when
            // UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED arrives, which keeps several lists showing the
            // same state in step.
            SkillListContext::Toggle(l->agent, l->prefType, l->sortMethod, n->childCode);
            break;
        case 13:
            // Headings decode one by one: the groups are put in order again as a whole.
            if (l->holdGroupSort)
                l->groupSortPending = true;
            else
                FrameSendMsg(SkListGroups(l), SK_LIST_MSG_GROUPS_SORT, nullptr, nullptr);
            break;
        case 14: {
            const auto* selection = static_cast<const SkillListEntryRecord*>(n->data);
            if (!selection || !selection->skillId)
                AssertFailed("selection.skillId", __FILE__, __LINE__);
            if (!FrameTestStyles(l->frameId, GM_CTL_SK_LIST_STYLE_NO_CARD))
                SkListCardShow(l, selection->skillId, selection->flags);
            FrameNotify(l->frameId, GM_CTL_SK_LIST_NOTIFY_SELECTION, n->data, nullptr);
            break;
        }
        default:
            break;
    }
}

// Sorts notifications by the child they come from. The sort and view choices are only written to
// the preferences; the list changes when UI_MSG_PREF_VALUE_CHANGED reaches SkListOnGameMsg.
void SkListOnNotify(SkListObj* l, const FrameNotifyData* n) {
    switch (n->childCode) {
        case GM_CTL_SK_LIST_CHILD_VIEW:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
                SkListOnGroupNotify(l, static_cast<const CtlFrameListNotify*>(n->data));
            break;
        case GM_CTL_SK_LIST_CHILD_DECK:
            if (n->notifyId == 10) {
                // The chosen value is sent together with the current values of preferences 33 and
                // 34 and of flags 73 to 77, read at the moment of the choice.
                GmSealedDeckCommand command = {PrefGetValue(33), PrefGetValue(34), {}, 0};
                for (uint32_t i = 0; i < 5; ++i)
                    command.cards[i] = PrefGetFlag(73 + i);
                command.value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
                FrameBroadcastMsg(UI_MSG_SEALED_DECK_COMMAND, &command, nullptr);
            }
            break;
        case GM_CTL_SK_LIST_CHILD_SORT:
            if (n->notifyId == 9)
                PrefSetValue(GM_CTL_SK_LIST_PREF_SORT, uint32_t(reinterpret_cast<uintptr_t>(n->data)));
            break;
        case GM_CTL_SK_LIST_CHILD_VIEW_MODE:
            if (n->notifyId == 10)
                PrefSetValue(GM_CTL_SK_LIST_PREF_VIEW, uint32_t(reinterpret_cast<uintptr_t>(n->data)));
            break;
        case GM_CTL_SK_LIST_CHILD_CARD:
            // These are the codes of the two filter modes in SkMenuNotifyCode. The list has no use
            // for them itself and hands them to its parent.
            if (n->notifyId == 7 || n->notifyId == 8)
                FrameNotify(l->frameId, n->notifyId, n->data, n->out);
            break;
        default:
            break;
    }
}

// Lays out the button bar with the caption beside it, and below that the card and the view, which
// gets whatever is left. Each placement takes its share out of margins, so the order of the steps
// decides the layout. A list without area is left as it was.
void SkListOnSize(SkListObj* l, const FrameSizeMsg* size) {
    if (size->width == 0 || size->height == 0)
        return;
    const HFrame id = l->frameId;
    Rect margins = {0, 0, size->width, size->height};
    float bar = 0;
    for (const uint32_t code :
         {GM_CTL_SK_LIST_CHILD_VIEW_MODE, GM_CTL_SK_LIST_CHILD_SORT, GM_CTL_SK_LIST_CHILD_DECK}) {
        const HFrame button = FrameGetChild(id, code);
        if (!button)
            continue;
        FrameMarginsParams params = {};
        FramePlaceInMargins(button, 152, &margins, &params);
        // The bar is as high as its tallest button, and the rest of the layout starts 2 beyond it:
        // 23 gives an offset of 25.
        bar = std::max(bar, params.placedHeight);
    }
    FrameMarginsInset(4, 0x10, &margins);
    if (const HFrame caption = FrameGetChild(id, GM_CTL_SK_LIST_CHILD_CAPTION)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(caption, 20, &margins, &params);
    }
    // The buttons and the caption have used up their own margins; the card and the view start
    // again from the full area, less the bar.
    margins = {0, 0, size->width, size->height};
    FrameMarginsInset(bar + 2, 0x10, &margins);
    if (const HFrame card = SkListCard(l)) {
        const Rect kept = margins;
        // It may have been hidden by an earlier, smaller size, so it is shown again before its fit
        // is tested.
        FrameShow(card, true);
        FrameMarginsParams params = {FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, 145, 0, 0, 0, 0};
        FramePlaceInMargins(card, 289, &margins, &params);
        FrameMarginsInset(3, 0x1, &margins);
        // The view needs a height of at least 60. With 145 for the card and 3 for the gap, a
        // height of 207 would leave 59, so the card is hidden and the view gets all of it back;
        // 208 leaves 60 and the card stays.
        if (margins.y1 - margins.y0 < 60) {
            FrameShow(card, false);
            margins = kept;
        }
    }
    FrameMarginsParams params = {};
    FramePlaceInMargins(FrameGetChild(id, GM_CTL_SK_LIST_CHILD_VIEW), 96, &margins, &params);
}

// Returns 1 for a message it knows, even if that message did not concern this list, and 0 to let
// the caller pass it on to FrameDefProc.
uint32_t SkListOnGameMsg(SkListObj* l, uint32_t msgId, const void* data) {
    switch (msgId) {
        case UI_MSG_ATTRIB_UNLISTED: {
            const auto* words = static_cast<const uint32_t*>(data);
            if (words)
                SkillListContext::AttributeChanged(words[0], words[1]);
            break;
        }
        case UI_MSG_ATTRIB_CHANGED: {
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            // The shared states are updated for whichever agent the notice names, not only for the
            // one this list shows.
            if (notice && notice->entry)
                SkillListContext::AttributeChanged(notice->agent, notice->entry->attrib);
            if (notice && l->agent && notice->agent == l->agent &&
                PrefGetFlag(GM_CTL_SK_LIST_PREF_REFRESH_FLAG))
                SkListRefresh(l);
            break;
        }
        case UI_MSG_PROFESSIONS_SET: {
            const auto* words = static_cast<const uint32_t*>(data);
            // Only method 4 depends on the agent's professions. The group keys stay the same, but
            // sort codes and headings are fixed when a group is created, so the groups have to be
            // built again.
            if (words && l->agent && words[0] == l->agent && l->sortMethod == 4)
                SkListRegroup(l);
            break;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* words = static_cast<const uint32_t*>(data);
            if (words && words[0] == GM_CTL_SK_LIST_PREF_REFRESH_FLAG && (l->refreshOptions & 0x1))
                SkListRefresh(l);
            break;
        }
        case UI_MSG_PREF_VALUE_CHANGED: {
            const auto* words = static_cast<const uint32_t*>(data);
            if (!words)
                break;
            if (words[0] == GM_CTL_SK_LIST_PREF_SORT || words[0] == GM_CTL_SK_LIST_PREF_VIEW)
                SkListApplyPref(l, words[0], words[1]);
            else if (words[0] == GM_CTL_SK_LIST_PREF_FILTER_RARITY && (l->refreshOptions & 0x2))
                SkListRefresh(l);
            break;
        }
        case UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED: {
            const auto* state = static_cast<const SkillListContext::GroupState*>(data);
            // All three must match, because the same key number means something else under another
            // sort method. A list that does not match loses nothing: it reads the stored state
            // when it creates its groups.
            if (state && state->agent == l->agent && state->prefType == l->prefType &&
                state->sortMethod == l->sortMethod)
                if (const HFrame group = SkListGroupOf(l, state->groupKey))
                    FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_OPEN, Ptr(state->open), nullptr);
            break;
        }
        default:
            return 0;
    }
    return 1;
}

}  // namespace

// Gives 0 when the frame has no instance of this list class.
HFrame GmCtlSkListGetGroups(HFrame list) {
    const auto* l = static_cast<const SkListObj*>(FrameGetClassInstance(list, GmCtlSkListProc));
    return l ? SkListGroups(l) : 0;
}

// Receives the list's messages and passes the work to the functions above. Skill ids, agents and
// options travel as numbers inside the data pointer, while entries and selections are passed as
// pointers to records.
uint32_t GmCtlSkListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SkListCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkListObj>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            SkListOnNotify(GmCtlObjOf<SkListObj>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            SkListOnSize(GmCtlObjOf<SkListObj>(hdr), static_cast<const FrameSizeMsg*>(data));
            return 0;
        case GM_CTL_SK_LIST_MSG_CLEAR:
            // Removes the groups with their entries but keeps the sort method, so entries can be
            // added again right away.
            FrameSendMsg(SkListGroups(GmCtlObjOf<SkListObj>(hdr)), SK_LIST_MSG_GROUPS_CLEAR, nullptr,
                         nullptr);
            return 0;
        case GM_CTL_SK_LIST_MSG_ADD:
            SkListAdd(GmCtlObjOf<SkListObj>(hdr), static_cast<const SkillListEntryRecord*>(data));
            return 0;
        case GM_CTL_SK_LIST_MSG_REMOVE:
            SkListRemove(GmCtlObjOf<SkListObj>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case GM_CTL_SK_LIST_MSG_IS_EMPTY: {
            if (!out)
                AssertFailed("isEmpty", __FILE__, __LINE__);
            const HFrame groups = SkListGroups(GmCtlObjOf<SkListObj>(hdr));
            *static_cast<uint32_t*>(out) = FrameGetRelative(groups, 1, 0) ? 0 : 1;
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_GET_SELECTION:
            if (!out)
                AssertFailed("selection", __FILE__, __LINE__);
            *static_cast<SkillListEntryRecord*>(out) = SkListSelection(GmCtlObjOf<SkListObj>(hdr));
            return 0;
        case GM_CTL_SK_LIST_MSG_COPY_COUNT: {
            SkListObj* l = GmCtlObjOf<SkListObj>(hdr);
            if (!out)
                AssertFailed("copyCount", __FILE__, __LINE__);
            if (!l->grouped)
                AssertFailed("m_groupingStrategy", __FILE__, __LINE__);
            const auto skill = uint32_t(reinterpret_cast<uintptr_t>(data));
            *static_cast<uint32_t*>(out) = 0;
            if (const HFrame group =
                    SkListGroupOf(l, GmCtlSkListGroupFor(l->sortMethod, skill, l->agent).key))
                FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_COPY_COUNT, data, out);
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_SELECT: {
            SkListObj* l = GmCtlObjOf<SkListObj>(hdr);
            const auto skill = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (!skill)
                return 0;
            if (const HFrame group =
                    SkListGroupOf(l, GmCtlSkListGroupFor(l->sortMethod, skill, l->agent).key))
                FrameSendMsg(group, GM_CTL_SK_GROUP_MSG_SELECT, data, nullptr);
            // The card shows the skill even when the list has no group for it.
            if (const HFrame card = SkListCard(l))
                FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SKILL, data, nullptr);
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_AGENT: {
            SkListObj* l = GmCtlObjOf<SkListObj>(hdr);
            const auto agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (agent == l->agent)
                return 0;
            // Stored first, since regrouping and reading the open states both work with the list's
            // agent.
            l->agent = agent;
            SkListRefresh(l);
            if (const HFrame card = SkListCard(l))
                FrameSendMsg(card, GM_CTL_SK_CARD_MSG_AGENT, data, nullptr);
            SkListEachGroup(l, [&](HFrame g) { FrameSendMsg(g, GM_CTL_SK_GROUP_MSG_AGENT, data, nullptr); });
            // The sort codes of method 4 compare with the agent's professions, so a new agent can
            // change the order and the headings.
            if (l->sortMethod == 4)
                SkListRegroup(l);
            // Has to come before the reload below, so that the states read there are already those
            // refreshed for this agent.
            if (agent)
                SkillListContext::RefreshAgent(agent);
            SkListReloadStates(l);
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_REFRESH: {
            SkListObj* l = GmCtlObjOf<SkListObj>(hdr);
            const auto options = uint32_t(reinterpret_cast<uintptr_t>(data));
            // Bit 0x1 makes the list react to the refresh flag preference and bit 0x2 to the
            // rarity filter, as tested in SkListOnGameMsg.
            if (options != l->refreshOptions) {
                l->refreshOptions = options;
                SkListRefresh(l);
            }
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_PREF_TYPE: {
            SkListObj* l = GmCtlObjOf<SkListObj>(hdr);
            const auto type = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (type != l->prefType) {
                l->prefType = type;
                // Open states are kept separately for each kind of list, so the existing groups
                // take over those of the new kind.
                SkListReloadStates(l);
            }
            return 0;
        }
        case GM_CTL_SK_LIST_MSG_CAPTION:
            CtlTextSetCodedText(FrameGetChild(hdr.frameId, GM_CTL_SK_LIST_CHILD_CAPTION),
                                static_cast<const char16_t*>(data));
            return 0;
        default:
            if (hdr.msgId >= UI_MSG_FIRST && SkListOnGameMsg(GmCtlObjOf<SkListObj>(hdr), hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}
