/*
 * Checks the GLSL source text produced along three routes: translating Direct3D 9 shader token
 * streams, generating a vertex shader from a key and vertex format, and generating a fragment
 * shader from texture-stage states. The tests build their input words by hand and search the
 * resulting string for exact fragments, so spacing, brackets and number formatting all count. The
 * vertex route has two steps, as the constant list filled with the tokens is needed again to turn
 * them into text. Cases about bad input also capture the log, and the capture must exist before
 * the call that is meant to write to it.
 */
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/Tests/GlShaderTesting.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace GlShaderTesting;

// ---- Text rows (no GL) ----

TEST(GlShaderGlsl, TexturedModulateOfPs11SamplesIntoATemporaryAndWritesTheColourOutput) {
    // Version 1.1 has no separate colour output register, so the multiply into temporary 0 has to
    // come out as a write to fragColor, not to r0 as in the version 2.0 rows further down.
    const std::string text =
        Text({PS_1_1, 66, D(T_TEX, 0), 5, D(T_TEMP, 0), S(T_TEX, 0), S(T_INPUT, 0), END});
    EXPECT_NE(std::string::npos, text.find("uniform sampler2D s_tex0;\n")) << text;
    EXPECT_NE(std::string::npos, text.find("in vec4 v_texcoord0;\n")) << text;
    EXPECT_NE(std::string::npos, text.find("in vec4 v_output0;\n")) << text;
    // After the sample, a read of T_TEX 0 means the fetched colour. The coordinate keeps its own
    // name, v_texcoord0, and s0 holds the result.
    EXPECT_NE(std::string::npos, text.find("    s0 = (texture(s_tex0, v_texcoord0.xy));\n")) << text;
    EXPECT_NE(std::string::npos, text.find("    fragColor.xyzw = ((s0.xyzw) * (v_output0.xyzw)).xyzw;\n"))
        << text;
}

TEST(GlShaderGlsl, StatementRows) {
    struct Row {
        const char* what;
        // A version word, then instructions with their operands, then END. Float operands are raw
        // bits, which lets a row pass infinity as 0x7F800000. GLSL has no decimal literal for
        // that, hence uintBitsToFloat in the expected text.
        std::vector<uint32_t> tokens;
        const char* expected;
        // Text that must not occur, or null when the row has nothing to rule out.
        const char* absent;
    };
    // The destination shift is a signed four-bit field starting at bit 24: 1 multiplies by 2,
    // while 14 means 14 - 16 = -2 and divides by 4. It is a statement of its own after the write.
    // In the comment row, 0x0A0A4141 holds, lowest byte first, two letters A and two newlines; the
    // newlines must become spaces, or the rest of a comment would be compiled as code. The rep row
    // counts i0.x down from 3, giving passes at 3, 2 and 1.
    const Row rows[] = {
        {"saturated mov of an unnamed constant",
         {PS_2_0, 1, D(T_TEMP, 0, 0xF, SAT), S(T_CONST, 3), END},
         "    r0.xyzw = clamp((c_0003.xyzw).xyzw, 0.0, 1.0);\n",
         "uniform vec4"},
        {"shift 1 is a second statement, without a clamp",
         {PS_2_0, 5, D(T_TEMP, 1, 0xF, SAT | (1u << 24)), S(T_TEMP, 2), S(T_TEMP, 3), END},
         "    r1.xyzw = ((r2.xyzw) * (r3.xyzw)).xyzw;\n    r1.xyzw = r1.xyzw * 2.0;\n",
         "clamp((r2"},
        {"shift -2 divides",
         {PS_2_0, 1, D(T_TEMP, 1, 0xF, 14u << 24), S(T_TEMP, 2), END},
         "    r1.xyzw = r1.xyzw * (1.0/4.0);\n",
         nullptr},
        {"dp3 into w from replicated w takes x",
         {PS_2_0, 8, D(T_TEMP, 0, 0x8), S(T_TEMP, 1, 0xFF), S(T_TEMP, 2, 0xFF), END},
         "    r0.w = (vec4(dot(r1.www, r2.www))).x;\n",
         nullptr},
        {"dp3 into w from a full swizzle keeps w",
         {PS_2_0, 8, D(T_TEMP, 0, 0x8), S(T_TEMP, 1), S(T_TEMP, 2), END},
         "    r0.w = (vec4(dot(r1.xyz, r2.xyz))).w;\n",
         nullptr},
        {"source modifiers",
         {PS_2_0, 2, D(T_TEMP, 0), S(T_TEMP, 1, 0xE4, 3), S(T_TEMP, 2, 0xE4, 11), END},
         "((-(r1 - 0.5).xyzw) + (abs(r2).xyzw))",
         nullptr},
        {"a named constant array is declared once",
         {VS_1_1, 1, D(T_TEMP, 0), S(T_CONST, 5), 2, D(T_TEMP, 0), S(T_TEMP, 0), S(T_CONST, 6), END},
         "uniform vec4 gcPair[2];\n",
         nullptr},
        {"a relative read indexes the array",
         {VS_1_1, 1, D(T_TEMP, 0), S(T_CONST, 6) | 0x2000, END},
         "(gcPair[int(a0.x) + 1].xyzw)",
         nullptr},
        {"def writes round-trip decimals",
         {PS_2_0, 81, D(T_CONST, 7), Bits(1e-7f), Bits(0.1f), Bits(-2.0f), 0x7F800000, END},
         "    vec4 c_0007 = vec4(1.0e-07, 0.1, -2.0, uintBitsToFloat(0x7F800000u));\n",
         nullptr},
        {"rep loops while the counter is positive",
         {PS_2_0, 48, D(T_INT, 0), 3, 0, 0, 0, 38, S(T_INT, 0), 39, END},
         "    for (float i = i0.x; i > 0.0; i -= 1.0) {\n    }\n",
         nullptr},
        {"a 1-D sampler is a 2-D one read at row 0.5",
         {PS_2_0, 31, 0x80000000 | (1u << 27), D(T_SAMPLER, 0), 66, D(T_TEMP, 0), S(T_TEX, 0),
          S(T_SAMPLER, 0), END},
         "texture(s_tex0, vec2((v_texcoord0.xy).x, 0.5))",
         "sampler1D"},
        {"a volume sampler has a precision",
         {PS_2_0, 31, 0x80000000 | (4u << 27), D(T_SAMPLER, 1), END},
         "uniform highp sampler3D s_tex1;\n",
         nullptr},
        {"a comment cannot end its line early",
         {PS_2_0, 0xFFFE | (1u << 16), 0x0A0A4141, END},
         "    // AA  \n",
         nullptr},
        {"a vertex shader without fog draws clear of it",
         {VS_1_1, 1, D(T_RAST, 0), S(T_INPUT, 0), END},
         "    v_fog = vec4(1.0);\n}\n",
         nullptr},
    };
    for (const Row& row : rows) {
        // The named constant packs its first register in the low half and its register count in
        // the high half, so gcPair covers registers 5 and 6. Register 6 is therefore element 1,
        // which explains the "+ 1" in the relative read, while registers 3 and 7 lie outside and
        // get the numbered names c_0003 and c_0007.
        const std::string text = Text(row.tokens, GR_FVF_POSITION, {{"gcPair", 5 | (2u << 16)}});
        EXPECT_NE(std::string::npos, text.find(row.expected)) << row.what << "\n" << text;
        // Searching for a null pointer is undefined, so rows without a forbidden text must skip
        // this check.
        if (row.absent) {
            EXPECT_EQ(std::string::npos, text.find(row.absent)) << row.what << "\n" << text;
        }
    }
    // Even a shader with no instructions declares the fog output.
    EXPECT_NE(std::string::npos, Text({VS_1_1, END}).find("out vec4 v_fog;\n"));
}

TEST(GlShaderGlsl, SamplingFollowsTheMasksAndControlBits) {
    // Fills the source by hand so that the two sampler masks can be set. Bit n of a mask stands
    // for sampler n, so 2 selects s_tex1 and 1 selects s_tex0. The source only points at the
    // caller's tokens, which must outlive the call.
    auto text = [](const std::vector<uint32_t>& tokens, uint32_t flip, uint32_t projection) {
        GlShaderSource source;
        source.tokens = tokens.data();
        source.tokenCount = uint32_t(tokens.size());
        source.flipMask = flip;
        source.projectionMask = projection;
        std::string out;
        // The fatal ASSERT macros return void and cannot be used in a function that returns a
        // string, so a failure here is recorded and the text is still returned.
        EXPECT_TRUE(GlShaderGlslText(source, &out));
        return out;
    };
    const std::vector<uint32_t> texld = {PS_2_0, 66, D(T_TEMP, 0), S(T_TEX, 0), R(T_SAMPLER, 1), END};
    // A flipped sampler also gets a half-texel offset, whose y sign is opposite to x because y has
    // been mirrored. For a 100 by 100 texture, (0.25, 0.25) becomes (0.245, 0.755).
    EXPECT_NE(std::string::npos, text(texld, 2, 0)
                                     .find("texture(s_tex1, vec2((v_texcoord0.xy).x, 1.0 - "
                                           "(v_texcoord0.xy).y) + (vec2(-0.5, 0.5) / "
                                           "vec2(textureSize(s_tex1, 0))))"));
    // The projection mask is for version 1.0-1.3 only; version 2 projects by its control bit.
    EXPECT_NE(std::string::npos, text(texld, 0, 2).find("texture(s_tex1, v_texcoord0.xy)"));
    // 0x30000 sets both control bits of the instruction, 0x10000 to project and 0x20000 to bias,
    // so the expected call has the division by w and a third argument. The bias for sampler 1
    // comes from component y of the first vector.
    const std::vector<uint32_t> projected = {PS_2_0,      66 | 0x30000,    D(T_TEMP, 0),
                                             S(T_TEX, 0), R(T_SAMPLER, 1), END};
    EXPECT_NE(std::string::npos, text(projected, 0, 0)
                                     .find("texture(s_tex1, (v_texcoord0.xy) / (v_texcoord0.xyzw).w, "
                                           "gr_fragmentRenderState.samplerBiases[0].y)"));
    // In version 1.1 the instruction names only its destination, whose index 0 picks the
    // coordinate set and the sampler as well.
    const std::vector<uint32_t> tex = {PS_1_1, 66, D(T_TEX, 0), END};
    EXPECT_NE(std::string::npos, text(tex, 0, 1).find("texture(s_tex0, (v_texcoord0.xy) / (v_texcoord0).w)"));
}

TEST(GlShaderGlsl, VertexInputsSitAtTheFormatsLocations) {
    // Each attribute declared below needs its part of this format, including a second coordinate
    // set for a_texcoord1.
    const uint32_t fvf =
        GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(2);
    // The declared usage decides the location, not the input register: the normal arrives in
    // register 2 but sits at location 3, and coordinate set 1 arrives in register 8 but sits at
    // location 7. The two moves at the end show how inputs are read: the three-component position
    // is widened with w = 1.0, and the normal has x and z swapped.
    const std::string text = Text({VS_1_1,
                                   GL_SHADER_DCL(0, 0),
                                   D(T_INPUT, 0),
                                   GL_SHADER_DCL(2, 0),
                                   D(T_INPUT, 1),
                                   GL_SHADER_DCL(3, 0),
                                   D(T_INPUT, 2),
                                   GL_SHADER_DCL(7, 0),
                                   D(T_INPUT, 4),
                                   GL_SHADER_DCL(10, 0),
                                   D(T_INPUT, 5),
                                   GL_SHADER_DCL(5, 1),
                                   D(T_INPUT, 8),
                                   1,
                                   D(T_RAST, 0),
                                   S(T_INPUT, 0),
                                   1,
                                   D(T_TEMP, 0),
                                   S(T_INPUT, 2),
                                   END},
                                  fvf);
    for (const char* line :
         {"layout(location = 0) in vec3 a_position;", "layout(location = 1) in vec4 a_blendindices;",
          "layout(location = 3) in vec4 a_normal;", "layout(location = 5) in vec4 a_binormal;",
          "layout(location = 2) in vec4 a_color;", "layout(location = 7) in vec4 a_texcoord1;",
          "gl_Position.xyzw = (vec4(a_position, 1.0).xyzw).xyzw;", "(a_normal.zyxw.xyzw)"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
}

TEST(GlShaderGlsl, MalformedStreamsFailWithALogLine) {
    // Shift values use the signed four-bit field, so 9 means 9 - 16 = -7. Both 6 and -7 must be
    // refused, whereas the statement rows accept 1 and -2.
    const std::vector<std::vector<uint32_t>> streams = {
        {},
        {PS_2_0},                                                        // no end
        {PS_2_0, 2, D(T_TEMP, 0), S(T_TEMP, 1)},                         // ends inside an instruction
        {PS_2_0, 0x75, END},                                             // unknown opcode
        {PS_2_0, 1, D(T_TEMP, 0), S(T_TEMP, 1, 0xE4, 14), END},          // modifier 14
        {PS_2_0, 1, D(T_TEMP, 0, 0xF, 6u << 24), S(T_TEMP, 1), END},     // shift 6
        {PS_2_0, 1, D(T_TEMP, 0, 0xF, 9u << 24), S(T_TEMP, 1), END},     // shift -7
        {PS_2_0, 40 | (7u << 16), S(T_TEMP, 0), S(T_TEMP, 1), 43, END},  // comparison 7
        {PS_2_0, 41 | (1u << 16), S(T_TEMP, 0), S(T_TEMP, 1), END},      // not closed
        {PS_2_0, 43, END},                                               // endif alone
        {PS_2_0, 31, 0x80000000 | (5u << 27), D(T_SAMPLER, 0), END},     // sampler type 5
        {VS_1_1, GL_SHADER_DCL(9, 0), D(T_INPUT, 0), END},               // usage without an input
        {VS_1_1, GL_SHADER_DCL(0, 0), D(T_INPUT, 16), END},              // input 16
        {PS_1_1, 1, D(T_TEMP, 0), S(T_INPUT, 16), END},                  // input 16
        {0xFFFF0400, GL_SHADER_DCL(0, 0), D(T_INPUT, 0), END},           // version 4
        {PS_2_0, 0xFFFE | (9u << 16), 0, END},                           // comment past the stream
        {0x12345678, END},                                               // not a version
    };
    // An end token with control bits still ends the stream (it once read operands past it).
    EXPECT_NE("(translation failed)", Text({PS_2_0, 0x0001FFFF}));
    for (size_t i = 0; i < streams.size(); ++i) {
        // A new capture for each stream, so that a line logged for an earlier one cannot satisfy
        // the check.
        Testing::LogCapture log;
        std::string text;
        GlShaderSource source;
        source.tokens = streams[i].data();
        // The count is the only bound on reading. It exposes the streams that stop early, and for
        // the empty one, whose data pointer may be null, it is 0.
        source.tokenCount = uint32_t(streams[i].size());
        EXPECT_FALSE(GlShaderGlslText(source, &text)) << "stream " << i;
        EXPECT_TRUE(log.Contains("Shader translation failed")) << "stream " << i;
    }
}

// ---- Generated vertex shaders (text) ----

struct GenText {
    // When false, text stays empty, so a test that only looks for missing fragments would pass by
    // accident unless it checks this first.
    bool made = false;
    std::string text;
    TArray<uint32_t> constants;
};

// Runs both generation steps and hands the constant list of the first to the second. With no
// texGen words the count is 0 and the pointer may be null.
GenText Generate(uint32_t key, uint32_t fvf, std::vector<uint32_t> texGen = {}) {
    GenText g;
    TArray<uint32_t> tokens;
    g.made =
        GlShaderGenVertexCreate(&tokens, &g.constants, key, fvf, uint32_t(texGen.size()), texGen.data(), 67);
    // Leaves before tokens[0] is read, since a failed creation may not have filled the array.
    if (!g.made)
        return g;
    EXPECT_EQ(VS_1_1, tokens[0]);
    EXPECT_TRUE(GlShaderGenVertexText(tokens, g.constants, fvf, &g.text));
    return g;
}

TEST(GlShaderGenVertex, OutputsFollowTheKey) {
    // Key 0, position only: position and distance haze, no colour or coordinates.
    GenText g = Generate(0, GR_FVF_POSITION);
    EXPECT_NE(std::string::npos, g.text.find("gl_Position.xyzw = ")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("v_fog.xyzw = ")) << g.text;
    EXPECT_EQ(std::string::npos, g.text.find("v_output")) << g.text;
    EXPECT_EQ(std::string::npos, g.text.find("v_texcoord")) << g.text;
    // Normals without bits 8 and 9 (an unlit pass): no colour output either.
    g = Generate(0x3, GR_FVF_POSITION | GR_FVF_NORMAL);
    // The next check is for absence, which an empty text would pass, so the test must stop here if
    // nothing was generated.
    ASSERT_TRUE(g.made);
    EXPECT_EQ(std::string::npos, g.text.find("v_output")) << g.text;
    // Haze mode 2 leaves the fog to the translator's clear factor.
    g = Generate(0x80, GR_FVF_POSITION);
    EXPECT_NE(std::string::npos, g.text.find("    v_fog = vec4(1.0);\n")) << g.text;
}

TEST(GlShaderGenVertex, SkinnedShadersReadTheirBonesFromRegister53) {
    const GenText g = Generate(0x112, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL);
    ASSERT_TRUE(g.made);
    bool bones = false;
    // The list holds pairs: an identifying word, then a word with the first register in the low
    // half and the register count in the high half. Writing i + 1 < Count() also avoids the
    // unsigned wrap that Count() - 1 would give on an empty list.
    for (uint32_t i = 0; i + 1 < g.constants.Count(); i += 2) {
        if (g.constants[i] == 53) {
            bones = true;
            // The bone array starts at register 53 and takes 201 registers, three times the 67
            // that Generate passes.
            EXPECT_EQ(53u | (201u << 16), g.constants[i + 1]);
        } else {
            // Every other constant must end before the bones begin. One at register 50 with 3
            // registers gives 53 and passes; at 51 it would give 54 and overlap the first bone
            // register.
            EXPECT_LE((g.constants[i + 1] & 0xFFFF) + (g.constants[i + 1] >> 16), 53u) << g.constants[i];
        }
    }
    // Without this, a list that lacks the bone entry would go through the loop unnoticed.
    EXPECT_TRUE(bones);
    EXPECT_NE(std::string::npos, g.text.find("uniform vec4 grBones[201];")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("grBones[int(a0.x) + 0]")) << g.text;
    // The two swizzles combine: the first swaps x and z, so the z taken by the second is the
    // attribute's stored x.
    EXPECT_NE(std::string::npos, g.text.find("(a_blendindices.zyxw.zzzz) * (c_")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("768.0")) << g.text;
}

TEST(GlShaderGenVertex, SourceWordsChooseTheComponentsWritten) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL;
    // The two words differ only in 0x200: with it three components are written, without it two.
    EXPECT_NE(std::string::npos, Generate(0, fvf, {0x22C}).text.find("v_texcoord0.xyz = "));
    const std::string xy = Generate(0, fvf, {0x2C}).text;
    EXPECT_NE(std::string::npos, xy.find("v_texcoord0.xy = ")) << xy;
    EXPECT_EQ(std::string::npos, xy.find("v_texcoord0.xyz = ")) << xy;
    // Created after the earlier generations, so the message can only come from the one below.
    Testing::LogCapture log;
    const std::string eye = Generate(0, fvf, {0x08}).text;
    EXPECT_TRUE(log.Contains("Unhandled vector / space combination 8, 0."));
    // An unhandled combination is logged but does not leave the coordinate unwritten: it is filled
    // from a constant register.
    EXPECT_NE(std::string::npos, eye.find("v_texcoord0.xy = (c_")) << eye;
}

// ---- Texture-stage texts ----

TEST(GlShaderGenTss, StageTexts) {
    struct Row {
        const char* what;
        // Passed unchanged as the first four arguments of GlShaderGenTssText.
        uint32_t a, b, c, d;
        // States packed stage after stage: a mask word, one value for each set bit from the lowest
        // up, then a further word that is 0 wherever these rows give it. In {1u << 1, 4, 0, 1u <<
        // 1, 1, 0}, stage 0 has operation 4 and stage 1 has operation 1, which disables it.
        std::vector<uint32_t> words;
        std::vector<const char*> expected;
        std::vector<const char*> absent;
    };
    // In the bump row, stage 1 produces no colour of its own, so "current" in stage 2 must still
    // be s0 and the result is s0 times s2. In the coordinate index row, argument 0x32 is the
    // texture, 2, with complement, 0x10, and alpha replicate, 0x20, giving 1.0 - s0.aaa; its index
    // 3 makes stage 0 read v_texcoord3, so v_texcoord0 must not appear.
    const Row rows[] = {
        {"one stage with nothing set",
         0,
         0,
         0,
         0,
         {},
         {"uniform sampler2D s_tex0;\n", "in vec4 v_texcoord0;\n",
          "    vec4 s0 = texture(s_tex0, v_texcoord0.xy);\n", "    s0.rgb = (s0.rgb) * (vec4(1.0).rgb);\n",
          "    s0.a = (s0.a);\n", "    fragColor = s0;\n"},
         {"s_tex1"}},
        {"vertex colour is the diffuse argument",
         0,
         0,
         1,
         0,
         {1u << 1, 4},
         {"in vec4 v_output0;\n",
          "    vec4 diffuse = vec4(v_output0.rgb, v_output0.a * gr_fragmentRenderState.modelColor.a);\n",
          "    s0.rgb = (s0.rgb) * (diffuse.rgb);\n"},
         {}},
        {"stage 1 disabled",
         0,
         0,
         0,
         0,
         {1u << 1, 4, 0, 1u << 1, 1, 0},
         {"    fragColor = s0;\n"},
         {"s_tex1", "s1"}},
        {"current after a bump stage reads two stages back",
         0,
         0,
         0,
         0,
         {0, 0, 1u << 1, 22, 0, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4), 4, 1, 2, 2, 0},
         {"    s2.rgb = (s0.rgb) * (s2.rgb);\n", "    fragColor = s2;\n"},
         {}},
        {"flip of set 0 after its projection",
         1,
         1,
         0,
         0,
         {},
         {"texture(s_tex0, vec2((v_texcoord0.xy / v_texcoord0.w).x, 1.0 - (v_texcoord0.xy / "
          "v_texcoord0.w).y));"},
         {}},
        {"half-texel offset",
         0,
         0,
         0,
         0x1000,
         {},
         {"v_texcoord0.xy - vec2(0.5, 0.5) / vec2(textureSize(s_tex0, 0)));"},
         {}},
        {"coordinate index, constant colour, complement and alpha replicate",
         0,
         0,
         0,
         0,
         {(1u << 1) | (1u << 2) | (1u << 3) | (1u << 11), 7, 6, 0x32, 3, 0},
         {"in vec4 v_texcoord3;\n", "    s0.rgb = (vec4(1.0, 1.0, 1.0, 1.0).rgb) + (1.0 - s0.aaa);\n"},
         {"v_texcoord0"}},
        {"an unknown operation keeps the sample",
         0,
         0,
         0,
         0,
         {1u << 1, 14, 0},
         {"    s0.rgb = (s0.rgb);\n"},
         {}},
    };
    for (const Row& row : rows) {
        const std::string text =
            GlShaderGenTssText(row.a, row.b, row.c, row.d, uint32_t(row.words.size()), row.words.data());
        // Most fragments include the indentation and the newline, which pins a whole statement and
        // not just its beginning.
        for (const char* line : row.expected)
            EXPECT_NE(std::string::npos, text.find(line)) << row.what << ": " << line << "\n" << text;
        for (const char* line : row.absent)
            EXPECT_EQ(std::string::npos, text.find(line)) << row.what << ": " << line << "\n" << text;
    }
}

TEST(GlShaderGenTss, UnsetStatesTakeTheStageDefaultsAndLogUnknownOperations) {
    // Stage 0's alpha left unset selects the texture: a SELECTARG1 pass draws unmodulated.
    const std::string text = GlShaderGenTssText(0, 0, 1, 0, 0, nullptr);
    // The call enables vertex colour, so a default that modulated would show diffuse.a in this
    // line.
    EXPECT_NE(std::string::npos, text.find("    s0.a = (s0.a);\n")) << text;
    Testing::LogCapture log;
    // Bit 1 of the mask sets the colour operation to 14, which the log prints as 0xe.
    const uint32_t words[] = {1u << 1, 14, 0};
    // Only the log matters here, so the text is dropped; the last row of the stage table checks
    // what an unknown operation draws.
    GlShaderGenTssText(0, 0, 0, 0, 3, words);
    EXPECT_TRUE(log.Contains("TSS texture operation 0xe not implemented"));
}

}  // namespace
