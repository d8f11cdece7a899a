// A 2,000-item draw batch through the OpenGL ES 3 back end beside the same draws as a plain GL loop
// without caches (one program, one vertex array, the matrix and colour sent before every draw).
// Headless llvmpipe; the core's geometry and view answers come from fixed test data.
#include "Engine/Gr/Gles3/GlDraw.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "bench/BenchHeadlessWindow.h"
#include "bench/BenchRatio.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ITEMS = 2000;

// One quad of positions and colours.
const float QUAD[4][4] = {
    {-0.5f, -0.5f, 0.5f, 0}, {0.5f, -0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0.5f, 0}};
const uint16_t INDICES[6] = {0, 1, 2, 0, 2, 3};
std::vector<uint8_t> s_vertices;

bool GetPass(uint32_t, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, uint32_t* passFlags,
             uint32_t* flipMask, bool* last) {
    if (pass)
        return false;
    out[0] = {0x10 | 0x20, 0, 0, 0, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    out[1] = {0, 0, 0, 0, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    stageCount[pass] = 2;
    *passFlags = 0;
    *flipMask = 0;
    *last = true;
    return true;
}
bool NoBinary(uint32_t) {
    return false;
}
void SetBit(uint32_t, uint32_t, uint32_t) {}
void Perf(uint32_t, uint32_t) {}
void Indices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = 6;
    *indices = INDICES;
    *vertexCount = 4;
}
void Vertices(uint32_t, uint32_t* count, const void** vertices, uint32_t* fvf) {
    *count = 4;
    *vertices = s_vertices.data();
    *fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE;
}
void Matrices(uint32_t, float* view, float* projection, float* eye) {
    for (uint32_t i = 0; i < 16; ++i)
        view[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    eye[0] = eye[1] = eye[2] = 0;
}
// The items' model matrix: the identity, or a shrink to a pixel or two, which leaves each side
// the per-draw work without the per-pixel work of the fragment programs.
float s_model[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
void Model(uint32_t, uint32_t, uint32_t* count, const float (**out)[16]) {
    *count = 1;
    *out = s_model;
}
void SetItemSize(benchmark::State& state) {
    s_model[0][0] = s_model[0][5] = state.range(0) ? 0.01f : 1.0f;
}

// The library is opened with local symbols, so the entry points the benchmark calls itself
// (glFinish, glUniformMatrix4fv) are looked up in it by handle: a look-up in the global scope
// finds nothing, and then neither side waited for its frame and the peer sent no matrix.
void* GlesLibrary() {
    static void* s_library = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    return s_library;
}

template <typename F>
F GlesEntry(const char* name) {
    return reinterpret_cast<F>(dlsym(GlesLibrary(), name));
}

struct BenchEnv {
    HGrDevice device = nullptr;
    uint32_t id = 0;
    std::vector<uint8_t> batch;
    GLuint program = 0, array = 0, vertexBuffer = 0, indexBuffer = 0;
    GLint matrix = -1, color = -1;
};

GLuint Compile(GLenum kind, const char* text) {
    const GLuint shader = g_gl.glCreateShader(kind);
    g_gl.glShaderSource(shader, 1, &text, nullptr);
    g_gl.glCompileShader(shader);
    return shader;
}

BenchEnv* Env() {
    static BenchEnv* s_env = [] {
        setenv("EGL_PLATFORM", "surfaceless", 1);
        if (!dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL) || !GlesLibrary())
            return static_cast<BenchEnv*>(nullptr);
        auto* env = new BenchEnv;
        GlDdiBind();
        GlDevSetWindowCreate(&CBenchWindow::Create);
        env->device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
        env->id = GrDeviceGetCurrentId();
        GrDeviceSetModeMetric(env->device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 256);
        GrDeviceSetModeMetric(env->device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 256);
        GrDeviceSetMode(env->device, GR_MODE_WINDOWED);
        if (!GrDeviceValidate(env->device))
            return static_cast<BenchEnv*>(nullptr);
        auto set = [](uint32_t slot, auto proc) {
            g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc);
        };
        set(GR_CORE_MATERIAL_GET_PASS, &GetPass);
        set(GR_CORE_MATERIAL_IS_BINARY, &NoBinary);
        set(GR_CORE_ID_SET_BIT, &SetBit);
        set(GR_CORE_PERF_ADD_COUNTER, &Perf);
        set(GR_CORE_GEOSET_GET_INDICES, &Indices);
        set(GR_CORE_GEOSET_GET_VERTICES, &Vertices);
        set(GR_CORE_FRUSTUM_GET_MATRICES, &Matrices);
        set(GR_CORE_MODEL_GET_MATRICES_4X4, &Model);
        s_vertices.resize(sizeof(QUAD));
        for (uint32_t i = 0; i < 4; ++i) {
            std::memcpy(s_vertices.data() + 16 * i, QUAD[i], 12);
            const uint32_t argb = 0xFF204080;
            std::memcpy(s_vertices.data() + 16 * i + 12, &argb, 4);
        }
        // The batch: one pass record, then ITEMS draws of the geoset with changing colours.
        auto word = [env](uint32_t value) {
            const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                      uint8_t(value >> 24)};
            env->batch.insert(env->batch.end(), bytes, bytes + 4);
        };
        const uint32_t total = 16 + 16 + 48 * ITEMS;
        for (uint32_t w : {16u, uint32_t(DDI_CMD_DRAW_BATCH), 0u, total})
            word(w);
        for (uint32_t w : {16u, uint32_t(DDI_CMD_BATCH_MATERIAL), 900u, 0x20000u})
            word(w);
        for (uint32_t i = 0; i < ITEMS; ++i)
            for (uint32_t w : {48u, uint32_t(DDI_CMD_BATCH_DRAW_GEOSET), 1u, 0u, 2u, 3u, 0u, 0xFF000000u | i,
                               0u, 0u, 0u, 0u})
                word(w);

        // The plain loop's objects.
        const GLuint vs = Compile(GL_VERTEX_SHADER,
                                  "#version 300 es\nlayout(location = 0) in vec3 p;\nuniform mat4 m;\n"
                                  "void main() { gl_Position = m * vec4(p, 1.0); }\n");
        const GLuint fs = Compile(GL_FRAGMENT_SHADER,
                                  "#version 300 es\nprecision mediump float;\nuniform vec4 c;\nout vec4 o;\n"
                                  "void main() { o = c; }\n");
        env->program = GlLinkProgram(vs, fs);
        env->matrix = g_gl.glGetUniformLocation(env->program, "m");
        env->color = g_gl.glGetUniformLocation(env->program, "c");
        g_gl.glGenVertexArrays(1, &env->array);
        g_gl.glGenBuffers(1, &env->vertexBuffer);
        g_gl.glGenBuffers(1, &env->indexBuffer);
        return env;
    }();
    return s_env;
}

void RunOurs(BenchEnv* env, void (*finish)()) {
    DdiExecute(GR_INTERFACE_GL, env->id, uint32_t(env->batch.size()), env->batch.data(), nullptr, GR_QUEUES);
    if (finish)
        finish();
}

void BM_GlBatch_Ours(benchmark::State& state) {
    BenchEnv* env = Env();
    if (!env) {
        state.SkipWithError("no GL ES 3 device");
        return;
    }
    auto finish = GlesEntry<void (*)()>("glFinish");
    if (!finish) {
        state.SkipWithError("no glFinish");
        return;
    }
    SetItemSize(state);
    // The first batch builds the program and Mesa compiles its shader variants: a cost of the
    // first frame, not of every frame, and the peer's loop pays its own the same way below.
    RunOurs(env, finish);
    for (auto _ : state)
        RunOurs(env, finish);
}

void BM_GlBatch_Peer(benchmark::State& state) {
    BenchEnv* env = Env();
    if (!env) {
        state.SkipWithError("no GL ES 3 device");
        return;
    }
    auto finish = GlesEntry<void (*)()>("glFinish");
    auto uniformMatrix = GlesEntry<void (*)(GLint, GLsizei, GLboolean, const GLfloat*)>("glUniformMatrix4fv");
    if (!finish || !uniformMatrix) {
        state.SkipWithError("no glFinish or glUniformMatrix4fv");
        return;
    }
    SetItemSize(state);
    for (bool warm = false;; warm = true) {
        if (warm && !state.KeepRunning())
            break;
        g_gl.glUseProgram(env->program);
        g_gl.glBindVertexArray(env->array);
        g_gl.glBindBuffer(GL_ARRAY_BUFFER, env->vertexBuffer);
        g_gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s_vertices.size()), s_vertices.data(), GL_STATIC_DRAW);
        g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, env->indexBuffer);
        g_gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(INDICES), INDICES, GL_STATIC_DRAW);
        g_gl.glEnableVertexAttribArray(0);
        g_gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
        for (uint32_t i = 0; i < ITEMS; ++i) {
            uniformMatrix(env->matrix, 1, GL_FALSE, s_model[0]);
            g_gl.glUniform4f(env->color, float(i & 0xFF) / 255.0f, 0, 0, 1);
            g_gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        g_gl.glBindVertexArray(0);
        finish();
    }
}

// Argument 0: quads over a quarter of the window; 1: quads of a pixel or two.
BENCHMARK(BM_GlBatch_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlBatch_Peer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
