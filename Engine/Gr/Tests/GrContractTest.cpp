// The back-end contract suite on the recording back end, bound to each interface it can stand in
// for; the null back end's own part of the contract is that it fails everything.
#include "Testing/GrContract.h"
#include "Testing/GrRecorder.h"

#include "Engine/Gr/GrInt.h"

namespace {

// Runs the shared contract suite against a recorder that stands in for the DX9 and then the GL
// interface, and checks directly how the null interface and unbound ones fail.
class CRecorderBinding : public IGrBackEndBinding {
public:
    explicit CRecorderBinding(uint32_t interfaceId) : m_recorder(interfaceId) {}
    uint32_t InterfaceId() const override { return m_recorder.InterfaceId(); }

private:
    // Held by value, so the recorder lives exactly as long as the binding handed to the suite.
    Testing::GrRecorder m_recorder;
};

// Device state is reset before the recorder is constructed, so each binding starts from a fresh
// device.
IGrBackEndBinding* BindRecorder1() {
    IGrDeviceResetForTest();
    return new CRecorderBinding(GR_INTERFACE_DX9);
}

IGrBackEndBinding* BindRecorder2() {
    IGrDeviceResetForTest();
    return new CRecorderBinding(GR_INTERFACE_GL);
}

INSTANTIATE_TEST_SUITE_P(Recorder, GrContract,
                         ::testing::Values(GrBackEndParam{"RecorderOnInterface1", BindRecorder1},
                                           GrBackEndParam{"RecorderOnInterface2", BindRecorder2}),
                         GrBackEndParamName);

TEST(GrNullBackEnd, FailsEveryStreamSoNoDeviceIsMadeOnIt) {
    const uint32_t record[3] = {12, DDI_CMD_DISABLE_CAPS, 0};
    EXPECT_EQ(DDI_ERR_FAILED, DdiExecute(GR_INTERFACE_NULL, 0, sizeof(record), record, nullptr, GR_QUEUES));
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr));
    EXPECT_FALSE(GrDeviceIsCreated());
    // Both outputs start nonzero, so the zero checks below prove that the failing query cleared
    // them.
    uint32_t caps = 1;
    uint64_t memory = 1;
    EXPECT_FALSE(GrDeviceQuery(GR_INTERFACE_NULL, 0, 0, nullptr, &caps, &memory));
    EXPECT_EQ(0u, caps);
    EXPECT_EQ(0u, memory);
}

// Nothing is bound here, and the error differs from the null interface's DDI_ERR_FAILED.
TEST(GrNullBackEnd, UnboundInterfacesAnswerNoDevice) {
    const uint32_t record[3] = {12, DDI_CMD_DISABLE_CAPS, 0};
    for (uint32_t interfaceId : {GR_INTERFACE_DX9, GR_INTERFACE_GL})
        EXPECT_EQ(DDI_ERR_NO_DEVICE, DdiExecute(interfaceId, 0, sizeof(record), record, nullptr, GR_QUEUES));
}

}  // namespace
