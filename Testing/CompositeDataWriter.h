// Composite catalogues (archive data file 13290) for tests, fuzz corpora and the local server,
// written from the file's layout: a race count byte, per race 11 professions x 20 part types of
// {u16 count, count u16 ids}, then entries of an info word and one file id per set file bit, lowest
// bit first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct CompositeDataWriter {
    struct List {
        uint32_t race;
        uint32_t profession;
        uint32_t type;
        std::vector<uint16_t> ids;
    };
    struct Entry {
        uint32_t info = 0;                   // the file bits are the slots given below
        std::array<uint32_t, 11> file = {};  // 0: slot absent
    };

    uint32_t races = 1;  // the count byte
    std::vector<List> lists;
    std::vector<Entry> entries;  // entry 0 first
    std::string trailing;        // bytes after the last entry

    // An info word: kind, profession and the other bits (overlay, skin tint, development).
    static uint32_t Info(uint32_t kind, uint32_t profession, uint32_t bits = 0) {
        return kind << 22 | profession << 18 | bits;
    }
    // Adds an entry whose file bits follow the slots given; returns its id.
    uint16_t Add(uint32_t kind, uint32_t profession, std::array<uint32_t, 11> file, uint32_t bits = 0);

    // The least a player needs in each of the first races for a profession, both sexes: a
    // skeleton, faces, hair, the four base body parts and an emblem, all on the files given
    // (texture: the armour and skin sources).
    void AddPlayerParts(uint32_t raceCount, uint32_t profession, uint32_t skeleton, uint32_t geometry,
                        uint32_t texture);

    std::string Save() const;
};

}  // namespace Testing
