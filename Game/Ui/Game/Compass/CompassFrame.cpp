// The compass frame: its layout, the centre and up vector every component uses, the command
// selection (which flag hangs on the cursor), its mouse, drag-and-drop and key handling and the game
// messages it follows.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <bit>
#include <cmath>
#include <new>

namespace {

constexpr uint32_t COMPASS_BUTTON_FILE = 256681;
constexpr uint32_t COMPASS_FLAG_FILE = 256682;
// Shown as the cursor texture while a dragged flag is over something that does not accept it.
constexpr uint32_t COMPASS_NO_DROP_FILE = 89820;
constexpr uint32_t COMPASS_PREF_NORTH_UP = 92;
constexpr uint32_t COMPASS_TIMER_ARMED = 0;
// How long a first command key press waits before it counts as a single press. Selection by key
// therefore lags by this much, since CompassOnTimer does the selecting.
constexpr float COMPASS_DOUBLE_PRESS_SECONDS = 0.2f;

// CompassOnCreate registers the frame for each of these. A new case in CompassOnGameMsg needs its
// message added here too.
const uint32_t COMPASS_GAME_MSGS[] = {
    UI_MSG_MAP_EXPLORED,         UI_MSG_MARKER_CHANGED,       UI_MSG_COMPASS_DRAWING,
    UI_MSG_COMPASS_POINT,        UI_MSG_HERO_MOVE_TO_POINT,   UI_MSG_PARTY_TARGET,
    UI_MSG_PARTY_TARGET_CHANGED, UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
    UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,   UI_MSG_PARTY_LEADER_CHANGED,
    UI_MSG_PREF_FLAG_CHANGED,    UI_MSG_CHALLENGE_CHANGED,    UI_MSG_CHALLENGE_CLEARED,
    UI_MSG_CHALLENGE_ACTIVE,     UI_MSG_CHALLENGE_REMOVED,    UI_MSG_CHALLENGE_TRACKED,
    UI_MSG_CHALLENGE_MARKER,
};

// One instance per compass frame, created by CompassOnCreate and reached through the frame's class
// parameter. It owns the components and both image lists until CompassOnDestroy. The component
// pointers stay null until the first content build, so code that runs on messages has to check
// them.
struct Compass {
    // The flag now being placed, or COMPASS_NO_COMMAND. This is a flag number, not a command table
    // slot; slots go through CompassCommandTableSlotToFlag first.
    uint32_t selected;
    // Unit vector of the camera's horizontal offset. It keeps its last value when the offset is
    // too short to give a direction.
    Vec2 cameraDir;
    // Set when a selection starts from none; the next CompassUpdate starts the drag and resets it.
    uint32_t dragPending;
    // The flag whose key was pressed once and whose timer is running. It is separate from selected
    // because the press may still turn into a clear.
    uint32_t armed;
    HFrame frame;
    // The marker the tooltip was last worked out for, 0 for none. It keeps the tooltip from being
    // rebuilt on each drag message over the same marker.
    uint32_t hoveredMarker;
    // World point at the middle of the compass. Its target follows the viewed agent or marker; its
    // value is what the components are given.
    Spring2 centre;
    // Null while the player has nobody to command; the other components exist from the first build
    // on.
    CompassAIControl* controls;
    CompassCanvas* canvas;
    CompassModel* dial;
    CompassMap* minimap;
    CompassMarker* markers;
    CompassTarget* targets;
    HFrameImageList buttonImages;
    HFrameImageList flagImages;
    CompassLayout layout;
    // The world direction drawn upwards: {0, 1} when the north-up preference is set, else
    // cameraDir.
    Vec2 up;
};

// Gives null before creation and after destruction, and CompassFrameProc then falls back to the
// default handling.
Compass* CompassOf(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<Compass*>(*hdr.param) : nullptr;
}

Compass* CompassOfFrame(HFrame frame) {
    return static_cast<Compass*>(FrameGetClassInstance(frame, CompassFrameProc));
}

// Takes a flag number or COMPASS_NO_COMMAND. The selection has no drag of its own: callers that
// drop a flag hanging on the cursor also call FrameCancelDrag.
void CompassSelect(Compass* compass, uint32_t command) {
    compass->selected = command;
    FrameInvalidateContent(compass->frame);
}

void CompassDeselect(Compass* compass) {
    CompassSelect(compass, COMPASS_NO_COMMAND);
}

// Selecting a command while none was hangs its flag on the cursor at the next update.
void CompassSelectFromNone(Compass* compass, uint32_t command) {
    // Must be tested before CompassSelect overwrites the old value. Changing from one flag to
    // another does not request a new drag.
    if (compass->selected == COMPASS_NO_COMMAND)
        compass->dragPending = 1;
    CompassSelect(compass, command);
}

// A flag counts as missing when both its coordinates are infinite. Flag 0 is the party's target;
// flag n belongs to the nth hero of the enumeration.
bool CompassFlagPlaced(uint32_t flag) {
    if (flag == 0) {
        uint32_t target[4];
        CharCliGetPartyTarget(target);
        // The target's coordinates arrive as raw words, so their bits are reinterpreted as floats,
        // not converted.
        return !(std::isinf(std::bit_cast<float>(target[0])) && std::isinf(std::bit_cast<float>(target[1])));
    }
    uint32_t index = 0;
    const CharActiveHero* hero = nullptr;
    // Flag 3 calls the enumeration three times and keeps the third hero. If it runs out earlier,
    // that flag has no hero and so cannot be placed.
    for (uint32_t i = 0; i < flag; ++i)
        if (!(hero = CharCliHeroEnum(&index)))
            return false;
    return !(std::isinf(hero->point.x) && std::isinf(hero->point.y));
}

// Controls are wanted outside outposts by a player who has heroes, or by a party leader whose
// party has henchmen or heroes. Tested at each content build while no controls exist.
bool CompassWantsControls() {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    if (CharCliHeroCount())
        return true;
    if (!PartyCliIsLeaderFlag())
        return false;
    const uint32_t party = PartyCliGetOwnPartyId();
    return PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party);
}

bool CompassFinite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Runs once per frame from FRAME_MSG_PREPARE and once at the end of each build. It works out
// centre and up first, then hands the same pair to the components so that they stay aligned. A
// call from the build passes fromBuild, since invalidating there would ask for another rebuild
// straight away.
void CompassUpdate(Compass* compass, float dt, bool fromBuild = false) {
    // Comes before the minimap test, so a requested drag starts even when there is no content to
    // update.
    if (compass->dragPending) {
        FrameDragStart(compass->frame, 0, 1, 0, nullptr, 0);
        FrameInvalidateContent(compass->frame);
        compass->dragPending = 0;
    }
    // CompassOnBuild creates the minimap together with the other four components before it calls
    // here, so this one test covers them all.
    if (!compass->minimap)
        return;
    const AgentId agent = AvGetViewAgent();
    CharMarkerInfo marker;
    // The viewed agent has priority and the viewed marker is the fallback. With neither, the
    // target stays where it was and the compass does not jump.
    if (agent && AvValidate(agent)) {
        Vec3 p;
        AvGetPosition(&p, agent);
        compass->centre.target = {p.x, p.y};
    } else if (const uint32_t markerId = AvGetViewMarker(); markerId && CharCliMarkerGet(markerId, &marker)) {
        compass->centre.target = {marker.x, marker.y};
    }
    // An observer's view can switch between distant agents, so the centre glides there. Otherwise
    // it sits exactly on the target, with no lag behind the player.
    if (MissionCliIsObserver())
        MathSpring2Update(&compass->centre, dt);
    else
        compass->centre.value = compass->centre.target;
    Vec3 offset;
    GmCamGetTargetOffset(&offset, 0);
    float length2 = offset.x * offset.x + offset.y * offset.y;
    // Looking almost straight down leaves hardly any horizontal offset, and normalising it would
    // give a wild direction; the last good one is kept.
    if (length2 > 0.001f) {
        // Replaces the squared length by its inverse square root, so from here on length2 is a
        // scale factor. An offset of (3, 4) gives 25, then about 0.2, and a direction of about
        // (0.6, 0.8).
        MathFastInvSqrt(&length2);
        compass->cameraDir = {offset.x * length2, offset.y * length2};
    }
    compass->up = PrefGetFlag(COMPASS_PREF_NORTH_UP) ? Vec2{0, 1} : compass->cameraDir;
    CompassCanvasUpdate(compass->canvas, compass->centre.value, compass->up);
    CompassModelUpdate(compass->dial, compass->up);
    CompassMapUpdate(compass->minimap, compass->centre.value, compass->up);
    // The targets also take the camera direction, because up no longer tells it when north-up is
    // set.
    CompassTargetUpdate(compass->targets, compass->centre.value, compass->up, compass->cameraDir, dt);
    CompassMarkerUpdate(compass->markers, compass->centre.value, compass->up);
    // The layers hold copies of the models: they take the new texture transforms at a rebuild.
    if (!fromBuild)
        FrameInvalidateContent(compass->frame);
}

void CompassOnCreate(const FrameMsgHdr& hdr) {
    // The empty braces zero every member, so the component pointers start null and hoveredMarker
    // starts at none.
    Compass* compass = new (MemAlloc(sizeof(Compass), 0, __FILE__, __LINE__)) Compass{};
    // These need an explicit value because 0 is a real flag, the party's.
    compass->selected = compass->armed = COMPASS_NO_COMMAND;
    // Gives a valid direction before the first camera offset has been read.
    compass->cameraDir = compass->up = {0, 1};
    compass->frame = hdr.frameId;
    compass->centre.smoothTime = 0.5f;
    char16_t path[3];
    MakeArchiveFilePath(COMPASS_BUTTON_FILE, path);
    compass->buttonImages = FrameImageListCreateFromArt(2, 7, 18, {64, 64}, {256, 512}, path, 27);
    MakeArchiveFilePath(COMPASS_FLAG_FILE, path);
    compass->flagImages = FrameImageListCreateFromArt(17, 7, 18, {32, 32}, {128, 64}, path, 8);
    *hdr.param = compass;
    // Without this registration the per-frame CompassUpdate would not be driven.
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
    for (const uint32_t msg : COMPASS_GAME_MSGS)
        FrameRegisterMsg(hdr.frameId, msg);
    FrameSetMouseFlags(hdr.frameId, 8, 0);
}

void CompassOnDestroy(const FrameMsgHdr& hdr) {
    Compass* compass = CompassOf(hdr);
    if (!compass)
        return;
    // The components go before the image lists, because the controls and the canvas were created
    // with those lists.
    CompassCanvasFree(compass->canvas);
    CompassModelFree(compass->dial);
    CompassMapFree(compass->minimap);
    CompassTargetFree(compass->targets);
    CompassMarkerFree(compass->markers);
    CompassAIControlFree(compass->controls);
    if (compass->buttonImages)
        FrameImageListClose(compass->buttonImages);
    if (compass->flagImages)
        FrameImageListClose(compass->flagImages);
    // The instance was built by placement new in memory from MemAlloc, so it is destroyed and
    // freed in two steps; delete would not match.
    compass->~Compass();
    MemFree(compass);
    *hdr.param = nullptr;
}

// Runs at each content build, which also follows every FrameInvalidateContent. Components are
// created once and resized afterwards, so their state survives a rebuild; only their layers are
// set again each time.
void CompassOnBuild(Compass* compass, const FrameContentParams& params) {
    compass->layout = CompassGetLayout(params.width, params.height);
    const CompassLayout& layout = compass->layout;
    // Controls can appear at a later build than the rest, for example after a hero joins and the
    // party message invalidates the content. Once created they are kept until the frame is
    // destroyed.
    if (compass->controls)
        CompassAIControlResize(compass->controls, layout.discSize);
    else if (CompassWantsControls())
        compass->controls = CompassAIControlCreate(layout.discSize, compass->buttonImages);
    // The dial stands for all five components of this branch: they are created together, so one
    // pointer tells whether they exist.
    if (compass->dial) {
        CompassMarkerResize(compass->markers, layout.disc);
        CompassModelResize(compass->dial, layout.disc);
        CompassMapResize(compass->minimap, layout.disc);
        CompassTargetResize(compass->targets, layout.disc);
        CompassCanvasResize(compass->canvas, layout.disc);
    } else {
        compass->markers = CompassMarkerCreate(layout.disc);
        compass->dial = CompassModelCreate(layout.disc);
        compass->minimap = CompassMapCreate(layout.disc);
        compass->targets = CompassTargetCreate(compass->frame, layout.disc);
        compass->canvas = CompassCanvasCreate(compass->frame, layout.disc, compass->flagImages);
    }
    if (compass->controls)
        CompassAIControlLayout(compass->controls, compass->frame);
    CompassMarkerSetLayers(compass->markers, compass->frame);
    CompassCanvasSetLayers(compass->canvas, compass->frame);
    CompassModelSetLayers(compass->dial, compass->frame);
    CompassMapSetLayers(compass->minimap, compass->frame);
    CompassTargetSetLayers(compass->targets);
    // No time has passed, but the fresh layers need the current centre and up before they are
    // shown.
    CompassUpdate(compass, 0, true);
}

// What the command controls make of a point: the command, whether it hit the clear button, and
// whether it may not be used now. Without controls: nothing, and unavailable.
uint32_t CompassResolve(Compass* compass, const Vec2& point, bool* unavailable, bool* clearHit) {
    *unavailable = true;
    *clearHit = false;
    if (!compass->controls)
        return COMPASS_NO_COMMAND;
    *unavailable = false;
    return CompassAIControlResolve(compass->controls, compass->frame, point, unavailable, clearHit);
}

// Finishes a click. The controls get the first say on the point, in the order unavailable, clear
// button, empty, command; the canvas then gets its release in each case, so a press begun there is
// also ended.
void CompassOnButtonUp(Compass* compass, const FrameMouseMsg& mouse) {
    const Vec2 point = {mouse.x, mouse.y};
    // A click overrides a key press still waiting for its double-press time; otherwise the timer
    // would change the selection just after it.
    compass->armed = COMPASS_NO_COMMAND;
    FrameKillTimer(compass->frame, COMPASS_TIMER_ARMED);
    if (compass->controls) {
        bool unavailable, clearHit;
        const uint32_t command = CompassResolve(compass, point, &unavailable, &clearHit);
        if (unavailable) {
            CompassDeselect(compass);
        } else if (clearHit) {
            if (compass->canvas)
                CompassCanvasClearFlag(compass->canvas, compass->frame, COMPASS_NO_COMMAND);
            CompassDeselect(compass);
        } else if (command == COMPASS_NO_COMMAND) {
            FrameCancelDrag();
            CompassDeselect(compass);
        } else {
            // The controls answer with a table slot while the selection holds a flag, hence the
            // conversion. COMPASS_NO_COMMAND is not a slot and has been sorted out above.
            CompassSelectFromNone(compass, CompassCommandTableSlotToFlag(command));
        }
    }
    if (compass->canvas)
        CompassCanvasRelease(compass->canvas, point);
}

// Decides what releasing a dragged flag does. The first match wins: unavailable control, double
// click, clear button, command button, marker, then the open map. Most branches end with the flag
// off the cursor.
void CompassOnDrop(Compass* compass, const FrameDragTargetMsg& drop) {
    const Vec2 point = {drop.x, drop.y};
    bool unavailable, clearHit;
    const uint32_t command = CompassResolve(compass, point, &unavailable, &clearHit);
    // CompassResolve also reports unavailable when there are no controls. Testing the controls
    // first lets drops on markers and on the map still work then.
    if (compass->controls && unavailable) {
        CompassDeselect(compass);
    } else if (drop.doubleClick & 1) {
        if (compass->canvas)
            CompassCanvasClearFlag(
                compass->canvas, compass->frame,
                command == COMPASS_NO_COMMAND ? command : CompassCommandTableSlotToFlag(command));
        CompassDeselect(compass);
    } else if (clearHit) {
        if (compass->canvas)
            CompassCanvasClearFlag(compass->canvas, compass->frame, COMPASS_NO_COMMAND);
        CompassDeselect(compass);
    } else if (command != COMPASS_NO_COMMAND) {
        const uint32_t flag = CompassCommandTableSlotToFlag(command);
        // Dropping a flag back on its own button puts it away; dropping it on another button
        // switches to that one.
        if (flag == compass->selected)
            CompassDeselect(compass);
        else
            CompassSelectFromNone(compass, flag);
    } else if (const uint32_t marker =
                   compass->markers ? CompassMarkerHitTest(compass->markers, point, nullptr) : 0) {
        CharMarkerInfo info;
        // The flag takes the marker's own position and plane, not the drop point, so it lands
        // exactly on the marker. The call is given the frame but not the flag, so the selection is
        // cleared only after it.
        if (compass->selected != COMPASS_NO_COMMAND && compass->canvas && CharCliMarkerGet(marker, &info))
            CompassCanvasPlaceFlagAtPosition(compass->canvas, compass->frame,
                                             {info.x, info.y, info.plane, 0});
        CompassDeselect(compass);
    } else {
        // The last argument tells a drop (1) from an ordinary mouse press (0).
        if (compass->canvas)
            CompassCanvasPress(compass->canvas, point, compass->frame, 1);
        CompassDeselect(compass);
    }
}

// Takes a table slot, or COMPASS_NO_COMMAND to cancel. A first press only arms the flag;
// CompassOnTimer selects it 0.2 seconds later. Presses at 0 and 0.15 seconds are a double press
// and clear a placed flag. With presses at 0 and 0.3 the timer selects at 0.2, the second press
// arms again, and the timer at 0.5 deselects.
void CompassOnCommandKey(Compass* compass, uint32_t key) {
    if (!compass->controls)
        return;
    // The cancel value is not a slot, so it has to be handled before the range check below.
    if (key == COMPASS_NO_COMMAND) {
        FrameKillTimer(compass->frame, COMPASS_TIMER_ARMED);
        if (compass->selected != COMPASS_NO_COMMAND) {
            CompassDeselect(compass);
            FrameCancelDrag();
            compass->armed = COMPASS_NO_COMMAND;
        }
        return;
    }
    if (!(key < AI_COMMAND_FLAGS))
        AssertFailed("aiFlag < AI_COMMAND_FLAGS", __FILE__, __LINE__);
    const uint32_t flag = CompassCommandTableSlotToFlag(key);
    // Leaves before the timer is touched, so the key of an unavailable flag does not disturb one
    // that is already armed.
    if (!CompassCommandAvailable(flag))
        return;
    FrameKillTimer(compass->frame, COMPASS_TIMER_ARMED);
    // Also taken when a different flag was armed: that one is dropped unselected and the wait
    // starts afresh for the new flag.
    if (flag != compass->armed) {
        FrameSetTimer(compass->frame, COMPASS_TIMER_ARMED, COMPASS_DOUBLE_PRESS_SECONDS);
        compass->armed = flag;
        return;
    }
    // A second press within the double-press time clears that flag instead of selecting it.
    if (CompassFlagPlaced(flag)) {
        if (compass->canvas)
            CompassCanvasClearFlag(compass->canvas, compass->frame, flag);
        CompassDeselect(compass);
        FrameCancelDrag();
    }
    compass->armed = COMPASS_NO_COMMAND;
}

// The double-press time ran out, so the press was a single one. It toggles: the flag already
// selected is put away, any other one is selected.
void CompassOnTimer(Compass* compass) {
    // The flag may have been disarmed in the meantime, by a click for example.
    if (compass->armed == COMPASS_NO_COMMAND)
        return;
    if (compass->selected == compass->armed) {
        CompassDeselect(compass);
        FrameCancelDrag();
    } else {
        CompassSelectFromNone(compass, compass->armed);
    }
    compass->armed = COMPASS_NO_COMMAND;
}

void CompassOnDragMove(Compass* compass, const FrameDragSourceMsg& drag) {
    // Indexed by flag, with one extra entry at the end for no command.
    static const uint32_t CURSORS[AI_COMMAND_FLAGS + 1] = {265536, 265538, 265540, 265542, 265538,
                                                           265538, 265538, 265538, 265536};
    char16_t path[3];
    // The clamp sends every value past the last flag to that extra entry, keeping the index inside
    // the table.
    MakeArchiveFilePath(CURSORS[std::min(compass->selected, AI_COMMAND_FLAGS)], path);
    FrameSetCursorFile(compass->frame, path, 0, 0);
    if (!drag.accept) {
        MakeArchiveFilePath(COMPASS_NO_DROP_FILE, path);
        FrameSetCursorTextureFile(compass->frame, path);
    }
}

// A flag placed on a visible marker shows highlighted.
bool CompassMarkerAt(const Compass* compass, const Vec2& world) {
    // Infinite coordinates mean the flag was taken away; they are kept out of the marker search.
    return compass->markers && std::isfinite(world.x) && std::isfinite(world.y) &&
           CompassMarkerFindAt(compass->markers, world) != 0;
}

// A quest that is not the active one does not move the target.
void CompassOnQuest(Compass* compass, uint32_t questId, const Vec2& at) {
    uint32_t active = 0, mapId = 0;
    AgentPosition position{};
    // With no active quest any quest message is accepted, so the target can still be set.
    if (CharCliQuestGetActive(&active, &position, &mapId) && active != questId)
        return;
    // Infinity in both coordinates means the quest has no place to show, as it does for flags.
    if (std::isinf(at.x) && std::isinf(at.y))
        CompassTargetClearQuest(compass->targets);
    else
        CompassTargetSetQuest(compass->targets, questId, at, true);
}

// The marker under a dragged flag names itself, placed away from the screen's nearest corner.
void CompassMarkerTooltip(Compass* compass, const Vec2& point) {
    if (!compass->markers)
        return;
    // Receives the marker's place on the compass, so the tooltip is anchored to the marker and not
    // to the moving pointer.
    Vec2 pixel = {0, 0};
    const uint32_t marker = CompassMarkerHitTest(compass->markers, point, &pixel);
    // Done before the early return, so the highlight is refreshed even if the marker is unchanged.
    CompassMarkerSetHovered(compass->markers, marker);
    if (marker == compass->hoveredMarker)
        return;
    compass->hoveredMarker = marker;
    CharMarkerInfo info;
    if (!marker) {
        FrameClearTooltip(compass->frame);
        return;
    }
    if (!CharCliMarkerGet(marker, &info) || !info.name || !info.name[0])
        return;
    Vec2 screen = {0, 0};
    // Frame 0 supplies the screen size against which the compass's own origin is compared below.
    FrameGetGeometry(0, nullptr, &screen, nullptr, nullptr);
    const Vec2 origin = FrameMapPoint(compass->frame, {0, 0}, 0);
    // Here y grows upwards, so a large y is the upper half. On a 1600 by 1200 screen an origin of
    // (1300, 900) is right and upper: the anchor is 12 and the offset (-12, -12), towards the
    // middle.
    const bool left = origin.x<screen.x / 2, upper = origin.y> screen.y / 2;
    // The size is in bytes and includes the terminator: a name of 4 characters gives 10.
    FrameSetTooltip(compass->frame, 0, UiTipTextProc, info.name,
                    uint32_t((StrLen(info.name) + 1) * sizeof(char16_t)));
    const uint32_t anchor = upper ? (left ? 10 : 12) : (left ? 3 : 5);
    FrameSetTooltipPlacement(compass->frame, 3, anchor,
                             {pixel.x + (left ? 12.0f : -12.0f), pixel.y + (upper ? -12.0f : 12.0f)});
}

// Forwards a game message to the component it concerns. The meaning of data depends on the
// message: a struct, an array of 32-bit words that may hold float bits, or a plain id in place of
// a pointer.
void CompassOnGameMsg(Compass* compass, uint32_t msg, const void* data) {
    const uint32_t* words = static_cast<const uint32_t*>(data);
    CompassCanvas* canvas = compass->canvas;
    switch (msg) {
        case UI_MSG_COMPASS_DRAWING:
            if (canvas && data) {
                const auto* notice = static_cast<const CharDrawNotice*>(data);
                // The count comes with the message, so it is limited to 16 knots before the canvas
                // reads them.
                CompassCanvasAddRemoteLine(canvas, notice->a, notice->b, std::min(notice->count, 16u),
                                           notice->knots);
            }
            break;
        case UI_MSG_COMPASS_POINT:
            // The point arrives in whole steps of 96 world units and is signed: words 10 and -3
            // become 960 and -288. Without the cast to int32_t the -3 would turn into a huge
            // positive number.
            if (canvas && words)
                CompassCanvasAddPing(
                    canvas, {96.0f * float(int32_t(words[0])), 96.0f * float(int32_t(words[1]))}, words[2]);
            break;
        case UI_MSG_HERO_MOVE_TO_POINT:
            if (canvas && words)
                CompassCanvasOnFlagChanged(
                    canvas, words[0],
                    {std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]), words[3], 0},
                    CompassMarkerAt(compass,
                                    {std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2])}));
            break;
        // Same as a hero's flag, but the message carries no flag number, so the coordinates start
        // at word 0 and flag 0 is passed.
        case UI_MSG_PARTY_TARGET:
            if (canvas && words)
                CompassCanvasOnFlagChanged(
                    canvas, 0, {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), words[2], 0},
                    CompassMarkerAt(compass,
                                    {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1])}));
            break;
        case UI_MSG_PARTY_TARGET_CHANGED:
            if (canvas && words)
                CompassCanvasPingAgent(canvas, words[1]);
            break;
        case UI_MSG_MAP_EXPLORED:
            if (compass->markers)
                CompassMarkerRetestVisibility(compass->markers);
            break;
        case UI_MSG_MARKER_CHANGED:
            // Here data is the marker id itself and must not be dereferenced.
            if (compass->markers)
                CompassMarkerUpdateMarker(compass->markers, uint32_t(uintptr_t(data)));
            break;
        // These four share one layout: quest id, then x and y as float bits.
        case UI_MSG_CHALLENGE_CHANGED:
        case UI_MSG_CHALLENGE_ACTIVE:
        case UI_MSG_CHALLENGE_TRACKED:
        case UI_MSG_CHALLENGE_MARKER:
            if (compass->targets && words)
                CompassOnQuest(compass, words[0],
                               {std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2])});
            break;
        case UI_MSG_CHALLENGE_CLEARED:
            if (compass->targets)
                CompassTargetClearQuest(compass->targets);
            break;
        case UI_MSG_CHALLENGE_REMOVED:
            // Removing some other quest leaves the shown target alone.
            if (compass->targets && words && CompassTargetGetQuestId(compass->targets) == words[0])
                CompassTargetClearQuest(compass->targets);
            break;
        case UI_MSG_PARTY_HENCHMAN_ADDED:
        case UI_MSG_PARTY_HENCHMAN_REMOVED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_HERO_REMOVED:
        case UI_MSG_PARTY_LEADER_CHANGED:
            // The rebuild is what creates the controls when the new party makes
            // CompassWantsControls true.
            FrameInvalidateContent(compass->frame);
            break;
        default:
            break;
    }
}

// The pointer and drag messages; the frame's default handling follows each of them.
void CompassOnPointerMsg(const FrameMsgHdr& hdr, Compass* compass, void* data) {
    switch (hdr.msgId) {
        case FRAME_MSG_HIT_TEST_CLIENT: {
            const auto& hit = *static_cast<const FrameHitTestMsg*>(data);
            const Vec2 point = {hit.x, hit.y};
            // Controls and markers are asked first, so they take the pointer even where the canvas
            // would decline it.
            if ((compass->controls && CompassAIControlClaims(compass->controls, compass->frame, point)) ||
                (compass->markers && CompassMarkerHitTest(compass->markers, point, nullptr)))
                *hit.element = 1;
            else if (compass->canvas)
                *hit.element = CompassCanvasHitTest(compass->canvas, point) ? 1 : 0;
            return;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto& mouse = *static_cast<const FrameMouseMsg*>(data);
            if (mouse.button != 0 || !CompassFinite(mouse.x, mouse.y))
                return;
            const Vec2 point = {mouse.x, mouse.y};
            // A press on the controls must not start a stroke or ping on the canvas;
            // CompassOnButtonUp acts on it at release.
            if (compass->controls && CompassAIControlClaims(compass->controls, compass->frame, point))
                return;
            if (compass->canvas)
                CompassCanvasPress(compass->canvas, point, compass->frame, 0);
            return;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            if (compass->controls)
                CompassAIControlOnMouseLeave(compass->controls, compass->frame, uint32_t(uintptr_t(data)));
            return;
        case FRAME_MSG_DRAG_END: {
            const auto& drag = *static_cast<const FrameDragSourceMsg*>(data);
            if (drag.type != 0)
                return;
            FrameClearCursor(compass->frame);
            compass->hoveredMarker = 0;
            if (compass->markers)
                CompassMarkerSetHovered(compass->markers, 0);
            FrameClearTooltip(compass->frame);
            // A refused drag puts the flag away. An accepted one leaves the selection to
            // CompassOnDrop, which may have chosen another flag.
            if (!drag.accept)
                CompassDeselect(compass);
            return;
        }
        case FRAME_MSG_DRAG_MOVE:
            CompassOnDragMove(compass, *static_cast<const FrameDragSourceMsg*>(data));
            return;
        case FRAME_MSG_DROP:
            CompassOnDrop(compass, *static_cast<const FrameDragTargetMsg*>(data));
            return;
        case FRAME_MSG_DRAG_HOVER:
            // Zero means the drag has left the compass. Clearing hoveredMarker lets the tooltip
            // come up again if the drag returns to the same marker.
            if (!uintptr_t(data)) {
                compass->hoveredMarker = 0;
                if (compass->markers)
                    CompassMarkerSetHovered(compass->markers, 0);
                FrameClearTooltip(compass->frame);
            }
            return;
        case FRAME_MSG_DRAG_OVER: {
            const auto& over = *static_cast<const FrameDragTargetMsg*>(data);
            if (over.type != 0)
                return;
            // Accepted before the position is checked, so the whole compass takes the drag and
            // CompassOnDrop sorts out what lies under it.
            if (over.accept)
                *over.accept = 1;
            if (!CompassFinite(over.x, over.y))
                return;
            if (compass->controls)
                CompassAIControlHover(compass->controls, compass->frame, {over.x, over.y});
            CompassMarkerTooltip(compass, {over.x, over.y});
            return;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto& mouse = *static_cast<const FrameMouseMsg*>(data);
            if (!CompassFinite(mouse.x, mouse.y))
                return;
            if (compass->controls)
                CompassAIControlHover(compass->controls, compass->frame, {mouse.x, mouse.y});
            if (compass->canvas)
                CompassCanvasMove(compass->canvas, {mouse.x, mouse.y});
            return;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto& mouse = *static_cast<const FrameMouseMsg*>(data);
            if (CompassFinite(mouse.x, mouse.y))
                CompassOnButtonUp(compass, mouse);
            return;
        }
        default:
            break;
    }
}

// The compass's own requests, answered here alone.
uint32_t CompassOnCommandMsg(const FrameMsgHdr& hdr, Compass* compass, void* data, void* out) {
    switch (hdr.msgId) {
        case COMPASS_MSG_PLACE_AT_SCREEN: {
            // Read before the flag is placed, because CompassDeselect below would change the
            // answer. The caller learns whether its click was used for a flag.
            const bool selected = compass->selected != COMPASS_NO_COMMAND;
            if (out)
                *static_cast<bool*>(out) = selected;
            if (selected && data) {
                if (compass->canvas)
                    CompassCanvasPlaceFlagAtScreenPoint(compass->canvas, compass->frame,
                                                        *static_cast<const Vec2*>(data));
                CompassDeselect(compass);
            }
            return 1;
        }
        case COMPASS_MSG_PLACE_AT_WORLD:
            if (compass->selected != COMPASS_NO_COMMAND && data) {
                if (compass->canvas)
                    CompassCanvasPlaceFlagAtWorldPoint(compass->canvas, compass->frame,
                                                       *static_cast<const Vec2*>(data));
                CompassDeselect(compass);
            }
            return 1;
        case COMPASS_MSG_IS_SELECTED:
            if (out)
                *static_cast<bool*>(out) = compass->selected != COMPASS_NO_COMMAND;
            return 1;
        case COMPASS_MSG_SHOW_PATH:
            if (compass->canvas && data) {
                const auto& path = *static_cast<const CompassPathMsg*>(data);
                CompassCanvasShowPath(compass->canvas, path.count, path.points);
            }
            return 1;
        case COMPASS_MSG_COMMAND_KEY:
            // The key is passed by value in the data pointer and is a table slot, unlike the flag
            // number taken by COMPASS_MSG_IS_PLACED.
            CompassOnCommandKey(compass, uint32_t(uintptr_t(data)));
            return 1;
        case COMPASS_MSG_CLEAR_ALL:
            if (compass->canvas)
                CompassCanvasClearFlag(compass->canvas, compass->frame, COMPASS_NO_COMMAND);
            CompassDeselect(compass);
            FrameCancelDrag();
            return 1;
        case COMPASS_MSG_GET_SELECTED:
            if (out)
                *static_cast<uint32_t*>(out) = compass->selected;
            return 1;
        case COMPASS_MSG_IS_PLACED: {
            // Already a flag number, so it is not converted from a slot.
            const uint32_t flag = uint32_t(uintptr_t(data));
            if (!(flag < AI_COMMAND_FLAGS))
                AssertFailed("aiFlag < AI_COMMAND_FLAGS", __FILE__, __LINE__);
            if (out)
                *static_cast<bool*>(out) = CompassFlagPlaced(flag);
            return 1;
        }
        default:
            return 0;
    }
}

// Content, measure, timers, the per-frame update and the game's broadcasts: 1 where the answer is
// the compass's alone (the measure), else 0 and the default handling follows.
uint32_t CompassOnFrameMsg(const FrameMsgHdr& hdr, Compass* compass, void* data) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            CompassOnBuild(compass, *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            const auto& measure = *static_cast<const FrameMeasureMsg*>(data);
            *measure.result = CompassMeasure(measure.width, measure.height);
            return 1;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == COMPASS_TIMER_ARMED)
                CompassOnTimer(compass);
            return 0;
        case FRAME_MSG_PREPARE:
            // The data is the elapsed time in a float; without it the update runs with no time
            // passing.
            CompassUpdate(compass, data ? *static_cast<const float*>(data) : 0);
            return 0;
        default:
            // Messages from this id upwards are game broadcasts; those without a case of their own
            // are ignored there.
            if (hdr.msgId >= 0x10000000u)
                CompassOnGameMsg(compass, hdr.msgId, data);
            return 0;
    }
}

}  // namespace

// Makes a square disc of side a, the smaller of the width and height / 1.1, and leaves the
// remaining height for the controls. At 200 by 220, a is 200, the disc starts at 20 and ends at
// 220.
CompassLayout CompassGetLayout(float width, float height) {
    const float a = std::min(height / 1.1f, width);
    return {{0, height - a, height / 1.1f, height}, {a, a}};
}

// Shrinks the offered size to a height of 1.1 times the width, the proportion CompassGetLayout
// divides by. An offer of 200 by 110 becomes 100 by 110; so does one of 100 by 220.
Vec2 CompassMeasure(float w, float h) {
    if (h < 1.1f * w)
        return {h / 1.1f, h};
    if (w < h / 1.1f)
        return {w, 1.1f * w};
    return {w, h};
}

// Entry point for the frame's messages. Creation is handled before the instance is looked up, as
// there is none yet. After that the compass's own requests are answered alone, while the others
// pass through both handlers and usually go on to FrameDefProc.
uint32_t CompassFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        CompassOnCreate(hdr);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        CompassOnDestroy(hdr);
        return 0;
    }
    Compass* compass = CompassOf(hdr);
    if (!compass)
        return FrameDefProc(hdr, data, out);
    // Relies on the compass's message ids forming one unbroken range; a new id outside these two
    // ends would not reach CompassOnCommandMsg.
    if (hdr.msgId >= COMPASS_MSG_PLACE_AT_SCREEN && hdr.msgId <= COMPASS_MSG_IS_PLACED)
        return CompassOnCommandMsg(hdr, compass, data, out);
    CompassOnPointerMsg(hdr, compass, data);
    if (CompassOnFrameMsg(hdr, compass, data))
        return 1;
    return FrameDefProc(hdr, data, out);
}

// This and the getters below give access to a compass by its frame. Component pointers are null
// before the first build, and remain owned by the compass: they are invalid once the frame is
// destroyed.
CompassAIControl* CompassGetControls(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->controls : nullptr;
}
CompassMarker* CompassGetMarkers(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->markers : nullptr;
}
CompassTarget* CompassGetTargets(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->targets : nullptr;
}
CompassMap* CompassGetMap(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->minimap : nullptr;
}
CompassCanvas* CompassGetCanvas(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->canvas : nullptr;
}
// Without a compass the answer is no command, not 0, which would read as the party's flag.
uint32_t CompassGetSelected(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->selected : COMPASS_NO_COMMAND;
}
uint32_t CompassGetArmed(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->armed : COMPASS_NO_COMMAND;
}
// The eased value, which for an observer can still be on its way to the viewed agent.
Vec2 CompassGetCentre(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->centre.value : Vec2{0, 0};
}
// The fallback points north, so callers get a usable unit vector even without a compass.
Vec2 CompassGetUp(HFrame frame) {
    const Compass* compass = CompassOfFrame(frame);
    return compass ? compass->up : Vec2{0, 1};
}
