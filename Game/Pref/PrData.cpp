/*
 * Moves preferences between memory and their two stored forms. For the account and the character,
 * PrefBuildBlob writes a version and tagged records, which PrefWriteBlob hands to the host;
 * PrefReadBlob takes such a blob back, first running older ones through a chain of steps that each
 * raise the version by one. Local preferences go through PrefLoadLocal and PrefSaveLocal as named
 * entries of a profile. The tables of flags, enums, values, strings and windows drive both
 * directions, so a writer and its reader must agree on order and widths. The last account blob
 * sent is remembered to avoid sending it again.
 */
#include <cmath>
#include <cstring>

#include "Base/Os/Assert.h"
#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Transform.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/PrefHost.h"

// Blob layout: a 16-bit version, then records {tag (1 byte), body length (16 bits), body} until
// the end; all integers little-endian. Versions before 4 had records without lengths, which the
// upgrade steps below rewrite.

namespace {

// The 8-bit count of a stored string holds the terminator too.
constexpr uint32_t BLOB_STRING_MAX_CHARS = 254;

// ---------------------------------------------------------------------------------------------
// Byte helpers
// ---------------------------------------------------------------------------------------------

void Put8(TArray<uint8_t>* out, uint32_t v) {
    out->Add(uint8_t(v));
}
void Put16(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out->Append(b, 2);
}
// Fills in a length or count that was unknown when its place was reserved. Both bytes must already
// exist in the array.
void Patch16(TArray<uint8_t>* out, uint32_t at, uint32_t v) {
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}

// Bounded reading of a body; every read past the end sets the failure and yields 0.
class CByteCursor {
public:
    CByteCursor(const uint8_t* data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}
    uint32_t Get8() { return Need(1) ? m_data[m_pos++] : 0; }
    uint32_t Get16() {
        if (!Need(2))
            return 0;
        const uint32_t v = m_data[m_pos] | (uint32_t(m_data[m_pos + 1]) << 8);
        m_pos += 2;
        return v;
    }
    // Returns a pointer into the caller's buffer, not a copy, so it is valid as long as that
    // buffer is. A failed call does not move the position.
    const uint8_t* Take(uint32_t bytes) {
        if (!Need(bytes))
            return nullptr;
        const uint8_t* p = m_data + m_pos;
        m_pos += bytes;
        return p;
    }
    bool Failed() const { return m_failed; }
    uint32_t Pos() const { return m_pos; }
    uint32_t Left() const { return m_bytes - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }

private:
    // The failure is sticky: after one short read all later ones fail too, so callers can make
    // several reads and test Failed() once. Comparing with the bytes left, rather than adding to
    // m_pos, cannot overflow, because m_pos never exceeds m_bytes.
    bool Need(uint32_t bytes) {
        if (m_failed || bytes > m_bytes - m_pos) {
            m_failed = true;
            return false;
        }
        return true;
    }
    const uint8_t* m_data;
    uint32_t m_bytes;
    uint32_t m_pos = 0;
    bool m_failed = false;
};

// Bit 13 is bit 5 of byte 1. No bound is known here, so the caller must ensure that bit is below
// eight times the size of the set.
bool BitIsSet(const uint8_t* set, uint32_t bit) {
    return (set[bit / 8] >> (bit % 8)) & 1;
}
void SetBit(uint8_t* set, uint32_t bit) {
    set[bit / 8] |= uint8_t(1u << (bit % 8));
}

// ---------------------------------------------------------------------------------------------
// Compact window records
// ---------------------------------------------------------------------------------------------

int32_t RoundCoord(float c) {
    // The test is written as a negated comparison so that NaN, which fails every comparison, is
    // caught here too and yields INT32_MIN.
    if (!(c > -2147483648.0f))
        return c > 0 ? INT32_MAX : INT32_MIN;  // also NaN
    // As a float the constant is 2147483648, so this catches values lround could not return in a
    // 32-bit long, which is what Windows has.
    if (c >= 2147483647.0f)
        return INT32_MAX;
    return int32_t(std::lround(c));
}

int32_t ClampTo(int64_t v, int64_t lo, int64_t hi) {
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// Reduces the two edges of one axis to a position and an extent. With nearBit, 100 and 250 give
// 100 and 150; with farBit, 200 and 50 give 50 and 150, counted from the far edge. With neither,
// 100 and 120 give 100 and 220, the sum being the extent when the two are measured in opposite
// directions from a centre. nearBit wins if both are set. The 64-bit results leave room for sums
// of two 32-bit coordinates.
void MakePair(uint32_t flags, uint32_t nearBit, uint32_t farBit, float a, float b, int64_t* first,
              int64_t* second) {
    const int64_t x = RoundCoord(a), y = RoundCoord(b);
    if (flags & nearBit) {
        *first = x;
        *second = y - x;
    } else if (flags & farBit) {
        *first = y;
        *second = x - y;
    } else {
        *first = x;
        *second = y + x;
    }
    // Reversed edges become an empty extent: 50 and 40 with nearBit give 50 and 0, which ApplyPair
    // turns into 50 and 50.
    if (*second < 0)
        *second = 0;
}

// The inverse of MakePair, and must choose its cases in the same order. In the centred case, 100
// and 220 give back 100 and 120.
void ApplyPair(uint32_t flags, uint32_t nearBit, uint32_t farBit, int32_t first, int32_t second, float* a,
               float* b) {
    if (flags & nearBit) {
        *a = float(first);
        *b = float(int64_t(first) + second);
    } else if (flags & farBit) {
        *b = float(first);
        *a = float(int64_t(first) + second);
    } else {
        *a = float(first);
        *b = float(int64_t(second) - first);
    }
}

}  // namespace

// Packs a window into a flag byte and two pairs, horizontal before vertical, and returns the bytes
// used. A pair takes 2 bytes in the short form and 4 in the long one, so out must have room for 9.
// Bit 0x02 of the window's flags is not stored.
uint32_t PrefWriteWindowRecord(const PrefWindow& window, uint8_t* out) {
    int64_t h1, h2, v1, v2;
    MakePair(window.flags, 0x04, 0x10, window.coord[0], window.coord[2], &h1, &h2);
    MakePair(window.flags, 0x08, 0x20, window.coord[1], window.coord[3], &v1, &v2);
    // The extent was made non-negative by MakePair, so an upper bound is enough for it. Position
    // 100 with extent 200 is short; position 100 with extent 300 needs the long form.
    const bool hShort = h1 >= -126 && h1 <= 126 && h2 <= 254;
    const bool vShort = v1 >= -126 && v1 <= 126 && v2 <= 254;
    uint8_t flags = uint8_t(window.flags & 0x01);
    // The anchor bits 0x04 to 0x20 move down by one place to make room for the two form bits.
    // Window flags 0x45 with two short pairs become 0x01 | 0x02 | 0x60 | 0x80 = 0xE3.
    flags |= uint8_t(((window.flags >> 2) & 0x0F) << 1);
    flags |= hShort ? 0x20 : 0;
    flags |= vShort ? 0x40 : 0;
    flags |= (window.flags & 0x40) ? 0x80 : 0;
    uint32_t n = 0;
    out[n++] = flags;
    auto putPair = [&](bool isShort, int64_t first, int64_t second) {
        if (isShort) {
            out[n++] = uint8_t(int8_t(first));
            out[n++] = uint8_t(second);
        } else {
            // Coordinates beyond 16 bits do not occur on a screen; they are pinned, not wrapped.
            const uint16_t f = uint16_t(int16_t(ClampTo(first, INT16_MIN, INT16_MAX)));
            const uint16_t s = uint16_t(ClampTo(second, 0, UINT16_MAX));
            out[n++] = uint8_t(f);
            out[n++] = uint8_t(f >> 8);
            out[n++] = uint8_t(s);
            out[n++] = uint8_t(s >> 8);
        }
    };
    putPair(hShort, h1, h2);
    putPair(vShort, v1, v2);
    return n;
}

// Unpacks one record and returns its length, which callers need to find the next one, since
// records have no length of their own. A return of 0 means the data ended too early; a valid
// record has at least 5 bytes.
uint32_t PrefReadWindowRecord(const uint8_t* data, uint32_t bytes, PrefWindow* window) {
    CByteCursor in(data, bytes);
    const uint32_t flags = in.Get8();
    uint32_t record = flags & 0x01;
    record |= ((flags >> 1) & 0x0F) << 2;
    record |= (flags & 0x80) ? 0x40 : 0;
    auto getPair = [&](bool isShort, int32_t* first, int32_t* second) {
        if (isShort) {
            *first = int8_t(in.Get8());
            *second = int32_t(in.Get8());
        } else {
            *first = int16_t(in.Get16());
            *second = int32_t(in.Get16());
        }
    };
    int32_t h1, h2, v1, v2;
    getPair(flags & 0x20, &h1, &h2);
    getPair(flags & 0x40, &v1, &v2);
    // Tested before the first write to window, so a truncated record leaves the caller's window as
    // it was.
    if (in.Failed())
        return 0;
    window->flags = record;
    ApplyPair(record, 0x04, 0x10, h1, h2, &window->coord[0], &window->coord[2]);
    ApplyPair(record, 0x08, 0x20, v1, v2, &window->coord[1], &window->coord[3]);
    // The record does not carry "at its default placement", yet a window that stands there is
    // written while it is closed: read back without it, its empty placement would put the window's
    // corner in the middle of the screen. No placement is centred and empty, so that is the mark.
    if (!(record & 0x3C) && !h1 && !h2 && !v1 && !v2)
        window->flags |= PREF_WINDOW_DEFAULT;
    return in.Pos();
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

namespace {

// Returns the body's offset rather than a pointer, because the array may move as it grows. The
// length stays 0 until EndRecord, which finds it two bytes before that offset; the first record of
// a blob has its tag at 2, its length at 3 and its body at 5.
uint32_t BeginRecord(TArray<uint8_t>* out, char tag) {
    Put8(out, uint8_t(tag));
    Put16(out, 0);
    return out->Count();
}

void EndRecord(TArray<uint8_t>* out, uint32_t bodyStart) {
    const uint32_t length = out->Count() - bodyStart;
    ASSERT(length <= 0xFFFF);
    Patch16(out, bodyStart - 2, length);
}

// Bits of a presence set that covers every data id of the location's rows in table.
template <class Info, unsigned N>
uint32_t DataIdBits(const Info (&table)[N], uint32_t location) {
    // Stays 0 when the location has no row in the table, as with character values; the presence
    // set is then 0 bytes long and the record is still written.
    uint32_t bits = 0;
    for (const Info& info : table) {
        if (info.location == location && info.dataId + 1 > bits)
            bits = info.dataId + 1;
    }
    return bits;
}

uint32_t PresenceBytes(uint32_t maxDataIdPlusOne) {
    return (maxDataIdPlusOne + 7) / 8;
}

// Writes two equally long bit sets. The first tells which flags the blob covers and the second
// their states, so a reader can tell a flag that is off from one the blob does not know.
void WriteFlags(uint32_t location, TArray<uint8_t>* out) {
    const uint32_t bits = DataIdBits(s_flagInfo, location);
    // The account's highest flag id is 108, so 109 bits need 14 bytes, rounded up to 16. The
    // character's highest is 49, which gives 7 bytes, rounded up to 8.
    const uint32_t n = (PresenceBytes(bits) + 3) / 4 * 4;  // whole 32-bit words
    uint8_t presence[32] = {}, values[32] = {};
    ASSERT(n <= sizeof(presence));
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location != location)
            continue;
        SetBit(presence, s_flagInfo[pref].dataId);
        if (PrefGetFlag(pref))
            SetBit(values, s_flagInfo[pref].dataId);
    }
    const uint32_t body = BeginRecord(out, 'f');
    Put8(out, n);
    out->Append(presence, n);
    out->Append(values, n);
    EndRecord(out, body);
}

// Stores just the mappings that differ from the defaults, as pairs of key and mapping. Keys at
// their default are absent and ReadKeys does not touch them, so they keep the mapping in force
// when the blob is read. The count is patched in after the loop has found it.
void WriteKeys(TArray<uint8_t>* out) {
    uint32_t defaults[KEYS];
    PrefGetDefaultKeyMappings(defaults);
    const uint32_t* keys = PrefGetKeyMappings();
    const uint32_t body = BeginRecord(out, 'K');
    const uint32_t countAt = out->Count();
    Put16(out, 0);
    uint32_t count = 0;
    for (const uint32_t* keyPtr = keys; keyPtr != keys + KEYS; ++keyPtr) {
        if (*keyPtr == defaults[keyPtr - keys])
            continue;
        if ((keyPtr - keys) > 0xFFFF)
            AssertFailed("(keyPtr - keys) <= (word)-1", __FILE__, __LINE__);
        if (*keyPtr > 0xFFFF)
            AssertFailed("*keyPtr <= (word)-1", __FILE__, __LINE__);
        Put16(out, uint32_t(keyPtr - keys));
        Put16(out, *keyPtr);
        ++count;
    }
    Patch16(out, countAt, count);
    EndRecord(out, body);
}

// Each string is a count followed by that many 16-bit units, the terminator included: four
// characters give a count of 5 and 11 bytes in all. Longer texts are cut after 254 characters so
// that the count fits its byte.
void WriteStrings(uint32_t location, TArray<uint8_t>* out) {
    const uint32_t body = BeginRecord(out, 's');
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        const char16_t* text = PrefGetString(pref);
        uint32_t chars = 0;
        while (text[chars] && chars < BLOB_STRING_MAX_CHARS)
            ++chars;
        Put8(out, chars + 1);
        for (uint32_t i = 0; i < chars; ++i)
            Put16(out, text[i]);
        Put16(out, 0);
    }
    EndRecord(out, body);
}

// Picks the field width, 4 << class bits, from the position of the highest set bit. Values 0 to 7
// get class 0, 8 to 127 class 1, 128 to 32767 class 2 and larger ones class 3. The top bit of the
// first three widths is thus left unused.
uint32_t SizeClass(uint32_t value) {
    uint32_t h = 0;
    for (uint32_t v = value; v > 1; v >>= 1)
        ++h;
    return h <= 2 ? 0 : h <= 6 ? 1 : h <= 14 ? 2 : 3;
}

// The values follow the presence set as a bit stream without ids, so they must be written in
// ascending id order, the order in which ReadValues walks the set. Table order differs, hence the
// detour through byDataId.
void WriteValues(uint32_t location, TArray<uint8_t>* out) {
    const uint32_t bits = DataIdBits(s_valueInfo, location);
    const uint32_t n = PresenceBytes(bits);
    uint8_t presence[32] = {};
    uint32_t byDataId[256];
    bool present[256] = {};
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location != location)
            continue;
        SetBit(presence, s_valueInfo[pref].dataId);
        present[s_valueInfo[pref].dataId] = true;
        byDataId[s_valueInfo[pref].dataId] = PrefGetValueStored(pref);
    }
    const uint32_t body = BeginRecord(out, 'v');
    Put8(out, n);
    out->Append(presence, n);
    CBitWriter bits2(out);
    for (uint32_t id = 0; id < n * 8; ++id) {
        if (!present[id])
            continue;
        const uint32_t s = SizeClass(byDataId[id]);
        bits2.Write(2, s);
        // Class 3 is kept apart because shifting a 32-bit number by 32 is undefined. The value 5
        // takes 2 + 4 bits and 200 takes 2 + 16.
        bits2.Write(4u << s, s == 3 ? byDataId[id] : byDataId[id] & ((1u << (4u << s)) - 1));
    }
    // Has to come before EndRecord, which measures the body by the size of the array.
    bits2.Flush();
    EndRecord(out, body);
}

// Leaves out a visible window at its default placement unless bit 0x40 is set. ReadWindows does
// not touch windows that are absent, so these keep the state they have when the blob is read.
bool WindowIsStored(const PrefWindow& window) {
    return !((window.flags & 0x01) && (window.flags & 0x02) && !(window.flags & 0x40));
}

// Collects the stored windows by data id first, because their records follow the set in id order
// and carry no id. The set is sized by the table, not by what is stored, so the account always has
// 14 bytes here.
void WriteWindows(uint32_t location, TArray<uint8_t>* out) {
    const uint32_t bits = DataIdBits(s_windowInfo, location);
    const uint32_t n = PresenceBytes(bits);
    uint8_t presence[32] = {};
    PrefWindow windows[PREF_WINDOWS];
    int32_t rowOfId[256];
    for (int32_t& row : rowOfId)
        row = -1;
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].location != location)
            continue;
        PrefGetWindow(pref, &windows[pref]);
        if (!WindowIsStored(windows[pref]))
            continue;
        SetBit(presence, s_windowInfo[pref].dataId);
        rowOfId[s_windowInfo[pref].dataId] = int32_t(pref);
    }
    const uint32_t body = BeginRecord(out, 'w');
    Put8(out, n);
    out->Append(presence, n);
    for (uint32_t id = 0; id < n * 8; ++id) {
        if (rowOfId[id] < 0)
            continue;
        uint8_t record[PREF_WINDOW_RECORD_MAX];
        out->Append(record, PrefWriteWindowRecord(windows[rowOfId[id]], record));
    }
    EndRecord(out, body);
}

// The last account blob the host accepted, or empty. A built blob holds at least a version, so an
// empty array never compares equal to one.
TArray<uint8_t> s_lastAccountBlob;

}  // namespace

// Replaces the contents of out. Records appear even if they hold nothing for the location; key
// mappings belong to the account alone.
void PrefBuildBlob(uint32_t location, TArray<uint8_t>* out) {
    ASSERT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR);
    out->Clear();
    out->ReserveAdd(256);
    Put16(out, location == PREF_LOCATION_ACCT ? PREF_ACCOUNT_VERSION : PREF_CHARACTER_VERSION);
    WriteFlags(location, out);
    if (location == PREF_LOCATION_ACCT)
        WriteKeys(out);
    WriteStrings(location, out);
    WriteValues(location, out);
    WriteWindows(location, out);
}

// Makes the next PrefWriteBlob for the account send its blob even if nothing has changed since the
// last one.
void PrefForgetSentBlob() {
    s_lastAccountBlob.Destroy();
}

// Character blobs go to the host on each call. An account blob equal to the last one accepted is
// not sent and counts as success, so true does not mean that something was sent.
bool PrefWriteBlob(uint32_t location) {
    ASSERT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR);
    TArray<uint8_t> blob;
    PrefBuildBlob(location, &blob);
    if (location == PREF_LOCATION_CHAR)
        return PrefGetHost().sendCharacterBlob(blob.Count(), blob.Ptr());
    if (blob.Count() > PREF_ACCOUNT_BLOB_MAX) {
        LogMsg(LOG_ERROR, "Pref: account preferences too large (%u bytes)", blob.Count());
        return false;
    }
    if (blob.Count() == s_lastAccountBlob.Count() &&
        !memcmp(blob.Ptr(), s_lastAccountBlob.Ptr(), blob.Count()))
        return true;
    if (!PrefGetHost().sendAccountBlob(blob.Count(), blob.Ptr()))
        return false;
    // Remembered after the host has accepted it. If it were stored earlier, a failed send would
    // make the next attempt look unchanged and be skipped.
    s_lastAccountBlob = blob;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Upgrades of older blobs
// ---------------------------------------------------------------------------------------------

namespace {

struct UpgradeInput {
    CByteCursor in;
    uint32_t version;
};

// Opens every upgrade step: reads the version, writes the next one and leaves the cursor on the
// first byte after it.
bool BeginUpgrade(uint32_t bytes, const void* input, TArray<uint8_t>* output, CByteCursor* in) {
    *in = CByteCursor(static_cast<const uint8_t*>(input), bytes);
    const uint32_t version = in->Get16();
    if (in->Failed())
        return false;
    Put16(output, version + 1);
    return true;
}

// Copies a pre-length 'k' body {8-bit count, pairs}.
bool CopyOldKeys(CByteCursor* in, TArray<uint8_t>* output) {
    const uint32_t count = in->Get8();
    const uint8_t* pairs = in->Take(count * 2);
    if (in->Failed())
        return false;
    Put8(output, 'k');
    Put8(output, count);
    output->Append(pairs, count * 2);
    return true;
}

// The steps before records had lengths: 'f' bodies are rewritten by rewriteFlags, 'k' records
// copied, anything else fails the step.
using FlagRewriteProc = bool (*)(CByteCursor* in, TArray<uint8_t>* output);

// Walks records that have no lengths, so an unknown tag cannot be skipped and has to fail the
// step. Each pass takes at least the tag, which is why the loop ends.
bool UpgradeFlagsAndKeys(uint32_t bytes, const void* input, TArray<uint8_t>* output,
                         FlagRewriteProc rewriteFlags) {
    CByteCursor in(nullptr, 0);
    if (!BeginUpgrade(bytes, input, output, &in))
        return false;
    while (in.Left()) {
        const uint32_t tag = in.Get8();
        if (tag == 'f') {
            if (!rewriteFlags(&in, output))
                return false;
        } else if (tag != 'k' || !CopyOldKeys(&in, output)) {
            return false;
        }
    }
    return true;
}

// Turns a single 16-bit word into a word of covered flags and a word of states. Flags 3 to 6 are
// covered; 3 to 5 are copied and 6 is inverted. The input 0x0048 gives 0x0008: flag 3 on, flag 6
// off.
bool UpgradeAccount1(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    return UpgradeFlagsAndKeys(bytes, input, output, [](CByteCursor* in, TArray<uint8_t>* out) {
        const uint32_t a = in->Get16();
        Put8(out, 'f');
        Put16(out, 0x0078);
        Put16(out, (a & 0x38) | (~a & 0x40));
        return !in->Failed();
    });
}

// Adds the size of each set, 2 bytes, before the two words, which is the form ReadFlags expects.
bool UpgradeAccount2(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    return UpgradeFlagsAndKeys(bytes, input, output, [](CByteCursor* in, TArray<uint8_t>* out) {
        const uint8_t* words = in->Take(4);
        if (!words)
            return false;
        Put8(out, 'f');
        Put8(out, 2);
        out->Append(words, 4);
        return true;
    });
}

// Walks the compact window records of an old 'w' body after its mask; with output set, copies
// them and clears the visible bit of the rows from hideFirst to hideLast.
bool TakeWindowRecords(CByteCursor* in, const uint8_t* mask, uint32_t maskBytes, TArray<uint8_t>* output,
                       uint32_t hideFirst, uint32_t hideLast) {
    for (uint32_t id = 0; id < maskBytes * 8; ++id) {
        if (!BitIsSet(mask, id))
            continue;
        PrefWindow window;
        // Each record has to be parsed even when nothing is copied, as its form bits are the sole
        // source of its length.
        const uint32_t used = PrefReadWindowRecord(in->Here(), in->Left(), &window);
        if (!used)
            return false;
        const uint8_t* record = in->Take(used);
        if (!output)
            continue;
        const uint32_t at = output->Count();
        output->Append(record, used);
        // Bit 0 of a record's first byte is the visible bit, so it can be cleared in the copy
        // without packing the window again.
        if (id >= hideFirst && id <= hideLast)
            (*output)[at] &= uint8_t(~0x01);
    }
    return true;
}

constexpr uint32_t HIDDEN_BY_UPGRADE_FIRST = 44;
constexpr uint32_t HIDDEN_BY_UPGRADE_LAST = 72;

// Gives each record the 16-bit length that later versions rely on, and closes windows 44 to 72 on
// the way.
bool UpgradeAccount3(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    CByteCursor in(nullptr, 0);
    if (!BeginUpgrade(bytes, input, output, &in))
        return false;
    while (in.Left()) {
        const uint32_t tag = in.Get8();
        const uint32_t body = BeginRecord(output, char(tag));
        if (tag == 'f' || tag == 'k' || tag == 's') {
            // One rule fits three layouts, each count standing for two bytes: two sets of count
            // bytes for flags, count pairs of bytes for keys, and count 16-bit characters for the
            // string.
            const uint32_t count = in.Get8();
            const uint8_t* data = in.Take(count * 2);
            if (in.Failed())
                return false;
            Put8(output, count);
            output->Append(data, count * 2);
        } else if (tag == 'w') {
            const uint32_t n = in.Get8();
            const uint8_t* mask = in.Take(n);
            if (in.Failed())
                return false;
            Put8(output, n);
            output->Append(mask, n);
            if (!TakeWindowRecords(&in, mask, n, output, HIDDEN_BY_UPGRADE_FIRST, HIDDEN_BY_UPGRADE_LAST))
                return false;
        } else {
            return false;
        }
        // Tested here because EndRecord asserts on an oversized body, while bad input should
        // merely fail the step.
        if (output->Count() - body > 0xFFFF)
            return false;
        EndRecord(output, body);
    }
    return true;
}

// For versions whose records kept their layout: everything after the version is copied as it is.
// What changed in meaning is settled after reading, at the end of PrefReadBlob.
bool UpgradeVersionOnly(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    CByteCursor in(nullptr, 0);
    if (!BeginUpgrade(bytes, input, output, &in))
        return false;
    output->Append(in.Here(), in.Left());
    return true;
}

constexpr TransformStepProc s_accountUpgrades[] = {
    UpgradeAccount1,    UpgradeAccount2,    UpgradeAccount3,    UpgradeVersionOnly,
    UpgradeVersionOnly, UpgradeVersionOnly, UpgradeVersionOnly,
};
// Entry i leads from version i + 1 to i + 2, so there must be one entry fewer than the current
// version. Raising the version without adding a step stops the build here.
static_assert(arrsize(s_accountUpgrades) == PREF_ACCOUNT_VERSION - 1);

// The input is one byte of flags followed by bare key pairs up to the end. Bits 0 to 2 move to
// flags 3 to 5, so 0x05 becomes 0x0028.
bool UpgradeCharacter2(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    CByteCursor in(nullptr, 0);
    if (!BeginUpgrade(bytes, input, output, &in))
        return false;
    const uint32_t flags = in.Get8();
    // The rest must consist of whole pairs, and at most 255 of them, because the new record counts
    // them in a single byte.
    if (in.Failed() || (in.Left() % 2) || in.Left() / 2 > 0xFF)
        return false;
    Put8(output, 'f');
    Put16(output, ((flags & 0x01) ? 0x08 : 0) | ((flags & 0x02) ? 0x10 : 0) | ((flags & 0x04) ? 0x20 : 0));
    if (in.Left()) {
        Put8(output, 'k');
        Put8(output, in.Left() / 2);
        output->Append(in.Here(), in.Left());
    }
    return true;
}

// The same word serves as presence and as states. Flags that were off thereby count as not
// covered, and reading leaves them alone.
bool UpgradeCharacter3(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    return UpgradeFlagsAndKeys(bytes, input, output, [](CByteCursor* in, TArray<uint8_t>* out) {
        const uint32_t w = in->Get16();
        Put8(out, 'f');
        Put16(out, w);
        Put16(out, w);
        return !in->Failed();
    });
}

// Keeps the flags, adding their size and a record length. Key and window records are parsed to get
// past them and then dropped.
bool UpgradeCharacter4(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    CByteCursor in(nullptr, 0);
    if (!BeginUpgrade(bytes, input, output, &in))
        return false;
    while (in.Left()) {
        const uint32_t tag = in.Get8();
        if (tag == 'f') {
            const uint8_t* words = in.Take(4);
            if (!words)
                return false;
            const uint32_t body = BeginRecord(output, 'f');
            Put8(output, 2);
            output->Append(words, 4);
            EndRecord(output, body);
        } else if (tag == 'k') {
            const uint32_t count = in.Get8();
            if (!in.Take(count * 2))
                return false;
        } else if (tag == 'w') {
            const uint32_t n = in.Get8();
            const uint8_t* mask = in.Take(n);
            if (!mask || !TakeWindowRecords(&in, mask, n, nullptr, 0, 0))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Version 1 character blobs are not upgraded.
constexpr TransformStepProc s_characterUpgrades[] = {nullptr, UpgradeCharacter2, UpgradeCharacter3,
                                                     UpgradeCharacter4};
static_assert(arrsize(s_characterUpgrades) == PREF_CHARACTER_VERSION - 1);

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

enum class BodyResult { OK, FAILED, STOP };

// Sets just the flags that belong to the location and are marked as present. The set may be
// shorter than the present table: with n = 2, flags from 16 on are left untouched. Presence bits
// without a matching row have no effect.
BodyResult ReadFlags(uint32_t location, CByteCursor* in) {
    const uint32_t n = in->Get8();
    const uint8_t* presence = in->Take(n);
    const uint8_t* values = in->Take(n);
    if (in->Failed())
        return BodyResult::FAILED;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location == location && info.dataId < n * 8 && BitIsSet(presence, info.dataId))
            PrefSetFlagInternal(pref, BitIsSet(values, info.dataId));
    }
    return BodyResult::OK;
}

// wide selects 16-bit fields for tag 'K' over the 8-bit ones of the older 'k'. A key number beyond
// the present range ends the reading, but the mappings before it stay set.
BodyResult ReadKeys(CByteCursor* in, bool wide) {
    const uint32_t count = wide ? in->Get16() : in->Get8();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = wide ? in->Get16() : in->Get8();
        const uint32_t mapping = wide ? in->Get16() : in->Get8();
        if (in->Failed())
            return BodyResult::FAILED;
        if (key >= KEYS)
            return BodyResult::STOP;
        PrefSetKeyMappingInternal(key, mapping);
    }
    // Catches a body too short for its count: that read yields 0, so the loop, and the test in it,
    // never runs.
    return in->Failed() ? BodyResult::FAILED : BodyResult::OK;
}

// Must visit the rows in the same order as WriteStrings. A count of 0 leaves the string as it is,
// whereas an empty string is stored with a count of 1.
BodyResult ReadStrings(uint32_t location, CByteCursor* in) {
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        const uint32_t count = in->Get8();
        const uint8_t* chars = in->Take(count * 2);
        if (in->Failed())
            return BodyResult::FAILED;
        if (!count)
            continue;
        char16_t text[PREF_STRING_CHARS];
        for (uint32_t i = 0; i < count; ++i)
            text[i] = char16_t(chars[2 * i] | (chars[2 * i + 1] << 8));
        // The last unit is overwritten, so the text ends within count even if the blob held no
        // terminator.
        text[count - 1] = 0;
        PrefSetStringInternal(pref, text);
    }
    return BodyResult::OK;
}

// Reads a 2-bit class and then 4 << class bits for each id in the set. Ids without a row are read
// as well, since skipping their bits would misplace all values after them.
BodyResult ReadValues(uint32_t location, CByteCursor* in) {
    const uint32_t n = in->Get8();
    const uint8_t* presence = in->Take(n);
    if (in->Failed())
        return BodyResult::FAILED;
    CBitReader bits(in->Here(), in->Left());
    const auto& index = PrefValueIndex();
    uint32_t bitsUsed = 0;
    for (uint32_t id = 0; id < n * 8; ++id) {
        if (!BitIsSet(presence, id))
            continue;
        const uint32_t s = bits.Read(2);
        const uint32_t value = bits.Read(4u << s);
        bitsUsed += 2 + (4u << s);
        // Tested before storing, so a value cut off by the end of the body is not applied; those
        // before it remain.
        if (bits.IsOverrun())
            return BodyResult::FAILED;
        for (uint32_t pref = index.First(location, id); pref != index.NONE; pref = index.Next(pref))
            PrefSetValueStoredInternal(pref, value);
    }
    in->Take((bitsUsed + 7) / 8);
    return BodyResult::OK;
}

// Records of ids without a row are still parsed and taken, because the next one starts right
// behind them.
BodyResult ReadWindows(uint32_t location, CByteCursor* in) {
    const uint32_t n = in->Get8();
    const uint8_t* presence = in->Take(n);
    if (in->Failed())
        return BodyResult::FAILED;
    const auto& index = PrefWindowIndex();
    for (uint32_t id = 0; id < n * 8; ++id) {
        if (!BitIsSet(presence, id))
            continue;
        PrefWindow window;
        const uint32_t used = PrefReadWindowRecord(in->Here(), in->Left(), &window);
        if (!used)
            return BodyResult::FAILED;
        in->Take(used);
        for (uint32_t pref = index.First(location, id); pref != index.NONE; pref = index.Next(pref))
            PrefSetWindowInternal(pref, window);
    }
    return BodyResult::OK;
}

// Applies records as they come, so a failure part of the way through keeps what earlier records
// have set.
void ReadRecords(uint32_t location, const uint8_t* data, uint32_t bytes) {
    CByteCursor blob(data, bytes);
    blob.Get16();
    while (blob.Left()) {
        const uint32_t tag = blob.Get8();
        const uint32_t length = blob.Get16();
        const uint8_t* body = blob.Take(length);
        if (blob.Failed())
            return;
        // A cursor of its own confines each reader to its record, and bytes it leaves unread do
        // not disturb the next one.
        CByteCursor in(body, length);
        BodyResult result;
        switch (tag) {
            case 'f':
                result = ReadFlags(location, &in);
                break;
            case 'K':
                result = ReadKeys(&in, true);
                break;
            case 'k':
                result = ReadKeys(&in, false);
                break;
            case 's':
                result = ReadStrings(location, &in);
                break;
            case 'v':
                result = ReadValues(location, &in);
                break;
            case 'w':
                result = ReadWindows(location, &in);
                break;
            default:
                // The body has already been taken from the blob, so an unknown tag is passed over
                // by its length.
                continue;
        }
        if (result != BodyResult::OK)
            return;
    }
}

void ResetWindow(uint32_t pref) {
    PrefWindow window;
    PrefDefaultWindow(pref, &window);
    PrefSetWindowInternal(pref, window);
}

}  // namespace

// The index is built from the table on the first call and shared from then on, which makes it
// independent of the order in which static objects are set up.
const TPrefDataIdIndex<PrefValueInfo, PREF_VALUES>& PrefValueIndex() {
    static const TPrefDataIdIndex<PrefValueInfo, PREF_VALUES> s_index(s_valueInfo);
    return s_index;
}

const TPrefDataIdIndex<PrefWindowInfo, PREF_WINDOWS>& PrefWindowIndex() {
    static const TPrefDataIdIndex<PrefWindowInfo, PREF_WINDOWS> s_index(s_windowInfo);
    return s_index;
}

// Brings a blob to the current version, applies it and then resets windows that older versions
// used differently. A missing or too short blob leaves all preferences as they are.
void PrefReadBlob(uint32_t location, uint32_t bytes, const void* data) {
    uint32_t version;
    const TransformStepProc* steps;
    switch (location) {
        case PREF_LOCATION_ACCT:
            version = PREF_ACCOUNT_VERSION;
            steps = s_accountUpgrades;
            break;
        case PREF_LOCATION_CHAR:
            version = PREF_CHARACTER_VERSION;
            steps = s_characterUpgrades;
            break;
        default:
            ASSERT_NO_CASE(location);
    }
    if (bytes < 2 || !data)
        return;
    const uint8_t* raw = static_cast<const uint8_t*>(data);
    const uint32_t original = raw[0] | (uint32_t(raw[1]) << 8);
    // Version 0 does not exist, and a newer version than this one may have another layout, so both
    // are ignored as a whole.
    if (original > version || original == 0)
        return;
    TArray<uint8_t> upgraded;
    if (original < version) {
        const uint32_t ran =
            TransformChainRun(bytes, data, original - 1, version - 1, steps, nullptr, &upgraded);
        // Fewer steps than versions to cross means that one failed. From account version 3 to 8,
        // for instance, the chain starts at entry 2 and must run 5 steps; otherwise nothing is
        // applied.
        if (ran != version - original)
            return;
        const uint8_t* filteredVersionPtr = upgraded.Ptr();
        ASSERT(filteredVersionPtr);
        if ((filteredVersionPtr[0] | (uint32_t(filteredVersionPtr[1]) << 8)) != version)
            AssertFailed("*filteredVersionPtr == version", __FILE__, __LINE__);
        ReadRecords(location, upgraded.Ptr(), upgraded.Count());
    } else {
        ReadRecords(location, raw, bytes);
    }
    // The resets come after reading because they have to override what the blob said. They add up:
    // version 3 resets windows 19, 60, 7, 77 and 59, version 6 just 77 and 59, and version 8 none.
    if (location != PREF_LOCATION_ACCT)
        return;
    // Windows whose meaning changed in later versions go back to their defaults.
    if (original <= 4) {
        ResetWindow(19);
        ResetWindow(60);
    }
    if (original <= 5)
        ResetWindow(7);
    if (original <= 6)
        ResetWindow(77);
    if (original <= 7)
        ResetWindow(59);
}

// ---------------------------------------------------------------------------------------------
// Local profile
// ---------------------------------------------------------------------------------------------

namespace {
constexpr const char16_t* PREFS_SECTION = u"Prefs";
}

// Hands the current setting to each lookup as its default, so entries missing from the file keep
// what is in memory. The reset parameter skips the file altogether, and so does a failure to open
// both it and its copy.
void PrefLoadLocal() {
    const PrefHost& host = PrefGetHost();
    if (host.paramFlag(u"prefresetlocal"))
        return;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, host.localPath())) {
        // A data archive rebuilt after damage lost the file: its copy outside the archive holds
        // what was last saved.
        const char16_t* copy = host.localCopyPath ? host.localCopyPath() : nullptr;
        // The copy is optional: the host may have no procedure for it, or may return a null or
        // empty path.
        if (!copy || !copy[0] || !ProfileAddFile(profile, copy)) {
            ProfileClose(profile);
            return;
        }
        LogMsg(LOG_PERF, "The local preferences were read back from their copy");
    }
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL && info.name)
            PrefSetFlagInternal(
                pref, ProfileGetUnsigned(profile, PREFS_SECTION, info.name, PrefGetFlag(pref), 0) != 0);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumInfo& info = s_enumInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetEnumIndexInternal(
                pref, ProfileGetUnsigned(profile, PREFS_SECTION, info.name, PrefGetEnumIndex(pref), 0));
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& info = s_valueInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetValueStoredInternal(
                pref, ProfileGetUnsigned(profile, PREFS_SECTION, info.name, PrefGetValueStored(pref), 0));
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        const PrefStringInfo& info = s_stringInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetStringInternal(
                pref, ProfileGetString(profile, PREFS_SECTION, info.name, PrefGetString(pref), 0));
    }
    ProfileClose(profile);
}

// Builds a new profile from the local rows and writes it to two places. The result speaks for the
// main file alone.
bool PrefSaveLocal() {
    HProfile profile = ProfileCreate();
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL && info.name)
            ProfileSetUnsigned(profile, PREFS_SECTION, info.name, PrefGetFlag(pref), 0);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREFS_SECTION, s_enumInfo[pref].name, PrefGetEnumIndex(pref), 0);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREFS_SECTION, s_valueInfo[pref].name, PrefGetValue(pref), 0);
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, PREFS_SECTION, s_stringInfo[pref].name, PrefGetString(pref), 0);
    }
    const bool saved = ProfileSave(profile, PrefGetHost().localPath());
    if (!saved)
        LogMsg(LOG_ERROR, "Failed to write preferences file to archive.");
    const PrefHost& host = PrefGetHost();
    // The copy is attempted even if the main save failed, and its own failure is just logged.
    if (const char16_t* copy = host.localCopyPath ? host.localCopyPath() : nullptr; copy && copy[0]) {
        if (!ProfileSave(profile, copy))
            LogMsg(LOG_ERROR, "Failed to write the preferences' copy");
    }
    ProfileClose(profile);
    return saved;
}
