// The shaders of the back end compiled, linked and drawn by Mesa (llvmpipe).
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/Tests/GlShaderTesting.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace GlShaderTesting;

// Gives the tests a live GL device and two helpers: Compile turns shader text into a GL shader
// through the driver, and Links reports whether a vertex and a fragment shader fit together. The
// fixtures for computed values and for the cache derive from this one, so their SetUp calls this
// SetUp first and their TearDown calls the inherited TearDown last. Shaders that Compile returns
// belong to the caller, which deletes them.
class GlShaderMesa : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlTest::GlDeviceTest::SetUp();
        Create(8, 8);
    }

    // Compiles a text; 0 and the driver's log on failure.
    static GLuint Compile(GLenum type, const std::string& text, std::string* log = nullptr) {
        const GLuint shader = g_gl.glCreateShader(type);
        const char* p = text.c_str();
        // The null length array tells GL that the text ends at its terminating zero, so c_str() is
        // enough.
        g_gl.glShaderSource(shader, 1, &p, nullptr);
        g_gl.glCompileShader(shader);
        GLint ok = 0;
        g_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok)
            return shader;
        // The log is left untouched on success and skipped when the caller passed no string.
        if (log) {
            // The log has to be read before the shader is deleted below. GL cuts a longer log to
            // the buffer size and still terminates it.
            char buffer[2048] = {};
            GlTest::Fn<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")(shader, sizeof(buffer), nullptr,
                                                                        buffer);
            *log = buffer;
        }
        // The failed shader is deleted here, so a caller gets 0 and has nothing to free. Passing
        // that 0 on to glDeleteShader is harmless, which the loops in the tests rely on.
        g_gl.glDeleteShader(shader);
        return 0;
    }
    // Answers whether the pair links and throws the program away again. Both shaders stay with the
    // caller, who may link them with others.
    static bool Links(GLuint vertex, GLuint fragment) {
        const GLuint program = GlLinkProgram(vertex, fragment);
        if (program)
            g_gl.glDeleteProgram(program);
        return program != 0;
    }
};

// ---- Opcode rows ----

std::vector<uint32_t> Ps20(const std::vector<uint32_t>& body) {
    // Wraps an instruction body into a complete ps 2.0 stream. The prologue declares t0 and v0,
    // then samplers 0 to 3 as 2-D, cube, volume and 1-D through the type field at bit 27. It
    // defines c0 as (0.5, 0.25, 2, 1) and i0 with a loop count of 2, and ends by moving c0 into
    // r0. Components of r0 that the body leaves unwritten therefore hold those of c0, which the
    // value tests count on.
    std::vector<uint32_t> t = {PS_2_0,
                               31,
                               0x80000000u,
                               D(T_TEX, 0),
                               31,
                               0x80000000u,
                               D(T_INPUT, 0),
                               31,
                               0x80000000u | (2u << 27),
                               D(T_SAMPLER, 0),
                               31,
                               0x80000000u | (3u << 27),
                               D(T_SAMPLER, 1),
                               31,
                               0x80000000u | (4u << 27),
                               D(T_SAMPLER, 2),
                               31,
                               0x80000000u | (1u << 27),
                               D(T_SAMPLER, 3),
                               81,
                               D(T_CONST, 0),
                               Bits(0.5f),
                               Bits(0.25f),
                               Bits(2.0f),
                               Bits(1.0f),
                               48,
                               D(T_INT, 0),
                               2,
                               0,
                               0,
                               0,
                               1,
                               D(T_TEMP, 0),
                               S(T_CONST, 0)};
    t.insert(t.end(), body.begin(), body.end());
    // The epilogue moves r0 into the colour output and ends the stream, so a body has to leave its
    // result in r0.
    for (uint32_t w : {1u, D(T_COLOR, 0), S(T_TEMP, 0), END})
        t.push_back(w);
    return t;
}

// A named token stream for one opcode form. The name serves to identify the row in a failure
// message.
struct OpRow {
    const char* name;
    // A whole stream from version token to END, so rows of ps 1.1, 1.4 and 3.0 can stand beside
    // those built by Ps20.
    std::vector<uint32_t> tokens;
};

// Supplies the streams for both the Mesa compile test and the glslang comparison, so a row added
// here is covered by the two of them.
std::vector<OpRow> FragmentRows() {
    // The operand m is c4, the first of the consecutive registers that the matrix opcodes read as
    // rows. Both users of the table pass a constant named gcMatrix that covers c4 to c7 to match.
    const uint32_t r0 = D(T_TEMP, 0), t0 = S(T_TEX, 0), v0 = S(T_INPUT, 0), c0 = S(T_CONST, 0),
                   m = S(T_CONST, 4);
    // The third argument of D is a write mask: 0x1 is x, 0x3 is xy, 0x7 is xyz. The third argument
    // of S is a swizzle: 0x00 repeats x and 0x55 repeats y. Bits from 16 up in an opcode token
    // carry its variant, such as the comparison of ifc, or projection and bias together in
    // 0x30000. In the comment token the same bits count the words to skip, here 2.
    std::vector<OpRow> rows = {
        {"nop", Ps20({0})},
        {"mov", Ps20({1, r0, t0})},
        {"add", Ps20({2, r0, t0, v0})},
        {"sub", Ps20({3, r0, t0, v0})},
        {"mad", Ps20({4, r0, t0, c0, v0})},
        {"mul", Ps20({5, r0, t0, v0})},
        {"rcp", Ps20({6, D(T_TEMP, 0, 0x1), S(T_TEX, 0, 0x00)})},
        {"rsq", Ps20({7, D(T_TEMP, 0, 0x2), S(T_TEX, 0, 0x55)})},
        {"dp3", Ps20({8, r0, t0, v0})},
        {"dp4", Ps20({9, r0, t0, v0})},
        {"min", Ps20({10, r0, t0, v0})},
        {"max", Ps20({11, r0, t0, v0})},
        {"slt", Ps20({12, r0, t0, v0})},
        {"sge", Ps20({13, r0, t0, v0})},
        {"exp", Ps20({14, r0, t0})},
        {"log", Ps20({15, r0, t0})},
        {"lrp", Ps20({18, r0, c0, t0, v0})},
        {"frc", Ps20({19, r0, t0})},
        {"m4x4", Ps20({20, r0, t0, m})},
        {"m4x3", Ps20({21, D(T_TEMP, 0, 0x7), t0, m})},
        {"m3x4", Ps20({22, r0, t0, m})},
        {"m3x3", Ps20({23, D(T_TEMP, 0, 0x7), t0, m})},
        {"m3x2", Ps20({24, D(T_TEMP, 0, 0x3), t0, m})},
        {"pow", Ps20({32, r0, t0, c0})},
        {"crs", Ps20({33, r0, t0, v0})},
        {"sgn", Ps20({34, r0, t0, v0, c0, c0})},
        {"abs", Ps20({35, r0, t0})},
        {"nrm", Ps20({36, r0, t0})},
        {"sincos", Ps20({37, D(T_TEMP, 0, 0x3), S(T_TEX, 0, 0x00)})},
        {"rep", Ps20({38, S(T_INT, 0), 2, r0, S(T_TEMP, 0), t0, 39})},
        {"ifc else", Ps20({41 | (1u << 16), t0, v0, 1, r0, t0, 42, 1, r0, v0, 43})},
        {"if", Ps20({40 | (4u << 16), t0, v0, 1, r0, t0, 43})},
        {"texkill", Ps20({65, D(T_TEX, 0)})},
        {"texld", Ps20({66, r0, t0, S(T_SAMPLER, 0)})},
        {"texld projected with bias", Ps20({66 | 0x30000, r0, t0, S(T_SAMPLER, 0)})},
        {"texld cube", Ps20({66, r0, t0, S(T_SAMPLER, 1)})},
        {"texld volume", Ps20({66, r0, t0, S(T_SAMPLER, 2)})},
        {"texld 1-D", Ps20({66, r0, t0, S(T_SAMPLER, 3)})},
        {"expp", Ps20({78, r0, t0})},
        {"logp", Ps20({79, r0, t0})},
        {"cnd", Ps20({80, r0, t0, v0, c0})},
        {"defb", Ps20({47, D(14, 0), 1})},
        {"cmp", Ps20({88, r0, t0, v0, c0})},
        {"dp2add", Ps20({90, r0, t0, v0, c0})},
        {"dsx", Ps20({91, r0, t0})},
        {"dsy", Ps20({92, r0, t0})},
        {"comment", Ps20({0xFFFE | (2u << 16), 0x6C6C6548, 0x0000006F})},
        // Version 1.x forms.
        {"tex", {PS_1_1, 66, D(T_TEX, 0), 5, D(T_TEMP, 0), t0, v0, END}},
        {"texbem", {PS_1_1, 66, D(T_TEX, 0), 67, D(T_TEX, 1), t0, 1, D(T_TEMP, 0), S(T_TEX, 1), END}},
        {"cnd 1.1",
         {PS_1_1, 81, D(T_CONST, 0), Bits(0.5f), Bits(0.25f), Bits(2.0f), Bits(1.0f), 80, D(T_TEMP, 0), c0,
          v0, c0, END}},
        {"texld and texcrd 1.4",
         {PS_1_4, 66, D(T_TEMP, 0), t0, 64, D(T_TEMP, 1), S(T_TEX, 1), 0xFFFD, 2, D(T_TEMP, 0), S(T_TEMP, 0),
          S(T_TEMP, 1), END}},
        {"texldl 3.0",
         {PS_3_0, GL_SHADER_DCL(5, 0), D(T_INPUT, 0), 31, 0x80000000u | (2u << 27), D(T_SAMPLER, 0), 95,
          D(T_TEMP, 0), S(T_INPUT, 0), S(T_SAMPLER, 0), 1, D(T_COLOR, 0), S(T_TEMP, 0), END}},
    };
    return rows;
}

TEST_F(GlShaderMesa, EveryFragmentOpcodeRowCompiles) {
    // A named constant packs its first register into the low half and its register count into the
    // high half: 4 | (4 << 16) covers c4 to c7.
    const Named named = {{"gcMatrix", 4 | (4u << 16)}};
    for (const OpRow& row : FragmentRows()) {
        const std::string text = Text(row.tokens, 0, named);
        std::string log;
        const GLuint shader = Compile(GL_FRAGMENT_SHADER, text, &log);
        // An expectation, not an assertion, so one bad row still lets the rest of the table run.
        // The driver's log and the generated text are printed with it.
        EXPECT_NE(0u, shader) << row.name << "\n" << log << "\n" << text;
        g_gl.glDeleteShader(shader);
    }
}

// Opcodes with no translation must surface as an #error line that names them, which makes the
// driver refuse the text instead of drawing something wrong.
TEST_F(GlShaderMesa, RowsWithoutAGlslFormDoNotCompile) {
    const uint32_t r0 = D(T_TEMP, 0), t0 = S(T_TEX, 0);
    const struct {
        uint32_t opcode;
        // Counts the destination as well as the sources. The loop below starts at 1 because r0 is
        // already in the body: dst with 3 operands becomes 17, r0, t0, t0.
        uint32_t operands;
        const char* name;
    } rows[] = {{16, 2, "lit"},        {17, 3, "dst"},         {68, 2, "texbeml"},      {69, 2, "texreg2ar"},
                {70, 2, "texreg2gb"},  {71, 2, "texm3x2pad"},  {72, 2, "texm3x2tex"},   {73, 2, "texm3x3pad"},
                {74, 2, "texm3x3tex"}, {76, 3, "texm3x3spec"}, {77, 2, "texm3x3vspec"}, {89, 3, "bem"},
                {93, 5, "texldd"},     {94, 3, "setp"}};
    for (const auto& row : rows) {
        std::vector<uint32_t> body = {row.opcode, r0};
        for (uint32_t i = 1; i < row.operands; ++i)
            body.push_back(t0);
        const std::string text = Text(Ps20(body));
        // The closing full stop is part of the searched string, so the whole opcode name has to
        // match and not just its beginning.
        EXPECT_NE(std::string::npos,
                  text.find(std::string("#error Not implemented GLSL function ") + row.name + "."))
            << text;
        EXPECT_EQ(0u, Compile(GL_FRAGMENT_SHADER, text)) << row.name;
    }
}

TEST_F(GlShaderMesa, VertexRowsCompile) {
    // By the same packing, grBones starts at c53 and spans 12 registers, c53 to c64. The first
    // stream reads from it relative to a0, which the 0x2000 bit in the source token requests.
    const Named named = {{"grBones", 53 | (12u << 16)}, {"gcMatrix", 4 | (4u << 16)}};
    const std::vector<std::vector<uint32_t>> streams = {
        // vs 1.1: relative matrix rows through a0, colour and texture outputs, fog.
        {VS_1_1,
         GL_SHADER_DCL(0, 0),
         D(T_INPUT, 0),
         GL_SHADER_DCL(2, 0),
         D(T_INPUT, 1),
         5,
         D(T_TEMP, 0, 1),
         S(T_INPUT, 1, 0xAA),
         S(T_CONST, 4, 0),
         1,
         D(3, 0, 1),
         S(T_TEMP, 0, 0),
         21,
         D(T_TEMP, 1, 7),
         S(T_INPUT, 0),
         S(T_CONST, 53) | 0x2000,
         20,
         D(T_RAST, 0),
         S(T_INPUT, 0),
         S(T_CONST, 4),
         1,
         D(T_ATTR, 0),
         S(T_INPUT, 0),
         1,
         D(T_TEXOUT, 0, 3),
         S(T_TEMP, 1),
         1,
         D(T_RAST, 1),
         S(T_TEMP, 1, 0xAA),
         END},
        // vs 2.0: mova and pow.
        {VS_2_0, GL_SHADER_DCL(0, 0), D(T_INPUT, 0), 46, D(3, 0, 1), S(T_CONST, 4), 32, D(T_TEMP, 0),
         S(T_INPUT, 0), S(T_CONST, 5), 1, D(T_RAST, 0), S(T_TEMP, 0), END},
        // vs 3.0: declared outputs and a vertex texture.
        {VS_3_0,
         GL_SHADER_DCL(0, 0),
         D(T_INPUT, 0),
         GL_SHADER_DCL(0, 0),
         D(T_TEXOUT, 0),
         GL_SHADER_DCL(10, 0),
         D(T_TEXOUT, 1),
         GL_SHADER_DCL(5, 2),
         D(T_TEXOUT, 2),
         31,
         0x80000000u | (2u << 27),
         D(T_SAMPLER, 0),
         95,
         D(T_TEMP, 0),
         S(T_INPUT, 0),
         S(T_SAMPLER, 0),
         1,
         D(T_TEXOUT, 0),
         S(T_INPUT, 0),
         1,
         D(T_TEXOUT, 1),
         S(T_TEMP, 0),
         1,
         D(T_TEXOUT, 2),
         S(T_TEMP, 0),
         END},
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        // The vertex format names the attributes that the streams declare: usage 0 is the position
        // and usage 2 the group index, which the first stream turns into its a0 offset.
        const std::string text = Text(streams[i], GR_FVF_POSITION | GR_FVF_GROUP, named);
        std::string log;
        const GLuint shader = Compile(GL_VERTEX_SHADER, text, &log);
        EXPECT_NE(0u, shader) << "stream " << i << "\n" << log << "\n" << text;
        g_gl.glDeleteShader(shader);
    }
}

// The two sides use different register numbers on purpose. Colour 0 leaves in o3 and arrives in
// v7, and coordinate 1 leaves in o5 and arrives in v2, so the pair can link only if the varyings
// are named by their declared usage. The fog output in o6 has no reader, which GLSL allows for a
// vertex output.
TEST_F(GlShaderMesa, Version3ShadersPassColoursAndCoordinatesByMeaning) {
    const std::string vertex = Text({VS_3_0,
                                     GL_SHADER_DCL(0, 0),
                                     D(T_INPUT, 0),
                                     GL_SHADER_DCL(0, 0),
                                     D(T_TEXOUT, 0),
                                     GL_SHADER_DCL(10, 0),
                                     D(T_TEXOUT, 3),
                                     GL_SHADER_DCL(5, 1),
                                     D(T_TEXOUT, 5),
                                     GL_SHADER_DCL(11, 0),
                                     D(T_TEXOUT, 6),
                                     1,
                                     D(T_TEXOUT, 0),
                                     S(T_INPUT, 0),
                                     1,
                                     D(T_TEXOUT, 3),
                                     S(T_INPUT, 0),
                                     1,
                                     D(T_TEXOUT, 5),
                                     S(T_INPUT, 0),
                                     1,
                                     D(T_TEXOUT, 6),
                                     S(T_INPUT, 0),
                                     END});
    // Usage 5 with index 1 is bound to v2 and usage 10 with index 0 to v7. The sum of the two goes
    // out as the colour, so both inputs are really used and cannot be dropped before linking.
    const std::string fragment =
        Text({PS_3_0, GL_SHADER_DCL(5, 1), D(T_INPUT, 2), GL_SHADER_DCL(10, 0), D(T_INPUT, 7), 2,
              D(T_TEMP, 0), S(T_INPUT, 2), S(T_INPUT, 7), 1, D(T_COLOR, 0), S(T_TEMP, 0), END});
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    // Linking needs both shaders, so a failed compile ends the test here with its text.
    ASSERT_NE(0u, vs) << vertex;
    ASSERT_NE(0u, fs) << fragment;
    EXPECT_TRUE(Links(vs, fs)) << vertex << fragment;
    g_gl.glDeleteShader(vs);
    g_gl.glDeleteShader(fs);
}

// ---- Generated vertex shaders with their stage shaders ----

// The stage words of n stages, stage i modulating the texture of set i with the current colour.
std::vector<uint32_t> Stages(uint32_t n) {
    // In a stage's first word, bit n announces a value for state n, and the values follow in
    // ascending order of n. Here bit 1 brings operation 4, modulate, and bit 11 brings coordinate
    // set i. Stages(2) yields 0x802, 4, 0, 0, 0x802, 4, 1, 0, and Stages(0) yields an empty list.
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t w : {(1u << 1) | (1u << 11), 4u, i, 0u})
            words.push_back(w);
    return words;
}

// Keeps two failures apart. When generated is false the generator refused the key, and when
// generated is true with shader 0 the text was produced but did not compile.
struct Generated {
    GLuint shader = 0;
    bool generated = false;
    // Kept for failure messages and for the glslang comparison, which compiles the text a second
    // time.
    std::string text;
};

// Runs the generator as the back end does: key and vertex format become tokens and constants,
// these become GLSL text, and the back end's own GlCompileShader compiles it. The caller owns the
// shader in the result.
Generated GenerateVertex(uint32_t key, uint32_t fvf, uint32_t count, const uint32_t* texGen) {
    Generated g;
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    // A refusal returns the default result, with shader 0 and an empty text.
    if (!GlShaderGenVertexCreate(&tokens, &constants, key, fvf, count, texGen, 67))
        return g;
    g.generated = true;
    GlShaderGenVertexText(tokens, constants, fvf, &g.text);
    g.shader = GlCompileShader(GL_VERTEX_SHADER, uint32_t(g.text.size()), g.text.c_str());
    return g;
}

TEST_F(GlShaderMesa, GeneratedVertexShadersCompileAndLinkWithTheirStageShaders) {
    const uint32_t P = GR_FVF_POSITION;
    const uint32_t formats[6] = {P,
                                 P | GR_FVF_NORMAL,
                                 P | GR_FVF_DIFFUSE,
                                 P | GR_FVF_GROUP | GR_FVF_NORMAL,
                                 P | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(1),
                                 P | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2)};
    // Hand-picked keys, followed by 14 drawn at random. In a key, bits 0 to 2 count directional
    // lights, bits 3 to 5 count point lights, bits 6 and 7 hold the haze mode, and flags start at
    // bit 8.
    std::vector<uint32_t> keys = {0, 0x100, 0x300, 0x1FBF, 0x1F3F, 0x1EBF, 0x13F, 0x23F, 0x80, 0x40};
    // The fixed seed makes mt19937 deliver the same keys in each run, so a failure can be
    // repeated.
    std::mt19937 random(48);
    for (int i = 0; i < 14; ++i) {
        const uint32_t lights = random() % 64;
        // The mode is drawn from 0 to 2, so the fourth value the two bits could hold does not
        // occur among the random keys.
        const uint32_t haze = random() % 3;
        keys.push_back(lights | (haze << 6) | ((random() % 32) << 8));
    }
    uint32_t made = 0;
    for (uint32_t fvf : formats) {
        const uint32_t sets = GR_FVF_TEXCOORD_COUNT(fvf);
        // A format without coordinate sets takes its one coordinate from word 0x2C, which is kind
        // 12 in space 2. Formats with sets overwrite the entries, so that coordinate k comes from
        // set k.
        uint32_t texGen[2] = {0x2C, 0x2C};
        for (uint32_t k = 0; k < sets; ++k)
            texGen[k] = k;
        // At least one coordinate is asked for, since the stage shader built from these words
        // samples with one.
        const uint32_t count = sets ? sets : 1;
        const std::vector<uint32_t> words = Stages(count);
        for (uint32_t key : keys) {
            const Generated g = GenerateVertex(key, fvf, count, texGen);
            // Some pairs of key and format may be refused. The count checked at the end keeps such
            // skips from emptying the test.
            if (!g.generated)
                continue;
            ++made;
            ASSERT_NE(0u, g.shader) << std::hex << "key 0x" << key << " format 0x" << fvf << "\n" << g.text;
            // Bit 8 of the key stands for the diffuse colour. The stage shader is given the same
            // bit so that both sides agree on the colour passed between them.
            const GLuint fs =
                GlShaderGenTssCreate(0, 0, (key >> 8) & 1, 0, uint32_t(words.size()), words.data());
            ASSERT_NE(0u, fs);
            EXPECT_TRUE(Links(g.shader, fs)) << std::hex << "key 0x" << key << " format 0x" << fvf;
            g_gl.glDeleteShader(fs);
            g_gl.glDeleteShader(g.shader);
        }
    }
    // 24 keys over 6 formats make 144 pairs, and more than 100 of them have to reach the compiler.
    EXPECT_LT(100u, made);
}

// Walks through 9 kinds, 4 spaces and 8 flag values, 288 source words in all. A combination the
// generator has no source for must still give a shader that compiles, and reports itself in the
// log.
TEST_F(GlShaderMesa, EverySourceWordKindSpaceAndFlagCompiles) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2);
    // Starts before the loops so that it catches the messages written during generation.
    Testing::LogCapture log;
    uint32_t unavailable = 0;
    for (uint32_t kind : {0u, 1u, 5u, 8u, 9u, 10u, 11u, 12u, 13u}) {
        for (uint32_t space = 0; space < 4; ++space) {
            for (uint32_t flag : {0u, 0x100u, 0x200u, 0x400u, 0x2000u, 0x8000u, 0x10000u, 0x20000u}) {
                // The low four bits select the kind and the next two the space. Kind 12 in space 2
                // without a flag is 0x2C, the word other tests use.
                const uint32_t word = kind | (space << 4) | flag;
                const uint32_t texGen[2] = {word, 0xFFFFFFFF};
                const Generated g = GenerateVertex(0x1301, fvf, 2, texGen);
                ASSERT_TRUE(g.generated);
                EXPECT_NE(0u, g.shader) << std::hex << "word 0x" << word << "\n" << g.text;
                g_gl.glDeleteShader(g.shader);
            }
            // Counted outside the flag loop, so each pair of kind and space adds at most one,
            // however many flags were tried with it.
            unavailable +=
                (kind == 8 && space == 0) || (kind == 9 && space == 0) || (kind == 10 && space == 2);
        }
    }
    EXPECT_EQ(3u, unavailable);
    EXPECT_TRUE(log.Contains("Unhandled vector / space combination 8, 0."));
}

// Builds 25 operations with 8 arguments at stage 0 and again at stage 1, 400 shaders in all.
// Chains of 1 to 7 stages follow, for the code that carries the current colour from stage to
// stage.
TEST_F(GlShaderMesa, StageOperationsArgumentsAndChainsCompile) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
        for (uint32_t op = 2; op <= 26; ++op) {
            for (uint32_t arg = 0; arg <= 7; ++arg) {
                // Spreads the argument modifiers over the arguments: 0x10 is the complement, 0x20
                // repeats alpha, and 0x30 is both. Argument 4 gets 0x10, argument 5 gets 0x20 and
                // argument 6 gets 0x30.
                const uint32_t mod = (arg % 3 == 1) ? 0x10 : (arg % 3 == 2) ? 0x20 : 0x30;
                // Plain modulate stages come first, so the operation under test lands at index
                // stage. For stage 0 the list is empty.
                std::vector<uint32_t> words = Stages(stage);
                // 0x7E sets bits 1 to 6, so six values follow: operation and two arguments for the
                // colour, then the same for alpha.
                for (uint32_t w : {0x7Eu, op, arg | mod, 2u, op, arg, 1u | mod, 0u})
                    words.push_back(w);
                const std::string text =
                    GlShaderGenTssText(0, 0, arg & 1, 0, uint32_t(words.size()), words.data());
                std::string log;
                const GLuint fs = Compile(GL_FRAGMENT_SHADER, text, &log);
                EXPECT_NE(0u, fs) << stage << " " << op << " " << arg << "\n" << log << text;
                g_gl.glDeleteShader(fs);
            }
        }
    }
    for (uint32_t n = 1; n <= 7; ++n) {
        const std::vector<uint32_t> words = Stages(n);
        // The bits of n switch the two masks and the last setting independently. With n = 5 the
        // first mask is 0x55, the second is 0 and the setting is 0x1000.
        const GLuint fs = GlShaderGenTssCreate(n & 1 ? 0x55 : 0, n & 2 ? 0x33 : 0, 1, n & 4 ? 0x1000 : 0,
                                               uint32_t(words.size()), words.data());
        EXPECT_NE(0u, fs) << n << " stages";
        g_gl.glDeleteShader(fs);
    }
}

// ---- glslang agrees with Mesa ----

TEST_F(GlShaderMesa, GlslangAgreesWithMesaOnOpcodeRowsAndSampledKeys) {
    // Holds the texts as files, because glslangValidator is run as a separate process that reads
    // its input from disk.
    Testing::TempDir dir;
    std::vector<std::pair<GLenum, std::string>> texts;
    const Named named = {{"gcMatrix", 4 | (4u << 16)}};
    for (const OpRow& row : FragmentRows())
        texts.emplace_back(GL_FRAGMENT_SHADER, Text(row.tokens, 0, named));
    // These opcodes have no GLSL form, so the comparison also covers texts that both compilers are
    // expected to refuse.
    for (uint32_t opcode : {16u, 17u, 68u, 89u, 94u})
        texts.emplace_back(
            GL_FRAGMENT_SHADER,
            Text(Ps20({opcode, D(T_TEMP, 0), S(T_TEX, 0), S(T_TEX, 0), S(T_TEX, 0), S(T_TEX, 0)})));
    std::mt19937 random(4848);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    for (int i = 0; i < 8; ++i) {
        const uint32_t key = (random() % 64) | ((random() % 3) << 6) | ((random() % 32) << 8);
        // The first coordinate copies set 0 or 1. The second takes a kind from 8 to 13, since 8 |
        // 0 to 8 | 5 gives those values, in a space from 0 to 3.
        const uint32_t texGen[2] = {uint32_t(random() % 2),
                                    uint32_t(0x8u | (random() % 6) | ((random() % 4) << 4))};
        const Generated g = GenerateVertex(key, fvf, 2, texGen);
        // Just the text matters here. It is compiled again below next to glslang, so this shader
        // is released at once, and a 0 is ignored.
        g_gl.glDeleteShader(g.shader);
        if (g.generated)
            texts.emplace_back(GL_VERTEX_SHADER, g.text);
        // One to three modulate stages followed by one with random operations from 2 to 18 and
        // random arguments below 64.
        std::vector<uint32_t> words = Stages(1 + random() % 3);
        words.insert(words.end(), {0x7Eu, uint32_t(2 + random() % 17), uint32_t(random() % 64), 1u,
                                   uint32_t(2 + random() % 17), uint32_t(random() % 64), 2u, 0u});
        texts.emplace_back(GL_FRAGMENT_SHADER, GlShaderGenTssText(random() % 4, random() % 4, random() % 2,
                                                                  random() % 2 ? 0x1000 : 0,
                                                                  uint32_t(words.size()), words.data()));
    }
    uint32_t accepted = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto& [type, text] = texts[i];
        // The suffix matters: glslangValidator picks the shader stage from .vert or .frag.
        const std::string name = "s" + std::to_string(i) + (type == GL_VERTEX_SHADER ? ".vert" : ".frag");
        dir.Write(name, text);
        const Testing::ProcessResult r = Testing::RunProcess({"/usr/bin/glslangValidator", dir.File(name)});
        // Stops the test when the tool did not run to an exit, since its exit code would then say
        // nothing about the text.
        ASSERT_TRUE(r.exited) << "glslangValidator (glslang-tools) must be installed";
        const GLuint shader = Compile(type, text);
        g_gl.glDeleteShader(shader);
        // Agreement is the condition, not success: both accept or both refuse. The handle was
        // already deleted, but as a number it still tells whether the compile worked.
        EXPECT_EQ(shader != 0, r.exitCode == 0) << r.out << r.err << "\n" << text;
        accepted += shader != 0;
    }
    // More than half of the texts must compile, so the test cannot pass by both compilers refusing
    // nearly everything.
    EXPECT_LT(texts.size() / 2, accepted);
}

// ---- Computed values ----

using Vec = std::array<double, 4>;

// Draws one fragment shader over a 4 x 4 float target with fixed inputs; the colour it writes.
class GlShaderValues : public GlShaderMesa {
public:
    // Chosen to reach both sides of the operations: y is negative for abs, cmp and texkill, w lies
    // above 1 for saturate, and components fall on either side of 0.5 for cnd.
    static constexpr Vec T0 = {0.3, -0.6, 0.9, 1.5};
    // Positive throughout, so texkill on v0 keeps the fragment and the reciprocal square root of
    // its y is defined.
    static constexpr Vec V0 = {0.2, 0.4, 0.7, 0.8};
    // Must equal the c0 that Ps20 defines, because the expected values are computed from this
    // copy.
    static constexpr Vec C0 = {0.5, 0.25, 2.0, 1.0};
    // The texel of the tests' texture: samplers keep their default (low) precision, so the values
    // are exact in half precision.
    static constexpr Vec TEX = {0.25, 0.375, 0.625, 0.75};

protected:
    // Builds what Render needs: a float target, a one-texel texture on units 0 and 1, a uniform
    // block at binding point 0 and a vertex shader that hands fixed values to the fragment shader.
    void SetUp() override {
        GlShaderMesa::SetUp();
        // Any of these states could drop the fragment or alter the colour it writes.
        for (GLenum state : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_STENCIL_TEST})
            g_gl.glDisable(state);
        g_gl.glGenTextures(1, &m_target);
        g_gl.glBindTexture(GL_TEXTURE_2D, m_target);
        // A float format stores results outside 0 to 1 unclamped, and several rows expect such
        // values, for instance t0.y = -0.6.
        g_gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 4, 4);
        g_gl.glGenFramebuffers(1, &m_framebuffer);
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        // Rendering to a 32-bit float texture is an extension in OpenGL ES 3.0, so the target is
        // checked before a test depends on it.
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE),
                  GlTest::Fn<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(GL_FRAMEBUFFER));
        g_gl.glViewport(0, 0, 4, 4);
        const float texel[4] = {float(TEX[0]), float(TEX[1]), float(TEX[2]), float(TEX[3])};
        g_gl.glGenTextures(1, &m_texture);
        g_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
        // With a single texel every coordinate gives the same sample, so T0 can be any value, even
        // negative or above 1.
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
        const auto parameter = GlTest::Fn<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
        // The default minifying filter expects mipmaps. This texture has none and would be
        // incomplete, so its samples would not be the texel.
        parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (GLuint unit = 0; unit < 2; ++unit) {
            g_gl.glActiveTexture(GL_TEXTURE0 + unit);
            g_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
            // A sampler object bound to the unit would override the filters set on the texture.
            g_gl.glBindSampler(unit, 0);
        }
        g_gl.glActiveTexture(GL_TEXTURE0);
        GlFragmentRenderState block = {};
        block.fogColor[0] = -1.0f;   // no haze
        block.modelColor[3] = 1.0f;  // an opaque model keeps the diffuse alpha
        g_gl.glGenBuffers(1, &m_block);
        g_gl.glBindBuffer(GL_UNIFORM_BUFFER, m_block);
        g_gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), &block, GL_STATIC_DRAW);
        g_gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_block);
        // Passes uniforms straight through as varyings. The three vertices of the triangle carry
        // equal values, so interpolation leaves them unchanged and each fragment sees the same
        // inputs. The varying names have to match those in the generated fragment texts, or the
        // program will not link.
        m_vertex =
            Compile(GL_VERTEX_SHADER,
                    "#version 300 es\nlayout(location = 0) in vec2 p;\nuniform vec4 u_t0;\nuniform vec4 "
                    "u_v0;\nuniform vec4 u_fog;\n"
                    "out vec4 v_texcoord0;\nout vec4 v_texcoord1;\nout vec4 v_output0;\nout vec4 v_fog;\n"
                    "void main() {\n    gl_Position = vec4(p, 0.0, 1.0);\n    v_texcoord0 = u_t0;\n"
                    "    v_texcoord1 = u_t0;\n    v_output0 = u_v0;\n    v_fog = u_fog;\n}\n");
        ASSERT_NE(0u, m_vertex);
    }
    // Releases this fixture's objects before the inherited TearDown, while the context they live
    // in still exists.
    void TearDown() override {
        g_gl.glDeleteShader(m_vertex);
        g_gl.glDeleteBuffers(1, &m_block);
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::Fn<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &m_framebuffer);
        g_gl.glDeleteTextures(1, &m_target);
        g_gl.glDeleteTextures(1, &m_texture);
        GlShaderMesa::TearDown();
    }

    // Compiles the text, links it with the shared vertex shader, sets the inputs, draws over the
    // whole target and reads one pixel back. False means a failed compile, a failed link or a GL
    // error, and out is filled in the last of these cases only.
    bool Render(const std::string& fragmentText, Vec* out) {
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentText);
        if (!fs)
            return false;
        const GLuint program = GlLinkProgram(m_vertex, fs);
        // The program no longer needs the handle once it is linked, so it is released here for
        // both outcomes. m_vertex stays alive for the next call.
        g_gl.glDeleteShader(fs);
        if (!program)
            return false;
        g_gl.glUseProgram(program);
        // A varying that the fragment text ignores may be optimised away along with its uniform.
        // The location is then -1, and GL ignores writes to it, so no text needs special handling
        // here.
        g_gl.glUniform4f(g_gl.glGetUniformLocation(program, "u_t0"), float(T0[0]), float(T0[1]), float(T0[2]),
                         float(T0[3]));
        g_gl.glUniform4f(g_gl.glGetUniformLocation(program, "u_v0"), float(V0[0]), float(V0[1]), float(V0[2]),
                         float(V0[3]));
        g_gl.glUniform4f(g_gl.glGetUniformLocation(program, "u_fog"), float(m_fog), 0, 0, 0);
        // The depth sampler has a unit of its own: two sampler types may not share one.
        g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "s_fragmentDepth"), 8);
        for (GLint unit = 0; unit < 2; ++unit) {
            const std::string name = "s_tex" + std::to_string(unit);
            g_gl.glUniform1i(g_gl.glGetUniformLocation(program, name.c_str()), unit);
        }
        // Ties the block to binding point 0, where SetUp placed the buffer. If a text had no such
        // block, the index would be invalid and the GL error would make Render return false.
        g_gl.glUniformBlockBinding(program, g_gl.glGetUniformBlockIndex(program, "GlFragmentRenderState"), 0);
        // One triangle reaching to 3 on both axes covers the square from -1 to 1 completely,
        // without an inner edge.
        GlTest::DrawTriangles(program, {-1, -1, 3, -1, -1, 3});
        float rgba[4] = {};
        g_gl.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        g_gl.glDeleteProgram(program);
        for (int i = 0; i < 4; ++i)
            (*out)[i] = rgba[i];
        // GL keeps an error until it is read, so this also reports errors from calls made before
        // Render, such as those in SetBlock.
        return g_gl.glGetError() == GL_NO_ERROR;
    }
    // The tolerance is 1e-5 for values up to 1 in magnitude and grows with larger ones: an
    // expected 4.0 may differ by 4e-5.
    static void ExpectNear(const Vec& expected, const Vec& actual, const std::string& what) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
                << what << " component " << i;
    }

    // Replaces the whole block, so fields the caller left at zero are reset as well. The contents
    // stay in force for later Render calls of the same test.
    void SetBlock(const GlFragmentRenderState& block) {
        g_gl.glBindBuffer(GL_UNIFORM_BUFFER, m_block);
        g_gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(block), &block);
    }

    GLuint m_target = 0, m_framebuffer = 0, m_texture = 0, m_block = 0, m_vertex = 0;
    // Goes into v_fog.x and is the weight of the shaded colour against the haze colour: 1 leaves
    // the colour alone.
    double m_fog = 1.0;
};

// Builds an expected vector by applying a formula to each component, with T0, V0 and C0 as its
// three arguments in this order.
Vec Map(const std::function<double(double, double, double)>& f) {
    Vec r;
    for (int i = 0; i < 4; ++i)
        r[i] = f(GlShaderValues::T0[i], GlShaderValues::V0[i], GlShaderValues::C0[i]);
    return r;
}

TEST_F(GlShaderValues, FragmentRowsComputeWhatTheirInstructionsSay) {
    const uint32_t r0 = D(T_TEMP, 0), t0 = S(T_TEX, 0), v0 = S(T_INPUT, 0), c0 = S(T_CONST, 0);
    const Vec &t = T0, &v = V0, &c = C0;
    // With the fixed inputs, dot3 is 0.06 - 0.24 + 0.63 = 0.45, dot4 adds 1.2 to give 1.65, dot2
    // is -0.18, and length is the root of 1.26.
    const double dot3 = t[0] * v[0] + t[1] * v[1] + t[2] * v[2];
    const double dot4 = dot3 + t[3] * v[3];
    const double dot2 = t[0] * v[0] + t[1] * v[1];
    const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    struct Row {
        const char* name;
        std::vector<uint32_t> body;
        Vec expected;
    };
    // Where a row writes part of r0, the rest is expected to be c0, as left by the prologue of
    // Ps20. So rcp into x gives (1 / 0.3, 0.25, 2, 1). The rep row adds v0 twice to that start
    // value: x becomes 0.5 + 2 * 0.2 = 0.9. In lrp the first source is the weight, so x is 0.5 *
    // (0.3 - 0.2) + 0.2 = 0.25.
    const Row rows[] = {
        {"add", {2, r0, t0, v0}, Map([](double a, double b, double) { return a + b; })},
        {"sub", {3, r0, t0, v0}, Map([](double a, double b, double) { return a - b; })},
        {"mad", {4, r0, t0, c0, v0}, Map([](double a, double b, double k) { return a * k + b; })},
        {"mul", {5, r0, t0, v0}, Map([](double a, double b, double) { return a * b; })},
        {"rcp into x", {6, D(T_TEMP, 0, 1), S(T_TEX, 0, 0x00)}, {1 / t[0], c[1], c[2], c[3]}},
        {"rsq into y", {7, D(T_TEMP, 0, 2), S(T_INPUT, 0, 0x55)}, {c[0], 1 / std::sqrt(v[1]), c[2], c[3]}},
        {"dp3", {8, r0, t0, v0}, {dot3, dot3, dot3, dot3}},
        {"dp4", {9, r0, t0, v0}, {dot4, dot4, dot4, dot4}},
        {"min", {10, r0, t0, v0}, Map([](double a, double b, double) { return std::min(a, b); })},
        {"max", {11, r0, t0, v0}, Map([](double a, double b, double) { return std::max(a, b); })},
        {"slt", {12, r0, t0, v0}, Map([](double a, double b, double) { return a < b ? 1.0 : 0.0; })},
        {"sge", {13, r0, t0, v0}, Map([](double a, double b, double) { return a >= b ? 1.0 : 0.0; })},
        {"exp", {14, r0, t0}, Map([](double a, double, double) { return std::exp2(a); })},
        {"log", {15, r0, t0}, Map([](double a, double, double) { return std::log2(std::fabs(a)); })},
        {"lrp", {18, r0, c0, t0, v0}, Map([](double a, double b, double k) { return k * (a - b) + b; })},
        {"frc", {19, r0, t0}, Map([](double a, double, double) { return a - std::floor(a); })},
        {"pow", {32, r0, t0, c0}, Map([](double a, double, double k) { return std::pow(std::fabs(a), k); })},
        {"crs",
         {33, r0, t0, v0},
         {t[1] * v[2] - t[2] * v[1], t[2] * v[0] - t[0] * v[2], t[0] * v[1] - t[1] * v[0], 0.0}},
        {"abs", {35, r0, t0}, Map([](double a, double, double) { return std::fabs(a); })},
        {"nrm into xyz", {36, D(T_TEMP, 0, 7), t0}, {t[0] / length, t[1] / length, t[2] / length, c[3]}},
        {"sincos", {37, D(T_TEMP, 0, 3), S(T_TEX, 0, 0x00)}, {std::cos(t[0]), std::sin(t[0]), c[2], c[3]}},
        {"cnd", {80, r0, t0, v0, c0}, Map([](double a, double b, double k) { return a > 0.5 ? b : k; })},
        {"cmp", {88, r0, t0, v0, c0}, Map([](double a, double b, double k) { return a >= 0.0 ? b : k; })},
        {"dp2add", {90, r0, t0, v0, c0}, {dot2 + c[0], dot2 + c[1], dot2 + c[2], dot2 + c[3]}},
        {"rep twice",
         {38, S(T_INT, 0), 2, r0, S(T_TEMP, 0), v0, 39},
         {c[0] + 2 * v[0], c[1] + 2 * v[1], c[2] + 2 * v[2], c[3] + 2 * v[3]}},
        {"shift 1", {5, D(T_TEMP, 0, 0xF, 1u << 24), t0, v0}, Map([](double a, double b, double) {
             // The field at bit 24 of a destination is a power of two that scales the result. With
             // 1 the product doubles: x is 2 * 0.3 * 0.2 = 0.12.
             return 2 * a * b;
         })},
        {"shift -1", {5, D(T_TEMP, 0, 0xF, 15u << 24), t0, v0}, Map([](double a, double b, double) {
             // The shift field is a signed four-bit number, so 15 means -1 and halves the product:
             // x is 0.03.
             return a * b / 2;
         })},
        {"saturate", {1, D(T_TEMP, 0, 0xF, SAT), t0}, Map([](double a, double, double) {
             // Saturation shows on two components of t0: y goes from -0.6 to 0 and w from 1.5 to
             // 1.
             return std::clamp(a, 0.0, 1.0);
         })},
        {"texld", {66, r0, t0, S(T_SAMPLER, 0)}, TEX},
    };
    for (const Row& row : rows) {
        Vec out{};
        ASSERT_TRUE(Render(Text(Ps20(row.body)), &out)) << row.name;
        ExpectNear(row.expected, out, row.name);
    }
    // Source modifiers on t0.
    const std::function<double(double)> mods[] = {
        nullptr,
        [](double a) { return -a; },
        [](double a) { return a - 0.5; },
        [](double a) { return -(a - 0.5); },
        [](double a) { return (a - 0.5) * 2; },
        [](double a) { return -(a - 0.5) * 2; },
        [](double a) { return 1 - a; },
        [](double a) { return 2 * a; },
        [](double a) { return -2 * a; },
        nullptr,
        nullptr,
        [](double a) { return std::fabs(a); },
        [](double a) { return -std::fabs(a); },
    };
    // The index into mods is the modifier number in the source token. Entries 9 and 10 are null
    // and skipped, and 0 means no modifier.
    for (uint32_t mod = 1; mod < 13; ++mod) {
        if (!mods[mod])
            continue;
        Vec out{};
        // 0xE4 is the identity swizzle, so the modifier alone changes the value. Modifier 4 turns
        // t0.x = 0.3 into (0.3 - 0.5) * 2 = -0.4.
        ASSERT_TRUE(Render(Text(Ps20({1, r0, S(T_TEX, 0, 0xE4, mod)})), &out)) << "modifier " << mod;
        ExpectNear(Map([&](double a, double, double) { return mods[mod](a); }), out,
                   "modifier " + std::to_string(mod));
    }
}

// Conditionals by their comparison, kills, and the version 1 forms: the colour output in r0, the
// ps 1.1 sample into s0, the ps 1.4 sample into its destination and cnd on the first source's w.
TEST_F(GlShaderValues, ConditionalsKillsAndVersion1FormsComputeWhatTheySay) {
    const uint32_t r0 = D(T_TEMP, 0), t0 = S(T_TEX, 0), v0 = S(T_INPUT, 0);
    const Vec &t = T0, &v = V0, &c = C0;
    struct Compare {
        // The comparison code placed at bit 16 of the opcode: 1 is greater, 2 equal, 3 greater or
        // equal, 4 less, 5 not equal, 6 less or equal.
        uint32_t control;
        uint32_t first, second;
        bool taken;
    };
    // t0.x = 0.3 against c0.x = 0.5, and c0.x against itself.
    const uint32_t tx = S(T_TEX, 0, 0x00), cx = S(T_CONST, 0, 0x00);
    const Compare compares[] = {
        {1, tx, cx, false}, {2, tx, cx, false}, {3, tx, cx, false}, {4, tx, cx, true},
        {5, tx, cx, true},  {6, tx, cx, true},  {1, cx, cx, false}, {2, cx, cx, true},
        {3, cx, cx, true},  {4, cx, cx, false}, {5, cx, cx, false}, {6, cx, cx, true},
    };
    for (const Compare& row : compares) {
        Vec out{};
        // The taken branch copies v0 into r0 and the else branch copies t0, so the colour shows
        // which one ran.
        const std::vector<uint32_t> body = {
            41 | (row.control << 16), row.first, row.second, 1, r0, v0, 42, 1, r0, t0, 43};
        ASSERT_TRUE(Render(Text(Ps20(body)), &out)) << "comparison " << row.control;
        ExpectNear(row.taken ? v : t, out, "comparison " + std::to_string(row.control));
    }

    // Differs from the other expected colours, so reading it back proves that the fragment was
    // killed.
    const float clear[4] = {0.125f, 0.125f, 0.125f, 0.125f};
    // texkill drops a fragment when one of the first three components is negative, as t0.y is.
    // When it does not, the output is the c0 that Ps20 preloaded. For the two cnd rows c1 is (0,
    // 0, 0, 0.25): t0.w = 1.5 is above 0.5 and selects the second source, while c1.w = 0.25 is not
    // and selects the third.
    const struct {
        const char* name;
        std::vector<uint32_t> tokens;
        Vec expected;
    } rows[] = {
        {"texkill of a coordinate with a negative y",
         Ps20({65, D(T_TEX, 0)}),
         {clear[0], clear[1], clear[2], clear[3]}},
        {"texkill of positive values", Ps20({65, D(T_INPUT, 0)}), c},
        {"ps 1.1 sample times the colour",
         {PS_1_1, 66, D(T_TEX, 0), 5, r0, t0, v0, END},
         {TEX[0] * v[0], TEX[1] * v[1], TEX[2] * v[2], TEX[3] * v[3]}},
        {"ps 1.1 cnd takes the second source when the first's w is above 0.5",
         {PS_1_1, 81, D(T_CONST, 1), Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(0.25f), 80, r0, t0,
          S(T_CONST, 1), v0, END},
         {0.0, 0.0, 0.0, 0.25}},
        {"ps 1.1 cnd takes the third source when the first's w is not above 0.5",
         {PS_1_1, 81, D(T_CONST, 1), Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(0.25f), 80, r0, S(T_CONST, 1),
          t0, v0, END},
         v},
        {"ps 1.4 texld samples into its destination", {PS_1_4, 66, r0, t0, END}, TEX},
    };
    for (const auto& row : rows) {
        // Each row needs a fresh clear, since a killed fragment would otherwise leave the colour
        // of the row before it.
        g_gl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        Vec out{};
        ASSERT_TRUE(Render(Text(row.tokens), &out)) << row.name;
        ExpectNear(row.expected, out, row.name);
    }
}

TEST_F(GlShaderValues, StageOperationsComputeWhatTheyName) {
    const Vec& s = TEX;
    const Vec& d = V0;
    struct Row {
        uint32_t op;
        std::function<double(double, double, int)> f;  // texture, diffuse, component
    };
    // Results are expected unclamped: subtracting in y gives 0.375 - 0.4 = -0.025. Operation 11
    // gives 0.25 + 0.2 * 0.75 = 0.4 in x. Operation 12 blends by the diffuse alpha 0.8, so x is
    // 0.2 + 0.05 * 0.8 = 0.24. Operations 13 and 16 both blend by the sample's alpha 0.75 and give
    // 0.2375.
    const Row rows[] = {
        {2, [](double a, double, int) { return a; }},
        {3, [](double, double b, int) { return b; }},
        {4, [](double a, double b, int) { return a * b; }},
        {5, [](double a, double b, int) { return 2 * a * b; }},
        {6, [](double a, double b, int) { return 4 * a * b; }},
        {7, [](double a, double b, int) { return a + b; }},
        {8, [](double a, double b, int) { return a + b - 0.5; }},
        {9, [](double a, double b, int) { return 2 * (a + b - 0.5); }},
        {10, [](double a, double b, int) { return a - b; }},
        {11, [](double a, double b, int) { return a + b * (1 - a); }},
        {12, [&](double a, double b, int) { return b + (a - b) * d[3]; }},
        {13, [&](double a, double b, int) { return b + (a - b) * s[3]; }},
        {15, [&](double a, double b, int) { return a + b * (1 - s[3]); }},
        {16, [&](double a, double b, int) { return b + (a - b) * s[3]; }},
        {18, [&](double a, double b, int) { return a + s[3] * b; }},
        {14, [](double a, double, int) { return a; }},  // not implemented: keeps the sample
    };
    for (const Row& row : rows) {
        // Colour: op(TEXTURE, DIFFUSE); alpha: the texture's.
        const uint32_t words[] = {0x3E, row.op, 2, 0, 2, 2, 0};
        Vec out{};
        ASSERT_TRUE(Render(GlShaderGenTssText(0, 0, 1, 0, 7, words), &out)) << "operation " << row.op;
        // Alpha has its own operation in the stage words, which selects the texture, so it stays
        // 0.75 whatever the colour operation does.
        const Vec expected = {row.f(s[0], d[0], 0), row.f(s[1], d[1], 1), row.f(s[2], d[2], 2), s[3]};
        ExpectNear(expected, out, "operation " + std::to_string(row.op));
    }
}

// A lit generated vertex shader run by Mesa with transform feedback, against its formulas in
// double precision: position, one directional and one point light, view-space coordinates, haze.
TEST_F(GlShaderMesa, GeneratedVertexOutputsMatchTheirFormulas) {
    using V4 = std::array<double, 4>;
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL;
    const uint32_t texGen[1] = {0x2C};
    const Generated g = GenerateVertex(0x109, fvf, 1, texGen);  // 1 directional, 1 point, diffuse, haze 0
    ASSERT_NE(0u, g.shader) << g.text;
    // An ES program needs a fragment shader to link, although rasterising is switched off and this
    // one never runs.
    const GLuint fs =
        Compile(GL_FRAGMENT_SHADER,
                "#version 300 es\nprecision highp float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // The program is put together by hand because the captured outputs have to be named before
    // glLinkProgram. Naming them later would take effect at the next link only.
    const GLuint program = g_gl.glCreateProgram();
    g_gl.glAttachShader(program, g.shader);
    g_gl.glAttachShader(program, fs);
    // The order fixes the layout of the captured data, four floats each: position in words 0 to 3,
    // colour in 4 to 7, coordinate in 8 to 11 and fog in 12 to 15.
    const char* varyings[] = {"gl_Position", "v_output0", "v_texcoord0", "v_fog"};
    GlTest::Fn<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings")(program, 4, varyings,
                                                                                  GL_INTERLEAVED_ATTRIBS);
    g_gl.glLinkProgram(program);
    GLint linked = 0;
    g_gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    g_gl.glUseProgram(program);

    // Each row is one shader register, and output component i is the dot product of the position
    // with row i.
    const double wvp[4][4] = {
        {0.9, 0.1, 0.0, 0.2}, {-0.1, 1.1, 0.3, -0.4}, {0.2, 0.0, 0.8, 1.5}, {0.0, 0.1, 0.2, 3.0}};
    // The left 3 x 3 part is a pure rotation, so it keeps the length of a normal. The last column
    // is the translation and does not apply to normals.
    const double world[3][4] = {{0.8, -0.6, 0.0, 1.0}, {0.6, 0.8, 0.0, -2.0}, {0.0, 0.0, 1.0, 0.5}};
    const double worldView[3][4] = {{1.0, 0.0, 0.2, 0.3}, {0.0, 0.9, 0.1, -0.2}, {0.1, 0.2, 1.2, 4.0}};
    const V4 ambient = {0.1, 0.15, 0.2, 0.0}, dirDir = {0.0, -0.6, -0.8, 0.0},
             dirColor = {0.7, 0.6, 0.5, 1.0};
    // The w components are parameters: 1.8 scales the point light and 10 is its range. The haze
    // factor uses z as the slope over view depth and w as the offset.
    const V4 ptPos = {2.0, 1.0, 1.5, 1.8}, ptColor = {0.3, 0.9, 0.4, 10.0}, haze = {0.0, 0.0, 0.05, 1.2};
    // The normal is slightly shorter than 1, its squared length being 0.9949, so a shader that did
    // not normalise it would miss the expected colour.
    const V4 p = {0.5, -0.25, 0.75, 1.0}, n = {0.2, 0.3, 0.93, 0.0};
    // Narrows the doubles to float and uploads them as consecutive vec4 registers.
    auto set = [&](const char* name, const double* values, int registers) {
        std::vector<float> f(values, values + 4 * registers);
        g_gl.glUniform4fv(g_gl.glGetUniformLocation(program, name), registers, f.data());
    };
    set("grWorldViewProj", &wvp[0][0], 4);
    set("grWorld", &world[0][0], 3);
    set("grWorldView", &worldView[0][0], 3);
    set("grLightAmbient", ambient.data(), 1);
    set("grLightDirDir0", dirDir.data(), 1);
    set("grLightDirDiffuse0", dirColor.data(), 1);
    set("grLightPtPos0", ptPos.data(), 1);
    set("grLightPtDiffuse0", ptColor.data(), 1);
    set("grHazeParams", haze.data(), 1);
    g_gl.glUniform4f(g_gl.glGetUniformLocation(program, "grCameraPosition"), 0, 0, 0, 1);

    GLuint array = 0, vertices = 0, feedback = 0;
    g_gl.glGenVertexArrays(1, &array);
    g_gl.glBindVertexArray(array);
    g_gl.glGenBuffers(1, &vertices);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    // Position and normal lie tightly packed, in the order the vertex format prescribes. The
    // buffer must be bound before GlFvfBindAttributes, because GL records the bound buffer with
    // each attribute.
    const float vertex[6] = {float(p[0]), float(p[1]), float(p[2]), float(n[0]), float(n[1]), float(n[2])};
    g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof(vertex), vertex, GL_STATIC_DRAW);
    GlFvfBindAttributes(Context(), fvf, 0);
    g_gl.glGenBuffers(1, &feedback);
    g_gl.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
    // Room for exactly the one captured vertex: 16 floats of 4 bytes.
    g_gl.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 16 * 4, nullptr, GL_STATIC_READ);
    g_gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
    // Stops the pipeline after the vertex shader, so the draw captures its outputs and writes no
    // pixels.
    g_gl.glEnable(GL_RASTERIZER_DISCARD);
    EXPECT_EQ(GLenum(GL_NO_ERROR), g_gl.glGetError());
    GlTest::Fn<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback")(GL_POINTS);
    const auto genQueries = GlTest::Fn<PFNGLGENQUERIESPROC>("glGenQueries");
    GLuint query = 0;
    genQueries(1, &query);
    GlTest::Fn<PFNGLBEGINQUERYPROC>("glBeginQuery")(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    g_gl.glDrawArrays(GL_POINTS, 0, 1);
    GlTest::Fn<PFNGLENDQUERYPROC>("glEndQuery")(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    GLuint written = 0;
    // Asking for the result waits until the draw has finished. One point in means one primitive
    // written.
    GlTest::Fn<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv")(query, GL_QUERY_RESULT, &written);
    EXPECT_EQ(1u, written);
    // Capturing must have ended before the buffer may be mapped below.
    GlTest::Fn<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback")();
    EXPECT_EQ(GLenum(GL_NO_ERROR), g_gl.glGetError());
    g_gl.glDisable(GL_RASTERIZER_DISCARD);
    const auto* out = static_cast<const float*>(GlTest::Fn<PFNGLMAPBUFFERRANGEPROC>("glMapBufferRange")(
        GL_TRANSFORM_FEEDBACK_BUFFER, 0, 16 * 4, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, out);
    // Copied out while the mapping is valid, since the pointer dies with the unmap call.
    std::vector<double> got(out, out + 16);
    GlTest::Fn<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer")(GL_TRANSFORM_FEEDBACK_BUFFER);

    auto dot3 = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto dot4 = [&](const double* a, const double* b) { return dot3(a, b) + a[3] * b[3]; };
    std::vector<double> expected;
    // For x this gives 0.45 - 0.025 + 0 + 0.2 = 0.625.
    for (int i = 0; i < 4; ++i)
        expected.push_back(dot4(p.data(), wvp[i]));
    double w[3], nw[3];
    for (int i = 0; i < 3; ++i) {
        // The world position comes to (1.55, -1.9, 1.25) and the normal, before it is normalised,
        // to (-0.02, 0.36, 0.93).
        w[i] = dot4(p.data(), world[i]);
        nw[i] = dot3(n.data(), world[i]);
    }
    const double nl = std::sqrt(dot3(nw, nw));
    for (double& c : nw)
        c /= nl;
    // The uniform holds the direction in which the light travels, so it is negated to point from
    // the surface to the light.
    const double minusD[3] = {-dirDir[0], -dirDir[1], -dirDir[2]};
    const double td = std::max(dot3(nw, minusD), 0.0);
    // The vector to the light is (0.45, 2.9, 0.25) with a length of about 2.945. It is normalised
    // before the dot product.
    double l[3] = {ptPos[0] - w[0], ptPos[1] - w[1], ptPos[2] - w[2]};
    const double d = std::sqrt(dot3(l, l));
    for (double& c : l)
        c /= d;
    // The point light falls off with 1 / d and is scaled by its w. Outside the range it counts as
    // zero; here 2.945 is below 10, so it adds about 0.26 times its colour.
    double tp = std::max(dot3(nw, l), 0.0) / d * ptPos[3];
    if (!(d < ptColor[3]))
        tp = 0;
    for (int i = 0; i < 3; ++i)
        expected.push_back(ambient[i] + td * dirColor[i] + tp * ptColor[i]);
    expected.push_back(1.0);
    // The view position is (0.95, -0.35, 4.9). Its x and y are the generated coordinate, and its z
    // gives the haze factor 1.2 - 4.9 * 0.05 = 0.955.
    const double view[3] = {dot4(p.data(), worldView[0]), dot4(p.data(), worldView[1]),
                            dot4(p.data(), worldView[2])};
    expected.push_back(view[0]);
    expected.push_back(view[1]);
    // v_texcoord0's z and w are not written: only x and y are compared.
    const double fog = haze[3] - view[2] * haze[2];
    ASSERT_EQ(16u, got.size());
    // Up to word 9 the expected list and the captured words share their index. Words 10 and 11 are
    // left out, and the haze factor is compared on its own at word 12.
    const int compared[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i : compared)
        EXPECT_NEAR(expected[size_t(i)], got[size_t(i)], 1e-5 * std::max(1.0, std::fabs(expected[size_t(i)])))
            << "output word " << i;
    EXPECT_NEAR(fog, got[12], 1e-5 * std::max(1.0, std::fabs(fog)));
    g_gl.glBindVertexArray(0);
    g_gl.glDeleteBuffers(1, &vertices);
    g_gl.glDeleteBuffers(1, &feedback);
    g_gl.glDeleteVertexArrays(1, &array);
    g_gl.glDeleteProgram(program);
    g_gl.glDeleteShader(fs);
    g_gl.glDeleteShader(g.shader);
}

TEST_F(GlShaderValues, TheEpilogueTestsAlphaOnEitherSideAndMixesHaze) {
    // One stage selecting the texture (alpha 0.75).
    const uint32_t words[] = {0x12, 2, 2, 0};
    const std::string text = GlShaderGenTssText(0, 0, 0, 0, 4, words);
    // With x = 1 a fragment stays when its alpha of 0.75 lies above y, with x = -1 when it lies
    // below y, and zeros switch the test off.
    const struct {
        float x, y;
        bool drawn;
    } rows[] = {{0, 0, true}, {1, 0.5f, true}, {1, 0.9f, false}, {-1, 0.9f, true}, {-1, 0.5f, false}};
    for (const auto& row : rows) {
        GlFragmentRenderState block = {};
        block.fogColor[0] = -1.0f;
        block.discardSettings[0] = row.x;
        block.discardSettings[1] = row.y;
        SetBlock(block);
        // Clearing to zero lets a discarded fragment show as alpha 0 against the drawn 0.75.
        g_gl.glClearColor(0, 0, 0, 0);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        Vec out{};
        ASSERT_TRUE(Render(text, &out));
        EXPECT_EQ(row.drawn ? TEX[3] : 0.0, out[3]) << row.x << " " << row.y;
    }
    // A new block, so the alpha test is off again, and a first fog component that is not negative
    // turns the haze on.
    GlFragmentRenderState block = {};
    const float fog[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::memcpy(block.fogColor, fog, sizeof(fog));
    SetBlock(block);
    // A quarter of the shaded colour remains: red is 0.1 + (0.25 - 0.1) * 0.25 = 0.1375. Alpha is
    // not mixed and stays 0.75.
    m_fog = 0.25;
    Vec out{};
    ASSERT_TRUE(Render(text, &out));
    ExpectNear({fog[0] + (TEX[0] - fog[0]) * 0.25, fog[1] + (TEX[1] - fog[1]) * 0.25,
                fog[2] + (TEX[2] - fog[2]) * 0.25, TEX[3]},
               out, "haze");
}

TEST_F(GlShaderValues, TheDepthTestDiscardsFragmentsBehindTheDepthTexture) {
    const uint32_t words[] = {0x12, 2, 2, 0};
    const std::string text = GlShaderGenTssText(0, 0, 0, 0, 4, words);
    GlFragmentRenderState block = {};
    block.fogColor[0] = -1.0f;
    // Switches on the comparison with the depth texture, which the zero in the other tests leaves
    // off.
    block.discardSettings[2] = 1.0f;
    SetBlock(block);
    const auto parameter = GlTest::Fn<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    GLuint depth = 0;
    g_gl.glGenTextures(1, &depth);
    // Unit 8 is the one Render assigns to s_fragmentDepth.
    g_gl.glActiveTexture(GL_TEXTURE0 + 8);
    g_gl.glBindTexture(GL_TEXTURE_2D, depth);
    g_gl.glBindSampler(8, 0);
    parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With the comparison mode set, a sample yields whether the reference depth is less than or
    // equal to the stored one: 0.5 passes against 1.0 and fails against 0.25.
    parameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    parameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // The fragments lie at depth 0.5: a stored depth of 1.0 keeps them, 0.25 hides them.
    for (const auto& [stored, drawn] : {std::pair{1.0f, true}, std::pair{0.25f, false}}) {
        const std::vector<float> texels(16, stored);
        // Render works with unit 0 active, so each pass selects unit 8 for the upload and then
        // switches back.
        g_gl.glActiveTexture(GL_TEXTURE0 + 8);
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                          texels.data());
        g_gl.glActiveTexture(GL_TEXTURE0);
        g_gl.glClearColor(0, 0, 0, 0);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        Vec out{};
        ASSERT_TRUE(Render(text, &out));
        EXPECT_EQ(drawn ? TEX[3] : 0.0, out[3]) << "stored depth " << stored;
    }
    g_gl.glDeleteTextures(1, &depth);
}

// ---- The cache ----

class GlShaderCacheTest : public GlShaderMesa {
protected:
    // Replaces two entries of the global GL table with hooks, one to count compiles and one to
    // fake failures. The cache is created first, so anything compiled during its creation does not
    // enter the count.
    void SetUp() override {
        GlShaderMesa::SetUp();
        m_cache = GlShaderCacheCreate(Context());
        m_saved = g_gl;
        s_compiles = 0;
        s_failVertex = false;
        // The table holds plain function pointers, so the lambdas cannot capture and keep their
        // state in static members. They call through s_real, as a call through g_gl would come
        // back to the hook.
        g_gl.glCompileShader = [](GLuint shader) {
            ++s_compiles;
            s_real.glCompileShader(shader);
        };
        g_gl.glGetShaderiv = [](GLuint shader, GLenum name, GLint* value) {
            s_real.glGetShaderiv(shader, name, value);
            GLint type = 0;
            // The status is forged for vertex shaders alone, hence the extra query for the type.
            // Fragment shaders keep their real result.
            s_real.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            if (name == GL_COMPILE_STATUS && s_failVertex && type == GL_VERTEX_SHADER)
                *value = GL_FALSE;
        };
        // Filled before any hook can run, since no GL call happens between installing the hooks
        // and this line.
        s_real = m_saved;
    }
    void TearDown() override {
        GlShaderCacheDestroy(m_cache);
        // The real table is restored before the inherited TearDown, so later tests start without
        // the hooks.
        g_gl = m_saved;
        GlShaderMesa::TearDown();
    }
    uint32_t Add(const std::vector<uint8_t>& record) {
        return GlShaderCacheAddShader(m_cache, record.data(), uint32_t(record.size()));
    }

    GlShaderCache* m_cache = nullptr;
    GlApi m_saved{};
    static inline GlApi s_real{};
    static inline uint32_t s_compiles = 0;
    static inline bool s_failVertex = false;
};

// The smallest pixel block: it moves c0 to the colour output. The names passed along with it vary
// from test to test.
const std::vector<uint32_t> CACHE_PS = {PS_2_0, 1, D(T_COLOR, 0), S(T_CONST, 0), END};
// Transforms the position by the four registers from c0, which is why its records name
// grWorldViewProj with a count of 4.
const std::vector<uint32_t> CACHE_VS = {VS_1_1,       GL_SHADER_DCL(0, 0), D(T_INPUT, 0), 20,
                                        D(T_RAST, 0), S(T_INPUT, 0),       S(T_CONST, 0), END};

TEST_F(GlShaderCacheTest, EqualBlocksShareAnIdAndFreedIdsAreReusedLastFirst) {
    const uint32_t a = Add(ShaderRecordBytes(CACHE_PS, {{"gcTint", 0 | (1u << 16)}}));
    // An identical record returns the id it already has and adds a reference, so each Add needs
    // its own release.
    EXPECT_EQ(a, Add(ShaderRecordBytes(CACHE_PS, {{"gcTint", 0 | (1u << 16)}})));
    EXPECT_EQ(2u, GlShaderCacheRefCount(m_cache, a));
    const uint32_t b = Add(ShaderRecordBytes(CACHE_VS, {{"grWorldViewProj", 0 | (4u << 16)}}));
    // The tokens equal those of the first block and only the constant's name differs, which is
    // enough for an id of its own.
    const uint32_t c = Add(ShaderRecordBytes(CACHE_PS, {{"gcOther", 0 | (1u << 16)}}));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    GlShaderCacheReleaseShader(m_cache, a);
    EXPECT_EQ(1u, GlShaderCacheRefCount(m_cache, a));
    GlShaderCacheReleaseShader(m_cache, a);
    // b becomes free after a, so the next new block gets b and the one after that gets a.
    GlShaderCacheReleaseShader(m_cache, b);
    EXPECT_EQ(0u, GlShaderCacheRefCount(m_cache, a));
    EXPECT_EQ(b, Add(ShaderRecordBytes({PS_2_0, 1, D(T_COLOR, 0), S(T_CONST, 1), END})));
    EXPECT_EQ(a, Add(ShaderRecordBytes(CACHE_PS)));
    EXPECT_ASSERT(GlShaderCacheReleaseShader(m_cache, 99), "shaderId < cache->shaderData.size()");
}

TEST_F(GlShaderCacheTest, MalformedRecordsGiveTheInvalidId) {
    std::vector<std::vector<uint8_t>> records;
    records.push_back(ShaderRecordBytes({}));  // no tokens
    // A valid record from which the damaged ones are copied. It is accepted at the end of the
    // test, so the refusals come from the damage.
    std::vector<uint8_t> r = ShaderRecordBytes(CACHE_VS, {{"grWorldViewProj", 4u << 16}});
    records.push_back(std::vector<uint8_t>(r.begin(), r.end() - 8));  // cut short
    std::vector<uint8_t> tokensPast = r;
    // The block has 8 tokens, so a count of 200 points far beyond the data.
    tokensPast[8] = 200;  // token count past the record
    records.push_back(tokensPast);
    std::vector<uint8_t> registersPast = r;
    registersPast[20] = 0xF0;
    records.push_back(registersPast);
    std::vector<uint8_t> unterminated = r;  // the name runs to the record's end
    while (unterminated.back() == 0)
        unterminated.pop_back();
    // The field at offset 4 holds the record size less 8 bytes. It is corrected after the
    // trimming, so the missing terminator is the remaining fault and not the size.
    const uint32_t size = uint32_t(unterminated.size() - 8);
    std::memcpy(unterminated.data() + 4, &size, 4);
    records.push_back(unterminated);
    records.push_back({1, 2, 3});
    for (size_t i = 0; i < records.size(); ++i) {
        // A new capture for each record, so a message from an earlier one cannot satisfy the
        // check.
        Testing::LogCapture log;
        EXPECT_EQ(GL_SHADER_INVALID_ID, Add(records[i])) << "record " << i;
        EXPECT_TRUE(log.Contains("is malformed")) << "record " << i;
    }
    EXPECT_NE(GL_SHADER_INVALID_ID, Add(r));
}

TEST_F(GlShaderCacheTest, TexGenCountIsBelowEight) {
    const uint32_t texGen[8] = {};
    const GlConstantMap* map = nullptr;
    // The array has 8 entries, yet a count of 8 must assert: the limit is strict and 7 is the
    // largest count allowed. The id 0xFFFFFFFF asks for a generated shader instead of an added
    // block.
    EXPECT_ASSERT(GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0, GR_FVF_POSITION, 8, texGen, 67),
                  "texGenCount < arrsize(key.texGen)");
    EXPECT_NE(0u, GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0x80,
                                               GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), 7, texGen, 67));
}

TEST_F(GlShaderCacheTest, AFailingGeneratedShaderDropsLightsThenGivesUpAndStaysCached) {
    s_failVertex = true;
    Testing::LogCapture log;
    const GlConstantMap* map = nullptr;
    EXPECT_EQ(0u, GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0x1A5,
                                               GR_FVF_POSITION | GR_FVF_NORMAL, 0, nullptr, 67));
    // Key 0x1A5 holds 5 directional and 4 point lights with haze mode 2. The first try and one
    // more for each of the 9 lights dropped make 10 compiles, each with its own log line.
    EXPECT_EQ(10u, s_compiles);
    uint32_t lines = 0;
    for (const Testing::LogLine& line : log.Lines())
        lines += line.text.find("Failed to create vertex shader, reducing complexity.") != std::string::npos;
    EXPECT_EQ(10u, lines);
    // The map pointer is set even after a failure and leads to an empty map.
    EXPECT_EQ(0u, map->Count());
    EXPECT_EQ(0u, GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0x1A5,
                                               GR_FVF_POSITION | GR_FVF_NORMAL, 0, nullptr, 67));
    // The count has not moved, so the failure itself was cached and the second request did not
    // start over.
    EXPECT_EQ(10u, s_compiles);
    // Without haze yet, one more try drops it.
    s_compiles = 0;
    EXPECT_EQ(0u, GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0x101,
                                               GR_FVF_POSITION | GR_FVF_NORMAL, 0, nullptr, 67));
    // Key 0x101 has one light and haze mode 0: the first try, one without the light and one
    // without haze make 3.
    EXPECT_EQ(3u, s_compiles);
}

// Seven coordinates with flag 0x8000 and the 7 directional and 7 point lights of key 0x13F need
// more constants than fit. Calling the generator directly fails, while the cache drops lights
// until a shader results.
TEST_F(GlShaderCacheTest, TooManyBuiltInsFailTheGenerationSoTheKeyIsSimplified) {
    uint32_t texGen[7];
    for (uint32_t i = 0; i < 7; ++i)
        texGen[i] = 0x8000u | (i & 1);
    TArray<uint32_t> tokens, constants;
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    EXPECT_FALSE(GlShaderGenVertexCreate(&tokens, &constants, 0x13F, fvf, 7, texGen, 67));
    const GlConstantMap* map = nullptr;
    Testing::LogCapture log;
    EXPECT_NE(0u, GlShaderCacheGetVertexShader(m_cache, &map, 0xFFFFFFFF, 0x13F, fvf, 7, texGen, 67));
    EXPECT_TRUE(log.Contains("reducing complexity"));
    // The map is a list of pairs whose second word packs first register and count. First plus
    // count may not pass 53, so four registers may start at 49 at the latest. The loop condition
    // also copes with an empty map.
    for (uint32_t i = 0; i + 1 < map->Count(); i += 2)
        EXPECT_LE(((*map)[i + 1] & 0xFFFF) + ((*map)[i + 1] >> 16), 53u);
}

TEST_F(GlShaderCacheTest, HitsCompileNothing) {
    const GlConstantMap* map = nullptr;
    // Adding a block compiles nothing yet. The first request for a shader does, as the counts
    // below show.
    const uint32_t vs = Add(ShaderRecordBytes(CACHE_VS, {{"grWorldViewProj", 4u << 16}}));
    const uint32_t ps = Add(ShaderRecordBytes(CACHE_PS, {{"gcTint", 1u << 16}}));
    const GLuint v = GlShaderCacheGetVertexShader(m_cache, &map, vs, 0x100, GR_FVF_POSITION, 0, nullptr, 67);
    ASSERT_NE(0u, v);
    // One named constant makes one pair in the map, hence two entries.
    ASSERT_EQ(2u, map->Count());
    EXPECT_EQ(5u, (*map)[0]);
    // One variant of a registered block serves every key word and texture source.
    const uint32_t texGen[1] = {0x2C};
    EXPECT_EQ(v, GlShaderCacheGetVertexShader(m_cache, &map, vs, 0x1A5, GR_FVF_POSITION, 1, texGen, 67));
    const GLuint p = GlShaderCacheGetPixelShader(m_cache, &map, ps, 0, 0);
    ASSERT_NE(0u, p);
    const uint32_t words[4] = {1u << 1, 4, 0, 0};
    const GLuint t = GlShaderCacheGetTssShader(m_cache, 1, 0, 1, 0, 4, words);
    ASSERT_NE(0u, t);
    // One compile each for the vertex, pixel and stage shader. The request with the other key word
    // reused the first.
    EXPECT_EQ(3u, s_compiles);
    EXPECT_EQ(v, GlShaderCacheGetVertexShader(m_cache, &map, vs, 0x100, GR_FVF_POSITION, 0, nullptr, 67));
    EXPECT_EQ(p, GlShaderCacheGetPixelShader(m_cache, &map, ps, 0, 0));
    EXPECT_EQ(t, GlShaderCacheGetTssShader(m_cache, 1, 0, 1, 0, 4, words));
    EXPECT_EQ(3u, s_compiles);
    // Other masks make other text; other key words make other stage shaders.
    EXPECT_NE(p, GlShaderCacheGetPixelShader(m_cache, &map, ps, 1, 0));
    EXPECT_NE(t, GlShaderCacheGetTssShader(m_cache, 0, 0, 1, 0, 4, words));
    EXPECT_EQ(5u, s_compiles);
    // Links deletes its program but not the shaders, which still belong to the cache.
    EXPECT_TRUE(Links(v, p));
}

TEST_F(GlShaderCacheTest, ShadersThatDoNotCompileFallBackToTheDefaults) {
    const GlConstantMap* map = nullptr;
    // Opcodes 16 and 17 have no GLSL form, so their texts carry an #error line and the driver
    // refuses them. The records themselves are well formed and get normal ids.
    const uint32_t ps =
        Add(ShaderRecordBytes({PS_2_0, 16, D(T_TEMP, 0), S(T_TEMP, 0), 1, D(T_COLOR, 0), S(T_TEMP, 0), END}));
    const uint32_t vs = Add(ShaderRecordBytes({VS_1_1, 17, D(T_TEMP, 0), S(T_TEMP, 0), S(T_TEMP, 0), END}));
    Testing::LogCapture log;
    EXPECT_EQ(GlShaderCacheDefaultFragmentShader(m_cache),
              GlShaderCacheGetPixelShader(m_cache, &map, ps, 0, 0));
    EXPECT_EQ(GlShaderCacheDefaultVertexShader(m_cache),
              GlShaderCacheGetVertexShader(m_cache, &map, vs, 0, GR_FVF_POSITION, 0, nullptr, 67));
    EXPECT_TRUE(log.Contains("Failed to transpile vertex shader " + std::to_string(vs) + ", using default"));
    // A repeated request gives the default again, so a caller always has a shader it can link.
    EXPECT_EQ(GlShaderCacheDefaultVertexShader(m_cache),
              GlShaderCacheGetVertexShader(m_cache, &map, vs, 0, GR_FVF_POSITION, 0, nullptr, 67));
    // Asking for a vertex shader with a pixel block's id, or the reverse, is a programming error
    // and asserts instead of falling back.
    EXPECT_ASSERT(GlShaderCacheGetVertexShader(m_cache, &map, ps, 0, GR_FVF_POSITION, 0, nullptr, 67),
                  "!vsData->isPixelShader");
    EXPECT_ASSERT(GlShaderCacheGetPixelShader(m_cache, &map, vs, 0, 0), "ptr->isPixelShader");
}

TEST_F(GlShaderCacheTest, TheDefaultProgramPaintsMagenta) {
    // Pins the exact lengths of the default texts, so an edit to either text has to update these
    // numbers.
    EXPECT_EQ(116u, std::strlen(g_glDefaultFragmentText));
    EXPECT_EQ(136u, std::strlen(g_glDefaultVertexText));
    const GLuint program = GlShaderCacheDefaultProgram(m_cache);
    ASSERT_NE(0u, program);
    // The program is made once and then shared, so the second call must return the same handle.
    EXPECT_EQ(program, GlShaderCacheDefaultProgram(m_cache));
    for (GLenum state : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_STENCIL_TEST})
        g_gl.glDisable(state);
    GlTest::DrawTriangles(program, {-1, -1, 3, -1, -1, 3});
    uint8_t rgba[4] = {};
    g_gl.glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The bytes are packed as alpha, red, green, blue: full alpha, red and blue without green is
    // opaque magenta.
    EXPECT_EQ(0xFFFF00FFu,
              uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2]);
}

}  // namespace
