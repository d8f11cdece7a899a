// The battle guide drawn on a GL ES device on llvmpipe: its rows share one list of four battle
// pictures, which the graphics core's material check takes as it is made, and each row shows the
// picture of its battle's type.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PtBattleGuideMesaTestLocal {

namespace {

constexpr uint32_t ART_BATTLE_PICTURES = 146002;

class PtBattleGuideMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The clients ask for their contexts; every drawn frame leaves the test's thread without one.
    void Props() { PropContextSet(m_scope->Context()); }
    void TearDown() override {
        if (m_scope) {
            Props();
            party.reset();
            mission.reset();
            PartyCliReset();
            if (GmContextExists())
                GmContextDestroy();
            m_scope.reset();
        }
        UiArtMesaTest::TearDown();
    }
    std::unique_ptr<Testing::PropScope> m_scope;
    Testing::CliRows<PartyCliSendRows, PartyCliRecvRows> partyRows;
    Testing::CliRows<MissionCliSendRows, MissionCliRecvRows> missionRows;
    std::unique_ptr<Testing::CCliMsgHarness> party, mission;
};

// A battle outpost of the map table: a map of type 4 with a place for parties.
uint32_t BattleOutpost() {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const ConstMission* row = ConstMissionGetClientData(map);
        if (row->type == 4 && row->value7 > 1 && row->value9 > 1)
            return map;
    }
    return MISSIONS;
}

}  // namespace

TEST_F(PtBattleGuideMesaTest, EveryRowShowsItsBattlesPictureFromTheSharedList) {
    Start(768, 512);
    Background(0xFF000000);
    m_scope = std::make_unique<Testing::PropScope>();
    TimeContextSet(132223104000000000ull, 1000);
    GmContextCreate();
    party = std::make_unique<Testing::CCliMsgHarness>(0x71, partyRows.send, partyRows.sendCount,
                                                      partyRows.recv, partyRows.recvCount);
    mission = std::make_unique<Testing::CCliMsgHarness>(0x73, missionRows.send, missionRows.sendCount,
                                                        missionRows.recv, missionRows.recvCount);
    const uint32_t outpost = BattleOutpost();
    ASSERT_LT(outpost, MISSIONS) << "the map table has a battle outpost";
    ASSERT_TRUE(mission->Deliver({409, 9, outpost, MISSION_MAP_OUTPOST, 3, 2, 0}));
    ASSERT_TRUE(party->Deliver({441}));
    ASSERT_TRUE(party->Deliver({435, 1, 0, uintptr_t(u"Arena"), 0, 0, 0}));
    ASSERT_TRUE(party->Deliver({435, 2, 3, uintptr_t(u"Team arena"), 0, 0, 0}));
    ASSERT_TRUE(party->Deliver({435, 3, 5, uintptr_t(u"Guild battle"), 0, 0, 0}));

    // Made and drawn whole: the first row makes the list, the others share it.
    const HFrame guide = FrameCreate(0, 0, 0, PartyBattleProc, nullptr, nullptr);
    ASSERT_TRUE(guide);
    FrameSetRect(guide, {0, 0}, FrameGetScreenRect());
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame rows = PtBattleRows(guide);
    ASSERT_TRUE(rows);
    for (const auto& [slot, type] : {std::pair<uint32_t, uint32_t>{1, 0}, {2, 3}, {3, 5}}) {
        const HFrame row = CtlFrameListGetItemFrameId(rows, slot);
        ASSERT_TRUE(row) << slot;
        const HFrame picture = FrameGetChild(row, PT_BATTLE_ROW_CHILD_PICTURE);
        ASSERT_TRUE(picture);
        PtBattleTexts texts{};
        ASSERT_TRUE(PtBattleRowTexts(type, 4, &texts));
        const Rect r = FrameGetFrameRect(picture);
        ASSERT_GT(r.x1 - r.x0, 8.0f) << "the picture has its place";
        EXPECT_EQ(UiArt::CellColor(ART_BATTLE_PICTURES, texts.icon) & 0xFFFFFF,
                  AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2) & 0xFFFFFF)
            << "battle type " << type << ", picture " << texts.icon;
    }
    Props();
    FrameDestroy(guide);
}

}  // namespace PtBattleGuideMesaTestLocal
