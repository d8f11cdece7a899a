// The gadget client: its context with the definition table, the agent factories and the agents'
// client data, the gadget, prop and text messages, and the props' texture source. Every receive
// handler checks the indexes, agents, tokens and texts it was sent before it changes anything; a
// message that fails logs one line and changes nothing.
#include "Game/Gadget/GadgetCli.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Turns gadget and prop messages into table entries, agent state, hook calls, map operations and
// interface broadcasts. Messages 263 and 264 fill the definitions by index; when the engine makes
// a gadget agent, the factory copies that definition's flags into the agent's own data, which
// later messages find again through the agent id. The context in the property slot owns the
// definitions and agent data, while the hooks, map operations and long text are statics outside
// it. A definition has to arrive before its agents, because its flags are read once, and the 267
// pieces before the 268 that publishes them.
constexpr uint32_t s_gadgetSequence[GADGET_SEQUENCES] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// Not copyable, because it owns the names and agent data through raw pointers and a copy would
// free them twice.
struct GadgetCliContext {
    GadgetCliContext();
    GadgetCliContext(const GadgetCliContext&) = delete;
    GadgetCliContext& operator=(const GadgetCliContext&) = delete;
    ~GadgetCliContext();

    // Agents refer to a definition by its index here, not by pointer, so growing the array does
    // not disturb them.
    TArray<GadgetRec> gadgets{16};
    // The client data of the live gadget agents: agents that outlive the context never hear of
    // their removal, so the context frees what is left.
    TArray<GadgetAgentData*> agents{16};
};

GadgetCliHooks s_hooks;
// Null selects kMapOps. The table is not copied, so whoever sets it must keep it alive while it is
// in use.
const GadgetMapOps* s_mapOps;
// The pieces of a long text, from the first 267 to the next 268 (not one per context).
TArray<char16_t> s_longText;

void MapPlaySequence(uint32_t key, uint32_t sequence, uint32_t flags) {
    MapPropPlaySequence(key, sequence, flags);
}
void MapResetColor(uint32_t key, uint32_t layer) {
    MapPropResetTexture(key, layer);
}
void MapSetColor(uint32_t key, const PropColor& color) {
    MapSetPropColor(key, color);
}
void MapSetPropPassable(uint32_t key, uint32_t piece, uint32_t passable) {
    MapSetPropPathEnabled(key, piece, passable);
}
void MapSetPropSightState(uint32_t key, uint32_t state) {
    MapSetSightState(key, state);
}
// The order must follow the fields of GadgetMapOps. playSequence and setPassable share a
// signature, as do resetColor and setSightState, so swapping either pair would still compile.
const GadgetMapOps kMapOps = {MapPlaySequence, MapResetColor, MapSetColor, MapSetPropPassable, MapSetPropSightState};

const GadgetMapOps& MapOps() {
    return s_mapOps ? *s_mapOps : kMapOps;
}

GadgetCliContext* Context() {
    auto* context = static_cast<GadgetCliContext*>(PropGet(PROP_SLOT_GADGET));
    if (!context) {
        // Contexts made without their creators still get one on first use.
        context = new GadgetCliContext();
        PropSet(PROP_SLOT_GADGET, context);
    }
    return context;
}

TArray<GadgetRec>& Gadgets() {
    return Context()->gadgets;
}

void* CreateContext() {
    return new GadgetCliContext();
}

void DestroyContext(void* value) {
    delete static_cast<GadgetCliContext*>(value);
}

// The comma expression runs both registrations during static initialisation; the variable exists
// only to give them an initialiser.
[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_GADGET, CreateContext),
                                                PropRegisterDestroy(PROP_SLOT_GADGET, DestroyContext));

// ---- Agents ----

void EmptyCallback(const AgentNotification*) {}

// Takes the pointer off the context's list before deleting it, since the context's destructor
// would otherwise free it a second time. The list has no meaningful order, so the unordered delete
// is enough.
void AgentDataFree(GadgetAgentData* data) {
    TArray<GadgetAgentData*>& agents = Context()->agents;
    for (uint32_t i = 0; i < agents.Count(); ++i) {
        if (agents[i] == data) {
            agents.DeleteUnordered(i);
            break;
        }
    }
    MemFree(data->nameOverride);
    delete data;
}

void AgentCallback(const AgentNotification* notification) {
    auto* data = static_cast<GadgetAgentData*>(notification->clientData);
    if (!data)
        return;
    // Tests the flags copied at creation, so the create and destroy hooks stay paired even if the
    // definition's flags change in between.
    const bool view = !(data->flags & GADGET_FLAG_NO_VIEW);
    if (notification->type == AGENT_NOTIFY_CREATED) {
        if (view && s_hooks.create)
            s_hooks.create(data->agentId, data->defIndex);
    } else if (notification->type == AGENT_NOTIFY_REMOVED) {
        if (view && s_hooks.destroy)
            s_hooks.destroy(data->agentId);
        // Outside the view test, because agents without a view own data too. It comes after the
        // hook, which still needs the agent id.
        AgentDataFree(data);
    }
}

void GadgetFactory(AgentId agent, uint32_t classValue, uint32_t, AgentNotifyProc* func, void** clientData,
                   float[3], uint32_t[2]) {
    const TArray<GadgetRec>& gadgets = Gadgets();
    if (classValue >= gadgets.Count()) {
        // A class value past the definitions gets kind 3's treatment: no data, nothing to do.
        LogMsg(LOG_ERROR, "Gadget agent %u has class value %u past %u definitions", agent, classValue,
               gadgets.Count());
        *func = EmptyCallback;
        *clientData = nullptr;
        return;
    }
    *func = AgentCallback;
    // In order: the agent, its copy of the flags, the definition index, a zero state and no name
    // override. A later 263 or 264 does not alter this copy of the flags.
    auto* data = new GadgetAgentData{agent, gadgets[classValue].flags, classValue, 0, nullptr};
    Context()->agents.Add(data);
    *clientData = data;
}

void EmptyFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void** clientData, float[3],
                  uint32_t[2]) {
    *func = EmptyCallback;
    *clientData = nullptr;
}

// The client data of a gadget agent the engine knows, or null.
GadgetAgentData* AgentData(AgentId agentId) {
    // The definition type is checked before the cast, since another kind of agent may keep a
    // different structure in its client data. Null also comes back for a gadget agent whose class
    // value the factory rejected.
    uint32_t def = 0;
    void* data = nullptr;
    if (!AgentGetDef(agentId, &def, &data) || def != VH_AGENTDEF_GADGET)
        return nullptr;
    return static_cast<GadgetAgentData*>(data);
}

bool HasView(const GadgetAgentData* data) {
    return !(data->flags & GADGET_FLAG_NO_VIEW);
}

// ---- Receive handlers ----

uint32_t Word(const void* record, uint32_t index) {
    // Counts in dwords, with the message number at index 0. Byte and word fields take a full dword
    // as well: in 263 the byte is word 4 and the name starts at byte 20.
    return CliMsgDword(record, index * 4);
}

const char16_t* Text(const void* record, uint32_t offset) {
    return reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + offset);
}

// An empty text is accepted without asking the validator.
bool TextOk(const char16_t* text) {
    return !text[0] || TextValidateCoded(text);
}

// Grows the definition table to hold index; false when the index is past the limit.
GadgetRec* Definition(const void* record, uint32_t index) {
    // Checked before the array grows, so a bad index costs no memory.
    if (index >= GADGET_DEFS_MAX) {
        CliMsgBad(record, "gadget definition index past the limit");
        return nullptr;
    }
    TArray<GadgetRec>& gadgets = Gadgets();
    const uint32_t old = gadgets.Count();
    // With 3 definitions, index 5 raises the count to 6 and clears slots 3, 4 and 5. Clearing
    // matters because Recv263 frees the old name, which must be null in a new slot.
    if (index >= old) {
        gadgets.SetCount(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            gadgets[i] = {};
    }
    return &gadgets[index];
}

bool Recv263(const void* record, void*) {
    GadgetRec* rec = Definition(record, Word(record, 1));
    // Definition has already reported the bad index.
    if (!rec)
        return true;
    rec->modelFileId = Word(record, 2);
    rec->flags = Word(record, 3);
    rec->scalePercent = Word(record, 4);
    char16_t name[GADGET_NAME_CHARS];
    CliMsgName(record, 20, GADGET_NAME_CHARS, name, GADGET_NAME_CHARS);
    // An empty name keeps the one already held; otherwise the table frees its old copy and owns
    // the new one.
    if (name[0]) {
        MemFree(rec->name);
        rec->name = StrDup(name);
    }
    return true;
}

bool Recv264(const void* record, void*) {
    // Replaces all flags with this one, but leaves the model, scale and name as they were.
    if (GadgetRec* rec = Definition(record, Word(record, 1)))
        rec->flags = GADGET_FLAG_NO_VIEW;
    return true;
}

bool Recv265(const void* record, void*) {
    const char16_t* text = Text(record, 8);
    if (!TextOk(text))
        return CliMsgBad(record, "gadget text is not a coded string");
    // The payload is on the stack and its text lies in the record, so a listener must copy
    // whatever it wants to keep.
    const GadgetUiText payload = {Word(record, 1), text};
    FrameBroadcastMsg(UI_MSG_GADGET_TEXT, &payload, nullptr);
    return true;
}

bool Recv266(const void* record, void*) {
    const char16_t* text = Text(record, 8);
    if (!TextOk(text))
        return CliMsgBad(record, "gadget notice is not a coded string");
    // The text field has a fixed width of two bytes per character whatever its length, so the next
    // value starts after the whole field.
    const uint32_t after = 8 + 2 * GADGET_TEXT_CHARS;
    CharCliPostGadgetNotice(
        {Word(record, 1), text, CliMsgDword(record, after), CliMsgDword(record, after + 4)});
    return true;
}

bool Recv267(const void* record, void*) {
    const char16_t* text = Text(record, 4);
    const uint32_t chars = StrLen(text);
    // The count includes the terminator, the held length does not. With 5 characters held the
    // count is 6; a piece of 3 cuts it back to 5, appends 3 and a terminator, and leaves 9.
    const uint32_t held = s_longText.Count() ? s_longText.Count() - 1 : 0;
    // The limit excludes the terminator. A piece that would pass it is dropped, and the text
    // gathered so far stays.
    if (held + chars > GADGET_LONG_TEXT_MAX_CHARS)
        return CliMsgBad(record, "gadget long text past its limit");
    // Each piece continues where the previous one's terminator stood.
    s_longText.SetCount(held);
    for (uint32_t i = 0; i < chars; ++i)
        s_longText.Add(text[i]);
    s_longText.Add(0);
    return true;
}

bool Recv268(const void* record, void*) {
    // With no pieces held the text is null, and the broadcast still goes out. Validation happens
    // here, on the joined text, because Recv267 takes the pieces unchecked.
    const char16_t* text = s_longText.Count() ? s_longText.Ptr() : nullptr;
    if (text && !TextOk(text)) {
        s_longText.Destroy();
        return CliMsgBad(record, "gadget long text is not a coded string");
    }
    const GadgetUiText payload = {Word(record, 1), text};
    FrameBroadcastMsg(UI_MSG_GADGET_LONG_TEXT, &payload, nullptr);
    // Released only after the broadcast, whose payload points into it. The failure path releases
    // it too, so the next text starts empty.
    s_longText.Destroy();
    return true;
}

bool Recv269(const void* record, void*) {
    GadgetAgentData* data = AgentData(Word(record, 1));
    if (!data)
        return true;
    if (HasView(data) && s_hooks.activate)
        s_hooks.activate(data->agentId);
    // Clears bit 0 and keeps the rest, 0x21 becoming 0x20, even for an agent without a view or
    // when no hook is set.
    data->state &= ~1u;
    return true;
}

bool MapPresent(const void* record) {
    // Map operations that were set from outside count as a map, so the handlers can run without a
    // created one.
    if (s_mapOps || MapIsCreated())
        return true;
    CliMsgBad(record, "prop message without a map");
    return false;
}

bool Recv270(const void* record, void*) {
    const uint32_t index = Word(record, 2);
    if (index >= GADGET_SEQUENCES)
        return CliMsgBad(record, "prop sequence index past the table");
    if (!MapPresent(record))
        return true;
    const uint32_t flags = Word(record, 3);
    // Bit 0 adds 3 and bit 1 adds 4, so flags of 3 play with 7; higher bits are ignored.
    const uint32_t playFlags = ((flags & 1) ? 3 : 0) + ((flags & 2) ? 4 : 0);
    MapOps().playSequence(Word(record, 1), s_gadgetSequence[index], playFlags);
    return true;
}

bool Recv271(const void* record, void*) {
    if (!MapPresent(record))
        return true;
    const uint32_t key = Word(record, 1);
    const uint32_t colorId = Word(record, 2);
    // Colour id 0 means no colour: layers 1 and 2 go back to their own.
    if (colorId) {
        const ConstColor* color = ConstColorGetInfo(colorId);
        MapOps().setColor(key, PropColor{color->f0, color->f1, color->f2, color->f3, color->f4});
    } else {
        MapOps().resetColor(key, 1);
        MapOps().resetColor(key, 2);
    }
    return true;
}

bool Recv272(const void* record, void*) {
    const uint32_t token = Word(record, 2);
    // Token 0 skips the team check and later passes a null source with it; any other token must
    // name a team on the map.
    if (token && !MissionCliValidateTeam(token))
        return CliMsgBad(record, "prop texture team not on the map");
    if (!MapPresent(record))
        return true;
    if (s_hooks.setPropTextureSource)
        s_hooks.setPropTextureSource(Word(record, 1), token, token ? GadgetCliTextureSource : nullptr);
    return true;
}

bool Recv273(const void* record, void*) {
    if (!MapPresent(record))
        return true;
    const uint32_t key = Word(record, 1);
    const uint32_t states = Word(record, 2);
    const uint32_t mask = Word(record, 3);
    // The mask picks the pieces and the states give their values. Mask 5 with states 4 makes piece
    // 0 passable with sight state 1, then piece 2 impassable with sight state 2; other pieces are
    // untouched.
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const bool on = (states >> i) & 1;
        MapOps().setPassable(key, i, on ? 0 : 1);
        MapOps().setSightState(key, on ? 2 : 1);
    }
    return true;
}

bool Recv274(const void* record, void*) {
    GadgetAgentData* data = AgentData(Word(record, 1));
    if (data && HasView(data) && s_hooks.setValue)
        s_hooks.setValue(data->agentId, Word(record, 2));
    return true;
}

bool Recv275(const void* record, void*) {
    GadgetAgentData* data = AgentData(Word(record, 1));
    if (!data)
        return true;
    char16_t name[GADGET_NAME_CHARS];
    CliMsgName(record, 8, GADGET_NAME_CHARS, name, GADGET_NAME_CHARS);
    // An empty name leaves the current override in place. The copy belongs to the agent's data and
    // is freed along with it.
    if (name[0]) {
        MemFree(data->nameOverride);
        data->nameOverride = StrDup(name);
    }
    return true;
}

bool Recv276(const void* record, void*) {
    GadgetAgentData* data = AgentData(Word(record, 1));
    if (!data)
        return true;
    const uint32_t token = Word(record, 2);
    // Unlike in Recv272, token 0 gets no exemption here.
    if (!MissionCliValidateTeam(token))
        return CliMsgBad(record, "gadget team not on the map");
    if (HasView(data) && s_hooks.setTeam)
        s_hooks.setTeam(data->agentId, token);
    return true;
}

bool Recv277(const void* record, void*) {
    GadgetAgentData* data = AgentData(Word(record, 1));
    if (!data)
        return true;
    // Kept before the overwrite, because the flag hook below depends on what changed.
    const uint32_t old = data->state;
    const uint32_t state = Word(record, 2);
    data->state = state;
    if (HasView(data)) {
        // Bit 0 chooses the hook, and either one receives the whole state.
        if (state & 1) {
            if (s_hooks.setState)
                s_hooks.setState(data->agentId, state);
        } else if (s_hooks.clearState) {
            s_hooks.clearState(data->agentId, state);
        }
    }
    // Fires only when bit 5 changes, and for agents without a view too. Going from 0x01 to 0x21
    // calls it with 1; receiving 0x21 again does not call it.
    if (((old ^ state) & 0x20) && s_hooks.setFlag)
        s_hooks.setFlag(data->agentId, (state >> 5) & 1);
    return true;
}

// ---- Table ----

constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField PLAIN = MSG_FIELD_MAKE(MSG_FIELD_DWORD, 1, 0);
constexpr MsgField NAME = MsgWstr(GADGET_NAME_CHARS);
constexpr MsgField TEXT = MsgWstr(GADGET_TEXT_CHARS);

// Each list starts with the message number, then gives the fields in record order. The handlers'
// word indexes and byte offsets follow from that order, so the two must change together.
constexpr MsgField kRecv263[] = {263, PLAIN, D, D, B, NAME};
constexpr MsgField kRecv264[] = {264, PLAIN};
constexpr MsgField kRecv265[] = {265, D, TEXT};
constexpr MsgField kRecv266[] = {266, B, TEXT, D, W};
constexpr MsgField kRecv267[] = {267, TEXT};
constexpr MsgField kRecv268[] = {268, D};
constexpr MsgField kRecv269[] = {269, D};
constexpr MsgField kRecv270[] = {270, W, B, D};
constexpr MsgField kRecv271[] = {271, W, B};
constexpr MsgField kRecv272[] = {272, W, D};
constexpr MsgField kRecv273[] = {273, W, D, D};
constexpr MsgField kRecv274[] = {274, D, B};
constexpr MsgField kRecv275[] = {275, D, NAME};
constexpr MsgField kRecv276[] = {276, D, D};
constexpr MsgField kRecv277[] = {277, D, D};

// Takes the count from the array itself, so it includes the leading message number.
#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv263, Recv263), RECV_ROW(kRecv264, Recv264), RECV_ROW(kRecv265, Recv265),
    RECV_ROW(kRecv266, Recv266), RECV_ROW(kRecv267, Recv267), RECV_ROW(kRecv268, Recv268),
    RECV_ROW(kRecv270, Recv270), RECV_ROW(kRecv271, Recv271), RECV_ROW(kRecv272, Recv272),
    RECV_ROW(kRecv273, Recv273), RECV_ROW(kRecv274, Recv274), RECV_ROW(kRecv275, Recv275),
    RECV_ROW(kRecv276, Recv276), RECV_ROW(kRecv277, Recv277), RECV_ROW(kRecv269, Recv269),
};
#undef RECV_ROW
// Stops the build when a row is added or lost without this count being updated.
static_assert(arrsize(kRecvRows) == 15);

// Registered by address, so it needs static storage; it is defined ahead of the initialiser that
// passes it on.
GcGameMsgTable s_table = {nullptr, 0, kRecvRows, arrsize(kRecvRows), nullptr};
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

GadgetCliContext::GadgetCliContext() {
    // The factories are registered only if the agent slot is already filled, so the agents'
    // context has to come first.
    if (PropGet(PROP_SLOT_AGENT)) {
        AgentRegisterDef(VH_AGENTDEF_GADGET, GadgetFactory);
        AgentRegisterDef(GADGET_AGENTDEF_EMPTY, EmptyFactory);
    }
}

GadgetCliContext::~GadgetCliContext() {
    // Frees the remaining data directly, without calling the destroy hook for those agents.
    for (GadgetAgentData* data : agents) {
        MemFree(data->nameOverride);
        delete data;
    }
    agents.Destroy();
    for (uint32_t i = gadgets.Count(); i-- > 0;)
        MemFree(gadgets[i].name);
    gadgets.Destroy();
}

}  // namespace

void GadgetCliSetHooks(const GadgetCliHooks* hooks) {
    // The hooks are copied, so the caller's structure may go away afterwards; null clears them
    // all.
    s_hooks = hooks ? *hooks : GadgetCliHooks{};
}

void GadgetCliSetMapOps(const GadgetMapOps* ops) {
    s_mapOps = ops;
}

uint32_t GadgetCliGetCount() {
    return Gadgets().Count();
}

const GadgetRec* GadgetCliGetRec(uint32_t index) {
    // The index must be below GadgetCliGetCount. The pointer should not be kept across later
    // definition messages, which may grow the array.
    return &Gadgets()[index];
}

// Prefers the agent's own name over its definition's, and gives null when neither is set or the
// agent has no data. The agent must be a known gadget. The string stays owned here and is freed
// when a message replaces it or its owner goes.
const char16_t* GadgetCliGetName(AgentId agentId) {
    uint32_t def = 0;
    void* value = nullptr;
    const uint32_t result = AgentGetDef(agentId, &def, &value);
    ASSERT(result);
    ASSERT(def == VH_AGENTDEF_GADGET);
    const auto* data = static_cast<const GadgetAgentData*>(value);
    if (!data)
        return nullptr;
    if (data->nameOverride)
        return data->nameOverride;
    return Gadgets()[data->defIndex].name;
}

uint32_t GadgetCliGetSequence(uint32_t index) {
    ASSERT(index < GADGET_SEQUENCES);
    return s_gadgetSequence[index];
}

void GadgetCliTextureSource(HGrTexture texture, uint32_t useCape, uint32_t teamToken) {
    // The token was good when the prop took it; the map's teams may have changed since.
    if (MissionCliGetMap() != MISSION_MAP_GAME || !MissionCliValidateTeam(teamToken)) {
        LogMsg(LOG_ERROR, "Prop texture team %u is not on the map", teamToken);
        return;
    }
    const uint32_t partyId = MissionCliFindPartyByKey(teamToken, 0);
    const uint32_t number = MissionCliGetPartyNumber(partyId);
    const uint32_t* cape = MissionCliGetPartyGuildCape(partyId);
    // A wanted and available cape ends the work here even without a hook, so the party colour is
    // never laid over it.
    if (useCape && cape) {
        if (s_hooks.compositeCape)
            s_hooks.compositeCape(texture, 0, cape, number);
        return;
    }
    if (!number)
        return;  // no party number, no colour
    // The party number doubles as the colour id.
    const ConstColor* color = ConstColorGetInfo(number);
    GrTextureAdjustColor(texture, color->f0, color->f1, color->f2, color->f3, color->f4);
}

const MsgRecvDef* GadgetCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}

bool GadgetCliCheckInvariants(const char** reason) {
    if (Gadgets().Count() > GADGET_DEFS_MAX) {
        *reason = "definitions past the limit";
        return false;
    }
    // The extra one is the terminator. An empty buffer is valid; any other must end in zero, as
    // Recv267 leaves it.
    if (s_longText.Count() > GADGET_LONG_TEXT_MAX_CHARS + 1 || (s_longText.Count() && s_longText.Top())) {
        *reason = "long text past its limit or unterminated";
        return false;
    }
    return true;
}
