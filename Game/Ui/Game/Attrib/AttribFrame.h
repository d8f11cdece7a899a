// The attributes window (the game view's "Attributes" dialog) and its pieces.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    ATTRIB_CHILD_DECK_0 = 0,
    ATTRIB_CHILD_DECK_1 = 1,
    ATTRIB_CHILD_DECK_2 = 2,
    ATTRIB_CHILD_STATS = 3,
    ATTRIB_CHILD_DOLL = 4,
    ATTRIB_CHILD_TABS = 5,
    ATTRIB_CHILD_NAME = 6,
    ATTRIB_CHILD_BADGES = 7,
    ATTRIB_CHILD_PROFESSIONS = 8,
};
enum : uint32_t {
    ATTRIB_TAB_ACCOUNT = 0,
    ATTRIB_TAB_FACTIONS = 1,
    ATTRIB_TAB_TITLES = 2,
    ATTRIB_TAB_DECK = 3,
};
uint32_t AttribFrameProc(const FrameMsgHdr& hdr, void* data, void* out);

// The window's tab control: tab buttons along the upper edge over one content frame per tab.
struct AttribTab {
    uint32_t tabId;
    uint32_t textId;
    uint32_t tabStyle;  // the content frame's styles
    FrameProc proc;
    void* createParam;
};
enum : uint32_t {
    ATTRIB_TABS_MSG_ADD = 86,      // const AttribTab*
    ATTRIB_TABS_MSG_CURRENT = 89,  // out: uint32_t tab id (4 before any is selected)
    ATTRIB_TABS_MSG_SELECT = 93,   // data: the tab id in place of the pointer
};
uint32_t AttribTabsProc(const FrameMsgHdr& hdr, void* data, void* out);

// The deck-builder panel's create parameter; the panel of kind 2 holds the agent's attribute list.
struct AttribDeckParam {
    AgentId agent;
    uint32_t kind;
};
uint32_t AttribDeckPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribAccountTabProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribAccountPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribPointsPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribAccountStatProc(const FrameMsgHdr& hdr, void* data, void* out);

// The tab the next window opens on (4: none yet); the reset is for tests.
uint32_t AttribGetRememberedTab();
void AttribResetRememberedTab();
