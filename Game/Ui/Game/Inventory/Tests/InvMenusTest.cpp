// The equipment visibility menus and the template menu: the option a flag word selects, the
// request a choice sends (none for the current option), the entries a template type lists and the
// dialogs they ask for, disabled while open.
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace invmenustest {

TEST(InvVisibilityRulesTest, CurrentOptionIsTheFirstMatchOfTheKindsBits) {
    struct Row {
        uint32_t kind, flags, option;
    };
    const Row rows[] = {
        {0, 0x3, 0},  {0, 0x1, 2},  {0, 0x2, 5},  {0, 0x0, 6},  // both set: first; both clear: last
        {1, 0xC, 0},  {1, 0x8, 4},  {1, 0x3, 3},                // another kind's bits do not count
        {2, 0x30, 1}, {2, 0x10, 2}, {3, 0x80, 4}, {3, 0x3F, 3},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.option, InvVisibilityCurrent(r.kind, r.flags)) << r.kind << " " << std::hex << r.flags;
    uint32_t bits = 0;
    EXPECT_FALSE(InvVisibilityBits(0, 4, &bits));
    ASSERT_TRUE(InvVisibilityBits(3, 4, &bits));
    EXPECT_EQ(0x80u, bits);
    // Entry pictures: option 2 is icon pair 1, 3 and 6 pair 3, 4 and 5 pair 2; past 6 nothing.
    EXPECT_EQ(
        (std::vector<int32_t>{3, 2, 7, 5, 1, 0, -1}),
        (std::vector<int32_t>{InvVisibilityImage(2, 4), InvVisibilityImage(2, 5), InvVisibilityImage(6, 4),
                              InvVisibilityImage(5, 4), InvVisibilityImage(0, 4), InvVisibilityImage(0, 5),
                              InvVisibilityImage(7, 4)}));
}

TEST(TemplatesMenuRulesTest, EntriesAndDialogsByType) {
    uint32_t entries[4];
    EXPECT_EQ(4u, TemplatesStorageMenuEntries(TEMPLATES_MENU_TYPE_EQUIPMENT, true, entries));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2, 0}), std::vector<uint32_t>(entries, entries + 4));
    EXPECT_EQ(2u, TemplatesStorageMenuEntries(TEMPLATES_MENU_TYPE_SKILLS, false, entries));
    EXPECT_EQ((std::vector<uint32_t>{2, 0}), std::vector<uint32_t>(entries, entries + 2));
    EXPECT_EQ(1u, TemplatesStorageMenuEntries(TEMPLATES_MENU_TYPE_NONE, true, entries));
    EXPECT_EQ(TEMPLATES_MENU_ENTRY_MANAGE, entries[0]);
    struct Row {
        uint32_t entry, type, dialog;
    };
    // A skills menu's code entry asks about the skills code dialog (1), not the equipment one.
    const Row rows[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 3}, {1, 1, 2},
                        {2, 0, 4}, {2, 1, 4}, {3, 0, 6}, {3, 1, 5}};
    for (const Row& r : rows)
        EXPECT_EQ(r.dialog, TemplatesStorageMenuDialog(r.entry, r.type)) << r.entry << " " << r.type;
}

class InvMenusTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        m_char =
            std::make_unique<Testing::CCliMsgHarness>(0x72, m_charRows.rows, m_charRows.count, nullptr, 0);
        CharMsgSetConn(m_char->Conn());
        CharCliRecvStatVisFlags(0, 0xFFFFFFFFu);
    }
    void TearDown() override {
        CharCliRecvStatVisFlags(0, 0xFFFFFFFFu);
        CharMsgSetConn(nullptr);
        m_char.reset();
        ItemUiTest::TearDown();
    }
    // Opens the drop menu child as a press on its button does; the listed entries' enabled states.
    std::vector<bool> Open(HFrame owner) {
        const HFrame menu = FrameGetChild(owner, 0);
        HFrame button = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        FrameMouseMsg mouse = {};
        mouse.primary = 1;
        Send(button, FRAME_MSG_MOUSE_DOWN, &mouse);
        std::vector<bool> enabled;
        const HFrame list = FrameGetChild(menu, UI_CTL_DROP_MENU_LIST);
        for (uint32_t code = 2; list; ++code) {
            const HFrame entry = CtlFrameListGetItemFrameId(list, code);
            if (!entry)
                break;
            enabled.push_back(FrameIsEnabled(entry));
        }
        Send(button, FRAME_MSG_MOUSE_UP, &mouse);
        return enabled;
    }
    void Choose(HFrame owner, uint32_t value) {
        FrameNotify(FrameGetChild(owner, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN,
                    reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    }
    struct CharSendRows {
        CharSendRows() { rows = CharMsgSendRows(&count); }
        const MsgSendDef* rows;
        uint32_t count;
    } m_charRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_char;
};

TEST_F(InvMenusTest, VisibilityChoiceSendsTheKindsBitsOnce) {
    CharCliRecvStatVisFlags(0x4, 0xC);  // the helm shows option 2
    const HFrame helm =
        Control(InvVisibilityStatusProc, 0, {0, 0, 40, 40}, reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), Open(helm));

    Choose(helm, 2);  // already current
    EXPECT_TRUE(m_char->Sent().empty());
    Choose(helm, 0);  // "always": both bits of the kind
    const std::vector<Testing::MsgPeerMessage> sent = m_char->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(87u, sent[0].id);
    ASSERT_EQ(12u, sent[0].record.size());
    uint32_t words[3];
    std::memcpy(words, sent[0].record.data(), sizeof(words));
    EXPECT_EQ((std::vector<uint32_t>{0xC, 0xC}), (std::vector<uint32_t>{words[1], words[2]}));

    // The server's answer makes option 0 current; a change of another kind's bits leaves it.
    CharCliRecvStatVisFlags(0xC, 0xC);
    CharCliRecvStatVisFlags(0x1, 0x3);
    Choose(helm, 0);
    EXPECT_TRUE(m_char->Sent().empty());
}

TEST_F(InvMenusTest, TemplateEntriesAreDisabledWhileTheirDialogIsOpen) {
    const HFrame menu = Control(TemplatesStorageMenuProc, 0, {0, 0, 40, 40});
    Send(menu, TEMPLATES_MENU_MSG_SET_TYPE, reinterpret_cast<void*>(uintptr_t(TEMPLATES_MENU_TYPE_SKILLS)));
    Send(menu, TEMPLATES_MENU_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(7)));
    // The game view answers the query: only the skills save dialog (6) is open.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_TEMPLATE_DIALOG_QUERY, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* query = static_cast<const GmTemplateQuery*>(data);
        *query->isShown = query->index == 6;
        heard->words = {query->index};
    });
    EXPECT_EQ((std::vector<bool>{true, false, true, true}), Open(menu));
    std::vector<uint32_t> asked;
    for (const Testing::FrameMsgHeard& h : sink.Heard())
        asked.push_back(h.words[0]);
    EXPECT_EQ((std::vector<uint32_t>{3, 6, 4, 1}), asked);

    sink.Listen(UI_MSG_TEMPLATE_LOAD, 2);
    Choose(menu, TEMPLATES_MENU_ENTRY_LOAD);
    std::vector<std::vector<uint32_t>> loads;
    for (const Testing::FrameMsgHeard& h : sink.Heard())
        if (h.id == UI_MSG_TEMPLATE_LOAD)
            loads.push_back(h.words);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{TEMPLATES_MENU_TYPE_SKILLS, 7}}), loads);
}

// Each menu draws its button and its entries' icons from its own art: the option's (or the
// template entry's) icon, a held button the image beside it.
TEST_F(InvMenusTest, MenusDrawTheirIcons) {
    const auto iconColors = [this](HFrame owner) {
        std::vector<GrColor> colors;
        const HFrame list = FrameGetChild(FrameGetChild(owner, 0), UI_CTL_DROP_MENU_LIST);
        for (uint32_t code = 2; list; ++code) {
            const HFrame entry = CtlFrameListGetItemFrameId(list, code);
            if (!entry)
                break;
            Tick();
            for (const GrColor c : Texels(FrameGetChild(entry, 0), 1))
                colors.push_back(c & 0xFFFFFF);
        }
        return colors;
    };
    const auto cells = [](uint32_t art, std::vector<uint32_t> images) {
        std::vector<GrColor> colors;
        for (const uint32_t i : images)
            colors.push_back(UiArt::CellColor(art, i) & 0xFFFFFF);
        return colors;
    };

    CharCliRecvStatVisFlags(0x4, 0xC);  // the helm shows option 2: its icon is image 2
    const HFrame helm =
        Control(InvVisibilityStatusProc, 0, {0, 0, 40, 40}, reinterpret_cast<void*>(uintptr_t(1)));
    HFrame button = 0;
    FrameSendMsg(FrameGetChild(helm, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    Tick();
    EXPECT_EQ(cells(INV_MENU_ART_VIS_ICONS, {2}), [&] {
        std::vector<GrColor> c;
        for (const GrColor t : Texels(button, 1))
            c.push_back(t & 0xFFFFFF);
        return c;
    }());
    const HFrame menu = FrameGetChild(helm, 0);
    FrameMouseMsg mouse = {};
    mouse.primary = 1;
    Send(button, FRAME_MSG_MOUSE_DOWN, &mouse);
    // Options 0, 2, 4 and 3 of the helm.
    EXPECT_EQ(cells(INV_MENU_ART_VIS_ICONS, {0, 2, 4, 6}), iconColors(helm));
    Send(button, FRAME_MSG_MOUSE_UP, &mouse);
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);

    const HFrame templates = Control(TemplatesStorageMenuProc, 0, {0, 0, 40, 40});
    Send(templates, TEMPLATES_MENU_MSG_SET_TYPE,
         reinterpret_cast<void*>(uintptr_t(TEMPLATES_MENU_TYPE_SKILLS)));
    Send(templates, TEMPLATES_MENU_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(7)));
    HFrame templatesButton = 0;
    FrameSendMsg(FrameGetChild(templates, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &templatesButton);
    Send(templatesButton, FRAME_MSG_MOUSE_DOWN, &mouse);
    // Load, save, manage, code: icons 1, 2, 3 and 4.
    EXPECT_EQ(cells(INV_MENU_ART_TEMPLATES_ICONS, {2, 4, 6, 8}), iconColors(templates));
    Send(templatesButton, FRAME_MSG_MOUSE_UP, &mouse);
    EXPECT_EQ(9, TemplatesStorageMenuImage(4, 4));
    EXPECT_EQ(-1, TemplatesStorageMenuImage(4, 3));
    EXPECT_ASSERT(TemplatesStorageMenuImage(5, 5), "iconIndex < STORAGE_ICONS");
}

}  // namespace invmenustest
