// Direct3D 9 shader tokens rewritten as GLSL ES 3.00: one pass over the instructions, each one a
// statement of the body, declarations gathered on the way in their own sections and joined at the
// end. Token streams come from material files, so the walk is bounded by the stream's count and a
// malformed stream fails the translation instead of reaching an assertion.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Rtl/Log.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

// Both the stage writer and the translator put this text into their fragment shaders, so one
// uniform buffer serves them all. Under std140 each vec4 takes 16 bytes: the sampler biases start
// at byte 32, the bump matrices at 64, the discard settings at 192 and the model colour at 208,
// for 224 bytes in total. Code that fills the buffer depends on this order.
const char g_glFragmentDeclarations[] =
    "layout (std140) uniform GlFragmentRenderState {\n"
    "    vec4 textureFactor;\n"
    "    vec4 fogColor;\n"
    "    vec4 samplerBiases[2];\n"
    "    vec4 bumpEnvMat[8];\n"
    "    vec4 discardSettings;\n"
    "    vec4 modelColor;\n"
    "} gr_fragmentRenderState;\n"
    "uniform highp sampler2DShadow s_fragmentDepth;\n";

// The alpha test keeps fragments on one side of the reference: x > 0 discards alpha below y,
// x < 0 discards alpha above y (the less and less-or-equal functions).
const char g_glFragmentEpilogue[] =
    "    if ((gr_fragmentRenderState.discardSettings.x > 0.0 && fragColor.a < "
    "gr_fragmentRenderState.discardSettings.y) ||\n"
    "        (gr_fragmentRenderState.discardSettings.x < 0.0 && fragColor.a > "
    "gr_fragmentRenderState.discardSettings.y))\n"
    "        discard;\n"
    "    if (gr_fragmentRenderState.discardSettings.z != 0.0) {\n"
    "        vec2 depthSize = vec2(textureSize(s_fragmentDepth, 0));\n"
    "        if (texture(s_fragmentDepth, vec3(gl_FragCoord.xy / depthSize, gl_FragCoord.z)) == 0.0)\n"
    "            discard;\n"
    "    }\n"
    "    if (gr_fragmentRenderState.fogColor.r >= 0.0)\n"
    "        fragColor.rgb = mix(gr_fragmentRenderState.fogColor.rgb, fragColor.rgb, clamp(v_fog.x, 0.0, "
    "1.0));\n";

namespace GlShaderGlslDetail {

// Larger than any real operand count, so an opcode that should have been handled by its own form
// is caught by the range check in Instruction.
constexpr uint32_t OPERANDS_SPECIAL = 0xFFFFFFFF;

// One row of the opcode table, which tells Instruction how many tokens to read before any text is
// made.
struct OpcodeRow {
    uint32_t opcode;
    const char* name;
    uint32_t operands;  // tokens read, destination first; OPERANDS_SPECIAL for the own forms
    // Compared with the whole version word. Pixel versions begin with 0xFFFF and vertex versions
    // with 0xFFFE, so every pixel shader passes a vertex minimum, and no vertex shader reaches a
    // pixel minimum.
    uint32_t minVersion;
    // When false, the operands are still read, to keep the walk in step, but the text gets an
    // #error line in place of a statement.
    bool implemented;
};

constexpr uint32_t VS_2_0 = 0xFFFE0200;
constexpr uint32_t VS_3_0 = 0xFFFE0300;
constexpr uint32_t PS_1_4 = 0xFFFF0104;
constexpr uint32_t PS_2_0 = 0xFFFF0200;

// The first row of an opcode whose minimum version the shader reaches is taken.
const OpcodeRow s_opcodes[] = {
    {0, "nop", 0, 0, true},
    {1, "mov", 2, 0, true},
    {2, "add", 3, 0, true},
    {3, "sub", 3, 0, true},
    {4, "mad", 4, 0, true},
    {5, "mul", 3, 0, true},
    {6, "rcp", 2, 0, true},
    {7, "rsq", 2, 0, true},
    {8, "dp3", 3, 0, true},
    {9, "dp4", 3, 0, true},
    {10, "min", 3, 0, true},
    {11, "max", 3, 0, true},
    {12, "slt", 3, 0, true},
    {13, "sge", 3, 0, true},
    {14, "exp", 2, 0, true},
    {15, "log", 2, 0, true},
    {16, "lit", 2, 0, false},
    {17, "dst", 3, 0, false},
    {18, "lrp", 4, 0, true},
    {19, "frc", 2, 0, true},
    {20, "m4x4", 3, 0, true},
    {21, "m4x3", 3, 0, true},
    {22, "m3x4", 3, 0, true},
    {23, "m3x3", 3, 0, true},
    {24, "m3x2", 3, 0, true},
    {31, "dcl", OPERANDS_SPECIAL, 0, true},
    {32, "pow", 3, VS_2_0, true},
    {33, "crs", 3, 0, true},
    {34, "sgn", 5, 0, true},
    {35, "abs", 2, VS_2_0, true},
    {36, "nrm", 2, 0, true},
    {37, "sincos", 2, 0, true},
    {38, "rep", 1, 0, true},
    {39, "endrep", 0, 0, true},
    {40, "if", 2, 0, true},
    {41, "ifc", 2, 0, true},
    {42, "else", 0, 0, true},
    {43, "endif", 0, 0, true},
    {46, "mova", 2, VS_2_0, true},
    {47, "defb", OPERANDS_SPECIAL, 0, true},
    {48, "defi", OPERANDS_SPECIAL, 0, true},
    {64, "texcrd", 2, PS_1_4, true},
    {65, "texkill", 1, 0, true},
    {66, "texld", 3, PS_2_0, true},
    {66, "texld", 2, PS_1_4, true},
    {66, "tex", 1, 0, true},
    {67, "texbem", 2, 0, true},
    {68, "texbeml", 2, 0, false},
    {69, "texreg2ar", 2, 0, false},
    {70, "texreg2gb", 2, 0, false},
    {71, "texm3x2pad", 2, 0, false},
    {72, "texm3x2tex", 2, 0, false},
    {73, "texm3x3pad", 2, 0, false},
    {74, "texm3x3tex", 2, 0, false},
    {76, "texm3x3spec", 3, 0, false},
    {77, "texm3x3vspec", 2, 0, false},
    {78, "expp", 2, 0, true},
    {79, "logp", 2, 0, true},
    {80, "cnd", 4, 0, true},
    {81, "def", OPERANDS_SPECIAL, 0, true},
    {88, "cmp", 4, 0, true},
    {89, "bem", 3, 0, false},
    {90, "dp2add", 4, 0, true},
    {91, "dsx", 2, 0, true},
    {92, "dsy", 2, 0, true},
    {93, "texldd", 5, 0, false},
    {94, "setp", 3, 0, false},
    {95, "texldl", 3, VS_3_0, true},
    {0xFFFD, "phase", OPERANDS_SPECIAL, PS_1_4, true},
    {0xFFFE, "comment", OPERANDS_SPECIAL, 0, true},
    {0xFFFF, "end", OPERANDS_SPECIAL, 0, true},
};

// The text put before and after a register name to express a source modifier.
struct SourceMod {
    const char* prefix;
    const char* suffix;
};
// Indexed by the four-bit modifier of a source token. Modifier 4 turns r0 into ((r0 - 0.5) * 2.0),
// and the swizzle follows the closing parenthesis. Entries such as 1.0 - r0 stay open, so an
// expression that multiplies or subtracts an operand has to wrap it first. Entries 9 and 10 leave
// the register unchanged.
const SourceMod s_modMap[14] = {
    {"", ""},
    {"-", ""},
    {"(", " - 0.5)"},
    {"-(", " - 0.5)"},
    {"((", " - 0.5) * 2.0)"},
    {"-((", " - 0.5) * 2.0)"},
    {"1.0 - ", ""},
    {"2.0 * ", ""},
    {"-2.0 * ", ""},
    {"", ""},
    {"", ""},
    {"abs(", ")"},
    {"-abs(", ")"},
    {"!", ""},
};

// Indexed by the Direct3D declaration usage. The leading underscore lets the same entry follow an
// a for a vertex attribute or a v for a varying.
const char* const s_usageNames[14] = {
    "_position", "_blendweight", "_blendindices", "_normal", "_psize", "_texcoord", "_tangent",
    "_binormal", "_tessfactor",  "_positiont",    "_color",  "_fog",   "_depth",    "_sample"};

constexpr uint32_t USAGE_POSITION = 0;
constexpr uint32_t USAGE_BLENDINDICES = 2;
constexpr uint32_t USAGE_NORMAL = 3;
constexpr uint32_t USAGE_PSIZE = 4;
constexpr uint32_t USAGE_TEXCOORD = 5;
constexpr uint32_t USAGE_TANGENT = 6;
constexpr uint32_t USAGE_BINORMAL = 7;
constexpr uint32_t USAGE_COLOR = 10;
constexpr uint32_t USAGE_FOG = 11;

// Bounds the two name tables of the translator and keeps the shifts into the sampled-texture mask
// below 32. Register numbers from the stream are compared with it before they index anything.
constexpr uint32_t MAX_IO_REGISTERS = 16;

// The values Type decodes from a parameter token. Some mean different things in the two kinds of
// shader: type 3 is a texture register in a pixel shader and the address register in a vertex
// shader.
enum RegType : uint32_t {
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    REG_TEXTURE = 3,
    REG_RASTOUT = 4,
    REG_ATTROUT = 5,
    REG_TEXCRDOUT = 6,
    REG_CONSTINT = 7,
    REG_COLOROUT = 8,
    REG_DEPTHOUT = 9,
    REG_SAMPLER = 10,
    REG_CONST2 = 11,
    REG_CONST3 = 12,
    REG_CONST4 = 13,
    REG_CONSTBOOL = 14,
    REG_LOOP = 15,
    REG_MISC = 17,
    REG_LABEL = 18,
    REG_PREDICATE = 19,
};

std::string Num(uint32_t value) {
    return std::to_string(value);
}

// A float literal that reads back to the same value; non-finite values by their bits.
std::string FloatText(float value) {
    // GLSL has no literal for infinity or NaN, so the bit pattern is written out in eight hex
    // digits. Positive infinity becomes uintBitsToFloat(0x7F800000u).
    if (!std::isfinite(value)) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        static const char HEX[] = "0123456789ABCDEF";
        std::string text = "uintBitsToFloat(0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            text += HEX[(bits >> shift) & 0xF];
        return text + "u)";
    }
    char buffer[48];
    // Without a precision, to_chars writes the shortest text that reads back to the same float,
    // and it ignores the locale, so the decimal mark is always a point.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    // A whole number comes out without a point, as 1, and GLSL ES does not convert integers to
    // floats on its own. It becomes 1.0.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    else if (text.find('.') == std::string::npos) {
        // "1e-07" is a valid literal already; keep a point for readers all the same.
        const size_t e = text.find('e');
        // Turns 1e-07 into 1.0e-07.
        text.insert(e, ".0");
    }
    return text;
}

// The name both sides of a version 3 pair give a value passed between them: by meaning, so that
// a vertex shader's output meets the pixel shader's input whatever registers they use.
std::string VaryingName(uint32_t usage, uint32_t index) {
    // Colours, texture coordinates and fog get the names that the older register forms and the
    // texture-stage shaders use too, so shaders of different versions can be linked. Other usages
    // join name and index: a normal of index 0 is v_normal0.
    if (usage == USAGE_COLOR)
        return "v_output" + Num(index);
    if (usage == USAGE_TEXCOORD)
        return "v_texcoord" + Num(index);
    if (usage == USAGE_FOG)
        return "v_fog";
    return std::string("v") + s_usageNames[usage] + Num(index);
}

// A source operand as text, split so that callers can shorten the swizzle without parsing it
// again.
struct Operand {
    std::string body;  // prefix, name, suffix
    std::string swz;   // ".xyzw" form, empty for samplers
    uint32_t type = 0;
    uint32_t number = 0;
    bool relative = false;
    std::string Full() const { return body + swz; }
    // Keeps the first n components of the swizzle. One more character is copied because the string
    // starts with the point, so Cut(3) of r0.xyzw is r0.xyz.
    std::string Cut(uint32_t n) const { return swz.empty() ? body : body + swz.substr(0, n + 1); }
    // True when the swizzle repeats one component four times, as in .wwww. A sampler has no
    // swizzle and gives false.
    bool Replicated() const {
        return swz.size() == 5 && swz[1] == swz[2] && swz[2] == swz[3] && swz[3] == swz[4];
    }
};

// The destination of an instruction, decoded but not yet declared. Assign does the declaring when
// it writes the statement.
struct Dest {
    std::string name;
    // An empty mask makes Assign write the whole variable. The texture forms clear it for that
    // purpose.
    std::string mask;
    uint32_t type = 0;
    uint32_t number = 0;
    bool saturate = false;
    // Power of two applied to the result after the assignment: 1 doubles it and -1 halves it.
    int32_t shift = 0;
};

struct Instr {
    uint32_t token = 0;
    uint32_t opcode = 0;
    uint32_t control = 0;
    const OpcodeRow* row = nullptr;
    Dest dst;
    Operand src[4];
    // Points into src of the same object, so a copied Instr would still refer to the operands of
    // the one it was copied from.
    std::vector<const Operand*> used;
};

// Translates one token stream. The position, the declared names and the text sections build up
// during Run and are never reset, so each stream needs an object of its own.
class CTranslator {
public:
    // Keeps a reference, so the source and the arrays it points to must outlive the translator.
    explicit CTranslator(const GlShaderSource& source) : m_src(source) {}
    bool Run(std::string* text);

private:
    bool Fail(const std::string& reason);
    bool Read(uint32_t* word);
    bool Instruction();
    bool Emit(const Instr& in);
    bool EmitTexture(const Instr& in);
    bool Declaration();
    // def and defi: a local constant named like the register.
    bool Define(bool integer);
    std::string Indent() const { return std::string(4 * (m_depth + 1), ' '); }
    void Line(const std::string& text) { m_body += Indent() + text + "\n"; }

    // The register type is split in the token: bits 28 to 30 hold its low three bits, and bits 11
    // and 12 its upper two. For 0xA0E40800 these give 2 and 8, together 10, a sampler.
    static uint32_t Type(uint32_t token) { return ((token >> 28) & 7) | ((token >> 8) & 0x18); }
    bool RegName(uint32_t type, uint32_t number, bool relative, std::string* name);
    bool ConstName(uint32_t number, bool relative, std::string* name);
    bool Source(uint32_t token, Operand* op);
    bool Destination(uint32_t token, Dest* dst);
    void DeclareIo(const std::string& name, int32_t location);
    bool DeclareSampler(uint32_t number, uint32_t type);
    uint32_t SamplerType(uint32_t number);
    bool Assign(const Dest& dst, const std::string& expression, const std::vector<const Operand*>& operands);
    std::string Sample(uint32_t sampler, const std::string& coordinate, const std::string& full, bool project,
                       bool bias);
    std::string Matrix(const Operand& m, uint32_t columns, uint32_t rows);
    bool InputLocation(uint32_t usage, uint32_t index, int32_t* location, bool* swizzled);

    const GlShaderSource& m_src;
    uint32_t m_pos = 0;
    uint32_t m_version = 0;
    bool m_pixel = false;
    uint32_t m_major = 0;
    uint32_t m_minor = 0;
    std::string m_inputNames[MAX_IO_REGISTERS];
    std::string m_outputNames[MAX_IO_REGISTERS];
    // Bit n is set once a tex or texbem instruction has sampled texture register n. From then on
    // RegName reads that register as the sampled colour and no longer as its coordinates.
    uint32_t m_sampledTextures = 0;
    std::unordered_map<uint32_t, uint32_t> m_samplers;  // sampler register -> type
    // Maps a name from RegName to the name the text uses. The two differ only for a uniform that
    // the shader writes to, which is replaced by a local copy. Presence in the map also tells
    // Assign that no declaration is needed.
    std::unordered_map<std::string, std::string> m_declared;
    // Constants defined inside the shader. ConstName looks here before it searches the uniform
    // ranges.
    std::set<std::string> m_defined;
    // Inputs and outputs already written to the interface section, without any swizzle.
    std::set<std::string> m_io;
    std::string m_samplerText, m_uniformText, m_ioText, m_constText, m_tempText, m_body;
    // Number of open blocks. It sets the indentation, picks the loop counter's letter and must be
    // back at zero at the end of the stream.
    int32_t m_depth = 0;
    bool m_failed = false;
};

// Logs the first failure only, since its callers pass false upwards and may fail again on the way.
// It returns false so that a caller can report and leave in one statement.
bool CTranslator::Fail(const std::string& reason) {
    if (!m_failed)
        LogMsg(LOG_ERROR, "Shader translation failed at token %u: %s", m_pos, reason.c_str());
    m_failed = true;
    return false;
}

// The single way to take an operand word. It checks the count before reading, so a cut-off
// instruction ends in a failure and not in a read past the array.
bool CTranslator::Read(uint32_t* word) {
    if (m_pos >= m_src.tokenCount)
        return Fail("the token stream ends inside an instruction");
    *word = m_src.tokens[m_pos++];
    return true;
}

// Adds an input or output to the interface section once, however often it is named. A negative
// location leaves out the layout qualifier, and the linker then matches or places the variable by
// name.
void CTranslator::DeclareIo(const std::string& full, int32_t location) {
    // Attribute names may carry a .zyxw swizzle. It is cut off here, because only the bare
    // variable can be declared.
    const std::string name = full.substr(0, full.find('.'));
    // Built-in variables such as gl_Position already exist in GLSL and must not be declared again.
    if (name.rfind("gl_", 0) == 0 || !m_io.insert(name).second)
        return;
    std::string text = location >= 0 ? "layout(location = " + Num(uint32_t(location)) + ") " : "";
    if (name.rfind("v_", 0) == 0)
        text += std::string(m_pixel ? "in" : "out") + " vec4 " + name + ";\n";
    else if (name == "a_position")
        text += "in vec3 " + name + ";\n";
    else
        text += "in vec4 " + name + ";\n";
    m_ioText += text;
    // Marks the variable as known, so Assign does not declare a local of the same name that would
    // hide it.
    m_declared[name] = name;
}

// The first declaration of a sampler decides its type, and later calls for the same register
// succeed without changing it. This lets the texture instructions ask for a 2-D sampler without
// disturbing an earlier dcl.
bool CTranslator::DeclareSampler(uint32_t number, uint32_t type) {
    if (m_samplers.count(number))
        return true;
    const std::string name = "s_tex" + Num(number);
    switch (type) {
        case 1:  // a 1-D texture is a 2-D texture one row high
        case 2:
            m_samplerText += "uniform sampler2D " + name + ";\n";
            break;
        case 3:
            m_samplerText += "uniform samplerCube " + name + ";\n";
            break;
        case 4:
            // GLSL ES gives sampler3D no default precision, so the qualifier has to be written
            // here.
            m_samplerText += "uniform highp sampler3D " + name + ";\n";
            break;
        default:
            return Fail("sampler type " + Num(type));
    }
    m_samplers[number] = type;
    return true;
}

// Returns 0 for a register that has not been declared, which no declared sampler has as its type.
uint32_t CTranslator::SamplerType(uint32_t number) {
    const auto it = m_samplers.find(number);
    return it == m_samplers.end() ? 0 : it->second;
}

// Finds the text for a float constant register. A constant defined in the shader comes first, then
// the first uniform range that contains the number, and last the plain register name.
bool CTranslator::ConstName(uint32_t number, bool relative, std::string* name) {
    // Adding 10000 and dropping the first digit pads the number to four places: register 7 becomes
    // c_0007. Define builds its names the same way, so the two must stay alike.
    const std::string plain = "c_" + std::to_string(10000 + number).substr(1);
    if (!relative && m_defined.count(plain)) {
        *name = plain;
        return true;
    }
    for (uint32_t i = 0; i < m_src.constantCount; ++i) {
        // The low half holds the first register and the high half how many follow. With 0x0004000A
        // the range covers registers 10 to 13, and register 12 is element 2.
        const uint32_t first = m_src.registers[i] & 0xFFFF;
        const uint32_t count = m_src.registers[i] >> 16;
        if (number < first || number - first >= count)
            continue;
        const std::string constant = m_src.names[i];
        // A range of one register becomes a plain vec4. A relative access needs something to
        // index, so it takes the array form below even for a single register.
        if (count == 1 && !relative) {
            if (!m_declared.count(constant)) {
                m_uniformText += "uniform vec4 " + constant + ";\n";
                m_declared[constant] = constant;
            }
            *name = constant;
            return true;
        }
        // The uniform is declared with the full length of its range at first use, so a later
        // access to another element finds it large enough.
        if (!m_declared.count(constant)) {
            m_uniformText += "uniform vec4 " + constant + "[" + Num(count) + "];\n";
            m_declared[constant] = constant;
        }
        *name = relative ? constant + "[int(a0.x) + " + Num(number - first) + "]"
                         : constant + "[" + Num(number - first) + "]";
        return true;
    }
    *name = relative ? "c_[int(a0.x) + " + Num(number) + "]" : plain;
    return true;
}

// Gives the GLSL name of a register. It also declares varyings on the way, so calling it can
// change the interface section even when the name is not used.
bool CTranslator::RegName(uint32_t type, uint32_t number, bool relative, std::string* name) {
    const std::string n = Num(number);
    switch (type) {
        // Pixel shaders of version 1 return their colour in r0, so that register is the output
        // variable itself.
        case REG_TEMP:
            *name = (m_pixel && m_major < 2 && number == 0) ? "fragColor" : "r" + n;
            return true;
        case REG_INPUT:
            if (number >= MAX_IO_REGISTERS)
                return Fail("input register " + n);
            // In version 1 pixel shaders the input registers are the interpolated colours, and
            // they may be used without a dcl. Later versions take the name that Declaration
            // stored, and fall back to a texture-coordinate name when there is none.
            if (m_pixel && m_major < 2) {
                *name = "v_output" + n;
                DeclareIo(*name, -1);
            } else if (!m_inputNames[number].empty()) {
                *name = m_inputNames[number];
            } else {
                *name = (m_pixel ? "v_texcoord" : "a_texcoord") + n;
            }
            return true;
        case REG_CONST:
        case REG_CONST2:
        case REG_CONST3:
        case REG_CONST4:
            return ConstName(number, relative, name);
        case REG_TEXTURE:
            // In a vertex shader this type is the address register. The name a0 is what ConstName
            // puts into its relative indices.
            if (!m_pixel) {
                *name = "a" + n;
                return true;
            }
            if (number >= MAX_IO_REGISTERS)
                return Fail("texture register " + n);
            // Before sampling, the register holds its coordinates; afterwards it holds the
            // texture's colour. The order of instructions therefore decides what the same register
            // means.
            if (m_sampledTextures & (1u << number)) {
                *name = "s" + n;
            } else {
                *name = "v_texcoord" + n;
                DeclareIo(*name, -1);
            }
            return true;
        case REG_RASTOUT:
            // The three raster outputs of a vertex shader are position, fog and point size. Only
            // the fog needs a variable of its own, as the other two are built in.
            if (m_pixel || number > 2) {
                *name = "oPos" + n;
                return true;
            }
            *name = number == 0 ? "gl_Position" : number == 1 ? "v_fog" : "gl_PointSize";
            DeclareIo(*name, -1);
            return true;
        case REG_ATTROUT:
        case REG_TEXCRDOUT:
            if (number >= MAX_IO_REGISTERS)
                return Fail("output register " + n);
            if (m_pixel)
                *name = (type == REG_ATTROUT ? "oD" : "oT") + n;
            else if (!m_outputNames[number].empty() && type == REG_TEXCRDOUT && m_major >= 3)
                *name = m_outputNames[number];
            else
                *name = (type == REG_ATTROUT ? "v_output" : "v_texcoord") + n;
            return true;
        case REG_CONSTINT:
            *name = "i" + n;
            return true;
        case REG_COLOROUT:
            *name = "fragColor";
            return true;
        case REG_DEPTHOUT:
            *name = "oDepth" + n;
            return true;
        case REG_SAMPLER:
            *name = "s_tex" + n;
            return true;
        case REG_CONSTBOOL:
            *name = "b" + n;
            return true;
        case REG_LOOP:
            *name = "aL";
            return true;
        case REG_MISC:
            *name = number == 0 ? "gl_FragCoord" : number == 1 ? "vFace" : "vMisc" + n;
            return true;
        case REG_LABEL:
            *name = "l" + n;
            return true;
        case REG_PREDICATE:
            *name = "p" + n;
            return true;
        default:
            return Fail("register type " + Num(type));
    }
}

// Decodes a source token into text: modifier, register name, then swizzle. The modifier is checked
// first because the table has 14 entries while the field can hold 16 values.
bool CTranslator::Source(uint32_t token, Operand* op) {
    const uint32_t mod = (token >> 24) & 0xF;
    if (mod >= sizeof(s_modMap) / sizeof(s_modMap[0]))
        return Fail("source modifier " + Num(mod));
    op->type = Type(token);
    op->number = token & 0x7FF;
    op->relative = (token & 0x2000) != 0;
    std::string name;
    if (!RegName(op->type, op->number, op->relative, &name))
        return false;
    // A uniform that the shader has written to is read through its local copy from here on, or the
    // write would be lost.
    const auto alias = m_declared.find(name);
    if (alias != m_declared.end())
        name = alias->second;
    // The position attribute is declared with three components. Widening it with a w of 1.0 gives
    // shader code the four it expects.
    if (name == "a_position")
        name = "vec4(a_position, 1.0)";
    op->body = std::string(s_modMap[mod].prefix) + name + s_modMap[mod].suffix;
    op->swz.clear();
    // Samplers are passed to the texture functions by name and cannot take a swizzle. For other
    // registers two bits choose each component, starting at bit 16: 0xE4 gives .xyzw and 0x00
    // gives .xxxx.
    if (op->type != REG_SAMPLER) {
        static const char XYZW[] = "xyzw";
        op->swz = ".";
        for (uint32_t i = 0; i < 4; ++i)
            op->swz += XYZW[(token >> (16 + 2 * i)) & 3];
    }
    return true;
}

// Decodes the token of a written register. The loop count of rep and the register of texkill also
// come through here, although those two only read it.
bool CTranslator::Destination(uint32_t token, Dest* dst) {
    dst->type = Type(token);
    dst->number = token & 0x7FF;
    if (!RegName(dst->type, dst->number, (token & 0x2000) != 0, &dst->name))
        return false;
    dst->mask.clear();
    // One bit for each component, x lowest, so 0x6 gives .yz. A mask of zero leaves the string
    // empty.
    const uint32_t mask = (token >> 16) & 0xF;
    if (mask) {
        dst->mask = ".";
        for (uint32_t i = 0; i < 4; ++i)
            if (mask & (1u << i))
                dst->mask += "xyzw"[i];
    }
    dst->saturate = (token & (1u << 20)) != 0;
    const uint32_t shift = (token >> 24) & 0xF;
    // The shift is a signed four-bit number: 1 stays 1, and 0xF becomes -1. Anything beyond 5
    // either way is refused.
    dst->shift = shift < 8 ? int32_t(shift) : int32_t(shift) - 16;
    if (dst->shift > 5 || dst->shift < -5)
        return Fail("result shift " + std::to_string(dst->shift));
    return true;
}

// Writes one assignment and declares the target if this is its first use. The expression is four
// components wide, so that any mask can select from it.
bool CTranslator::Assign(const Dest& dst, const std::string& expression,
                         const std::vector<const Operand*>& operands) {
    std::string name = dst.name;
    const auto found = m_declared.find(name);
    if (found != m_declared.end()) {
        name = found->second;
    } else if (name == "fragColor" || name.rfind("gl_", 0) == 0) {
        m_declared[name] = name;
    } else if (name.rfind("v_", 0) == 0) {
        DeclareIo(name, -1);
    } else if (name.rfind("u_", 0) == 0) {
        std::string alias = "alias_" + name;
        for (char& c : alias)
            if (c == '[' || c == ']')
                c = '_';
        m_tempText += "    vec4 " + alias + " = " + name + ";\n";
        m_declared[name] = alias;
        name = alias;
    } else {
        // The register is declared at the top of main and not at its first write, which may be
        // inside a block and would then end with it. Starting from zero gives the components a
        // mask leaves out a defined value.
        m_tempText += "    vec4 " + name + " = vec4(0.0);\n";
        m_declared[name] = name;
    }
    // The mask is applied on both sides, so that every written component takes the same component
    // of the expression: r0.yz = (e).yz.
    std::string swizzle = dst.mask;
    if (dst.mask == ".y" || dst.mask == ".z" || dst.mask == ".w") {
        bool replicated = true;
        for (const Operand* op : operands)
            replicated &= op->swz.empty() || op->Replicated();
        if (replicated)
            swizzle = ".x";
    }
    const bool clamp = dst.saturate && dst.shift == 0;
    Line(name + dst.mask + " = " + (clamp ? "clamp(" : "") + "(" + expression + ")" + swizzle +
         (clamp ? ", 0.0, 1.0)" : "") + ";");
    // The shift is a second statement on the components just written: a shift of 2 multiplies by
    // 4.0, and a shift of -1 multiplies by (1.0/2.0).
    if (dst.shift > 0)
        Line(name + dst.mask + " = " + name + dst.mask + " * " + FloatText(float(1u << dst.shift)) + ";");
    else if (dst.shift < 0)
        Line(name + dst.mask + " = " + name + dst.mask + " * (1.0/" + FloatText(float(1u << -dst.shift)) +
             ");");
    return true;
}

// Builds the texture call. The steps are nested in order: the projection, the row of a 1-D
// texture, then the flip, so that the flip acts on the final position.
std::string CTranslator::Sample(uint32_t sampler, const std::string& coordinate, const std::string& full,
                                bool project, bool bias) {
    const std::string name = "s_tex" + Num(sampler);
    std::string c = coordinate;
    // The divisor comes from the full operand, because the coordinate itself has already been cut
    // to the components the sampler uses.
    if (project)
        c = "(" + coordinate + ") / (" + full + ").w";
    // The texture is one row high, and 0.5 is the centre of that row.
    if (SamplerType(sampler) == 1)
        c = "vec2((" + c + ").x, 0.5)";
    // Mirrors y and shifts the lookup by half a texel. On a 256 by 256 texture (0.25, 0.25)
    // becomes about (0.248, 0.752).
    if (m_src.flipMask & (1u << (sampler & 31)))
        c = "vec2((" + c + ").x, 1.0 - (" + c + ").y) + (vec2(-0.5, 0.5) / vec2(textureSize(" + name +
            ", 0)))";
    std::string text = "texture(" + name + ", " + c;
    // The biases are packed four to a vector, so sampler 5 reads samplerBiases[1].y.
    if (bias)
        text += std::string(", gr_fragmentRenderState.samplerBiases[") + Num(sampler / 4) + "]." +
                "xyzw"[sampler % 4];
    return text + ")";
}

// Makes a GLSL matrix from consecutive registers, one register for each column. A row vector times
// this matrix is the dot product with each register in turn, which is what the Direct3D matrix
// instructions compute.
std::string CTranslator::Matrix(const Operand& m, uint32_t columns, uint32_t rows) {
    std::string text =
        columns == rows ? "mat" + Num(columns) + "(" : "mat" + Num(columns) + "x" + Num(rows) + "(";
    for (uint32_t i = 0; i < columns; ++i) {
        std::string column;
        if (m.type == REG_CONST || m.type == REG_CONST2 || m.type == REG_CONST3 || m.type == REG_CONST4)
            ConstName(m.number + i, m.relative, &column);
        else
            RegName(m.type, m.number + i, false, &column);
        // The vector constructor cuts the four-component register to the matrix's height.
        text += (i ? ",\n" : "") + std::string("vec") + Num(rows) + "(" + column + ")";
    }
    return text + ")";
}

// Finds the attribute location of a vertex input in the current vertex format. A component the
// format lacks is no failure: it gets location -1 and is declared without a fixed place. Usages
// the format cannot express stop the translation.
bool CTranslator::InputLocation(uint32_t usage, uint32_t index, int32_t* location, bool* swizzled) {
    const uint32_t fvf = m_src.vertexFormat;
    uint32_t component = 0;
    uint32_t frameSlot = 0xFFFFFFFF;
    *swizzled = false;
    switch (usage) {
        case USAGE_POSITION:
            component = GR_FVF_POSITION;
            break;
        case USAGE_BLENDINDICES:
            component = GR_FVF_GROUP;
            *swizzled = true;
            break;
        case USAGE_NORMAL:
            component = GR_FVF_NORMAL;
            frameSlot = 0;
            break;
        case USAGE_COLOR:
            component = GR_FVF_DIFFUSE;
            *swizzled = true;
            break;
        case USAGE_TANGENT:
            component = GR_FVF_TANGENT;
            frameSlot = 1;
            break;
        case USAGE_BINORMAL:
            component = GR_FVF_BITANGENT;
            frameSlot = 2;
            break;
        case USAGE_TEXCOORD:
            // The sets take consecutive bits from the first one, so set 3 is that bit shifted by
            // 3. An index of 8 or more maps to no component and ends with location -1.
            component = index < 8 ? GR_FVF_TEXCOORD0 << index : 0;
            break;
        default:
            return Fail("No valid case for switch variable 'usage'");
    }
    *location = -1;
    // A packed frame takes three locations in a row: normal, tangent, bitangent. It is tested
    // first, so it wins over separate components, and its vectors are read with x and z exchanged.
    if (frameSlot != 0xFFFFFFFF && (fvf & GR_FVF_TANGENT_FRAME)) {
        *location = int32_t(GlFvfAttribLocation(fvf, GR_FVF_TANGENT_FRAME) + frameSlot);
        *swizzled = true;
    } else if (component && (fvf & component)) {
        *location = int32_t(GlFvfAttribLocation(fvf, component));
    }
    return true;
}

// Handles dcl, which writes no statement: it fills the name tables and the interface sections.
// Later instructions look their registers up there, so a declaration has to come before the first
// use.
bool CTranslator::Declaration() {
    uint32_t usageToken, regToken;
    if (!Read(&usageToken) || !Read(&regToken))
        return false;
    if (m_major > 3)
        return Fail("Shader 4.0 not support yet.");
    const uint32_t type = Type(regToken);
    const uint32_t number = regToken & 0x7FF;
    // The token has two layouts in one. A sampler keeps its type in bits 27 to 30, and 0x90000000
    // gives 2 for a 2-D texture. Other registers keep usage in the low five bits and index in bits
    // 16 to 19.
    const uint32_t samplerType = (usageToken >> 27) & 0xF;
    const uint32_t usage = usageToken & 0x1F;
    const uint32_t index = (usageToken >> 16) & 0xF;
    if (type == REG_SAMPLER || samplerType)
        return DeclareSampler(number, samplerType);
    if (usage >= sizeof(s_usageNames) / sizeof(s_usageNames[0]))
        return Fail("No valid case for switch variable 'usage'");
    if (m_pixel) {
        if (type == REG_INPUT) {
            if (number >= MAX_IO_REGISTERS)
                return Fail("input register " + Num(number));
            // Version 3 names inputs by meaning so that they meet the vertex shader's outputs.
            const std::string name = m_major >= 3 ? VaryingName(usage, index) : "v_output" + Num(number);
            m_inputNames[number] = name;
            DeclareIo(name, -1);
        } else if (type == REG_TEXTURE) {
            // The name is not needed here. The call is made because RegName declares the varying.
            std::string name;
            if (!RegName(type, number, false, &name))
                return false;
        }
        return true;
    }
    if (number >= MAX_IO_REGISTERS)
        return Fail("register " + Num(number));
    if (type == REG_TEXCRDOUT || type == REG_ATTROUT || type == REG_RASTOUT) {
        const std::string name = usage == USAGE_POSITION ? "gl_Position"
                                 : usage == USAGE_PSIZE  ? "gl_PointSize"
                                                         : VaryingName(usage, index);
        // RegName returns this name whenever a version 3 shader writes the register.
        m_outputNames[number] = name;
        DeclareIo(name, -1);
        return true;
    }
    if (type != REG_INPUT)
        return true;
    int32_t location;
    bool swizzled;
    if (!InputLocation(usage, index, &location, &swizzled))
        return false;
    // Only texture coordinates carry their index in the name; the other usages are named by usage
    // alone, such as a_normal.
    std::string name = std::string("a") + s_usageNames[usage];
    if (usage == USAGE_TEXCOORD)
        name += Num(index);
    DeclareIo(name, location);
    // The declaration gets the bare name, while the register keeps the swizzled one. Each read
    // then puts the operand's own swizzle after .zyxw, which GLSL applies from left to right.
    m_inputNames[number] = swizzled ? name + ".zyxw" : name;
    return true;
}

bool CTranslator::Define(bool integer) {
    uint32_t reg, words[4];
    if (!Read(&reg))
        return false;
    for (uint32_t& w : words)
        if (!Read(&w))
            return false;
    std::string name = "c_" + std::to_string(10000 + (reg & 0x7FF)).substr(1);
    // Float constants take the padded name built above. An integer constant gets the name RegName
    // gives it, such as i0.
    if (Type(reg) != REG_CONST && !RegName(Type(reg), reg & 0x7FF, false, &name))
        return false;
    std::string text = "    vec4 " + name + " = vec4(";
    for (uint32_t i = 0; i < 4; ++i) {
        float f;
        std::memcpy(&f, &words[i], 4);
        // Integers are written as floats, 3 as 3.0, because the loops that use them count with a
        // float variable.
        text += (i ? ", " : "") + (integer ? std::to_string(int32_t(words[i])) + ".0" : FloatText(f));
    }
    m_constText += text + ");\n";
    // From here on ConstName prefers this local over a uniform range that covers the same
    // register.
    m_defined.insert(name);
    m_declared[name] = name;
    return true;
}

// Translates the instruction at the current position and leaves the position on the next one.
// Declarations, constants and comments have their own layouts; the rest read the number of
// operands their row gives.
bool CTranslator::Instruction() {
    const uint32_t at = m_pos;
    uint32_t token;
    if (!Read(&token))
        return false;
    const uint32_t opcode = token & 0xFFFF;
    const uint32_t control = (token >> 16) & 0xFF;
    const OpcodeRow* row = nullptr;
    // The order of rows matters for opcode 66, which has three forms. The strictest version comes
    // first, so a 2.0 shader gets three operands, a 1.4 shader two and an older one a single
    // operand.
    for (const OpcodeRow& r : s_opcodes)
        if (r.opcode == opcode && r.minVersion <= m_version) {
            row = &r;
            break;
        }
    if (!row) {
        char hex[16];
        const auto end = std::to_chars(hex, hex + sizeof(hex), token, 16).ptr;
        m_body +=
            "#error unknown opcode 0x" + std::string(8 - (end - hex), '0') + std::string(hex, end) + "\n";
        // Steps back to the opcode, so that the log names the position of the instruction and not
        // the one after it.
        m_pos = at;
        return Fail("unknown opcode 0x" + std::string(hex, end));
    }
    switch (opcode) {
        case 31:
            return Declaration();
        case 81:
            return Define(false);
        case 48:
            return Define(true);
        // Boolean constants leave nothing in the text, but their two words must be read to stay in
        // step.
        case 47: {
            uint32_t reg, value;
            return Read(&reg) && Read(&value);
        }
        case 0xFFFD:
            m_body += "\n// phase\n";
            return true;
        case 0xFFFE: {
            // The length is in words and takes 15 bits of the token. It is compared with what is
            // left of the stream before any of it is read.
            const uint32_t words = (token >> 16) & 0x7FFF;
            if (words > m_src.tokenCount - m_pos)
                return Fail("comment past the stream");
            std::string text;
            for (uint32_t i = 0; i < words * 4; ++i) {
                const uint8_t byte = uint8_t(m_src.tokens[m_pos + i / 4] >> (8 * (i % 4)));
                // The text ends at the first zero byte. The position still moves by the full
                // length afterwards, so padding is not mistaken for instructions.
                if (!byte)
                    break;
                // The comment's bytes must not end the comment line early.
                text += (byte < 0x20 || byte > 0x7E) ? ' ' : char(byte);
            }
            m_pos += words;
            Line("// " + text);
            return true;
        }
        default:
            break;
    }
    // Operands: a destination first, except for the conditionals.
    uint32_t tokens[5];
    if (row->operands > 5)
        return Fail(std::string("no operand form for ") + row->name);
    for (uint32_t i = 0; i < row->operands; ++i)
        if (!Read(&tokens[i]))
            return false;
    // The walk goes on and the translation can still succeed; the #error line makes the GLSL
    // compiler reject the shader and name the instruction.
    if (!row->implemented) {
        m_body += std::string("#error Not implemented GLSL function ") + row->name + ".\n";
        return true;
    }
    Instr in;
    in.token = token;
    in.opcode = opcode;
    in.control = control;
    in.row = row;
    const bool conditional = opcode == 40 || opcode == 41;
    // The conditionals only compare, so their first token is already a source. An instruction
    // without operands has no destination either.
    const uint32_t firstSource = (row->operands && !conditional) ? 1 : 0;
    if (firstSource && !Destination(tokens[0], &in.dst))
        return false;
    for (uint32_t i = firstSource; i < row->operands; ++i) {
        if (!Source(tokens[i], &in.src[i - firstSource]))
            return false;
        in.used.push_back(&in.src[i - firstSource]);
    }
    // Opcodes 64 to 67 and 95 deal with textures and need sampler state; the others are plain
    // arithmetic or flow control.
    if ((opcode >= 64 && opcode <= 67) || opcode == 95)
        return EmitTexture(in);
    return Emit(in);
}

// Writes the statement for arithmetic and flow control. Scalar results are widened to vec4,
// because Assign applies the destination's mask to whatever it is given.
bool CTranslator::Emit(const Instr& in) {
    const Dest& dst = in.dst;
    const Operand* src = in.src;
    const uint32_t opcode = in.opcode;
    const OpcodeRow* row = in.row;
    const std::string s0 = src[0].Full(), s1 = src[1].Full(), s2 = src[2].Full();
    // Passes the operands along with the expression, since Assign looks at their swizzles to
    // choose the component it reads.
    auto assign = [&](const std::string& expression) { return Assign(dst, expression, in.used); };
    const uint32_t control = in.control;
    switch (opcode) {
        case 0:
            return true;
        case 1:
        case 46:
            return assign(s0);
        case 2:
            return assign("(" + s0 + ") + (" + s1 + ")");
        case 3:
            return assign("(" + s0 + ") - (" + s1 + ")");
        case 4:
            return assign("(" + s0 + ") * (" + s1 + ") + (" + s2 + ")");
        case 5:
            return assign("(" + s0 + ") * (" + s1 + ")");
        case 6:
            return assign("1.0/(" + s0 + ")");
        case 7:
            return assign("inversesqrt(" + s0 + ")");
        case 8:
            return assign("vec4(dot(" + src[0].Cut(3) + ", " + src[1].Cut(3) + "))");
        case 9:
            return assign("vec4(dot(" + s0 + ", " + s1 + "))");
        case 10:
            return assign("min(" + s0 + ", " + s1 + ")");
        case 11:
            return assign("max(" + s0 + ", " + s1 + ")");
        case 12:
            // The comparison gives booleans, and the constructor turns them into 1.0 and 0.0, the
            // values the instruction returns.
            return assign("vec4(lessThan(" + s0 + ", " + s1 + "))");
        case 13:
            return assign("vec4(greaterThanEqual(" + s0 + ", " + s1 + "))");
        case 14:
        case 78:
            return assign("exp2(" + s0 + ")");
        case 15:
        case 79:
            // The logarithm of a negative number is undefined in GLSL, while the instruction works
            // on the magnitude.
            return assign("log2(abs(" + s0 + "))");
        case 18:
            // The instruction's first operand is the weight of its second. GLSL's mix takes the
            // weight last and applies it to its second parameter, so the operands go in reverse
            // order.
            return assign("mix(" + s2 + ", " + s1 + ", " + s0 + ")");
        case 19:
            return assign("fract(" + s0 + ")");
        case 20:
        case 21:
        case 22:
        case 23:
        case 24: {
            // Indexed by opcode minus 20. The first table is the width of the vector and the
            // second the number of registers in the matrix. For m4x3 they give 4 and 3: a vec4
            // times a mat3x4, with a vec3 as the result.
            static const uint32_t ROWS[5] = {4, 4, 3, 3, 3};
            static const uint32_t COLUMNS[5] = {4, 3, 4, 3, 2};
            const uint32_t k = opcode - 20;
            return assign("(" + src[0].Cut(ROWS[k]) + ") * " + Matrix(src[1], COLUMNS[k], ROWS[k]));
        }
        case 32:
            return assign("pow(abs(" + s0 + "), " + s1 + ")");
        case 33:
            return assign("vec4(cross(" + src[0].Cut(3) + ", " + src[1].Cut(3) + "), 0.0)");
        case 34:
            return assign("sign(" + s0 + " /*??? " + s1 + ", " + s2 + "*/ )");
        case 35:
            return assign("abs(" + s0 + ")");
        case 36:
            return assign("vec4(normalize(" + src[0].Cut(3) + "), 0.0)");
        case 37:
            return assign("vec4(cos((" + s0 + ").x), sin((" + s0 + ").x), 0.0, 0.0)");
        case 38: {
            if (m_depth >= 16)
                return Fail("loops nested too deep");
            // Each nesting level gets its own counter letter, from i at depth 0 to x at depth 15.
            // Open conditionals count as levels too.
            const char v = char('i' + m_depth);
            // The count is the number of passes: the loop runs while the counter is positive.
            Line(std::string("for (float ") + v + " = " + dst.name + ".x; " + v + " > 0.0; " + v +
                 " -= 1.0) {");
            ++m_depth;
            return true;
        }
        case 39:
        case 43:
            if (m_depth == 0)
                return Fail("block end without a start");
            // The depth goes down before the brace is written, so that it lines up with the line
            // that opened the block.
            --m_depth;
            Line("}");
            return true;
        case 40:
        case 41: {
            // Indexed by the comparison code in the instruction's control bits. Code 0 has no
            // function, and the range check below keeps it and anything above 6 from being used.
            static const char* const COMPARE[7] = {
                nullptr, "greaterThan", "equal", "greaterThanEqual", "lessThan", "notEqual", "lessThanEqual"};
            if (control < 1 || control > 6)
                return Fail("Comparison bug.");
            if (m_depth >= 16)
                return Fail("conditionals nested too deep");
            Line(std::string("if (all(") + COMPARE[control] + "(" + src[0].Cut(3) + ", " + src[1].Cut(3) +
                 "))) {");
            ++m_depth;
            return true;
        }
        case 42:
            if (m_depth == 0)
                return Fail("else without if");
            // Closes the first branch and opens the second at the same depth, so the endif that
            // follows still has one block to close.
            --m_depth;
            Line("}");
            Line("else {");
            ++m_depth;
            return true;
        case 80:
            // Before version 1.4 the condition is a single value, the alpha of the first operand,
            // and it selects for all components at once. From 1.4 on each component is compared by
            // itself.
            if (m_pixel && m_major == 1 && m_minor <= 3)
                return assign("mix((" + s2 + "), (" + s1 + "), bvec4((" + s0 + ").w > 0.5))");
            return assign("mix((" + s2 + "), (" + s1 + "), greaterThan((" + s0 + "), vec4(0.5)))");
        case 88:
            // Takes the second operand where the first is zero or more, and the third where it is
            // negative. A component of -0.1 gives weight 1.0 and so the third operand; 0.0 gives
            // the second.
            return assign("mix(" + s1 + ", " + s2 + ", vec4(lessThan(" + s0 + ", vec4(0.0))))");
        case 90:
            return assign("vec4(dot(" + src[0].Cut(2) + ", " + src[1].Cut(2) + ")) + " + s2);
        case 91:
            return assign("dFdx(" + s0 + ")");
        case 92:
            // Window y runs down in Direct3D and up in OpenGL, so the derivative changes sign.
            return assign("dFdy(-(" + s0 + "))");
        default:
            return Fail(std::string("no form for ") + row->name);
    }
}

// Texture sampling, coordinates and kills.
bool CTranslator::EmitTexture(const Instr& in) {
    const Dest& dst = in.dst;
    const Operand* src = in.src;
    const uint32_t opcode = in.opcode;
    const OpcodeRow* row = in.row;
    const std::string s0 = src[0].Full(), s1 = src[1].Full(), s2 = src[2].Full();
    auto assign = [&](const std::string& expression) { return Assign(dst, expression, in.used); };
    const uint32_t token = in.token;
    switch (opcode) {
        case 64:
            return assign(s0);
        case 65:
            // The fragment is dropped if any of the first three components is negative; w is not
            // tested.
            Line("if (any(lessThan(" + dst.name + ".xyz, vec3(0.0)))) {");
            Line("    discard;");
            Line("}");
            return true;
        case 66: {
            if (row->operands == 1) {  // tex tn: sampler n at its own coordinates
                const uint32_t n = dst.number;
                if (dst.type != REG_TEXTURE || n >= MAX_IO_REGISTERS)
                    return Fail("tex needs a texture register");
                if (!DeclareSampler(n, 2))
                    return false;
                const std::string coord = "v_texcoord" + Num(n);
                DeclareIo(coord, -1);
                // Only pixel shaders 1.1 to 1.3 take the projection from the mask, since there it
                // is texture-stage state and not part of the instruction.
                const bool project = m_major == 1 && m_minor <= 3 && (m_src.projectionMask & (1u << n));
                Dest s = dst;
                // The result goes into a new local, because the coordinate varying is an input and
                // cannot be written. The cleared mask stores all four components.
                s.name = "s" + Num(n);
                s.mask.clear();
                // From now on RegName gives this local for the register, so later instructions
                // read the sampled colour.
                m_sampledTextures |= 1u << n;
                return Assign(s, Sample(n, coord + ".xy", coord, project, false), {});
            }
            if (row->operands == 2) {  // ps 1.4: sampler of the destination's number
                if (!DeclareSampler(dst.number, 2))
                    return false;
                return assign(Sample(dst.number, src[0].Cut(2), s0, false, false));
            }
            const uint32_t sampler = src[1].number;
            // A sampler without a dcl is taken as 2-D. One that was declared keeps its type, which
            // decides whether two or three coordinates are passed.
            if (!SamplerType(sampler) && !DeclareSampler(sampler, 2))
                return false;
            const uint32_t type = SamplerType(sampler);
            const std::string coord = src[0].Cut(type <= 2 ? 2 : 3);
            // Bit 16 of the instruction asks for projection and bit 17 for a bias.
            return assign(Sample(sampler, coord, s0, (token & 0x10000) != 0, (token & 0x20000) != 0));
        }
        case 67: {
            const uint32_t n = dst.number;
            // The limit is 8 here and not 16, because the uniform block holds one bump matrix for
            // each of eight stages.
            if (dst.type != REG_TEXTURE || n >= 8)
                return Fail("texbem needs a texture register");
            if (!DeclareSampler(n, 2))
                return false;
            const std::string coord = "v_texcoord" + Num(n);
            DeclareIo(coord, -1);
            const std::string bump = src[0].Cut(2);
            const std::string m = "gr_fragmentRenderState.bumpEnvMat[" + Num(n) + "]";
            // The offset is the bump vector times a 2 by 2 matrix stored as xyzw. The first dot
            // product uses x and z, the second y and w, so a matrix of (1, 0, 0, 1) adds the bump
            // vector unchanged.
            const std::string c =
                coord + ".xy + vec2(dot(" + bump + ", " + m + ".xz), dot(" + bump + ", " + m + ".yw))";
            Dest s = dst;
            s.name = "s" + Num(n);
            s.mask.clear();
            m_sampledTextures |= 1u << n;
            return Assign(s, Sample(n, c, coord, false, false), {});
        }
        case 95: {
            const uint32_t type = SamplerType(src[1].number);
            if (type < 1 || type > 4) {
                Line("// EmitTexldl " + Num(type));
                return true;
            }
            // The level of detail comes from the operand's w, so the coordinate is cut to what the
            // sampler needs while the full operand is kept for the level.
            std::string coord = src[0].Cut(type <= 2 ? 2 : 3);
            if (type == 1)
                coord = "vec2((" + coord + ").x, 0.5)";
            return assign("textureLod(" + src[1].body + ", " + coord + ", " + s0 + ".w)");
        }
        default:
            return Fail(std::string("no form for ") + row->name);
    }
}

// Reads the version, walks the instructions up to the end token and joins the sections. The
// caller's string is written only on success.
bool CTranslator::Run(std::string* text) {
    if (!m_src.tokenCount)
        return Fail("no tokens");
    m_version = m_src.tokens[m_pos++];
    // The upper half of the version word is 0xFFFF for a pixel shader and 0xFFFE for a vertex
    // shader. A word of 0xFFFF0104 is pixel shader 1.4.
    m_pixel = m_version >= 0xFFFF0000;
    if (!m_pixel && (m_version >> 16) != 0xFFFE)
        return Fail("version token");
    m_major = (m_version >> 8) & 0xFF;
    m_minor = m_version & 0xFF;
    for (;;) {
        if (m_pos >= m_src.tokenCount)
            return Fail("no end token");
        // The end token's upper bits are not looked at.
        if ((m_src.tokens[m_pos] & 0xFFFF) == 0xFFFF)
            break;
        if (!Instruction())
            return false;
    }
    if (m_depth != 0)
        return Fail("a loop or conditional is not closed");
    // Asked before the declaration below, which would make the answer true in every case. A vertex
    // shader that never mentions the fog gets a value for it at the end.
    const bool declaredFog = m_io.count("v_fog") != 0;
    if (!declaredFog)
        DeclareIo("v_fog", -1);
    // GLSL requires the version directive to come before everything else in the text.
    std::string out = std::string("#version 300 es // ") + (m_pixel ? "fragment" : "vertex") + " shader\n";
    out += "precision highp float;\n";
    if (m_pixel)
        out += g_glFragmentDeclarations;
    for (const std::string* section : {&m_samplerText, &m_uniformText, &m_ioText})
        if (!section->empty())
            out += *section + "\n";
    if (m_pixel)
        out += "out vec4 fragColor;\n";
    out += "void main () {\n\n";
    // Constants come first, then the zeroed registers and uniform copies, then the statements that
    // use them. Text gathered late in the walk can so still stand ahead of its first use.
    out += m_constText + m_tempText + m_body;
    // The epilogue tests and fogs the finished colour, so it has to follow the last statement of
    // the body.
    if (m_pixel)
        out += g_glFragmentEpilogue;
    else if (!declaredFog)
        // A program that gives no fog factor draws clear of the fog: a factor of zero would paint
        // everything it draws (the terrain's programs among them) in the fog's colour.
        out += "    v_fog = vec4(1.0);\n";
    out += "}\n";
    *text = std::move(out);
    return true;
}

}  // namespace GlShaderGlslDetail

// A fresh translator for each call keeps the state of one shader out of the next. On failure the
// text is left as it was.
bool GlShaderGlslText(const GlShaderSource& source, std::string* text) {
    GlShaderGlslDetail::CTranslator translator(source);
    return translator.Run(text);
}

// Returns 0 without calling the compiler when the translation fails; the reason is already in the
// log.
GLuint GlShaderTranslate(GlContext*, const GlShaderSource& source) {
    std::string text;
    if (!GlShaderGlslText(source, &text))
        return 0;
    // The same test on the version word that Run makes, so the shader kind always agrees with the
    // text.
    const bool pixel = source.tokenCount && source.tokens[0] >= 0xFFFF0000;
    return GlCompileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, uint32_t(text.size()),
                           text.c_str());
}
