// The text-services back end: the device window as a client of the text services that draws the
// input-method interface itself. A text store mirrors the focused edit control's text, the
// compositions and their display attributes are followed through it, the candidate and reading
// elements are taken over in full screen, and the open state is read from compartments. What it
// learns reaches the input queue as the private messages 0x8004-0x800A.
#include "Base/Os/Ime/ImeCtf.h"
#include "Base/Os/Ime/ImeInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Platform/Tsf/Tsf.h"

#include <cstring>

namespace {

// Connects one window to the text services framework and turns its reports into input-queue
// messages. s_ctf holds the framework objects: CtfInitialize creates the managers, CtfAttachWindow
// then activates the client and hands over a CCtfTextStore, and CtfDestroy undoes whatever stage
// was reached. The edit control pushes text, selection and rectangle into the store, while the
// framework reads and changes the text under a lock. When an edit ends, the edit sink has the
// store post the composition. The other sinks report candidates, readings and the open state.
// Enabling and disabling move the focus between two documents.
class CCtfTextStore;
class CCtfUiElementSink;
class CCtfProfileSink;
class CCtfTextEditSink;
class CCtfCompartment;

// The state shared by the sinks, the store and the Ctf functions. CtfDestroy ends by assigning a
// fresh CtfState, so the defaults here are also the state after teardown.
struct CtfState {
    ITfThreadMgr* threadMgr = nullptr;
    ITfCategoryMgr* categoryMgr = nullptr;
    // Borrowed from the thread manager and therefore cleared without a Release in CtfDestroy; it
    // must not be used once threadMgr is gone.
    ITfKeystrokeMgr* keystrokeMgr = nullptr;
    ITfDisplayAttributeMgr* displayAttrMgr = nullptr;
    ITfInputProcessorProfiles* profiles = nullptr;
    // Given by ActivateEx and needed to create the context; 0 until the window is attached.
    uint32_t clientId = 0;
    ITfContext* context = nullptr;
    uint32_t editCookie = 0;
    // Holds no context and takes the focus while input is disabled, so that the text services have
    // no text to work on.
    ITfDocumentMgr* emptyDoc = nullptr;
    // Holds the context built on the text store and takes the focus while input is enabled.
    ITfDocumentMgr* textDoc = nullptr;
    CCtfTextStore* store = nullptr;
    CCtfUiElementSink* uiSink = nullptr;
    CCtfProfileSink* profileSink = nullptr;
    CCtfTextEditSink* editSink = nullptr;
    CCtfCompartment* compartment = nullptr;
    HOsWnd window = nullptr;
    // Gates the selection and open-state records; composition, candidate and reading messages are
    // posted without looking at it.
    bool enabled = false;
    // While set, the element sink leaves candidate and reading windows to the text service and
    // posts nothing about them.
    bool windowed = false;
    // Raised at the start of CtfDestroy, so that callbacks arriving during teardown no longer post
    // to the queue.
    bool shuttingDown = false;
    // The label number of the first candidate, sent along with a candidate page. OnActivated sets
    // it to 0 for one particular profile and to 1 for the others.
    uint32_t firstLabel = 1;
};
CtfState s_ctf;

// Clears the caller's pointer as well, so a second release of the same field does nothing.
// CtfDestroy relies on this when it runs after a partial CtfInitialize.
template <typename T>
void CtfRelease(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

void CtfPost(uint32_t message, void* payload) {
    OsInputPushRecord({s_ctf.window, message, 0, 0, payload});
}

// The event is copied to a heap block because the message outlives this call. The block goes with
// the message and is not freed here.
void CtfPostRecord(const OsInputEvent& event) {
    auto* block = static_cast<OsInputEvent*>(ALLOC(sizeof(OsInputEvent)));
    *block = event;
    CtfPost(OS_MSG_IME_RECORD, block);
}

// A reference count of the objects of this file, first count 1.
class CCtfRef {
protected:
    uint32_t DoAddRef() { return ++m_refs; }
    // Takes the concrete object because CCtfRef has no virtual destructor: DEL must see the final
    // type for the right destructor to run. Each final class therefore passes its own this
    // pointer.
    template <typename T>
    uint32_t DoRelease(T* self) {
        const uint32_t left = --m_refs;
        if (!left)
            DEL(self);
        return left;
    }
    // Starts at 1 for the creator, so an object made with NEW is owned without an AddRef and must
    // be released once by whoever holds that reference.
    uint32_t m_refs = 1;
};

// ---- Text store ----

struct CtfAttr {
    bool requested;
    Guid id;
    TsfVariant value;
};

// The document as the framework sees it: one text, one selection and one view, numbered 0.
// Positions count UTF-16 units from the start of the text. The framework reads and edits inside
// RequestLock, while the edit control writes through the FromControl methods, which do nothing
// while a lock is held.
class CCtfTextStore final : public ITextStoreACP, public ITfContextOwnerCompositionSink, private CCtfRef {
public:
    explicit CCtfTextStore(HOsWnd window) : m_window(window) {
        // The text keeps a terminating zero from the start. Length subtracts it, so the array must
        // never become empty.
        m_text.Add(0);
        uint32_t atom = 0;
        // The bias value is an atom, which the category manager hands out for the GUID; without a
        // manager it stays 0.
        if (s_ctf.categoryMgr)
            s_ctf.categoryMgr->RegisterGUID(GUID_MODEBIAS_NONE, &atom);
        m_attrs[0] = {false, GUID_PROP_MODEBIAS, {VT_I4, int32_t(atom)}};
        m_attrs[1] = {false, TSATTRID_Text_Orientation, {VT_I4, 0}};
        m_attrs[2] = {false, TSATTRID_Text_VerticalWriting, {VT_BOOL, 0}};
    }
    ~CCtfTextStore() { ReleaseSink(); }

    // IUnknown of the first base; the second forwards to it.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        // Each interface needs its own cast, as the two bases lie at different addresses within
        // the object. IUnknown is answered with the first base, so that the object has a single
        // identity.
        if (iid == TsfIid::IUnknown || iid == TsfIid::ITextStoreACP)
            *out = static_cast<ITextStoreACP*>(this);
        else if (iid == TsfIid::ITfContextOwnerCompositionSink)
            *out = static_cast<ITfContextOwnerCompositionSink*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(this); }

    // Accepts one sink at a time. Advising the same object again changes its mask alone, and a
    // different object is refused until UnadviseSink has run.
    HRESULT AdviseSink(const Guid& iid, ITfUnknown* sink, uint32_t mask) override {
        // Compared by IUnknown, since one COM object may hand out different pointers for its other
        // interfaces.
        ITfUnknown* identity = Identity(sink);
        if (m_sink && identity == m_sink) {
            m_sinkMask = mask;
            return S_OK;
        }
        if (m_sink)
            return CONNECT_E_ADVISELIMIT;
        if (!(iid == TsfIid::ITextStoreACPSink) || !identity)
            return E_INVALIDARG;
        m_sink = identity;
        // Identity returns a pointer it has already released, so keeping it needs a reference of
        // its own.
        m_sink->AddRef();
        m_sinkMask = mask;
        void* acp = nullptr;
        // QueryInterface adds a reference to what it returns, so the typed pointers are released
        // separately from m_sink in ReleaseSink.
        if (Succeeded(sink->QueryInterface(TsfIid::ITextStoreACPSink, &acp)))
            m_acpSink = static_cast<ITextStoreACPSink*>(acp);
        void* services = nullptr;
        if (Succeeded(sink->QueryInterface(TsfIid::ITextStoreACPServices, &services)))
            m_services = static_cast<ITfUnknown*>(services);
        return S_OK;
    }
    HRESULT UnadviseSink(ITfUnknown* sink) override {
        if (!m_sink || Identity(sink) != m_sink)
            return CONNECT_E_NOCONNECTION;
        ReleaseSink();
        return S_OK;
    }
    // Grants the lock by calling the sink back before returning. The function's own result says
    // whether the request was handled, while *result carries the outcome of the locked work.
    HRESULT RequestLock(uint32_t flags, HRESULT* result) override {
        if (!m_acpSink)
            return E_UNEXPECTED;
        if (!result)
            return E_INVALIDARG;
        *result = E_FAIL;
        // A request from inside a granted lock cannot be served at once. A synchronous one is told
        // so, a read lock asking for write access is queued, and anything else fails.
        if (m_locked) {
            if (flags & TS_LF_SYNC) {
                *result = TS_E_SYNCHRONOUS;
                return S_OK;
            }
            if ((m_lockFlags & TS_LF_READWRITE) == TS_LF_READ &&
                (flags & TS_LF_READWRITE) == TS_LF_READWRITE) {
                // A flag is enough, since several upgrade requests during one lock lead to a
                // single write lock. ServeQueued grants it after the current lock ends.
                m_pendingUpgrade = true;
                *result = TS_S_ASYNC;
                return S_OK;
            }
            return E_FAIL;
        }
        m_locked = true;
        m_lockFlags = flags;
        *result = m_acpSink->OnLockGranted(flags);
        // The lock must be dropped before ServeQueued, whose own RequestLock would otherwise run
        // into the nested case above and be queued again.
        m_locked = false;
        m_lockFlags = 0;
        ServeQueued();
        return S_OK;
    }
    HRESULT GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) override {
        if (!dynamicFlags || !staticFlags)
            return E_INVALIDARG;
        *dynamicFlags = 0;
        *staticFlags = TS_SS_REGIONS;
        return S_OK;
    }
    // Accepts any ordered range inside the text and returns it unchanged; the length of the text
    // to insert plays no part.
    HRESULT QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* outStart, int32_t* outEnd) override {
        if (start < 0 || end < start || end > Length())
            return E_INVALIDARG;
        if (outStart)
            *outStart = start;
        if (outEnd)
            *outEnd = end;
        return S_OK;
    }
    HRESULT GetSelection(uint32_t index, uint32_t count, TsSelection* out, uint32_t* fetched) override {
        if (!CanRead())
            return TS_E_NOLOCK;
        if (fetched)
            *fetched = 0;
        if (!count)
            return S_OK;
        if (index != TS_DEFAULT_SELECTION && index > 1)
            return E_INVALIDARG;
        if (!out || !fetched)
            return E_INVALIDARG;
        // The active end tells the framework where the caret sits. With a selection of 2 to 5 and
        // the caret at 2 it is TS_AE_START, with the caret at 5 TS_AE_END; an interim character
        // has no active end.
        out[0] = {int32_t(m_selStart), int32_t(m_selEnd),
                  m_interimChar           ? TS_AE_NONE
                  : m_caret == m_selStart ? TS_AE_START
                                          : TS_AE_END,
                  m_interimChar};
        *fetched = 1;
        return S_OK;
    }
    HRESULT SetSelection(uint32_t count, const TsSelection* selection) override {
        if (!selection || !count || count > 1)
            return E_INVALIDARG;
        if (!CanRead())
            return TS_E_NOLOCK;
        // Positions from the framework are cut to the text, so an end of 50 in a text of 8 units
        // becomes 8.
        m_selStart = Cut(selection->acpStart);
        m_selEnd = Cut(selection->acpEnd);
        m_interimChar = selection->interimChar;
        // The caret follows the active end; an interim character puts it at the end of the
        // selection whatever the active end says.
        m_caret = m_interimChar || selection->ase != TS_AE_START ? m_selEnd : m_selStart;
        // During a composition the selection is not posted here, because the composition message
        // after the edit already carries both ends and the caret.
        if (!m_composing && s_ctf.enabled && !s_ctf.shuttingDown)
            CtfPostRecord({OS_INPUT_IME_SELECTION, int32_t(m_caret), 0, m_selStart, m_selEnd, nullptr});
        return S_OK;
    }
    // Reads up to size units from start and returns in next where a further call should go on.
    // With 10 units of text, start 4, end -1 and size 3, the 6 remaining units are cut to 3 and
    // next becomes 7.
    HRESULT GetText(int32_t start, int32_t end, char16_t* buffer, uint32_t size, uint32_t* count,
                    TsRunInfo* runs, uint32_t runSize, uint32_t* runCount, int32_t* next) override {
        if (!CanRead())
            return TS_E_NOLOCK;
        const int32_t length = Length();
        if (start < 0 || start > length)
            return TS_E_INVALIDPOS;
        // The outputs are set before the early return, so a read at the very end of the text
        // succeeds with a count of 0.
        if (count)
            *count = 0;
        if (runCount)
            *runCount = 0;
        if (next)
            *next = start;
        if (start == length)
            return S_OK;
        // An end past the text reads to its end.
        if (end == -1 || end < start || end > length)
            end = length;
        uint32_t n = uint32_t(end - start);
        // A size of 0 copies nothing but still reports the length of the whole range, which lets a
        // caller ask about runs or length alone.
        if (size) {
            n = n < size ? n : size;
            if (buffer)
                memcpy(buffer, m_text.Ptr() + start, n * sizeof(char16_t));
        }
        if (count)
            *count = n;
        if (runs && runSize) {
            // The text has no embedded objects or hidden parts, so one run covers all that was
            // read.
            runs[0] = {n, 0};
            if (runCount)
                *runCount = 1;
        }
        if (next)
            *next = start + int32_t(n);
        return S_OK;
    }
    HRESULT SetText(uint32_t, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                    TsTextChange* change) override {
        // Replacing a range is done as selecting it and inserting over it. TS_IAS_NOQUERY leaves
        // outStart and outEnd unwritten, and the caller learns the result from change.
        m_selStart = Cut(start);
        m_selEnd = Cut(end);
        m_interimChar = false;
        int32_t outStart, outEnd;
        return InsertTextAtSelection(TS_IAS_NOQUERY, text, count, &outStart, &outEnd, change);
    }
    HRESULT GetFormattedText(int32_t start, int32_t end, ITfDataObject** dataObject) override;
    HRESULT GetEmbedded() override { return E_NOTIMPL; }
    HRESULT QueryInsertEmbedded(bool* insertable) override {
        if (insertable)
            *insertable = false;
        return S_OK;
    }
    HRESULT InsertEmbedded() override { return E_NOTIMPL; }
    // Replaces the selection by text, or with TS_IAS_QUERYONLY reports the selection and changes
    // nothing. Inserting 3 units over the selection 1 to 3 gives newEnd 4, the change {1, 3, 4}
    // and a new selection of 1 to 4.
    HRESULT InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                                  int32_t* end, TsTextChange* change) override {
        if (((flags & TS_IAS_NOQUERY) && !text) || ((flags & TS_IAS_NOQUERY) && (flags & TS_IAS_QUERYONLY)))
            return E_INVALIDARG;
        if (!CanRead())
            return TS_E_NOLOCK;
        if (flags & TS_IAS_QUERYONLY) {
            if (start)
                *start = int32_t(m_selStart);
            if (end)
                *end = int32_t(m_selEnd);
            return S_OK;
        }
        // Without text the count is ignored and the selected part is simply deleted.
        if (!text)
            count = 0;
        // Kept for the change record, which needs the end from before the edit.
        const uint32_t oldEnd = m_selEnd;
        const uint32_t newEnd = Replace(text, count);
        if (!(flags & TS_IAS_NOQUERY)) {
            if (start)
                *start = int32_t(m_selStart);
            if (end)
                *end = int32_t(newEnd);
        }
        if (change)
            *change = {int32_t(m_selStart), int32_t(oldEnd), int32_t(newEnd)};
        m_selEnd = newEnd;
        // The framework is not told here, because the edit runs inside its lock; ServeQueued sends
        // the layout change once the lock is over.
        m_textChanged = true;
        return S_OK;
    }
    HRESULT InsertEmbeddedAtSelection() override { return E_NOTIMPL; }
    // Marks the attributes this store knows and skips the others without an error. The values are
    // fetched afterwards with RetrieveRequestedAttrs.
    HRESULT RequestSupportedAttrs(uint32_t, uint32_t count, const Guid* filter) override {
        for (uint32_t i = 0; filter && i < count; ++i) {
            for (CtfAttr& attr : m_attrs) {
                if (attr.id == filter[i])
                    attr.requested = true;
            }
        }
        return S_OK;
    }
    // The attributes are the same throughout the text, so the position is checked but otherwise
    // has no influence.
    HRESULT RequestAttrsAtPosition(int32_t position, uint32_t count, const Guid* filter,
                                   uint32_t flags) override {
        if (position < 0 || position > Length())
            return TS_E_INVALIDPOS;
        return RequestSupportedAttrs(flags, count, filter);
    }
    HRESULT RequestAttrsTransitioningAtPosition() override { return E_NOTIMPL; }
    HRESULT FindNextAttrTransition() override { return E_NOTIMPL; }
    HRESULT RetrieveRequestedAttrs(uint32_t count, TsAttrVal* values, uint32_t* fetched) override {
        if (!fetched)
            return E_INVALIDARG;
        *fetched = 0;
        for (CtfAttr& attr : m_attrs) {
            if (!attr.requested)
                continue;
            if (values && *fetched < count)
                values[(*fetched)++] = {attr.id, 0, attr.value};
            // A request is answered once; the next retrieval starts with no attribute marked.
            attr.requested = false;
        }
        return S_OK;
    }
    HRESULT GetEndACP(int32_t* end) override {
        if (!CanRead())
            return TS_E_NOLOCK;
        if (!end)
            return E_INVALIDARG;
        *end = Length();
        return S_OK;
    }
    HRESULT GetActiveView(uint32_t* view) override {
        if (!view)
            return E_INVALIDARG;
        *view = 0;
        return S_OK;
    }
    HRESULT GetACPFromPoint() override { return E_NOTIMPL; }
    // Gives the rectangle of the edit control's text for any range, in screen coordinates. The
    // text service can thus place its windows near the control, though not at a single character.
    HRESULT GetTextExt(uint32_t view, int32_t, int32_t, TsfRect* rect, bool* clipped) override {
        if (view || !rect || !clipped)
            return E_INVALIDARG;
        if (!m_window)
            return TS_E_NOLAYOUT;
        if (!CanRead())
            return TS_E_NOLOCK;
        int32_t width = 0, height = 0;
        // Clipping is judged in client coordinates, so it has to be settled before the rectangle
        // is converted. An unknown client size counts as clipped.
        const bool sized = OsMsgGetClientSize(m_window, &width, &height);
        *clipped = !sized || m_textRect.left < 0 || m_textRect.top < 0 || m_textRect.right > width ||
                   m_textRect.bottom > height;
        *rect = m_textRect;
        // The two corners are converted in place in the caller's copy; m_textRect itself stays in
        // client coordinates for the next call.
        OsMsgClientToScreen(m_window, &rect->left, &rect->top);
        OsMsgClientToScreen(m_window, &rect->right, &rect->bottom);
        return S_OK;
    }
    HRESULT GetScreenExt(uint32_t view, TsfRect* rect) override {
        if (view || !rect)
            return E_INVALIDARG;
        if (!m_window)
            return TS_E_NOLAYOUT;
        int32_t width = 0, height = 0;
        OsMsgGetClientSize(m_window, &width, &height);
        *rect = {0, 0, width, height};
        OsMsgClientToScreen(m_window, &rect->left, &rect->top);
        OsMsgClientToScreen(m_window, &rect->right, &rect->bottom);
        return S_OK;
    }
    HRESULT GetWnd(uint32_t view, HOsWnd* window) override {
        if (view || !window)
            return E_INVALIDARG;
        *window = m_window;
        return S_OK;
    }

    // Compositions.
    HRESULT OnStartComposition(ITfComposition*, bool* ok) override {
        // A further start while a composition runs is accepted but resets nothing, so the
        // attributes gathered so far survive.
        if (!m_composing) {
            m_composing = true;
            m_hasAttributes = false;
            m_interimChar = false;
        }
        if (ok)
            *ok = true;
        return S_OK;
    }
    // Records where the composition lies and copies its text, which gives OnEndEdit and
    // PostComposition the range that attributes are stored against.
    HRESULT OnUpdateComposition(ITfComposition* composition, ITfRange* newRange) override {
        int32_t oldStart = 0, oldLength = 0, newStart = 0, newLength = 0;
        ITfRange* range = nullptr;
        if (composition && Succeeded(composition->GetRange(&range)) && range) {
            // The composition still reports its old extent at this point, which allows the
            // comparison with newRange below.
            range->GetExtent(&oldStart, &oldLength);
            range->Release();
        }
        if (!newRange || !Succeeded(newRange->GetExtent(&newStart, &newLength)))
            return S_OK;
        // The start moved forward while the composition shrank, so its front part has left the
        // composition. The caret must not stay behind it: going from start 2, length 5 to start 4,
        // length 3, a caret at 3 moves to 4.
        if (oldStart < newStart && oldLength > newLength && uint32_t(newStart) > m_caret)
            m_caret = uint32_t(newStart);
        const int32_t length = Length();
        if (newStart < 0 || newStart > length || newLength < 0)
            return S_OK;
        // The range is cut to the stored text, since the copy below reads straight from the
        // buffer.
        if (newLength > length - newStart)
            newLength = length - newStart;
        // m_compText has room for 255 units, so a longer composition is followed for its first
        // 255.
        const uint32_t n = uint32_t(newLength) < 255 ? uint32_t(newLength) : 255;
        if (n == m_compLength && !memcmp(m_compText, m_text.Ptr() + newStart, n * sizeof(char16_t)))
            return S_OK;
        m_compLength = n;
        memcpy(m_compText, m_text.Ptr() + newStart, n * sizeof(char16_t));
        m_compStart = uint32_t(newStart);
        m_compEnd = m_compStart + n;
        return S_OK;
    }
    // Leaves an empty composition range behind the finished text: a composition at 4 with length 3
    // sets both ends to 7.
    HRESULT OnEndComposition(ITfComposition* composition) override {
        int32_t start = 0, length = 0;
        ITfRange* range = nullptr;
        if (composition && Succeeded(composition->GetRange(&range)) && range) {
            range->GetExtent(&start, &length);
            range->Release();
        }
        // When text remains, the caret goes to the end of the selection, where the last insertion
        // left it.
        if (length)
            m_caret = m_selEnd;
        EndComposition();
        m_compStart = m_compEnd = uint32_t(start < 0 ? 0 : start) + uint32_t(length < 0 ? 0 : length);
        return S_OK;
    }
    // Resets the composition state without touching the text or selection. It is reached from the
    // framework through OnEndComposition and directly from CtfEndComposition.
    void EndComposition() {
        m_composing = false;
        m_compLength = 0;
        m_hasAttributes = false;
        m_interimChar = false;
    }

    // From the edit control.
    void SetTextFromControl(const char16_t* text, uint32_t chars) {
        // The framework owns the text during a lock, and positions it has already read would go
        // stale, so a change from the control is dropped then.
        if (m_locked)
            return;
        m_locked = true;
        m_lockFlags = TS_LF_READWRITE;
        // The control may count the terminator or leave it out. Four units ending in zero keep a
        // count of 4, and three without it grow to 4, so Length is 3 either way.
        const bool terminated = chars && text && !text[chars - 1];
        m_text.SetCount(terminated ? chars : chars + 1);
        if (chars && text)
            memcpy(m_text.Ptr(), text, chars * sizeof(char16_t));
        m_text[m_text.Count() - 1] = 0;
        // The new text may be shorter, so the old positions are cut to it; Replace computes with
        // them unchecked.
        m_selStart = Cut(int32_t(m_selStart));
        m_selEnd = Cut(int32_t(m_selEnd));
        m_caret = Cut(int32_t(m_caret));
        m_textChanged = true;
        // Unlocked first, because the layout notice sent by ServeQueued may make the sink ask for
        // a lock at once.
        m_locked = false;
        m_lockFlags = 0;
        ServeQueued();
    }
    void SetSelectionFromControl(uint32_t caret, uint32_t a, uint32_t b) {
        if (m_locked)
            return;
        // Kept inside the text: a stale selection must not move a negative count later.
        m_caret = Cut(int32_t(caret));
        // The two ends may come in either order, with the caret at whichever end the control has
        // it; they are stored with the smaller first.
        m_selStart = Cut(int32_t(a < b ? a : b));
        m_selEnd = Cut(int32_t(a < b ? b : a));
        m_locked = false;
        m_lockFlags = 0;
        ServeQueued();
    }
    // In client coordinates of the window; GetTextExt converts on demand, so moving the window
    // needs no update here.
    void SetTextRect(const TsfRect& rect) { m_textRect = rect; }

    // After an edit: the display attributes of what changed, then the composition message.
    void OnEndEdit(ITfContext* context, uint32_t editCookie, ITfEditRecord* record);
    bool Composing() const { return m_composing; }
    uint32_t Caret() const { return m_caret; }

private:
    // Returns the IUnknown pointer of an object, or null. The reference is given back at once, so
    // the pointer serves for comparison while the caller's object lives and needs an AddRef to be
    // kept.
    static ITfUnknown* Identity(ITfUnknown* object) {
        if (!object)
            return nullptr;
        void* identity = nullptr;
        if (!Succeeded(object->QueryInterface(TsfIid::IUnknown, &identity)) || !identity)
            return nullptr;
        static_cast<ITfUnknown*>(identity)->Release();
        return static_cast<ITfUnknown*>(identity);
    }
    void ReleaseSink() {
        CtfRelease(m_acpSink);
        CtfRelease(m_services);
        CtfRelease(m_sink);
        m_sinkMask = 0;
    }
    // The read bit is part of TS_LF_READWRITE, so a write lock passes this test as well.
    bool CanRead() const { return m_locked && (m_lockFlags & TS_LF_READ); }
    int32_t Length() const { return int32_t(m_text.Count()) - 1; }
    // Brings a position into 0 to Length, the end of the text included: in a text of 5 units, -1
    // becomes 0 and 9 becomes 5.
    uint32_t Cut(int32_t position) const {
        return position < 0 ? 0 : position > Length() ? uint32_t(Length()) : uint32_t(position);
    }
    // Replaces [selStart, selEnd) by count characters; the new end.
    uint32_t Replace(const char16_t* chars, uint32_t count) {
        // A start beyond the end collapses to the end, which makes the replacement a plain
        // insertion there.
        if (m_selStart > m_selEnd)
            m_selStart = m_selEnd;
        // The tail includes the terminator, so it moves with the text and need not be written
        // again. For "hello" with 1 to 3 replaced by "XYZ", the tail is 3 units, newEnd is 4 and
        // the result is "hXYZlo".
        const uint32_t tail = m_text.Count() - m_selEnd;
        const uint32_t newEnd = m_selStart + count;
        // The array grows before the move and shrinks after it; otherwise the tail would be
        // written past the end or cut off before it was copied.
        if (newEnd > m_selEnd)
            m_text.SetCount(m_text.Count() + (newEnd - m_selEnd));
        memmove(m_text.Ptr() + newEnd, m_text.Ptr() + m_selEnd, tail * sizeof(char16_t));
        if (newEnd < m_selEnd)
            m_text.SetCount(newEnd + tail);
        if (count)
            memcpy(m_text.Ptr() + m_selStart, chars, count * sizeof(char16_t));
        return newEnd;
    }
    // Does what had to wait for the end of a lock and therefore has to be called unlocked. Each
    // flag is cleared before its call, as RequestLock comes back here when it finishes.
    void ServeQueued() {
        if (m_pendingUpgrade) {
            m_pendingUpgrade = false;
            HRESULT result;
            RequestLock(TS_LF_READWRITE, &result);
        }
        if (m_textChanged) {
            m_textChanged = false;
            // Asks the framework to fetch the layout again, since changed text may have moved.
            if (m_acpSink)
                m_acpSink->OnLayoutChange(TS_LC_CHANGE, 0);
        }
    }
    void PostComposition();

    HOsWnd m_window;
    ITfUnknown* m_sink = nullptr;
    uint32_t m_sinkMask = 0;
    ITextStoreACPSink* m_acpSink = nullptr;
    ITfUnknown* m_services = nullptr;
    bool m_locked = false;
    uint32_t m_lockFlags = 0;
    bool m_pendingUpgrade = false;
    bool m_textChanged = false;
    CtfAttr m_attrs[3];
    bool m_composing = false;
    char16_t m_compText[255] = {};
    uint32_t m_compLength = 0;
    // The composition's range in the whole text, start included and end excluded. m_attribute is
    // indexed relative to this start.
    uint32_t m_compStart = 0;
    uint32_t m_compEnd = 0;
    // Tells PostComposition that m_attribute holds values for the running composition; while it is
    // false the message goes out without clauses.
    bool m_hasAttributes = false;
    uint8_t m_attribute[256] = {};  // by position from the composition's start
    TArray<char16_t> m_text{256};
    uint32_t m_selStart = 0;
    uint32_t m_selEnd = 0;
    uint32_t m_caret = 0;
    bool m_interimChar = false;
    TsfRect m_textRect = {};
};

// ---- Data object of formatted text ----

class CCtfDataObject final : public ITfDataObject, private CCtfRef {
public:
    CCtfDataObject(const char16_t* text, uint32_t chars) {
        // An empty range allocates nothing and leaves m_bytes at 0, which the methods below treat
        // as an empty text.
        if (chars) {
            m_bytes = (chars + 1) * uint32_t(sizeof(char16_t));
            m_text = static_cast<char16_t*>(ALLOC(m_bytes));
            memcpy(m_text, text, chars * sizeof(char16_t));
            m_text[chars] = 0;
        }
    }
    ~CCtfDataObject() { FREE(m_text); }
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (!(iid == TsfIid::IUnknown) && !(iid == TsfIid::IDataObject))
            return E_NOINTERFACE;
        *out = static_cast<ITfDataObject*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(this); }
    // Allocates a block for the caller and fills it through GetDataHere. The medium's type and
    // size are set first because GetDataHere checks them.
    HRESULT GetData(const TsfFormatEtc& format, TsfStgMedium* medium) override {
        if (format.format != CF_UNICODETEXT || !medium)
            return E_INVALIDARG;
        medium->tymed = TYMED_HGLOBAL;
        medium->bytes = m_bytes;
        // An empty text still gets one zero unit, so the receiver finds a terminated string.
        medium->global = ALLOCZERO(m_bytes ? m_bytes : 2);
        return GetDataHere(format, medium);
    }
    HRESULT GetDataHere(const TsfFormatEtc& format, TsfStgMedium* medium) override {
        if (format.format != CF_UNICODETEXT)
            return DV_E_CLIPFORMAT;
        if (!medium || !(medium->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        // The caller's block must take the whole text with its terminator; nothing is copied in
        // part.
        if (medium->bytes < m_bytes || !medium->global)
            return STG_E_MEDIUMFULL;
        if (m_bytes)
            memcpy(medium->global, m_text, m_bytes);
        return S_OK;
    }
    HRESULT QueryGetData(const TsfFormatEtc& format) override {
        if (!(format.aspect & DVASPECT_CONTENT))
            return DV_E_DVASPECT;
        return format.format == CF_UNICODETEXT && (format.tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }
    HRESULT GetCanonicalFormatEtc(const TsfFormatEtc& in, TsfFormatEtc* out) override {
        if (!out)
            return E_INVALIDARG;
        *out = in;
        // The data does not depend on a target device, which is what clearing the target tells the
        // caller.
        out->target = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData() override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc() override { return E_NOTIMPL; }
    HRESULT DAdvise() override { return E_NOTIMPL; }
    HRESULT DUnadvise() override { return E_NOTIMPL; }
    HRESULT EnumDAdvise() override { return E_NOTIMPL; }

private:
    char16_t* m_text = nullptr;
    uint32_t m_bytes = 0;
};

// Hands out the text of a range as a data object. The object's first reference passes to the
// caller, so no AddRef is made here.
HRESULT CCtfTextStore::GetFormattedText(int32_t start, int32_t end, ITfDataObject** dataObject) {
    if (!CanRead())
        return TS_E_NOLOCK;
    if (!dataObject)
        return E_INVALIDARG;
    const int32_t length = Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    // An end of -1, past the text or before the start means the end of the text, as in GetText.
    if (end == -1 || end > length || end < start)
        end = length;
    *dataObject = NEW(CCtfDataObject, m_text.Ptr() + start, uint32_t(end - start));
    return S_OK;
}

// The attribute of a display-attribute atom; false when it cannot be learned.
bool CtfAttributeOf(const TsfVariant& value, uint32_t* attribute) {
    // The property's value has to be a GUID atom, held as a 32-bit integer.
    if (value.vt != VT_I4 || !s_ctf.categoryMgr || !s_ctf.displayAttrMgr)
        return false;
    Guid guid;
    int32_t bAttr;
    // The atom leads to a GUID and the GUID to the attribute. Values 0 to 5 are passed on as they
    // are, anything else becomes IME_ATTR_OTHER, so -1 or 9 ends up there.
    if (!Succeeded(s_ctf.categoryMgr->GetGUID(uint32_t(value.lVal), &guid)) ||
        !Succeeded(s_ctf.displayAttrMgr->GetAttribute(guid, &bAttr)))
        return false;
    *attribute = bAttr >= 0 && bAttr <= 5 ? uint32_t(bAttr) : IME_ATTR_OTHER;
    return true;
}

// Walks the ranges whose display attribute changed in this edit, splits each into parts with a
// uniform value and writes the value into m_attribute. The edit cookie gives read access to the
// property during this callback, so the reading cannot be put off until later.
void CCtfTextStore::OnEndEdit(ITfContext* context, uint32_t editCookie, ITfEditRecord* record) {
    IEnumTfRanges* changed = nullptr;
    ITfProperty* property = nullptr;
    if (record && context &&
        Succeeded(record->GetTextAndPropertyUpdates(TF_GTP_NONE, &GUID_PROP_ATTRIBUTE, 1, &changed)) &&
        changed && Succeeded(context->GetProperty(GUID_PROP_ATTRIBUTE, &property)) && property) {
        // The enumerators hand over one range at a time with a reference, so the inner and the
        // outer range are released on each pass.
        ITfRange* range = nullptr;
        uint32_t fetched = 0;
        while (Succeeded(changed->Next(1, &range, &fetched)) && fetched == 1 && range) {
            IEnumTfRanges* subRanges = nullptr;
            if (Succeeded(property->EnumRanges(editCookie, &subRanges, range)) && subRanges) {
                // Starts anew for each changed range. A part whose value cannot be read takes the
                // value of the part before it.
                uint32_t attribute = IME_ATTR_OTHER;
                ITfRange* sub = nullptr;
                uint32_t got = 0;
                while (Succeeded(subRanges->Next(1, &sub, &got)) && got == 1 && sub) {
                    TsfVariant value;
                    uint32_t found;
                    if (Succeeded(property->GetValue(editCookie, sub, &value)) &&
                        CtfAttributeOf(value, &found))
                        attribute = found;
                    int32_t start = 0, length = 0;
                    // Parts that reach beyond the composition's end are ignored, because they
                    // belong to text outside it.
                    if (Succeeded(sub->GetExtent(&start, &length)) && start >= 0 && length > 0 &&
                        uint32_t(start + length) <= m_compEnd) {
                        // Indexed from the composition's start, so that a composition late in a
                        // long text keeps its attributes.
                        for (int32_t p = start; p < start + length; ++p) {
                            // Units before the composition or beyond the array are skipped. With
                            // the composition at 300, a part from 298 to 302 fills the entries 0
                            // and 1.
                            if (uint32_t(p) >= m_compStart && uint32_t(p) - m_compStart < 256)
                                m_attribute[uint32_t(p) - m_compStart] = uint8_t(attribute);
                        }
                        m_hasAttributes = true;
                    }
                    sub->Release();
                    sub = nullptr;
                }
                subRanges->Release();
            }
            range->Release();
            range = nullptr;
        }
    }
    // Reached on failure too, where one or both may still be null.
    CtfRelease(property);
    CtfRelease(changed);
    // Posted after an edit even when no attribute changed, because the text, selection or caret
    // may have.
    if (!s_ctf.shuttingDown)
        PostComposition();
}

// Joins neighbouring units with the same attribute into clauses and posts them with the text and
// selection. Attributes 1, 1, 3, 3, 3 in a composition starting at 10 give the clauses 10 to 12
// with 1 and 12 to 15 with 3.
void CCtfTextStore::PostComposition() {
    ImeClause clauses[IME_MAX_CLAUSES];
    uint32_t runs = 0;
    if (m_hasAttributes) {
        const uint32_t n = m_compLength < 256 ? m_compLength : 256;
        for (uint32_t i = 0; i < n && runs < IME_MAX_CLAUSES;) {
            uint32_t j = i + 1;
            // Finds the end of the run, so j is the first unit that differs, or n.
            while (j < n && m_attribute[j] == m_attribute[i])
                ++j;
            clauses[runs++] = {m_compStart + i, m_compStart + j, m_attribute[i]};
            i = j;
        }
    }
    // ImeBuildComposition takes these five values by position, so their order must match what it
    // expects.
    const uint32_t head[5] = {m_selStart, m_selEnd, m_caret, m_composing, m_interimChar};
    // The count includes the terminator, as the store's array does.
    CtfPost(OS_MSG_IME_COMPOSITION, ImeBuildComposition(head, m_text.Ptr(), m_text.Count(), clauses, runs));
}

// ---- Sinks ----

template <typename I>
class CCtfSink : public I, protected CCtfRef {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (!(iid == TsfIid::IUnknown) && !(iid == m_iid))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
    // Release is left to the final classes, since DoRelease must delete through the concrete type.
    uint32_t AddRef() override { return DoAddRef(); }

protected:
    explicit CCtfSink(const Guid& iid) : m_iid(iid) {}
    // The one interface besides IUnknown that QueryInterface answers to.
    Guid m_iid;
};

void CtfReadOpenState(uint16_t langId);

// Follows the candidate and reading elements of the text services. In full screen it tells the
// service not to draw them and posts their content instead. Advise must precede use, and Unadvise
// must precede the last Release.
class CCtfUiElementSink final : public CCtfSink<ITfUIElementSink> {
public:
    explicit CCtfUiElementSink(ITfThreadMgr* threadMgr)
        : CCtfSink(TsfIid::ITfUIElementSink), m_ptm(threadMgr) {
        m_ptm->AddRef();
    }
    // Unadvise is what releases the thread manager, so this checks that it ran before the object
    // went away.
    ~CCtfUiElementSink() { ASSERT(m_ptm == NULL); }
    uint32_t Release() override { return DoRelease(this); }
    bool Advise() {
        return Succeeded(m_ptm->Source()->AdviseSink(TsfIid::ITfUIElementSink, this, &m_cookie));
    }
    void Unadvise() {
        // A cookie of -1 means that no connection was made, which lets CtfDestroy call this after
        // a failed Advise.
        if (m_cookie != uint32_t(-1))
            m_ptm->Source()->UnadviseSink(m_cookie);
        m_cookie = uint32_t(-1);
        CtfRelease(m_ptm);
    }

    // Decides through show whether the text service draws the element itself. It does so by
    // default, and also when the element cannot be fetched.
    HRESULT BeginUIElement(uint32_t id, bool* show) override {
        if (!show)
            return E_INVALIDARG;
        *show = true;
        if (s_ctf.windowed)
            return S_OK;
        ITfUIElement* element = nullptr;
        if (!Succeeded(m_ptm->GetUIElement(id, &element)) || !element)
            return S_OK;
        m_current = id;
        if (element->Candidates()) {
            *show = false;
            // Counts the lists that are open, so that a nested list does not close the page when
            // it ends.
            ++m_beginCount;
            // The direction is settled once, when the list begins, and goes with each page posted
            // for it.
            m_vertical = VerticalFor(element);
        } else if (element->ReadingInformation()) {
            *show = false;
            m_reading = true;
        }
        element->Release();
        return S_OK;
    }
    // Sends the new content of an element. The update that follows a list's begin is what first
    // opens the page, as BeginUIElement posts nothing.
    HRESULT UpdateUIElement(uint32_t id) override {
        if (s_ctf.windowed)
            return S_OK;
        ITfUIElement* element = nullptr;
        if (!Succeeded(m_ptm->GetUIElement(id, &element)) || !element)
            return S_OK;
        if (ITfCandidateListUIElement* list = element->Candidates()) {
            // SelectCandidate and AbortCandidates work on this id, so it follows the list updated
            // last.
            m_current = id;
            UpdateCandidates(list);
        } else if (ITfReadingInformationUIElement* reading = element->ReadingInformation()) {
            UpdateReading(reading);
        }
        element->Release();
        return S_OK;
    }
    HRESULT EndUIElement(uint32_t id) override {
        if (s_ctf.windowed)
            return S_OK;
        ITfUIElement* element = nullptr;
        if (!Succeeded(m_ptm->GetUIElement(id, &element)) || !element)
            return S_OK;
        if (element->Candidates()) {
            // With two lists open, the first end lowers the count to 1 and posts nothing; the
            // second reaches 0 and closes the page. An end without a counted begin is ignored.
            if (m_beginCount && !--m_beginCount) {
                // Makes the next page go out as an opening one rather than a change.
                m_shown = false;
                if (!s_ctf.shuttingDown)
                    CtfPost(OS_MSG_IME_CANDIDATES_CLOSE, nullptr);
            }
        } else if (element->ReadingInformation()) {
            m_reading = false;
            if (!s_ctf.shuttingDown)
                CtfPost(OS_MSG_IME_READING_CLOSE, nullptr);
        }
        element->Release();
        return S_OK;
    }

    // The shown candidate element's behaviour.
    void SelectCandidate(uint32_t index) {
        WithCandidates([index](ITfCandidateListUIElement* list) { list->SetSelection(index); });
    }
    void AbortCandidates() {
        WithCandidates([](ITfCandidateListUIElement* list) { list->Abort(); });
    }

private:
    // Runs f on the candidate list in m_current, fetched anew by its id, so a list that has ended
    // in the meantime is passed over. The reference is given back after f returns.
    template <typename F>
    void WithCandidates(F f) {
        if (!m_beginCount || !m_ptm)
            return;
        ITfUIElement* element = nullptr;
        if (!Succeeded(m_ptm->GetUIElement(m_current, &element)) || !element)
            return;
        if (ITfCandidateListUIElement* list = element->Candidates())
            f(list);
        element->Release();
    }
    // Returns 1 for a vertical candidate list and 0 for a horizontal one, from the current input
    // language.
    static uint32_t VerticalFor(ITfUIElement* element) {
        uint16_t lang = 0;
        if (!s_ctf.profiles || !Succeeded(s_ctf.profiles->GetCurrentLanguage(&lang)))
            return 0;
        const uint32_t primary = lang & 0x3FF, sub = lang >> 10;
        if (primary == 0x11)
            return 1;
        if (primary == 0x04) {
            // Chinese lists are vertical, except that for sublanguage 2, as in 0x0804, the
            // element's GUID can ask for a horizontal one.
            if (sub != 2)
                return 1;
            Guid guid = {};
            element->GetGUID(&guid);
            return guid == TSF_CANDIDATE_HORIZONTAL_CHS ? 0 : 1;
        }
        return 0;
    }
    // Pages of 9, or of 10 when the text service already shows a page of more than nine.
    static void PageCandidates(ITfCandidateListUIElement* list) {
        uint32_t count = 0, pages = 0;
        // Called without a buffer, GetPageIndex reports the number of pages alone, which sizes the
        // array below.
        if (!Succeeded(list->GetCount(&count)) || !Succeeded(list->GetPageIndex(nullptr, 0, &pages)) ||
            !pages)
            return;
        pages = pages < 1024 ? pages : 1024;
        auto* starts = static_cast<uint32_t*>(ALLOC(pages * sizeof(uint32_t)));
        uint32_t got = 0;
        uint32_t size = 9;
        if (Succeeded(list->GetPageIndex(starts, pages, &got))) {
            got = got < pages ? got : pages;
            for (uint32_t i = 0; i < got; ++i) {
                // A page ends where the next one starts, and the last one ends with the list.
                const uint32_t end = i + 1 < got ? starts[i + 1] : count;
                if (starts[i] >= count)
                    break;
                if (end > starts[i] && end - starts[i] > 9)
                    size = 10;
                if (end >= count)
                    break;
            }
        }
        FREE(starts);
        // Rounds up, and keeps one page for an empty list. With 23 candidates, a size of 9 gives 3
        // pages starting at 0, 9 and 18; a size of 10 gives 0, 10 and 20.
        const uint32_t newPages = count ? (count + size - 1) / size : 1;
        auto* index = static_cast<uint32_t*>(ALLOC(newPages * sizeof(uint32_t)));
        for (uint32_t i = 0; i < newPages; ++i)
            index[i] = i * size;
        // From here on the text service moves by these pages, so its current page matches what is
        // shown.
        list->SetPageIndex(index, newPages);
        FREE(index);
    }
    // Posts the current page of the list: its strings, the selection and the total count. Nothing
    // is posted when the page cannot be determined.
    void UpdateCandidates(ITfCandidateListUIElement* list) {
        uint32_t flags = 0;
        // The service has set its own page index, so the pages are laid out again before the
        // current page is read below.
        if (Succeeded(list->GetUpdatedFlags(&flags)) && (flags & TF_CLUIE_PAGEINDEX))
            PageCandidates(list);
        uint32_t count = 0, selection = 0, current = 0, pages = 0;
        list->GetCount(&count);
        // Without a readable selection, -1 stands for none.
        if (!Succeeded(list->GetSelection(&selection)))
            selection = uint32_t(-1);
        if (!Succeeded(list->GetCurrentPage(&current)) || !Succeeded(list->GetPageIndex(nullptr, 0, &pages)))
            return;
        // A current page outside the page table shows nothing.
        if (!pages || current >= pages || pages > 0x10000)
            return;
        auto* starts = static_cast<uint32_t*>(ALLOC(pages * sizeof(uint32_t)));
        uint32_t got = 0;
        // The table is read in a second call, so its size and the current page are checked again
        // against what actually arrived.
        const bool read = Succeeded(list->GetPageIndex(starts, pages, &got)) && current < got && got <= pages;
        const uint32_t start = read ? starts[current] : 0;
        // The page runs to the start of the next one, or to the end of the list on the last page.
        // With starts 0, 9, 18 and 23 candidates, page 1 is 9 to 18 and page 2 is 18 to 23.
        const uint32_t end = read ? (current + 1 < got ? starts[current + 1] : count) : 0;
        FREE(starts);
        if (!read || s_ctf.shuttingDown)
            return;
        char16_t texts[IME_MAX_CANDIDATES][IME_CANDIDATE_CHARS];
        const char16_t* strings[IME_MAX_CANDIDATES];
        uint32_t lengths[IME_MAX_CANDIDATES];
        uint32_t copied = 0;
        for (uint32_t i = start; i < end && i < count && copied < IME_MAX_CANDIDATES; ++i) {
            uint32_t length = 0;
            if (!Succeeded(list->GetString(i, texts[copied], IME_CANDIDATE_CHARS, &length)))
                continue;
            strings[copied] = texts[copied];
            // The reported length may exceed the buffer, so it is cut to what fits with a
            // terminator.
            lengths[copied] = length < IME_CANDIDATE_CHARS ? length : IME_CANDIDATE_CHARS - 1;
            ++copied;
        }
        // The page size is passed as at least 9, so a last page with 4 strings keeps the size of a
        // full one.
        void* page = ImeBuildCandidatePage(m_vertical, count, s_ctf.firstLabel, selection, start,
                                           copied > 9 ? copied : 9, strings, lengths, copied);
        CtfPost(m_shown ? OS_MSG_IME_CANDIDATES_CHANGED : OS_MSG_IME_CANDIDATES_OPEN, page);
        m_shown = true;
    }
    // Posts the reading string, with the index of its faulty character or -1 when the service
    // gives none.
    void UpdateReading(ITfReadingInformationUIElement* reading) {
        char16_t text[IME_CANDIDATE_CHARS];
        uint32_t length = 0;
        bool vertical = false;
        uint32_t error = 0;
        if (!Succeeded(reading->GetString(text, IME_CANDIDATE_CHARS, &length)))
            return;
        // Keeps the length within the local buffer, whatever the service reports.
        length = length < IME_CANDIDATE_CHARS ? length : IME_CANDIDATE_CHARS;
        reading->IsVerticalOrderPreferred(&vertical);
        if (!Succeeded(reading->GetErrorIndex(&error)))
            error = uint32_t(-1);
        if (!s_ctf.shuttingDown)
            CtfPost(OS_MSG_IME_READING, ImeMakeReading(!vertical, text, length, int32_t(error)));
    }

    ITfThreadMgr* m_ptm;
    uint32_t m_cookie = uint32_t(-1);
    uint32_t m_current = 0;
    bool m_shown = false;
    // The number of candidate elements begun and not yet ended; at 0, WithCandidates does nothing.
    uint32_t m_beginCount = 0;
    uint32_t m_vertical = 0;
    bool m_reading = false;
};

// Learns when another input processor becomes active and then refreshes the open state, the first
// label and the compartment connections.
class CCtfProfileSink final : public CCtfSink<ITfInputProcessorProfileActivationSink> {
public:
    explicit CCtfProfileSink(ITfThreadMgr* threadMgr)
        : CCtfSink(TsfIid::ITfInputProcessorProfileActivationSink), m_ptm(threadMgr) {
        m_ptm->AddRef();
    }
    // The thread manager's reference is kept until here, unlike in the element sink, which gives
    // it back in Unadvise.
    ~CCtfProfileSink() { CtfRelease(m_ptm); }
    uint32_t Release() override { return DoRelease(this); }
    bool Advise() {
        return Succeeded(
            m_ptm->Source()->AdviseSink(TsfIid::ITfInputProcessorProfileActivationSink, this, &m_cookie));
    }
    void Unadvise() {
        if (m_cookie != uint32_t(-1))
            m_ptm->Source()->UnadviseSink(m_cookie);
        m_cookie = uint32_t(-1);
    }
    HRESULT OnActivated(uint32_t profileType, uint16_t langId, const Guid&, const Guid& category,
                        const Guid& profile, uint32_t, uint32_t flags) override;

private:
    ITfThreadMgr* m_ptm;
    uint32_t m_cookie = uint32_t(-1);
};

// Listens for the end of edits in one context and passes them to the store, with the context it
// was advised on.
class CCtfTextEditSink final : public CCtfSink<ITfTextEditSink> {
public:
    CCtfTextEditSink() : CCtfSink(TsfIid::ITfTextEditSink) {}
    ~CCtfTextEditSink() { ASSERT(m_pic == NULL); }
    uint32_t Release() override { return DoRelease(this); }
    // The context is kept only after the connection stands. A failed Advise leaves m_pic null, so
    // the sink can be released without Unadvise.
    bool Advise(ITfContext* context) {
        ASSERT(!m_pic);
        if (!Succeeded(context->Source()->AdviseSink(TsfIid::ITfTextEditSink, this, &m_cookie)))
            return false;
        m_pic = context;
        m_pic->AddRef();
        return true;
    }
    void Unadvise() {
        // m_pic doubles as the mark of a connection, which makes a second call harmless.
        if (m_pic) {
            m_pic->Source()->UnadviseSink(m_cookie);
            CtfRelease(m_pic);
        }
    }
    HRESULT OnEndEdit(uint32_t editCookie, ITfEditRecord* record) override {
        // CtfDestroy clears the store while other objects are still being released, hence the
        // check.
        if (s_ctf.store)
            s_ctf.store->OnEndEdit(m_pic, editCookie, record);
        return S_OK;
    }

private:
    ITfContext* m_pic = nullptr;
    uint32_t m_cookie = uint32_t(-1);
};

void CtfOnCompartmentChange(const Guid& guid);

// Watches a set of compartments with one sink and reads their values. An entry holds the GUID, a
// reference to the compartment and the cookie of its connection.
class CCtfCompartment final : public CCtfSink<ITfCompartmentEventSink> {
public:
    CCtfCompartment() : CCtfSink(TsfIid::ITfCompartmentEventSink) {}
    ~CCtfCompartment() { UnadviseAll(); }
    uint32_t Release() override { return DoRelease(this); }
    bool Advise(ITfThreadMgr* threadMgr, const Guid& guid, bool global) {
        // Compartments exist per thread manager and globally; the calls in this code use those of
        // the thread manager.
        ITfCompartmentMgr* manager = global ? threadMgr->GlobalCompartmentMgr() : threadMgr->CompartmentMgr();
        Entry entry = {guid, nullptr, uint32_t(-1)};
        if (!manager || !Succeeded(manager->GetCompartment(guid, &entry.compartment)) || !entry.compartment)
            return false;
        if (!Succeeded(entry.compartment->Source()->AdviseSink(TsfIid::ITfCompartmentEventSink, this,
                                                               &entry.cookie))) {
            // Without a connection the entry is not stored, so its reference has to be given back
            // here.
            entry.compartment->Release();
            return false;
        }
        m_entries.Add(entry);
        return true;
    }
    // Again for the GUID: the old compartment goes, a new one is advised.
    bool Readvise(ITfThreadMgr* threadMgr, const Guid& guid) {
        for (uint32_t i = 0; i < m_entries.Count(); ++i) {
            if (m_entries[i].guid == guid) {
                Drop(m_entries[i]);
                // The last entry fills the gap, as order does not matter. Drop comes first,
                // because the overwritten entry holds the sole record of its cookie and reference.
                m_entries[i] = m_entries[m_entries.Count() - 1];
                m_entries.SetCount(m_entries.Count() - 1);
                break;
            }
        }
        return Advise(threadMgr, guid, false);
    }
    // Called by CtfDestroy and again by the destructor; the cleared list makes the second call do
    // nothing.
    void UnadviseAll() {
        for (uint32_t i = 0; i < m_entries.Count(); ++i)
            Drop(m_entries[i]);
        m_entries.Clear();
    }
    HRESULT OnChange(const Guid& guid) override {
        CtfOnCompartmentChange(guid);
        return S_OK;
    }
    // The compartment's value as an open state; any other kind of value reads as closed.
    bool ReadI4(const Guid& guid, int32_t* value) {
        for (uint32_t i = 0; i < m_entries.Count(); ++i) {
            if (!(m_entries[i].guid == guid))
                continue;
            TsfVariant var;
            if (!Succeeded(m_entries[i].compartment->GetValue(&var)) || var.vt != VT_I4)
                return false;
            *value = var.lVal;
            return true;
        }
        return false;
    }

private:
    struct Entry {
        Guid guid;
        ITfCompartment* compartment;
        uint32_t cookie;
    };
    // Disconnects before releasing, since the connection is reached through the compartment.
    static void Drop(Entry& entry) {
        if (entry.compartment) {
            entry.compartment->Source()->UnadviseSink(entry.cookie);
            entry.compartment->Release();
        }
        entry.compartment = nullptr;
    }
    TArray<Entry> m_entries{10};
};

// Posts the open state with the language, provided input is enabled. CtfEnable reads the state
// again to make up for what was held back.
void CtfPostState(bool open, uint16_t langId) {
    if (s_ctf.enabled && !s_ctf.shuttingDown)
        CtfPostRecord({OS_INPUT_IME_STATE, 1, 0, open ? 1u : 0u, ImeLangFromLanguageId(langId), nullptr});
}

// Reads the open state from the compartment that fits the language and posts it. A value that is
// missing or not an integer counts as closed.
void CtfReadOpenState(uint16_t langId) {
    int32_t value = 0;
    bool open;
    // Korean, primary language 0x12, is judged by its conversion mode, where exactly 1 means open.
    // For other languages any value but 0 in the open/close compartment does.
    if ((langId & 0x3FF) == 0x12)
        open = s_ctf.compartment && s_ctf.compartment->ReadI4(GUID_COMPARTMENT_KOREAN_CONVERSION, &value) &&
               value == 1;
    else
        open = s_ctf.compartment && s_ctf.compartment->ReadI4(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &value) &&
               value;
    CtfPostState(open, langId);
}

void CtfOnCompartmentChange(const Guid& guid) {
    uint16_t lang = 0;
    if (!s_ctf.profiles || !Succeeded(s_ctf.profiles->GetCurrentLanguage(&lang)))
        return;
    // Korean does not use the open/close compartment, so a change there would just repeat the same
    // state.
    if ((lang & 0x3FF) == 0x12 && !(guid == GUID_COMPARTMENT_KOREAN_CONVERSION))
        return;
    CtfReadOpenState(lang);
}

HRESULT CCtfProfileSink::OnActivated(uint32_t profileType, uint16_t langId, const Guid&, const Guid& category,
                                     const Guid& profile, uint32_t, uint32_t flags) {
    // Deactivations and profiles of other categories, such as speech or handwriting, do not affect
    // the keyboard state.
    if (!(flags & TF_IPSINK_FLAG_ACTIVE) || !(category == GUID_TFCAT_TIP_KEYBOARD))
        return S_OK;
    // A plain keyboard layout has no input processor. Language 0 selects the open/close
    // compartment and is what the posted record is built from.
    if (!(profileType & TF_PROFILETYPE_INPUTPROCESSOR)) {
        CtfReadOpenState(0);
        return S_OK;
    }
    CtfReadOpenState(langId);
    s_ctf.firstLabel = profile == TSF_PROFILE_NO_FIRST_LABEL ? 0 : 1;
    // Connects to both compartments again after a change of processor, replacing the old entries
    // rather than adding to them.
    if (s_ctf.compartment && s_ctf.threadMgr) {
        s_ctf.compartment->Readvise(s_ctf.threadMgr, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
        s_ctf.compartment->Readvise(s_ctf.threadMgr, GUID_COMPARTMENT_KOREAN_CONVERSION);
    }
    return S_OK;
}

}  // namespace

// Creates the managers, the two documents and the two sinks that need no window. Any failure tears
// down what exists and returns false, so the caller gets either the whole set or none.
// CtfAttachWindow comes next.
bool CtfInitialize() {
    s_ctf.shuttingDown = false;
    s_ctf.threadMgr = static_cast<ITfThreadMgr*>(TsfCreateInstance(CLSID_TF_ThreadMgr));
    s_ctf.categoryMgr = static_cast<ITfCategoryMgr*>(TsfCreateInstance(CLSID_TF_CategoryMgr));
    if (!s_ctf.threadMgr || !s_ctf.categoryMgr) {
        CtfDestroy();
        return false;
    }
    s_ctf.keystrokeMgr = s_ctf.threadMgr->KeystrokeMgr();
    s_ctf.displayAttrMgr =
        static_cast<ITfDisplayAttributeMgr*>(TsfCreateInstance(CLSID_TF_DisplayAttributeMgr));
    // HasMessagePump guards CtfGetMessage and CtfPeekMessage, which fetch messages through the
    // thread manager.
    if (!s_ctf.threadMgr->HasMessagePump() || !s_ctf.displayAttrMgr ||
        !Succeeded(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.emptyDoc)) || !s_ctf.emptyDoc ||
        !Succeeded(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.textDoc))) {
        CtfDestroy();
        return false;
    }
    s_ctf.uiSink = NEW(CCtfUiElementSink, s_ctf.threadMgr);
    if (!s_ctf.uiSink->Advise()) {
        CtfDestroy();
        return false;
    }
    s_ctf.profiles =
        static_cast<ITfInputProcessorProfiles*>(TsfCreateInstance(CLSID_TF_InputProcessorProfiles));
    s_ctf.profileSink = s_ctf.profiles ? NEW(CCtfProfileSink, s_ctf.threadMgr) : nullptr;
    if (!s_ctf.profileSink || !s_ctf.profileSink->Advise()) {
        CtfDestroy();
        return false;
    }
    return true;
}

// Activates this thread as a client, then builds the store, its context and the sinks that depend
// on them. CtfInitialize must have succeeded; otherwise the window is stored and nothing else
// happens.
void CtfAttachWindow(HOsWnd window) {
    s_ctf.window = window;
    if (!s_ctf.threadMgr ||
        !Succeeded(s_ctf.threadMgr->ActivateEx(&s_ctf.clientId, TF_TMAE_UIELEMENTENABLEDONLY)))
        return;
    // The store must exist before CreateContext, which receives it as the owner of the text.
    s_ctf.store = NEW(CCtfTextStore, window);
    if (s_ctf.textDoc &&
        Succeeded(s_ctf.textDoc->CreateContext(s_ctf.clientId, 0, static_cast<ITextStoreACP*>(s_ctf.store),
                                               &s_ctf.context, &s_ctf.editCookie)) &&
        s_ctf.context && Succeeded(s_ctf.textDoc->Push(s_ctf.context))) {
        // Connected after the context is on the document, so edits in it reach the store's
        // OnEndEdit.
        s_ctf.editSink = NEW(CCtfTextEditSink);
        if (!s_ctf.editSink->Advise(s_ctf.context))
            CtfRelease(s_ctf.editSink);
    }
    // Created even when the context failed, because the open state does not depend on a text.
    s_ctf.compartment = NEW(CCtfCompartment);
    s_ctf.compartment->Advise(s_ctf.threadMgr, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false);
    s_ctf.compartment->Advise(s_ctf.threadMgr, GUID_COMPARTMENT_KOREAN_CONVERSION, false);
}

// Undoes CtfInitialize and CtfAttachWindow from any stage, with each step checking for null. Sinks
// are disconnected before they are released, because a connection may hold its own reference, and
// the thread manager goes last, as the sinks disconnect through it.
void CtfDestroy() {
    s_ctf.shuttingDown = true;
    if (s_ctf.editSink) {
        s_ctf.editSink->Unadvise();
        CtfRelease(s_ctf.editSink);
    }
    CtfRelease(s_ctf.context);
    s_ctf.clientId = 0;
    s_ctf.editCookie = 0;
    if (s_ctf.store) {
        // Gives back the creator's reference; the store lives on while the context or document
        // still holds one.
        s_ctf.store->Release();
        s_ctf.store = nullptr;
    }
    CtfRelease(s_ctf.displayAttrMgr);
    CtfRelease(s_ctf.emptyDoc);
    if (s_ctf.textDoc)
        s_ctf.textDoc->Pop(TF_POPF_ALL);
    CtfRelease(s_ctf.textDoc);
    s_ctf.keystrokeMgr = nullptr;
    CtfRelease(s_ctf.categoryMgr);
    if (s_ctf.uiSink) {
        s_ctf.uiSink->Unadvise();
        CtfRelease(s_ctf.uiSink);
    }
    if (s_ctf.profileSink) {
        s_ctf.profileSink->Unadvise();
        CtfRelease(s_ctf.profileSink);
    }
    if (s_ctf.compartment) {
        s_ctf.compartment->UnadviseAll();
        CtfRelease(s_ctf.compartment);
    }
    CtfRelease(s_ctf.profiles);
    if (s_ctf.threadMgr)
        s_ctf.threadMgr->Deactivate();
    CtfRelease(s_ctf.threadMgr);
    // Also resets the flags and the window, so a later CtfInitialize starts from the defaults.
    s_ctf = CtfState{};
}

// Moves the focus to the document with the text and posts the current open state, which may have
// changed unreported while input was disabled. The flag has to be set before the state is read, or
// CtfPostState would drop it.
void CtfEnable() {
    if (s_ctf.threadMgr)
        s_ctf.threadMgr->SetFocus(s_ctf.textDoc);
    s_ctf.enabled = true;
    uint16_t lang = 0;
    if (s_ctf.profiles && Succeeded(s_ctf.profiles->GetCurrentLanguage(&lang)))
        CtfReadOpenState(lang);
}

// Moves the focus to the empty document, so that keys no longer lead to compositions in the text.
void CtfDisable() {
    if (s_ctf.threadMgr)
        s_ctf.threadMgr->SetFocus(s_ctf.emptyDoc);
    s_ctf.enabled = false;
}

// Applies the focus again from the enabled flag, without changing the flag or posting a state.
void CtfSetFocus() {
    if (s_ctf.threadMgr)
        s_ctf.threadMgr->SetFocus(s_ctf.enabled ? s_ctf.textDoc : s_ctf.emptyDoc);
}

void CtfEndComposition() {
    if (!s_ctf.store)
        return;
    // The store's state is reset first, then the framework is asked to end the composition; null
    // means whichever is running in the context.
    s_ctf.store->EndComposition();
    if (s_ctf.context)
        s_ctf.context->TerminateComposition(nullptr);
}

void CtfSetText(const char16_t* text, uint32_t chars) {
    if (s_ctf.store)
        s_ctf.store->SetTextFromControl(text, chars);
}

void CtfSetSelection(uint32_t caret, uint32_t a, uint32_t b) {
    if (s_ctf.store)
        s_ctf.store->SetSelectionFromControl(caret, a, b);
}

void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_ctf.store)
        s_ctf.store->SetTextRect({left, top, right, bottom});
}

// Fetches a message through the thread manager, so that the text services can see it first. False
// means either a failed call or the manager's own false result.
bool CtfGetMessage(OsMsg* msg) {
    bool result = false;
    if (!s_ctf.threadMgr || !Succeeded(s_ctf.threadMgr->GetMessageA(msg, &result)))
        return false;
    return result;
}

// Returns false both when no message is waiting and when the call fails.
bool CtfPeekMessage(OsMsg* msg) {
    bool found = false;
    if (!s_ctf.threadMgr || !Succeeded(s_ctf.threadMgr->PeekMessageA(msg, &found)))
        return false;
    return found;
}

namespace {

// Offers a key to the text services in two steps: a test whether they want it, then the delivery.
// True means that it was consumed and must not be handled further; a key declined at either step
// is left to the caller.
bool CtfTestKey(bool down, uint32_t wParam, uint32_t lParam) {
    ITfKeystrokeMgr* keys = s_ctf.keystrokeMgr;
    bool eaten = false;
    if (!keys)
        return false;
    const HRESULT tested =
        down ? keys->TestKeyDown(wParam, lParam, &eaten) : keys->TestKeyUp(wParam, lParam, &eaten);
    if (!Succeeded(tested) || !eaten)
        return false;
    // Cleared so that the answer comes from the delivery and not from the test.
    eaten = false;
    if (!Succeeded(down ? keys->KeyDown(wParam, lParam, &eaten) : keys->KeyUp(wParam, lParam, &eaten)))
        return false;
    return eaten;
}

}  // namespace

bool CtfTestKeyDown(uint32_t wParam, uint32_t lParam) {
    return CtfTestKey(true, wParam, lParam);
}

bool CtfTestKeyUp(uint32_t wParam, uint32_t lParam) {
    return CtfTestKey(false, wParam, lParam);
}

// The index counts within the whole list, not within the shown page, since it goes unchanged to
// SetSelection.
void CtfSelectCandidate(uint32_t index) {
    if (s_ctf.uiSink)
        s_ctf.uiSink->SelectCandidate(index);
}

// Aborts the list at the text service. The close message follows when the service ends the
// element.
void CtfCloseCandidates() {
    if (s_ctf.uiSink)
        s_ctf.uiSink->AbortCandidates();
}

void CtfSetFullScreen(bool fullScreen) {
    // Compares the wanted windowed state with the present one, so a repeated call does nothing.
    // The running composition is ended before the switch, because its element was begun under the
    // old rule of who draws it.
    if (!fullScreen != s_ctf.windowed) {
        CtfEndComposition();
        s_ctf.windowed = !fullScreen;
    }
}
