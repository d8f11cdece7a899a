// Debug materials of the device's debug modes.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

namespace {

class GrDebug : public GrTest::GrFixture {
protected:
    // Flushes the device and returns the value of the one overlay record that must come out. Since
    // it also empties the queues, calling it after a mode change keeps that change's record out of
    // the next call's count.
    uint32_t OverlayValue() {
        rec.Clear();
        EXPECT_TRUE(GrDeviceFlushQueues(m_device));
        const auto records = rec.OfType(DDI_CMD_DEBUG_OVERLAY);
        EXPECT_EQ(1u, records.size());
        // EXPECT_EQ does not stop the function, so an empty list has to be caught before
        // records[0] is read.
        if (records.empty())
            return 0xFFFFFFFF;
        EXPECT_EQ(1u, records[0].queue);
        EXPECT_EQ(12u, records[0].bytes.size());
        return records[0].Word(8);
    }
};

TEST_F(GrDebug, OverlayModeQueuesItsRecordAndMakesNoMaterials) {
    GrDeviceSetDebugMode(m_device, 1);
    EXPECT_EQ(1u, OverlayValue());
    EXPECT_EQ(nullptr, IGrDeviceGet(m_id)->m_debugObject);
    GrDeviceSetDebugMode(m_device, 0);
    EXPECT_EQ(0u, OverlayValue());
    GrDeviceSetDebugMode(m_device, 4);
    // Mode 4 still sends an overlay record, with value 0; what it adds is the debug object.
    EXPECT_EQ(0u, OverlayValue());
    EXPECT_NE(nullptr, IGrDeviceGet(m_id)->m_debugObject);
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(GrDebug, FlatModesForceEveryClearToTheirColour) {
    // Modes 2 and 3 replace both arguments of the clear, the mask at byte 8 and the colour at byte
    // 12. Mode 4 passes them through unchanged.
    for (uint32_t mode : {2u, 3u, 4u}) {
        GrDeviceSetDebugMode(m_device, mode);
        rec.Clear();
        GrDeviceClear(m_device, 0x2, 0x123456);
        GrDeviceEndFrame(m_device);
        GrDeviceFlushQueues(m_device);
        const auto clears = rec.OfType(DDI_CMD_CLEAR);
        ASSERT_EQ(1u, clears.size()) << mode;
        if (mode == 4) {
            EXPECT_EQ(0x2u, clears[0].Word(8));
            EXPECT_EQ(0x123456u, clears[0].Word(12));
        } else {
            EXPECT_EQ(0x3u, clears[0].Word(8)) << mode;
            EXPECT_EQ(0x80u, clears[0].Word(12)) << mode;
        }
    }
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(GrDebug, ModeFiveClassifiesMaterialsByTheirFlags) {
    CGrIdObject* debug = GrDebugCreate(5);
    ASSERT_NE(nullptr, debug);
    struct Case {
        uint32_t flags;
        uint32_t passFlags;
        uint32_t entryFlags;  // the chosen entry's own public flags
        bool translucentPick;
    } cases[] = {
        {0, 0, 0x100, false},
        {0x80, 0, 0x180, false},
        {0, 0x4000000, 0x100, true},
        {0x80, 0x4000000, 0x180, true},
        {0x40000, 0x4000000, 0x100, false},
        {0x40080, 0, 0x180, false},
    };
    uint32_t firstShader = 0;
    uint32_t translucentShader = 0;
    for (const Case& c : cases) {
        uint32_t shaderId = 0, texturesId = 0;
        // The flags go in and come out through the same variables, so copies keep the case intact
        // for the checks below.
        uint32_t passFlags = c.passFlags;
        uint32_t flags = c.flags;
        GrDebugGetMaterial(debug, &shaderId, &passFlags, &texturesId, &flags);
        EXPECT_EQ(c.entryFlags, flags) << std::hex << c.flags;
        EXPECT_NE(0u, shaderId);
        // Despite their names, both variables hold texture set ids, taken from the first and the
        // third case.
        if (!c.flags && !c.passFlags)
            firstShader = texturesId;
        if (c.translucentPick && !(c.flags & 0x80))
            translucentShader = texturesId;
    }
    // The translucent entry shows another colour, so another texture set, than the plain one.
    EXPECT_NE(firstShader, translucentShader);
    debug->Release();
    // Mode 0 and the first value past the modes give null rather than an assertion.
    EXPECT_EQ(nullptr, GrDebugCreate(0));
    EXPECT_EQ(nullptr, GrDebugCreate(GR_DEBUGS));
}

}  // namespace
