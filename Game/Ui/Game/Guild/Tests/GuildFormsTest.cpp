// The guild window under the served form file: every named child of its contents and pages is
// placed by the form, whole inside its parent and clear of its siblings.
#include "Game/Ui/Game/Guild/Tests/GuildWindowFixture.h"

#include "Base/Rtl/Exe/File.h"
#include "Testing/TempArchive.h"
#include "tools/UiStartFiles.h"

#include <sstream>

namespace guildformstest {

using GuildTesting::OWN;

class GuildFormsTest : public GuildTesting::GuildWindowTest {
protected:
    void SetUp() override {
        GuildTesting::GuildWindowTest::SetUp();
        archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
        char16_t path[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }
    void TearDown() override {
        GuildTesting::GuildWindowTest::TearDown();
        FrameFormsReset();
    }

    static std::string Where(const Rect& r) {
        std::ostringstream out;
        out << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
        return out.str();
    }
    // The children of these codes: each placed by the parent's form, not empty, inside the parent;
    // the ones in `apart` over none of the others in `apart`.
    static void ExpectLaidOut(const char* what, HFrame parent, std::initializer_list<uint32_t> apart,
                              std::initializer_list<uint32_t> behind = {}) {
        ASSERT_TRUE(parent) << what;
        const Rect outer = FrameGetFrameRect(parent);
        std::vector<std::pair<uint32_t, Rect>> placed;
        for (const auto* codes : {&apart, &behind}) {
            for (const uint32_t code : *codes) {
                const HFrame child = FrameGetChild(parent, code);
                ASSERT_TRUE(child) << what << " child " << code;
                EXPECT_TRUE(FrameIsPlacedByForm(child)) << what << " child " << code;
                const Rect r = FrameGetFrameRect(child);
                EXPECT_LT(r.x0, r.x1) << what << " child " << code;
                EXPECT_LT(r.y0, r.y1) << what << " child " << code;
                EXPECT_TRUE(r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1)
                    << what << " child " << code << " at " << Where(r) << " outside " << Where(outer);
                if (codes == &behind)
                    continue;
                for (const auto& [other, o] : placed)
                    EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                        << what << " child " << code << " over child " << other;
                placed.push_back({code, r});
            }
        }
    }
    void ShowPage(uint32_t page) {
        FrameSendMsg(Pages(), 93, reinterpret_cast<void*>(uintptr_t(page)), nullptr);
        FrameLayoutRun();
    }

    Testing::TempArchive archive;
};

// An officer's window: the name, status and travel above the pages; the roster's members with the
// cape behind them; the message of the day with its three buttons over the history; the guest
// invitations with their answers.
TEST_F(GuildFormsTest, AGuildedPlayersWindowAndPagesAreLaidOutByTheirForms) {
    Own(5);
    Member(u"Me", 5, 1);
    Invite(7, u"Hall Guild", GUILD_INVITE_GUEST);
    Ready();
    Open();
    ASSERT_TRUE(Shown(Content(), GUILD_NAV_TRAVEL)) << "status 45 outside region 1 offers travel";
    ExpectLaidOut("nav", Content(), {GUILD_NAV_NAME, GUILD_NAV_STATUS, GUILD_NAV_TRAVEL, GUILD_NAV_PAGES});
    ExpectLaidOut("roster", Page(GUILD_PAGE_ROSTER), {GUILD_ROSTER_MEMBERS}, {GUILD_ROSTER_TABARD});
    ShowPage(GUILD_PAGE_STATUS);
    const HFrame status = Page(GUILD_PAGE_STATUS);
    ExpectLaidOut("status", status, {0, 1});
    ExpectLaidOut("motd", FrameGetChild(status, 0),
                  {GUILD_MOTD_TITLE, GUILD_MOTD_AUTHOR, GUILD_MOTD_EDIT, GUILD_MOTD_BTN_EDIT,
                   GUILD_MOTD_BTN_CANCEL, GUILD_MOTD_BTN_SUBMIT});
    ExpectLaidOut("history", FrameGetChild(status, 1), {GUILD_HISTORY_TITLE, GUILD_HISTORY_LIST});
    ShowPage(GUILD_PAGE_INVITES);
    const HFrame invites = Page(GUILD_PAGE_INVITES);
    ExpectLaidOut("invites", invites, {3});
    ExpectLaidOut("guest list", FrameGetChild(invites, 3),
                  {GUILD_INVITES_HEADER, GUILD_INVITES_LIST, GUILD_INVITES_ACCEPT});
}

// Without a guild: how to found one over the membership and guest invitations, each list with its
// accept and decline buttons.
TEST_F(GuildFormsTest, AnUnguildedPlayersInvitationsAreLaidOutByTheirForms) {
    Invite(8, u"Other Guild", GUILD_INVITE_MEMBER);
    Ready();
    Open();
    ASSERT_TRUE(FrameHasClass(Content(), GuildInviteIncomingProc));
    ExpectLaidOut("unguilded", Content(), {0, 1, 2, 3});
    ExpectLaidOut("member list", FrameGetChild(Content(), 2),
                  {GUILD_INVITES_HEADER, GUILD_INVITES_LIST, GUILD_INVITES_ACCEPT, GUILD_INVITES_DECLINE});
}

}  // namespace guildformstest
