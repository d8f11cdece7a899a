// The text-services back end against the test text service: set-up and the back-end switch, the
// text store's slots and their codes, locks, compositions with display attributes, selections,
// candidate and reading elements, compartments, profiles, keystrokes and tear-down.
#include "Base/Os/Ime/Ime.h"

#include "Base/Os/Mem.h"
#include "Platform/Imm/ImmFake.h"
#include "Platform/Tsf/TsfFake.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ImeCtfTestLocal {

namespace {

// A made-up handle that stands for no real window. Binding, attaching and the GetWnd check use
// this one value, so the tests can compare it directly.
HOsWnd const CTF_WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x6000));

// Hands posted messages to the input layer, which is how a WM_INPUTLANGCHANGE posted by a test
// gets there. WM_DESTROY is answered here with 0 and goes no further.
uint32_t CtfProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void*) {
    return message == WM_DESTROY ? 0 : OsInputOnMessage(window, message, wParam, lParam);
}

// A copy of one record's payload that stays valid after the payload is freed. For candidates the
// text is the page's strings, each followed by a bar. For compositions the clauses are flat
// triples of start, end and attribute.
struct Header {
    uint32_t words[8];
    std::u16string text;
    std::vector<uint32_t> clauses;
};
// Reads the block by the event's kind, because the same header word means different things: word 6
// is a byte count in a composition and a string count in a candidate page. The payload still
// belongs to the record and is not freed here.
Header ReadBlock(const OsInputEvent& e) {
    Header h = {};
    const auto* p = static_cast<const uint8_t*>(e.payload);
    // A reading has a header of four words, the other kinds read here one of eight. For a reading
    // the last four words keep the zeros set above.
    memcpy(h.words, p, e.kind == OS_INPUT_IME_READING ? 16 : 32);
    if (e.kind == OS_INPUT_IME_COMPOSITION) {
        // Word 6 counts bytes and includes the terminator: abxyzw takes 7 units, so 14 bytes, and
        // the resize gives 7 characters.
        h.text.resize(h.words[6] / 2);
        memcpy(h.text.data(), p + 32, h.words[6]);
        // Drops the copied terminator so that the string compares equal to a plain literal. The
        // text must therefore hold at least the terminator.
        h.text.pop_back();
        // Word 7 is the clause size in bytes. Two clauses are 6 words or 24 bytes, which gives 6
        // entries.
        h.clauses.resize(h.words[7] / 4);
        // An empty vector may return null from data(), which memcpy must not be given even for
        // zero bytes. The clauses follow the text directly, at 32 + 14 = 46 for abxyzw, so they
        // may not be aligned for uint32_t and are copied as bytes.
        if (!h.clauses.empty())
            memcpy(h.clauses.data(), p + 32 + h.words[6], h.words[7]);
    } else if (e.kind == OS_INPUT_IME_CANDIDATES_OPEN || e.kind == OS_INPUT_IME_CANDIDATES_CHANGED) {
        // The strings lie back to back, each with its own terminator. The next one is found only
        // by walking past the one before.
        const auto* s = reinterpret_cast<const char16_t*>(p + 32);
        for (uint32_t i = 0; i < h.words[6]; ++i) {
            std::u16string str(s);
            s += str.size() + 1;
            h.text += str + u"|";
        }
    }
    return h;
}

// Runs the input-method layer against two fakes, one for IMM32 and one for the text services. A
// test calls Start, drives the fakes, then reads back the records that the layer queued.
class ImeCtf : public ::testing::Test {
protected:
    void SetUp() override {
        // Records left in the shared queue by an earlier test would otherwise be counted as this
        // test's own.
        Testing::DrainInputQueue();
        OsMsgBindWindow(CTF_WINDOW, 0, CtfProc, nullptr);
    }
    // The layer is shut down first, while the fakes it calls into still exist. Only then are the
    // records freed, the queue drained, the window unbound and the fakes dropped.
    void TearDown() override {
        // Some tests shut the layer down themselves, so it is destroyed here only if it is still
        // up.
        if (ImeIsInitialized())
            ImeDestroy(CTF_WINDOW);
        Free();
        Testing::DrainInputQueue();
        OsMsgUnbindWindow(CTF_WINDOW);
        m_tsf.reset();
        m_imm.reset();
    }
    // Builds fresh fakes and brings the layer up on them. The fakes and the layout must be in
    // place before ImeInitialize, and the window is attached before it is enabled. A test may call
    // this repeatedly, but it does not shut down a layer that is already running.
    void Start(CTsfFake::Options options = {}, uint32_t layout = 0x04110411) {
        // The old ones go first: they unregister what they registered.
        m_tsf.reset();
        m_imm.reset();
        m_imm = std::make_unique<CImmFake>();
        m_imm->layout = layout;
        m_tsf = std::make_unique<CTsfFake>(options);
        ImeInitialize();
        ImeAttachWindow(CTF_WINDOW);
        ImeEnable(CTF_WINDOW);
        // Discards what set-up queued, so that a test sees only the records of its own actions.
        Records();
    }
    // Frees the previous batch and replaces it with what is queued now. The returned reference and
    // the payloads in it last only until the next call, and Kinds makes such a call too.
    std::vector<OsInputEvent>& Records() {
        Free();
        m_records = Testing::ReadInputRecords();
        return m_records;
    }
    // The reader of a record owns its payload, so it is released here with MemFree. Clearing the
    // list keeps a second call from freeing the same blocks again.
    void Free() {
        for (OsInputEvent& e : m_records)
            MemFree(e.payload);
        m_records.clear();
    }
    // Fetches a new batch and leaves it in m_records, so a test can check the kinds first and then
    // look into m_records[0]. Calling it twice in a row loses the first batch.
    std::vector<uint32_t> Kinds() {
        std::vector<uint32_t> kinds;
        for (const OsInputEvent& e : Records())
            kinds.push_back(e.kind);
        return kinds;
    }
    // Text and selection as the edit control hands them over.
    void SetText(const std::u16string& text, uint32_t caret, uint32_t a, uint32_t b) {
        // The length passed on includes the terminator, so hello goes over as 6.
        OsInputImeSetText(text.c_str(), uint32_t(text.size() + 1));
        OsInputImeSetSelection(caret, a, b);
    }

    // Members are destroyed in reverse order, so m_tsf also goes before m_imm without an explicit
    // reset, the order that Start and TearDown follow.
    std::unique_ptr<CImmFake> m_imm;
    std::unique_ptr<CTsfFake> m_tsf;
    // The events hold raw payload pointers that the vector does not release, so the list must be
    // emptied through Free.
    std::vector<OsInputEvent> m_records;
};

TEST_F(ImeCtf, SetUpFailuresLeaveImm32Serving) {
    struct Case {
        const char* name;
        CTsfFake::Options options;
    };
    // Each row turns off one option. The fields in order are the thread manager, the message pump,
    // the thread manager's Ex form and the profiles object.
    const Case cases[] = {
        {"no thread manager", {false, true, true, true}},
        {"no message pump", {true, false, true, true}},
        {"no profiles object", {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options, 0x04110411);
        // A created IMM32 context is the sign that the IMM32 back end took over. Start makes a new
        // fake for each row, so the count begins at zero each time.
        EXPECT_EQ(m_imm->Calls("ImmCreateContext"), 1u);
        // A set-up that failed halfway must have taken back the sinks it had already advised.
        EXPECT_EQ(m_tsf->liveSinks(), 0u);
        ImeDestroy(CTF_WINDOW);
        m_tsf.reset();
    }
    // Without the thread manager's Ex form the window gets no text store.
    Start({true, true, false, true});
    // Unlike the failures above, this one does not fall back: there is no text store, but no IMM32
    // context is created either.
    EXPECT_EQ(m_tsf->Store(), nullptr);
    EXPECT_EQ(m_imm->Calls("ImmCreateContext"), 0u);
}

TEST_F(ImeCtf, InputLanguageChangeSwitchesBackEnds) {
    Start();  // a plain layout: text services
    EXPECT_EQ(m_imm->Calls("ImmCreateContext"), 0u);
    EXPECT_EQ(m_tsf->focus, 1);
    // An input method of IMM32: its back end, with a state record.
    m_imm->layout = 0xE0200404;
    m_imm->Post(CTF_WINDOW, WM_INPUTLANGCHANGE, 0, 0xE0200404);
    EXPECT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_STATE});
    EXPECT_EQ(m_imm->Calls("ImmCreateContext"), 1u);
    EXPECT_EQ(m_imm->associated[CTF_WINDOW], *m_imm->created.begin());
    // Back: no record; the own context goes and the window's first one comes back.
    m_imm->layout = 0x04120412;
    m_imm->Post(CTF_WINDOW, WM_INPUTLANGCHANGE, 0, 0x04120412);
    EXPECT_TRUE(Records().empty() || m_records[0].x == 1);
    EXPECT_TRUE(m_imm->created.empty());
    EXPECT_EQ(m_imm->associated[CTF_WINDOW], m_imm->DefaultContext());
}

TEST_F(ImeCtf, TextStoreSlotsAnswerTheirCodes) {
    Start();
    SetText(u"hello", 5, 5, 5);
    ITextStoreACP* store = m_tsf->Store();
    ASSERT_TRUE(store);
    char16_t buffer[16];
    uint32_t count = 0, runCount = 0, fetched = 0;
    int32_t next = 0, end = 0;
    TsRunInfo run;
    TsSelection sel[1];
    TsfRect rect;
    bool clipped;
    // Without a lock.
    EXPECT_EQ(store->GetText(0, -1, buffer, 16, &count, &run, 1, &runCount, &next), TS_E_NOLOCK);
    EXPECT_EQ(store->GetSelection(0, 1, sel, &fetched), TS_E_NOLOCK);
    EXPECT_EQ(store->SetSelection(1, sel), TS_E_NOLOCK);
    EXPECT_EQ(store->GetEndACP(&end), TS_E_NOLOCK);
    EXPECT_EQ(store->InsertTextAtSelection(0, u"x", 1, &next, &end, nullptr), TS_E_NOLOCK);
    EXPECT_EQ(store->GetTextExt(0, 0, 1, &rect, &clipped), TS_E_NOLOCK);
    // Arguments checked before the lock.
    EXPECT_EQ(store->GetTextExt(1, 0, 1, &rect, &clipped), E_INVALIDARG);
    EXPECT_EQ(store->GetScreenExt(1, &rect), E_INVALIDARG);
    HOsWnd window = nullptr;
    EXPECT_EQ(store->GetWnd(1, &window), E_INVALIDARG);
    EXPECT_EQ(store->GetWnd(0, &window), S_OK);
    EXPECT_EQ(window, CTF_WINDOW);
    // No lock is held here, so getting E_INVALIDARG instead of TS_E_NOLOCK proves the order of the
    // checks. The first call has a null text with a length of 1, and the second combines two flags
    // that exclude each other.
    EXPECT_EQ(store->InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 1, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(
        store->InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY, u"x", 1, nullptr, nullptr, nullptr),
        E_INVALIDARG);
    int32_t qs, qe;
    // The text is 5 long. A start of 3 after an end of 1 is refused, as is an end of 9 past the
    // text, while 1 to 3 lies inside it.
    EXPECT_EQ(store->QueryInsert(3, 1, 0, &qs, &qe), E_INVALIDARG);
    EXPECT_EQ(store->QueryInsert(1, 9, 0, &qs, &qe), E_INVALIDARG);
    EXPECT_EQ(store->QueryInsert(1, 3, 0, &qs, &qe), S_OK);
    EXPECT_EQ(store->GetEmbedded(), E_NOTIMPL);
    EXPECT_EQ(store->InsertEmbedded(), E_NOTIMPL);
    EXPECT_EQ(store->GetACPFromPoint(), E_NOTIMPL);
    EXPECT_EQ(store->FindNextAttrTransition(), E_NOTIMPL);
    uint32_t dynamicFlags, staticFlags;
    EXPECT_EQ(store->GetStatus(&dynamicFlags, &staticFlags), S_OK);
    EXPECT_EQ(staticFlags, TS_SS_REGIONS);
    void* out = nullptr;
    EXPECT_EQ(store->QueryInterface(TsfIid::ITfUIElementSink, &out), E_NOINTERFACE);
    // Inside a read lock.
    const HRESULT result = m_tsf->Lock(TS_LF_READ, [&](ITextStoreACP* s) {
        struct Read {
            int32_t start, end;
            uint32_t size;
            HRESULT hr;
            std::u16string text;
            int32_t next;
        };
        // An end of -1, one past the text, or one before the start all read to the end of the
        // text: 4 to 1 gives o. A buffer of 2 cuts hello to he and leaves next at 2, where reading
        // would go on. A start of 5 equals the length and gives an empty success, but -1 and 6 are
        // invalid positions.
        const Read reads[] = {
            {0, -1, 16, S_OK, u"hello", 5},      {1, 3, 16, S_OK, u"el", 3},
            {2, 99, 16, S_OK, u"llo", 5},        {4, 1, 16, S_OK, u"o", 5},
            {0, -1, 2, S_OK, u"he", 2},          {-1, 2, 16, TS_E_INVALIDPOS, u"", 0},
            {6, 7, 16, TS_E_INVALIDPOS, u"", 0}, {5, -1, 16, S_OK, u"", 5},
        };
        for (const Read& r : reads) {
            SCOPED_TRACE(testing::Message() << r.start << ".." << r.end);
            // Cleared for each row, so that a value left by the row before cannot satisfy the
            // checks.
            count = 0;
            next = 0;
            EXPECT_EQ(s->GetText(r.start, r.end, buffer, r.size, &count, &run, 1, &runCount, &next), r.hr);
            if (r.hr == S_OK) {
                EXPECT_EQ(std::u16string(buffer, count), r.text);
                EXPECT_EQ(next, r.next);
            }
        }
        EXPECT_EQ(s->GetEndACP(&end), S_OK);
        EXPECT_EQ(end, 5);
        EXPECT_EQ(s->GetSelection(TS_DEFAULT_SELECTION, 1, sel, &fetched), S_OK);
        EXPECT_EQ(sel[0].acpStart, 5);
        EXPECT_EQ(s->GetSelection(2, 1, sel, &fetched), E_INVALIDARG);
        EXPECT_EQ(s->RequestAttrsAtPosition(9, 0, nullptr, 0), TS_E_INVALIDPOS);
        // Vertical writing is asked for first, yet the mode bias comes back first: the values
        // follow the store's own order, not that of the request.
        const Guid wanted[2] = {TSATTRID_Text_VerticalWriting, GUID_PROP_MODEBIAS};
        EXPECT_EQ(s->RequestSupportedAttrs(0, 2, wanted), S_OK);
        TsAttrVal values[3];
        EXPECT_EQ(s->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
        EXPECT_EQ(fetched, 2u);
        EXPECT_EQ(values[0].value.vt, VT_I4);  // the mode bias as an atom
        EXPECT_EQ(values[1].value.vt, VT_BOOL);
        // Retrieving uses up the request, so a second call succeeds with nothing fetched.
        EXPECT_EQ(s->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
        EXPECT_EQ(fetched, 0u);
        ITfDataObject* data = nullptr;
        EXPECT_EQ(s->GetFormattedText(1, -1, &data), S_OK);
        TsfStgMedium medium = {0, nullptr, 0};
        // GetData allocates the block and the caller owns it. It is released below with MemFree,
        // and the data object with Release.
        EXPECT_EQ(data->GetData({CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, &medium),
                  S_OK);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(medium.global)), u"ello");
        // Reuses the same block but declares only 4 bytes, room for two characters. The text ello
        // needs 8 even without a terminator, so the copy is refused.
        TsfStgMedium small = {TYMED_HGLOBAL, medium.global, 4};
        EXPECT_EQ(data->GetDataHere({CF_UNICODETEXT, nullptr, 1, -1, 1}, &small), STG_E_MEDIUMFULL);
        // From here each call spoils one thing, first the clipboard format, then the medium type,
        // then the aspect, and each has its own error code. The last query is right throughout and
        // succeeds.
        EXPECT_EQ(data->GetDataHere({1, nullptr, 1, -1, 1}, &small), DV_E_CLIPFORMAT);
        small.tymed = 0;
        EXPECT_EQ(data->GetDataHere({CF_UNICODETEXT, nullptr, 1, -1, 1}, &small), DV_E_TYMED);
        EXPECT_EQ(data->QueryGetData({CF_UNICODETEXT, nullptr, 0, -1, 1}), DV_E_DVASPECT);
        EXPECT_EQ(data->QueryGetData({CF_UNICODETEXT, nullptr, 1, -1, 1}), S_OK);
        EXPECT_EQ(data->SetData(), E_NOTIMPL);
        // The small medium points at this same block, so it is freed once only.
        MemFree(medium.global);
        data->Release();
        // A synchronous request while locked, and an upgrade that waits for this lock's end.
        HRESULT inner = S_OK;
        // RequestLock itself returns S_OK in both cases. The refusal or the postponement arrives
        // through the second argument, so a caller has to check both.
        EXPECT_EQ(s->RequestLock(TS_LF_READ | TS_LF_SYNC, &inner), S_OK);
        EXPECT_EQ(inner, TS_E_SYNCHRONOUS);
        EXPECT_EQ(s->RequestLock(TS_LF_READWRITE, &inner), S_OK);
        EXPECT_EQ(inner, TS_S_ASYNC);
        // Still one grant: the upgrade must not be given while this callback runs.
        EXPECT_EQ(m_tsf->Count("OnLockGranted"), 1u);
        return S_OK;
    });
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(m_tsf->Count("OnLockGranted"), 2u);  // the upgrade, granted after the first lock
}

TEST_F(ImeCtf, SinkAdvisingAndLockingWithoutASink) {
    Start();
    ITextStoreACP* store = m_tsf->Store();
    ASSERT_TRUE(store);
    // A sink that the store has never seen. It lives on the stack, so its reference counts are
    // constants and releasing it deletes nothing.
    struct Stranger final : ITextStoreACPSink {
        HRESULT QueryInterface(const Guid& iid, void** out) override {
            *out = this;
            return iid == TsfIid::IUnknown || iid == TsfIid::ITextStoreACPSink ? S_OK : E_NOINTERFACE;
        }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        HRESULT OnLayoutChange(uint32_t, uint32_t) override { return S_OK; }
        HRESULT OnLockGranted(uint32_t) override { return S_OK; }
    } stranger;
    // The store already holds the text service's sink and takes no second one. Advising the sink
    // it already has, as done further down, is accepted instead.
    EXPECT_EQ(store->AdviseSink(TsfIid::ITextStoreACPSink, &stranger, 1), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(store->UnadviseSink(&stranger), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(store->RequestLock(TS_LF_READ, nullptr), E_INVALIDARG);
    // Taken off, the store refuses locks; the sink comes back only as the store's sink interface.
    EXPECT_EQ(store->UnadviseSink(m_tsf->StoreSink()), S_OK);
    HRESULT result = S_OK;
    EXPECT_EQ(store->RequestLock(TS_LF_READ, &result), E_UNEXPECTED);
    EXPECT_EQ(store->AdviseSink(TsfIid::ITfUIElementSink, m_tsf->StoreSink(), 1), E_INVALIDARG);
    EXPECT_EQ(store->AdviseSink(TsfIid::ITextStoreACPSink, m_tsf->StoreSink(), 1), S_OK);
    EXPECT_EQ(store->AdviseSink(TsfIid::ITextStoreACPSink, m_tsf->StoreSink(), 3), S_OK);  // the mask only
    // The callback's S_FALSE comes back unchanged, which shows that locks work again through the
    // sink just put back.
    EXPECT_EQ(m_tsf->Lock(TS_LF_READ, [](ITextStoreACP*) { return S_FALSE; }), S_FALSE);
}

TEST_F(ImeCtf, CompositionsCarryTheirDisplayAttributes) {
    Start();
    SetText(u"ab", 2, 2, 2);
    // Drops anything queued so far, so that the composition's record is the only one counted
    // below.
    Records();
    // Two characters of attribute 1, one of 9 (stored as 6), one without an attribute (keeps 6).
    m_tsf->Compose(u"xyzw", {{2, 1}, {1, 9}, {1, -1}});
    m_tsf->EndEdit();
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION});
    Header h = ReadBlock(m_records[0]);
    EXPECT_EQ(h.text, u"abxyzw");
    EXPECT_EQ(h.words[3], 1u);  // composing
    // The composition starts at 2, after ab. Its first two characters give 2 to 4 with attribute
    // 1. The third gives 4 to 5 with 6, and the fourth keeps 6, so the two join into one clause
    // from 4 to 6.
    EXPECT_EQ(h.clauses, (std::vector<uint32_t>{2, 4, 1, 4, 6, 6}));
    EXPECT_GT(m_tsf->layoutChanges, 0u);
    // A selection set by the text service while composing makes no record.
    m_tsf->Lock(TS_LF_READWRITE, [](ITextStoreACP* s) {
        TsSelection sel = {3, 3, TS_AE_END, false};
        return s->SetSelection(1, &sel);
    });
    EXPECT_TRUE(Records().empty());
    m_tsf->EndComposition();
    m_tsf->EndEdit();
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION});
    h = ReadBlock(m_records[0]);
    // Ending the composition posts one more record, now with the composing word at 0 and no
    // clauses, while the text service's characters stay in the text.
    EXPECT_EQ(h.words[3], 0u);
    EXPECT_TRUE(h.clauses.empty());
    // Not composing: a selection becomes kind 12, caret at the active end.
    m_tsf->Lock(TS_LF_READWRITE, [](ITextStoreACP* s) {
        TsSelection sel = {1, 30, TS_AE_START, false};  // the end is cut to the text
        return s->SetSelection(1, &sel);
    });
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_SELECTION});
    // The active end is the start, so the caret and the selection start are both 1. The requested
    // end of 30 is cut to 6, the length of abxyzw.
    EXPECT_EQ(m_records[0].x, 1);
    EXPECT_EQ(m_records[0].value, 1u);
    EXPECT_EQ(m_records[0].extra, 6u);
    // Disabled: none.
    ImeDisable(CTF_WINDOW);
    EXPECT_EQ(m_tsf->focus, 0);
    m_tsf->Lock(TS_LF_READWRITE, [](ITextStoreACP* s) {
        TsSelection sel = {2, 2, TS_AE_END, false};
        return s->SetSelection(1, &sel);
    });
    EXPECT_TRUE(Records().empty());
}

TEST_F(ImeCtf, AttributesOfCompositionsLateInALongText) {
    Start();
    // The composition lies beyond position 255, so its clause bounds would come out wrong if they
    // were kept in a byte or counted from the composition's own start.
    const std::u16string text(300, u'a');
    SetText(text, 300, 300, 300);
    m_tsf->Compose(u"xyz", {{1, 0}, {2, 2}});
    m_tsf->EndEdit();
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION});
    EXPECT_EQ(ReadBlock(m_records[0]).clauses, (std::vector<uint32_t>{300, 301, 0, 301, 303, 2}));
}

TEST_F(ImeCtf, DisplayModeChangeEndsTheComposition) {
    Start();
    m_tsf->Compose(u"k", {{1, 0}});
    ImeSetFullScreen(true);  // already full screen (the first mode): nothing
    EXPECT_EQ(m_tsf->Count("TerminateComposition"), 0u);
    ImeSetFullScreen(false);
    EXPECT_EQ(m_tsf->Count("TerminateComposition"), 1u);
    m_tsf->EndEdit();
    // Composing and terminating fall within one edit, so a single record appears, and it already
    // shows the ended state.
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION});
    EXPECT_EQ(ReadBlock(m_records[0]).words[3], 0u);
    // The cancel command ends it the same way.
    m_tsf->Compose(u"k", {{1, 0}});
    ImeCommand(CTF_WINDOW, 5, 0, 0);
    EXPECT_EQ(m_tsf->Count("TerminateComposition"), 2u);
}

TEST_F(ImeCtf, CandidatesArePostedOnlyInFullScreen) {
    Start();
    CTsfFake::Candidates four;
    four.strings = {u"a", u"b c", u"d", u"e"};
    four.selection = 1;
    m_tsf->SetCandidates(5, four);
    ImeSetFullScreen(false);
    EXPECT_TRUE(m_tsf->Begin(5));  // the input method shows its own window
    m_tsf->Update(5);
    m_tsf->End(5);
    EXPECT_TRUE(Records().empty());

    ImeSetFullScreen(true);
    // In full screen Begin answers false, which tells the text service not to draw its own window.
    // The first Update then opens the list, the second changes it and End closes it.
    EXPECT_FALSE(m_tsf->Begin(5));
    m_tsf->Update(5);
    m_tsf->Update(5);
    // These two commands go to the text service, one selecting candidate 2 and the other aborting
    // the list. Neither adds a record, as the kinds below show.
    ImeCommand(CTF_WINDOW, 3, 0, 2);
    ImeCommand(CTF_WINDOW, 2, 0, 0);
    m_tsf->End(5);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{OS_INPUT_IME_CANDIDATES_OPEN, OS_INPUT_IME_CANDIDATES_CHANGED,
                                              OS_INPUT_IME_CANDIDATES_CLOSE}));
    const Header h = ReadBlock(m_records[0]);
    EXPECT_EQ(h.words[0], 1u);  // Japanese: vertical
    EXPECT_EQ(h.words[1], 4u);
    EXPECT_EQ(h.words[3], 1u);
    EXPECT_EQ(h.words[5], 9u);  // pageSize at least 9
    EXPECT_EQ(h.words[6], 4u);  // curPageSize
    // A candidate is cut at its first character at or below U+0020, so "b c" arrives as b.
    EXPECT_EQ(h.text, u"a|b|d|e|");
    EXPECT_EQ(m_tsf->Count("SetSelection 2"), 1u);
    EXPECT_EQ(m_tsf->Count("Abort"), 1u);
}

TEST_F(ImeCtf, CandidatePagesFromTheTextService) {
    Start();
    CTsfFake::Candidates many;
    for (int i = 0; i < 20; ++i)
        many.strings.push_back(std::u16string(1, char16_t(u'a' + i)));
    many.updatedFlags = TF_CLUIE_PAGEINDEX;
    // The service's pages hold five candidates each. They are laid out again in nines, so page 1
    // starts at 9 rather than 5 and holds the candidates 9 to 17.
    many.pages = {0, 5, 10, 15};
    many.currentPage = 1;
    m_tsf->SetCandidates(1, many);
    m_tsf->Begin(1);
    m_tsf->Update(1);
    // Pages of nine are laid over the service's own.
    EXPECT_EQ(m_tsf->Count("SetPageIndex 0 9 18"), 1u);
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATES_OPEN});
    Header h = ReadBlock(m_records[0]);
    EXPECT_EQ(h.words[4], 9u);
    EXPECT_EQ(h.words[6], 9u);
    // A page of twelve in the service makes pages of ten.
    many.pages = {0, 12};
    many.currentPage = 0;
    m_tsf->SetCandidates(1, many);
    m_tsf->Update(1);
    // The twenty candidates now make two pages starting at 0 and 10. A service page of five was
    // raised to nine, and one of twelve is cut to ten.
    EXPECT_EQ(m_tsf->Count("SetPageIndex 0 10"), 1u);
    // List 1 was never ended, so the new pages arrive as a change and not as a second opening.
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATES_CHANGED});
    EXPECT_EQ(ReadBlock(m_records[0]).words[6], 10u);
    // A current page outside the page table posts nothing.
    many.updatedFlags = 0;
    many.pages = {0};
    many.currentPage = 3;
    m_tsf->SetCandidates(1, many);
    m_tsf->Update(1);
    EXPECT_TRUE(Records().empty());
}

TEST_F(ImeCtf, ReadingElementsBecomeReadingRecords) {
    Start();
    m_tsf->SetReading(2, u"\u3105\u3106", true, 1);
    // Full screen is the mode the layer starts in, so Begin answers false without a call to
    // ImeSetFullScreen.
    EXPECT_FALSE(m_tsf->Begin(2));
    m_tsf->Update(2);
    m_tsf->End(2);
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{OS_INPUT_IME_READING, OS_INPUT_IME_READING_CLOSE}));
    const Header h = ReadBlock(m_records[0]);
    EXPECT_EQ(h.words[0], 0u);  // vertical: not horizontal
    EXPECT_EQ(h.words[1], 2u);
    EXPECT_EQ(h.words[2], 1u);
}

TEST_F(ImeCtf, OpenStateFromCompartments) {
    struct Case {
        const char* name;
        uint16_t lang;
        Guid compartment;
        TsfVariant value;
        uint32_t open;
    };
    const Case cases[] = {
        {"Korean conversion 1", 0x0412, GUID_COMPARTMENT_KOREAN_CONVERSION, {VT_I4, 1}, 1},
        {"Korean conversion 2", 0x0412, GUID_COMPARTMENT_KOREAN_CONVERSION, {VT_I4, 2}, 0},
        {"Japanese open", 0x0411, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 1}, 1},
        {"Japanese closed", 0x0411, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 0}, 0},
        // A value of another type from a text service reads as closed.
        {"Japanese, not a number", 0x0411, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_BOOL, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // Start builds a new fake, so the language must be set after it and before the compartment
        // changes.
        m_tsf->language = c.lang;
        m_tsf->SetCompartment(c.compartment, c.value, true);
        ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_STATE});
        EXPECT_EQ(m_records[0].x, 1);
        EXPECT_EQ(m_records[0].value, c.open);
        EXPECT_EQ(m_records[0].extra, ImeLangFromLanguageId(c.lang));
        // Start replaces the fakes but does not shut the layer down, so each row does that itself
        // while its fakes still exist.
        ImeDestroy(CTF_WINDOW);
        Free();
        m_tsf.reset();
    }
    // For Korean only its conversion compartment counts.
    Start();
    m_tsf->language = 0x0412;
    m_tsf->SetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 1}, true);
    EXPECT_TRUE(Records().empty());
}

TEST_F(ImeCtf, ProfileActivation) {
    Start();
    // Taken before the activation, to show that advising the compartments again replaces the old
    // sinks instead of adding to them.
    const uint32_t sinks = m_tsf->liveSinks();
    m_tsf->SetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 1}, false);
    m_tsf->Activate(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, TSF_PROFILE_NO_FIRST_LABEL);
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{OS_INPUT_IME_STATE});
    EXPECT_EQ(m_records[0].value, 1u);
    EXPECT_EQ(m_tsf->liveSinks(), sinks);  // compartments advised again, not twice
    CTsfFake::Candidates one;
    one.strings = {u"a"};
    m_tsf->SetCandidates(3, one);
    m_tsf->Begin(3);
    m_tsf->Update(3);
    ASSERT_EQ(Records().size(), 1u);
    // The profile is one without a first label, so numbering starts at 0 and not at the usual 1.
    EXPECT_EQ(ReadBlock(m_records[0]).words[2], 0u);  // firstLabel
    // Inactive profiles and other categories are ignored; a plain layout reads state 0.
    m_tsf->Activate(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, {}, 0);
    m_tsf->Activate(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, {}, TF_IPSINK_FLAG_ACTIVE, {});
    EXPECT_TRUE(Records().empty());
    m_tsf->Activate(0, 0x0409, {});
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(m_records[0].extra, IME_LANG_NONE);
}

TEST_F(ImeCtf, KeystrokesTheServiceEats) {
    Start();
    // Only K is taken by the service. J lies between its two strokes to show that the eaten flag
    // is written anew for each message.
    m_tsf->eatenKeys = {'K'};
    ASSERT_TRUE(OsMsgPost(CTF_WINDOW, WM_KEYDOWN, 'K', 1));
    ASSERT_TRUE(OsMsgPost(CTF_WINDOW, WM_KEYDOWN, 'J', 1));
    ASSERT_TRUE(OsMsgPost(CTF_WINDOW, WM_KEYUP, 'K', 1));
    OsMsg msg;
    bool eaten = false;
    // Peeking leaves the message in the queue, so three messages are still there to be fetched.
    // The counts below show that the service saw the first key down only once, although it was
    // both peeked and fetched.
    ASSERT_TRUE(ImePeekMessage(&msg));
    ASSERT_TRUE(ImeGetMessage(&msg, &eaten));
    EXPECT_TRUE(eaten);
    ASSERT_TRUE(ImeGetMessage(&msg, &eaten));
    EXPECT_FALSE(eaten);
    ASSERT_TRUE(ImeGetMessage(&msg, &eaten));
    EXPECT_TRUE(eaten);
    EXPECT_EQ(m_tsf->Count("KeyDown 75"), 1u);
    EXPECT_EQ(m_tsf->Count("KeyUp 75"), 1u);
}

TEST_F(ImeCtf, TearDownUnadvisesEverythingAndPostsNothing) {
    Start();
    // Leaves a composition open, so tear-down has to deal with it and still put no record in the
    // queue.
    m_tsf->Compose(u"k", {{1, 0}});
    ImeDestroy(CTF_WINDOW);
    // Each thing set up is undone: no sink stays advised, and the thread manager is deactivated
    // once and the document popped once.
    EXPECT_EQ(m_tsf->liveSinks(), 0u);
    EXPECT_EQ(m_tsf->Count("Deactivate"), 1u);
    EXPECT_EQ(m_tsf->Count("Pop"), 1u);
    EXPECT_TRUE(Records().empty());
}

}  // namespace

}  // namespace ImeCtfTestLocal
