// Self-contained steps of drawing a batch: lights, depth state, fog, projection, bump matrices,
// time, item chains and wireframe edges.
#include "Engine/Gr/Gles3/GlDraw.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <bit>
#include <cmath>
#include <cstring>

// Works out what a draw needs from plain values, so most functions here read only their arguments
// and hand back a result. The exceptions work on the context: light records are stored in its
// light table, which the light choice later reads by index, and the fog step writes a render
// state. For a batch, items are first put in chain order. Then each item and pass chooses its
// lights, fog and depth state, while the projection is rebuilt only when the view changes. The
// edge list serves wireframe draws alone.
uint32_t GlDevSetLight(GlContext* context, const DdiRecord& record) {
    const uint32_t index = record.Word(8);
    // Light records come from the core's scene data: an index past the table is dropped.
    if (index >= GL_LIGHTS) {
        LogMsg(LOG_ERROR, "Light %u is past the %u lights of a device.", index, GL_LIGHTS);
        return DDI_OK;
    }
    DdiReadLight(record, &context->lights[index]);
    return DDI_OK;
}

void GlDrawChooseLights(const GlContext* context, uint32_t lightMask, uint32_t drawFlags, bool lit,
                        GlLightChoice* out) {
    out->directionalCount = 0;
    out->pointCount = 0;
    std::memset(out->ambient, 0, sizeof(out->ambient));
    // Unused slots hold 0xFFFFFFFF, and both counts are already zero, so an unlit item leaves with
    // a fully set result.
    for (uint32_t i = 0; i < GL_MAX_ITEM_LIGHTS; ++i)
        out->directional[i] = out->point[i] = 0xFFFFFFFF;
    if (!lit)
        return;
    for (uint32_t bits = lightMask; bits;) {
        // Takes the highest set bit and clears it, so a mask of 0b1010 visits light 3, then light
        // 1.
        const uint32_t index = 31 - uint32_t(std::countl_zero(bits));
        bits &= ~(1u << index);
        const GlLight& light = context->lights[index];
        if (light.type == GL_LIGHT_OMNI) {
            if (out->pointCount < GL_MAX_ITEM_LIGHTS)
                out->point[out->pointCount++] = index;
        } else if (light.type == GL_LIGHT_DIRECTIONAL) {
            // Flag 0x1000 keeps directional lights out of the list, but their ambient colour is
            // still added below, as is that of lights past the eighth of a kind.
            if (out->directionalCount < GL_MAX_ITEM_LIGHTS && !(drawFlags & 0x1000))
                out->directional[out->directionalCount++] = index;
        } else {
            AssertFailed("(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)", __FILE__,
                         __LINE__);
        }
        for (uint32_t c = 0; c < 4; ++c)
            out->ambient[c] += light.ambient[c];
    }
}

GlDepthState GlDrawDepthState(bool depthDisabled, uint32_t pass, uint32_t passFlags, uint32_t outputFlags,
                              uint32_t drawFlags) {
    GlDepthState state{GL_LEQUAL, true, true, 0};
    // Later passes get an offset that grows with the pass: pass 2 gives -2, nearer the viewer than
    // pass 1. It is set before the early return, so it also holds with depth disabled.
    if (pass && (passFlags & 0x40000000))
        state.offsetUnits = -int32_t(pass);
    if (depthDisabled) {
        state.func = GL_ALWAYS;
        state.write = false;
        return state;
    }
    // A later pass touches only pixels whose stored depth equals its own, unless either flag
    // leaves the test at GL_LEQUAL.
    if (pass && !(outputFlags & 0x10) && !(drawFlags & 0x40))
        state.func = GL_EQUAL;
    // With 0x4000000 set, writes survive only if 0x400000 is set too and the draw has none of the
    // 0xE0000 bits.
    if (passFlags & 0x3800000)
        state.write = false;
    else if ((passFlags & 0x4000000) && !((passFlags & 0x400000) && !(drawFlags & 0xE0000)))
        state.write = false;
    if ((passFlags & 0x100) || (outputFlags & 0x40))
        state.write = false;
    if ((passFlags & 0x80) || (outputFlags & 0x20))
        state.test = false;
    // Comes last so that it overrides the function chosen above, even on the first pass.
    if (drawFlags & 0x4)
        state.func = GL_EQUAL;
    return state;
}

void GlDrawApplyFog(GlContext* context, uint32_t drawFlags) {
    if (!context->fogEnabled)
        drawFlags |= 0x100;
    GlRenderStateSet(context, GL_RS_FOG_ENABLE, (drawFlags & 0x100) ? 0 : 1);
}

GlMatrix4 GlMatrixMultiply(const GlMatrix4& a, const GlMatrix4& b) {
    GlMatrix4 r{};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) {
            float sum = 0;
            for (uint32_t k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

namespace GlDrawDetail {

// The determinant of the 3 x 3 minor of `a` without row `row` and column `col`.
double Minor(const GlMatrix4& a, uint32_t row, uint32_t col) {
    // Doubles limit the rounding lost when the nearly equal products of float elements are
    // subtracted.
    double m[3][3];
    for (uint32_t i = 0, r = 0; i < 4; ++i) {
        if (i == row)
            continue;
        for (uint32_t j = 0, c = 0; j < 4; ++j) {
            if (j == col)
                continue;
            m[r][c++] = a.m[i][j];
        }
        ++r;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace GlDrawDetail

GlMatrix4 GlMatrixInverse(const GlMatrix4& a) {
    double cof[4][4];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            cof[i][j] = (((i + j) & 1) ? -1.0 : 1.0) * GlDrawDetail::Minor(a, i, j);
    double det = 0;
    for (uint32_t j = 0; j < 4; ++j)
        det += a.m[0][j] * cof[0][j];
    GlMatrix4 r{};
    // A mirrored view has a negative determinant and is as invertible as any other.
    if (std::fabs(det) <= 1e-8)
        return r;
    // The indices of the cofactor are swapped because the inverse is the transposed cofactor
    // matrix over the determinant.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            r.m[i][j] = float(cof[j][i] / det);
    return r;
}

GlMatrix4 GlDrawProjection(const GlMatrix4& view, const GlMatrix4& projection, const float* plane) {
    GlMatrix4 p = projection;
    if (plane) {
        const GlMatrix4 inverse = GlMatrixInverse(GlMatrixMultiply(view, projection));
        // The plane as a row times the transpose of the inverse.
        float clip[4];
        for (uint32_t j = 0; j < 4; ++j) {
            float sum = 0;
            for (uint32_t k = 0; k < 4; ++k)
                sum += plane[k] * inverse.m[j][k];
            clip[j] = sum;
        }
        // The identity with its third column replaced: z becomes the point's dot product with the
        // plane, which is 0 on the plane, while x, y and w stay as they were.
        GlMatrix4 c{};
        for (uint32_t i = 0; i < 4; ++i)
            c.m[i][i] = 1;
        for (uint32_t i = 0; i < 4; ++i)
            c.m[i][2] = clip[i];
        p = GlMatrixMultiply(p, c);
    }
    // Gives z' = 2z - w, so z = 0 lands on -w and z = w stays at w.
    const GlMatrix4 d{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
    return GlMatrixMultiply(p, d);
}

bool GlDrawBumpMatrix(const float in[4], float out[4]) {
    uint32_t marker;
    // The marker is compared as bits because as a float it is a NaN, which equals nothing and
    // would otherwise be turned into 0 below.
    std::memcpy(&marker, in, 4);
    if (marker == 0xFFFFFFFF)
        return false;
    // NaN needs its own test: fmin would return the other operand and turn it into 1.
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = std::isnan(in[i]) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, in[i]));
    return true;
}

float GlDrawTime(uint64_t fileTime) {
    // The remainder is taken in integers, before the float loses the low digits; 288010000000
    // gives 1.0. The result falls back to 0 at the end of each cycle.
    return float(fileTime % 288000000000ull) / 10000000.0f;
}

std::vector<uint32_t> GlDrawChainOrder(const std::vector<uint32_t>& formats) {
    std::vector<uint32_t> chains[4];
    uint32_t chainFormat[3] = {};
    for (uint32_t item = 0; item < formats.size(); ++item) {
        uint32_t chain = 3;
        // Chains fill from the front, so the first empty one means the format is new and may claim
        // it. Formats A, B, A, C, D, B give the order 0, 2, 1, 5, 3, 4.
        for (uint32_t c = 0; c < 3; ++c)
            if (chains[c].empty() || chainFormat[c] == formats[item]) {
                chain = c;
                break;
            }
        if (chain < 3)
            chainFormat[chain] = formats[item];
        chains[chain].push_back(item);
    }
    std::vector<uint32_t> order;
    for (const std::vector<uint32_t>& chain : chains)
        order.insert(order.end(), chain.begin(), chain.end());
    return order;
}

void GlDrawEdgeList(const uint16_t* indices, uint32_t count, std::vector<uint16_t>* lines) {
    lines->clear();
    // Leftover indices that make no whole triangle are ignored: 5 indices give one triangle and 6
    // line indices. An edge shared by two triangles is listed twice.
    for (uint32_t t = 0; t + 3 <= count; t += 3) {
        const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        lines->insert(lines->end(), {a, b, b, c, c, a});
    }
}
