// Vertex formats as GL vertex attributes: one attribute per component in the order of the
// format's bits (three for a packed tangent frame), texture-coordinate sets last.
#include "Engine/Gr/Gles3/GlInt.h"

#include "Base/Os/Assert.h"

#include <bit>

namespace GlFvfDetail {

// Turns a vertex-format mask into a byte stride, GL attribute pointers and attribute indices. One
// table drives both the stride and the binding, so those two agree on the packed layout. The
// location lookup counts mask bits instead, so it matches only while the table stays in ascending
// bit order.
struct Component {
    uint32_t bit;
    uint32_t attributes;
    GLint size;
    GLenum type;
    bool normalized;
    uint32_t bytes;  // per attribute
};

const Component s_components[] = {
    {GR_FVF_POSITION, 1, 3, GL_FLOAT, false, 12},
    {GR_FVF_GROUP, 1, 4, GL_UNSIGNED_BYTE, true, 4},
    {GR_FVF_NORMAL, 1, 3, GL_FLOAT, false, 12},
    {GR_FVF_DIFFUSE, 1, 4, GL_UNSIGNED_BYTE, true, 4},
    {GR_FVF_TANGENT, 1, 3, GL_FLOAT, false, 12},
    {GR_FVF_BITANGENT, 1, 3, GL_FLOAT, false, 12},
    {GR_FVF_TANGENT_FRAME, 3, 4, GL_UNSIGNED_BYTE, true, 4},
};

// The highest set bit among bits 8 to 15 decides the count: 0x300 gives 2 sets.
uint32_t TexCoordSets(uint32_t fvf) {
    const uint32_t sets = (fvf >> 8) & 0xFF;
    return sets ? uint32_t(std::bit_width(sets)) : 0;
}

void CheckFrame(uint32_t fvf) {
    if ((fvf & GR_FVF_TANGENT_FRAME) && (fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)))
        AssertFailed(
            "!(fvf & GR_FVF_TANGENT_FRAME) || !(fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))",
            __FILE__, __LINE__);
}

}  // namespace GlFvfDetail

// Position, diffuse and one texture set give 12 + 4 + 8 = 24 bytes.
uint32_t GlFvfStride(uint32_t fvf) {
    uint32_t stride = 0;
    for (const GlFvfDetail::Component& c : GlFvfDetail::s_components)
        if (fvf & c.bit)
            stride += c.attributes * c.bytes;
    return stride + 8 * GlFvfDetail::TexCoordSets(fvf);
}

// The caller binds the vertex array and GL_ARRAY_BUFFER first, since each pointer call records the
// buffer bound at that moment.
void GlFvfBindAttributes(GlContext*, uint32_t fvf, uintptr_t offset) {
    GlFvfDetail::CheckFrame(fvf);
    const GLsizei stride = GLsizei(GlFvfStride(fvf));
    GLuint index = 0;
    auto bind = [&](GLint size, GLenum type, bool normalized, uint32_t bytes) {
        g_gl.glEnableVertexAttribArray(index);
        g_gl.glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                                   reinterpret_cast<const void*>(offset));
        ++index;
        // Advances the captured parameter, so components must be bound in their memory order.
        offset += bytes;
    };
    for (const GlFvfDetail::Component& c : GlFvfDetail::s_components)
        if (fvf & c.bit)
            for (uint32_t i = 0; i < c.attributes; ++i)
                bind(c.size, c.type, c.normalized, c.bytes);
    for (uint32_t set = 0; set < GlFvfDetail::TexCoordSets(fvf); ++set)
        bind(2, GL_FLOAT, false, 8);
}

uint32_t GlFvfAttribLocation(uint32_t fvf, uint32_t component) {
    uint32_t location = uint32_t(std::popcount(fvf & (component - 1)));
    // The frame is one bit but three attributes: with position before it, texture set 0 counts 2
    // bits and lands at 4.
    if ((fvf & GR_FVF_TANGENT_FRAME) && component > GR_FVF_TANGENT_FRAME)
        location += 2;
    return location;
}
