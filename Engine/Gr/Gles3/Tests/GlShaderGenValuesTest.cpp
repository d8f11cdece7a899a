// Generated fixed-function vertex shaders run by Mesa (llvmpipe) with transform feedback: one
// vertex through each shader, every output against the formula of its lighting, haze, skinning or
// texture-coordinate source worked out here in double precision.
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using V4 = std::array<double, 4>;
using Rows3 = std::array<V4, 3>;
constexpr double SKIP = 1e300;  // a component the shader leaves as it likes

double Dot3(const V4& a, const V4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Dot4(const V4& a, const V4& b) {
    return Dot3(a, b) + a[3] * b[3];
}
// Only x, y and z are scaled and w is passed through. The vector must not have zero length, as the
// division would give NaN and fail every comparison.
V4 Normalised(V4 v) {
    const double l = std::sqrt(Dot3(v, v));
    return {v[0] / l, v[1] / l, v[2] / l, v[3]};
}
// w is subtracted too, which gives 0 for two points with w = 1. Where w carries something else, as
// in the point light's position, the caller has to overwrite it.
V4 Sub(const V4& a, const V4& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}
V4 Neg(const V4& a) {
    return {-a[0], -a[1], -a[2], -a[3]};
}
// A point or direction times a matrix of three registers: component i is its dot product with
// register i (w of the point taken as 1, of a direction as 0).
V4 Times(const Rows3& m, const V4& v, bool point) {
    const V4 p = {v[0], v[1], v[2], point ? 1.0 : 0.0};
    // w comes out as 1 for directions as well, so the results of a direction are only good for
    // three-component products.
    return {Dot4(p, m[0]), Dot4(p, m[1]), Dot4(p, m[2]), 1.0};
}
// The transpose of a matrix's rotation applied to a direction.
V4 Back(const Rows3& m, const V4& s) {
    // The transpose undoes the matrix only if its rows are perpendicular and of unit length, which
    // holds for the scene's world matrix. Component 3 gathers the translations and is not used by
    // the callers.
    V4 t{};
    for (int j = 0; j < 4; ++j)
        t[size_t(j)] = s[0] * m[0][size_t(j)] + s[1] * m[1][size_t(j)] + s[2] * m[2][size_t(j)];
    return t;
}

// The matrix that applies b, then a.
Rows3 Product(const Rows3& a, const Rows3& b) {
    Rows3 m{};
    // The matrices have an unwritten fourth row of (0, 0, 0, 1), hence the translation of a is
    // added in column 3 only. For view times world, element [0][3] is 0.9 * 1 + 0.1 * -2 + 0 * 0.5
    // + 0.5 = 1.2.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 4; ++j)
            m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + (j == 3 ? a[i][3] : 0.0);
    return m;
}

// The built-in constants every case loads (names as the shaders declare them).
struct Scene {
    // The world matrix is a rotation about z plus a translation. Back relies on this, so a scale
    // added here would make its results wrong.
    Rows3 world = {{{0.8, -0.6, 0.0, 1.0}, {0.6, 0.8, 0.0, -2.0}, {0.0, 0.0, 1.0, 0.5}}};
    // These rows are not of unit length, so a normal taken to view space has to be normalised
    // again.
    Rows3 view = {{{0.9, 0.1, 0.0, 0.5}, {-0.1, 1.0, 0.2, 0.1}, {0.05, -0.2, 1.1, 3.0}}};
    // The draw code loads the product of the two, so the shaders may take either path to it.
    Rows3 worldView = Product(view, world);
    // This is not the product of the other matrices. A shader that takes an unskinned vertex to
    // clip space through world and viewProj gives different numbers and fails.
    std::array<V4, 4> worldViewProj = {
        {{0.9, 0.1, 0.0, 0.2}, {-0.1, 1.1, 0.3, -0.4}, {0.2, 0.0, 0.8, 1.5}, {0.0, 0.1, 0.2, 3.0}}};
    std::array<V4, 4> viewProj = {
        {{1.1, 0.0, 0.1, 0.0}, {0.0, 0.9, -0.2, 0.3}, {0.1, 0.1, 0.7, 2.0}, {0.05, 0.0, 0.3, 2.5}}};
    V4 camera = {1.5, -0.5, 2.0, 1.0};
    V4 ambient = {0.1, 0.15, 0.2, 0.05};
    // Both directions have unit length and point away from the light, so the formulas negate them
    // to get the vector towards it.
    V4 dir[2] = {{0.0, -0.6, -0.8, 0.0}, {0.6, 0.0, -0.8, 0.0}};
    // The red of -1.5 drives the second light's sum below zero, which the dual lighting case needs
    // for its negative part.
    V4 dirColor[2] = {{0.7, 0.6, 0.5, 1.0}, {-1.5, 0.3, 0.2, 0.5}};
    // In PointTerm the w of the position scales the light's strength, and the w of its colour is
    // the range beyond which it adds nothing.
    V4 ptPos = {2.0, 1.0, 1.5, 1.8};
    V4 ptColor = {0.3, 0.9, 0.4, 10.0};
    // Haze at view depth z is w - z * haze.z. In hazeHeight, z and w do the same for the world
    // height, and y is the slope of the floor.
    V4 haze = {0.0, 0.0, 0.05, 1.2};
    V4 hazeHeight = {0.0, 0.15, 0.3, 0.9};
    Rows3 texTrans[2] = {{{{0.5, 0.1, 0.2, 0.3}, {-0.2, 0.7, 0.1, 0.05}, {0.3, 0.3, 0.3, 0.1}}},
                         {{{0.2, -0.4, 0.6, 0.1}, {0.9, 0.1, -0.3, 0.2}, {0.05, 0.5, 0.25, -0.3}}}};
    Rows3 bone = {{{0.0, -1.0, 0.0, 0.5}, {1.0, 0.0, 0.0, 0.25}, {0.0, 0.0, 1.0, -1.0}}};
    uint32_t boneIndex = 5;

    std::map<std::string, std::vector<double>> Uniforms() const {
        std::map<std::string, std::vector<double>> u;
        // The registers lie one after another in memory, so n of them are copied as a single run
        // of 4 * n doubles.
        auto put = [&](const char* name, const V4* regs, size_t n) {
            u[name] = std::vector<double>(&regs[0][0], &regs[0][0] + 4 * n);
        };
        put("grWorld", world.data(), 3);
        put("grWorldView", worldView.data(), 3);
        put("grView", view.data(), 3);
        put("grWorldViewProj", worldViewProj.data(), 4);
        put("grViewProj", viewProj.data(), 4);
        put("grCameraPosition", &camera, 1);
        put("grLightAmbient", &ambient, 1);
        put("grLightDirDir0", &dir[0], 1);
        put("grLightDirDir1", &dir[1], 1);
        put("grLightDirDiffuse0", &dirColor[0], 1);
        put("grLightDirDiffuse1", &dirColor[1], 1);
        put("grLightPtPos0", &ptPos, 1);
        put("grLightPtDiffuse0", &ptColor, 1);
        put("grHazeParams", &haze, 1);
        put("grHazeHeight", &hazeHeight, 1);
        put("grTexTrans0", texTrans[0].data(), 3);
        put("grTexTrans1", texTrans[1].data(), 3);
        // Every bone but one is a plain translation far away, so that a wrong bone shows.
        std::vector<double> bones;
        // There are 67 bones of three registers each, the same 67 that Run passes to the
        // generator. The x translation of 100 + b also tells from a failed result which bone was
        // used.
        for (uint32_t b = 0; b < 67; ++b) {
            const Rows3 far = {{{1, 0, 0, 100.0 + b}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
            for (const V4& r : b == boneIndex ? bone : far)
                bones.insert(bones.end(), r.begin(), r.end());
        }
        u["grBones"] = bones;
        return u;
    }
};

// The vertex every case draws.
const V4 P = {0.5, -0.25, 0.75, 1.0};
// The length is about 0.997 and not 1, so a shader that leaves out the normalisation misses the
// tolerance in Check.
const V4 N = {0.2, 0.3, 0.93, 0.0};
const double UV[2] = {0.3, 0.6};
// The packed frame: normal, tangent and bitangent words, each read as (byte 2, byte 1, byte 0) and
// unpacked from [0, 1] to [-1, 1].
const uint8_t FRAME[12] = {250, 40, 30, 0, 20, 60, 240, 0, 35, 235, 110, 0};
// k is 0 for the normal, 1 for the tangent and 2 for the bitangent. The fourth byte of each word
// is not read, and the vector is not normalised here.
V4 FrameVector(int k) {
    auto unpack = [](uint8_t b) { return b / 255.0 * 2.0 - 1.0; };
    return {unpack(FRAME[4 * k + 2]), unpack(FRAME[4 * k + 1]), unpack(FRAME[4 * k]), 0.0};
}

class GlShaderGenValues : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlTest::GlDeviceTest::SetUp();
        Create(8, 8);
    }

    // Vertex bytes in the format's order: position, group bytes, normal, diffuse bytes, sets.
    static std::vector<uint8_t> Vertex(uint32_t fvf, const uint8_t group[4], const uint8_t diffuse[4]) {
        // The position is always written and each other part only if its flag is set, so the bytes
        // match the layout that GlFvfBindAttributes sets up for the same format.
        std::vector<uint8_t> bytes;
        auto floats = [&](std::initializer_list<double> values) {
            for (double v : values) {
                const float f = float(v);
                const auto* b = reinterpret_cast<const uint8_t*>(&f);
                bytes.insert(bytes.end(), b, b + 4);
            }
        };
        floats({P[0], P[1], P[2]});
        if (fvf & GR_FVF_GROUP)
            bytes.insert(bytes.end(), group, group + 4);
        if (fvf & GR_FVF_NORMAL)
            floats({N[0], N[1], N[2]});
        if (fvf & GR_FVF_DIFFUSE)
            bytes.insert(bytes.end(), diffuse, diffuse + 4);
        if (fvf & GR_FVF_TANGENT_FRAME)
            bytes.insert(bytes.end(), FRAME, FRAME + 12);
        // Bits 8 to 15 of the format hold the number of texture-coordinate sets. Each set gets the
        // same UV pair.
        for (uint32_t set = 0; set < ((fvf >> 8) & 0xFF); ++set)
            floats({UV[0], UV[1]});
        return bytes;
    }

    // Runs one vertex through the generated shader and returns the four words of each varying.
    bool Run(uint32_t key, uint32_t fvf, const std::vector<uint32_t>& texGen,
             const std::vector<const char*>& varyings, const std::vector<uint8_t>& vertex,
             const std::map<std::string, std::vector<double>>& uniforms, std::vector<V4>* out,
             std::string* text) {
        // The generator works in two steps: Create fills the tokens and constants from the key and
        // format, and Text turns both into GLSL. Either step can refuse, which ends the run.
        TArray<uint32_t> tokens, constants;
        if (!GlShaderGenVertexCreate(&tokens, &constants, key, fvf, uint32_t(texGen.size()), texGen.data(),
                                     67))
            return false;
        if (!GlShaderGenVertexText(tokens, constants, fvf, text))
            return false;
        // The text is already with the caller at this point, so a shader that does not compile is
        // printed with the failure message.
        const GLuint vs = GlCompileShader(GL_VERTEX_SHADER, uint32_t(text->size()), text->c_str());
        // A GLSL ES program needs a fragment shader to link. Its output is never looked at, since
        // rasterisation is switched off for the draw.
        const char fsText[] =
            "#version 300 es\nprecision highp float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        const GLuint fs = GlCompileShader(GL_FRAGMENT_SHADER, uint32_t(sizeof(fsText) - 1), fsText);
        if (!vs || !fs)
            return false;
        const GLuint program = g_gl.glCreateProgram();
        g_gl.glAttachShader(program, vs);
        g_gl.glAttachShader(program, fs);
        // The list of captured varyings takes effect at the link, so it has to be set before
        // glLinkProgram. Interleaved capture writes them to one buffer in the order of the list.
        GlTest::Fn<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings")(
            program, GLsizei(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
        g_gl.glLinkProgram(program);
        GLint linked = 0;
        g_gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        // glUniform4fv writes to the program in use, so this must come before the uniforms.
        g_gl.glUseProgram(program);
        // Every case sends the full set of constants. A name that the shader does not use has
        // location -1, which GL ignores without an error.
        for (const auto& [name, values] : uniforms) {
            const std::vector<float> f(values.begin(), values.end());
            g_gl.glUniform4fv(g_gl.glGetUniformLocation(program, name.c_str()), GLsizei(f.size() / 4),
                              f.data());
        }
        GLuint array = 0, buffer = 0, feedback = 0;
        g_gl.glGenVertexArrays(1, &array);
        g_gl.glBindVertexArray(array);
        g_gl.glGenBuffers(1, &buffer);
        g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        g_gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex.size()), vertex.data(), GL_STATIC_DRAW);
        // The attributes take the buffer bound to GL_ARRAY_BUFFER at the moment of the call, so
        // the vertex buffer is bound and filled first.
        GlFvfBindAttributes(Context(), fvf, 0);
        // Four floats are counted for each varying, so every captured varying must be a vec4. A
        // narrower one would shift all those behind it in the interleaved buffer.
        const size_t words = 4 * varyings.size();
        g_gl.glGenBuffers(1, &feedback);
        g_gl.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
        g_gl.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(words * 4), nullptr, GL_STATIC_READ);
        g_gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
        // Only the captured outputs matter, so the point is dropped before rasterisation. The mode
        // given to glBeginTransformFeedback must match that of the draw, here GL_POINTS for both.
        g_gl.glEnable(GL_RASTERIZER_DISCARD);
        GlTest::Fn<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback")(GL_POINTS);
        g_gl.glDrawArrays(GL_POINTS, 0, 1);
        GlTest::Fn<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback")();
        g_gl.glDisable(GL_RASTERIZER_DISCARD);
        const auto* mapped = static_cast<const float*>(GlTest::Fn<PFNGLMAPBUFFERRANGEPROC>(
            "glMapBufferRange")(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(words * 4), GL_MAP_READ_BIT));
        // GL holds an error until it is asked for, so this one check covers the whole sequence of
        // calls above.
        const bool ok = mapped != nullptr && g_gl.glGetError() == GL_NO_ERROR;
        // The results are copied before the buffer is unmapped, after which the pointer is no
        // longer valid. If the map failed, the caller gets an empty list and false.
        out->clear();
        for (size_t i = 0; mapped && i < varyings.size(); ++i)
            out->push_back({mapped[4 * i], mapped[4 * i + 1], mapped[4 * i + 2], mapped[4 * i + 3]});
        GlTest::Fn<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer")(GL_TRANSFORM_FEEDBACK_BUFFER);
        g_gl.glBindVertexArray(0);
        g_gl.glDeleteBuffers(1, &buffer);
        g_gl.glDeleteBuffers(1, &feedback);
        g_gl.glDeleteVertexArrays(1, &array);
        g_gl.glDeleteProgram(program);
        g_gl.glDeleteShader(vs);
        g_gl.glDeleteShader(fs);
        return ok;
    }
};

struct Case {
    const char* what;
    uint32_t key;
    uint32_t fvf;
    std::vector<uint32_t> texGen;
    std::vector<const char*> varyings;
    // Works out the expected varyings, in the order of the varyings list, from the scene as it is
    // after "change" has run.
    std::function<std::vector<V4>(const Scene&)> expected;
    std::function<void(Scene*)> change = nullptr;
};

void Check(const Case& c, const std::vector<V4>& expected, const std::vector<V4>& got,
           const std::string& text) {
    // The assertion leaves this function on a mismatch, so the loops below can index both lists
    // with the same v.
    ASSERT_EQ(expected.size(), got.size()) << c.what;
    for (size_t v = 0; v < expected.size(); ++v)
        for (size_t i = 0; i < 4; ++i) {
            // The exact comparison works because SKIP is only copied into expected values and
            // never calculated with.
            if (expected[v][i] == SKIP)
                continue;
            // The tolerance is absolute up to 1 and relative above it: an expected 4.8325 allows
            // about 9.7e-5. This leaves room for the shader's single precision against the doubles
            // here.
            EXPECT_NEAR(expected[v][i], got[v][i], 2e-5 * std::max(1.0, std::fabs(expected[v][i])))
                << c.what << ": " << c.varyings[v] << " component " << i << "\n"
                << text;
        }
}

// Values shared by the formulas of the unskinned cases.
struct Derived {
    V4 world, normal, eye, view, viewNormal;
    double facing;
    // The order counts: the eye vector needs the world position, and the facing term is the
    // product of the eye vector and the world normal.
    explicit Derived(const Scene& s) {
        world = Times(s.world, P, true);
        normal = Normalised(Times(s.world, N, false));
        eye = Normalised(Sub(s.camera, world));
        view = Times(s.worldView, P, true);
        viewNormal = Normalised(Times(s.worldView, N, false));
        facing = Dot3(eye, normal);
    }
};

double DirTerm(const Scene& s, const V4& normal, int i, uint32_t key, double facing) {
    double t = Dot3(normal, Neg(s.dir[i]));
    // The wrapped form moves the cosine from [-1, 1] to [0, 1] and squares it, so 0 gives 0.25 and
    // -1 gives 0.
    if (key & 0x800)
        t = (t * 0.5 + 0.5) * (t * 0.5 + 0.5);
    // With 0x400 the term is multiplied by the facing term and not clamped, so it can go negative.
    // Without it, facing is not read and callers pass 0.
    return (key & 0x400) ? t * facing : std::max(t, 0.0);
}

double PointTerm(const Scene& s, const V4& world, const V4& normal, uint32_t key, double facing) {
    V4 l = Sub(s.ptPos, world);
    // In the default scene the offset from P to the light is (0.45, 2.9, 0.25), so d is about
    // 2.945. That is inside the range of 10, but outside the 0.5 that one case sets.
    const double d = std::sqrt(Dot3(l, l));
    l = {l[0] / d, l[1] / d, l[2] / d, 0.0};
    double t = Dot3(normal, l);
    t = (key & 0x400) ? t * facing : std::max(t, 0.0);
    t = t / d * s.ptPos[3];
    // The light falls off with 1 / d and ends abruptly at its range, with no fading towards it.
    return d < s.ptColor[3] ? t : 0.0;
}

V4 Add(const V4& acc, double t, const V4& c) {
    return {acc[0] + t * c[0], acc[1] + t * c[1], acc[2] + t * c[2], acc[3] + t * c[3]};
}

// The scale applies to the colour only. Alpha is replaced by 1, whatever the lights have added to
// it.
V4 Rgb1(const V4& v, double scale) {
    return {v[0] * scale, v[1] * scale, v[2] * scale, 1.0};
}

// The distance and height haze's three terms at P: the distance term, the height term and the
// floor the fog keeps above.
struct HeightHaze {
    double distance, height, floor;
};
HeightHaze HeightHazeAt(const Scene& s) {
    // At P the view depth is 4.8325 and the world height 1.25. With the default constants the
    // distance term is 0.958, the height term 0.525 and the floor 0.275.
    const double z = Times(s.worldView, P, true)[2];
    const double wz = Times(s.world, P, true)[2];
    return {s.haze[3] - z * s.haze[2], s.hazeHeight[3] - wz * s.hazeHeight[2], 1.0 - z * s.hazeHeight[1]};
}

TEST_F(GlShaderGenValues, LightingHazeSkinningAndTextureSourcesFollowTheirFormulas) {
    const uint32_t PN = GR_FVF_POSITION | GR_FVF_NORMAL;
    const uint32_t PNT = PN | GR_FVF_TEXCOORDS(1);
    // In the keys, 0x100 asks for v_output0 and 0x200 for v_output1, 0x400 for the facing term,
    // 0x800 for wrapping, 0x1000 for halving and 0x40 for height haze. The lowest bits count
    // directional lights, and 1 << 3 adds a point light.
    const std::vector<Case> cases = {
        {"one directional light, wrapped and halved",
         0x100 | 0x800 | 0x1000 | 1,
         PN,
         {},
         {"v_output0"},
         [](const Scene& s) {
             const Derived d(s);
             return std::vector<V4>{
                 Rgb1(Add(s.ambient, DirTerm(s, d.normal, 0, 0x800, 0), s.dirColor[0]), 0.5)};
         }},
        {"directional and point light times the facing term",
         0x100 | 0x400 | 1 | (1 << 3),
         PN,
         {},
         {"v_output0"},
         [](const Scene& s) {
             const Derived d(s);
             V4 acc = Add(s.ambient, DirTerm(s, d.normal, 0, 0x400, d.facing), s.dirColor[0]);
             acc = Add(acc, PointTerm(s, d.world, d.normal, 0x400, d.facing), s.ptColor);
             return std::vector<V4>{Rgb1(acc, 1.0)};
         }},
        {"a point light beyond its range adds nothing",
         0x100 | (1 << 3),
         PN,
         {},
         {"v_output0"},
         [](const Scene& s) { return std::vector<V4>{Rgb1(s.ambient, 1.0)}; },
         [](Scene* s) { s->ptColor[3] = 0.5; }},
        {"dual lighting with two directional lights",
         0x300 | 2,
         PN,
         {},
         {"v_output0", "v_output1"},
         [](const Scene& s) {
             const Derived d(s);
             // With both outputs asked for, light 0 goes to the first without ambient, while light
             // 1 goes to the second together with the ambient colour.
             const V4 acc = Add({0, 0, 0, 0}, DirTerm(s, d.normal, 0, 0, 0), s.dirColor[0]);
             const V4 dual = Add(s.ambient, DirTerm(s, d.normal, 1, 0, 0), s.dirColor[1]);
             // The red of the dual sum is about 0.1 - 1.5 * 0.758 = -1.04. If a change to the
             // scene made it positive, the min below would add nothing and the case would no
             // longer cover it.
             EXPECT_LT(dual[0], 0.0) << "the case needs a negative dual term";
             V4 d0;
             for (size_t i = 0; i < 4; ++i)
                 d0[i] = acc[i] + std::min(dual[i], 0.0);
             return std::vector<V4>{d0, Rgb1(dual, 1.0)};
         }},
        {"dual lighting with one directional and one point light, halved",
         0x300 | 0x1000 | 1 | (1 << 3),
         PN,
         {},
         {"v_output0", "v_output1"},
         [](const Scene& s) {
             const Derived d(s);
             const V4 acc = Add({0, 0, 0, 0}, DirTerm(s, d.normal, 0, 0, 0), s.dirColor[0]);
             const V4 dual = Add(s.ambient, PointTerm(s, d.world, d.normal, 0, 0), s.ptColor);
             V4 d0;
             for (size_t i = 0; i < 4; ++i)
                 d0[i] = (acc[i] + std::min(dual[i], 0.0)) * 0.5;
             return std::vector<V4>{d0, Rgb1(dual, 0.5)};
         },
         [](Scene* s) {
             // The darker ambient makes the dual sum negative in red and blue and leaves it
             // positive in green, so both sides of the min are covered.
             s->ambient = {-0.3, 0.1, -0.2, 0.0};
         }},
        {"dual lighting with exactly one light",
         0x300 | 1,
         PN,
         {},
         {"v_output0", "v_output1"},
         [](const Scene& s) {
             const Derived d(s);
             // The only light goes to the first output, and the second is left with the bare
             // ambient colour.
             return std::vector<V4>{Add({0, 0, 0, 0}, DirTerm(s, d.normal, 0, 0, 0), s.dirColor[0]),
                                    Rgb1(s.ambient, 1.0)};
         }},
        {"dual lighting alone starts at light 1",
         0x200 | 2,
         PN,
         {},
         {"v_output1"},
         [](const Scene& s) {
             const Derived d(s);
             return std::vector<V4>{Rgb1(Add(s.ambient, DirTerm(s, d.normal, 1, 0, 0), s.dirColor[1]), 1.0)};
         }},
        {"a vertex colour is passed to both outputs",
         0x300 | 2,
         PN | GR_FVF_DIFFUSE,
         {},
         {"v_output0", "v_output1"},
         [](const Scene&) {
             // Bytes in memory 0x20, 0x40, 0x80, 0xFF: blue, green, red, alpha.
             const V4 c = {0x80 / 255.0, 0x40 / 255.0, 0x20 / 255.0, 1.0};
             // The vertex colour takes the place of the lighting: the key still asks for two
             // lights, but neither they nor the ambient colour change it.
             return std::vector<V4>{c, c};
         }},
        {"an unlit position-only vertex is white",
         0x300 | 2,
         GR_FVF_POSITION,
         {},
         {"v_output0", "v_output1"},
         [](const Scene&) {
             return std::vector<V4>{{1, 1, 1, 1}, {1, 1, 1, 1}};
         }},
        {"distance haze",
         0,
         GR_FVF_POSITION,
         {},
         {"gl_Position", "v_fog"},
         [](const Scene& s) {
             V4 clip;
             for (size_t i = 0; i < 4; ++i)
                 clip[i] = Dot4(P, s.worldViewProj[i]);
             const double z = Times(s.worldView, P, true)[2];
             // The haze value is in x alone, so the other three components are not compared.
             return std::vector<V4>{clip, {s.haze[3] - z * s.haze[2], SKIP, SKIP, SKIP}};
         }},
        {"distance and height haze, height limited",
         0x40,
         GR_FVF_POSITION,
         {},
         {"v_fog"},
         [](const Scene& s) {
             const auto [a, b, c] = HeightHazeAt(s);
             // The two checks make sure that the height term lies between the other two and
             // decides the result: max(min(0.958, 0.525), 0.275) = 0.525.
             EXPECT_LT(b, a);
             EXPECT_GT(b, c);
             return std::vector<V4>{{std::max(std::min(a, b), c), SKIP, SKIP, SKIP}};
         }},
        {"distance and height haze, floor term",
         0x40,
         GR_FVF_POSITION,
         {},
         {"v_fog"},
         [](const Scene& s) {
             const auto [a, b, c] = HeightHazeAt(s);
             EXPECT_GT(c, std::min(a, b));
             return std::vector<V4>{{std::max(std::min(a, b), c), SKIP, SKIP, SKIP}};
         },
         [](Scene* s) {
             // The negative slope lifts the floor to 1 + 4.8325 * 0.05, about 1.242, while the
             // height term drops to -0.175. The expected value above 1 shows that the vertex
             // shader does not clamp the haze.
             s->hazeHeight = {0.0, -0.05, 0.3, 0.2};
         }},
        {"world, view and object vectors",
         0x80,
         PNT,
         {0x238, 0x39, 0x3A, 0x0A, 0x22B, 0x2228, 0x42C},
         {"v_texcoord0", "v_texcoord1", "v_texcoord2", "v_texcoord3", "v_texcoord4", "v_texcoord5",
          "v_texcoord6"},
         [](const Scene& s) {
             const Derived d(s);
             // Subtracting the light's direction adds the vector towards the light, so this is the
             // half vector between eye and light.
             const V4 half = Normalised(Sub(d.eye, s.dir[0]));
             const V4 lightObject = Back(s.world, Neg(s.dir[0]));
             // The camera is the origin of view space, so the direction to it is the negated view
             // position.
             const V4 e = Normalised(Neg(d.view));
             const V4 i = Neg(e);
             const double in = Dot3(i, d.viewNormal);
             // This is the usual reflection i - 2 (i . n) n, with i running from the camera to the
             // vertex and all vectors in view space.
             const V4 r = {i[0] - 2 * in * d.viewNormal[0], i[1] - 2 * in * d.viewNormal[1],
                           i[2] - 2 * in * d.viewNormal[2], SKIP};
             auto xyz = [](const V4& v) { return V4{v[0], v[1], v[2], SKIP}; };
             return std::vector<V4>{xyz(d.eye),
                                    xyz(half),
                                    xyz(Neg(s.dir[0])),
                                    xyz(lightObject),
                                    xyz(d.viewNormal),
                                    r,
                                    {d.view[0] * 0.5 + 0.5, -d.view[1] * 0.5 + 0.5, SKIP, SKIP}};
         }},
        {"tangent-space vectors of a packed frame",
         0x80,
         GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(1),
         {0x1A, 0x19, 0x21B, 0x21C, 0x18, 0x22B},
         {"v_texcoord0", "v_texcoord1", "v_texcoord2", "v_texcoord3", "v_texcoord4", "v_texcoord5"},
         [](const Scene& s) {
             const V4 n = FrameVector(0), tangent = FrameVector(1), bitangent = FrameVector(2);
             // A vector is projected on the tangent, bitangent and normal, in this order. The
             // unpacked frame is not exactly orthonormal, so the result has to be normalised
             // afterwards.
             auto toTangent = [&](const V4& object) {
                 const V4 r =
                     Normalised({Dot3(object, tangent), Dot3(object, bitangent), Dot3(object, n), 0.0});
                 return V4{r[0], r[1], r[2], SKIP};
             };
             const V4 world = Times(s.world, P, true);
             const V4 eye = Normalised(Sub(s.camera, world));
             const V4 half = Normalised(Sub(eye, s.dir[0]));
             // The format has no plain normal, so the view-space normal comes from the first
             // vector of the packed frame.
             const V4 viewNormal = Normalised(Times(s.worldView, n, false));
             return std::vector<V4>{toTangent(Back(s.world, Neg(s.dir[0]))),
                                    toTangent(Back(s.world, half)),
                                    {0.0, 0.0, 1.0, SKIP},
                                    {P[0], P[1], P[2], SKIP},
                                    // The eye vector is taken back negated, as the generator's
                                    // texture-coordinate rules give it.
                                    toTangent(Back(s.world, Neg(eye))),
                                    {viewNormal[0], viewNormal[1], viewNormal[2], SKIP}};
         }},
        {"texture transforms, depth, no source and absent or present sets",
         0x80,
         PNT,
         {0x8000, 0x1023C, 0xD, 0xFFFFFFFF, 0x1, 0x0},
         {"v_texcoord0", "v_texcoord1", "v_texcoord2", "v_texcoord3", "v_texcoord4", "v_texcoord5"},
         [](const Scene& s) {
             const Derived d(s);
             // The set is extended with two ones, so columns 2 and 3 of the transform both act as
             // offsets: u becomes 0.5 * 0.3 + 0.1 * 0.6 + 0.2 + 0.3 = 0.71.
             const V4 uv = {UV[0], UV[1], 1.0, 1.0};
             const V4 w = {d.world[0], d.world[1], d.world[2], 1.0};
             V4 clip;
             for (size_t i = 0; i < 4; ++i)
                 clip[i] = Dot4(P, s.worldViewProj[i]);
             // In the order of the sources: set 0 through transform 0, the world position through
             // transform 1, depth as clip z / w, no source, set 1, which the format lacks, and set
             // 0 unchanged. The fourth and fifth must read as zero.
             return std::vector<V4>{
                 {Dot4(uv, s.texTrans[0][0]), Dot4(uv, s.texTrans[0][1]), SKIP, SKIP},
                 {Dot4(w, s.texTrans[1][0]), Dot4(w, s.texTrans[1][1]), Dot4(w, s.texTrans[1][2]), SKIP},
                 {clip[2] / clip[3], SKIP, SKIP, SKIP},
                 {0.0, 0.0, SKIP, SKIP},
                 {0.0, 0.0, SKIP, SKIP},
                 {UV[0], UV[1], SKIP, SKIP}};
         }},
    };
    const uint8_t diffuse[4] = {0x20, 0x40, 0x80, 0xFF};
    const uint8_t group[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        // Each case starts from a new scene, so a change made by one does not reach the next. The
        // change runs before the uniforms are built and before the expected values are worked out.
        Scene scene;
        if (c.change)
            c.change(&scene);
        std::vector<V4> got;
        std::string text;
        ASSERT_TRUE(Run(c.key, c.fvf, c.texGen, c.varyings, Vertex(c.fvf, group, diffuse), scene.Uniforms(),
                        &got, &text))
            << c.what << "\n"
            << text;
        Check(c, c.expected(scene), got, text);
    }
}

// The bone is chosen by byte 0 of the vertex's group word; its matrix replaces the world matrix
// for the position and the normal, and the view and clip positions follow from the world position.
TEST_F(GlShaderGenValues, SkinnedVerticesUseTheBoneOfTheirFirstGroupByte) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    // The first bone, one in the middle and the last of the 67 are tried, so an offset error at
    // either end of the array shows.
    for (uint32_t bone : {0u, 5u, 66u}) {
        Scene scene;
        scene.boneIndex = bone;
        // The other three bytes name bones that lie 100 or more away in x, so a shader that reads
        // the wrong byte gives a clearly wrong position.
        const uint8_t group[4] = {uint8_t(bone), 9, 17, 33};
        // The expected function is left empty, as the values are worked out below and handed to
        // Check directly.
        const Case c = {"skinned",
                        0x100 | 1,
                        fvf,
                        {0x23C, 0x22C},
                        {"gl_Position", "v_output0", "v_texcoord0", "v_texcoord1", "v_fog"},
                        nullptr};
        std::vector<V4> got;
        std::string text;
        ASSERT_TRUE(Run(c.key, fvf, c.texGen, c.varyings, GlShaderGenValues::Vertex(fvf, group, group),
                        scene.Uniforms(), &got, &text))
            << text;
        // The bone's matrix stands in for the world matrix, which plays no part here. P goes to
        // (0.75, 0.75, -0.25).
        const V4 world = Times(scene.bone, P, true);
        const V4 normal = Normalised(Times(scene.bone, N, false));
        // The view position is taken from the skinned world position. The scene's worldView would
        // bring the unused world matrix back in.
        const V4 view = Times(scene.view, world, true);
        V4 clip;
        for (size_t i = 0; i < 4; ++i)
            clip[i] = Dot4(world, scene.viewProj[i]);
        const V4 light = Rgb1(Add(scene.ambient, DirTerm(scene, normal, 0, 0, 0), scene.dirColor[0]), 1.0);
        const std::vector<V4> expected = {clip,
                                          light,
                                          {world[0], world[1], world[2], SKIP},
                                          {view[0], view[1], view[2], SKIP},
                                          {scene.haze[3] - view[2] * scene.haze[2], SKIP, SKIP, SKIP}};
        Check(c, expected, got, text);
    }
}

}  // namespace
