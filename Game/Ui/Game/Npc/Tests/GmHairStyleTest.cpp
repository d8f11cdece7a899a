// The hair stylist's rules in tables (wrapping, packing, the hair-style substitution, the limits
// from the appearance tables), and the window opened for a character whose profession the tables
// do not hold.
#include "Game/Ui/Game/Npc/GmHairStyle.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Npc/GmDye.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Testing/TempArchive.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerData.h"

#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace gmstylisttest {

// StylistWrap takes the last valid index, not a count, so a value equal to the limit stays as it
// is. Only largest + 1 goes to 0; anything higher lands on the limit.
TEST(HairStyleRulesTest, WrapAtBothEnds) {
    struct WrapCase {
        uint32_t value, largest, wrapped;
    };
    // With a limit of 5, 6 becomes 0 and 7 becomes 5. 0xFFFFFFFF is what unsigned 0 - 1 gives, so
    // stepping back from the first entry reaches 5. With a limit of 0 every result is 0, and with
    // STYLIST_NONE as the limit the value passes through unwrapped.
    const WrapCase cases[] = {
        {0, 5, 0},          {5, 5, 5}, {6, 5, 0},  // one past the last: the first
        {7, 5, 5},                                 // further (as a switch of sex leaves it): the last
        {0xFFFFFFFF, 5, 5},                        // a step below the first: the last
        {0, 0, 0},          {1, 0, 0}, {3, STYLIST_NONE, 3},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(c.wrapped, StylistWrap(c.value, c.largest)) << c.value << " of " << c.largest;
}

TEST(HairStyleRulesTest, PackSetsOnlyWhatFits) {
    // The starting word sets profession, sex, size and face but leaves hair style, hair colour and
    // skin at 0. The cases can therefore tell a field that was kept (face 4) from one that was
    // never set.
    uint32_t current = 0;
    current = StylistSlotPut(current, STYLIST_SLOT_PROFESSION, 3);
    current = StylistSlotPut(current, STYLIST_SLOT_SEX, 1);
    current = StylistSlotPut(current, STYLIST_SLOT_SIZE, 8);  // the window's size 0
    current = StylistSlotPut(current, STYLIST_SLOT_FACE, 4);
    struct PackCase {
        StylistChoices choices;
        bool switchSex;
        uint32_t style, color, face, skin, stored, sex;
    };
    // The largest choices that fit are 63 for the style, 31 for colour, face and skin, and 15 for
    // the size. The size is stored shifted by half its range: 0 is stored as 8, 8 as 0 and 15 as
    // 7. A choice one past its range leaves that field alone, so in the third case the face stays
    // 4 and the stored size stays 8.
    const PackCase cases[] = {
        {{10, 2, 7, 3, 0}, false, 10, 2, 7, 3, 8, 1},
        {{63, 31, 31, 31, 15}, true, 63, 31, 31, 31, 7, 0},  // size 15 is stored as 7
        {{64, 32, 32, 32, 16}, false, 0, 0, 4, 0, 8, 1},     // none fits: the current ones stay
        {{1, 1, 1, 1, 8}, false, 1, 1, 1, 1, 0, 1},
    };
    // Every case packs from the same starting word, so no result carries over into the next one.
    // The second case turns sex 1 into 0 because switchSex flips the stored value instead of
    // setting a given one.
    for (const PackCase& c : cases) {
        const uint32_t packed = HairStylePackAppearance(current, c.choices, c.switchSex);
        EXPECT_EQ(c.style, CharCliAppearanceGet(STYLIST_SLOT_HAIR_STYLE, packed));
        EXPECT_EQ(c.color, CharCliAppearanceGet(STYLIST_SLOT_HAIR_COLOR, packed));
        EXPECT_EQ(c.face, CharCliAppearanceGet(STYLIST_SLOT_FACE, packed));
        EXPECT_EQ(c.skin, CharCliAppearanceGet(STYLIST_SLOT_SKIN, packed));
        EXPECT_EQ(c.stored, CharCliAppearanceGet(STYLIST_SLOT_SIZE, packed));
        EXPECT_EQ(c.sex, CharCliAppearanceGet(STYLIST_SLOT_SEX, packed));
        // The choices hold no profession, so the 3 put in at the start has to survive every
        // packing, the switch of sex included.
        EXPECT_EQ(3u, CharCliAppearanceGet(STYLIST_SLOT_PROFESSION, packed));
    }
}

TEST(HairStyleRulesTest, HairColourPreviewsSubstituteSomeStyles) {
    struct SubCase {
        uint32_t profession, sex, style, shown;
    };
    // A substitution is keyed by profession, sex and style together. Style 5 of profession 3 shows
    // as 3 for sex 0 but stays 5 for sex 1; style 20 of profession 1 shows as 10 for sex 1 but
    // stays 20 for sex 0.
    const SubCase cases[] = {
        {3, 0, 5, 3}, {1, 1, 20, 10}, {4, 0, 19, 15},
        {9, 0, 3, 2}, {10, 0, 1, 0},  {3, 1, 5, 5},  // no row: the style itself
        {5, 0, 0, 0}, {1, 0, 20, 20},
    };
    for (const SubCase& c : cases)
        EXPECT_EQ(c.shown, HairStyleSubstitute(c.profession, c.sex, c.style))
            << c.profession << "/" << c.sex << "/" << c.style;
}

TEST(HairStyleRulesTest, LimitsComeFromTheTablesAndNoneOutsideTheProfessions) {
    // Valid professions run from 1 to CHAR_PROFESSIONS - 1. The three values tried are the one
    // below that range, the one just past it and the largest 32-bit number; each must give
    // STYLIST_NONE for all four limits.
    for (uint32_t profession : {0u, CHAR_PROFESSIONS, 0xFFFFFFFFu}) {
        const StylistLimits limits = StylistGetLimits(profession, 0);
        EXPECT_EQ(STYLIST_NONE, limits.hairStyle) << profession;
        EXPECT_EQ(STYLIST_NONE, limits.hairColor);
        EXPECT_EQ(STYLIST_NONE, limits.face);
        EXPECT_EQ(STYLIST_NONE, limits.skin);
    }
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex : {0u, 1u}) {
            const StylistLimits limits = StylistGetLimits(profession, sex);
            const uint32_t styles = ConstCharGetStyleCount2(profession, sex);
            // A limit is the last index, so 12 styles give 11. A count of zero has no last index
            // and must give STYLIST_NONE, not a wrapped subtraction.
            EXPECT_EQ(styles ? styles - 1 : STYLIST_NONE, limits.hairStyle) << profession << "/" << sex;
            // One face index runs through the faces of all three chapters, so the limit comes from
            // their sum: counts of 5, 2 and 1 would give 7.
            uint32_t faces = 0;
            for (uint32_t chapter = 0; chapter < 3; ++chapter)
                faces += ConstCharGetAppearanceCount(0, chapter, profession, sex);
            EXPECT_EQ(faces ? faces - 1 : STYLIST_NONE, limits.face);
        }
    }
}

// Takes the doll's place in the preview so that the window can be tested without a model. Messages
// 86 to 107 are answered with 0 and leave the out parameter untouched; the rest get the default
// handling, so the frame is still created, sized and destroyed like any other.
uint32_t StylistDollStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= 86 && hdr.msgId <= 107)
        return 0;
    return FrameDefProc(hdr, data, out);
}

class HairStyleWindowTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        prefs.Start();
        // Must be set before a test opens its window, because the window makes its preview with
        // the procedure installed at that moment.
        GmNpcSetDollProc(StylistDollStandIn);
        root = FrameCreate(0, 0, 77, nullptr, nullptr, nullptr);
        FrameSetRect(root, {0, 0}, {1000, 800});
    }
    void TearDown() override {
        // The frames go first, while the doll procedure and the preferences they were opened with
        // are still in place.
        if (FrameIsValid(root))
            FrameDestroy(root);
        FrameReleaseDeadIds();
        GmNpcSetDollProc(nullptr);
        CharCliContextReset();
        prefs.Stop();
        CharWorld::TearDown();
    }
    PrefTesting::PrefScope prefs;
    HFrame root = 0;
};

TEST_F(HairStyleWindowTest, AProfessionWithoutTablesOffersNoIconsAndRandomKeepsTheChoices) {
    // No composite here: the appearance word is 0, profession 0.
    const HFrame window = FrameCreate(root, 0, 34, HairStyleProc, nullptr, nullptr);
    ASSERT_TRUE(FrameIsValid(window));
    FrameSetRect(window, {0, 0}, {400, 600});
    FrameLayoutRun();
    // The loop relies on the pickers having consecutive child codes from the style picker to the
    // skin picker.
    for (uint32_t code = STYLIST_CHILD_STYLE_PICKER; code <= STYLIST_CHILD_SKIN_PICKER; ++code) {
        // A picker's child 0 is the scrolling view and the view's page is the icon list, as
        // NpcIconsView builds them. No item under id 0 means the list is empty, since icons are
        // numbered from 0.
        const HFrame list = CtlViewGetPage(FrameGetChild(FrameGetChild(window, code), 0));
        EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 0)) << code;
    }
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY))) << "nothing changed";
    // Profession 0 has STYLIST_NONE for its limits, so Random has no range to draw from; the
    // choices stay as they were and Apply stays off.
    FrameNotify(FrameGetChild(window, STYLIST_CHILD_RANDOM), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));
    // The size still steps, and a change enables Apply.
    FrameNotify(FrameGetChild(window, STYLIST_CHILD_SIZE), 9, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));
    // Size 8 is the one the window opened with: the appearance word is 0, and a stored size of 0
    // is the window's 8. Going from 3 back to 8 leaves no difference, so Apply turns off again; it
    // follows the comparison with the original look, not whether something was touched.
    FrameNotify(FrameGetChild(window, STYLIST_CHILD_SIZE), 9, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));
    // The sex switch alone is a change.
    FrameNotify(FrameGetChild(window, STYLIST_CHILD_SEX), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));
}

// The stylist's labels read the served words of their texts, no id.
TEST_F(HairStyleWindowTest, TheStylistsLabelsReadTheirServedWords) {
    // The form file and the string files must be in the archive, and both loaded, before the
    // window is created, since its layout and label texts come from them.
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
        archive.Put(id, bytes);
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    const HFrame window = FrameCreate(root, 0, 40, HairStyleProc, nullptr, nullptr);
    ASSERT_TRUE(FrameIsValid(window));
    FrameSetRect(window, {0, 0}, {600, 520});
    FrameLayoutRun();
    // The count includes the terminator, so "Face" has a count of 5 and yields 4 characters. A
    // label not decoded yet gives an empty string, which the wait below relies on. Narrowing to
    // char is enough for these ASCII words.
    const auto decoded = [&](uint32_t code) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(window, code), &text);
        return text.Count() > 1 ? std::string(text.Ptr(), text.Ptr() + text.Count() - 1) : std::string();
    };
    const struct {
        uint32_t code;
        const char* words;
    } labels[] = {{STYLIST_LABEL_FIRST, "Face"},
                  {STYLIST_LABEL_FIRST + 1, "Hair style"},
                  {STYLIST_LABEL_FIRST + 2, "Hair color"},
                  {STYLIST_LABEL_FIRST + 3, "Height"},
                  {STYLIST_LABEL_FIRST + 4, "Skin color"}};
    // Texts are decoded over several ticks, so the test waits until every label has some text. If
    // that never happens the assertion ends the test before any words are compared.
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        for (const auto& l : labels)
            if (decoded(l.code).empty())
                return false;
        return true;
    }));
    for (const auto& l : labels)
        EXPECT_EQ(l.words, decoded(l.code)) << "label " << l.code;
    // The window is destroyed here, while the archive and the forms it uses still exist. The forms
    // are then dropped so that later tests lay out without them.
    FrameDestroy(window);
    FrameFormsReset();
}
}  // namespace gmstylisttest

namespace gmstylisttest {

// The dye window opened with nothing to dye: it warns, and Apply waits.
TEST_F(HairStyleWindowTest, DyeWindowWithoutItemOrDyeWarnsAndKeepsApplyOff) {
    // The first member is the dye for the first slot and the second the item to dye; 0 means none.
    const GmDyeCreate create{0, 0};
    const HFrame window = FrameCreate(root, 0, 31, DyeProc, const_cast<GmDyeCreate*>(&create), nullptr);
    ASSERT_TRUE(FrameIsValid(window));
    FrameLayoutRun();
    TArray<char16_t> coded, expected;
    // The coded text is compared, not the decoded one, so the check needs no string files. With
    // both item and dye missing, the warning about the item comes first.
    CtlTextGetCodedText(FrameGetChild(window, DYE_CHILD_WARNING), &coded);
    TextEncodeIdToBuffer(&expected, DYE_WARN_NO_ITEM);
    EXPECT_EQ(std::u16string(expected.Ptr()), std::u16string(coded.Ptr()));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY)));
    // A dye that is no item of the client changes nothing.
    FrameNotify(FrameGetChild(window, DYE_CHILD_SLOT_FIRST), DYE_NOTIFY_DYE,
                reinterpret_cast<void*>(uintptr_t(77)), nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY)));
    FrameNotify(FrameGetChild(window, DYE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(window));
}

}  // namespace gmstylisttest

namespace gmstylisttest {

// The served form file lays the dye window and the stylist out: every control of theirs whole
// inside the window, none over another.
TEST_F(HairStyleWindowTest, TheServedFormsLayTheDyeAndStylistWindowsOutWithoutOverlap) {
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    const GmDyeCreate dye{0, 0};
    struct WindowCase {
        FrameProc proc;
        void* param;
        float width, height;
        std::vector<uint32_t> codes;
    };
    // Each window gets a size of its own and the codes of the children its form must place. A
    // control added to either form is only checked once its code is listed here.
    const WindowCase cases[] = {
        {DyeProc,
         const_cast<GmDyeCreate*>(&dye),
         400,
         600,
         {DYE_CHILD_APPLY, DYE_CHILD_CANCEL, DYE_CHILD_SLOT_FIRST, DYE_CHILD_SLOT_FIRST + 1,
          DYE_CHILD_SLOT_FIRST + 2, DYE_CHILD_SLOT_FIRST + 3, DYE_CHILD_PREVIEW, DYE_CHILD_WARNING}},
        {HairStyleProc,
         nullptr,
         600,
         520,
         {STYLIST_CHILD_APPLY, STYLIST_CHILD_CANCEL, STYLIST_CHILD_RANDOM, STYLIST_CHILD_PREVIEW,
          STYLIST_CHILD_SEX, STYLIST_CHILD_HELM, STYLIST_CHILD_STYLE_PICKER, STYLIST_CHILD_COLOR_PICKER,
          STYLIST_CHILD_FACE_PICKER, STYLIST_CHILD_SKIN_PICKER, STYLIST_CHILD_SIZE, STYLIST_LABEL_FIRST,
          STYLIST_LABEL_FIRST + 1, STYLIST_LABEL_FIRST + 2, STYLIST_LABEL_FIRST + 3,
          STYLIST_LABEL_FIRST + 4}},
    };
    for (const WindowCase& c : cases) {
        const HFrame window = FrameCreate(root, 0, 40, c.proc, c.param, nullptr);
        ASSERT_TRUE(FrameIsValid(window));
        FrameSetRect(window, {0, 0}, {c.width, c.height});
        FrameLayoutRun();
        const Rect outer = FrameGetFrameRect(window);
        std::vector<Rect> placed;
        for (const uint32_t code : c.codes) {
            const Rect r = FrameGetFrameRect(FrameGetChild(window, code));
            // An empty rectangle at the window's corner would pass both checks below, so a child
            // the form never placed has to be caught here.
            EXPECT_LT(r.x0, r.x1) << code;
            EXPECT_LT(r.y0, r.y1) << code;
            EXPECT_TRUE(r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1)
                << "child " << code << " at " << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
            for (size_t k = 0; k < placed.size(); ++k) {
                const Rect& o = placed[k];
                // The strict comparisons let neighbours share an edge: a child ending at x 100
                // does not overlap one starting at 100.
                EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                    << "child " << code << " over child " << c.codes[k];
            }
            // Added only after its own checks, so a child is never compared with itself and each
            // pair is tested once. One rectangle per code keeps placed[k] in step with c.codes[k]
            // for the message above.
            placed.push_back(r);
        }
        // Both windows use child code 40 under the same root, so the first must be gone before the
        // next is created.
        FrameDestroy(window);
    }
    FrameFormsReset();
}

}  // namespace gmstylisttest

namespace gmstylisttest {

// The appearance words the stand-in doll of the stylist's preview was last given.
std::map<HFrame, uint32_t>& DollAppearances() {
    // Kept in a function because a frame procedure has no fixture to store into. The map outlives
    // each test, so SetUp clears it.
    static std::map<HFrame, uint32_t> appearances;
    return appearances;
}

uint32_t StylistDollRecorder(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == DOLL_MSG_APPEARANCE && data)
        DollAppearances()[hdr.frameId] = *static_cast<const uint32_t*>(data);
    return StylistDollStandIn(hdr, data, out);
}

// The stylist over the controlled character's composite: a player of profession 1 built from the
// composite catalogue and made the current one, as the character's view makes it.
class HairStyleFlowTest : public HairStyleWindowTest {
protected:
    void SetUp() override {
        HairStyleWindowTest::SetUp();
        // Counted before any composite exists, so that TearDown can tell whether every model
        // instance made since was released.
        m_instances = ModelGetInstanceCount();
        GmNpcSetDollProc(StylistDollRecorder);
        DollAppearances().clear();
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_NO_FATAL_FAILURE(GmDollTesting::PutPlayer(m_archive, m_composites, false));
        m_player = CompositeCreatePlayer(0, 0, GmDollTesting::Word(1), Vec3{0, 0, 0}, nullptr, nullptr);
        ASSERT_TRUE(m_player);
        CompositeSetCurrent(m_player);
        // Discards what the setup itself sent, so the test sees only the window's messages.
        Sent();
    }
    void TearDown() override {
        // The player stops being the current composite before its handle is closed, so the current
        // one never refers to a closed composite.
        CompositeSetCurrent(nullptr);
        // The handle holds the composite and its skeleton model: left open, the model cache would
        // never see its last instance go and would keep this archive's files for the next test.
        if (m_player)
            CompositeClose(m_player);
        CompositeShutdown();
        EXPECT_EQ(m_instances, ModelGetInstanceCount()) << "a model instance outlives the stylist";
        HairStyleWindowTest::TearDown();
    }
    // A null handle asks for the current composite, which is the player SetUp made current.
    static uint32_t CurrentAppearance() {
        CompositeSummary summary{};
        CompositeGetSummary(nullptr, &summary);
        return summary.appearance;
    }

    Testing::TempArchive m_archive;
    Testing::CompositeState m_composites;
    HComposite m_player = nullptr;
    uint32_t m_instances = 0;
};

// The window opens on the character's own appearance; a new hair style shows on the preview and
// enables Apply; Apply asks first, and only the confirmation sends the new appearance (message 85)
// and closes the window. Cancel closes it without a word to the server. The character's own
// composite keeps its look either way until the server answers.
TEST_F(HairStyleFlowTest, ConfirmedApplySendsTheNewAppearanceAndCancelSendsNothing) {
    const uint32_t own = GmDollTesting::Word(1);
    ASSERT_EQ(own, CurrentAppearance());
    const StylistLimits limits = StylistGetLimits(1, 0);
    ASSERT_NE(STYLIST_NONE, limits.hairStyle);
    // The test picks style 2, so the profession must have at least the indices 0 to 2.
    ASSERT_GE(limits.hairStyle, 2u);
    // The first 2 is the slot and the second the style. Setting the slot to 63, its largest value,
    // gives a mask of its bits; these are cleared from the character's word and style 2 is put in,
    // leaving all other fields as they were.
    const uint32_t styled = (own & ~CharCliAppearanceSet(2, 63)) | CharCliAppearanceSet(2, 2);
    // Both passes use the same player. The second window can open on the original look only
    // because confirming changes nothing locally.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        const HFrame window = FrameCreate(root, 0, 34, HairStyleProc, nullptr, nullptr);
        ASSERT_TRUE(FrameIsValid(window));
        FrameSetRect(window, {0, 0}, {600, 520});
        FrameLayoutRun();
        const HFrame preview = FrameGetChild(window, STYLIST_CHILD_PREVIEW);
        EXPECT_EQ(own, DollAppearances()[preview]);
        const HFrame styles = FrameGetChild(window, STYLIST_CHILD_STYLE_PICKER);
        // Icons are numbered by style and the limit is the last index, so finding an item with
        // that id shows the row reaches its end.
        EXPECT_TRUE(CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(styles, 0)), limits.hairStyle))
            << "an icon for every style of the profession";
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));

        FrameNotify(styles, STYLIST_NOTIFY_PICK, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
        EXPECT_EQ(styled, DollAppearances()[preview]) << "the preview wears the choice";
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, STYLIST_CHILD_APPLY)));
        if (confirm) {
            FrameNotify(FrameGetChild(window, STYLIST_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
            const HFrame box = FrameGetChild(window, STYLIST_CHILD_CONFIRM);
            ASSERT_TRUE(box);
            EXPECT_TRUE(Sent().empty()) << "asked first";
            FrameNotify(box, STYLIST_NOTIFY_CONFIRMED, nullptr, nullptr);
        } else {
            FrameNotify(FrameGetChild(window, STYLIST_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, nullptr,
                        nullptr);
        }
        // Closing the window may leave its deletion queued, so the queue is run before the frame
        // is checked.
        FrameRunQueuedDeletes();
        EXPECT_FALSE(FrameIsValid(window));
        std::vector<std::vector<uint32_t>> sent;
        // Each record is read as 32-bit words with the message number first, so an 8-byte record
        // becomes 85 and the new appearance. Comparing the whole list also catches an extra or
        // repeated message.
        for (const Testing::MsgPeerMessage& m : Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            sent.push_back(words);
        }
        const std::vector<std::vector<uint32_t>> expected =
            confirm ? std::vector<std::vector<uint32_t>>{{85, styled}} : std::vector<std::vector<uint32_t>>{};
        EXPECT_EQ(expected, sent);
        EXPECT_EQ(own, CurrentAppearance());
    }
}

}  // namespace gmstylisttest
