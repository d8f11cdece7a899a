// Render, sampler and texture-stage state in the Direct3D 9 numbering: per-context values with
// defaults, state blocks from materials, and their translation into GL calls, sampler objects and
// the fragment shaders' uniform block. Every GL call is made only when a value changes.
#include "Engine/Gr/Gles3/GlInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <bit>
#include <cstring>

namespace GlRsDetail {

constexpr GLenum MAX_ANISOTROPY_EXT = 0x84FE;

// NODEF marks a state without a default, such as GL_RS_FOG_ENABLE or GL_RS_TEXTURE_FACTOR. Apart
// from locked states, a state whose bit in setMask is clear counts as being at the value given
// here.
uint32_t RenderDefault(uint32_t state) {
    switch (state) {
        case GL_RS_FILL_MODE:
            return 3;
        case GL_RS_ALPHA_TEST_ENABLE:
            return 0;
        case GL_RS_SRC_BLEND:
            return 2;
        case GL_RS_DEST_BLEND:
            return 1;
        case GL_RS_CULL_MODE:
            return 3;
        case GL_RS_ALPHA_REF:
            return 0;
        case GL_RS_ALPHA_FUNC:
            return 8;
        case GL_RS_ALPHA_BLEND_ENABLE:
            return 0;
        case GL_RS_FOG_COLOR:
            return 0;
        case GL_RS_STENCIL_PASS:
            return 1;
        case GL_RS_STENCIL_FUNC:
            return 8;
        default:
            return NODEF;
    }
}

// Gives NODEF for states outside the list, such as 0, 4 or 9. A material block naming one is
// refused at load, because the state could not be put back later.
uint32_t SamplerDefault(uint32_t state) {
    switch (state) {
        case 1:
        case 2:
        case 3:  // address W defaults like U and V, so a block that drops it has a value to return to
            return 1;
        case 5:
        case 6:
            return 1;
        case 7:
            return 0;
        case 8:
            return 0;
        case 10:
            return 1;
        default:
            return NODEF;
    }
}

// Two words hold one bit per state, so state must be below 64: state 35 is bit 3 of word 1.
bool IsSet(const uint32_t mask[2], uint32_t state) {
    return (mask[state >> 5] >> (state & 31)) & 1;
}
void SetBit(uint32_t mask[2], uint32_t state, bool on) {
    if (on)
        mask[state >> 5] |= 1u << (state & 31);
    else
        mask[state >> 5] &= ~(1u << (state & 31));
}

// Compares by bytes, so 0.0 and -0.0 differ, which costs one extra upload. The result tells the
// caller whether to mark the fragment block as changed.
bool SetVec(float* dest, const float* value) {
    if (!std::memcmp(dest, value, 4 * sizeof(float)))
        return false;
    std::memcpy(dest, value, 4 * sizeof(float));
    return true;
}

// Packs three states into two floats: x is the direction of the test (0 for none) and y the
// reference scaled to 0..1. Reference 128 with function 7 gives x = 1 and y = 128/255, about
// 0.502; a disabled test or function 8 gives 0 and -1.
void AlphaTestSet(GlContext* context, bool enable, uint32_t reference, uint32_t function) {
    float* discard = context->rs.fragment.discardSettings;
    float x = 0.0f, y = -1.0f;
    if (enable && function != 8) {
        y = float(reference & 0xFF) / 255.0f;
        if (function == 2 || function == 4) {
            // Less and less-or-equal keep the fragments at or below the reference: the
            // epilogue discards alpha above y when x is negative.
            x = -1.0f;
        } else {
            x = 1.0f;
            // A function other than 2, 4, 7 and 8 is logged and then handled like 7,
            // greater-or-equal.
            if (function != 7)
                LogMsg(LOG_DEBUG, "Alpha function 0x%x not implemented", function);
        }
    }
    if (discard[0] != x || discard[1] != y) {
        discard[0] = x;
        discard[1] = y;
        context->rs.fragmentChanged = true;
    }
}

// OpenGL ES 3 has no fog state, so fog lives in the fragment block. Fog off is -1 in all four
// components, the marker that GlShaderStateReset stores too.
void FogColorSet(GlContext* context, bool enable, uint32_t color) {
    float value[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (enable)
        GlColorFromArgb(color, value);
    if (SetVec(context->rs.fragment.fogColor, value))
        context->rs.fragmentChanged = true;
}

// Translates one render state with the value it is about to take (the other states of a
// combined translation come from the context).
void Apply(GlContext* context, uint32_t state, uint32_t value) {
    // Callers store the new value after Apply returns, so a plain read of the state being set
    // would give the old one. Setting the source blend to 5 while the destination is 1 yields
    // GL_SRC_ALPHA and GL_ZERO.
    auto current = [&](uint32_t other) { return other == state ? value : GlRenderStateGet(context, other); };
    switch (state) {
        case GL_RS_FILL_MODE:
            if (value != 3)
                LogMsg(LOG_DEBUG, "DRS_FILLMODE 0x%x not supported", value);
            break;
        case GL_RS_ALPHA_TEST_ENABLE:
        case GL_RS_ALPHA_REF:
        case GL_RS_ALPHA_FUNC:
            AlphaTestSet(context, current(GL_RS_ALPHA_TEST_ENABLE) != 0, current(GL_RS_ALPHA_REF),
                         current(GL_RS_ALPHA_FUNC));
            break;
        case GL_RS_SRC_BLEND:
        case GL_RS_DEST_BLEND:
            g_gl.glBlendFunc(GlBlendFactor(current(GL_RS_SRC_BLEND)),
                             GlBlendFactor(current(GL_RS_DEST_BLEND)));
            break;
        case GL_RS_CULL_MODE:
            // GlShaderStateReset makes counter-clockwise faces the front. Value 2 therefore culls
            // clockwise faces as GL_BACK and 3 culls counter-clockwise ones as GL_FRONT; values
            // other than 1 and 2 are treated as 3.
            if (value == 1) {
                g_gl.glDisable(GL_CULL_FACE);
            } else {
                g_gl.glEnable(GL_CULL_FACE);
                g_gl.glCullFace(value == 2 ? GL_BACK : GL_FRONT);
            }
            break;
        case GL_RS_ALPHA_BLEND_ENABLE:
            if (value)
                g_gl.glEnable(GL_BLEND);
            else
                g_gl.glDisable(GL_BLEND);
            break;
        case GL_RS_FOG_ENABLE:
        case GL_RS_FOG_COLOR:
            FogColorSet(context, current(GL_RS_FOG_ENABLE) != 0, current(GL_RS_FOG_COLOR));
            break;
        case GL_RS_STENCIL_PASS:
            g_gl.glStencilOp(GL_KEEP, GL_KEEP, GlStencilOperation(value));
            break;
        case GL_RS_STENCIL_FUNC:
            // The reference is fixed at 0 with a full mask, so the function compares 0 with the
            // stored stencil value.
            g_gl.glStencilFunc(GlCompareFunc(value), 0, 0xFFFFFFFF);
            break;
        case GL_RS_TEXTURE_FACTOR:
            GlColorFromArgb(value, context->rs.fragment.textureFactor);
            context->rs.fragmentChanged = true;
            break;
        default:
            ASSERT_NO_CASE(type);
    }
}

// Unlike GlRenderStateGet this does not assert: a state with neither a tracked value nor a default
// comes back as NODEF.
uint32_t SamplerValue(const GlContext* context, uint32_t stage, uint32_t state) {
    if ((context->rs.samplerSetMask[stage] >> state) & 1)
        return context->rs.samplerValues[stage][state];
    return SamplerDefault(state);
}

// Writes one state to the stage's sampler object, or to the fragment block for the bias (8). The
// caller stores the value afterwards, so effective supplies it until then.
void SamplerApply(GlContext* context, uint32_t stage, uint32_t state, uint32_t value) {
    const GLuint sampler = context->rs.samplers[stage];
    auto effective = [&](uint32_t other) {
        return other == state ? value : SamplerValue(context, stage, other);
    };
    switch (state) {
        case 1:
        case 2:
        case 3: {
            static const GLenum s_wrap[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
            g_gl.glSamplerParameteri(sampler, s_wrap[state - 1], GLint(GlAddressMode(value)));
            break;
        }
        case 5:
            g_gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GlMagFilter(value)));
            break;
        case 6:
        case 7:
            // GL folds the minification and mip filters into one enum, so a change of either
            // rebuilds it from both: 6 set to 2 while 7 is 2 gives GL_LINEAR_MIPMAP_LINEAR.
            g_gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                     GLint(GlMinFilter(effective(6), effective(7))));
            break;
        case 8: {
            float bias;
            // The bias arrives as the bits of a float in an integer word: 0xBF800000 means -1.0.
            // OpenGL ES 3 samplers have no bias parameter, so it reaches the shaders through the
            // fragment block.
            std::memcpy(&bias, &value, sizeof(bias));
            float& slot = context->rs.fragment.samplerBiases[stage];
            if (std::memcmp(&slot, &bias, sizeof(bias))) {
                slot = bias;
                context->rs.fragmentChanged = true;
            }
            break;
        }
        case 10:
            // The level is clamped to 1..maxAnisotropy: a request for 16 where the limit is 8 sets
            // 8. With a limit of 1 or less the parameter is not touched.
            if (context->maxAnisotropy > 1.0f) {
                float level = float(value);
                if (level < 1.0f)
                    level = 1.0f;
                if (level > context->maxAnisotropy)
                    level = context->maxAnisotropy;
                g_gl.glSamplerParameterf(sampler, MAX_ANISOTROPY_EXT, level);
            }
            break;
        default:
            ASSERT_NO_CASE(type);
    }
}

void UploadIfChanged(GlContext* context) {
    if (context->rs.fragmentChanged)
        GlFragmentStateUpload(context);
}

}  // namespace GlRsDetail

namespace GlRsDetail {

// Entry value of a table that starts at value 1, or the fallback with its log line.
template <size_t N>
GLenum Translate(const GLenum (&table)[N], uint32_t value, const char* unsupported, GLenum fallback) {
    // The lower bound matters too: value 0 would wrap to a huge index in value - 1. The
    // unsupported text must hold one conversion for value.
    if (value >= 1 && value <= N)
        return table[value - 1];
    LogMsg(LOG_DEBUG, unsupported, value);
    return fallback;
}

}  // namespace GlRsDetail

GLenum GlBlendFactor(uint32_t value) {
    // The order of the entries is the numbering, from 1 up: 5 is GL_SRC_ALPHA, and 12 is past the
    // end and gives GL_ONE.
    static const GLenum s_factors[] = {GL_ZERO,
                                       GL_ONE,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_ALPHA,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_DST_COLOR,
                                       GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA_SATURATE};
    return GlRsDetail::Translate(s_factors, value, "unsupported DX blend mode 0x%x, using GL_ONE", GL_ONE);
}

GLenum GlCompareFunc(uint32_t value) {
    static const GLenum s_funcs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return GlRsDetail::Translate(s_funcs, value, "unsupported DX comparison function 0x%x, using GL_ALWAYS",
                                 GL_ALWAYS);
}

GLenum GlStencilOperation(uint32_t value) {
    static const GLenum s_ops[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return GlRsDetail::Translate(s_ops, value, "unsupported DX stencil operation 0x%x, using GL_KEEP",
                                 GL_KEEP);
}

GLenum GlAddressMode(uint32_t value) {
    switch (value) {
        case 1:
            return GL_REPEAT;
        case 2:
            return GL_MIRRORED_REPEAT;
        case 3:
            return GL_CLAMP_TO_EDGE;
        default:
            break;
    }
    // Border (4) comes nearest to clamping, mirror-once (5) to mirroring; other values have no
    // meaning and wrap.
    static bool s_logged;
    // The flag is shared by all contexts and values, so after the first unsupported mode later
    // ones are mapped without a log line.
    if (!s_logged) {
        s_logged = true;
        LogMsg(LOG_DEBUG, "unsupported DX texture address mode 0x%x", value);
    }
    if (value == 4)
        return GL_CLAMP_TO_EDGE;
    if (value == 5)
        return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

GLenum GlMagFilter(uint32_t value) {
    if (value == 1)
        return GL_NEAREST;
    // Anisotropic (3) is linear here as well; its level is set apart, through sampler state 10.
    if (value == 2 || value == 3)
        return GL_LINEAR;
    LogMsg(LOG_DEBUG, "unsupported DX texture filter type 0x%x, using GL_NEAREST", value);
    return GL_NEAREST;
}

// A mip filter other than 1 and 2 gives a plain filter, which samples the base level alone. Min
// filter 3 counts as linear, so 3 with mip filter 2 gives GL_LINEAR_MIPMAP_LINEAR. An unknown min
// filter drops the mip filter too.
GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter) {
    if (minFilter == 1)
        return mipFilter == 1   ? GL_NEAREST_MIPMAP_NEAREST
               : mipFilter == 2 ? GL_NEAREST_MIPMAP_LINEAR
                                : GL_NEAREST;
    if (minFilter == 2 || minFilter == 3)
        return mipFilter == 1   ? GL_LINEAR_MIPMAP_NEAREST
               : mipFilter == 2 ? GL_LINEAR_MIPMAP_LINEAR
                                : GL_LINEAR;
    LogMsg(LOG_DEBUG, "unsupported DX texture filter type 0x%x, using GL_NEAREST", minFilter);
    return GL_NEAREST;
}

// For states known to have a default; GlRenderStateHasDefault asks without asserting. The index is
// logged first so that the log names the state.
uint32_t GlRenderStateDefault(uint32_t index) {
    ASSERT(index < SHADER_RS_COUNT);
    const uint32_t result = GlRsDetail::RenderDefault(index);
    if (result == NODEF)
        LogMsg(LOG_ERROR, "index %u", index);
    ASSERT(result != NODEF);
    return result;
}

uint32_t GlSamplerStateDefault(uint32_t index) {
    ASSERT(index < SHADER_SAMPLER_STATE_COUNT);
    const uint32_t result = GlRsDetail::SamplerDefault(index);
    ASSERT(result != NODEF);
    return result;
}

// GlShaderBinaryStatesValid uses this to refuse blocks naming a state that GlRenderStateApplyBlock
// could not put back, including mask bits past SHADER_RS_COUNT.
bool GlRenderStateHasDefault(uint32_t index) {
    return index < SHADER_RS_COUNT && GlRsDetail::RenderDefault(index) != NODEF;
}

bool GlSamplerStateHasDefault(uint32_t index) {
    return index < SHADER_SAMPLER_STATE_COUNT && GlRsDetail::SamplerDefault(index) != NODEF;
}

// Stage 0 starts enabled and later stages off: state 1 is 4 (modulate) at stage 0 and 1 (disable)
// elsewhere, and state 4 splits the same way into 2 and 1. State 11, the coordinate set, is the
// stage's own number. A state outside the list asserts.
uint32_t GlTssDefault(uint32_t stage, uint32_t index) {
    ASSERT(index < SHADER_TSS_COUNT);
    uint32_t result = NODEF;
    switch (index) {
        case 1:
            result = stage == 0 ? 4 : 1;
            break;
        case 2:
            result = 2;
            break;
        case 3:
            result = 1;
            break;
        case 4:
            result = stage == 0 ? 2 : 1;
            break;
        case 5:
            result = 2;
            break;
        case 6:
            result = 1;
            break;
        case 7:
        case 8:
        case 9:
        case 10:
            result = 0;
            break;
        case 11:
            result = stage;
            break;
        case 24:
            result = 0;
            break;
        default:
            break;
    }
    ASSERT(result != NODEF);
    return result;
}

uint32_t GlRenderStateGet(const GlContext* context, uint32_t state) {
    ASSERT(state < SHADER_RS_COUNT);
    // A locked state is read from values even while its set bit is clear: Reset stores a usable
    // value there, and two of the three locked states have no default to fall back on.
    if (GlRsDetail::IsSet(context->rs.setMask, state) || GlRsDetail::IsSet(context->rs.lockedMask, state))
        return context->rs.values[state];
    return GlRenderStateDefault(state);
}

void GlRenderStateSet(GlContext* context, uint32_t renderState, uint32_t value) {
    ASSERT(renderState < SHADER_RS_COUNT);
    if (GlRenderStateGet(context, renderState) == value)
        return;
    GlRsDetail::Apply(context, renderState, value);
    const uint32_t def = GlRsDetail::RenderDefault(renderState);
    // The bit stays clear for a value equal to the default, so the next block has nothing to put
    // back. A state without a default keeps its bit.
    GlRsDetail::SetBit(context->rs.setMask, renderState, def == NODEF || def != value);
    context->rs.values[renderState] = value;
    // Inside a batch every draw uploads a changed fragment block just before it draws; uploading
    // here as well would orphan the buffer twice per item (the factor, then the item's colour).
    if (!context->drawInBatch)
        GlRsDetail::UploadIfChanged(context);
}

// Makes a block the whole render state: what was set before and is missing here returns to its
// default, locked states excepted. The layout is two mask words, then one value per set bit in
// ascending state order, so a block of three states has count 5.
void GlRenderStateApplyBlock(GlContext* context, uint32_t count, const uint32_t* block) {
    ASSERT(count >= 2);
    const uint32_t mask[2] = {block[0], block[1]};
    const uint32_t bits = uint32_t(std::popcount(mask[0]) + std::popcount(mask[1]));
    ASSERT(count == 2 + bits);
    GlRenderStateBlock& rs = context->rs;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (!GlRsDetail::IsSet(rs.setMask, state) || GlRsDetail::IsSet(mask, state) ||
            GlRsDetail::IsSet(rs.lockedMask, state))
            continue;
        const uint32_t def = GlRenderStateDefault(state);
        GlRsDetail::SetBit(rs.setMask, state, false);
        if (rs.values[state] != def) {
            // Cleared first, so that combined translations read the other states' current values.
            GlRsDetail::Apply(context, state, def);
        }
        rs.values[state] = def;
    }
    // state walks the block's values; term is where they must end.
    const uint32_t* state = block + 2;
    const uint32_t* term = block + count;
    for (uint32_t index = 0; index < SHADER_RS_COUNT; ++index) {
        if (!GlRsDetail::IsSet(mask, index))
            continue;
        const uint32_t v = *state++;
        // An unset state is applied without comparing, as values may still hold the 0 from Reset
        // instead of the default.
        if (!GlRsDetail::IsSet(rs.setMask, index) || rs.values[index] != v)
            GlRsDetail::Apply(context, index, v);
        // Unlike in GlRenderStateSet, the bit is set even for a value equal to the default; a
        // later block that drops the state then clears it without a GL call.
        GlRsDetail::SetBit(rs.setMask, index, true);
        rs.values[index] = v;
    }
    ASSERT(state == term);
    GlRsDetail::UploadIfChanged(context);
}

// Works like GlRenderStateApplyBlock, with one mask word and no locked states. A block for states
// 1, 5 and 6 has the mask 0x62 and count 4.
void GlSamplerStateApplyBlock(GlContext* context, uint32_t stage, uint32_t count, const uint32_t* block) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT(count >= 1);
    const uint32_t mask = block[0];
    const uint32_t bits = uint32_t(std::popcount(mask));
    ASSERT(count == 1 + bits);
    GlRenderStateBlock& rs = context->rs;
    const uint32_t old = rs.samplerSetMask[stage];
    for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
        if (!((old >> state) & 1) || ((mask >> state) & 1))
            continue;
        const uint32_t def = GlSamplerStateDefault(state);
        // If states 6 and 7 are both dropped, the first call still combines with the old mip
        // filter and the second sets the final pair.
        rs.samplerSetMask[stage] &= ~(1u << state);
        if (rs.samplerValues[stage][state] != def)
            GlRsDetail::SamplerApply(context, stage, state, def);
        rs.samplerValues[stage][state] = def;
    }
    const uint32_t* state = block + 1;
    const uint32_t* term = block + count;
    for (uint32_t index = 0; index < SHADER_SAMPLER_STATE_COUNT; ++index) {
        if (!((mask >> index) & 1))
            continue;
        const uint32_t v = *state++;
        if (GlRsDetail::SamplerValue(context, stage, index) != v)
            GlRsDetail::SamplerApply(context, stage, index, v);
        rs.samplerSetMask[stage] |= 1u << index;
        rs.samplerValues[stage][index] = v;
    }
    ASSERT(state == term);
    rs.samplerSetMask[stage] = mask;
    GlRsDetail::UploadIfChanged(context);
}

// Sends the whole fragment block. Respecifying the storage with glBufferData lets the driver keep
// the old contents for draws already queued instead of waiting for them.
void GlFragmentStateUpload(GlContext* context) {
    GlRenderStateBlock& rs = context->rs;
    // boundUniformBuffer mirrors the GL_UNIFORM_BUFFER binding. Code that binds another buffer
    // there has to update it, or the data would go into that buffer.
    if (rs.boundUniformBuffer != rs.uniformBuffer) {
        g_gl.glBindBuffer(GL_UNIFORM_BUFFER, rs.uniformBuffer);
        rs.boundUniformBuffer = rs.uniformBuffer;
    }
    g_gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(GlFragmentRenderState), &rs.fragment, GL_DYNAMIC_DRAW);
    rs.fragmentChanged = false;
}

// Brings the tracked values, GL and the fragment block to one common start, and needs the GL
// context to be current. Afterwards a clear set bit on an unlocked state means that GL already
// holds the default.
void GlShaderStateReset(GlContext* context) {
    GlRenderStateBlock& rs = context->rs;
    GlShaderStateDestroy(context);  // a remade surface keeps its context: drop the old objects
    std::memset(rs.setMask, 0, sizeof(rs.setMask));
    std::memset(rs.values, 0, sizeof(rs.values));
    std::memset(rs.samplerSetMask, 0, sizeof(rs.samplerSetMask));
    std::memset(rs.samplerValues, 0, sizeof(rs.samplerValues));
    std::memset(&rs.fragment, 0, sizeof(rs.fragment));
    g_gl.glFrontFace(GL_CCW);

    // The lock bits must be in place before the defaults are applied below: translating the fog
    // colour reads GL_RS_FOG_ENABLE, which has no default and would assert. A locked state also
    // keeps its value when a block leaves it out.
    rs.lockedMask[0] = 1u << GL_RS_FOG_ENABLE;
    rs.lockedMask[1] = (1u << (GL_RS_FOG_COLOR - 32)) | (1u << (GL_RS_TEXTURE_FACTOR - 32));
    // The stored texture factor is what the block holds: opaque white.
    rs.values[GL_RS_TEXTURE_FACTOR] = 0xFFFFFFFF;
    const float white[4] = {1, 1, 1, 1};
    const float off[4] = {-1, -1, -1, -1};
    std::memcpy(rs.fragment.textureFactor, white, sizeof(white));
    std::memcpy(rs.fragment.modelColor, white, sizeof(white));
    std::memcpy(rs.fragment.fogColor, off, sizeof(off));

    g_gl.glGenBuffers(1, &rs.uniformBuffer);
    g_gl.glBindBuffer(GL_UNIFORM_BUFFER, rs.uniformBuffer);
    rs.boundUniformBuffer = rs.uniformBuffer;
    // Gives the buffer its storage. The defaults below change the block again, for example
    // discardSettings[1] from 0 to -1, and the upload at the end sends that.
    GlFragmentStateUpload(context);
    g_gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, rs.uniformBuffer);

    // GL's own initial state can differ from these defaults (face culling starts disabled), so
    // they are applied without comparing. setMask stays clear.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        const uint32_t def = GlRsDetail::RenderDefault(state);
        if (def != NODEF)
            GlRsDetail::Apply(context, state, def);
    }
    g_gl.glGenSamplers(GL_SAMPLER_UNITS, rs.samplers);
    for (uint32_t unit = 0; unit < GL_SAMPLER_UNITS; ++unit) {
        g_gl.glBindSampler(unit, rs.samplers[unit]);
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
            const uint32_t def = GlRsDetail::SamplerDefault(state);
            if (def == NODEF)
                continue;
            // The bias (8) is skipped for the extra unit because it belongs to the fragment block:
            // through the swap below it would land in stage 0's slot.
            if (unit < SHADER_MAX_STAGES) {
                GlRsDetail::SamplerApply(context, unit, state, def);
            } else if (state != 8) {
                // Unit 7 has no tracked state: it gets the defaults' GL form directly.
                const GLuint stage0 = rs.samplers[0];
                // SamplerApply finds its object through samplers[stage], so the unit's object
                // takes slot 0 for one call. Stage 0 has no set states yet, so combined filters
                // are built from defaults.
                rs.samplers[0] = rs.samplers[unit];
                GlRsDetail::SamplerApply(context, 0, state, def);
                rs.samplers[0] = stage0;
            }
        }
    }
    g_gl.glGenSamplers(1, &rs.depthSampler);
    g_gl.glSamplerParameteri(rs.depthSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    g_gl.glSamplerParameteri(rs.depthSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    g_gl.glBindSampler(GL_DEPTH_SAMPLER_UNIT, rs.depthSampler);
    GlRsDetail::UploadIfChanged(context);
}

void GlShaderStateDestroy(GlContext* context) {
    GlRenderStateBlock& rs = context->rs;
    // The names are generated in one call, so the first stands for the whole array. Zeroing them
    // makes a second call do nothing.
    if (rs.samplers[0]) {
        g_gl.glDeleteSamplers(GL_SAMPLER_UNITS, rs.samplers);
        std::memset(rs.samplers, 0, sizeof(rs.samplers));
    }
    if (rs.depthSampler) {
        g_gl.glDeleteSamplers(1, &rs.depthSampler);
        rs.depthSampler = 0;
    }
    if (rs.uniformBuffer) {
        g_gl.glDeleteBuffers(1, &rs.uniformBuffer);
        rs.uniformBuffer = 0;
        // Deleting a bound buffer unbinds it. A new buffer may get the same name, and a stale
        // value here would make GlFragmentStateUpload skip its bind.
        rs.boundUniformBuffer = 0;
    }
}
