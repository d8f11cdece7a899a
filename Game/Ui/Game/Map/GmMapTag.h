// Location tags: the small frames on the world map that stand for one map each, an icon made of a
// stack of images and the map's name below it. Which images an icon stacks follows the map's
// kind, the world's art style, the character's progress in the map and the mouse; the images come
// from 58 image lists cut once from their art and shared by every tag.
//
// The rules are plain functions over a GmMapTagFacts record so that they can be checked without
// frames; the frame procedures gather the facts from the game-state clients through GmMapTagState.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

class TBitArray;
namespace GuildClient {
struct Listing;
}

constexpr uint32_t GM_MAP_LOCATION_IMAGE_LISTS = 58;
constexpr uint32_t GM_MAP_LOCATION_GEOMETRIES = 23;
// The image child of token i has this child code plus i.
constexpr uint32_t GM_MAP_TAG_CHILD_IMAGE_FIRST = 0x1000000;
constexpr uint32_t GM_MAP_TAG_CHILD_IMAGE_TERM = 0x2000000;

enum : uint32_t {
    GM_MAP_IMAGE_TOKEN_FILL_BACKGROUND = 0,
    GM_MAP_IMAGE_TOKEN_FILL_EMBLEM = 1,
    GM_MAP_IMAGE_TOKEN_COLOR = 2,
    GM_MAP_IMAGE_TOKEN_IMAGE_LIST = 3,
};
// The list whose anchor, size and insets a faction fill takes.
constexpr uint32_t GM_MAP_FILL_LIST = 14;
// The list index faction fills name (one past the real lists).
constexpr uint32_t GM_MAP_FILL_MARK = 58;
constexpr GrColor GM_MAP_TAG_COLOR = 0xFFB000B0;
constexpr GrColor GM_MAP_TAG_COLOR_HOVER = 0xFFFF00FF;
constexpr uint32_t GM_MAP_TAG_CURSOR_FILE = 36880;
constexpr uint32_t GM_MAP_TAG_LABEL_STYLE_PLACE = 8;
constexpr uint32_t GM_MAP_TAG_LABEL_STYLE_NAME = 7;
constexpr GrColor GM_MAP_TAG_LABEL_QUEST = 0xFF00FF00;

struct GmMapImageToken {
    uint32_t type;
    uint32_t listIndex;
    uint32_t imageIndex;
    uint32_t pulse;  // 1: the image pulses while the map waits to be done
    bool operator==(const GmMapImageToken&) const = default;
};

// One image list: the art and how it is cut.
struct GmMapTagListArt {
    uint32_t artFile;
    bool single;  // the whole art is one image
    uint32_t format;
    uint32_t value;
    uint32_t geometry;
};
struct GmMapTagGeometry {
    uint32_t artW, artH;
    uint32_t imageW, imageH;
    uint32_t images;
    uint32_t insetL, insetT, insetR, insetB;
    uint32_t anchorX, anchorY;
};
extern const GmMapTagListArt GM_MAP_TAG_LISTS[GM_MAP_LOCATION_IMAGE_LISTS];
extern const GmMapTagGeometry GM_MAP_TAG_GEOMETRIES[GM_MAP_LOCATION_GEOMETRIES];
// What FrameImageListCreateFromArt is given for a list: a single list is one image whose art size
// is its image size.
struct GmMapTagListCut {
    uint32_t artFile, format, value, flags;
    uint32_t imageW, imageH, artW, artH, count;
    uint32_t anchorX, anchorY;
    uint32_t insetL, insetT, insetR, insetB;
};
GmMapTagListCut GmMapTagGetListCut(uint32_t list);

// Everything the image rules read of one map and the character.
struct GmMapTagFacts {
    uint32_t mapId;
    uint32_t world;     // the row's world
    uint32_t kind;      // GmMapLocationKind
    uint32_t rowFlags;  // the row's flags
    uint32_t displayState;
    bool mode;               // the party's alternate mode (PartyCliIsReady)
    bool hover;              // the icon is under the mouse
    bool completed;          // the map's bit in the completed set of the mode
    bool bonus;              // the map's bit in the bonus set of the mode
    bool marked;             // the map's bit in the location-tag bits
    uint32_t locationFlags;  // 0..3, of the mode
    uint32_t allegiance;     // GmMapMissionGetAllegiance
};
// The image tokens of a map, bottom first.
void GmMapTagBuildTokens(const GmMapTagFacts& facts, TArray<GmMapImageToken>* tokens);
// Whether the map's icon pulses.
bool GmMapTagIsWaiting(const GmMapTagFacts& facts);

// The game state the tags read. Every member is set; GmMapTagSetState(nullptr) restores the live
// game-state clients.
struct GmMapTagState {
    bool (*partyReady)();
    const TBitArray& (*completeBits)(bool mode);  // mode: the party mode's sets
    const TBitArray& (*bonusBits)(bool mode);
    const TBitArray& (*locationTagBits)();
    const TBitArray& (*challengeDoneBits)();
    uint32_t (*locationFlags)(uint32_t mapId, bool mode);
    uint32_t (*currentMapId)();
    const GuildClient::Listing* (*holder)(uint32_t mapId);
};
void GmMapTagSetState(const GmMapTagState* state);
const GmMapTagState& GmMapTagGetState();

// The map's kind as the tags and the world map see it: the row's type, with maps that wait for an
// unlocking quest shown as kind 10.
uint32_t GmMapLocationKind(uint32_t mapId);
// The facts of a map for the current character.
GmMapTagFacts GmMapTagGatherFacts(uint32_t mapId, uint32_t displayState, bool hover);
// What the map name label shows of the current map: its row's name, its kind as above, whether it
// is an outpost, a guild hall's guild and the guild holding the map; false without a current map.
struct GmLabelMapInfo;
bool GmMapLabelInfo(GmLabelMapInfo* info);

// ---- Frames ----
// The container the world map makes for a map: icon child 0 and label child 1. Create parameter:
// a pointer to the map id.
enum : uint32_t {
    GM_MAP_LOCATION_CHILD_ICON = 0,
    GM_MAP_LOCATION_CHILD_LABEL = 1,
};
constexpr uint32_t GM_MAP_LOCATION_MSG_GET_MAP = 86;        // out: uint32_t map id
constexpr uint32_t GM_MAP_LOCATION_MSG_DISPLAY_STATE = 87;  // data: 0 or 1 in place of the pointer
enum : uint32_t {
    GM_MAP_LOCATION_NOTIFY_CLICK = 7,
    GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK = 8,
};
uint32_t GmMapLocationProc(const FrameMsgHdr& hdr, void* data, void* out);
// The icon; create parameter: the map id in place of the pointer.
uint32_t GmMapLocationTagProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tokens an icon shows now (tests and the world map's pick).
const TArray<GmMapImageToken>* GmMapLocationTagGetTokens(HFrame icon);
// The shared image list of a list index while any icon lives; null otherwise.
HFrameImageList GmMapLocationTagGetList(uint32_t list);
