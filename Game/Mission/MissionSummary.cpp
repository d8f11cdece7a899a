// The character summary record: its version-8 bytes, the upgrade of versions 3 to 7, and the
// decoded form. Summaries come from the login server and so from anywhere: every version's own
// length is checked before any of its fields is read.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Transform.h"
#include "Game/Mission/MissionCli.h"

#include <cstring>

namespace MissionSummaryDetail {

// Version 2, map 2, value 4, appearance 4 and guild 16 bytes come before the flags: 28. The count
// byte follows at 32, then a dword at 33, which puts the items at 37.
constexpr uint32_t FLAGS_OFFSET = 28;
constexpr uint32_t COUNT_OFFSET = 32;
constexpr uint32_t ITEMS_OFFSET = 37;
// Version 3 has neither the flags word nor the dword after the count, but has an extra word at 12.
// Its guild therefore starts at 16 and its items directly after the count byte.
constexpr uint32_t V3_ITEMS_OFFSET = 33;
constexpr uint32_t V3_GUILD_OFFSET = 16;
// The masks keep the flag bits that an upgrade step carries over. None of them includes bit 17, so
// an upgraded record decodes flag17 as 0.
constexpr uint32_t FLAG_MASK_V4 = 0x3FFF;  // bits 0-13
constexpr uint32_t FLAG_BIT_14 = 1u << 14;
constexpr uint32_t FLAG_MASK_V6 = 0x7FFF;   // bits 0-14
constexpr uint32_t FLAG_MASK_V8 = 0x1FFFF;  // bits 0-16

uint32_t Get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t Get32(const uint8_t* p) {
    return Get16(p) | Get16(p + 2) << 16;
}

void Put16(TArray<uint8_t>* out, uint32_t value) {
    out->Add(uint8_t(value));
    out->Add(uint8_t(value >> 8));
}

void Put32(TArray<uint8_t>* out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Overwrites four bytes that must already be in the array; it does not grow it.
void Set32(TArray<uint8_t>* out, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        (*out)[offset + i] = uint8_t(value >> (8 * i));
}

// The bytes a record of a version needs for its item count, 0 for a version without a layout.
uint32_t NeededBytes(uint32_t version, uint32_t count) {
    switch (version) {
        // For two items version 3 needs 33 + 8 = 41 bytes and version 4 needs 37 + 8 = 45.
        case 3:
            return V3_ITEMS_OFFSET + 4 * count;
        case 4:
        case 5:
            return ITEMS_OFFSET + 4 * count;
        case 6:
        case 7:
        case 8:
            return ITEMS_OFFSET + MISSION_SUMMARY_ITEM_BYTES * count;
        default:
            return 0;
    }
}

// A record of its version, long enough for its layout and its item count.
bool LengthOk(uint32_t version, uint32_t size, const uint8_t* data) {
    if (size < MISSION_SUMMARY_HEADER_BYTES || Get16(data) != version)
        return false;
    // The cap on the count also protects the decoder's fixed item arrays. A zero from NeededBytes
    // must be refused by itself, as any size would satisfy it. Extra bytes at the end are
    // tolerated.
    const uint32_t count = data[COUNT_OFFSET];
    return count <= MISSION_SUMMARY_ITEMS && NeededBytes(version, count) &&
           size >= NeededBytes(version, count);
}

// Version 3 has no flags word: its dropped word goes and the chapter follows the appearance's
// profession field.
bool Upgrade3(const uint8_t* in, uint32_t, TArray<uint8_t>* out) {
    const uint32_t count = in[COUNT_OFFSET];
    const uint32_t appearance = Get32(in + 8);
    // Bits 20 to 23 of the appearance: 0x00700000 gives 7.
    const uint32_t profession = (appearance >> 20) & 0xF;
    Put16(out, 4);
    // Bytes 2 to 11 are map, value and appearance. The word at 12 to 15 is skipped.
    out->Append(in + 2, 10);
    out->Append(in + V3_GUILD_OFFSET, 16);
    // The chapter fills the low four flag bits and the rest start at 0; step 4 then sets bit 14.
    Put32(out, profession == 7 || profession == 8 ? 2 : 1);
    out->Add(uint8_t(count));
    // The dword that version 3 lacks; it moves the items from 33 to 37. They stay 4 bytes wide
    // until step 5.
    Put32(out, 0);
    out->Append(in + V3_ITEMS_OFFSET, 4 * count);
    return true;
}

// Versions 4 to 7: the header is copied with the flags masked (and bit 14 set by step 4); step 5
// widens the items to 5 bytes.
bool UpgradeHeader(uint32_t version, const uint8_t* in, TArray<uint8_t>* out) {
    const uint32_t count = in[COUNT_OFFSET];
    uint32_t flags = Get32(in + FLAGS_OFFSET);
    switch (version) {
        case 4:
            // Bit 14 is forced on whatever the input held, so records that began as version 3 or 4
            // decode with flag14 set.
            flags = (flags & FLAG_MASK_V4) | FLAG_BIT_14;
            break;
        case 5:
        case 6:
            flags &= FLAG_MASK_V6;
            break;
        default:
            // Version 7 is what arrives here, and the one step that lets bits 15 and 16 through.
            flags &= FLAG_MASK_V8;
            break;
    }
    Put16(out, version + 1);
    // Copies bytes 2 to 36 in one piece, old flags included, which is why the flags are patched
    // afterwards.
    out->Append(in + 2, ITEMS_OFFSET - 2);
    Set32(out, FLAGS_OFFSET, flags);
    const uint8_t* items = in + ITEMS_OFFSET;
    // The added byte becomes itemByte, so it reads 0 in older records. Three items grow from 12 to
    // 15 bytes.
    if (version == 5) {
        for (uint32_t i = 0; i < count; ++i) {
            out->Append(items + 4 * i, 4);
            out->Add(0);
        }
    } else {
        out->Append(items, NeededBytes(version, count) - ITEMS_OFFSET);
    }
    return true;
}

// One upgrade from the given version to the next. The context is the caller's converted flag: step
// 3 alone sets it, and does so before the length check, so it can be true even when the record is
// refused.
bool Step(uint32_t version, uint32_t bytes, const void* input, void* context, TArray<uint8_t>* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    if (version == 3)
        *static_cast<bool*>(context) = true;
    if (!in || !LengthOk(version, bytes, in))
        return false;
    return version == 3 ? Upgrade3(in, bytes, output) : UpgradeHeader(version, in, output);
}

// The step signature carries no version, so each instantiation bakes its own in.
template <uint32_t VERSION>
bool StepOf(uint32_t bytes, const void* input, void* context, TArray<uint8_t>* output) {
    return Step(VERSION, bytes, input, context, output);
}

// Indexed by the version a step upgrades from. Versions 0 to 2 have no step, and the decoder
// refuses them before the chain runs.
constexpr TransformStepProc kSteps[MISSION_SUMMARY_VERSION] = {
    nullptr, nullptr, nullptr, StepOf<3>, StepOf<4>, StepOf<5>, StepOf<6>, StepOf<7>,
};

}  // namespace MissionSummaryDetail

// Appends to the array, so it must be empty if the record is to start at offset 0. The order of
// the writes must match the offsets the decoder reads.
void MissionCliEncodeSummary(const MissionSummary& summary, TArray<uint8_t>* bytes) {
    using namespace MissionSummaryDetail;
    ASSERT(bytes);
    const uint32_t count =
        summary.itemCount < MISSION_SUMMARY_ITEMS ? summary.itemCount : MISSION_SUMMARY_ITEMS;
    // Chapter takes bits 0-3, level 4-8, pvp 9, secondary 10-13 and the single flags 14-17.
    // Chapter 2, level 20, pvp 1 and secondary 3 give 0x2 | 0x140 | 0x200 | 0xC00 = 0xF42. A value
    // too wide for its field loses its high bits: level 32 is stored as 0.
    const uint32_t flags = (summary.chapter & 0xF) | (summary.level & 0x1F) << 4 | (summary.pvp & 1) << 9 |
                           (summary.secondary & 0xF) << 10 | (summary.flag14 & 1) << 14 |
                           (summary.flag15 & 1) << 15 | (summary.flag16 & 1) << 16 |
                           (summary.flag17 & 1) << 17;
    Put16(bytes, MISSION_SUMMARY_VERSION);
    Put16(bytes, summary.mapId & 0xFFFF);
    Put32(bytes, summary.summaryValue);
    Put32(bytes, summary.appearance);
    for (uint32_t word : summary.guild)
        Put32(bytes, word);
    Put32(bytes, flags);
    bytes->Add(uint8_t(count));
    Put32(bytes, 0);
    for (uint32_t i = 0; i < count; ++i) {
        Put16(bytes, summary.itemId[i] & 0xFFFF);
        Put16(bytes, summary.itemValue[i] & 0xFFFF);
        bytes->Add(uint8_t(summary.itemByte[i]));
    }
}

// Runs a single step, so the caller repeats it with the next version to get further. The current
// version has no step and is refused.
bool MissionCliSummaryUpgrade(uint32_t version, uint32_t size, const void* bytes, bool* converted,
                              TArray<uint8_t>* next) {
    ASSERT(converted);
    ASSERT(next);
    if (version < 3 || version >= MISSION_SUMMARY_VERSION)
        return false;
    return MissionSummaryDetail::Step(version, size, bytes, converted, next);
}

// Brings the record up to version 8 through the chain, then reads one layout. The output stays
// zeroed on failure.
bool MissionCliDecodeSummary(uint32_t size, const void* bytes, MissionSummary* decoded, bool* converted) {
    using namespace MissionSummaryDetail;
    ASSERT(decoded);
    ASSERT(converted);
    ASSERT(bytes || !size);
    *converted = false;
    MemZero(decoded, sizeof(*decoded));
    // The version word must be readable before the version can select a length rule.
    if (size < 2)
        return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t version = Get16(data);
    if (version > MISSION_SUMMARY_VERSION || version < 3)
        return false;
    TArray<uint8_t> current;
    // A version 5 record has to run 3 steps; fewer mean that a step refused it. The final LengthOk
    // also covers a version 8 record, which passes through no step and so has not been measured
    // yet.
    const uint32_t ran =
        TransformChainRun(size, data, version, MISSION_SUMMARY_VERSION, kSteps, converted, &current);
    if (ran != MISSION_SUMMARY_VERSION - version ||
        !LengthOk(MISSION_SUMMARY_VERSION, current.Count(), current.Ptr()))
        return false;
    const uint8_t* in = current.Ptr();
    const uint32_t flags = Get32(in + FLAGS_OFFSET);
    decoded->appearance = Get32(in + 8);
    decoded->chapter = flags & 0xF;
    for (uint32_t i = 0; i < 4; ++i)
        decoded->guild[i] = Get32(in + 12 + 4 * i);
    decoded->itemCount = in[COUNT_OFFSET];
    // LengthOk has capped the count at MISSION_SUMMARY_ITEMS and made sure that the item bytes are
    // there.
    for (uint32_t i = 0; i < decoded->itemCount; ++i) {
        const uint8_t* item = in + ITEMS_OFFSET + MISSION_SUMMARY_ITEM_BYTES * i;
        decoded->itemId[i] = Get16(item);
        decoded->itemValue[i] = Get16(item + 2);
        decoded->itemByte[i] = item[4];
    }
    decoded->level = (flags >> 4) & 0x1F;
    decoded->mapId = Get16(in + 2);
    decoded->summaryValue = Get32(in + 4);
    decoded->pvp = (flags >> 9) & 1;
    decoded->secondary = (flags >> 10) & 0xF;
    decoded->flag14 = (flags >> 14) & 1;
    decoded->flag16 = (flags >> 16) & 1;
    decoded->flag15 = (flags >> 15) & 1;
    decoded->flag17 = (flags >> 17) & 1;
    return true;
}
