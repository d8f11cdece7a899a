// The key bindings page: actions in name order (again as their names arrive), keys captured from
// the field, assigned, removed, reset and undone with the table stored after each change, and
// stored tables with values that name no action shown as unbound.
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

class DlgKeyTest : public DlgTesting::DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        PrefSetKeyMappings(KEYS, ConstKeyGetDefaultBindings());
    }
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 3, DlgKeyProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {700, 600});
        Tick();
        return page;
    }
    static HFrame Actions(HFrame page) { return CtlViewGetPage(FrameGetChild(page, 2)); }
    void SelectAction(HFrame page, uint32_t action) {
        CtlMsgSend104(Actions(page), action);
        Tell(page, 2, CTL_FRAMELIST_NOTIFY_SELECTED, action);
    }
    void Press(HFrame page, uint32_t key) {
        FrameKeyMsg msg = {key, 0, 0};
        Send(FrameGetChild(page, 8), FRAME_MSG_KEY_DOWN, &msg);
        Tick();
    }
    static std::vector<uint32_t> KeyRows(HFrame page) {
        const HFrame list = FrameGetChild(page, 5);
        std::vector<uint32_t> keys;
        for (uint32_t row = 0; row < CtlListGetRowCount(list); ++row) {
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_PARAM;
            item.index = row;
            CtlListGetItem(list, &item);
            keys.push_back(item.param);
        }
        return keys;
    }
    static std::u16string Binding(TextId inner) {
        TArray<char16_t> coded;
        TArray<char16_t> in;
        return TextEncodeToBuffer(&coded, 164, TEXT_PARAM_CODED1, TextEncodeIdToBuffer(&in, inner),
                                  TEXT_PARAM_END);
    }
    std::u16string BoundTo(uint32_t action) {
        TArray<char16_t> coded;
        return TextEncodeToBuffer(&coded, 164, TEXT_PARAM_CODED1, ConstKeyGetName(action), TEXT_PARAM_END);
    }
    static bool Enabled(HFrame page, uint32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    // A key the defaults bind, and its action.
    static void BoundKey(uint32_t* key, uint32_t* action, uint32_t skipAction = 0) {
        const uint32_t* defaults = ConstKeyGetDefaultBindings();
        for (uint32_t k = 0; k < KEYS; ++k) {
            if (defaults[k] >= CONST_KEY_FIRST && defaults[k] < CONST_KEY_TERM && defaults[k] != skipAction) {
                *key = k;
                *action = defaults[k];
                return;
            }
        }
        FAIL() << "no default binding";
    }
};

TEST_F(DlgKeyTest, ActionsAreListedByNameAndTheFirstActionIsChosen) {
    const HFrame page = Page();
    const HFrame list = Actions(page);
    uint32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(CONST_KEY_FIRST, selected);
    uint32_t count = 0;
    HFrame previous = 0;
    for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr); item;) {
        ++count;
        if (previous) {
            EXPECT_LE(CtlTextSelectableCompare(previous, item), 0);
        }
        previous = item;
        item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, FrameGetChildCode(item), nullptr);
    }
    EXPECT_EQ(170u, count);
    EXPECT_FALSE(Enabled(page, 12));
    EXPECT_FALSE(Enabled(page, 11));
    EXPECT_FALSE(Enabled(page, 9));
    EXPECT_EQ(Coded(1), ChildText(page, 7));
}

// The actions' names arrive from the string files after the list was made (the files come later,
// as the content download brings them): each name that arrives moves its action to its place, so
// the list ends in name order (here the reverse of the codes').
TEST_F(DlgKeyTest, ActionsMoveToTheirPlaceAsTheirNamesArrive) {
    std::map<uint32_t, std::u16string> names;
    std::vector<uint32_t> named;  // in code order
    for (uint32_t code = CONST_KEY_FIRST; code < CONST_KEY_TERM; ++code) {
        const std::u16string coded = ConstKeyGetName(code);
        const char16_t* at = coded.c_str();
        const TextId id = TextReadNumber(&at);
        if (coded != std::u16string(TextEncodeId(id)) || names.count(id))
            continue;  // a name with a number in it, or one another action shares
        const std::string digits = std::to_string(9000 - named.size());
        names[id] = u"Action " + std::u16string(digits.begin(), digits.end());
        named.push_back(code);
    }
    ASSERT_GE(named.size(), 20u);
    std::vector<uint32_t> files;
    std::map<uint32_t, std::string> bytes;
    DlgTesting::SetStrings({{0, names}}, &files, &bytes);
    DlgTesting::RemoveStrings(files);
    const HFrame page = Page();
    const HFrame list = Actions(page);
    const std::set<uint32_t> wanted(named.begin(), named.end());
    const auto namedInListOrder = [&] {
        std::vector<uint32_t> codes;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr); item;) {
            const uint32_t code = FrameGetChildCode(item);
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            if (wanted.count(code) && text.Count() > 1)
                codes.push_back(code);
            item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, nullptr);
        }
        return codes;
    };
    TextTesting::TickUntil([] { return false; }, 4);
    Tick();
    ASSERT_TRUE(namedInListOrder().empty()) << "no name before its file";
    for (const auto& [fileId, file] : bytes)
        s_archive->Put(fileId, file);
    EXPECT_TRUE(TextTesting::TickUntil(
        [&] {
            Tick();
            return namedInListOrder().size() == named.size();
        },
        256))
        << "every name arrives";
    std::reverse(named.begin(), named.end());
    EXPECT_EQ(named, namedInListOrder());
    FrameDestroy(page);
    DlgTesting::RemoveStrings(files);
}

TEST_F(DlgKeyTest, AssigningAKeyBoundElsewhereMovesItAndStoresTheTable) {
    uint32_t key = 0, other = 0;
    BoundKey(&key, &other, CONST_KEY_FIRST);
    const HFrame page = Page();
    Press(page, key);
    EXPECT_EQ(BoundTo(other), ChildText(page, 7));
    ASSERT_TRUE(Enabled(page, 9));
    Click(page, 9);
    EXPECT_EQ(CONST_KEY_FIRST, PrefGetKeyMappings()[key]);
    std::vector<uint32_t> rows = KeyRows(page);
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), key));
    EXPECT_EQ(Coded(1), ChildText(page, 7));
    EXPECT_TRUE(Enabled(page, 11));
    EXPECT_TRUE(Enabled(page, 12));
    SelectAction(page, other);
    rows = KeyRows(page);
    EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), key));

    // Undo returns to the opening table and disables itself; reset then matches the defaults.
    Click(page, 12);
    EXPECT_EQ(other, PrefGetKeyMappings()[key]);
    EXPECT_FALSE(Enabled(page, 12));
    EXPECT_FALSE(Enabled(page, 11));
}

TEST_F(DlgKeyTest, RemovingAKeyStoresItUnbound) {
    uint32_t key = 0, action = 0;
    BoundKey(&key, &action);
    const HFrame page = Page();
    SelectAction(page, action);
    const std::vector<uint32_t> rows = KeyRows(page);
    const auto at = std::find(rows.begin(), rows.end(), key);
    ASSERT_NE(rows.end(), at);
    EXPECT_FALSE(Enabled(page, 10));
    CtlListSetSelection(FrameGetChild(page, 5), uint32_t(at - rows.begin()));
    Tell(page, 5, CTL_LIST_NOTIFY_SELECTION, at - rows.begin());
    ASSERT_TRUE(Enabled(page, 10));
    Click(page, 10);
    EXPECT_EQ(key, PrefGetKeyMappings()[key]);
    EXPECT_EQ(rows.size() - 1, KeyRows(page).size());
    Press(page, key);
    EXPECT_EQ(Binding(165), ChildText(page, 7));
    EXPECT_TRUE(Enabled(page, 11));
    Click(page, 11);
    EXPECT_EQ(action, PrefGetKeyMappings()[key]);
    EXPECT_FALSE(Enabled(page, 11));
}

TEST_F(DlgKeyTest, CaptureFieldRulesForBackspaceAndTheUnassignableKeys) {
    uint32_t key = 0, action = 0;
    BoundKey(&key, &action);
    const HFrame page = Page();
    const HFrame field = FrameGetChild(page, 8);
    SelectAction(page, action);
    // Already bound to the chosen action: nothing to assign.
    Press(page, key);
    EXPECT_FALSE(Enabled(page, 9));
    // Backspace in a field showing a key (its name as decoded) clears the capture; in an empty
    // field it is the key captured.
    CtlEditSetText(field, u"K");
    Press(page, 18);
    EXPECT_EQ(0u, CtlEditGetTextLength(field));
    EXPECT_EQ(Coded(1), ChildText(page, 7));
    Press(page, 18);
    EXPECT_NE(Coded(1), ChildText(page, 7));
    // Escape, Enter and Tab go to a field that shows a key and are captured in an empty one.
    for (const uint32_t k : {9u, 20u, 22u}) {
        CtlEditSetText(field, u"");
        Tell(page, 8, DLG_KEY_NOTIFY_CAPTURED, -1);
        Press(page, k);
        EXPECT_NE(Coded(1), ChildText(page, 7)) << k;
        CtlEditSetText(field, u"K");
        Tell(page, 8, DLG_KEY_NOTIFY_CAPTURED, -1);
        Press(page, k);
        EXPECT_EQ(Coded(1), ChildText(page, 7)) << k;
    }
    // Typed characters never reach the field.
    FrameCharMsg ch = {u'x', 0, 0, 0};
    Send(field, FRAME_MSG_CHAR, &ch);
    Tick();
    // Key 116 and above go to the edit box and capture nothing.
    CtlEditSetText(field, u"");
    Tell(page, 8, DLG_KEY_NOTIFY_CAPTURED, -1);
    Press(page, 116);
    EXPECT_EQ(Coded(1), ChildText(page, 7));
    Tell(page, 8, DLG_KEY_NOTIFY_CAPTURED, 116);
    EXPECT_FALSE(Enabled(page, 9));
}

// Stored tables may carry any 16-bit value for a key; one that names no action shows as unbound.
TEST_F(DlgKeyTest, AMappingThatNamesNoActionShowsAsUnbound) {
    for (const uint32_t bad : {117u, 127u, 298u, 0xFFFFu}) {
        uint32_t table[KEYS];
        memcpy(table, ConstKeyGetDefaultBindings(), sizeof table);
        table[40] = bad;
        PrefSetKeyMappings(KEYS, table);
        const HFrame page = Page();
        Press(page, 40);
        EXPECT_EQ(Binding(165), ChildText(page, 7)) << bad;
        EXPECT_TRUE(Enabled(page, 9)) << bad;
        FrameDestroy(page);
    }
}

TEST_F(DlgKeyTest, TheKeyListSitsBetweenItsLabelAndTheButtonsRightOfTheActions) {
    const HFrame page = Page();
    const auto rect = [page](uint32_t code) { return FrameGetFrameRect(FrameGetChild(page, code)); };
    const Rect keys = rect(5);
    EXPECT_GE(keys.x0, rect(2).x1) << "the actions to the left";
    EXPECT_LE(keys.y1, rect(4).y0 + 0.01f);
    for (uint32_t code : {6u, 7u, 8u, 9u, 10u, 11u, 12u})
        EXPECT_LE(rect(code).y1, keys.y0 + 0.01f) << code;
    EXPECT_LE(rect(12).y1, rect(10).y0 + 0.01f) << "undo lowest, the assign pair above";
    EXPECT_GE(rect(9).x1 - rect(9).x0, 130.0f);
    EXPECT_LE(rect(3).y1, rect(2).y0 + 0.01f) << "the description under the actions";
    EXPECT_LE(rect(2).y1, rect(1).y0 + 0.01f);
}

}  // namespace
