// The published Direct3D 9 numbers of sampler, texture-stage and pipeline states that the back
// end's state blocks and shaders use, and what the stand-in device records of them for tests.
#pragma once

#include "Platform/D3d9/D3d9.h"

// Render states.
constexpr uint32_t D3DRS_ZENABLE = 7;
// Fill, cull, blend, compare and stencil states take one of the enumerated values below. The
// numbers of the different groups overlap, so a value means something only together with its
// state: 2 is D3DFILL_WIREFRAME, D3DCULL_CW, D3DBLEND_ONE or D3DCMP_LESS.
constexpr uint32_t D3DRS_FILLMODE = 8;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_ZFUNC = 23;
constexpr uint32_t D3DRS_ALPHAREF = 24;
constexpr uint32_t D3DRS_ALPHAFUNC = 25;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_FOGENABLE = 28;
constexpr uint32_t D3DRS_FOGCOLOR = 34;
constexpr uint32_t D3DRS_STENCILENABLE = 52;
constexpr uint32_t D3DRS_STENCILPASS = 55;
constexpr uint32_t D3DRS_STENCILFUNC = 56;
// The state value is a DWORD that holds the bits of a float: a bias of 1.0f is passed as
// 0x3F800000, not as 1.
constexpr uint32_t D3DRS_DEPTHBIAS = 195;

constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DCULL_NONE = 1;
// The name tells which winding is thrown away, not which is kept: with D3DCULL_CW the clockwise
// triangles are not drawn.
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;

constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;

constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;

constexpr uint32_t D3DSTENCILOP_KEEP = 1;
constexpr uint32_t D3DSTENCILOP_REPLACE = 3;
constexpr uint32_t D3DSTENCILOP_INCRSAT = 4;
constexpr uint32_t D3DSTENCILOP_DECRSAT = 5;

// Sampler states.
constexpr uint32_t D3DSAMP_ADDRESSU = 1;
constexpr uint32_t D3DSAMP_ADDRESSV = 2;
constexpr uint32_t D3DSAMP_ADDRESSW = 3;
constexpr uint32_t D3DSAMP_MAGFILTER = 5;
constexpr uint32_t D3DSAMP_MINFILTER = 6;
constexpr uint32_t D3DSAMP_MIPFILTER = 7;
// Like D3DRS_DEPTHBIAS, this takes the bit pattern of a float and not a whole number of levels.
constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;
constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
// An array size, not a state: sampler states are numbered 1 to 13, so 14 slots let the published
// number be the index, with slot 0 left over.
constexpr uint32_t D3D_SAMPLER_STATES = 14;

constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;

// Texture-stage states.
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
// Matrix entries are floats passed as their bits. 7 and 10 are the diagonal; 8 and 9 between them
// are the other two entries.
constexpr uint32_t D3DTSS_BUMPENVMAT00 = 7;
constexpr uint32_t D3DTSS_BUMPENVMAT11 = 10;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
// One more than the highest published stage state, 32, so that a state number indexes its slot
// directly.
constexpr uint32_t D3D_STAGE_STATES = 33;

// A flag to combine with a coordinate count: 256 | 3 = 259 means three coordinates, the last of
// which divides the others.
constexpr uint32_t D3DTTFF_PROJECTED = 256;

constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTOP_MODULATE2X = 5;
constexpr uint32_t D3DTOP_ADD = 7;
constexpr uint32_t D3DTOP_ADDSMOOTH = 11;
constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t D3DTOP_BLENDTEXTUREALPHAPM = 15;
constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
constexpr uint32_t D3DTOP_BUMPENVMAP = 22;

constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;
constexpr uint32_t D3DTA_TFACTOR = 3;
// A modifier to combine with one of the sources above: 0x10 | 2 = 0x12 reads one minus the texture
// colour.
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;

// Shader token words.
constexpr uint32_t D3DSIO_END = 0x0000FFFF;
// To be compared with the low 16 bits only, since bits 16 to 30 hold the comment's length in
// tokens; D3DSIO_END is a whole token.
constexpr uint32_t D3DSIO_COMMENT = 0xFFFE;

// ---- What the stand-in records ----

constexpr uint32_t D3D_STANDIN_SAMPLERS = 16;
constexpr uint32_t D3D_STANDIN_STAGES = 8;
constexpr uint32_t D3D_STANDIN_VS_CONSTANTS = 256;
constexpr uint32_t D3D_STANDIN_PS_CONSTANTS = 224;

struct D3dShaderState {
    // Indexed by sampler, then by the D3DSAMP_ number itself: samplers[2][5] is the magnification
    // filter of sampler 2.
    uint32_t samplers[D3D_STANDIN_SAMPLERS][D3D_SAMPLER_STATES];
    uint32_t stages[D3D_STANDIN_STAGES][D3D_STAGE_STATES];
    float vsConstants[D3D_STANDIN_VS_CONSTANTS][4];
    float psConstants[D3D_STANDIN_PS_CONSTANTS][4];
    IDirect3DVertexShader9* vertexShader;  // not held: the caller keeps its own reference
    IDirect3DPixelShader9* pixelShader;
};
const D3dShaderState* D3dGetShaderState(IDirect3DDevice9* device);
// The tokens a shader was created with, end token included, and their count.
const uint32_t* D3dShaderTokens(IDirect3DVertexShader9* shader, uint32_t* count);
const uint32_t* D3dShaderTokens(IDirect3DPixelShader9* shader, uint32_t* count);
