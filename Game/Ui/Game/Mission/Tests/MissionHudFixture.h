// The mission pieces' tests start here: the interface fixture with the context's clock at a known
// time, the mission client fed over its message rows, a sink for the game messages a case hears,
// and the coded text of a static text.
#pragma once

#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Model/Model.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace MissionHudTesting {

class MissionHudFixture : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        const MissionTest::Rows rows = MissionTest::TableRows();
        m_mission = std::make_unique<Testing::CCliMsgHarness>(MissionTest::PROTOCOL, rows.send,
                                                              rows.sendCount, rows.recv, rows.recvCount);
        MissionCliSetSendConn(m_mission->Conn());
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
    }
    void TearDown() override {
        m_sink.reset();
        MissionCliReset();
        MissionCliSetSendConn(nullptr);
        m_mission.reset();
        // The overlay's models stay cached by file: the next test's archive may hold another.
        ModelShutdown();
        UiTest::TearDown();
    }
    void Mission(std::initializer_list<uintptr_t> values) { ASSERT_TRUE(m_mission->Deliver(values)); }
    static Rect RectOf(HFrame frame) {
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    static std::u16string TextOf(HFrame text) {
        if (!text)
            return u"<none>";
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    std::unique_ptr<Testing::CCliMsgHarness> m_mission;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

}  // namespace MissionHudTesting
