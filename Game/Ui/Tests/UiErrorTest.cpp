// Error texts by code and failure record, and the error frames, the network wait dialog and the
// re-authentication prompt as their parents see them.
#include "Game/Ui/UiError.h"

#include "Base/Rtl/Url.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReauth.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string ErrCoded(CodedString coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

std::u16string Id(uint32_t id) {
    return ErrCoded(TextEncodeId(id));
}

NetAddr Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint16_t port) {
    NetAddr addr = {};
    addr.family = NET_AF_INET;
    AddrSetPort(port, &addr);
    const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    memcpy(&addr.address, bytes, 4);
    return addr;
}

UiErrorRecord Record(uint32_t code) {
    UiErrorRecord record = {};
    record.code = code;
    return record;
}

void SetName(UiErrorRecord* record, const char16_t* name) {
    memcpy(record->name, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
}

using UiErrorTest = UiTesting::UiTest;

TEST_F(UiErrorTest, CodesMapToTheirTexts) {
    struct Case {
        uint32_t code;
        uint32_t text;
    };
    for (const Case& c : {Case{5, 1258}, Case{3, 1262}, Case{241, 1262}, Case{104, 1246}, Case{253, 79604},
                          Case{0, 1272}, Case{254, 1272}, Case{0xFFFFFFFF, 1272}}) {
        EXPECT_EQ(Id(c.text), ErrCoded(UiErrorGetCodeText(c.code))) << c.code;
    }
    EXPECT_EQ(ErrCoded(TextEncode(31413, TEXT_PARAM_CODED1, TextEncodeId(31412), TEXT_PARAM_END)),
              ErrCoded(UiErrorGetCodeText(167)));
}

TEST_F(UiErrorTest, BanTextsCountHoursAndKnowPermanentBans) {
    struct Case {
        uint32_t duration;
        uint32_t type;
        uint32_t text;
        uint32_t count;  // 0: the text has no count
    };
    for (const Case& c :
         {Case{0, 1, 1271, 0}, Case{60, 1, 1319, 1}, Case{61, 1, 1319, 2}, Case{1, 99, 1323, 1},
          Case{525540, 2, 1321, 8759}, Case{525541, 4, 1315, 0}, Case{525541, 99, 1310, 0},
          // The longest duration a server can send must not wrap into a short ban.
          Case{0xFFFFFFFF, 5, 1309, 0}, Case{0xFFFFFFC5, 7, 1307, 0}}) {
        const std::u16string want =
            c.count ? ErrCoded(TextEncode(c.text, TEXT_PARAM_NUM1, c.count, TEXT_PARAM_END)) : Id(c.text);
        EXPECT_EQ(want, ErrCoded(UiErrorGetBanText(c.duration, c.type))) << c.duration << " " << c.type;
    }
}

TEST_F(UiErrorTest, RecordsGetTheirOwnTextsAndNameTheAddressOnce) {
    const NetAddr server = Address(10, 0, 0, 1, 6112);
    uint32_t code = 0;

    // A ban at login.
    UiErrorRecord ban = Record(45);
    ban.banDuration = 120;
    ban.banType = 1;
    EXPECT_EQ(ErrCoded(UiErrorGetBanText(120, 1)),
              ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_LOGIN, &ban, &code)));
    EXPECT_EQ(45u, code);

    // One address is appended once; a territory text that names it already keeps it alone.
    UiErrorRecord refused = Record(5);
    refused.address = server;
    EXPECT_EQ(ErrCoded(TextEncode(1241, TEXT_PARAM_CODED1, TextEncodeId(1258), TEXT_PARAM_LITERAL2,
                                  u"10.0.0.1:6112", TEXT_PARAM_END)),
              ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_CONNECT, &refused, &code)));
    UiErrorRecord territory = Record(8);
    territory.address = server;
    territory.territory = 2;
    uint32_t shown = 0;
    const std::u16string named = ErrCoded(UiErrorGetTerritoryText(2, &server, &shown));
    EXPECT_EQ(1u, shown);
    EXPECT_EQ(named, ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_LOGIN, &territory, &code)));
    // Kinds without an address column append none.
    EXPECT_EQ(Id(1258), ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_NAME, &refused, &code)));

    // The account name, or stars when the player hides it.
    UiErrorRecord account = Record(21);
    SetName(&account, u"me@example.org");
    EXPECT_EQ(ErrCoded(TextEncode(1277, TEXT_PARAM_LITERAL1, u"me@example.org", TEXT_PARAM_END)),
              ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_LOGIN, &account, &code)));
    PrefSetFlag(107, true);
    EXPECT_EQ(ErrCoded(TextEncode(1277, TEXT_PARAM_LITERAL1, u"********", TEXT_PARAM_END)),
              ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_LOGIN, &account, &code)));
    PrefSetFlag(107, false);

    // Login failures with extra numbers show them.
    UiErrorRecord extra = Record(5);
    extra.extra0 = -2;
    extra.extra1 = 3;
    extra.extra2 = 65535;
    extra.extra3 = 7;
    EXPECT_EQ(ErrCoded(TextConcat(TextEncodeId(1258), 8, TEXT_PARAM_LITERAL1, u"\n\n[-2:3:65535:7]",
                                  TEXT_PARAM_END)),
              ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_LOGIN, &extra, &code)));

    // A name filling the whole field without an end reads no further than the field.
    UiErrorRecord full = Record(22);
    for (char16_t& ch : full.name)
        ch = u'x';
    const std::u16string text = ErrCoded(UiErrorGetRecordText(UI_ERROR_KIND_NAME, &full, &code));
    EXPECT_EQ(ErrCoded(TextEncode(1270, TEXT_PARAM_LITERAL1,
                                  std::u16string(UI_ERROR_NAME_CHARS, u'x').c_str(), TEXT_PARAM_END)),
              text);
    EXPECT_TRUE(TextValidateCoded(text.c_str()));
}

// The parent of the error frames records what they tell it.
class UiErrorFrameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const uint32_t id = static_cast<const FrameNotifyData*>(data)->notifyId;
            if (id >= FRAME_NOTIFY_EX)  // not the frame system's own created and destroyed
                m_told.push_back(id);
            return true;
        });
    }
    // The message box's own notification, as its button would send it.
    void Press(HFrame error, uint32_t notify, uintptr_t value = 0) {
        FrameNotify(FrameGetChild(error, UI_ERROR_CHILD_BOX), notify, reinterpret_cast<void*>(value),
                    nullptr);
    }
    std::vector<uint32_t> m_told;
};

TEST_F(UiErrorFrameTest, TheStandardFrameShowsTheCodeAndClosesOnItsButton) {
    const HFrame error = UiErrorShowCode(m_parent, 5, 5);
    ASSERT_TRUE(error);
    const HFrame box = FrameGetChild(error, UI_ERROR_CHILD_BOX);
    ASSERT_TRUE(box);
    EXPECT_EQ(0x188000u, FrameTestStyles(box, 0x588000));
    Press(error, 11);
    EXPECT_EQ(std::vector<uint32_t>{UI_ERROR_NOTIFY_CLOSED}, m_told);
    EXPECT_FALSE(FrameIsValid(error) && !FrameIsDestroying(error));
    // Code 227's frame widens its box.
    const HFrame wide = UiErrorShowCode(m_parent, 6, 227);
    EXPECT_EQ(0x20a0u, FrameTestStyles(wide, 0x20a0));
    EXPECT_EQ(0x588000u, FrameTestStyles(FrameGetChild(wide, UI_ERROR_CHILD_BOX), 0x588000));
    // The two styles of UiErrorDialogCreate: 0x1000 takes the icon from the box, 0x2000 widens it.
    struct Case {
        bool withStyle1000;
        bool withStyle2000;
        uint32_t frameStyles;
        uint32_t boxStyles;
    };
    uint32_t child = 7;
    for (const Case& c : {Case{false, false, 0xa0, 0x188000}, Case{true, false, 0x10a0, 0x108000},
                          Case{false, true, 0x20a0, 0x588000}, Case{true, true, 0x30a0, 0x508000}}) {
        const HFrame dialog =
            UiErrorDialogCreate(m_parent, child++, TextEncodeId(1), c.withStyle1000, c.withStyle2000);
        EXPECT_EQ(c.frameStyles, FrameTestStyles(dialog, 0x30a0)) << c.frameStyles;
        EXPECT_EQ(c.boxStyles, FrameTestStyles(FrameGetChild(dialog, UI_ERROR_CHILD_BOX), 0x588000))
            << c.frameStyles;
    }
}

TEST_F(UiErrorFrameTest, HelpLinksOpenTheirPages) {
    const HFrame listener = Make(m_root, 1);
    FrameRegisterMsg(listener, UI_MSG_OPEN_URL);
    std::vector<std::string> urls;
    spy.On(listener, UI_MSG_OPEN_URL, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        urls.push_back(static_cast<const char*>(data));
        return true;
    });
    const int language = UrlGetLanguage();
    UrlSetLanguage(0);
    const HFrame error = UiErrorShowCode(m_parent, 5, 5);
    const uint32_t pages[9] = {17, 8, 37, 13, 14, 16, 18, 11, 12};
    for (uintptr_t link = 0; link <= 10; ++link)
        Press(error, 7, link);
    UrlSetLanguage(language);
    ASSERT_EQ(9u, urls.size());
    for (uint32_t i = 0; i < 9; ++i) {
        char want[512];
        UrlSetLanguage(0);
        UrlBuildPage(pages[i], sizeof(want), want);
        UrlSetLanguage(language);
        EXPECT_EQ(std::string(want), urls[i]) << i + 1;
    }
    EXPECT_TRUE(m_told.empty());
}

TEST_F(UiErrorFrameTest, TheConfirmationAsksAndTellsTheChoice) {
    const HFrame yes = UiErrorShowCode(m_parent, 5, 104);
    EXPECT_EQ(0x49000u, FrameTestStyles(FrameGetChild(yes, UI_ERROR_CHILD_BOX), 0x49000));
    Press(yes, 11);
    const HFrame no = UiErrorShowCode(m_parent, 6, 104);
    Press(no, 8);
    EXPECT_EQ((std::vector<uint32_t>{UI_ERROR_NOTIFY_ACCEPTED, UI_ERROR_NOTIFY_CLOSED}), m_told);
}

uint32_t s_restarts;
bool s_restartWorks;
bool Restart() {
    ++s_restarts;
    return s_restartWorks;
}

TEST_F(UiErrorFrameTest, RestartStartsTheProgramAgainOrTellsTheParent) {
    UiErrorSetRestartProc(Restart);
    s_restarts = 0;
    s_restartWorks = false;
    const HFrame failed = UiErrorShowCode(m_parent, 5, 58);
    Press(failed, 11);
    EXPECT_EQ(1u, s_restarts);
    EXPECT_FALSE(FrameIsValid(failed) && !FrameIsDestroying(failed));
    const HFrame declined = UiErrorShowCode(m_parent, 6, 58);
    Press(declined, 8);
    EXPECT_EQ(1u, s_restarts);
    EXPECT_EQ(std::vector<uint32_t>{UI_ERROR_NOTIFY_CLOSED}, m_told);
    UiErrorSetRestartProc(nullptr);
}

// The matrix-card dialog as the account screens will give it: it reports 7 or 8.
uint32_t FakeMatrixCard(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

TEST_F(UiErrorFrameTest, TheMatrixCardCodeHostsItsDialog) {
    UiErrorSetAuthDialogProc(FakeMatrixCard);
    const HFrame host = UiErrorShowCode(m_parent, 5, 14);
    ASSERT_TRUE(host);
    const HFrame dialog = FrameGetChild(host, UI_ERROR_CHILD_BOX);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, FakeMatrixCard));
    FrameNotify(dialog, 7, nullptr, nullptr);
    const HFrame other = UiErrorShowAuth(m_parent, 6);
    FrameNotify(FrameGetChild(other, UI_ERROR_CHILD_BOX), 8, nullptr, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{UI_ERROR_NOTIFY_ACCEPTED, UI_ERROR_NOTIFY_CLOSED}), m_told);
    UiErrorSetAuthDialogProc(nullptr);
}

TEST_F(UiErrorFrameTest, TheWaitDialogShowsOnlyAfterThreeSeconds) {
    const HFrame quick = FrameCreate(m_parent, 0, 9, DlgNetCancelProc, nullptr, nullptr);
    EXPECT_EQ(DLG_NET_CANCEL_STYLES, FrameTestStyles(quick, DLG_NET_CANCEL_STYLES));
    Tick(2.0f);
    EXPECT_FALSE(FrameIsShown(quick));
    FrameDestroy(quick);  // the reply came in time
    // The keys stay where they were until the dialog shows; then it takes them, so that a key
    // typed while it waits cannot reach the window behind it.
    const HFrame field = FrameCreate(m_parent, 0, 10, UiCtlEditProc, nullptr, nullptr);
    FrameSetRect(field, {100, 300}, {200, 30});
    FrameSetFocus(field);
    const HFrame slow = FrameCreate(m_parent, 0, 9, DlgNetCancelProc, nullptr, nullptr);
    FrameSetRect(slow, {100, 100}, {300, 150});
    Tick(2.9f);
    EXPECT_FALSE(FrameIsShown(slow));
    EXPECT_EQ(field, FrameGetFocus());
    Tick(0.2f);
    EXPECT_TRUE(FrameIsShown(slow));
    // The dialog hands the focus to its first tab stop; its one button is none, so no frame holds
    // the keys while it shows.
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_FALSE(FrameHasFocus(field));
}

TEST_F(UiErrorFrameTest, ThePromptsButtonWaitsForTheAuthenticationDialog) {
    UiErrorSetAuthDialogProc(FakeMatrixCard);
    const HFrame prompt = FrameCreate(m_parent, 0x80, 1, UiReauthProc, nullptr, nullptr);  // 1000 x 800
    Tick();
    const HFrame button = FrameGetChild(prompt, UI_REAUTH_CHILD_BUTTON);
    ASSERT_TRUE(button);
    Vec2 pos = {}, size = {};
    FrameGetGeometry(FrameGetChild(prompt, UI_REAUTH_CHILD_TEXT), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(125.0f, pos.x);
    EXPECT_EQ(360.0f, pos.y);
    EXPECT_EQ(750.0f, size.x);
    EXPECT_EQ(400.0f, size.y);
    FrameNotify(button, 7, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    const HFrame host = FrameGetChild(prompt, UI_REAUTH_CHILD_AUTH);
    ASSERT_TRUE(host);
    FrameNotify(button, 7, nullptr, nullptr);  // a second press cannot open a second dialog
    EXPECT_EQ(host, FrameGetChild(prompt, UI_REAUTH_CHILD_AUTH));
    FrameNotify(FrameGetChild(host, UI_ERROR_CHILD_BOX), 8, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    // A second prompt's create, as the frame system would deliver it.
    FrameMsgHdr hdr = {prompt, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    EXPECT_ASSERT(UiReauthProc(hdr, nullptr, nullptr), "!obj");
    UiErrorSetAuthDialogProc(nullptr);
}

}  // namespace
