/*
 * Plays the part of the Windows Text Services Framework for tests, so that a client's text store
 * and sinks can be driven by plain method calls. The constructor registers a factory that hands
 * out fake managers held in one Impl, which the fakes reach through s_tsf. When the client creates
 * a context, its text store is bound to the fake; Compose, EndComposition, SetCandidates and their
 * neighbours then act as an input method would and call the client's sinks on the caller's stack.
 * Lock, Compose and EndComposition therefore need a context to exist first. Selected requests from
 * the client are logged as strings in calls.
 */
#include "Platform/Tsf/TsfFake.h"

#include "Base/Os/Input/OsMsg.h"

#include <memory>

namespace {

// Set for the lifetime of the one current CTsfFake. The fakes hold no pointer back to their owner
// and go through this instead, so two instances cannot be alive side by side.
CTsfFake* s_tsf;

// Objects of the fake: counted but owned by the fake, which frees them at its end.
template <typename I>
class FakeObject : public I {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        // Answers for IUnknown alone; a fake that must be found under another interface id
        // overrides this method, as FakeStoreSink does.
        if (!(iid == TsfIid::IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        ++refs;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    // Stops at zero instead of wrapping round, and frees nothing at zero, so a pointer stays
    // usable after its last Release for as long as the owning container keeps the object.
    uint32_t Release() override { return refs ? --refs : 0; }
    // Starts at one, which serves as the caller's reference where an object is created and handed
    // out without AddRef, as in CreateDocumentMgr and the range enumerations.
    uint32_t refs = 1;
};

void Called(const std::string& call) {
    s_tsf->calls.push_back(call);
}

class FakeSource final : public FakeObject<ITfSource> {
public:
    HRESULT AdviseSink(const Guid& iid, ITfUnknown* sink, uint32_t* cookie) override {
        if (!sink || !cookie)
            return E_INVALIDARG;
        // The table keeps a reference of its own until UnadviseSink gives it back.
        sink->AddRef();
        // Cookies count up from 1 and are not reused after an unadvise, so a stale cookie fails
        // with CONNECT_E_NOCONNECTION and does not remove a newer sink.
        sinks[next] = {iid, sink};
        *cookie = next++;
        return S_OK;
    }
    HRESULT UnadviseSink(uint32_t cookie) override {
        auto it = sinks.find(cookie);
        if (it == sinks.end())
            return CONNECT_E_NOCONNECTION;
        it->second.second->Release();
        sinks.erase(it);
        return S_OK;
    }
    template <typename T>
    T* Find(const Guid& iid) {
        // The map is ordered by cookie, so with two sinks under one iid the one advised first is
        // returned. No reference is added for the caller. The cast is an unchecked downcast: the
        // pointer advised under an iid must be the ITfUnknown base of the very interface asked for
        // as T.
        for (auto& [cookie, entry] : sinks) {
            if (entry.first == iid)
                return static_cast<T*>(entry.second);
        }
        return nullptr;
    }
    std::map<uint32_t, std::pair<Guid, ITfUnknown*>> sinks;
    uint32_t next = 1;
};

class FakeRange final : public FakeObject<ITfRange> {
public:
    FakeRange(int32_t s, int32_t l, TsfVariant v = {}) : start(s), length(l), value(v) {}
    HRESULT GetExtent(int32_t* s, int32_t* l) override {
        *s = start;
        *l = length;
        return S_OK;
    }
    int32_t start, length;
    TsfVariant value;
};

class FakeEnumRanges final : public FakeObject<IEnumTfRanges> {
public:
    // Hands out one range per call however large count is, so a caller has to loop until S_FALSE.
    // There is no way back to the start; each enumeration gets a fresh object from NewEnum.
    HRESULT Next(uint32_t count, ITfRange** out, uint32_t* fetched) override {
        *fetched = 0;
        if (!count || at >= ranges.size())
            return S_FALSE;
        out[0] = ranges[at++];
        // The caller gets a reference to release, while the range itself stays owned by
        // Impl::ranges.
        out[0]->AddRef();
        *fetched = 1;
        return S_OK;
    }
    std::vector<ITfRange*> ranges;
    size_t at = 0;
};

class FakeCompartment final : public FakeObject<ITfCompartment> {
public:
    HRESULT GetValue(TsfVariant* out) override {
        *out = value;
        return S_OK;
    }
    ITfSource* Source() override { return &source; }
    TsfVariant value;
    FakeSource source;
};

class FakeCompartmentMgr final : public FakeObject<ITfCompartmentMgr> {
public:
    HRESULT GetCompartment(const Guid& id, ITfCompartment** out) override {
        // A compartment comes into being the first time its id is asked for, with a default value,
        // so this lookup does not fail. Holding them by unique_ptr keeps earlier pointers valid
        // when the vector grows.
        for (auto& c : compartments) {
            if (c.first == id) {
                c.second->AddRef();
                *out = c.second.get();
                return S_OK;
            }
        }
        compartments.emplace_back(id, std::make_unique<FakeCompartment>());
        *out = compartments.back().second.get();
        (*out)->AddRef();
        return S_OK;
    }
    FakeCompartment* Find(const Guid& id) {
        ITfCompartment* c;
        GetCompartment(id, &c);
        // Gives back the reference GetCompartment just added; the object lives on in compartments,
        // so the borrowed pointer returned here stays good.
        c->Release();
        return static_cast<FakeCompartment*>(c);
    }
    std::vector<std::pair<Guid, std::unique_ptr<FakeCompartment>>> compartments;
};

class FakeComposition final : public FakeObject<ITfComposition> {
public:
    HRESULT GetRange(ITfRange** out) override {
        *out = range;
        range->AddRef();
        return S_OK;
    }
    // Borrowed from Impl::ranges. Null until the first Compose, so GetRange may be called only
    // after that.
    FakeRange* range = nullptr;
};

class FakeProperty final : public FakeObject<ITfProperty> {
public:
    HRESULT EnumRanges(uint32_t, IEnumTfRanges** out, ITfRange* target) override;
    // The value travels on the range itself, so the range must be one made by this fake, such as
    // those EnumRanges lists.
    HRESULT GetValue(uint32_t, ITfRange* range, TsfVariant* out) override {
        *out = static_cast<FakeRange*>(range)->value;
        return S_OK;
    }
    std::vector<FakeRange*> runs;
};

class FakeEditRecord final : public FakeObject<ITfEditRecord> {
public:
    HRESULT GetTextAndPropertyUpdates(uint32_t, const Guid* properties, uint32_t count,
                                      IEnumTfRanges** out) override;
    std::vector<ITfRange*> changed;
};

class FakeContext final : public FakeObject<ITfContext> {
public:
    HRESULT GetProperty(const Guid& id, ITfProperty** out) override {
        if (!(id == GUID_PROP_ATTRIBUTE))
            return E_INVALIDARG;
        property.AddRef();
        *out = &property;
        return S_OK;
    }
    ITfSource* Source() override { return &source; }
    HRESULT TerminateComposition(ITfComposition*) override;
    FakeSource source;
    FakeProperty property;
    // Both pointers hold the reference gained from QueryInterface in CreateContext; the destructor
    // of CTsfFake releases them.
    ITextStoreACP* store = nullptr;
    ITfContextOwnerCompositionSink* owner = nullptr;
};

class FakeStoreSink final : public FakeObject<ITextStoreACPSink> {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (iid == TsfIid::ITextStoreACPSink || iid == TsfIid::IUnknown) {
            *out = static_cast<ITextStoreACPSink*>(this);
            ++refs;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT OnLayoutChange(uint32_t, uint32_t) override {
        ++s_tsf->layoutChanges;
        return S_OK;
    }
    // The test's work runs in the first lock granted; a queued upgrade granted later finds none.
    HRESULT OnLockGranted(uint32_t) override {
        Called("OnLockGranted");
        // Taken out and cleared before it is called, so a grant that arrives while the work is
        // still running finds nothing and returns S_OK instead of running it twice. The explicit
        // clear is needed because a moved-from std::function has no specified content.
        const std::function<HRESULT(ITextStoreACP*)> work = std::move(granted);
        granted = nullptr;
        return work ? work(s_tsf->Store()) : S_OK;
    }
    std::function<HRESULT(ITextStoreACP*)> granted;
};

class FakeDocumentMgr final : public FakeObject<ITfDocumentMgr> {
public:
    HRESULT CreateContext(uint32_t, uint32_t, ITfUnknown* store, ITfContext** context,
                          uint32_t* cookie) override;
    HRESULT Push(ITfContext*) override {
        Called("Push");
        return S_OK;
    }
    HRESULT Pop(uint32_t) override {
        Called("Pop");
        return S_OK;
    }
};

// One class serves as both kinds of element, and isCandidates decides which of the two interface
// getters returns non-null. The two GetString overloads belong to different interfaces: the one
// with an index reads a candidate, the other the reading text.
class FakeUIElement final : public FakeObject<ITfUIElement>,
                            public ITfCandidateListUIElement,
                            public ITfReadingInformationUIElement {
public:
    HRESULT GetGUID(Guid* out) override {
        *out = candidates.guid;
        return S_OK;
    }
    ITfCandidateListUIElement* Candidates() override { return isCandidates ? this : nullptr; }
    ITfReadingInformationUIElement* ReadingInformation() override { return isCandidates ? nullptr : this; }
    HRESULT GetUpdatedFlags(uint32_t* flags) override {
        *flags = candidates.updatedFlags;
        return S_OK;
    }
    HRESULT GetCount(uint32_t* count) override {
        *count = uint32_t(candidates.strings.size());
        return S_OK;
    }
    HRESULT GetSelection(uint32_t* index) override {
        *index = candidates.selection;
        return S_OK;
    }
    HRESULT GetString(uint32_t index, char16_t* text, uint32_t chars, uint32_t* length) override {
        if (index >= candidates.strings.size())
            return E_INVALIDARG;
        const std::u16string& s = candidates.strings[index];
        // Copies at most chars characters and adds no terminator; length is the number copied, not
        // the full size. A string of 5 with room for 3 yields 3 characters and a length of 3.
        const uint32_t n = uint32_t(s.size()) < chars ? uint32_t(s.size()) : chars;
        s.copy(text, n);
        *length = n;
        return S_OK;
    }
    HRESULT GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) override {
        *pageCount = uint32_t(candidates.pages.size());
        // pageCount is the full number of pages even when fewer fit, and a null index asks for
        // that number alone. With pages {0, 9} and size 1, index receives 0 and pageCount is 2.
        for (uint32_t i = 0; index && i < size && i < candidates.pages.size(); ++i)
            index[i] = candidates.pages[i];
        return S_OK;
    }
    HRESULT GetCurrentPage(uint32_t* page) override {
        *page = candidates.currentPage;
        return S_OK;
    }
    HRESULT SetSelection(uint32_t index) override {
        Called("SetSelection " + std::to_string(index));
        candidates.selection = index;
        return S_OK;
    }
    HRESULT Abort() override {
        Called("Abort");
        return S_OK;
    }
    HRESULT SetPageIndex(const uint32_t* index, uint32_t pageCount) override {
        // Stored before logging, so the client's paging shows up both in CandidatesOf and in the
        // log, where pages {0, 9} become "SetPageIndex 0 9".
        candidates.pages.assign(index, index + pageCount);
        std::string call = "SetPageIndex";
        for (uint32_t p : candidates.pages)
            call += " " + std::to_string(p);
        Called(call);
        return S_OK;
    }
    HRESULT GetString(char16_t* text, uint32_t chars, uint32_t* length) override {
        const uint32_t n = uint32_t(reading.size()) < chars ? uint32_t(reading.size()) : chars;
        reading.copy(text, n);
        *length = n;
        return S_OK;
    }
    HRESULT IsVerticalOrderPreferred(bool* vertical) override {
        *vertical = readingVertical;
        return S_OK;
    }
    HRESULT GetErrorIndex(uint32_t* index) override {
        *index = errorIndex;
        return S_OK;
    }
    bool isCandidates = true;
    CTsfFake::Candidates candidates;
    std::u16string reading;
    bool readingVertical = false;
    uint32_t errorIndex = 0;
};

class FakeKeystrokes final : public ITfKeystrokeMgr {
public:
    HRESULT TestKeyDown(uint32_t wParam, uint32_t, bool* eaten) override { return Test(wParam, eaten); }
    HRESULT KeyDown(uint32_t wParam, uint32_t, bool* eaten) override {
        Called("KeyDown " + std::to_string(wParam));
        return Test(wParam, eaten);
    }
    HRESULT TestKeyUp(uint32_t wParam, uint32_t, bool* eaten) override { return Test(wParam, eaten); }
    HRESULT KeyUp(uint32_t wParam, uint32_t, bool* eaten) override {
        Called("KeyUp " + std::to_string(wParam));
        return Test(wParam, eaten);
    }
    // Shared by all four key methods: a key counts as eaten if it is listed in eatenKeys. KeyDown
    // and KeyUp also log the key, while the two Test methods leave no trace, so a log entry proves
    // that the key was really delivered.
    static HRESULT Test(uint32_t key, bool* eaten) {
        *eaten = false;
        for (uint32_t k : s_tsf->eatenKeys)
            *eaten = *eaten || k == key;
        return S_OK;
    }
};

class FakeThreadMgr final : public FakeObject<ITfThreadMgr> {
public:
    HRESULT ActivateEx(uint32_t* clientId, uint32_t) override {
        Called("ActivateEx");
        // The attempt is logged before it is refused, and clientId is left unwritten on refusal.
        if (!ex)
            return E_NOINTERFACE;
        *clientId = 42;
        return S_OK;
    }
    HRESULT Deactivate() override {
        Called("Deactivate");
        return S_OK;
    }
    HRESULT CreateDocumentMgr(ITfDocumentMgr** out) override;
    HRESULT SetFocus(ITfDocumentMgr* manager) override;
    ITfSource* Source() override { return &source; }
    ITfCompartmentMgr* CompartmentMgr() override { return &compartments; }
    // Thread and global compartments are the same set here, so a value set under an id is seen
    // through either manager.
    ITfCompartmentMgr* GlobalCompartmentMgr() override { return &compartments; }
    HRESULT GetUIElement(uint32_t id, ITfUIElement** out) override;
    ITfKeystrokeMgr* KeystrokeMgr() override { return &keys; }
    HRESULT PeekMessageA(OsMsg* msg, bool* found) override {
        *found = OsMsgPeek(msg, false);
        return S_OK;
    }
    HRESULT GetMessageA(OsMsg* msg, bool* result) override {
        *result = OsMsgGet(msg);
        return S_OK;
    }
    bool HasMessagePump() override { return pump; }
    FakeSource source;
    FakeCompartmentMgr compartments;
    FakeKeystrokes keys;
    bool ex = true;
    bool pump = true;
};

class FakeCategoryMgr final : public FakeObject<ITfCategoryMgr> {
public:
    HRESULT RegisterGUID(const Guid& guid, uint32_t* atom) override {
        // An atom is the position in guids plus one, which leaves 0 free as the invalid atom that
        // GetGUID rejects. Registering a GUID again returns its first atom; for instance the
        // second distinct GUID is atom 2 each time.
        for (size_t i = 0; i < guids.size(); ++i) {
            if (guids[i] == guid) {
                *atom = uint32_t(i + 1);
                return S_OK;
            }
        }
        guids.push_back(guid);
        *atom = uint32_t(guids.size());
        return S_OK;
    }
    HRESULT GetGUID(uint32_t atom, Guid* guid) override {
        if (!atom || atom > guids.size())
            return E_INVALIDARG;
        *guid = guids[atom - 1];
        return S_OK;
    }
    std::vector<Guid> guids;
};

// Display attributes: the GUID's first word is the atom it was registered for.
class FakeDisplayAttributeMgr final : public FakeObject<ITfDisplayAttributeMgr> {
public:
    HRESULT GetAttribute(const Guid& guid, int32_t* bAttr) override {
        // attributeOfAtom is filled by Compose. A GUID whose first word is not in it fails with
        // E_FAIL.
        auto it = s_tsf->attributeOfAtom.find(guid.Data1);
        if (it == s_tsf->attributeOfAtom.end())
            return E_FAIL;
        *bAttr = it->second;
        return S_OK;
    }
};

class FakeProfiles final : public FakeObject<ITfInputProcessorProfiles> {
public:
    HRESULT GetCurrentLanguage(uint16_t* langId) override {
        *langId = s_tsf->language;
        return S_OK;
    }
};

void* FakeFactory(const Guid& clsid);

}  // namespace

// Owns the objects handed to the client. Those made on demand sit behind unique_ptr so that their
// addresses survive growth of the containers. The member functions that need this type complete
// are defined below it.
struct CTsfFake::Impl {
    Options options;
    FakeThreadMgr threadMgr;
    FakeCategoryMgr categoryMgr;
    FakeDisplayAttributeMgr displayAttrMgr;
    FakeProfiles profiles;
    std::vector<std::unique_ptr<FakeDocumentMgr>> documents;
    std::unique_ptr<FakeContext> context;
    FakeStoreSink storeSink;
    FakeComposition composition;
    bool composing = false;
    // Ranges and enumerations pile up until the fake is destroyed, which lets runs, changed and
    // composition.range hold plain pointers to them.
    std::vector<std::unique_ptr<FakeRange>> ranges;
    std::vector<std::unique_ptr<FakeEnumRanges>> enums;
    std::map<uint32_t, std::unique_ptr<FakeUIElement>> elements;
    FakeEditRecord record;
    uint32_t editCookie = 7;

    FakeRange* NewRange(int32_t start, int32_t length, TsfVariant value = {}) {
        ranges.push_back(std::make_unique<FakeRange>(start, length, value));
        return ranges.back().get();
    }
    FakeEnumRanges* NewEnum() {
        enums.push_back(std::make_unique<FakeEnumRanges>());
        return enums.back().get();
    }
    template <typename T>
    T* Sink(const Guid& iid) {
        return threadMgr.source.Find<T>(iid);
    }
};

namespace {

HRESULT FakeProperty::EnumRanges(uint32_t, IEnumTfRanges** out, ITfRange* target) {
    int32_t s = 0, l = 0;
    target->GetExtent(&s, &l);
    auto* e = s_tsf->impl->NewEnum();
    for (FakeRange* r : runs) {
        // Lists only runs lying wholly inside the target. For a target at 5 with length 5, a run
        // at 7 of length 3 ends at 10 and is included, while one at 8 of length 3 ends at 11 and
        // is left out.
        if (r->start >= s && r->start + r->length <= s + l)
            e->ranges.push_back(r);
    }
    *out = e;
    return S_OK;
}

HRESULT FakeEditRecord::GetTextAndPropertyUpdates(uint32_t, const Guid* properties, uint32_t count,
                                                  IEnumTfRanges** out) {
    // Just the first property is looked at, and it must be the attribute property; the answer is
    // the list of ranges Compose left in changed.
    if (!count || !(properties[0] == GUID_PROP_ATTRIBUTE))
        return E_INVALIDARG;
    auto* e = s_tsf->impl->NewEnum();
    e->ranges = changed;
    *out = e;
    return S_OK;
}

HRESULT FakeContext::TerminateComposition(ITfComposition*) {
    Called("TerminateComposition");
    CTsfFake::Impl* impl = s_tsf->impl;
    if (impl->composing && owner) {
        // Cleared before the owner is told, so a further TerminateComposition from inside the
        // callback does not report the end a second time.
        impl->composing = false;
        owner->OnEndComposition(&impl->composition);
    }
    return S_OK;
}

HRESULT FakeDocumentMgr::CreateContext(uint32_t, uint32_t, ITfUnknown* store, ITfContext** context,
                                       uint32_t* cookie) {
    Called("CreateContext");
    CTsfFake::Impl* impl = s_tsf->impl;
    impl->context = std::make_unique<FakeContext>();
    void* acp = nullptr;
    // The store must offer ITextStoreACP or the context is refused. The composition sink is
    // optional here, but Compose and EndComposition use it without a check.
    if (!Succeeded(store->QueryInterface(TsfIid::ITextStoreACP, &acp)))
        return E_INVALIDARG;
    impl->context->store = static_cast<ITextStoreACP*>(acp);
    void* owner = nullptr;
    if (Succeeded(store->QueryInterface(TsfIid::ITfContextOwnerCompositionSink, &owner)))
        impl->context->owner = static_cast<ITfContextOwnerCompositionSink*>(owner);
    // From here on the store can call storeSink, which is how the work given to Lock gets to run.
    impl->context->store->AdviseSink(TsfIid::ITextStoreACPSink, &impl->storeSink, 0xFF);
    *context = impl->context.get();
    (*context)->AddRef();
    *cookie = impl->editCookie;
    return S_OK;
}

HRESULT FakeThreadMgr::CreateDocumentMgr(ITfDocumentMgr** out) {
    CTsfFake::Impl* impl = s_tsf->impl;
    impl->documents.push_back(std::make_unique<FakeDocumentMgr>());
    *out = impl->documents.back().get();
    return S_OK;
}

HRESULT FakeThreadMgr::SetFocus(ITfDocumentMgr* manager) {
    CTsfFake::Impl* impl = s_tsf->impl;
    // focus is the index of the document manager in order of creation, so the second one created
    // gives 1; null or an unknown manager leaves -1.
    s_tsf->focus = -1;
    for (size_t i = 0; i < impl->documents.size(); ++i) {
        if (impl->documents[i].get() == manager)
            s_tsf->focus = int32_t(i);
    }
    return S_OK;
}

HRESULT FakeThreadMgr::GetUIElement(uint32_t id, ITfUIElement** out) {
    CTsfFake::Impl* impl = s_tsf->impl;
    auto it = impl->elements.find(id);
    if (it == impl->elements.end())
        return E_INVALIDARG;
    it->second->AddRef();
    *out = it->second.get();
    return S_OK;
}

// Returns an untyped pointer, so each branch first casts to the exact interface the caller must
// cast back to. Thread manager and profiles can be switched off through the options, in which case
// null is returned as for an unknown class.
void* FakeFactory(const Guid& clsid) {
    CTsfFake::Impl* impl = s_tsf->impl;
    if (clsid == CLSID_TF_ThreadMgr && impl->options.threadMgr) {
        impl->threadMgr.AddRef();
        return static_cast<ITfThreadMgr*>(&impl->threadMgr);
    }
    if (clsid == CLSID_TF_CategoryMgr) {
        impl->categoryMgr.AddRef();
        return static_cast<ITfCategoryMgr*>(&impl->categoryMgr);
    }
    if (clsid == CLSID_TF_DisplayAttributeMgr) {
        impl->displayAttrMgr.AddRef();
        return static_cast<ITfDisplayAttributeMgr*>(&impl->displayAttrMgr);
    }
    if (clsid == CLSID_TF_InputProcessorProfiles && impl->options.profiles) {
        impl->profiles.AddRef();
        return static_cast<ITfInputProcessorProfiles*>(&impl->profiles);
    }
    return nullptr;
}

}  // namespace

CTsfFake::CTsfFake(Options options) : impl(new Impl) {
    // Must be set before the factory is registered, because FakeFactory reads it at once.
    s_tsf = this;
    impl->options = options;
    impl->threadMgr.ex = options.threadMgrEx;
    impl->threadMgr.pump = options.messagePump;
    TsfRegisterFactory(FakeFactory);
}

CTsfFake::~CTsfFake() {
    // The factory goes first so that no new object can be requested from a dying fake. The store
    // is then detached from storeSink and released while impl and s_tsf are still valid, since
    // storeSink lives inside impl and calls into the fake read s_tsf.
    TsfRegisterFactory(nullptr);
    if (impl->context) {
        if (impl->context->owner)
            impl->context->owner->Release();
        if (impl->context->store) {
            impl->context->store->UnadviseSink(&impl->storeSink);
            impl->context->store->Release();
        }
    }
    delete impl;
    s_tsf = nullptr;
}

ITextStoreACP* CTsfFake::Store() const {
    return impl->context ? impl->context->store : nullptr;
}

ITfUnknown* CTsfFake::StoreSink() const {
    return &impl->storeSink;
}

// Runs f inside a lock granted by the client's store. Returns the store's own error if the request
// fails, otherwise the result of the session, which stays E_FAIL if the store does not write one.
HRESULT CTsfFake::Lock(uint32_t flags, const std::function<HRESULT(ITextStoreACP*)>& f) {
    impl->storeSink.granted = f;
    HRESULT result = E_FAIL;
    const HRESULT hr = Store()->RequestLock(flags, &result);
    // Drops work that was not run during the request, so a later grant cannot call f after the
    // variables it captured are gone.
    impl->storeSink.granted = nullptr;
    return Succeeded(hr) ? result : hr;
}

// Takes one input method step: replaces the composition's text under a write lock, tells the
// owner, then prepares the attribute runs and the edit record. The text edit sink is not called
// here; EndEdit does that as a separate step.
void CTsfFake::Compose(const std::u16string& text, const std::vector<AttrRun>& attributes) {
    int32_t start = 0, end = 0;
    Lock(TS_LF_READWRITE, [&](ITextStoreACP* store) {
        if (impl->composing) {
            // The composition's text is replaced as a whole.
            TsSelection sel = {impl->composition.range->start,
                               impl->composition.range->start + impl->composition.range->length, TS_AE_END,
                               false};
            store->SetSelection(1, &sel);
        }
        TsTextChange change;
        return store->InsertTextAtSelection(0, text.data(), uint32_t(text.size()), &start, &end, &change);
    });
    FakeRange* old = impl->composition.range;
    // Built from the positions the store reported. If a first text of 3 lands at 5..8, the next
    // call selects 5..8, and a text of 4 reported at 5..9 becomes a range at 5 with length 4.
    FakeRange* range = impl->NewRange(start, end - start);
    ITfContextOwnerCompositionSink* owner = impl->context->owner;
    if (!impl->composing) {
        impl->composing = true;
        impl->composition.range = range;
        bool ok = false;
        owner->OnStartComposition(&impl->composition, &ok);
        // On a first step there is no earlier range, and composition.range may still point at one
        // from a finished composition, so the new range stands in for both.
        old = range;
    }
    // While the update is reported, GetRange still gives the old extent and the new one comes as
    // the argument; afterwards the composition moves on to the new range.
    impl->composition.range = old;
    owner->OnUpdateComposition(&impl->composition, range);
    impl->composition.range = range;
    // Display attributes over the new text, as atoms of the category manager.
    impl->context->property.runs.clear();
    int32_t at = start;
    for (const AttrRun& run : attributes) {
        TsfVariant value;
        // A negative bAttr leaves the value at its default, which stands for text without an
        // attribute.
        if (run.bAttr >= 0) {
            uint32_t atom = 0;
            impl->categoryMgr.RegisterGUID({uint32_t(100 + run.bAttr), 0, 0, {}}, &atom);
            // The key is the first word of the GUID, not the atom. With bAttr 2 the GUID starts
            // with 102 and may get atom 1; the client goes from atom 1 to the GUID through the
            // category manager, and from 102 back to 2 through GetAttribute.
            attributeOfAtom[100 + run.bAttr] = run.bAttr;
            value = {VT_I4, int32_t(atom)};
        }
        impl->context->property.runs.push_back(impl->NewRange(at, int32_t(run.length), value));
        // Runs lie end to end from the start of the text: lengths 2 and 3 from position 5 give
        // runs at 5 and 7.
        at += int32_t(run.length);
    }
    impl->record.changed = {impl->NewRange(start, end - start)};
}

void CTsfFake::EndComposition() {
    // Cleared first for the same reason as in TerminateComposition.
    impl->composing = false;
    impl->context->owner->OnEndComposition(&impl->composition);
    impl->context->property.runs.clear();
    // An EndEdit after this reports an empty set of ranges.
    impl->record.changed.clear();
}

void CTsfFake::EndEdit() {
    auto* sink = impl->context->source.Find<ITfTextEditSink>(TsfIid::ITfTextEditSink);
    if (sink)
        sink->OnEndEdit(impl->editCookie, &impl->record);
}

void CTsfFake::SetCandidates(uint32_t id, const Candidates& candidates) {
    // An existing element is updated in place, so a pointer the client got from GetUIElement sees
    // the new content. The sinks are not told; Begin, Update and End do that.
    auto& element = impl->elements[id];
    if (!element)
        element = std::make_unique<FakeUIElement>();
    element->isCandidates = true;
    element->candidates = candidates;
}

void CTsfFake::SetReading(uint32_t id, const std::u16string& text, bool vertical, uint32_t errorIndex) {
    auto& element = impl->elements[id];
    if (!element)
        element = std::make_unique<FakeUIElement>();
    element->isCandidates = false;
    element->reading = text;
    element->readingVertical = vertical;
    element->errorIndex = errorIndex;
}

const CTsfFake::Candidates* CTsfFake::CandidatesOf(uint32_t id) const {
    auto it = impl->elements.find(id);
    // Points at the live element, so selections and pages the client sets later can be read
    // through it. Null means the id was never set up.
    return it == impl->elements.end() ? nullptr : &it->second->candidates;
}

bool CTsfFake::Begin(uint32_t id) {
    // Stays true if no sink is advised; otherwise the client's sink may turn it off to draw the
    // element itself.
    bool show = true;
    if (auto* sink = impl->Sink<ITfUIElementSink>(TsfIid::ITfUIElementSink))
        sink->BeginUIElement(id, &show);
    return show;
}

void CTsfFake::Update(uint32_t id) {
    if (auto* sink = impl->Sink<ITfUIElementSink>(TsfIid::ITfUIElementSink))
        sink->UpdateUIElement(id);
}

void CTsfFake::End(uint32_t id) {
    if (auto* sink = impl->Sink<ITfUIElementSink>(TsfIid::ITfUIElementSink))
        sink->EndUIElement(id);
}

void CTsfFake::SetCompartment(const Guid& id, const TsfVariant& value, bool notify) {
    FakeCompartment* compartment = impl->threadMgr.compartments.Find(id);
    // Stored before the notification so that a sink reading the compartment inside OnChange gets
    // the new value. With notify false the change is silent.
    compartment->value = value;
    if (!notify)
        return;
    if (auto* sink = compartment->source.Find<ITfCompartmentEventSink>(TsfIid::ITfCompartmentEventSink))
        sink->OnChange(id);
}

void CTsfFake::Activate(uint32_t profileType, uint16_t langId, const Guid& profile, uint32_t flags,
                        const Guid& category) {
    // Set before the sink is called, so GetCurrentLanguage already agrees with langId inside
    // OnActivated. The sink takes category before profile, the reverse of the order here.
    language = langId;
    if (auto* sink = impl->Sink<ITfInputProcessorProfileActivationSink>(
            TsfIid::ITfInputProcessorProfileActivationSink))
        sink->OnActivated(profileType, langId, {}, category, profile, 0, flags);
}

uint32_t CTsfFake::Count(const std::string& call) const {
    uint32_t n = 0;
    for (const std::string& c : calls)
        n += c == call;
    return n;
}

uint32_t CTsfFake::liveSinks() const {
    // Adds up sinks advised on the thread manager, the current context and the compartments, so a
    // client that has unadvised them all brings it to 0. The fake's own sink on the text store is
    // not part of the sum.
    size_t n = impl->threadMgr.source.sinks.size();
    if (impl->context)
        n += impl->context->source.sinks.size();
    for (auto& c : impl->threadMgr.compartments.compartments)
        n += c.second->source.sinks.size();
    return uint32_t(n);
}
