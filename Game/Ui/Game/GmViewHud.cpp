// The game view's heads-up children: which exist in each mode, the show mask that several
// independent reasons hide them through, the player's stored placements, the full-screen world
// map, the proximity list and the mobile layout.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/Game/Touch/GmTouch.h"

#include <algorithm>
#include <cmath>

namespace GmViewDetail {
namespace {

// When a child is made.
enum When : uint8_t {
    OBSERVING,        // observers only
    PLAYING,          // players only
    PLAYING_MOBILE,   // players, mobile layout only
    PLAYING_DESKTOP,  // players, not the mobile layout
    WEAPON_BAR,       // players, not mobile, not on a game map whose row starts with 5
    ALWAYS,
    DISTRICT,   // outposts that have a district, not mobile
    PERF,       // with the performance switch
    DESKTOP,    // not the mobile layout
    MOBILE,     // the mobile layout only
    PROXIMITY,  // the proximity rule decides
};

// What a child is told once made.
enum Setup : uint8_t {
    SETUP_NONE,
    SETUP_AGENT_86,  // control message 86 with the controlled agent
    SETUP_AGENT_87,  // control message 87 with the controlled agent
    SETUP_EFFECTS,   // 86 with the agent; the mobile layout also 88 with 2
    SETUP_HIDDEN,    // show type 0 set at once
    SETUP_DISTRICT,  // 86 with the district in force
    SETUP_BAG_6,     // on outposts with bag 6 filled, the auxiliary inventory opens after it
    SETUP_SWIPE,     // the swipe zone: never stops, the touch ramp, scaled by the screen
    SETUP_JOYSTICK,  // the joystick region: enabled
};

// One line of the creation table. CreateHud reads when to decide whether the child is made, and
// CreateRow turns the other fields into the frame. The procedure is just a default, since RowProc
// prefers one registered for the same code.
struct HudRow {
    uint32_t code;
    const char16_t* name;
    bool mobileUnnamed;
    FrameProc proc;
    uint32_t style;
    uint32_t mobileStyle;
    uint32_t caption;  // 0: none
    int32_t layer;     // NO_LAYER: none
    When when;
    Setup setup;
    UiFrameQueueCreate queue;  // for the queue frames
};

// The rows use negative as well as positive layers, from -4 to 9, so "no layer" needs a value far
// outside that range.
constexpr int32_t NO_LAYER = 0x7FFFFFFF;
constexpr uint32_t CHILD_TRADE_BUTTON_HUD = 125;
constexpr TextId TEXT_TRADE_BUTTON = 1094;
constexpr UiFrameQueueCreate NO_QUEUE = {0, 0};

// In creation order: the observers' and the players' own, then those of every mode.
const HudRow HUD_ROWS[] = {
    {96, u"ObserveAuto", false, PendingProc, 0, 0, 743, NO_LAYER, OBSERVING, SETUP_NONE, NO_QUEUE},
    {98, u"ObservedPartiesHud", false, PendingProc, 0, 0, 744, -4, OBSERVING, SETUP_NONE, NO_QUEUE},
    {104, u"NpcDialogue1", false, UiFrameQueueProc, 0, 0, 731, NO_LAYER, PLAYING, SETUP_NONE, {3, 0}},
    {105, u"NpcDialogue2", false, UiFrameQueueProc, 0, 0, 732, NO_LAYER, PLAYING, SETUP_NONE, {3, 0}},
    {11, u"Bundle", false, PendingProc, 0, 0, 734, 2, PLAYING, SETUP_NONE, NO_QUEUE},
    {84, u"JoystickRegion", false, PendingProc, 0, 0, 0, -1, PLAYING_MOBILE, SETUP_JOYSTICK, NO_QUEUE},
    {12, u"CameraSwipeZone", false, PendingProc, 0, 0, 0, -1, PLAYING_MOBILE, SETUP_SWIPE, NO_QUEUE},
    {93, u"MobileActionCluster", false, PendingProc, 0, 0, 0, NO_LAYER, PLAYING_MOBILE, SETUP_NONE, NO_QUEUE},
    {94, u"MobileWeaponCluster", false, PendingProc, 0, 0, 0, NO_LAYER, PLAYING_MOBILE, SETUP_NONE, NO_QUEUE},
    {14, u"Compass", true, PendingProc, 0, 0, 735, -1, PLAYING, SETUP_NONE, NO_QUEUE},
    {77, u"Effects", true, PendingProc, 0x1000, 0x1000, 737, -3, PLAYING, SETUP_EFFECTS, NO_QUEUE},
    {107, u"Hint", false, UiFrameQueueProc, 0, 0, 741, NO_LAYER, PLAYING, SETUP_NONE, {2, 1}},
    {85, u"LevelProgress", true, PendingProc, 0, 0x1000, 739, NO_LAYER, PLAYING, SETUP_NONE, NO_QUEUE},
    {90, u"MissionProgress", true, PendingProc, 0, 0, 742, NO_LAYER, PLAYING, SETUP_NONE, NO_QUEUE},
    {103, nullptr, false, nullptr, 0, 0, 0, NO_LAYER, PROXIMITY, SETUP_NONE, NO_QUEUE},
    {113, u"SkillBar", false, PendingProc, 0xC000, 0xC000, 745, NO_LAYER, PLAYING_DESKTOP, SETUP_AGENT_87,
     NO_QUEUE},
    {116, u"SkillWarmup", false, PendingProc, 0, 0, 747, 1, PLAYING, SETUP_NONE, NO_QUEUE},
    {115, u"SkillUpkeep", true, PendingProc, 0x3000, 0x3000, 748, NO_LAYER, PLAYING, SETUP_AGENT_86,
     NO_QUEUE},
    {120, u"StatEnergy", true, PendingProc, 0x92000, 0x1092000, 738, 1, PLAYING, SETUP_AGENT_86, NO_QUEUE},
    {121, u"StatHealth", true, PendingProc, 0xA2000, 0x8A2000, 740, 1, PLAYING, SETUP_AGENT_86, NO_QUEUE},
    {125, u"BtnTrade", false, UiCtlFramedBtnProc, 0x40000, 0x40000, 39368, NO_LAYER, PLAYING, SETUP_HIDDEN,
     NO_QUEUE},
    {126, u"WeaponBar", false, PendingProc, 0, 0, 752, NO_LAYER, WEAPON_BAR, SETUP_NONE, NO_QUEUE},
    {124, u"TaskTracker", false, PendingProc, 0, 0, 79570, -1, PLAYING, SETUP_NONE, NO_QUEUE},
    {82, u"InputGuide", false, PendingProc, 0, 0, 79568, NO_LAYER, PLAYING, SETUP_NONE, NO_QUEUE},
    {106, u"Blurb", false, UiFrameQueueProc, 0, 0, 733, NO_LAYER, ALWAYS, SETUP_NONE, {0, 0}},
    {13, u"Chat", true, GmChatProc, 0, 0, 845, NO_LAYER, ALWAYS, SETUP_NONE, NO_QUEUE},
    {15, u"DamageMonitor", false, PendingProc, 0, 0, 51742, 1, ALWAYS, SETUP_NONE, NO_QUEUE},
    {78, u"District", false, UiCtlDistrictProc, 0x2000, 0x2000, 736, NO_LAYER, DISTRICT, SETUP_DISTRICT,
     NO_QUEUE},
    {79, u"DnStat", false, DnStatProc, 0, 0, 57883, NO_LAYER, ALWAYS, SETUP_BAG_6, NO_QUEUE},
    {91, u"MissionStatus", false, UiPlacementContainerProc, 0, 0, 59866, 4, ALWAYS, SETUP_NONE, NO_QUEUE},
    {108, u"NotifyText", false, UiFrameQueueProc, 0, 0, 51771, NO_LAYER, ALWAYS, SETUP_NONE, {0, 0}},
    {7, u"Perf", false, PendingProc, 0, 0, 0, 9, PERF, SETUP_NONE, NO_QUEUE},
    {114, u"SkillMonitor", true, PendingProc, 0, 0, 746, 1, ALWAYS, SETUP_NONE, NO_QUEUE},
    {122, u"StartMenuBar", false, PendingProc, 0x20, 0x20, 749, 8, DESKTOP, SETUP_NONE, NO_QUEUE},
    {95, nullptr, false, PendingProc, 0, 0, 0, 8, MOBILE, SETUP_NONE, NO_QUEUE},
    {123, u"Target", true, PendingProc, 0, 0x1000, 750, NO_LAYER, ALWAYS, SETUP_NONE, NO_QUEUE},
};

constexpr uint32_t PERF_SWITCH = 27;
constexpr uint32_t CHILD_OBSERVED_PANEL = 147;
constexpr uint32_t CHILD_PROXIMITY = 103;
constexpr uint32_t DIALOG_INV_AUXILIARY = 20;

// Parallel arrays: index i in codes, flags and prefs describes one element, so an entry must be
// added or removed at the same place in all three and count kept in step. That index is what
// GmViewRestoreElement takes.
struct CustomizeTable {
    uint32_t count;
    uint32_t codes[29];
    uint32_t flags[29];
    uint32_t prefs[29];
};

// Code 13 sits at index 1 and so uses stored window 4. Flag bits 0x1 and 0x4 make
// GmViewRestoreElement show the element whatever the player stored, while an element with 0x2
// alone still follows the stored visibility.
const CustomizeTable PLAYING_TABLE = {
    29,
    {11,  13,  14,  15,  78,  79,  77,  85,  90,  91,  100, 103, 104, 105, 106,
     107, 108, 113, 114, 115, 116, 122, 120, 121, 123, 125, 126, 124, 82},
    // The queues of NPC dialogue, blurbs and hints (104 to 107) fill the screen and place their own
    // popups: a placement frame over them would take every click of the layout mode.
    {0x1, 0, 0, 0, 0, 0, 0,   0, 0, 0x1, 0x1, 0x1, 0x2, 0x2, 0x2,
     0x2, 0, 0, 0, 0, 0, 0x1, 0, 0, 0,   0,   0,   0x4, 0x2},
    {3,  4,  7,  8,  10, 11, 12, 32, 15, 16, 21, 22, 0,  1, 2,
     13, 18, 23, 24, 26, 27, 29, 31, 33, 34, 37, 38, 36, 14},
};
// The stored windows here do not overlap those of the playing table, so a child found in both
// modes keeps two placements: code 13 uses window 5 here and window 4 when playing.
const CustomizeTable OBSERVING_TABLE = {
    9,
    {13, 15, 91, 96, 98, 114, 116, 122, 123},
    {0, 0, 0, 0, 0, 0, 0, 0x1, 0},
    {5, 9, 17, 19, 20, 25, 28, 30, 35},
};

// The choice is made on each call, so an index is meaningful only while the observing state stays
// the same. Do not keep one across a change of mode.
const CustomizeTable& Customize() {
    return View().observing ? OBSERVING_TABLE : PLAYING_TABLE;
}

// Tests a row's condition against the current view state, so mapKind, observing and mobileHud must
// be set before CreateHud runs. The proximity case answers false because CreateHud hands that row
// to UpdateProximityList, and its null procedure must not reach CreateRow.
bool Wanted(When when) {
    const State& s = View();
    const bool mobile = s.mobileHud != 0;
    switch (when) {
        case OBSERVING:
            return s.observing;
        case PLAYING:
            return !s.observing;
        case PLAYING_MOBILE:
            return !s.observing && mobile;
        case PLAYING_DESKTOP:
            return !s.observing && !mobile;
        case WEAPON_BAR:
            return !s.observing && !mobile && !(s.mapKind == MISSION_MAP_GAME && MissionCliIsMapGroup5());
        case ALWAYS:
            return true;
        case DISTRICT:
            // District 0 counts as a district; only a negative number means there is none.
            return !mobile && s.mapKind == MISSION_MAP_OUTPOST && MissionCliGetDistrict() >= 0;
        case PERF:
            return ParamGetFlag(PERF_SWITCH) != 0;
        case DESKTOP:
            return !mobile;
        case MOBILE:
            return mobile;
        case PROXIMITY:
            return false;
    }
    return false;
}

// The word travels as the pointer value itself, not as the address of a variable, so the receiver
// must convert it back and never dereference it.
void SendWord(HFrame child, uint32_t msg, uint32_t word) {
    FrameSendMsg(child, msg, reinterpret_cast<void*>(uintptr_t(word)), nullptr);
}

// Runs last among the steps that dress a new child, after its title and layer. Agent messages
// carry whichever agent is controlled at this moment; this function does not follow later changes.
void SetUp(HFrame frame, HFrame child, const HudRow& row) {
    const State& s = View();
    const uint32_t agent = CharCliAgentGetControlled();
    switch (row.setup) {
        case SETUP_NONE:
            break;
        case SETUP_AGENT_86:
            SendWord(child, FRAME_MSG_EX, agent);
            break;
        case SETUP_AGENT_87:
            SendWord(child, FRAME_MSG_EX + 1, agent);
            break;
        case SETUP_EFFECTS:
            SendWord(child, FRAME_MSG_EX, agent);
            if (s.mobileHud)
                SendWord(child, FRAME_MSG_EX + 2, 2);
            break;
        case SETUP_HIDDEN:
            // Hides through bit 0 of the show mask instead of hiding the frame directly, so
            // clearing another reason later cannot bring the button up by accident.
            GmViewSetShowType(frame, row.code, false, 0);
            break;
        case SETUP_DISTRICT: {
            // A local record sent by address, so it is valid only for the length of the send.
            UiDistrict district = {s.mapId, int32_t(GcGetCurrentTerritory()), MissionCliGetDistrictLanguage(),
                                   MissionCliGetDistrict()};
            FrameSendMsg(child, UI_CTL_DISTRICT_MSG_SET, &district, nullptr);
            break;
        }
        case SETUP_SWIPE: {
            GmSwipeConfig config = {};
            // The shared pan parameters are fetched first and two of them overridden afterwards;
            // in the other order the fetch would overwrite the overrides.
            CtlUtilsGetPanParams(&config.pan);
            config.pan.startDistance = INFINITY;
            config.pan.useDensity = 1;
            config.scaleX = 1000.0f;
            config.scaleY = 500.0f;
            FrameSendMsg(child, GM_SWIPE_MSG_CONFIGURE, &config, nullptr);
            break;
        }
        case SETUP_JOYSTICK:
            SendWord(child, GM_JOYSTICK_MSG_ENABLE, 1);
            break;
        case SETUP_BAG_6:
            if (s.mapKind == MISSION_MAP_OUTPOST && ItemCliHasInventory() && ItemCliGetBagItemCount(6))
                GmViewOpenDialog(frame, DIALOG_INV_AUXILIARY, true, 0);
            break;
    }
}

// Procedures of heads-up children that live in libraries above this one, registered by code.
struct HudProcOverride {
    uint32_t code;
    FrameProc proc;
};
// A slot is free when its procedure is null, whatever its code says. Clearing a registration can
// leave a gap in the middle, so the lookups scan the whole array instead of stopping at the first
// empty slot.
HudProcOverride s_gmViewHudProcs[48];

// Procedures queued as an item in a frame queue as soon as CreateRow has made it. Free slots are
// marked as in the table above.
HudProcOverride s_gmViewHudQueueEntries[4];

// A registered procedure wins over the row's own. It is looked up at creation, so a registration
// made later does not change a frame that already exists.
FrameProc RowProc(const HudRow& row) {
    for (const HudProcOverride& o : s_gmViewHudProcs)
        if (o.proc && o.code == row.code)
            return o.proc;
    return row.proc;
}

// The button strip's create record: the main button and the eleven items of its art.
struct StripRecord {
    // The create record below points into this array, so the two are kept together and must both
    // outlive the FrameCreate call.
    GmMobileStripItem items[GM_MOBILE_STRIP_ITEMS];
    GmMobileStripCreate create;
};

// Builds the strip with its art. If the image list cannot be made, the frame is still created but
// gets a null create parameter.
HFrame CreateStrip(HFrame frame, const HudRow& row, uint32_t style, const char16_t* name) {
    const HFrameImageList images =
        FrameImageListCreateFromArt(17, 7, 0, {64, 64}, {1024, 64}, UiCtlArt::CPath(GM_MOBILE_STRIP_ART), 12);
    StripRecord record = {};
    // Image 0 is left out of the items, so item i takes image i + 1: item 0 has image 1 and item
    // 10 has image 11, the last of the twelve.
    for (uint32_t i = 0; i < GM_MOBILE_STRIP_ITEMS; ++i)
        record.items[i] = {i, images, i + 1};
    record.create = {0, images, 0, record.items, GM_MOBILE_STRIP_ITEMS};
    const HFrame child =
        FrameCreate(frame, style, row.code, RowProc(row), images ? &record.create : nullptr, name);
    // The buttons hold their own references.
    if (images)
        FrameImageListClose(images);
    return child;
}

// Makes one child in a fixed order: create, title, layer, setup message, then the registered queue
// entry. The frame must exist before any of the later steps can address it.
void CreateRow(HFrame frame, const HudRow& row) {
    const State& s = View();
    const bool mobile = s.mobileHud != 0;
    uint32_t style = mobile ? row.mobileStyle : row.style;
    // The skill bar's style depends on the map kind, so both style values in its row are replaced
    // here: 0xE000 on an outpost and 0xC000 elsewhere.
    if (row.code == 113)
        style = s.mapKind == MISSION_MAP_OUTPOST ? 0xE000 : 0xC000;
    const char16_t* name = (mobile && row.mobileUnnamed) ? nullptr : row.name;
    UiFrameQueueCreate queue = row.queue;
    // Tests the row's own procedure, not the registered one, so a queue row keeps its queue
    // parameter even when its procedure has been overridden.
    void* param = row.proc == UiFrameQueueProc ? &queue : nullptr;
    // The second word is 0x6000 on an outpost and 0x4000 on other maps.
    GmMobileClusterCreate cluster = {CharCliAgentGetControlled(),
                                     0x4000u | (s.mapKind == MISSION_MAP_OUTPOST ? 0x2000u : 0u)};
    if (row.code == CHILD_ACTION_CLUSTER)
        param = &cluster;
    // Declared outside the condition because param may point into this buffer, which has to live
    // until FrameCreate has returned.
    TArray<char16_t> label;
    if (row.code == CHILD_TRADE_BUTTON_HUD)
        param = const_cast<char16_t*>(TextEncodeIdToBuffer(&label, TEXT_TRADE_BUTTON));
    const HFrame child = row.code == CHILD_BUTTON_STRIP
                             ? CreateStrip(frame, row, style, name)
                             : FrameCreate(frame, style, row.code, RowProc(row), param, name);
    if (row.caption) {
        TArray<char16_t> title;
        FrameSetTitle(child, TextEncodeIdToBuffer(&title, row.caption));
    }
    if (row.layer != NO_LAYER)
        FrameSetSiblingLayer(child, row.layer);
    SetUp(frame, child, row);
    // An entry takes effect only if its code belongs to a row whose own procedure is the frame
    // queue; for another code it is skipped without notice.
    for (const HudProcOverride& entry : s_gmViewHudQueueEntries)
        if (entry.proc && entry.code == row.code && row.proc == UiFrameQueueProc) {
            UiPlacementItemCreate item = {0, 0, entry.proc, nullptr};
            FrameSendMsg(child, UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
        }
}

// A child is visible only when no reason hides it. With mask 0x5, reasons 0 and 2 both hide it;
// clearing reason 2 leaves 0x1 and it stays hidden. The code is not range-checked here, so callers
// must have done that.
void ShowByMask(HFrame frame, uint32_t code) {
    if (const HFrame child = FrameGetChild(frame, code))
        FrameShow(child, View().showMask[code] == 0);
}

// The observed-party panels share one code and follow the party window's entry.
void ShowObservedPanels(HFrame frame, bool shown) {
    // Looking a child up by code would not reach every panel, so the children are walked one by
    // one and matched.
    for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) {
        if (FrameGetChildCode(child) == CHILD_OBSERVED_PANEL)
            FrameShow(child, shown);
    }
}

}  // namespace

// For children created outside the row table, such as the world map. Unlike RowProc it has no row
// to fall back on, so an unregistered code gets PendingProc.
FrameProc HudProcOf(uint32_t code) {
    for (const HudProcOverride& o : s_gmViewHudProcs)
        if (o.proc && o.code == code)
            return o.proc;
    return PendingProc;
}

// Registers, replaces or removes the procedure for a code. A null procedure frees the slot of a
// known code and does nothing for an unknown one. Frames already made keep the procedure they were
// created with.
void SetHudProc(uint32_t code, FrameProc proc) {
    for (HudProcOverride& o : s_gmViewHudProcs)
        if (o.proc && o.code == code) {
            o.proc = proc;
            return;
        }
    if (!proc)
        return;
    // Free slots are searched only after the whole table has been checked for the code. Combining
    // the loops could fill a gap that lies before the existing entry and leave the code registered
    // twice.
    for (HudProcOverride& o : s_gmViewHudProcs)
        if (!o.proc) {
            o = {code, proc};
            return;
        }
    AssertFailed("a free heads-up procedure entry", __FILE__, __LINE__);
}

// Walks the table in order, so moving a row changes the creation order of the children.
void CreateHud(HFrame frame) {
    for (const HudRow& row : HUD_ROWS) {
        if (row.when == PROXIMITY) {
            // The list comes in the mission progress's turn when the input asks for it.
            UpdateProximityList(frame, false);
            continue;
        }
        if (Wanted(row.when))
            CreateRow(frame, row);
    }
}

// Children that do not exist are passed over by GmViewRestoreElement, and in the mobile layout the
// whole loop changes nothing.
void RestoreAllElements(HFrame frame) {
    for (uint32_t i = 0; i < Customize().count; ++i)
        GmViewRestoreElement(frame, i);
}

// Completes the opening begun by GmViewShowWorldMap. The map's user data goes from 0 (fading in)
// to 2 (open), and the other children are hidden only now, so they remain visible behind the map
// during the fade. The map must still exist; closing it during the fade kills the timer for this
// reason.
void ShowWorldMapDone(HFrame frame) {
    State& s = View();
    const HFrame map = FrameGetChild(frame, GM_VIEW_CHILD_WORLD_MAP);
    FrameSetUserData(map, 2);
    s.flags |= GM_VIEW_FLAG_WORLD_MAP;
    GmViewSetShowTypeRange(frame, 2, false);
}

// Brings the proximity list in line with the current input mode, layout and cinematic state. It
// returns at once when nothing has changed, so it can be called again freely, and proximityActive
// is the record of which side was applied last.
void UpdateProximityList(HFrame frame, bool applyForm) {
    State& s = View();
    const bool wanted = !s.observing && (FrameIsGamepadMode() || s.mobileHud) && !CinematicCliIsPlaying();
    if (wanted == s.proximityActive)
        return;
    // Setting and clearing both derive the flags from the map kind, so the kind must be the same
    // at both times for the bits that were set to be the ones cleared.
    const uint32_t highlight = s.mapKind == MISSION_MAP_GAME ? 1777 : 1696;
    if (wanted) {
        const HFrame list = FrameCreate(frame, 0, CHILD_PROXIMITY, GmProximityListProc, nullptr,
                                        s.mobileHud ? nullptr : u"ProximityInteractions");
        TArray<char16_t> title;
        FrameSetTitle(list, TextEncodeIdToBuffer(&title, 79569));
        AvManagerSetFlags(highlight);
        s.proximityActive = true;
        // CreateHud passes false, so no form is applied while the remaining rows are still to be
        // created.
        if (applyForm)
            FrameApplyForm(frame, u"GmView");
    } else {
        // The list may already be gone. The flags, the state and the tracker are still reset,
        // since they do not depend on the frame.
        if (const HFrame list = FrameGetChild(frame, CHILD_PROXIMITY))
            FrameDestroy(list);
        AvManagerClearFlags(highlight);
        s.proximityActive = false;
        ProximityTrackerClear();
    }
}

// Computes every position from the view's size, so it has to run again when the size changes.
// Children that do not exist are skipped, which lets one pass serve both players and observers.
// The worked numbers below take a view of 1024 by 768.
void LayoutMobile(HFrame frame, const float size[2]) {
    const float w = size[0];
    const float h = size[1];
    auto place = [&](uint32_t code, float x, float y, float cx, float cy) {
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, Vec2{x, y}, Vec2{cx, cy});
    };
    // The joystick region and the swipe zone meet at 0.3 of the width and do not overlap, so a
    // touch falls in one or the other. At 1024 wide the border is at 307.2.
    place(84, 0, 0, 0.3f * w, h);
    place(12, 0.3f * w, 0.2f * h, 0.7f * w, 0.8f * h);
    // The edge margin is a fraction of the width: 15 at 1024 wide.
    const float e = w * 0.0146484375f;
    place(CHILD_PROXIMITY, w / 2 + 38.4f, h / 2 - 96.0f, 192.0f, 128.0f);
    const float c = 0.22f * w;
    // A centred column 22% of the width, from 399.36 to 624.64 at 1024 wide. Its y0 is the running
    // start of the next row and moves on as rows are placed.
    Rect column = {(w - c) / 2, 4.0f, (w + c) / 2, h - e};
    place(85, (w - c) / 2 + 5, 4.0f, c - 10, 20.0f);
    // The row just placed is 20 high, and 5 more is left as a gap.
    column.y0 += 25.0f;
    // Health and energy split one row. Health starts 5 in and ends at the column's middle, exactly
    // where energy begins, and energy stops 5 short of the column's far edge, so both are equally
    // wide.
    place(121, column.x0 + 5, column.y0, c / 2 - 5, 20.0f);
    place(120, column.x0 + c / 2, column.y0, c / 2 - 5, 20.0f);
    column.y0 += 25.0f;
    // The rectangle is passed by pointer, and callers also move its edges between calls. Calls
    // that share column, left, right or tracker therefore depend on their order.
    auto inMargins = [&](uint32_t code, uint32_t flags, Rect* margins, uint32_t mask, float cx, float cy) {
        const HFrame child = FrameGetChild(frame, code);
        if (!child)
            return;
        FrameMarginsParams params = {mask, cx, cy, 0, 0, 0, 0};
        FramePlaceInMargins(child, flags, margins, &params);
    };
    // The mask tells which of the two sizes are to be taken exactly. Throughout this function a
    // size passed as 0 has its exact flag left out.
    constexpr uint32_t EXACT = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    constexpr uint32_t HEIGHT = FrameMarginsParams::INPUT_HEIGHT_EXACT;
    inMargins(123, 289, &column, HEIGHT, 0, 32.0f);
    column.y0 += 5.0f;
    inMargins(114, 289, &column, HEIGHT, 0, 40.0f);
    column.y0 += 5.0f;
    inMargins(115, 289, &column, HEIGHT, 0, 2 * 32.0f + 4);
    // The action cluster scales from its natural size to what the right side leaves.
    float s = 1.0f;
    Rect right = {column.x1 + e, e, w - e, h - e};
    if (const HFrame cluster = FrameGetChild(frame, 93)) {
        // Its natural size, as it measures itself without limits.
        Vec2 natural = FrameMeasureUnbounded(cluster);
        // Written as a negated test so that zero, negative and NaN sizes all fall back to 256 by
        // 256. The natural size is divided by below.
        if (!(natural.x > 0.0f && natural.y > 0.0f))
            natural = {256.0f, 256.0f};
        // The width is limited twice: by a height of 0.45 h less the margin, at the natural
        // proportions, and by the room right of the column. For a 256 by 256 cluster in 1024 by
        // 768 these are 330.6 and 369.36, so the width is 330.6 and the scale about 1.29.
        const float width = std::min((0.45f * h - e) * natural.x / natural.y, (w - e) - (column.x1 + e));
        s = width / natural.x;
        inMargins(93, 265, &right, EXACT, s * natural.x, s * natural.y);
    }
    if (FrameGetChild(frame, CHILD_PARTY)) {
        right.y1 -= e;
        right.x1 -= s / 2;
        const float height = (View().mapKind == MISSION_MAP_OUTPOST ? 9.5f : 7.75f) * s;
        inMargins(CHILD_PARTY, 72, &right, HEIGHT, 0, height);
    }
    Rect left = {e, e, column.x0 - e, h - e};
    // The width is exactly that of the left area, from e to column.x0 - e: 369.36 at 1024 wide.
    inMargins(GM_VIEW_CHILD_CHAT, 5, &left, EXACT, column.x0 - 2 * e, 256.0f);
    right.x0 += 4 * s;
    inMargins(94, 261, &right, EXACT, 10 * s, 2.5f * s);
    left.y0 += 18.0f;
    inMargins(14, 276, &left, HEIGHT, 0, 0.325f * h);
    Rect tracker = {0.07f * w, e, w - e, h - e};
    inMargins(124, 20, &tracker, 0, 0, 0);
    inMargins(90, 304, &tracker, HEIGHT, 0, 48.0f);
    place(95, 0, 0, w, 48.0f);
    // About 110 at a height of 768. The two dialogue queues then follow the 48-high strip without
    // a gap, from 48 to 158 and from 158 to 268.
    const float bubble = 0.14322917f * h;
    place(104, 0, 48.0f, 0.3f * w, bubble);
    place(105, 0, 48.0f + bubble, 0.3f * w, bubble);
    Rect rest = {0.25f * h, e, w - e, h - e};
    inMargins(100, 18, &rest, FrameMarginsParams::INPUT_WIDTH_EXACT, 0.16f * w, 0);
    inMargins(77, 48, &rest, 0, 0, 0);
}

}  // namespace GmViewDetail

using namespace GmViewDetail;

// Sets or clears one reason for hiding a child, then applies the combined result. The bit is kept
// even if the child does not exist. In this code type 0 is used for direct show and hide, 2 for
// the open world map and 3 for the player's stored visibility.
void GmViewSetShowType(HFrame view, uint32_t code, bool shown, uint32_t showType) {
    if (code >= GM_VIEW_CHILD_DIRECT_TERM)
        AssertFailed("controlCode < CONTROL_DIRECTLY_MAPPED_TERM", __FILE__, __LINE__);
    if (showType >= SHOW_TYPES)
        AssertFailed("showType < SHOW_TYPES", __FILE__, __LINE__);
    uint8_t& entry = View().showMask[code];
    if (shown)
        entry = uint8_t(entry & ~(1u << showType));
    else
        entry = uint8_t(entry | (1u << showType));
    ShowByMask(view, code);
}

// Applies one reason to a whole span of codes, including those with no child at present, whose
// mask is still updated. Only types 1 and 2 have a span, and the span of type 2 is slightly
// narrower.
void GmViewSetShowTypeRange(HFrame view, uint32_t showType, bool shown) {
    uint32_t first;
    uint32_t last;
    if (showType == 1) {
        first = 10;
        last = 146;
    } else if (showType == 2) {
        first = 11;
        last = 144;
    } else {
        AssertFailed("showType == 1 || showType == 2", __FILE__, __LINE__);
    }
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetShowType(view, code, shown, showType);
    // The detached panels have code 147, outside both spans, so they have to be matched to the
    // party window's mask separately.
    if (View().observing)
        ShowObservedPanels(view, View().showMask[CHILD_PARTY] == 0);
}

// Zero means nothing hides the child; otherwise each set bit is one show type that does.
uint8_t GmViewGetShowMask(uint32_t code) {
    ASSERT(code < GM_VIEW_CHILD_DIRECT_TERM);
    return View().showMask[code];
}

// The arrays handed out are the static tables themselves, so the pointers stay valid, but they
// describe the mode at the time of the call and must be fetched again when it changes.
void GmViewGetCustomizeTable(HFrame view, GmViewCustomize* out) {
    if (!out)
        AssertFailed("create", __FILE__, __LINE__);
    const CustomizeTable& table = Customize();
    *out = {view, table.count, table.codes, table.flags, table.prefs, 148};
}

// Puts one element back where the player stored it and applies the stored visibility as show type
// 3. Other reasons for hiding remain in force, so an element restored as visible can still stay
// hidden, for instance under the world map.
void GmViewRestoreElement(HFrame view, uint32_t index) {
    const CustomizeTable& table = Customize();
    if (index >= table.count)
        AssertFailed("customizeIndex < create.codeCount", __FILE__, __LINE__);
    const uint32_t code = table.codes[index];
    const HFrame child = FrameGetChild(view, code);
    // The mobile layout places its own children.
    if (!child || View().mobileHud)
        return;
    PrefWindow window;
    PrefGetWindow(table.prefs[index], &window);
    // Pairs of stored flag and placement flag; the two sets number their bits differently. Stored
    // 0x0A, which is 0x2 and 0x8, becomes 0x11. Stored bit 0x1 is missing on purpose: it is the
    // visibility, read below.
    static constexpr uint32_t FLAG_MAP[][2] = {{0x2, 1},    {0x4, 2},    {0x8, 0x10},
                                               {0x10, 0x8}, {0x20, 0x4}, {0x40, 0x20}};
    // Stored coordinates 1 and 3 change places: a stored {a, b, c, d} is passed on as a, d, c, b.
    FramePlacement placement = {0, window.coord[0], window.coord[3], window.coord[2], window.coord[1]};
    for (const auto& pair : FLAG_MAP) {
        if (window.flags & pair[0])
            placement.flags |= pair[1];
    }
    FrameSetPosition(child, &placement);
    // Table flags 0x1 and 0x4 override the stored choice. Code 124 has 0x4 and is visible even
    // with the stored bit clear, whereas code 107 has only 0x2 and follows that bit.
    const bool visible = (table.flags[index] & 0x5) || (window.flags & 0x1);
    GmViewSetShowType(view, code, visible, 3);
}

// Finds the element that owns a stored window. A window that belongs to the other mode's table
// matches nothing and is ignored: window 4 restores code 13 when playing and does nothing when
// observing.
void GmViewRestoreElementByPref(HFrame view, uint32_t windowPref) {
    const CustomizeTable& table = Customize();
    for (uint32_t i = table.count; i-- > 0;) {
        if (table.prefs[i] == windowPref) {
            GmViewRestoreElement(view, i);
            return;
        }
    }
}

// The map frame's user data holds its state: 0 fading in, 2 open, 1 fading out. Keep the state,
// the timer and show type 2 in step, because closing undoes only what the current state says has
// been done.
void GmViewShowWorldMap(HFrame view, bool show) {
    State& s = View();
    HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    if (show) {
        // Already opening or open. Only a map that is fading out is turned round, and it reuses
        // the existing frame.
        if (map && FrameGetUserData(map) != 1)
            return;
        if (!map) {
            map = FrameCreate(view, 0xA0, GM_VIEW_CHILD_WORLD_MAP, HudProcOf(GM_VIEW_CHILD_WORLD_MAP),
                              reinterpret_cast<void*>(uintptr_t(MissionCliGetMapRegion())), nullptr);
            // The frame starts transparent so that it does not flash up before the fade begins.
            FrameSetOpacity(map, 0.0f);
            FrameGamepadFocus(map);
        }
        FrameSetUserData(map, 0);
        FrameFadeOpacity(map, 0.0f, 1.0f, 0.3f, 0);
        // As long as the fade above; change the two together, or the other children are hidden too
        // early or too late.
        FrameSetTimer(view, TIMER_WORLD_MAP, 0.3f);
        SendWord(map, FRAME_MSG_EX, 1);
        return;
    }
    if (!map)
        return;
    const uint32_t state = FrameGetUserData(map);
    // The other children have not been hidden yet, so it is enough to stop the timer. If it still
    // fired, they would be hidden behind a map that is closing.
    if (state == 0) {
        FrameKillTimer(view, TIMER_WORLD_MAP);
    } else if (state == 2) {
        // Only a fully open map has hidden the others, so only then are they released.
        s.flags &= ~GM_VIEW_FLAG_WORLD_MAP;
        GmViewSetShowTypeRange(view, 2, true);
    }
    SendWord(map, FRAME_MSG_EX, 0);
    FrameSetUserData(map, 1);
    FrameFadeOpacity(map, 1.0f, 0.0f, 0.3f, 1);
}

// Opens the map if there is none or if it is fading out; a map that is opening or open is closed.
void GmViewToggleWorldMap(HFrame view) {
    const HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    if (!map) {
        GmViewShowWorldMap(view, true);
        return;
    }
    const uint32_t state = FrameGetUserData(map);
    if (state > 2)
        AssertFailed("userData <= 2", __FILE__, __LINE__);
    GmViewShowWorldMap(view, state == 1);
}

namespace {
// Null until registered. Without it no desktop party window and no detached panel can be made.
FrameProc s_gmViewPartyProc;
FrameProc s_gmViewPartyHostProc;
constexpr uint32_t CHILD_PARTY_MISSION = 100;
// The stored window of code 100 in the playing table. The observing table has no such entry, so
// restoring it for an observer does nothing.
constexpr uint32_t PREF_PARTY_MISSION = 21;
constexpr uint32_t PREF_PARTY_WINDOW = 76;
constexpr uint32_t PARTY_MSG_SHOW_MINIONS = 90;
constexpr uint32_t PARTY_HOST_MSG_GIVEN_HEIGHT = 92;

// Returns 0 when the procedure for the current layout has not been registered, which the caller
// must check. The mobile layout wraps the party in a host without a form name and sends it two
// switches that the desktop window does not get.
HFrame CreatePartyWindow(HFrame view, bool mobileHud) {
    if (!mobileHud)
        return s_gmViewPartyProc ? FrameCreate(view, 0x20, CHILD_PARTY, s_gmViewPartyProc, nullptr, u"Party")
                                 : 0;
    if (!s_gmViewPartyHostProc)
        return 0;
    const HFrame host = FrameCreate(view, 0x2020, CHILD_PARTY, s_gmViewPartyHostProc, nullptr, nullptr);
    FrameSendMsg(host, PARTY_MSG_SHOW_MINIONS, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMsg(host, PARTY_HOST_MSG_GIVEN_HEIGHT, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    return host;
}
}  // namespace

// This and the host setter below affect only windows made afterwards, so they have to be called
// before the party window is first shown.
void GmViewSetPartyProc(FrameProc proc) {
    s_gmViewPartyProc = proc;
}

void GmViewSetPartyHostProc(FrameProc proc) {
    s_gmViewPartyHostProc = proc;
}

// Creates, raises or destroys the party window. Without a party, observed or own, neither showing
// nor hiding does anything, and showing a window that exists just raises it.
void GmViewShowPartyWindow(HFrame view, bool show) {
    const State& s = View();
    const bool hasParty = s.observing ? PartyCliIsObserved() : PartyCliGetOwnPartyId() != 0;
    if (!hasParty)
        return;
    HFrame party = FrameGetChild(view, CHILD_PARTY);
    if (!show) {
        // The mission child was created along with the window, so it is destroyed with it.
        for (uint32_t code : {CHILD_PARTY, CHILD_PARTY_MISSION})
            if (const HFrame child = FrameGetChild(view, code))
                FrameDestroy(child);
        return;
    }
    if (party) {
        FrameSetZOrder(party, 1, 0);
        return;
    }
    party = CreatePartyWindow(view, s.mobileHud != 0);
    if (!party)
        return;
    FrameSetGamepadFlags(party, 0x40, 0);
    // The show mask acts on a frame only when a bit is changed, so a window created while some
    // reason already hides it has to be hidden here.
    if (s.showMask[CHILD_PARTY])
        FrameShow(party, false);
    // A window made while the mission choice is open must not offer its mission button meanwhile.
    if (DialogGetFrame(view, GM_DLG_SELECT_MISSION)) {
        const uint32_t busy = 1;
        FrameBroadcastMsg(UI_MSG_MISSION_BUTTON_BUSY, &busy, nullptr);
    }
    CreatePartyMission(view, s.mobileHud);
    if (!s.mobileHud)
        GmViewRestoreElementByPref(view, PREF_PARTY_MISSION);
    // Applied after both the window and its mission child exist, so that one pass covers the two.
    FrameApplyForm(view, u"GmView-Party");
    // The window comes back where the player left it; its height follows its rows.
    if (!s.mobileHud)
        GmViewRestoreDialogPlacement(party, true, false, PREF_PARTY_WINDOW);
}

// For players on an outpost the window can only be raised; on other maps it is destroyed or
// created. Observers keep the frames and switch show type 0 instead.
void GmViewTogglePartyWindow(HFrame view) {
    const State& s = View();
    if (!s.observing) {
        const HFrame party = FrameGetChild(view, CHILD_PARTY);
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST) {
            if (party)
                FrameSetZOrder(party, 1, 0);
            return;
        }
        GmViewShowPartyWindow(view, !party);
        return;
    }
    // An observer's parties: the window and the detached panels show and hide together, and the
    // choice outlives the map.
    const bool shown = (s.showMask[CHILD_PARTY] & 1) != 0;
    // The local holds the new state, not the present one: bit 0 set means the window was hidden
    // until now, so it becomes shown. Clearing the bit before the creation below keeps a new
    // window from being hidden by it.
    GmViewSetShowType(view, CHILD_PARTY, shown, 0);
    PrefSetFlag(36, shown);
    ShowObservedPanels(view, shown);
    // Showing has no effect if neither the window nor a panel exists, so a window is created in
    // that case.
    if (shown && !FrameGetChild(view, CHILD_OBSERVED_PANEL) && !FrameGetChild(view, CHILD_PARTY))
        GmViewShowPartyWindow(view, true);
}

// Handles closing and detaching for the observers' party frames. True means the notification is
// dealt with, even when no panel could be made; false leaves other frames, other notifications and
// players' windows to the caller.
bool GmViewObservedPartyNotify(HFrame view, const FrameNotifyData& notify) {
    constexpr uint32_t NOTIFY_CLOSING = 7, NOTIFY_DETACH = 8;
    constexpr uint32_t PARTY_MSG_SELECT = 91;
    State& s = View();
    const uint32_t code = notify.childCode;
    if (!s.observing || (code != CHILD_PARTY && code != CHILD_OBSERVED_PANEL))
        return false;
    if (notify.notifyId == NOTIFY_CLOSING) {
        if (code == CHILD_OBSERVED_PANEL) {
            // The test keeps the count from dropping below zero.
            if (s.detachedPanels)
                --s.detachedPanels;
        } else {
            // The window is hidden through the mask, not destroyed, so the toggle can bring it
            // back.
            GmViewSetShowType(view, CHILD_PARTY, false, 0);
        }
        // The stored choice is cleared only once no detached panel is left, so closing the window
        // beside an open panel does not change it.
        if (!s.detachedPanels)
            PrefSetFlag(36, false);
        return true;
    }
    if (notify.notifyId != NOTIFY_DETACH)
        return false;
    // Words 0 and 1 are read as a signed position and word 4 is the selection passed to the new
    // panel.
    const auto* record = static_cast<const uint32_t*>(notify.data);
    if (!record || !s_gmViewPartyProc)
        return true;
    // One place for each party of the match: the window and the panels shown.
    uint32_t shown = 0;
    for (HFrame child = FrameGetRelative(view, 1, 0); child; child = FrameGetRelative(view, 5, child))
        if (FrameGetChildCode(child) == CHILD_OBSERVED_PANEL && FrameIsShown(child))
            ++shown;
    if (const HFrame party = FrameGetChild(view, CHILD_PARTY); party && FrameIsShown(party))
        ++shown;
    TArray<uint32_t> teams;
    MissionCliGetTeamIds(&teams);
    // With two teams, the window and one panel already fill both places, so a further detach is
    // accepted but creates nothing.
    if (shown >= teams.Count())
        return true;
    const HFrame panel = FrameCreate(view, 0x20, CHILD_OBSERVED_PANEL, s_gmViewPartyProc, nullptr, nullptr);
    if (!panel)
        return true;
    // Counted only after the frame was really created, to match the decrement made when a panel
    // closes.
    ++s.detachedPanels;
    FrameSendMsg(panel, PARTY_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(record[4])), nullptr);
    // The row's place inside the notifying window, on the view.
    const HFrame source = notify.childId;
    // The words are converted to signed before float, as a position may be negative: -5 read as
    // unsigned would become about 4.29 billion. Without a valid source frame the position is used
    // as it stands.
    const Vec2 at =
        source && FrameIsValid(source)
            ? FrameMapPoint(source, Vec2{float(int32_t(record[0])), float(int32_t(record[1]))}, view)
            : Vec2{float(int32_t(record[0])), float(int32_t(record[1]))};
    // The panel takes the size of the window it came from, or its own default size when that frame
    // is no longer valid.
    const Vec2 size = source && FrameIsValid(source) ? FrameGetDefSize(source) : FrameGetDefSize(panel);
    FrameSetRect(panel, at, size);
    return true;
}

void GmViewSetHudProc(uint32_t code, FrameProc proc) {
    SetHudProc(code, proc);
}

// Follows the same rules as SetHudProc: replace, remove on null, otherwise take a free slot.
// Entries are read only while a row is being created, so register them before CreateHud; a queue
// that already exists does not receive them.
void GmViewSetHudQueueEntry(uint32_t code, FrameProc proc) {
    for (HudProcOverride& entry : s_gmViewHudQueueEntries)
        if (entry.proc && entry.code == code) {
            entry.proc = proc;
            return;
        }
    if (!proc)
        return;
    for (HudProcOverride& entry : s_gmViewHudQueueEntries)
        if (!entry.proc) {
            entry = {code, proc};
            return;
        }
    AssertFailed("a free heads-up queue entry", __FILE__, __LINE__);
}
