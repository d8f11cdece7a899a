// GL programs of material shaders, one per {fragment, vertex} pair, and the uniforms sent to them:
// the engine's named uniforms through a location table, material constants by name, and caches
// that keep unchanged values away from GL.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"

#include <cstring>
#include <string>

namespace GlProgramDetail {

constexpr uint32_t NONE = 0xFFFFFFFF;

}  // namespace GlProgramDetail

bool GlDeviceConstantFind(const GlContext* context, uint32_t id, float out[4]) {
    auto get =
        reinterpret_cast<decltype(&IGrDeviceGetConstants)>(g_glCoreCallbacks[GR_CORE_DEVICE_GET_CONSTANTS]);
    if (!get || id < GL_NAMED_UNIFORMS)
        return false;
    uint32_t count = 0;
    const float* values = nullptr;
    get(context->deviceId, &count, &values);
    if (!values || id - GL_NAMED_UNIFORMS >= count)
        return false;
    std::memcpy(out, values + 4 * size_t(id - GL_NAMED_UNIFORMS), 16);
    return true;
}

namespace GlProgramDetail {

GlProgram* Current(GlContext* context) {
    GlProgram* program = context->drawSelected.program;
    ASSERT(program);
    return program;
}

}  // namespace GlProgramDetail

uint32_t GlConstantFind(const char* name) {
    return Dx9ShaderConstantId(name);
}

const char* GlConstantName(uint32_t id) {
    return Dx9ShaderConstantName(id);
}

uint32_t GlConstantVec4Count(const GlContext* context, uint32_t id) {
    if (id == 0 || id == 2 || id == 5)
        return 4;
    if (id == 1 || id == 3 || id == 4 || (id >= 39 && id <= 46))
        return 3;
    if (id == 53)
        return 3 * context->maxBones;
    return 1;
}

namespace GlProgramDetail {

// The location word of a named uniform in a program, -1 when it lacks it. An array shorter than
// the value (a pixel program that reads one row of a matrix) takes only the rows it declares, so
// that an upload never runs past it.
uint32_t NamedLocation(const GlContext* context, GLuint program, uint32_t id) {
    const char* name = GlConstantName(id);
    const GLint location = g_gl.glGetUniformLocation(program, name);
    if (location < 0)
        return 0xFFFFFFFF;
    const uint32_t full = GlConstantVec4Count(context, id);
    auto has = [&](uint32_t rows) {
        const std::string last = std::string(name) + "[" + std::to_string(rows - 1) + "]";
        return g_gl.glGetUniformLocation(program, last.c_str()) >= 0;
    };
    // The active rows are the first ones: the most that still has its last row.
    uint32_t count = 1;
    if (full > 1 && has(full)) {
        count = full;
    } else {
        uint32_t high = full > 1 ? full - 1 : 1;
        while (count < high) {
            const uint32_t mid = (count + high + 1) / 2;
            if (has(mid))
                count = mid;
            else
                high = mid - 1;
        }
    }
    return (count << 16) | (uint32_t(location) & 0xFFFF);
}

}  // namespace GlProgramDetail

CGlShader::~CGlShader() {
    GlDrawSelected& selected = m_context->drawSelected;
    for (auto& pair : m_programs) {
        if (selected.program == pair.second)
            selected.program = nullptr;
        if (pair.second->program && !pair.second->sharedProgram)
            g_gl.glDeleteProgram(pair.second->program);
        delete pair.second;
    }
    if (selected.shader == this)
        selected.shader = nullptr;
}

GlProgram* CGlShader::GetProgram() {
    GlDrawSelected& selected = m_context->drawSelected;
    uint32_t pixelShaderId = 0;
    uint32_t samplers = 0;
    GetPassPixelShader(selected.pass, &pixelShaderId, &samplers);
    const uint64_t key = (uint64_t(selected.fragmentShader) << 32) | selected.vertexShader;
    if (auto found = m_programs.find(key); found != m_programs.end())
        return found->second;
    GLuint name = GlLinkProgram(selected.vertexShader, selected.fragmentShader);
    auto* program = new GlProgram;
    if (!name) {
        // Drawing goes on with the default look; the cache owns that program.
        name = GlShaderCacheDefaultProgram(m_context->shaderCache);
        program->sharedProgram = true;
    }
    program->fragmentShader = selected.fragmentShader;
    program->vertexShader = selected.vertexShader;
    program->program = name;
    m_programs.emplace(key, program);
    selected.program = program;
    g_gl.glUseProgram(name);
    for (uint32_t i = 0; i < samplers && i < GL_SAMPLER_UNITS; ++i) {
        char uniform[16];
        StrPrintfA(uniform, sizeof(uniform), "s_tex%d", i);
        const GLint location = g_gl.glGetUniformLocation(name, uniform);
        if (location >= 0)
            g_gl.glUniform1i(location, GLint(i));
    }
    const GLint depth = g_gl.glGetUniformLocation(name, "s_fragmentDepth");
    if (depth >= 0)
        g_gl.glUniform1i(depth, GLint(GL_DEPTH_SAMPLER_UNIT));
    const GLuint block = g_gl.glGetUniformBlockIndex(name, "GlFragmentRenderState");
    if (block != GL_INVALID_INDEX)
        g_gl.glUniformBlockBinding(name, block, 0);
    return program;
}

bool GlShaderBeginPass(GlContext* context, uint32_t materialId, uint32_t pass, GlPassOutputs* outputs,
                       bool* last) {
    CGlShader* shader = GlShaderGet(context, materialId);
    const uint32_t count = shader->GetPassCount();
    if (!count)
        return false;
    *last = count == pass + 1;
    context->drawSelected.shader = shader;
    context->drawSelected.pass = pass;
    return shader->ApplyPass(pass, outputs);
}

bool GlShaderSelectPrograms(GlContext* context, uint32_t materialId, uint32_t drawFlags, uint32_t pass,
                            uint32_t vertexFormat, uint32_t directional, uint32_t point,
                            const uint8_t* constants, uint32_t constantCount) {
    using namespace GlProgramDetail;
    ASSERT(materialId < context->shaders.Count());
    CGlShader* shader = context->shaders[materialId];
    ASSERT(shader);
    uint32_t vertexShaderId = NONE;
    uint32_t vertexFlags = 0;
    uint32_t sourceCount = 0;
    const uint32_t* sources = nullptr;
    shader->GetPassVertexInput(pass, &vertexShaderId, &vertexFlags, &sourceCount, &sources);
    if (drawFlags & 0x800)
        vertexFlags |= 8;
    const uint32_t hazeMode = (!context->fogEnabled || (drawFlags & 0x100)) ? 2
                              : context->hazeEnabled                        ? 1
                                                                            : 0;
    // Eight lights of a kind would wrap to none in three bits: seven is the most a key holds.
    const uint32_t pointKey = point < 7 ? point : 7;
    const uint32_t directionalKey = directional < 7 ? directional : 7;
    const uint32_t key = ((((vertexFlags << 2) | hazeMode) << 3 | pointKey) << 3) | directionalKey;
    const GlConstantMap* uniforms = nullptr;
    GlDrawSelected& selected = context->drawSelected;
    selected.vertexShader =
        GlShaderCacheGetVertexShader(context->shaderCache, &uniforms, vertexShaderId, key, vertexFormat,
                                     sourceCount, sources, context->maxBones);
    // A vertex shader that could not be made draws nothing; the batch goes on.
    if (!selected.vertexShader)
        return false;
    ASSERT(selected.shader);
    ASSERT(selected.fragmentShader);
    GlProgram* program = shader->GetProgram();
    if (program != selected.program) {
        g_gl.glUseProgram(program->program);
        selected.program = program;
    }
    if (!program->locationsKnown) {
        for (uint32_t& entry : program->locations)
            entry = NONE;
        // Every named uniform the program has, whichever of its two shaders reads it: a pixel
        // program that reads the camera or a matrix gets it as a vertex program would.
        for (uint32_t id = 0; id < GL_NAMED_UNIFORMS; ++id)
            program->locations[id] = GlProgramDetail::NamedLocation(context, program->program, id);
        program->locationsKnown = true;
    }
    std::memcpy(selected.locations, program->locations, sizeof(selected.locations));
    if (!uniforms)
        return true;
    for (uint32_t i = 0; i + 1 < uniforms->Count(); i += 2) {
        const uint32_t id = (*uniforms)[i];
        if (id < GL_NAMED_UNIFORMS)
            continue;
        auto getName = reinterpret_cast<decltype(&IGrMaterialConstantGetName)>(
            g_glCoreCallbacks[GR_CORE_MATERIAL_CONSTANT_GET_NAME]);
        const char* name = getName ? getName(id - GL_NAMED_UNIFORMS) : nullptr;
        if (!name)
            continue;
        const GLint location = g_gl.glGetUniformLocation(program->program, name);
        if (location < 0)
            continue;
        float value[4];
        if (Dx9ShaderFindItemConstant(constantCount, constants, id, value) ||
            GlDeviceConstantFind(context, id, value))
            GlUniformSet4(context, uint32_t(location) & 0xFFFF, value);
    }
    return true;
}

void GlUniformSet4(GlContext* context, uint32_t locationWord, const float value[4]) {
    const uint32_t location = locationWord & 0xFFFF;
    if (location >= GL_UNIFORM_CACHE) {
        g_gl.glUniform4f(GLint(location), value[0], value[1], value[2], value[3]);
        return;
    }
    uint32_t* cached = GlProgramDetail::Current(context)->tableCache[location];
    if (!std::memcmp(cached, value, 16))
        return;
    std::memcpy(cached, value, 16);
    g_gl.glUniform4f(GLint(location), value[0], value[1], value[2], value[3]);
}

void GlUniformSetArray(GlContext* context, uint32_t locationWord, const float* values) {
    const uint32_t location = locationWord & 0xFFFF;
    const uint32_t count = locationWord >> 16;
    // The cache covers locations 0 to 255: an array reaching past it is sent as it stands.
    if (location + count > GL_UNIFORM_CACHE) {
        g_gl.glUniform4fv(GLint(location), GLsizei(count), values);
        return;
    }
    uint32_t(*cached)[4] = GlProgramDetail::Current(context)->tableCache + location;
    if (!std::memcmp(cached, values, size_t(count) * 16))
        return;
    std::memcpy(cached, values, size_t(count) * 16);
    g_gl.glUniform4fv(GLint(location), GLsizei(count), values);
}

void GlUniformSetList4(GlContext* context, GLint location, const float value[4]) {
    if (location < 0)
        return;
    if (uint32_t(location) >= GL_UNIFORM_CACHE) {
        g_gl.glUniform4f(location, value[0], value[1], value[2], value[3]);
        return;
    }
    float* cached = GlProgramDetail::Current(context)->listCache[location];
    if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] && cached[3] == value[3])
        return;
    std::memcpy(cached, value, 16);
    g_gl.glUniform4f(location, value[0], value[1], value[2], value[3]);
}
