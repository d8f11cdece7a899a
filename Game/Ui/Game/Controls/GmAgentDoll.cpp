/*
 * Runs a frame whose doll child draws an agent, and turns game state into messages for that child.
 * Proc receives every message; Create allocates a GmAgentDollObj into the frame's param slot, and
 * the helpers read the agent and cape from it. SetAgent stores the new agent first and then pushes
 * look, cape, display flags and equipment through DollSend. After that, the UI messages registered
 * in Create repeat only the push that their change affects. A second procedure draws the highlight
 * and selection art in an overlay child, which is made the first time either is asked for.
 */
#include "Game/Ui/Game/Controls/GmAgentDoll.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <cstring>

// A low bit of the result is set when the matching character bit is clear. With the first row of
// the table and charFlags 0x0A, bits 0x02 and 0x08 are found, so result bits 0 and 1 stay clear
// and the loop yields 0xC. A map kind other than the two tested starts from 0, and only a custom
// cape can then add bits.
uint32_t GmAgentDollDisplayFlags(uint32_t mapKind, uint32_t mapFlags, uint32_t charFlags, bool customCape) {
    // The character's flags say what it hides, separately in outposts and in explorable maps.
    static const uint32_t s_hideBits[2][4] = {{0x02, 0x08, 0x20, 0x80}, {0x01, 0x04, 0x10, 0x40}};
    uint32_t flags = 0;
    if (mapKind == MISSION_MAP_OUTPOST || mapKind == MISSION_MAP_GAME) {
        // mapKind doubles as the row index, so both kinds admitted by the test above must stay
        // below 2.
        for (uint32_t bit = 0; bit < 4; ++bit)
            if (!(charFlags & s_hideBits[mapKind][bit]))
                flags |= 1u << bit;
        if (mapKind == MISSION_MAP_GAME && (mapFlags & 0x40000) && !(mapFlags & 0x40000000))
            flags |= DOLL_DISPLAY_HIDE_SLOT_7 | DOLL_DISPLAY_HIDE_SLOT_8;
    }
    // This comes last so that a custom cape overrides whatever the map and the character's flags
    // chose, on any map kind.
    if (customCape) {
        flags &= ~DOLL_DISPLAY_NO_TEAM_COLORS;
        flags |= DOLL_DISPLAY_HIDE_SLOT_7 | DOLL_DISPLAY_HIDE_SLOT_8;
    }
    return flags;
}

// A named namespace keeps these functions apart from the other controls' when the library is
// compiled as one unit.
namespace gmagentdoll {

constexpr uint32_t OVERLAY_HIGHLIGHT = 0x1;
constexpr uint32_t OVERLAY_SELECTED = 0x2;
// Message ids from FRAME_MSG_EX up to 99 belong to the doll child; Proc asserts if one is sent to
// the agent doll instead.
constexpr uint32_t DOLL_MSG_EX = 100;
constexpr uint32_t HERO_CLOSE_UP = 16;

FrameProc s_dollProc;

// Lives in the frame's param slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. An agent of 0 means
// an empty doll. customCape is an owned copy, null unless SetCape was given a cape, and its mere
// presence also changes the display flags.
struct GmAgentDollObj {
    HFrame frame;
    AgentId agent;
    CompositeTabard* customCape;
};

struct OverlayObj {
    HFrame frame;
    uint32_t flags;
};

// Callers use the result without testing it, so the messages that come through here must arrive
// between create and destroy.
GmAgentDollObj* Obj(const FrameMsgHdr& hdr) {
    auto* obj = hdr.param ? static_cast<GmAgentDollObj*>(*hdr.param) : nullptr;
    if (!obj)
        AssertFailed("ptr", __FILE__, __LINE__);
    return obj;
}

HFrame Doll(const GmAgentDollObj* obj) {
    return FrameGetChild(obj->frame, GM_AGENT_DOLL_CHILD_DOLL);
}

// Sends nothing if the doll child does not exist. Callers often pass the address of a local, so
// the data is only good for the duration of the call.
void DollSend(const GmAgentDollObj* obj, uint32_t msg, void* data) {
    if (const HFrame doll = Doll(obj))
        FrameSendMsg(doll, msg, data, nullptr);
}

// Sends the address of the handle, not the handle itself, so a null composite still arrives as a
// valid pointer to a null value.
void SendComposite(const GmAgentDollObj* obj, uint32_t msg, HComposite composite) {
    DollSend(obj, msg, &composite);
}

// Picks the first source that knows the agent: the controlled character, another player, a hero, a
// commander, then whatever the agent's view holds. The order matters because each branch returns,
// and a later, more general source would otherwise replace the specific one.
void Appearance(const GmAgentDollObj* obj) {
    const AgentId agent = obj->agent;
    if (!agent)
        return;
    if (agent == CharCliAgentGetControlled()) {
        // The null composite goes first, and the appearance word that follows describes the look
        // instead.
        SendComposite(obj, DOLL_MSG_SHOW_COMPOSITE, nullptr);
        CompositeSummary summary;
        CompositeGetSummary(nullptr, &summary);
        DollSend(obj, DOLL_MSG_APPEARANCE, &summary.appearance);
        return;
    }
    // Only a player's word is an appearance; another agent's (a colour and scale) is not.
    if (uint32_t word = CharCliAgentGetPlayerAppearance(agent)) {
        SendComposite(obj, DOLL_MSG_SHOW_COMPOSITE, nullptr);
        DollSend(obj, DOLL_MSG_APPEARANCE, &word);
        for (uint32_t index = 0; index < 5; ++index) {
            // One word packs two values: 0x00020123 gives 0x123 from the low half and 2 from the
            // high half. An entry whose low half is 0 is skipped, even if its high half is set.
            const uint32_t item = CharCliAgentGetLookItem(agent, index);
            if (!(item & 0xFFFF))
                continue;
            GmDollCompositeItem entry{item & 0xFFFF, item >> 16, CharCliAgentGetLookValue(agent, index)};
            DollSend(obj, DOLL_MSG_COMPOSITE_ITEM, &entry);
        }
        return;
    }
    HModel model = nullptr;
    if (const CharActiveHero* hero = CharCliHeroGet(agent)) {
        // The hero's look is its character view's: the hero records carry no model of their own.
        const HComposite composite = AvGetComposite(agent, &model);
        // Only the composite is wanted here, so the model handle that came with it is given back
        // at once.
        if (model)
            ModelClose(model);
        // A hero without a composite still sends a null one and returns, so the branches below are
        // not tried for heroes.
        SendComposite(obj, hero->hero == HERO_CLOSE_UP ? DOLL_MSG_SHOW_CLOSE_UP : DOLL_MSG_SHOW_COMPOSITE,
                      composite);
        if (composite)
            CompositeClose(composite);
        return;
    }
    CharPetInfo commander{};
    // A commander whose value1 is 0 has nothing to build from and falls through to the character
    // view.
    if (CharCliCommanderGet(agent, &commander) && commander.value1) {
        const HComposite composite = CompositeCreateMonsterFromFiles(commander.value1, commander.value2,
                                                                     Vec3{0, 0, 0}, nullptr, nullptr);
        SendComposite(obj, DOLL_MSG_SHOW_COMPOSITE, composite);
        if (composite)
            CompositeClose(composite);
        return;
    }
    // Unlike the hero and commander branches, this one sends nothing when there is no composite,
    // so the doll keeps what it had.
    if (const HComposite composite = AvGetComposite(agent, &model)) {
        if (model)
            ModelClose(model);
        SendComposite(obj, DOLL_MSG_SHOW_COMPOSITE, composite);
        CompositeClose(composite);
    }
}

// A custom cape wins for any agent, while the own guild's cape is given only to the controlled
// character. Null means no cape. The pointer is borrowed either way, and the cast relies on the
// guild's cape record having the layout of CompositeTabard.
const CompositeTabard* Cape(const GmAgentDollObj* obj) {
    if (obj->customCape)
        return obj->customCape;
    if (obj->agent && obj->agent == CharCliAgentGetControlled())
        if (const uint32_t guild = GuildCliGetOwnGuildId())
            return reinterpret_cast<const CompositeTabard*>(GuildCliGetGuildCape(guild));
    return nullptr;
}

// The cast drops const only because DollSend takes a plain void pointer. A null cape is sent too,
// which is how the doll learns that a cape has gone.
void CapeRefresh(const GmAgentDollObj* obj) {
    DollSend(obj, DOLL_MSG_TEAM_COLORS, const_cast<CompositeTabard*>(Cape(obj)));
}

void DisplayFlags(const GmAgentDollObj* obj) {
    const bool controlled = obj->agent && obj->agent == CharCliAgentGetControlled();
    // CharCliGetCharFlags takes no agent and so cannot describe anyone else. Other agents
    // therefore pass MISSION_MAPS as their kind, which keeps those flags from being applied to
    // them.
    const uint32_t kind = controlled ? MissionCliGetMap() : MISSION_MAPS;
    GmDollDisplayFlags flags{0xFFFFFFFF,
                             GmAgentDollDisplayFlags(kind, controlled ? MissionCliGetMapFlags() : 0,
                                                     CharCliGetCharFlags(), obj->customCape != nullptr)};
    DollSend(obj, DOLL_MSG_DISPLAY_FLAGS, &flags);
}

// Sends one message per slot, with item 0 where nothing is worn or the inventory is unknown, so
// old items are cleared as well. The value from GmItemGetAgentGold serves as an inventory id here,
// despite its name.
void Equipment(const GmAgentDollObj* obj) {
    const uint32_t inventory = GmItemGetAgentGold(obj->agent);
    // For an agent with a player appearance word only slots 0 and 1 are sent; other agents get all
    // DOLL_SLOTS.
    const uint32_t slots = CharCliAgentGetPlayerAppearance(obj->agent) ? 2 : DOLL_SLOTS;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        bool active = false;
        const uint32_t item = inventory && ItemCliHasInventoryId(inventory)
                                  ? ItemCliGetEquippedItem(inventory, slot, &active)
                                  : 0;
        GmDollEquip equip{item, slot, 0};
        DollSend(obj, DOLL_MSG_EQUIP, &equip);
    }
}

// Setting the same agent again does nothing, so it cannot be used to force a refresh. The new id
// is stored before the pushes below because each of them reads obj->agent.
void SetAgent(GmAgentDollObj* obj, AgentId agent) {
    if (agent == obj->agent)
        return;
    obj->agent = agent;
    const HFrame doll = Doll(obj);
    FrameShow(doll, agent != 0);
    if (!agent) {
        FrameClearTooltip(doll);
        return;
    }
    // Equipment may cover only two slots, so every slot is emptied first; otherwise the remaining
    // slots would keep the previous agent's items.
    for (uint32_t slot = 0; slot < DOLL_SLOTS; ++slot) {
        GmDollEquip empty{0, slot, 0};
        DollSend(obj, DOLL_MSG_EQUIP, &empty);
    }
    Appearance(obj);
    CapeRefresh(obj);
    DisplayFlags(obj);
    Equipment(obj);
    if (FrameTestStyles(obj->frame, GM_AGENT_DOLL_STYLE_NAME_TIP)) {
        if (const CodedString name = CharCliAgentGetName(agent); name && *name) {
            TArray<char16_t> coded;
            TextAppendCodedToBuffer(&coded, name);
            // The tooltip gets a size in bytes and the text must end in a zero, which is added
            // only if the coded name did not bring one. Five units and a terminator make 6
            // entries, or 12 bytes.
            if (!coded.Count() || coded[coded.Count() - 1] != 0)
                coded.Add(0);
            FrameSetTooltip(doll, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
            FrameSetTooltipPlacement(doll, 4, 2, Vec2{0, 0});
        }
    }
}

// Copies the cape, so the caller keeps its own and may release it. A second cape reuses the same
// block, and null frees it and falls back to the guild's cape where Cape allows one.
void SetCape(GmAgentDollObj* obj, const CompositeTabard* cape) {
    if (cape) {
        if (!obj->customCape)
            obj->customCape =
                static_cast<CompositeTabard*>(MemAlloc(sizeof(CompositeTabard), 0, __FILE__, __LINE__));
        std::memcpy(obj->customCape, cape, sizeof(CompositeTabard));
    } else if (obj->customCape) {
        MemFree(obj->customCape);
        obj->customCape = nullptr;
    }
    // Both calls read customCape, so they must follow the change: the first sends the cape, the
    // second the flags that depend on whether there is a custom one.
    CapeRefresh(obj);
    DisplayFlags(obj);
}

// The children cover the whole doll.
void FillChildren(HFrame frame) {
    Vec2 size{0, 0};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    // The framed panel exists only with its style and the overlay only once used, so missing
    // children are skipped.
    for (uint32_t code : {GM_AGENT_DOLL_CHILD_FRAME, GM_AGENT_DOLL_CHILD_DOLL, GM_AGENT_DOLL_CHILD_OVERLAY})
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, {0, 0}, size);
}

// Creates the overlay on first use, even when the request is to switch a flag off, so callers need
// no test for it.
HFrame Overlay(const GmAgentDollObj* obj) {
    if (const HFrame overlay = FrameGetChild(obj->frame, GM_AGENT_DOLL_CHILD_OVERLAY))
        return overlay;
    const HFrame overlay =
        FrameCreate(obj->frame, 0, GM_AGENT_DOLL_CHILD_OVERLAY, GmAgentDollOverlayProc, nullptr, nullptr);
    // The frame may have had its size message long before this child was made, so the overlay is
    // given its size now rather than at the next resize.
    FillChildren(obj->frame);
    return overlay;
}

// Whether an item may be dropped on the agent: usable, and no armour on a hero (heroes are
// dressed from their own windows).
bool AcceptsItem(const GmAgentDollObj* obj, uint32_t itemId) {
    // A drag may outlive its item: one the client no longer knows (or knows only by name) is refused.
    if (!obj->agent || !GmItemGetAgentGold(obj->agent) || !itemId || !ItemCliValidate(itemId) ||
        !ItemCliIsDetailLoaded(itemId) || !ItemCliIsUsable(itemId))
        return false;
    // Armour is refused only for heroes; any other agent that passed the tests above accepts it.
    const bool armour = GmItemEquipMaskTest(ItemCliGetTypeClass(itemId) & EQUIP_MASK_ALL);
    return !(armour && CharCliHeroGet(obj->agent));
}

// Missing data reads as item 0, which AcceptsItem refuses.
uint32_t DragItem(const FrameDragTargetMsg* drag) {
    return drag && drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
}

// Writes an accept code only when the doll takes the drag; otherwise the sender's value is left as
// it was. Storage gold is taken only by the controlled character, and only while some can be
// withdrawn.
void DragOver(const GmAgentDollObj* obj, const FrameDragTargetMsg* drag) {
    if (!drag || !drag->accept)
        return;
    if (drag->type == GM_GOLD_DRAG_STORAGE) {
        if (obj->agent && obj->agent == CharCliAgentGetControlled() && GmGoldGetWithdrawable() > 0)
            *drag->accept = GM_AGENT_DOLL_ACCEPT_GOLD;
    } else if (drag->type == GM_AGENT_DOLL_DRAG_ITEM) {
        if (AcceptsItem(obj, DragItem(drag)))
            *drag->accept = GM_AGENT_DOLL_ACCEPT_ITEM;
    }
}

// Relies on the accept code that DragOver wrote and does not test the item again. The doll does
// not use the item itself: it broadcasts the item id and the agent id, in that order.
void Drop(const GmAgentDollObj* obj, const FrameDragTargetMsg* drag) {
    if (!drag || !drag->accept || drag->type != GM_AGENT_DOLL_DRAG_ITEM ||
        *drag->accept != int32_t(GM_AGENT_DOLL_ACCEPT_ITEM))
        return;
    const uint32_t words[2] = {DragItem(drag), obj->agent};
    FrameBroadcastMsg(UI_MSG_ITEM_USE_ON_AGENT, words, nullptr);
}

void Create(const FrameMsgHdr& hdr) {
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    auto* obj = static_cast<GmAgentDollObj*>(MemAlloc(sizeof(GmAgentDollObj), 0, __FILE__, __LINE__));
    *obj = {hdr.frameId, 0, nullptr};
    *hdr.param = obj;
    if (FrameTestStyles(hdr.frameId, GM_AGENT_DOLL_STYLE_FRAME)) {
        const HFrame frame =
            FrameCreate(hdr.frameId, 0x80, GM_AGENT_DOLL_CHILD_FRAME, UiCtlFrameProc, nullptr, nullptr);
        FrameSetClassFlags(frame, UiCtlFrameProc, 1, 0);
        FrameSetSiblingLayer(frame, 1);
        FrameSetMouseFlags(frame, 0, ~0u);
    }
    // The background style is handed on to the doll child at creation.
    // GM_AGENT_DOLL_MSG_BACKGROUND asserts that the frame has it.
    const uint32_t dollStyle =
        0x4080 | (FrameTestStyles(hdr.frameId, GM_AGENT_DOLL_STYLE_BACKGROUND) ? DOLL_STYLE_BACKGROUND : 0);
    const HFrame doll = FrameCreate(hdr.frameId, dollStyle, GM_AGENT_DOLL_CHILD_DOLL,
                                    s_dollProc ? s_dollProc : GmDollProc, nullptr, nullptr);
    FrameSetSiblingLayer(doll, 0);
    // The doll starts hidden because there is no agent yet; SetAgent shows it.
    FrameShow(doll, false);
    FrameSetMouseFlags(hdr.frameId, 0x8, 0);
    // Each message listed here has a case in Proc. A new case for a game message needs an entry
    // here as well.
    for (uint32_t msg :
         {UI_MSG_AGENT_LOOK_REFRESHED, UI_MSG_HERO_VALUE, UI_MSG_STAT_VIS_FLAGS, UI_MSG_GUILD_JOINED,
          UI_MSG_GUILD_LEFT, UI_MSG_GUILD_CAPE_CHANGED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Null data reads as 0. The index is not checked, so it must lie within the payload of the message
// at hand.
uint32_t Word(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

// Cases that return 0 end the message here, while those that break also pass it to FrameDefProc,
// as create, destroy, size and child notifications do.
uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < DOLL_MSG_EX)
        AssertFailed("!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))", __FILE__, __LINE__);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(hdr);
            break;
        case FRAME_MSG_DESTROY:
            if (auto* obj = static_cast<GmAgentDollObj*>(*hdr.param)) {
                // The cape copy is reachable only through the object, so it has to be freed first.
                if (obj->customCape)
                    MemFree(obj->customCape);
                MemFree(obj);
                *hdr.param = nullptr;
            }
            break;
        case FRAME_MSG_SIZE:
            FillChildren(hdr.frameId);
            break;
        case GM_AGENT_DOLL_MSG_SET_AGENT:
            SetAgent(Obj(hdr), AgentId(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case GM_AGENT_DOLL_MSG_BACKGROUND: {
            GmAgentDollObj* obj = Obj(hdr);
            if (!FrameTestStyles(hdr.frameId, GM_AGENT_DOLL_STYLE_BACKGROUND))
                AssertFailed("FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)", __FILE__,
                             __LINE__);
            DollSend(obj, DOLL_MSG_BACKGROUND, data);
            // Without an agent there is no look to send, so a fixed appearance goes out, followed
            // by a part mask with all 32 bits set.
            if (!obj->agent) {
                uint32_t appearance = CharCliAppearanceSet(3, 1);
                DollSend(obj, DOLL_MSG_APPEARANCE, &appearance);
                uint32_t all = 0xFFFFFFFF;
                DollSend(obj, DOLL_MSG_HIDE_PARTS, &all);
            }
            return 0;
        }
        case GM_AGENT_DOLL_MSG_HIGHLIGHT:
            // 86 and 87 are the overlay's own message numbers and must match the cases in
            // OverlayProc. The data pointer itself is the flag: null clears, anything else sets.
            FrameSendMsg(Overlay(Obj(hdr)), 86, data, nullptr);
            return 0;
        case GM_AGENT_DOLL_MSG_SELECTED:
            FrameSendMsg(Overlay(Obj(hdr)), 87, data, nullptr);
            return 0;
        case GM_AGENT_DOLL_MSG_VIEW:
            DollSend(Obj(hdr), DOLL_MSG_VIEW, data);
            return 0;
        case GM_AGENT_DOLL_MSG_CAPE:
            SetCape(Obj(hdr), static_cast<const CompositeTabard*>(data));
            return 0;
        case GM_AGENT_DOLL_MSG_PRESET: {
            GmAgentDollObj* obj = Obj(hdr);
            DollSend(obj, DOLL_MSG_PRESET, data);
            const auto* preset = static_cast<const GmDollPreset*>(data);
            // Only preset 3 with snap set hides parts: 0xFFFFFF70 has every bit set except 0 to 3
            // and 7. Any other preset, or null data, sends 0, which lifts an earlier mask.
            uint32_t parts = preset && preset->snap && preset->preset == 3 ? 0xFFFFFF70 : 0;
            DollSend(obj, DOLL_MSG_HIDE_PARTS, &parts);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER:
            DragOver(Obj(hdr), static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_DROP:
            Drop(Obj(hdr), static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The doll's mouse notifications are sent on under this control's own ids, so a parent
            // need not know about the inner doll.
            if (notify && notify->childCode == GM_AGENT_DOLL_CHILD_DOLL) {
                if (notify->notifyId == DOLL_NOTIFY_MOUSE_DOWN)
                    FrameNotify(hdr.frameId, GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN, notify->data, nullptr);
                else if (notify->notifyId == DOLL_NOTIFY_MOUSE_OVER)
                    FrameNotify(hdr.frameId, GM_AGENT_DOLL_NOTIFY_MOUSE_OVER, notify->data, nullptr);
            }
            break;
        }
        case UI_MSG_AGENT_LOOK_REFRESHED: {
            GmAgentDollObj* obj = Obj(hdr);
            // Testing the agent first keeps an empty doll from matching a message whose word is 0
            // or missing.
            if (obj->agent && Word(data, 0) == obj->agent)
                Appearance(obj);
            return 0;
        }
        case UI_MSG_HERO_VALUE: {
            GmAgentDollObj* obj = Obj(hdr);
            // This message carries the agent in its second word, unlike the look message above.
            if (obj->agent && Word(data, 1) == obj->agent)
                Appearance(obj);
            return 0;
        }
        case UI_MSG_STAT_VIS_FLAGS: {
            GmAgentDollObj* obj = Obj(hdr);
            if (obj->agent && obj->agent == CharCliAgentGetControlled())
                DisplayFlags(obj);
            return 0;
        }
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_CAPE_CHANGED:
            // No agent test is needed, since Cape decides whether the guild's cape applies to this
            // doll.
            CapeRefresh(Obj(hdr));
            return 0;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED: {
            GmAgentDollObj* obj = Obj(hdr);
            const uint32_t inventory = obj->agent ? GmItemGetAgentGold(obj->agent) : 0;
            // Equipment messages name an inventory rather than an agent, so the agent's inventory
            // id is looked up and compared.
            if (!inventory || Word(data, 0) != inventory)
                return 0;
            GmDollEquip equip{0, 0, 0};
            if (hdr.msgId == UI_MSG_ITEM_EQUIPPED) {
                // The words are inventory, item, slot and a flag. An equip message whose flag is 0
                // sends item 0, which empties the slot just as an unequip does.
                equip.itemId = Word(data, 3) ? Word(data, 1) : 0;
                equip.slot = Word(data, 2);
            } else {
                equip.slot = Word(data, 2);
            }
            // The slot comes from the message, so one beyond the doll's range is dropped.
            if (equip.slot < DOLL_SLOTS)
                DollSend(obj, DOLL_MSG_EQUIP, &equip);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t OverlayProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            auto* obj = static_cast<OverlayObj*>(MemAlloc(sizeof(OverlayObj), 0, __FILE__, __LINE__));
            *obj = {hdr.frameId, 0};
            *hdr.param = obj;
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        }
        case FRAME_MSG_DESTROY:
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        case 86:
        case 87: {
            auto* obj = static_cast<OverlayObj*>(*hdr.param);
            if (!obj)
                AssertFailed("ptr", __FILE__, __LINE__);
            const uint32_t bit = hdr.msgId == 86 ? OVERLAY_HIGHLIGHT : OVERLAY_SELECTED;
            // Each message touches only its own bit: from 0x1, message 87 with data gives 0x3, and
            // message 86 with null then gives 0x2. Content is rebuilt only if the value changed.
            const uint32_t flags = data ? obj->flags | bit : obj->flags & ~bit;
            if (flags != obj->flags) {
                obj->flags = flags;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* obj = static_cast<const OverlayObj*>(*hdr.param);
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (!obj || !params)
                break;
            // The art reaches 4 units past each edge, so a 100 by 120 overlay draws from -4, -4 to
            // 104, 124.
            const GrRect grown{-4.0f, -4.0f, params->width + 4.0f, params->height + 4.0f};
            const float dims[2] = {32.0f, 32.0f};
            // Art is set only for the layers being rebuilt. Selection uses mask 0x1 with layer 0
            // and highlight uses 0x20 with layer 5, so the two can show together; each mask must
            // stay 1 shifted by its layer number.
            if ((params->layers & 0x1) && (obj->flags & OVERLAY_SELECTED))
                FrameSetLayerArtGrid(hdr.frameId, grown, UiCtlArt::CPath(257163), dims, 7, 26, 0, nullptr);
            if ((params->layers & 0x20) && (obj->flags & OVERLAY_HIGHLIGHT))
                FrameSetLayerArtGrid(hdr.frameId, grown, UiCtlArt::CPath(265544), dims, 14, 26, 5, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace gmagentdoll

uint32_t GmAgentDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return gmagentdoll::Proc(hdr, data, out);
}

void GmAgentDollSetDollProc(FrameProc proc) {
    // Only Create reads this, so dolls that already exist keep their procedure.
    gmagentdoll::s_dollProc = proc;
}

uint32_t GmAgentDollOverlayProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return gmagentdoll::OverlayProc(hdr, data, out);
}
