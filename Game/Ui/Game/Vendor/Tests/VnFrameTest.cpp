// The vendor window: its page table and error texts as goldens, the tabs a conversation's records
// make (services without a page add none), tab picks reaching every page, a page closing the
// window, and the replies that only the page's own pending transaction takes.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CodedTree.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vnframetest {

TEST(VnRulesTest, PageTableTabsAndErrorTexts) {
    const TextId tabs[VN_SERVICES] = {58765, 964,  968,  972,  977,  980,   1008, 100298, 1023,
                                      1036,  1038, 1045, 1049, 1056, 36206, 1071, 1077};
    for (uint32_t service = 0; service < VN_SERVICES; ++service)
        EXPECT_EQ(tabs[service], VnPageTabText(service)) << service;
    EXPECT_EQ(100298u, VnPageTabText(17));
    EXPECT_EQ(100298u, VnPageTabText(0xFFFFFFFFu));
    // The merchant's pages are in; the row without a page and rows past the table take none.
    EXPECT_EQ(VnBuyPageProc, VnPageGetProc(VN_SERVICE_BUY));
    EXPECT_EQ(VnSellPageProc, VnPageGetProc(VN_SERVICE_SELL));
    EXPECT_FALSE(VnPageRegister(VN_SERVICE_NONE_7, VnBuyPageProc));
    EXPECT_FALSE(VnPageRegister(VN_SERVICES, VnBuyPageProc));
    EXPECT_EQ(nullptr, VnPageGetProc(VN_SERVICES));

    // {service, code} -> text: code 2 depends on the service; unlisted codes fall back to 1084.
    struct Row {
        uint32_t service, code;
        TextId text;
    };
    const Row rows[] = {{1, 0, 1084},  {1, 1, 58771}, {0, 2, 58770}, {8, 2, 1033},  {1, 2, 1084},
                        {11, 2, 1084}, {1, 3, 1083},  {1, 4, 1084},  {1, 5, 1085},  {1, 6, 1086},
                        {1, 7, 1088},  {1, 8, 1089},  {1, 9, 1087},  {1, 10, 1055}, {1, 11, 1064},
                        {1, 12, 1035}, {1, 13, 1084}, {1, 14, 1034}, {1, 15, 1091}, {1, 16, 1084},
                        {1, 17, 1090}, {1, 18, 1092}, {1, 19, 1093}, {1, 20, 1084}, {1, 0xFFFFFFFFu, 1084},
                        {99, 2, 1084}};
    for (const Row& r : rows)
        EXPECT_EQ(r.text, VnTransactionErrorText(r.service, r.code)) << r.service << " " << r.code;
}

// A page that only records what it gets: how the table's seam is used by the pages of other
// windows.
std::vector<std::string> s_vnFrameHeard;
uint32_t VnFrameTestPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto* record = static_cast<const CharVendorNotice*>(*static_cast<void**>(data));
        s_vnFrameHeard.push_back("create " + std::to_string(record->type));
    } else if (hdr.msgId == VN_FRAME_MSG_ADD) {
        s_vnFrameHeard.push_back("tab " + std::to_string(FrameGetChildCode(hdr.frameId)) +
                                 (data ? " data" : ""));
    }
    return FrameDefProc(hdr, data, out);
}

class VnFrameTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        s_vnFrameHeard.clear();
        ASSERT_TRUE(VnPageRegister(VN_SERVICE_CUSTOMIZE, VnFrameTestPageProc));
        VnSetSoundProc([](const char16_t* name) { s_vnFrameSounds.push_back(name); });
        s_vnFrameSounds.clear();
        MakeItem(ITEM, 0, 1);
    }
    void TearDown() override {
        VnPageRegister(VN_SERVICE_CUSTOMIZE, nullptr);
        VnSetSoundProc(nullptr);
        ItemUiTest::TearDown();
    }
    static CharVendorNotice Record(uint32_t service) {
        CharVendorNotice record = {};
        record.type = service;
        record.f = 1.0f;
        return record;
    }
    HFrame Window() {
        const HFrame w = Control(VnFrameProc, 0, {0, 0, 600, 500});
        FrameLayoutRun();
        return w;
    }
    void Add(HFrame w, CharVendorNotice record) { Send(w, VN_FRAME_MSG_ADD, &record); }
    // The error dialog's text under a page, as a coded tree; empty when there is none.
    static std::string ErrorText(HFrame page, uint32_t code) {
        const HFrame error = FrameGetChild(page, code);
        if (!error)
            return "";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(error, 0), 1)), &coded);
        return Testing::CodedTree(coded.Ptr());
    }

    static constexpr uint32_t ITEM = 90;
    static inline std::vector<std::u16string> s_vnFrameSounds;
    uint32_t m_stock[1] = {ITEM};
};

TEST_F(VnFrameTest, RecordsAddTabsInOrderAndPagelessServicesAreLoggedOnce) {
    const HFrame w = Window();
    CharVendorNotice buy = Record(VN_SERVICE_BUY);
    buy.count = 1;
    buy.values = m_stock;
    Add(w, buy);
    Add(w, Record(VN_SERVICE_SELL));
    {
        Testing::LogCapture log;
        Add(w, Record(VN_SERVICE_NONE_7));
        Add(w, Record(17));
        const size_t once = log.Count(LOG_ERROR);
        Add(w, Record(17));
        EXPECT_EQ(once, log.Count(LOG_ERROR));
        Add(w, Record(0xFFFFFFFFu));
        Add(w, Record(VN_SERVICE_CRAFT));  // no page yet
        EXPECT_LE(log.Count(LOG_ERROR), 4u);
    }
    Add(w, Record(VN_SERVICE_CUSTOMIZE));
    ASSERT_EQ(3u, VnFrameGetPageCount(w));
    EXPECT_TRUE(FrameHasClass(VnFrameGetPage(w, 0), VnBuyPageProc));
    EXPECT_TRUE(FrameHasClass(VnFrameGetPage(w, 1), VnSellPageProc));
    EXPECT_TRUE(FrameHasClass(VnFrameGetPage(w, 2), VnFrameTestPageProc));
    // The paged control shows the first page; the tabs carry the table's texts.
    EXPECT_TRUE(FrameIsShown(VnFrameGetPage(w, 0)));
    EXPECT_FALSE(FrameIsShown(VnFrameGetPage(w, 1)));

    // A tab pick tells every page, the picked one too.
    const HFrame pages = FrameGetChild(w, VN_FRAME_CHILD_PAGES);
    CtlBtnClick(FrameGetChild(pages, ~2u));
    EXPECT_EQ((std::vector<std::string>{"create 4", "tab 2"}), s_vnFrameHeard);
    EXPECT_TRUE(FrameIsShown(VnFrameGetPage(w, 2)));

    // A page's notification 7 closes the window; other notifications do not.
    FrameNotify(VnFrameGetPage(w, 2), 8, nullptr, nullptr);
    EXPECT_TRUE(FrameIsValid(w));
    FrameNotify(VnFrameGetPage(w, 2), VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(w));
}

TEST_F(VnFrameTest, OnlyThePagesOwnPendingTransactionTakesAReply) {
    ASSERT_TRUE(m_items->Deliver({320, GmItemTesting::INV, 500}));
    const HFrame w = Window();
    CharVendorNotice buy = Record(VN_SERVICE_BUY);
    buy.count = 1;
    buy.values = m_stock;
    Add(w, buy);
    Add(w, Record(VN_SERVICE_SELL));
    const HFrame page = VnFrameGetPage(w, 0);
    const uint32_t done[1] = {VN_SERVICE_BUY};
    const uint32_t failed[2] = {VN_SERVICE_BUY, 2};
    // Nothing pending: both replies are ignored.
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, const_cast<uint32_t*>(done), nullptr);
    FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, const_cast<uint32_t*>(failed), nullptr);
    EXPECT_TRUE(s_vnFrameSounds.empty());
    EXPECT_FALSE(FrameGetChild(page, VN_BUY_CHILD_ERROR));

    // Pick the stock's item and buy: one reply each, for the buy service only.
    CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), ITEM);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_BUY_CHILD_BUY)));
    CtlBtnClick(FrameGetChild(page, VN_BUY_CHILD_BUY));
    const uint32_t sellDone[1] = {VN_SERVICE_SELL};
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, const_cast<uint32_t*>(sellDone), nullptr);
    EXPECT_TRUE(s_vnFrameSounds.empty());
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, const_cast<uint32_t*>(done), nullptr);
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, const_cast<uint32_t*>(done), nullptr);
    EXPECT_EQ((std::vector<std::u16string>{VN_SOUND_BUY}), s_vnFrameSounds);

    // A failure replaces the error dialog: code 2 of the buy service reads 1084.
    for (int i = 0; i < 2; ++i) {
        CtlBtnClick(FrameGetChild(page, VN_BUY_CHILD_BUY));
        FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, const_cast<uint32_t*>(failed), nullptr);
    }
    EXPECT_EQ("1084", ErrorText(page, VN_BUY_CHILD_ERROR));
    uint32_t errors = 0;
    for (HFrame f = FrameGetRelative(page, 1, 0); f; f = FrameGetRelative(page, 5, f))
        errors += FrameGetChildCode(f) == VN_BUY_CHILD_ERROR;
    EXPECT_EQ(1u, errors);
    FrameDestroy(w);
}

}  // namespace vnframetest
