// Proximity interaction: a short list of interactable agents near the player (characters to talk
// to, items to pick up, gadgets to use). The tracker, ticked by the game view, finds them and
// announces additions and removals (UI_MSG_PROXIMITY_ADDED / _REMOVED); the list frame, a HUD
// child of the game view, shows them, keeps one selected (UI_MSG_PROXIMITY_SELECTED) and notifies
// its parent with code 7 and a GmProximityEntry when one is activated.
//
// Main thread only.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The payload of the three proximity messages and of the activation.
struct GmProximityEntry {
    AgentId agentId;
    uint32_t kind;  // the world action: 2, 3 or 5
};

// Key actions of the list: activate the selection, select the next entry.
enum : uint32_t {
    GM_PROXIMITY_KEY_ACTIVATE = 311,
    GM_PROXIMITY_KEY_NEXT = 312,
};
constexpr uint32_t GM_PROXIMITY_NOTIFY_ACTIVATE = 7;

void ProximityTrackerInit();
// Every frame with its elapsed seconds.
void ProximityTrackerUpdate(float elapsed);
// Removes every entry, last first, each announced.
void ProximityTrackerClear();
// The list must be empty.
void ProximityTrackerFree();
uint32_t ProximityTrackerCount();
bool GmProximityIsTracked(uint32_t kind);

// The list frame's procedure (no create parameter): the hint (child 0), the list (child 2) of items
// (GmProximityItemProc, create parameter a GmProximityEntry, code the item id), one selected.
uint32_t GmProximityListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmProximityItemProc(const FrameMsgHdr& hdr, void* data, void* out);
bool GmProximityItemIsSelected(HFrame item);

// The item's name label and the picture of an item lying in the world come from the controls
// library, which registers them; without them an item shows only its fixed icons.
struct GmProximityItemParts {
    FrameProc nameProc;       // the agent name label (86 the agent, 93 the text style)
    FrameProc itemImageProc;  // the item image
    void (*setItem)(HFrame image, uint32_t itemId);
};
void GmProximitySetItemParts(const GmProximityItemParts* parts);
// The art of the list items: the icons of characters (kind 2) and gadgets (kind 5), and the
// items' background.
enum : uint32_t {
    GM_PROXIMITY_ART_CHARACTER = 0x1025229,
    GM_PROXIMITY_ART_GADGET = 0x105dac7,
    GM_PROXIMITY_ART_BACKGROUND = 0x105dac5,
};
enum : uint32_t {
    GM_PROXIMITY_ITEM_CHILD_ICON = 0,
    GM_PROXIMITY_ITEM_CHILD_NAME = 1,
};
