// Services every view module uses: the model's link points, the ray test against a vertical
// cylinder, angle wrapping, the sequence fallback table and the variants' shared fallbacks,
// sequence choice, durations and event times, two log helpers and the facts of the current map.
#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"

#include <cstdarg>
#include <limits>

namespace {

// Scratch array shared by AvGetLinkPoint and AvGetLinkPoints. Both leave it empty on return, which
// the asserts at their start rely on, so neither may run while the other is still using it.
TArray<Vec3> s_actionPoints;

// Does several jobs: no fallback, no shared fallback, a free slot of the index, and no sequence
// index.
constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t S = 0x9F04883Fu;

// {sequence id, first fallback, second fallback, shared fallback of its variants}.
struct SeqFallbackRow {
    uint32_t id;
    uint32_t fallback[2];
    uint32_t shared;
};
// Ids must be unique, since a lookup stops at the first match. Rows may name each other
// (0x3712868A and 0x33E46F23 do), so code that follows fallbacks of fallbacks needs its own limit.
constexpr SeqFallbackRow s_seqFallbacks[] = {
    {0x337C96C1, {0x3712868A, NONE}, S},
    {0x34D2901F, {0x337C96C1, 0x3712868A}, S},
    {0x30213BC4, {0x3001EFF5, NONE}, S},
    {0x3001DCFE, {0x337C96C1, 0x3712868A}, S},
    {0x33E47BF0, {NONE, NONE}, NONE},
    {0x3001EFF5, {0x338019B5, NONE}, S},
    {0x37128598, {0x3712868A, 0x33E46F23}, NONE},
    {0x33E46E31, {0x33E46F23, NONE}, NONE},
    {0x370D234D, {0x33E48D3C, NONE}, NONE},
    {0x372F7BDC, {0x33E48DF5, NONE}, NONE},
    {0x30022D0D, {0x3001CE8E, NONE}, NONE},
    {0x3001CE8E, {0x3001EFF5, NONE}, S},
    {0x3011E7B1, {0x337C96C1, NONE}, S},
    {0x35B1C59C, {0x33E46F23, NONE}, NONE},
    {0x365BD0E4, {0x365BEA51, 0x365BE353}, S},
    {0x37136D6F, {0x371386DC, 0x365BEA51}, S},
    {0x372D0C35, {0x372D25A2, 0x365BEA51}, S},
    {0x35A3BF31, {0x365BE353, 0x365BEA51}, S},
    {0x365BEA51, {0x37316AC3, 0x365BE353}, S},
    {0x371386DC, {0x365BEA51, 0x365BE353}, S},
    {0x372D25A2, {0x365BEA51, 0x365BE353}, S},
    {0x304ED229, {0x365BEA51, 0x365BE353}, S},
    {0x304FEF53, {0x365BEA51, 0x365BE353}, S},
    {0x37316AC3, {0x365BEA51, 0x365BE353}, S},
    {0x300025FB, {0x33E46F23, NONE}, NONE},
    {0x33E48D3C, {0x33E46F23, NONE}, NONE},
    {0x305EA15B, {0x30321B82, 0x3158BD67}, S},
    {0x34249693, {0x35731EB7, 0x305009BE}, S},
    {0x30398267, {0x305009BE, 0x337C96C1}, S},
    {0x3160244C, {0x30398267, 0x305009BE}, S},
    {0x305009BE, {0x3176ABA3, 0x337C96C1}, S},
    {0x3176ABA3, {0x305009BE, 0x337C96C1}, S},
    {0x3869A0D8, {0x3712868A, NONE}, NONE},
    {0x37306E37, {0x305009BE, 0x337C96C1}, S},
    {0x30500FF1, {0x37306E37, 0x337C96C1}, S},
    {0x35621277, {0x35731EB7, 0x305009BE}, S},
    {0x30321B82, {0x3158BD67, 0x3712868A}, S},
    {0x3158BD67, {0x30321B82, 0x3712868A}, S},
    {0x36557AF2, {0x30321B82, 0x3158BD67}, S},
    {0x3719E6E0, {0x30321B82, 0x33E46F23}, S},
    {0x300F0B66, {0x3712868A, NONE}, NONE},
    {0x3712868A, {0x33E46F23, NONE}, NONE},
    {0x33D7112B, {0x300F0B66, 0x3712868A}, NONE},
    {0x33E46F23, {0x3712868A, NONE}, NONE},
    {0x370D243F, {0x33D7112B, NONE}, NONE},
    {0x372F7CCE, {0x370D243F, NONE}, NONE},
    {0x338019B5, {NONE, NONE}, NONE},
    {0x36FF1A97, {0x304FEF10, 0x33E46F23}, S},
    {0x304FEF10, {0x36FF1A97, 0x33E46F23}, S},
    {0x33E48DF5, {0x33E48D3C, 0x33E46F23}, NONE},
    {0x36738A6D, {0x338019B5, NONE}, NONE},
    {0x31B7057B, {0x300025FB, 0x33E46F23}, NONE},
    {0x33BBD495, {0x300F0B66, 0x305009BE}, S},
    {0x337428C9, {0x365BE353, NONE}, S},
    {0x3712C1C2, {0x365BE353, NONE}, S},
    {0x372C6088, {0x365BE353, NONE}, S},
    {0x365BE353, {0x365BEA51, 0x337428C9}, S},
};
constexpr uint32_t SEQ_FALLBACK_ROWS = sizeof(s_seqFallbacks) / sizeof(s_seqFallbacks[0]);
static_assert(SEQ_FALLBACK_ROWS == 57);

// Twice the smallest power of two above the row count.
constexpr uint32_t SEQ_FALLBACK_SLOTS = 128;
// Works as a remainder only while the slot count is a power of two.
constexpr uint32_t SEQ_FALLBACK_MASK = SEQ_FALLBACK_SLOTS - 1;

// The bytes are spelled out lowest first, so the hash does not depend on the machine's byte order.
uint32_t HashDword(uint32_t key) {
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    return HashBytes(bytes, 4);
}

// Open-addressed hash table with linear probing. With 57 rows in 128 slots there is always a free
// slot, which is what ends both the insertion loop and the search for an unknown id.
struct SeqFallbackIndex {
    SeqFallbackRow slot[SEQ_FALLBACK_SLOTS];
    SeqFallbackIndex() {
        for (SeqFallbackRow& row : slot)
            row = SeqFallbackRow{NONE, {NONE, NONE}, NONE};
        for (const SeqFallbackRow& row : s_seqFallbacks) {
            uint32_t i = HashDword(row.id) & SEQ_FALLBACK_MASK;
            while (slot[i].id != NONE)
                i = (i + 1) & SEQ_FALLBACK_MASK;
            slot[i] = row;
        }
    }
};

// Built on the first call and constant from then on.
const SeqFallbackIndex& FallbackIndex() {
    static const SeqFallbackIndex s_index;
    return s_index;
}

// The letters of the character models' variants, appended to a sequence's name.
constexpr char VARIANT_LETTERS[] = "bhwsutpd";

// Maps a lowercase letter to a base-23 digit, 0 to 22. Some letters share a digit (j and k both
// give 9), but the eight in VARIANT_LETTERS stay distinct: b 1, d 3, h 7, p 14, s 17, t 18, u 19,
// w 20.
uint32_t VariantDigit(char letter) {
    return uint32_t(letter - 'a') - (letter >= 'k' ? 1 : 0) - (letter >= 'v' ? 1 : 0) -
           (letter == 'v' ? 4 : 0) - (letter >= 'z' ? 1 : 0) - (letter == 'z' ? 1 : 0);
}

// Map facts.
uint32_t s_mapKind = MISSION_MAPS;
// Null before AvMapInit, after AvMapShutdown and for a map id outside the table; the getters then
// answer 0.
const ConstMission* s_mapRow = nullptr;

// Receives the decoded text for AvLogCodedF; the severity travels through the decoder's
// pointer-wide argument.
void LogDecoded(uintptr_t severity, const char16_t* text) {
    LogMsgW(int(severity), u"%s", text);
}

}  // namespace

// ---- Link points ----

uint32_t AvGetLinkPoint(HModel model, uint32_t key, Vec3* out) {
    ASSERT(!s_actionPoints.Count());
    ModelGetLinkPoints(model, key, &s_actionPoints, nullptr);
    if (!s_actionPoints.Count()) {
        *out = Vec3{0, 0, 0};
        return 0;
    }
    *out = s_actionPoints[0];
    s_actionPoints.SetCountFewer(0);
    return 1;
}

// All or nothing: with fewer than count points it returns 0 and leaves out untouched. Points
// beyond count are ignored.
uint32_t AvGetLinkPoints(HModel model, uint32_t key, uint32_t count, Vec3* out) {
    ASSERT(!s_actionPoints.Count());
    ModelGetLinkPoints(model, key, &s_actionPoints, nullptr);
    const bool enough = s_actionPoints.Count() >= count;
    if (enough)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = s_actionPoints[i];
    s_actionPoints.SetCountFewer(0);
    return enough ? 1 : 0;
}

void AvFreeActionPoints() {
    s_actionPoints.Destroy();
}

// ---- Geometry ----

uint32_t AvRayHitCylinder(const Vec2& centre, float radius, float top, float bottom, const Vec3& origin,
                          const Vec3& dir, float* distance) {
    float t1, t2;
    if (!MathLineCircleIntersect2(Circle{centre.x, centre.y, radius}, Vec2{origin.x, origin.y},
                                  Vec2{dir.x, dir.y}, &t1, &t2))
        return 0;
    // On entry distance is the farthest hit of interest, on a hit it becomes the nearer crossing.
    // The ray is dropped only when both crossings lie beyond the limit.
    if (*distance < t1 && *distance < t2)
        return 0;
    // Heights of the ray where it crosses the circle in plan.
    const float z1 = origin.z + t1 * dir.z;
    const float z2 = origin.z + t2 * dir.z;
    // Heights grow downward here, so top is the smaller number. With top -80 and bottom 0,
    // crossings at -100 and -90 both pass above and miss, while -100 and -40 count as a hit.
    if (top >= z1 && top >= z2)
        return 0;
    if (z1 >= bottom && z2 >= bottom)
        return 0;
    *distance = t1 < t2 ? t1 : t2;
    return 1;
}

// Corrects by one turn at most, so the result lies within -PI to PI only for inputs within three
// PI of zero. For example 4.0 becomes about -2.283.
void AvWrapAngle(float* angle) {
    constexpr float PI = 3.1415927f;
    constexpr float TWO_PI = 6.2831855f;
    if (*angle > PI)
        *angle -= TWO_PI;
    else if (*angle < -PI)
        *angle += TWO_PI;
}

// ---- Sequences ----

uint32_t AvSeqGetFallback(uint32_t id, uint32_t attempt) {
    // Attempt 0 is the id itself; 1 and 2 pick the row's two fallbacks. For 0x34D2901F they give
    // 0x337C96C1, then 0x3712868A.
    ASSERT(attempt <= SEQ_FALLBACKS);
    if (!attempt)
        return id;
    const SeqFallbackIndex& index = FallbackIndex();
    // Probes in the same order as the insertion did, so reaching a free slot proves that the id
    // has no row.
    for (uint32_t i = HashDword(id) & SEQ_FALLBACK_MASK;; i = (i + 1) & SEQ_FALLBACK_MASK) {
        if (index.slot[i].id == NONE)
            return NONE;
        if (index.slot[i].id == id)
            return index.slot[i].fallback[attempt - 1];
    }
}

// Appends a flat run of words, variant id then shared fallback. The 37 rows with a shared fallback
// times eight letters make 296 pairs.
void AvSeqBuildSharedFallbacks(TArray<uint32_t>* pairs) {
    for (const SeqFallbackRow& row : s_seqFallbacks) {
        if (row.shared == NONE)
            continue;
        // For row 0x337C96C1 and letter b, the product with 23 wraps to 0xA0318B57; adding digit 1
        // and subtracting 0x20000000 gives 0x80318B58.
        for (const char* letter = VARIANT_LETTERS; *letter; ++letter) {
            // One more base-23 digit; the wrap-around keeps the name tag of the top bits.
            pairs->Add(row.id * 23u + VariantDigit(*letter) - 0x20000000u);
            pairs->Add(row.shared);
        }
    }
}

void AvSeqSetSharedFallbacks() {
    // The model system takes the map once per process.
    static bool s_handed = false;
    if (s_handed)
        return;
    s_handed = true;
    TArray<uint32_t> pairs;
    AvSeqBuildSharedFallbacks(&pairs);
    // Two words make one pair, hence the halved count and the cast to rows of two.
    ModelSetSequenceFallbacks(pairs.Count() / 2, reinterpret_cast<const uint32_t(*)[2]>(pairs.Ptr()));
}

// Returns NONE when the model lacks the sequence. A nonzero variant is 1-based and wraps: with
// start 40 and count 3, variant 5 gives 41. Variant 0 picks at random.
uint32_t AvSeqChooseIndex(HModel model, uint32_t id, uint32_t variant) {
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count)
        return NONE;
    if (count == 1)
        return start;
    if (variant)
        return start + (variant - 1) % count;
    return start + RandomUnsigned() % count;
}

// A missing sequence counts as one second long, so callers can pass on the result of
// AvSeqChooseIndex unchecked.
float AvSeqGetDuration(HModel model, uint32_t index) {
    if (index == NONE)
        return 1.0f;
    ModelSequenceData data = {};
    ModelQuerySequence(model, index, &data);
    return data.duration;
}

// Infinity means the event never comes; a trigger given that delay would not fall due by the
// clock. Among markers with the same key the first in the model's order wins, not the earliest.
float AvSeqGetEventTime(HModel model, uint32_t index, uint32_t key) {
    if (index == NONE)
        return std::numeric_limits<float>::infinity();
    TArray<ModelSequenceMarker> markers;
    ModelGetSequenceMarkers(model, index, &markers);
    for (const ModelSequenceMarker& marker : markers)
        if (marker.id == key)
            return marker.time;
    return std::numeric_limits<float>::infinity();
}

// ---- Logs ----

void AvLogF(int severity, const char16_t* format, ...) {
    char16_t text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, 256, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format.
    LogMsgW(severity, u"%s", text);
}

void AvLogCodedF(int severity, const char16_t* codedString, const char16_t* format, ...) {
    char16_t text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, 256, format, args);
    va_end(args);
    // A character whose name the client no longer knows (its client reset while its view lives
    // on) still has its line logged, as the text alone.
    if (!codedString) {
        LogMsgW(severity, u"%s", text);
        return;
    }
    // Joins the coded name and the literal text into one coded string; LogDecoded writes the line
    // when the decoder hands it the result.
    const CodedString coded = TextEncode(1864, TEXT_PARAM_CODED1, codedString, TEXT_PARAM_LITERAL2, text, 0);
    TextDecode(coded, LogDecoded, uintptr_t(severity));
}

// ---- Map facts ----

void AvMapInit() {
    s_mapKind = MissionCliGetMap();
    const uint32_t mapId = MissionCliGetMapId();
    // The range check comes first because the id indexes the constant table.
    s_mapRow = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

void AvMapShutdown() {
    // Back to the values held before AvMapInit, with MISSION_MAPS standing for no map.
    s_mapKind = MISSION_MAPS;
    s_mapRow = nullptr;
}

uint32_t AvMapGetKind() {
    return s_mapKind;
}

uint32_t AvMapGetFlags() {
    return s_mapRow ? s_mapRow->flags : 0;
}

uint32_t AvMapGetType() {
    return s_mapRow ? s_mapRow->type : 0;
}

// Lifts a plan point to the altitude of the given path plane, and returns out so that the call can
// be used inside an expression.
Vec3* AvGroundPoint(Vec3* out, const Vec2& point, uint32_t plane) {
    *out = Vec3{point.x, point.y, MapGetAltitude(PathPoint{point.x, point.y, plane, nullptr}, 1)};
    return out;
}
