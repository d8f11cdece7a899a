/*
 * Assembles Direct3D 9 shader text into a token stream in one pass. Run cleans the source line by
 * line, gives the first non-blank line to Version and the later ones to Line, which handles
 * constants itself, hands declarations to Declaration and looks up the rest in OPS. Destination
 * and Source turn operand text into tokens, both through Register. The methods share m_tokens,
 * which grows in stream order, and m_error, which holds the reason when one returns false; the
 * first failure ends the run. ShaderSetInstructionLengths is a separate pass over a finished
 * stream.
 */
#include "tools/ShaderAsm.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace ShaderAsmDetail {

// sources leaves out the destination, so mad with 3 sources takes four operands in the text.
struct OpRec {
    const char* name;
    uint32_t opcode;
    uint32_t sources;
};
constexpr OpRec OPS[] = {
    {"nop", 0, 0},   {"mov", 1, 1},   {"add", 2, 2},    {"sub", 3, 2},   {"mad", 4, 3},   {"mul", 5, 2},
    {"rcp", 6, 1},   {"rsq", 7, 1},   {"dp3", 8, 2},    {"dp4", 9, 2},   {"min", 10, 2},  {"max", 11, 2},
    {"slt", 12, 2},  {"sge", 13, 2},  {"exp", 14, 1},   {"log", 15, 1},  {"lit", 16, 1},  {"dst", 17, 2},
    {"lrp", 18, 3},  {"frc", 19, 1},  {"m4x4", 20, 2},  {"m4x3", 21, 2}, {"m3x4", 22, 2}, {"m3x3", 23, 2},
    {"m3x2", 24, 2}, {"mova", 46, 1}, {"texld", 66, 2}, {"cmp", 88, 3},
};

// usage goes into the low bits of the declaration token; a number after the name, as in texcoord3,
// is split off before the lookup.
struct UsageRec {
    const char* name;
    uint32_t usage;
};
constexpr UsageRec USAGES[] = {
    {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4},
    {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"color", 10}, {"fog", 11},
};

// Cuts at whichever comment marker comes first, since the second search only sees what the first
// cut left. Dropping '\r' lets sources with CRLF line ends through. A line of blanks or comment
// alone becomes empty, which Run skips.
std::string Trim(std::string s) {
    for (const char* marker : {";", "//"}) {
        const size_t at = s.find(marker);
        if (at != std::string::npos)
            s.erase(at);
    }
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// An empty operand between commas is kept, so "r0,,r1" gives three and the operand count checks
// see it. Empty text after the last comma adds nothing, and an empty string gives no operands.
std::vector<std::string> SplitOperands(const std::string& s) {
    std::vector<std::string> out;
    std::string current;
    for (char c : s) {
        if (c == ',') {
            out.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!Trim(current).empty())
        out.push_back(Trim(current));
    return out;
}

class CAssembler {
public:
    // Returns false so that a caller can record the reason and leave in one statement. Run adds
    // the line number.
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }

    // A register and its number: r, v, c, a, t, s, oPos, oFog, oPts, oD, oT, oC.
    bool Register(const std::string& text, uint32_t* reg) {
        // Registers spelled out in full, with the number fixed by the name: oFog is type 4, number
        // 1, so 0x40000001.
        struct Named {
            const char* name;
            uint32_t type;
            uint32_t number;
        };
        static constexpr Named NAMED[] = {{"oPos", 4, 0}, {"oFog", 4, 1}, {"oPts", 4, 2}, {"a0", 3, 0}};
        for (const Named& n : NAMED) {
            if (text == n.name) {
                *reg = (n.type << 28) | n.number;
                return true;
            }
        }
        struct Prefix {
            const char* prefix;
            uint32_t type;
        };
        static constexpr Prefix PREFIXES[] = {{"oD", 5}, {"oT", 6}, {"oC", 8}, {"r", 0},
                                              {"v", 1},  {"c", 2},  {"t", 3},  {"s", 10}};
        // A digit must follow the prefix directly, so the order of the table does not matter, and
        // strtoul never gets to skip blanks or accept a sign.
        for (const Prefix& p : PREFIXES) {
            const size_t n = std::strlen(p.prefix);
            if (text.compare(0, n, p.prefix) == 0 && text.size() > n &&
                std::isdigit(static_cast<unsigned char>(text[n]))) {
                char* end = nullptr;
                const unsigned long number = std::strtoul(text.c_str() + n, &end, 10);
                // The whole rest must be digits, and the number must fit the low 11 bits, because
                // bit 11 already belongs to the register type.
                if (*end || number > 0x7FF)
                    return Fail("bad register '" + text + "'");
                // The pixel-shader texture registers share the address register's type number.
                *reg = ((p.type & 7) << 28) | ((p.type >> 3) << 11) | uint32_t(number);
                return true;
            }
        }
        return Fail("unknown register '" + text + "'");
    }

    // Builds a destination token: bit 31, the register, and the write mask from bit 16. Without a
    // suffix all four components are written. "r0.xyz" has mask 7 and gives 0x80070000.
    bool Destination(const std::string& text, uint32_t* token) {
        std::string name = text;
        uint32_t mask = 0xF;
        const size_t dot = text.find('.');
        if (dot != std::string::npos) {
            name = text.substr(0, dot);
            mask = 0;
            for (char c : text.substr(dot + 1)) {
                const char* at = std::strchr("xyzw", c);
                // strchr also finds the terminating zero of "xyzw", so a zero character needs its
                // own test.
                if (!at || !c)
                    return Fail("bad write mask '" + text + "'");
                mask |= 1u << (at - "xyzw");
            }
        }
        uint32_t reg;
        if (!Register(name, &reg))
            return false;
        *token = 0x80000000 | reg | (mask << 16);
        return true;
    }

    // Peels the operand from the outside in: sign, then relative address, then swizzle, until only
    // the register name is left for Register. "-r0.z" gives 0x81AA0000: the negate bit 0x1000000,
    // swizzle 0xAA for z four times, and r0.
    bool Source(std::string text, uint32_t* token) {
        uint32_t modifier = 0;
        if (!text.empty() && text[0] == '-') {
            modifier = 0x1000000;
            text = Trim(text.substr(1));
        }
        uint32_t relative = 0;
        const size_t bracket = text.find('[');
        if (bracket != std::string::npos) {
            // The bracket must go before the swizzle is looked for, or the dot inside "[a0.x]"
            // would be taken for its start. "c53[a0.x].xy" goes on as "c53.xy" with bit 0x2000
            // set.
            const size_t close = text.find(']', bracket);
            if (close == std::string::npos || text.substr(bracket, close - bracket + 1) != "[a0.x]")
                return Fail("only [a0.x] addresses relatively");
            relative = 0x2000;
            text = text.substr(0, bracket) + text.substr(close + 1);
        }
        // Two bits per component, x lowest: 0xE4 is 3, 2, 1, 0 from the top down, the plain order
        // xyzw.
        uint32_t swizzle = 0xE4;
        const size_t dot = text.find('.');
        if (dot != std::string::npos) {
            const std::string s = text.substr(dot + 1);
            text = text.substr(0, dot);
            if (s.empty() || s.size() > 4)
                return Fail("bad swizzle '" + s + "'");
            swizzle = 0;
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last component: ".xy" reads as x, y, y, y and gives
                // 0x54.
                const char c = s[i < s.size() ? i : s.size() - 1];
                const char* at = std::strchr("xyzw", c);
                if (!at || !c)
                    return Fail("bad swizzle '" + s + "'");
                swizzle |= uint32_t(at - "xyzw") << (2 * i);
            }
        }
        uint32_t reg;
        if (!Register(text, &reg))
            return false;
        *token = 0x80000000 | reg | (swizzle << 16) | modifier | relative;
        return true;
    }

    // The length is tested before the single characters are read, so a short line fails without an
    // access past its end. "vs_1_1" gives 0xFFFE0101: the shader kind in the high half, then major
    // and minor version in a byte each.
    bool Version(const std::string& line) {
        const bool vertex = line.compare(0, 3, "vs_") == 0;
        if ((!vertex && line.compare(0, 3, "ps_") != 0) || line.size() != 6 || line[4] != '_' ||
            !std::isdigit(static_cast<unsigned char>(line[3])) ||
            !std::isdigit(static_cast<unsigned char>(line[5])))
            return Fail("the first line must be a version such as vs_1_1 or ps_2_0");
        m_tokens.push_back((vertex ? 0xFFFE0000 : 0xFFFF0000) | (uint32_t(line[3] - '0') << 8) |
                           uint32_t(line[5] - '0'));
        return true;
    }

    // Assembles one trimmed, non-empty line after the version. Tokens are appended while operands
    // are still being parsed, so a failure can leave part of an instruction in m_tokens; Run then
    // returns only the error and never copies them.
    bool Line(const std::string& line) {
        std::string op = line;
        std::string rest;
        const size_t space = line.find_first_of(" \t");
        if (space != std::string::npos) {
            op = line.substr(0, space);
            rest = Trim(line.substr(space));
        }
        const std::vector<std::string> operands = SplitOperands(rest);
        if (op == "def") {
            uint32_t dst;
            // Destination may already have stored a more exact reason, which is kept. m_error is
            // empty up to the first failure because Run stops there.
            if (operands.size() != 5 || !Destination(operands[0], &dst))
                return m_error.empty() ? Fail("def takes a register and four values") : false;
            m_tokens.push_back(81);
            m_tokens.push_back(dst);
            for (size_t i = 1; i < 5; ++i) {
                char* end = nullptr;
                const float value = std::strtof(operands[i].c_str(), &end);
                // Text left over after the number, such as the f in "1.0f", is refused.
                if (*end)
                    return Fail("bad value '" + operands[i] + "'");
                uint32_t bits;
                // The stream carries the float's bit pattern, not a converted integer: 1.0 becomes
                // 0x3F800000.
                std::memcpy(&bits, &value, 4);
                m_tokens.push_back(bits);
            }
            return true;
        }
        // Declarations are not in OPS, because the name itself carries the usage or texture kind,
        // so they branch off before the lookup.
        if (op.compare(0, 4, "dcl_") == 0 || op == "dcl") {
            return Declaration(op, operands);
        }
        for (const OpRec& rec : OPS) {
            if (op != rec.name)
                continue;
            // Opcode 0, nop, has no destination and takes no operands; every other entry takes one
            // destination plus its sources.
            if (operands.size() != rec.sources + (rec.opcode ? 1 : 0))
                return Fail(op + " takes " + std::to_string(rec.sources + 1) + " operands");
            m_tokens.push_back(rec.opcode);
            if (!rec.opcode)
                return true;
            uint32_t token;
            if (!Destination(operands[0], &token))
                return false;
            m_tokens.push_back(token);
            for (size_t i = 1; i < operands.size(); ++i) {
                if (!Source(operands[i], &token))
                    return false;
                m_tokens.push_back(token);
            }
            return true;
        }
        return Fail("unknown instruction '" + op + "'");
    }

    // Emits opcode 31, a token describing the usage or texture kind, and the register.
    // "dcl_texcoord3 v1" has usage 5 and index 3, so its middle token is 0x80030005.
    bool Declaration(const std::string& op, const std::vector<std::string>& operands) {
        if (operands.size() != 1)
            return Fail("a declaration takes one register");
        uint32_t dcl = 0x80000000;
        // The length test keeps substr in range for a bare "dcl", which declares a register with
        // no usage bits.
        const std::string usage = op.size() > 4 ? op.substr(4) : "";
        if (usage == "2d" || usage == "cube" || usage == "volume") {
            // The texture kind sits from bit 27 up: "dcl_2d" gives 0x90000000.
            dcl |= (usage == "2d" ? 2u : usage == "cube" ? 3u : 4u) << 27;
        } else if (!usage.empty()) {
            // Walks back over trailing digits to part name and index: "texcoord3" becomes
            // "texcoord" and 3, while "position" has no digits and gets index 0.
            size_t digits = usage.size();
            while (digits && std::isdigit(static_cast<unsigned char>(usage[digits - 1])))
                --digits;
            const std::string name = usage.substr(0, digits);
            const uint32_t index = digits < usage.size() ? uint32_t(std::atoi(usage.c_str() + digits)) : 0;
            bool found = false;
            for (const UsageRec& u : USAGES) {
                if (name == u.name) {
                    dcl |= u.usage | (index << 16);
                    found = true;
                }
            }
            // The index has to fit four bits, so 15 is the highest accepted.
            if (!found || index > 15)
                return Fail("unknown declaration '" + op + "'");
        }
        uint32_t dst;
        if (!Destination(operands[0], &dst))
            return false;
        m_tokens.push_back(31);
        m_tokens.push_back(dcl);
        m_tokens.push_back(dst);
        return true;
    }

    // Needs a fresh object, since m_tokens is not cleared here. On failure the result holds only
    // the error and no tokens.
    ShaderAsmResult Run(const std::string& source) {
        std::istringstream in(source);
        std::string raw;
        uint32_t number = 0;
        bool versionSeen = false;
        ShaderAsmResult result;
        while (std::getline(in, raw)) {
            // Counts blank and comment lines too, so the number in a message matches the line in
            // the source.
            ++number;
            const std::string line = Trim(raw);
            if (line.empty())
                continue;
            const bool ok = versionSeen ? Line(line) : Version(line);
            versionSeen = true;
            if (!ok) {
                result.error = "line " + std::to_string(number) + ": " + m_error;
                return result;
            }
        }
        if (!versionSeen) {
            result.error = "line " + std::to_string(number) + ": no version";
            return result;
        }
        // The end token closes the stream; ShaderSetInstructionLengths stops at it.
        m_tokens.push_back(0x0000FFFF);
        result.tokens = m_tokens;
        return result;
    }

private:
    // The stream so far, version token first; copied to the result only when every line has
    // succeeded.
    std::vector<uint32_t> m_tokens;
    std::string m_error;
};

}  // namespace ShaderAsmDetail

ShaderAsmResult ShaderAssemble(const std::string& source) {
    ShaderAsmDetail::CAssembler assembler;
    return assembler.Run(source);
}

// Needs a stream that starts with its version token, whose second byte is the major version:
// 0xFFFE0101 has 1 there and is left alone. Works in place and does not change the number of
// tokens.
void ShaderSetInstructionLengths(std::vector<uint32_t>* tokens) {
    if (tokens->empty() || ((*tokens)[0] >> 8 & 0xFF) < 2)
        return;
    std::vector<uint32_t>& t = *tokens;
    for (size_t i = 1; i < t.size() && t[i] != 0x0000FFFF;) {
        // Operand tokens carry bit 31; a definition's four literals may not, so it is counted
        // by its form.
        const uint32_t opcode = t[i] & 0xFFFF;
        size_t length = 0;
        if (opcode == 81)
            length = 5;
        else
            while (i + 1 + length < t.size() && (t[i + 1 + length] & 0x80000000))
                ++length;
        // Clears the old length first, so a second pass gives the same stream.
        t[i] = (t[i] & ~0x0F000000u) | uint32_t(length) << 24;
        i += 1 + length;
    }
}
