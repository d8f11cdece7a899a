/*
 * Runs one vertex through a vs_1_1 token stream in software and counts opcodes in such a stream. A
 * run checks the version token, then walks the tokens: each arithmetic instruction reads its
 * sources with swizzle and negation, computes four floats and writes them through the
 * destination's mask. The operand table gives an instruction's length, so both the run and the
 * count step by it. Temporaries and the address register last for one run; inputs, constants and
 * outputs sit in the caller's vertex. The first failure ends the run and leaves its reason in the
 * error string.
 */
#include "Testing/Vs11Interp.h"

#include <cmath>
#include <cstring>

namespace Testing {
namespace Vs11Detail {

// Source and destination counts by opcode; -1 unknown.
struct OpShape {
    int32_t sources;
    bool hasDest;
};
// The counts also give the length in tokens: mad takes 1 + 1 + 3 = 5. Comments, dcl and def are
// not in the table, so the callers step over them before asking. An opcode listed here can still
// be refused by Step, which computes just some of them.
OpShape Shape(uint32_t op) {
    switch (op) {
        case 0:
            return {0, false};
        case 1:   // mov
        case 6:   // rcp
        case 7:   // rsq
        case 14:  // exp
        case 15:  // log
        case 16:  // lit
        case 19:  // frc
            return {1, true};
        case 2:   // add
        case 3:   // sub
        case 5:   // mul
        case 8:   // dp3
        case 9:   // dp4
        case 10:  // min
        case 11:  // max
        case 12:  // slt
        case 13:  // sge
        case 17:  // dst
        case 20:  // m4x4
        case 21:  // m4x3
        case 22:  // m3x4
        case 23:  // m3x3
        case 24:  // m3x2
            return {2, true};
        case 4:   // mad
        case 18:  // lrp
            return {3, true};
        default:
            return {-1, false};
    }
}

// The state of one run. The vertex and the error string are borrowed and have to outlive it.
class CMachine {
public:
    CMachine(Vs11Vertex* v, std::string* error) : m_v(v), m_error(error) {}

    bool Fail(const std::string& why) {
        *m_error = why;
        return false;
    }

    // Finds the four floats a token names: the type is in bits 28 to 30, the number in the low 11
    // bits. Null means a number out of range or a wrong direction: inputs and constants can't be
    // written, the address register and the outputs can't be read.
    float* Register(uint32_t token, bool dest, int32_t offset) {
        const uint32_t type = (token >> 28) & 7;
        uint32_t number = token & 0x7FF;
        switch (type) {
            case 0:
                return number < 12 ? m_temps[number] : nullptr;
            case 1:
                return !dest && number < 16 ? m_v->inputs[number] : nullptr;
            case 2: {
                // Signed, so that a negative address register meets the range check: number 2 with
                // m_a0 at -3 gives -1 and is refused, where an unsigned index would wrap.
                int32_t index = int32_t(number) + offset;
                if (!dest && (token & 0x2000))
                    index += m_a0;
                return index >= 0 && index < 256 ? m_v->constants[index] : nullptr;
            }
            case 3:
                return dest && number == 0 ? m_address : nullptr;
            case 4:
                return dest ? (number == 0 ? m_v->oPos : number == 1 ? m_v->oFog : nullptr) : nullptr;
            case 5:
                return dest && number < 2 ? m_v->oD[number] : nullptr;
            case 6:
                return dest && number < 8 ? m_v->oT[number] : nullptr;
            default:
                return nullptr;
        }
    }

    bool Read(uint32_t token, int32_t offset, float out[4]) {
        const float* r = Register(token, false, offset);
        if (!r)
            return Fail("bad source register");
        // Two bits a component, x lowest: 0xE4 reads x, y, z, w in order, and 0x00 spreads x over
        // all four.
        const uint32_t swizzle = (token >> 16) & 0xFF;
        const uint32_t modifier = (token >> 24) & 0xF;
        for (uint32_t i = 0; i < 4; ++i) {
            out[i] = r[(swizzle >> (2 * i)) & 3];
            if (modifier == 1)
                out[i] = -out[i];
            else if (modifier)
                return Fail("source modifier");
        }
        return true;
    }

    // Components outside the mask keep what they held: a mask of 0x8 changes w alone.
    bool Write(uint32_t token, const float value[4]) {
        float* r = Register(token, true, 0);
        if (!r)
            return Fail("bad destination register");
        const uint32_t mask = (token >> 16) & 0xF;
        const bool address = ((token >> 28) & 7) == 3;
        for (uint32_t i = 0; i < 4; ++i) {
            if (mask & (1u << i)) {
                r[i] = value[i];
                // The address register takes the integer part, rounded down.
                if (address && i == 0)
                    m_a0 = int32_t(std::floor(value[0]));
            }
        }
        return true;
    }

    // p points past the opcode, at the destination, with the sources after it. All sources are
    // read before the one write at the end, so an instruction may overwrite its own source.
    bool Step(uint32_t op, const uint32_t* p) {
        const OpShape shape = Shape(op);
        float s[3][4] = {};
        for (int32_t i = 0; i < shape.sources; ++i)
            if (!Read(p[1 + i], 0, s[i]))
                return false;
        // Components an opcode leaves alone are written as 0 if the mask asks for them, such as w
        // after m4x3.
        float d[4] = {};
        auto dp3 = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        auto dp4 = [](const float* a, const float* b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        };
        // The second source names the first row and the offset steps to the next ones: m4x4 with
        // c4 takes its rows from c4 to c7.
        auto matrix = [&](uint32_t rows, bool four) {
            for (uint32_t row = 0; row < rows; ++row) {
                float m[4];
                if (!Read(p[2], int32_t(row), m))
                    return false;
                d[row] = four ? dp4(s[0], m) : dp3(s[0], m);
            }
            return true;
        };
        switch (op) {
            case 1:
                std::memcpy(d, s[0], sizeof(d));
                break;
            case 2:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] + s[1][i];
                break;
            case 3:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] - s[1][i];
                break;
            case 4:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] * s[1][i] + s[2][i];
                break;
            case 5:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] * s[1][i];
                break;
            // The scalar is the w of the swizzled source. Zero is picked out first, so that -0
            // gives plus infinity too, where the division would give minus infinity.
            case 6: {
                const float x = s[0][3];
                const float r = x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / x;
                d[0] = d[1] = d[2] = d[3] = r;
                break;
            }
            // Works on the absolute value: -4 gives 0.5, not a NaN.
            case 7: {
                const float x = std::fabs(s[0][3]);
                const float r = x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / std::sqrt(x);
                d[0] = d[1] = d[2] = d[3] = r;
                break;
            }
            case 8:
                d[0] = d[1] = d[2] = d[3] = dp3(s[0], s[1]);
                break;
            case 9:
                d[0] = d[1] = d[2] = d[3] = dp4(s[0], s[1]);
                break;
            // With a NaN on either side the comparison fails and the second source is taken, here
            // and in max.
            case 10:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] < s[1][i] ? s[0][i] : s[1][i];
                break;
            case 11:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] >= s[1][i] ? s[0][i] : s[1][i];
                break;
            case 12:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] < s[1][i] ? 1.0f : 0.0f;
                break;
            case 13:
                for (int i = 0; i < 4; ++i)
                    d[i] = s[0][i] >= s[1][i] ? 1.0f : 0.0f;
                break;
            case 20:
                if (!matrix(4, true))
                    return false;
                break;
            case 21:
                if (!matrix(3, true))
                    return false;
                break;
            case 23:
                if (!matrix(3, false))
                    return false;
                break;
            // Opcodes whose length is known but whose result isn't computed end the run, rather
            // than pass zeros on.
            default:
                return Fail("opcode " + std::to_string(op) + " not interpreted");
        }
        return Write(p[0], d);
    }

    // Succeeds just at the end token; a stream that runs out before it fails.
    bool Run(const uint32_t* tokens, uint32_t count) {
        if (!count || tokens[0] != 0xFFFE0101)
            return Fail("not a vs_1_1 stream");
        uint32_t i = 1;
        while (i < count) {
            const uint32_t op = tokens[i] & 0xFFFF;
            if (tokens[i] == 0x0000FFFF)
                return true;
            if (op == 0xFFFE) {
                // Bits 16 to 30 hold the comment's length without its own token: 0x0003FFFE moves
                // on by 4. A length past the stream ends the loop and so fails.
                i += 1 + ((tokens[i] >> 16) & 0x7FFF);
                continue;
            }
            if (op == 31) {  // dcl
                if (i + 3 > count)
                    return Fail("truncated dcl");
                // Declarations have no effect here: the inputs are found by register number.
                i += 3;
                continue;
            }
            if (op == 81) {  // def
                if (i + 6 > count)
                    return Fail("truncated def");
                const uint32_t reg = tokens[i + 1] & 0x7FF;
                if (((tokens[i + 1] >> 28) & 7) != 2 || reg >= 256)
                    return Fail("def outside the constants");
                // The float bits go straight into the vertex's constants, over what the caller put
                // there, and stay after the run.
                std::memcpy(m_v->constants[reg], &tokens[i + 2], 16);
                i += 6;
                continue;
            }
            const OpShape shape = Shape(op);
            if (shape.sources < 0)
                return Fail("opcode " + std::to_string(op) + " unknown");
            // Checked against the count before Step, which reads its tokens without a check of its
            // own.
            const uint32_t length = 1 + (shape.hasDest ? 1 : 0) + uint32_t(shape.sources);
            if (i + length > count)
                return Fail("truncated instruction");
            if (shape.hasDest && !Step(op, tokens + i + 1))
                return false;
            // A nop counts as well; an instruction that fails does not.
            ++m_v->instructions;
            i += length;
        }
        return Fail("no end token");
    }

private:
    Vs11Vertex* m_v;
    std::string* m_error;
    float m_temps[12][4] = {};
    float m_address[4] = {};
    // The whole number that relative addressing adds; a write to the address register's x sets it.
    int32_t m_a0 = 0;
};

}  // namespace Vs11Detail

// The vertex is not cleared first: the instruction count adds to what it held, and outputs the
// shader doesn't write keep their values. The error is set on failure alone.
bool Vs11Run(const uint32_t* tokens, uint32_t count, Vs11Vertex* vertex, std::string* error) {
    Vs11Detail::CMachine machine(vertex, error);
    return machine.Run(tokens, count);
}

// Starts after the version token without checking it. An unknown opcode ends the count, since the
// next instruction can't be found, but is itself counted if it is the one asked for.
uint32_t Vs11CountOpcode(const uint32_t* tokens, uint32_t count, uint32_t opcode) {
    uint32_t found = 0;
    uint32_t i = 1;
    while (i < count && tokens[i] != 0x0000FFFF) {
        const uint32_t op = tokens[i] & 0xFFFF;
        if (op == opcode)
            ++found;
        if (op == 0xFFFE) {
            i += 1 + ((tokens[i] >> 16) & 0x7FFF);
        } else if (op == 31) {
            i += 3;
        } else if (op == 81) {
            i += 6;
        } else {
            const Vs11Detail::OpShape shape = Vs11Detail::Shape(op);
            if (shape.sources < 0)
                break;
            i += 1 + (shape.hasDest ? 1 : 0) + uint32_t(shape.sources);
        }
    }
    return found;
}

}  // namespace Testing
