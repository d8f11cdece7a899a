// The frame tests' common start: a fresh id table, a root frame and a spy; at the end every frame
// is gone and the class registry is empty.
#pragma once

#include "Engine/Frame/FrInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"

#include <vector>

// The texture work that earlier tests left queued (on art their static caches still hold) is done
// before a test draws: each frame's work budget would go to it first, and a test's own textures
// would wait behind it for frames the test never runs.
inline void FinishTextureWorkLeftBehind() {
    GrTextureSetBudgetLimited(false);
    GrTextureProcessFrame();
    GrTextureSetBudgetLimited(true);
    GrTextureResetBudget();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        FinishTextureWorkLeftBehind();
        // Gamepad support starts off, whatever a test of another kind switched on before.
        FrameGamepadPartStop();
        FrameIdTableReset();
        m_root = FrameCreateRoot()->msg.m_id;
    }
    void TearDown() override {
        // Spy actions hold the test's own locals, which are gone by now.
        spy.ClearScripts();
        FrameDestroyRoot();
        FrameReleaseDeadIds();
        EXPECT_EQ(0u, FrameLiveCount());
        EXPECT_EQ(0u, FrameClassRegistryCount());
        EXPECT_EQ(0u, spy.Instances());
        FrameSetTooltipFrame(nullptr);
        FrameSetDragFrame(nullptr);
        // Gamepad support switched on by one test is off again for the next.
        FrameGamepadPartStop();
    }

    HFrame Make(HFrame parent, uint32_t spyClass = 0, uint32_t styles = 0, uint32_t code = 0,
                const char16_t* name = nullptr) {
        return FrameCreate(parent, styles, code, Testing::CFrameSpy::Proc(spyClass), nullptr, name);
    }

    Testing::CFrameSpy spy;
    HFrame m_root = 0;
};

using Log = std::vector<Testing::SpyEntry>;
// The dispatchable bit as every logged class flag word carries it.
inline constexpr uint32_t D = CLASS_FLAG_DISPATCHABLE;
