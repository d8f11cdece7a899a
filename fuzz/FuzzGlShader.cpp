// Fuzzes material shader records the way the OpenGL ES 3 back end takes them, without GL:
// registration in a shader cache, the GLSL text of the tokens for pixel and vertex forms, the
// fixed-function vertex generator over texture-coordinate source words, and texture-stage text
// over the same bytes read as stage-state words. Bad data gives the invalid id or a failed
// translation, never an assertion or a read past the record.
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzGlShaderLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000)
        return 0;
    static GlShaderCache* s_cache = GlShaderCacheCreate(nullptr);
    // A copy exactly as long as the input, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t id = GlShaderCacheAddShader(s_cache, bytes.data(), uint32_t(size));
    Dx9ShaderRecord record;
    const bool valid = GlShaderReadRecord(bytes.data(), uint32_t(size), &record);
    FuzzCheck(valid == (id != GL_SHADER_INVALID_ID));
    if (valid) {
        for (uint32_t fvf : {0x1u, 0x34Fu | 0x300u, 0x4Bu | 0xFF00u}) {
            std::string text;
            GlShaderRecordText(record, fvf, fvf, ~fvf, &text);
        }
        GlShaderCacheReleaseShader(s_cache, id);
    }
    std::vector<uint32_t> words(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    const uint32_t first = words.empty() ? 0 : words[0];
    GlShaderGenTssText(first, first >> 8, first >> 16, first >> 24, uint32_t(words.size()), words.data());
    // Source words are stored by materials; the key and the format are the back end's own.
    const uint32_t count = uint32_t(words.size() < 7 ? words.size() : 7);
    const uint32_t key = (first & 0x1F3F) | (((first >> 6) % 3) << 6);
    TArray<uint32_t> tokens, constants;
    if (GlShaderGenVertexCreate(&tokens, &constants, key, 0x1 | 0x4 | 0x200, count, words.data(), 67)) {
        std::string text;
        FuzzCheck(GlShaderGenVertexText(tokens, constants, 0x1 | 0x4 | 0x200, &text));
    }
    return 0;
}

}  // namespace FuzzGlShaderLocal
