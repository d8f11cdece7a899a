// The attributes window's statistics panel, factions tab and titles tab, and the title rules they
// follow.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"

#include <cstdint>

uint32_t AttribStatsProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribFactionsProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: const uint32_t* naming the faction (below CHAR_FACTIONS).
uint32_t AttribFactionRowProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribTitlesProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: const uint32_t* naming the title.
uint32_t AttribTitleRowProc(const FrameMsgHdr& hdr, void* data, void* out);

// A title's progress through its tier, 0 to 1: thousandths up to 1000 points, full at the top tier,
// none while the next tier does not start above the current one.
float AttribTitleProgress(const CharTitle& title);
// The title's bar: its range and value.
void AttribTitleBar(const CharTitle& title, uint32_t* range, uint32_t* value);
// The titles' order: true when a does not come before b (top tiers first, then by kind, tier value
// descending and progress descending).
bool AttribTitleAfter(const CharTitle& a, const CharTitle& b);
// Whether a title has the client data a row needs.
bool AttribTitleListed(uint32_t titleId);
