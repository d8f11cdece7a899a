// The generated shaders of the OpenGL ES 3 back end: fixed-function vertex shaders, written as
// vs_1_1 tokens by the generator both back ends share and translated like any material shader,
// and texture-stage fragment shaders, written straight as GLSL.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace GlShaderGenDetail {

// The shared generator reads its own format word: position kind in 0x400E, normal 0x10, diffuse
// 0x40, set count in 0xF00, tangent 0x10000, bitangent 0x20000, packed frame 0x40000.
uint32_t GeneratorFormat(uint32_t fvf) {
    // The position kind takes one of two values in the generator's word: 0x6 when the format has
    // the group component, 0x2 for a plain position.
    uint32_t format = (fvf & GR_FVF_GROUP) ? 0x6 : 0x2;
    if (fvf & GR_FVF_NORMAL)
        format |= 0x10;
    if (fvf & GR_FVF_DIFFUSE)
        format |= 0x40;
    if (fvf & GR_FVF_TANGENT)
        format |= 0x10000;
    if (fvf & GR_FVF_BITANGENT)
        format |= 0x20000;
    if (fvf & GR_FVF_TANGENT_FRAME)
        format |= 0x40000;
    // The format keeps its texture-coordinate sets as a bit mask in bits 8 to 15, while the
    // generator wants a count. The count is the highest set plus one, so a mask of 0x05 gives 3
    // and is stored as 0x300. A full mask gives 8, which still fits the 0xF00 field.
    const uint32_t sets = (fvf >> 8) & 0xFF;
    return format | (uint32_t(sets ? std::bit_width(sets) : 0) << 8);
}

// Texture-stage states read from the words.
constexpr uint32_t TSS_COLOR_OP = 1;
constexpr uint32_t TSS_COLOR_ARG1 = 2;
constexpr uint32_t TSS_COLOR_ARG2 = 3;
constexpr uint32_t TSS_ALPHA_OP = 4;
constexpr uint32_t TSS_ALPHA_ARG1 = 5;
constexpr uint32_t TSS_ALPHA_ARG2 = 6;
constexpr uint32_t TSS_TEXCOORD_INDEX = 11;
constexpr uint32_t TOP_DISABLE = 1;
constexpr uint32_t TOP_BUMPENVMAP = 22;
constexpr uint32_t TEXCOORD_SETS = 8;

// Turns the state words of a texture-stage setup into one GLSL fragment shader. ReadStages has to
// run before Write: it fills the table and sets the number of kept stages, and Write takes the
// last kept stage as its result, which does not exist while that number is zero.
class CTssWriter {
public:
    // Only bit 0 of the argument counts: it says whether the vertex shader passes a diffuse
    // colour. Each slot starts as NODEF, so that State can tell a state the words never set from
    // one set to zero.
    CTssWriter(uint32_t c) : m_vertexColor((c & 1) != 0) {
        for (auto& stage : m_states)
            for (uint32_t& slot : stage)
                slot = NODEF;
    }
    void ReadStages(uint32_t count, const uint32_t* words);
    std::string Write(uint32_t a, uint32_t b, uint32_t d);

private:
    // Reads a state through the table and falls back to the stage's default where the words set
    // nothing. ReadStages looks at the raw table instead, because there an unset colour operation
    // ends the list of stages.
    uint32_t State(uint32_t stage, uint32_t state) const {
        const uint32_t value = m_states[stage][state];
        return value != NODEF ? value : GlTssDefault(stage, state);
    }
    uint32_t CoordSet(uint32_t stage) const;
    std::string Argument(uint32_t stage, uint32_t arg, bool alpha, const char* selector) const;
    std::string Statement(uint32_t stage, bool alpha) const;

    // Indexed by stage, then by the state number that the TSS constants name.
    uint32_t m_states[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    uint32_t m_stages = 0;
    bool m_vertexColor;
};

// Each stage comes as two blocks, and a block is a mask word followed by one value for each set
// bit, lowest bit first. A block of 0x6, 4, 2 sets state 1 (colour operation) to 4 and state 2
// (first colour argument) to 2. Words that run out end the reading quietly, and the values read so
// far stay.
void CTssWriter::ReadStages(uint32_t count, const uint32_t* words) {
    uint32_t at = 0;
    auto block = [&](uint32_t* slots) {
        if (at >= count)
            return;
        const uint32_t mask = words[at++];
        // Clearing the lowest set bit on each turn keeps the values in step with the bits they
        // belong to.
        for (uint32_t bits = mask; bits; bits &= bits - 1) {
            if (at >= count)
                return;
            const uint32_t value = words[at++];
            if (slots)
                slots[std::countr_zero(bits)] = value;
        }
    };
    // Stage 0 is kept whatever the words say, so Write has at least one stage to sample and
    // return.
    m_stages = 1;
    for (uint32_t stage = 0; stage < SHADER_MAX_STAGES && at < count; ++stage) {
        block(m_states[stage]);
        // The second block is not used here, but its words must be stepped over or the next stage
        // would start reading in the middle of it.
        block(nullptr);
        if (stage > 0) {
            // A later stage counts only if the words give it a colour operation other than
            // disable. The first one that fails the test ends the list, so stages kept are always
            // numbered without gaps.
            const uint32_t op = m_states[stage][TSS_COLOR_OP];
            if (op == NODEF || op == TOP_DISABLE)
                break;
            m_stages = stage + 1;
        }
    }
}

// The set number is the low half of the state; Direct3D keeps its coordinate generation flags in
// the upper half. A set of 8 or more is logged and replaced by the stage's own number. Write calls
// this several times for a stage, so one bad state may be logged more than once.
uint32_t CTssWriter::CoordSet(uint32_t stage) const {
    const uint32_t set = State(stage, TSS_TEXCOORD_INDEX) & 0xFFFF;
    if (set < TEXCOORD_SETS)
        return set;
    LogMsg(LOG_ERROR, "Texture-coordinate set %u of stage %u is out of range.", set, stage);
    return stage;
}

// Builds the text of one operand from an argument word: the low four bits choose the source, 0x10
// takes one minus the value and 0x20 spreads its alpha over the colour. For stage 1, argument 0x12
// with the selector .rgb becomes 1.0 - s1.rgb. The text has no parentheses of its own.
std::string CTssWriter::Argument(uint32_t stage, uint32_t arg, bool alpha, const char* selector) const {
    std::string select = selector;
    // The replicated alpha needs three components in a colour statement and one in an alpha
    // statement, or the types in the expression would not match.
    if (arg & 0x20)
        select = alpha ? ".a" : ".aaa";
    const std::string prefix = (arg & 0x10) ? "1.0 - " : "";
    const std::string diffuse = m_vertexColor ? "diffuse" : "vec4(1.0)";
    switch (arg & 0xF) {
        case 0:
            return prefix + diffuse + select;
        case 1: {
            // No stage comes before stage 0, so its current colour is the diffuse colour, as in
            // the fixed-function pipeline.
            if (stage == 0)
                return prefix + diffuse + select;
            uint32_t previous = stage - 1;
            // A bump stage produces an offset and no colour, so the stage before it supplies the
            // current value. The test for stage 0 keeps the subtraction of two from wrapping below
            // zero.
            if (previous != 0 && State(previous, alpha ? TSS_ALPHA_OP : TSS_COLOR_OP) == TOP_BUMPENVMAP)
                previous = stage - 2;
            return prefix + "s" + std::to_string(previous) + select;
        }
        case 2:
            // Write has already stored the stage's texture sample in the variable s plus the stage
            // number, so the texture argument is read from there.
            return prefix + "s" + std::to_string(stage) + select;
        case 3:
            return prefix + "gr_fragmentRenderState.textureFactor" + select;
        case 6:
            // The words never carry a stage's constant colour: it reads as opaque white.
            return prefix + "vec4(1.0, 1.0, 1.0, 1.0)" + select;
        default:
            LogMsg(LOG_DEBUG, "TSS texture argument type 0x%x not implemented", arg & 0xF);
            return prefix + "vec4(1.0)" + select;
    }
}

// Builds one assignment, for the colour or for the alpha of a stage. With operation 4, texture as
// first argument and current as second, stage 1 gives s1.rgb = (s1.rgb) * (s0.rgb).
std::string CTssWriter::Statement(uint32_t stage, bool alpha) const {
    const char* c = alpha ? ".a" : ".rgb";
    const std::string s = "s" + std::to_string(stage);
    uint32_t op = State(stage, alpha ? TSS_ALPHA_OP : TSS_COLOR_OP);
    const std::string a1 = Argument(stage, State(stage, alpha ? TSS_ALPHA_ARG1 : TSS_COLOR_ARG1), alpha, c);
    const std::string a2 = Argument(stage, State(stage, alpha ? TSS_ALPHA_ARG2 : TSS_COLOR_ARG2), alpha, c);
    std::string e;
    switch (op) {
        case 2:
            e = "(" + a1 + ")";
            break;
        case 3:
            e = "(" + a2 + ")";
            break;
        case 4:
            e = "(" + a1 + ") * (" + a2 + ")";
            break;
        case 5:
            e = "2.0 * (" + a1 + ") * (" + a2 + ")";
            break;
        case 6:
            e = "4.0 * (" + a1 + ") * (" + a2 + ")";
            break;
        case 7:
            e = "(" + a1 + ") + (" + a2 + ")";
            break;
        case 8:
            e = "(" + a1 + ") + (" + a2 + ") - 0.5";
            break;
        case 9:
            e = "2.0 * ((" + a1 + ") + (" + a2 + ") - 0.5)";
            break;
        case 10:
            e = "(" + a1 + ") - (" + a2 + ")";
            break;
        case 11:
            e = "(" + a1 + ") + (" + a2 + ") * (1.0 - " + a1 + ")";
            break;
        case 12:
            // The blend operations weight the first argument by the alpha, and mix weights its
            // second parameter, so the arguments go in swapped. Without a vertex colour the weight
            // is 1.0 and the first argument is the result.
            e = "mix((" + a2 + "), (" + a1 + "), " + (m_vertexColor ? "diffuse.a" : "1.0") + ")";
            break;
        case 13:
            e = "mix((" + a2 + "), (" + a1 + "), " + s + ".a)";
            break;
        case 15:
            e = "(" + a1 + ") + (" + a2 + ") * (1.0 - " + s + ".a)";
            break;
        case 16:
            e = "mix((" + a2 + "), (" + a1 + "), s" + std::to_string(stage ? stage - 1 : 0) + ".a)";
            break;
        case 18: {
            const uint32_t arg1 = State(stage, alpha ? TSS_ALPHA_ARG1 : TSS_COLOR_ARG1);
            // The first argument is built a second time with the alpha selector, since this
            // operation scales the second argument by the first one's alpha.
            e = "(" + a1 + ") + (" + Argument(stage, arg1, alpha, ".a") + ") * (" + a2 + ")";
            break;
        }
        case TOP_DISABLE:
            // Kept stages always set their colour operation; an alpha operation left to its
            // default in a later stage passes the previous stage's alpha on.
            e = "(s" + std::to_string(stage ? stage - 1 : 0) + c + ")";
            break;
        default:
            LogMsg(LOG_DEBUG, "TSS texture operation 0x%x not implemented", op);
            // An operation without a form here assigns the variable to itself, so the stage's
            // texture sample passes through unchanged.
            e = "(" + s + c + ")";
            break;
    }
    return "    " + s + c + " = " + e + ";\n";
}

std::string CTssWriter::Write(uint32_t a, uint32_t b, uint32_t d) {
    // Several stages may read the same coordinate set. Collecting the sets in a mask first
    // declares each input once, where a second declaration would not compile.
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_stages; ++i)
        used |= 1u << CoordSet(i);
    std::string text = std::string("#version 300 es\nprecision highp float;\n") + g_glFragmentDeclarations;
    for (uint32_t i = 0; i < m_stages; ++i)
        text += "uniform sampler2D s_tex" + std::to_string(i) + ";\n";
    // The shared epilogue reads v_fog for the fog mix, so the input is declared even though no
    // stage uses it.
    text += "in vec4 v_fog;\n";
    if (m_vertexColor)
        text += "in vec4 v_output0;\n";
    for (uint32_t k = 0; k < TEXCOORD_SETS; ++k)
        if (used & (1u << k))
            text += "in vec4 v_texcoord" + std::to_string(k) + ";\n";
    text += "out vec4 fragColor;\nvoid main() {\n";
    // The generated vertex shaders light the diffuse colour opaque; the model's opacity (its
    // colour's alpha) is what a translucent pass blends by, so the diffuse carries it.
    if (m_vertexColor)
        text +=
            "    vec4 diffuse = vec4(v_output0.rgb, v_output0.a * gr_fragmentRenderState.modelColor.a);\n";
    for (uint32_t i = 0; i < m_stages; ++i) {
        const std::string k = std::to_string(CoordSet(i));
        const std::string n = std::to_string(i);
        // The flip and projection masks are indexed by coordinate set, not by stage: stage 1
        // reading set 0 is governed by bit 0.
        const uint32_t bit = 1u << CoordSet(i);
        // A projected coordinate is divided first: a render target's flip applies to where the
        // lookup lands, not to the undivided coordinate.
        const std::string coord =
            (b & bit) ? "(v_texcoord" + k + ".xy / v_texcoord" + k + ".w)" : "v_texcoord" + k + ".xy";
        text += "    vec4 s" + n + " = texture(s_tex" + n + ", ";
        text += (a & bit) ? "vec2(" + coord + ".x, 1.0 - " + coord + ".y)" : coord;
        // Moves the lookup back by half a texel, measured on the top level of the texture. It
        // comes after the flip and the division, so the shift is in final texture units.
        if (d & 0x1000)
            text += " - vec2(0.5, 0.5) / vec2(textureSize(s_tex" + n + ", 0))";
        text += ");\n";
        // Colour goes before alpha because the variable still holds the texture sample. The colour
        // statement may read s.a as the texture's alpha, and the alpha statement then reads only
        // that component, which the colour statement left alone.
        text += Statement(i, false);
        text += Statement(i, true);
    }
    // The epilogue works on fragColor, so the last stage's result has to be stored there first.
    text += "    fragColor = s" + std::to_string(m_stages - 1) + ";\n" + g_glFragmentEpilogue + "}\n";
    return text;
}

}  // namespace GlShaderGenDetail

bool GlShaderGenVertexCreate(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                             uint32_t vertexFormat, uint32_t texGenCount, const uint32_t* texGen,
                             uint32_t boneCount) {
    if (!Dx9ShaderGenerate(tokens, constants, key, GlShaderGenDetail::GeneratorFormat(vertexFormat),
                           texGenCount, texGen, boneCount))
        return false;
    // The map is sorted by id, as the draw code walks it.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // The list is flat, an id followed by its register word. The loop condition stops before a
    // last id that has no partner, and such an id is dropped when the list is rebuilt.
    for (uint32_t i = 0; i + 1 < constants->Count(); i += 2)
        pairs.emplace_back((*constants)[i], (*constants)[i + 1]);
    // Pairs compare by id first and by register word second, so equal ids still get a fixed order.
    std::sort(pairs.begin(), pairs.end());
    constants->Clear();
    for (const auto& pair : pairs) {
        constants->Add(pair.first);
        constants->Add(pair.second);
    }
    return true;
}

bool GlShaderGenVertexText(const TArray<uint32_t>& tokens, const TArray<uint32_t>& constants,
                           uint32_t vertexFormat, std::string* text) {
    // Names and registers run in parallel, one entry for each pair. The source structure only
    // borrows their storage, so both vectors have to live until the translation returns.
    std::vector<const char*> names;
    std::vector<uint32_t> registers;
    for (uint32_t i = 0; i + 1 < constants.Count(); i += 2) {
        names.push_back(Dx9ShaderConstantName(constants[i]));
        // The register word goes on as it is: the translator reads the first register from its low
        // half and the number of registers from its high half.
        registers.push_back(constants[i + 1]);
    }
    GlShaderSource source;
    source.tokens = tokens.Ptr();
    source.tokenCount = tokens.Count();
    source.constantCount = uint32_t(names.size());
    source.names = names.data();
    source.registers = registers.data();
    source.vertexFormat = vertexFormat;
    return GlShaderGlslText(source, text);
}

std::string GlShaderGenTssText(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t count,
                               const uint32_t* words) {
    GlShaderGenDetail::CTssWriter writer(c);
    writer.ReadStages(count, words);
    return writer.Write(a, b, d);
}

GLuint GlShaderGenTssCreate(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t count,
                            const uint32_t* words) {
    const std::string text = GlShaderGenTssText(a, b, c, d, count, words);
    return GlCompileShader(GL_FRAGMENT_SHADER, uint32_t(text.size()), text.c_str());
}
