/*
 * Builds a catalogue in memory and serialises it. Add and AddPlayerParts fill the entries and
 * lists; Save then writes the count byte, the id lists by race, profession and type, and the
 * entries. An entry's id is its index in entries, so their order must stay as it is once a list
 * refers to them.
 */
#include "Testing/CompositeDataWriter.h"

namespace Testing {

namespace {

// Low byte first: 0x1234 is written as 34 12.
void PutU16(std::string* out, uint32_t value) {
    out->push_back(char(value & 0xFF));
    out->push_back(char(value >> 8 & 0xFF));
}

void PutU32(std::string* out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

uint16_t CompositeDataWriter::Add(uint32_t kind, uint32_t profession, std::array<uint32_t, 11> file,
                                  uint32_t bits) {
    Entry entry;
    entry.info = Info(kind, profession, bits);
    entry.file = file;
    // A non-zero file sets its slot's bit, which Save tests to decide what to write; files in
    // slots 0 and 5 give 0x21.
    for (uint32_t slot = 0; slot < 11; ++slot)
        if (file[slot])
            entry.info |= 1u << slot;
    entries.push_back(entry);
    return uint16_t(entries.size() - 1);
}

void CompositeDataWriter::AddPlayerParts(uint32_t raceCount, uint32_t profession, uint32_t skeleton,
                                         uint32_t geometry, uint32_t texture) {
    const uint32_t g = geometry, t = texture;
    const std::array<uint32_t, 11> parts[] = {
        {skeleton, 0, 0, 0, 0, skeleton},
        {g, t, 0, t, 0, g, t, 0, t},
    };
    for (uint32_t kind : {1u, 10u, 11u, 12u, 13u, 3u, 4u, 5u, 6u, 9u}) {
        // One entry per kind is shared by the lists of all the races.
        const uint16_t id = Add(kind, profession, kind == 1 ? parts[0] : parts[1]);
        for (uint32_t race = 0; race < raceCount; ++race)
            lists.push_back({race, profession, kind, {id}});
    }
}

std::string CompositeDataWriter::Save() const {
    std::string out;
    out.push_back(char(races));
    for (uint32_t race = 0; race < (races & 0xFF); ++race)
        for (uint32_t profession = 0; profession < 11; ++profession)
            for (uint32_t type = 0; type < 20; ++type) {
                // Lists with the same key are joined in the order they were added; a key with none
                // still gets a zero count, as the table has no gaps.
                std::vector<uint16_t> ids;
                for (const List& list : lists)
                    if (list.race == race && list.profession == profession && list.type == type)
                        ids.insert(ids.end(), list.ids.begin(), list.ids.end());
                PutU16(&out, uint32_t(ids.size()));
                for (uint16_t id : ids)
                    PutU16(&out, id);
            }
    for (const Entry& entry : entries) {
        PutU32(&out, entry.info);
        for (uint32_t slot = 0; slot < 11; ++slot)
            if (entry.info & (1u << slot))
                PutU32(&out, entry.file[slot]);
    }
    return out + trailing;
}

}  // namespace Testing
