// Vertex formats as attributes: layouts through the binding table, and the location rule
// against the binding for every valid format.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

namespace {

struct Bound {
    GLuint index;
    GLint size;
    GLenum type;
    GLboolean normalized;
    GLsizei stride;
    uintptr_t offset;
};
std::vector<Bound> s_fvfBound;
std::vector<GLuint> s_fvfEnabled;

void RecordEnable(GLuint index) {
    s_fvfEnabled.push_back(index);
}
void RecordPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                   const void* pointer) {
    s_fvfBound.push_back({index, size, type, normalized, stride, reinterpret_cast<uintptr_t>(pointer)});
}

class GlFvf : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_gl;
        g_gl.glEnableVertexAttribArray = &RecordEnable;
        g_gl.glVertexAttribPointer = &RecordPointer;
    }
    void TearDown() override { g_gl = m_saved; }
    void Bind(uint32_t fvf, uintptr_t start = 0) {
        s_fvfBound.clear();
        s_fvfEnabled.clear();
        GlFvfBindAttributes(nullptr, fvf, start);
    }
    GlApi m_saved;
};

TEST_F(GlFvf, LaysOutTheFormatsComponentsInBitOrder) {
    struct Attribute {
        GLint size;
        GLenum type;
        bool normalized;
        uintptr_t offset;
    };
    struct Case {
        uint32_t fvf;
        GLsizei stride;
        std::vector<Attribute> attributes;
    };
    const GLenum F = GL_FLOAT, B = GL_UNSIGNED_BYTE;
    const Case cases[] = {
        {GR_FVF_POSITION | GR_FVF_DIFFUSE | 0x100,
         24,
         {{3, F, false, 0}, {4, B, true, 12}, {2, F, false, 16}}},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT,
         40,
         {{3, F, false, 0}, {3, F, false, 12}, {4, B, true, 24}, {3, F, false, 28}}},
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | 0x300,
         44,
         {{3, F, false, 0},
          {4, B, true, 12},
          {4, B, true, 16},
          {4, B, true, 20},
          {4, B, true, 24},
          {2, F, false, 28},
          {2, F, false, 36}}},
    };
    for (const Case& c : cases) {
        Bind(c.fvf, 1000);
        ASSERT_EQ(c.attributes.size(), s_fvfBound.size()) << c.fvf;
        EXPECT_EQ(uint32_t(c.stride), GlFvfStride(c.fvf));
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            const Bound& b = s_fvfBound[i];
            EXPECT_EQ(GLuint(i), b.index);
            EXPECT_EQ(GLuint(i), s_fvfEnabled[i]);
            EXPECT_EQ(c.attributes[i].size, b.size) << c.fvf << " attribute " << i;
            EXPECT_EQ(c.attributes[i].type, b.type) << c.fvf << " attribute " << i;
            EXPECT_EQ(c.attributes[i].normalized, b.normalized == GL_TRUE) << c.fvf << " attribute " << i;
            EXPECT_EQ(1000 + c.attributes[i].offset, b.offset) << c.fvf << " attribute " << i;
            EXPECT_EQ(c.stride, b.stride);
        }
    }
}

TEST_F(GlFvf, EveryComponentsLocationIsTheIndexItIsBoundAt) {
    const uint32_t separate = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    for (uint32_t low = 0; low < 0x80; ++low) {
        if (!(low & GR_FVF_POSITION) || ((low & GR_FVF_TANGENT_FRAME) && (low & separate)))
            continue;
        for (uint32_t sets = 0; sets <= 8; ++sets) {
            const uint32_t fvf = low | (((1u << sets) - 1) << 8);
            Bind(fvf);
            uint32_t index = 0;
            for (uint32_t bit = 1; bit < 0x10000; bit <<= 1) {
                if (!(fvf & bit))
                    continue;
                ASSERT_LT(index, s_fvfBound.size());
                EXPECT_EQ(s_fvfBound[index].index, GlFvfAttribLocation(fvf, bit))
                    << std::hex << fvf << " " << bit;
                index += bit == GR_FVF_TANGENT_FRAME ? 3 : 1;
            }
            EXPECT_EQ(index, s_fvfBound.size());
        }
    }
}

TEST_F(GlFvf, ATangentFrameBesideSeparateVectorsIsABrokenInvariant) {
    EXPECT_ASSERT(
        Bind(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL),
        "!(fvf & GR_FVF_TANGENT_FRAME) || !(fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
}

}  // namespace
