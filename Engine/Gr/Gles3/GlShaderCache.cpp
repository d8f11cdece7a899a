// The shader cache of a device context: registered token blocks of material shaders by small ids,
// their compiled pixel shaders and vertex-shader variants, generated vertex shaders by key, the
// texture-stage fragment shaders, and the three default objects.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/GrMaterialChunk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

// Turns shader token blocks and fixed-function state into compiled GL shader objects, and
// remembers the results so that a repeated request finds the earlier one. Records enter through
// GlShaderCacheAddShader or GlShaderCacheAddRecord, which give equal records one reference-counted
// id; the getters take that id and translate and compile on first use. Generated vertex shaders
// and texture-stage shaders need no registration and are found by their state alone. Failures are
// remembered as shader 0, and except for generated vertex shaders they are answered with a default
// built on demand. Returned shaders and constant maps stay owned by the cache, so they last until
// release or destruction.
const char g_glDefaultFragmentText[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "out vec4 fragColor;\n"
    "void main(){\n"
    "    fragColor = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "}\n";
// Takes the position at attribute location 0 straight as clip space with w = 1; no matrix or other
// constant is read.
const char g_glDefaultVertexText[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "layout(location = 0) in vec3 a_position;\n"
    "void main(){\n"
    "    gl_Position = vec4(a_position, 1.0);\n"
    "}\n";

namespace GlShaderCacheDetail {

// Room for texture-source words in a variant key, which makes a whole key 4 + 8 = 12 words.
constexpr uint32_t TEXGEN_WORDS = 8;

// One compiled vertex shader together with the constant map that belongs to it. Variants are
// heap-allocated, so the map pointer handed to callers stays valid while the containers around
// them grow.
struct GlVertexVariant {
    uint32_t key[4 + TEXGEN_WORDS] = {};  // key word, vertex format, source id, texGenCount, texGen
    GlConstantMap constants{64};
    GLuint shader = 0;
};

struct PixelShader {
    uint32_t flipMask;
    uint32_t projectionMask;
    GLuint shader;
};

// One registered record and everything compiled from it. The entry owns its pixel shaders and its
// vertex variants, and FreeEntry deletes them with it.
struct GlShaderData {
    Dx9ShaderRecord record;
    // Kept so that release can find the bucket in pixelTable or vertexTable without hashing the
    // record again.
    uint32_t hash = 0;
    // Equals the entry's index in GlShaderCache::shaderData.
    uint32_t id = 0;
    // Starts at 0; GlShaderCacheAddRecord raises it for new and repeated records alike, so the
    // first registration leaves it at 1.
    std::atomic<uint32_t> refs{0};
    bool isPixelShader = false;
    bool mapBuilt = false;
    // Filled for pixel shaders on first request and shared by all their mask pairs. Vertex shaders
    // use the map inside each variant instead.
    GlConstantMap constants{64};
    // A pixel shader's text depends on the masks it is asked with: one compile per pair.
    std::vector<PixelShader> pixelShaders;
    // Owned here, while GlShaderCache::variants also points at them for lookup; both places must
    // be kept in step.
    std::vector<GlVertexVariant*> variants;
};

struct GlTssShader {
    uint32_t key[4];
    std::vector<uint32_t> words;
    GLuint shader = 0;
};

// XORs the words, so order does not matter and equal pairs cancel: words 5, 2, 1 with texture
// sources 4, 4 give 6, the same as with no sources at all. The count in key[3] is not mixed in.
// Such collisions are harmless because each lookup confirms a hit with VariantEqual.
uint32_t VariantHash(const uint32_t* key) {
    uint32_t hash = key[0] ^ key[1] ^ key[2];
    for (uint32_t i = 0; i < key[3]; ++i)
        hash ^= key[4 + i];
    return hash;
}

// The first four words include the count, so once they match, a[3] is the right length for both
// tails and unused tail words are not compared.
bool VariantEqual(const uint32_t* a, const uint32_t* b) {
    if (std::memcmp(a, b, 4 * sizeof(uint32_t)) != 0)
        return false;
    return std::memcmp(a + 4, b + 4, a[3] * sizeof(uint32_t)) == 0;
}

void DeleteShader(GLuint shader) {
    if (shader)
        g_gl.glDeleteShader(shader);
}

}  // namespace GlShaderCacheDetail

// Owns all the objects below it. The tables are multimaps because different contents can share a
// hash, so a lookup has to walk the whole equal range and compare in full.
struct GlShaderCache {
    GlContext* context = nullptr;
    // Scratch buffer for GenerateVertexShader, which turns its contents into text straight after
    // each successful generation.
    TArray<uint32_t> tokens{64};
    std::vector<GlShaderCacheDetail::GlShaderData*> shaderData;
    // Ids of released shaders, reused last in, first out before shaderData grows.
    std::vector<uint32_t> freeIds;
    std::unordered_multimap<uint32_t, GlShaderCacheDetail::GlShaderData*> pixelTable;
    std::unordered_multimap<uint32_t, GlShaderCacheDetail::GlShaderData*> vertexTable;
    // Holds both material variants, owned by their GlShaderData, and generated ones, owned by the
    // cache itself. A key[2] of 0xFFFFFFFF marks the generated kind.
    std::unordered_multimap<uint32_t, GlShaderCacheDetail::GlVertexVariant*> variants;
    std::unordered_multimap<uint32_t, GlShaderCacheDetail::GlTssShader*> tssShaders;
    GLuint defaultFragment = 0;
    GLuint defaultVertex = 0;
    GLuint defaultProgram = 0;
};

// Returns 0 on any failure, with the GL object already deleted, so callers have nothing to clean
// up. GL copies the source text, so the caller's string may go away right after the call.
GLuint GlCompileShader(GLenum type, uint32_t length, const char* text) {
    const GLuint shader = g_gl.glCreateShader(type);
    if (!shader)
        return 0;
    const GLint size = GLint(length);
    g_gl.glShaderSource(shader, 1, &text, &size);
    g_gl.glCompileShader(shader);
    GLint status = GL_FALSE;
    g_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        g_gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns 0 when creation or linking fails. The shaders stay attached, so GL puts off their real
// deletion until the program is deleted too.
GLuint GlLinkProgram(GLuint vertexShader, GLuint fragmentShader) {
    const GLuint program = g_gl.glCreateProgram();
    if (!program)
        return 0;
    g_gl.glAttachShader(program, vertexShader);
    g_gl.glAttachShader(program, fragmentShader);
    g_gl.glLinkProgram(program);
    GLint status = GL_FALSE;
    g_gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        g_gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

GlShaderCache* GlShaderCacheCreate(GlContext* context) {
    auto* cache = new GlShaderCache;
    cache->context = context;
    return cache;
}

namespace GlShaderCacheDetail {

// Does not touch GlShaderCache::variants: the caller must remove the pointer there first, or be
// tearing down the whole cache.
void FreeVariant(GlVertexVariant* variant) {
    DeleteShader(variant->shader);
    delete variant;
}

// Frees the entry with its variants and pixel shaders. The cache's tables and id slot must no
// longer be used to reach it afterwards.
void FreeEntry(GlShaderData* entry) {
    for (GlVertexVariant* variant : entry->variants)
        FreeVariant(variant);
    for (const PixelShader& p : entry->pixelShaders)
        DeleteShader(p.shader);
    delete entry;
}

}  // namespace GlShaderCacheDetail

// Word 1 of a record is the size of what follows its first two words: nothing past it is read.
bool GlShaderRecordText(const Dx9ShaderRecord& record, uint32_t vertexFormat, uint32_t flipMask,
                        uint32_t projectionMask, std::string* text) {
    // Holds pointers into the record's own strings, so the record must stay unchanged until the
    // translation below returns.
    std::vector<const char*> names;
    for (const std::string& name : record.names)
        names.push_back(name.c_str());
    GlShaderSource source;
    source.tokens = record.tokens.data();
    source.tokenCount = uint32_t(record.tokens.size());
    source.constantCount = uint32_t(names.size());
    source.names = names.data();
    source.registers = record.registers.data();
    source.vertexFormat = vertexFormat;
    source.flipMask = flipMask;
    source.projectionMask = projectionMask;
    return GlShaderGlslText(source, text);
}

bool GlShaderReadRecord(const uint8_t* data, uint32_t bytes, Dx9ShaderRecord* record) {
    const CGrChunkReader chunk(data, bytes);
    // The 28 header bytes must be present before the size word is read. The sum is done in 64 bits
    // because a size such as 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and pass the check.
    if (!chunk.Inside(0, 28) || uint64_t(chunk.U32(4)) + 8 > bytes)
        return false;
    // The second reader is cut to the stated size: with a size word of 100 it covers 108 bytes,
    // even if the buffer holds 120.
    return Dx9ShaderRecordRead(CGrChunkReader(data, chunk.U32(4) + 8), 0, record);
}

namespace GlShaderCacheDetail {

// Flattens the constants into alternating id and register words, sorted by id. Ids 7 and 3 with
// registers A and B become 3, B, 7, A.
void BuildConstantMap(const Dx9ShaderRecord& record, GlConstantMap* map) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < record.names.size(); ++i) {
        uint32_t id = Dx9ShaderConstantId(record.names[i].c_str());
        if (id == SHADER_NAMED_CONSTANTS) {
            // The core's GrMaterialConstantAdd: the id of a material constant's name.
            auto add = reinterpret_cast<uint32_t (*)(const char*, uint32_t)>(
                g_glCoreCallbacks[GR_CORE_MATERIAL_CONSTANT_ADD]);
            // Without the callback the offset is 0, so all named constants then share the id
            // SHADER_NAMED_CONSTANTS. The upper 16 bits of the register word go to the callback
            // along with the name.
            id = SHADER_NAMED_CONSTANTS + (add ? add(record.names[i].c_str(), record.registers[i] >> 16) : 0);
        }
        pairs.emplace_back(id, record.registers[i]);
    }
    // The stable sort keeps constants with equal ids in record order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    map->Clear();
    for (const auto& pair : pairs) {
        map->Add(pair.first);
        map->Add(pair.second);
    }
}

GlShaderData* Lookup(GlShaderCache* cache, uint32_t id) {
    ASSERT(id < cache->shaderData.size());
    GlShaderData* ptr = cache->shaderData[id];
    ASSERT(ptr);
    ASSERT(ptr->id == id);
    return ptr;
}

// Returns 0 both when the tokens cannot be translated and when GL rejects the text; callers treat
// the two alike.
GLuint TranslateRecord(const Dx9ShaderRecord& record, uint32_t vertexFormat, uint32_t flipMask,
                       uint32_t projectionMask) {
    std::string text;
    if (!GlShaderRecordText(record, vertexFormat, flipMask, projectionMask, &text))
        return 0;
    // The first token is a Direct3D 9 version token: pixel shaders begin with 0xFFFF, as in
    // 0xFFFF0300, and vertex shaders with 0xFFFE, which falls below the limit.
    const bool pixel = record.tokens[0] >= 0xFFFF0000;
    return GlCompileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, uint32_t(text.size()),
                           text.c_str());
}

// Generates, translates and compiles the fixed-function shader of a key, with fewer lights and
// then without haze while that fails; 0 when even the simplest form fails.
GLuint GenerateVertexShader(GlShaderCache* cache, GlVertexVariant* variant, uint32_t boneCount) {
    // A local copy is reduced while variant->key keeps the requested value, so later requests for
    // the same state find the simplified result instead of repeating the failures.
    uint32_t key = variant->key[0];
    for (;;) {
        GLuint shader = 0;
        if (GlShaderGenVertexCreate(&cache->tokens, &variant->constants, key, variant->key[1],
                                    variant->key[3], variant->key + 4, boneCount)) {
            std::string text;
            if (GlShaderGenVertexText(cache->tokens, variant->constants, variant->key[1], &text))
                shader = GlCompileShader(GL_VERTEX_SHADER, uint32_t(text.size()), text.c_str());
        }
        if (shader)
            return shader;
        LogMsg(LOG_ERROR, "Failed to create vertex shader, reducing complexity.\n");
        // Counts bits 3 to 5 down to zero, then bits 0 to 2, then sets the two-bit field at bit 6
        // to 2 and tries once more. Key 0x0A is tried as 0x0A, 0x02, 0x01, 0x00 and 0x80 before
        // giving up. Bits above 7 are left alone.
        if (key & 0x38)
            key -= 0x8;
        else if (key & 0x7)
            key -= 0x1;
        else if (((key >> 6) & 3) == 2)
            break;
        else
            key = (key & ~0x7Fu) | 0x80;
    }
    // Leaves no constants from a failed attempt beside a shader of 0.
    variant->constants.Clear();
    return 0;
}

}  // namespace GlShaderCacheDetail

// Frees everything whatever the reference counts say; a null cache is ignored.
void GlShaderCacheDestroy(GlShaderCache* cache) {
    using namespace GlShaderCacheDetail;
    if (!cache)
        return;
    for (auto& pair : cache->tssShaders) {
        DeleteShader(pair.second->shader);
        delete pair.second;
    }
    // Only generated variants are freed here, since the others belong to their entries. This loop
    // must run before the entries go, because it reads the key of every variant, including those
    // FreeEntry deletes.
    for (auto& pair : cache->variants)
        if (pair.second->key[2] == 0xFFFFFFFF)
            FreeVariant(pair.second);
    for (GlShaderData* entry : cache->shaderData)
        if (entry)
            FreeEntry(entry);
    DeleteShader(cache->defaultFragment);
    DeleteShader(cache->defaultVertex);
    if (cache->defaultProgram)
        g_gl.glDeleteProgram(cache->defaultProgram);
    delete cache;
}

// Parses raw bytes and registers the result. Null or malformed data is logged and gives
// GL_SHADER_INVALID_ID, with the cache unchanged.
uint32_t GlShaderCacheAddShader(GlShaderCache* cache, const uint8_t* data, uint32_t bytes) {
    Dx9ShaderRecord record;
    if (!data || !GlShaderReadRecord(data, bytes, &record)) {
        LogMsg(LOG_ERROR, "Shader record of %u bytes is malformed.", bytes);
        return GL_SHADER_INVALID_ID;
    }
    return GlShaderCacheAddRecord(cache, std::move(record));
}

// Returns the id of an equal record if there is one, else registers a new one; either way the
// caller gains one reference to give back through GlShaderCacheReleaseShader. The record is moved
// from only when it is new.
uint32_t GlShaderCacheAddRecord(GlShaderCache* cache, Dx9ShaderRecord&& record) {
    using namespace GlShaderCacheDetail;
    ASSERT(!record.tokens.empty() && record.names.size() == record.registers.size());
    const bool pixel = record.tokens[0] >= 0xFFFF0000;
    auto& table = pixel ? cache->pixelTable : cache->vertexTable;
    // Must be computed before the record is moved into the entry below.
    const uint32_t hash = Dx9ShaderRecordHash(record);
    GlShaderData* entry = nullptr;
    for (auto [it, end] = table.equal_range(hash); it != end; ++it)
        if (Dx9ShaderRecordEqual(it->second->record, record)) {
            entry = it->second;
            break;
        }
    if (!entry) {
        entry = new GlShaderData;
        entry->record = std::move(record);
        entry->hash = hash;
        entry->isPixelShader = pixel;
        if (!cache->freeIds.empty()) {
            entry->id = cache->freeIds.back();
            cache->freeIds.pop_back();
        } else {
            entry->id = uint32_t(cache->shaderData.size());
            // Makes the slot for the new id, which is the old size of the vector; a reused id
            // already has its slot.
            cache->shaderData.push_back(nullptr);
        }
        cache->shaderData[entry->id] = entry;
        table.emplace(hash, entry);
    }
    entry->refs.fetch_add(1);
    return entry->id;
}

// Unlike the getters, accepts an out-of-range or freed id and reports 0 for it.
uint32_t GlShaderCacheRefCount(const GlShaderCache* cache, uint32_t shaderId) {
    if (shaderId >= cache->shaderData.size() || !cache->shaderData[shaderId])
        return 0;
    return cache->shaderData[shaderId]->refs.load();
}

// Drops one reference. With the last one, the entry leaves the id slot and all lookup tables first
// and is freed at the end, so no table is left pointing at deleted memory.
void GlShaderCacheReleaseShader(GlShaderCache* cache, uint32_t shaderId) {
    using namespace GlShaderCacheDetail;
    ASSERT(shaderId < cache->shaderData.size());
    GlShaderData* ptr = cache->shaderData[shaderId];
    ASSERT(ptr);
    if (ptr->refs.load() == 1) {
        cache->shaderData[shaderId] = nullptr;
        // From here the next new record may receive this id, so holders must not use it after
        // their last release.
        cache->freeIds.push_back(shaderId);
        auto& table = ptr->isPixelShader ? cache->pixelTable : cache->vertexTable;
        for (auto [it, end] = table.equal_range(ptr->hash); it != end; ++it)
            if (it->second == ptr) {
                table.erase(it);
                // The erased iterator is no longer valid, so the loop has to stop here.
                break;
            }
        // Variant keys contain the shader id. One left behind would match requests for whatever
        // record takes over the recycled id, besides pointing at freed memory.
        for (GlVertexVariant* variant : ptr->variants)
            for (auto [it, end] = cache->variants.equal_range(VariantHash(variant->key)); it != end; ++it)
                if (it->second == variant) {
                    cache->variants.erase(it);
                    break;
                }
    }
    const uint32_t prevCount = ptr->refs.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        FreeEntry(ptr);
}

// Gives the shader for one pair of masks, compiling it on first request. The id must be a live
// pixel shader; the constant map is set even when the default shader is returned.
GLuint GlShaderCacheGetPixelShader(GlShaderCache* cache, const GlConstantMap** constants,
                                   uint32_t pixelShaderId, uint32_t flipMask, uint32_t projectionMask) {
    using namespace GlShaderCacheDetail;
    if (!(pixelShaderId < cache->shaderData.size()))
        AssertFailed("pixelShaderId < m_shaderData.Count()", __FILE__, __LINE__);
    GlShaderData* ptr = cache->shaderData[pixelShaderId];
    ASSERT(ptr);
    ASSERT(ptr->id == pixelShaderId);
    ASSERT(ptr->isPixelShader);
    // The map depends on the record alone, not on the masks, so one build serves every later
    // request.
    if (!ptr->mapBuilt) {
        BuildConstantMap(ptr->record, &ptr->constants);
        ptr->mapBuilt = true;
    }
    *constants = &ptr->constants;
    // A remembered 0 also counts as a hit, so a failed pair is not translated or logged again.
    for (const PixelShader& p : ptr->pixelShaders)
        if (p.flipMask == flipMask && p.projectionMask == projectionMask)
            return p.shader ? p.shader : GlShaderCacheDefaultFragmentShader(cache);
    const GLuint shader = TranslateRecord(ptr->record, 0, flipMask, projectionMask);
    // A block that does not compile keeps 0 here and draws with the cache's default.
    ptr->pixelShaders.push_back({flipMask, projectionMask, shader});
    if (!shader)
        LogMsg(LOG_ERROR, "Failed to transpile pixel shader %u, using default", pixelShaderId);
    return shader ? shader : GlShaderCacheDefaultFragmentShader(cache);
}

// Finds or builds a vertex shader: generated from fixed-function state when the id is 0xFFFFFFFF,
// otherwise translated from a registered record for the given vertex format.
GLuint GlShaderCacheGetVertexShader(GlShaderCache* cache, const GlConstantMap** constants,
                                    uint32_t vertexShaderId, uint32_t key, uint32_t vertexFormat,
                                    uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount) {
    using namespace GlShaderCacheDetail;
    // The limit is strict, so at most 7 texture-source words are accepted although the key has
    // room for 8.
    if (!(texGenCount < TEXGEN_WORDS))
        AssertFailed("texGenCount < arrsize(key.texGen)", __FILE__, __LINE__);
    uint32_t k[4 + TEXGEN_WORDS] = {};
    const bool generated = vertexShaderId == 0xFFFFFFFF;
    // A material's own shader serves every lighting and texture-source combination.
    k[0] = generated ? key : 0;
    k[1] = vertexFormat;
    k[2] = vertexShaderId;
    // Zero for material shaders, so texGen is not read for them and different texture sources
    // share one variant.
    k[3] = generated ? texGenCount : 0;
    for (uint32_t i = 0; i < k[3]; ++i)
        k[4 + i] = texGen[i];
    const uint32_t hash = VariantHash(k);
    for (auto [it, end] = cache->variants.equal_range(hash); it != end; ++it)
        if (VariantEqual(it->second->key, k)) {
            *constants = &it->second->constants;
            // A failed material shader falls back to the default, but a failed generated one
            // returns 0, which the caller must handle.
            if (!it->second->shader && !generated)
                return GlShaderCacheDefaultVertexShader(cache);
            return it->second->shader;
        }
    GlShaderData* data = nullptr;
    if (!generated) {
        if (!(vertexShaderId < cache->shaderData.size()))
            AssertFailed("data", __FILE__, __LINE__);
        data = cache->shaderData[vertexShaderId];
        if (!data)
            AssertFailed("data", __FILE__, __LINE__);
        if (data->isPixelShader)
            AssertFailed("!vsData->isPixelShader", __FILE__, __LINE__);
        ASSERT(data->id == vertexShaderId);
    }
    auto* variant = new GlVertexVariant;
    std::memcpy(variant->key, k, sizeof(k));
    // Registered before compiling, so a failure is remembered as well.
    cache->variants.emplace(hash, variant);
    *constants = &variant->constants;
    if (generated) {
        variant->shader = GenerateVertexShader(cache, variant, boneCount);
        return variant->shader;
    }
    // Hands ownership to the entry, so releasing the shader also removes and frees this variant.
    // Generated variants skip this and live until the cache is destroyed.
    data->variants.push_back(variant);
    BuildConstantMap(data->record, &variant->constants);
    variant->shader = TranslateRecord(data->record, vertexFormat, 0, 0);
    if (!variant->shader) {
        LogMsg(LOG_ERROR, "Failed to transpile vertex shader %u, using default", vertexShaderId);
        // The default belongs to the cache, not to the variant.
        return GlShaderCacheDefaultVertexShader(cache);
    }
    return variant->shader;
}

// Finds or builds the fragment shader for four state words and a list of count further words.
// Entries are not reference-counted and stay until the cache is destroyed.
GLuint GlShaderCacheGetTssShader(GlShaderCache* cache, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                 uint32_t count, const uint32_t* words) {
    using namespace GlShaderCacheDetail;
    CHashBytes hash;
    HashBytes(&hash, words, count * 4);
    const uint32_t key[4] = {a, b, c, d};
    for (uint32_t word : key) {
        // Splits the word low byte first, so these four words hash the same on any host byte
        // order.
        const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                  uint8_t(word >> 24)};
        HashBytes(&hash, bytes, 4);
    }
    for (auto [it, end] = cache->tssShaders.equal_range(hash.m_value); it != end; ++it) {
        const GlTssShader* s = it->second;
        // The sizes are compared before the contents, so std::equal never reads past the caller's
        // count words.
        if (!std::memcmp(s->key, key, sizeof(key)) && s->words.size() == count &&
            std::equal(s->words.begin(), s->words.end(), words))
            return s->shader ? s->shader : GlShaderCacheDefaultFragmentShader(cache);
    }
    auto* entry = new GlTssShader;
    std::memcpy(entry->key, key, sizeof(key));
    // Copies the words, as later lookups compare against them after the caller's array may be
    // gone.
    entry->words.assign(words, words + count);
    entry->shader = GlShaderGenTssCreate(a, b, c, d, count, words);
    cache->tssShaders.emplace(hash.m_value, entry);
    return entry->shader ? entry->shader : GlShaderCacheDefaultFragmentShader(cache);
}

// Compiles the opaque magenta shader on first need and shares it. Callers must not delete it, and
// it is not stored in the failed entries, which keep 0 so that it is deleted once.
GLuint GlShaderCacheDefaultFragmentShader(GlShaderCache* cache) {
    if (!cache->defaultFragment) {
        cache->defaultFragment = GlCompileShader(
            GL_FRAGMENT_SHADER, uint32_t(std::strlen(g_glDefaultFragmentText)), g_glDefaultFragmentText);
        if (!cache->defaultFragment)
            AssertFailed("GL ES 3.0 default fragment shader compilation failed", __FILE__, __LINE__);
    }
    return cache->defaultFragment;
}

GLuint GlShaderCacheDefaultVertexShader(GlShaderCache* cache) {
    if (!cache->defaultVertex) {
        cache->defaultVertex = GlCompileShader(GL_VERTEX_SHADER, uint32_t(std::strlen(g_glDefaultVertexText)),
                                               g_glDefaultVertexText);
        if (!cache->defaultVertex)
            AssertFailed("GL ES 3.0 default vertex shader compilation failed", __FILE__, __LINE__);
    }
    return cache->defaultVertex;
}

// Links the two default shaders on first need, compiling them if no fallback has done so yet. The
// program is owned by the cache like its shaders.
GLuint GlShaderCacheDefaultProgram(GlShaderCache* cache) {
    if (!cache->defaultProgram) {
        cache->defaultProgram =
            GlLinkProgram(GlShaderCacheDefaultVertexShader(cache), GlShaderCacheDefaultFragmentShader(cache));
        if (!cache->defaultProgram)
            AssertFailed("GL ES 3.0 default program link failed", __FILE__, __LINE__);
    }
    return cache->defaultProgram;
}
