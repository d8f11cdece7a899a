// Agent texts: the small frames the game view draws over agents in the world. Name plates, speech
// bubbles and party markers keep out of each other's way; floating texts and numbers rise and fade
// and remove themselves; image markers stay on the screen's edge while their agent is off screen.
//
// Every agent text is a child of the game view frame, made with FrameCreate and one of the
// procedures below, its record as the create parameter. Each follows its agent by projecting the
// agent's position through the graphics core's view and projection transforms every update.
// Everything runs on the interface's event thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Flags of an agent text ----
constexpr uint32_t AT_FLAG_BACKGROUND = 0x1;
constexpr uint32_t AT_FLAG_HIDDEN = 0x4;
constexpr uint32_t AT_FLAG_SHORT_TEXT = 0x8;
constexpr uint32_t AT_FLAG_CLICKABLE = 0x10;
constexpr uint32_t AT_FLAG_ANCHOR_HEAD = 0x20;
constexpr uint32_t AT_FLAG_ANCHOR_BODY = 0x40;
constexpr uint32_t AT_FLAG_ANCHOR_OVERHEAD = 0x80;
constexpr uint32_t AT_FLAG_KEEP_ON_SCREEN = 0x100;
constexpr uint32_t AT_FLAG_TIMED = 0x200;      // speech bubble
constexpr uint32_t AT_FLAG_SIDE_ICON = 0x200;  // name plate
constexpr uint32_t AT_FLAG_NO_DESCRIPTION = 0x400;

// Child codes in the game view: the range's first code plus the agent id (below 0x1000000).
constexpr uint32_t AT_CHILD_FLOAT = 0x1000000;
constexpr uint32_t AT_CHILD_SPEECH = 0x2000000;
constexpr uint32_t AT_CHILD_NAME = 0x3000000;
constexpr uint32_t AT_CHILD_PARTY = 0x4000000;

// ---- Module calls of the game view ----
// When the game view is made; once per rendered frame after the camera is placed; when the game
// view is reset or goes away, after it destroyed its children.
void AgentTextInit();
void AgentTextUpdate();
void AgentTextDestroy();

// ---- Records ----
// AtImageProc's create record.
struct AtImageCreate {
    AgentId agent;
    HFrameImageList imageList;
    uint32_t imageIndex;
    Vec2 offset;
    Vec2 size;
};

// The create record of the floating texts, numbers and model texts.
struct AgentFloatRec {
    AgentId agent;
    int32_t kind;  // 0: the number's material follows its sign and source
    CodedString text;
    GrColor colour;
    int32_t textStyle;
    int32_t fast;  // non-zero: the quick motion
    uint32_t skill;
    int32_t skillDisplay;  // 1 icon beside the digits, 2 the skill's name above
    AgentId source;
    int32_t value;
};

// A name plate's create record, and the data of UI_MSG_AGENT_NAME_TAG_CHANGE.
struct AgentNameRec {
    AgentId agent;
    int32_t background;
    int32_t clickable;
    CodedString name;  // required
    int32_t layer;     // 0..2: sibling layer -8, -7, -6
    GrColor nameColour;
    int32_t nameStyle;
    uint32_t nameFlags;
    CodedString description;  // null or empty: none
    GrColor descriptionColour;
    int32_t descriptionStyle;
};

struct AgentSpeechRec {
    AgentId agent;
    CodedString text;
    uint32_t duration;  // milliseconds; 0: from the text's length
    int32_t shortText;
};

struct AgentPartyRec {
    uint32_t player;
    uint32_t count;
    GrColor colour;
};

// ---- Frame procedures ----
uint32_t AtBaseProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtImageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtFloatProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtModelNumberProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtModelTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtNameProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtMonologProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtPartyProc(const FrameMsgHdr& hdr, void* data, void* out);

// Making agent texts in the game view (child code, styles and sibling layer as each kind takes
// them). A bubble replaces the agent's earlier one. Agent ids of 0x1000000 and up make nothing
// (logged): their child codes would fall into the next range.
HFrame AgentTextCreateName(HFrame view, const AgentNameRec& record);
HFrame AgentTextCreateSpeech(HFrame view, const AgentSpeechRec& record);
HFrame AgentTextCreateParty(HFrame view, AgentId agent, const AgentPartyRec& record);
HFrame AgentTextCreateFloat(HFrame view, FrameProc proc, const AgentFloatRec& record);
// An image marker under the child code the view chose for it, on the markers' sibling layer 6.
HFrame AgentTextCreateImage(HFrame view, uint32_t code, const AtImageCreate& record);
// Destroys every agent text of the range for the agent.
void AgentTextRemove(HFrame view, uint32_t range, AgentId agent);
// The agent view's floating-text notices and name marks as agent texts: 1 when the message was one
// of them (UI_MSG_AGENT_FLOAT_TEXT/VALUE/NOTE, UI_MSG_AGENT_LABEL_SHOW/HIDE/UPDATE).
uint32_t AgentTextOnViewMsg(HFrame view, uint32_t msgId, const void* data);

// ---- What agent texts read of the agents and the camera ----
// The agent view's and the camera's answers by default; tests hand in their own.
struct AtAgentSource {
    uint32_t (*validate)(AgentId agent);
    void (*position)(AgentId agent, Vec3* out);  // z grows downward
    float (*height)(AgentId agent);
    uint32_t (*hasCostume)(AgentId agent);
    uint32_t (*statusFlags)(AgentId agent);
    uint32_t (*playerId)(AgentId agent);
    uint32_t (*allegiance)(AgentId agent);
    void (*cameraPosition)(Vec3* out);
    void (*viewSize)(float out[2]);
};
// Null restores the defaults.
void AtSetAgentSource(const AtAgentSource* source);
const AtAgentSource& AtGetAgentSource();

// ---- Rules the kinds follow, open for tests ----
struct AtCurveKey {
    float time;
    float value;
};
// The curve's value at time x (keys sorted by time), linear or Catmull-Rom.
float AtCurveEvaluate(const AtCurveKey* keys, uint32_t count, bool cubic, float x);
constexpr uint32_t FLOATER_SPLINES = 3;
enum : uint32_t { AT_CURVE_SCALE = 0, AT_CURVE_OPACITY = 1, AT_CURVE_HEIGHT = 2 };
float AtSplineEvaluate(uint32_t spline, uint32_t curve, float t);
float AtSplineDuration(uint32_t spline);

// A number's character cells, left to right (10 minus, 11 plus): the count (1..6).
constexpr uint32_t FLOATER_CHARACTERS = 12;
uint32_t AtNumberCells(int32_t value, uint32_t cells[6]);
// The number material (0..4) for a kind, value and source (its allegiance read through the source).
uint32_t AtNumberMaterialIndex(int32_t kind, int32_t value, AgentId source);
// The unscaled model of a number: its quads from x0 = -8 per cell, 32 x 32 each, the cell's texture
// rectangle with v1 at y 0; the icon's x (with a skill icon) and the material index.
struct AtNumberVertex {
    float x, y, u, v;
};
struct AtNumberModel {
    TArray<AtNumberVertex> vertices{24};
    TArray<uint16_t> indices{36};
    uint32_t cells = 0;
    float width = 0, height = 0, x0 = 0, iconX = 0;
    uint32_t material = 0;
};
void AtBuildNumberModel(int32_t value, AtNumberModel* out);
// The floats alive (texts, numbers and model texts that have started).
uint32_t AtFloatCount();
// The number materials' archive files.
extern const uint32_t AT_NUMBER_FILES[5];

// A bubble's text cleaning: link groups shortened to their names, paragraph tags removed, the chat
// filter at the level, and a short text cut to 31 characters. The array holds a zero-terminated
// text and never grows.
void AtSpeechTextClean(TArray<char16_t>* text, uint32_t level, bool shortText);

// The bubble's 24 vertices (six columns of four) and 90 indices in the content rectangle, the tail's
// left edge at tail units from its left side.
struct FrameModelGeometry;
// The tail's left edge in the content: under the speaker (the anchor's offset in the frame), at
// least 4 from the content's left and 12 from its right.
float AtBubbleTail(float anchorOffset, float placedWidth, float contentWidth);
void AtBubbleGeometry(const GrRect& content, float tail, FrameModelGeometry* out);

// The base scale of a model float: the font scale, value preference 7 and the squared distance to
// the camera (negative: the agent is gone).
float AtFloatBaseScale(float fontScale, uint32_t sizePercent, float distanceSquared);
// The name plate's opacity at a squared distance from the camera.
float AtNameFadeOpacity(float distanceSquared);
