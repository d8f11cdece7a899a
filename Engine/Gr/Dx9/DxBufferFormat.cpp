/*
 * Picks the vertex layout a geoset is drawn with and decides between palette skinning on the
 * device and skinning on the CPU. The highest group found by the first function is meant as input
 * to the second, which compares it with the bone limit.
 */
#include "Engine/Gr/Dx9/DxBufferFormat.h"

#include "Engine/Gr/GrFvf.h"

uint32_t DxBufferHighestGroup(const void* vertices, uint32_t fvf, uint32_t count) {
    if (!(fvf & GR_FVF_GROUP) || !count)
        return 0;
    const uint32_t size = GrFvfGetVertexSize(fvf);
    // The group word follows the position's three floats, or starts the vertex when there is no
    // position.
    const uint32_t at = (fvf & GR_FVF_POSITION) ? 12 : 0;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t group = bytes[size_t(i) * size + at];
        if (group > highest)
            highest = group;
    }
    return highest;
}

uint32_t DxBufferVertexFormat(uint32_t sourceFvf, uint32_t shaderFlags, uint32_t highestGroup,
                              uint32_t boneLimit, bool alwaysCpuSkinned, bool* cpuSkinned) {
    uint32_t fvf = sourceFvf;
    if (((shaderFlags & DX_SHADER_LIT) && !(fvf & GR_FVF_DIFFUSE)) || (shaderFlags & DX_SHADER_NEEDS_NORMAL))
        fvf |= GR_FVF_NORMAL;
    constexpr uint32_t FRAME_PARTS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    // Tests the source format, so a normal added just above does not count as a supplied part; the
    // packed frame then replaces it.
    if ((shaderFlags & DX_SHADER_TANGENT_FRAME) &&
        (!(sourceFvf & GR_FVF_TANGENT_FRAME) || (sourceFvf & FRAME_PARTS) == FRAME_PARTS))
        fvf = (fvf & ~FRAME_PARTS) | GR_FVF_TANGENT_FRAME;
    *cpuSkinned = false;
    // Every vertex's group counts: file data need not be sorted by group, so the last vertex's
    // group alone could let an earlier one read past the palette.
    if ((fvf & GR_FVF_GROUP) && (highestGroup >= boneLimit || alwaysCpuSkinned)) {
        // With a limit of 30, groups 0 to 29 stay on the device and a highest group of 30 drops
        // them.
        fvf &= ~GR_FVF_GROUP;
        *cpuSkinned = true;
    }
    return fvf;
}
