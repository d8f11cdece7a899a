/*
 * Chooses the pictures that make up a location's tag on the map. GmMapTagGatherFacts takes a
 * snapshot of one map from its constant row and the function table s_tagState, and
 * GmMapTagBuildTokens turns that snapshot into an ordered list of tokens without reading live
 * state itself. The list number in an image token is an index into GM_MAP_TAG_LISTS, which
 * GmMapTagGetListCut resolves together with the geometry table. GmMapTagSetState swaps the
 * function table, and the facts, the location kind and the label's current map and holder then
 * come from the new one.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/BitArray.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapTag.h"

// An entry's position is its list number, and CTokens writes those numbers as literals, so
// inserting or reordering entries breaks the tags. The last number of an entry picks a row of
// GM_MAP_TAG_GEOMETRIES: lists 25 and 27 share one art file but use geometries 13 and 14.
const GmMapTagListArt GM_MAP_TAG_LISTS[GM_MAP_LOCATION_IMAGE_LISTS] = {
    {55410, false, 17, 7, 1},   {79517, false, 17, 7, 2},   {79518, false, 21, 4, 2},
    {164508, false, 17, 7, 4},  {164510, false, 19, 7, 5},  {164512, false, 17, 7, 0},
    {337393, false, 17, 7, 1},  {175139, false, 17, 7, 0},  {175141, true, 21, 4, 0},
    {175143, true, 17, 7, 0},   {175145, true, 17, 7, 0},   {175147, false, 17, 7, 1},
    {175149, false, 17, 7, 3},  {175151, false, 17, 7, 1},  {175153, false, 19, 7, 6},
    {175155, false, 19, 7, 8},  {175157, false, 19, 7, 7},  {175159, true, 19, 4, 7},
    {175161, true, 19, 7, 7},   {175163, true, 19, 7, 7},   {175165, true, 19, 7, 7},
    {175167, false, 19, 7, 8},  {175169, false, 19, 7, 9},  {175171, false, 19, 7, 7},
    {265592, true, 21, 4, 12},  {265594, true, 19, 7, 13},  {265596, false, 19, 4, 13},
    {265594, true, 19, 7, 14},  {265596, false, 19, 4, 14}, {229446, false, 19, 7, 11},
    {229448, false, 19, 7, 12}, {229452, true, 19, 7, 12},  {229454, true, 19, 7, 12},
    {229456, true, 19, 7, 12},  {229458, false, 19, 7, 12}, {205483, false, 19, 7, 15},
    {205485, false, 19, 7, 16}, {275558, false, 19, 7, 10}, {229462, false, 19, 7, 11},
    {229464, false, 19, 7, 12}, {229468, true, 19, 7, 12},  {229470, true, 19, 7, 12},
    {229472, true, 19, 7, 12},  {205487, false, 19, 7, 15}, {205489, false, 19, 7, 16},
    {329775, false, 0, 7, 17},  {329775, false, 0, 7, 18},  {329777, false, 0, 7, 19},
    {329776, false, 0, 7, 20},  {284001, false, 19, 7, 22}, {284003, false, 19, 7, 21},
    {284005, true, 21, 4, 21},  {284007, true, 19, 7, 21},  {284009, true, 19, 7, 21},
    {284011, true, 19, 7, 21},  {284013, false, 19, 7, 21}, {329779, false, 0, 7, 19},
    {329778, false, 0, 7, 20},
};

// Each row starts with the size of the whole art, then the size of one image, then the number of
// images. Row 0 is 256 by 128 art with two images of 128 by 128; row 2 is 128 by 128 art with
// sixteen images of 32 by 32.
const GmMapTagGeometry GM_MAP_TAG_GEOMETRIES[GM_MAP_LOCATION_GEOMETRIES] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64}, {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},       {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64}, {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64}, {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64}, {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64}, {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},        {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64}, {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},         {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},
};

// Lists 7 and 8 both use geometry 0. List 7 comes out as two images in 256 by 128 art, while list
// 8 is marked single and comes out as one image whose art is just the image size, 128 by 128.
GmMapTagListCut GmMapTagGetListCut(uint32_t list) {
    ASSERT(list < GM_MAP_LOCATION_IMAGE_LISTS);
    const GmMapTagListArt& art = GM_MAP_TAG_LISTS[list];
    const GmMapTagGeometry& g = GM_MAP_TAG_GEOMETRIES[art.geometry];
    GmMapTagListCut cut;
    cut.artFile = art.artFile;
    cut.format = art.format;
    cut.value = art.value;
    cut.flags = 18;
    cut.imageW = g.imageW;
    cut.imageH = g.imageH;
    cut.artW = art.single ? g.imageW : g.artW;
    cut.artH = art.single ? g.imageH : g.artH;
    cut.count = art.single ? 1 : g.images;
    cut.anchorX = g.anchorX;
    cut.anchorY = g.anchorY;
    cut.insetL = g.insetL;
    cut.insetT = g.insetT;
    cut.insetR = g.insetR;
    cut.insetB = g.insetB;
    return cut;
}

namespace {

constexpr uint32_t RULE_FLAG_PORT = 0x10000;
constexpr uint32_t RULE_FLAG_TEST = 0x8000000;
constexpr uint32_t RULE_FLAG_QUEST_LOCKED = 0x100;
// A row whose value14 holds this number has no challenge bit to wait for, so GmMapLocationKind
// doesn't lock it.
constexpr uint32_t NO_QUEST = 1453;
constexpr uint32_t CONTESTED_MAP = 38;

// Works for one Build call only: it keeps a reference to the facts and a pointer to the output, so
// both have to outlive it.
class CTokens {
public:
    CTokens(const GmMapTagFacts& facts, TArray<GmMapImageToken>* tokens) : m_f(facts), m_out(tokens) {}
    void Build();

private:
    void Put(uint32_t type, uint32_t list, uint32_t image, uint32_t pulse) {
        m_out->Add({type, list, image, pulse});
    }
    // The hover flag doubles as the image number, 0 or 1, so a list passed here needs at least two
    // images. Single lists go through Image with image 0.
    void List(uint32_t list) { Put(GM_MAP_IMAGE_TOKEN_IMAGE_LIST, list, m_f.hover, 0); }
    void Image(uint32_t list, uint32_t image = 0, uint32_t pulse = 0) {
        Put(GM_MAP_IMAGE_TOKEN_IMAGE_LIST, list, image, pulse);
    }
    void Color() { Put(GM_MAP_IMAGE_TOKEN_COLOR, 0, m_f.hover, 0); }
    // A map without an allegiance gets neither token; otherwise the background always comes
    // directly before the emblem.
    void Fill() {
        if (m_f.allegiance == GM_MAP_ALLEGIANCE_NONE)
            return;
        Put(GM_MAP_IMAGE_TOKEN_FILL_BACKGROUND, GM_MAP_FILL_MARK, m_f.hover, 0);
        Put(GM_MAP_IMAGE_TOKEN_FILL_EMBLEM, GM_MAP_FILL_MARK, m_f.hover, 0);
    }
    // The progress marks of a map with location flags: three steps, the pulse, the mode's frame.
    void Steps(uint32_t first, uint32_t waitingList) {
        // The value is compared as a number, not tested bit by bit. In world 4 outside the mode, a
        // value of 2 adds lists 31 and 32 after the caller's list 30. The same value in the mode
        // gives 52, 53 and then frame 50.
        const uint32_t d = m_f.locationFlags;
        const bool mode = m_f.mode;
        if (d > 0)
            Image(mode ? 52 : first);
        if (d > 1)
            Image(mode ? 53 : first + 1);
        if (d > 2)
            Image(mode ? 54 : first + 2);
        // Waiting needs a value of 0 in the worlds that call Steps, so the pulse never appears
        // together with a step mark.
        if (GmMapTagIsWaiting(m_f))
            Image(mode ? 51 : waitingList, 0, 1);
        // In the mode the frame follows the marks, and callers leave out their own base list.
        // Frame 55 replaces 50 once all three steps are there.
        if (mode)
            List(d < 3 ? 50 : 55);
    }
    void Common();
    void Faction();
    void World45();

    const GmMapTagFacts& m_f;
    TArray<GmMapImageToken>* m_out;
    uint32_t m_flags2 = 0;
};

void CTokens::Build() {
    // Bit 2 marks a port row and bit 1 display state 1. The world functions test these before the
    // kind, so they have to be set before the switch.
    m_flags2 = ((m_f.rowFlags & RULE_FLAG_PORT) ? 2 : 0) | (m_f.displayState == 1 ? 1 : 0);
    if (m_f.rowFlags & RULE_FLAG_TEST) {
        // Rows with the test flag skip the world switch. Display state 1 selects the second
        // variant: maps 374 and 383 move from lists 25 and 26 to 27 and 28, and maps 756 to 758
        // from list 45 to 46.
        const uint32_t alt = m_flags2 & 1;
        if (m_f.mapId == 374 || m_f.mapId == 383) {
            Image(25 + 2 * alt);
            Image(26 + 2 * alt, m_f.hover);
        } else if (m_f.mapId >= 756 && m_f.mapId <= 758) {
            Image(45 + alt, m_f.hover);
        } else {
            Color();
        }
        return;
    }
    switch (m_f.world) {
        case 0:
        case 1:
        case 3:
            Common();
            break;
        case 2:
            Faction();
            break;
        case 4:
        case 5:
            World45();
            break;
        default:
            Color();
            break;
    }
}

// Also serves Faction and World45 for port rows, for display state 1 and for a few shared kinds,
// so a change here reaches every handled world.
void CTokens::Common() {
    const uint32_t kind = m_f.kind;
    if (m_flags2 & 2) {
        List((m_flags2 & 1) ? 4 : 3);
        return;
    }
    if (m_flags2 & 1) {
        // Each group of kinds owns a half-open range of the sixteen images in list 1, with low
        // included and high not.
        uint32_t low, high;
        switch (kind) {
            case 1:
            case 12:
            case 15:
                low = 10, high = 15;
                break;
            case 4:
                low = 15, high = 16;
                break;
            case 5:
            case 6:
            case 7:
            case 9:
                low = 0, high = 5;
                break;
            case 13:
            case 19:
                low = 5, high = 10;
                break;
            default:
                // In display state 1 the remaining kinds get no token at all, not even the plain
                // colour.
                return;
        }
        // The map id picks a fixed image inside the range, so a map keeps its picture between
        // builds. Map 38 as kind 5 gives 0 + 38 % 5 = 3; kind 4 has a range of one and gets image
        // 15.
        const uint32_t i = low + m_f.mapId % (high - low);
        Image(1, i);
        // The pulse uses the same image number from list 2, so it matches the picture just added.
        if (GmMapTagIsWaiting(m_f))
            Image(2, i, 1);
        return;
    }
    const bool mode = m_f.mode;
    switch (kind) {
        case 1:
        case 12:
        case 15:
            List(11);
            break;
        case 2:
            // Outside the mode this kind leaves the token list empty.
            if (mode)
                Image(49, m_f.marked ? 0 : 1);
            break;
        case 4:
            List(0);
            break;
        case 5:
            // Bonus comes before completion and both before the frame. With both earned the lists
            // are 10, 9, 7 outside the mode and 53, 52, 55 in it.
            if (m_f.bonus)
                Image(mode ? 53 : 10);
            if (m_f.completed)
                Image(mode ? 52 : 9);
            List(mode ? (m_f.completed && m_f.bonus ? 55 : 50) : 7);
            if (GmMapTagIsWaiting(m_f))
                Image(mode ? 51 : 8, 0, 1);
            break;
        case 10:
            List(12);
            break;
        case 11:
            List(5);
            break;
        case 13:
            List(13);
            break;
        case 17:
            Image(mode ? 56 : 47, m_f.completed);
            break;
        case 18:
            Image(mode ? 57 : 48, m_f.completed);
            break;
        case 19:
            List(6);
            break;
        default:
            Color();
            break;
    }
}

void CTokens::Faction() {
    // Port rows and display state 1 look the same here as elsewhere, so they are handed over
    // before the faction's own art is considered.
    if (m_flags2 & 3) {
        Common();
        return;
    }
    switch (m_f.kind) {
        case 1:
        case 12:
        case 15:
            List(21);
            break;
        case 2:
        case 18:
            Common();
            break;
        case 5:
        case 6:
            if (!m_f.mode)
                List(16);
            // The fill sits between the base list and the progress marks in the token order.
            Fill();
            Steps(18, 17);
            break;
        case 7:
        case 9:
            List(15);
            Fill();
            break;
        case 10:
            List(22);
            Fill();
            break;
        case 13:
            List(23);
            Fill();
            break;
        default:
            Color();
            break;
    }
}

void CTokens::World45() {
    if (m_flags2 & 3) {
        Common();
        return;
    }
    const bool five = m_f.world == 5;
    const uint32_t kind = m_f.kind;
    // Kind 18 is shared only for world 4; in world 5 it finds no list below and falls back to the
    // colour.
    if (kind == 2 || (kind == 18 && !five)) {
        Common();
        return;
    }
    if (kind == 5) {
        if (!m_f.mode)
            List(five ? 39 : 30);
        Steps(five ? 40 : 31, 24);
        return;
    }
    // Zero means that no list was chosen and leads to the colour token. List 0 is a real list, so
    // it can't be selected through this variable.
    uint32_t list = 0;
    switch (kind) {
        case 1:
            list = five ? 0 : 34;
            break;
        case 8:
            list = five ? 37 : 0;
            break;
        case 9:
            list = five ? 38 : 29;
            break;
        case 10:
            list = five ? 43 : 35;
            break;
        case 13:
            list = five ? 44 : 36;
            break;
        default:
            break;
    }
    if (list)
        List(list);
    else
        Color();
}

bool LiveParty() {
    return PartyCliIsReady();
}
const TBitArray& LiveComplete(bool mode) {
    return mode ? CharCliGetMissionCompleteBitsAlt() : CharCliGetMissionCompleteBits();
}
const TBitArray& LiveBonus(bool mode) {
    return mode ? CharCliGetMissionBonusBitsAlt() : CharCliGetMissionBonusBits();
}
uint32_t LiveLocationFlags(uint32_t mapId, bool mode) {
    return mode ? CharCliLocationGetFlags(mapId) : CharCliLocationGetFlagsAlt(mapId);
}

// The entries are matched to the fields of GmMapTagState by position, so their order has to follow
// that struct.
const GmMapTagState s_liveTagState = {
    LiveParty,
    LiveComplete,
    LiveBonus,
    CharCliGetLocationTagBits,
    CharCliGetChallengeDoneBits,
    LiveLocationFlags,
    MissionCliGetMapId,
    GuildCliFindListing,
};
// Never null: it starts at the live table, and GmMapTagSetState puts that table back when given
// null.
const GmMapTagState* s_tagState = &s_liveTagState;

}  // namespace

// Any earlier contents of the token array are dropped first, so one array can be reused for tag
// after tag.
void GmMapTagBuildTokens(const GmMapTagFacts& facts, TArray<GmMapImageToken>* tokens) {
    tokens->Clear();
    CTokens(facts, tokens).Build();
}

// World 0 waits on the completed bit, while worlds 2, 4 and 5 wait on location flags of zero.
// Worlds 1 and 3 never wait.
bool GmMapTagIsWaiting(const GmMapTagFacts& facts) {
    switch (facts.world) {
        case 0:
            return facts.kind == 5 && !facts.completed;
        case 2:
            return (facts.kind == 5 || facts.kind == 6) && facts.locationFlags == 0;
        case 4:
        case 5:
            return facts.kind == 5 && facts.locationFlags == 0;
        default:
            return false;
    }
}

void GmMapTagSetState(const GmMapTagState* state) {
    // Only the pointer is kept, so a table passed in has to live for as long as it is set.
    s_tagState = state ? state : &s_liveTagState;
}

const GmMapTagState& GmMapTagGetState() {
    return *s_tagState;
}

uint32_t GmMapLocationKind(uint32_t mapId) {
    ASSERT(mapId < MISSIONS);
    if (mapId == CONTESTED_MAP) {
        // The contested map reads as a mission once its three prerequisite missions (bits 116 to
        // 118) are done, each in either party mode; a set shorter than four words holds none.
        const TBitArray& normal = s_tagState->completeBits(false);
        const TBitArray& alternate = s_tagState->completeBits(true);
        for (uint32_t bit = 116; bit <= 118; ++bit) {
            if (!(normal.Count() >= 4 && normal.Test(bit)) &&
                !(alternate.Count() >= 4 && alternate.Test(bit)))
                return 10;
        }
        return 5;
    }
    const ConstMission* row = GmMapGetState().mission(mapId);
    ASSERT(row);
    // A row is held at kind 10 only while every condition is met: group 4 or 5, the lock flag, no
    // location flags, a real challenge number and its done bit still clear. Once one fails, the
    // row's own type is returned.
    if ((row->group == 4 || row->group == 5) && (row->flags & RULE_FLAG_QUEST_LOCKED) &&
        s_tagState->locationFlags(mapId, false) == 0 && row->value14 != NO_QUEST &&
        !s_tagState->challengeDoneBits().Test(row->value14))
        return 10;
    return row->type;
}

GmMapTagFacts GmMapTagGatherFacts(uint32_t mapId, uint32_t displayState, bool hover) {
    ASSERT(mapId < MISSIONS);
    const ConstMission* row = GmMapGetState().mission(mapId);
    ASSERT(row);
    GmMapTagFacts f = {};
    f.mapId = mapId;
    f.world = row->group;
    f.kind = GmMapLocationKind(mapId);
    f.rowFlags = row->flags;
    f.displayState = displayState;
    // Read before the sets below, because the mode decides which completion, bonus and location
    // values are taken.
    f.mode = s_tagState->partyReady();
    f.hover = hover;
    f.completed = s_tagState->completeBits(f.mode).Test(mapId);
    f.bonus = s_tagState->bonusBits(f.mode).Test(mapId);
    f.marked = s_tagState->locationTagBits().Test(mapId);
    f.locationFlags = s_tagState->locationFlags(mapId, f.mode);
    f.allegiance = GmMapMissionGetAllegiance(mapId);
    return f;
}

// Returns false and leaves info untouched when there is no valid current map or row. After that
// info is cleared, so guild and holder fields that don't apply keep their empty values.
bool GmMapLabelInfo(GmLabelMapInfo* info) {
    const uint32_t mapId = s_tagState->currentMapId();
    if (mapId >= MISSIONS)
        return false;
    const ConstMission* row = GmMapGetState().mission(mapId);
    if (!row)
        return false;
    *info = {};
    info->mapId = mapId;
    info->mapKind = GmMapLocationKind(mapId);
    info->outpost = GmMapGetState().mapKind() == MISSION_MAP_OUTPOST;
    info->nameTextId = row->name;
    info->holderFlag = row->value10 != 0;
    if (info->mapKind == 4) {
        info->hallGuildId = GuildCliGetHallGuildId();
        if (info->hallGuildId) {
            info->guildName = GuildCliGetGuildName(info->hallGuildId);
            info->guildTag = GuildCliGetGuildTag(info->hallGuildId);
        }
    }
    if (info->holderFlag) {
        if (const GuildClient::Listing* holder = s_tagState->holder(mapId)) {
            info->holderName = holder->name;
            info->holderTag = holder->tag;
        }
    }
    return true;
}
