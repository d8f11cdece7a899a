/*
 * Checks the download's windows without a display, from the plain functions for texts, bar values
 * and halving up to whole windows. The window tests play the file client: they hand a made-up
 * state and FileCliProgress to Step, move a fake clock, and read back the controls the dialog then
 * holds. The UpdateWindows fixture keeps the clock, hooks, registry directory and window of one
 * test and undoes them afterwards. The installation question pumps until it has an answer, so its
 * tests reply from inside the pump hook through s_player, which is set before the question is
 * asked.
 */
#include "Game/Download/DlWindow.h"

#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Reg.h"
#include "Game/Download/DlArchive.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace dlupdatewindowtest {

TEST(DlWindowText, StatusTextsByPhaseAndSize) {
    struct Case {
        uint32_t phase, bytes, rate;
        const char* text;
    };
    // Sizes are cut down to whole KB, so 1023 bytes more still read 999KB, while rates round to
    // the nearest: 1535 gives 1 and 1536 gives 2. From 1000 KB on, a MB counts as 1000 KB, so
    // 12345 KB read 12.3MB. The largest rate must round up to 4194304 without wrapping at 32 bits.
    const Case cases[] = {
        {DOWNLOAD_PHASE_CONNECTING, 0, 0, "Connecting to Halvane"},
        {DOWNLOAD_PHASE_DOWNLOADING, 999 * 1024, 1535, "Downloading 999KB (1KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 999 * 1024 + 1023, 1536, "Downloading 999KB (2KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1000 * 1024, 0, "Downloading 1.0MB (0KB/sec)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 12345 * 1024, 0xFFFFFFFF, "Downloading 12.3MB (4194304KB/sec)"},
        {DOWNLOAD_PHASE_DECOMPRESSING, 0, 0, "Decompressing"},
        {DOWNLOAD_PHASE_LOADING, 0, 0, "Loading"},
        {DOWNLOAD_PHASE_FAILED, 0, 0, "Download failed!"},
    };
    for (const Case& c : cases) {
        char text[DL_TEXT_CHARS] = "unchanged";
        EXPECT_TRUE(DlFormatStatus(c.phase, c.bytes, c.rate, text));
        EXPECT_STREQ(c.text, text);
    }
    // Phase 1 is none of the phases above. The function must refuse it and leave the caller's
    // buffer as it was.
    char text[DL_TEXT_CHARS] = "unchanged";
    EXPECT_FALSE(DlFormatStatus(1, 0, 0, text));
    EXPECT_STREQ("unchanged", text);

    // UINT32_MAX stands for a count not yet known and must empty the line. The buffer still holds
    // "unchanged" here, so the first case would catch a function that wrote nothing.
    const std::pair<uint32_t, const char*> files[] = {
        {UINT32_MAX, ""}, {0, "0 files remaining"}, {1, "1 file remaining"}, {2, "2 files remaining"}};
    for (const auto& [left, expected] : files) {
        DlFormatFilesLeft(left, text);
        EXPECT_STREQ(expected, text);
    }
}

TEST(DlWindowText, TheConnectingBarCreepsTowardsFullAndNeverFallsBack) {
    // The bar gains ever more slowly: 920 in the first second, about 287 a second up to 5 s, 83 a
    // second up to 20 s and 31 a second up to 45 s. It stops at 4096.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},
        {1000, 920},
        {5000, 2068},
        {20000, 3309},
        {45000, 4092},
        {60000, 4096},
        // 1,048,576 ms times 4096 is 2^32: a 32-bit product would give 0 here.
        {1048575, 4096},
        {1048576, 4096},
        {UINT32_MAX, 4096}};
    for (const auto& [ms, value] : cases)
        EXPECT_EQ(value, DlCreepValue(ms)) << ms << " ms";
    uint32_t previous = 0;
    // Steps of 7 ms look between the round times of the table. The ASSERT ends the test at the
    // first fall instead of reporting thousands.
    for (uint32_t ms = 0; ms < 50000; ms += 7) {
        const uint32_t value = DlCreepValue(ms);
        ASSERT_GE(value, previous) << ms << " ms";
        previous = value;
    }
}

TEST(DlWindowText, TheLargeWindowIsHalvedWhenItDoesNotFitTheScreen) {
    struct Case {
        uint32_t width, height;
        float scale;
        bool halved;
    };
    // The screen must hold 1280 x 800 times the scale, and an exact fit is enough. At 1.5 that is
    // 1920 x 1200, so a height of 1080 is too small; at 1.25 it is exactly 1600 x 1000, and at
    // 1.26 the width needed is already 1612.8.
    const Case cases[] = {{1024, 768, 1.0f, true},   {1280, 800, 1.0f, false},   {1280, 799, 1.0f, true},
                          {1279, 800, 1.0f, true},   {1920, 1080, 1.0f, false},  {1920, 1080, 1.5f, true},
                          {1920, 1200, 1.5f, false}, {1600, 1000, 1.25f, false}, {1600, 1000, 1.26f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.halved, DlLargeWindowHalved(c.width, c.height, c.scale))
            << c.width << "x" << c.height << " at " << c.scale;
}

// The windows without a display: the pump is the test's, which may act as the player.
std::function<void(DnDialog*)> s_player;
uint32_t s_pumps;
// Returning 1 tells the caller that the window is still open, so the dialog goes on until the
// player's command ends it.
uint32_t PlayerPump(DnDialog* dlg) {
    ++s_pumps;
    if (s_player)
        s_player(dlg);
    return 1;
}
// Answers as a window that has been closed, without letting s_player act.
uint32_t ClosedPump(DnDialog*) {
    return 0;
}

// A copy of what a control shows. It stays readable after the window has changed its controls or
// is gone, as when the installation question has returned.
struct ControlInfo {
    DnKind kind;
    uint32_t id;
    DnRect rect;
    uint32_t style;
    uint32_t color;
    std::string text;
};
std::vector<ControlInfo> Controls(DnDialog* dlg) {
    std::vector<ControlInfo> out;
    for (uint32_t i = 0; i < dlg->m_controls.Count(); ++i) {
        const DnControl* c = dlg->m_controls[i];
        // Text() is asked only of the kinds that carry a text; the others get an empty string.
        const bool textual = c->m_kind == DN_TEXT || c->m_kind == DN_BUTTON || c->m_kind == DN_OPTION_BUTTON;
        out.push_back({c->m_kind, c->m_id, c->m_rect, c->m_style, c->m_colors[0], textual ? c->Text() : ""});
    }
    return out;
}
// Matches the whole text and gives the first control that has it. The pointer leads into the
// vector passed in, so keep that vector in a variable if the fields are read later; with a
// temporary, only the test for null is sound.
const ControlInfo* FindText(const std::vector<ControlInfo>& controls, const std::string& text) {
    for (const ControlInfo& c : controls)
        if (c.text == text)
            return &c;
    return nullptr;
}

class UpdateWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Sends the machine's registry to a directory of this test, so a recorded folder exists
        // only if the test writes one.
        OsRegSetMachineRoot(m_dir.File("machine").c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        m_hooks.pump = PlayerPump;
        DownloadSetTestHooks(&m_hooks);
        DownloadEnable(true);
        s_player = nullptr;
        s_pumps = 0;
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, the window first. A test that made none, or deleted its
        // own, leaves null here, which delete accepts.
        delete m_window;
        // The player's lambda may hold references to locals of the test body, which have ended by
        // now.
        s_player = nullptr;
        DownloadEnable(false);
        DownloadSetTestHooks(nullptr);
        InstallDestroy();
        OsRegSetMachineRoot(nullptr);
    }
    // The control must be present, here and in Text: DnDialogFind gives null for an id the window
    // does not hold.
    uint32_t Value(uint32_t id) { return DnDialogFind(m_window, id)->Value(); }
    std::string Text(uint32_t id) { return DnDialogFind(m_window, id)->Text(); }
    // The window's tracking run counts from zeroed counters, whatever the file client holds.
    static DlUpdateWindow* Baselined(DlUpdateWindow* window) {
        // The window is built first, being the argument, so the zeroed counters are set after its
        // creation and before its first Step.
        ITrackBeginWith(0, 0, {});
        return window;
    }
    // The clock at ms after the fixture began (never backwards).
    void At(uint32_t ms) {
        // Times are absolute and the difference is unsigned: going from 750 back to 100 would
        // advance the clock by over four billion ms. Only this method keeps m_elapsed, so don't
        // mix it with direct calls of m_clock.Advance in one test.
        m_clock.Advance(ms - m_elapsed);
        m_elapsed = ms;
    }

    Testing::EnvScope m_display{"DISPLAY", nullptr};
    Testing::TempDir m_dir;
    Testing::FakeClock m_clock;
    DownloadTestHooks m_hooks{};
    DlUpdateWindow* m_window = nullptr;
    uint32_t m_elapsed = 0;
};

TEST_F(UpdateWindows, TheLargeWindowShowsProgressAtMostFiveTimesASecondAndAlwaysAtFull) {
    m_window = Baselined(DlCreateLargeWindow());
    // No screen: the screen size is 0, so the window is halved.
    EXPECT_EQ(640u, m_window->m_width);
    EXPECT_EQ(400u, m_window->m_height);
    FileCliProgress p{};
    p.waiting = 1;
    ASSERT_EQ(1u, m_window->Step(FILECLI_STATE_CONNECTING, p));
    const std::vector<ControlInfo> layout = Controls(m_window);
    ASSERT_EQ(5u, layout.size());
    const DnKind kinds[] = {DN_PICTURE, DN_PICTURE, DN_TEXT, DN_TEXT, DN_PICTURE_BAR};
    // The ids don't follow the order of the controls: the bar comes last but has id 2.
    const uint32_t ids[] = {0, 1, 3, 4, 2};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kinds[i], layout[i].kind) << i;
        EXPECT_EQ(ids[i], layout[i].id) << i;
    }
    EXPECT_EQ((DnRect{0, 0, 640, 400}), layout[0].rect);
    EXPECT_EQ((DnRect{30, 322, 612, 357}), layout[2].rect);
    EXPECT_EQ(0xA0u, layout[2].style);
    EXPECT_EQ(0xA2u, layout[3].style);
    EXPECT_EQ((DnRect{30, 357, 612, 370}), layout[4].rect);
    EXPECT_EQ("Connecting to Halvane", layout[2].text);
    EXPECT_TRUE(m_window->ReadyToPatch());

    // Ten files counted, two stored: shown at once (200 ms since the clock's start).
    m_clock.Advance(200);
    p = {};
    p.totalFileCount = 10;
    // Ten files less two leave the 8 expected below. Both indexes move together, so the test does
    // not settle which of them the line counts by.
    p.downloadIndex = p.bloatIndex = 2;
    p.bytesReceived = 2000 * 1024;
    ASSERT_EQ(1u, m_window->Step(FILECLI_STATE_CONNECTED, p));
    EXPECT_EQ("8 files remaining", Text(DL_UPDATE_ID_FILES));
    // Only the start is compared, since the rate follows it.
    EXPECT_EQ(0u, std::string(Text(DL_UPDATE_ID_STATUS)).find("Downloading 2.0MB"));
    // Within 200 ms a change waits...
    m_clock.Advance(150);
    p.bloatIndex = 3;
    p.downloadIndex = 3;
    m_window->Step(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ("8 files remaining", Text(DL_UPDATE_ID_FILES));
    // ...and shows once they have passed.
    m_clock.Advance(50);
    m_window->Step(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ("7 files remaining", Text(DL_UPDATE_ID_FILES));
    // Everything stored shows 100 % at once.
    m_clock.Advance(10);
    // Just 10 ms have passed since the last change was shown, so this shows that a full bar does
    // not wait for the 200 ms.
    p.downloadIndex = p.bloatIndex = 10;
    m_window->Step(FILECLI_STATE_DONE, p);
    EXPECT_EQ(100u, Value(DL_UPDATE_ID_BAR));
    EXPECT_EQ("0 files remaining", Text(DL_UPDATE_ID_FILES));
    EXPECT_EQ("Loading", Text(DL_UPDATE_ID_STATUS));
}

TEST_F(UpdateWindows, TheLargeWindowsFailureOverlayEndsTheRunOnItsOk) {
    m_window = Baselined(DlCreateLargeWindow());
    FileCliProgress p{};
    m_window->Step(FILECLI_STATE_LOOKUP, p);
    m_clock.Advance(1000);
    ASSERT_EQ(1u, m_window->Step(FILECLI_STATE_CONNECT_FAILURE, p));
    EXPECT_FALSE(m_window->ReadyToPatch());
    const std::vector<ControlInfo> controls = Controls(m_window);
    // The overlay puts four controls after the five of the layout, which stay, so the status text
    // can still be read by its id.
    ASSERT_EQ(9u, controls.size());
    EXPECT_EQ(DN_FILL, controls[5].kind);
    EXPECT_EQ((DnRect{30, 130, 610, 310}), controls[5].rect);
    EXPECT_EQ(0xC0C02040u, controls[5].color);
    EXPECT_EQ(0xB0u, controls[7].style);
    EXPECT_EQ(0u, controls[7].text.find("Unable To Connect\n\n"));
    EXPECT_EQ(DN_BUTTON, controls[8].kind);
    EXPECT_EQ(DL_UPDATE_ID_FAILED_OK, controls[8].id);
    EXPECT_EQ("Download failed!", Text(DL_UPDATE_ID_STATUS));
    // The window stays on its failure until the player confirms it.
    EXPECT_EQ(1u, m_window->Step(FILECLI_STATE_CONNECT_FAILURE, p));
    // The command itself returns nothing; the end of the run shows in the result of the next Step.
    m_window->OnCommand(DL_UPDATE_ID_FAILED_OK);
    EXPECT_EQ(0u, m_window->Step(FILECLI_STATE_CONNECT_FAILURE, p));
}

TEST_F(UpdateWindows, AQuickConnectionStillCreepsThenShinesBeforeTheFolderScreen) {
    char16_t folder[260] = u"/opt/Varnholt";
    m_window = Baselined(DlCreateInstallWindow(folder));
    FileCliProgress p{};
    m_window->Step(FILECLI_STATE_CONNECTING, p);
    EXPECT_EQ(uint32_t{DL_INSTALL_CONNECTING}, m_window->m_state);
    EXPECT_TRUE(FindText(Controls(m_window), "Connecting to Halvane..."));
    // Connected at 100 ms: the bar still creeps until 750 ms.
    for (const uint32_t at : {100u, 749u}) {
        At(at);
        m_window->Step(FILECLI_STATE_CONNECTED, p);
        EXPECT_EQ(DlCreepValue(at), Value(DL_INSTALL_ID_BAR)) << at;
        EXPECT_EQ(nullptr, DnDialogFind(m_window, DL_INSTALL_ID_SHINE)) << at;
    }
    // Then the full bar and the shine for 500 ms.
    At(750);
    m_window->Step(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(DN_BAR_MAX, Value(DL_INSTALL_ID_BAR));
    ASSERT_NE(nullptr, DnDialogFind(m_window, DL_INSTALL_ID_SHINE));
    At(1249);
    // The download is done during the shine, which must not cut it short. The shine's value is
    // half the ms since 750, rounded down: 499 / 2 gives 249.
    m_window->Step(FILECLI_STATE_DONE, p);
    EXPECT_EQ((1249u - 750) / 2, Value(DL_INSTALL_ID_SHINE));
    EXPECT_EQ(uint32_t{DL_INSTALL_CONNECTING}, m_window->m_state);
    At(1250);
    m_window->Step(FILECLI_STATE_DONE, p);
    // Nothing recorded: the player chooses the folder, under a line that says so.
    EXPECT_EQ(uint32_t{DL_INSTALL_CHOOSING}, m_window->m_state);
    const std::vector<ControlInfo> controls = Controls(m_window);
    const ControlInfo* shown = FindText(controls, "/opt/Varnholt");
    const ControlInfo* question = FindText(controls, "Select installation folder");
    ASSERT_TRUE(shown && question);
    EXPECT_LE(question->rect.bottom, shown->rect.top) << "the question stands above the folder";
    EXPECT_TRUE(FindText(Controls(m_window), "Change..."));
    EXPECT_FALSE(m_window->ReadyToPatch());
}

TEST_F(UpdateWindows, ARecordedFolderSkipsTheFolderScreen) {
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    ASSERT_EQ(0u, OsRegWriteString(key, u"Path", Testing::Wide(m_dir.File("game/Vh")).c_str()));
    OsRegCloseKey(key);
    std::u16string folder = Testing::Wide(m_dir.File("game"));
    // Gives the string the same 260 characters of room as the arrays in the other tests, filled up
    // with zeros.
    folder.resize(260);
    m_window = Baselined(DlCreateInstallWindow(folder.data()));
    FileCliProgress p{};
    // By the times of the test before, the state changes at 750 + 500 = 1250 ms, so the bound must
    // include 1250. The comparison relies on the states after DL_INSTALL_CONNECTING having higher
    // values. If no change comes, the loop still ends and the check below fails.
    for (uint32_t at = 0; at <= 1250 && m_window->m_state <= DL_INSTALL_CONNECTING; at += 10) {
        At(at);
        m_window->Step(at ? FILECLI_STATE_CONNECTED : FILECLI_STATE_CONNECTING, p);
    }
    EXPECT_EQ(uint32_t{DL_INSTALL_CHOSEN}, m_window->m_state);
    EXPECT_TRUE(FindText(Controls(m_window), "Downloading..."));
    // The folder is made and checked, then the download shows.
    m_window->Step(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(uint32_t{DL_INSTALL_DOWNLOADING}, m_window->m_state);
    EXPECT_TRUE(m_window->ReadyToPatch());
    // One file of one stored must fill the bar, although the clock has not moved since the last
    // Step.
    p.totalFileCount = 1;
    p.downloadIndex = p.bloatIndex = 1;
    m_window->Step(FILECLI_STATE_DONE, p);
    EXPECT_EQ(DN_BAR_MAX, Value(DL_INSTALL_ID_BAR));
}

TEST_F(UpdateWindows, TheSmallWindowsFailureScreensEndItOnOk) {
    char16_t folder[260] = u"/opt/Varnholt";
    for (const bool install : {false, true}) {
        SCOPED_TRACE(install ? "install failed" : "connection failed");
        m_window = Baselined(DlCreateInstallWindow(folder));
        FileCliProgress p{};
        // A failed connection is reached through Step itself, a failed installation only through
        // DlShowInstallFailed on a running window.
        m_window->Step(install ? FILECLI_STATE_CONNECTING : FILECLI_STATE_CONNECT_FAILURE, p);
        if (install)
            DlShowInstallFailed(m_window);
        EXPECT_EQ(uint32_t{install ? DL_INSTALL_FAILED : DL_INSTALL_CONNECT_FAILED}, m_window->m_state);
        // The title is no control of its own: a search for it as a whole text finds nothing, and
        // the loop below looks for it at the start of a longer text.
        EXPECT_TRUE(FindText(Controls(m_window), install ? "Unable To Install" : "Unable To Connect") ==
                    nullptr);
        bool titled = false;
        for (const ControlInfo& c : Controls(m_window))
            titled |= c.text.rfind(install ? "Unable To Install\n\n" : "Unable To Connect\n\n", 0) == 0;
        EXPECT_TRUE(titled);
        ASSERT_NE(nullptr, DnDialogFind(m_window, DL_INSTALL_ID_FAILED_OK));
        EXPECT_EQ(1u, m_window->Step(FILECLI_STATE_CONNECT_FAILURE, p));
        m_window->OnCommand(DL_INSTALL_ID_FAILED_OK);
        EXPECT_EQ(0u, m_window->Step(FILECLI_STATE_CONNECT_FAILURE, p));
        delete m_window;
        // Keeps TearDown from deleting the window a second time.
        m_window = nullptr;
    }
}

TEST_F(UpdateWindows, TheInstallationQuestionMapsItsOptionsToAnswers) {
    struct Case {
        uint32_t command;  // 0: the window is closed
        uint32_t answer;
    };
    const Case cases[] = {{1, DOWNLOAD_INSTALL_START_RECORDED},
                          {2, DOWNLOAD_INSTALL_GO_ON},
                          {3, DOWNLOAD_INSTALL_REMOVE_RECORDED},
                          {0, DOWNLOAD_INSTALL_CANCEL}};
    for (const Case& c : cases) {
        // With command 0 the pump reports a closed window and the player set below is never
        // called.
        m_hooks.pump = c.command ? PlayerPump : ClosedPump;
        DownloadSetTestHooks(&m_hooks);
        s_player = [&](DnDialog* dlg) { dlg->OnCommand(c.command); };
        EXPECT_EQ(c.answer, DownloadAskInstallChoice(u"/opt/Varnholt/Vh", false, false)) << c.command;
    }
}

TEST_F(UpdateWindows, TheInstallationQuestionFollowsItsFlags) {
    struct Case {
        bool uninstall, patch;
        DnRect prompt;
        uint32_t color;
        const char* promptText;
        const char* firstOption;  // null: absent
    };
    // Uninstalling drops the first option and moves the prompt 24 units down, from 240 to 264.
    // Patching keeps the place but changes the prompt's words and colour and the first option.
    const Case cases[] = {
        {false,
         false,
         {54, 240, 502, 264},
         0xFF464646,
         "What would you like to do?",
         "> Run Varnholt from its current location"},
        {true, false, {54, 264, 502, 288}, 0xFF464646, "What would you like to do?", nullptr},
        {false, true, {54, 240, 502, 264}, 0xFFCF0000, "Internet Cafe Setup", "> Patch Varnholt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.promptText);
        std::vector<ControlInfo> seen;
        // Copies the controls before answering, as the dialog is out of reach once the question
        // returns. Option 3 is the answer because it is there in all three cases, while option 1
        // is missing when uninstalling.
        s_player = [&](DnDialog* dlg) {
            seen = Controls(dlg);
            dlg->OnCommand(3);
        };
        EXPECT_EQ(uint32_t{DOWNLOAD_INSTALL_REMOVE_RECORDED},
                  DownloadAskInstallChoice(u"/opt/Varnholt/Vh", c.uninstall, c.patch));
        const ControlInfo* prompt = FindText(seen, c.promptText);
        ASSERT_NE(nullptr, prompt);
        EXPECT_EQ(c.prompt, prompt->rect);
        EXPECT_EQ(c.color, prompt->color);
        EXPECT_TRUE(FindText(seen, "/opt/Varnholt/Vh"));
        uint32_t options = 0;
        for (const ControlInfo& control : seen) {
            if (control.kind != DN_OPTION_BUTTON)
                continue;
            ++options;
            if (control.id == 1) {
                // Where firstOption is null, a control with id 1 fails here, since EXPECT_STREQ
                // holds null unequal to any string. An option missing by mistake is caught by the
                // count below.
                EXPECT_STREQ(c.firstOption, control.text.c_str());
            }
        }
        EXPECT_EQ(c.firstOption ? 3u : 2u, options);
    }
}

}  // namespace dlupdatewindowtest
