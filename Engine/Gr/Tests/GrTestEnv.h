// The graphics core's test fixture: a recording back end on interface 1, a device on it with its
// start-up records already executed, and small stand-ins for objects of later modules.
#pragma once

#include "Engine/Gr/GrInt.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

namespace GrTest {

inline uint32_t F(float value) {
    return std::bit_cast<uint32_t>(value);
}

// A texture as the device functions see it: an id object of type 10 behind a 'grtx' handle
// (another type makes a wrongly typed one).
inline HGrTexture MakeTexture(uint32_t type = DDI_ID_TEXTURE) {
    CGrIdObject* object = new CGrIdObject(type);
    return reinterpret_cast<HGrTexture>(HandleCreate(object, "HGrTexture", GR_KEY_TEXTURE, nullptr, nullptr));
}
inline uint32_t TextureId(HGrTexture texture) {
    return static_cast<CGrIdObject*>(HandleGetObject(reinterpret_cast<HandleRec*>(texture), GR_KEY_TEXTURE))
        ->m_id;
}
inline void CloseTexture(HGrTexture texture) {
    HandleClose(reinterpret_cast<HandleRec*>(texture));
}
inline void CloseDevice(HGrDevice device) {
    HandleClose(reinterpret_cast<HandleRec*>(device));
}
inline uint32_t DeviceId(HGrDevice device) {
    return static_cast<CGrIdObject*>(HandleGetObject(reinterpret_cast<HandleRec*>(device), GR_KEY_DEVICE))
        ->m_id;
}

class GrFixture : public ::testing::Test {
protected:
    void SetUp() override {
        IGrDeviceResetForTest();
        IGrPerfResetForTest();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0x55, nullptr);
        ASSERT_NE(nullptr, m_device);
        m_id = DeviceId(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        rec.Clear();
    }
    void TearDown() override {
        for (HGrDevice device : m_more)
            CloseDevice(device);
        if (m_device)
            CloseDevice(m_device);
        EXPECT_FALSE(GrDeviceIsCreated());
    }
    HGrDevice MoreDevice() {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        m_more.push_back(device);
        return device;
    }
    // The words of a record after its header.
    static std::vector<uint32_t> Words(const Testing::GrRecorded& record) {
        std::vector<uint32_t> words;
        for (uint32_t offset = 0; offset < record.bytes.size(); offset += 4)
            words.push_back(record.Word(offset));
        return words;
    }

    Testing::FakeClock clock;
    Testing::GrRecorder rec{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
    std::vector<HGrDevice> m_more;
};

}  // namespace GrTest
