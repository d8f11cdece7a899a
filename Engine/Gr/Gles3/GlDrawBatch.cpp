// Draw batches: items ordered by group key and vertex format, every run of items that shares a
// pass record drawn once per pass of its material, with textures, lights, depth, fog, transforms
// and uniforms sent only when they change.
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/GlDraw.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/GlTexture.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"

#include <cstring>
#include <vector>

// The GL state the draws last set, and what they keep between items. A device reset puts back
// these initial values (GlDrawResetState).
struct GlDrawState {
    uint32_t lastView = 0xFFFFFFFF;
    GlMatrix4 view{};
    GlMatrix4 projection{};
    GlMatrix4 viewProjection{};
    float camera[4] = {0, 0, 0, 1};
    GLenum depthFunc = GL_LESS;
    bool depthWrite = true;
    bool depthTest = false;
    int32_t offsetUnits = 0;
    uint32_t colorMask = 0xFFFFFFFF;
    bool fragmentDepth = false;
    GLuint fragmentDepthName = 0;  // what the depth unit holds
    float bumpEnv[SHADER_MAX_STAGES][4] = {};
};

namespace GlDrawBatchDetail {

constexpr uint32_t NONE = 0xFFFFFFFF;

struct Item {
    const uint8_t* draw;
    uint32_t type;            // dynaset (23) or geoset (24) draw
    const uint8_t* material;  // texture-set record, or null
    const uint8_t* pass;      // pass record
    GlPrepared prepared;
    bool ready;
};

uint32_t Word(const uint8_t* record, uint32_t index) {
    return DdiReadWord(record, 4 * index);
}

template <class Proc>
Proc Core(uint32_t slot) {
    return reinterpret_cast<Proc>(g_glCoreCallbacks[slot]);
}

GlDrawState& State(GlContext* context) {
    if (!context->drawState)
        context->drawState = new GlDrawState;
    return *context->drawState;
}

GlMatrix4 Load(const float values[16]) {
    GlMatrix4 m;
    std::memcpy(m.m, values, sizeof(m.m));
    return m;
}

// A matrix through the location table: its transpose, as many rows as the uniform holds.
void SendMatrix(GlContext* context, uint32_t id, const GlMatrix4& m) {
    const uint32_t word = context->drawSelected.locations[id];
    if (word == NONE)
        return;
    float t[4][4];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            t[i][j] = m.m[j][i];
    const uint32_t rows = std::min(word >> 16, 4u);
    GlUniformSetArray(context, (rows << 16) | (word & 0xFFFF), &t[0][0]);
}

void Send4(GlContext* context, uint32_t id, const float value[4]) {
    const uint32_t word = context->drawSelected.locations[id];
    if (word != NONE)
        GlUniformSet4(context, word, value);
}

// The module's growable arrays: a batch's items, one group key's items, and the index scratch of
// wireframe draws. They only grow while the back end runs (geometrically, so a batch of n items
// costs O(n) copies) and are released at exit.
std::vector<Item> s_items;
std::vector<Item> s_group;
std::vector<uint16_t> s_triangles;
std::vector<uint16_t> s_lines;

std::vector<Item>& BuildItems(GlContext* context, const DdiRecord& batch) {
    std::vector<Item>& items = s_items;
    std::vector<Item>& group = s_group;
    items.clear();
    group.clear();
    uint32_t lastKey = NONE;
    auto flush = [&] {
        std::vector<uint32_t> formats;
        for (const Item& item : group)
            formats.push_back(item.prepared.fvf);
        for (uint32_t index : GlDrawChainOrder(formats))
            items.push_back(group[index]);
        group.clear();
    };
    const uint8_t* pass = nullptr;
    const uint8_t* material = nullptr;
    CDdiReader reader = CDdiReader::Items(batch);
    DdiRecord record;
    while (reader.Next(&record)) {
        if (record.type == DDI_CMD_BATCH_MATERIAL) {
            pass = record.data;
            continue;
        }
        if (record.type == DDI_CMD_BATCH_TEXTURE_SET) {
            material = record.data;
            continue;
        }
        const uint32_t key = record.Word(32);
        if (key != lastKey) {
            flush();
            lastKey = key;
        }
        if ((record.type != DDI_CMD_BATCH_DRAW_GEOSET && record.type != DDI_CMD_BATCH_DRAW_DYNASET) || !pass)
            continue;
        Item item{record.data, record.type, material, pass, {}, false};
        GlGeosetDraw draw{record.Word(8), record.Word(12), record.Word(16), record.Word(24), nullptr};
        if (record.type == DDI_CMD_BATCH_DRAW_DYNASET) {
            item.ready = GlBufferPrepareDynaset(context, draw, record.Word(20), &item.prepared);
        } else {
            // Sorted triangles are ordered by their distance to the view's depth planes.
            if (draw.drawFlags & GL_DRAW_SORT_MASK)
                if (auto planes = Core<decltype(&IGrFrustumGetDepthPlanes)>(GR_CORE_FRUSTUM_GET_DEPTH_PLANES))
                    planes(record.Word(20), draw.model, draw.submodel, &draw.planes);
            item.ready = GlBufferPrepareGeoset(context, Word(pass, 3), draw, &item.prepared);
        }
        group.push_back(item);
    }
    flush();
    return items;
}

void ApplyDepth(GlContext* context, GlDrawState& s, const GlDepthState& depth) {
    if (depth.test != s.depthTest) {
        (depth.test ? g_gl.glEnable : g_gl.glDisable)(GL_DEPTH_TEST);
        s.depthTest = depth.test;
    }
    if (depth.func != s.depthFunc) {
        g_gl.glDepthFunc(depth.func);
        s.depthFunc = depth.func;
    }
    if (depth.write != s.depthWrite) {
        g_gl.glDepthMask(depth.write ? GL_TRUE : GL_FALSE);
        s.depthWrite = depth.write;
        context->depthWrite = depth.write;
    }
    if (depth.offsetUnits != s.offsetUnits) {
        if (depth.offsetUnits) {
            g_gl.glEnable(GL_POLYGON_OFFSET_FILL);
            g_gl.glPolygonOffset(1.0f, float(depth.offsetUnits));
        } else {
            g_gl.glDisable(GL_POLYGON_OFFSET_FILL);
        }
        s.offsetUnits = depth.offsetUnits;
    }
}

void SetTransforms(GlContext* context, GlDrawState& s, const Item& item) {
    const uint32_t viewId = Word(item.draw, 5);
    if (viewId != s.lastView) {
        float view[16], projection[16], eye[3] = {};
        Core<void (*)(uint32_t, float*, float*, float*)>(GR_CORE_FRUSTUM_GET_MATRICES)(viewId, view,
                                                                                       projection, eye);
        s.view = Load(view);
        const float* plane = nullptr;
        if (context->clipPlanes) {
            ASSERT(context->clipPlanes == 1);
            plane = context->clipPlaneArray[0].v;
        }
        s.projection = GlDrawProjection(s.view, Load(projection), plane);
        s.viewProjection = GlMatrixMultiply(s.view, s.projection);
        s.camera[0] = eye[0];
        s.camera[1] = eye[1];
        s.camera[2] = eye[2];
        s.lastView = viewId;
    }
    SendMatrix(context, 0, s.projection);
    SendMatrix(context, 1, s.view);
    SendMatrix(context, 2, s.viewProjection);
    GlMatrix4 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (!item.prepared.cpuSkinned) {
        uint32_t count = 0;
        const float(*groups)[16] = nullptr;
        Core<void (*)(uint32_t, uint32_t, uint32_t*, const float(**)[16])>(GR_CORE_MODEL_GET_MATRICES_4X4)(
            Word(item.draw, 2), Word(item.draw, 3), &count, &groups);
        if (!count || !groups)
            AssertFailed("groupCount", __FILE__, __LINE__);
        world = Load(groups[0]);
        const uint32_t bones = context->drawSelected.locations[53];
        if (bones != NONE) {
            std::vector<float> rows;
            const uint32_t groupCount = std::min(count, context->maxBones);
            for (uint32_t g = 0; g < groupCount; ++g)
                for (uint32_t i = 0; i < 3; ++i)
                    for (uint32_t j = 0; j < 4; ++j)
                        rows.push_back(groups[g][j * 4 + i]);
            GlUniformSetArray(context, ((groupCount * 3) << 16) | (bones & 0xFFFF), rows.data());
        }
    }
    Send4(context, 47, s.camera);
    SendMatrix(context, 3, world);
    const GlMatrix4 worldView = GlMatrixMultiply(world, s.view);
    SendMatrix(context, 4, worldView);
    SendMatrix(context, 5, GlMatrixMultiply(worldView, s.projection));
}

void SetLights(GlContext* context, const GlLightChoice& lights) {
    Send4(context, 6, lights.ambient);
    const float zero[4] = {};
    for (uint32_t i = 0; i < lights.directionalCount; ++i) {
        const GlLight& light = context->lights[lights.directional[i]];
        const float direction[4] = {light.vector[0], light.vector[1], light.vector[2], 0};
        Send4(context, 15 + i, direction);
        Send4(context, 7 + i, light.color);
    }
    if (!lights.directionalCount) {
        Send4(context, 15, zero);
        Send4(context, 7, zero);
    }
    for (uint32_t i = 0; i < lights.pointCount; ++i) {
        const GlLight& light = context->lights[lights.point[i]];
        const float position[4] = {light.vector[0], light.vector[1], light.vector[2],
                                   1.0f / light.rangeScale};
        const float diffuse[4] = {light.color[0], light.color[1], light.color[2], light.range};
        Send4(context, 31 + i, position);
        Send4(context, 23 + i, diffuse);
    }
}

// The depth test of the fragment shaders against the remembered depth texture (unit 8): only on
// the back buffer, with the depth test on and a depth texture to read.
void ApplyFragmentDepth(GlContext* context, GlDrawState& s, bool depthTest) {
    const bool on = depthTest && context->devRenderTarget == DDI_INVALID_ID && context->depthTexture;
    const GLuint name = on ? context->depthTexture : 0;
    if (on != s.fragmentDepth) {
        s.fragmentDepth = on;
        context->rs.fragment.discardSettings[2] = on ? 1.0f : 0.0f;
        context->rs.fragmentChanged = true;
    }
    // Another depth texture of the same size may have taken the place of the last one.
    if (name != s.fragmentDepthName) {
        s.fragmentDepthName = name;
        GlTexBindDepthUnit(context, name);
    }
}

// False when the item could not be drawn.
bool DrawItem(GlContext* context, const Item& item, uint32_t pass, const GlPassOutputs& outputs,
              bool texturesChanged, uint32_t textureSets[2]) {
    GlDrawState& s = State(context);
    const uint32_t passFlags = Word(item.pass, 3);
    const uint32_t drawFlags = Word(item.draw, 6);
    const uint32_t materialId = Word(item.pass, 2);
    if (texturesChanged && item.material) {
        uint32_t layerCount = 0;
        const uint32_t* layers = nullptr;
        Core<decltype(&IGrMaterialTexturesGetIds)>(GR_CORE_MATERIAL_TEXTURES_GET_IDS)(Word(item.material, 2),
                                                                                      &layerCount, &layers);
        uint32_t ids[SHADER_MAX_STAGES];
        const uint32_t count = std::min(outputs.samplerCount, SHADER_MAX_STAGES);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t layer = outputs.samplerLayers[i];
            // A layer past the material's layers binds nothing.
            ids[i] = layer >= 0 && uint32_t(layer) < layerCount ? layers[layer] : NONE;
        }
        float lod;
        const uint32_t lodWord = Word(item.material, 3);
        std::memcpy(&lod, &lodWord, 4);
        GlTexBindStages(context, count, ids, lod);
        ++textureSets[0];
        if (!pass)
            ++textureSets[1];
    }
    const bool lit = (passFlags & 0x80000) && !(item.prepared.fvf & GR_FVF_DIFFUSE);
    GlLightChoice lights;
    GlDrawChooseLights(context, Word(item.draw, 9), drawFlags, lit, &lights);
    const uint32_t constantCount = Word(item.draw, 11);
    const auto* constants =
        constantCount ? DdiResolve<const uint8_t>(item.draw, DDI_DRAW_CONSTANTS_OFFSET) : nullptr;
    if (!GlShaderSelectPrograms(context, materialId, drawFlags, pass, item.prepared.fvf,
                                lights.directionalCount, lights.pointCount, constants,
                                constants ? constantCount : 0))
        return false;
    if (lit)
        SetLights(context, lights);
    const uint32_t mask = (outputs.passFlags & 0x4) ? 0 : (outputs.passFlags & 0x8) ? 8 : 0xF;
    if (mask != s.colorMask) {
        g_gl.glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        s.colorMask = mask;
    }
    const uint32_t color = Word(item.draw, 7);
    // The render-state block keeps the factor and skips an unchanged one; a second copy here
    // would go stale when a shader metric remakes the block, and the stages would read white.
    if (passFlags & 0x40000)
        GlRenderStateSet(context, GL_RS_TEXTURE_FACTOR, 0);
    else if (passFlags & 0x20000)
        GlRenderStateSet(context, GL_RS_TEXTURE_FACTOR, color);
    float modelColor[4];
    GlColorFromArgb(color, modelColor);
    Send4(context, 48, modelColor);
    if (std::memcmp(modelColor, context->rs.fragment.modelColor, sizeof(modelColor))) {
        std::memcpy(context->rs.fragment.modelColor, modelColor, sizeof(modelColor));
        context->rs.fragmentChanged = true;
    }
    GlDrawApplyFog(context, drawFlags);
    const GlDepthState depth =
        GlDrawDepthState(context->depthDisabled, pass, passFlags, outputs.passFlags, drawFlags);
    ApplyDepth(context, s, depth);
    ApplyFragmentDepth(context, s, depth.test);
    Send4(context, 50, context->fogColor);
    Send4(context, 51, context->hazeParams);
    Send4(context, 52, context->fogParams);
    SetTransforms(context, s, item);
    GlDrawSetConstants(context, outputs.constants, lights, drawFlags, color, constants ? constantCount : 0,
                       constants);
    const float t = GlDrawTime(OsGetFileTime());
    const float time[4] = {t, t, t, t};
    Send4(context, 49, time);
    if (outputs.passFlags & 0x800)
        GlDrawSetTexTransforms(context, Word(item.draw, 2), outputs);
    if (outputs.passFlags & 0x400)
        GlDrawSetBumpEnv(context, Word(item.draw, 2), outputs);
    if (context->rs.fragmentChanged)
        GlFragmentStateUpload(context);
    const bool dynaset = item.type == DDI_CMD_BATCH_DRAW_DYNASET;
    GlBufferAlloc* index = item.prepared.index;
    GLenum mode = GL_TRIANGLES;
    // Wireframe fill: the edges of every triangle as lines, so that degenerate triangles still
    // show their outline.
    if (GlRenderStateGet(context, GL_RS_FILL_MODE) == 2) {
        // The edge list is made with the item's own vertex array bound: making a buffer binds it
        // as the bound array's indices.
        GlBufferBind(context, dynaset, Word(item.draw, 4), item.prepared.vertex, nullptr);
        const uint16_t* indices = nullptr;
        uint32_t indexCount = 0;
        if (!dynaset) {
            uint32_t vertexCount = 0;
            Core<decltype(&IGrGeosetGetIndices)>(GR_CORE_GEOSET_GET_INDICES)(Word(item.draw, 4), &indexCount,
                                                                             &indices, &vertexCount);
        } else if (index) {
            indices = reinterpret_cast<const uint16_t*>(GlBufferAllocWrite(context->bufferAllocator, index));
            indexCount = index->used / 2;
        } else {
            s_triangles.resize(item.prepared.vertexCount);
            for (uint32_t i = 0; i < item.prepared.vertexCount; ++i)
                s_triangles[i] = uint16_t(i);
            indices = s_triangles.data();
            indexCount = item.prepared.vertexCount;
        }
        GlDrawEdgeList(indices, indexCount, &s_lines);
        if (s_lines.empty())
            return true;
        GlBufferAlloc* edges =
            GlBufferAllocAlloc(context, context->bufferAllocator, false, 2, uint32_t(s_lines.size()), true);
        if (!edges)
            return false;
        std::memcpy(GlBufferAllocWrite(context->bufferAllocator, edges), s_lines.data(), s_lines.size() * 2);
        GlBufferAllocUpload(edges);
        index = edges;
        mode = GL_LINES;
    }
    GlBufferBind(context, dynaset, Word(item.draw, 4), item.prepared.vertex, index);
    if (!index) {
        // Without indices the vertex offset is already in the attribute pointers.
        g_gl.glDrawArrays(mode, 0, GLsizei(item.prepared.vertexCount));
        return true;
    }
    uint32_t first = 0, count = 0;
    GlBufferAllocGetRange(index, &first, &count);
    g_gl.glDrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t(first) * 2));
    return true;
}

}  // namespace GlDrawBatchDetail

// The pass's uniform list: pairs of constant id and register word, each sent by name. Named
// uniforms give the few values that belong to the item (the rest reach the program through its
// location table), material constants the item's own value, else the device's, else zero.
void GlDrawSetConstants(GlContext* context, const GlConstantMap* list, const GlLightChoice& lights,
                        uint32_t drawFlags, uint32_t color, uint32_t constantCount,
                        const uint8_t* constants) {
    using namespace GlDrawBatchDetail;
    GlProgram* program = context->drawSelected.program;
    if (!list || !program)
        return;
    auto getName = Core<decltype(&IGrMaterialConstantGetName)>(GR_CORE_MATERIAL_CONSTANT_GET_NAME);
    for (uint32_t i = 0; i + 1 < list->Count(); i += 2) {
        const uint32_t id = (*list)[i];
        auto found = program->listLocations.find(id);
        if (found == program->listLocations.end()) {
            const char* name = id < GL_NAMED_UNIFORMS ? GlConstantName(id)
                               : getName              ? getName(id - GL_NAMED_UNIFORMS)
                                                      : nullptr;
            const GLint location = name ? g_gl.glGetUniformLocation(program->program, name) : -1;
            found = program->listLocations.emplace(id, location).first;
        }
        const GLint location = found->second;
        if (location < 0)
            continue;
        float value[4] = {};
        const bool directional = lights.directionalCount && !(drawFlags & 0x1000);
        switch (id) {
            case 6:
                std::memcpy(value, lights.ambient, sizeof(value));
                break;
            case 7:
                if (directional)
                    std::memcpy(value, context->lights[lights.directional[0]].color, sizeof(value));
                break;
            case 15:
                if (directional)
                    std::memcpy(value, context->lights[lights.directional[0]].vector, 3 * sizeof(float));
                break;
            case 48:
                GlColorFromArgb(color, value);
                break;
            case 50:
                std::memcpy(value, context->fogColor, sizeof(value));
                break;
            default:
                if (id < GL_NAMED_UNIFORMS)
                    continue;  // sent by the steps that own them
                if (!Dx9ShaderFindItemConstant(constantCount, constants, id, value))
                    GlDeviceConstantFind(context, id, value);
                break;
        }
        // A named uniform has one value per program, which the other steps send through the
        // table cache: a second cache of the same location would go stale.
        if (id < GL_NAMED_UNIFORMS)
            GlUniformSet4(context, uint32_t(location) & 0xFFFF, value);
        else
            GlUniformSetList4(context, location, value);
    }
}

// grTexTrans0 to grTexTrans7: the model's matrix of each coordinate set with a transform.
void GlDrawSetTexTransforms(GlContext* context, uint32_t modelId, const GlPassOutputs& outputs) {
    using namespace GlDrawBatchDetail;
    const uint32_t sets = outputs.texCoordCount;
    if (!(sets <= SHADER_MAX_STAGES))
        AssertFailed("selected->texCoordCount <= arrsize(sourceCoords3d)", __FILE__, __LINE__);
    auto get = Core<decltype(&IGrModelGetTexture4x4)>(GR_CORE_MODEL_GET_TEXTURE_4X4);
    if (!sets || !outputs.transforms || !get)
        return;
    uint32_t indices[SHADER_MAX_STAGES];
    uint32_t is3d[SHADER_MAX_STAGES];
    for (uint32_t i = 0; i < sets; ++i) {
        indices[i] = uint32_t(outputs.transforms[i]);
        is3d[i] = outputs.texSources && (outputs.texSources[i] & 0x10000) ? 1 : 0;
    }
    const float(*matrices)[16] = nullptr;
    get(modelId, sets, indices, is3d, &matrices);
    if (!matrices)
        return;
    for (uint32_t i = 0; i < sets; ++i) {
        const uint32_t word = context->drawSelected.locations[39 + i];
        if (indices[i] == NONE || word == NONE)
            continue;
        float t[4][4];
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                t[r][c] = matrices[i][c * 4 + r];
        GlUniformSetArray(context, (3u << 16) | (word & 0xFFFF), &t[0][0]);
    }
}

// The bump-environment matrices of the stages that ask for them, into the fragment block.
void GlDrawSetBumpEnv(GlContext* context, uint32_t modelId, const GlPassOutputs& outputs) {
    using namespace GlDrawBatchDetail;
    const uint32_t stages = std::min(outputs.texCoordCount, SHADER_MAX_STAGES);
    auto get = Core<decltype(&IGrModelGetBumpEnvMatrices)>(GR_CORE_MODEL_GET_BUMP_ENV_MATRICES);
    if (!stages || !outputs.transforms || !get)
        return;
    uint32_t indices[SHADER_MAX_STAGES];
    for (uint32_t i = 0; i < stages; ++i)
        indices[i] = uint32_t(outputs.transforms[i]);
    const float(*matrices)[4] = nullptr;
    get(modelId, stages, indices, &matrices);
    if (!matrices)
        return;
    float(*block)[4] = context->rs.fragment.bumpEnvMat;
    for (uint32_t i = 0; i < stages; ++i) {
        float value[4];
        if (indices[i] == NONE || !(indices[i] & 0x100) || !GlDrawBumpMatrix(matrices[i], value))
            continue;
        if (std::memcmp(block[i], value, sizeof(value))) {
            std::memcpy(block[i], value, sizeof(value));
            context->rs.fragmentChanged = true;
        }
    }
}

uint32_t GlDrawBatch(GlContext* context, const DdiRecord& batch) {
    using namespace GlDrawBatchDetail;
    ASSERT(context->devContext);
    std::vector<Item>& items = BuildItems(context, batch);
    if (items.empty())
        return DDI_OK;
    context->drawInBatch = true;
    uint32_t draws = 0;
    uint32_t textureSets[2] = {};  // all, and those of first passes
    for (size_t start = 0; start < items.size();) {
        // The run of items that share the pass record.
        size_t end = start + 1;
        while (end < items.size() && items[end].pass == items[start].pass)
            ++end;
        const uint32_t materialId = Word(items[start].pass, 2);
        for (uint32_t pass = 0;; ++pass) {
            GlPassOutputs outputs;
            bool last = true;
            if (!GlShaderBeginPass(context, materialId, pass, &outputs, &last))
                break;
            const uint8_t* lastMaterial = nullptr;
            for (size_t i = start; i < end; ++i) {
                if (!items[i].ready || !items[i].prepared.vertex)
                    continue;
                if (DrawItem(context, items[i], pass, outputs,
                             i == start || items[i].material != lastMaterial, textureSets))
                    ++draws;
                lastMaterial = items[i].material;
            }
            if (last)
                break;
        }
        start = end;
    }
    context->drawInBatch = false;
    // An item that set render states but did not draw leaves its block for the next user.
    if (context->rs.fragmentChanged)
        GlFragmentStateUpload(context);
    GlTexUnbindAll(context);
    if (context->drawState)
        context->drawState->lastView = NONE;
    context->drawSelected.shader = nullptr;
    if (auto perf = Core<decltype(&GrPerfAddCounter)>(GR_CORE_PERF_ADD_COUNTER)) {
        perf(2, draws);
        perf(6, textureSets[1]);
        perf(7, textureSets[0]);
    }
    return DDI_OK;
}

void GlDrawEnableColorWrites(GlContext* context) {
    GlDrawState& s = GlDrawBatchDetail::State(context);
    if (s.colorMask == 0xF)
        return;
    g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    s.colorMask = 0xF;
}

void GlDrawEnableDepthWrites(GlContext* context) {
    GlDrawState& s = GlDrawBatchDetail::State(context);
    if (s.depthWrite && context->depthWrite)
        return;
    g_gl.glDepthMask(GL_TRUE);
    s.depthWrite = true;
    context->depthWrite = true;
}

void GlDrawResetState(GlContext* context) {
    GlDrawBatchDetail::State(context) = GlDrawState{};
    // The GL context outlives the surface: its state is put back to what the caches now say,
    // else a cache that believes a state off would never turn it off.
    if (!context->devContext || !context->devSurface)
        return;
    g_gl.glDisable(GL_DEPTH_TEST);
    g_gl.glDepthFunc(GL_LESS);
    g_gl.glDepthMask(GL_TRUE);
    context->depthWrite = true;
    g_gl.glDisable(GL_POLYGON_OFFSET_FILL);
    g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GlTexBindDepthUnit(context, 0);
}

void GlDrawReleaseArrays() {
    using namespace GlDrawBatchDetail;
    for (auto* array : {&s_items, &s_group})
        std::vector<Item>().swap(*array);
    for (auto* array : {&s_triangles, &s_lines})
        std::vector<uint16_t>().swap(*array);
}

void GlDrawDestroy(GlContext* context) {
    delete context->drawState;
    context->drawState = nullptr;
}
