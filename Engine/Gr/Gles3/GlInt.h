// Internals of the OpenGL ES 3 back end: the bound entry points, the per-device context and the
// operations its parts share. Only this module includes it (and its tests).
#pragma once

#define EGL_EGL_PROTOTYPES 0
#define GL_GLES_PROTOTYPES 0
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

// ---- Bound entry points ----

#define GL_EGL_ENTRIES(X)                                      \
    X(PFNEGLBINDAPIPROC, eglBindAPI)                           \
    X(PFNEGLCHOOSECONFIGPROC, eglChooseConfig)                 \
    X(PFNEGLCREATECONTEXTPROC, eglCreateContext)               \
    X(PFNEGLCREATEWINDOWSURFACEPROC, eglCreateWindowSurface)   \
    X(PFNEGLDESTROYCONTEXTPROC, eglDestroyContext)             \
    X(PFNEGLDESTROYSURFACEPROC, eglDestroySurface)             \
    X(PFNEGLGETDISPLAYPROC, eglGetDisplay)                     \
    X(PFNEGLGETERRORPROC, eglGetError)                         \
    X(PFNEGLINITIALIZEPROC, eglInitialize)                     \
    X(PFNEGLMAKECURRENTPROC, eglMakeCurrent)                   \
    X(PFNEGLQUERYSURFACEPROC, eglQuerySurface)                 \
    X(PFNEGLSWAPBUFFERSPROC, eglSwapBuffers)                   \
    X(PFNEGLSWAPINTERVALPROC, eglSwapInterval)                 \
    X(PFNEGLGETPLATFORMDISPLAYPROC, eglGetPlatformDisplay)     \
    X(PFNEGLCREATEPBUFFERSURFACEPROC, eglCreatePbufferSurface) \
    X(PFNEGLQUERYSTRINGPROC, eglQueryString)                   \
    X(PFNEGLTERMINATEPROC, eglTerminate)

#define GL_GLES_ENTRIES(X)                                         \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                       \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                           \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                   \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                         \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                 \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                             \
    X(PFNGLBUFFERDATAPROC, glBufferData)                           \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                     \
    X(PFNGLCLEARPROC, glClear)                                     \
    X(PFNGLCLEARCOLORPROC, glClearColor)                           \
    X(PFNGLCOLORMASKPROC, glColorMask)                             \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                     \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
    X(PFNGLCREATESHADERPROC, glCreateShader)                       \
    X(PFNGLCULLFACEPROC, glCullFace)                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                     \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                     \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                       \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)           \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                             \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                             \
    X(PFNGLDISABLEPROC, glDisable)                                 \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                           \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                       \
    X(PFNGLENABLEPROC, glEnable)                                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)       \
    X(PFNGLFRONTFACEPROC, glFrontFace)                             \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                         \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                         \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                 \
    X(PFNGLGETERRORPROC, glGetError)                               \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                             \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                         \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                       \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                         \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                           \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)       \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                         \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                     \
    X(PFNGLREADPIXELSPROC, glReadPixels)                           \
    X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)             \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)             \
    X(PFNGLSCISSORPROC, glScissor)                                 \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                       \
    X(PFNGLSTENCILFUNCPROC, glStencilFunc)                         \
    X(PFNGLSTENCILOPPROC, glStencilOp)                             \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                           \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D)                       \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                     \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                             \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                           \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
    X(PFNGLVIEWPORTPROC, glViewport)

// Every entry point the back end calls, resolved by name from the two libraries at display
// initialisation. Tests may replace entries (to count calls) and must put them back.
struct GlApi {
#define GL_API_MEMBER(type, name) type name;
    GL_EGL_ENTRIES(GL_API_MEMBER)
    GL_GLES_ENTRIES(GL_API_MEMBER)
#undef GL_API_MEMBER
};
extern GlApi g_gl;

constexpr uint32_t GL_BIND_EGL_NAMES = 17;
constexpr uint32_t GL_BIND_GLES_NAMES = 67;
// The sonames the start-up code loads; the binding only finds them, it never loads them.
// Tests point them elsewhere to see a missing library.
extern const char* g_glBindEglLibrary;
extern const char* g_glBindGlesLibrary;

bool GlBindInitDisplay();
EGLDisplay GlBindGetDisplay();
bool GlBindDisplayAddRef();
void GlBindDisplayRelease();
uint32_t GlBindDisplayRefCount();
// The window system's connection the display is made on; null for the default display.
void* GlBindNativeDisplay();
[[noreturn]] void GlAssertNoError(uint32_t error, const char* file, int line);

// ---- Render state ----

constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_MAX_PASSES = 8;
constexpr uint32_t GL_SAMPLER_UNITS = 8;
constexpr uint32_t GL_DEPTH_SAMPLER_UNIT = 8;
constexpr uint32_t NODEF = 0xFFFFFFFF;

// Render-state numbers the back end translates.
enum GlRenderStateId : uint32_t {
    GL_RS_FILL_MODE = 8,
    GL_RS_ALPHA_TEST_ENABLE = 15,
    GL_RS_SRC_BLEND = 19,
    GL_RS_DEST_BLEND = 20,
    GL_RS_CULL_MODE = 22,
    GL_RS_ALPHA_REF = 24,
    GL_RS_ALPHA_FUNC = 25,
    GL_RS_ALPHA_BLEND_ENABLE = 27,
    GL_RS_FOG_ENABLE = 28,
    GL_RS_FOG_COLOR = 34,
    GL_RS_STENCIL_PASS = 55,
    GL_RS_STENCIL_FUNC = 56,
    GL_RS_TEXTURE_FACTOR = 60,
};

// The uniform block of the fragment shaders, std140.
struct GlFragmentRenderState {
    float textureFactor[4];
    float fogColor[4];
    float samplerBiases[8];
    float bumpEnvMat[8][4];
    float discardSettings[4];
    float modelColor[4];  // the item's colour: its alpha scales the diffuse alpha the stages read
};
static_assert(sizeof(GlFragmentRenderState) == 224);
static_assert(offsetof(GlFragmentRenderState, fogColor) == 16);
static_assert(offsetof(GlFragmentRenderState, samplerBiases) == 32);
static_assert(offsetof(GlFragmentRenderState, bumpEnvMat) == 64);
static_assert(offsetof(GlFragmentRenderState, discardSettings) == 192);
static_assert(offsetof(GlFragmentRenderState, modelColor) == 208);

struct GlRenderStateBlock {
    uint32_t setMask[2];
    uint32_t values[SHADER_RS_COUNT];
    uint32_t lockedMask[2];
    uint32_t samplerSetMask[SHADER_MAX_STAGES];
    uint32_t samplerValues[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    GLuint boundUniformBuffer;
    GlFragmentRenderState fragment;
    bool fragmentChanged;
    GLuint uniformBuffer;
    GLuint samplers[GL_SAMPLER_UNITS];
    GLuint depthSampler;
    uint32_t activeUnit;
};

// ---- The context ----

class CGlShader;
struct GlShaderCache;
struct GlProgram;
struct GlBufferAllocator;
struct GlGeosetArray;
struct GlTextureState;
struct GlDrawState;

constexpr uint32_t GL_NAMED_UNIFORMS = 54;

// What the draw code chose for the pass it draws.
struct GlDrawSelected {
    CGlShader* shader;
    uint32_t pass;
    GLuint fragmentShader;
    GLuint vertexShader;
    GlProgram* program;
    // Per named uniform of the program: vec4 count << 16 | location, or -1 when it lacks it.
    uint32_t locations[GL_NAMED_UNIFORMS];
};

// A light of DDI command 29.
using GlLight = DdiLight;
constexpr uint32_t GL_LIGHTS = 32;

struct GlPlane {
    float v[4];
};

struct GlContext {
    uint32_t clipPlanes;
    uint32_t deviceId;
    bool depthDisabled;
    uint32_t capsWord;
    uint32_t frameCount;
    float fogColor[4];
    uint32_t fogColorWord;
    bool fogEnabled;
    float hazeParams[4];
    bool hazeEnabled;
    float fogParams[4];
    uint32_t maxBones;
    uint32_t shaderQuality;
    bool shaderMetric14;
    float maxAnisotropy;
    TArray<GlPlane> clipPlaneArray{16};
    int32_t cursorHotSpot[2];
    uint32_t cursorTexture;
    GLuint framebuffer;
    GLuint boundFramebuffer;
    GLuint depthTexture;
    uint32_t depthTextureSize[2];
    uint32_t devMode;
    int32_t windowRect[4];
    void* monitor;
    IGrDeviceWindow* devWindow;
    uint32_t pendingWindowFlags;
    EGLConfig eglConfig;
    EGLSurface devSurface;
    bool devSurfaceOffscreen;    // a pbuffer: no display waits for its presents
    bool devDisplayUnpaced;      // a window whose display was seen not to wait under vertical sync
    uint32_t quickPresents;      // window presents in a row that came well within a refresh period
    uint64_t lastPresentCounter;  // performance counter at the last present under vertical sync
    int32_t swapInterval;        // the window surface's, as last asked of EGL; -1 before the first
    int32_t backBufferSize[2];
    EGLContext devContext;
    uint32_t devRenderTarget;
    float viewport[4];         // x0, y0, x1, y1 as fractions
    GLint appliedViewport[4];  // the last glViewport: x, y, width, height (clears keep within it)
    bool depthWrite;           // the draw state's cached depth-write flag
    uint32_t textureMipLimit;
    GlRenderStateBlock rs;
    GlShaderCache* shaderCache;
    TArray<CGlShader*> shaders{16};  // by material id
    GlDrawSelected drawSelected;
    GlBufferAllocator* bufferAllocator;
    GLuint bufferActiveArray;
    TArray<GlGeosetArray>* geosetArrays;
    TArray<GlGeosetArray>* dynasetArrays;
    bool drawInBatch;  // buffers are not destroyed while a batch runs
    GlTextureState* textures;
    GlLight lights[GL_LIGHTS];
    GlDrawState* drawState;
};

// The core's callbacks as the create-context record handed them over.
extern GrCoreProc g_glCoreCallbacks[GR_CORE_CALLBACKS];
bool GlCoreGetMetric(const GlContext* context, uint32_t metric, uint32_t* value);
void GlCoreSetMetric(const GlContext* context, uint32_t mode, uint32_t metric, uint32_t value, bool notify);
const char* GlCoreGetTitle(const GlContext* context);

// Texture callbacks of the core (slots 31 and 34).
constexpr uint32_t GL_CORE_TEXTURE_BLT = 31;
constexpr uint32_t GL_CORE_TEXTURE_GET_INFO = 34;
using GlTextureBltProc = void (*)(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level);
using GlTextureGetInfoProc = void (*)(uint32_t id, GrDims* dims, uint32_t* levels, uint32_t* flags);

// The context of an index while the back end holds one (tests).
GlContext* GlDdiGetContext(uint32_t index);
// Frees the growable arrays of the command processor, the draw and the buffer modules once no
// context is left (registered to run at exit by the first command).
void GlDdiReleaseArrays();
uint32_t GlDdiThreadId();

// Device commands.
uint32_t GlDevCreateContext(GlContext* context, uint32_t param);
uint32_t GlDevDestroyContext(GlContext* context);
uint32_t GlDevClear(GlContext* context, const DdiRecord& record);
uint32_t GlDevSetClipPlanes(GlContext* context, const DdiRecord& record);
uint32_t GlDevDestroyWindow(GlContext* context);
uint32_t GlDevSetCursor(GlContext* context, const DdiRecord& record);
uint32_t GlDevGetWindow(GlContext* context, const DdiRecord& record);
uint32_t GlDevSetFog(GlContext* context, const DdiRecord& record);
uint32_t GlDevSetHaze(GlContext* context, const DdiRecord& record);
uint32_t GlDevReset(GlContext* context);
uint32_t GlDevEndFrame(GlContext* context, const DdiRecord& record);
uint32_t GlDevCapture(GlContext* context, const DdiRecord& record);
uint32_t GlDevValidate(GlContext* context, uint32_t changeBits);
uint32_t GlDevSetRenderTarget(GlContext* context, const DdiRecord& record);
uint32_t GlDevSetViewport(GlContext* context, const DdiRecord& record);
void GlDevApplyViewport(GlContext* context);
void GlDevWindowCallback(uint32_t event, int32_t value1, int32_t value2, void* context);
// The X11 window a window surface is made on; false when the device draws to a pbuffer.
bool GlDevNativeWindow(IGrDeviceWindow* window, uint64_t* nativeWindow);
uint32_t IGlDeviceGetRenderTarget(const GlContext* context);
// (R, G, B, A) / 255 of a colour word 0xAARRGGBB.
void GlColorFromArgb(uint32_t argb, float out[4]);
// Sets every colour pixel whose alpha is below 128 to 0 (the cursor's transparent pixels).
void GlCursorMask(uint32_t* colors, const uint8_t* alpha, uint32_t count);
// The fog parameters {start, end, 1/(end-start), end/(end-start)}, the range floored so that
// equal distances make a hard step instead of an infinite slope.
void GlFogParams(float start, float end, float out[4]);

// Vertex attributes.
// The first texture-coordinate set's bit of the core's vertex formats.
constexpr uint32_t GR_FVF_TEXCOORD0 = 0x100;
void GlFvfBindAttributes(GlContext* context, uint32_t fvf, uintptr_t offset);
uint32_t GlFvfAttribLocation(uint32_t fvf, uint32_t component);
uint32_t GlFvfStride(uint32_t fvf);

// Render state.
uint32_t GlRenderStateDefault(uint32_t state);
uint32_t GlSamplerStateDefault(uint32_t state);
uint32_t GlTssDefault(uint32_t stage, uint32_t state);
// Whether a state has a default here: what a material's state block may name.
bool GlRenderStateHasDefault(uint32_t state);
bool GlSamplerStateHasDefault(uint32_t state);
uint32_t GlRenderStateGet(const GlContext* context, uint32_t state);
void GlRenderStateSet(GlContext* context, uint32_t state, uint32_t value);
void GlRenderStateApplyBlock(GlContext* context, uint32_t count, const uint32_t* block);
void GlSamplerStateApplyBlock(GlContext* context, uint32_t stage, uint32_t count, const uint32_t* block);
void GlFragmentStateUpload(GlContext* context);
void GlShaderStateReset(GlContext* context);
void GlShaderStateDestroy(GlContext* context);
GLenum GlBlendFactor(uint32_t value);
GLenum GlCompareFunc(uint32_t value);
GLenum GlStencilOperation(uint32_t value);
GLenum GlAddressMode(uint32_t value);
GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter);
GLenum GlMagFilter(uint32_t value);
