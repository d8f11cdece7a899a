// The guild registrar against a game server on 127.0.0.1 over real sockets: talking to the
// registrar opens the vendor window with its four pages; the player founds a guild with the longest
// name and tag the rules take (the server checks message 54 and answers with the guild), buys a
// guild service (52) and a tabard (56, the seven cape values checked), and a refused purchase shows
// the error dialog.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Comm/CommCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Testing/AgentScript.h"
#include "Testing/CodedTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace VnGuildLinkTestLocal {

// The last check adds these up: 100000 less 100 for the guild, 50000 for service 3 and 500 for the
// tabard leaves 49400.
constexpr uint32_t PLAYER = 9, HERO = 10, REGISTRAR = 35, INV = 12, OWN = 3;
constexpr uint32_t GUILD_PRICE = 100, TABARD_PRICE = 500, START_GOLD = 100000;
constexpr char16_t NAME[] = u"Knights Of The Silvery Lanterns";  // 31 characters
constexpr char16_t TAG[] = u"KOSL";
const uint8_t s_vnGuildLinkKey[16] = {OWN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};

// It lives outside the fixture because the view's frame proc and the captureless wait conditions
// read it. It keeps its old value when a page closes the window, so a nonzero handle proves
// nothing without FrameIsValid.
HFrame s_vnGuildLinkVendor = 0;
// One notice arrives for each service the registrar offers, and the notices of one conversation
// collect as pages in one window. Other messages fall through to FrameDefProc.
uint32_t VnGuildLinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_VENDOR_WINDOW) {
        const auto* notice = static_cast<const CharVendorNotice*>(data);
        // A notice with vendorOpen set drops the window still standing, so the pages of two
        // conversations do not pile up in one window and spoil the count of four that Talk waits
        // for.
        if (notice->vendorOpen && s_vnGuildLinkVendor && FrameIsValid(s_vnGuildLinkVendor))
            FrameDestroy(s_vnGuildLinkVendor);
        // This also holds right after the destroy above, and after a page has closed its own
        // window, since both leave a handle that is no longer valid.
        if (!s_vnGuildLinkVendor || !FrameIsValid(s_vnGuildLinkVendor)) {
            s_vnGuildLinkVendor = FrameCreate(hdr.frameId, 0, 1, VnFrameProc, nullptr, nullptr);
            FrameSetRect(s_vnGuildLinkVendor, {0, 0}, {640, 560});
        }
        FrameSendMsg(s_vnGuildLinkVendor, VN_FRAME_MSG_ADD, data, nullptr);
        FrameLayoutRun();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Reads UTF-16 text, low byte first, from a byte offset: with offset 8, character 1 is built from
// bytes 10 and 11. It stops at a zero, after chars characters, or where the record has no full
// character left, so a short record gives a shorter or empty text.
std::u16string VnGuildLinkText(const std::vector<uint8_t>& record, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars && offset + 2 * i + 1 < record.size(); ++i) {
        const char16_t c = char16_t(record[offset + 2 * i] | record[offset + 2 * i + 1] << 8);
        if (!c)
            break;
        text += c;
    }
    return text;
}

// Index counts 32-bit words from the start of the record, so index 1 is bytes 4 to 7 and needs a
// record of at least 8 bytes. A shorter record reads as 0. memcpy avoids a misaligned read.
uint32_t VnGuildLinkWord(const std::vector<uint8_t>& record, size_t index) {
    uint32_t word = 0;
    if (record.size() >= 4 * (index + 1))
        std::memcpy(&word, record.data() + 4 * index, 4);
    return word;
}

class VnGuildLinkTest : public GcTesting::CGameLinkTest {
protected:
    VnGuildLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    // The rows and the message handler are set on the peer before StartLink; the pages, the view
    // and the chat listener are made in its callback, before Session sends anything.
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        // The call fills the count that ServeGameRows takes, so it stands in a statement of its
        // own: within one argument list the order of evaluation would not be fixed.
        const MsgSendDef* send = ItemCliSendRows(&sendCount);
        const MsgRecvDef* recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = GuildCliSendRows(&sendCount);
        recv = GuildCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        m_peer.OnMessage([this](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            Answer(session, message);
            return true;
        });
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            // A service without a registered page adds no tab, so this must come before the first
            // vendor record; otherwise Talk would never see four pages.
            VnGuildPagesRegister();
            // The doll needs the composite catalogue and a device, which this test has not.
            VnGuildTabardSetDollProc(FrameDefProc);
            m_view = FrameCreate(0, 0, 78, VnGuildLinkViewProc, nullptr, nullptr);
            FrameRegisterMsg(m_view, UI_MSG_VENDOR_WINDOW);
            // Keeps the message type in words[0] and the decoded text in text, the two parts that
            // Chat later joins as type:text.
            m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* message = static_cast<const CommUiMessage*>(data);
                const std::string tree = Testing::CodedTree(message->codedText);
                heard->words = {message->commType};
                heard->text.assign(tree.begin(), tree.end());
            });
        });
    }
    void CleanUp() override {
        // The window is a child of the view, so it goes first. The handles are zeroed because the
        // window's outlives the fixture and would reach the next test stale.
        for (HFrame* frame : {&s_vnGuildLinkVendor, &m_view}) {
            if (*frame && FrameIsValid(*frame))
                FrameDestroy(*frame);
            *frame = 0;
        }
        VnGuildPagesUnregister();
        VnGuildTabardSetDollProc(nullptr);
        GuildCliReset();
        ItemCliReset();
    }
    // The registrar's side of the conversation, and its answers to the four transactions.
    void Answer(Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
        // m_lock covers m_heard, which Heard copies for the test body.
        std::lock_guard<std::mutex> guard(m_lock);
        const std::vector<uint8_t>& r = message.record;
        // Recorded before the switch, so messages that get no answer can be found by Heard too.
        m_heard.push_back(message);
        switch (message.id) {
            case 51:
                if (VnGuildLinkWord(r, 1) != REGISTRAR)
                    return;
                session.Send({196, REGISTRAR});
                // Each of the next four records names another service and so makes one page, which
                // gives the four that Talk waits for.
                session.Send({195, VN_SERVICE_GUILD_REGISTER, GUILD_PRICE});
                // The first mask offers services 3 and 12 (8 + 4096 = 4104). The second is what
                // has been bought so far: 0 at first, 8 once service 3 is sold.
                session.Send({200, VN_SERVICE_GUILD_ADD_SERVICE, (1u << 3) | (1u << 12), m_owned});
                session.Send({195, VN_SERVICE_GUILD_TABARD, TABARD_PRICE});
                session.Send({201, VN_SERVICE_GUILD_ADJUST_FACTION, 0});
                return;
            case 54:
                // The guild: registered, then its record with the typed name and tag.
                m_gold -= GUILD_PRICE;
                session.Send({335, INV, GUILD_PRICE});
                session.Send({204, VN_SERVICE_GUILD_REGISTER});
                // Texts and keys travel as addresses. The two strings are temporaries that live
                // until the end of this full expression, so their c_str() calls must stay inside
                // the Send call. The name field takes 32 characters of 2 bytes, which puts the tag
                // at byte 8 + 64 = 72.
                session.Send({288, OWN, uintptr_t(s_vnGuildLinkKey),
                              uintptr_t(VnGuildLinkText(r, 8, 32).c_str()),
                              uintptr_t(VnGuildLinkText(r, 8 + 64, 6).c_str()), 45, 0x18, 0x2F, 0x3A, 4, 5, 6,
                              0, 4, 0, 0});
                session.Send({280, OWN, uintptr_t(s_vnGuildLinkKey), 5});
                session.Send({285, 5});
                session.Send({284});
                return;
            case 52: {
                const uint32_t service = VnGuildLinkWord(r, 1);
                // Service 12 is the one this server refuses, with code 3. It returns before the
                // gold and the mask change, so nothing is charged and the service stays unowned.
                if (service == 12) {
                    session.Send({198, VN_SERVICE_GUILD_ADD_SERVICE, 3});
                    return;
                }
                m_gold -= VnGuildServicePrice(service);
                // Remembered for the next conversation, where record 200 hands the mask back to
                // the page.
                m_owned |= 1u << service;
                session.Send({335, INV, VnGuildServicePrice(service)});
                session.Send({204, VN_SERVICE_GUILD_ADD_SERVICE});
                return;
            }
            case 56:
                m_gold -= TABARD_PRICE;
                session.Send({335, INV, TABARD_PRICE});
                session.Send({204, VN_SERVICE_GUILD_TABARD});
                return;
            default:
                return;
        }
    }
    // Brings the client into the map with its hero and START_GOLD in INV, the same id that the 335
    // records later charge. An assertion failing here leaves just this helper, so the caller wraps
    // it in ASSERT_NO_FATAL_FAILURE.
    void Session() {
        Send({409, PLAYER, 100, MISSION_MAP_OUTPOST, 3, 2, 0});
        Send({31, 1000});
        Send({89, PLAYER, HERO, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        std::vector<uintptr_t> add;
        // The add record comes as 32-bit words, while SendValues takes pointer-sized values, so
        // each word is widened first.
        for (uint32_t word : Testing::AgentAddRecord(HERO, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR,
                                                     600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, HERO, 1});
        Send({91, 0});
        Send({324, INV, 0});
        Send({320, INV, START_GOLD});
        ASSERT_TRUE(Sync());
    }
    // Call it with no vendor window open: an old one with four pages would meet the condition at
    // once, before the new conversation's records arrive. The test keeps to this, as the guild and
    // the tabard purchase each close the window before the next talk.
    bool Talk() {
        m_env.Run([] { CharCliTalkToAgent(REGISTRAR); });
        return SyncUntil([] {
            return s_vnGuildLinkVendor && FrameIsValid(s_vnGuildLinkVendor) &&
                   VnFrameGetPageCount(s_vnGuildLinkVendor) == 4;
        });
    }
    // Finds a page by its frame proc, so the test does not depend on the order of the tabs. It
    // returns 0 when no page matches, and the handle is good only while this window stands.
    HFrame PageOf(FrameProc proc) {
        HFrame found = 0;
        m_env.Run([&] {
            for (uint32_t code = 0; code < 4; ++code)
                if (const HFrame page = VnFrameGetPage(s_vnGuildLinkVendor, code);
                    page && FrameHasClass(page, proc))
                    found = page;
        });
        return found;
    }
    // Returns copies, so the caller can read them without the lock. The list is never cleared, so
    // the counts run from the start of the test.
    std::vector<Testing::MsgPeerMessage> Heard(uint32_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Testing::MsgPeerMessage> out;
        for (const Testing::MsgPeerMessage& m : m_heard)
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    // Empties the sink after reading, so a second call returns just what came since the first. The
    // clear drops other recorded messages along with the chat lines.
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                if (heard.id == UI_MSG_COMM_MESSAGE)
                    out.push_back(std::to_string(heard.words[0]) + ":" +
                                  std::string(heard.text.begin(), heard.text.end()));
            m_sink->Clear();
        });
        return out;
    }

    std::mutex m_lock;
    std::vector<Testing::MsgPeerMessage> m_heard;
    uint32_t m_gold = START_GOLD;
    uint32_t m_owned = 0;
    HFrame m_view = 0;
};

// One long scenario whose steps build on each other: the guild makes the tabard page usable, and
// the service bought in the second talk must come back as owned in the third.
TEST_F(VnGuildLinkTest, RegisterGuildAtRegistrar) {
    ASSERT_NO_FATAL_FAILURE(Session());
    ASSERT_TRUE(Talk());
    const HFrame reg = PageOf(VnGuildRegisterProc);
    ASSERT_TRUE(reg);
    EXPECT_TRUE(PageOf(VnGuildAddServiceProc));
    EXPECT_TRUE(PageOf(VnGuildTabardProc));
    EXPECT_TRUE(PageOf(VnGuildAdjustFactionProc));
    const HFrame emptyTabard = PageOf(VnGuildTabardProc);
    m_env.Run([&] {
        EXPECT_EQ(uint32_t(VN_TABARD_MODE_EMPTY), VnGuildTabardMode(emptyTabard));
        const HFrame names = CtlViewGetPage(FrameGetChild(reg, VN_GUILD_REG_CHILD_NAMES));
        // std::pair stores both arrays as const char16_t*, which lets texts of different lengths
        // share one element type in the list.
        for (const auto& [field, text] :
             {std::pair{VN_GUILD_NAMES_CHILD_NAME, NAME}, {VN_GUILD_NAMES_CHILD_TAG, TAG}}) {
            const HFrame edit = FrameGetChild(FrameGetChild(names, field), UI_NAME_CREATOR_CHILD_EDIT);
            CtlEditSetText(edit, text);
            FrameNotify(edit, 7, nullptr, nullptr);
        }
        const HFrame button = FrameGetChild(reg, VN_GUILD_REG_CHILD_REGISTER);
        // A failed ASSERT leaves the lambda, not the test. The click is then skipped, and the wait
        // for the window to close fails below.
        ASSERT_TRUE(FrameIsEnabled(button)) << "the longest name and tag are valid";
        CtlBtnClick(button);
    });
    ASSERT_TRUE(SyncUntil([] { return !FrameIsValid(s_vnGuildLinkVendor); }));
    {
        const std::vector<Testing::MsgPeerMessage> sent = Heard(54);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(GUILD_PRICE, VnGuildLinkWord(sent[0].record, 1));
        EXPECT_EQ(std::u16string(NAME), VnGuildLinkText(sent[0].record, 8, 32));
        EXPECT_EQ(std::u16string(TAG), VnGuildLinkText(sent[0].record, 8 + 64, 6));
    }
    // The guild and the gold arrive in separate records, so the wait covers both; the gold must
    // read 100000 - 100 = 99900.
    ASSERT_TRUE(SyncUntil(
        [] { return GuildCliGetOwnGuildId() == OWN && ItemCliGetGold() == START_GOLD - GUILD_PRICE; }));
    m_env.Run([] { EXPECT_EQ(std::u16string(NAME), GuildCliGetGuildName(0)); });

    // Service 3 for the new guild.
    ASSERT_TRUE(Talk());
    const HFrame services = PageOf(VnGuildAddServiceProc);
    const HFrame guilded = PageOf(VnGuildRegisterProc);
    m_env.Run([&] {
        EXPECT_EQ(uint32_t(VN_GUILD_REG_MODE_GUILDED), VnGuildRegisterMode(guilded));
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(services, VN_GUILD_ADD_CHILD_LIST)), 3);
        CtlBtnClick(FrameGetChild(services, VN_GUILD_ADD_CHILD_ADD));
    });
    // Unlike the guild and the tabard, a service purchase leaves the window open, so the tabard
    // page is taken from this same window further down.
    ASSERT_TRUE(SyncUntil([&] { return VnGuildAddServiceOwned(services) == (1u << 3); }));
    ASSERT_EQ(1u, Heard(52).size());
    EXPECT_EQ(3u, VnGuildLinkWord(Heard(52)[0].record, 1));
    // Expects exactly one line: type 10, then the text tree. Nothing emptied the sink before, so
    // this also shows that founding the guild added no chat line.
    EXPECT_EQ(std::vector<std::string>({"10:1834(990)"}), Chat());

    // The tabard: a random design, bought as designed.
    const HFrame tabard = PageOf(VnGuildTabardProc);
    uint32_t design[7] = {};
    m_env.Run([&] {
        ASSERT_EQ(uint32_t(VN_TABARD_MODE_FULL), VnGuildTabardMode(tabard));
        // The design is random, so there is no constant to expect. It is read from the page before
        // the purchase and compared with words 2 to 8 of message 56, after the price in word 1.
        CtlBtnClick(FrameGetChild(tabard, VN_TABARD_CHILD_RANDOM));
        VnGuildTabardDesign(tabard, design);
        const HFrame accept = FrameGetChild(tabard, VN_TABARD_CHILD_ACCEPT);
        ASSERT_TRUE(FrameIsEnabled(accept));
        CtlBtnClick(accept);
    });
    ASSERT_TRUE(SyncUntil([] { return !FrameIsValid(s_vnGuildLinkVendor); }));
    {
        const std::vector<Testing::MsgPeerMessage> sent = Heard(56);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(TABARD_PRICE, VnGuildLinkWord(sent[0].record, 1));
        for (uint32_t word = 0; word < 7; ++word)
            EXPECT_EQ(design[word], VnGuildLinkWord(sent[0].record, 2 + word)) << word;
    }

    // A refused purchase: the error dialog; the service stays for sale.
    ASSERT_TRUE(Talk());
    // The tabard purchase closed the last window and its pages with it, so the page has to be
    // looked up again.
    const HFrame again = PageOf(VnGuildAddServiceProc);
    m_env.Run([&] {
        EXPECT_EQ(1u << 3, VnGuildAddServiceOwned(again)) << "the server's owned mask";
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(again, VN_GUILD_ADD_CHILD_LIST)), 12);
        CtlBtnClick(FrameGetChild(again, VN_GUILD_ADD_CHILD_ADD));
    });
    // The dialog appears when the refusal arrives, so its child frame is the sign to wait for.
    // Code 3 must read as text 1083.
    ASSERT_TRUE(SyncUntil([&] { return FrameGetChild(again, VN_GUILD_ADD_CHILD_ERROR) != 0; }));
    m_env.Run([&] {
        TArray<char16_t> coded;
        const HFrame error = FrameGetChild(again, VN_GUILD_ADD_CHILD_ERROR);
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(error, 0), 1)), &coded);
        EXPECT_EQ("1083", Testing::CodedTree(coded.Ptr()));
        EXPECT_EQ(1u << 3, VnGuildAddServiceOwned(again));
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, VN_GUILD_ADD_CHILD_ADD)));
    });
    // 49400 remains, which shows that the refused service 12 cost nothing.
    m_env.Run([] { EXPECT_EQ(START_GOLD - GUILD_PRICE - 50000 - TABARD_PRICE, ItemCliGetGold()); });
}

}  // namespace VnGuildLinkTestLocal
