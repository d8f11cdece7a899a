/*
 * Sets up the process and the device that the back end's tests run on, and gives them short ways
 * to send records, read pixels and draw. The environment is fixed by static objects, ahead of the
 * first library load. A test's SetUp loads the libraries and binds the back end, Create then makes
 * a device whose id leads to its context, and TearDown undoes this in reverse. Records collect in
 * a byte stream and go to that id, while the drawing helpers call GL directly and need a current
 * context.
 */
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Base/Rtl/Handle.h"

#include <dlfcn.h>

namespace GlTest {

namespace {
// Headless llvmpipe for every test of this executable, however it is started.
const Testing::EnvScope s_glPlatform("EGL_PLATFORM", "surfaceless");
const Testing::EnvScope s_glSoftware("LIBGL_ALWAYS_SOFTWARE", "1");
const Testing::EnvScope s_glDriver("GALLIUM_DRIVER", "llvmpipe");

// Null until the first load, then kept for the rest of the process.
void* s_glEgl;
void* s_glGles;
}  // namespace

// A library that is already open is skipped, so repeated calls are cheap. The assertion returns
// from this function alone; a caller carries on after it.
void LoadLibraries() {
    if (!s_glEgl)
        s_glEgl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!s_glGles)
        s_glGles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(s_glEgl && s_glGles) << "libEGL.so.1 and libGLESv2.so.2 must be installed";
}

void* Proc(const char* name) {
    LoadLibraries();
    // EGL names start with e and GL names with g, so the first letter picks the library.
    void* proc = dlsym(name[0] == 'e' ? s_glEgl : s_glGles, name);
    EXPECT_NE(nullptr, proc) << name;
    return proc;
}

// A record is its size in bytes, its type and its words; the size counts the 8 byte header, so two
// words make 16. The write address is taken after the resize, which may move the buffer.
CStream& CStream::Add(uint32_t type, const std::vector<uint32_t>& words) {
    const size_t at = m_bytes.size();
    m_bytes.resize(at + 8 + 4 * words.size());
    DdiWriteWord(m_bytes.data() + at, 0, uint32_t(8 + 4 * words.size()));
    DdiWriteWord(m_bytes.data() + at, 4, type);
    for (size_t i = 0; i < words.size(); ++i)
        DdiWriteWord(m_bytes.data() + at, uint32_t(8 + 4 * i), words[i]);
    return *this;
}

// The records are dropped after sending, so the stream can be filled again without repeating them.
// The pointer table is kept, and slots handed out earlier stay in it.
uint32_t CStream::Send(uint32_t context) {
    const uint32_t result = DdiExecute(GR_INTERFACE_GL, context, uint32_t(m_bytes.size()), m_bytes.data(),
                                       &m_pointers, GR_QUEUES);
    m_bytes.clear();
    return result;
}

uint32_t Send(uint32_t context, uint32_t type, const std::vector<uint32_t>& words) {
    CStream stream;
    return stream.Add(type, words).Send(context);
}

void GlDeviceTest::SetUp() {
    Testing::GrCoreResetForTest();
    LoadLibraries();
    m_previous = GlDdiBind();
    // Devices draw to a pbuffer behind the tests' own window unless a test makes a real one.
    GlDevSetWindowCreate(&CTestWindow::Create);
}

// Clearing the handle lets TearDown call this again after a test has closed its device.
void GlDeviceTest::CloseDevice() {
    if (m_device)
        HandleClose(reinterpret_cast<HandleRec*>(m_device));
    m_device = nullptr;
}

// The device closes while its back end is still bound; after that no reference to the display may
// be left.
void GlDeviceTest::TearDown() {
    CloseDevice();
    DdiBindBackEnd(GR_INTERFACE_GL, m_previous);
    EXPECT_EQ(0u, GlBindDisplayRefCount());
}

void GlDeviceTest::Create(uint32_t width, uint32_t height) {
    m_device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
    ASSERT_NE(nullptr, m_device);
    // Context() looks the device up by this id, so it must be set before the checks below.
    m_id = GrDeviceGetCurrentId();
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    ASSERT_NE(nullptr, Context()->devSurface);
}

uint32_t GlDeviceTest::Capture(std::vector<uint32_t>* pixels) {
    const uint32_t width = uint32_t(Context()->backBufferSize[0]);
    const uint32_t height = uint32_t(Context()->backBufferSize[1]);
    // The fill pattern makes pixels that the capture fails to write stand out.
    pixels->assign(size_t(width) * height, 0xCDCDCDCD);
    GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{width, height}, pixels->data());
    return width;
}

GLuint Program(const char* vertex, const char* fragment) {
    auto compile = [](GLenum kind, const char* source) {
        GLuint shader = g_gl.glCreateShader(kind);
        g_gl.glShaderSource(shader, 1, &source, nullptr);
        g_gl.glCompileShader(shader);
        GLint ok = 0;
        g_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_TRUE(ok) << source;
        return shader;
    };
    GLuint program = g_gl.glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    g_gl.glAttachShader(program, vs);
    g_gl.glAttachShader(program, fs);
    g_gl.glLinkProgram(program);
    // A shader attached to a program is merely marked by this and goes away with the program.
    g_gl.glDeleteShader(vs);
    g_gl.glDeleteShader(fs);
    GLint ok = 0;
    g_gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    return ok ? program : 0;
}

// Two floats make a vertex, hence the stride of 8 bytes: 12 floats give 6 vertices, or two
// triangles. The program is unbound at the end, so a caller that needs it current must bind it
// again.
void DrawTriangles(GLuint program, const std::vector<float>& xy) {
    GLuint array = 0, buffer = 0;
    g_gl.glGenVertexArrays(1, &array);
    g_gl.glBindVertexArray(array);
    g_gl.glGenBuffers(1, &buffer);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g_gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data(), GL_STATIC_DRAW);
    g_gl.glEnableVertexAttribArray(0);
    g_gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    g_gl.glUseProgram(program);
    g_gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(xy.size() / 2));
    g_gl.glUseProgram(0);
    g_gl.glBindVertexArray(0);
    g_gl.glDeleteBuffers(1, &buffer);
    g_gl.glDeleteVertexArrays(1, &array);
}

}  // namespace GlTest
