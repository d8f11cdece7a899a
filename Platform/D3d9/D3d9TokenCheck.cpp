/*
 * Checks a Direct3D 9 shader token stream for structure before anything relies on it, and measures
 * its length. D3dCheckShaderTokens reads the version token, then goes from instruction to
 * instruction: it looks each opcode up in a table and lets a Walk consume the operand tokens,
 * testing every register against the limits of the shader model. The Walk holds the one read
 * position that both share, so the model must be set before the first operand is read. The first
 * violation ends the check with a fixed text as its reason.
 */
#include "Platform/D3d9/D3d9TokenCheck.h"

namespace D3dTokenDetail {

// Compared with the whole token, while the OP_ values are compared with its low 16 bits.
constexpr uint32_t END_TOKEN = 0x0000FFFF;
constexpr uint32_t OP_COMMENT = 0xFFFE;
constexpr uint32_t OP_PHASE = 0xFFFD;
constexpr uint32_t OP_DCL = 31;
constexpr uint32_t OP_DEFB = 47;
constexpr uint32_t OP_DEFI = 48;
constexpr uint32_t OP_DEF = 81;

// Register types of parameter tokens.
enum : uint32_t {
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    // One number with two meanings: the address register in vertex shaders, a texture register in
    // pixel shaders. RegisterCount therefore looks at the shader kind first.
    REG_ADDR_TEXTURE = 3,
    REG_RASTOUT = 4,
    REG_ATTROUT = 5,
    REG_OUTPUT = 6,
    REG_CONSTINT = 7,
    REG_COLOROUT = 8,
    REG_DEPTHOUT = 9,
    REG_SAMPLER = 10,
    REG_CONSTBOOL = 14,
    REG_LOOP = 15,
    REG_MISCTYPE = 17,
    REG_LABEL = 18,
    REG_PREDICATE = 19,
};

// Shader kinds an opcode belongs to.
constexpr uint8_t VS = 1;
// VS and PS are bits, so VS | PS marks an opcode that both kinds have.
constexpr uint8_t PS = 2;

struct OpRec {
    uint16_t opcode;
    uint8_t operands;  // parameter tokens of a 1.x shader (destination first)
    uint8_t kinds;
    uint8_t minMajor;  // the first shader model with it (1 or 2)
};

// Opcodes with the operand counts they take; texld (66) takes 1 in ps 1.0-1.3, 2 in 1.4, 3 from
// 2.0 on, and texcoord (64) 1, or 2 in 1.4.
constexpr OpRec OPS[] = {
    {0, 0, VS | PS, 1},  {1, 2, VS | PS, 1},  {2, 3, VS | PS, 1},  {3, 3, VS | PS, 1},  {4, 4, VS | PS, 1},
    {5, 3, VS | PS, 1},  {6, 2, VS | PS, 1},  {7, 2, VS | PS, 1},  {8, 3, VS | PS, 1},  {9, 3, VS | PS, 1},
    {10, 3, VS | PS, 1}, {11, 3, VS | PS, 1}, {12, 3, VS, 1},      {13, 3, VS, 1},      {14, 2, VS | PS, 1},
    {15, 2, VS | PS, 1}, {16, 2, VS, 1},      {17, 3, VS, 1},      {18, 4, VS | PS, 1}, {19, 2, VS | PS, 1},
    {20, 3, VS | PS, 1}, {21, 3, VS | PS, 1}, {22, 3, VS | PS, 1}, {23, 3, VS | PS, 1}, {24, 3, VS | PS, 1},
    {25, 1, VS | PS, 2}, {26, 2, VS | PS, 2}, {27, 2, VS | PS, 2}, {28, 0, VS | PS, 2}, {29, 0, VS | PS, 2},
    {30, 1, VS | PS, 2}, {31, 2, VS | PS, 1}, {32, 3, VS | PS, 2}, {33, 3, VS | PS, 2}, {34, 4, VS, 2},
    {35, 2, VS | PS, 2}, {36, 2, VS | PS, 2}, {37, 4, VS | PS, 2}, {38, 1, VS | PS, 2}, {39, 0, VS | PS, 2},
    {40, 1, VS | PS, 2}, {41, 2, VS | PS, 2}, {42, 0, VS | PS, 2}, {43, 0, VS | PS, 2}, {44, 0, VS | PS, 2},
    {45, 2, VS | PS, 2}, {46, 2, VS, 2},      {47, 2, VS | PS, 2}, {48, 5, VS | PS, 2}, {64, 1, PS, 1},
    {65, 1, PS, 1},      {66, 1, PS, 1},      {67, 2, PS, 1},      {68, 2, PS, 1},      {69, 2, PS, 1},
    {70, 2, PS, 1},      {71, 2, PS, 1},      {72, 2, PS, 1},      {73, 2, PS, 1},      {74, 2, PS, 1},
    {76, 3, PS, 1},      {77, 2, PS, 1},      {78, 2, VS, 1},      {79, 2, VS, 1},      {80, 4, PS, 1},
    {81, 5, VS | PS, 1}, {82, 2, PS, 1},      {83, 2, PS, 1},      {84, 2, PS, 1},      {85, 2, PS, 1},
    {86, 2, PS, 1},      {87, 1, PS, 1},      {88, 4, PS, 1},      {89, 3, PS, 1},      {90, 4, PS, 2},
    {91, 2, PS, 2},      {92, 2, PS, 2},      {93, 5, PS, 2},      {94, 3, VS | PS, 2}, {95, 3, VS | PS, 3},
    {96, 1, VS | PS, 2},
};

// Null for numbers the table leaves out, such as 75, and also for the phase and comment opcodes,
// which the main loop handles before it looks here.
const OpRec* FindOp(uint32_t opcode) {
    for (const OpRec& op : OPS)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

struct Model {
    bool pixel;
    uint32_t major;
    uint32_t minor;  // 1 for the extended 2_x models
};

// How many registers of a type a model has; 0 where the type does not exist.
uint32_t RegisterCount(const Model& m, uint32_t type) {
    // v2 means 2.0 or later, so it is also true for 3.0; where both matter, v3 has to be tested
    // first.
    const bool v3 = m.major >= 3, v2 = m.major >= 2;
    if (!m.pixel) {
        switch (type) {
            case REG_TEMP:
                return v3 ? 32 : 12;
            case REG_INPUT:
                return 16;
            case REG_CONST:
                return v2 ? 256 : 96;
            case REG_ADDR_TEXTURE:
                return 1;
            case REG_RASTOUT:
                // Model 3.0 drops the separate position and colour outputs, and REG_OUTPUT grows
                // from 8 to 12 registers to take their place.
                return v3 ? 0 : 3;
            case REG_ATTROUT:
                return v3 ? 0 : 2;
            case REG_OUTPUT:
                return v3 ? 12 : 8;
            case REG_CONSTINT:
            case REG_CONSTBOOL:
            case REG_LABEL:
                return v2 ? 16 : 0;
            case REG_LOOP:
                return v2 ? 1 : 0;
            case REG_PREDICATE:
                return (v3 || (v2 && m.minor)) ? 1 : 0;
            case REG_SAMPLER:
                return v3 ? 4 : 0;
            default:
                return 0;
        }
    }
    switch (type) {
        case REG_TEMP:
            // Gives 32 for 3.0 and the extended 2_x, 12 for 2.0, 6 for 1.4 and 2 for 1.1 to 1.3.
            return v2 ? (v3 || m.minor ? 32 : 12) : (m.minor >= 4 ? 6 : 2);
        case REG_INPUT:
            return v3 ? 10 : 2;
        case REG_CONST:
            return v3 ? 224 : v2 ? 32 : 8;
        case REG_ADDR_TEXTURE:
            return v3 ? 0 : v2 ? 8 : (m.minor >= 4 ? 6 : 4);
        case REG_SAMPLER:
        case REG_CONSTINT:
        case REG_CONSTBOOL:
            return v2 ? 16 : 0;
        case REG_COLOROUT:
            return v2 ? 4 : 0;
        case REG_DEPTHOUT:
            return v2 ? 1 : 0;
        case REG_LOOP:
            return (v3 || (v2 && m.minor)) ? 1 : 0;
        case REG_LABEL:
            return (v3 || (v2 && m.minor)) ? 16 : 0;
        case REG_PREDICATE:
            return (v3 || (v2 && m.minor)) ? 1 : 0;
        case REG_MISCTYPE:
            return v3 ? 2 : 0;
        default:
            return 0;
    }
}

// The five-bit type is split: bits 28 to 30 hold its low three bits, and bits 11 and 12 its high
// two, moved down by 8. For 0xA00F0800 that is 2 | 8 = 10, a sampler.
uint32_t RegisterType(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

// The read position never passes count: each read tests it first, so count - at cannot wrap.
struct Walk {
    const uint32_t* tokens;
    uint32_t count;  // bound
    uint32_t at;
    Model model;
    const char* reason;

    // Returns false so that a check can record its reason and fail in one statement.
    bool Fail(const char* why) {
        reason = why;
        return false;
    }
    // Consumes one operand, which is one token, or two for a relatively addressed source from 2.0
    // on.
    bool Param(bool destination) {
        if (at >= count)
            return Fail("stream ends inside an instruction");
        const uint32_t token = tokens[at++];
        if (!(token & 0x80000000))
            return Fail("parameter token without its marker bit");
        // The number is the low 11 bits; the two bits just above belong to the type.
        const uint32_t type = RegisterType(token), number = token & 0x7FF;
        const uint32_t registers = RegisterCount(model, type);
        if (!registers)
            return Fail("register type not in this shader model");
        if (number >= registers)
            return Fail("register number out of range");
        if (destination && !((token >> 16) & 0xF))
            return Fail("destination without a write mask");
        // From 2.0 on a relatively addressed source carries its address register in a token of
        // its own.
        if (!destination && (token & 0x2000) && model.major >= 2) {
            if (at >= count)
                return Fail("stream ends inside an instruction");
            if (!(tokens[at++] & 0x80000000))
                return Fail("parameter token without its marker bit");
        }
        return true;
    }
};

// Flow control takes sources only; every other instruction's first operand is its destination.
bool IsFlowControl(uint32_t opcode) {
    return (opcode >= 25 && opcode <= 30) || (opcode >= 38 && opcode <= 45) || opcode == 96;
}

// Corrects the table for the two opcodes whose operand count depends on the model; the others use
// their entry as it is.
uint32_t Operands(const OpRec& op, const Model& m) {
    if (op.opcode == 66)
        return m.major >= 2 ? 3 : (m.minor >= 4 ? 2 : 1);
    if (op.opcode == 64)
        return m.minor >= 4 && m.major == 1 ? 2 : 1;
    return op.operands;
}

}  // namespace D3dTokenDetail

// On success *tokens receives the length in tokens, version and end token included; on failure it
// is not written, and *reason is written only then. Both may be null. No token at or beyond
// maxTokens is read.
HRESULT D3dCheckShaderTokens(const uint32_t* function, uint32_t maxTokens, bool pixel, uint32_t* tokens,
                             const char** reason) {
    using namespace D3dTokenDetail;
    Walk w{function, maxTokens, 0, {pixel, 0, 0}, nullptr};
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return D3DERR_INVALIDCALL;
    };
    if (!function || !maxTokens)
        return fail("no tokens");
    const uint32_t version = function[0];
    if ((version >> 16) != (pixel ? 0xFFFFu : 0xFFFEu))
        return fail("version token of the other shader kind");
    // The version's low word is major, then minor: 0xFFFF0104 is pixel shader 1.4, 0xFFFE0300
    // vertex shader 3.0.
    w.model.major = (version >> 8) & 0xFF;
    w.model.minor = version & 0xFF;
    const bool known =
        pixel ? ((w.model.major == 1 && w.model.minor >= 1 && w.model.minor <= 4) ||
                 (w.model.major == 2 && w.model.minor <= 1) || (w.model.major == 3 && !w.model.minor))
              : ((w.model.major == 1 && w.model.minor == 1) || (w.model.major == 2 && w.model.minor <= 1) ||
                 (w.model.major == 3 && !w.model.minor));
    if (!known)
        return fail("shader model not supported");
    w.at = 1;
    bool bodyStarted = false;
    while (w.at < maxTokens) {
        const uint32_t token = function[w.at++];
        if (token == END_TOKEN) {
            if (tokens)
                *tokens = w.at;
            return D3D_OK;
        }
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == OP_COMMENT) {
            const uint32_t length = (token >> 16) & 0x7FFF;
            if (token & 0x80000000)
                return fail("instruction token with bit 31 set");
            // Compared with what is left rather than by adding to the position, so a huge length
            // cannot overflow. Comments are skipped before the declaration rule and may stand
            // anywhere between instructions.
            if (length > maxTokens - w.at)
                return fail("comment runs past the end");
            w.at += length;
            continue;
        }
        if (token & 0x80000000)
            return fail("instruction token with bit 31 set");
        // The phase marker has no operands and exists only in ps 1.4, so it is settled here
        // without a table entry.
        if (opcode == OP_PHASE) {
            if (!pixel || w.model.major != 1 || w.model.minor != 4)
                return fail("opcode not in this shader model");
            continue;
        }
        const OpRec* op = FindOp(opcode);
        if (!op || !(op->kinds & (pixel ? PS : VS)) || w.model.major < op->minMajor)
            return fail("opcode not in this shader model");
        const bool declaration =
            opcode == OP_DCL || opcode == OP_DEF || opcode == OP_DEFI || opcode == OP_DEFB;
        if (declaration && bodyStarted)
            return fail("declaration after the first instruction");
        // The table lists this opcode from model 1 because vertex shaders 1.1 have it; pixel
        // shaders gain it with 2.0.
        if (opcode == OP_DCL && pixel && w.model.major < 2)
            return fail("opcode not in this shader model");
        // Opcode 0 does nothing and does not count as the start of the body, so declarations may
        // still follow it.
        if (!declaration && opcode != 0)
            bodyStarted = true;
        const uint32_t start = w.at;
        const uint32_t operands = Operands(*op, w.model);
        bool ok = true;
        if (opcode == OP_DCL) {
            // A declaration is a usage token followed by the declared register. The usage token is
            // consumed here and only its marker bit is tested.
            ok = w.at < maxTokens && (function[w.at++] & 0x80000000)
                     ? w.Param(true)
                     : w.Fail("declaration token without its marker bit");
        } else if (opcode == OP_DEF || opcode == OP_DEFI || opcode == OP_DEFB) {
            ok = w.Param(true);
            // Constants follow the register as raw values, four or a single one for OP_DEFB. They
            // are skipped without a marker test, since a float may have any bit pattern: 1.0f is
            // 0x3F800000, with bit 31 clear.
            const uint32_t literals = opcode == OP_DEFB ? 1 : 4;
            if (ok && literals > maxTokens - w.at)
                ok = w.Fail("stream ends inside an instruction");
            w.at += ok ? literals : 0;
        } else {
            const bool destination = !IsFlowControl(opcode);
            // Stops at the first bad operand, so the reason reported is that of the earliest
            // fault.
            for (uint32_t i = 0; ok && i < operands; ++i)
                ok = w.Param(destination && i == 0);
        }
        if (!ok)
            return fail(w.reason);
        // From 2.0 on the instruction token states its length, which must match its operands.
        if (w.model.major >= 2 && ((token >> 24) & 0xF) != w.at - start)
            return fail("instruction length does not match its operands");
    }
    // Reached when the bound is used up exactly, without an end token among the tokens read.
    return fail("no end token");
}
