// The gadget client: the gadget definitions the game server sends, the client data of each gadget
// agent, the gadget state changes it forwards to the gadget views of the world view, the map props
// the server animates, colours and switches, and the gadget texts it relays to the interface. Its
// context lives in the gadget slot of each property context; its rows are receive rows only.
//
// A server is not trusted with indexes or tokens: a definition index at or past GADGET_DEFS_MAX, a
// team token the current map lacks, a sequence index past the sequence table, a prop message
// without a map, or a long text past GADGET_LONG_TEXT_MAX_CHARS fails with one log line and
// changes nothing. An agent whose class value names no definition gets no client data and an
// empty event callback.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapLayers.h"
#include "Game/Cli/Cli.h"

#include <cstdint>

constexpr uint32_t GADGET_FLAG_NO_VIEW = 0x1;
// Entries of the prop sequence table, indexed by the byte of message 263's sequence field.
constexpr uint32_t GADGET_SEQUENCES = 26;
// The definition table grows to the index a message names; it grows no further than this.
constexpr uint32_t GADGET_DEFS_MAX = 4096;
constexpr uint32_t GADGET_NAME_CHARS = 32;
constexpr uint32_t GADGET_TEXT_CHARS = 122;
// The long text collects the pieces of any number of messages; it holds no more than this.
constexpr uint32_t GADGET_LONG_TEXT_MAX_CHARS = 16384;
// Agent kind 3 gets a factory that makes nothing.
constexpr uint32_t GADGET_AGENTDEF_EMPTY = 3;

struct GadgetRec {
    uint32_t modelFileId;
    uint32_t flags;  // GADGET_FLAG_
    uint32_t scalePercent;
    char16_t* name;  // MemAlloc'd, or null
};

struct GadgetAgentData {
    AgentId agentId;
    uint32_t flags;  // the definition's flags when the agent was made
    uint32_t defIndex;
    uint32_t state;
    char16_t* nameOverride;  // MemAlloc'd, or null
};

// ---- Interface message payloads ----
// UI_MSG_GADGET_TEXT and UI_MSG_GADGET_LONG_TEXT: {value, text} (the long text may be null).
struct GadgetUiText {
    uint32_t value;
    const char16_t* text;
};

// The texture source of a prop: regenerates a prop's texture for a team token.
using GadgetTextureProc = void (*)(HGrTexture texture, uint32_t useCape, uint32_t teamToken);

// ---- Seams to the world view's gadget views and the props' texture sources ----
// Unset entries do nothing.
struct GadgetCliHooks {
    void (*create)(AgentId agent, uint32_t defIndex);
    void (*destroy)(AgentId agent);
    void (*activate)(AgentId agent);
    void (*setValue)(AgentId agent, uint32_t value);
    void (*setTeam)(AgentId agent, uint32_t teamToken);
    void (*setState)(AgentId agent, uint32_t state);
    void (*clearState)(AgentId agent, uint32_t state);
    void (*setFlag)(AgentId agent, uint32_t on);
    // A prop's texture source (null callback: none).
    void (*setPropTextureSource)(uint32_t key, uint32_t teamToken, GadgetTextureProc callback);
    // Composites a guild cape into a texture.
    void (*compositeCape)(HGrTexture texture, uint32_t layer, const uint32_t* cape, uint32_t number);
};
void GadgetCliSetHooks(const GadgetCliHooks* hooks);

// The map's prop operations (null: the current map's, when a map exists).
struct GadgetMapOps {
    void (*playSequence)(uint32_t key, uint32_t sequence, uint32_t flags);
    void (*resetColor)(uint32_t key, uint32_t layer);
    void (*setColor)(uint32_t key, const PropColor& color);
    void (*setPassable)(uint32_t key, uint32_t piece, uint32_t passable);
    void (*setSightState)(uint32_t key, uint32_t state);
};
void GadgetCliSetMapOps(const GadgetMapOps* ops);

// ---- Accessors ----
uint32_t GadgetCliGetCount();
const GadgetRec* GadgetCliGetRec(uint32_t index);
// The agent's name override, else its definition's name; null for no name.
const char16_t* GadgetCliGetName(AgentId agentId);
// The sequence id of a prop sequence index (below GADGET_SEQUENCES).
uint32_t GadgetCliGetSequence(uint32_t index);
// The texture source that message 272 gives props.
void GadgetCliTextureSource(HGrTexture texture, uint32_t useCape, uint32_t teamToken);

// ---- Protocol rows (registered with the game link at start-up) ----
const MsgRecvDef* GadgetCliRecvRows(uint32_t* count);

// Walks the context; false and the broken rule when an invariant does not hold.
bool GadgetCliCheckInvariants(const char** reason);
