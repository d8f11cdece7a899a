// The template windows on real files: each test has its own $XDG_DATA_HOME with the account
// client's real stores and codec, the live character client, and the interface frames on the
// recording back end. Files are checked on disk after each change; chat lines are read as trees.
#include "Game/Ui/Game/Templates/Templates.h"

#include "Base/Os/OsPath.h"
#include "Engine/Controls/Ctl.h"
#include "Game/Comm/CommCli.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "Testing/CodedTree.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TemplatesWindowsTestLocal {

namespace templateswindowstest {

namespace fs = std::filesystem;
using gmskbartest::FIRST_SKILL;
using gmskbartest::ME;
using Words = std::vector<uint32_t>;

// Opens the template windows through their frame procedures, drives them with frame messages,
// typed characters and button clicks, and checks child frames, files and chat lines. A test writes
// template files, a list or an explicit load brings them into the account client, and ids looked
// up there are used to select entries. Files written after a store is loaded show up only after a
// reload message. m_sink collects the interface messages until it is cleared, so a test empties it
// before the click it measures. Text is narrowed one unit at a time, which suits only the ASCII
// names used here.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The account client outlives a test but the data directory does not, so teardown unloads both
// template stores.
class TemplatesWindowsTest : public gmskbartest::GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        gmskbartest::CharState::MissionMap(gmskbartest::PLAYER, MISSION_MAP_OUTPOST);
        // Primary 1 without a secondary decides what is usable throughout: a template from
        // SkillCode(1) fits ME, one from SkillCode(3) does not.
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        // The text is copied while the message is being delivered, so a test can read it after the
        // sender has finished.
        m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* message = static_cast<const CommUiMessage*>(data);
            heard->words = {message->commType};
            heard->text = message->codedText;
        });
        m_sink->Listen(UI_MSG_CHAT_INSERT_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->text = static_cast<const char16_t*>(data);
        });
    }
    void TearDown() override {
        // 0 is the skill store and 1 the equipment store. The next test has to read its own
        // directory, not what this one loaded.
        for (uint32_t type : {0u, 1u})
            AccountCliTemplateUnload(type);
        // Made after the base setup, so released before the base teardown.
        m_sink.reset();
        GmSkBarTest::TearDown();
    }
    // Asks the account client for its directory instead of building the path here, so files
    // written by a test land where the client looks.
    fs::path Dir(uint32_t type) {
        char16_t path[MAX_PATH];
        AccountCliTemplateGetDirPath(type, 0, path);
        // A UTF-16 unit needs at most three bytes in UTF-8.
        char native[MAX_PATH * 3];
        EXPECT_TRUE(OsPathToNative(path, native, sizeof(native)));
        return fs::path(native);
    }
    // Writes straight to disk, behind the client's back, and creates the folders on the way. The
    // stream is a temporary and closes at the end of its statement, so the bytes are in the file
    // on return.
    void WriteFile(uint32_t type, const std::string& relative, const std::string& bytes) {
        const fs::path file = Dir(type) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Uses the real codec, so the file holds a code that decodes. The template has room for eight
    // skills.
    static std::string SkillCode(uint32_t primary, const Words& skills = {}) {
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        for (size_t i = 0; i < skills.size(); ++i)
            data.skill[i] = skills[i];
        TArray<char16_t> code;
        AcctTemplateSkillToCode(data, &code);
        return Narrow(std::u16string(code.Ptr()));
    }
    // The entries belong to the page inside the list's scrolling view, not to the list frame
    // itself.
    static HFrame Page(HFrame list) { return CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW)); }
    // The list's entries in order, as names ("*" marks a greyed template, "/" a folder).
    static std::vector<std::string> Entries(HFrame list) {
        std::vector<std::string> out;
        const HFrame page = Page(list);
        uint32_t code = 0;
        // Each call stores the code of the entry it returns, and the next call asks for the one
        // after that code.
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, &code)) {
            TArray<char16_t> name;
            // The entry answers 89 with its name and 90 with its greyed flag.
            FrameSendMsg(item, 89, nullptr, &name);
            uint32_t flag = 0;
            FrameSendMsg(item, 90, nullptr, &flag);
            std::string entry = Narrow(name.Ptr());
            // Template entries have odd codes and folder entries even ones. The parent entry
            // counts as a folder and comes out as "../".
            if (!(code & 1))
                entry += "/";
            else if (flag)
                entry += "*";
            out.push_back(entry);
        }
        return out;
    }
    static TemplatesListSelection Selection(HFrame list) {
        // Starts from 99, so a list that does not answer cannot pass for an empty selection.
        TemplatesListSelection s = {99, 99};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
        return s;
    }
    static void Select(HFrame list, uint32_t id, uint32_t isTemplate) {
        // isTemplate tells the two kinds of entry apart. {0, 0} means the parent entry, which
        // exists only below the root.
        TemplatesListSelection s = {id, isTemplate};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
    }
    HFrame List(uint32_t type, AgentId agent = 0) {
        // The agent and the type travel in the pointer argument itself, not behind it. The agent
        // is set first; with agent 0 no template is greyed.
        const HFrame list = Control(TemplatesListProc, 0, {0, 0, 400, 400});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, reinterpret_cast<void*>(uintptr_t(type)), nullptr);
        Tick();
        return list;
    }
    uint32_t IdOf(uint32_t type, const char16_t* folder, const std::u16string& name) {
        // Matches the exact name within one folder, given as "" for the root or with a trailing
        // backslash as in "Pvp\". Ids are looked up again after a reload or a rename, not kept.
        uint32_t id = 0;
        while (AccountCliTemplateEnum(type, folder, &id))
            if (AccountCliTemplateGetName(id) == name)
                return id;
        ADD_FAILURE() << "no template " << Narrow(name);
        return 0;
    }
    // The chat lines since the last call, as trees.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // Each result is the message type, a space and the coded text as a tree. Chat insertions
        // are left out of the result, but the clear removes them too.
        for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
            if (heard.id == UI_MSG_COMM_MESSAGE)
                out.push_back(std::to_string(heard.words[0]) + " " + Testing::CodedTree(heard.text.c_str()));
        m_sink->Clear();
        return out;
    }
    // Types the text as the player would, a character at a time, over an emptied field.
    void Type(HFrame edit, const char16_t* text) {
        CtlEditSetText(edit, u"");
        // An empty text sends no character that would announce the change, so the notification is
        // sent by hand.
        if (!*text)
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        for (const char16_t* c = text; *c; ++c) {
            FrameCharMsg msg = {*c, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
        Tick0();
    }
    static void Tick0() { FrameLayoutRun(); }
    static std::string EditText(HFrame edit) {
        // Large enough for the longest name typed here, 259 characters and a terminator.
        char16_t buffer[300];
        CtlEditGetText(edit, buffer, 300);
        return Narrow(buffer);
    }

    // Declared before m_env, which needs its path. In destruction the order is reversed, so the
    // environment scope ends before the directory goes.
    Testing::TempDir m_home;
    Testing::EnvScope m_env{"XDG_DATA_HOME", m_home.Path().c_str()};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(TemplatesWindowsTest, TheListShowsFoldersFirstNumbersByValueAndWalksFolders) {
    WriteFile(0, "Build 10.txt", SkillCode(1));
    WriteFile(0, "Build 9.txt", SkillCode(1));
    WriteFile(0, "Alpha.txt", SkillCode(1));
    WriteFile(0, "Pvp/Team/Deep.txt", SkillCode(1));
    // Arena is a template here and a folder at the root, and both Pvp and Arena have a sub-folder
    // Team. A list that mixed up kinds or parents would show the wrong entries.
    WriteFile(0, "Pvp/Arena.txt", SkillCode(1));
    WriteFile(0, "Arena/Team/Other.txt", SkillCode(1));
    const HFrame list = List(0);
    // Compared as plain text, "Build 10" would come before "Build 9", because 1 sorts before 9.
    EXPECT_EQ((std::vector<std::string>{"Arena/", "Pvp/", "Alpha", "Build 9", "Build 10"}), Entries(list));
    // At the root {0, 0} selects nothing.
    Select(list, 0, 0);
    EXPECT_EQ(0u, Selection(list).id);
    EXPECT_EQ(1u, Selection(list).isTemplate);

    uint32_t pvp = 0;
    // The enumeration starts at 0 and moves the id along, so the loop stops with pvp holding the
    // folder's id.
    while (AccountCliTemplateDirEnum(0, u"", &pvp) &&
           AccountCliTemplateDirGetName(pvp) != std::u16string(u"Pvp")) {
    }
    Select(list, pvp, 0);
    // ENTER acts on the current selection, so the folder has to be selected first.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    // One level down: the parent entry first; only this folder's own sub-folder.
    EXPECT_EQ((std::vector<std::string>{"../", "Team/", "Arena"}), Entries(list));
    char16_t path[TEMPLATES_LIST_PATH_CHARS];
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    EXPECT_EQ(u"\\Pvp\\", std::u16string(path));
    Select(list, 0, 0);
    EXPECT_EQ(0u, Selection(list).id);
    EXPECT_EQ(0u, Selection(list).isTemplate) << "the parent entry";

    // A reload keeps the selection; a template saved elsewhere shows at once.
    const uint32_t arena = IdOf(0, u"Pvp\\", u"Arena");
    Select(list, arena, 1);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
    // The id is looked up again because a reload may number the templates anew. The selection must
    // follow the template, whatever its id.
    const uint32_t reloaded = IdOf(0, u"Pvp\\", u"Arena");
    EXPECT_EQ(reloaded, Selection(list).id);
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    uint32_t error = 0;
    // Saves through the account client and not through the list. The entries are read back without
    // a reload message.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Pvp\\Brand new", data, &error));
    EXPECT_EQ((std::vector<std::string>{"../", "Team/", "Arena", "Brand new"}), Entries(list));

    FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);  // the parent entry is still selected? no
    Select(list, 0, 0);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    EXPECT_EQ(u"\\", std::u16string(path));
}

TEST_F(TemplatesWindowsTest, WithAnAgentUnusableTemplatesSinkAndGoGrey) {
    WriteFile(0, "A other.txt", SkillCode(3));
    WriteFile(0, "B mine.txt", SkillCode(1));
    WriteFile(0, "C broken.txt", "not a code");
    const HFrame list = List(0, ME);
    // By name "A other" would be first, but primary 3 does not fit ME, so it sinks below "B mine".
    // A file that does not decode is treated the same way, and the greyed ones keep their name
    // order.
    EXPECT_EQ((std::vector<std::string>{"B mine", "A other*", "C broken*"}), Entries(list));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_AGENT, nullptr, nullptr);
    Tick();
    // Without an agent every template is usable; the order is by name only once they re-sort.
    for (const std::string& entry : Entries(list))
        EXPECT_EQ(std::string::npos, entry.find('*')) << entry;
}

TEST_F(TemplatesWindowsTest, TheSummaryShowsWhatATemplateHoldsOrWhyItCannot) {
    WriteFile(0, "Broken.txt", "not a code");
    // This test opens no list to load the store, and IdOf finds only loaded templates.
    AccountCliTemplateLoad(0);
    const HFrame summary = Control(TemplatesSummaryProc, 0, {0, 0, 400, 300});
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    data.attribCount = 3;
    // Attributes 0 and 2 tie at rank 5 and attribute 1 has 9, so the test covers both the order by
    // rank and the order of equals.
    const uint32_t attribs[] = {0, 1, 2}, ranks[] = {5, 9, 5};
    for (uint32_t i = 0; i < 3; ++i) {
        data.attrib[i] = attribs[i];
        data.attribValue[i] = ranks[i];
    }
    data.skill[0] = FIRST_SKILL;
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &data, nullptr);
    const HFrame skills = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_TRUE(skills);
    uint32_t shown[8];
    TemplatesSkillSummaryShown(skills, shown);
    EXPECT_EQ((Words{FIRST_SKILL, 0, 0, 0, 0, 0, 0, 0}), Words(shown, shown + 8));
    // Only a slot with a skill in it has a tooltip; slot 1 is empty.
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(skills, 0)));
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(skills, 1)));
    // Lowest rank first: the equal ranks keep their order, written from last to first.
    TArray<char16_t> list;
    CtlTextMlGetCodedText(FrameGetChild(skills, TEMPLATES_SKILLS_CHILD_ATTRIBS), &list);
    const std::string tree = Testing::CodedTree(list.Ptr());
    // Finds an attribute by the tree of its name, so the places of two names in the text can be
    // compared.
    const auto at = [&](uint32_t attrib) {
        TArray<char16_t> name;
        return tree.find(Testing::CodedTree(TextEncodeIdToBuffer(&name, ConstAttribGetName(attrib))));
    };
    // The text runs 2, 0, 1: the two attributes of rank 5 from last to first, then the one of rank
    // 9.
    EXPECT_LT(at(2), at(0));
    EXPECT_LT(at(0), at(1));
    EXPECT_NE(std::string::npos, tree.find("47348(#5"));
    data.attribCount = 0;
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &data, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(skills, TEMPLATES_SKILLS_CHILD_ATTRIBS)));

    // A stored template that cannot be read shows its error instead; 0 empties the summary.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE,
                 reinterpret_cast<void*>(uintptr_t(IdOf(0, u"", u"Broken"))), nullptr);
    TArray<char16_t> error;
    ASSERT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    CtlTextMlGetCodedText(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR), &error);
    EXPECT_EQ("47349", Testing::CodedTree(error.Ptr()));
    // The error and the contents replace each other: the child of the earlier skill template is
    // gone once the error is shown.
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    // A shown template deleted elsewhere is forgotten: a later rebuild does not ask for it.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE,
                 reinterpret_cast<void*>(uintptr_t(IdOf(0, u"", u"Broken"))), nullptr);
    uint32_t error2 = 0;
    ASSERT_TRUE(AccountCliTemplateDelete(IdOf(0, u"", u"Broken"), &error2));
    // Setting an agent makes the summary rebuild, which is when a remembered id of the deleted
    // template would be used.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(ME)), nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));

    // The code-button style: a button, and no skill tooltips.
    const HFrame coded = Control(TemplatesSummaryProc, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, {0, 0, 400, 300});
    FrameSendMsg(coded, TEMPLATES_SUMMARY_MSG_SKILL, &data, nullptr);
    EXPECT_TRUE(FrameGetChild(coded, TEMPLATES_SUMMARY_CHILD_CODE));
    // Slot 0 still holds FIRST_SKILL, which had a tooltip in the plain style above, so its absence
    // comes from the style.
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(FrameGetChild(coded, TEMPLATES_SUMMARY_CHILD_SKILLS), 0)));
}

// Inside a tooltip (the read-only style) no part of the summary takes the mouse: not its own
// children, not the skill and item images of its sub-summaries, nor anything under them.
TEST_F(TemplatesWindowsTest, AReadOnlySummaryTakesNoMouseAnywhere) {
    // Walks the frame and everything below it, and returns the child codes of the frames with any
    // mouse flag set. The walk is a std::function because it calls itself; 1 asks for the first
    // child and 5 for the next sibling.
    const auto takers = [](HFrame root) {
        std::vector<uint32_t> codes;
        const std::function<void(HFrame)> walk = [&](HFrame frame) {
            if (FrameGetMouseFlags(frame))
                codes.push_back(FrameGetChildCode(frame));
            for (HFrame child = FrameGetRelative(frame, 1, 0); child;
                 child = FrameGetRelative(frame, 5, child))
                walk(child);
        };
        walk(root);
        return codes;
    };
    AccountTemplateDataSkill skills{};
    skills.profPrimary = 1;
    skills.skill[0] = FIRST_SKILL;
    AccountTemplateDataEquip equip{};
    equip.itemCount = 1;
    // Slot 2, PvP item 6 and upgrades 3 and 4, so the equipment summary has both an item image and
    // upgrade images to check.
    equip.item[0] = {2, 6, 2, {3, 4}, 0};
    // The ordinary style runs first as a control. It shows that the walk does find frames that
    // take the mouse, so an empty result for the read-only style means something.
    for (const bool readOnly : {false, true}) {
        const HFrame summary =
            Control(TemplatesSummaryProc, readOnly ? uint32_t(TEMPLATES_SUMMARY_STYLE_READ_ONLY) : 0u,
                    {0, 0, 400, 300});
        // A title adds one more part to the summary, so it is covered by the walk as well.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CODED_TITLE, const_cast<char16_t*>(TextEncodeId(41)),
                     nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &skills, nullptr);
        if (readOnly) {
            EXPECT_TRUE(takers(summary).empty()) << "skills";
        } else {
            EXPECT_FALSE(takers(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS)).empty()) << "skills";
        }
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &equip, nullptr);
        if (readOnly) {
            EXPECT_TRUE(takers(summary).empty()) << "equipment";
        }
        FrameDestroy(summary);
    }
}

TEST_F(TemplatesWindowsTest, EquipmentRowsLeaveOutTheCostumeSlots) {
    const HFrame summary = Control(TemplatesSummaryProc, 0, {0, 0, 400, 300});
    // Slots 7 and 8 are the costume slots. They stand before and after the armour entry, so
    // leaving them out must neither end the list early nor move the armour to another row.
    AccountTemplateDataEquip data{};
    data.itemCount = 3;
    data.item[0] = {7, 5, 0, {}, 0};
    data.item[1] = {2, 6, 2, {3, 4}, 0};
    data.item[2] = {8, 7, 0, {}, 0};
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &data, nullptr);
    const HFrame equip = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    ASSERT_TRUE(equip);
    std::vector<uint32_t> rows;
    for (uint32_t row = 1; row <= 7; ++row)
        if (FrameIsShown(FrameGetChild(equip, row)))
            rows.push_back(row);
    // The row is the entry's slot, 2, not its place in the template.
    EXPECT_EQ((Words{2}), rows);
    // An upgrade's child code is ten times its number plus the row: 12 and 22 are the two upgrades
    // of row 2, and 32 would be a third, which this entry does not have.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(equip, 12)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(equip, 22)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(equip, 32)));
    // The upgrades carry the account's template item tooltip.
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(equip, 12)));
}

TEST_F(TemplatesWindowsTest, TheCodeDialogDecodesEveryEditAndPutsNameAndCodeInChat) {
    TArray<char16_t> golden;
    // The 16 characters of the code and the terminator.
    golden.Assign(u"OQAAAAAAAAAAAAAA", 17);
    GmChatTemplateShow show = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, &golden, u"Mine"};
    const HFrame dialog = Control(TemplatesCodeProc, 0, {0, 0, 500, 400}, &show);
    Tick();
    const HFrame load = FrameGetChild(dialog, TEMPLATES_CODE_CHILD_LOAD);
    const HFrame save = FrameGetChild(dialog, TEMPLATES_CODE_CHILD_SAVE);
    const HFrame chat = FrameGetChild(dialog, TEMPLATES_CODE_CHILD_CHAT);
    EXPECT_TRUE(FrameIsEnabled(save));
    EXPECT_TRUE(FrameIsEnabled(chat));
    EXPECT_TRUE(FrameIsEnabled(load)) << "primary 1 fits the character in an outpost";
    // Drops whatever opening the dialog sent, so that the click accounts for exactly one message.
    m_sink->Clear();
    CtlBtnClick(chat);
    ASSERT_EQ(1u, m_sink->Heard().size());
    EXPECT_EQ(u"[Mine;OQAAAAAAAAAAAAAA]", m_sink->Heard()[0].text);

    // The chat text decodes back to the same template.
    const std::u16string text = m_sink->Heard()[0].text;
    AccountTemplateDataSkill back;
    uint32_t error = 0;
    // "[Mine;" takes 6 characters and "]" one more. Of the 23 characters in all, 23 - 7 = 16 from
    // position 6 are the code.
    ASSERT_TRUE(AccountCliTemplateSkillFromCode(text.substr(6, text.size() - 7).c_str(), &back, &error));
    EXPECT_EQ(1u, back.profPrimary);

    // A bad code turns everything off; an empty name turns chat off only.
    Type(FrameGetChild(dialog, TEMPLATES_CODE_CHILD_CODE), u"!!not a code");
    EXPECT_FALSE(FrameIsEnabled(load));
    EXPECT_FALSE(FrameIsEnabled(save));
    EXPECT_FALSE(FrameIsEnabled(chat));
    // The good code goes back in first, so the empty name alone is what turns the chat button off.
    Type(FrameGetChild(dialog, TEMPLATES_CODE_CHILD_CODE), u"OQAAAAAAAAAAAAAA");
    Type(FrameGetChild(dialog, TEMPLATES_CODE_CHILD_NAME), u"");
    EXPECT_TRUE(FrameIsEnabled(save));
    EXPECT_FALSE(FrameIsEnabled(chat));

    // Saving opens the save dialog with the data.
    m_sink->Listen(UI_MSG_TEMPLATE_SAVE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* open = static_cast<const TemplatesSaveOpen*>(data);
        heard->words = {open->type, open->agent, open->skill.profPrimary};
    });
    m_sink->Clear();
    CtlBtnClick(save);
    ASSERT_EQ(1u, m_sink->Heard().size());
    // Type 0 and agent 0, as the dialog was opened from a code and not from an agent. The 1 shows
    // that the decoded template travels with the message.
    EXPECT_EQ((Words{0, 0, 1}), m_sink->Heard()[0].words);
}

TEST_F(TemplatesWindowsTest, TheCodeDialogOfAnAgentEncodesItsBuild) {
    // With neither a code nor a name given, the dialog has to capture the agent's build itself.
    // The expected text comes from the same capture and codec.
    GmChatTemplateShow show = {ME, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr};
    const HFrame dialog = Control(TemplatesCodeProc, 0, {0, 0, 500, 400}, &show);
    Tick();
    AccountTemplateDataSkill expected;
    TemplatesGetAgentSkillData(ME, &expected);
    TArray<char16_t> code;
    AcctTemplateSkillToCode(expected, &code);
    EXPECT_EQ(Narrow(code.Ptr()), EditText(FrameGetChild(dialog, TEMPLATES_CODE_CHILD_CODE)));
}

TEST_F(TemplatesWindowsTest, TheSaveDialogPicksFoldersAndNamesAndWritesTheFile) {
    WriteFile(0, "Sub/Old.txt", SkillCode(1));
    WriteFile(0, "Top.txt", SkillCode(1));
    // The template data is left empty. What gets saved is the build of ME, as the file check below
    // shows.
    TemplatesSaveOpen open = {ACCOUNT_TEMPLATE_TYPE_SKILL, ME, {}, {}};
    HFrame dialog = Control(TemplatesSaveProc, 0, {0, 0, 500, 400}, &open);
    Tick();
    const HFrame edit = FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_NAME);
    const HFrame list = FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_LIST);
    // A folder name with a backslash picks the folder and empties the field.
    Type(edit, u"sub\\");
    EXPECT_EQ("", EditText(edit));
    EXPECT_EQ(0u, Selection(list).isTemplate);
    EXPECT_NE(0u, Selection(list).id);
    // While a folder is selected the Open button stands in place of Save.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_OPEN)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_SAVE)));
    CtlBtnClick(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_OPEN));
    // A typed name picks the template of that name; saving overwrites it.
    Type(edit, u"old");
    // The lookup works inside the folder just opened, and "old" finds "Old" without regard to
    // case.
    EXPECT_EQ(IdOf(0, u"Sub\\", u"Old"), Selection(list).id);
    // Empties the sink so that only the line about saving is left to compare.
    Lines();
    CtlBtnClick(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_SAVE));
    EXPECT_FALSE(FrameIsValid(dialog)) << "the dialog closes after saving";
    AccountTemplateDataSkill built;
    TemplatesGetAgentSkillData(ME, &built);
    TArray<char16_t> code;
    AcctTemplateSkillToCode(built, &code);
    // The file keeps the spelling of the template that was picked, Old.txt, although "old" was
    // typed.
    std::ifstream in(Dir(0) / "Sub" / "Old.txt");
    EXPECT_EQ(Narrow(code.Ptr()), std::string(std::istreambuf_iterator<char>(in), {}));
    // 10 is the message type and 54246 the name of the skill type. The saved name includes its
    // folder, and the tree writes its backslash doubled.
    EXPECT_EQ((std::vector<std::string>{R"(10 50529(54246, 'Sub\\Old'))"}), Lines());

    // A joined name that does not fit writes nothing.
    dialog = Control(TemplatesSaveProc, 0, {0, 0, 500, 400}, &open);
    Tick();
    // Together with the four characters of "Sub\" the name comes to 263.
    const std::u16string longName(259, u'x');
    Type(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_NAME), u"Sub\\");
    // A new dialog starts at the root again, so the folder has to be opened once more.
    CtlBtnClick(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_OPEN));
    Type(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_NAME), longName.c_str());
    CtlBtnClick(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_SAVE));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    // Only the start of the line is compared, because the rest carries the long name.
    EXPECT_EQ(0u, lines[0].find("10 54104("));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Dir(0)))
        files += entry.is_regular_file();
    // Old.txt and Top.txt from the start of the test; each regular file adds 1 to the count, in
    // sub-folders too.
    EXPECT_EQ(2u, files);
}

TEST_F(TemplatesWindowsTest, TheLoadDialogAppliesAndReportsWhatItCouldNot) {
    WriteFile(0, "Good.txt", SkillCode(1));
    WriteFile(0, "Bad.txt", "not a code");
    // ME needs attribute state before a template can be applied, since applying sends an attribute
    // list.
    ASSERT_TRUE(CharCliAttribCreate(ME, 100, 0));
    TemplatesLoadOpen open = {ACCOUNT_TEMPLATE_TYPE_SKILL, ME};
    HFrame dialog = Control(TemplatesLoadProc, 0, {0, 0, 500, 400}, &open);
    Tick();
    const HFrame list = FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST);
    Select(list, IdOf(0, u"", u"Good"), 1);
    const HFrame load = FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD);
    EXPECT_TRUE(FrameIsEnabled(load));
    EXPECT_FALSE(FrameHasTooltip(load));
    // Both queues are emptied so that only the effects of the click are compared.
    m_char->Sent();
    Lines();
    CtlBtnClick(load);
    EXPECT_FALSE(FrameIsValid(dialog));
    std::vector<uint32_t> ids;
    for (const Testing::MsgPeerMessage& m : m_char->Sent())
        ids.push_back(m.id);
    // The template has no secondary, so no profession change comes first: the attribute list goes
    // out and then the skill bar, 93.
    EXPECT_EQ((Words{CHAR_MSG_ATTRIB_LIST, 93}), ids);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("10 50524(")) << lines[0];

    // A template of another profession: disabled with the reason as its tooltip; outside an
    // outpost only: disabled without one.
    WriteFile(0, "Other.txt", SkillCode(3));
    dialog = Control(TemplatesLoadProc, 0, {0, 0, 500, 400}, &open);
    Tick();
    // The first dialog already loaded the store, so the new file is found only after a reload.
    FrameSendMsg(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr,
                 nullptr);
    Select(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), IdOf(0, u"", u"Other"), 1);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD)));
    // Good.txt fits the character, so the map is now the only reason to refuse it, and that reason
    // has no text to show. Selecting again makes the dialog test the template anew.
    gmskbartest::CharState::MissionMap(gmskbartest::PLAYER, MISSION_MAP_GAME);
    Select(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), IdOf(0, u"", u"Good"), 1);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD)));
}

TEST_F(TemplatesWindowsTest, TheManageDialogDeletesAndRenamesOnDisk) {
    WriteFile(0, "One.txt", SkillCode(1));
    WriteFile(1, "Gear.txt", "PkJA");
    // ACCOUNT_TEMPLATE_TYPES is the count of types and so stands for no type in particular.
    TemplatesManageOpen open = {ACCOUNT_TEMPLATE_TYPES};
    const HFrame dialog = Control(TemplatesManageProc, 0, {0, 0, 370, 200}, &open);
    Tick();
    const HFrame pages = FrameGetChild(dialog, TEMPLATES_MANAGE_CHILD_PAGES);
    uint32_t current = 99;
    // Sent to the pages frame, 89 asks for the current page; the list entries answer the same
    // number with their name.
    FrameSendMsg(pages, 89, nullptr, &current);
    EXPECT_EQ(0u, current) << "no type starts on the skills page";
    const HFrame page = FrameGetChild(pages, 0);
    ASSERT_TRUE(page);
    const HFrame list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST);
    const HFrame rename = FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME);
    Select(list, IdOf(0, u"", u"One"), 1);
    EXPECT_TRUE(FrameIsEnabled(rename));
    CtlBtnClick(rename);
    // The box is a child of the page and exists only while a rename is under way, so it is fetched
    // after the click.
    const HFrame box = FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME_BOX);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(box, TEMPLATES_RENAME_CHILD_RENAME))) << "off while empty";
    Type(FrameGetChild(box, TEMPLATES_RENAME_CHILD_NAME), u"Two");
    // Empties the sink, so the comparison below sees only the line about the rename.
    Lines();
    CtlBtnClick(FrameGetChild(box, TEMPLATES_RENAME_CHILD_RENAME));
    // Renaming closes the box but leaves the page and its list in use for the next steps.
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_FALSE(fs::exists(Dir(0) / "One.txt"));
    EXPECT_TRUE(fs::exists(Dir(0) / "Two.txt"));
    EXPECT_EQ((std::vector<std::string>{"10 63269(54246, 'One', 'Two')"}), Lines());

    // Looks the template up by its new name, which also shows that the client's own record was
    // renamed along with the file.
    Select(list, IdOf(0, u"", u"Two"), 1);
    CtlBtnClick(FrameGetChild(page, TEMPLATES_PAGE_CHILD_DELETE));
    EXPECT_FALSE(fs::exists(Dir(0) / "Two.txt"));
    EXPECT_EQ((std::vector<std::string>{"10 54102(54246, 'Two')"}), Lines());
    // The deleted template leaves the list without a reload message.
    EXPECT_TRUE(Entries(list).empty());

    // Inside a folder the line names the new template by its folder and name, as it is stored.
    WriteFile(0, "Sub/Three.txt", SkillCode(1));
    // The file was written behind the client's back, so neither the folder nor the template is
    // known before this.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
    uint32_t sub = 0;
    while (AccountCliTemplateDirEnum(0, u"", &sub) &&
           AccountCliTemplateDirGetName(sub) != std::u16string(u"Sub")) {
    }
    Select(list, sub, 0);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    Select(list, IdOf(0, u"Sub\\", u"Three"), 1);
    CtlBtnClick(rename);
    // The first box is gone, so its handle must not be used again; this one belongs to the second
    // rename.
    const HFrame again = FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME_BOX);
    ASSERT_TRUE(again);
    Type(FrameGetChild(again, TEMPLATES_RENAME_CHILD_NAME), u"Four");
    Lines();
    CtlBtnClick(FrameGetChild(again, TEMPLATES_RENAME_CHILD_RENAME));
    EXPECT_TRUE(fs::exists(Dir(0) / "Sub" / "Four.txt"));
    // The old name is given alone and the new one with its folder. At the root the two forms look
    // alike, which is why this is tested inside Sub.
    EXPECT_EQ((std::vector<std::string>{R"(10 63269(54246, 'Three', 'Sub\\Four'))"}), Lines());
    // The button is on the page but closes the whole dialog, so the page and list handles end with
    // it.
    CtlBtnClick(FrameGetChild(page, TEMPLATES_PAGE_CHILD_CLOSE));
    EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace templateswindowstest

}  // namespace TemplatesWindowsTestLocal
