// PostProcMatGen <output>: the post-processing passes' built-in material files. Each pass is a
// quad (or the distortion grid) drawn by a vertex shader that maps the unit square onto the whole
// target, and a pixel shader that reads its source surfaces; the sources below are assembled into
// shader tokens and written as material files, one array of bytes per pass, into a header that
// the post-processing library includes.
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The unit square (x right, y down) onto clip space; the texture coordinates are the square's.
const char* const QUAD_VS = R"(
    vs_2_0
    def c95, 2.0, -2.0, -1.0, 1.0
    def c94, 0.0, 0.0, 0.0, 1.0
    dcl_position v0
    mad r0.xy, v0.xy, c95.xy, c95.zw
    mov r0.zw, c94.zw
    mov oPos, r0
    mov oT0.xy, v0.xy
)";

// The grid: as the quad, with the texture coordinates bent by a travelling wave. DistortAFT is
// (amplitude, frequency in half turns, phase, 0); the wave is a triangle of period 2 in
// frequency x (x + y) + phase.
const char* const GRID_VS = R"(
    vs_2_0
    def c95, 2.0, -2.0, -1.0, 1.0
    def c94, 0.0, 0.0, 0.0, 1.0
    def c93, 0.5, 0.25, 4.0, 0.3183099
    dcl_position v0
    mad r0.xy, v0.xy, c95.xy, c95.zw
    mov r0.zw, c94.zw
    mov oPos, r0
    add r1.x, v0.x, v0.y
    mul r1.x, r1.x, c10.y
    add r1.x, r1.x, c10.z
    mul r1.x, r1.x, c93.w
    mul r1.x, r1.x, c93.x
    frc r1.x, r1.x
    add r1.x, r1.x, -c93.x
    max r1.y, r1.x, -r1.x
    add r1.y, r1.y, -c93.y
    mul r1.y, r1.y, c93.z
    mul r1.y, r1.y, c10.x
    mad oT0.xy, r1.y, c93.y, v0.xy
)";

// t0 straight from the source.
const char* const COPY_PS = R"(
    ps_2_0
    dcl t0.xy
    dcl_2d s0
    texld r0, t0, s0
    mov oC0, r0
)";

// The source scaled by TransferAmount (c0.x): a multiplicative transfer, so that the occlusion
// term darkens what it is drawn over at strength 1 and leaves it at 0.
const char* const TRANSFER_PS = R"(
    ps_2_0
    def c1, 1.0, 0.0, 0.0, 0.0
    dcl t0.xy
    dcl_2d s0
    texld r0, t0, s0
    lrp r1, c0.x, r0, c1.x
    mov oC0, r1
)";

// Five taps 1 4 6 4 1 along one axis (c1 picks it), blended with the centre by BlurParams.w.
std::string Blur(bool vertical) {
    return std::string(R"(
    ps_2_0
    def c2, 0.0625, 0.25, 0.375, 0.0
    def c3, -2.0, -1.0, 1.0, 2.0
    )") + (vertical ? "def c1, 0.0, 1.0, 0.0, 0.0\n" : "def c1, 1.0, 0.0, 0.0, 0.0\n") +
           R"(
    dcl t0.xy
    dcl_2d s0
    mul r5.xy, c0, c1
    mad r1.xy, r5, c3.x, t0
    mad r2.xy, r5, c3.y, t0
    mad r3.xy, r5, c3.z, t0
    mad r4.xy, r5, c3.w, t0
    texld r0, t0, s0
    texld r1, r1, s0
    texld r2, r2, s0
    texld r3, r3, s0
    texld r4, r4, s0
    add r1, r1, r4
    add r2, r2, r3
    mul r6, r0, c2.z
    mad r6, r1, c2.x, r6
    mad r6, r2, c2.y, r6
    lrp r7, c0.w, r6, r0
    mov oC0, r7
)";
}

// The corners r1 and r2 (opposite corners of a texel block) and the two others sampled and
// averaged; quarter names the constant that holds 0.25.
std::string FourTaps(const char* quarter) {
    return R"(
    mov r3.x, r1.x
    mov r3.y, r2.y
    mov r4.x, r2.x
    mov r4.y, r1.y
    texld r1, r1, s0
    texld r2, r2, s0
    texld r3, r3, s0
    texld r4, r4, s0
    add r1, r1, r2
    add r1, r1, r3
    add r1, r1, r4
    mul r1, r1, )" +
           std::string(quarter) + R"(
    mov oC0, r1
)";
}

// Four bilinear taps on the corners between texel pairs: the average of a 4 x 4 block.
std::string Quarter() {
    return R"(
    ps_2_0
    def c1, 1.0, -1.0, 0.25, 0.0
    dcl t0.xy
    dcl_2d s0
    mad r1.xy, c0, c1.x, t0
    mad r2.xy, c0, c1.y, t0
)" + FourTaps("c1.z");
}

// The region ScreenViewport (c1) names, scaled: t = t0 x (z, w - y). The first level also
// averages four taps as the quarter downsample does; later levels and the upsample take one
// bilinear tap.
std::string Level(bool fourTaps) {
    std::string s = R"(
    ps_2_0
    def c2, 1.0, -1.0, 0.25, 0.5
    dcl t0.xy
    dcl_2d s0
    add r0.y, c1.w, -c1.y
    mov r0.x, c1.z
    mul r0.xy, r0, t0
)";
    if (fourTaps)
        s += R"(
    mul r5.xy, c0, c2.w
    add r1.xy, r0, r5
    add r2.xy, r0, -r5
)" + FourTaps("c2.z");
    else
        s += R"(
    texld r1, r0, s0
    mov oC0, r1
)";
    return s;
}

// Scene + bloom x BloomAmount (c2). The smooth form adds bloom x (1 - scene), a screen blend.
// Saturation (c3) lerps from grey; tint (c4, c5) lerps towards the tint colour times the
// luminance by tint.w.
std::string Composite(int kind) {
    std::string s = R"(
    ps_2_0
    def c6, 0.299, 0.587, 0.114, 1.0
    dcl t0.xy
    dcl_2d s0
    dcl_2d s1
    texld r0, t0, s0
    texld r1, t0, s1
)";
    if (kind == 1)
        s += R"(
    add r2, c6.w, -r0
    mul r1, r1, r2
)";
    s += "    mad r0, r1, c2, r0\n";
    if (kind >= 2)
        s += R"(
    dp3 r3.x, r0, c6
    lrp r0.xyz, c3.x, r0, r3.x
)";
    if (kind >= 3)
        s += R"(
    mul r4.xyz, r3.x, c4
    lrp r0.xyz, c4.w, r4, r0
)";
    s += "    mov oC0, r0\n";
    return s;
}

// Fast anti-aliasing: where the luminance of the four neighbours differs, the pixel takes their
// mean with itself; flat colour passes unchanged.
const char* const AA_PS = R"(
    ps_2_0
    def c1, 1.0, -1.0, 0.0, 0.2
    def c2, 0.299, 0.587, 0.114, 0.0
    def c3, 0.0625, 0.0, 0.0, 0.0
    dcl t0.xy
    dcl_2d s0
    mul r5.xy, c0, c1.xzzz
    mul r6.xy, c0, c1.zxzz
    add r1.xy, t0, r5
    add r2.xy, t0, -r5
    add r3.xy, t0, r6
    add r4.xy, t0, -r6
    texld r0, t0, s0
    texld r1, r1, s0
    texld r2, r2, s0
    texld r3, r3, s0
    texld r4, r4, s0
    add r7, r1, r2
    add r7, r7, r3
    add r7, r7, r4
    add r7, r7, r0
    mul r7, r7, c1.w
    dp3 r8.x, r1, c2
    dp3 r8.y, r2, c2
    dp3 r8.z, r3, c2
    dp3 r8.w, r4, c2
    dp3 r9.x, r0, c2
    add r8, r8, -r9.x
    mul r8, r8, r8
    dp4 r8.x, r8, c1.x
    add r8.x, c3.x, -r8.x
    cmp r0, r8.x, r0, r7
    mov oC0, r0
)";

// MotionBlur (c0) = ((b - 1) / 2, 2 - b, 0, a): a smear of the scene about the centre, scaled by
// (b - 1) / 2 and mixed in by a.
const char* const MOTION_PS = R"(
    ps_2_0
    def c1, 0.5, 0.25, 0.0, 0.0
    dcl t0.xy
    dcl_2d s0
    add r1.xy, t0, -c1.x
    mul r1.xy, r1, c0.x
    add r2.xy, t0, -r1
    mad r3.xy, r1, -c1.x, t0
    texld r0, t0, s0
    texld r2, r2, s0
    texld r3, r3, s0
    add r2, r2, r3
    mul r2, r2, c1.x
    lrp r0, c0.w, r2, r0
    mov oC0, r0
)";

// Occlusion from the depth texture: the centre against eight neighbours at SsaoParams.x pixels;
// a neighbour nearer by more than a small step darkens it, by SsaoParams.z in all. Flat depth
// gives white.
std::string Ssao() {
    std::string s = R"(
    ps_2_0
    def c20, 1.0, -1.0, 0.0, 0.125
    def c21, 0.002, 0.0, 0.0, 0.0
    dcl t0.xy
    dcl_2d s0
    mul r10.xy, c0, c1.x
    mov r11, c20.z
    texld r0, t0, s0
)";
    // Each neighbour's direction picks (1, -1, 0) of c20 for x and y.
    for (const char* direction : {"xzzz", "yzzz", "zxzz", "zyzz", "xxzz", "yyzz", "xyzz", "yxzz"})
        s += std::string("    mad r1.xy, r10, c20.") + direction + R"(, t0
    texld r1, r1, s0
    add r1.x, r0.x, -r1.x
    add r1.x, r1.x, -c21.x
    cmp r1.x, r1.x, c20.w, c20.z
    add r11.x, r11.x, r1.x
)";
    s += R"(
    mul r11.x, r11.x, c1.z
    add r11, c20.x, -r11.x
    mov oC0, r11
)";
    return s;
}

struct Constant {
    uint32_t reg;
    const char* name;
};

struct Pass {
    const char* name;
    std::string pixel;
    std::vector<Constant> constants;
    uint32_t textures;
    bool grid;
};

// The composites' constants: each kind names those of the kinds before it, and its own.
std::vector<Constant> CompositeConstants(size_t count) {
    static const Constant all[] = {{0, "ScreenDimsInv"},     {1, "BloomDimsInv"},
                                   {2, "BloomAmount"},       {3, "PostProcSaturation"},
                                   {4, "PostProcTintColor"}, {5, "PostProcTintColorComp"}};
    return std::vector<Constant>(all, all + count);
}

bool Assemble(const std::string& source, const char* name, std::vector<uint32_t>* tokens) {
    const ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "PostProcMatGen: %s: %s\n", name, result.error.c_str());
        return false;
    }
    *tokens = result.tokens;
    // Version 2 streams give every instruction its length, as devices check them.
    ShaderSetInstructionLengths(tokens);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: PostProcMatGen <output>\n");
        return 2;
    }
    const std::vector<Pass> passes = {
        {"BloomComposite", Composite(0), CompositeConstants(3), 2, false},
        {"BloomCompositeSmooth", Composite(1), CompositeConstants(3), 2, false},
        {"SaturationComposite", Composite(2), CompositeConstants(4), 2, false},
        {"TintComposite", Composite(3), CompositeConstants(6), 2, false},
        {"GridComposite", Composite(3), CompositeConstants(6), 2, true},
        {"BlurH", Blur(false), {{0, "BlurParams"}}, 1, false},
        {"BlurV", Blur(true), {{0, "BlurParams"}}, 1, false},
        {"Copy", COPY_PS, {{1, "ScreenDimsInv"}}, 1, false},
        {"Transfer", TRANSFER_PS, {{0, "TransferAmount"}, {2, "ScreenDimsInv"}}, 1, false},
        {"Quarter", Quarter(), {{0, "ScreenDimsInv"}}, 1, false},
        {"LevelFirst", Level(true), {{0, "ScreenDimsInv"}, {1, "ScreenViewport"}}, 1, false},
        {"LevelDown", Level(false), {{0, "ScreenDimsInv"}, {1, "ScreenViewport"}}, 1, false},
        {"LevelUp", Level(false), {{0, "ScreenDimsInv"}, {1, "ScreenViewport"}}, 1, false},
        {"AntiAlias", AA_PS, {{0, "ScreenDimsInv"}}, 1, false},
        {"MotionBlur", MOTION_PS, {{0, "MotionBlur"}}, 1, false},
        {"Ssao",
         Ssao(),
         {{0, "ScreenDimsInv"},
          {1, "SsaoParams"},
          {2, "ProjInv0"},
          {3, "ProjInv1"},
          {4, "ProjInv2"},
          {5, "ProjInv3"},
          {6, "ProjScale"}},
         1,
         false},
    };
    std::string out = "// Generated by PostProcMatGen: the post-processing passes' material files.\n";
    for (const Pass& pass : passes) {
        AmatShader vertex, pixel;
        if (!Assemble(pass.grid ? GRID_VS : QUAD_VS, pass.name, &vertex.tokens) ||
            !Assemble(pass.pixel, pass.name, &pixel.tokens))
            return 1;
        if (pass.grid)
            vertex.constants.push_back({10 | 1u << 16, "DistortAFT"});
        // The vertex program's table names the pixel program's constants too (at registers it
        // never reads): a back end that sends named constants by the vertex table alone still
        // finds them.
        for (size_t i = 0; i < pass.constants.size(); ++i) {
            pixel.constants.push_back({pass.constants[i].reg | 1u << 16, pass.constants[i].name});
            vertex.constants.push_back({uint32_t(64 + i) | 1u << 16, pass.constants[i].name});
        }
        AmatDx9 dx9;
        AmatPass p;
        for (uint32_t t = 0; t < pass.textures; ++t) {
            // Clamped addressing (states 1 and 2), bilinear magnification and minification (5
            // and 6), no mip levels (7): the downsamples rely on bilinear taps between texels.
            dx9.samplers.push_back(
                {t, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7), 3, 3, 2, 2, 0}});
            p.samplers.push_back(t);
        }
        dx9.shaders = {pixel, vertex};
        p.pixelShader = 0;
        p.vertexShader = 1;
        AmatTechnique technique;
        technique.passes = {p};
        dx9.techniques = {technique};
        AmatHeader header;
        header.textureCount = uint8_t(pass.textures);
        header.textureMask[0] = header.textureMask[1] = header.textureMask[2] = header.textureMask[3] =
            (1u << pass.textures) - 1;
        const std::vector<uint8_t> bytes =
            AmatWriter().Header(header).Layers({AmatLayer{}}).Dx9(dx9).Bytes(4);
        out += "static const uint8_t s_mat" + std::string(pass.name) + "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
            out += (i % 24 ? "" : "\n    ") + std::to_string(bytes[i]) + ",";
        out += "\n};\n";
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << out;
    if (!file) {
        std::fprintf(stderr, "PostProcMatGen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
