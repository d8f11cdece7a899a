// Writes the seed inputs of FuzzGlShader: material shader records around token streams from the
// shader assembler (vertex and pixel shaders) and a few hand-made 1.x pixel shaders.
#include "Engine/Gr/Gles3/Tests/GlShaderTesting.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// False if the file can't be opened, takes fewer bytes than given or fails to close. The folder is
// not created here.
bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace GlShaderTesting;
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeGlShaderCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Source {
        const char* name;
        const char* text;
        // Each value packs the first constant register in the low 16 bits and the number of
        // registers above them. 53 | (201u << 16) starts at c53 and covers 201 registers, up to
        // c253.
        Named named;
    };
    // The register numbers in the named lists must agree with the shader text beside them: m4x4
    // with c0 reads c0 to c3, hence 0 | (4u << 16) for the matrix. Moving a constant in the text
    // means changing its packed value too.
    const Source sources[] = {
        {"vs_skinned.bin",
         "vs_1_1\ndef c60, 768.0, 1.0, 0.5, 0\ndcl_position v0\ndcl_blendindices v1\ndcl_normal v2\n"
         "mul r0.x, v1.z, c60.x\nmov a0.x, r0.x\nm4x3 r1.xyz, v0, c53[a0.x]\nmov r1.w, c60.y\n"
         "m4x4 oPos, r1, c0\nm3x3 r2.xyz, v2, c53[a0.x]\ndp3 r2.w, r2, r2\nrsq r2.w, r2.w\n"
         "mul oD0, r2, r2.w\nmad oFog, -r1.z, c60.z, c60.y\n",
         {{"grViewProj", 0 | (4u << 16)}, {"grBones", 53 | (201u << 16)}}},
        {"vs_texcoords.bin",
         "vs_2_0\ndcl_position v0\ndcl_texcoord0 v7\nm4x4 oPos, v0, c0\nmov oT0, v7\nmova a0.x, c4.x\n",
         {{"grWorldViewProj", 0 | (4u << 16)}, {"gcScroll", 4 | (1u << 16)}}},
        {"ps_textured.bin",
         "ps_2_0\ndcl t0\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmad r0, r0, c0, c1\ncmp r0, "
         "r0, "
         "r0, c1\nmov oC0, r0\n",
         {{"gcTint", 0 | (1u << 16)}, {"gcAdd", 1 | (1u << 16)}}},
    };
    for (const Source& source : sources) {
        // A mistake in the text is reported under the seed's name and ends the run with 1; seeds
        // saved before it stay in the folder.
        const ShaderAsmResult result = ShaderAssemble(source.text);
        if (!result.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", source.name, result.error.c_str());
            return 1;
        }
        if (!Save(folder, source.name, ShaderRecordBytes(result.tokens, source.named)))
            return 1;
    }
    // Written token by token, each opcode followed directly by its operands. The steps form a
    // chain: t0 is filled first, t1 is made from t0, and r0 from t1 and input 0, so their order
    // can't be changed.
    const std::vector<uint32_t> ps11 = {PS_1_1,      66, D(T_TEX, 0),  67,          D(T_TEX, 1),
                                        S(T_TEX, 0), 5,  D(T_TEMP, 0), S(T_TEX, 1), S(T_INPUT, 0),
                                        END};
    // r0 is written before the lone 0xFFFD token and read after it, so the stream carries a
    // register value across that token. r1 is filled after it, and the last instruction combines
    // both into r0.
    const std::vector<uint32_t> ps14 = {PS_1_4,       66,           D(T_TEMP, 0), S(T_TEX, 0), 0xFFFD,
                                        64,           D(T_TEMP, 1), S(T_TEX, 1),  2,           D(T_TEMP, 0),
                                        S(T_TEMP, 0), S(T_TEMP, 1), END};
    // The integer register gets its four values, 3, 0, 0 and 0, before S(T_INT, 0) reads it, so
    // both must keep index 0. 41 | (1u << 16) leaves the opcode in the low 16 bits and puts 1 just
    // above them.
    const std::vector<uint32_t> control = {PS_2_0,
                                           48,
                                           D(T_INT, 0),
                                           3,
                                           0,
                                           0,
                                           0,
                                           38,
                                           S(T_INT, 0),
                                           41 | (1u << 16),
                                           S(T_TEMP, 0),
                                           S(T_TEMP, 1),
                                           42,
                                           43,
                                           39,
                                           1,
                                           D(T_COLOR, 0),
                                           S(T_TEMP, 0),
                                           END};
    // These records are built without a named constant list, unlike those from the table. The
    // first failed save skips the rest and gives exit code 1.
    return Save(folder, "ps11.bin", ShaderRecordBytes(ps11)) &&
                   Save(folder, "ps14.bin", ShaderRecordBytes(ps14)) &&
                   Save(folder, "control.bin", ShaderRecordBytes(control))
               ? 0
               : 1;
}
