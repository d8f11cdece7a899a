// The small controls: the mode icon's images, tips and square; the URL link table and its click;
// the web link's addresses and tip; the fades of the shy text and the hover-fade container; the
// animated selection's offset; the skins' answers to the engine's queries; the fitted image.
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/Testing.h"

#include <cmath>
#include <string>

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

// Fixes the URL language at 0 for the length of each test, because several tests compare whole
// addresses and the language is a global setting rather than one held by a frame. The helpers
// drive the controls by messages, without a real pointer or button press.
class UiCtlSmallTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_language = UrlGetLanguage();
        UrlSetLanguage(0);
    }
    void TearDown() override {
        // The saved language goes back before the base fixture is taken down, in the reverse order
        // of SetUp, so a test that runs later does not inherit language 0.
        UrlSetLanguage(m_language);
        UiTest::TearDown();
    }
    // Broadcasts the focus change to the frames instead of moving a pointer. The second field of
    // the change stays 0, so a control under test has to work from the new focus frame alone.
    void MouseFocus(HFrame now) {
        FrameMouseFocusChange change = {now, 0};
        FrameBroadcastInternal(FRAME_MSG_MOUSE_FOCUS_CHANGED, &change, nullptr);
    }
    // A text button's click, as it reports one.
    void Click(HFrame button) { FrameNotify(button, 7, nullptr, nullptr); }
    int m_language = 0;
};

// Builds the address as the web link control would. The map and guild arguments have defaults
// because only the map and guild link types pass them.
std::string Address(uint32_t type, uint32_t value, uint32_t map = 0, const char16_t* guild = nullptr) {
    char buffer[257];
    UiCtlWebLinkAddress(type, value, map, guild, sizeof(buffer), buffer);
    return buffer;
}
// Makes the expected address with the same URL builder, so the tests pin the page name and its
// escaping but not the wiki's host.
std::string Wiki(const char* page) {
    char buffer[257];
    UrlBuild(URL_ID_WIKI, page, sizeof(buffer), buffer);
    return buffer;
}

TEST(UiCtlModeIconTest, IconsMapToImagesAndTipsAndDrawTheLargestCentredSquare) {
    // Indexed by icon, with the value UI_MODE_ICONS itself as the last entry. That value is
    // accepted as an icon but gives an image index equal to the icon count, which stands for no
    // image, and a tip of 0.
    const uint32_t images[] = {2, 3, 0, 1, UI_MODE_ICONS};
    const uint32_t tips[] = {79790, 79878, 0, 79792, 0};
    for (uint32_t icon = 0; icon <= UI_MODE_ICONS; ++icon) {
        EXPECT_EQ(images[icon], UiCtlModeIconImage(icon)) << icon;
        EXPECT_EQ(tips[icon], UiCtlModeIconTipText(icon)) << icon;
    }
    // The side is the smaller dimension and the rest is split evenly: 100 by 40 gives a side of 40
    // and a left edge of (100 - 40) / 2 = 30.
    EXPECT_EQ((GrRect{30, 0, 70, 40}), UiCtlModeIconRect({0, 0, 100, 40}));
    EXPECT_EQ((GrRect{0, 30, 40, 70}), UiCtlModeIconRect({0, 0, 40, 100}));
}

TEST_F(UiCtlSmallTest, AModeIconDrawsItsImageAndNoneForIconFour) {
    const HFrame icon = Control(UiCtlModeIconProc, 0, {0, 0, 100, 40});
    SendValue(icon, UI_CTL_MODE_ICON_MSG_SET, 1);
    Tick();
    const std::vector<Drawn> drawn = Layer(icon, 4);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ((GrRect{30, 0, 70, 40}), drawn[0].rect);
    // Icon 1 maps to image 3, so the texel must come from cell 3 of the art, not cell 1.
    EXPECT_TRUE(UiTesting::Near(Cell(386816, 3), drawn[0].texel));
    SendValue(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, 1);
    EXPECT_TRUE(FrameHasTooltip(icon));
    // The tooltip was switched on while icon 1 had a tip. Setting an icon whose tip text is 0 has
    // to take it away again without another tooltip message.
    SendValue(icon, UI_CTL_MODE_ICON_MSG_SET, 2);  // no tip text
    EXPECT_FALSE(FrameHasTooltip(icon));
    SendValue(icon, UI_CTL_MODE_ICON_MSG_SET, UI_MODE_ICONS);
    Tick();
    EXPECT_TRUE(Layer(icon, 4).empty());
    // UI_MODE_ICONS is the highest value accepted, and it draws nothing; one more trips the
    // assertion.
    EXPECT_ASSERT(SendValue(icon, UI_CTL_MODE_ICON_MSG_SET, UI_MODE_ICONS + 1), "icon <= UI_MODE_ICONS");
}

TEST_F(UiCtlSmallTest, AUrlLinkOpensItsRowsPage) {
    EXPECT_EQ(4u, UiCtlUrlGetInfo(11).urlId);
    EXPECT_EQ(12u, UiCtlUrlGetInfo(11).textId);
    EXPECT_EQ(50u, UiCtlUrlGetInfo(24).urlId);
    EXPECT_EQ(87524u, UiCtlUrlGetInfo(24).textId);
    EXPECT_EQ(51u, UiCtlUrlGetInfo(25).urlId);
    EXPECT_ASSERT(UiCtlUrlGetInfo(UI_CTL_URL_LINKS), "url < arrsize(s_urlInfo)");
    const HFrame root = Make(m_parent, 0, 0, 9);
    std::vector<std::string> opened;
    FrameRegisterMsg(root, UI_MSG_OPEN_URL);
    // Records each address the link asks to open, and returns true to mark the message as handled.
    // The vector is a local captured by reference, so root stops listening before the test
    // returns.
    spy.On(root, UI_MSG_OPEN_URL, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        opened.push_back(static_cast<const char*>(data));
        return true;
    });
    // The row of the link table travels as the creation parameter itself, a number cast to a
    // pointer, not as the address of a number.
    const HFrame link = Control(UiCtlUrlProc, 0, {0, 0, 100, 20}, reinterpret_cast<void*>(uintptr_t(11)));
    Click(link);
    // The row can be changed on a live link. The first click opens URL 4 from row 11, the second
    // URL 50 from row 24, and the recorded order must match.
    SendValue(link, UI_CTL_URL_MSG_SET, 24);
    Click(link);
    char four[257], fifty[257];
    UrlBuildPage(4, sizeof(four), four);
    UrlBuildPage(50, sizeof(fifty), fifty);
    EXPECT_EQ((std::vector<std::string>{four, fifty}), opened);
    FrameUnregisterMsg(root, UI_MSG_OPEN_URL);
}

TEST_F(UiCtlSmallTest, WebLinkAddressesNameTheirWikiPages) {
    EXPECT_EQ(Wiki("Game_link:Quest_7"), Address(UI_CTL_LINK_QUEST, 7));
    // The name is escaped as UTF-8: the capital U with diaeresis becomes the two bytes C3 9C, each
    // percent-encoded, and the space becomes a plus.
    EXPECT_EQ(Wiki("Guild:%C3%9Cber+Uns"), Address(UI_CTL_LINK_GUILD, 0, 0, u"\u00DCber Uns"));
    EXPECT_EQ(Wiki("Game_link:Skill_3435"), Address(UI_CTL_LINK_SKILL, 3435));
    EXPECT_EQ(Wiki("Game_link:Skills_for_profession_10"), Address(UI_CTL_LINK_PROFESSION, 10));
    // Map kind 0 is an outpost page even for a map of the game kind.
    for (uint32_t map = 0; map < 883; ++map) {
        // Ids without client data are skipped, and so are maps of type 2, which have a page name
        // of their own. The first map that fits is enough, since the name depends on the map's
        // type and the kind passed, with the id appended.
        const ConstMission* mission = ConstMissionGetClientData(map);
        if (!mission || mission->type == 2)
            continue;
        const std::string id = std::to_string(map);
        EXPECT_EQ(Wiki(("Game_link:Outpost_" + id).c_str()), Address(UI_CTL_LINK_MAP, map, 0));
        EXPECT_EQ(Wiki(("Game_link:Mission_" + id).c_str()), Address(UI_CTL_LINK_MAP, map, 1));
        break;
    }
    for (uint32_t map = 0; map < 883; ++map) {
        const ConstMission* mission = ConstMissionGetClientData(map);
        if (!mission || mission->type != 2)
            continue;
        // A type 2 map asked for with kind 1 gives the Explorable page, where other types give the
        // Mission page, so the map's own type matters as well as the kind.
        EXPECT_EQ(Wiki(("Game_link:Explorable_" + std::to_string(map)).c_str()),
                  Address(UI_CTL_LINK_MAP, map, 1));
        break;
    }
    char page[257];
    UrlBuildPage(4, sizeof(page), page);
    EXPECT_EQ(std::string(page), Address(UI_CTL_LINK_URL, 4));

    char tip[257];
    UiCtlWebLinkTipText("http://www.example.org/a/b", sizeof(tip), tip);
    EXPECT_STREQ("www.example.org/a/b", tip);
    // An ordinary address only loses its scheme in the tip, but a wiki address is cut down to
    // scheme and host, so the page name does not show.
    UiCtlWebLinkTipText(Wiki("Game_link:Quest_7").c_str(), sizeof(tip), tip);
    EXPECT_STREQ("https://wiki.halvane.example", tip);
}

TEST_F(UiCtlSmallTest, AWebLinkChecksItsValuesAndOpensItsAddress) {
    const HFrame link = Control(UiCtlWebLinkProc, 0, {0, 0, 200, 20});
    EXPECT_ASSERT(SendValue(link, UI_CTL_WEB_LINK_MSG_URL, 0), "urlId != URL_ID_NONE");
    EXPECT_ASSERT(SendValue(link, UI_CTL_WEB_LINK_MSG_QUEST, 1453), "challengeId < CHALLENGES");
    EXPECT_ASSERT(Send(link, UI_CTL_WEB_LINK_MSG_GUILD, const_cast<char16_t*>(u"")), "guildName[0]");
    // The id 883 is refused by the range check on missionId; the loops over maps in the address
    // test stop just below it.
    UiCtlWebLinkMap map = {883, 0};
    EXPECT_ASSERT(Send(link, UI_CTL_WEB_LINK_MSG_MAP, &map), "msg.missionId < MISSIONS");
    // Starts at 0 so that the 1 checked below can only have been written by the control.
    uint32_t available = 0;
    Send(link, UI_CTL_WEB_LINK_MSG_AVAILABLE, nullptr, &available);
    EXPECT_EQ(1u, available);
    const HFrame root = Make(m_parent, 0, 0, 9);
    std::vector<std::string> opened;
    FrameRegisterMsg(root, UI_MSG_OPEN_URL);
    spy.On(root, UI_MSG_OPEN_URL, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        opened.push_back(static_cast<const char*>(data));
        return true;
    });
    SendValue(link, UI_CTL_WEB_LINK_MSG_SKILL, 12);
    // The click is reported by the link's child 0, not by the link frame, and the tooltip is
    // looked up on that same child.
    Click(FrameGetChild(link, 0));
    EXPECT_EQ((std::vector<std::string>{Wiki("Game_link:Skill_12")}), opened);
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(link, 0)));
    FrameUnregisterMsg(root, UI_MSG_OPEN_URL);
}

TEST_F(UiCtlSmallTest, ShyTextAndHoverFadeFollowTheMouseIntoDescendants) {
    const HFrame sibling = Make(m_parent, 0, 0, 5);
    // The shy text watches the sibling with id 5, but the focus goes to a frame inside it, so the
    // control has to look up the focus frame's ancestors rather than compare ids directly.
    const HFrame inner = Make(sibling, 0, 0, 1);
    const HFrame shy = Control(UiCtlTextShyProc, 0, {0, 0, 100, 20}, nullptr, 0, 6);
    SendValue(shy, UI_CTL_TEXT_SHY_MSG_WATCH, 5);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(shy));
    MouseFocus(inner);
    Tick(0.1f);
    // Fading out takes 0.4 per 0.1 s, from 1.0 through 0.6 to 0.2. Fading back is three times
    // slower: the same 0.4 needs 0.3 s.
    EXPECT_NEAR(0.6f, FrameGetOpacity(shy), 0.02f);
    Tick(0.1f);
    EXPECT_NEAR(0.2f, FrameGetOpacity(shy), 0.01f);
    MouseFocus(m_parent);
    Tick(0.3f);
    EXPECT_NEAR(0.6f, FrameGetOpacity(shy), 0.02f);
    Tick(0.3f);
    EXPECT_NEAR(1.0f, FrameGetOpacity(shy), 0.01f);

    const HFrame box = Control(UiCtlHoverFadeProc, 0, {0, 100, 100, 200}, nullptr, 0, 7);
    const HFrame child = Make(box, 0);
    // A tick of no length shows that the container's resting opacity is 0.7 without any fade
    // having to run.
    Tick(0);
    EXPECT_NEAR(0.7f, FrameGetOpacity(box), 0.01f);
    MouseFocus(child);
    Tick(0.2f);
    EXPECT_NEAR(1.0f, FrameGetOpacity(box), 0.01f);
    MouseFocus(m_parent);
    Tick(0.1f);
    // The container fades by 0.15 per 0.1 s on the way down, so the 0.3 between 1.0 and 0.7 takes
    // 0.2 s.
    EXPECT_NEAR(0.85f, FrameGetOpacity(box), 0.02f);
    Tick(0.1f);
    EXPECT_NEAR(0.7f, FrameGetOpacity(box), 0.01f);
}

// A plain frame under the selection look: no border at rest, the selection border while the key
// focus rests in a child, the highlight while the pointer rests in it (inside the selection border
// when both hold), none once both have left; the class flags choose the width and colours.
TEST_F(UiCtlSmallTest, TheSelectionLookBordersItsFrameWhileSelectedOrHighlighted) {
    for (const uint32_t variant : {1u, 4u}) {
        const UiCtlSelectionLook look = UiCtlSelectionLookFor(variant);
        const float w = look.width;
        const HFrame frame = Make(m_parent, 0, 0, 20 + variant);
        FrameSetRect(frame, {10, 20}, {100, 50});
        const HFrame child = Make(frame, 0, 0, 1);
        FrameSetRect(child, {10, 10}, {20, 20});
        FrameSubclass(frame, UiCtlSelectionLookProc, variant);
        // Sends the update message first, so that the look can react to the new focus, then ticks
        // to paint, and returns the rectangles and colours drawn in layer 9. Calling it after each
        // change gives the state at that moment.
        auto colours = [&] {
            FrameUpdateMsg update = {0.016f, 0.016f};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
            Tick();
            std::vector<std::pair<GrRect, GrColor>> out;
            for (const Drawn& d : Layer(frame, 9))
                out.push_back({d.rect, d.texel});
            return out;
        };
        EXPECT_TRUE(colours().empty()) << variant;

        FrameSetFocus(child);
        ASSERT_EQ(child, FrameGetFocus());
        const auto selected = colours();
        ASSERT_EQ(4u, selected.size()) << variant;
        EXPECT_EQ((GrRect{0, 0, 100, w}), selected[0].first);
        // The last band is the right side. It runs from w to 50 - w because the top and bottom
        // bands already cover the corners.
        EXPECT_EQ((GrRect{100 - w, w, 100, 50 - w}), selected[3].first);
        for (const auto& band : selected)
            EXPECT_TRUE(UiTesting::Near(look.selected, band.second)) << std::hex << band.second;

        MouseFocus(child);
        const auto both = colours();
        // Four selection bands come first and four highlight bands after them, so index 4 is the
        // highlight's top band, moved in by one border width.
        ASSERT_EQ(8u, both.size()) << variant;
        EXPECT_EQ((GrRect{w, w, 100 - w, 2 * w}), both[4].first) << "the highlight inside the selection";
        EXPECT_TRUE(UiTesting::Near(look.highlighted, both[4].second)) << std::hex << both[4].second;

        FrameSetFocus(0);
        const auto highlighted = colours();
        ASSERT_EQ(4u, highlighted.size()) << variant;
        // With the selection gone the highlight moves out to the frame's edge instead of keeping
        // its inner place.
        EXPECT_EQ((GrRect{0, 0, 100, w}), highlighted[0].first);

        MouseFocus(m_parent);
        EXPECT_TRUE(colours().empty()) << variant;
        FrameDestroy(frame);
    }
    EXPECT_NE(UiCtlSelectionLookFor(1).width, UiCtlSelectionLookFor(4).width);
}

TEST(UiCtlAnimSelectionTest, TheOffsetStaysWithinTheUnitInterval) {
    struct Case {
        float offset, speed, seconds, next;
    };
    // The next offset is the fractional part of offset + speed * seconds: 0.99 + 0.5 * 0.04 = 1.01
    // gives 0.01, and a negative time runs backwards, 0.3 - 0.1 = 0.2.
    const Case cases[] = {
        {0, 0.5f, 0.01666f, 0.00833f}, {0.99f, 0.5f, 0.04f, 0.01f}, {0.5f, 0.2f, 5.0f, 0.5f},
        {0.25f, 0.5f, 1e9f, 0.25f},    {0.3f, 0.5f, -0.2f, 0.2f},   {0.3f, 0.5f, NAN, 0.0f},
    };
    for (const Case& c : cases) {
        const float next = UiCtlAnimSelectionAdvance(c.offset, c.speed, c.seconds);
        EXPECT_GE(next, 0.0f);
        EXPECT_LT(next, 1.0f);
        // At 1e9 seconds a float has no precision left for the fraction, so only the range is
        // checked. NAN fails this comparison too, but the range checks above still require a real
        // number, as NAN would fail them.
        if (std::fabs(c.seconds) < 1e6f) {
            EXPECT_NEAR(c.next, next, 1e-4f) << c.offset << " " << c.seconds;
        }
    }
}

TEST_F(UiCtlSmallTest, SkinsAnswerThePageAndSliderQueries) {
    const HFrame pages = Control(UiCtlPageProc, 0, {0, 0, 300, 200});
    CtlPageMetrics metrics = {};
    FrameSendMsg(pages, 94, nullptr, &metrics);
    EXPECT_EQ(UiCtlPageFrameProc, metrics.pageProc);
    EXPECT_EQ(UiCtlTabBtnProc, metrics.tabProc);
    // The tab row is the art's 26, or a line of the tabs' font and the 16 of their insets when
    // that is taller (as this fixture's font is).
    const float fontRow = FrameGetFontHeight(pages) + 16;
    // Confirms that the font's height decides the row in this fixture; otherwise the expected row
    // height below would have to be 26.
    EXPECT_GT(fontRow, 26.0f);
    const float layout[5] = {8, 0, -2, fontRow, 0};
    const float got[5] = {metrics.leftMargin, metrics.spacing, metrics.gap, metrics.rowHeight,
                          metrics.minTabWidth};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(layout[i], got[i]) << i;
    // The parameter 1 asks for the bare variant. The struct still holds the first answer, so the
    // skin must actively clear the procedures and the row height.
    FrameSendMsg(pages, 94, reinterpret_cast<void*>(uintptr_t(1)), &metrics);
    EXPECT_EQ(nullptr, metrics.pageProc);
    EXPECT_EQ(nullptr, metrics.tabProc);
    EXPECT_EQ(0, metrics.rowHeight);
    // A page added to the skinned control wears the page-frame skin.
    const HFrame page = CtlPageAddPage(pages, u"one", 0, 1, nullptr, nullptr);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, UiCtlPageFrameProc));

    const HFrame slider = Control(UiCtlSliderProc, 0, {0, 250, 200, 280});
    CtlSliderMetrics slide = {};
    FrameSendMsg(slider, 89, nullptr, &slide);
    EXPECT_EQ(16, slide.trackThickness);
    EXPECT_EQ(32, slide.thumbHeight);
    EXPECT_EQ(32, slide.thumbWidth);
}

TEST(UiCtlImageFitTest, ShrinkOnlyShrinksAndEnlargeOnlyEnlarges) {
    struct Case {
        uint32_t mode;
        float w, h, iw, ih, scale;
    };
    // Mode 3 takes the smaller of the two ratios, capped at 1: 50/100 and 100/100 give 0.5. Mode 2
    // takes the larger, but at least 1: 200/100 and 300/100 give 3. Mode 0 does not scale, and an
    // image of zero width gives 1 instead of a division by zero.
    const Case cases[] = {
        {3, 50, 100, 100, 100, 0.5f}, {3, 200, 300, 100, 100, 1}, {2, 200, 300, 100, 100, 3},
        {2, 50, 100, 100, 100, 1},    {0, 50, 100, 100, 100, 1},  {3, 50, 50, 0, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.scale, UiCtlImageFitScale(c.mode, c.w, c.h, c.iw, c.ih)) << c.mode << " " << c.w;
}

// The link icon takes a strip left of the link's text: the text moves right by the strip, and the
// icon sits in it, centred on the text's line.
TEST_F(UiCtlSmallTest, TheLinkIconSitsInAStripLeftOfTheText) {
    // Both links use row 13 and the same size, so any difference between them comes from the icon
    // skin added to the second.
    const HFrame plain = Control(UiCtlUrlProc, 0, {0, 0, 200, 40}, reinterpret_cast<void*>(uintptr_t(13)));
    const HFrame link = Control(UiCtlUrlProc, 0, {0, 100, 200, 140}, reinterpret_cast<void*>(uintptr_t(13)));
    FrameSubclass(link, UiLinkIconProc, 0);
    Tick();
    const FrameInsets bare = Insets(plain), withIcon = Insets(link);
    EXPECT_EQ(bare.left + UI_LINK_ICON_STRIP, withIcon.left);
    EXPECT_EQ(bare.top, withIcon.top);
    std::vector<Drawn> icons;
    // Layer 0 may hold other drawings of the link, so the icon is picked out by its art cell.
    for (const Drawn& d : Layer(link, 0))
        if (d.texel == Cell(UI_LINK_ICON_ART))
            icons.push_back(d);
    ASSERT_EQ(1u, icons.size());
    EXPECT_FLOAT_EQ(16, icons[0].rect.x1 - icons[0].rect.x0);
    EXPECT_FLOAT_EQ(withIcon.left - UI_LINK_ICON_STRIP, icons[0].rect.x0);
    // The text's line runs from the bottom inset to 40 less the top inset, 40 being the frame's
    // height; its middle must equal the icon's middle.
    EXPECT_FLOAT_EQ((withIcon.bottom + 40 - withIcon.top) / 2, (icons[0].rect.y0 + icons[0].rect.y1) / 2);
    for (const Drawn& d : Layer(plain, 0))
        EXPECT_NE(Cell(UI_LINK_ICON_ART), d.texel);
}

}  // namespace
