// The back-end contract suite on the OpenGL ES 3 back end over llvmpipe.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/GrContract.h"

namespace {

// Runs the shared GrContract suite against the GL back end: BindGles resets the core, loads the
// libraries, installs the test window and returns a binding whose constructor binds the GL
// processor and whose destructor puts the one bound before back.
class CGlBinding : public IGrBackEndBinding {
public:
    CGlBinding() : m_previous(GlDdiBind()) {}
    ~CGlBinding() override { DdiBindBackEnd(GR_INTERFACE_GL, m_previous); }
    uint32_t InterfaceId() const override { return GR_INTERFACE_GL; }
    bool AssertsOnStrayBatchItems() const override { return true; }

private:
    GlExecuteProc m_previous;
};

IGrBackEndBinding* BindGles() {
    Testing::GrCoreResetForTest();
    GlTest::LoadLibraries();
    GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
    return new CGlBinding;
}

INSTANTIATE_TEST_SUITE_P(Gles, GrContract, ::testing::Values(GrBackEndParam{"GlesOnLlvmpipe", BindGles}),
                         GrBackEndParamName);

}  // namespace
