// The game view's vendor records: a new vendor starts a fresh window, further services add to it, a
// guild registration makes it big and it stays big, and the faction service goes to its own dialog
// with its record.
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace gmviewvendortest {

using GmViewTesting::GmViewFixture;

// A vendor window that records the services it is handed.
std::vector<uint32_t> s_gmViewVendorAdded;
uint32_t GmViewVendorRecorderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == 86 && data)
        s_gmViewVendorAdded.push_back(static_cast<const CharVendorNotice*>(data)->type);
    return FrameDefProc(hdr, data, out);
}

class GmViewVendorTest : public GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        s_gmViewVendorAdded.clear();
        GmViewSetDialogProc(55, GmViewVendorRecorderProc);
        GmViewSetDialogProc(56, GmViewVendorRecorderProc);
    }
    void TearDown() override {
        GmViewSetDialogProc(55, nullptr);
        GmViewSetDialogProc(56, nullptr);
        GmViewFixture::TearDown();
    }
    static void Record(uint32_t service, uint32_t fresh) {
        CharVendorNotice notice = {};
        notice.type = service;
        notice.vendorAgent = 40;
        notice.vendorOpen = fresh;
        FrameBroadcastMsg(UI_MSG_VENDOR_WINDOW, &notice, nullptr);
    }
};

TEST_F(GmViewVendorTest, ANewVendorStartsAFreshWindowThatOnlyGrows) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Record(1, 1);
    Record(11, 0);
    const HFrame window = DialogGetFrame(m_view, 55);
    ASSERT_TRUE(window);
    EXPECT_EQ((std::vector<uint32_t>{1, 11}), s_gmViewVendorAdded);
    EXPECT_EQ(0u, FrameGetUserData(window));
    // A guild registration makes it big; a later ordinary service keeps it big.
    Record(8, 0);
    EXPECT_EQ(window, DialogGetFrame(m_view, 55));
    EXPECT_EQ(1u, FrameGetUserData(window));
    Record(12, 0);
    EXPECT_EQ(1u, FrameGetUserData(window));
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 8, 12}), s_gmViewVendorAdded);
    // The faction service has its own dialog, which gets the record too.
    Record(6, 0);
    ASSERT_TRUE(DialogGetFrame(m_view, 56));
    EXPECT_EQ(6u, s_gmViewVendorAdded.back());
    // A new vendor replaces the window.
    Record(1, 1);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_TRUE(DialogGetFrame(m_view, 55));
}

}  // namespace gmviewvendortest
