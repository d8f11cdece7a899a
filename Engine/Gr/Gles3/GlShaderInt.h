// Shaders of the OpenGL ES 3 back end: Direct3D 9 shader tokens rewritten as GLSL ES 3.00, the
// generated fixed-function vertex shaders and texture-stage fragment shaders, and the per-context
// cache that holds them. Only this module includes it (and its tests).
#pragma once

#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlInt.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// ---- Translation of token streams ----

struct GlShaderSource {
    const uint32_t* tokens = nullptr;
    uint32_t tokenCount = 0;  // the walk never reads past it
    uint32_t constantCount = 0;
    const char* const* names = nullptr;
    const uint32_t* registers = nullptr;  // first register | count << 16
    uint32_t vertexFormat = 0;            // GR_FVF bits, for input locations
    uint32_t flipMask = 0;
    uint32_t projectionMask = 0;
};

// The GLSL text of a token stream. False, with the reason logged at error severity, when the stream
// is malformed (ends inside an instruction, bad register, modifier, shift, comparison, sampler
// type, usage or nesting); a stream that is well formed but uses what has no GLSL form yields text
// with "#error" lines, which does not compile.
bool GlShaderGlslText(const GlShaderSource& source, std::string* text);
// Translates and compiles; 0 on failure.
GLuint GlShaderTranslate(GlContext* context, const GlShaderSource& source);
// The end of every fragment shader: alpha test, depth test against s_fragmentDepth, haze.
extern const char g_glFragmentEpilogue[];
// The fragment render-state block and the depth sampler, as every fragment shader declares them.
extern const char g_glFragmentDeclarations[];

GLuint GlCompileShader(GLenum type, uint32_t length, const char* text);
GLuint GlLinkProgram(GLuint vertexShader, GLuint fragmentShader);

// ---- Generators ----

// vs_1_1 tokens and the built-in constant map (pairs id, register word) of a fixed-function vertex
// shader; false when the key needs more constant registers than the shader has.
bool GlShaderGenVertexCreate(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                             uint32_t vertexFormat, uint32_t texGenCount, const uint32_t* texGen,
                             uint32_t boneCount);
// The GLSL text of generated tokens whose constants are the built-ins of their map.
bool GlShaderGenVertexText(const TArray<uint32_t>& tokens, const TArray<uint32_t>& constants,
                           uint32_t vertexFormat, std::string* text);
// The text of a texture-stage fragment shader (a flip mask, b projection mask, c vertex flags,
// d fragment flags; the stage-state words of one pass).
std::string GlShaderGenTssText(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t count,
                               const uint32_t* words);
GLuint GlShaderGenTssCreate(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t count,
                            const uint32_t* words);

// ---- The cache ----

constexpr uint32_t GL_SHADER_INVALID_ID = 0xFFFFFFFF;

struct Dx9ShaderRecord;
struct GlShaderCache;
// Reads a material shader record of at most `bytes`; false when anything lies past it.
bool GlShaderReadRecord(const uint8_t* data, uint32_t bytes, Dx9ShaderRecord* record);
// The GLSL text of a record's tokens with its constant names (GlShaderGlslText).
bool GlShaderRecordText(const Dx9ShaderRecord& record, uint32_t vertexFormat, uint32_t flipMask,
                        uint32_t projectionMask, std::string* text);
// Pairs (constant id, register word) sorted by id: ids below 54 are built-ins, 54 + the core's id
// for material constants.
using GlConstantMap = TArray<uint32_t>;

GlShaderCache* GlShaderCacheCreate(GlContext* context);
void GlShaderCacheDestroy(GlShaderCache* cache);
// Registers the shader record at `record` (at most `bytes` long, as the material file bounds it);
// GL_SHADER_INVALID_ID when the record is malformed.
uint32_t GlShaderCacheAddShader(GlShaderCache* cache, const uint8_t* record, uint32_t bytes);
// Registers a record already read (a material program's); shared with an equal one.
uint32_t GlShaderCacheAddRecord(GlShaderCache* cache, Dx9ShaderRecord&& record);
void GlShaderCacheReleaseShader(GlShaderCache* cache, uint32_t shaderId);
// The reference count of a registered block (tests).
uint32_t GlShaderCacheRefCount(const GlShaderCache* cache, uint32_t shaderId);
GLuint GlShaderCacheGetPixelShader(GlShaderCache* cache, const GlConstantMap** constants,
                                   uint32_t pixelShaderId, uint32_t flipMask, uint32_t projectionMask);
GLuint GlShaderCacheGetVertexShader(GlShaderCache* cache, const GlConstantMap** constants,
                                    uint32_t vertexShaderId, uint32_t key, uint32_t vertexFormat,
                                    uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount);
GLuint GlShaderCacheGetTssShader(GlShaderCache* cache, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                 uint32_t count, const uint32_t* words);
GLuint GlShaderCacheDefaultFragmentShader(GlShaderCache* cache);
GLuint GlShaderCacheDefaultVertexShader(GlShaderCache* cache);
GLuint GlShaderCacheDefaultProgram(GlShaderCache* cache);
extern const char g_glDefaultFragmentText[];
extern const char g_glDefaultVertexText[];

// ---- Material shader objects ----

// What a pass hands the draw code besides the state it applied.
struct GlPassOutputs {
    const GlConstantMap* constants = nullptr;  // none for texture-stage passes
    uint32_t samplerCount = 0;
    const int32_t* samplerLayers = nullptr;  // the material texture layer of each sampler
    uint32_t texCoordCount = 0;
    const uint32_t* texSources = nullptr;  // the vertex generator's source words
    const int32_t* transforms = nullptr;   // per stage: -1 or a transform with 0x100 for bump matrices
    uint32_t passFlags = 0;
};

// A material drawn on a context: binary techniques of token programs, or texture stages.
class CGlShader {
public:
    CGlShader(GlContext* context, uint32_t materialId) : m_context(context), m_materialId(materialId) {}
    virtual ~CGlShader();
    // False when the pass does not exist.
    virtual bool ApplyPass(uint32_t pass, GlPassOutputs* outputs) = 0;
    virtual uint32_t GetPassCount() const = 0;
    virtual void GetPassPixelShader(uint32_t pass, uint32_t* pixelShaderId, uint32_t* samplerCount) const = 0;
    virtual void GetPassVertexInput(uint32_t pass, uint32_t* vertexShaderId, uint32_t* vertexFlags,
                                    uint32_t* sourceCount, const uint32_t** sources) const = 0;
    virtual bool IsValid() const = 0;
    // The program of the selected fragment and vertex shaders, linked on first use.
    GlProgram* GetProgram();
    uint32_t ProgramCount() const { return uint32_t(m_programs.size()); }

protected:
    GlContext* m_context;
    uint32_t m_materialId;

private:
    std::unordered_map<uint64_t, GlProgram*> m_programs;
};

// One per {fragment, vertex} pair of a shader, with the uniform values last sent to it: the table
// cache by 32-bit patterns, the list cache by float value (locations 0 to 255 each).
constexpr uint32_t GL_UNIFORM_CACHE = 256;
struct GlProgram {
    GLuint fragmentShader = 0;
    GLuint vertexShader = 0;
    GLuint program = 0;
    bool sharedProgram = false;  // the cache's default program, which it deletes itself
    // The location table of the named uniforms, worked out on the program's first selection:
    // a linked program's locations never change.
    bool locationsKnown = false;
    uint32_t locations[GL_NAMED_UNIFORMS] = {};
    // Locations of the pass uniform lists' constants by id (-1: the program lacks it).
    std::unordered_map<uint32_t, GLint> listLocations;
    float listCache[GL_UNIFORM_CACHE][4] = {};
    uint32_t tableCache[GL_UNIFORM_CACHE][4] = {};
};

// Per-draw material constants: records of the core's constant id and four floats, sorted by id;
// the constant maps key them 54 higher.
constexpr uint32_t GL_ITEM_CONSTANT_BYTES = DX9_ITEM_CONSTANT_BYTES;
// The value of a material constant in the device's table (an item's own are found with
// Dx9ShaderFindItemConstant).
bool GlDeviceConstantFind(const GlContext* context, uint32_t id, float out[4]);

// The pass's states applied; false when the material has no passes. *last: this is its last pass.
bool GlShaderBeginPass(GlContext* context, uint32_t materialId, uint32_t pass, GlPassOutputs* outputs,
                       bool* last);
// Chooses the vertex shader and program of the selected pass and fills the location table; false
// when no vertex shader could be made (the item is skipped).
bool GlShaderSelectPrograms(GlContext* context, uint32_t materialId, uint32_t drawFlags, uint32_t pass,
                            uint32_t vertexFormat, uint32_t directional, uint32_t point,
                            const uint8_t* constants, uint32_t constantCount);
// The id of a named uniform, 54 for names not beginning with "gr" or unknown; the name of an id.
uint32_t GlConstantFind(const char* name);
const char* GlConstantName(uint32_t id);
// The vec4 count of a named uniform.
uint32_t GlConstantVec4Count(const GlContext* context, uint32_t id);
// Uniform sends through the current program's caches; only changed values reach GL.
void GlUniformSet4(GlContext* context, uint32_t locationWord, const float value[4]);
void GlUniformSetArray(GlContext* context, uint32_t locationWord, const float* values);
void GlUniformSetList4(GlContext* context, GLint location, const float value[4]);

// The object of a material, made on first use: binary data when the core has a usable technique
// for it, else texture stages.
CGlShader* GlShaderGet(GlContext* context, uint32_t materialId);
CGlShader* GlShaderBinaryCreate(GlContext* context, uint32_t materialId);
CGlShader* GlShaderStageCreate(GlContext* context, uint32_t materialId);
void GlShaderDestroy(GlContext* context, uint32_t materialId);
void GlShaderDestroyAll(GlContext* context);
// The answer of the material validation command: 0, or 7 when the material cannot be drawn.
uint32_t GlShaderValidate(GlContext* context, uint32_t materialId);
// The forced fog colour of a frame-blend kind, else `fogColor`.
uint32_t GlShaderFogColor(uint32_t blendKind, uint32_t fogColor);
// Whether every state a binary material's blocks name has a default here, and its passes stay
// within the stage and sampler limits (the core's check comes first).
bool GlShaderBinaryStatesValid(const uint8_t* data, uint32_t bytes);
// The anisotropy a binary pass's samplers are raised to: 16, 8, 4 or 0.
uint32_t GlShaderAnisotropy(const GlContext* context);
