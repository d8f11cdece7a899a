/*
 * Loads forms from text files and from code tables, applies them to a parent frame and checks the
 * rectangles its children get, along with the lines logged for bad files. A text form binds a
 * child by name and a form from code by the child's code; the binding shows as an index in
 * m_ctlSpec, with -1 for none. Form texts pass through iconv into a file before loading. Positions
 * in a form run down from the top-left corner while the checked rectangles have y growing upwards,
 * and a layout run has to come before they are read.
 */
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"

#include <string>

namespace {

// Copies each byte into one 16-bit unit, which is right for ASCII only; a path with a UTF-8
// sequence in it would come out as other characters.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class FrameFormTest : public FrameLayoutTest {
protected:
    // Writes the text as a form file in the encoding iconv gives it ("UTF-16": little-endian with
    // the byte order mark).
    std::u16string FormFile(const std::string& name, const std::string& utf8,
                            const char* encoding = "UTF-16") {
        m_dir.Write(name + ".utf8", utf8);
        // Under the name UTF-16 iconv writes the byte order mark that the loader wants; the names
        // ending in LE or BE give none, which the encoding test relies on.
        const Testing::ProcessResult result =
            Testing::RunProcess({"/usr/bin/iconv", "-f", "UTF-8", "-t", encoding, m_dir.File(name + ".utf8"),
                                 "-o", m_dir.File(name)});
        EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
        return Widen(m_dir.File(name));
    }
    void Load(const std::string& utf8, const char* encoding = "UTF-16") {
        FrameLoadFormFile(FormFile("form" + std::to_string(m_files++), utf8, encoding).c_str());
    }
    // A laid-out parent of the size with children of the names.
    HFrame Parent(float w, float h, std::initializer_list<const char16_t*> names) {
        const HFrame parent = Child(m_root, 0, 0, w, h);
        // Codes follow the order of the names from 1, so Placed(parent, 3) is the third name in
        // the list.
        uint32_t code = 1;
        for (const char16_t* name : names)
            Make(parent, 0, 0, code++, name);
        FrameLayoutRun();
        return parent;
    }
    Rect Placed(HFrame parent, uint32_t code) { return FrameGetFrameRect(FrameGetChild(parent, code)); }

    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    uint32_t m_files = 0;
};

TEST_F(FrameFormTest, LettersKeepMarginsStretchAndCentreInTheParentsSize) {
    Load(
        "; a form\n[Dlg]\nDefSize = 400, 300\n"
        "LT = 10, 20, 80, 24, LT\n"
        "RB = 10, 20, 80, 24, rb\n"
        "LR = 10, 20, 80, 24, \"L R T\"\n"
        "Hc = 5, 20, 80, 24, HT ; centred across\n"
        "Vc = 10, -4, 80, 24, lv\n"
        "Free = 10, 20, 80, 24\n"
        "TB = 10, 20, 80, 24, LTB, 0, 300\n");
    // Names match without regard to case: the child lt takes the line LT, and the form Dlg answers
    // to DLG below. The last child has no line in the form and must stay unbound.
    const HFrame parent = Parent(600, 500, {u"lt", u"RB", u"LR", u"HC", u"VC", u"Free", u"TB", u"none"});
    FrameApplyForm(parent, u"DLG");
    FrameLayoutRun();
    // The parent is 500 high, so a top 20 below its upper edge is y 480, and the height of 24 puts
    // the bottom at 456.
    EXPECT_EQ((Rect{10, 456, 90, 480}), Placed(parent, 1)) << "10, 20 from the top-left";
    // In the design size the right margin is 400 - 10 - 80 = 310 and the bottom one 300 - 20 - 24
    // = 256, so x1 = 600 - 310 = 290 and y0 = 256.
    EXPECT_EQ((Rect{210, 256, 290, 280}), Placed(parent, 2))
        << "the right and bottom margins stay 310 and 256";
    EXPECT_EQ((Rect{10, 456, 290, 480}), Placed(parent, 3)) << "L and R stretch the width by 200";
    EXPECT_EQ((Rect{265, 456, 345, 480}), Placed(parent, 4));
    // Centred down the height, the control starts (500 - 24) / 2 - 4 = 234 from the top, so y1 =
    // 500 - 234 = 266.
    EXPECT_EQ((Rect{10, 242, 90, 266}), Placed(parent, 5));
    // Without letters the left edge keeps its distance from the design centre, 10 - 200 = -190, so
    // x0 = 300 - 190 = 110. Down, 20 - 150 = -130 gives 250 - 130 = 120 from the top and y1 = 380.
    EXPECT_EQ((Rect{110, 356, 190, 380}), Placed(parent, 6)) << "the offset from the form's centre stays";
    // The stretched height is 500 - 20 - 256 = 224. When the minimum raises it to 300 the top
    // stays at 480 and the bottom moves down to 180.
    EXPECT_EQ((Rect{10, 180, 90, 480}), Placed(parent, 7))
        << "T and B stretch to 224, the minimum 300 raises it";
    EXPECT_EQ(-1, Frame::FromId(FrameGetChild(parent, 8))->form.m_ctlSpec);
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(FrameFormTest, ContainScalesByTheSmallerRatioAndCentres) {
    Load("[Scaled]\nDefSize = 400, 300\nScaleMode = CONTAIN\nA = 10, 20, 80, 24, LT\n");
    // The ratios are 800 / 400 = 2 and 900 / 300 = 3, so the width decides and no space is left
    // over across. The top ends at 900 - 150 - 2 * 20 = 710.
    const HFrame parent = Parent(800, 900, {u"a"});
    FrameApplyForm(parent, u"scaled");
    FrameLayoutRun();
    // s = 2: twice the size, (900 - 600) / 2 = 150 more from the top.
    EXPECT_EQ((Rect{20, 662, 180, 710}), Placed(parent, 1));

    FrameSetSize(parent, {400, 300});
    FrameLayoutRun();
    EXPECT_EQ((Rect{10, 256, 90, 280}), Placed(parent, 1)) << "s = 1 does not scale";
}

TEST_F(FrameFormTest, ContainWithoutADesignSizeIsLoggedAndDoesNotScale) {
    Load("[Broken]\nScaleMode = contain\nA = 10, 20, 80, 24, LT\n");
    EXPECT_TRUE(m_log.Contains("Form 'Broken' requires a non-zero 'DefSize' to use 'ScaleMode' contain"));
    const HFrame parent = Parent(800, 900, {u"A"});
    FrameApplyForm(parent, u"Broken");
    FrameLayoutRun();
    EXPECT_EQ((Rect{10, 856, 90, 880}), Placed(parent, 1));
}

TEST_F(FrameFormTest, FileProblemsAreLoggedNeverAsserted) {
    Load("[Main]\nDefSize = 400, 300\nA = 1, 2, 3, 4, LT\n");
    m_log.Clear();
    // C has no letters and so depends on both design sizes; D fixes its left edge and lacks only a
    // rule for the height.
    Load(
        "[MAIN]\nB = 1, 2, 3, 4, LT\n[Loose]\ndefsize = 0, 0\nSCALEMODE = x\nC = 1, 2, 3, 4\n"
        "D = 1, 2, 3, 4, L\nE = 1, 2, 3, 4, S\nF = x1, 2, 3, 4, LT\n");
    EXPECT_TRUE(m_log.Contains("Frame: Form 'MAIN' hashes to same value as an existing form."));
    EXPECT_TRUE(m_log.Contains("Control 'C' in form 'Loose' requires a non-zero 'DefSize' width value"));
    EXPECT_TRUE(m_log.Contains("Control 'C' in form 'Loose' requires a non-zero 'DefSize' height value"));
    EXPECT_TRUE(m_log.Contains("Control 'D' in form 'Loose' requires a non-zero 'DefSize' height value"));
    EXPECT_FALSE(m_log.Contains("Control 'D' in form 'Loose' requires a non-zero 'DefSize' width value"));
    EXPECT_FALSE(m_log.Contains("'E'")) << "controls against the screen need no design size";
    EXPECT_TRUE(m_log.Contains("is not a valid integer"));

    const HFrame parent = Parent(600, 500, {u"A", u"B", u"defsize", u"ScaleMode"});
    FrameApplyForm(parent, u"main");
    // Applying a second form must not undo a binding: A is not in Loose and keeps its index from
    // Main.
    FrameApplyForm(parent, u"Loose");
    EXPECT_GE(Frame::FromId(FrameGetChild(parent, 1))->form.m_ctlSpec, 0);
    EXPECT_EQ(-1, Frame::FromId(FrameGetChild(parent, 2))->form.m_ctlSpec)
        << "the second 'main' defined nothing";
    EXPECT_EQ(-1, Frame::FromId(FrameGetChild(parent, 3))->form.m_ctlSpec) << "never a control";
    EXPECT_EQ(-1, Frame::FromId(FrameGetChild(parent, 4))->form.m_ctlSpec);

    m_log.Clear();
    FrameLoadFormFile(Widen(m_dir.File("missing")).c_str());
    EXPECT_TRUE(m_log.Contains("Frame: Failed to load form file " + m_dir.File("missing")));
    char16_t archivePath[3];
    MakeArchiveFilePath(0x1234, archivePath);
    FrameLoadFormFile(archivePath);
    EXPECT_TRUE(m_log.Contains("Frame: Failed to load form file 0x001234"));
    EXPECT_EQ(LOG_ERROR, m_log.Lines().back().severity);
}

TEST_F(FrameFormTest, OnlyLittleEndianTextWithItsMarkDefinesForms) {
    for (const char* encoding : {"UTF-16BE", "UTF-16LE", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        m_log.Clear();
        Load("[Odd]\nDefSize = 400, 300\nA = 1, 2, 3, 4, LT\n", encoding);
        EXPECT_TRUE(m_log.Contains("Profile: Invalid unicode file"));
        const HFrame parent = Parent(600, 500, {u"A"});
        FrameApplyForm(parent, u"Odd");
        EXPECT_EQ(-1, Frame::FromId(FrameGetChild(parent, 1))->form.m_ctlSpec);
        FrameDestroy(parent);
    }
}

TEST_F(FrameFormTest, NumbersKeepTheirLow16Bits) {
    // Each large number loses 65536: 65936 becomes 400, 65546 becomes 10, 65616 becomes 80 and the
    // minimum width 65537 becomes 1.
    Load("[Wide]\nDefSize = 65936, 300\nA = 65546, 20, 65616, 24, LT, 65537\n");
    const HFrame parent = Parent(600, 500, {u"A"});
    FrameApplyForm(parent, u"Wide");
    FrameLayoutRun();
    EXPECT_EQ((Rect{10, 456, 90, 480}), Placed(parent, 1));
    EXPECT_EQ((Vec2{1, 0}), FrameGetDefSize(FrameGetChild(parent, 1)));
}

TEST_F(FrameFormTest, LoadingStopsWhereAFormWouldStartPast65535Controls) {
    std::string text;
    // F0 to F654 fill 655 x 100 = 65500 entries, so F655 starts at 65500, still within 65535, and
    // F656 would start at 65600.
    for (int section = 0; section < 700; ++section) {
        text += "[F" + std::to_string(section) + "]\n";
        for (int key = 0; key < 100; ++key)
            text += "K" + std::to_string(key) + " = 1, 2, 3, 4, LT\n";
    }
    Load(text);
    EXPECT_TRUE(m_log.Contains("Frame: Form 'F656' starts past the last control entry; loading stops."));
    const HFrame parent = Parent(600, 500, {u"K0"});
    FrameApplyForm(parent, u"F655");
    EXPECT_GE(Frame::FromId(FrameGetChild(parent, 1))->form.m_ctlSpec, 65500);
    const int32_t bound = Frame::FromId(FrameGetChild(parent, 1))->form.m_ctlSpec;
    // Applying a form that was not defined leaves the earlier binding as it is.
    FrameApplyForm(parent, u"F656");
    EXPECT_EQ(bound, Frame::FromId(FrameGetChild(parent, 1))->form.m_ctlSpec) << "no form past the stop";
}

TEST_F(FrameFormTest, AFormFileNamedByItsArchiveIdLoadsFromTheArchive) {
    char16_t archivePath[MAX_PATH];
    ASSERT_TRUE(OsPathFromNative(m_dir.File("data.dat").c_str(), archivePath, MAX_PATH));
    uint32_t error = 99;
    HArchive archive = ArchiveOpen(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    // From here a path made from an id leads to this archive, so this has to come before the save
    // and the load.
    ArchiveSetDefault(archive);
    FormFile("member", "[Stored]\nDefSize = 400, 300\nA = 10, 20, 80, 24, RB\n");
    const std::string bytes = m_dir.Read("member");
    char16_t member[3];
    MakeArchiveFilePath(0x51, member);
    ASSERT_TRUE(FileSaveAll(member, bytes.data(), uint32_t(bytes.size())));
    FrameLoadFormFile(member);
    const HFrame parent = Parent(600, 500, {u"A"});
    FrameApplyForm(parent, u"Stored");
    FrameLayoutRun();
    EXPECT_EQ((Rect{210, 256, 290, 280}), Placed(parent, 1));
    HandleClose(archive);
    ExeIoDestroy();
}

TEST_F(FrameFormTest, FormsFromCodeKeepTheirFirstDefinition) {
    const FrameFormControl first = {5, 10, 20, 80, 24, FRAME_FORM_L | FRAME_FORM_T, 0, 0};
    const FrameFormControl second = {5, 99, 99, 10, 10, FRAME_FORM_L | FRAME_FORM_T, 0, 0};
    const HFrame a = Child(m_root, 0, 0, 600, 500);
    const HFrame b = Child(m_root, 0, 0, 600, 500);
    Make(a, 0, 0, 5);
    Make(b, 0, 0, 5);
    FrameLayoutRun();
    // Defining also applies the form: no FrameApplyForm follows, yet both parents place their
    // child. The names differ only in case, so the child of b gets the first entry; the second
    // would put it at {99, 391, 109, 401}.
    FrameDefineForm(a, u"Coded", 400, 300, 1, &first);
    FrameDefineForm(b, u"CODED", 400, 300, 1, &second);
    FrameLayoutRun();
    EXPECT_EQ((Rect{10, 456, 90, 480}), Placed(a, 5));
    EXPECT_EQ((Rect{10, 456, 90, 480}), Placed(b, 5));
    EXPECT_ASSERT(FrameDefineForm(a, nullptr, 1, 1, 1, &first), "formName");
    EXPECT_ASSERT(FrameDefineForm(a, u"X", 1, 1, 0, &first), "formControlCount");
    EXPECT_ASSERT(FrameDefineForm(a, u"X", 1, 1, 1, nullptr), "formControls");
    EXPECT_ASSERT(FrameApplyForm(a, nullptr), "formName");
    EXPECT_ASSERT(FrameLoadFormFile(nullptr), "filename");
}

TEST_F(FrameFormTest, ScreenControlsAreMeasuredFromTheScreensCorner) {
    Load("[Screen]\nDefSize = 400, 300\nA = 10, 20, 80, 24, RBS\n");
    // The parent sits away from the screen's corner so that the two ways of measuring differ:
    // taken from the parent, the result would be {310, 456, 390, 480}.
    const HFrame parent = Child(m_root, 100, 200, 600, 500);
    Make(parent, 0, 0, 1, u"A");
    FrameLayoutRun();
    FrameApplyForm(parent, u"Screen");
    FrameLayoutRun();
    // Right and bottom margins of 310 and 256 from the 1280 x 1024 screen.
    EXPECT_EQ((Rect{890, 256, 970, 280}), Placed(parent, 1));
}

}  // namespace
