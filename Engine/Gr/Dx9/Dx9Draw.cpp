// DDI_CMD_DRAW_BATCH: the batch's items become drawable entries (buffers filled, grouped by vertex
// format within each run), then every material's passes walk its run of entries, setting the
// textures, vertex shader, lights, states and constants each entry needs and drawing it.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Engine/Gr/Dx9/Dx9Batch.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Platform/D3d9/D3d9Shader.h"

#include <cstring>
#include <vector>

namespace Dx9DrawDetail {

// All ones stands for "absent" on several paths: a constant the vertex shader has no register for,
// a stage without a texture, and a transform index of -1 once it is cast to unsigned.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t RS_TEXTUREFACTOR = 60;
constexpr uint32_t RS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t RS_COLORWRITEENABLE = 168;
constexpr uint32_t ID_BONES = 53;
constexpr uint32_t ID_MODEL_COLOR = 48;
constexpr uint32_t ID_TIME = 49;
constexpr uint32_t ID_HAZE_COLOR = 50;
constexpr uint32_t ID_HAZE_HEIGHT = 51;
constexpr uint32_t ID_HAZE_PARAMS = 52;
constexpr uint32_t SHADER_TEXTURE_FACTOR_ZERO = 0x40000;
constexpr uint32_t SHADER_TEXTURE_FACTOR_COLOR = 0x20000;
constexpr uint32_t PASS_NO_COLOR_WRITE = 0x4;
constexpr uint32_t PASS_ALPHA_WRITE_ONLY = 0x8;
constexpr uint32_t PASS_BUMP_ENV = 0x400;
constexpr uint32_t PASS_TEXTURE_TRANSFORMS = 0x800;
constexpr uint32_t ID_TEX_TRANS = 39;
constexpr uint32_t MAX_TEX_SETS = 7;
constexpr uint32_t ITEM_FOG_OFF = 0x100;
constexpr uint32_t ITEM_NO_MULTISAMPLE = 0x200;
constexpr uint32_t MAX_STAGES = 8;

// An entry points into the batch's own data, so it is usable only while that batch is. The
// material pointer is compared for identity to find where a run ends and is not read through.
struct Entry {
    const uint8_t* item;
    uint32_t type;
    uint32_t textureSet;
    float textureDepth;
    const uint8_t* material;  // the batch's material record the entry came under
    uint32_t shaderId;
    uint32_t shaderFlags;
    DxItemBuffers buffers;
};

// Process-wide, rebuilt for every batch (single calling thread).
struct DrawList {
    std::vector<Entry> entries;
    CDx9DrawOrder order;
};

// The list outlives the batch so that its vector keeps its capacity from one batch to the next;
// Dx9DrawReleaseArrays gives the memory back.
DrawList& List() {
    static DrawList s_list;
    return s_list;
}

// Material and texture set items are running state for the draw items after them. A new material
// does not reset the texture set: with set 5, material A, draw, material B, draw, both entries
// carry set 5.
void BuildList(Dx9Context* c, const DdiRecord& batch, DrawList* list) {
    list->entries.clear();
    list->order = CDx9DrawOrder();
    const uint8_t* material = nullptr;
    uint32_t shaderId = 0;
    uint32_t shaderFlags = 0;
    uint32_t textureSet = 0;
    float textureDepth = 0.0f;
    CDdiReader items = CDdiReader::Items(batch);
    DdiRecord item;
    while (items.Next(&item)) {
        switch (item.type) {
            case DDI_CMD_BATCH_MATERIAL:
                material = item.data;
                shaderId = item.Word(DDI_BATCH_ITEM_ID_OFFSET);
                shaderFlags = item.Word(DDI_BATCH_ITEM_VALUE_OFFSET);
                continue;
            case DDI_CMD_BATCH_TEXTURE_SET:
                textureSet = item.Word(DDI_BATCH_ITEM_ID_OFFSET);
                textureDepth = item.Float(DDI_BATCH_ITEM_VALUE_OFFSET);
                continue;
            case DDI_CMD_BATCH_DRAW_DYNASET:
            case DDI_CMD_BATCH_DRAW_GEOSET:
                break;
            default:
                continue;
        }
        // The core opens every batch with its material; an item before one cannot be drawn.
        ASSERT(material);
        Entry e{item.data, item.type, textureSet, textureDepth, material, shaderId, shaderFlags, {}};
        const bool filled = item.type == DDI_CMD_BATCH_DRAW_GEOSET
                                ? DxBufferFillGeoset(c, shaderFlags, item.data, &e.buffers)
                                : DxBufferFillDynaset(c, item.data, &e.buffers);
        // An entry whose buffers could not be filled is still added, so entries and order.Add
        // calls stay one to one and the sorted indices hit the right entries. Its null vertex
        // buffer makes the draw loop pass over it.
        if (!filled)
            e.buffers = {};
        list->entries.push_back(e);
        list->order.Add(item.Word(DDI_DRAW_SEQUENCE_OFFSET), e.buffers.format);
    }
    list->order.Finish();
}

// A clear bit in draw.valid means the device's value is unknown, so the state is sent even if the
// cached number happens to match. The bit is set only after the send, together with the cached
// value.
void SetCachedState(Dx9Context* c, uint32_t bit, uint32_t* cached, uint32_t state, uint32_t value) {
    if ((c->draw.valid & bit) && *cached == value)
        return;
    DxCheckResult(c->device->SetRenderState(state, value));
    *cached = value;
    c->draw.valid |= bit;
}

void UploadVector(Dx9Context* c, const uint32_t* registerMap, uint32_t id, const float v[4]) {
    // The low half of a map word is the first register and the high half the register count:
    // 0x0001000A is one register at 10. A zero count skips the vertex upload, while the pixel side
    // is looked up by id either way.
    const uint32_t word = registerMap[id];
    if (word != NONE && (word >> 16))
        DxSetVertexConstant(c, word & 0xFFFF, v);
    DxSetPixelNamed(c, id, v, 1);
}

void SetFog(Dx9Context* c, uint32_t itemFlags) {
    // Fog turned off on the context forces the item's fog-off bit, so an item can switch fog off
    // but not on against the context.
    const uint32_t word = itemFlags | (c->fogEnabled ? 0 : ITEM_FOG_OFF);
    // The xor leaves just the bits that differ from the last item: 0x100 followed by 0x300 gives
    // 0x200, and only multisampling is touched. Without a valid previous word all bits count as
    // changed and both states are considered.
    const uint32_t changed = (c->draw.valid & DX_DRAW_FOG) ? word ^ c->draw.fogWord : 0xFFFFFFFF;
    if (changed & ITEM_FOG_OFF)
        Dx9ShaderSetRenderState(c, D3DRS_FOGENABLE, (word & ITEM_FOG_OFF) ? 0 : 1);
    if ((changed & ITEM_NO_MULTISAMPLE) && c->msType)
        DxCheckResult(
            c->device->SetRenderState(RS_MULTISAMPLEANTIALIAS, (word & ITEM_NO_MULTISAMPLE) ? 0 : 1));
    c->draw.fogWord = word;
    c->draw.valid |= DX_DRAW_FOG;
}

void SetDepth(Dx9Context* c, const Dx9DepthStates& d) {
    Dx9ShaderSetRenderState(c, D3DRS_ZFUNC, d.zfunc);
    Dx9ShaderSetRenderState(c, D3DRS_ZWRITEENABLE, d.zwrite);
    Dx9ShaderSetRenderState(c, D3DRS_ZENABLE, d.zenable);
    uint32_t bits;
    // Direct3D takes the float bias as a raw 32-bit word, so 1.0 goes in as 0x3F800000. Comparing
    // the bits instead of the floats also means a NaN equal to the cached one is not sent again.
    std::memcpy(&bits, &d.depthBias, 4);
    uint32_t cached;
    std::memcpy(&cached, &c->draw.depthBias, 4);
    if (!(c->draw.valid & DX_DRAW_DEPTH) || bits != cached) {
        DxCheckResult(c->device->SetRenderState(D3DRS_DEPTHBIAS, bits));
        c->draw.depthBias = d.depthBias;
        c->draw.valid |= DX_DRAW_DEPTH;
    }
}

// View and projection of the item's frustum (with the user clip planes), and its world matrix:
// identity for vertices already in world space, else the first group matrix, all groups going up
// as the bone palette.
void UploadTransforms(Dx9Context* c, const Entry& e, const uint32_t* registerMap) {
    const uint32_t frustum = DdiReadWord(e.item, DDI_DRAW_FRUSTUM_OFFSET);
    float view[16], projection[16], eye[3];
    IGrFrustumGetMatrices(frustum, view, projection, eye);
    if (c->clipPlaneCount) {
        float viewProj[16];
        DxMatrixMultiply(viewProj, view, projection);
        // With no user clip planes on the device, the single plane is worked into the projection
        // instead. The changed projection has to be in place before the upload at the end of this
        // method.
        if (c->adapter.compat & DX_COMPAT_NO_CLIP_PLANES) {
            ASSERT(c->clipPlanes == 1);
            float oblique[16];
            DxObliqueProjection(oblique, view, projection, c->clipPlaneArray[0]);
            std::memcpy(projection, oblique, sizeof(projection));
        } else if (!(c->draw.valid & DX_DRAW_CLIP_FRUSTUM) || c->draw.clipFrustum != frustum) {
            // Planes move between spaces by the inverse transpose of the point matrix. The result
            // depends on the frustum, so it is applied again only when the frustum id changes or
            // the valid bit has been cleared.
            float inverse[16];
            DxMatrixInverseTranspose(inverse, viewProj);
            DxDeviceApplyClipPlanes(c, reinterpret_cast<const float(*)[4]>(inverse));
            c->draw.clipFrustum = frustum;
            c->draw.valid |= DX_DRAW_CLIP_FRUSTUM;
        }
    }
    float world[16];
    const float* worldPtr = nullptr;
    if (!e.buffers.worldSpace) {
        uint32_t count = 0;
        const float(*groups)[12] = nullptr;
        IGrModelGetMatrices3x4(DdiReadWord(e.item, DDI_DRAW_MODEL_OFFSET),
                               DdiReadWord(e.item, DDI_DRAW_SUBMODEL_OFFSET), &count, &groups);
        ASSERT(count);
        const uint32_t bones = registerMap[ID_BONES];
        // The count in the map word is replaced by what the model really has: two groups send 2 *
        // 3 = 6 registers, starting at the register in the low half.
        if (bones != NONE)
            DxSetVertexConstants(c, (bones & 0xFFFF) | ((count * 3) << 16), groups[0]);
        DxSetPixelNamed(c, ID_BONES, groups[0], count * 3);
        // Each 3 x 4 group matrix is three registers, one per column of the row-vector form.
        for (uint32_t i = 0; i < 4; ++i) {
            for (uint32_t j = 0; j < 3; ++j)
                world[i * 4 + j] = groups[0][j * 4 + i];
            // The fourth column is filled in as 0, 0, 0, 1. For i = 3 the loop above has put
            // elements 3, 7 and 11 of the group, its translation, into world[12] to world[14].
            world[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
        }
        worldPtr = world;
    }
    Dx9BatchUploadTransforms(c, view, projection, eye, worldPtr, registerMap);
    c->draw.frustum = frustum;
    c->draw.valid |= DX_DRAW_FRUSTUM;
}

// The pass names a layer for each stage and the entry's texture set turns layers into texture ids.
// With layers 1, -1, 0 and set ids 70, 71 the stages get 71, NONE, 70. A missing callback leaves
// the layer count at 0, so any stage that wants a layer trips the ASSERT.
void BindTextures(Dx9Context* c, const Entry& e, const Dx9PassOutputs& pass) {
    uint32_t layerCount = 0;
    const uint32_t* layerIds = nullptr;
    if (auto get = Dx9Callback<decltype(&IGrMaterialTexturesGetIds)>(GR_CORE_MATERIAL_TEXTURES_GET_IDS))
        get(e.textureSet, &layerCount, &layerIds);
    uint32_t ids[MAX_STAGES];
    const uint32_t stages = pass.stageCount < MAX_STAGES ? pass.stageCount : MAX_STAGES;
    for (uint32_t i = 0; i < stages; ++i) {
        const int32_t layer = pass.texLayers ? pass.texLayers[i] : -1;
        if (layer < 0) {
            ids[i] = NONE;
            continue;
        }
        ASSERT(uint32_t(layer) < layerCount);
        ids[i] = layerIds[layer];
    }
    DxTextureBindSamplers(c, stages, ids, e.textureDepth);
}

void SetBumpEnv(Dx9Context* c, const Entry& e, const Dx9PassOutputs& pass) {
    uint32_t indices[MAX_STAGES];
    const uint32_t stages = pass.stageCount < MAX_STAGES ? pass.stageCount : MAX_STAGES;
    for (uint32_t i = 0; i < stages; ++i)
        indices[i] = pass.texTransforms ? uint32_t(pass.texTransforms[i]) : NONE;
    const float(*matrices)[4] = nullptr;
    IGrModelGetBumpEnvMatrices(DdiReadWord(e.item, DDI_DRAW_MODEL_OFFSET), stages, indices, &matrices);
    if (!matrices)
        return;
    // NONE has bit 0x100 set too, so it must be ruled out separately before the bit can select a
    // stage: index 0x102 gets its matrix, index 2 does not.
    for (uint32_t j = 0; j < stages; ++j)
        if (indices[j] != NONE && (indices[j] & 0x100))
            Dx9BatchSetBumpEnv(c, j, matrices[j]);
}

// grTexTrans i for every set of the pass with a transform: the model's matrix, transposed.
void UploadTextureTransforms(Dx9Context* c, const Entry& e, const Dx9PassOutputs& pass,
                             const uint32_t* registerMap) {
    // A pass that gives no texture coordinate count is taken to have one set for each stage.
    const uint32_t sets = pass.texCoordCount ? pass.texCoordCount : pass.stageCount;
    ASSERT(sets <= MAX_TEX_SETS);
    if (!sets || !pass.texTransforms)
        return;
    uint32_t indices[MAX_TEX_SETS];
    const uint32_t is3d[MAX_TEX_SETS] = {};
    for (uint32_t i = 0; i < sets; ++i)
        indices[i] = uint32_t(pass.texTransforms[i]);
    const float(*matrices)[16] = nullptr;
    IGrModelGetTexture4x4(DdiReadWord(e.item, DDI_DRAW_MODEL_OFFSET), sets, indices, is3d, &matrices);
    if (!matrices)
        return;
    for (uint32_t i = 0; i < sets; ++i) {
        // The matrix is skipped only when neither side reads it: the vertex map has no register
        // and the pixel side has none recorded for this id.
        const uint32_t word = registerMap[ID_TEX_TRANS + i];
        if (indices[i] == NONE || (word == NONE && !c->draw.pixelRegisters[ID_TEX_TRANS + i]))
            continue;
        float transposed[16];
        // Transposing puts one column of the matrix in each register. The vertex side receives as
        // many as its map word says, the pixel side the first three.
        DxMatrixTranspose(transposed, matrices[i]);
        if (word != NONE)
            DxSetVertexConstants(c, word, transposed);
        DxSetPixelNamed(c, ID_TEX_TRANS + i, transposed, 3);
    }
}

// The draw of one entry with its buffers bound; false when the driver failed inside.
void Draw(Dx9Context* c, const Entry& e) {
    DxBufferSetStream(c, e.buffers.vertex);
    uint32_t firstVertex = 0;
    uint32_t vertices = 0;
    DxBufferGetRange(e.buffers.vertex, &firstVertex, &vertices);
    HRESULT hr;
    if (e.buffers.index) {
        DxBufferSetIndices(c, e.buffers.index);
        uint32_t firstIndex = 0;
        uint32_t indices = 0;
        DxBufferGetRange(e.buffers.index, &firstIndex, &indices);
        // The buffer's first vertex goes in as the base, so an item's indices count from its own
        // vertex 0 wherever its range lies. A range of 36 indices draws 12 triangles.
        hr = c->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(firstVertex), 0,
                                             e.buffers.vertexCount, firstIndex, indices / 3);
    } else {
        hr = c->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, e.buffers.vertexCount / 3);
    }
    // A driver failure raises resetPending, which ends the loop in Dx9BatchDraw and makes it
    // return 3. A lost device is let through without a report from here; other results go to
    // DxCheckResult.
    if (hr == D3DERR_DRIVERINTERNALERROR)
        c->resetPending = true;
    else if (hr != D3DERR_DEVICELOST)
        DxCheckResult(hr);
}

}  // namespace Dx9DrawDetail

void Dx9DrawReleaseArrays() {
    Dx9DrawDetail::DrawList& list = Dx9DrawDetail::List();
    // Swapping with an empty temporary frees the storage, which clear() would keep.
    std::vector<Dx9DrawDetail::Entry>().swap(list.entries);
    list.order = CDx9DrawOrder();
}

// Walks the sorted entries in runs of equal material. At the end of a run the index either goes
// back to the run's start for the next pass or moves on to the next material. Failing to open the
// scene, a lost device or a pending reset returns early, before any entry is drawn.
uint32_t Dx9BatchDraw(Dx9Context* c, const DdiRecord& batch) {
    using namespace Dx9DrawDetail;
    ASSERT(c->device);
    if (!c->inScene) {
        if (const uint32_t result = DxDeviceBeginScene(c))
            return result;
    }
    if (c->devLost)
        return DDI_ERR_DEVICE_LOST;
    // The ambient colour comes from the batch record itself and is set even when the batch turns
    // out to hold nothing to draw.
    SetCachedState(c, DX_DRAW_AMBIENT, &c->draw.ambient, D3DRS_AMBIENT, batch.Word(8));

    DrawList& list = List();
    BuildList(c, batch, &list);
    const std::vector<uint32_t>& order = list.order.Order();
    if (order.empty())
        return DDI_OK;
    if (c->resetPending)
        return 3;

    // From here on the loop is left only by its condition or the break, with no return, so the
    // clean-up below it is reached and lowers this flag again.
    c->drawInBatch = true;
    uint32_t draws = 0;
    uint32_t materials = 0;
    uint32_t passes = 0;
    // True when the pass in progress is its material's last, so that the next change of material
    // opens a new run instead of repeating this one. It starts true so that the first entry
    // selects its material.
    bool startNewMaterial = true;
    const uint8_t* selectedMaterial = nullptr;
    uint32_t selectedShader = 0;
    uint32_t pass = 0;
    size_t runStart = 0;
    size_t at = 0;
    bool haveTextures = false;
    uint32_t boundTextureSet = 0;
    uint32_t boundPass = 0;
    Dx9PassOutputs outputs{};
    uint32_t registerMap[SHADER_NAMED_CONSTANTS];
    // Read once, so that all entries and passes of the batch derive their time from the same clock
    // value.
    const uint64_t clock = OsGetFileTime();
    while (!c->devLost && !c->resetPending) {
        // Past the end the entry is null, which counts as a change of material; without that the
        // last run would never get its second pass.
        const Entry* e = at < order.size() ? &list.entries[order[at]] : nullptr;
        bool passChanged = false;
        // For entries A, A, B where A has two passes: 0 and 1 are drawn in pass 0, B at index 2
        // sends the index back to 0 for pass 1, 0 and 1 are drawn again, and only then does index
        // 2 start B at pass 0.
        if (!e || e->material != selectedMaterial) {
            passChanged = true;
            if (startNewMaterial) {
                if (!e)
                    break;
                selectedMaterial = e->material;
                selectedShader = e->shaderId;
                pass = 0;
                runStart = at;
            } else {
                ++pass;
                at = runStart;
                e = &list.entries[order[at]];
            }
            bool lastPass = true;
            outputs = {};
            if (!Dx9ShaderBeginPass(c, selectedShader, pass, &outputs, &lastPass)) {
                startNewMaterial = true;
                selectedMaterial = nullptr;
                ++at;
                continue;
            }
            startNewMaterial = lastPass;
            Dx9BatchSelectPixelConstants(c, outputs.pixelConstants);
        }
        // Moved on before the checks below, so that each continue after this point goes to the
        // next entry instead of meeting the same one again.
        ++at;
        if (!e->buffers.vertex)
            continue;

        // Entries of one pass that share a texture set keep the bound textures. The two counters
        // follow these binds: sets 3, 3, 4 in pass 0 of one run add 2 to both.
        if (passChanged || !haveTextures || e->textureSet != boundTextureSet || pass != boundPass) {
            BindTextures(c, *e, outputs);
            haveTextures = true;
            boundTextureSet = e->textureSet;
            boundPass = pass;
            ++passes;
            if (!pass)
                ++materials;
        }

        const uint32_t itemFlags = DdiReadWord(e->item, DDI_DRAW_MATERIAL_FLAGS_OFFSET);
        Dx9ItemLights lights;
        const bool lit =
            Dx9BatchItemIsLit(e->shaderFlags, e->buffers.format) &&
            Dx9BatchGatherLights(c, DdiReadWord(e->item, DDI_DRAW_LIGHT_SET_OFFSET), itemFlags, &lights);
        // An unlit entry needs zero light counts, because the counts take part in choosing the
        // vertex shader and the lights are also handed to the pixel constants.
        if (!lit)
            lights = {};

        const uint32_t constantCount = DdiReadWord(e->item, DDI_DRAW_CONSTANT_COUNT_OFFSET);
        const auto* constants =
            constantCount ? DdiResolve<const uint8_t>(e->item, DDI_DRAW_CONSTANTS_OFFSET) : nullptr;
        // Fills registerMap for the chosen shader, so it has to come before every upload below. If
        // no shader can be selected the entry is skipped for this pass.
        if (!Dx9ShaderSelectVertexShader(c, selectedShader, itemFlags, pass, e->buffers.format,
                                         lights.directionalCount, lights.omniCount, constantCount, constants,
                                         registerMap))
            continue;
        if (lit)
            Dx9BatchUploadLights(c, lights, registerMap);

        const uint32_t applied = outputs.passFlags;
        // The mask has one bit per channel: 15 writes all four, 8 alpha alone, 0 none. When both
        // flags are set, writing nothing wins.
        SetCachedState(c, DX_DRAW_COLOR_WRITE, &c->draw.colorWrite, RS_COLORWRITEENABLE,
                       (applied & PASS_NO_COLOR_WRITE)     ? 0
                       : (applied & PASS_ALPHA_WRITE_ONLY) ? 8
                                                           : 15);
        const uint32_t color = DdiReadWord(e->item, DDI_DRAW_COLOR_OFFSET);
        // The zero flag wins over the colour flag. With neither set, the factor stays as an
        // earlier entry left it.
        if (e->shaderFlags & SHADER_TEXTURE_FACTOR_ZERO)
            SetCachedState(c, DX_DRAW_TEXTURE_FACTOR, &c->draw.textureFactor, RS_TEXTUREFACTOR, 0);
        else if (e->shaderFlags & SHADER_TEXTURE_FACTOR_COLOR)
            SetCachedState(c, DX_DRAW_TEXTURE_FACTOR, &c->draw.textureFactor, RS_TEXTUREFACTOR, color);
        // The colour is packed with alpha in the top byte and is unpacked to red, green, blue,
        // alpha: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
        const float modelColor[4] = {float((color >> 16) & 0xFF) / 255.0f,
                                     float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                                     float(color >> 24) / 255.0f};
        UploadVector(c, registerMap, ID_MODEL_COLOR, modelColor);
        SetFog(c, itemFlags);
        SetDepth(c, Dx9BatchDepthStates(c->depthDisabled, pass, applied, e->shaderFlags, itemFlags));
        UploadVector(c, registerMap, ID_HAZE_COLOR, c->hazeColor);
        UploadVector(c, registerMap, ID_HAZE_HEIGHT, c->hazeHeight);
        UploadVector(c, registerMap, ID_HAZE_PARAMS, c->hazeParams);
        UploadTransforms(c, *e, registerMap);
        if (outputs.pixelConstants)
            Dx9BatchUploadPixelConstants(c, *outputs.pixelConstants, constantCount, constants, lights, color,
                                         itemFlags);
        const float t = Dx9BatchTime(clock);
        const float time[4] = {t, t, t, t};
        UploadVector(c, registerMap, ID_TIME, time);
        if (applied & PASS_TEXTURE_TRANSFORMS)
            UploadTextureTransforms(c, *e, outputs, registerMap);
        if (applied & PASS_BUMP_ENV)
            SetBumpEnv(c, *e, outputs);

        Draw(c, *e);
        ++draws;
    }

    DxCheckResult(c->device->SetStreamSource(0, nullptr, 0, 0));
    DxCheckResult(c->device->SetIndices(nullptr));
    c->drawInBatch = false;
    Dx9BatchSelectPixelConstants(c, nullptr);
    DxTextureUnbindAll(c);
    DxCheckResult(c->device->SetPixelShader(nullptr));
    DxCheckResult(c->device->SetVertexShader(nullptr));
    // The cached bindings are cleared along with the device's. If they kept the old pointers, the
    // next batch could take a shader or buffer as still bound and leave out setting it.
    c->states.pixelShader = nullptr;
    c->states.vertexShader = nullptr;
    c->draw.indexBuffer = nullptr;
    c->draw.vertexBuffer = nullptr;
    c->draw.stride = 0;
    // Only the frustum bit is dropped here. Fog, depth, colour write and the other cached states
    // still match the device and carry over to the next batch.
    c->draw.valid &= ~DX_DRAW_FRUSTUM;
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, draws);
    GrPerfAddCounter(GR_COUNTER_MATERIALS, materials);
    GrPerfAddCounter(GR_COUNTER_MATERIAL_PASSES, passes);
    return c->resetPending ? 3 : DDI_OK;
}
