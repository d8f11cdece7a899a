// The game view on the real frame system, headless: a map the mission client enters as the server
// describes it, string files whose texts are their ids, and the view made over the whole parent.
#pragma once

#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Game/Compass/Compass.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"
#include "Game/Ui/Game/Controls/GmEffect.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Platform/StorePlatform/FakeStorePlatform.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/StringFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GmViewTesting {

using UiTesting::UiTest;

// Maps of the table with the traits a case needs.
inline uint32_t FindMap(bool (*pick)(const ConstMission&)) {
    for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId) {
        if (pick(*ConstMissionGetClientData(mapId)))
            return mapId;
    }
    return MISSIONS;
}
// A plain map: not of the first column 5, showing its name, without the observer and agent flags.
inline bool Plain(const ConstMission& row) {
    return row.value0 != 5 && row.type != 4 && !row.value10 && !(row.flags & 0x60000);
}

struct Mode {
    uint32_t kind;       // MISSION_MAP_*
    uint32_t observe;    // 1: an observer
    int32_t district;    // -1: none
    uint32_t mobile;     // the mobile layout switch
    uint32_t cinematic;  // the map starts in a cinematic
};

inline constexpr uint32_t CAPTIONS[] = {
    731, 732, 733, 734, 735, 736,   737,   738,   739,   740,   741,   742,   743,   744, 745,  746, 747,
    748, 749, 750, 752, 845, 39368, 51742, 51771, 57883, 59866, 79568, 79569, 79570, 802, 1343, 843};

class GmViewFixture : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        const MissionTest::Rows rows = MissionTest::TableRows();
        m_harness = std::make_unique<Testing::CCliMsgHarness>(MissionTest::PROTOCOL, rows.send,
                                                              rows.sendCount, rows.recv, rows.recvCount);
        MissionCliSetSendConn(m_harness->Conn());
        InstallStrings();
        DistrictCountsCreate();
        // The chat client as its start leaves it.
        ChatLogCreate(false);
        ChatEditClear();
        ChatEditSetMessageFragment(u"", 0);
        ChatEditSetWhisperNameFragment(u"", 0);
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        GmViewSetStartMenuAvailability(nullptr);
        MissionCliSetSendConn(nullptr);
        m_harness.reset();
        ChatEditClear();
        CommCliResetHistory();
        ChatLogDestroy();
        DistrictCountsDestroy();
        // The models the view loaded stay cached, unused, until the model module ends: ended here,
        // as the program ends it, no test leaves them to the process's exit.
        ModelShutdown();
        UiTest::TearDown();
        TextTesting::s_archive = nullptr;
    }

    // Enters a map as the server describes it and makes the view over the whole parent.
    HFrame Enter(const Mode& mode, uint32_t mapId = MISSIONS) {
        if (mapId == MISSIONS)
            mapId = FindMap(Plain);
        EXPECT_LT(mapId, MISSIONS);
        MissionCliSetConfigValue("MobileHUD", mode.mobile);
        EXPECT_TRUE(m_harness->Deliver({409, 7, mapId, mode.kind, uint32_t(mode.district), 0, mode.observe}));
        m_view = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 6, GmViewProc,
                             reinterpret_cast<void*>(uintptr_t(mode.cinematic)), u"GameView");
        Settle();
        return m_view;
    }

    static const char* ProcName(HFrame child) {
        static const struct {
            FrameProc proc;
            const char* name;
        } procs[] = {
            {GmViewDetail::PendingProc, "pending"},
            {UiFrameQueueProc, "queue"},
            {GmChatProc, "chat"},
            {UiCtlDistrictProc, "district"},
            {DnStatProc, "dnstat"},
            {UiPlacementContainerProc, "placement"},
            {GmCinematicEffectsProc, "cinematic"},
            {GmProximityListProc, "proximity"},
            {UiCtlFramedBtnProc, "framed button"},
            {GmBundleProc, "bundle"},
            {CompassFrameProc, "compass"},
            {GmEffectProc, "effects"},
            {GmLevelProgressProc, "level progress"},
            {GmMissionProgressProc, "mission progress"},
            {GmSkBarProc, "skill bar"},
            {GmSkWarmupProc, "skill warmup"},
            {GmSkMonitorProc, "skill monitor"},
            {GmAgentStatusProc, "agent status"},
            {GmAgentSelectionProc, "target"},
            {GmWeaponBarProc, "weapon bar"},
            {QuestTaskTrackerProc, "task tracker"},
            {GmDmgMonitorProc, "damage monitor"},
            {GmStartMenuButtonProc, "start menu"},
            {ObserveHudProc, "observe"},
            {PtObservedPartiesHudProc, "observed parties"},
            {GmCtlVirtualJoystickRegionProc, "joystick"},
            {GmCameraSwipeZoneProc, "swipe zone"},
            {GmMobileActionClusterProc, "action cluster"},
            {GmMobileWeaponClusterProc, "weapon cluster"},
            {GmMobileButtonStripProc, "button strip"},
            {GmMobileMenuProc, "mobile menu"},
        };
        for (const auto& p : procs) {
            if (FrameHasClass(child, p.proc))
                return p.name;
        }
        return "other";
    }
    // The caption as the string files decode it: each caption's text is its own id.
    static std::string Caption(HFrame child) {
        const char16_t* title = FrameGetTitle(child);
        if (!title || !*title)
            return "-";
        std::string text;
        for (const char16_t* c = title; *c; ++c)
            text += char(*c);
        return text;
    }
    void InstallStrings() {
        constexpr uint32_t PER_FILE = 8192;
        std::vector<std::u16string> strings(79571);
        for (uint32_t id : CAPTIONS) {
            const std::string digits = std::to_string(id);
            strings[id] = std::u16string(digits.begin(), digits.end());
        }
        for (const auto& [id, text] : m_extraStrings) {
            if (id >= strings.size())
                strings.resize(id + 1);
            strings[id] = text;
        }
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE, &m_paths);
    }
    void Settle() {
        TextTesting::TickUntil([] { return false; }, 8);
        Tick(0.0f);
    }
    // One line per child in child order: code, name, procedure, style, layer, caption, shown.
    std::vector<std::string> Dump(const std::vector<const char16_t*>& names) {
        std::vector<std::string> lines;
        for (HFrame child = FrameGetRelative(m_view, 1, 0); child;
             child = FrameGetRelative(m_view, 5, child)) {
            const uint32_t code = FrameGetChildCode(child);
            if (code == 0)
                continue;  // the map name's label comes and goes on its own clock
            const Frame* frame = Frame::FromId(child);
            std::string name = "-";
            for (const char16_t* n : names) {
                if (frame->relation.m_nameHash == StrHashI(n, UINT32_MAX)) {
                    name.clear();
                    for (const char16_t* c = n; *c; ++c)
                        name += char(*c);
                }
            }
            char line[160];
            std::snprintf(line, sizeof(line), "%u %s %s 0x%X %d %s %s", code, name.c_str(), ProcName(child),
                          frame->styles & ~FRAME_STYLE_HIDDEN, frame->relation.GetLayer(),
                          Caption(child).c_str(), FrameIsShown(child) ? "shown" : "hidden");
            lines.push_back(line);
        }
        return lines;
    }

    std::unique_ptr<Testing::CCliMsgHarness> m_harness;
    // Texts of a case's own beside the captions, set before SetUp installs the string files.
    std::vector<std::pair<uint32_t, std::u16string>> m_extraStrings;
    std::vector<std::u16string> m_paths;
    HFrame m_view = 0;
};

}  // namespace GmViewTesting
