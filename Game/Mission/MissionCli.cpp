// The mission client's context, its life cycle and the map and player state it answers.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/Gc.h"

#include <cstring>

namespace MissionCliDetail {

// Plain pointers, set by the parts' initialisers before the program's entry.
MissionCliPartHooks s_partHooks[MISSION_PARTS];
// One pointer for the whole program, not one per context; while it is null, running the report
// does nothing.
void (*s_languageReport)();

// rowFlag holds the inverse of the flag callers pass: rows with 1 answer flag false, rows with 0
// answer flag true.
struct GameTypeRow {
    uint8_t gameType;
    uint8_t rowFlag;
    uint8_t mapType;
};

// Searched in this order; the first row whose flag and map type match wins, so the second
// row for map type 13 never does.
constexpr GameTypeRow kGameTypes[] = {
    {5, 1, 1},  {5, 1, 0}, {5, 1, 6},  {5, 1, 7},  {5, 1, 15}, {15, 1, 19}, {0, 1, 13}, {3, 1, 5},
    {3, 1, 8},  {3, 1, 9}, {3, 1, 10}, {3, 1, 11}, {3, 1, 13}, {2, 1, 4},   {7, 1, 12}, {16, 0, 20},
    {6, 0, 16}, {6, 0, 1}, {6, 0, 0},  {6, 0, 6},  {6, 0, 7},  {4, 0, 5},   {4, 0, 8},  {4, 0, 9},
    {4, 0, 11}, {1, 0, 2}, {1, 0, 14}, {1, 0, 18}, {10, 0, 3}, {8, 0, 12},
};
// The array takes its size from its initialiser, so this stops the build when a row is lost or
// added by accident.
static_assert(arrsize(kGameTypes) == 30);

constexpr uint32_t EFFECTS_MAP_TYPE = 4;
constexpr uint32_t EFFECTS_GAME_MAP_TYPE = 6;
constexpr uint32_t EFFECTS_MAP_FLAG = 0x40000;
constexpr uint32_t EFFECTS_TERRITORY = 0xFFFFFFFE;  // -2
constexpr uint32_t ALT_TERRITORY_FIRST = 5;
constexpr uint32_t ALT_TERRITORY_LAST = 6;

// The parts reset first, in ascending order, so their hooks still see the old map, flags and
// district. The statements below leave the own map, player key, account name and access masks
// alone, so those outlast a reset.
void Reset(MissionCliContext* context) {
    for (uint32_t part = 0; part < MISSION_PARTS; ++part)
        if (s_partHooks[part].reset)
            s_partHooks[part].reset(context);
    context->playerName[0] = 0;
    context->stateFlags = 0;
    context->district = -1;
    context->districtLanguage = LANGUAGES;
    // MISSIONS and MISSION_MAPS lie one past the valid values and mean that no map is set; code
    // that needs a data row must rule them out first.
    context->mapId = MISSIONS;
    context->map = MISSION_MAPS;
    context->observeRequestTime = 0;
    context->observePending = false;
    context->playerFlags = 0;
    // With a zero offset the server time equals the local file time until the next
    // MissionCliSetServerTime.
    context->clockOffset = 0;
    context->summaryValue = 0;
    context->textBuffer.Destroy();
    context->textDropped = false;
}

// Runs with the new property context current, before the slot holds the result.
void* Create() {
    auto* context = new MissionCliContext();
    // All create hooks finish before Reset calls the first reset hook, so a part's reset may rely
    // on what any part has created.
    for (uint32_t part = 0; part < MISSION_PARTS; ++part)
        if (s_partHooks[part].create)
            s_partHooks[part].create(context);
    // Set here and not in Reset, because the own map has to survive MissionCliReset.
    context->ownMapId = MISSIONS;
    context->ownMap = MISSION_MAPS;
    // The context is handed over directly: MissionCliReset would look it up in the slot, which is
    // not filled yet, and assert.
    Reset(context);
    return context;
}

void Destroy(void* value) {
    auto* context = static_cast<MissionCliContext*>(value);
    // Parts go in the reverse of their creation order, so a later part can still use an earlier
    // one. The test compares before it decrements: three parts would give 2, 1, 0, and the
    // unsigned index never wraps inside the body.
    for (uint32_t part = MISSION_PARTS; part-- > 0;)
        if (s_partHooks[part].destroy)
            s_partHooks[part].destroy(context);
    delete context;
}

// The comma expression makes both registrations from one initialiser, create first, during static
// initialisation; the variable's value is not used.
[[maybe_unused]] const unsigned s_missionCliRegistered =
    (PropRegisterCreate(PROP_SLOT_MISSION, Create), PropRegisterDestroy(PROP_SLOT_MISSION, Destroy));

const ConstMission* MapRow() {
    return ConstMissionGetClientData(MissionCliGetContext()->mapId);
}

}  // namespace MissionCliDetail

// Replaces the part's whole set, so a hook left null removes an earlier one. A context that
// already exists does not get the new create call, yet its later reset and destroy use the new
// hooks.
void MissionCliSetPartHooks(MissionCliPartId part, const MissionCliPartHooks& hooks) {
    ASSERT(part < MISSION_PARTS);
    MissionCliDetail::s_partHooks[part] = hooks;
}

void MissionCliSetLanguageReportProc(void (*proc)()) {
    MissionCliDetail::s_languageReport = proc;
}

void MissionCliRunLanguageReport() {
    if (MissionCliDetail::s_languageReport)
        MissionCliDetail::s_languageReport();
}

MissionCliContext* MissionCliGetContext() {
    auto* context = static_cast<MissionCliContext*>(PropGet(PROP_SLOT_MISSION));
    ASSERT(context);
    return context;
}

void MissionCliReset() {
    MissionCliDetail::Reset(MissionCliGetContext());
}

uint32_t MissionCliGetMap() {
    return MissionCliGetContext()->map;
}

uint32_t MissionCliGetMapId() {
    return MissionCliGetContext()->mapId;
}

uint32_t MissionCliGetOwnMapId() {
    return MissionCliGetContext()->ownMapId;
}

int32_t MissionCliGetDistrict() {
    return MissionCliGetContext()->district;
}

uint32_t MissionCliGetDistrictLanguage() {
    return MissionCliGetContext()->districtLanguage;
}

uint32_t MissionCliGetPlayerId() {
    return MissionCliGetContext()->playerId;
}

// Returns the context's own buffer, not a copy: a reset empties it and MissionCliSetPlayerName
// overwrites it.
const char16_t* MissionCliGetPlayerName() {
    return MissionCliGetContext()->playerName;
}

void MissionCliSetPlayerName(const char16_t* name) {
    ASSERT(name);
    StrCopy(MissionCliGetContext()->playerName, name, MISSION_PLAYER_NAME_CHARS);
}

const uint8_t* MissionCliGetPlayerKey() {
    return MissionCliGetContext()->playerKey;
}

// Taking the array by reference makes the compiler refuse a key of another length, so the copy
// cannot run past its source.
void MissionCliSetPlayerKey(const uint8_t (&key)[MISSION_PLAYER_KEY_BYTES]) {
    std::memcpy(MissionCliGetContext()->playerKey, key, MISSION_PLAYER_KEY_BYTES);
}

const char16_t* MissionCliGetAccountName() {
    return MissionCliGetContext()->accountName;
}

void MissionCliSetAccountName(const char16_t* name) {
    ASSERT(name);
    StrCopy(MissionCliGetContext()->accountName, name, MISSION_ACCOUNT_NAME_CHARS);
}

uint64_t MissionCliGetServerTime() {
    // A negative offset works through unsigned wrap-around: server 1000 against local 1200 stores
    // -200, and at local 1300 the sum gives 1100.
    return TimeGetFileTime() + uint64_t(MissionCliGetContext()->clockOffset);
}

void MissionCliSetServerTime(uint64_t serverTime) {
    // Unsigned difference: the borrow carries through all 64 bits, and the sum above undoes it.
    MissionCliGetContext()->clockOffset = int64_t(serverTime - TimeGetFileTime());
}

bool MissionCliIsConnected() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED;
}

bool MissionCliIsDeveloper() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_DEVELOPER;
}

bool MissionCliIsGameMaster() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER;
}

bool MissionCliIsObserver() {
    return MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER;
}

uint32_t MissionCliGetAccessMask() {
    return MissionCliGetContext()->accessMask;
}

uint32_t MissionCliGetAccessMaskB() {
    return MissionCliGetContext()->accessMaskB;
}

void MissionCliSetAccessMasks(uint32_t mask, uint32_t maskB) {
    MissionCliGetContext()->accessMask = mask;
    MissionCliGetContext()->accessMaskB = maskB;
}

bool MissionCliIsAltSession() {
    return MissionCliGetContext()->stateFlags & MISSION_STATE_ALT_SESSION;
}

// Either bit alone is enough; a held or cancelled travel without them does not count as busy.
bool MissionCliIsTravelBusy() {
    return MissionCliGetContext()->stateFlags & (MISSION_STATE_TRAVEL_REQUESTED | MISSION_STATE_CONNECTING);
}

uint32_t MissionCliGetSummaryValue() {
    return MissionCliGetContext()->summaryValue;
}

uint32_t MissionCliGetNoticeNumber() {
    return MissionCliGetContext()->noticeNumber;
}

// The map data table's column 0 is the map's group and column 1 its region.
uint32_t MissionCliGetMapRegion() {
    return MissionCliDetail::MapRow()->group;
}

uint32_t MissionCliGetMapType() {
    return MissionCliDetail::MapRow()->type;
}

uint32_t MissionCliGetMapFlags() {
    return MissionCliDetail::MapRow()->flags;
}

bool MissionCliIsMapGroup5() {
    return MissionCliDetail::MapRow()->value0 == 5;
}

// Reads the row of the given map, so it needs a valid mapId but no current map.
uint32_t MissionCliGetMapTypeOf(uint32_t mapId, bool flag) {
    return MsnGetGameType(flag, ConstMissionGetClientData(mapId)->type);
}

// The flag selects which half of the table can match: map type 5 gives game type 3 with flag false
// and 4 with flag true. Map type 4 has a row for false only, giving 2, so with true it falls
// through to GAME_TYPES.
uint32_t MsnGetGameType(bool flag, uint32_t mapType) {
    const uint32_t rowFlag = flag ? 0 : 1;
    for (const MissionCliDetail::GameTypeRow& row : MissionCliDetail::kGameTypes)
        if (row.rowFlag == rowFlag && row.mapType == mapType)
            return row.gameType;
    return GAME_TYPES;
}

bool MissionCliIsAltTerritory() {
    // Uses GcGetTerritory, while the two tests below ask GcGetCurrentTerritory.
    const uint32_t territory = GcGetTerritory();
    return territory >= MissionCliDetail::ALT_TERRITORY_FIRST &&
           territory <= MissionCliDetail::ALT_TERRITORY_LAST;
}

bool MissionCliIsEffectsMap() {
    using namespace MissionCliDetail;
    // The row is fetched before the territory is checked, so a map must be set even when the
    // territory alone would decide.
    const ConstMission* row = MapRow();
    if (row->type == EFFECTS_MAP_TYPE || GcGetCurrentTerritory() == EFFECTS_TERRITORY)
        return true;
    // Flag and type 6 count only on a game map: a type 6 outpost without the special territory
    // gives false.
    return MissionCliGetMap() == MISSION_MAP_GAME &&
           ((row->flags & EFFECTS_MAP_FLAG) || row->type == EFFECTS_GAME_MAP_TYPE);
}

bool MissionCliIsChatUnrestricted() {
    // Comes before the map check, so this territory answers true even while no map is set.
    if (GcGetCurrentTerritory() == uint32_t(-2))
        return true;
    // Keeps the row accessors below from being reached without a map.
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    const uint32_t type = MissionCliGetMapType();
    // Type 4 passes in any region, type 6 only in region 1. The numbers match the EFFECTS
    // constants above but are written out separately, so changing one place leaves the other as it
    // was.
    return type == 4 || (MissionCliGetMapRegion() == 1 && ((MissionCliGetMapFlags() & 0x40000) || type == 6));
}
