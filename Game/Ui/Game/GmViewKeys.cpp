// The game view's key commands: which key actions it registers, the gates a press passes, what each
// key action does, the keys that act only while held, and the game-master debug keys.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>

namespace GmViewDetail {
namespace {

// Ordinary keys are registered for any modifiers so that a press with shift or MOD_2 held still
// arrives; SelectWith and keys 134, 136, 202 and 203 read the modifiers to choose between two
// meanings.
constexpr uint32_t KEY_FLAGS = FRAME_KEY_ANY_MODIFIERS;  // 4
constexpr uint32_t GM_KEY_FLAGS = 41;
// The value 5 contains the any-modifiers bit 4, which 41 lacks. ToggleConcise moves key 68 to this
// set while its toggle is engaged.
constexpr uint32_t GM_KEY_FLAGS_HELD = 5;
// Equals MOD_SHIFT | MOD_2 (4 + 2). GmViewGmKeyDown compares for equality, so both must be down
// and no other modifier with them.
constexpr uint32_t GM_MODIFIERS = 6;
constexpr uint32_t MOD_SHIFT = 0x4;
constexpr uint32_t MOD_2 = 0x2;
// The value GmStartMenuFindItemByKey returns when it has no further item for a key; it ends the
// loop in StartMenuGatePasses.
constexpr uint32_t NO_START_MENU_ITEM = 17;
constexpr uint32_t CHILD_MOBILE_MENU = 92;
constexpr uint32_t CHILD_MOBILE_START_BAR = 95;
constexpr uint32_t CHILD_START_MENU_BAR = 122;
constexpr uint32_t CHILD_WEAPON_BAR = 126;
constexpr uint32_t CHILD_COMPASS = 14;
constexpr uint32_t FLAG_PREF_CONCISE = 50;
// Both ends are inclusive: 0x10000023 to 0x10000027 are five message ids, registered and
// unregistered as one group by ToggleSkillLog.
constexpr uint32_t SKILL_LOG_FIRST = 0x10000023;
constexpr uint32_t SKILL_LOG_LAST = 0x10000027;
constexpr uint32_t MAP_ID_NONE_PREF = 0;
constexpr uint32_t GM_PATH_DISPLAY_COLOR = 0x60FF0000;  // translucent red

// The key action that runs each start-menu item.

// Registered only while playing, then the walking keys.
constexpr uint32_t PLAYING_KEYS[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134,
                                     316, 315, 143, 138, 139, 194, 253, 142, 202, 203, 184, 301};
// Registered always, in this order (189 twice, as the table has it).
constexpr uint32_t ALWAYS_KEYS[] = {
    128, 302, 176, 206, 207, 133, 317, 310, 140, 185, 186, 228, 194, 191, 189, 182, 189, 309, 303, 209, 210,
    211, 212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151, 152, 153, 154, 155, 156, 157, 198,
    199, 200, 201, 147, 188, 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258,
    259, 260, 261, 219, 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257};
// Each code here has a case in GmViewGmKeyDown. A code added to one place needs the other: without
// a case the key is registered but answered false, and without an entry here it is not registered
// by this table.
constexpr uint32_t GM_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};

// The game-master keys' own state lives as long as the program.
struct GmKeyState {
    // The mission start last visited, kept across maps. A map with fewer starts can therefore find
    // it out of range, which the wrap in GmViewGmKeyDown corrects after stepping.
    int32_t missionStart = 0;
    bool fullDetail = false;
    bool debugValue = false;
    // Index into POST_PROC_LOOK, or -1 while no preset is applied. Signed because -1 is a real
    // state of the cycle.
    int32_t preset = -1;
};
GmKeyState s_gmViewKeys;

// Chooses the agent filter of the general target keys by the kind of map, asked at each key press.
// GmViewHighlightRefresh uses the same two values for its PREF90 part, so a change here belongs
// there too.
uint32_t TargetFilter() {
    return MissionCliGetMap() == MISSION_MAP_GAME ? 0x2008u : 0x2000001u;
}

// The word travels in the data pointer itself, so the receiver must cast the pointer back and not
// dereference it. A null frame is skipped, which lets callers pass the result of FrameGetChild
// directly.
void SendWordTo(HFrame frame, uint32_t msg, uint32_t word) {
    if (frame)
        FrameSendMsg(frame, msg, reinterpret_cast<void*>(uintptr_t(word)), nullptr);
}

// One key serves two layouts: with the feature flag set it opens the mobile menu at the page,
// otherwise it shows or hides the dialog. An open mobile menu closes whichever page it is on. Key
// 185, for example, means page 1 there and dialog 13 here.
void Toggle(HFrame view, uint32_t dialog, uint32_t page) {
    if (GmViewGetFeatureFlag())
        GmViewShowMobileMenu(view, !FrameGetChild(view, CHILD_MOBILE_MENU), page);
    else
        GmViewOpenDialog(view, dialog, !DialogGetFrame(view, dialog), 0);
}

void SendCommand(const char16_t* text) {
    CommCliSendCommand(text, 0);
}

// The flag and the message registrations change together. Setting the flag elsewhere without
// registering would make the next press unregister messages that were not registered.
void ToggleSkillLog(HFrame view) {
    State& s = View();
    const bool on = !(s.flags & GM_VIEW_FLAG_SKILL_LOG);
    for (uint32_t id = SKILL_LOG_FIRST; id <= SKILL_LOG_LAST; ++id) {
        if (on)
            FrameRegisterMsg(view, id);
        else
            FrameUnregisterMsg(view, id);
    }
    s.flags = on ? s.flags | GM_VIEW_FLAG_SKILL_LOG : s.flags & ~GM_VIEW_FLAG_SKILL_LOG;
}

// Runs as a pair: the press inverts the preference and the release inverts it again, which
// restores the earlier value. Both calls must happen once each, so the press is guarded by
// GM_VIEW_FLAG_CONCISE_TOGGLE and the release requires it.
void ToggleConcise(HFrame view, bool engage) {
    State& s = View();
    LogMsg(LOG_DEBUG, engage ? "Engaging quick-toggle of concise skill descriptions."
                             : "Disengaging quick-toggle of concise skill descriptions.");
    PrefSetFlag(FLAG_PREF_CONCISE, !PrefGetFlag(FLAG_PREF_CONCISE));
    // The key is unregistered with the flags it currently has and registered again with the other
    // set: 41 to 5 when engaging, 5 to 41 when disengaging. The any-modifiers bit in 5 lets the
    // release count even if shift or MOD_2 was let go first.
    FrameUnregisterKey(view, 68, engage ? GM_KEY_FLAGS : GM_KEY_FLAGS_HELD);
    FrameRegisterKey(view, 68, engage ? GM_KEY_FLAGS_HELD : GM_KEY_FLAGS);
    s.flags = engage ? s.flags | GM_VIEW_FLAG_CONCISE_TOGGLE : s.flags & ~GM_VIEW_FLAG_CONCISE_TOGGLE;
}

// Casts a ray from the last pointer position into the world by converting the same screen point at
// the near and far depth, then logs the prop file it meets.
void ProbeProps() {
    const Vec2 point = View().lastPointer;
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, point.x, point.y, false);
    GrTransformScreenToWorld(&farPoint, point.x, point.y, true);
    Vec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A unit direction makes the hit distance a length in world units, comparable with the limit
    // below. A zero length is left undivided.
    if (length > 0.0f)
        dir = {dir.x / length, dir.y / length, dir.z / length};
    // The terrain shortens the reach before props are tested, so that a prop behind a hill is not
    // the one reported. A terrain hit at 8000 lowers the limit to 8000; a hit at 30000 leaves it
    // at 25000.
    float limit = 25000.0f;
    float t;
    if (MapIntersectTerrain(nearPoint, dir, &t) && t < limit)
        limit = t;
    uint32_t prop = 0;
    if (!MapIntersectProps(nearPoint, dir, &limit, &prop)) {
        LogMsg(LOG_DEBUG, "No prop intersection found");
        return;
    }
    LogMsg(LOG_DEBUG, "Intersection with prop file 0x%x found", prop);
}

// One start-menu item bound to the key is available, or the key runs none.
bool StartMenuGatePasses(uint32_t key) {
    // The search position, handed back to GmStartMenuFindItemByKey on each turn so that it
    // continues after the last item found.
    uint32_t counter = 0;
    bool any = false;
    for (uint32_t item; (item = GmStartMenuFindItemByKey(key, &counter)) != NO_START_MENU_ITEM;) {
        any = true;
        if (GmStartMenuIsItemAvailable(item))
            return true;
    }
    // Reached with any true only when the key has items and none of them is available; the press
    // is then refused. A key bound to no item passes.
    return !any;
}

// Sets or clears flag bits in the view state and leaves the others alone. It does not refresh the
// highlights, so callers changing PREF89 or PREF90 follow it with GmViewHighlightRefresh.
void SetHeld(uint32_t flag, bool on) {
    State& s = View();
    s.flags = on ? s.flags | flag : s.flags & ~flag;
}

// Shift swaps the two selectors. Keys 149 and 158 pass the same pair in opposite order, so shift
// reverses the direction of either one.
void SelectWith(AgentId (*select)(uint32_t), AgentId (*shifted)(uint32_t), uint32_t modifiers,
                uint32_t mask) {
    (modifiers & MOD_SHIFT ? shifted : select)(mask);
}

// Works as a toggle: it asks by broadcast whether the key's window is showing, closes it if so,
// and otherwise opens it with a record describing what to load, manage or save.
void Templates(uint32_t key) {
    // Keys 209 and 212 are windows 2 and 5, the two that use record type 1; they need the
    // controlled character's summary bit.
    if ((key == 209 || key == 212) && !CharCliControlledSummaryBit())
        return;
    // Keys 209 to 213 become windows 2 to 6; key 211, for example, gives 211 - 209 + 2 = 4, the
    // manage window.
    const uint32_t window = key - 209 + 2;
    uint32_t shown = 0;
    // Listeners answer by writing through the pointer to shown, which is read right after the
    // broadcast. With no answer it stays 0 and the window counts as closed.
    GmTemplateQuery query{window, &shown};
    FrameBroadcastMsg(UI_MSG_TEMPLATE_DIALOG_QUERY, &query, nullptr);
    if (shown) {
        FrameBroadcastMsg(UI_MSG_TEMPLATE_DIALOG_CLOSE, reinterpret_cast<void*>(uintptr_t(window)), nullptr);
        return;
    }
    const uint32_t agent = CharCliAgentGetControlled();
    // The save record is whole: without an agent the dialog takes its data from it.
    TemplatesSaveOpen record = {};
    // May be 0 when nothing is controlled; the record is zeroed first, so its type and remaining
    // fields still hold defined values.
    record.agent = agent;
    switch (window) {
        case 2:
            record.type = 1;
            FrameBroadcastMsg(UI_MSG_TEMPLATE_LOAD, &record, nullptr);
            break;
        case 3:
            FrameBroadcastMsg(UI_MSG_TEMPLATE_LOAD, &record, nullptr);
            break;
        case 4:
            record.type = 2;
            FrameBroadcastMsg(UI_MSG_TEMPLATE_MANAGE, &record, nullptr);
            break;
        case 5:
            record.type = 1;
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, &record, nullptr);
            break;
        // Window 6, from key 213, since RunCommandKey passes only keys 209 to 213. The record
        // keeps type 0 here, as it does for window 3.
        default:
            FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, &record, nullptr);
            break;
    }
}

// Walks the commanded pets, with index as the position of the enumeration, and toggles the
// commander of the first one owned by the controlled agent. Without such a pet the key does
// nothing.
void PetCommanderKey(uint32_t) {
    const AgentId controlled = CharCliAgentGetControlled();
    uint32_t index = 0;
    CharPetInfo pet{};
    while (CharCliCommanderEnum(&index, &pet)) {
        if (pet.owner == controlled) {
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_TOGGLE, reinterpret_cast<void*>(uintptr_t(pet.agent)),
                              nullptr);
            return;
        }
    }
}

// The pet of the hero whose commander has the slot.
void HeroPetCommanderKey(uint32_t slot) {
    // Goes from pet to owner to hero to commander, because the pet record names only its owner's
    // agent while the key names a commander slot.
    const AgentId controlled = CharCliAgentGetControlled();
    uint32_t index = 0;
    CharPetInfo pet{};
    while (CharCliCommanderEnum(&index, &pet)) {
        // The controlled agent's own pet belongs to PetCommanderKey.
        if (pet.owner == controlled)
            continue;
        const CharActiveHero* hero = CharCliHeroGet(pet.owner);
        // Either lookup may come back null: the owner may be no known hero, or the hero may have
        // no commander. The walk then goes on to the next pet.
        const GmHeroCommander* commander = hero ? GmHeroCommanderGet(hero->hero) : nullptr;
        if (commander && commander->slotIndex == slot) {
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_TOGGLE, reinterpret_cast<void*>(uintptr_t(pet.agent)),
                              nullptr);
            return;
        }
    }
}

// Matches the stored slotIndex, not the position in the array, and broadcasts the hero's id.
// GmViewHeroSkillKey searches the same list by rosterIndex, a separate field; the two are not
// interchangeable.
void HeroCommanderKey(uint32_t slot) {
    const GmContext* context = GmContextGet();
    if (!context)
        return;
    for (const GmHeroCommander& c : context->heroCommanders) {
        if (c.slotIndex == slot) {
            FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_TOGGLE, reinterpret_cast<void*>(uintptr_t(c.heroId)),
                              nullptr);
            return;
        }
    }
}

// Undoes one thing per press, in a fixed order: world map, manual target, carried bundle, unpinned
// dialogs, and last the current action. Each step that finds something to undo returns, so that
// one press does not also cancel what comes later.
void Back(HFrame view) {
    if (const HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP)) {
        const uint32_t state = FrameGetUserData(map);
        // A map child in another state does not take the press; it falls through to the target and
        // the steps after it.
        if (state == 0 || state == 2) {
            GmViewShowWorldMap(view, false);
            return;
        }
    }
    // Only a manual target is cleared here. An automatic one must not take the press, or the later
    // steps would be out of reach while one exists.
    if (AvGetManualTarget()) {
        AvTargetClear();
        return;
    }
    if (CharCliControlledGetBundle()) {
        CharCliDropBundle();
        return;
    }
    if (GmViewCloseUnpinnedDialogs(view, true))
        return;
    GmViewCancelAction(view);
}

// Target keys: the selection, clicks on the target and the party's members.
bool RunTargetKey(uint32_t key, uint32_t modifiers) {
    State& s = View();
    const uint32_t F = TargetFilter();
    const bool shift = (modifiers & MOD_SHIFT) != 0;
    switch (key) {
        case 128:
            GmViewClickAgent(AvGetTarget(), 0, 0);
            return true;
        case 147:
            AvTargetNearest(F);
            return true;
        case 149:
            SelectWith(AvTargetNext, AvTargetPrevious, modifiers, F);
            return true;
        case 158:
            SelectWith(AvTargetPrevious, AvTargetNext, modifiers, F);
            return true;
        case 159: {
            // The target that a member of the own party called most recently.
            const PartyClient::Player* caller = PartyCliGetTargetingPlayer(0);
            // Selects through the same broadcast a click uses, with FLAG_NO_INTERACT in the
            // record, so listeners to agent clicks hear of it too.
            if (caller && caller->target) {
                UiMsgGameSelect select{FLAG_NO_INTERACT, caller->target};
                FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
            }
            return true;
        }
        case 160: {
            const AgentId controlled = CharCliAgentGetControlled();
            if (AvValidate(controlled))
                AvSetTarget(controlled);
            return true;
        }
        // Uses its own filters instead of TargetFilter. On a game map an observer's mask differs
        // from a player's only by the missing bit 0x2000000.
        case 188:
            if (MissionCliGetMap() == MISSION_MAP_GAME)
                AvTargetNearest(s.observing ? 0x8000093u : 0xA000093u);
            else
                AvTargetNearest(0xA0);
            return true;
        case 195:
            AvTargetNearest(0x1000600);
            return true;
        case 196:
            SelectWith(AvTargetNext, AvTargetPrevious, modifiers, 0x1000600);
            return true;
        case 197:
            SelectWith(AvTargetPrevious, AvTargetNext, modifiers, 0x1000600);
            return true;
        // Keys 202 and 203 are mirror images: 202 goes forward and 203 backward, and shift
        // reverses either.
        case 202:
            GmViewCyclePartySlot(!shift);
            return true;
        case 203:
            GmViewCyclePartySlot(shift);
            return true;
        case 204:
            GmViewClickAgent(AvGetTarget(), 1, 0);
            return true;
        case 227:
            AvSetTarget(0);
            return true;
        // Three cases in order: a manual target that fits the filter is stepped past, a fitting
        // automatic target is adopted, and otherwise the nearest is taken. A target of another
        // kind, such as one chosen with key 195, does not count as a starting point unless it
        // passes the filter.
        case 300: {
            const AgentId manual = AvGetManualTarget();
            const AgentId autoTarget = AvGetAutoTarget();
            if (manual && AvTestFlag(manual, F))
                AvTargetNext(F);
            else if (autoTarget && AvTestFlag(autoTarget, F))
                AvSetTarget(autoTarget);
            else
                AvTargetNearest(F);
            return true;
        }
        case 301: {
            AgentId target = AvGetManualTarget();
            // The assignment in the condition is intended: the automatic target is tried only
            // without a manual one, and is made the selection so that the camera and the selection
            // agree. With neither, the camera is given 0.
            if (!target && (target = AvGetAutoTarget()) != 0)
                AvSetTarget(target);
            GmCamSetTarget(target);
            return true;
        }
        case 305:
            AvTargetRight(F);
            return true;
        case 306:
            AvTargetLeft(F);
            return true;
        default:
            break;
    }
    // Party slots count from 0 over two separate key ranges: 150 to 157 are slots 0 to 7, and 198
    // to 201 are slots 8 to 11. Key 199 gives 199 - 198 + 8 = 9.
    if (key >= 150 && key <= 157) {
        GmViewSelectPartySlot(key - 150);
        return true;
    }
    if (key >= 198 && key <= 201) {
        GmViewSelectPartySlot(key - 198 + 8);
        return true;
    }
    return false;
}

// Window keys: dialogs, the chat, the world map and the start menu.
bool RunWindowKey(HFrame view, uint32_t key, uint32_t modifiers) {
    const State& s = View();
    switch (key) {
        case 133:
            GmViewCloseUnpinnedDialogs(view, false);
            return true;
        // Without MOD_2 the chat is opened first and then focused; with it the key starts a
        // whisper to the targeted player.
        case 136: {
            const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT);
            if (!(modifiers & MOD_2)) {
                if (chat) {
                    FrameSendMsg(chat, GMCHAT_MSG_OPEN_QUICK, nullptr, nullptr);
                    FrameSendMsg(chat, GMCHAT_MSG_FOCUS, nullptr, nullptr);
                }
                return true;
            }
            const AgentId target = AvGetTarget();
            if (AvGetType(target) == AV_VIEW_CHAR && AvValidate(target)) {
                // A character that is no player gives player id 0, and no whisper is started.
                if (const uint32_t player = AvCharGetPlayerId(target))
                    GmViewWhisperTo(view, CharCliPlayerGetCharName(player));
            }
            return true;
        }
        case 138:
            GmViewToggleDialog(view, 8, 0);
            return true;
        case 139:
        case 310:
            Toggle(view, 17, 5);
            return true;
        case 140:
            GmViewToggleWorldMap(view);
            return true;
        case 142:
            Toggle(view, 40, 13);
            return true;
        case 143:
            Toggle(view, 10, 15);
            return true;
        case 161: {
            const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT);
            if (!chat)
                return true;
            // The chat fills this in through the out pointer. It decides whether the next message
            // opens the chat or closes its input.
            uint32_t closed = 0;
            FrameSendMsg(chat, GMCHAT_MSG_IS_CLOSED, nullptr, &closed);
            FrameSendMsg(chat, closed ? GMCHAT_MSG_OPEN : GMCHAT_MSG_CLOSE_INPUT, nullptr, nullptr);
            return true;
        }
        case 178:
        case 179:
        case 180:
        case 181:
            // The four bag keys open the inventory and do not toggle it, then send the bag index 0
            // to 3. They stand back while dialog 17 is open and on maps of group 5.
            if (!DialogGetFrame(view, 17) && !MissionCliIsMapGroup5()) {
                const HFrame inventory = GmViewOpenDialog(view, GM_DLG_INVENTORY, true, 0);
                SendWordTo(inventory, FRAME_MSG_EX + 2, key - 178);
            }
            return true;
        case 182:
            Toggle(view, 23, 8);
            return true;
        case 184:
            // On a Steam Deck this key opens the same dialog 17 as keys 139 and 310. In the touch
            // layout both branches lead to page 5.
            if (GcPlatformIsSteamDeck())
                Toggle(view, 17, 5);
            else
                Toggle(view, 19, 5);
            return true;
        case 185:
            Toggle(view, 13, 1);
            return true;
        case 186:
            Toggle(view, 14, 2);
            return true;
        case 189:
            Toggle(view, 42, 14);
            return true;
        case 190:
            if (const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT)) {
                FrameSendMsg(chat, GMCHAT_MSG_OPEN_QUICK, nullptr, nullptr);
                // The cast only fits the name to the untyped message parameter.
                FrameSendMsg(chat, GMCHAT_MSG_WHISPER, const_cast<char16_t*>(ChatEditGetLastWhisperName()),
                             nullptr);
            }
            return true;
        case 191:
            if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
                Toggle(view, 30, 11);
            else
                GmViewTogglePartyWindow(view);
            return true;
        // This key is in both registration tables, as an observer needs it too: for an observer it
        // asks about returning to the own map instead of opening dialog 26.
        case 194:
            if (s.observing)
                GmViewAskReturnToOwnMap(view);
            else
                Toggle(view, 26, 9);
            return true;
        case 218:
            if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliControlledSummaryBit())
                Toggle(view, 39, 12);
            return true;
        case 228:
            Toggle(view, 16, 3);
            return true;
        // Opens its dialog directly, without the mobile menu page that Toggle would use. Dialog 29
        // is also the one that a closing by escape leaves open.
        case 253:
            GmViewOpenDialog(view, 29, !DialogGetFrame(view, 29), 0);
            return true;
        case 303:
            // The desktop bar and the mobile one expect different messages. The mobile bar is the
            // fallback, and SendWordTo drops the message if that is absent as well.
            if (const HFrame bar = FrameGetChild(view, CHILD_START_MENU_BAR))
                FrameSendMsg(bar, FRAME_MSG_EX + 11, nullptr, nullptr);
            else
                SendWordTo(FrameGetChild(view, CHILD_MOBILE_START_BAR), FRAME_MSG_EX, 0);
            return true;
        case 309:
            if (!GmViewGetShowMask(CHILD_PARTY))
                SendWordTo(FrameGetChild(view, CHILD_PARTY), FRAME_MSG_EX, 0);
            return true;
        default:
            return false;
    }
}

// The other keys: the camera, held keys, the weapon bar, skills, heroes and templates.
bool RunCommandKey(HFrame view, uint32_t key, uint32_t modifiers) {
    State& s = View();
    const bool shift = (modifiers & MOD_SHIFT) != 0;
    switch (key) {
        case 129:
        case 130:
        case 131:
        case 132:
            SendWordTo(FrameGetChild(view, CHILD_WEAPON_BAR), FRAME_MSG_EX, key - 129);
            return true;
        // Sends 1, or 0 with shift. Keys 315 and 316 send the same 1 and 0 whatever the modifiers.
        case 134:
            SendWordTo(FrameGetChild(view, CHILD_WEAPON_BAR), FRAME_MSG_EX + 1, shift ? 0 : 1);
            return true;
        // While held, shows the opposite of the preference: names normally on go off, and the
        // other way round. GmViewKeyUp returns the flag to the preference, which itself is not
        // changed. Key 148 does the same with preference 90.
        case 137:
            SetHeld(GM_VIEW_FLAG_PREF89, !PrefGetFlag(89));
            GmViewHighlightRefresh();
            return true;
        case 144:
            GmCamSetLookBehind(1);
            return true;
        case 148:
            SetHeld(GM_VIEW_FLAG_PREF90, !PrefGetFlag(90));
            GmViewHighlightRefresh();
            return true;
        case 175:
            GmViewCancelAction(view);
            return true;
        case 176:
            GmCamSetFreeLook(1);
            return true;
        case 205:
            CharCliDropBundle();
            return true;
        case 206:
            GmCamZoomSteps(1.0f);
            return true;
        case 207:
            GmCamZoomSteps(-1.0f);
            return true;
        // Held state that GmViewHeroSkillKey reads: while it is set, a hero skill key toggles the
        // slot instead of using the skill.
        case 208:
            SetHeld(GM_VIEW_FLAG_ACTIONS_SUPPRESSED, true);
            return true;
        // GmViewHeroFlagKey asserts on a code it does not know, so this list must stay within the
        // cases it handles.
        case 214:
        case 215:
        case 216:
        case 217:
        case 219:
        case 258:
        case 259:
        case 260:
        case 261:
            GmViewHeroFlagKey(view, key);
            return true;
        case 220:
        case 221:
        case 222:
            HeroCommanderKey(key - 220);
            return true;
        // Continues the slots of keys 220 to 222, which are 0 to 2: 294 to 297 are slots 3 to 6,
        // so key 295 gives 295 - 294 + 3 = 4.
        case 294:
        case 295:
        case 296:
        case 297:
            HeroCommanderKey(key - 294 + 3);
            return true;
        case 223:
            PetCommanderKey(key);
            return true;
        case 224:
        case 225:
        case 226:
            HeroPetCommanderKey(key - 224);
            return true;
        case 254:
        case 255:
        case 256:
        case 257:
            HeroPetCommanderKey(key - 254 + 3);
            return true;
        case CONST_KEY_BACK:
            Back(view);
            return true;
        // A toggle over both highlight flags. Turning it on forces both; turning it off clears
        // only those whose preference is off, so a highlight the player keeps on permanently
        // stays.
        case 304: {
            const bool on = !(s.flags & GM_VIEW_FLAG_HIGHLIGHTS);
            SetHeld(GM_VIEW_FLAG_HIGHLIGHTS, on);
            if (on) {
                s.flags |= GM_VIEW_FLAG_PREF89 | GM_VIEW_FLAG_PREF90;
            } else {
                if (!PrefGetFlag(89))
                    s.flags &= ~GM_VIEW_FLAG_PREF89;
                if (!PrefGetFlag(90))
                    s.flags &= ~GM_VIEW_FLAG_PREF90;
            }
            GmViewHighlightRefresh();
            return true;
        }
        case 315:
        case 316:
            SendWordTo(FrameGetChild(view, CHILD_WEAPON_BAR), FRAME_MSG_EX + 1, key == 315 ? 1 : 0);
            return true;
        case 317:
            FrameGamepadToggle();
            return true;
        default:
            break;
    }
    if (key >= 164 && key <= 171) {
        GmSkUseHotKey(CharCliAgentGetControlled(), key - 164);
        return true;
    }
    if (key >= 209 && key <= 213) {
        Templates(key);
        return true;
    }
    struct Block {
        uint32_t first;
        uint32_t roster;
    };
    // Seven heroes with eight skill keys each. The blocks are not contiguous, because 253 to 261
    // belong to other actions. Key 264 falls into the block from 262 and means roster index 3,
    // skill 2. The ranges registered in GmViewRegisterKeys cover exactly these blocks.
    static constexpr Block HERO_SKILL_BLOCKS[] = {{229, 0}, {237, 1}, {245, 2}, {262, 3},
                                                  {270, 4}, {278, 5}, {286, 6}};
    for (const Block& block : HERO_SKILL_BLOCKS) {
        if (key >= block.first && key < block.first + 8) {
            GmViewHeroSkillKey(block.roster, key - block.first);
            return true;
        }
    }
    return false;
}

// The key table; false for a key it does not list.
bool RunKey(HFrame view, uint32_t key, uint32_t modifiers) {
    // The tables are asked in this order and the first that lists the key ends the search, so a
    // code listed in two of them would run only in the earlier one.
    return RunTargetKey(key, modifiers) || RunWindowKey(view, key, modifiers) ||
           RunCommandKey(view, key, modifiers);
}

}  // namespace

uint32_t OnKeyDown(HFrame frame, const FrameKeyMsg& key) {
    return GmViewKeyDown(frame, key);
}

uint32_t OnKeyUp(HFrame frame, const FrameKeyMsg& key) {
    return GmViewKeyUp(frame, key);
}

}  // namespace GmViewDetail

using namespace GmViewDetail;

// The child merely existing is not enough; only state 2 counts. Back also closes a map in state 0.
bool GmViewIsWorldMapShown(HFrame view) {
    const HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    return map && FrameGetUserData(map) == 2;
}

// Passes a press through its gates in a fixed order and returns 1 once something takes it, 0
// otherwise. Game-master keys and the fly camera come before the cinematic gate, so they keep
// working during one; the walking keys and the key tables come after it.
uint32_t GmViewKeyDown(HFrame view, const FrameKeyMsg& key) {
    State& s = View();
    if (MissionCliIsGameMaster() && GmViewGmKeyDown(view, key.key, key.modifiers))
        return 1;
    const bool flying = GmCamModeRequested(2) != 0;
    if (flying) {
        uint32_t handled = 0;
        GmCamFlyKeyDown(key.key, &handled);
        if (handled)
            return 1;
    }
    if (CinematicCliIsPlaying())
        return 0;
    if (!StartMenuGatePasses(key.key))
        return 0;
    // Handled before the shown-map gate below, which lets through nothing but Back; otherwise the
    // key that opens the map could not close it.
    if (key.key == 140) {
        GmViewToggleWorldMap(view);
        return 1;
    }
    if (GmViewIsWorldMapShown(view)) {
        if (key.key != CONST_KEY_BACK)
            return 0;
        GmViewToggleWorldMap(view);
        return 1;
    }
    // Walking is for a player who is neither observing nor flying the camera. A press that walking
    // takes also closes the dialogs and does not reach the tables.
    if (!s.observing && !flying) {
        uint32_t handled = 0;
        GmWalkKeyDown(key.key, &handled);
        if (handled) {
            GmViewCloseDialogs(view);
            return 1;
        }
    }
    // Only codes inside the key action range go on to the tables.
    if (key.key < CONST_KEY_FIRST || key.key > CONST_KEY_LAST)
        return 0;
    return RunKey(view, key.key, key.modifiers) ? 1 : 0;
}

// Has none of the gates of the press: a key may be let go during a cinematic or with the map open,
// and the state it held must still end.
uint32_t GmViewKeyUp(HFrame view, const FrameKeyMsg& key) {
    State& s = View();
    // Asks for the flag and not for the modifiers, which may already have been released by now.
    if (MissionCliIsGameMaster() && key.key == 68 && (s.flags & GM_VIEW_FLAG_CONCISE_TOGGLE)) {
        ToggleConcise(view, false);
        return 1;
    }
    // These cases break instead of returning, so the fly camera hears of the release too, and so
    // does walking unless the view is observing.
    switch (key.key) {
        case 137:
            SetHeld(GM_VIEW_FLAG_PREF89, PrefGetFlag(89));
            GmViewHighlightRefresh();
            break;
        case 148:
            SetHeld(GM_VIEW_FLAG_PREF90, PrefGetFlag(90));
            GmViewHighlightRefresh();
            break;
        case 144:
            GmCamSetLookBehind(0);
            break;
        case 176:
            GmCamSetFreeLook(0);
            break;
        case 208:
            SetHeld(GM_VIEW_FLAG_ACTIONS_SUPPRESSED, false);
            break;
        default:
            break;
    }
    uint32_t handled = 0;
    // Called without asking whether the camera is flying, unlike on the press, so a fly key still
    // down when the mode ends gets its release.
    GmCamFlyKeyUp(key.key, &handled);
    if (!s.observing)
        GmWalkKeyUp(key.key, &handled);
    // Reports only what the fly camera and walking took; the release of a held key above is acted
    // on but does not by itself set the result.
    return handled;
}

// Builds the whole key set from the current state: observer or player, game master, fly mode. When
// one of these changes, the old keys have to be destroyed before calling it again, as key 70 in
// GmViewGmKeyDown does.
void GmViewRegisterKeys(HFrame view) {
    if (!View().observing) {
        for (uint32_t key : PLAYING_KEYS)
            FrameRegisterKey(view, key, KEY_FLAGS);
        for (uint32_t key = 164; key <= 171; ++key)
            FrameRegisterKey(view, key, KEY_FLAGS);
        // Three hero skill blocks of eight keys, 229 to 252; the loop after it registers the other
        // four, 262 to 293.
        for (uint32_t key = 229; key <= 252; ++key)
            FrameRegisterKey(view, key, KEY_FLAGS);
        for (uint32_t key = 262; key <= 293; ++key)
            FrameRegisterKey(view, key, KEY_FLAGS);
        GmWalkRegisterKeys(view);
    }
    for (uint32_t key : ALWAYS_KEYS)
        FrameRegisterKey(view, key, KEY_FLAGS);
    if (MissionCliIsGameMaster())
        GmViewRegisterGmKeys(view);
    if (GmCamModeRequested(2))
        GmCamRegisterFlyKeys(view);
}

void GmViewRegisterGmKeys(HFrame view) {
    if (!MissionCliIsGameMaster())
        AssertFailed("MissionCliIsGameMaster()", __FILE__, __LINE__);
    // ToggleConcise unregisters key 68 with these same flags, so the two places must agree.
    for (uint32_t key : GM_KEYS)
        FrameRegisterKey(view, key, GM_KEY_FLAGS);
}

// The map's debug displays; a key pressed between maps finds none to switch.
static void ToggleMapDebugView(uint32_t key) {
    if (!MapIsCreated())
        return;
    switch (key) {
        case 33:
            MapToggleVisDebug();
            break;
        case 75:
            MapToggleTerrainDebug();
            break;
        case 79:
            MapTogglePathOverlay();
            break;
        case 80:
            MapPathToggleDisplay(GM_PATH_DISPLAY_COLOR);
            break;
    }
}

// Runs a debug command and returns true when the key is one of its own; false sends the press on
// through the ordinary gates of GmViewKeyDown. The caller must have checked for a game master.
bool GmViewGmKeyDown(HFrame view, uint32_t key, uint32_t modifiers) {
    if (!MissionCliIsGameMaster())
        AssertFailed("MissionCliIsGameMaster()", __FILE__, __LINE__);
    if (modifiers != GM_MODIFIERS)
        return false;
    State& s = View();
    GmKeyState& g = s_gmViewKeys;
    switch (key) {
        case 26:
        case 27: {
            // Asked at each press, since the count belongs to the current map. It is made signed
            // so that the comparisons with a negative index below work.
            const int32_t n = int32_t(MapGetMissionStartCount(1));
            if (n > 0) {
                g.missionStart += key == 26 ? -1 : 1;
                // Wraps at both ends. With 4 starts, stepping on from 3 gives 4 and wraps to 0,
                // and stepping back from 0 gives -1 and wraps to 3. An index of 9 left from a
                // larger map lands on 0 either way.
                if (g.missionStart < 0)
                    g.missionStart = n - 1;
                else if (g.missionStart > n - 1)
                    g.missionStart = 0;
                GmWalkGotoMissionStart(uint32_t(g.missionStart));
            }
            return true;
        }
        case 34:
            // One switch drives both calls, so full detail and the suppression of impostors go on
            // and off together.
            g.fullDetail = !g.fullDetail;
            ModelForceFullDetail(g.fullDetail);
            ModelSuppressImpostors(g.fullDetail);
            return true;
        case 36:
            DlgDevSoundToggle(view);
            return true;
        case 37:
            // A second press destroys the dialog. The form is applied only after a successful
            // opening, when there is a child to place.
            if (const HFrame dialog = FrameGetChild(view, DLG_DEV_TEXT_CHILD)) {
                FrameDestroy(dialog);
            } else if (DlgDevTextOpen(view)) {
                FrameApplyForm(view, u"GmView-Dialog");
            }
            return true;
        case 38:
            // Cycles through the nine looks and then off: from -1 the presses give 0 to 8, and the
            // tenth reaches 9, resets to -1 and fades the effect out.
            if (++g.preset >= int32_t(POST_PROC_LOOKS)) {
                g.preset = -1;
                PostProcFadeOut(1.0f);
            } else {
                ApplyPostProcLook(POST_PROC_LOOK[g.preset], 1.0f);
            }
            return true;
        case 39:
            MapUpdatePropVisibility();
            return true;
        case 40:
            g.debugValue = !g.debugValue;
            GrSetDebugValue(g.debugValue ? 1 : 0);
            return true;
        case 41:
            SendCommand(u"/.write");
            return true;
        case 42:
            ProbeProps();
            return true;
        case 65:
            LogMsg(LOG_DEBUG, "AgentView log: AvError.log");
            AvLogSaved();
            return true;
        case 68:
            // A further press while the key is engaged must not run the toggle again, as that
            // would invert the preference a second time.
            if (!(s.flags & GM_VIEW_FLAG_CONCISE_TOGGLE))
                ToggleConcise(view, true);
            return true;
        case 70:
            GmCamSetModeRequest(2, !GmCamGetModeRequest(2));
            // The fly keys are registered only while the mode is requested, so the request changes
            // first, then all the view's keys are dropped and built anew.
            FrameDestroyKeys(view);
            GmViewRegisterKeys(view);
            return true;
        case 76:
            ToggleSkillLog(view);
            return true;
        case 84:
            GmWalkGotoCursor(s.lastPointer);
            return true;
        case 86:
            // Switches between 1 and 0; a value other than 1 becomes 1.
            MapSetPref(MAP_ID_NONE_PREF, MapGetPref(MAP_ID_NONE_PREF) == 1 ? 0 : 1);
            return true;
        case 90:
            SendCommand(u"/.hotkey 1 4");
            return true;
        case 33:
        case 75:
        case 79:
        case 80:
            ToggleMapDebugView(key);
            return true;
        case 83:
            // Every live agent back on the server's state: the way out when the shown world drifted.
            AgentResyncAll();
            return true;
        case 35:
            // The model module keeps no debug display of its own to switch.
        case 69:
        case 82:
            return true;
        default:
            return false;
    }
}

// Returns whether it asked an unpinned dialog to close, which Back uses to decide if the press is
// spent.
bool GmViewCloseUnpinnedDialogs(HFrame view, bool escape) {
    bool asked = false;
    for (uint32_t id = 0; id < GM_DIALOGS; ++id) {
        // Dialog 54 is left alone in either mode; dialog 29 is spared only for escape, so key 133
        // still closes it.
        if (id == 54 || (escape && id == 29))
            continue;
        const HFrame dialog = DialogGetFrame(view, id);
        if (!dialog)
            continue;
        // Stands before the pin test, so a pinned dialog stays open but is also deactivated for
        // the gamepad.
        if (escape)
            FrameGamepadDeactivate(dialog);
        if (!UiCtlDlgIsPinned(dialog)) {
            FrameClose(dialog);
            asked = true;
        }
    }
    // The chat input is closed in either case but does not count in the result, so Back still goes
    // on to cancel the action when only the chat was open.
    if (const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT))
        FrameSendMsg(chat, GMCHAT_MSG_CLOSE_INPUT, nullptr, nullptr);
    return asked;
}

void GmViewCancelAction(HFrame view) {
    CharCliSendCancelAction();
    CharCliSendCurrentPosition();
    GmWalkSuspend();
    // The same compass message that GmViewHeroFlagKey sends with an index of 0 to 7; the 8 lies
    // outside those.
    SendWordTo(FrameGetChild(view, CHILD_COMPASS), FRAME_MSG_EX + 4, 8);
}

// Turns the key into the index the compass expects: 0 for the henchmen, 1 to 7 for the heroes. The
// cancel keys send a different message and return early.
void GmViewHeroFlagKey(HFrame view, uint32_t key) {
    uint32_t index;
    switch (key) {
        case CONST_KEY_COMMAND_HENCHMEN:
            index = 0;
            break;
        case CONST_KEY_COMMAND_HERO1:
        case CONST_KEY_COMMAND_HERO2:
        case CONST_KEY_COMMAND_HERO3:
            // Heroes 1 to 3 and 4 to 7 have separate key ranges, hence two bases. The subtraction
            // relies on consecutive codes within each range: hero 5 gives 1 + 4 = 5.
            index = key - CONST_KEY_COMMAND_HERO1 + 1;
            break;
        case CONST_KEY_COMMAND_HERO4:
        case CONST_KEY_COMMAND_HERO5:
        case CONST_KEY_COMMAND_HERO6:
        case CONST_KEY_COMMAND_HERO7:
            index = key - CONST_KEY_COMMAND_HERO4 + 4;
            break;
        case CONST_KEY_ACTION_CANCEL:
        case CONST_KEY_COMMAND_PARTY_CANCEL:
            SendWordTo(FrameGetChild(view, CHILD_COMPASS), FRAME_MSG_EX + 5, 0);
            return;
        default:
            AssertFailed(
                "key == CONST_KEY_COMMAND_HENCHMEN || key == CONST_KEY_COMMAND_HERO1 || key == "
                "CONST_KEY_COMMAND_HERO2 || key == CONST_KEY_COMMAND_HERO3 || key == CONST_KEY_COMMAND_HERO4 "
                "|| "
                "key == CONST_KEY_COMMAND_HERO5 || key == CONST_KEY_COMMAND_HERO6 || key == "
                "CONST_KEY_COMMAND_HERO7 || key == CONST_KEY_ACTION_CANCEL || key == "
                "CONST_KEY_COMMAND_PARTY_CANCEL",
                __FILE__, __LINE__);
    }
    SendWordTo(FrameGetChild(view, CHILD_COMPASS), FRAME_MSG_EX + 4, index);
}

// Finds the agent behind a roster index in two steps, commander to hero id and hero id to active
// hero, then toggles, cancels or uses the skill in the given slot. A step that finds nothing ends
// the key quietly.
void GmViewHeroSkillKey(uint32_t rosterIndex, uint32_t hotKey) {
    const GmContext* context = GmContextGet();
    if (!context)
        return;
    const GmHeroCommander* commander = nullptr;
    for (const GmHeroCommander& c : context->heroCommanders) {
        if (c.rosterIndex == rosterIndex) {
            commander = &c;
            break;
        }
    }
    if (!commander || commander->heroId == 38)
        return;
    uint32_t index = 0;
    const CharActiveHero* hero = nullptr;
    while (const CharActiveHero* h = CharCliHeroEnum(&index)) {
        if (h->hero == commander->heroId) {
            hero = h;
            break;
        }
    }
    if (!hero || !hero->agent)
        return;
    uint32_t skill = 0, copy = 0;
    // The call also fills copy, which is not needed here. Skill 0 means the slot is empty, so
    // there is nothing to toggle or use.
    CharCliSkillBarGetHotKey(hero->agent, hotKey, &skill, &copy);
    if (!skill)
        return;
    // Tested before the kind of map, so slots can be toggled in an outpost as well, while using a
    // skill needs a game map.
    if (View().flags & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) {
        CharCliSkillBarToggleHotKey(hero->agent, hotKey);
        return;
    }
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    // A second press while the skill is in use takes it back instead of ordering it again.
    if (CharCliIsUsingHotKey(hero->agent, hotKey))
        CharCliHeroCancelSkill(hero->agent, hotKey);
    else
        CharCliHeroUseSkill(hero->agent, hotKey, AvGetTarget());
}

namespace {

// The kind decides what the id means: for kind 0 it is a player number and goes out as a player
// click, otherwise it is an agent id.
void BroadcastClick(uint32_t kind, uint32_t id) {
    UiMsgGameSelect select{FLAG_NO_INTERACT, id};
    FrameBroadcastMsg(kind == 0 ? UI_MSG_PLAYER_CLICKED : UI_MSG_AGENT_CLICKED, &select, nullptr);
}

}  // namespace

void GmViewSelectPartySlot(uint32_t slot) {
    const PartyClient::RosterEntry* entry = PartyCliGetRosterEntry(PartyCliGetOwnPartyId(), slot);
    // A slot beyond the party gives no entry and the key does nothing. Kinds above 1 cannot be
    // expressed by BroadcastClick.
    if (!entry || entry->kind > 1)
        return;
    BroadcastClick(entry->kind, entry->id);
}

// Finds the reference agent's place in the party roster, then walks the roster in a circle from
// its neighbour and clicks the first member that qualifies.
void GmViewCyclePartySlot(bool forward) {
    const uint32_t party = PartyCliGetOwnPartyId();
    const AgentId controlled = CharCliAgentGetControlled();
    AgentId reference;
    bool anyMember;
    // With no controlled agent, or with status bit 0x10 set on it, the walk starts from the viewed
    // agent and accepts a member without validating its agent. Otherwise it starts from the target
    // and demands a valid agent.
    if (!controlled || (AvGetStatusFlags(controlled) & 0x10)) {
        reference = AvGetViewAgent();
        anyMember = true;
    } else {
        reference = AvGetTarget();
        anyMember = false;
    }
    const uint32_t n = PartyCliGetMemberCount(party) + PartyCliGetHenchmanCount(party) +
                       PartyCliGetHeroCount(party) + PartyCliGetExtraMembers(party);
    if (n == 0)
        return;
    const uint32_t player = AvCharGetPlayerId(reference);
    // Players are found by player number, other members by agent, matching the two kinds of id in
    // a roster entry.
    const PartyClient::RosterEntry* current =
        player ? PartyCliFindRosterPlayer(party, player) : PartyCliFindRosterAgent(party, reference);
    // The value n, one past the last slot, stands for a reference outside the party: stepping
    // forward from it gives slot 0 and backward n - 1.
    uint32_t index = current ? current->index : n;
    auto step = [&](uint32_t i) {
        // Wraps in both directions. With 8 members, forward from 7 gives 0 and backward from 0
        // gives 7.
        return forward ? (i + 1 >= n ? 0 : i + 1) : (i == 0 || i > n ? n - 1 : i - 1);
    };
    index = step(index);
    // Taken after the first step, so the reference's own slot is tried last and the loop ends
    // after one full circle. With a single member the step leads back to the same slot, which is
    // tried once.
    const uint32_t start = index;
    for (;;) {
        const PartyClient::RosterEntry* entry = PartyCliGetRosterEntry(party, index);
        if (!entry)
            AssertFailed("slot", __FILE__, __LINE__);
        const AgentId agent = entry->kind == 0 ? CharCliPlayerGetAgent(entry->id) : entry->id;
        if (anyMember || AvValidate(agent)) {
            if (entry->kind == 0)
                BroadcastClick(0, entry->id);
            else if (agent)
                BroadcastClick(1, agent);
            return;
        }
        index = step(index);
        if (index == start)
            return;
    }
}

void GmViewWhisperTo(HFrame view, const char16_t* name) {
    if (const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT))
        FrameSendMsg(chat, GMCHAT_MSG_WHISPER, const_cast<char16_t*>(name), nullptr);
}

// Rebuilds the name filter from the two highlight flags, the kind of map and the observer state.
// It must run after a change to any of them, or the agent view keeps showing names by the old
// mask.
void GmViewHighlightRefresh() {
    State& s = View();
    const bool gameMap = MissionCliGetMap() == MISSION_MAP_GAME;
    uint32_t mask = 0;
    if (s.flags & GM_VIEW_FLAG_PREF90)
        mask = gameMap ? 0x2008u : 0x2000001u;
    // The filters add up. A player on a game map with both flags set gets 0x2008 | 0xA000693 =
    // 0xA00269B. These values are the filters of target key 188 with 0x600 added.
    if (s.flags & GM_VIEW_FLAG_PREF89)
        mask |= !gameMap ? 0x6A0u : s.observing ? 0x8000693u : 0xA000693u;
    s.highlightMask = mask;
    AvSetNearNameFilter(mask);
}

uint32_t GmViewGetHighlightMask() {
    return View().highlightMask;
}

// The debug preset in force, 0 to 8, or -1 for none.
int32_t GmViewGetPostProcPreset() {
    return s_gmViewKeys.preset;
}
