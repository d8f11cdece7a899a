// Effects files ("AMET") for tests and fuzz corpora, written from the file's own field tables:
// the header, the effect ids with their layer effects, the material keys with one material entry
// per effect and key, constant names, texture references, colours and constant values. Layer
// words are given in the model file's encoding, as the file stores them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct AmetLayer {
    uint32_t op = 0;
    uint32_t kind = 0;  // 0 colour, 1 texture, 2 none
    uint32_t index = 0;
    uint32_t flags = 0;
    int32_t array = 0;
};

struct AmetEffect {
    uint32_t id = 0;
    uint32_t flags = 0;
    std::vector<AmetLayer> layers;
};

struct AmetEntry {
    uint32_t fileId = 0;                                  // file-id mode
    std::u16string path;                                  // path mode; empty: no entry
    std::vector<std::pair<uint32_t, uint32_t>> textures;  // kind, index
    struct Item {
        uint32_t name = 0, kind = 3, value = 0;
    };
    std::vector<Item> items;
};

struct AmetWriter {
    uint32_t flags = 0;  // 0x1: file ids
    std::vector<AmetEffect> effects;
    std::vector<uint32_t> keyIds;
    std::vector<std::u16string> keyPaths;
    std::vector<std::vector<AmetEntry>> entries;  // per effect, one per key (missing: empty)
    std::vector<std::string> constNames;
    std::vector<uint32_t> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t> colors;
    std::vector<std::array<float, 4>> constValues;
    uint32_t type = 1;
    int32_t sizeWord = -1;  // -1: the header size

    std::vector<uint8_t> Bytes() const;
};

}  // namespace Testing
