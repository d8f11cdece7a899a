/*
 * Turns a draw item's state into Direct3D 9 shader constants and depth settings, and orders items
 * for drawing. Dx9BatchSetLight fills the context's light slots, Dx9BatchGatherLights picks an
 * item's lights from them, and the upload functions send lights, matrices and colours on. Vertex
 * registers come from the caller's register map. Pixel registers come from
 * context->draw.pixelRegisters, so Dx9BatchSelectPixelConstants has to run for a shader before its
 * transforms and lights are uploaded. The constant setters keep a copy of the registers in
 * context->states and skip a device call when the bits are unchanged. CDx9DrawOrder stands apart
 * and groups items of one sequence by vertex format.
 */
#include "Engine/Gr/Dx9/Dx9Batch.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Dx9BatchDetail {

// Marks an id the vertex shader does not use. It must be tested before a word is split, since its
// upper half would read as a count of 65535.
constexpr uint32_t NONE = 0xFFFFFFFF;
// These ids index both the register map and pixelRegisters. Light ids are bases to which the
// light's index is added: the second directional light has its colour at id 8 and its direction at
// id 16.
constexpr uint32_t ID_PROJECTION = 0;
constexpr uint32_t ID_VIEW = 1;
constexpr uint32_t ID_VIEW_PROJ = 2;
constexpr uint32_t ID_WORLD = 3;
constexpr uint32_t ID_WORLD_VIEW = 4;
constexpr uint32_t ID_WORLD_VIEW_PROJ = 5;
constexpr uint32_t ID_AMBIENT = 6;
constexpr uint32_t ID_DIR_DIFFUSE = 7;
constexpr uint32_t ID_DIR_DIR = 15;
constexpr uint32_t ID_PT_DIFFUSE = 23;
constexpr uint32_t ID_PT_POS = 31;
constexpr uint32_t ID_CAMERA = 47;

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Uploads a matrix transposed to the registers the map gives its id, and to the pixel shader's.
void UploadMatrix(Dx9Context* context, const uint32_t* registerMap, uint32_t id, const float m[16]) {
    const uint32_t word = registerMap[id];
    if (word == NONE && !context->draw.pixelRegisters[id])
        return;
    float transposed[16];
    DxMatrixTranspose(transposed, m);
    if (word != NONE)
        DxSetVertexConstants(context, word, transposed);
    DxSetPixelNamed(context, id, transposed, 4);
}

void UploadVector(Dx9Context* context, const uint32_t* registerMap, uint32_t id, const float v[4]) {
    const uint32_t word = registerMap[id];
    // The upper half of the word is the register count and the lower half the first register; a
    // count of zero means nothing to set.
    if (word != NONE && (word >> 16))
        DxSetVertexConstant(context, word & 0xFFFF, v);
    DxSetPixelNamed(context, id, v, 1);
}

}  // namespace Dx9BatchDetail

// ---- Matrices ----

namespace Dx9BatchDetail {

// Row i of a x b, each element summed in the order k = 0..3, so that the plain and the
// transposing forms give the same bits.
inline void ProductRow(float r[4], const float* a, const float b[16]) {
    for (uint32_t j = 0; j < 4; ++j)
        r[j] = a[0] * b[j];
    for (uint32_t j = 0; j < 4; ++j)
        r[j] += a[1] * b[4 + j];
    for (uint32_t j = 0; j < 4; ++j)
        r[j] += a[2] * b[8 + j];
    for (uint32_t j = 0; j < 4; ++j)
        r[j] += a[3] * b[12 + j];
}

}  // namespace Dx9BatchDetail

// Vectors are rows here, so a is applied before b. The product is built in a local array, which
// lets out be the same matrix as a or b.
void DxMatrixMultiply(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (uint32_t i = 0; i < 4; ++i)
        Dx9BatchDetail::ProductRow(r + i * 4, a + i * 4, b);
    std::memcpy(out, r, sizeof(r));
}

// Gives the transpose of a x b in one go: row i of the product is written as column i. Sharing
// ProductRow with DxMatrixMultiply keeps the results bit-identical to multiplying and then
// transposing.
void DxMatrixMultiplyTransposed(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (uint32_t i = 0; i < 4; ++i) {
        float row[4];
        Dx9BatchDetail::ProductRow(row, a + i * 4, b);
        for (uint32_t j = 0; j < 4; ++j)
            r[j * 4 + i] = row[j];
    }
    std::memcpy(out, r, sizeof(r));
}

void DxMatrixTranspose(float out[16], const float m[16]) {
    float r[16];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            r[j * 4 + i] = m[i * 4 + j];
    std::memcpy(out, r, sizeof(r));
}

void DxMatrixInverseTranspose(float out[16], const float m[16]) {
    // Cofactors in double; the inverse's transpose is the cofactor matrix over the determinant.
    double a[16];
    for (uint32_t i = 0; i < 16; ++i)
        a[i] = m[i];
    // The determinant of the 3 x 3 matrix left when one row and one column are struck out.
    auto minor3 = [&a](uint32_t row, uint32_t col) {
        double s[9];
        uint32_t k = 0;
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j)
                if (i != row && j != col)
                    s[k++] = a[i * 4 + j];
        return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
               s[2] * (s[3] * s[7] - s[4] * s[6]);
    };
    double cof[16];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            cof[i * 4 + j] = ((i + j) & 1 ? -1.0 : 1.0) * minor3(i, j);
    // Expansion along the first row, reusing its cofactors.
    const double det = a[0] * cof[0] + a[1] * cof[1] + a[2] * cof[2] + a[3] * cof[3];
    // The limit is absolute, not relative to the matrix's size: a uniform scale of 0.01 has
    // determinant 1e-6 and is inverted, while 0.001 gives 1e-9 and yields the zero matrix. There
    // is no error return, so callers get zeros.
    if (std::fabs(det) <= 1e-8) {
        std::memset(out, 0, 16 * sizeof(float));
        return;
    }
    for (uint32_t i = 0; i < 16; ++i)
        out[i] = float(cof[i] / det);
}

// Makes a projection whose near plane is the given world-space plane. The plane is carried into
// clip space with the inverse transpose of view x projection, then takes the place of the z
// column, while x, y and w stay as they were. A point's clip z thus equals its plane equation
// value: zero on the plane, negative behind it, where Direct3D clips. If view x projection cannot
// be inverted, q is zero and so is z for all points.
void DxObliqueProjection(float out[16], const float view[16], const float projection[16],
                         const float plane[4]) {
    float r[16];
    DxMatrixMultiply(r, view, projection);
    float t[16];
    DxMatrixInverseTranspose(t, r);
    // The plane as a row vector times T.
    float q[4];
    for (uint32_t j = 0; j < 4; ++j)
        q[j] = plane[0] * t[j] + plane[1] * t[4 + j] + plane[2] * t[8 + j] + plane[3] * t[12 + j];
    float d[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i)
        d[i * 4 + 2] = q[i];
    DxMatrixMultiply(out, projection, d);
}

// NaN needs its own test because both comparisons below are false for it and would let it through.
float DxBumpEnvEntry(float value) {
    if (std::isnan(value))
        return 0.0f;
    return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

// The four matrix states have consecutive numbers, in the order 00, 01, 10, 11.
// SetTextureStageState takes a DWORD, so the float's bits are passed rather than its value
// converted to an integer.
void Dx9BatchSetBumpEnv(Dx9Context* context, uint32_t stage, const float matrix[4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        const float value = DxBumpEnvEntry(matrix[i]);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        DxCheckResult(context->device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00 + i, bits));
    }
}

// ---- Lights ----

uint32_t Dx9BatchSetLight(Dx9Context* context, const DdiRecord& record) {
    const uint32_t slot = record.Word(8);
    ASSERT(slot < DX_LIGHT_SLOTS);
    DdiReadLight(record, &context->lights[slot]);
    return DDI_OK;
}

// Walks the set bits from the highest slot down: a lightSet of 0x12 visits slot 4, then slot 1.
// When a kind is full, the lower slots are therefore the ones left out. A light of unknown type
// empties the result and returns false, so no partial set is left behind.
bool Dx9BatchGatherLights(const Dx9Context* context, uint32_t lightSet, uint32_t itemFlags,
                          Dx9ItemLights* out) {
    *out = Dx9ItemLights{};
    for (uint32_t bits = lightSet; bits;) {
        const uint32_t slot = 31 - uint32_t(std::countl_zero(bits));
        bits &= ~(1u << slot);
        const Dx9Light& light = context->lights[slot];
        if (light.type == GR_LIGHT_DIRECTIONAL) {
            // Item flag 0x1000 keeps directional lights out of the list.
            if (out->directionalCount < DX_MAX_LIGHTS_OF_A_KIND && !(itemFlags & 0x1000))
                out->directional[out->directionalCount++] = slot;
        } else if (light.type == GR_LIGHT_OMNI) {
            if (out->omniCount < DX_MAX_LIGHTS_OF_A_KIND)
                out->omni[out->omniCount++] = slot;
        } else {
            LogMsg(LOG_ERROR, "Light slot %u has type %u.", slot, light.type);
            *out = Dx9ItemLights{};
            return false;
        }
        // Reached also by lights that found no room or were kept out by the flag, so their ambient
        // part still counts.
        for (uint32_t k = 0; k < 4; ++k)
            out->ambient[k] += light.ambient[k];
    }
    return true;
}

void Dx9BatchUploadLights(Dx9Context* context, const Dx9ItemLights& lights, const uint32_t* registerMap) {
    using namespace Dx9BatchDetail;
    const float ambient[4] = {lights.ambient[0], lights.ambient[1], lights.ambient[2], 0};
    UploadVector(context, registerMap, ID_AMBIENT, ambient);
    static const float ZERO[4] = {};
    // With no directional light the first pair is zeroed; otherwise the shader would go on using
    // the values of an earlier item.
    if (!lights.directionalCount) {
        UploadVector(context, registerMap, ID_DIR_DIR, ZERO);
        UploadVector(context, registerMap, ID_DIR_DIFFUSE, ZERO);
    }
    for (uint32_t i = 0; i < lights.directionalCount; ++i) {
        const Dx9Light& light = context->lights[lights.directional[i]];
        const float direction[4] = {light.vector[0], light.vector[1], light.vector[2], 0};
        UploadVector(context, registerMap, ID_DIR_DIFFUSE + i, light.color);
        UploadVector(context, registerMap, ID_DIR_DIR + i, direction);
    }
    for (uint32_t i = 0; i < lights.omniCount; ++i) {
        const Dx9Light& light = context->lights[lights.omni[i]];
        // The range travels in the spare fourth components: divided by 32 with the position, whole
        // with the colour. A range of 320 gives 10 and 320.
        const float position[4] = {light.vector[0], light.vector[1], light.vector[2], light.range / 32.0f};
        const float color[4] = {light.color[0], light.color[1], light.color[2], light.range};
        UploadVector(context, registerMap, ID_PT_POS + i, position);
        UploadVector(context, registerMap, ID_PT_DIFFUSE + i, color);
    }
}

// ---- Constants ----

void DxSetVertexConstant(Dx9Context* context, uint32_t reg, const float vector[4]) {
    // Registers past the cached range go to the device each time. The cache must match the device,
    // so a constant set by another route would make a later, needed upload be skipped.
    if (reg < SHADER_VS_CONSTANT_REGISTERS) {
        float* cached = context->states.vsConstants[reg];
        if (!std::memcmp(cached, vector, 16))
            return;
        std::memcpy(cached, vector, 16);
    }
    DxCheckResult(context->device->SetVertexShaderConstantF(reg, vector, 1));
}

// registerWord holds count and first register: 0x00040008 sets four registers from 8. vectors must
// hold four floats for each register counted, and NONE must be filtered out by the caller.
void DxSetVertexConstants(Dx9Context* context, uint32_t registerWord, const float* vectors) {
    const uint32_t reg = registerWord & 0xFFFF;
    const uint32_t count = registerWord >> 16;
    if (!count)
        return;
    if (reg + count <= SHADER_VS_CONSTANT_REGISTERS) {
        if (!std::memcmp(context->states.vsConstants[reg], vectors, size_t(count) * 16))
            return;
        std::memcpy(context->states.vsConstants[reg], vectors, size_t(count) * 16);
    }
    DxCheckResult(context->device->SetVertexShaderConstantF(reg, vectors, count));
}

void DxSetPixelConstant(Dx9Context* context, uint32_t reg, const float vector[4]) {
    // Pixel-shader registers come from shader files: past the model's registers they are left out.
    const uint32_t limit = (context->adapter.psVersion & 0xFFFF) >= 0x300 ? 224 : 32;
    if (reg >= limit) {
        LogMsg(LOG_ERROR, "Shader constant register %u is beyond the device's %u.", reg, limit);
        return;
    }
    if (reg < SHADER_PS_CONSTANT_REGISTERS) {
        float* cached = context->states.psConstants[reg];
        if (!std::memcmp(cached, vector, 16))
            return;
        std::memcpy(cached, vector, 16);
    }
    DxCheckResult(context->device->SetPixelShaderConstantF(reg, vector, 1));
}

void Dx9BatchUploadTransforms(Dx9Context* context, const float view[16], const float projection[16],
                              const float eye[3], const float* world, const uint32_t* registerMap) {
    using namespace Dx9BatchDetail;
    float viewProj[16];
    DxMatrixMultiply(viewProj, view, projection);
    UploadMatrix(context, registerMap, ID_VIEW, view);
    UploadMatrix(context, registerMap, ID_PROJECTION, projection);
    UploadMatrix(context, registerMap, ID_VIEW_PROJ, viewProj);
    // A null world means the item's vertices are already in world space.
    const float* w = world ? world : IDENTITY;
    const float camera[4] = {eye[0], eye[1], eye[2], 1.0f};
    UploadVector(context, registerMap, ID_CAMERA, camera);
    UploadMatrix(context, registerMap, ID_WORLD, w);
    // The per-item products go up transposed straight from the product.
    float transposed[16];
    const uint32_t* pixel = context->draw.pixelRegisters;
    // The products are worked out when at least one of the two shaders reads them; a pixel
    // register word of zero means unused.
    if (registerMap[ID_WORLD_VIEW] != NONE || pixel[ID_WORLD_VIEW]) {
        DxMatrixMultiplyTransposed(transposed, w, view);
        if (registerMap[ID_WORLD_VIEW] != NONE)
            DxSetVertexConstants(context, registerMap[ID_WORLD_VIEW], transposed);
        DxSetPixelNamed(context, ID_WORLD_VIEW, transposed, 4);
    }
    if (registerMap[ID_WORLD_VIEW_PROJ] != NONE || pixel[ID_WORLD_VIEW_PROJ]) {
        DxMatrixMultiplyTransposed(transposed, w, viewProj);
        if (registerMap[ID_WORLD_VIEW_PROJ] != NONE)
            DxSetVertexConstants(context, registerMap[ID_WORLD_VIEW_PROJ], transposed);
        DxSetPixelNamed(context, ID_WORLD_VIEW_PROJ, transposed, 4);
    }
}

// The array is indexed by id after a check against SHADER_NAMED_CONSTANTS alone, so its size must
// agree.
static_assert(sizeof(Dx9DrawState::pixelRegisters) / 4 == SHADER_NAMED_CONSTANTS);

// Reads pairs of id and register word; a null list just clears the table, and for a repeated id
// the last pair wins. A count of zero is stored as one, so 0x00000005 becomes 0x00010005. This
// also keeps register 0 distinct from the zero that means unused.
void Dx9BatchSelectPixelConstants(Dx9Context* context, const TArray<uint32_t>* constants) {
    uint32_t* registers = context->draw.pixelRegisters;
    std::memset(registers, 0, sizeof(context->draw.pixelRegisters));
    for (uint32_t i = 0; constants && i + 1 < constants->Count(); i += 2) {
        const uint32_t id = (*constants)[i];
        const uint32_t word = (*constants)[i + 1];
        if (id < SHADER_NAMED_CONSTANTS)
            registers[id] = (word >> 16) ? word : (word | 1u << 16);
    }
}

void DxSetPixelNamed(Dx9Context* context, uint32_t id, const float* rows, uint32_t rowCount) {
    const uint32_t word = id < SHADER_NAMED_CONSTANTS ? context->draw.pixelRegisters[id] : 0;
    if (!word)
        return;
    // Takes the smaller of what the shader declares and what the caller has, so rows is not read
    // past its end: 0x00030004 with four rows sets registers 4 to 6.
    const uint32_t count = std::min(word >> 16, rowCount);
    for (uint32_t i = 0; i < count; ++i)
        DxSetPixelConstant(context, (word & 0xFFFF) + i, rows + 4 * i);
}

// Sets one register for each pair in the shader's list, whatever count the word carries. Ids
// outside the named range are looked up among the item's constants first, then the device's.
void Dx9BatchUploadPixelConstants(Dx9Context* context, const TArray<uint32_t>& constants, uint32_t itemCount,
                                  const uint8_t* itemConstants, const Dx9ItemLights& lights,
                                  uint32_t itemColor, uint32_t itemFlags) {
    for (uint32_t i = 0; i + 1 < constants.Count(); i += 2) {
        const uint32_t id = constants[i];
        const uint32_t reg = constants[i + 1] & 0xFFFF;
        float value[4] = {};
        if (id >= SHADER_NAMED_CONSTANTS) {
            // Not set anywhere: the zero vector.
            if (!Dx9ShaderFindItemConstant(itemCount, itemConstants, id, value))
                Dx9ShaderFindDeviceConstant(context, id, value);
        } else if (id == 6) {
            // All four ambient components are copied, whereas Dx9BatchUploadLights sends 0 as the
            // fourth.
            std::memcpy(value, lights.ambient, 16);
        } else if (id == 7 || id == 15) {
            if (lights.directionalCount && !(id == 7 && (itemFlags & 0x1000))) {
                const Dx9Light& light = context->lights[lights.directional[0]];
                if (id == 7)
                    std::memcpy(value, light.color, 16);
                else
                    std::memcpy(value, light.vector, 12);
            }
        } else if (id == 48) {
            // Unpacks ARGB into red, green, blue, alpha: the shifts are 16, 8, 0 and 24.
            // 0x80FF4000 gives about 1.0, 0.25, 0.0 and 0.5.
            for (uint32_t k = 0; k < 4; ++k)
                value[k] = float((itemColor >> (k == 3 ? 24 : 16 - 8 * k)) & 0xFF) / 255.0f;
        } else if (id == 50) {
            std::memcpy(value, context->hazeColor, 16);
        } else {
            // Other named ids, such as the matrices, are left to DxSetPixelNamed; falling through
            // would overwrite them with zeros.
            continue;
        }
        DxSetPixelConstant(context, reg, value);
    }
}

// Vertices that bring their own diffuse colour are not lit, even if the shader asks for light.
bool Dx9BatchItemIsLit(uint32_t shaderFlags, uint32_t vertexFormat) {
    return (shaderFlags & DX_SHADER_LIT) && !(vertexFormat & D3DFVF_DIFFUSE);
}

// ---- Per-item rules ----

Dx9DepthStates Dx9BatchDepthStates(bool depthDisabled, uint32_t pass, uint32_t applied, uint32_t shader,
                                   uint32_t item) {
    Dx9DepthStates s{};
    if (depthDisabled) {
        s.zfunc = D3DCMP_ALWAYS;
        s.zwrite = 0;
    } else {
        // Later passes draw where their depth equals what is already stored, so they land on the
        // surface laid down before. Applied flag 0x10 or item flag 0x40 puts them back to
        // less-or-equal.
        s.zfunc = (pass && !(applied & 0x10) && !(item & 0x40)) ? 3 /* D3DCMP_EQUAL */ : D3DCMP_LESSEQUAL;
        // Shader bit 0x4000000 blocks depth writes unless 0x400000 is set too, and even then any
        // item bit of 0xE0000 blocks them: 0x4400000 writes with item flags 0, but not with
        // 0x20000.
        const bool noWrite = (shader & 0x3800000) || ((shader & 0x4000000) && !(shader & 0x400000)) ||
                             ((shader & 0x4000000) && (item & 0xE0000));
        s.zwrite = noWrite ? 0 : 1;
        if (item & 0x4)
            s.zfunc = 3;
    }
    // Applies after both branches, so these flags can turn writing off but nothing here turns it
    // back on.
    if ((shader & 0x100) || (applied & 0x40))
        s.zwrite = 0;
    s.zenable = ((shader & 0x80) || (applied & 0x20)) ? 0 : 1;
    // Each further pass is pulled a little nearer: pass 2 gets -2/65535. The first pass, 0, has no
    // bias.
    s.depthBias = (pass && (shader & 0x40000000)) ? -(float(pass) / 65535.0f) : 0.0f;
    return s;
}

// Wraps the clock as an integer before converting, because a float could not resolve small steps
// of a large count. The result starts again after 28800: a clock of 288010000000 gives 1.0.
float Dx9BatchTime(uint64_t clock) {
    return float(double(clock % 288000000000ull) / 10000000.0);
}

// ---- Draw order ----

uint32_t CDx9DrawOrder::Add(uint32_t sequence, uint32_t format) {
    if (sequence != m_sequence) {
        CloseRun();
        m_sequence = sequence;
    }
    const uint32_t index = m_count++;
    Chain* chain = &m_chains[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Chains fill from the front, so a free one means that no later chain holds this format.
        if (!m_chains[i].used || m_chains[i].format == format) {
            chain = &m_chains[i];
            break;
        }
    }
    chain->used = true;
    chain->format = format;
    chain->items.push_back(index);
    return index;
}

// Appends the chains in turn and empties them for the next run; with nothing collected it adds
// nothing.
void CDx9DrawOrder::CloseRun() {
    for (Chain& chain : m_chains) {
        m_order.insert(m_order.end(), chain.items.begin(), chain.items.end());
        chain = Chain{};
    }
}

// Must follow the last Add, or the items of the final run are missing from m_order. A second call
// changes nothing.
void CDx9DrawOrder::Finish() {
    CloseRun();
}
