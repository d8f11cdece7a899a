// Shader work of the OpenGL ES 3 back end beside Mesa's compile of the text it makes: the
// translation of a pixel shader's tokens, a lit and textured generated vertex shader (generation
// and translation), and a two-stage texture-stage shader. Headless llvmpipe.
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "bench/BenchRatio.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool StartContext() {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    // Mesa would otherwise find a text it has compiled before in its cache and skip the work.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL) || !dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL) ||
        !GlBindInitDisplay())
        return false;
    const EGLDisplay display = GlBindGetDisplay();
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!g_gl.eglChooseConfig(display, configAttributes, &config, 1, &count) || !count)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLSurface surface = g_gl.eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    const EGLContext context = g_gl.eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    return surface && context && g_gl.eglMakeCurrent(display, surface, surface, context);
}

uint32_t R(uint32_t type, uint32_t n) {
    return 0x80000000u | ((type & 7) << 28) | ((type & 0x18) << 8) | n;
}
uint32_t D(uint32_t type, uint32_t n) {
    return R(type, n) | (0xFu << 16);
}
uint32_t S(uint32_t type, uint32_t n) {
    return R(type, n) | (0xE4u << 16);
}

// ps_2_0: texld r0, t0, s0; mul r0, r0, v0; mad r0, r0, c0, v0; mov oC0, r0.
const std::vector<uint32_t> PIXEL = {
    0xFFFF0200, 31,      0x80000000, D(3, 0), 31,       0x80000000, D(1, 0), 31,      0x80000000 | (2u << 27),
    D(10, 0),   66,      D(0, 0),    S(3, 0), R(10, 0), 5,          D(0, 0), S(0, 0), S(1, 0),
    4,          D(0, 0), S(0, 0),    S(2, 0), S(1, 0),  1,          D(8, 0), S(0, 0), 0x0000FFFF};

std::string PixelText() {
    const char* names[] = {"gcTint"};
    const uint32_t registers[] = {1u << 16};
    GlShaderSource source;
    source.tokens = PIXEL.data();
    source.tokenCount = uint32_t(PIXEL.size());
    source.constantCount = 1;
    source.names = names;
    source.registers = registers;
    std::string text;
    GlShaderGlslText(source, &text);
    return text;
}

constexpr uint32_t VERTEX_KEY = 0x112;  // 2 directional and 2 point lights, haze, diffuse
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
const uint32_t TEX_GEN[2] = {0, 0x2432};

std::string VertexText() {
    TArray<uint32_t> tokens, constants;
    GlShaderGenVertexCreate(&tokens, &constants, VERTEX_KEY, VERTEX_FORMAT, 2, TEX_GEN, 67);
    std::string text;
    GlShaderGenVertexText(tokens, constants, VERTEX_FORMAT, &text);
    return text;
}

const uint32_t STAGES[] = {0x7E, 4, 2, 0, 4, 2, 0, 0, 0x7E, 13, 2, 1, 2, 2, 1, 0};

void Compile(benchmark::State& state, GLenum type, const std::string& text) {
    uint32_t n = 0;
    for (auto _ : state) {
        // A text of its own each time, so that no cache of Mesa's can answer.
        const std::string unique = text + "// " + std::to_string(n++) + "\n";
        const GLuint shader = GlCompileShader(type, uint32_t(unique.size()), unique.c_str());
        if (!shader)
            state.SkipWithError("Mesa refused the text");
        g_gl.glDeleteShader(shader);
    }
}

void Translate_Ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PixelText());
}
BENCHMARK(Translate_Ours)->Unit(benchmark::kMicrosecond);
void Translate_Peer(benchmark::State& state) {
    Compile(state, GL_FRAGMENT_SHADER, PixelText());
}
BENCHMARK(Translate_Peer)->Unit(benchmark::kMicrosecond);

void GenVertex_Ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VertexText());
}
BENCHMARK(GenVertex_Ours)->Unit(benchmark::kMicrosecond);
void GenVertex_Peer(benchmark::State& state) {
    Compile(state, GL_VERTEX_SHADER, VertexText());
}
BENCHMARK(GenVertex_Peer)->Unit(benchmark::kMicrosecond);

void GenTss_Ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GlShaderGenTssText(0, 0, 1, 0, 16, STAGES));
}
BENCHMARK(GenTss_Ours)->Unit(benchmark::kMicrosecond);
void GenTss_Peer(benchmark::State& state) {
    Compile(state, GL_FRAGMENT_SHADER, GlShaderGenTssText(0, 0, 1, 0, 16, STAGES));
}
BENCHMARK(GenTss_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!StartContext()) {
        std::fprintf(stderr, "no headless GL ES 3 context (Mesa's EGL and GLES libraries)\n");
        return 1;
    }
    return BenchRunWithRatios(argc, argv);
}
