// The explored map of the current map (a bit per cell, received run-length coded in bands and then
// extended as the character moves) and the bit sets by map location that mark missions done,
// bonuses won and other per-location facts for the world map.
#include "Base/Os/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t BAND_ROWS = 16;
constexpr uint32_t WORD_BITS = 32;

// The image in mapBits is row by row, with the lowest bit of each word first. The accum fields
// hold an image still being received, with its own dimensions, so the current one stays usable
// until Decode replaces it.
struct CharMapState {
    CharMapDims mapDims{};
    TArray<uint32_t> mapBits{64};
    TArray<uint8_t> accumMapInitData{256};
    CharMapDims accumMapInitDims{};
    uint32_t accumMapInitOffset = 0;
    TBitArray completeBits;
    TBitArray bonusBits;
    TBitArray completeBitsAlt;
    TBitArray bonusBitsAlt;
    TBitArray locationBits;
    TBitArray locationTagBits;
};

// The image and the location sets outlive the game; only a half-received image goes.
void MapReset(CharCliContext*, CharMapState* state) {
    state->accumMapInitData.Destroy();
    state->accumMapInitOffset = 0;
}
using MapPart = TCharCliPart<CharMapState, CHAR_PART_MAP, MapReset>;
// The initialiser registers the part when the program's static objects are set up; the bool itself
// is not read.
[[maybe_unused]] const bool s_mapRegistered = MapPart::Register();

// Decodes the received bands into the image (the buffer holds every announced byte).
void Decode(CharMapState* state) {
    const CharMapDims dims = state->accumMapInitDims;
    // With a width that is a multiple of 32, each row starts on a word boundary, which the band
    // arithmetic below relies on.
    ASSERT(!(dims.x % (8 * sizeof(unsigned))));
    state->mapDims = dims;
    const uint32_t words = uint32_t(uint64_t(dims.x) * dims.y / WORD_BITS);
    if (state->mapBits.Alloc() < words)
        state->mapBits.SetAlloc(words, 0);
    state->mapBits.SetCount(words);
    // Cells that no band covers must read as unexplored, including rows left over when the height
    // is not a multiple of 16.
    if (words)
        std::memset(state->mapBits.Ptr(), 0, 4 * size_t(words));

    const uint8_t* data = state->accumMapInitData.Ptr();
    const uint32_t length = state->accumMapInitData.Count();
    uint32_t* bits = state->mapBits.Ptr();
    uint32_t offset = 0;
    // Each band covers 16 rows and starts with a two-byte payload length, low byte first.
    for (uint32_t band = 0; offset + 2 <= length && band < dims.y / BAND_ROWS; ++band) {
        const uint32_t payload = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8;
        // A length that runs past the received data is cut to what is there.
        const uint32_t blockEnd = std::min(offset + 2 + payload, length);
        // A band takes width * 16 / 32 words, half the width: at width 64, band 1 fills words 32
        // to 63.
        uint32_t out = uint32_t(uint64_t(dims.x) * band / 2);
        const uint32_t bandEnd = uint32_t(uint64_t(dims.x) * BAND_ROWS * (band + 1) / WORD_BITS);
        uint32_t mask = 1;
        uint32_t pending = 0;
        uint32_t value = 0;
        uint32_t adjust = 0;
        uint32_t at = offset + 2;
        while (at < blockEnd) {
            // Runs alternate between clear and set, starting with clear. Only the first can be
            // empty, so later ones are stored one short: codes 3 and 4 mean three clear cells,
            // then five set.
            uint64_t run = adjust;
            uint8_t code;
            // A code of 255 continues into the next byte: 255 and 10 add 265 to the run.
            do {
                code = data[at++];
                run += code;
            } while (code == 255 && at < blockEnd);
            // Bits past the band's end are read and dropped.
            for (uint64_t i = 0; i < run && out < bandEnd; ++i) {
                if (value)
                    pending |= mask;
                mask <<= 1;
                // The mask becomes 0 after bit 31, and only then is the word stored. Runs must
                // therefore fill a word completely for its bits to reach the image.
                if (!mask) {
                    bits[out++] = pending;
                    pending = 0;
                    mask = 1;
                }
            }
            adjust = 1;
            value ^= 1;
        }
        // Moves on by the stated length, not by the cells decoded, so a band with too few or too
        // many cells does not shift the next.
        offset = blockEnd;
    }
}

void Broadcast(uint32_t msgId) {
    FrameBroadcastMsg(msgId, nullptr, nullptr);
}

bool LocationOk(uint32_t msgId, uint32_t locationId) {
    return locationId < CHAR_MAX_LOCATION_ID || CharCliFail(msgId, "location id past the limit");
}

void SetOrClear(TBitArray* set, uint32_t bit, bool on) {
    if (on)
        set->SetBit(bit);
    else
        set->ClearBit(bit);
}

}  // namespace

CharMapDims CharCliGetMapDims() {
    return MapPart::Get()->mapDims;
}
// A live reference: CharCliMapMarkSpan changes the bits and Decode replaces the whole image, so
// read it together with the current dimensions.
const TArray<uint32_t>& CharCliGetMapBits() {
    return MapPart::Get()->mapBits;
}
const TBitArray& CharCliGetMissionCompleteBits() {
    return MapPart::Get()->completeBits;
}
const TBitArray& CharCliGetMissionBonusBits() {
    return MapPart::Get()->bonusBits;
}
const TBitArray& CharCliGetMissionCompleteBitsAlt() {
    return MapPart::Get()->completeBitsAlt;
}
const TBitArray& CharCliGetMissionBonusBitsAlt() {
    return MapPart::Get()->bonusBitsAlt;
}
const TBitArray& CharCliGetLocationBits() {
    return MapPart::Get()->locationBits;
}
const TBitArray& CharCliGetLocationTagBits() {
    return MapPart::Get()->locationTagBits;
}

uint32_t CharCliLocationGetFlags(uint32_t locationId) {
    const CharMapState* state = MapPart::Get();
    // Reads the Alt pair, with 1 for bonus and 2 for complete. CharCliRecvLocationFlags numbers
    // these two bits the other way round.
    return (state->bonusBitsAlt.Test(locationId) ? 1u : 0u) |
           (state->completeBitsAlt.Test(locationId) ? 2u : 0u);
}

uint32_t CharCliLocationGetFlagsAlt(uint32_t locationId) {
    const CharMapState* state = MapPart::Get();
    // Same bit values as CharCliLocationGetFlags, read from the pair without Alt.
    return (state->bonusBits.Test(locationId) ? 1u : 0u) | (state->completeBits.Test(locationId) ? 2u : 0u);
}

void CharCliMapMarkSpan(uint32_t x, uint32_t y, uint32_t markSpanCount) {
    CharMapState* context = MapPart::Get();
    ASSERT(x + markSpanCount <= context->mapDims.x);
    ASSERT(y < context->mapDims.y);
    ASSERT(markSpanCount);
    // Cells are numbered y * width + x. At width 64, a span of 3 from x 30 in row 1 covers bits 94
    // to 96: the top two of word 2 and the lowest of word 3.
    const uint64_t first = uint64_t(y) * context->mapDims.x + x;
    for (uint64_t bit = first; bit < first + markSpanCount; ++bit) {
        const uint32_t* targetCurr = context->mapBits.Ptr() + bit / WORD_BITS;
        ASSERT(targetCurr < context->mapBits.end());
        context->mapBits[uint32_t(bit / WORD_BITS)] |= 1u << (bit % WORD_BITS);
    }
}

bool CharCliRecvMapBegin(const CharMapDims& dims, uint32_t byteCount) {
    // Refused here because Decode asserts the same condition.
    if (dims.x % WORD_BITS)
        return CharCliFail(139, "map width not a multiple of 32");
    // Multiplied in 64 bits so that large dimensions cannot wrap round and pass the limit.
    if (uint64_t(dims.x) * dims.y > CHAR_MAX_MAP_CELLS)
        return CharCliFail(139, "map size past the limit");
    if (byteCount > CHAR_MAX_MAP_BYTES)
        return CharCliFail(139, "map data past the limit");
    CharMapState* state = MapPart::Get();
    state->accumMapInitDims = dims;
    state->accumMapInitData.Destroy();
    state->accumMapInitData.SetCount(byteCount);
    state->accumMapInitOffset = 0;
    // With no bytes announced no chunk will complete the image, so it is decoded at once and comes
    // out entirely unexplored.
    if (!byteCount)
        Decode(state);
    return true;
}

bool CharCliRecvMapChunk(uint32_t dwordCount, const uint32_t* data) {
    CharMapState* state = MapPart::Get();
    // Before a begin, and again after the last chunk, offset and count are both 0, so the data is
    // refused.
    if (state->accumMapInitOffset >= state->accumMapInitData.Count())
        return CharCliFail(138, "map data without a begin");
    const uint32_t missing = state->accumMapInitData.Count() - state->accumMapInitOffset;
    // Data comes in whole dwords, so the last one may carry padding: for 10 announced bytes, three
    // dwords arrive and 10 bytes are copied.
    const uint32_t bytes = std::min(4 * dwordCount, missing);
    std::memcpy(state->accumMapInitData.Ptr() + state->accumMapInitOffset, data, bytes);
    state->accumMapInitOffset += bytes;
    if (state->accumMapInitOffset == state->accumMapInitData.Count()) {
        Decode(state);
        state->accumMapInitOffset = 0;
        state->accumMapInitData.Destroy();
    }
    return true;
}

bool CharCliRecvMapCell(const CharMapDims& cell) {
    const CharMapState* state = MapPart::Get();
    // Without an image there is nothing to mark, and the message is accepted without a broadcast.
    if (!state->mapBits.Count())
        return true;
    const CharMapDims dims = state->mapDims;
    if (cell.x >= dims.x || cell.y >= dims.y)
        return CharCliFail(140, "cell outside the map");
    // Marks the cell and its neighbours, cut off at the map's edges: cell (0, 5) on a larger map
    // marks columns 0 and 1 in rows 4 to 6.
    const uint32_t x0 = cell.x ? cell.x - 1 : 0;
    const uint32_t x1 = std::min(cell.x + 1, dims.x - 1);
    // At the top or bottom edge a row appears twice, which does no harm because marking only sets
    // bits.
    const uint32_t rows[3] = {cell.y ? cell.y - 1 : 0, cell.y, std::min(cell.y + 1, dims.y - 1)};
    for (uint32_t row : rows)
        CharCliMapMarkSpan(x0, row, x1 - x0 + 1);
    Broadcast(UI_MSG_MAP_EXPLORED);
    return true;
}

bool CharCliRecvLocationBits(const uint32_t bytes[5], const void* const data[5]) {
    CharMapState* state = MapPart::Get();
    // The order must match the order of the incoming arrays, since they are paired by index.
    TBitArray* sets[5] = {&state->completeBits, &state->bonusBits, &state->completeBitsAlt,
                          &state->bonusBitsAlt, &state->locationBits};
    for (uint32_t i = 0; i < 5; ++i)
        sets[i]->SetBytes(data[i], bytes[i]);
    Broadcast(UI_MSG_LOCATION_BITS);
    return true;
}

bool CharCliRecvLocationFlags(uint32_t locationId, uint32_t flags) {
    if (!LocationOk(149, locationId))
        return false;
    CharMapState* state = MapPart::Get();
    // Bit 4 picks the Alt pair, and both sets of that pair are written: flags 5 sets
    // completeBitsAlt and clears bonusBitsAlt.
    const bool alt = (flags & 4) != 0;
    SetOrClear(alt ? &state->completeBitsAlt : &state->completeBits, locationId, (flags & 1) != 0);
    SetOrClear(alt ? &state->bonusBitsAlt : &state->bonusBits, locationId, (flags & 2) != 0);
    Broadcast(UI_MSG_LOCATION_BITS);
    return true;
}

bool CharCliRecvLocationBit(uint32_t locationId, uint32_t value) {
    if (!LocationOk(153, locationId))
        return false;
    // This message can only set the bit. The value is passed on to handlers and not stored.
    MapPart::Get()->locationBits.SetBit(locationId);
    const uint32_t words[2] = {locationId, value};
    FrameBroadcastMsg(UI_MSG_LOCATION_BIT, words, nullptr);
    return true;
}

bool CharCliRecvLocationTagBits(uint32_t bytes, const void* data) {
    // Loads the tag set from the message without a broadcast, unlike CharCliRecvLocationBits.
    MapPart::Get()->locationTagBits.SetBytes(data, bytes);
    return true;
}

bool CharCliRecvLocationTag(uint32_t locationId, uint32_t value1, uint32_t value2) {
    if (!LocationOk(251, locationId))
        return false;
    MapPart::Get()->locationTagBits.SetBit(locationId);
    const CharQuestEntry entry{4, {value1, 0, value2}};
    // The notice points at the local entry, so both exist only for the length of the broadcast.
    const CharQuestNotice notice{0, 1, &entry, {0, 0}};
    FrameBroadcastMsg(UI_MSG_LOCATION_TAG, &notice, nullptr);
    return true;
}
