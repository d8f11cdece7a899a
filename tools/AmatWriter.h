// Writes material files ("AMAT") from their parts: the material header, fallback layers in the
// file's own numbering, and compiled shader data with samplers, techniques and passes. Tests use
// it to make fixtures; the build can use it to make built-in material files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AmatHeader {
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1;
    uint16_t flags = 0;
    uint16_t textureTypes = 0;
    uint32_t textureMask[4] = {1, 1, 1, 1};
};

// One fallback layer as the file stores it (file op numbers and file flag bits).
struct AmatLayer {
    uint32_t op = 0;
    int32_t texArray = 0;
    uint32_t texTransform = 0xFFFFFFFF;
    uint32_t flags = 0;
    uint32_t texture = 0;
};

struct AmatSampler {
    uint32_t texture = 0;
    std::vector<uint32_t> states;  // mask, then one value per set bit
};

struct AmatShader {
    std::vector<uint32_t> tokens;  // the first is the version token
    struct Constant {
        uint32_t registers;  // first register | count << 16
        std::string name;
    };
    std::vector<Constant> constants;
};

struct AmatPass {
    std::vector<uint32_t> renderStates;  // two masks, then one value per set bit
    std::vector<uint32_t> samplers;
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFF;
    std::vector<uint32_t> texCoordSource;
    std::vector<uint32_t> texCoordTransform;
    uint32_t passFlags = 0;
    uint32_t stateFlags = 0;
};

struct AmatTechnique {
    std::string name = "high";
    std::vector<AmatPass> passes;
    uint16_t pixelVersion = 0x200;
    uint16_t vertexVersion = 0x200;
};

struct AmatDx9 {
    std::vector<AmatSampler> samplers;
    std::vector<AmatShader> shaders;
    std::vector<AmatTechnique> techniques;
};

class AmatWriter {
public:
    AmatWriter& Header(const AmatHeader& header);
    AmatWriter& Layers(const std::vector<AmatLayer>& layers);
    AmatWriter& Dx9(const AmatDx9& dx9);
    // Any chunk, as given.
    AmatWriter& Chunk(uint32_t id, const std::vector<uint8_t>& data);
    // The file: signature, version, then the chunks in the order they were added.
    std::vector<uint8_t> Bytes(uint32_t version = 4) const;

    // Single chunks, from their id field on.
    static std::vector<uint8_t> HeaderChunk(const AmatHeader& header);
    static std::vector<uint8_t> LayersChunk(const std::vector<AmatLayer>& layers);
    static std::vector<uint8_t> Dx9Chunk(const AmatDx9& dx9);

private:
    std::vector<uint8_t> m_chunks;
};
