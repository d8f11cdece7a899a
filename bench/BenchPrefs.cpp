// Preference blobs written and read back, and the chat filter over a long chat line; both report
// their rates (bytes and characters per second). No outside library reads these formats: each
// stands beside a plain loop doing the same work (the program's account blob itself written from
// plain arrays and read back by plain code; the line lowered and searched for the words it holds,
// each hit starred).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchRatio.h"

#include "Base/Rtl/Array.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/Pref.h"
#include "Net/Const/GmText.h"

namespace {

// Measures the account blob's write and read and the chat filter, each in a pair of benchmarks fed
// the same input. A session object fills thirty windows and one string, and has to outlive the
// calls that build or load a blob, since its destructor tears the preferences down. For writing,
// the program's blob is decoded once into plain arrays, and the plain writer must give back the
// same bytes before its loop starts. For reading, both sides decode the same blob, and the windows
// are compared once the timed loop is over. The chat pair shares one generated line and needs no
// session.
struct PrefSession {
    PrefSession() {
        PrefLoad();
        for (uint32_t pref = 30; pref < 60; ++pref)
            PrefSetWindow(pref, {0x01 | 0x04, {float(pref * 7), float(pref * 3), 400, 300}});
        PrefSetString(PREF_STRING_SLOT_ORDER, u"first second third fourth fifth");
    }
    ~PrefSession() { PrefDestroy(); }
};

void BM_PrefBlobWrite_Ours(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    for (auto _ : state) {
        PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
        benchmark::DoNotOptimize(blob.Ptr());
    }
    // The size is taken from the last blob built. The preferences do not change inside the loop,
    // so it stands for every pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobWrite_Ours);

void BM_PrefBlobRead_Ours(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    // Built once before the loop, so the clock covers reading alone.
    PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
    for (auto _ : state)
        PrefLoadAccountBlob(blob.Count(), blob.Ptr());
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobRead_Ours);

// The program's account blob written by plain code from plain arrays by data id (flags, key
// mappings, strings, values and windows, with which of them the location holds): the same bytes
// the program writes, checked before the clock. The arrays are filled from the program's own blob.
struct PlainPrefs {
    uint16_t version = 0;
    uint32_t flagWords = 0;
    std::vector<bool> flagHeld, flagOn;
    std::vector<std::pair<uint16_t, uint16_t>> keys;
    std::vector<std::u16string> strings;
    uint32_t valueBytes = 0;
    std::vector<bool> valueHeld;
    std::vector<uint32_t> values;
    uint32_t windowBytes = 0;
    std::vector<bool> windowHeld;
    std::vector<PrefWindow> windows;
};

// Bits count from the lowest of each byte: id 10 is bit 2 of byte 1.
bool PlainBit(const uint8_t* set, uint32_t bit) {
    return (set[bit / 8] >> (bit % 8)) & 1;
}

// Undoes PlainMakePair for one axis. With neither edge bit set the second number is the sum of
// both edges, so 90 and 390 give 90 and 300. The near bit wins when both are set, as it does in
// the writer.
void PlainPair(uint32_t flags, uint32_t nearBit, uint32_t farBit, int32_t first, int32_t second, float* a,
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

// One window record's flags and placement (the read side of the plain writer below).
const uint8_t* PlainReadWindow(const uint8_t* p, const uint8_t* end, PrefWindow* window) {
    if (p >= end)
        return nullptr;
    const uint32_t flags = *p++;
    // The stored byte packs the record's flags without their gap: bit 0 stays, bits 1 to 4 become
    // bits 2 to 5, and bit 7 becomes 0x40. Stored 0x03 thus gives 0x05. Bits 5 and 6 describe only
    // the encoding and do not reach the window's flags.
    uint32_t record = flags & 0x01;
    record |= ((flags >> 1) & 0x0F) << 2;
    record |= (flags & 0x80) ? 0x40 : 0;
    int32_t pairs[4];
    for (uint32_t k = 0; k < 2; ++k) {
        // Each axis has its own short bit, so one record can mix a 2-byte pair with a 4-byte pair
        // and takes 5, 7 or 9 bytes in all.
        const bool isShort = flags & (k ? 0x40 : 0x20);
        if (p + (isShort ? 2 : 4) > end)
            return nullptr;
        if (isShort) {
            // The first number is signed, since an edge may be negative; the second is unsigned in
            // both forms.
            pairs[2 * k] = int8_t(p[0]);
            pairs[2 * k + 1] = p[1];
            p += 2;
        } else {
            pairs[2 * k] = int16_t(p[0] | (p[1] << 8));
            pairs[2 * k + 1] = p[2] | (p[3] << 8);
            p += 4;
        }
    }
    window->flags = record;
    PlainPair(record, 0x04, 0x10, pairs[0], pairs[1], &window->coord[0], &window->coord[2]);
    PlainPair(record, 0x08, 0x20, pairs[2], pairs[3], &window->coord[1], &window->coord[3]);
    return p;
}

// The values' bits, lowest first; past the end they read as zeros.
struct PlainBits {
    const uint8_t* at;
    const uint8_t* end;
    uint64_t rack = 0;
    uint32_t racked = 0;
    uint32_t operator()(uint32_t count) {
        // Fills only until the request is met. A request is at most 32 bits and at most 7 are left
        // over from the fill before, so the rack never holds more than 39 of its 64 bits.
        while (racked < count && at < end) {
            rack |= uint64_t(*at++) << racked;
            racked += 8;
        }
        // The one is widened to 64 bits so that the mask also works for a count of 32.
        const uint32_t value = uint32_t(rack & ((uint64_t(1) << count) - 1));
        rack >>= count;
        // When the bytes have run out, fewer bits may be racked than were asked for; the count
        // then goes to zero instead of wrapping around.
        racked = racked > count ? racked - count : 0;
        return value;
    }
};

// Expects a complete blob as PrefBuildBlob returns it: record lengths and inner counts are taken
// at their word, unlike in ReadPlainBlob. It runs outside the clock.
PlainPrefs PlainPrefsFromBlob(const uint8_t* blob, size_t size) {
    PlainPrefs prefs;
    prefs.version = uint16_t(blob[0] | blob[1] << 8);
    for (size_t at = 2; at + 3 <= size;) {
        const uint8_t tag = blob[at];
        const size_t length = blob[at + 1] | (blob[at + 2] << 8);
        const uint8_t* body = blob + at + 3;
        const uint8_t* end = body + length;
        // Moves on before the body is decoded, so a record with an unknown tag is passed over by
        // its length.
        at += 3 + length;
        switch (tag) {
            case 'f':
                // The set size is kept in 4-byte words and multiplied back by the writer, so it
                // has to be a multiple of 4 to survive the round trip.
                prefs.flagWords = body[0] / 4;
                for (uint32_t id = 0; id < body[0] * 8u; ++id) {
                    prefs.flagHeld.push_back(PlainBit(body + 1, id));
                    prefs.flagOn.push_back(PlainBit(body + 1 + body[0], id));
                }
                break;
            case 'K':
                for (uint32_t i = 0; i < uint32_t(body[0] | body[1] << 8); ++i) {
                    const uint8_t* pair = body + 2 + 4 * i;
                    prefs.keys.push_back(
                        {uint16_t(pair[0] | pair[1] << 8), uint16_t(pair[2] | pair[3] << 8)});
                }
                break;
            case 's':
                for (const uint8_t* p = body; p < end;) {
                    const uint32_t count = *p++;
                    std::u16string text;
                    // The stored count includes the closing zero, which is dropped here and added
                    // again by the writer.
                    for (uint32_t i = 0; i + 1 < count; ++i)
                        text += char16_t(p[2 * i] | (p[2 * i + 1] << 8));
                    prefs.strings.push_back(text);
                    p += 2 * count;
                }
                break;
            case 'v': {
                prefs.valueBytes = body[0];
                const uint8_t* bits = body + 1 + body[0];
                PlainBits read{bits, end};
                for (uint32_t id = 0; id < body[0] * 8u; ++id) {
                    prefs.valueHeld.push_back(PlainBit(body + 1, id));
                    // The inner read takes the 2-bit size class and must come first; the outer one
                    // then takes 4, 8, 16 or 32 bits. An id that is not held consumes no bits and
                    // gets a zero, which keeps the index equal to the id.
                    prefs.values.push_back(prefs.valueHeld.back() ? read(4u << read(2)) : 0);
                }
                break;
            }
            case 'w': {
                prefs.windowBytes = body[0];
                const uint8_t* p = body + 1 + body[0];
                for (uint32_t id = 0; id < body[0] * 8u; ++id) {
                    prefs.windowHeld.push_back(PlainBit(body + 1, id));
                    prefs.windows.push_back({});
                    if (prefs.windowHeld.back() && p)
                        p = PlainReadWindow(p, end, &prefs.windows.back());
                }
                break;
            }
            default:
                break;
        }
    }
    return prefs;
}

void PutPlain8(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
}
void PutPlain16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

// A record: its tag, its length once the body is written, the body.
template <class Body>
void PutRecord(std::vector<uint8_t>* out, char tag, Body body) {
    // For the single string "ab" the body is 7 bytes (the count 3, then three 16-bit units), so
    // the record is its tag, the length 7 in two bytes, low byte first, and those 7 bytes.
    PutPlain8(out, uint8_t(tag));
    // Kept as an index, not a pointer, because the body appends to the same vector and may move
    // its storage.
    const size_t lengthAt = out->size();
    PutPlain16(out, 0);
    body();
    const size_t length = out->size() - lengthAt - 2;
    (*out)[lengthAt] = uint8_t(length);
    (*out)[lengthAt + 1] = uint8_t(length >> 8);
}

void PutSet(std::vector<uint8_t>* out, const std::vector<bool>& set, uint32_t bytes) {
    const size_t at = out->size();
    // The new bytes start as zeros, so only the set bits need writing. The set must not hold more
    // than eight ids for each byte given.
    out->resize(at + bytes);
    for (uint32_t id = 0; id < set.size(); ++id)
        if (set[id])
            (*out)[at + id / 8] |= uint8_t(1u << (id % 8));
}

// A placement as a pair: the near edge and the width when the window keeps to the near edge, the
// far edge and the width when it keeps to the far one, else the near edge and the sum.
void PlainMakePair(uint32_t flags, uint32_t nearBit, uint32_t farBit, float a, float b, int64_t* first,
                   int64_t* second) {
    // Rounded to whole units first, then computed in 64 bits so that the sum or difference cannot
    // overflow on the way to the clamps in PutWindow.
    const int64_t x = std::lround(a), y = std::lround(b);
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
    *second = std::max<int64_t>(*second, 0);
}

// With flags 0x05 and the coordinates 210, 90, 400, 300, the x axis becomes 210 and 190 and the y
// axis, which has no edge bit, 90 and 390. Neither fits the short form, so the flag byte is 0x03
// and the record takes 9 bytes.
void PutWindow(std::vector<uint8_t>* out, const PrefWindow& window) {
    int64_t pairs[4];
    PlainMakePair(window.flags, 0x04, 0x10, window.coord[0], window.coord[2], &pairs[0], &pairs[1]);
    PlainMakePair(window.flags, 0x08, 0x20, window.coord[1], window.coord[3], &pairs[2], &pairs[3]);
    bool isShort[2];
    uint8_t flags = uint8_t((window.flags & 0x01) | ((window.flags >> 2) & 0x0F) << 1);
    for (uint32_t k = 0; k < 2; ++k) {
        // The second number is already zero or more here, so only its upper bound needs a test.
        // Both numbers must fit, or the whole pair takes the long form.
        isShort[k] = pairs[2 * k] >= -126 && pairs[2 * k] <= 126 && pairs[2 * k + 1] <= 254;
        flags |= isShort[k] ? (k ? 0x40 : 0x20) : 0;
    }
    flags |= (window.flags & 0x40) ? 0x80 : 0;
    PutPlain8(out, flags);
    for (uint32_t k = 0; k < 2; ++k) {
        if (isShort[k]) {
            PutPlain8(out, uint8_t(int8_t(pairs[2 * k])));
            PutPlain8(out, uint8_t(pairs[2 * k + 1]));
        } else {
            // Numbers beyond 16 bits are held to the nearest end of the range, so they do not wrap
            // to a distant value.
            PutPlain16(out, uint16_t(int16_t(std::clamp<int64_t>(pairs[2 * k], INT16_MIN, INT16_MAX))));
            PutPlain16(out, uint16_t(std::clamp<int64_t>(pairs[2 * k + 1], 0, UINT16_MAX)));
        }
    }
}

// The records must come in this order, f, K, s, v, w, because the result is compared byte for byte
// with the program's blob. Clearing keeps the vector's storage, so repeated calls with the same
// arrays need no new allocation.
void WritePlain(const PlainPrefs& prefs, std::vector<uint8_t>* out) {
    out->clear();
    PutPlain16(out, prefs.version);
    PutRecord(out, 'f', [&] {
        PutPlain8(out, prefs.flagWords * 4);
        PutSet(out, prefs.flagHeld, prefs.flagWords * 4);
        PutSet(out, prefs.flagOn, prefs.flagWords * 4);
    });
    PutRecord(out, 'K', [&] {
        PutPlain16(out, uint32_t(prefs.keys.size()));
        for (const auto& [key, mapped] : prefs.keys) {
            PutPlain16(out, key);
            PutPlain16(out, mapped);
        }
    });
    PutRecord(out, 's', [&] {
        for (const std::u16string& text : prefs.strings) {
            PutPlain8(out, uint32_t(text.size()) + 1);
            for (char16_t c : text)
                PutPlain16(out, c);
            PutPlain16(out, 0);
        }
    });
    PutRecord(out, 'v', [&] {
        PutPlain8(out, prefs.valueBytes);
        PutSet(out, prefs.valueHeld, prefs.valueBytes);
        // Each value: a 2-bit size class (4, 8, 16 or 32 bits), then the value, lowest bit first.
        uint64_t rack = 0;
        uint32_t racked = 0;
        // Fewer than 8 bits are waiting between calls, so adding up to 32 fits the rack. The value
        // must have no bits above its count, or they would spill into the next one. For 5 the
        // class 0 and four bits give the six bits 010100, which wait for the next value.
        auto put = [&](uint32_t count, uint32_t value) {
            rack |= uint64_t(value) << racked;
            for (racked += count; racked >= 8; racked -= 8, rack >>= 8)
                PutPlain8(out, uint8_t(rack));
        };
        for (uint32_t id = 0; id < prefs.values.size(); ++id) {
            if (!prefs.valueHeld[id])
                continue;
            const uint32_t value = prefs.values[id];
            // The position of the highest set bit. Zero is kept away from __builtin_clz, whose
            // result for it is undefined.
            const uint32_t high = value > 1 ? 31 - uint32_t(__builtin_clz(value)) : 0;
            // Each class is left one bit before it is full: 7 takes 4 bits but 8 takes 8, 127
            // takes 8 but 128 takes 16, and 32768 takes 32. A reader would accept a tighter
            // packing, but the bytes would then differ from the program's.
            const uint32_t size = high <= 2 ? 0 : high <= 6 ? 1 : high <= 14 ? 2 : 3;
            put(2, size);
            // The full-width case skips the mask, since shifting a 32-bit one by 32 is undefined.
            put(4u << size, size == 3 ? value : value & ((1u << (4u << size)) - 1));
        }
        // The last bits go out in a byte of their own, padded with zeros at the top.
        if (racked)
            PutPlain8(out, uint8_t(rack));
    });
    PutRecord(out, 'w', [&] {
        PutPlain8(out, prefs.windowBytes);
        PutSet(out, prefs.windowHeld, prefs.windowBytes);
        for (uint32_t id = 0; id < prefs.windows.size(); ++id)
            if (prefs.windowHeld[id])
                PutWindow(out, prefs.windows[id]);
    });
}

void BM_PrefBlobWrite_Peer(benchmark::State& state) {
    PlainPrefs prefs;
    {
        // The session ends with this block; the timed loop below needs only the plain arrays.
        PrefSession session;
        TArray<uint8_t> ours;
        PrefBuildBlob(PREF_LOCATION_ACCT, &ours);
        prefs = PlainPrefsFromBlob(ours.Ptr(), ours.Count());
        std::vector<uint8_t> plain;
        WritePlain(prefs, &plain);
        // The sizes are compared first so that memcmp stays within both buffers. On a mismatch the
        // run is marked as failed, the reporter keeps no time for it, and no ratio is printed for
        // the pair.
        if (plain.size() != ours.Count() || std::memcmp(plain.data(), ours.Ptr(), plain.size()) != 0) {
            state.SkipWithError("the plain writer writes another blob than the program");
            return;
        }
    }
    std::vector<uint8_t> blob;
    for (auto _ : state) {
        WritePlain(prefs, &blob);
        benchmark::DoNotOptimize(blob.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_PrefBlobWrite_Peer);

// Reading the program's own account blob with plain code: every record the blob holds (flags,
// key mappings, strings, values, windows) decoded into plain arrays by data id. Ours does this work
// and puts each record into the preference it belongs to; reading only the peer's own small
// format of 30 windows and one string, the plain loop skipped most of the blob.
struct PlainBlobState {
    // A set's size is one byte, so ids stay below 255 * 8 = 2040 and fit the 2048 slots. The key
    // table has a slot for each 16-bit key, which needs no lookup.
    bool flags[2048];
    uint32_t keys[0x10000];
    std::u16string strings[8];
    uint32_t values[2048];
    PrefWindow windows[2048];
};

// Returns false as soon as a record or its contents run past their end; what was decoded before
// that stays in the output. Ids the blob does not hold keep their earlier contents, so the caller
// starts from a zeroed state.
bool ReadPlainBlob(const uint8_t* blob, size_t size, PlainBlobState* out) {
    // The first two bytes are the version, which is not checked here.
    size_t at = 2;
    while (at < size) {
        if (at + 3 > size)
            return false;
        const uint8_t tag = blob[at];
        const size_t length = blob[at + 1] | (blob[at + 2] << 8);
        at += 3;
        if (at + length > size)
            return false;
        const uint8_t* body = blob + at;
        const uint8_t* const end = body + length;
        at += length;
        switch (tag) {
            case 'f': {
                const uint32_t n = body[0];
                if (1 + 2 * size_t(n) > length)
                    return false;
                for (uint32_t id = 0; id < n * 8; ++id)
                    if (PlainBit(body + 1, id))
                        out->flags[id] = PlainBit(body + 1 + n, id);
                break;
            }
            case 'K': {
                const uint32_t count = body[0] | (body[1] << 8);
                if (2 + 4 * size_t(count) > length)
                    return false;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* pair = body + 2 + 4 * i;
                    out->keys[pair[0] | (pair[1] << 8)] = pair[2] | (pair[3] << 8);
                }
                break;
            }
            case 's': {
                uint32_t index = 0;
                // Stops at the eighth string to stay within the array. Further strings are
                // ignored, and the next record is still found because the position has already
                // moved past this one.
                for (const uint8_t* p = body; p < end && index < 8; ++index) {
                    const uint32_t count = *p++;
                    if (p + 2 * count > end)
                        return false;
                    out->strings[index].resize(count);
                    for (uint32_t i = 0; i < count; ++i)
                        out->strings[index][i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
                    p += 2 * count;
                }
                break;
            }
            case 'v': {
                const uint32_t n = body[0];
                const uint8_t* bits = body + 1 + n;
                if (bits > end)
                    return false;
                PlainBits read{bits, end};
                // Values lie back to back without offsets, so they must be read in id order, each
                // one's size class deciding where the next begins.
                for (uint32_t id = 0; id < n * 8; ++id)
                    if (PlainBit(body + 1, id)) {
                        const uint32_t s = read(2);
                        out->values[id] = read(4u << s);
                    }
                break;
            }
            case 'w': {
                const uint32_t n = body[0];
                const uint8_t* p = body + 1 + n;
                // A null position ends the loop, and the test below turns it into a failure.
                for (uint32_t id = 0; id < n * 8 && p; ++id)
                    if (PlainBit(body + 1, id))
                        p = PlainReadWindow(p, end, &out->windows[id]);
                if (!p)
                    return false;
                break;
            }
            default:
                break;
        }
    }
    return true;
}

void BM_PrefBlobRead_Peer(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
    // On the heap because the key table alone takes 256 KB; the parentheses zero the plain arrays.
    auto* plain = new PlainBlobState();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPlainBlob(blob.Ptr(), blob.Count(), plain));
        benchmark::DoNotOptimize(plain);
    }
    // The same windows come out as the program reads them from the blob.
    PrefLoadAccountBlob(blob.Count(), blob.Ptr());
    for (uint32_t pref = 30; pref < 60; ++pref) {
        PrefWindow ours{};
        PrefGetWindow(pref, &ours);
        // The program looks windows up by preference and the plain arrays by data id, so the table
        // translates between the two.
        const PrefWindow& mine = plain->windows[s_windowInfo[pref].dataId];
        if (ours.flags != mine.flags || std::memcmp(ours.coord, mine.coord, sizeof(ours.coord)) != 0) {
            state.SkipWithError("the plain reader read another window");
            break;
        }
    }
    delete plain;
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobRead_Peer);

// The sentence is 48 characters long and is repeated, then cut to the exact length, possibly
// inside a word. At 120 characters that is two whole copies and the first 24 characters of a
// third.
std::u16string ChatLine(size_t chars) {
    std::u16string line;
    while (line.size() < chars)
        line += u"well damn, that crapshoot was a SHIT show \u30D0\u30AB \u4E2D\u6587 ";
    line.resize(chars);
    return line;
}

void BM_ChatFilter_Ours(benchmark::State& state) {
    const std::u16string line = ChatLine(size_t(state.range(0)));
    std::u16string work;
    for (auto _ : state) {
        // The filter works in place, so each pass needs a fresh copy. The peer makes the same copy
        // inside its loop, and the cost falls on both.
        work = line;
        ConstFilterChatText(work.data(), 3);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatFilter_Ours)->Arg(120)->Arg(65536);

// The line lowered into a copy and searched for each word it holds; every hit starred in place.
void BM_ChatFilter_Peer(benchmark::State& state) {
    const std::u16string line = ChatLine(size_t(state.range(0)));
    // Written in lower case because they are looked up in the lowered line. A copy of the sentence
    // holds each word once, so the 120-character line has ten hits: four in each whole copy and
    // two in the cut one.
    static constexpr std::u16string_view words[] = {u"damn", u"crap", u"shit", u"\u30D0\u30AB"};
    std::u16string work, lowered;
    for (auto _ : state) {
        work = line;
        // Lowering keeps the length, so a position found in this copy is the same position in the
        // line being starred. Searching the copy also means that stars from one word cannot hide
        // another.
        lowered = work;
        for (char16_t& c : lowered)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        // Taken only after the copy is filled, since the assignment may move the string's storage.
        const std::u16string_view view(lowered);
        for (std::u16string_view word : words)
            for (size_t at = view.find(word); at != view.npos; at = view.find(word, at + word.size()))
                for (size_t i = 0; i < word.size(); ++i)
                    work[at + i] = u'*';
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
// The arguments must match those of the program's benchmark: they are part of the run's name, and
// the ratios pair the runs by name.
BENCHMARK(BM_ChatFilter_Peer)->Arg(120)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
