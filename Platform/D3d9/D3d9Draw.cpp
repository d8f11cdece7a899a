// Draw validation of the stand-in: a draw must have its scene, an input layout whose vertex size
// is the stream's stride, buffers that are neither locked nor left to the device alone, and every
// vertex and index it reads inside its buffer.
#include "Platform/D3d9/D3d9Int.h"

namespace D3dDetail {

namespace {

// Vertices a draw of n primitives of a type reads; 0 for an unknown type.
uint32_t DrawVertexCount(uint32_t type, uint32_t n) {
    switch (type) {
        case 1:  // point list
            return n;
        case 2:  // line list
            return 2 * n;
        case 3:  // line strip
            return n + 1;
        case 4:  // triangle list
            return 3 * n;
        case 5:  // triangle strip
        case 6:  // triangle fan
            return n + 2;
        default:
            return 0;
    }
}

HRESULT DrawRefuse(D3dDrawRec rec, D3dDeviceState* state, const char* reason) {
    rec.refused = reason;
    rec.target = state->renderTarget;
    state->draws.push_back(rec);
    return D3DERR_INVALIDCALL;
}

}  // namespace

uint32_t FvfStride(uint32_t fvf) {
    uint32_t bytes = 0;
    switch (fvf & 0xE) {
        case 0x2:
            bytes = 12;
            break;
        case 0x4:
            bytes = 16;
            break;
        case 0x6:
        case 0x8:
        case 0xA:
        case 0xC:
        case 0xE:
            bytes = 12 + 4 * (((fvf & 0xE) - 0x4) / 2);
            break;
        default:
            break;
    }
    bytes += (fvf & 0x10) ? 12 : 0;  // normal
    bytes += (fvf & 0x20) ? 4 : 0;   // point size
    bytes += (fvf & 0x40) ? 4 : 0;   // diffuse
    bytes += (fvf & 0x80) ? 4 : 0;   // specular
    const uint32_t sets = (fvf >> 8) & 0xF;
    static const uint32_t s_coordBytes[4] = {8, 12, 16, 4};
    for (uint32_t i = 0; i < sets && i < 8; ++i)
        bytes += s_coordBytes[(fvf >> (16 + 2 * i)) & 3];
    return bytes;
}

HRESULT DrawCheck(const DrawInputs& in, D3dDrawRec rec, D3dDeviceState* state) {
    rec.fvf = in.declaration ? 0 : in.fvf;
    rec.declaration = in.declaration != nullptr;
    rec.stride = in.stride;
    const bool indexed = rec.method[4] == 'I';
    if (!in.inScene)
        return DrawRefuse(rec, state, "no scene");
    const uint32_t count = DrawVertexCount(rec.type, rec.primitives);
    if (!count || !rec.primitives)
        return DrawRefuse(rec, state, "no primitives of a known type");
    if (!in.fvf && !in.declaration)
        return DrawRefuse(rec, state, "no input layout");
    if (!in.vertices)
        return DrawRefuse(rec, state, "no vertex buffer");
    if (in.stride != (in.declaration ? in.declaration->Stride() : FvfStride(in.fvf)))
        return DrawRefuse(rec, state, "stride differs from the input layout");
    if (in.vertices->IsLocked() || (indexed && in.indices && in.indices->IsLocked()))
        return DrawRefuse(rec, state, "a bound buffer is locked");
    // The device's own reference is the last one: whoever bound the buffer has let it go.
    if (in.vertices->Refs() < 2 || (indexed && in.indices && in.indices->Refs() < 2))
        return DrawRefuse(rec, state, "a bound buffer was released");
    const uint64_t vertexBytes = in.vertices->Memory().size();
    uint64_t lastVertex;  // one past the last vertex read
    if (!indexed) {
        lastVertex = uint64_t(rec.start) + count;
    } else {
        if (!in.indices)
            return DrawRefuse(rec, state, "no index buffer");
        const uint32_t indexBytes = in.indices->m_format == D3DFMT_INDEX32 ? 4 : 2;
        const std::vector<uint8_t>& memory = in.indices->Memory();
        if ((uint64_t(rec.start) + count) * indexBytes > memory.size())
            return DrawRefuse(rec, state, "indices past the index buffer");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = 0;
            std::memcpy(&index, memory.data() + (size_t(rec.start) + i) * indexBytes, indexBytes);
            // The range is given relative to the base vertex, as the indices are.
            if (index < rec.minIndex || int64_t(index) >= int64_t(rec.minIndex) + rec.numVertices)
                return DrawRefuse(rec, state, "an index outside the vertex range");
        }
        const int64_t last = int64_t(rec.baseVertex) + rec.minIndex + rec.numVertices;
        if (int64_t(rec.baseVertex) + rec.minIndex < 0)
            return DrawRefuse(rec, state, "an index outside the vertex range");
        lastVertex = uint64_t(last);
    }
    const uint64_t end = uint64_t(in.offset) + lastVertex * in.stride;
    if (end > vertexBytes)
        return DrawRefuse(rec, state, "vertices past the vertex buffer");
    in.vertices->MarkDrawn(uint32_t(end));
    if (indexed)
        in.indices->MarkDrawn(
            uint32_t((uint64_t(rec.start) + count) * (in.indices->m_format == D3DFMT_INDEX32 ? 4 : 2)));
    state->primitives += rec.primitives;
    rec.target = state->renderTarget;
    state->draws.push_back(rec);
    return D3D_OK;
}

}  // namespace D3dDetail
