// The game view on the real frame system, headless: the heads-up children of each mode as the map
// start makes them, the show mask, the dialog table and its opening rules, the mobile layout, the
// frustum check and the handheld's suspend rule.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Url.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/GmApi.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Testing/ProgramWiring.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace GmViewTest {
namespace {

using namespace GmViewTesting;

const std::vector<const char16_t*> NAMES = {u"ObserveAuto",
                                            u"ObservedPartiesHud",
                                            u"NpcDialogue1",
                                            u"NpcDialogue2",
                                            u"Bundle",
                                            u"JoystickRegion",
                                            u"CameraSwipeZone",
                                            u"MobileActionCluster",
                                            u"MobileWeaponCluster",
                                            u"Compass",
                                            u"Effects",
                                            u"Hint",
                                            u"LevelProgress",
                                            u"MissionProgress",
                                            u"ProximityInteractions",
                                            u"SkillBar",
                                            u"SkillWarmup",
                                            u"SkillUpkeep",
                                            u"StatEnergy",
                                            u"StatHealth",
                                            u"BtnTrade",
                                            u"WeaponBar",
                                            u"TaskTracker",
                                            u"InputGuide",
                                            u"Blurb",
                                            u"Chat",
                                            u"DamageMonitor",
                                            u"District",
                                            u"DnStat",
                                            u"MissionStatus",
                                            u"NotifyText",
                                            u"Perf",
                                            u"SkillMonitor",
                                            u"StartMenuBar",
                                            u"Target"};

struct HudCase {
    const char* name;
    Mode mode;
    std::vector<std::string> golden;
};

// The children each mode makes under the program's own registrations, in creation order, with name,
// procedure, style, layer, caption and whether the show mask lets them be seen: every window has the
// procedure the program registers for it; "pending" is left only for the input guide's place, an
// empty frame that the form lays out.
const HudCase HUD_CASES[] = {
    {"Outpost",
     {MISSION_MAP_OUTPOST, 0, 1, 0, 0},
     {
         "104 NpcDialogue1 queue 0x0 0 731 shown",
         "105 NpcDialogue2 queue 0x0 0 732 shown",
         "11 Bundle bundle 0x0 2 734 shown",
         "14 Compass compass 0x0 -1 735 shown",
         "77 Effects effects 0x1000 -3 737 shown",
         "107 Hint queue 0x0 0 741 shown",
         "85 LevelProgress level progress 0x0 0 739 shown",
         "90 MissionProgress mission progress 0x0 0 742 shown",
         "113 SkillBar skill bar 0xE000 0 745 shown",
         "116 SkillWarmup skill warmup 0x0 1 747 shown",
         "115 SkillUpkeep effects 0x3000 0 748 shown",
         "120 StatEnergy agent status 0x92000 1 738 shown",
         "121 StatHealth agent status 0xA2000 1 740 shown",
         "125 BtnTrade framed button 0x40000 0 39368 hidden",
         "126 WeaponBar weapon bar 0x0 0 752 shown",
         "124 TaskTracker task tracker 0x0 -1 79570 shown",
         "82 InputGuide pending 0x0 0 79568 shown",
         "106 Blurb queue 0x0 0 733 shown",
         "13 Chat chat 0x0 0 845 shown",
         "15 DamageMonitor damage monitor 0x0 1 51742 shown",
         "78 District district 0x2000 0 736 shown",
         "79 DnStat dnstat 0x0 0 57883 shown",
         "91 MissionStatus placement 0x0 4 59866 shown",
         "108 NotifyText queue 0x0 0 51771 shown",
         "114 SkillMonitor skill monitor 0x0 1 746 shown",
         "122 StartMenuBar start menu 0x20 8 749 shown",
         "123 Target target 0x0 0 750 shown",
         "1 - cinematic 0x80 5 - shown",
     }},
    {"GameMap",
     {MISSION_MAP_GAME, 0, -1, 0, 0},
     {
         "104 NpcDialogue1 queue 0x0 0 731 shown",
         "105 NpcDialogue2 queue 0x0 0 732 shown",
         "11 Bundle bundle 0x0 2 734 shown",
         "14 Compass compass 0x0 -1 735 shown",
         "77 Effects effects 0x1000 -3 737 shown",
         "107 Hint queue 0x0 0 741 shown",
         "85 LevelProgress level progress 0x0 0 739 shown",
         "90 MissionProgress mission progress 0x0 0 742 shown",
         "113 SkillBar skill bar 0xC000 0 745 shown",
         "116 SkillWarmup skill warmup 0x0 1 747 shown",
         "115 SkillUpkeep effects 0x3000 0 748 shown",
         "120 StatEnergy agent status 0x92000 1 738 shown",
         "121 StatHealth agent status 0xA2000 1 740 shown",
         "125 BtnTrade framed button 0x40000 0 39368 hidden",
         "126 WeaponBar weapon bar 0x0 0 752 shown",
         "124 TaskTracker task tracker 0x0 -1 79570 shown",
         "82 InputGuide pending 0x0 0 79568 shown",
         "106 Blurb queue 0x0 0 733 shown",
         "13 Chat chat 0x0 0 845 shown",
         "15 DamageMonitor damage monitor 0x0 1 51742 shown",
         "79 DnStat dnstat 0x0 0 57883 shown",
         "91 MissionStatus placement 0x0 4 59866 shown",
         "108 NotifyText queue 0x0 0 51771 shown",
         "114 SkillMonitor skill monitor 0x0 1 746 shown",
         "122 StartMenuBar start menu 0x20 8 749 shown",
         "123 Target target 0x0 0 750 shown",
         "1 - cinematic 0x80 5 - shown",
     }},
    {"Observing",
     {MISSION_MAP_GAME, 1, -1, 0, 0},
     {
         "96 ObserveAuto observe 0x0 0 743 shown",
         "98 ObservedPartiesHud observed parties 0x0 -4 744 shown",
         "106 Blurb queue 0x0 0 733 shown",
         "13 Chat chat 0x0 0 845 shown",
         "15 DamageMonitor damage monitor 0x0 1 51742 shown",
         "79 DnStat dnstat 0x0 0 57883 shown",
         "91 MissionStatus placement 0x0 4 59866 shown",
         "108 NotifyText queue 0x0 0 51771 shown",
         "114 SkillMonitor skill monitor 0x0 1 746 shown",
         "122 StartMenuBar start menu 0x20 8 749 shown",
         "123 Target target 0x0 0 750 shown",
         "1 - cinematic 0x80 5 - shown",
     }},
    {"MobileHud",
     {MISSION_MAP_GAME, 0, -1, 1, 0},
     {
         "104 NpcDialogue1 queue 0x0 0 731 shown",
         "105 NpcDialogue2 queue 0x0 0 732 shown",
         "11 Bundle bundle 0x0 2 734 shown",
         "84 JoystickRegion joystick 0x0 -1 - shown",
         "12 CameraSwipeZone swipe zone 0x0 -1 - shown",
         "93 MobileActionCluster action cluster 0x0 0 - shown",
         "94 MobileWeaponCluster weapon cluster 0x0 0 - shown",
         "14 - compass 0x0 -1 735 shown",
         "77 - effects 0x1000 -3 737 shown",
         "107 Hint queue 0x0 0 741 shown",
         "85 - level progress 0x1000 0 739 shown",
         "90 - mission progress 0x0 0 742 shown",
         "103 - proximity 0x0 0 79569 shown",
         "116 SkillWarmup skill warmup 0x0 1 747 shown",
         "115 - effects 0x3000 0 748 shown",
         "120 - agent status 0x1092000 1 738 shown",
         "121 - agent status 0x8A2000 1 740 shown",
         "125 BtnTrade framed button 0x40000 0 39368 hidden",
         "124 TaskTracker task tracker 0x0 -1 79570 shown",
         "82 InputGuide pending 0x0 0 79568 shown",
         "106 Blurb queue 0x0 0 733 shown",
         "13 - chat 0x0 0 845 shown",
         "15 DamageMonitor damage monitor 0x0 1 51742 shown",
         "79 DnStat dnstat 0x0 0 57883 shown",
         "91 MissionStatus placement 0x0 4 59866 shown",
         "108 NotifyText queue 0x0 0 51771 shown",
         "114 - skill monitor 0x0 1 746 shown",
         "95 - button strip 0x0 8 - shown",
         "123 - target 0x1000 0 750 shown",
         "1 - cinematic 0x80 5 - shown",
     }},
    {"CinematicStart",
     {MISSION_MAP_OUTPOST, 0, 1, 0, 1},
     {
         "104 NpcDialogue1 queue 0x0 0 731 hidden",
         "105 NpcDialogue2 queue 0x0 0 732 hidden",
         "11 Bundle bundle 0x0 2 734 hidden",
         "14 Compass compass 0x0 -1 735 hidden",
         "77 Effects effects 0x1000 -3 737 hidden",
         "107 Hint queue 0x0 0 741 hidden",
         "85 LevelProgress level progress 0x0 0 739 hidden",
         "90 MissionProgress mission progress 0x0 0 742 hidden",
         "113 SkillBar skill bar 0xE000 0 745 hidden",
         "116 SkillWarmup skill warmup 0x0 1 747 hidden",
         "115 SkillUpkeep effects 0x3000 0 748 hidden",
         "120 StatEnergy agent status 0x92000 1 738 hidden",
         "121 StatHealth agent status 0xA2000 1 740 hidden",
         "125 BtnTrade framed button 0x40000 0 39368 hidden",
         "126 WeaponBar weapon bar 0x0 0 752 hidden",
         "124 TaskTracker task tracker 0x0 -1 79570 hidden",
         "82 InputGuide pending 0x0 0 79568 hidden",
         "106 Blurb queue 0x0 0 733 hidden",
         "13 Chat chat 0x0 0 845 hidden",
         "15 DamageMonitor damage monitor 0x0 1 51742 hidden",
         "78 District district 0x2000 0 736 hidden",
         "79 DnStat dnstat 0x0 0 57883 hidden",
         "91 MissionStatus placement 0x0 4 59866 hidden",
         "108 NotifyText queue 0x0 0 51771 hidden",
         "114 SkillMonitor skill monitor 0x0 1 746 hidden",
         "122 StartMenuBar start menu 0x20 8 749 hidden",
         "123 Target target 0x0 0 750 hidden",
         "1 - cinematic 0x1080 5 - shown",
     }},
};

class GmViewHud : public GmViewFixture, public ::testing::WithParamInterface<HudCase> {};

TEST_P(GmViewHud, ChildrenOfTheModeInCreationOrder) {
    Testing::CProgramWiring wiring;
    Enter(GetParam().mode);
    EXPECT_EQ(Dump(NAMES), GetParam().golden);
    const uint32_t cinematic = GM_VIEW_FLAG_CINEMATIC_ENTRY | GM_VIEW_FLAG_CINEMATIC_PENDING;
    EXPECT_EQ(GmViewGetFlags() & cinematic, GetParam().mode.cinematic ? cinematic : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, GmViewHud, ::testing::ValuesIn(HUD_CASES),
                         [](const ::testing::TestParamInfo<HudCase>& info) { return info.param.name; });

// Several reasons hide a child at once; it comes back only when the last one clears. Elements the
// player may not hide stay visible whatever their stored record says.
TEST_F(GmViewFixture, ShowTypesHideTogetherAndAlwaysVisibleElementsIgnoreTheRecord) {
    PrefWindow hidden = {0, {0, 0, 0, 0}};
    PrefSetWindow(3, hidden);  // "Bundle": customize flag 0x1
    PrefSetWindow(4, hidden);  // "Chat": customize flag 0
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, 11)));
    const HFrame chat = FrameGetChild(m_view, GM_VIEW_CHILD_CHAT);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewSetShowTypeRange(m_view, 1, false);
    GmViewSetShowTypeRange(m_view, 2, false);
    PrefSetWindow(4, PrefWindow{1, {0, 0, 0, 0}});
    GmViewRestoreElementByPref(m_view, 4);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewSetShowTypeRange(m_view, 1, true);
    EXPECT_FALSE(FrameIsShown(chat)) << "the world map still covers it";
    EXPECT_EQ(GmViewGetShowMask(GM_VIEW_CHILD_CHAT), 1u << 2);
    GmViewSetShowTypeRange(m_view, 2, true);
    EXPECT_TRUE(FrameIsShown(chat));
    // The two ranges differ at their ends: the cinematic hides 10 and 145..146, the map does not.
    GmViewSetShowTypeRange(m_view, 2, false);
    EXPECT_EQ(GmViewGetShowMask(10), 0u);
    EXPECT_EQ(GmViewGetShowMask(145), 0u);
    EXPECT_EQ(GmViewGetShowMask(11), 1u << 2);
    EXPECT_EQ(GmViewGetShowMask(144), 1u << 2);
    EXPECT_ASSERT(GmViewSetShowType(m_view, 147, true, 0), "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_ASSERT(GmViewSetShowType(m_view, 10, true, 4), "showType < SHOW_TYPES");
    GmViewCustomize table = {};
    GmViewGetCustomizeTable(m_view, &table);
    EXPECT_EQ(table.codeCount, 29u);
    EXPECT_EQ(table.end, 148u);
}

TEST_F(GmViewFixture, DialogsOpenRaiseRecreateAndRememberTheirState) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const HFrame trade = GmViewOpenDialog(m_view, GM_DLG_TRADE, true, 0);
    ASSERT_TRUE(trade);
    EXPECT_EQ(FrameGetChildCode(trade), 19u + GM_DLG_TRADE);
    EXPECT_EQ(GmViewOpenDialog(m_view, GM_DLG_TRADE, true, 0), trade) << "raised, not made twice";
    const HFrame again = GmViewOpenDialog(m_view, GM_DLG_TRADE, true, 5);
    EXPECT_FALSE(FrameIsValid(trade)) << "a new parameter makes it anew";
    EXPECT_EQ(DialogGetFrame(m_view, GM_DLG_TRADE), again);
    // The quest log remembers being open; closing it forgets that.
    GmViewOpenDialog(m_view, 40, true, 0);
    EXPECT_TRUE(PrefIsWindowVisible(83));
    GmViewOpenDialog(m_view, 40, false, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, 40));
    EXPECT_FALSE(PrefIsWindowVisible(83));
    // A dialog under a hiding show type is made hidden.
    GmViewSetShowTypeRange(m_view, 1, false);
    const HFrame friends = GmViewOpenDialog(m_view, 13, true, 0);
    EXPECT_FALSE(FrameIsShown(friends));
    // The vendor's row keeps no placement, yet a moved vendor window is remembered in 96.
    const HFrame vendor = GmViewOpenDialog(m_view, 55, true, 0);
    const FramePlacement moved = {0, 120, 80, 0, 0};
    FrameSetPosition(vendor, &moved);
    PrefWindow before;
    PrefGetWindow(96, &before);
    HFrame placed = vendor;
    FrameBroadcastMsg(UI_MSG_DIALOG_PLACED, &placed, nullptr);
    PrefWindow after;
    PrefGetWindow(96, &after);
    EXPECT_NE(memcmp(&before, &after, sizeof(after)), 0);
    EXPECT_ASSERT(GmViewOpenDialog(m_view, GM_DIALOGS, true, 0), "dialog < arrsize(s_floatingDialogs)");
    EXPECT_ASSERT(GmViewGetTemplatesDialog(7), "templatesDialog < arrsize(templateToDialogMap)");
    EXPECT_EQ(GmViewGetTemplatesDialog(6), 53u);
}

// The attributes window is the one registered for its row: the game view opens it as a dialog.
TEST_F(GmViewFixture, TheAttributesWindowOpensAsItsDialog) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    const HFrame window = GmViewOpenDialog(m_view, GM_DLG_ATTRIBUTES, true, 0);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, AttribFrameProc));
    EXPECT_TRUE(FrameGetChild(window, ATTRIB_CHILD_TABS));
    GmViewOpenDialog(m_view, GM_DLG_ATTRIBUTES, false, 0);
    GmApiUnregister();
    EXPECT_FALSE(FrameHasClass(GmViewOpenDialog(m_view, GM_DLG_ATTRIBUTES, true, 0), AttribFrameProc));
    GmViewOpenDialog(m_view, GM_DLG_ATTRIBUTES, false, 0);
}

// The served form file, loaded for the span of a test and taken back at its end.
struct ServedForms {
    explicit ServedForms(Testing::TempArchive* archive) {
        archive->Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
        char16_t path[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }
    ~ServedForms() { FrameFormsReset(); }
};

bool Overlap(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

testing::Message Box(const Rect& r) {
    return testing::Message() << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
}

using Places = std::vector<std::pair<std::string, Rect>>;

// The party window where its form puts it, and the view's heads-up children of those codes.
template <size_t N>
Places HudPlaces(HFrame view, const Rect& party, const uint32_t (&codes)[N]) {
    Places hud = {{"the party window", party}};
    for (const uint32_t code : codes)
        if (const HFrame part = FrameGetChild(view, code))
            hud.push_back({"HUD child " + std::to_string(code), FrameGetFrameRect(part)});
    return hud;
}

// Each window lies whole in the view, wider than a strip, and clear of every part of the HUD.
void ExpectClearOf(const Places& windows, const Places& hud, const Rect& view) {
    for (const auto& [name, r] : windows) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.x0 >= view.x0 && r.y0 >= view.y0 && r.x1 <= view.x1 && r.y1 <= view.y1) << Box(r);
        EXPECT_GT(r.x1 - r.x0, 200.0f) << Box(r);
        for (const auto& [part, p] : hud)
            EXPECT_FALSE(Overlap(r, p)) << Box(r) << " over " << part << " at " << Box(p);
    }
}

// Where a window of that name stands under the form: a frame of its name in its place.
Rect PlacedUnderForm(HFrame view, const char16_t* name, const char16_t* form,
                     const std::function<void()>& settle) {
    const HFrame dummy = FrameCreate(view, 0, 0x7FFF, FrameDefProc, nullptr, name);
    FrameApplyForm(view, form);
    settle();
    const Rect r = FrameGetFrameRect(dummy);
    FrameDestroy(dummy);
    return r;
}

// The dye window opens in the view's middle band under the served forms, at the smallest view the
// program offers and at a wide one, clear of the party window and of the HUD, with room inside it
// for its layout (the preview's and the warning's width, its whole height).
TEST_F(GmViewFixture, TheDyeWindowOpensInTheViewsMiddleBandUnderTheServedForms) {
    constexpr uint32_t HUD[] = {113, 121, 120, 14, 122, 13, 123, 124, 104, 105, 115, 126, 116, 77};
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const Rect view = FrameGetFrameRect(m_view);
        // The party window where its form places it.
        const HFrame party = FrameCreate(m_view, 0, 0x7FFF, FrameDefProc, nullptr, u"Party");
        FrameApplyForm(m_view, u"GmView-Party");
        Settle();
        const Rect partyRect = FrameGetFrameRect(party);
        FrameDestroy(party);
        ASSERT_LT(partyRect.x0, partyRect.x1);
        const HFrame window = GmViewOpenDialog(m_view, GM_DLG_DYE, true, 0);
        ASSERT_TRUE(window);
        Settle();
        const Rect r = FrameGetFrameRect(window);
        EXPECT_TRUE(r.x0 >= view.x0 && r.y0 >= view.y0 && r.x1 <= view.x1 && r.y1 <= view.y1)
            << "at " << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1 << " in " << view.x1 << "x"
            << view.y1;
        EXPECT_FALSE(r.x0 < partyRect.x1 && partyRect.x0 < r.x1 && r.y0 < partyRect.y1 && partyRect.y0 < r.y1)
            << "over the party window: " << r.x0 << " .. " << r.x1 << " and " << partyRect.x0 << " .. "
            << partyRect.x1;
        for (const uint32_t code : HUD) {
            const HFrame part = FrameGetChild(m_view, code);
            const Rect p = part ? FrameGetFrameRect(part) : Rect{};
            EXPECT_FALSE(part && r.x0 < p.x1 && p.x0 < r.x1 && r.y0 < p.y1 && p.y0 < r.y1)
                << "over HUD child " << code;
        }
        const Rect client = FrameGetClientScreenRect(window);
        EXPECT_GE(client.x1 - client.x0, 360.0f);
        EXPECT_GE(client.y1 - client.y0, 410.0f);
        GmViewOpenDialog(m_view, GM_DLG_DYE, false, 0);
    }
    GmApiUnregister();
    // The view goes before the forms it was laid out by.
    FrameDestroy(m_view);
    m_view = 0;
}

// The windows a person opens by talking to him (the stylist's, the mercenary registrar's, a
// vendor's in both its sizes, his dialogue and the guild registrar's faction window, which share
// one placement) lie whole in the view under the served forms, at the smallest view the program
// offers and at a wide one, clear of every part of the HUD (the party window among them) and of
// the line he speaks; the guild registrar's two windows, open together, clear of each other. The
// stylist's and the roster's windows hold their own layout's room.
TEST_F(GmViewFixture, APersonsWindowsOpenClearOfTheHudAndOfHisSpokenLine) {
    constexpr uint32_t HUD[] = {113, 121, 120, 14, 122, 13, 123, 124, 104, 105, 115, 126, 116, 77};
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    const auto Placed = [&](const char16_t* name, const char16_t* form) {
        return PlacedUnderForm(m_view, name, form, [&] { Settle(); });
    };
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const Rect view = FrameGetFrameRect(m_view);
        const Places hud = HudPlaces(m_view, Placed(u"Party", u"GmView-Party"), HUD);
        ASSERT_GE(hud.size(), 12u) << "the skill bar, the bars, the compass, the chat, the spoken lines ...";
        Places windows = {
            {"a vendor's window", Placed(u"Vendor", u"GmView-Vendor")},
            {"the guild registrar's window", Placed(u"Vendor", u"GmView-Vendor-Big")},
            {"a person's dialogue and the faction window", Placed(u"NPCInteract", u"GmView-Dialog")}};
        for (const auto& [dialog, layout] : {std::pair<uint32_t, Vec2>{GM_DLG_HAIR_STYLE, {484, 410}},
                                             {GM_DLG_MERCENARY_ROSTER, {484, 410}}}) {
            const HFrame window = GmViewOpenDialog(m_view, dialog, true, 0);
            ASSERT_TRUE(window) << dialog;
            Settle();
            windows.push_back({"dialog " + std::to_string(dialog), FrameGetFrameRect(window)});
            const Rect client = FrameGetClientScreenRect(window);
            EXPECT_GE(client.x1 - client.x0, layout.x) << dialog;
            EXPECT_GE(client.y1 - client.y0, layout.y) << dialog;
            GmViewOpenDialog(m_view, dialog, false, 0);
        }
        ExpectClearOf(windows, hud, view);
        EXPECT_FALSE(Overlap(windows[1].second, windows[2].second))
            << "the guild registrar's services over his faction window";
    }
    GmApiUnregister();
    // The view goes before the forms it was laid out by.
    FrameDestroy(m_view);
    m_view = 0;
}

// The windows a key or the start menu opens (and the trade window with the inventory beside it)
// lie whole in the view under the served forms, at the smallest view the program offers and at a
// wide one, clear of what a person watches while playing (the skill bar, the health and energy
// bars and the chat) and of the party window at the left; the trade window and the storage each
// clear of the inventory they open with.
TEST_F(GmViewFixture, TheWindowsAKeyOpensStandClearOfTheWatchedHudAndThePartyWindow) {
    constexpr uint32_t WATCHED[] = {113, 121, 120, 13};
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const auto Placed = [&](const char16_t* name, const char16_t* form) {
        return PlacedUnderForm(m_view, name, form, [&] { Settle(); });
    };
    const char16_t* const keyed[] = {u"Attributes",    u"DeckBuilder",  u"Friends",         u"Guild",
                                     u"HelpGuide",     u"Inventory",    u"InvAccount",      u"MapWindow",
                                     u"ObserveSelect", u"PartySearch",  u"Quest",           u"ScoreChart",
                                     u"SkillTome",     u"TempltManage", u"TempltSaveSkill", u"Vote"};
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const Rect view = FrameGetFrameRect(m_view);
        const Places hud = HudPlaces(m_view, Placed(u"Party", u"GmView-Party"), WATCHED);
        ASSERT_EQ(5u, hud.size()) << "the party window, the skill bar, the bars and the chat";
        Places windows;
        for (const char16_t* name : keyed)
            windows.push_back({std::string(name, name + std::char_traits<char16_t>::length(name)),
                               Placed(name, u"GmView-Dialog")});
        const Rect storage = Placed(u"InvAccount", u"GmView-Dialog");
        const Rect inventory = Placed(u"Inventory", u"GmView-Dialog");
        EXPECT_FALSE(Overlap(storage, inventory))
            << "the storage opens beside the inventory: " << Box(storage) << " and " << Box(inventory);
        const Rect trade = Placed(u"DlgTrade", u"GmView-Trade");
        const Rect bags = Placed(u"Inventory", u"GmView-Trade");
        windows.push_back({"the trade window", trade});
        windows.push_back({"the inventory beside it", bags});
        EXPECT_FALSE(Overlap(trade, bags)) << Box(trade) << " and " << Box(bags);
        ExpectClearOf(windows, hud, view);
    }
    FrameDestroy(m_view);
    m_view = 0;
}

// The panel with an outpost's mission button stands right above the party window under the served
// forms, at the smallest view the program offers and at a wide one: whole in the view, clear of
// the skill bar and every other part of the HUD, and of the band the windows open in.
TEST_F(GmViewFixture, TheMissionButtonsPanelStandsAboveThePartyWindow) {
    constexpr uint32_t HUD[] = {113, 121, 120, 14, 122, 13, 123, 124, 104, 105, 115, 126, 116, 77, 78};
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const Rect view = FrameGetFrameRect(m_view);
        const HFrame party = FrameCreate(m_view, 0, 0x7FFE, FrameDefProc, nullptr, u"Party");
        const HFrame panel = FrameCreate(m_view, 0, 0x7FFF, FrameDefProc, nullptr, u"PartyMission");
        const HFrame band = FrameCreate(m_view, 0, 0x7FFD, FrameDefProc, nullptr, u"HairStyle");
        FrameApplyForm(m_view, u"GmView-Party");
        FrameApplyForm(m_view, u"GmView-Dialog");
        Settle();
        const Rect p = FrameGetFrameRect(panel), w = FrameGetFrameRect(party), b = FrameGetFrameRect(band);
        FrameDestroy(party);
        FrameDestroy(panel);
        FrameDestroy(band);
        EXPECT_TRUE(p.x0 >= view.x0 && p.y0 >= view.y0 && p.x1 <= view.x1 && p.y1 <= view.y1);
        EXPECT_GE(p.y1 - p.y0, 30.0f) << "a button's height";
        // Frames count y upward: right above the party window is on its top edge.
        EXPECT_NEAR(w.y1, p.y0, 8.0f) << "above the party window";
        EXPECT_TRUE(p.x0 >= w.x0 && p.x1 <= w.x1) << "over the party window's width";
        EXPECT_FALSE(Overlap(p, w));
        EXPECT_FALSE(Overlap(p, b)) << "clear of the windows' band";
        for (const uint32_t code : HUD) {
            const HFrame part = FrameGetChild(m_view, code);
            EXPECT_TRUE(!part || !Overlap(p, FrameGetFrameRect(part))) << "over HUD child " << code;
        }
    }
    FrameDestroy(m_view);
    m_view = 0;
}

// The Trade button, shown for another player targeted, stands whole in the view under the served
// forms beside the target bar, clear of it, of the start menu's button and of the chat, at the
// smallest view the program offers and at a wide one.
TEST_F(GmViewFixture, TheTradeButtonStandsClearOfTheOtherHudPartsUnderTheServedForms) {
    constexpr uint32_t TRADE_BUTTON = 125, TARGET = 123, START_MENU = 122, CHAT = 13;
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmViewSetShowType(m_view, TRADE_BUTTON, true, 0);
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const HFrame button = FrameGetChild(m_view, TRADE_BUTTON);
        ASSERT_TRUE(button && FrameIsShown(button));
        const Rect view = FrameGetFrameRect(m_view);
        const Rect r = FrameGetFrameRect(button);
        EXPECT_TRUE(r.x0 >= view.x0 && r.y0 >= view.y0 && r.x1 <= view.x1 && r.y1 <= view.y1)
            << "at " << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
        // Beside the target bar, on its rows, where the eye is when a player is targeted.
        const Rect target = FrameGetFrameRect(FrameGetChild(m_view, TARGET));
        EXPECT_GE(r.x0, target.x1);
        EXPECT_TRUE((r.y0 + r.y1) / 2 > target.y0 && (r.y0 + r.y1) / 2 < target.y1)
            << "at " << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
        for (const uint32_t code : {TARGET, START_MENU, CHAT}) {
            const HFrame other = FrameGetChild(m_view, code);
            ASSERT_TRUE(other) << code;
            const Rect o = FrameGetFrameRect(other);
            EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                << "over child " << code << " at " << o.x0 << "," << o.y0 << " .. " << o.x1 << "," << o.y1;
        }
    }
    // The view goes before the forms it was laid out by.
    FrameDestroy(m_view);
    m_view = 0;
}

// The score chart's kind list under the served forms: its box leaves room for a line of text inside
// its borders, so the chosen kind ("Morale") reads whole and is not pressed into a sliver.
TEST_F(GmViewFixture, TheScoreChartsKindListHoldsALineOfText) {
    constexpr uint32_t SCORE_CHART_DIALOG = 42;
    constexpr uint32_t KIND_LIST = 1;
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_GAME, 0, 1, 0, 0});
    GmApiRegister();
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    Settle();
    const HFrame window = GmViewOpenDialog(m_view, SCORE_CHART_DIALOG, true, 0);
    ASSERT_TRUE(window);
    Settle();
    const HFrame list = FrameGetChild(window, KIND_LIST);
    ASSERT_TRUE(list);
    const Rect client = FrameGetClientScreenRect(list);
    EXPECT_GE(client.y1 - client.y0, 16.0f)
        << "the list's box is " << FrameGetFrameRect(list).y1 - FrameGetFrameRect(list).y0 << " high";
    // The chart beside it keeps clear of it: their boxes share no row.
    const HFrame chart = FrameGetChild(window, 0);
    ASSERT_TRUE(chart);
    const Rect a = FrameGetFrameRect(list), b = FrameGetFrameRect(chart);
    EXPECT_GE(std::max(a.y0, b.y0), std::min(a.y1, b.y1))
        << "list " << a.y0 << ".." << a.y1 << ", chart " << b.y0 << ".." << b.y1;
    GmViewOpenDialog(m_view, SCORE_CHART_DIALOG, false, 0);
    GmApiUnregister();
    FrameDestroy(m_view);
    m_view = 0;
}

// The agent texts' module as registration installs it, with its starts and ends counted.
struct AgentTextCounts {
    uint32_t inits = 0;
    uint32_t destroys = 0;
};
AgentTextCounts s_agentTextCounts;
const GmViewAgentTextOps* s_registeredAgentTexts;

void RegisterCountingAgentTexts() {
    GmApiRegister();
    s_registeredAgentTexts = GmViewGetAgentTextOps();
    ASSERT_TRUE(s_registeredAgentTexts);
    static GmViewAgentTextOps counting;
    counting = *s_registeredAgentTexts;
    counting.init = [] {
        ++s_agentTextCounts.inits;
        s_registeredAgentTexts->init();
    };
    counting.destroy = [] {
        ++s_agentTextCounts.destroys;
        s_registeredAgentTexts->destroy();
    };
    GmViewSetAgentTextOps(&counting);
}

// A person's spoken line shows low in the middle of the view under the served forms, at the
// smallest view the program offers and at a wide one: clear of the chat's log and input, the
// skill bar, the health and energy bars and the maintained effects, none of whose texts it hides.
TEST_F(GmViewFixture, SpokenLinesStandClearOfTheChatAndTheBarsUnderTheServedForms) {
    const ServedForms forms(s_archive);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const uint32_t dialogues[] = {104, 105};
    const struct {
        uint32_t code;
        const char* what;
    } clear[] = {{13, "the chat"},        {113, "the skill bar"},          {121, "the health bar"},
                 {120, "the energy bar"}, {115, "the maintained effects"}, {77, "the effects"}};
    for (const Vec2 screen : {Vec2{1024, 768}, Vec2{1280, 800}}) {
        FrameSetRect(m_parent, {0, 0}, screen);
        Settle();
        const Rect view = FrameGetFrameRect(m_view);
        for (const uint32_t code : dialogues) {
            const HFrame dialogue = FrameGetChild(m_view, code);
            ASSERT_TRUE(dialogue) << code;
            const Rect r = FrameGetFrameRect(dialogue);
            SCOPED_TRACE(testing::Message()
                         << "spoken lines " << code << " at " << r.x0 << "," << r.y0 << " .. " << r.x1 << ","
                         << r.y1 << " in " << screen.x << "x" << screen.y);
            EXPECT_LT(r.x1 - r.x0, view.x1 - view.x0) << "narrower than the view";
            EXPECT_NEAR((view.x0 + view.x1) / 2, (r.x0 + r.x1) / 2, 1.0f) << "in the middle";
            uint32_t present = 0;
            for (const auto& c : clear) {
                const HFrame other = FrameGetChild(m_view, c.code);
                if (!other)
                    continue;
                ++present;
                const Rect o = FrameGetFrameRect(other);
                EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                    << "over " << c.what << " at " << o.x0 << "," << o.y0 << " .. " << o.x1 << "," << o.y1;
            }
            EXPECT_LE(4u, present) << "the chat and the bars stand in the view";
        }
    }
    FrameDestroy(m_view);
    m_view = 0;
}

// Registration may change while a view lives: the agent texts' module is ended once, by the view
// that started it, and a later registration starts it afresh.
TEST_F(GmViewFixture, RegistrationRunsComeAndGoAroundLivingViews) {
    s_agentTextCounts = {};
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Registered while a view stands: that view never started the module, nor ends it.
        Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
        RegisterCountingAgentTexts();
        Settle();
        FrameDestroy(m_view);
        m_view = 0;
        EXPECT_EQ(round, s_agentTextCounts.inits);
        EXPECT_EQ(round, s_agentTextCounts.destroys);
        // Unregistered while a view stands: the view that started the module ends it.
        Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
        Settle();
        EXPECT_EQ(round + 1, s_agentTextCounts.inits);
        GmApiUnregister();
        EXPECT_EQ(round, s_agentTextCounts.destroys);
        FrameDestroy(m_view);
        m_view = 0;
        EXPECT_EQ(round + 1, s_agentTextCounts.destroys);
    }
    RegisterCountingAgentTexts();
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Settle();
    EXPECT_EQ(3u, s_agentTextCounts.inits);
    FrameDestroy(m_view);
    m_view = 0;
    EXPECT_EQ(3u, s_agentTextCounts.destroys);
    GmApiUnregister();
    EXPECT_EQ(3u, s_agentTextCounts.destroys);
}

// The help guide opens as its dialog in the outpost, and is laid out at whatever size it gets,
// down to none at all, without an assertion. (The deck builder's roster needs a controlled
// character, which this view has none of: its own tests size it over the live character client.)
TEST_F(GmViewFixture, TheHelpGuideOpensAndIsLaidOutAtAnySize) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    // The guide's links are addresses in the player's language, as the program's start sets it.
    struct Unregister {
        int language = UrlGetLanguage();
        ~Unregister() {
            GmApiUnregister();
            UrlSetLanguage(language);
        }
    } unregister;
    UrlSetLanguage(0);
    const HFrame window = GmViewOpenDialog(m_view, GM_DLG_HELP_GUIDE, true, 0);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, HelpGuideProc));
    FrameLayoutRun();
    for (const Vec2 size : {Vec2{300, 20}, Vec2{20, 300}, Vec2{0, 0}, Vec2{640, 480}}) {
        FrameSetRect(window, {10, 10}, size);
        FrameLayoutRun();
    }
    EXPECT_TRUE(FrameIsValid(window));
    GmViewOpenDialog(m_view, GM_DLG_HELP_GUIDE, false, 0);
}

bool GmViewEveryStartItem(uint32_t) {
    return true;
}

// The attributes key and the start menu's item 1 each open the attributes window and close it
// again: how a player reaches it while playing.
TEST_F(GmViewFixture, TheAttributesKeyAndStartMenuItemToggleTheWindow) {
    GmViewSetStartMenuAvailability(GmViewEveryStartItem);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    struct Unregister {
        ~Unregister() { GmApiUnregister(); }
    } unregister;
    FrameKeyMsg key{138, 0, 0};
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    const HFrame window = DialogGetFrame(m_view, GM_DLG_ATTRIBUTES);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, AttribFrameProc));
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_FALSE(DialogGetFrame(m_view, GM_DLG_ATTRIBUTES));
    // The start menu tells the view which item was chosen.
    const HFrame menu = FrameGetChild(m_view, GM_VIEW_CHILD_START_MENU);
    ASSERT_TRUE(menu);
    FrameNotify(menu, START_MENU_NOTIFY_USE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameHasClass(DialogGetFrame(m_view, GM_DLG_ATTRIBUTES), AttribFrameProc));
    FrameNotify(menu, START_MENU_NOTIFY_USE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, GM_DLG_ATTRIBUTES));
}

// A status line's join button opens the tournament window on its tournament; one the client
// lacks shows the window's list.
TEST_F(GmViewFixture, TheJoinButtonOpensTheTournamentWindow) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    struct Unregister {
        ~Unregister() { GmApiUnregister(); }
    } unregister;
    uint32_t tournament = 77;
    FrameBroadcastMsg(UI_MSG_MISSION_STATUS_JOIN, &tournament, nullptr);
    const HFrame window = DialogGetFrame(m_view, 9);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, AtnMainProc));
    EXPECT_EQ(uint32_t(ATN_PAGE_LIST), AtnMainGetState(window).pageMode);
    uint32_t open = 0;
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_QUERY, nullptr, &open);
    EXPECT_EQ(1u, open);
    GmViewOpenDialog(m_view, 9, false, 0);
}

// The registered heads-up children: the player's bars follow the controlled agent, and the
// notice queue holds the blurb from the start.
TEST_F(GmViewFixture, TheHudMakesTheRegisteredStatusBarsTargetAndMonitors) {
    GmApiRegister();
    struct Unregister {
        HFrame& view;
        ~Unregister() {
            // The view made while registered goes first: its agent texts end with their module.
            if (view && FrameIsValid(view))
                FrameDestroy(view);
            view = 0;
            GmApiUnregister();
        }
    } unregister{m_view};
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const std::pair<uint32_t, FrameProc> rows[] = {{120, GmAgentStatusProc},    {121, GmAgentStatusProc},
                                                   {123, GmAgentSelectionProc}, {85, GmLevelProgressProc},
                                                   {11, GmBundleProc},          {15, GmDmgMonitorProc}};
    for (const auto& [code, proc] : rows) {
        const HFrame child = FrameGetChild(m_view, code);
        ASSERT_TRUE(child) << code;
        EXPECT_TRUE(FrameHasClass(child, proc)) << code;
    }
    // The health bar has the numbers style: no name, a health bar only.
    EXPECT_TRUE(FrameGetChild(FrameGetChild(m_view, 121), GM_AGENT_STATUS_CHILD_HEALTH));
    EXPECT_FALSE(FrameGetChild(FrameGetChild(m_view, 121), GM_AGENT_STATUS_CHILD_NAME));
    EXPECT_TRUE(FrameGetChild(FrameGetChild(m_view, 120), GM_AGENT_STATUS_CHILD_ENERGY));
    HFrame blurb = 0;
    FrameSendMsg(FrameGetChild(m_view, 106), UI_FRAME_QUEUE_MSG_GET, nullptr, &blurb);
    ASSERT_TRUE(blurb);
    EXPECT_TRUE(FrameHasClass(blurb, GmBundleBlurbBuilder));
}

// The skill bar's border follows the edge it faces and that edge follows its measured shape; the
// outpost's view must still settle with the bar. The bar's stand-in counts its layouts and, past a
// bound, answers a fixed size so that a bar that never settles fails here instead of hanging.
uint32_t s_gmViewTestBarLayouts = 0;
constexpr uint32_t GM_VIEW_TEST_LAYOUT_BOUND = 64;

uint32_t GmViewTestCountedBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_SIZE)
        ++s_gmViewTestBarLayouts;
    if (hdr.msgId == FRAME_MSG_MEASURE && s_gmViewTestBarLayouts >= GM_VIEW_TEST_LAYOUT_BOUND) {
        *static_cast<const FrameMeasureMsg*>(data)->result = {400, 50};
        return 1;
    }
    return GmSkBarProc(hdr, data, out);
}

TEST_F(GmViewFixture, TheOutpostSettlesWithTheSkillBar) {
    struct Unregister {
        ~Unregister() { GmViewSetHudProc(113, nullptr); }
    } unregister;
    s_gmViewTestBarLayouts = 0;
    GmViewSetHudProc(113, GmViewTestCountedBarProc);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    EXPECT_LT(s_gmViewTestBarLayouts, 8u) << "the bar's layout keeps re-running";
    const HFrame bar = FrameGetChild(m_view, 113);
    ASSERT_TRUE(bar);
    // Square slots, all eight inside the bar.
    Vec2 barSize = {}, slotSize = {};
    FrameGetGeometry(bar, nullptr, &barSize, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(bar, 0), nullptr, &slotSize, nullptr, nullptr);
    EXPECT_GT(slotSize.x, 0.0f);
    EXPECT_EQ(slotSize.x, slotSize.y);
    EXPECT_LE(8 * slotSize.x * slotSize.y, barSize.x * barSize.y) << "eight slots in the bar's rectangle";
}

// At a map start the remembered dialogs come back when the map offers their start-menu item;
// the agent commanders, remembered but without an item or the reopen flag, never do.
TEST_F(GmViewFixture, RememberedDialogsReopenOnlyWhereTheStartMenuOffersThem) {
    PrefSetWindowVisible(83, true);  // quest log, item 15
    PrefSetWindowVisible(62, true);  // friends, item 4
    PrefSetWindowVisible(55, true);  // agent commander 0
    PrefSetWindowVisible(97, true);  // party minions: no item, reopen flag
    GmViewSetStartMenuAvailability([](uint32_t item) { return item == 4; });
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmViewSetStartMenuAvailability(nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, 40));
    EXPECT_TRUE(DialogGetFrame(m_view, 13));
    EXPECT_FALSE(DialogGetFrame(m_view, 0));
    EXPECT_TRUE(DialogGetFrame(m_view, 29));
}

// The table's rows keep their oddities: the auxiliary inventory is a plain child with flag 0x20,
// the party minions carry all three flags, and two rows share the name "NPCInteract".
TEST(GmViewDialogTable, RowsKeepTheirOddities) {
    const GmFloatingDialogDef* rows = GmViewGetDialogTable();
    EXPECT_EQ(rows[20].frameStyle, 0u);
    EXPECT_EQ(rows[20].flags, 0x20u);
    EXPECT_EQ(rows[29].flags, 0x7u);
    EXPECT_EQ(std::u16string(rows[25].name), u"NPCInteract");
    EXPECT_EQ(std::u16string(rows[56].name), u"NPCInteract");
    EXPECT_EQ(rows[57].frameStyle, 0x30u);
    uint32_t remembered = 0;
    for (uint32_t id = 0; id < GM_DIALOGS; ++id)
        remembered += rows[id].flags & GM_DIALOG_FLAG_REMEMBER;
    EXPECT_EQ(remembered, 20u);
}

// A camera far outside the world gives corners beyond reach: the view logs them and falls back
// to the identity transform for that frame.
TEST_F(GmViewFixture, AFrustumBeyondTheWorldIsLoggedAndDropped) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Testing::LogCapture log;
    GmViewApplyCamera(m_view, Vec3{0, 0, -100}, Vec3{100, 0, -100}, 1.0f);
    EXPECT_FALSE(log.Contains("Invalid frustum:"));
    GmViewApplyCamera(m_view, Vec3{3e6f, 0, -100}, Vec3{3e6f + 100, 0, -100}, 1.0f);
    EXPECT_TRUE(log.Contains("Invalid frustum:"));
    EXPECT_TRUE(log.Contains("Fov = 1.000000"));
    EXPECT_TRUE(log.Contains("Position = 3000000.000000, 0.000000, -100.000000"));
    EXPECT_TRUE(log.Contains("Point 7:"));
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrMatrix identity = *GrTransformGet(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_EQ(memcmp(GrTransformGet(GR_TRANSFORM_VIEW), &identity, sizeof(identity)), 0);
    EXPECT_ASSERT(GmViewApplyCamera(m_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}, 0.0f), "fov != 0.0f");
    // Not a number counts as beyond reach too.
    log.Clear();
    const float nan = std::nanf("");
    GmViewApplyCamera(m_view, Vec3{nan, 0, 0}, Vec3{1, 0, 0}, 1.0f);
    EXPECT_TRUE(log.Contains("Invalid frustum:"));
}

// On an explorable map the skills a bar receives have their effects' model files read ahead: the
// view hands the character client the model preload while it stands over a map.
TEST_F(GmViewFixture, OnAGameMapTheBarsSkillsHaveTheirEffectModelsReadAhead) {
    uint32_t skill = 0;
    for (uint32_t s = 1; s < SKILL_COUNT && !skill; ++s)
        for (const uint32_t effect : ConstSkillGet(s)->effects)
            if (effect < EFFECT_COUNT && ConstEffectGet(effect)->fileId)
                skill = s;
    ASSERT_NE(0u, skill) << "a skill whose effect has a model";
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    // The models are in no archive yet: as in the game, the download is asked for them and the
    // preload waits for it.
    static std::vector<uint32_t> s_asked;
    s_asked.clear();
    ModelPreloadSetDownloadProc([](uint32_t fileId) { s_asked.push_back(fileId); });
    struct Unload {
        ~Unload() {
            ModelPreloadClear();
            ModelPreloadSetDownloadProc(nullptr);
            MapClose();
        }
    } unload;
    Enter({MISSION_MAP_GAME, 0, 1, 0, 0});
    ModelPreloadClear();
    const uint32_t copy = 0;
    ASSERT_TRUE(CharCliSkillBarSet(40, 1, &skill, &copy, 1));
    EXPECT_GT(ModelPreloadCount(), 0u);
    EXPECT_FALSE(s_asked.empty()) << "the download is asked for the effects' models";
}

void IgnoreTicket(const GcPlatformTicketResult&, void*) {}

// On the handheld a gap of more than 5 s between frames is a resumed suspend: the game link goes.
TEST_F(GmViewFixture, TheHandheldLeavesTheGameAfterAGapOverFiveSeconds) {
    FakeStorePlatform fake;
    fake.steamDeck = true;
    fake.Install();
    bool failure = true;
    ASSERT_TRUE(GcPlatformInit(&failure, IgnoreTicket, nullptr));
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Testing::LogCapture log;
    FrameRenderMsg render = {0.016f, 0.016f, 1};
    TimeContextAdvance(5000);
    Send(m_view, FRAME_MSG_RENDER, &render);
    EXPECT_FALSE(log.Contains("leaving the game server"));
    TimeContextAdvance(5001);
    Send(m_view, FRAME_MSG_RENDER, &render);
    EXPECT_TRUE(log.Contains("leaving the game server"));
    // The aggregate inventory travels with the inventory there, both made with parameter 1.
    GmViewOpenDialog(m_view, 17, true, 0);
    EXPECT_TRUE(DialogGetFrame(m_view, 17));
    EXPECT_TRUE(DialogGetFrame(m_view, 19));
    GmViewOpenDialog(m_view, 17, false, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, 17));
    EXPECT_FALSE(DialogGetFrame(m_view, 19));
    GcPlatformShutdown();
    // Elsewhere the gap means nothing.
    log.Clear();
    TimeContextAdvance(60000);
    Send(m_view, FRAME_MSG_RENDER, &render);
    EXPECT_FALSE(log.Contains("leaving the game server"));
}

// The cooldown only counts down; the leave message ends every view.
TEST_F(GmViewFixture, LeavingBroadcastsTheEndAndForgetsTheSize) {
    Enter({MISSION_MAP_GAME, 0, -1, 0, 0});
    float size[2];
    GmViewGetSize(size);
    EXPECT_EQ(size[0], 1000.0f);
    EXPECT_EQ(size[1], 800.0f);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_GAME_LEAVE);
    FrameDestroy(m_view);
    m_view = 0;
    EXPECT_EQ(sink.Heard().size(), 1u);
    GmViewGetSize(size);
    EXPECT_EQ(size[0], 0.0f);
    EXPECT_EQ(GmViewGetFrame(), 0u);
}

// The mobile layout from the screen's fractions: stick and swipe zones, the proximity list beside
// the centre, the central column (level, health and energy, target, monitor, upkeep), the action
// cluster scaled to what the right side leaves, the chat, the start bar and the dialogue bubbles.
TEST_F(GmViewFixture, MobileLayoutFollowsTheScreensFractions) {
    Enter({MISSION_MAP_GAME, 0, -1, 1, 0});
    struct Placed {
        uint32_t code;
        float x, y, w, h;
    };
    const struct {
        Vec2 screen;
        std::vector<Placed> placed;
    } cases[] = {
        {{1024, 768},
         {{84, 0, 0, 307.2f, 768},
          {12, 307.2f, 153.6f, 716.8f, 614.4f},
          {103, 550.4f, 288, 192, 128},
          {85, 404.36f, 4, 215.28f, 20},
          {121, 404.36f, 29, 107.64f, 20},
          {120, 512, 29, 107.64f, 20},
          {123, 399.36f, 54, 225.28f, 32},
          {114, 399.36f, 91, 225.28f, 40},
          {115, 399.36f, 136, 225.28f, 68},
          {93, 678.4f, 15, 330.6f, 330.6f},
          {13, 15, 15, 369.36f, 256},
          {95, 0, 0, 1024, 48},
          {104, 0, 48, 307.2f, 110},
          {105, 0, 158, 307.2f, 110}}},
        {{1920, 1080},
         {{84, 0, 0, 576, 1080},
          {12, 576, 216, 1344, 864},
          {103, 998.4f, 444, 192, 128},
          {85, 753.8f, 4, 412.4f, 20},
          {121, 753.8f, 29, 206.2f, 20},
          {120, 960, 29, 206.2f, 20},
          {123, 748.8f, 54, 422.4f, 32},
          {114, 748.8f, 91, 422.4f, 40},
          {115, 748.8f, 136, 422.4f, 68},
          {93, 1434, 28.125f, 457.875f, 457.875f},
          {13, 28.125f, 28.125f, 692.55f, 256},
          {95, 0, 0, 1920, 48},
          {104, 0, 48, 576, 154.6875f},
          {105, 0, 202.6875f, 576, 154.6875f}}},
    };
    for (const auto& c : cases) {
        FrameSetRect(m_parent, {0, 0}, c.screen);
        FrameLayoutRun();
        for (const Placed& p : c.placed) {
            Vec2 position = {}, size = {};
            FrameGetGeometry(FrameGetChild(m_view, p.code), &position, &size, nullptr, nullptr);
            EXPECT_NEAR(position.x, p.x, 0.01f) << c.screen.x << " " << p.code;
            EXPECT_NEAR(position.y, p.y, 0.01f) << c.screen.x << " " << p.code;
            EXPECT_NEAR(size.x, p.w, 0.01f) << c.screen.x << " " << p.code;
            EXPECT_NEAR(size.y, p.h, 0.01f) << c.screen.x << " " << p.code;
        }
    }
}

// The world map fades in over 0.3 s and only then hides the heads-up children; toggled while it
// fades in, the reveal is called off and the children never go.
TEST_F(GmViewFixture, TheWorldMapHidesTheHudOnlyOnceItIsFullyShown) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const HFrame chat = FrameGetChild(m_view, GM_VIEW_CHILD_CHAT);
    GmViewToggleWorldMap(m_view);
    const HFrame map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    GmViewToggleWorldMap(m_view);
    EXPECT_EQ(FrameGetUserData(map), 1u);
    for (int i = 0; i < 30; ++i)
        Tick(0.05f);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    EXPECT_FALSE(FrameIsValid(map)) << "faded out and gone";
    GmViewToggleWorldMap(m_view);
    for (int i = 0; i < 30; ++i)
        Tick(0.05f);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP)), 2u);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewToggleWorldMap(m_view);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
}

// The quest log's key opens the quest log as the program registers it and closes it again; the
// window's procedure reads only the records of its own messages.
TEST_F(GmViewFixture, TheQuestLogKeyOpensAndClosesTheQuestLog) {
    GmViewSetStartMenuAvailability(GmViewEveryStartItem);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmApiRegister();
    struct Unregister {
        ~Unregister() { GmApiUnregister(); }
    } unregister;
    FrameKeyMsg key{142, 0, 0};
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    const HFrame log = DialogGetFrame(m_view, GM_DLG_QUEST);
    ASSERT_TRUE(log);
    EXPECT_TRUE(FrameHasClass(log, QuestLogProc));
    for (int i = 0; i < 5; ++i)
        Tick(0.05f);
    // The view's control messages carry a word in place of their pointer.
    FrameSendMsg(log, FRAME_MSG_EX, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_FALSE(DialogGetFrame(m_view, GM_DLG_QUEST));
}

// The map name label reads the current map as the world map's library gives it (the program
// registers that provider): on an outpost the row's name, its kind and no holder.
TEST_F(GmViewFixture, TheMapNameLabelReadsTheCurrentMapThroughTheWorldMapsProvider) {
    const uint32_t mapId = FindMap(Plain);
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0}, mapId);
    GmLabelSetMapInfoProc(GmMapLabelInfo);
    struct Unregister {
        ~Unregister() { GmLabelSetMapInfoProc(nullptr); }
    } unregister;
    GmLabelMapInfo info{};
    ASSERT_TRUE(GmMapLabelInfo(&info));
    EXPECT_EQ(mapId, info.mapId);
    EXPECT_TRUE(info.outpost);
    EXPECT_EQ(uint32_t(ConstMissionGetClientData(mapId)->name), info.nameTextId);
    EXPECT_EQ(GmMapLocationKind(mapId), info.mapKind);
    EXPECT_FALSE(info.holderFlag);
    EXPECT_TRUE(GmLabelShowMapName(m_view)) << "an outpost shows its name";
    GmLabelHideAll();
}

// The map key shows the world map itself over the view, of the player's own world, the program's
// registrations giving it its procedure and its input guide; the map's close button hides it again.
TEST_F(GmViewFixture, TheMapKeyShowsTheWorldMapOfThePlayersWorld) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Testing::CProgramWiring wiring;
    FrameKeyMsg key{140, 0, 0};
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    const HFrame map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    EXPECT_TRUE(FrameHasClass(map, GmMapWorldProc));
    GmMapWorldInfo info{};
    ASSERT_TRUE(GmMapWorldGetInfo(map, &info));
    EXPECT_EQ(MissionCliGetMapRegion(), info.world);
    // The player's world is a large one: its map carries the gamepad's input guide of its own.
    ASSERT_TRUE(info.large);
    const HFrame guide = FrameGetChild(map, GM_MAP_WORLD_CHILD_HINT);
    ASSERT_TRUE(guide);
    EXPECT_EQ(uint32_t(INPUT_GUIDE_CONTEXT_WORLD_MAP), GmInputGuideGetContext(guide));
    for (int i = 0; i < 10; ++i)
        Tick(0.05f);
    EXPECT_EQ(2u, FrameGetUserData(map));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_CHAT)));
    // Its close button asks the view to hide it: the heads-up children come back.
    FrameNotifyData close{};
    close.childId = map;
    close.childCode = GM_VIEW_CHILD_WORLD_MAP;
    close.notifyId = GM_MAP_WORLD_NOTIFY_CLOSE;
    Send(m_view, FRAME_MSG_NOTIFY, &close);
    EXPECT_EQ(1u, FrameGetUserData(map));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_CHAT)));
}

// A rebuild makes every child anew; the view's timers stop with their children, and a timer that
// arrives after its child has gone does nothing.
TEST_F(GmViewFixture, ARebuildStopsTheTimersOfTheChildrenItDestroys) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmViewShowWorldMap(m_view, true);
    const HFrame chat = FrameGetChild(m_view, GM_VIEW_CHILD_CHAT);
    uint32_t kind = 2;
    FrameBroadcastMsg(UI_MSG_GAME_VIEW_REBUILD, &kind, nullptr);
    EXPECT_FALSE(FrameIsValid(chat));
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_CHAT));
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP));
    for (int i = 0; i < 30; ++i)
        Tick(0.05f);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    for (uint32_t timer : {0u, 1u}) {
        FrameTimerMsg late = {timer, 0.0f};
        Send(m_view, FRAME_MSG_TIMER, &late);
    }
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_CHAT)));
}

// Start-menu items act only where the map offers them; each toggles its dialog, or in the mobile
// layout the menu's page.
TEST_F(GmViewFixture, StartMenuItemsToggleTheirDialogsOrTheMobileMenu) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmViewSetStartMenuAvailability([](uint32_t) { return false; });
    GmViewRunStartMenuItem(m_view, 4);
    EXPECT_FALSE(DialogGetFrame(m_view, 13)) << "not offered";
    GmViewSetStartMenuAvailability(nullptr);
    GmViewRunStartMenuItem(m_view, 4);
    EXPECT_TRUE(DialogGetFrame(m_view, 13));
    GmViewRunStartMenuItem(m_view, 4);
    EXPECT_FALSE(DialogGetFrame(m_view, 13));
    FrameDestroy(m_view);
    m_view = 0;
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    GmViewRunStartMenuItem(m_view, 4);
    EXPECT_FALSE(DialogGetFrame(m_view, 13));
    EXPECT_TRUE(FrameGetChild(m_view, 92));
    GmViewRunStartMenuItem(m_view, 4);
    EXPECT_FALSE(FrameGetChild(m_view, 92));
}

}  // namespace
}  // namespace GmViewTest

namespace GmViewStartMenuLocal {

using namespace GmViewTesting;

// The registered view makes the start menu button and the icons its records pin, takes the start
// menu's drags, and pins, moves and removes icons as the button and the icons ask; the mobile
// layout's swipe zone and joystick come configured (the next test).
TEST_F(GmViewFixture, TheViewHoldsTheStartMenuAndItsPinnedIcons) {
    GmApiRegister();
    struct Unregister {
        HFrame& view;
        ~Unregister() {
            // The view made while registered goes first: its agent texts end with their module.
            if (view && FrameIsValid(view))
                FrameDestroy(view);
            view = 0;
            GmApiUnregister();
        }
    } unregister{m_view};
    PrefSetWindow(GmStartMenuGetIconPref(4), PrefWindow{0x01 | 0x04 | 0x20, {100, 124, 124, 100}});
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, GM_VIEW_CHILD_START_MENU), GmStartMenuButtonProc));
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
        EXPECT_EQ(item == 4, FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + item) != 0) << item;
    EXPECT_EQ(START_MENU_DRAG_ITEM, GmViewStartMenuDropEffect(START_MENU_DRAG_ITEM));
    EXPECT_EQ(START_MENU_DRAG_ICON, GmViewStartMenuDropEffect(START_MENU_DRAG_ICON));
    EXPECT_EQ(0u, GmViewStartMenuDropEffect(MOUSE_OP_DRAG_SKILL));

    GmStartMenuPin pin = {9, 300, 200};
    FrameNotifyData note = {FrameGetChild(m_view, GM_VIEW_CHILD_START_MENU),
                            GM_VIEW_CHILD_START_MENU,
                            START_MENU_NOTIFY_PIN,
                            &pin,
                            nullptr,
                            0};
    EXPECT_TRUE(GmViewOnStartMenuNotify(m_view, note));
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 9));
    EXPECT_TRUE(GmStartMenuIsIconShown(9));
    note = {FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4),
            GM_VIEW_CHILD_START_ICON_FIRST + 4,
            START_ICON_NOTIFY_REMOVE,
            nullptr,
            nullptr,
            0};
    EXPECT_TRUE(GmViewOnStartMenuNotify(m_view, note));
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4));
    EXPECT_FALSE(GmStartMenuIsIconShown(4));
    // A pinned icon's click uses its item: item 4 toggles the friends window.
    note = {FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 9),
            GM_VIEW_CHILD_START_ICON_FIRST + 4,
            START_ICON_NOTIFY_USE,
            nullptr,
            nullptr,
            0};
    EXPECT_TRUE(GmViewOnStartMenuNotify(m_view, note));
    EXPECT_TRUE(DialogGetFrame(m_view, 13));
}

TEST_F(GmViewFixture, TheMobileLayoutHasTheSwipeZoneAndTheJoystick) {
    GmApiRegister();
    struct Unregister {
        HFrame& view;
        ~Unregister() {
            // The view made while registered goes first: its agent texts end with their module.
            if (view && FrameIsValid(view))
                FrameDestroy(view);
            view = 0;
            GmApiUnregister();
        }
    } unregister{m_view};
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_START_MENU)) << "not in the mobile layout";
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 12), GmCameraSwipeZoneProc));
    const HFrame region = FrameGetChild(m_view, 84);
    EXPECT_TRUE(FrameHasClass(region, GmCtlVirtualJoystickRegionProc));
    EXPECT_EQ(7u, FrameGetMouseFlags(region)) << "enabled for the mouse";
}

}  // namespace GmViewStartMenuLocal

namespace GmViewTouchLocal {

using namespace GmViewTesting;

class GmViewTouch : public GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        GmApiRegister();
    }
    void TearDown() override {
        // The view made while registered goes first: its agent texts end with their module.
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        GmApiUnregister();
        GmViewFixture::TearDown();
    }
    void Swipe(uint32_t code, uint32_t touch, float x, float y) {
        GmSwipeRecord record = {touch, x, y};
        FrameNotify(FrameGetChild(m_view, 12), code, &record, nullptr);
    }
};

// The party search toggle opens and closes dialog 30; in the mobile layout it is the mobile menu on
// the party search's page, 11.
TEST_F(GmViewTouch, ThePartySearchToggleUsesTheMobileMenusPageInTheMobileLayout) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
    EXPECT_TRUE(DialogGetFrame(m_view, 30));
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, 30));
    FrameDestroy(m_view);
    m_view = 0;
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, 30));
    const HFrame menu = FrameGetChild(m_view, 92);
    ASSERT_TRUE(menu);
    EXPECT_EQ(11u, GmMobileMenuGetPage(menu));
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, 92));
}

// The registered mobile layout makes its clusters, strip and menu from their procedures.
TEST_F(GmViewTouch, TheMobileLayoutMakesItsClustersStripAndMenu) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 93), GmMobileActionClusterProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 94), GmMobileWeaponClusterProc));
    const HFrame strip = FrameGetChild(m_view, 95);
    EXPECT_TRUE(FrameHasClass(strip, GmMobileButtonStripProc));
    EXPECT_TRUE(FrameGetChild(strip, GM_MOBILE_STRIP_ITEMS)) << "the main button and eleven items";
    // The slots of an outpost's cluster are deck-builder buttons too.
    EXPECT_EQ(0xE000u, Frame::FromId(FrameGetChild(FrameGetChild(m_view, 93), 0))->styles & 0xE000u);

    // The strip's seventh button is start-menu item 4, the friends list: the menu opens on its page.
    FrameNotify(strip, GM_MOBILE_STRIP_NOTIFY_ITEM, reinterpret_cast<void*>(uintptr_t(6)), nullptr);
    const HFrame menu = FrameGetChild(m_view, 92);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(FrameHasClass(menu, GmMobileMenuProc));
    EXPECT_EQ(1u, GmMobileMenuGetPage(menu));
    FrameNotify(strip, GM_MOBILE_STRIP_NOTIFY_ITEM, reinterpret_cast<void*>(uintptr_t(6)), nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, 92)) << "the same item closes it";
    FrameNotify(strip, GM_MOBILE_STRIP_NOTIFY_ITEM, reinterpret_cast<void*>(uintptr_t(11)), nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, 92)) << "past the items: nothing";
}

// One finger on the swipe zone: it is claimed, a hold puts the camera into its drag mode, every
// move turns it, and the lift ends both; another finger's records are ignored.
TEST_F(GmViewTouch, TheSwipeZoneTurnsTheCameraForTheFingerItClaimed) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    using GmViewDetail::View;
    EXPECT_EQ(-1, View().touchId);
    Swipe(GM_SWIPE_NOTIFY_DOWN, 5, 100, 100);
    EXPECT_EQ(5, View().touchId);
    Swipe(GM_SWIPE_NOTIFY_DOWN, 6, 200, 100);
    EXPECT_EQ(5, View().touchId) << "one finger at a time";
    Swipe(GM_SWIPE_NOTIFY_DRAG, 5, 100, 100);
    EXPECT_EQ(1u, GmCamGetModeRequest(GMCAM_REQUEST_POINTER));
    GmCamState* cam = GmCamGetState();
    ASSERT_NE(nullptr, cam);
    // Camera input restarts the camera's input timer.
    cam->inputTimer = 5;
    Swipe(GM_SWIPE_NOTIFY_DELTA, 6, 400, 0);
    EXPECT_EQ(5, cam->inputTimer) << "another finger does not turn it";
    Swipe(GM_SWIPE_NOTIFY_DELTA, 5, 400, 0);
    EXPECT_EQ(0, cam->inputTimer);
    Swipe(GM_SWIPE_NOTIFY_TAP, 6, 200, 100);
    EXPECT_EQ(5, View().touchId) << "a lift of another finger";
    Swipe(GM_SWIPE_NOTIFY_RELEASE, 5, 100, 100);
    EXPECT_EQ(-1, View().touchId);
    EXPECT_EQ(0u, GmCamGetModeRequest(GMCAM_REQUEST_POINTER));
    // A tap claims and frees the touch at once.
    Swipe(GM_SWIPE_NOTIFY_DOWN, 7, 100, 100);
    Swipe(GM_SWIPE_NOTIFY_TAP, 7, 100, 100);
    EXPECT_EQ(-1, View().touchId);
}

}  // namespace GmViewTouchLocal
