// The layout tests' start: a frame tree on a 1280 x 1024 screen at one unit per pixel, with no
// forms, fonts or styles; helpers that script a frame's size answers and count its messages.
#pragma once

#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/Tests/FrameFixture.h"

#include <algorithm>

class FrameLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameLayoutReset();
        FrameFormsReset();
        FrameFontsReset();
        FrameTest::SetUp();
        FrameComputeUiScale(1280, 1024, 1.0f);
    }
    void TearDown() override {
        FrameTest::TearDown();
        FrameLayoutReset();
        FrameFormsReset();
        FrameFontsReset();
    }

    // The frame answers FRAME_MSG_MEASURE with this size.
    void Wants(HFrame frame, Vec2 size) {
        spy.On(frame, FRAME_MSG_MEASURE, [size](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            *static_cast<FrameMeasureMsg*>(data)->result = size;
            return false;
        });
    }
    // The frame answers FRAME_MSG_GET_CLIENT_RECT with these border insets.
    void Insets(HFrame frame, FrameInsets insets) {
        spy.On(frame, FRAME_MSG_GET_CLIENT_RECT, [insets](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            *static_cast<FrameInsets*>(data) = insets;
            return false;
        });
    }
    // A child at (x, y) of size (w, h) from its parent's lower-left client corner.
    HFrame Child(HFrame parent, float x, float y, float w, float h, uint32_t styles = 0, uint32_t code = 0) {
        const HFrame frame = Make(parent, 0, styles, code);
        FrameSetRect(frame, {x, y}, {w, h});
        return frame;
    }
    // How many of msg each frame received since the last call.
    uint32_t Count(HFrame frame, uint32_t msg) {
        const std::vector<Testing::SpyEntry> log = spy.TakeLog();
        m_taken.insert(m_taken.end(), log.begin(), log.end());
        const uint32_t n =
            uint32_t(std::count_if(m_taken.begin(), m_taken.end(), [&](const Testing::SpyEntry& e) {
                return e.frame == frame && e.msg == msg;
            }));
        return n;
    }
    void Forget() {
        spy.TakeLog();
        m_taken.clear();
    }

    std::vector<Testing::SpyEntry> m_taken;
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}
inline bool operator==(const Vec2& a, const Vec2& b) {
    return a.x == b.x && a.y == b.y;
}
inline std::ostream& operator<<(std::ostream& os, const Vec2& v) {
    return os << "(" << v.x << ", " << v.y << ")";
}
