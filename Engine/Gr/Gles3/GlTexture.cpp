// Textures: a GL texture per texture id, made when first used in the first format of the core's
// candidates that GL ES 3 takes, bound to stages only when their id changes.
#include "Engine/Gr/Gles3/GlTexture.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/DxTextureShared.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// Keeps the GL textures of one context and hands them out by id. GlTexGet makes a texture on its
// first request: it asks the core for size, type and format through callbacks, uploads the pixels
// and links the result into a use list. Binding, touching, updating and render target calls then
// work on that cached object. A texture whose storage could not be made stays cached with a GL
// name of 0 until GlTexReset tries again. The state also mirrors the active unit and the stage
// bindings, so changes to either must go through these functions or the mirror goes stale.
struct GlTextureState {
    // A null slot means that no texture has been made for that id.
    std::vector<GlTexture*> textures;  // by texture id
    // Shared by render targets of equal size and counted by refCount; the last release deletes the
    // entry.
    std::vector<GlDepthTexture*> depths;
    TList<GlTexture> list{&GlTexture::listLink};  // least recently used first
    GLuint depthUnitName = 0;                     // what the depth unit holds
    // Only the entries of bound below this count mean anything. GlTexBindStages raises it and
    // GlTexUnbindAll sets it back to 0.
    uint32_t boundCount = 0;
    // Texture ids, not GL names. Since 0 is a usable id, an empty stage holds NONE rather than 0.
    uint32_t bound[SHADER_MAX_STAGES] = {};
    // Starts at 0 because GL starts with unit 0 active.
    uint32_t activeUnit = 0;
};

namespace GlTextureDetail {

constexpr uint32_t NONE = 0xFFFFFFFF;

struct FormatRow {
    uint32_t format;
    GLenum internalFormat;
    GLenum glFormat;
    GLenum type;
    bool renderable;
};
// Both support masks are built from this table, so a format chosen through a mask has a row here.
// A new row makes its format eligible for textures at once, and for targets if renderable is set.
constexpr FormatRow FORMATS[] = {
    {GR_FORMAT_R_32F, GL_R32F, GL_RED, GL_FLOAT, false},
    {GR_FORMAT_INTZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true},
    {GR_FORMAT_ABGR_8888, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true},
    {GR_FORMAT_BGR_888, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, true},
    {GR_FORMAT_UV_88, GL_RG8_SNORM, GL_RG, GL_BYTE, false},
};

const FormatRow& Row(uint32_t format) {
    for (const FormatRow& row : FORMATS)
        if (row.format == format)
            return row;
    AssertFailed("m_format != GR_FORMATS", __FILE__, __LINE__);
}

// The cast checks nothing: the caller has to name the exact function type stored in that slot.
template <class Proc>
Proc Core(uint32_t slot) {
    return reinterpret_cast<Proc>(g_glCoreCallbacks[slot]);
}

// Makes the state on first use. Functions that should not create it, such as GlTexDestroy, test
// context->textures themselves.
GlTextureState& State(GlContext* context) {
    if (!context->textures)
        context->textures = new GlTextureState;
    return *context->textures;
}

// Skips the GL call when the unit is already active. This holds only while unit switches go
// through here.
void ActiveUnit(GlTextureState& s, uint32_t unit) {
    if (s.activeUnit != unit) {
        g_gl.glActiveTexture(GL_TEXTURE0 + unit);
        s.activeUnit = unit;
    }
}

GLenum Target(uint32_t type) {
    switch (type) {
        case 0:
            return GL_TEXTURE_2D;
        case 1:
            return GL_TEXTURE_3D;
        case 2:
            return GL_TEXTURE_CUBE_MAP;
        default:
            AssertFailed("No valid case for switch variable 'type'", __FILE__, __LINE__);
    }
}

// Halves the size once per level and stops at 1: a size of 5 gives 5, 2, 1, and level 3 would
// shift to 0 but still gives 1.
uint32_t Dim(uint32_t size, uint32_t level) {
    return std::max(1u, size >> level);
}

// The callback is called through this type: any other signature is undefined behaviour at the call.
static_assert(std::is_same_v<GlTextureGetInfoProc, decltype(&DdiTextureGetInfo)>);

// Asks the core about the texture, picks a format, makes the storage, uploads each level and links
// the result as most recently used. The caller stores the pointer in textures. If GL refuses the
// storage, a texture with name 0 is still returned.
GlTexture* Create(GlContext* context, uint32_t id) {
    // Filled in place and copied out at the end, so that a broken invariant on the way leaves nothing.
    GlTexture made{};
    GlTexture* t = &made;
    t->textureId = id;
    t->frame = context->frameCount;
    // The frame is already the current one, so the first bind in this frame takes the minimum of
    // this and its own lod. Infinity lets the bind's value win.
    t->lod = std::numeric_limits<float>::infinity();
    GrDims dims = {};
    Core<GlTextureGetInfoProc>(GR_CORE_TEXTURE_GET_INFO)(id, &dims, &t->levels, &t->flags);
    t->size[0] = dims.cx;
    t->size[1] = dims.cy;
    t->type = Core<decltype(&DdiTextureGetType)>(GR_CORE_TEXTURE_GET_TYPE)(id);
    const bool target = (t->flags & GL_TEXTURE_FLAG_TARGET) != 0;
    const uint32_t supported = target ? GlTexSupportedTargets() : GlTexSupportedFormats();
    auto getFormat = Core<decltype(&DdiTextureGetFormat)>(GR_CORE_TEXTURE_GET_FORMAT);
    // GR_FORMATS stands for "none found"; it is also the bound that ends the candidate loop below.
    t->format = GR_FORMATS;
    for (uint32_t n = 0;; ++n) {
        uint32_t format = GR_FORMATS;
        uint32_t bits = 0;
        if (!getFormat(id, n, &format, &bits) || format >= GR_FORMATS)
            break;
        // Targets pass over 16-bit candidates even when the format is in the mask, and go on to
        // the next one.
        if (target && bits == 16)
            continue;
        // One bit per format, so format codes in the table must stay below 32.
        if (supported & (1u << format)) {
            t->format = format;
            t->bitsPerPixel = bits;
            break;
        }
    }
    if (t->format == GR_FORMATS)
        AssertFailed("m_format != GR_FORMATS", __FILE__, __LINE__);
    if (target && !(GlTexSupportedTargets() & (1u << t->format)))
        AssertFailed("context->texSupportedRenderTargets & (1 << m_format)", __FILE__, __LINE__);
    const FormatRow& row = Row(t->format);
    const uint32_t bytesPerPixel = t->bitsPerPixel / 8;
    // Only plain 2D textures keep a copy of their pixels in memory; GlTexUpdateRect needs that
    // copy for partial updates.
    const bool keep = t->type == 0 && !target && !(t->flags & GL_TEXTURE_FLAG_DROP_PIXELS);
    uint32_t total = 0;
    for (uint32_t i = 0; i < t->levels; ++i)
        total += Dim(t->size[0], i) * Dim(t->size[1], i) * bytesPerPixel;
    // Without a kept copy one buffer serves each level in turn, and the top level is the largest.
    // A 4x4 texture with 4 bytes per pixel and 3 levels takes 64 bytes here, against 64 + 16 + 4 =
    // 84 when kept.
    const uint32_t topBytes = Dim(t->size[0], 0) * Dim(t->size[1], 0) * bytesPerPixel;
    uint8_t* bits =
        static_cast<uint8_t*>(MemAlloc(keep ? total : topBytes, 0, "Engine\\Gr\\Gles3\\GlTexture", __LINE__));
    const GLenum glTarget = Target(t->type);
    g_gl.glGenTextures(1, &t->name);
    g_gl.glBindTexture(glTarget, t->name);
    if (t->type != 1) {
        g_gl.glTexStorage2D(glTarget, GLsizei(std::max(1u, t->levels)), row.internalFormat,
                            GLsizei(t->size[0]), GLsizei(t->size[1]));
        if (g_gl.glGetError() != GL_NO_ERROR) {
            LogMsg(LOG_ERROR, "Texture %u of %ux%u could not be made.", id, t->size[0], t->size[1]);
            g_gl.glBindTexture(glTarget, 0);
            g_gl.glDeleteTextures(1, &t->name);
            // Name 0 marks the failure: binding skips the GL call, updates return early, and
            // GlTexReset picks the texture up for another try.
            t->name = 0;
        } else if (!target) {
            // Rows are packed without padding. A row of 5 pixels at 3 bytes is 15 bytes, while
            // GL's default alignment of 4 would step 16 and skew the picture.
            g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            uint8_t* at = bits;
            for (uint32_t i = 0; i < t->levels; ++i) {
                const uint32_t w = Dim(t->size[0], i), h = Dim(t->size[1], i);
                if (t->type == 0) {
                    Core<GlTextureBltProc>(GR_CORE_TEXTURE_BLT)(id, at, t->format, w * bytesPerPixel, i);
                    g_gl.glTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(w), GLsizei(h), row.glFormat,
                                         row.type, at);
                } else {
                    for (uint32_t face = 0; face < 6; ++face) {
                        Core<decltype(&DdiTextureCubeBlt)>(GR_CORE_TEXTURE_CUBE_BLT)(id, face, at, t->format,
                                                                                     w * bytesPerPixel, i);
                        g_gl.glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(i), 0, 0,
                                             GLsizei(w), GLsizei(h), row.glFormat, row.type, at);
                    }
                }
                // Kept levels lie one after another, the layout GlTexUpdateRect recomputes.
                // Otherwise the next level overwrites this one, which glTexSubImage2D has already
                // read.
                if (keep)
                    at += w * h * bytesPerPixel;
            }
            g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
    }
    if (keep) {
        t->buffer = bits;
    } else {
        MemFree(bits);
    }
    // Only after a successful upload may the core drop its pixels: a failed texture needs them
    // again when GlTexReset remakes it.
    if (t->name && !target && (t->flags & GL_TEXTURE_FLAG_DROP_PIXELS))
        Core<decltype(&DdiTextureReleaseBits)>(GR_CORE_TEXTURE_RELEASE_BITS)(id);
    t->topLevel = 0;
    t->memory = DxTextureEstimateBytes(t->size[0], t->size[1], t->bitsPerPixel, t->levels, 0);
    // Making it bound it on the active unit: that unit gets back what the stages hold there.
    GlTextureState& s = State(context);
    const bool stageBound = s.activeUnit < s.boundCount && s.bound[s.activeUnit] != NONE &&
                            s.bound[s.activeUnit] < s.textures.size() && s.textures[s.bound[s.activeUnit]];
    if (stageBound) {
        // The held texture is bound through its own target, which can differ from that of the
        // texture just made.
        const GlTexture* held = s.textures[s.bound[s.activeUnit]];
        g_gl.glBindTexture(Target(held->type), held->name);
    } else if (s.activeUnit == GL_DEPTH_SAMPLER_UNIT) {
        g_gl.glBindTexture(GL_TEXTURE_2D, s.depthUnitName);
    } else {
        g_gl.glBindTexture(glTarget, 0);
    }
    // This callback is optional, so its slot is tested before the call.
    if (auto setBit = Core<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
        setBit(context->deviceId, DDI_ID_TEXTURE, id);
    GlTexture* texture = new GlTexture(made);
    s.list.LinkTail(texture);
    return texture;
}

// A use in this frame: the texture becomes the most recently used.
void Use(GlTextureState& s, GlTexture* t) {
    s.list.Unlink(t);
    s.list.LinkTail(t);
}

// Drops one target's share of a depth texture. With two targets of the same size the first release
// only lowers the count from 2 to 1; the second deletes the GL texture and its entry.
void ReleaseDepth(GlTextureState& s, GlDepthTexture* depth) {
    if (!depth->refCount)
        AssertFailed("m_refCount.count", __FILE__, __LINE__);
    if (--depth->refCount)
        return;
    g_gl.glDeleteTextures(1, &depth->name);
    s.depths.erase(std::find(s.depths.begin(), s.depths.end(), depth));
    delete depth;
}

// Removes every reference before the object goes: the id slot, the stage entries, its depth share
// and the list link. Stages are set to NONE because GL itself unbinds a deleted texture, and a
// stale id would make a later bind of a remade texture look redundant.
void Free(GlTextureState& s, GlTexture* t) {
    s.textures[t->textureId] = nullptr;
    for (uint32_t stage = 0; stage < s.boundCount; ++stage)
        if (s.bound[stage] == t->textureId)
            s.bound[stage] = NONE;
    if (t->name)
        g_gl.glDeleteTextures(1, &t->name);
    if (t->buffer)
        MemFree(t->buffer);
    if (t->depth)
        ReleaseDepth(s, t->depth);
    s.list.Unlink(t);
    delete t;
}

}  // namespace GlTextureDetail

// Bit n is set when format code n has a row in the table.
uint32_t GlTexSupportedFormats() {
    uint32_t mask = 0;
    for (const GlTextureDetail::FormatRow& row : GlTextureDetail::FORMATS)
        mask |= 1u << row.format;
    return mask;
}

uint32_t GlTexSupportedTargets() {
    uint32_t mask = 0;
    for (const GlTextureDetail::FormatRow& row : GlTextureDetail::FORMATS)
        if (row.renderable)
            mask |= 1u << row.format;
    return mask;
}

// Grows the table to reach the id and makes the texture if its slot is empty. A failed texture
// fills the slot too, so it is not retried on each call.
GlTexture* GlTexGet(GlContext* context, uint32_t id) {
    GlTextureState& s = GlTextureDetail::State(context);
    if (id >= s.textures.size())
        s.textures.resize(size_t(id) + 1, nullptr);
    if (!s.textures[id])
        s.textures[id] = GlTextureDetail::Create(context, id);
    return s.textures[id];
}

// Returns the GL name of a target and, if depth is not null, that of a depth texture of the same
// size. Outputs are written only once the texture is known to be a target with storage.
uint32_t GlTexGetRenderTarget(GlContext* context, uint32_t id, GLuint* name, GLuint* depth) {
    GlTexture* t = GlTexGet(context, id);
    if (!(t->flags & GL_TEXTURE_FLAG_TARGET))
        return DDI_ERR_FAILED;
    if (!(t->type == 0))
        AssertFailed("m_type == DDI_TEXTURE_2D", __FILE__, __LINE__);
    if (!t->name)
        return 8;
    *name = t->name;
    if (depth) {
        if (!t->depth) {
            GlTextureState& s = GlTextureDetail::State(context);
            // A depth texture of the same width and height is reused, so targets of equal size
            // share one.
            for (GlDepthTexture* d : s.depths)
                if (d->width == t->size[0] && d->height == t->size[1])
                    t->depth = d;
            if (!t->depth) {
                auto* d = new GlDepthTexture{t->size[0], t->size[1], 0, 0};
                g_gl.glGenTextures(1, &d->name);
                g_gl.glBindTexture(GL_TEXTURE_2D, d->name);
                g_gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, GLsizei(d->width),
                                    GLsizei(d->height));
                s.depths.push_back(d);
                t->depth = d;
            }
            // Counted once per target, on its first request for depth; later calls find t->depth
            // set. A new depth texture starts at 0 and becomes 1 here.
            ++t->depth->refCount;
        }
        *depth = t->depth->name;
    }
    return DDI_OK;
}

// Makes the first count stages hold the given ids and empties the stages above them. A stage that
// already has its id costs no GL call.
void GlTexBindStages(GlContext* context, uint32_t count, const uint32_t* ids, float lod) {
    using namespace GlTextureDetail;
    if (!(count <= SHADER_MAX_STAGES))
        AssertFailed("samplerCount <= SHADER_MAX_STAGES", __FILE__, __LINE__);
    GlTextureState& s = State(context);
    // Stages seen for the first time start as NONE, so that leftover entries are never compared
    // with the new ids.
    while (s.boundCount < count)
        s.bound[s.boundCount++] = NONE;
    for (uint32_t stage = s.boundCount; stage-- > 0;) {
        if ((stage >= count || ids[stage] == NONE) && s.bound[stage] != NONE) {
            ActiveUnit(s, stage);
            g_gl.glBindTexture(GL_TEXTURE_2D, 0);
            s.bound[stage] = NONE;
        }
    }
    for (uint32_t stage = count; stage-- > 0;) {
        // An unchanged stage is skipped whole, so it does not move its texture in the use order
        // either.
        if (ids[stage] == s.bound[stage] || ids[stage] == NONE)
            continue;
        // Fetched before the unit is switched: making a texture binds on the active unit, then
        // restores that unit from bound, which still has the old id for this stage.
        GlTexture* t = GlTexGet(context, ids[stage]);
        if (!(t == s.textures[ids[stage]]))
            AssertFailed("this == m_context->texArray[m_textureId]", __FILE__, __LINE__);
        // The first bind in a frame replaces the lod and later ones lower it, so binds with 2 and
        // then 0.5 leave 0.5.
        if (t->frame != context->frameCount) {
            t->frame = context->frameCount;
            t->lod = lod;
        } else {
            t->lod = std::min(t->lod, lod);
        }
        Use(s, t);
        if (t->name) {
            ActiveUnit(s, stage);
            g_gl.glBindTexture(Target(t->type), t->name);
        }
        s.bound[stage] = ids[stage];
    }
}

// Empties each tracked stage and then forgets them, so the next GlTexBindStages starts from NONE.
void GlTexUnbindAll(GlContext* context) {
    using namespace GlTextureDetail;
    GlTextureState& s = State(context);
    for (uint32_t stage = s.boundCount; stage-- > 0;) {
        ActiveUnit(s, stage);
        g_gl.glBindTexture(GL_TEXTURE_2D, 0);
        s.bound[stage] = NONE;
    }
    s.boundCount = 0;
}

void GlTexBindDepthUnit(GlContext* context, GLuint name) {
    using namespace GlTextureDetail;
    GlTextureState& s = State(context);
    ActiveUnit(s, GL_DEPTH_SAMPLER_UNIT);
    g_gl.glBindTexture(GL_TEXTURE_2D, name);
    // Remembered so that Create can put it back if it makes a texture while the depth unit is
    // active.
    s.depthUnitName = name;
}

// Marks the textures named by a bit mask as used in this frame, making those that do not exist
// yet. Bit b of word w stands for id 32 * w + b, so bit 3 of word 1 is id 35.
uint32_t GlTexTouch(GlContext* context, const DdiRecord& record) {
    if (!context || !context->devContext)
        return DDI_OK;
    const uint32_t words = record.Word(8);
    // The count comes with the record: never past its own bytes.
    if (uint64_t(words) * 4 + 12 > record.bytes)
        return DDI_ERR_UNKNOWN_RECORD;
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t bits = record.Word(12 + 4 * w);
        // High bits go first, so within a word the lowest id ends up as the most recently used.
        for (uint32_t b = 32; b-- > 0;) {
            if (!((bits >> b) & 1))
                continue;
            GlTexture* t = GlTexGet(context, 32 * w + b);
            if (t->frame != context->frameCount)
                t->frame = context->frameCount;
            GlTextureDetail::Use(GlTextureDetail::State(context), t);
        }
    }
    return DDI_OK;
}

// Scales a rectangle given as left, top, right, bottom down to a level and writes x, y, width,
// height. Returns false if it starts beyond the level: at width 5, a left edge of 4 becomes x = 2
// on level 1, which is only 2 wide. Right and bottom must not be less than left and top, or the
// subtraction wraps.
bool GlTexLevelRect(uint32_t width, uint32_t height, uint32_t level, const uint32_t rect[4],
                    uint32_t out[4]) {
    const uint32_t w = GlTextureDetail::Dim(width, level), h = GlTextureDetail::Dim(height, level);
    const uint32_t x = rect[0] >> level, y = rect[1] >> level;
    if (x >= w || y >= h)
        return false;
    out[0] = x;
    out[1] = y;
    out[2] = std::min(std::max(1u, (rect[2] - rect[0]) >> level), w - x);
    out[3] = std::min(std::max(1u, (rect[3] - rect[1]) >> level), h - y);
    return true;
}

// Refreshes part of a 2D texture, first in the kept copy and then in GL from that copy.
uint32_t GlTexUpdateRect(GlContext* context, const DdiRecord& record) {
    using namespace GlTextureDetail;
    GlTextureState& s = State(context);
    const uint32_t id = record.Word(8);
    // A texture not made yet needs no update, since Create fetches its whole picture from the
    // core. One without storage has nothing to update.
    if (id >= s.textures.size() || !s.textures[id] || !s.textures[id]->name)
        return DDI_OK;
    GlTexture* t = s.textures[id];
    if (!t->buffer)
        AssertFailed("m_buffer", __FILE__, __LINE__);
    ASSERT(t->type == 0);
    // Right and bottom are clamped to the texture, so a rectangle lying wholly outside it becomes
    // empty and returns below.
    uint32_t rect[4] = {record.Word(12), record.Word(16), std::min(record.Word(20), t->size[0]),
                        std::min(record.Word(24), t->size[1])};
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return DDI_OK;
    const FormatRow& row = Row(t->format);
    const uint32_t bytesPerPixel = t->bitsPerPixel / 8;
    uint8_t* levelBits[16] = {};
    uint32_t pitches[16] = {};
    const uint32_t levels = std::min(t->levels, 16u);
    uint8_t* at = t->buffer;
    // Rebuilds the level offsets that Create used. For 8x4 at 4 bytes per pixel the pitches are
    // 32, 16, 8 and the levels start at 0, 128 and 160.
    for (uint32_t i = 0; i < levels; ++i) {
        levelBits[i] = at;
        pitches[i] = Dim(t->size[0], i) * bytesPerPixel;
        at += size_t(pitches[i]) * Dim(t->size[1], i);
    }
    const ImgRect source{rect[0], rect[1], rect[2], rect[3]};
    Core<decltype(&DdiTextureBltRect)>(GR_CORE_TEXTURE_BLT_RECT)(
        id, levelBits, t->format, Coord2u{rect[0], rect[1]}, Coord2u{t->size[0], t->size[1]}, pitches, source,
        levels);
    g_gl.glBindTexture(GL_TEXTURE_2D, t->name);
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32_t i = 0; i < levels; ++i) {
        uint32_t r[4];
        // Levels of a size that is no power of two can end short of the rectangle: clamp each.
        if (!GlTexLevelRect(t->size[0], t->size[1], i, rect, r))
            continue;
        // The source rows are as long as the whole level, not the rectangle, so GL must be told
        // the full width to step from row to row.
        g_gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(Dim(t->size[0], i)));
        g_gl.glTexSubImage2D(GL_TEXTURE_2D, GLint(i), GLint(r[0]), GLint(r[1]), GLsizei(r[2]), GLsizei(r[3]),
                             row.glFormat, row.type,
                             levelBits[i] + size_t(r[1]) * pitches[i] + size_t(r[0]) * bytesPerPixel);
    }
    // Create does not set the row length, so a leftover value would skew its uploads.
    g_gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return DDI_OK;
}

// Frees one texture; an unknown id is ignored. The current render target must not be destroyed.
void GlTexDestroy(GlContext* context, uint32_t id) {
    if (!context->textures || id >= context->textures->textures.size())
        return;
    GlTextureState& s = *context->textures;
    GlTexture* t = s.textures[id];
    if (!t)
        return;
    if (!(id != IGlDeviceGetRenderTarget(context)))
        AssertFailed("textureId != IGlDeviceGetRenderTarget(context)", __FILE__, __LINE__);
    GlTextureDetail::Free(s, t);
}

void GlTexDestroyAll(GlContext* context) {
    if (!context->textures)
        return;
    // Free unlinks the head each time, so the loop ends when the list is empty. Shared depth
    // textures go with their last target.
    while (GlTexture* t = context->textures->list.Head())
        GlTextureDetail::Free(*context->textures, t);
    delete context->textures;
    context->textures = nullptr;
}

void GlTexSetMipLimit(GlContext* context, uint32_t limit) {
    context->textureMipLimit = limit;
    if (!context->textures)
        return;
    for (GlTexture* t = context->textures->list.Head(); t; t = context->textures->list.Next(t)) {
        const uint32_t last = t->levels ? t->levels - 1 : 0;
        // Flagged textures get a limit one lower, but 0 stays 0 instead of wrapping. A limit of 3
        // becomes 2, and with only 2 levels the next line cuts it to 1.
        const uint32_t wanted = (limit && (t->flags & GL_TEXTURE_FLAG_LOWER_LIMIT)) ? limit - 1 : limit;
        t->topLevel = std::min(wanted, last);
        t->memory = DxTextureEstimateBytes(t->size[0], t->size[1], t->bitsPerPixel, t->levels, t->topLevel);
    }
}

// Tries again to make the textures that have no GL name. Each is freed and made anew, so it moves
// to the recently used end and its stages become NONE.
void GlTexReset(GlContext* context) {
    using namespace GlTextureDetail;
    if (!context->textures)
        return;
    GlTextureState& s = *context->textures;
    // Collected before any work because Free and Create change the list being walked.
    std::vector<GlTexture*> failed;
    for (GlTexture* t = s.list.Head(); t; t = s.list.Next(t))
        if (!t->name)
            failed.push_back(t);
    auto rank = [](const GlTexture* t) {
        return (t->flags & GL_TEXTURE_FLAG_TARGET) ? 0 : (t->flags & GL_TEXTURE_FLAG_EARLY) ? 1 : 2;
    };
    // Targets come first, then textures flagged early, then the rest; within a group the larger
    // goes first. A 1 MB target is thus made before a 4 MB early texture.
    std::stable_sort(failed.begin(), failed.end(), [&](const GlTexture* a, const GlTexture* b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a->memory > b->memory;
    });
    for (GlTexture* t : failed) {
        // Read before Free deletes the object.
        const uint32_t id = t->textureId;
        Free(s, t);
        s.textures[id] = Create(context, id);
    }
}

// Lists the ids from least to most recently used; empty if the context has no texture state.
std::vector<uint32_t> GlTexUseOrder(const GlContext* context) {
    std::vector<uint32_t> order;
    if (context->textures)
        for (GlTexture* t = context->textures->list.Head(); t; t = context->textures->list.Next(t))
            order.push_back(t->textureId);
    return order;
}
