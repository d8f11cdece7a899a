/*
 * Turns a packed skeleton chunk into the run-time form in a single pass. MdlBloatSkeleton copies
 * the 44-byte packed header, extends it with zeros to 88 bytes and hands one cursor to the section
 * readers in turn, which fill separate blocks and write their counts into the header. The flags
 * word decides which optional sections are present, and the readers must run in packed order
 * because nothing in the stream marks where a section starts. Sounds are located during that pass
 * but resolved later, since their sequence indexes depend on the list that MdlCombineAnimations
 * leaves. The blocks are then appended behind the header in run-time order, which differs from the
 * packed order.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/ModelBloatInt.h"
#include "Engine/Model/ModelReadInt.h"

#include <algorithm>
#include <cstring>

namespace ModelBloatSkelDetail {

using namespace ModelBloatShared;

using ModelReadShared::Cursor;

constexpr uint32_t SKELETON_PACKED_HEADER = 44;
// The 44 bytes past the packed header start at 0x2C and hold the counts that the section readers
// store. They are zeroed first, so a section whose flag is clear reads as count 0.
constexpr uint32_t SKELETON_HEADER = 88;
constexpr uint32_t AMBIENT_SEQUENCE_ID = 0xD3BDF2C9;
constexpr uint32_t AMBIENT_SEQUENCE_INDEX = 0x10000;

// Tracks of {header with a count at countOffset, count x keySize bytes}, n of them after a count word.
bool CopyTracks(Cursor& c, uint32_t header, uint32_t countOffset, uint32_t keySize, uint32_t maxCount,
                TArray<uint8_t>* out, uint32_t* count) {
    // maxCount is set by the width of the header field that receives the count: 255 for a byte,
    // 0xFFFF for a 16-bit word. A larger count fails here instead of being truncated there.
    if (!c.Has(4) || c.U32(c.pos) > maxCount)
        return false;
    *count = c.U32(c.pos);
    c.pos += 4;
    // Each track is copied whole, header included. With a 16-byte header, 4-byte keys and a count
    // of 3, that is 16 + 12 = 28 bytes. The product is taken in 64 bits, so a huge count fails the
    // bounds check rather than wrapping to a small size.
    for (uint32_t i = 0; i < *count; ++i)
        if (!c.Has(header) || !Copy(c, header + uint64_t(c.U32(c.pos + countOffset)) * keySize, out))
            return false;
    return true;
}

// Key times of the delta-delta code followed by count value blocks of valueSize bytes.
bool ExpandTimedValues(Cursor& c, uint32_t count, uint32_t valueSize, TArray<uint8_t>* out) {
    // The times have variable length, so the place of the values is known only from where the
    // decoder leaves p; c.pos has to take that place before Copy runs. Three keys with 12-byte
    // values give 12 bytes of times and then 36 bytes of values. A count of 0 skips the decoder
    // and appends nothing.
    TArray<uint32_t> times;
    times.SetCount(count);
    uint32_t* cursorOut = times.Ptr();
    const uint8_t* p = c.data + c.pos;
    if (count && !ExpandUnsignedDeltaDeltaVLEToDword(&cursorOut, &p, c.data + c.size, count))
        return false;
    c.pos = uint64_t(p - c.data);
    Append(out, times.Ptr(), uint64_t(count) * 4);
    return Copy(c, uint64_t(count) * valueSize, out);
}

// The packed form interleaves each bone's 16-byte header with its keys, while the run-time chunk
// wants the headers together, hence two outputs. A body is three 16-bit key counts followed by
// three tracks, the middle one rotations. Counts {1, 2, 0} give 6 + (4 + 12) + (8 + 32) + 0 = 62
// bytes. The 6-byte start leaves the words behind it off 4-byte alignment within the body.
bool ExpandBones(Cursor& c, uint32_t count, TArray<uint8_t>* headers, TArray<uint8_t>* bodies) {
    for (uint32_t b = 0; b < count; ++b) {
        if (!c.Has(22))
            return false;
        Append(headers, c.data + c.pos, 16);
        const uint16_t keys[3] = {c.U16(c.pos + 16), c.U16(c.pos + 18), c.U16(c.pos + 20)};
        Append(bodies, keys, 6);
        c.pos += 22;
        if (!ExpandTimedValues(c, keys[0], 12, bodies))
            return false;
        // Rotation values are delta coded, not raw, so ExpandTimedValues cannot take this track.
        // The angle codes follow the times directly and p runs on through both.
        TArray<uint32_t> times;
        times.SetCount(keys[1]);
        uint32_t* timeOut = times.Ptr();
        const uint8_t* p = c.data + c.pos;
        if (keys[1] && !ExpandUnsignedDeltaDeltaVLEToDword(&timeOut, &p, c.data + c.size, keys[1]))
            return false;
        Append(bodies, times.Ptr(), uint64_t(keys[1]) * 4);
        // Each axis accumulates from 0 anew for each bone, and the sum wraps at 65536: 65530 plus
        // 10 gives 4.
        uint16_t angles[3] = {0, 0, 0};
        float previous[4] = {0, 0, 0, 1};
        for (uint32_t k = 0; k < keys[1]; ++k) {
            for (int axis = 0; axis < 3; ++axis)
                if (!ExpandSignedDeltaVLEToWord(&p, c.data + c.size, &angles[axis], angles[axis]))
                    return false;
            float q[4];
            if (!MdlDecodeRotation(angles, q))
                return false;
            // Neighbouring keys on the same hemisphere interpolate the short way.
            const float dot =
                k ? q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] : q[3];
            // q and -q are the same rotation, so flipping changes only the path between keys. The
            // first key has no neighbour and is tested by its own w, which leaves w at zero or
            // above.
            if (dot < 0.0f)
                for (float& v : q)
                    v = -v;
            // The key is remembered after any flip, so the next one is compared with what was
            // actually written.
            memcpy(previous, q, sizeof(q));
            Append(bodies, q, 16);
        }
        // The cursor has stood still since the rotation times began; without this the third track
        // would be read from the rotation bytes.
        c.pos = uint64_t(p - c.data);
        if (!ExpandTimedValues(c, keys[2], 12, bodies))
            return false;
    }
    return true;
}

// Works like ExpandBones with two tracks of 12-byte values, but into one output: the bodies are
// gathered apart and appended once the last 20-byte row is written.
bool ExpandTexTransforms(Cursor& c, uint32_t count, TArray<uint8_t>* out) {
    TArray<uint8_t> bodies;
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(24))
            return false;
        Append(out, c.data + c.pos, 20);
        const uint16_t keys[2] = {c.U16(c.pos + 20), c.U16(c.pos + 22)};
        Append(&bodies, keys, 4);
        c.pos += 24;
        if (!ExpandTimedValues(c, keys[0], 12, &bodies) || !ExpandTimedValues(c, keys[1], 12, &bodies))
            return false;
    }
    Append(out, bodies.Ptr(), bodies.Count());
    return true;
}

// The members add up to 22 bytes, which 4-byte alignment pads to 24, so ExpandSounds writes them
// one by one rather than copying the struct.
struct SoundEvent {
    uint32_t sequence;
    int32_t time;
    uint8_t rest[14];  // path index (u32), parameter, offset
};

// The sound records against the final sequences (sorted by id): events on sequence indexes,
// ambient sounds past every sequence, the rest dropped with a line.
void ResolveSounds(const uint8_t* records, uint32_t count, const TArray<uint32_t>& sequenceIds,
                   const char16_t* modelName, TArray<SoundEvent>* events) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + size_t(i) * 21;
        uint32_t time, id;
        uint16_t occurrence;
        memcpy(&time, r, 4);
        memcpy(&id, r + 4, 4);
        memcpy(&occurrence, r + 8, 2);
        // Ids may repeat, and the occurrence selects among equals. With ids {5, 9, 9, 12}, id 9
        // and occurrence 1 give index 2; occurrence 2 lands on 12, which the id comparison below
        // rejects.
        const uint32_t* first = std::lower_bound(sequenceIds.begin(), sequenceIds.end(), id);
        const uint64_t index = uint64_t(first - sequenceIds.begin()) + occurrence;
        SoundEvent e;
        const uint32_t path = r[10];
        memcpy(e.rest, &path, 4);
        memcpy(e.rest + 4, r + 11, 10);
        if (index < sequenceIds.Count() && sequenceIds[uint32_t(index)] == id) {
            e.sequence = uint32_t(index);
            e.time = int32_t(time);
        } else if (id == AMBIENT_SEQUENCE_ID) {
            e.sequence = AMBIENT_SEQUENCE_INDEX;
            e.time = 0;
        } else {
            CFileDisplayName display(modelName);
            LogMsgW(LOG_ERROR, u"Model (%s): Sound effect missing sequence %u:%u", display.Str(), id,
                    uint32_t(occurrence));
            continue;
        }
        events->Add(e);
    }
    // Events with equal sequence and time keep their record order, which an unstable sort would
    // not promise.
    std::stable_sort(events->begin(), events->end(), [](const SoundEvent& a, const SoundEvent& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.time < b.time;
    });
}

bool ExpandSounds(Cursor& c, const TArray<uint32_t>& sequenceIds, const char16_t* modelName,
                  TArray<uint8_t>* out, uint32_t* eventCount, uint32_t* extraCount) {
    if (!c.Has(8))
        return false;
    const uint32_t word = c.U32(c.pos), extra = c.U32(c.pos + 4);
    c.pos += 8;
    // The low 16 bits are the record count and bit 16 selects the 21-byte form: 0x10003 means
    // three records in 63 bytes, 0x00003 three in 60.
    const uint32_t count = word & 0xFFFF;
    const bool wide = (word & 0x10000) != 0;
    TArray<uint8_t> records;
    if (wide) {
        if (!Copy(c, uint64_t(count) * 21, &records))
            return false;
    } else {
        if (!c.Has(uint64_t(count) * 20))
            return false;
        // The short form holds the occurrence in one byte. Widening it to two gives ResolveSounds
        // a single layout to read.
        records.SetCount(count * 21);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* s = c.data + c.pos + size_t(i) * 20;
            uint8_t* d = records.Ptr() + size_t(i) * 21;
            memcpy(d, s, 8);
            const uint16_t occurrence = s[8];
            memcpy(d + 8, &occurrence, 2);
            d[10] = s[9];
            memcpy(d + 11, s + 10, 10);
        }
        c.pos += uint64_t(count) * 20;
    }
    TArray<SoundEvent> events;
    ResolveSounds(records.Ptr(), count, sequenceIds, modelName, &events);
    // The sequence indexes come first as one array, then the 18-byte rows in the same order. Two
    // events and one extra record make 8 + 36 + 12 = 56 bytes. The count returned is that of the
    // events kept, not of the records read.
    for (const SoundEvent& e : events)
        Append(out, &e.sequence, 4);
    for (const SoundEvent& e : events) {
        Append(out, &e.time, 4);
        Append(out, e.rest, 14);
    }
    if (!Copy(c, uint64_t(extra) * 12, out))
        return false;
    *eventCount = events.Count();
    *extraCount = extra;
    return true;
}

// The skeleton's blocks, each filled from its packed section, appended in this order after the header.
struct SkeletonBlocks {
    TArray<uint8_t> links, boneHeaders, bones, events, seqs, records16, sounds, texTransforms, keys1, keys2,
        keys3, keys5, keys20, paired, visTracks;
    // The packed chunk's own event count; ReadSequences checks its ranges against it, so the
    // events must be read first.
    uint32_t eventCount = 0;
    TArray<uint32_t> sequenceIds;
    uint64_t soundsAt = 0;  // where the sound section starts, read once the sequences are final
};

// The links, the bones and the events, as the flags name them.
bool ReadBonesAndEvents(Cursor& c, uint32_t flags, TArray<uint8_t>* s, SkeletonBlocks* b) {
    if (flags & 0x08) {
        if (!c.Has(4))
            return false;
        const uint32_t count = c.U32(c.pos);
        c.pos += 4;
        if (!Copy(c, uint64_t(count) * 24, &b->links))
            return false;
        Put32(s, 0x34, count);
    }
    if (flags & 0x10) {
        if (!c.Has(8))
            return false;
        const uint32_t count = c.U32(c.pos);
        Put32(s, 0x2C, count);
        Put32(s, 0x30, c.U32(c.pos + 4));
        c.pos += 8;
        if (!ExpandBones(c, count, &b->boneHeaders, &b->bones))
            return false;
    }
    if (flags & 0x100) {
        // Sequence rows hold their event bounds in single bytes, which is why the count stops at
        // 255.
        if (!c.Has(4) || c.U32(c.pos) > 255)
            return false;
        b->eventCount = c.U32(c.pos);
        c.pos += 4;
        if (!Copy(c, uint64_t(b->eventCount) * 5, &b->events))
            return false;
        Put16(s, 0x3C, uint16_t(b->eventCount));
    }
    return true;
}

// Sequences widen from 22 to 23 bytes: the source skeleton first, the last two words swapped. The
// sound records find their sequences by binary search over ids, so the ids must rise.
bool ReadSequences(Cursor& c, uint32_t sequences, SkeletonBlocks* b) {
    if (!sequences || !c.Has(uint64_t(sequences) * 22))
        return false;
    for (uint32_t i = 0; i < sequences; ++i) {
        const uint8_t* r = c.data + c.pos + size_t(i) * 22;
        uint32_t id;
        memcpy(&id, r, 4);
        // Bytes 12 and 13 bound the sequence's events. Equal bounds pass, and so does an upper
        // bound equal to the event count.
        if (!id || r[12] > r[13] || r[13] > b->eventCount)
            return false;
        const uint8_t source = 0;
        Append(&b->seqs, &source, 1);
        Append(&b->seqs, r, 14);
        Append(&b->seqs, r + 18, 4);
        Append(&b->seqs, r + 14, 4);
        b->sequenceIds.Add(id);
    }
    c.pos += uint64_t(sequences) * 22;
    // Equal neighbours are allowed, as occurrences rely on them: 5, 9, 9 passes and 5, 9, 7 fails.
    for (uint32_t i = 1; i < b->sequenceIds.Count(); ++i)
        if (b->sequenceIds[i] < b->sequenceIds[i - 1])
            return false;
    return true;
}

// The 16-byte records and the place of the sound records (resolved once the final sequence list is
// known), the first key tracks and the texture transforms.
bool ReadRecordsAndTransforms(Cursor& c, uint32_t flags, TArray<uint8_t>* s, SkeletonBlocks* b) {
    uint32_t count = 0;
    if (flags & 0x4000) {
        // Unlike the other track sections, this one must not be empty when its flag is set.
        if (!CopyTracks(c, 16, 12, 4, 0xFFFF, &b->records16, &count) || !count)
            return false;
        Put16(s, 0x52, uint16_t(count));
    }
    if (flags & 0x200) {
        if (!c.Has(8))
            return false;
        // Only the extent is worked out here, by the same count and width rule as in ExpandSounds.
        // A word of 0x10002 with one extra record spans 8 + 42 + 12 = 62 bytes.
        b->soundsAt = c.pos;
        const uint32_t word = c.U32(c.pos), extra = c.U32(c.pos + 4);
        const uint64_t size =
            8 + uint64_t(word & 0xFFFF) * ((word & 0x10000) ? 21 : 20) + uint64_t(extra) * 12;
        if (!c.Has(size))
            return false;
        c.pos += size;
    }
    if (flags & 0x40) {
        if (!CopyTracks(c, 8, 4, 8, 0xFFFF, &b->keys1, &count))
            return false;
        Put16(s, 0x50, uint16_t(count));
    }
    if (flags & 0x20) {
        if (!c.Has(8))
            return false;
        count = c.U32(c.pos);
        Put32(s, 0x48, count);
        Put32(s, 0x4C, c.U32(c.pos + 4));
        c.pos += 8;
        if (!ExpandTexTransforms(c, count, &b->texTransforms))
            return false;
    }
    return true;
}

// The byte-counted key tracks, the paired records, the visibility tracks and the last key tracks.
bool ReadKeyTracks(Cursor& c, uint32_t flags, TArray<uint8_t>* s, SkeletonBlocks* b) {
    uint32_t count = 0;
    struct ByteTracks {
        uint32_t flag, keySize, headerAt;
        TArray<uint8_t>* out;
    } byteTracks[] = {
        {0x800, 8, 0x55, &b->keys3}, {0x2000, 5, 0x56, &b->keys5}, {0x1000, 20, 0x57, &b->keys20}};
    // The rows stand in packed order, not in order of flag value; swapping them would make the
    // cursor read one section as another.
    for (const ByteTracks& t : byteTracks) {
        if (!(flags & t.flag))
            continue;
        if (!CopyTracks(c, 8, 4, t.keySize, 255, t.out, &count))
            return false;
        s->Ptr()[t.headerAt] = uint8_t(count);
    }
    if (flags & 0x8000) {
        if (!c.Has(4) || c.U32(c.pos) > 0xFFFF)
            return false;
        count = c.U32(c.pos);
        c.pos += 4;
        if (!c.Has(uint64_t(count) * 6))
            return false;
        // The packed form is planar: count words, then count bytes, then count more bytes. The
        // words are copied and the two byte runs are interleaved as 32-bit pairs, so two records
        // grow from 12 bytes to 8 + 16 = 24.
        Append(&b->paired, c.data + c.pos, uint64_t(count) * 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pair[2] = {c.data[c.pos + uint64_t(count) * 4 + i],
                                      c.data[c.pos + uint64_t(count) * 5 + i]};
            Append(&b->paired, pair, 8);
        }
        c.pos += uint64_t(count) * 6;
        Put16(s, 0x3E, uint16_t(count));
    }
    if (flags & 0x80) {
        if (!c.Has(4))
            return false;
        count = c.U32(c.pos);
        c.pos += 4;
        for (uint32_t i = 0; i < count; ++i) {
            // Key counts past 16 bits are outside the format.
            if (!c.Has(12) || c.U32(c.pos + 4) > 0xFFFF ||
                !Copy(c, 12 + uint64_t(c.U32(c.pos + 4)) * 4, &b->visTracks))
                return false;
        }
        Put32(s, 0x38, count);
    }
    // Packed last, although its block goes out between keys1 and keys3.
    if (flags & 0x400) {
        if (!CopyTracks(c, 8, 4, 8, 255, &b->keys2, &count))
            return false;
        s->Ptr()[0x54] = uint8_t(count);
    }
    return true;
}

}  // namespace ModelBloatSkelDetail

using namespace ModelBloatSkelDetail;

bool MdlBloatSkeleton(const uint8_t* data, uint32_t bytes, const MdlAnimFileSource& anims,
                      MdlSkeletonOutput* out) {
    out->skeleton.Clear();
    // A chunk of at most 4 bytes counts as an empty skeleton and succeeds; the other members of
    // out are left as they were.
    if (bytes <= 4)
        return true;
    Cursor c{data, bytes};
    if (!c.Has(SKELETON_PACKED_HEADER))
        return false;
    // Stored before any section is read, so the flags are available even if the conversion then
    // fails.
    out->classFlags = c.U32(0x1C);
    const uint32_t flags = c.U32(0x08);
    const uint32_t cylinders = c.U32(0x14), sequences = c.U32(0x18);
    TArray<uint8_t>& s = out->skeleton;
    Append(&s, data, SKELETON_PACKED_HEADER);
    s.SetCount(SKELETON_HEADER);
    memset(s.Ptr() + SKELETON_PACKED_HEADER, 0, SKELETON_HEADER - SKELETON_PACKED_HEADER);
    c.pos = SKELETON_PACKED_HEADER;

    // Sections in packed order, each into its own block.
    if (!Copy(c, uint64_t(cylinders) * 16, &out->cylinders))
        return false;
    out->cylinderCount = cylinders;
    SkeletonBlocks b;
    // The sections have to end exactly at the end of the chunk; leftover bytes fail it just as
    // missing ones do.
    if (!ReadBonesAndEvents(c, flags, &s, &b) || !ReadSequences(c, sequences, &b) ||
        !ReadRecordsAndTransforms(c, flags, &s, &b) || !ReadKeyTracks(c, flags, &s, &b) || c.pos != c.size)
        return false;
    uint32_t combinedEvents = b.eventCount;
    if (!MdlCombineAnimations(anims, s.Ptr(), &b.seqs, &b.events, &combinedEvents, &out->animNames))
        return false;
    // Names are present only when an animation file was taken, and then the event count, the
    // sequence count and the id list must follow the merged arrays. Rows are 23 bytes with the id
    // behind the source byte, so 46 bytes are two sequences with ids at 1 and 24.
    if (out->animNames.Count()) {
        Put16(&s, 0x3C, uint16_t(combinedEvents));
        Put32(&s, 0x18, b.seqs.Count() / 23);
        b.sequenceIds.Clear();
        for (uint32_t i = 0; i < b.seqs.Count(); i += 23)
            b.sequenceIds.Add(Read32(b.seqs.Ptr() + i + 1));
    }
    if (flags & 0x200) {
        // A second cursor returns to the place ReadRecordsAndTransforms saved; the same flag
        // guards both steps.
        Cursor sc{data, bytes, b.soundsAt};
        uint32_t soundEvents = 0, extra = 0;
        if (!ExpandSounds(sc, b.sequenceIds, anims.modelName, &b.sounds, &soundEvents, &extra))
            return false;
        Put32(&s, 0x40, soundEvents);
        Put32(&s, 0x44, extra);
    }
    // This order is the run-time layout. ModelFindKeyTrack, for one, relies on keys1, keys2,
    // keys3, keys5 and keys20 lying next to each other in that order.
    TArray<uint8_t>* blocks[] = {&out->cylinders, &b.links,         &b.boneHeaders, &b.bones,
                                 &b.visTracks,    &b.events,        &b.seqs,        &b.records16,
                                 &b.sounds,       &b.texTransforms, &b.keys1,       &b.keys2,
                                 &b.keys3,        &b.keys5,         &b.keys20,      &b.paired};
    for (TArray<uint8_t>* block : blocks)
        Append(&s, block->Ptr(), block->Count());
    return true;
}
