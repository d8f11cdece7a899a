// What the party search controls share inside the module.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// The description editor's notifications to the window.
enum : uint32_t {
    PT_SEARCH_DESC_NOTIFY_ENTER = 7,
    PT_SEARCH_DESC_NOTIFY_TYPE = 8,
};

inline void* PtSearchValue(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
inline uint32_t PtSearchWord(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
// A game button with the label of a text id.
HFrame PtSearchButton(HFrame parent, uint32_t style, uint32_t code, TextId text);
// A mouse-transparent static text.
HFrame PtSearchText(HFrame parent, uint32_t style, uint32_t code, const char16_t* name);
// Sets a static text to a text id without parameters.
void PtSearchSetTextId(HFrame text, TextId id);
// The own party leader's name (null without a party).
CodedString PtSearchLeaderName();
// The party page of a map without party search: no list, its tab disabled.
uint32_t PtSearchEmptyPage(const FrameMsgHdr& hdr, void* data, void* out);
void PtSearchWindowLayout(HFrame window, float width, float height);
// Whether the current territory is 2, where parties filter by language.
bool PtSearchInTerritoryTwo();
// A row's press of the first button: it asks its list for the selection, and a double click then
// activates it (notification 9).
void PtSearchRowPressed(HFrame row, const void* mouseData);
// A row that moved puts its tooltip on the side of the screen away from it.
void PtSearchRowTooltipSide(HFrame row);
