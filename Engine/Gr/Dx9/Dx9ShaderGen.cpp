/*
 * Writes the tokens of a vs_1_1 vertex shader from a key, a vertex format and a list of texture
 * coordinate requests. Vectors such as the world position are emitted when a step first asks for
 * them, and their registers are kept for later steps. Named constants get registers as they turn
 * up. Literals are written as placeholders, which the last step replaces once the number of named
 * constants is known. Running out of constant registers makes generation return false.
 */
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace Dx9ShaderGenDetail {

// Vertex-format bits the generator reads (the back end's format word).
constexpr uint32_t FMT_POSITION_MASK = 0x400E;
constexpr uint32_t FMT_XYZB1 = 0x6;
constexpr uint32_t FMT_NORMAL = 0x10;
constexpr uint32_t FMT_DIFFUSE = 0x40;
constexpr uint32_t FMT_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t FMT_TEXCOUNT_SHIFT = 8;
constexpr uint32_t FMT_TANGENT = 0x10000;
constexpr uint32_t FMT_BITANGENT = 0x20000;
constexpr uint32_t FMT_TANGENT_FRAME = 0x40000;

// Declaration usages.
constexpr uint32_t USAGE_POSITION = 0;
constexpr uint32_t USAGE_BLENDINDICES = 2;
constexpr uint32_t USAGE_NORMAL = 3;
constexpr uint32_t USAGE_TEXCOORD = 5;
constexpr uint32_t USAGE_TANGENT = 6;
constexpr uint32_t USAGE_BINORMAL = 7;
constexpr uint32_t USAGE_COLOR = 10;

constexpr uint32_t NONE = 0xFFFFFFFF;
// EmitPosition compares this with the whole request word, EmitTexCoords only with its low four
// bits.
constexpr uint32_t REQUEST_POSITION_TEMP = 13;
constexpr uint32_t SHADER_MAX_VS_CONST = 256;

constexpr uint32_t REG_MASK = 0x7FF;
constexpr uint32_t TYPE_MASK = 0x70000000;

}  // namespace Dx9ShaderGenDetail

Dx9ShaderGen::Dx9ShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                           uint32_t vertexFormat, uint32_t boneCount)
    : m_tokens(tokens),
      m_constants(constants),
      m_key(key),
      m_vertexFormat(vertexFormat),
      m_boneCount(boneCount),
      m_skinned((vertexFormat & Dx9ShaderGenDetail::FMT_POSITION_MASK) == Dx9ShaderGenDetail::FMT_XYZB1) {
    for (uint32_t& slot : m_slots)
        slot = Dx9ShaderGenDetail::NONE;
}

// Returns a placeholder whose number is CONST_FLOAT_OFFSET plus the literal's place in the list;
// EmitLiterals turns it into a register and a component, so no literal may be added after that.
// The comparison is by bits, so 0.0 and -0.0 stay two literals.
uint32_t Dx9ShaderGen::FloatConstant(float value) {
    uint32_t index = 0;
    for (; index < m_literals.Count(); ++index)
        if (std::memcmp(&m_literals[index], &value, sizeof(value)) == 0)
            break;
    if (index == m_literals.Count())
        m_literals.Add(value);
    return Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::CONST, Dx9ShaderGenToken::CONST_FLOAT_OFFSET + index);
}

// Gives a slot its registers on first use and the same ones afterwards, so only the first n
// counts. With the next free register at 4, a slot of three takes 4 to 6 and records 4 + (3 << 16)
// = 0x30004. Running out only sets m_failed, which Generate reads at the end.
uint32_t Dx9ShaderGen::NamedConstant(uint32_t slot, uint32_t n) {
    using namespace Dx9ShaderGenDetail;
    ASSERT(slot < SHADER_GEN_SLOTS);
    if (m_slots[slot] != NONE)
        return m_slots[slot];
    uint32_t regIndex;
    if (slot == SHADER_GEN_BONES_SLOT) {
        regIndex = SHADER_GEN_BONES_REGISTER;
        if (regIndex + n > SHADER_MAX_VS_CONST)
            m_failed = true;
    } else {
        regIndex = m_constRegIndex;
        m_constRegIndex += n;
        // Past register 53 a constant would share registers with the bone palette.
        if (regIndex + n > SHADER_GEN_BONES_REGISTER)
            m_failed = true;
    }
    m_slots[slot] = Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::CONST, regIndex);
    m_constants->Add(slot);
    m_constants->Add(regIndex + (n << 16));
    return m_slots[slot];
}

// Hands out the lowest free register: with 0, 1 and 3 taken (mask 0xB) it returns 2. Registers of
// cached vectors stay taken to the end of the shader.
uint32_t Dx9ShaderGen::AllocTemp() {
    ASSERT(m_tempRegisters != (unsigned)-1);
    uint32_t reg = 0;
    while (m_tempRegisters & (1u << reg))
        ++reg;
    m_tempRegisters |= 1u << reg;
    return Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::TEMP, reg);
}

void Dx9ShaderGen::FreeTemp(uint32_t reg) {
    const uint32_t bit = 1u << (reg & 31);
    ASSERT(bit & m_tempRegisters);
    m_tempRegisters &= ~bit;
}

// The overloads differ only in the number of sources; nothing checks that it fits the instruction.
void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0) {
    m_tokens->Add(op);
    m_tokens->Add(dst);
    m_tokens->Add(src0);
}

void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1) {
    Emit(op, dst, src0);
    m_tokens->Add(src1);
}

void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1, uint32_t src2) {
    Emit(op, dst, src0, src1);
    m_tokens->Add(src2);
}

// Writes b - 2 * dot(b, c) * c to a, where c has unit length. For b = (1, -1, 0) and c = (0, 1, 0)
// the dot product is -1, doubled -2, and the result (1, 1, 0). Register a must not occur in b or
// c, since it is overwritten before the last instruction reads them again.
void Dx9ShaderGen::EmitReflect(uint32_t a, uint32_t b, uint32_t c) {
    using namespace Dx9ShaderGenToken;
    Emit(OP_DP3, Dst(a), b, c);
    Emit(OP_ADD, Dst(a), Src(a), Src(a));
    Emit(OP_MAD, Dst(a, XYZ), Neg(Src(a)), c, b);
}

// Fixes the input registers the other methods rely on: 0 position, 1 blend indices, 2 normal, 3
// tangent, 4 bitangent, 5 colour and from 7 on the coordinate sets. A format with two sets (0x200)
// declares 7 and 8.
void Dx9ShaderGen::EmitDeclarations() {
    using namespace Dx9ShaderGenDetail;
    using namespace Dx9ShaderGenToken;
    auto dcl = [this](uint32_t usage, uint32_t index, uint32_t input) {
        m_tokens->Add(OP_DCL);
        m_tokens->Add(PARAM | usage | (index << 16));
        m_tokens->Add(Dst(Reg(INPUT, input)));
    };
    const uint32_t f = m_vertexFormat;
    dcl(USAGE_POSITION, 0, 0);
    if (m_skinned)
        dcl(USAGE_BLENDINDICES, 0, 1);
    if (f & (FMT_NORMAL | FMT_TANGENT_FRAME))
        dcl(USAGE_NORMAL, 0, 2);
    if (f & (FMT_TANGENT | FMT_TANGENT_FRAME))
        dcl(USAGE_TANGENT, 0, 3);
    if (f & (FMT_BITANGENT | FMT_TANGENT_FRAME))
        dcl(USAGE_BINORMAL, 0, 4);
    if (f & FMT_DIFFUSE)
        dcl(USAGE_COLOR, 0, 5);
    const uint32_t sets = (f & FMT_TEXCOUNT_MASK) >> FMT_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets; ++i)
        dcl(USAGE_TEXCOORD, i, 7 + i);
}

// Emits the transform once and keeps its register. A skinned vertex reads the bone rows through
// the address register, so Generate must load that first.
uint32_t Dx9ShaderGen::WorldPosition() {
    using namespace Dx9ShaderGenToken;
    if (m_worldPosition != Dx9ShaderGenDetail::NONE)
        return m_worldPosition;
    const uint32_t p = AllocTemp();
    if (m_skinned)
        Emit(OP_M4X3, Dst(p, XYZ), Src(Reg(INPUT, 0)),
             Src(NamedConstant(SHADER_GEN_BONES_SLOT, m_boneCount * 3)) | RELATIVE);
    else
        Emit(OP_M4X3, Dst(p, XYZ), Src(Reg(INPUT, 0)), Src(NamedConstant(3, 3)));
    // The m4x3 instruction writes only x, y and z, while later matrix products read w as well.
    Emit(OP_MOV, Dst(p, W), Src(FloatConstant(1.0f)));
    m_worldPosition = p;
    return p;
}

uint32_t Dx9ShaderGen::ViewPosition() {
    using namespace Dx9ShaderGenToken;
    if (m_viewPosition != Dx9ShaderGenDetail::NONE)
        return m_viewPosition;
    const uint32_t q = AllocTemp();
    // The bones lead to world space, so a skinned vertex has to pass through it; slot 4 takes the
    // plain input straight to view space.
    if (m_skinned) {
        const uint32_t world = WorldPosition();
        Emit(OP_M4X3, Dst(q, XYZ), Src(world), Src(NamedConstant(1, 3)));
    } else
        Emit(OP_M4X3, Dst(q, XYZ), Src(Reg(INPUT, 0)), Src(NamedConstant(4, 3)));
    Emit(OP_MOV, Dst(q, W), Src(FloatConstant(1.0f)));
    m_viewPosition = q;
    return q;
}

// Returns a register whose z is the view depth. Without a cached view position only the third
// matrix row is applied, which saves the rest of the transform. The caller frees the register only
// when temporary is true, as the cached one serves others.
uint32_t Dx9ShaderGen::ViewDepth(bool* temporary) {
    using namespace Dx9ShaderGenToken;
    *temporary = false;
    if (m_viewPosition != Dx9ShaderGenDetail::NONE)
        return m_viewPosition;
    const uint32_t t = AllocTemp();
    *temporary = true;
    // A skinned vertex always has its world position by now, because EmitPosition made it; the
    // other branch reads the unskinned input.
    if (m_worldPosition != Dx9ShaderGenDetail::NONE)
        Emit(OP_DP4, Dst(t, Z), Src(m_worldPosition), Src(NamedConstant(1, 3) + 2));
    else
        Emit(OP_DP4, Dst(t, Z), Src(Reg(INPUT, 0)), Src(NamedConstant(4, 3) + 2));
    return t;
}

void Dx9ShaderGen::EmitPosition(uint32_t count, const uint32_t* requests) {
    using namespace Dx9ShaderGenToken;
    // Output registers cannot be read back, so when a request wants the position as a coordinate
    // it is built in a temporary and copied. m_oPos remembers which was used, and the temporary
    // stays taken for EmitTexCoords.
    bool toTemp = false;
    for (uint32_t i = 0; i < count; ++i)
        toTemp |= requests[i] == Dx9ShaderGenDetail::REQUEST_POSITION_TEMP;
    const uint32_t oPos = Reg(RASTOUT, 0);
    const uint32_t target = toTemp ? AllocTemp() : oPos;
    if (m_skinned) {
        const uint32_t world = WorldPosition();
        Emit(OP_M4X4, Dst(target), Src(world), Src(NamedConstant(2, 4)));
    } else
        Emit(OP_M4X4, Dst(target), Src(Reg(INPUT, 0)), Src(NamedConstant(5, 4)));
    if (toTemp)
        Emit(OP_MOV, Dst(oPos), Src(target));
    m_oPos = target;
}

void Dx9ShaderGen::EmitHaze(uint32_t output) {
    using namespace Dx9ShaderGenToken;
    const uint32_t hazeMode = (m_key >> 6) & 3;
    switch (hazeMode) {
        case 0: {
            const uint32_t params = NamedConstant(52, 1);
            bool temporary;
            const uint32_t depth = ViewDepth(&temporary);
            // Linear in depth: with params.z at 0.01 and params.w at 1, depth 50 gives -0.5 + 1 =
            // 0.5.
            Emit(OP_MAD, Dst(output), Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W));
            if (temporary)
                FreeTemp(depth);
            break;
        }
        case 1: {
            const uint32_t world = WorldPosition();
            const uint32_t params = NamedConstant(52, 1);
            const uint32_t height = NamedConstant(51, 1);
            bool temporary;
            const uint32_t depth = ViewDepth(&temporary);
            const uint32_t t = AllocTemp();
            // x is linear in depth, y in world z, and z in depth with a factor of its own. The
            // result is max(min(x, y), z), so z is the floor under the other two.
            Emit(OP_MAD, Dst(t, X), Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W));
            Emit(OP_MAD, Dst(t, Y), Neg(Src(world, SWZ_Z)), Src(height, SWZ_Z), Src(height, SWZ_W));
            // The 1 goes through a register because a vs_1_1 instruction can read only one
            // constant register, and the next one already reads height.
            Emit(OP_MOV, Dst(t, W), Src(FloatConstant(1.0f)));
            Emit(OP_MAD, Dst(t, Z), Neg(Src(depth, SWZ_Z)), Src(height, SWZ_Y), Src(t, SWZ_W));
            Emit(OP_MIN, Dst(t, X), Src(t, SWZ_X), Src(t, SWZ_Y));
            Emit(OP_MAX, Dst(output), Src(t, SWZ_X), Src(t, SWZ_Z));
            FreeTemp(t);
            if (temporary)
                FreeTemp(depth);
            break;
        }
        case 2:
            break;
        default:
            ASSERT_NO_CASE(hazeMode);
    }
}

bool Dx9ShaderGen::EmitLiterals() {
    using namespace Dx9ShaderGenDetail;
    using namespace Dx9ShaderGenToken;
    // Packs four literals to a register, after the last named constant. This has to run last, when
    // both the tokens and the number of named constants are final.
    while (m_literals.Count() % 4)
        m_literals.Add(0.0f);
    const uint32_t base = m_constRegIndex;
    const uint32_t registers = m_literals.Count() / 4;
    m_constRegIndex += registers;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    // Literals share the named constants' registers below the bone palette.
    if (m_skinned && registers && m_constRegIndex > SHADER_GEN_BONES_REGISTER)
        return false;
    if (m_constRegIndex > SHADER_MAX_VS_CONST)
        return false;
    static constexpr uint32_t REPLICATE[4] = {SWZ_X, SWZ_Y, SWZ_Z, SWZ_W};
    for (uint32_t& token : *m_tokens) {
        if ((token & PARAM) && (token & TYPE_MASK) == Reg(CONST, 0) &&
            (token & REG_MASK) >= CONST_FLOAT_OFFSET) {
            // With base 10, literal 5 becomes register 11, component y, as 5 / 4 = 1 and 5 % 4 =
            // 1. The component is spread over the whole swizzle and a minus sign is kept.
            const uint32_t index = (token & REG_MASK) - CONST_FLOAT_OFFSET;
            token = Src(Reg(CONST, base + index / 4), REPLICATE[index % 4]) | (token & NEGATE);
        }
    }
    // Built apart from the patched tokens, since raw float bits could pass for a parameter token.
    TArray<uint32_t> defs;
    for (uint32_t r = 0; r < registers; ++r) {
        defs.Add(OP_DEF);
        defs.Add(Dst(Reg(CONST, base + r)));
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t bits;
            std::memcpy(&bits, &m_literals[r * 4 + c], sizeof(bits));
            defs.Add(bits);
        }
    }
    TArray<uint32_t> out;
    // The version token must stay first and the definitions must precede the instructions, so they
    // go right behind it.
    out.Add((*m_tokens)[0]);
    for (uint32_t word : defs)
        out.Add(word);
    for (uint32_t i = 1; i < m_tokens->Count(); ++i)
        out.Add((*m_tokens)[i]);
    *m_tokens = out;
    return true;
}

// The order matters: the address register serves all palette reads, the tangent frame sets the
// normal that lighting uses, and EmitPosition decides where the position can be read back.
bool Dx9ShaderGen::Generate(uint32_t count, const uint32_t* requests) {
    using namespace Dx9ShaderGenToken;
    m_tokens->Add(VERSION_VS_1_1);
    EmitDeclarations();
    if (m_skinned) {
        const uint32_t r = AllocTemp();
        // Scales the bone index to an offset of three registers per bone. An input of 2/255 gives
        // 6.02, which the move into the address register rounds down to 6.
        Emit(OP_MUL, Dst(r, X), Src(Reg(INPUT, 1), SWZ_Z), Src(FloatConstant(768.0f)));
        Emit(OP_MOV, Dst(Reg(ADDR, 0), X), Src(r, SWZ_X));
        FreeTemp(r);
    }
    EmitTangentFrame();
    EmitPosition(count, requests);
    EmitLighting();
    EmitTexCoords(count, requests);
    EmitHaze(Reg(RASTOUT, 1));
    m_tokens->Add(END);
    if (m_failed)
        return false;
    return EmitLiterals();
}

// Clears both buffers first, so they can serve one attempt after another; after false their
// content must not be used.
bool Dx9ShaderGenerate(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                       uint32_t vertexFormat, uint32_t count, const uint32_t* requests, uint32_t boneCount) {
    tokens->Clear();
    constants->Clear();
    Dx9ShaderGen gen(tokens, constants, key, vertexFormat, boneCount);
    return gen.Generate(count, requests);
}

// ---- Derived vectors ----

void Dx9ShaderGen::Normalize(uint32_t reg) {
    using namespace Dx9ShaderGenToken;
    // w is scratch here and ends up as one over the old length, so it cannot be used as the 1 of a
    // position.
    Emit(OP_DP3, Dst(reg, W), Src(reg), Src(reg));
    Emit(OP_RSQ, Dst(reg, W), Src(reg, SWZ_W));
    Emit(OP_MUL, Dst(reg, XYZ), Src(reg), Src(reg, SWZ_W));
}

void Dx9ShaderGen::EmitTangentFrame() {
    using namespace Dx9ShaderGenToken;
    using namespace Dx9ShaderGenDetail;
    if (!(m_vertexFormat & FMT_TANGENT_FRAME)) {
        m_temp.tangent = Reg(INPUT, 3);
        m_temp.bitangent = Reg(INPUT, 4);
        m_temp.normal = Reg(INPUT, 2);
        return;
    }
    // Packed as colours: each component c stands for 2c - 1.
    const uint32_t two = FloatConstant(2.0f);
    const uint32_t minusOne = FloatConstant(-1.0f);
    uint32_t* targets[3] = {&m_temp.tangent, &m_temp.bitangent, &m_temp.normal};
    const uint32_t inputs[3] = {3, 4, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        *targets[i] = AllocTemp();
        // 0.5 becomes 0 and 1 stays 1. Both literals are among the first three made, so they share
        // one register, as the limit of one constant register per instruction demands.
        Emit(OP_MAD, Dst(*targets[i], XYZ), Src(Reg(INPUT, inputs[i])), Src(two), Src(minusOne));
    }
}

uint32_t Dx9ShaderGen::WorldNormal() {
    using namespace Dx9ShaderGenToken;
    if (m_temp.normalWorld != Dx9ShaderGenDetail::NONE)
        return m_temp.normalWorld;
    const uint32_t matrix =
        m_skinned ? NamedConstant(SHADER_GEN_BONES_SLOT, m_boneCount * 3) : NamedConstant(3, 3);
    const uint32_t n = AllocTemp();
    Emit(OP_M3X3, Dst(n, XYZ), Src(m_temp.normal), Src(matrix) | (m_skinned ? RELATIVE : 0));
    Normalize(n);
    m_temp.normalWorld = n;
    return n;
}

// Multiplies s by the transposed matrix, s.x * row 0 + s.y * row 1 + s.z * row 2, which undoes a
// pure rotation. With row 1 = (1, 0, 0), s = (0, 1, 0) gives (1, 0, 0). s may carry a minus sign;
// t must be another register, since s is read again after t is written.
void Dx9ShaderGen::EmitInverseRotate(uint32_t s, uint32_t t) {
    using namespace Dx9ShaderGenToken;
    const uint32_t m =
        m_skinned ? NamedConstant(SHADER_GEN_BONES_SLOT, m_boneCount * 3) : NamedConstant(3, 3);
    const uint32_t relative = m_skinned ? RELATIVE : 0;
    const uint32_t base = s & ~(0xFFu << 16);
    Emit(OP_MUL, Dst(t), base | (SWZ_X << 16), Src(m) | relative);
    Emit(OP_MAD, Dst(t), base | (SWZ_Y << 16), Src(m + 1) | relative, Src(t));
    Emit(OP_MAD, Dst(t), base | (SWZ_Z << 16), Src(m + 2) | relative, Src(t));
}

// r must differ from the register in source, which is read again after r.x is written.
void Dx9ShaderGen::EmitToTangent(uint32_t r, uint32_t source) {
    using namespace Dx9ShaderGenToken;
    Emit(OP_DP3, Dst(r, X), source, Src(m_temp.tangent));
    Emit(OP_DP3, Dst(r, Y), source, Src(m_temp.bitangent));
    Emit(OP_DP3, Dst(r, Z), source, Src(m_temp.normal));
    Normalize(r);
}

uint32_t Dx9ShaderGen::SpaceNormal(uint32_t space) {
    using namespace Dx9ShaderGenToken;
    uint32_t reg = 0;
    switch (space) {
        case 0:
            return m_temp.normal;
        case 1:
            Derived(11, 1, &reg);
            return reg;
        case 2:
            Derived(11, 2, &reg);
            return reg;
        default:
            return WorldNormal();
    }
}

// Finds a vector by kind and space, emitting it on first use. Kinds are 8 eye, 9 half angle, 10
// light 0, 11 normal and 12 position; spaces are 0 object, 1 tangent, 2 view and 3 world. A pair
// without a case, such as 10 in view space, returns false and leaves reg unset.
bool Dx9ShaderGen::Derived(uint32_t coordIndex, uint32_t space, uint32_t* reg) {
    using namespace Dx9ShaderGenToken;
    constexpr uint32_t NONE = Dx9ShaderGenDetail::NONE;
    auto once = [this, reg](uint32_t* slot, auto make) {
        // The slot is filled only after make has run, so make may ask for other vectors but not
        // for its own, which would recurse without end.
        if (*slot == NONE) {
            const uint32_t r = AllocTemp();
            make(r);
            *slot = r;
        }
        *reg = *slot;
        return true;
    };
    const uint32_t pair = coordIndex * 16 + space;
    switch (pair) {
        case 8 * 16 + 3:  // eye, world
            return once(&m_temp.eyeDirWorld, [this](uint32_t e) {
                const uint32_t world = WorldPosition();
                const uint32_t camera = NamedConstant(47, 1);
                Emit(OP_ADD, Dst(e, XYZ), Src(camera), Neg(Src(world)));
                Normalize(e);
            });
        case 8 * 16 + 2:  // eye, view
            return once(&m_temp.eyeView, [this](uint32_t e) {
                const uint32_t view = ViewPosition();
                // The camera is the origin of view space, so the negated position points at it.
                Emit(OP_MOV, Dst(e, XYZ), Neg(Src(view)));
                Normalize(e);
            });
        case 8 * 16 + 1:  // eye, tangent
            return once(&m_temp.eyeTangent, [this](uint32_t e) {
                uint32_t world;
                Derived(8, 3, &world);
                const uint32_t r = AllocTemp();
                // The negation makes the tangent-space vector point away from the camera, unlike
                // the world and view forms.
                EmitInverseRotate(Neg(Src(world)), r);
                EmitToTangent(e, Src(r));
                FreeTemp(r);
            });
        case 9 * 16 + 3:  // half angle, world
            return once(&m_temp.halfAngleWorld, [this](uint32_t h) {
                uint32_t eye;
                Derived(8, 3, &eye);
                const uint32_t light = NamedConstant(15, 1);
                // Slot 15 points away from the light, so subtracting it adds the direction towards
                // the light to the eye vector.
                Emit(OP_ADD, Dst(h, XYZ), Src(eye), Neg(Src(light)));
                Normalize(h);
            });
        case 9 * 16 + 2:  // half angle, view
            return once(&m_temp.halfView, [this](uint32_t h) {
                uint32_t half;
                Derived(9, 3, &half);
                const uint32_t view = NamedConstant(1, 3);
                // Not normalised again: a unit vector keeps its length as long as the view matrix
                // does not scale.
                Emit(OP_DP3, Dst(h, X), Src(half), Src(view));
                Emit(OP_DP3, Dst(h, Y), Src(half), Src(view + 1));
                Emit(OP_DP3, Dst(h, Z), Src(half), Src(view + 2));
            });
        case 9 * 16 + 1:  // half angle, tangent
            return once(&m_temp.halfTangent, [this](uint32_t h) {
                uint32_t half;
                Derived(9, 3, &half);
                const uint32_t r = AllocTemp();
                EmitInverseRotate(Src(half), r);
                EmitToTangent(h, Src(r));
                FreeTemp(r);
            });
        case 10 * 16 + 0:  // light 0, object
            return once(&m_temp.lightObject, [this](uint32_t l) {
                const uint32_t light = NamedConstant(15, 1);
                EmitInverseRotate(Neg(Src(light)), l);
            });
        case 10 * 16 + 1:  // light 0, tangent
            return once(&m_temp.lightTangent, [this](uint32_t l) {
                uint32_t object;
                Derived(10, 0, &object);
                EmitToTangent(l, Src(object));
            });
        case 10 * 16 + 3:  // light 0, world
            return once(&m_temp.lightWorld, [this](uint32_t l) {
                const uint32_t light = NamedConstant(15, 1);
                Emit(OP_MOV, Dst(l), Src(light));
                Emit(OP_MOV, Dst(l), Neg(Src(l)));
            });
        case 11 * 16 + 0:
            *reg = m_temp.normal;
            return true;
        case 11 * 16 + 1:
            return once(&m_temp.normalTangent, [this](uint32_t n) {
                Emit(OP_MOV, Dst(n, X | Y), Src(FloatConstant(0.0f)));
                Emit(OP_MOV, Dst(n, Z | W), Src(FloatConstant(1.0f)));
            });
        case 11 * 16 + 2:
            return once(&m_temp.normalView, [this](uint32_t n) {
                // A skinned normal goes through world space, because slot 4 takes no account of
                // the bones.
                if (m_skinned) {
                    const uint32_t world = WorldNormal();
                    const uint32_t view = NamedConstant(1, 3);
                    Emit(OP_M3X3, Dst(n, XYZ), Src(world), Src(view));
                } else {
                    const uint32_t worldView = NamedConstant(4, 3);
                    Emit(OP_M3X3, Dst(n, XYZ), Src(m_temp.normal), Src(worldView));
                }
                Normalize(n);
            });
        case 11 * 16 + 3:
            *reg = WorldNormal();
            return true;
        case 12 * 16 + 0:
        case 12 * 16 + 1:
            *reg = Reg(INPUT, 0);
            return true;
        case 12 * 16 + 2:
            *reg = ViewPosition();
            return true;
        case 12 * 16 + 3:
            *reg = WorldPosition();
            return true;
        default:
            LogMsg(LOG_ERROR, "Unhandled vector / space combination %u, %u.", coordIndex, space);
            return false;
    }
}

// ---- Lighting ----

void Dx9ShaderGen::EmitLighting() {
    using namespace Dx9ShaderGenToken;
    using namespace Dx9ShaderGenDetail;
    // Bit 0x100 asks for the first colour output, 0x200 for the second. Key 0x30A wants both, with
    // two directional lights and one point light. Vertex colours replace lighting, and a format
    // without normals gets plain white.
    const bool diffuse = (m_key & 0x100) != 0;
    const bool dual = (m_key & 0x200) != 0;
    if (!diffuse && !dual)
        return;
    const uint32_t oD0 = Reg(ATTROUT, 0);
    const uint32_t oD1 = Reg(ATTROUT, 1);
    if (m_vertexFormat & FMT_DIFFUSE) {
        if (diffuse)
            Emit(OP_MOV, Dst(oD0), Src(Reg(INPUT, 5)));
        if (dual)
            Emit(OP_MOV, Dst(oD1), Src(Reg(INPUT, 5)));
        return;
    }
    if (!(m_vertexFormat & (FMT_NORMAL | FMT_TANGENT_FRAME))) {
        const uint32_t one = FloatConstant(1.0f);
        if (diffuse)
            Emit(OP_MOV, Dst(oD0), Src(one));
        if (dual)
            Emit(OP_MOV, Dst(oD1), Src(one));
        return;
    }
    // The facing term serves the lights only: vertex colours and unlit formats have no normal.
    if (m_key & 0x400) {
        const uint32_t normal = WorldNormal();
        uint32_t eye;
        Derived(8, 3, &eye);
        m_temp.nDotE = AllocTemp();
        Emit(OP_DP3, Dst(m_temp.nDotE, X), Src(eye), Src(normal));
    }
    if (diffuse)
        m_temp.lightAccum = AllocTemp();
    if (dual) {
        // With two outputs, ambient, point lights and all directional lights but the first gather
        // in the second sum, so the first starts from zero.
        m_temp.lightAccumDual = AllocTemp();
        if (diffuse)
            Emit(OP_MOV, Dst(m_temp.lightAccum), Src(FloatConstant(0.0f)));
    }
    const uint32_t ambient = NamedConstant(6, 1);
    Emit(OP_MOV, Dst(dual ? m_temp.lightAccumDual : m_temp.lightAccum), Src(ambient));
    const uint32_t directional = m_key & 7;
    const uint32_t point = (m_key >> 3) & 7;
    EmitDirectionalLights(directional);
    EmitPointLights(point);
    if (dual)
        EmitDualLightOutput(directional + point);
    else
        EmitLightOutput();
    if (diffuse)
        FreeTemp(m_temp.lightAccum);
    if (dual)
        FreeTemp(m_temp.lightAccumDual);
    m_temp.lightAccum = m_temp.lightAccumDual = NONE;
}

void Dx9ShaderGen::EmitDirectionalLights(uint32_t count) {
    using namespace Dx9ShaderGenToken;
    const bool diffuse = (m_key & 0x100) != 0;
    const bool dual = (m_key & 0x200) != 0;
    if (!count)
        return;
    const uint32_t normal = WorldNormal();
    const uint32_t t = AllocTemp();
    // Light 0 belongs to the first output. When only the second is wanted there is no sum for it,
    // so the loop starts at light 1.
    for (uint32_t i = diffuse ? 0 : 1; i < count; ++i) {
        const uint32_t direction = NamedConstant(15 + i, 1);
        Emit(OP_DP3, Dst(t, X), Src(normal), Neg(Src(direction)));
        // Maps the dot product d to (d / 2 + 1 / 2) squared, so light reaches round the edge: d =
        // 0 gives 0.25 and d = -1 gives 0.
        if (m_key & 0x800) {
            const uint32_t half = FloatConstant(0.5f);
            Emit(OP_MAD, Dst(t, X), Src(t, SWZ_X), Src(half), Src(half));
            Emit(OP_MUL, Dst(t, X), Src(t, SWZ_X), Src(t, SWZ_X));
        }
        // The facing term replaces the clamp. Without bit 0x800, a light and a camera both behind
        // the surface give a positive product, as in -0.5 * -0.8 = 0.4, while on opposite sides
        // the negative product lowers the sum.
        if (m_key & 0x400)
            Emit(OP_MUL, Dst(t, X), Src(t, SWZ_X), Src(m_temp.nDotE, SWZ_X));
        else
            Emit(OP_MAX, Dst(t, X), Src(t, SWZ_X), Src(FloatConstant(0.0f)));
        const uint32_t acc = (i > 0 && dual) ? m_temp.lightAccumDual : m_temp.lightAccum;
        ASSERT(acc != (unsigned)-1);
        const uint32_t color = NamedConstant(7 + i, 1);
        Emit(OP_MAD, Dst(acc), Src(t, SWZ_X), Src(color), Src(acc));
    }
    FreeTemp(t);
}

void Dx9ShaderGen::EmitPointLights(uint32_t count) {
    using namespace Dx9ShaderGenToken;
    if (!count)
        return;
    const uint32_t world = WorldPosition();
    const uint32_t normal = WorldNormal();
    const uint32_t outReg = (m_key & 0x200) ? m_temp.lightAccumDual : m_temp.lightAccum;
    ASSERT(outReg != (unsigned)-1);
    const uint32_t a = AllocTemp();
    const uint32_t b = AllocTemp();
    const uint32_t s = AllocTemp();
    // Each light adds the dot product times position.w / distance times its colour, and nothing
    // from distance colour.w on. A light straight ahead at distance 4 with position.w 2 gives 1 *
    // 0.25 * 2 = 0.5 of its colour.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t position = NamedConstant(31 + i, 1);
        Emit(OP_ADD, Dst(a), Src(position), Neg(Src(world)));
        Emit(OP_DP3, Dst(a, W), Src(a), Src(a));
        Emit(OP_RSQ, Dst(a, W), Src(a, SWZ_W));
        Emit(OP_MUL, Dst(a, XYZ), Src(a), Src(a, SWZ_W));
        Emit(OP_DP3, Dst(b), Src(normal), Src(a));
        if (m_key & 0x400)
            Emit(OP_MUL, Dst(b), Src(b), Src(m_temp.nDotE, SWZ_X));
        else
            Emit(OP_MAX, Dst(b), Src(b), Src(FloatConstant(0.0f)));
        // a.w is still one over the distance here; the reciprocal below turns it into the distance
        // for the range test, so the two must not change places.
        Emit(OP_MUL, Dst(b), Src(b), Src(a, SWZ_W));
        Emit(OP_RCP, Dst(a, W), Src(a, SWZ_W));
        Emit(OP_MUL, Dst(b), Src(b), Src(position, SWZ_W));
        const uint32_t color = NamedConstant(23 + i, 1);
        Emit(OP_SLT, Dst(s, X), Src(a, SWZ_W), Src(color, SWZ_W));
        Emit(OP_MUL, Dst(b), Src(b), Src(s, SWZ_X));
        Emit(OP_MAD, Dst(outReg), Src(b), Src(color), Src(outReg));
    }
    FreeTemp(s);
    FreeTemp(b);
    FreeTemp(a);
}

void Dx9ShaderGen::EmitLightOutput() {
    using namespace Dx9ShaderGenToken;
    const uint32_t oD0 = Reg(ATTROUT, 0);
    // Colour outputs are clamped to 1, so halving makes room for sums up to 2: 1.6 goes out as
    // 0.8.
    if (m_key & 0x1000)
        Emit(OP_MUL, Dst(oD0, XYZ), Src(m_temp.lightAccum), Src(FloatConstant(0.5f)));
    else
        Emit(OP_MOV, Dst(oD0, XYZ), Src(m_temp.lightAccum));
    Emit(OP_MOV, Dst(oD0, W), Src(FloatConstant(1.0f)));
}

void Dx9ShaderGen::EmitDualLightOutput(uint32_t count) {
    using namespace Dx9ShaderGenToken;
    const uint32_t oD0 = Reg(ATTROUT, 0);
    const uint32_t oD1 = Reg(ATTROUT, 1);
    const bool halve = (m_key & 0x1000) != 0;
    if (m_key & 0x100) {
        if (count == 1) {
            if (halve)
                Emit(OP_MUL, Dst(oD0), Src(m_temp.lightAccum), Src(FloatConstant(0.5f)));
            else
                Emit(OP_MOV, Dst(oD0), Src(m_temp.lightAccum));
        } else {
            const uint32_t t = AllocTemp();
            // A colour output cannot carry a negative value, so the part of the second sum below
            // zero is taken from the first output: 0.6 and -0.2 give 0.4, while 0.6 and 0.3 leave
            // 0.6.
            Emit(OP_MIN, Dst(t), Src(m_temp.lightAccumDual), Src(FloatConstant(0.0f)));
            if (halve) {
                Emit(OP_ADD, Dst(t), Src(m_temp.lightAccum), Src(t));
                Emit(OP_MUL, Dst(oD0), Src(t), Src(FloatConstant(0.5f)));
            } else {
                Emit(OP_ADD, Dst(oD0), Src(m_temp.lightAccum), Src(t));
            }
            FreeTemp(t);
        }
    }
    if (halve)
        Emit(OP_MUL, Dst(oD1, XYZ), Src(m_temp.lightAccumDual), Src(FloatConstant(0.5f)));
    else
        Emit(OP_MOV, Dst(oD1, XYZ), Src(m_temp.lightAccumDual));
    Emit(OP_MOV, Dst(oD1, W), Src(FloatConstant(1.0f)));
}

// ---- Texture coordinates ----

void Dx9ShaderGen::EmitTexCoords(uint32_t count, const uint32_t* requests) {
    using namespace Dx9ShaderGenToken;
    using namespace Dx9ShaderGenDetail;
    const uint32_t sets = (m_vertexFormat & FMT_TEXCOUNT_MASK) >> FMT_TEXCOUNT_SHIFT;
    uint32_t k = 0;
    uint32_t c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Bits 0 to 3 name the source and bits 4 to 7 the space; higher bits add steps in a fixed
        // order: reflect, map to 0..1, matrix, output. 0x2238 is the eye vector in world space,
        // with three components, reflected about the world normal.
        const uint32_t request = requests[i];
        if (request == NONE) {
            Emit(OP_MOV, Dst(Reg(TEXCRDOUT, i), X | Y), Src(FloatConstant(0.0f)));
            ++k;
            continue;
        }
        const uint32_t coordIndex = request & 0xF;
        const uint32_t space = (request >> 4) & 0xF;
        uint32_t components = (request & 0x100) ? 4 : (request & 0x200) ? 3 : 2;
        // Temporaries of this request: at most one each for depth, reflection, mapping and matrix,
        // so a further step needs a larger array.
        uint32_t made[4];
        uint32_t madeCount = 0;
        uint32_t source;
        if (!(coordIndex & 8)) {
            // A coordinate set the format lacks becomes zero but still uses up an output, so later
            // requests keep their places.
            if (coordIndex >= sets) {
                const uint32_t zero = FloatConstant(0.0f);
                if (request & 0x20000)
                    Emit(OP_MOV, Dst(Reg(ATTROUT, c++)), Src(zero));
                else
                    Emit(OP_MOV, Dst(Reg(TEXCRDOUT, k++), X | Y), Src(zero));
                continue;
            }
            source = Src(Reg(INPUT, 7 + coordIndex));
        } else if (coordIndex == REQUEST_POSITION_TEMP && m_oPos != Reg(RASTOUT, 0)) {
            const uint32_t f = AllocTemp();
            made[madeCount++] = f;
            // Leaves z / w in x, the depth after the perspective divide: z 5 and w 10 give 0.5.
            Emit(OP_RCP, Dst(f, Y), Src(m_oPos, SWZ_W));
            Emit(OP_MUL, Dst(f, X), Src(m_oPos, SWZ_Z), Src(f, SWZ_Y));
            source = Src(f);
        } else if (coordIndex <= 12) {
            uint32_t reg;
            source = Derived(coordIndex, space, &reg) ? Src(reg) : Src(FloatConstant(0.0f));
            if ((coordIndex == 9 || coordIndex == 10 || (coordIndex == 8 && space == 1)) && components == 2)
                components = 3;
        } else {
            // Depth with other bits set (so the position went straight to oPos), and 14 and 15,
            // come only from shader data files.
            LogMsg(LOG_ERROR, "Unhandled vector / space combination %u, %u.", coordIndex, space);
            source = Src(FloatConstant(0.0f));
        }
        if (request & 0x2000) {
            // The normal has to be in the space of the source. EmitReflect wants the incoming
            // direction, so the source is negated for it.
            const uint32_t normal = SpaceNormal(space);
            const uint32_t r = AllocTemp();
            made[madeCount++] = r;
            EmitReflect(r, Neg(source), Src(normal));
            source = Src(r);
        }
        if (request & 0x400) {
            const uint32_t g = AllocTemp();
            made[madeCount++] = g;
            const uint32_t half = FloatConstant(0.5f);
            const uint32_t base = source & ~(0xFFu << 16);
            // Takes -1..1 to 0..1 with y upside down: (0.5, 1) becomes (0.75, 0).
            Emit(OP_MAD, Dst(g, X), base | (SWZ_X << 16), Src(half), Src(half));
            Emit(OP_MAD, Dst(g, Y), Neg(base | (SWZ_Y << 16)), Src(half), Src(half));
            source = Src(g);
            components = 2;
        }
        if (request & (0x8000 | 0x10000)) {
            const uint32_t matrix = NamedConstant(39 + i, 3);
            const uint32_t q = AllocTemp();
            const uint32_t r = AllocTemp();
            made[madeCount++] = r;
            const uint32_t one = FloatConstant(1.0f);
            if (request & 0x8000) {
                // With z set to 1 as well, the third element of each matrix row adds a plain
                // offset to two-component input.
                Emit(OP_MOV, Dst(q, X | Y), source);
                Emit(OP_MOV, Dst(q, Z | W), Src(one));
            } else {
                Emit(OP_MOV, Dst(q, XYZ), source);
                Emit(OP_MOV, Dst(q, W), Src(one));
            }
            Emit(OP_DP4, Dst(r, X), Src(q), Src(matrix));
            Emit(OP_DP4, Dst(r, Y), Src(q), Src(matrix + 1));
            // The third row fills w as well as z, so a projected lookup divides by its result.
            if (!(((request & 0x8000) || components == 2) && !(request & 0x100)))
                Emit(OP_DP4, Dst(r, Z | W), Src(q), Src(matrix + 2));
            FreeTemp(q);
            source = Src(r);
        }
        if (request & 0x20000) {
            const uint32_t half = FloatConstant(0.5f);
            if (request & 0x40000)
                source = (source & ~(0xFFu << 16)) | (SWZ_WYZX << 16);
            // A colour output holds 0..1 only, so signed values are packed: -1 becomes 0, 0
            // becomes 0.5 and 1 stays 1.
            Emit(OP_MAD, Dst(Reg(ATTROUT, c++)), source, Src(half), Src(half));
        } else {
            const uint32_t mask = components == 4 ? XYZW : components == 3 ? XYZ : (X | Y);
            Emit(OP_MOV, Dst(Reg(TEXCRDOUT, k++), mask), source);
        }
        // Vectors cached by Derived are not in this list, so they stay valid for later requests.
        while (madeCount)
            FreeTemp(made[--madeCount]);
    }
}
