// The input-method layer over the scriptable input method: composition records and their bytes,
// candidate pages, open state, swallowed messages, hot keys, commands, absent entry points, the
// Chinese input methods' identification and reading strings, and the ANSI entry points through the
// C library's converter.
#include "Base/Os/Ime/Ime.h"

#include "Base/Os/Mem.h"
#include "Base/Os/Reg.h"
#include "Platform/Imm/ImmFake.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A made-up handle value. No window is created for it: SetUp binds DeviceProc to this value, and
// the tests post their messages to it.
HOsWnd const IME_WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x2000));

// The composition payload, read field by field.
struct Composition {
    // These eight words stand in the order of the payload's header, because ReadComposition copies
    // 32 bytes over them starting at selStart. A field added, moved or resized here shifts each
    // value after it.
    uint32_t selStart, selEnd, caret, composing, blockCaret, clauseCount, textBytes, clauseBytes;
    std::u16string text;            // without the terminator
    std::vector<uint32_t> clauses;  // start, end, attribute per clause
};
// Unpacks a composition block: a 32-byte header, then textBytes bytes of UTF-16 text with its
// terminator, then clauseBytes bytes of clause triples. It copies everything out and leaves the
// block to the caller, so the result stays usable after the record is freed.
Composition ReadComposition(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    Composition c;
    memcpy(&c.selStart, p, 32);
    // textBytes counts bytes and includes the terminator: 14 bytes give 7 units, which are six
    // characters and the zero that is checked and popped below.
    std::u16string text(c.textBytes / 2, u'\0');
    memcpy(text.data(), p + 32, c.textBytes);
    // Needs at least one unit in the text. Even an empty composition text has to arrive as 2
    // bytes, the lone terminator.
    EXPECT_EQ(text.back(), u'\0');
    text.pop_back();
    c.text = text;
    // Each clause takes three 32-bit values, so 24 bytes become 6 values for two clauses.
    c.clauses.resize(c.clauseBytes / 4);
    // With no clauses the vector may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (c.clauseBytes)
        memcpy(c.clauses.data(), p + 32 + c.textBytes, c.clauseBytes);
    // The block holds what its header states (the allocator may round the block up).
    EXPECT_GE(MemSize(payload), 32u + c.textBytes + c.clauseBytes);
    return c;
}

struct CandidatePage {
    // The tests rely on these words: 1 is the number of candidates in the whole list, 3 the
    // selection, 4 the first candidate of the page, 5 the page size, 6 the number of strings that
    // follow the header, and 7 their length in bytes.
    uint32_t header[8];
    std::vector<std::u16string> strings;
};
// Unpacks a candidate block: eight header words, then the page's strings packed one after another,
// each with its terminator. There is no offset table, so a string is found only by walking over
// those before it.
CandidatePage ReadCandidates(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    CandidatePage page;
    memcpy(page.header, p, 32);
    const auto* s = reinterpret_cast<const char16_t*>(p + 32);
    for (uint32_t i = 0; i < page.header[6]; ++i) {
        // The constructor stops at the terminator, and the step of size + 1 passes over it. An
        // empty candidate still moves the walk by one unit, so empty strings keep their place in
        // the page.
        std::u16string str(s);
        s += str.size() + 1;
        page.strings.push_back(str);
    }
    // The walk must end exactly where the header says the strings end. For "ab" and "e" that is (3
    // + 2) units of 2 bytes, 10 bytes in all.
    EXPECT_EQ(uint32_t(reinterpret_cast<const uint8_t*>(s) - (p + 32)), page.header[7]);
    // 5152 is the 32-byte header plus 5120 bytes for strings. The block has at least this size
    // however few strings the page holds, so its size says nothing about the content.
    EXPECT_GE(MemSize(payload), 5152u);
    return page;
}

struct Reading {
    // Copied as one 16-byte header by ReadReading, so the order of these four words is the order
    // in the payload.
    uint32_t horizontal, count, cursor, bytes;
    std::u16string text;
};
// Unpacks a reading block: a 16-byte header, then 4 bytes for each character, the UTF-16 unit in
// the first two and zero in the others.
Reading ReadReading(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    Reading r;
    memcpy(&r.horizontal, p, 16);
    // Character i starts at byte 16 + 4 * i. A reading of three characters has them at 16, 20 and
    // 24, and bytes is then 12. A count of zero gives an empty text and is a valid reading.
    for (uint32_t i = 0; i < r.count; ++i) {
        char16_t c;
        uint16_t zero;
        memcpy(&c, p + 16 + i * 4, 2);
        memcpy(&zero, p + 18 + i * 4, 2);
        EXPECT_EQ(zero, 0);
        r.text.push_back(c);
    }
    EXPECT_EQ(r.bytes, 4 * r.count);
    EXPECT_GE(MemSize(payload), 16u + r.bytes);
    return r;
}

// The window procedure of the tests. It hands messages to the input layer and passes back its
// answer, which the tests read as the result of Post: nonzero means the message was swallowed.
// WM_DESTROY is kept from the layer.
uint32_t DeviceProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void*) {
    return message == WM_DESTROY ? 0 : OsInputOnMessage(window, message, wParam, lParam);
}

class ImeLayer : public ::testing::Test {
protected:
    // The queue is emptied before the window is bound, so records left over from an earlier test
    // cannot be counted in this one.
    void SetUp() override {
        Testing::DrainInputQueue();
        OsMsgBindWindow(IME_WINDOW, 0, DeviceProc, nullptr);
    }
    // Many tests shut the layer down themselves, hence the check. The layer goes first, while the
    // fake it calls still exists, and the fake goes last, after both queues have been emptied.
    void TearDown() override {
        if (ImeIsInitialized())
            ImeDestroy(IME_WINDOW);
        FreeRecords();
        Testing::DrainInputQueue();
        OsMsgUnbindWindow(IME_WINDOW);
        OsMsg msg;
        // Takes out whatever OS messages are left, so the next test does not receive them. The
        // loop ends when a peek finds nothing.
        while (OsMsgPeek(&msg, true)) {
        }
        m_fake.reset();
    }

    CImmFake& Fake(std::vector<std::string> omit = {}, bool wide = true) {
        // The old fake is destroyed before the next one is built. A plain assignment would
        // construct the new one first, and two would be alive at once. Tests that run several
        // cases call ImeDestroy before coming here, so the layer is not left running on a replaced
        // fake.
        m_fake.reset();
        m_fake = std::make_unique<CImmFake>(std::move(omit), wide);
        return *m_fake;
    }
    // The layer set up for a window with the layout active and composition allowed.
    void Start(uint32_t layout) {
        // The layout has to be in the fake before ImeInitialize runs. The language change posted
        // below carries the same value.
        m_fake->layout = layout;
        ImeInitialize();
        ImeAttachWindow(IME_WINDOW);
        ImeEnable(IME_WINDOW);
        m_fake->Post(IME_WINDOW, WM_INPUTLANGCHANGE, 0, layout);
        // Takes the records made by the setup out of the queue, so the next call of Records
        // returns just what the test itself caused.
        Records();
    }
    std::vector<OsInputEvent>& Records() {
        // The previous batch is freed before the new one is read. A payload pointer, or a pointer
        // from Last, must not be used after another call of Records.
        FreeRecords();
        m_records = Testing::ReadInputRecords();
        return m_records;
    }
    // The fixture owns the payload of each record it has read. Clearing the list afterwards keeps
    // a second call, such as the one in TearDown, from freeing a block twice.
    void FreeRecords() {
        for (OsInputEvent& e : m_records)
            MemFree(e.payload);
        m_records.clear();
    }
    // Returns the newest record of the kind in the current batch, or null when there is none. The
    // loop runs to the end on purpose, as later matches replace earlier ones. The pointer leads
    // into m_records and goes stale when the batch is freed.
    const OsInputEvent* Last(uint32_t kind) {
        const OsInputEvent* found = nullptr;
        for (const OsInputEvent& e : m_records) {
            if (e.kind == kind)
                found = &e;
        }
        return found;
    }
    void SetText(const std::u16string& text, uint32_t caret, uint32_t start, uint32_t end) {
        // The length passed includes the terminator: "ab" is given as 3.
        OsInputImeSetText(text.c_str(), uint32_t(text.size() + 1));
        OsInputImeSetSelection(caret, start, end);
    }
    // Falls back to a zeroed composition when no record came, so a failed expectation is reported
    // and the test goes on instead of reading through null.
    Composition LastComposition() {
        const OsInputEvent* e = Last(OS_INPUT_IME_COMPOSITION);
        EXPECT_TRUE(e && e->payload);
        return e && e->payload ? ReadComposition(e->payload) : Composition{};
    }
    // The list is put into the fake before the notification, because the layer reads it in
    // response. The lParam of 1 has bit 0 set, which names the first candidate list.
    CandidatePage OpenCandidates(const std::vector<std::u16string>& strings, uint32_t selection,
                                 uint32_t pageStart, uint32_t pageSize) {
        m_fake->candidates = CImmFake::CandidateList(strings, selection, pageStart, pageSize);
        m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
        Records();
        const OsInputEvent* e = Last(OS_INPUT_IME_CANDIDATES_OPEN);
        EXPECT_TRUE(e && e->payload);
        return e && e->payload ? ReadCandidates(e->payload) : CandidatePage{};
    }

    std::unique_ptr<CImmFake> m_fake;
    // The current batch. Its payloads belong to the fixture until FreeRecords runs.
    std::vector<OsInputEvent> m_records;
};

// Checks the block as raw bytes rather than through ReadComposition, so a mistake shared by the
// writer and the reader of the layout cannot hide.
TEST_F(ImeLayer, CompositionPayloadHoldsHeaderWholeTextAndClauses) {
    Fake();
    Start(0x04110411);  // Japanese: clauses are read
    SetText(u"xy", 1, 1, 1);
    // A clause takes the attribute of its first character. Boundaries 0, 2, 4 give clauses at 0
    // and 2 with attributes 1 and 2, so the 9 at index 3 must not show up anywhere.
    m_fake->attributes = {1, 1, 2, 9};
    m_fake->clauses = {0, 2, 4};
    m_fake->Compose(IME_WINDOW, u"abcd", 3);
    Records();
    const OsInputEvent* e = Last(OS_INPUT_IME_COMPOSITION);
    ASSERT_TRUE(e && e->payload);
    // Byte for byte: event recordings keep these blocks.
    const uint32_t header[8] = {1, 5, 4, 1, 0, 2, 14, 24};
    // "abcd" goes in at caret 1 of "xy". The composed part spans 1 to 5, the caret is 1 + 3 = 4,
    // and the seven units with the terminator make the 14 bytes in the header.
    const char16_t text[7] = u"xabcdy";
    // Clause positions count from the start of the whole text, not of the composition: 0-2 and 2-4
    // are moved by the insertion point 1 to 1-3 and 3-5.
    const uint32_t clauses[6] = {1, 3, 1, 3, 5, 2};
    std::vector<uint8_t> expected(32 + 14 + 24);
    memcpy(expected.data(), header, 32);
    memcpy(expected.data() + 32, text, 14);
    // The clauses follow the text directly, at 32 + 14 = 46. There is no padding between them, so
    // they are not aligned to 4 bytes.
    memcpy(expected.data() + 46, clauses, 24);
    ASSERT_GE(MemSize(e->payload), expected.size());
    EXPECT_EQ(0, memcmp(e->payload, expected.data(), expected.size()));
}

// A committed string replaces the selected range and leaves an empty selection behind the inserted
// text.
TEST_F(ImeLayer, ResultStringsReplaceTheSelection) {
    struct Case {
        const char* name;
        std::u16string text;
        uint32_t caret, start, end;
        std::u16string result;
        std::u16string expected;
        uint32_t sel;
    };
    // The range is taken from the smaller to the larger end, whichever way it was selected.
    // Replacing 2 to 7 by three characters puts the caret at 2 + 3 = 5. Selecting from 7 back to 2
    // and inserting one gives 3. In the stale case both ends are cut to the length 3, so the caret
    // lands on 4.
    const Case cases[] = {
        {"three replace five", u"0123456789", 2, 2, 7, u"abc", u"01abc789", 5},
        {"left-to-right selection", u"0123456789", 7, 7, 2, u"x", u"01x789", 3},
        {"insert at caret", u"0123", 4, 4, 4, u"xy", u"0123xy", 6},
        // A selection past the text (the control's text changed since) stays inside it.
        {"stale selection", u"abc", 9, 12, 20, u"z", u"abcz", 4},
    };
    Fake();
    Start(0x04120412);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text, c.caret, c.start, c.end);
        m_fake->Commit(IME_WINDOW, c.result);
        Records();
        const Composition comp = LastComposition();
        EXPECT_EQ(comp.text, c.expected);
        EXPECT_EQ(comp.selStart, c.sel);
        EXPECT_EQ(comp.selEnd, c.sel);
        EXPECT_EQ(comp.composing, 0u);
    }
}

// Follows one syllable from its first letter through its change and commit to the end message,
// with exactly one record for each step.
TEST_F(ImeLayer, OneCompositionMakesRecordsInOrder) {
    Fake();
    Start(0x04120412);  // Korean: block caret
    SetText(u"ab", 2, 2, 2);
    // Read after each step, as the event loop reads them every frame: the record's block is
    // made from the composition when the record is read.
    m_fake->Compose(IME_WINDOW, u"\u3131", 1);
    ASSERT_EQ(Records().size(), 1u);  // the start of the composition makes none
    const Composition first = LastComposition();
    EXPECT_EQ(first.text, u"ab\u3131");
    // The unfinished syllable itself is shown as the selection, from the insertion point 2 to 3,
    // and the caret is 2 + 1.
    EXPECT_EQ(first.selStart, 2u);
    EXPECT_EQ(first.selEnd, 3u);
    EXPECT_EQ(first.caret, 3u);
    EXPECT_EQ(first.composing, 1u);
    EXPECT_EQ(first.blockCaret, 1u);
    m_fake->Compose(IME_WINDOW, u"\uac00", 1);
    ASSERT_EQ(Records().size(), 1u);
    // A second composition replaces the first one in the text. If it were added, the letter from
    // the step before would still stand in front of the syllable.
    EXPECT_EQ(LastComposition().text, u"ab\uac00");
    m_fake->resultStr = u"\uac00";
    // The result and the end message are posted one by one here, so that the record of each can be
    // read separately.
    m_fake->Post(IME_WINDOW, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    ASSERT_EQ(Records().size(), 1u);
    const Composition result = LastComposition();
    EXPECT_EQ(result.text, u"ab\uac00");
    EXPECT_EQ(result.composing, 0u);
    EXPECT_EQ(result.selStart, 3u);
    // The end message clears the caret, the block caret and the clauses, but the selection stays
    // behind the committed syllable at 3. Resetting it too would send the user's caret back to the
    // start of the text.
    m_fake->Post(IME_WINDOW, WM_IME_ENDCOMPOSITION, 0, 0);
    ASSERT_EQ(Records().size(), 1u);
    const Composition end = LastComposition();
    EXPECT_EQ(end.clauseCount, 0u);
    EXPECT_EQ(end.caret, 0u);
    EXPECT_EQ(end.blockCaret, 0u);
    EXPECT_EQ(end.selStart, 3u);
    EXPECT_EQ(end.selEnd, 3u);
    for (const OsInputEvent& e : m_records)
        EXPECT_EQ(e.kind, OS_INPUT_IME_COMPOSITION);
}

// Clauses come from pairs of neighbouring boundaries. A pair that runs backwards or past the
// composition is left out, and the pairs after it are still looked at.
TEST_F(ImeLayer, BadClauseBoundariesDropTheirRun) {
    struct Case {
        const char* name;
        std::vector<uint32_t> clauses;
        std::vector<uint32_t> expected;  // start, end, attribute
    };
    // The composition has length 3 and attributes 3, 1, 1. Boundaries 0, 2, 1, 3 give 0-2, then
    // the backward pair 2-1, which is dropped, then 1-3. With 0, 9, 3 the first pair passes the
    // end and the second runs backwards, so nothing is left. With 0, 2 the final boundary is short
    // of 3, so a run 2-3 with attribute 0 closes the gap.
    const Case cases[] = {
        {"increasing", {0, 1, 3}, {0, 1, 3, 1, 3, 1}},
        {"last boundary opens a run to the end", {0, 2}, {0, 2, 3, 2, 3, 0}},
        {"backwards", {0, 2, 1, 3}, {0, 2, 3, 1, 3, 1}},
        {"past the composition", {0, 9, 3}, {}},
        {"none", {}, {}},
    };
    Fake();
    Start(0x04110411);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake->attributes = {3, 1, 1};
        m_fake->clauses = c.clauses;
        m_fake->Compose(IME_WINDOW, u"abc", 0);
        Records();
        const Composition comp = LastComposition();
        EXPECT_EQ(comp.clauses, c.expected);
        // An empty commit finishes the composition without adding text, so the next case starts
        // from the same empty state.
        m_fake->Commit(IME_WINDOW, u"");
        Records();
    }
}

// Checks which part of the candidate list is copied into the payload. The language, the identified
// input method and the lengths of the strings all have a say in it.
TEST_F(ImeLayer, CandidatePages) {
    struct Case {
        const char* name;
        uint32_t layout;
        const char* imeFile;  // identifies the Simplified-Chinese input method when set
        std::vector<std::u16string> strings;
        // What the input method reports in its list. The layer may work out a different page,
        // which the want fields below describe.
        uint32_t selection, pageStart, pageSize;
        uint32_t wantSelection, wantStart, wantSize;
        std::vector<std::u16string> want;
    };
    std::vector<std::u16string> twenty, twelve;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(std::u16string(1, char16_t(u'a' + i)));
    for (int i = 0; i < 12; ++i)
        twelve.push_back(u"x");
    // The Japanese page start is worked out from the selection, not taken from the list's 0: 19 /
    // 9 is 2, and 2 * 9 is 18. Candidates 18 and 19 remain, so two strings are sent while the page
    // size stays 9.
    const std::vector<std::u16string> jpnPage(twenty.begin() + 18, twenty.end());
    // For identified Simplified Chinese the pages are filled by text length. Two strings of four
    // characters fill the first page, so the third string opens the next one: selecting it gives
    // start 2 and size 1, and selecting the first gives start 0 and size 2. A selection of -1
    // means that none is shown.
    const Case cases[] = {
        {"Japanese page from the selection", 0x04110411, nullptr, twenty, 19, 0, 9, 19, 18, 9, jpnPage},
        {"text stops at a control or space",
         0x04110411,
         nullptr,
         {u"ab cd", u"e\tf"},
         0,
         0,
         9,
         0,
         0,
         9,
         {u"ab", u"e"}},
        {"Korean shows no selection",
         0x04120412,
         nullptr,
         {u"a", u"b"},
         1,
         0,
         9,
         uint32_t(-1),
         0,
         9,
         {u"a", u"b"}},
        {"page size above ten is cut", 0x04090409, nullptr, twelve, 0, 0, 12, 0, 0, 10,
         std::vector<std::u16string>(10, u"x")},
        {"Simplified by length, third selected",
         0xE0210804,
         "MSSCIPYA.IME",
         {u"aaaa", u"bbbb", u"ccc"},
         2,
         0,
         9,
         2,
         2,
         1,
         {u"ccc"}},
        {"Simplified by length, first selected",
         0xE0210804,
         "MSSCIPYA.IME",
         {u"aaaa", u"bbbb", u"ccc"},
         0,
         0,
         9,
         0,
         0,
         2,
         {u"aaaa", u"bbbb"}},
        // Short candidates make a long page; the payload holds ten.
        {"Simplified page cut at ten", 0xE0210804, "MSSCIPYA.IME", twelve, 0, 0, 9, 0, 0, 9,
         std::vector<std::u16string>(9, u"x")},
        {"Simplified unidentified shows no selection",
         0xE0210804,
         nullptr,
         {u"a"},
         0,
         0,
         9,
         uint32_t(-1),
         0,
         9,
         {u"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake();
        // The file has to be registered before Start, since the layer identifies the input method
        // from its file name and version.
        if (c.imeFile) {
            m_fake->imeFileName = c.imeFile;
            m_fake->RegisterImeFile(c.imeFile, false, 4, 1, 0);
        }
        Start(c.layout);
        const CandidatePage page = OpenCandidates(c.strings, c.selection, c.pageStart, c.pageSize);
        // The header counts the whole list, not the page: 20 for the Japanese case, although two
        // strings are sent.
        EXPECT_EQ(page.header[1], c.strings.size());
        EXPECT_EQ(page.header[3], c.wantSelection);
        EXPECT_EQ(page.header[4], c.wantStart);
        EXPECT_EQ(page.header[5], c.wantSize);
        EXPECT_EQ(page.strings, c.want);
        // The layer is shut down here, while its fake still exists. The next pass replaces the
        // fake.
        ImeDestroy(IME_WINDOW);
        FreeRecords();
    }
}

TEST_F(ImeLayer, SimplifiedPageOfManyShortCandidatesHoldsTen) {
    Fake();
    m_fake->imeFileName = "MSSCIPYA.IME";
    m_fake->RegisterImeFile("MSSCIPYA.IME", false, 4, 1, 0);
    Start(0xE0210804);
    // Empty candidates never fill a page by length: the walk would take all fifteen.
    const CandidatePage page = OpenCandidates(std::vector<std::u16string>(15, u""), 0, 0, 9);
    // Twelve one-character candidates in the table above end their page after nine. Empty ones add
    // no length, so the limit of ten strings is what stops the walk here.
    EXPECT_EQ(page.header[5], 10u);
    EXPECT_EQ(page.header[6], 10u);
}

// The list comes from the input method, so its offsets, terminators and count must be checked
// against its real size. A string that fails is left out and the others are kept.
TEST_F(ImeLayer, CandidateListsFromOutsideAreChecked) {
    Fake();
    Start(0x04110411);
    std::vector<uint8_t> list = CImmFake::CandidateList({u"ok", u"bad", u"cut"}, 0, 0, 9);
    const uint32_t outside = 5000;
    // The offsets start at byte 24, behind six 32-bit fields, so the second one is at 24 + 4.
    memcpy(list.data() + 24 + 4, &outside, 4);  // second string's offset outside the list
    list.resize(list.size() - 2);               // third string loses its terminator
    const uint32_t size = uint32_t(list.size());
    // The size field is corrected to match the shortened block. The list then looks consistent as
    // a whole, and the cut string has to be noticed by its missing terminator.
    memcpy(list.data(), &size, 4);
    m_fake->candidates = list;
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    Records();
    const OsInputEvent* e = Last(OS_INPUT_IME_CANDIDATES_CHANGED);
    ASSERT_TRUE(e && e->payload);
    EXPECT_EQ(ReadCandidates(e->payload).strings, std::vector<std::u16string>{u"ok"});

    // A count far beyond the list reads only what the list holds.
    list = CImmFake::CandidateList({u"a"}, 0, 0, 9);
    // With four bytes for each offset this count needs 0x40000000 * 4 = 2^32 bytes, which becomes
    // 0 in 32-bit arithmetic. A bounds check done by such a multiplication would let it through.
    const uint32_t huge = 0x40000000;
    memcpy(list.data() + 8, &huge, 4);
    m_fake->candidates = list;
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    Records();
    e = Last(OS_INPUT_IME_CANDIDATES_CHANGED);
    ASSERT_TRUE(e && e->payload);
    EXPECT_EQ(ReadCandidates(e->payload).strings, std::vector<std::u16string>{u"a"});

    // No list: no payload, no record.
    m_fake->candidates.clear();
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    EXPECT_TRUE(Records().empty());
}

// For Korean and Chinese the state is on when the input method is open and bit 0 of the conversion
// mode, the native mode, is set. Japanese and other languages report the open flag alone.
TEST_F(ImeLayer, OpenStateFollowsNativeModeForKoreanAndChinese) {
    struct Case {
        const char* name;
        uint32_t layout;
        bool open;
        uint32_t conversion;
        uint32_t value, language;
    };
    // The value packs two things: bit 0 is the state and the upper 16 bits hold the Traditional
    // indicator. Shifting binds tighter than the bitwise or, so 1 | 11 << 16 is 0x000B0001. The
    // indicator is absent when the state is 0, as in the alphanumeric row.
    const Case cases[] = {
        {"Korean alphanumeric", 0x04120412, true, 0, 0, IME_LANG_KOR},
        {"Korean native", 0x04120412, true, 1, 1, IME_LANG_KOR},
        {"Korean closed", 0x04120412, false, 1, 0, IME_LANG_KOR},
        {"Simplified alphanumeric", 0x08040804, true, 0, 0, IME_LANG_CHS},
        {"Traditional alphanumeric", 0xE0200404, true, 0, 0, IME_LANG_CHT},
        // The Traditional indicator rides in the high half: kind 32 shows 11.
        {"Traditional native", 0xE0200404, true, 1, 1 | 11 << 16, IME_LANG_CHT},
        {"Japanese alphanumeric", 0x04110411, true, 0, 1, IME_LANG_JPN},
        {"English", 0x04090409, true, 0, 1, IME_LANG_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start is not used here, because it would take away the record of the language change,
        // which is one of the three this test counts.
        Fake();
        m_fake->open = c.open;
        m_fake->conversion = c.conversion;
        m_fake->layout = c.layout;
        ImeInitialize();
        ImeAttachWindow(IME_WINDOW);
        ImeEnable(IME_WINDOW);
        m_fake->Post(IME_WINDOW, WM_INPUTLANGCHANGE, 0, c.layout);
        m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
        m_fake->Post(IME_WINDOW, WM_IME_SETCONTEXT, 1, 0);
        // The language change, the open-status notification and the context message each report
        // the full state again, so the three records must be equal.
        ASSERT_EQ(Records().size(), 3u);
        for (const OsInputEvent& e : m_records) {
            EXPECT_EQ(e.kind, OS_INPUT_IME_STATE);
            EXPECT_EQ(e.x, 0);
            EXPECT_EQ(e.value, c.value);
            EXPECT_EQ(e.extra, c.language);
        }
        ImeDestroy(IME_WINDOW);
    }
}

// A nonzero answer keeps the message from the system's default handling. Some messages are held
// back only by a full-screen window, which is recognised by its popup style.
TEST_F(ImeLayer, WhichMessagesTheWindowProcedureSwallows) {
    struct Case {
        uint32_t message, wParam, lParam;
        uint32_t windowed, fullScreen;
    };
    // Closing candidates is swallowed when the lParam names a list the layer draws. With an lParam
    // of 0 no list is named, and the message passes on in both modes.
    const Case cases[] = {
        {WM_IME_SETCONTEXT, 1, 0, 0, 1},
        {WM_IME_NOTIFY, IMN_OPENSTATUSWINDOW, 0, 0, 1},
        {WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, 0, 1},
        {WM_IME_STARTCOMPOSITION, 0, 0, 1, 1},
        {WM_INPUTLANGCHANGE, 0, 0x04090409, 1, 1},
        {WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, 1, 1},
        {WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0, 0, 0},
        {WM_IME_NOTIFY, 0x10, 0, 1, 1},
        {WM_CHAR, 'a', 0, 0, 0},
    };
    Fake();
    Start(0x04090409);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << c.wParam);
        m_fake->windowStyle = 0;
        EXPECT_EQ(m_fake->Post(IME_WINDOW, c.message, c.wParam, c.lParam), c.windowed);
        // The style changes between two posts while the layer keeps running, so the answer has to
        // follow the style at the time of the message and not one remembered from ImeAttachWindow.
        m_fake->windowStyle = WS_POPUP;
        EXPECT_EQ(m_fake->Post(IME_WINDOW, c.message, c.wParam, c.lParam), c.fullScreen);
    }
}

// When the input method takes a key, the key-down message carries VK_PROCESSKEY in place of the
// key. The real key is then asked from the input method, and certain combinations are eaten.
TEST_F(ImeLayer, HotKeysDeliveredAsProcessKeyAreEaten) {
    struct Row {
        bool ctrl, shift;
        uint32_t key;
    };
    // The keys the input method eats, each only with exactly its modifiers.
    const Row rows[] = {
        {true, false, 0x08},  {true, false, 0x38},  {true, false, 0x59},  {true, false, 0x20},
        {true, false, 0x2E},  {false, false, 0x5D}, {false, false, 0x71}, {false, false, 0x72},
        {false, false, 0x73}, {false, false, 0x74}, {false, true, 0x75},  {true, false, 0x76},
        {false, true, 0x76},  {false, true, 0x77},  {true, false, 0x78},  {true, false, 0x79},
        {true, true, 0x79},   {true, false, 0x7A},  {true, false, 0x7B},
    };
    Fake();
    Start(0x04110411);
    // Sends one key-down message through ImeGetMessage and returns whether it was eaten. The
    // wParam is what the message carries, and the key is what the fake reports as the real one, so
    // the two can differ.
    auto eaten = [&](bool ctrl, bool shift, uint32_t key, uint32_t wParam) {
        // The modifiers of the previous call are dropped first. Otherwise a held Ctrl would carry
        // over into the next combination.
        m_fake->keysHeld.clear();
        if (ctrl)
            m_fake->keysHeld.insert(VK_CONTROL);
        if (shift)
            m_fake->keysHeld.insert(VK_SHIFT);
        m_fake->virtualKey = key;
        EXPECT_TRUE(OsMsgPost(IME_WINDOW, WM_KEYDOWN, wParam, 1));
        OsMsg msg;
        bool eat = false;
        EXPECT_TRUE(ImeGetMessage(&msg, &eat));
        return eat;
    };
    // Tries all 4 * 256 = 1024 combinations, so a key eaten with too few or too many modifiers is
    // found as well. Key 0x76, for example, is eaten with Ctrl or with Shift, but not alone and
    // not with both.
    for (bool ctrl : {false, true}) {
        for (bool shift : {false, true}) {
            for (uint32_t key = 0; key < 0x100; ++key) {
                bool inTable = false;
                for (const Row& row : rows)
                    inTable = inTable || (row.ctrl == ctrl && row.shift == shift && row.key == key);
                EXPECT_EQ(eaten(ctrl, shift, key, VK_PROCESSKEY), inTable)
                    << ctrl << shift << " " << std::hex << key;
            }
        }
    }
    // A real key is never eaten, whatever the modifiers.
    EXPECT_FALSE(eaten(true, false, 0x76, 0x76));
}

// Sends each command number and compares what arrives at the input method, in order, including the
// context it is sent to.
TEST_F(ImeLayer, CommandsReachTheInputMethod) {
    Fake();
    Start(0x04110411);
    // The one context the layer created for itself. The handle is copied, because the set is empty
    // after ImeDestroy.
    const HImc own = *m_fake->created.begin();
    ImeCommand(IME_WINDOW, 2, 0, 0);
    ImeCommand(IME_WINDOW, 3, 0, 4);
    ImeCommand(IME_WINDOW, 4, 0, 7);
    ImeCommand(IME_WINDOW, 5, 0, 0);
    ImeCommand(IME_WINDOW, 6, 0, 0);
    struct N {
        uint32_t action, index, value;
    };
    // Five commands make six notifications: command 4 first selects candidate 7 and then makes 7
    // the start of the page. Commands 5 and 6 end the composition, the first by cancelling it and
    // the second by completing it.
    const N want[] = {{NI_CLOSECANDIDATE, 0, 0},          {NI_SELECTCANDIDATESTR, 0, 4},
                      {NI_SELECTCANDIDATESTR, 0, 7},      {NI_SETCANDIDATE_PAGESTART, 0, 7},
                      {NI_COMPOSITIONSTR, CPS_CANCEL, 0}, {NI_COMPOSITIONSTR, CPS_COMPLETE, 0}};
    ASSERT_EQ(m_fake->notifies.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(m_fake->notifies[i].imc, own);
        EXPECT_EQ(m_fake->notifies[i].action, want[i].action);
        EXPECT_EQ(m_fake->notifies[i].index, want[i].index);
        EXPECT_EQ(m_fake->notifies[i].value, want[i].value);
    }
    // Disabling detaches the own context: compositions are no longer read.
    ImeCommand(IME_WINDOW, 0, 0, 0);
    EXPECT_EQ(m_fake->associated[IME_WINDOW], 0u);
    m_fake->Compose(IME_WINDOW, u"a", 1);
    // A record is still made while the layer is disabled, but its text is empty, because no
    // context is associated that the composition could be read from.
    EXPECT_EQ(ReadComposition(Records().at(0).payload).text, u"");
    ImeCommand(IME_WINDOW, 1, 0, 0);
    // Enabling again brings back the same context. No second one is created.
    EXPECT_EQ(m_fake->associated[IME_WINDOW], own);
    EXPECT_ASSERT(ImeCommand(IME_WINDOW, 7, 0, 0), "No valid case for switch variable 'command'");

    OsInputImePageDown();
    OsInputImePageUp();
    // Paging is sent as key presses and not as notifications: page down is VK_NEXT and page up is
    // VK_PRIOR.
    EXPECT_EQ(m_fake->keys, (std::vector<uint32_t>{VK_NEXT, VK_PRIOR}));

    // Destroying gives the window its first context back and removes the own one.
    ImeDestroy(IME_WINDOW);
    EXPECT_EQ(m_fake->associated[IME_WINDOW], m_fake->DefaultContext());
    EXPECT_TRUE(m_fake->created.empty());
}

// Each case leaves some functions out of the library. The layer must skip the calls it cannot make
// and still produce its records.
TEST_F(ImeLayer, AbsentEntryPointsAreSkipped) {
    struct Case {
        std::vector<std::string> omit;
        uint32_t stateValue;
        std::u16string composed;
    };
    // Without a context neither the state nor the text can be read. Without the open status the
    // state is 0 while the text still arrives, and without the composition functions it is the
    // other way round. The last group affects setup and commands, so both reads still work.
    const Case cases[] = {
        {{"ImmGetContext"}, 0, u""},
        {{"ImmGetOpenStatus"}, 0, u"k"},
        {{"ImmGetCompositionStringW", "ImmGetCompositionStringA"}, 1, u""},
        {{"ImmAssociateContext", "ImmCreateContext", "ImmNotifyIME", "ImmReleaseContext"}, 1, u"k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.omit.front());
        Fake(c.omit);
        Start(0x04120412);
        m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
        m_fake->Compose(IME_WINDOW, u"k", 1);
        // Cancelling goes through ImmNotifyIME, which the last case lacks. The command must then
        // do nothing rather than call through a null pointer.
        ImeCommand(IME_WINDOW, 5, 0, 0);
        Records();
        ASSERT_TRUE(Last(OS_INPUT_IME_STATE));
        EXPECT_EQ(Last(OS_INPUT_IME_STATE)->value, c.stateValue);
        EXPECT_EQ(LastComposition().text, c.composed);
        ImeDestroy(IME_WINDOW);
        FreeRecords();
    }
    // No imm32 at all: the layer still runs, with nothing to read.
    m_fake.reset();
    ImmRegisterLibrary("imm32.dll", nullptr, 0, nullptr);
    ImeInitialize();
    ImeAttachWindow(IME_WINDOW);
    OsInputOnMessage(IME_WINDOW, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    // The composition message still makes its record, although there was no function to read any
    // text with.
    EXPECT_EQ(Records().size(), 1u);
    ImeDestroy(IME_WINDOW);
    // Taken back by hand, after the layer is shut down. TearDown resets m_fake, which is already
    // empty at this point.
    ImmUnregisterLibrary("imm32.dll");
}

// A candidate block travels inside a queued message until the record is read. Whoever drops the
// message has to free the block.
TEST_F(ImeLayer, BlocksOfRecordsNotMadeAreFreed) {
    Fake();
    Start(0x04110411);
    m_fake->candidates = CImmFake::CandidateList({u"a"}, 0, 0, 9);
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    // Gone before the record is read: the block goes with it (the leak checker watches).
    ImeDestroy(IME_WINDOW);
    EXPECT_TRUE(Records().empty());
    // Private messages that carry no block make their records; ones that need one make none.
    ASSERT_FALSE(OsInputPushRecord({IME_WINDOW, OS_MSG_IME_COMPOSITION, 0, 0, nullptr}));
    // A close message carries nothing by design, so a null block is accepted here, while the
    // composition message above is refused for the same null.
    ASSERT_TRUE(OsInputPushRecord({IME_WINDOW, OS_MSG_IME_CANDIDATES_CLOSE, 0, 0, nullptr}));
}

// Feeds the layer's private messages straight to the record maker and checks the record each of
// them becomes. The input method takes no part in this.
TEST_F(ImeLayer, PrivateMessagesBecomeTheirRecords) {
    Fake();
    Start(0x04110411);
    // The message takes over this block. The test does not free it, even though no record points
    // to it afterwards.
    auto* state = static_cast<OsInputEvent*>(MemAlloc(sizeof(OsInputEvent), 0, __FILE__, __LINE__));
    *state = {OS_INPUT_IME_SELECTION, 3, 0, 1, 4, nullptr};
    ASSERT_TRUE(OsInputPushRecord({IME_WINDOW, OS_MSG_IME_RECORD, 0, 0, state}));
    struct P {
        uint32_t message;
        uint32_t kind;
        bool block;
    };
    const P messages[] = {{OS_MSG_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION, true},
                          {OS_MSG_IME_CANDIDATES_OPEN, OS_INPUT_IME_CANDIDATES_OPEN, true},
                          {OS_MSG_IME_CANDIDATES_CHANGED, OS_INPUT_IME_CANDIDATES_CHANGED, true},
                          {OS_MSG_IME_CANDIDATES_CLOSE, OS_INPUT_IME_CANDIDATES_CLOSE, false},
                          {OS_MSG_IME_READING, OS_INPUT_IME_READING, true},
                          {OS_MSG_IME_READING_CLOSE, OS_INPUT_IME_READING_CLOSE, false}};
    // The 8-byte blocks are left unfilled. These messages pass their block on as the payload
    // without looking inside, and the fixture frees it with the records.
    for (const P& p : messages)
        ASSERT_TRUE(OsInputPushRecord(
            {IME_WINDOW, p.message, 0, 0, p.block ? MemAlloc(8, 0, __FILE__, __LINE__) : nullptr}));
    ASSERT_EQ(Records().size(), 1 + std::size(messages));
    EXPECT_EQ(m_records[0].kind, OS_INPUT_IME_SELECTION);
    EXPECT_EQ(m_records[0].x, 3);
    EXPECT_EQ(m_records[0].extra, 4u);
    // A state message is copied field by field into the record. Its block is not attached as a
    // payload, unlike the blocks of the messages below.
    EXPECT_EQ(m_records[0].payload, nullptr);
    for (size_t i = 0; i < std::size(messages); ++i) {
        EXPECT_EQ(m_records[i + 1].kind, messages[i].kind);
        // The index is moved by one because the state record comes first.
        EXPECT_EQ(m_records[i + 1].payload != nullptr, messages[i].block);
    }
}

// Chinese input methods.

TEST_F(ImeLayer, FileNamesGiveKindsAndAcceptedFilesIdentify) {
    // The kind comes from the file name where that is known and otherwise from the low bits of the
    // layout's upper half: 0xE020 gives 0x20, which is 32. An input method is identified if its
    // file exports the reading functions or if its name, version and language are among the
    // accepted ones.
    struct Case {
        const char* file;
        uint32_t layout;
        bool readingExport;
        uint32_t major, minor;
        bool identified;
        uint32_t kind;
    };
    const Case cases[] = {
        {"UNISPXX.IME", 0xE0210804, true, 5, 0, true, 34},  // shares only "unisp"
        {"winabc.ime", 0xE0210804, true, 5, 0, true, 16},
        {"pyjj4.ime", 0xE0030804, true, 5, 0, true, 3},  // kind 5 or less: the layout's
        {"TINTLGNT.IME", 0xE0200404, false, 5, 1, true, 32},
        {"cintlgnt.ime", 0xE0200404, false, 4, 2, true, 32},
        {"MSTCIPHA.IME", 0xE0200404, false, 6, 0, true, 32},
        {"PINTLGNT.IME", 0xE0200404, false, 4, 3, true, 32},
        {"MSSCIPYA.IME", 0xE0200804, false, 5, 3, true, 32},
        {"IMSC40W.IME", 0xE0200804, false, 4, 1, true, 32},
        {"IMSC40W.IME", 0xE0200804, false, 4, 5, false, 32},  // a version of no known layout
        {"OTHER.IME", 0xE0200404, false, 5, 1, false, 32},
        {"TINTLGNT.IME", 0xE0200412, false, 5, 1, false, 32},  // not a Chinese language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Fake();
        m_fake->imeFileName = c.file;
        m_fake->layout = c.layout;
        m_fake->RegisterImeFile(c.file, c.readingExport, c.major, c.minor, 0);
        ImeInitialize();
        ImeId id;
        EXPECT_EQ(ImeGetId(&id), c.identified);
        EXPECT_EQ(id.kind, c.kind);
        if (c.identified) {
            // The identification packs the version and the language into one number: version 5.1
            // with language 0x0404 becomes 0x05010404.
            EXPECT_EQ(id.id, c.major << 24 | c.minor << 16 | (c.layout & 0xFFFF));
        }
        // The second call for the same layout reads nothing.
        const uint32_t names = m_fake->Calls("ImmGetIMEFileNameA");
        ImeId again;
        EXPECT_EQ(ImeGetId(&again), c.identified);
        EXPECT_EQ(again.id, id.id);
        EXPECT_EQ(m_fake->Calls("ImmGetIMEFileNameA"), names);
        ImeDestroy(IME_WINDOW);
    }
    // An oversized version record is unreadable.
    Fake();
    m_fake->imeFileName = "TINTLGNT.IME";
    m_fake->layout = 0xE0200404;
    // The same file, version and layout as an accepted row above. The size of the version record,
    // the last argument, is what makes the difference.
    m_fake->RegisterImeFile("TINTLGNT.IME", false, 5, 1, 0, 8193);
    ImeInitialize();
    ImeId id;
    EXPECT_FALSE(ImeGetId(&id));
}

// Private data of the older input methods: a context block whose 32-bit pointers lead to the
// reading, per version.
struct PrivateLayout {
    uint32_t major, minor, lang, version2;
    // The offset of the pointer to follow in each block. The first is an offset into the context's
    // private data, and each further one into the block just reached.
    std::vector<uint32_t> hops;
    // Offsets within the last block: the length, the cursor and the first character of the
    // reading.
    uint32_t lenAt, cursorAt, charsAt;
    bool ansi;
    // The private data must be larger than this many bytes. A block of exactly this size is
    // refused.
    uint32_t minimum;
};

// Builds the chain of blocks a layout describes, with the reading in the last one. The final block
// must have room for the length and cursor fields, which are written without a check. Tests that
// need a smaller block shrink it afterwards.
void BuildPrivate(CImmFake& fake, const PrivateLayout& l, const std::string& reading, uint32_t cursor,
                  uint32_t finalBytes = 400) {
    fake.blocks.clear();
    // Takes whichever is larger, room beyond the minimum or room for the pointer. A minimum of 28
    // with the pointer at 32 gives 36 both ways. A minimum of 12 with the pointer at 12 gives 20
    // rather than 16.
    std::vector<uint8_t> first(l.minimum + 8 > l.hops[0] + 4 ? l.minimum + 8 : l.hops[0] + 4);
    // Pointers are 32-bit numbers that serve as keys into the fake's block table, not real
    // addresses.
    uint32_t pointer = 0x1000;
    memcpy(first.data() + l.hops[0], &pointer, 4);
    fake.privateData = first;
    // Starts at 1 because the first hop is already in the private data. For hops 4 and 24 the
    // private data holds 0x1000 at byte 4, block 0x1000 holds 0x2000 at byte 24, and the reading
    // goes into block 0x2000.
    for (size_t i = 1; i < l.hops.size(); ++i) {
        std::vector<uint8_t> mid(64);
        const uint32_t next = pointer + 0x1000;
        memcpy(mid.data() + l.hops[i], &next, 4);
        fake.blocks[pointer] = mid;
        pointer = next;
    }
    std::vector<uint8_t> last(finalBytes);
    // The stated length is in bytes for the ANSI layout and in UTF-16 units for the others, as the
    // input methods themselves store it.
    const uint32_t len = l.ansi ? uint32_t(reading.size()) : uint32_t(Testing::Wide(reading).size());
    memcpy(last.data() + l.lenAt, &len, 4);
    memcpy(last.data() + l.cursorAt, &cursor, 4);
    if (l.ansi) {
        memcpy(last.data() + l.charsAt, reading.data(), reading.size());
    } else {
        const std::u16string wide = Testing::Wide(reading);
        memcpy(last.data() + l.charsAt, wide.data(),
               std::min<size_t>(wide.size() * 2, finalBytes - l.charsAt));
    }
    fake.blocks[pointer] = last;
}

class ImeReading : public ImeLayer {
protected:
    void Identify(const PrivateLayout& l, const char* file) {
        Fake();
        m_fake->imeFileName = file;
        // The upper half 0xE020 gives kind 32, so the version and the file name decide how the
        // private data is read.
        m_fake->layout = 0xE0200000 | l.lang;
        m_fake->RegisterImeFile(file, false, l.major, l.minor, l.version2);
        Start(m_fake->layout);
    }
    // Sends a private notification, on which the layer reads the input method's private data anew,
    // and returns the reading that was recorded.
    Reading Notify() {
        m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 1);
        Records();
        const OsInputEvent* e = Last(OS_INPUT_IME_READING);
        EXPECT_TRUE(e && e->payload);
        return e && e->payload ? ReadReading(e->payload) : Reading{};
    }
};

TEST_F(ImeReading, PrivateDataPerVersion) {
    // The first two rows share version 4.1 and differ in the fourth number alone, which moves the
    // pointer from byte 28 to byte 32. Rows with two offsets go through a block in between.
    const PrivateLayout layouts[] = {
        {4, 1, 0x0804, 1, {28}, 156, 160, 56, false, 28},  {4, 1, 0x0804, 2, {32}, 156, 160, 56, false, 28},
        {4, 2, 0x0804, 0, {32}, 96, 100, 64, false, 32},   {4, 2, 0x0404, 0, {24}, 156, 160, 56, false, 24},
        {4, 4, 0x0404, 0, {24}, 156, 160, 56, false, 24},  {5, 0, 0x0404, 0, {12, 32}, 80, 84, 64, true, 12},
        {5, 1, 0x0404, 0, {4, 24}, 96, 100, 64, false, 4}, {6, 0, 0x0804, 0, {4, 24}, 96, 100, 64, false, 4},
    };
    for (const PrivateLayout& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.major << "." << l.minor << " " << std::hex << l.lang);
        Identify(l, l.lang == 0x0404 ? "TINTLGNT.IME" : "MSSCIPYA.IME");
        if (l.ansi)
            BuildPrivate(*m_fake, l,
                         "\xa4\xa4\xa4\xe5"
                         "a",
                         2);  // BIG5: two characters, then one byte
        else
            BuildPrivate(*m_fake, l, "\xe3\x84\x85\xe3\x84\x86", 1);
        const Reading r = Notify();
        if (l.ansi) {
            // Five bytes become three characters, two double-byte ones and a single letter, so the
            // count in the record is of characters and not of the stated bytes.
            EXPECT_EQ(r.text, u"\u4e2d\u6587a");
            EXPECT_EQ(r.cursor, 1u);  // the first character at or after byte 2
        } else {
            EXPECT_EQ(r.text, u"\u3105\u3106");
            EXPECT_EQ(r.cursor, 1u);
        }
        ImeDestroy(IME_WINDOW);
        FreeRecords();
    }
}

// Each length and pointer in the private data is checked against the block it lies in, so a
// damaged block gives a shorter or an empty reading.
TEST_F(ImeReading, PrivateReadsStayInsideTheirBlocks) {
    const PrivateLayout l = {4, 1, 0x0804, 5, {32}, 156, 160, 56, false, 28};
    struct Case {
        const char* name;
        uint32_t privateBytes;  // of the context's block
        uint32_t finalBytes;
        uint32_t statedLength;
        uint32_t count;
    };
    // The cut case counts (164 - 56) / 2 = 54 characters, far fewer than the 1000 stated. In the
    // case of 158 bytes the length field at 156 needs bytes up to 160, so the reading is dropped
    // although its characters would fit.
    const Case cases[] = {
        {"whole", 36, 400, 3, 3},
        // Big enough by the minimum (over 28) but the pointer at 32 lies past the block.
        {"pointer past the block", 30, 400, 3, 0},
        // The characters start at 56: a block of 164 bytes holds 54 of them.
        {"length cut to the block", 36, 164, 1000, 54},
        {"length fields past the block", 36, 158, 3, 0},
        {"minimum not exceeded", 28, 400, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Identify(l, "MSSCIPYA.IME");
        BuildPrivate(*m_fake, l, "\xe3\x84\x85\xe3\x84\x86\xe3\x84\x87", 0);
        m_fake->privateData.resize(c.privateBytes);
        // This layout has a single hop, so the first block in the table is the one with the
        // reading.
        std::vector<uint8_t>& last = m_fake->blocks.begin()->second;
        // The length is written before the block is shrunk. At 158 bytes the field would no longer
        // fit.
        memcpy(last.data() + l.lenAt, &c.statedLength, 4);
        last.resize(c.finalBytes);
        const Reading r = Notify();
        // A refused read still makes a record, with a count of 0, so the display learns that there
        // is nothing to show.
        EXPECT_EQ(r.count, c.count);
        if (c.count == 3) {
            EXPECT_EQ(r.text, u"\u3105\u3106\u3107");
        }
        ImeDestroy(IME_WINDOW);
        FreeRecords();
    }
}

// Covers an input method that exports its reading through functions of its own, so that no private
// block has to be followed.
TEST_F(ImeReading, ExportedReadingAndSwallowedNotifications) {
    Fake();
    m_fake->imeFileName = "NEWIME.IME";
    m_fake->RegisterImeFile("NEWIME.IME", true, 6, 0, 0);
    m_fake->reading = u"\u3105\u3106\u3107";
    m_fake->readingCursor = 2;
    m_fake->readingVertical = true;
    Start(0xE0210404);
    EXPECT_EQ(m_fake->Calls("ShowReadingWindow"), 1u);  // hidden at the language change
    // 0x06000404 swallows its private notifications 0x10, 0x11, 0x1A-0x1C only.
    EXPECT_EQ(m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 0x10), 1u);
    EXPECT_EQ(m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 1), 0u);
    // Both notifications made a reading record, the swallowed one too. Swallowing changes the
    // answer to the system and not whether the reading is read.
    ASSERT_EQ(Records().size(), 2u);
    const Reading r = ReadReading(m_records[0].payload);
    EXPECT_EQ(r.text, u"\u3105\u3106\u3107");
    EXPECT_EQ(r.cursor, 2u);
    EXPECT_EQ(r.horizontal, 0u);
    // With the candidates open the reading is not read, and no record is made.
    m_fake->candidates = CImmFake::CandidateList({u"a"}, 0, 0, 9);
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    m_fake->Post(IME_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 1);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(m_records[0].kind, OS_INPUT_IME_CANDIDATES_OPEN);
}

// With an unidentified Traditional Chinese input method there is no other way to get the reading,
// so the composition string is shown as the reading instead.
TEST_F(ImeReading, UnknownTraditionalCompositionBecomesTheReading) {
    Fake();
    Start(0xE0200404);  // no input-method file: not identified
    SetText(u"ab", 2, 2, 2);
    m_fake->Compose(IME_WINDOW, u"\u3105\u3106", 2);
    Records();
    const OsInputEvent* e = Last(OS_INPUT_IME_READING);
    ASSERT_TRUE(e && e->payload);
    const Reading r = ReadReading(e->payload);
    EXPECT_EQ(r.text, u"\u3105\u3106");
    EXPECT_EQ(r.horizontal, 1u);
    // A composition used as a reading brings no cursor of its own, and -1 marks it as absent.
    EXPECT_EQ(r.cursor, uint32_t(-1));
    EXPECT_EQ(LastComposition().text, u"ab");  // the record is left alone
}

TEST_F(ImeReading, KeyboardMappingDecidesOrientation) {
    Testing::TempDir dir;
    // Declared after the directory, so it is undone first: the variable is restored before the
    // directory it names is removed.
    Testing::EnvScope config("XDG_CONFIG_HOME", dir.Path().c_str());
    struct Case {
        uint32_t major, minor;
        const char16_t* key;
        uint32_t mapping;
        bool horizontal;
    };
    // The version decides which key is read and how its value is judged. The value 0x24 means
    // horizontal for 5.1 under MSTCIPH but not for 5.0 under TINTLGNT, and 0x22 is horizontal for
    // 5.2 but not for 6.0.
    const Case cases[] = {
        {5, 1, u"MSTCIPH", 0x24, true},   {5, 0, u"TINTLGNT", 0x24, false}, {5, 0, u"TINTLGNT", 0x23, true},
        {5, 2, u"MSTCIPH", 0x22, true},   {6, 0, u"MSTCIPH", 0x22, false},  {4, 2, u"TINTLGNT", 0x122, true},
        {5, 1, u"TINTLGNT", 0x24, false},  // the other key is not read for 5.1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << std::hex << c.mapping);
        HOsRegKey key = OsRegCreateKey(
            HKEY_CURRENT_USER,
            (std::u16string(u"software\\microsoft\\windows\\currentversion\\") + c.key).c_str(),
            KEY_ALL_ACCESS);
        ASSERT_TRUE(key);
        ASSERT_EQ(OsRegWriteDword(key, u"keyboard mapping", c.mapping), 0u);
        OsRegCloseKey(key);
        Fake();
        m_fake->layout = 0xE0200404;
        ImeInitialize();
        // The identification is put together by hand, so no input-method file is needed. For 5.1
        // it is 0x05010404 with kind 32.
        const ImeId id = {c.major << 24 | c.minor << 16 | 0x0404, 0, 32};
        EXPECT_EQ(ImeIsReadingHorizontal(id), c.horizontal);
        ImeDestroy(IME_WINDOW);
        // Both keys are deleted after each case. The last case would otherwise find the MSTCIPH
        // value of an earlier one and come out horizontal.
        OsRegDeleteKey(HKEY_CURRENT_USER, u"software\\microsoft\\windows\\currentversion\\MSTCIPH");
        OsRegDeleteKey(HKEY_CURRENT_USER, u"software\\microsoft\\windows\\currentversion\\TINTLGNT");
    }
    // Always horizontal: three layouts, and an unidentified input method.
    Fake();
    // Kind 9 is one of the three layouts. The same version 5.1 with kind 32 came out vertical in
    // the table above, so here the kind alone decides.
    m_fake->layout = 0xE0090404;
    ImeInitialize();
    EXPECT_TRUE(ImeIsReadingHorizontal({0x05010404, 0, 9}));
    EXPECT_TRUE(ImeIsReadingHorizontal({0, 0, 0}));
}

TEST_F(ImeReading, Indicators) {
    Fake();
    struct Case {
        uint32_t kind, indicator;
    };
    for (const Case& c : {Case{32, 11}, Case{31, 10}, Case{12, 0}, Case{9, 9}, Case{1, 1}, Case{0, 0}}) {
        // The kind is put into the upper half of the layout: 32 gives 0xE0200404. Kinds without an
        // indicator, such as 12 and 0, give 0.
        Start(0xE0000404 | c.kind << 16);
        EXPECT_EQ(ImeChtIndicator(), c.indicator) << c.kind;
        ImeDestroy(IME_WINDOW);
    }
    // After ImeDestroy neither Chinese language is current, so both functions must stop at their
    // assertion instead of returning a number.
    EXPECT_ASSERT(ImeChtIndicator(), "s_imeCurLang == IME_LANG_CHT");
    EXPECT_ASSERT(ImeChsIndicator(), "s_imeCurLang == IME_LANG_CHS");
    for (const Case& c : {Case{14, 6}, Case{16, 4}, Case{33, 7}, Case{34, 8}, Case{5, 5}, Case{20, 0}}) {
        Start(0xE0000804 | c.kind << 16);
        EXPECT_EQ(ImeChsIndicator(), c.indicator) << c.kind;
        ImeDestroy(IME_WINDOW);
    }
}

// A typed character gets a second record for the input method when the state, the held keys and
// the kind allow it. The ordinary character record is made in each case.
TEST_F(ImeReading, SimplifiedCharactersBecomeInputMethodCharacters) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t character;
        std::vector<uint32_t> held;
        bool caps;
        bool open;
        uint32_t conversion;
        bool ime;
    };
    // Kind 4 with caps lock passes characters on even when closed and without native mode. Keypad
    // keys are told from the main row by the key held down: '*' + 0x40 is 0x6A, the keypad's
    // multiply key, and '3' + 0x30 is 0x63, keypad 3.
    const Case cases[] = {
        {"open input method", 7, 'a', {}, false, true, 1, true},
        {"no conversion and symbol mode", 7, 'a', {}, false, true, 0x500, false},
        {"closed", 7, 'a', {}, false, false, 1, false},
        {"shift held", 7, 'a', {VK_SHIFT}, false, true, 1, false},
        {"kind 4 with caps lock", 4, 'a', {}, true, false, 0, true},
        {"kind 4 keypad operator", 4, '*', {'*' + 0x40}, true, true, 1, false},
        {"kind 5 keypad digit", 5, '3', {'3' + 0x30}, false, true, 1, false},
        {"kind 5 row digit", 5, '3', {}, false, true, 1, true},
        {"kind 33", 33, 'a', {}, false, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake();
        Start(0xE0000804 | c.kind << 16);
        // The keys and modes are set after Start, so the decision has to be made from the state at
        // the moment the character arrives.
        m_fake->keysHeld = {c.held.begin(), c.held.end()};
        m_fake->capsLock = c.caps;
        m_fake->open = c.open;
        m_fake->conversion = c.conversion;
        m_fake->Post(IME_WINDOW, WM_CHAR, c.character, 1);
        Records();
        ASSERT_TRUE(Last(OS_INPUT_CHAR));
        const OsInputEvent* ime = Last(OS_INPUT_IME_CHAR);
        EXPECT_EQ(ime != nullptr, c.ime);
        if (ime) {
            EXPECT_EQ(ime->value, c.character);
        }
        ImeDestroy(IME_WINDOW);
    }
}

// The ANSI entry points: strings, attributes and candidates through the C library's converter.
TEST_F(ImeLayer, AnsiEntryPointsConvertThroughTheCodePage) {
    struct Case {
        const char* name;
        uint32_t layout;
        uint32_t codePage;
        std::u16string text;
    };
    // Each text mixes one-byte and two-byte characters, so byte and character positions drift
    // apart. The Japanese one has four characters in 2 + 2 + 1 + 1 = 6 bytes, because the
    // half-width letter takes a single byte.
    const Case cases[] = {
        {"Simplified", 0x04110804, 936, u"\u4e2d\u6587a\u5b57"},
        {"Traditional", 0x04110404, 950, u"\u4e2d\u6587a\u5b57"},
        {"Japanese", 0x04110411, 932, u"\u65e5\u672c\uff71a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing false leaves the fake without the wide functions, so the layer has to fall back
        // to the ANSI ones.
        Fake({}, false);
        m_fake->codePage = c.codePage;
        m_fake->imeFileName = "NEWIME.IME";
        m_fake->RegisterImeFile("NEWIME.IME", true, 6, 0, 0);  // identified: compositions, not readings
        Start(c.layout);
        m_fake->attributes = {1, 2, 3, 4};
        m_fake->clauses = {0, 1, 2, 4};
        m_fake->Compose(IME_WINDOW, c.text, 2);
        m_fake->Commit(IME_WINDOW, c.text);
        Records();
        // Record 0 comes from the composition and record 1 from the commit. Both were posted
        // before reading, so each must have kept its own text.
        const Composition result = ReadComposition(m_records.at(1).payload);
        EXPECT_EQ(result.text, c.text);
        if (c.codePage == 932) {
            // Japanese reads attributes, one per character after re-indexing.
            const Composition comp = ReadComposition(m_records.at(0).payload);
            ASSERT_GE(comp.clauses.size(), 3u);
            // The third value is the attribute of the first clause, which belongs to the first
            // character.
            EXPECT_EQ(comp.clauses[2], 1u);
        }
        const CandidatePage page = OpenCandidates({c.text, u"\u4e00"}, 0, 0, 9);
        EXPECT_EQ(page.strings, (std::vector<std::u16string>{c.text, u"\u4e00"}));
        ImeDestroy(IME_WINDOW);
        FreeRecords();
    }
    EXPECT_EQ(ImeCodePageFromLanguage(0x0412), 949u);
    EXPECT_EQ(ImeCodePageFromLanguage(0x0409), 1252u);
}

// Lead bytes open a two-byte character. The table depends on the code page, and a wrong entry
// would split or join characters in the text that follows.
TEST(ImeCodePage, LeadBytesAndBadBytes) {
    bool lead[256];
    ImeBuildLeadBytes(936, lead);
    EXPECT_TRUE(lead[0x81]);
    EXPECT_TRUE(lead[0xFE]);
    EXPECT_FALSE(lead[0x80]);
    EXPECT_FALSE(lead[uint8_t('a')]);
    ImeBuildLeadBytes(932, lead);
    EXPECT_TRUE(lead[0x81]);
    EXPECT_FALSE(lead[0xA1]);  // half-width katakana stand alone
    EXPECT_TRUE(lead[0xE0]);
    ImeBuildLeadBytes(1252, lead);
    EXPECT_FALSE(lead[0x81]);
    char16_t wide[8];
    // An unfinished character and an invalid one become replacement characters; no overrun.
    EXPECT_EQ(ImeAnsiToWide(936, "a\xff\x81", 3, wide, 8), 3u);
    // The byte 0xFF cannot open a character in code page 936, and 0x81 can but has nothing after
    // it. Each gives one replacement character, so three bytes make three units.
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'\ufffd');
    EXPECT_EQ(wide[2], u'\ufffd');
    // The input holds two characters and the output has room for one. The conversion stops at the
    // limit and returns the number of units written.
    EXPECT_EQ(ImeAnsiToWide(950, "\xa4\xa4\xa4\xe5", 4, wide, 1), 1u);
    EXPECT_EQ(wide[0], u'\u4e2d');
}

}  // namespace
