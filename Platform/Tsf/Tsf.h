// Stands in for the Text Services Framework: its objects as the input-method layer calls them,
// shaped like the framework's COM interfaces (reference counts, QueryInterface by interface id,
// result codes) but holding only the methods the layer uses. Objects are created by class id from
// a registry of our own in place of CoCreateInstance. Nothing is registered on this machine, so
// the thread manager cannot be created and the layer runs on IMM32; tests register a text service
// of their own.
#pragma once

#include "Base/Os/Input/OsMsg.h"
#include "Base/Rtl/Str.h"

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
// The sign carries the outcome: zero and positive codes are successes, negative ones failures.
constexpr HRESULT S_OK = 0;
// Counts as a success for Succeeded, so code that needs a full yes has to compare with S_OK.
constexpr HRESULT S_FALSE = 1;
// The cast turns the high bit into the sign: 0x80004001 becomes -2147467263.
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT CONNECT_E_NOCONNECTION = int32_t(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = int32_t(0x80040201);
// Same number as CONNECT_E_NOCONNECTION, as TS_E_NOLOCK is the same as CONNECT_E_ADVISELIMIT. The
// value alone does not tell them apart; which method returned it does.
constexpr HRESULT TS_E_INVALIDPOS = int32_t(0x80040200);
constexpr HRESULT TS_E_NOLOCK = int32_t(0x80040201);
constexpr HRESULT TS_E_NOLAYOUT = int32_t(0x80040206);
constexpr HRESULT TS_E_SYNCHRONOUS = int32_t(0x80040208);
// Positive, so a lock that is merely promised for later passes Succeeded.
constexpr HRESULT TS_S_ASYNC = 0x00040300;
constexpr HRESULT DV_E_TYMED = int32_t(0x80040069);
constexpr HRESULT DV_E_CLIPFORMAT = int32_t(0x8004006A);
constexpr HRESULT DV_E_DVASPECT = int32_t(0x8004006B);
constexpr HRESULT STG_E_MEDIUMFULL = int32_t(0x80030070);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
inline bool Succeeded(HRESULT hr) {
    return hr >= 0;
}

// All four parts must match; some ids below share their last 8 bytes and differ in the first
// fields.
inline bool operator==(const Guid& a, const Guid& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && !memcmp(a.Data4, b.Data4, 8);
}

// Interface ids of ours (the layer only compares them); class ids, categories, properties and
// compartments carry the framework's published values.
namespace TsfIid {
constexpr Guid IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid ITextStoreACP = {0x28888FE3, 0xC2A0, 0x483A, {0xA3, 0xEA, 0x8C, 0xB1, 0xCE, 0x51, 0xFF, 0x3D}};
constexpr Guid ITextStoreACPSink = {
    0x22D44C94, 0xA419, 0x4542, {0xA2, 0x72, 0xAE, 0x26, 0x09, 0x3E, 0xCE, 0xCF}};
constexpr Guid ITextStoreACPServices = {
    0xAA80E901, 0x2021, 0x11D2, {0x93, 0xE0, 0, 0x60, 0xB0, 0x67, 0xB8, 0x6E}};
constexpr Guid ITfContextOwnerCompositionSink = {
    0x5F20AA40, 0xB57A, 0x4F34, {0xAE, 0xAB, 0x0F, 0xBB, 0xA6, 0x55, 0x92, 0x97}};
constexpr Guid ITfUIElementSink = {
    0xEA1EA136, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
constexpr Guid ITfInputProcessorProfileActivationSink = {
    0x71C6E74E, 0x0F28, 0x11D8, {0xA8, 0x2A, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
constexpr Guid ITfTextEditSink = {
    0x8127D409, 0xCCD3, 0x4683, {0x96, 0x7A, 0xB4, 0x3D, 0x5B, 0x48, 0x2B, 0xF7}};
constexpr Guid ITfCompartmentEventSink = {
    0x743ABD5F, 0xF26D, 0x48DF, {0x8C, 0xC5, 0x23, 0x84, 0x92, 0x41, 0x9B, 0x64}};
constexpr Guid IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}  // namespace TsfIid

constexpr Guid CLSID_TF_ThreadMgr = {
    0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
constexpr Guid CLSID_TF_CategoryMgr = {
    0xA4B544A1, 0x438D, 0x4B41, {0x93, 0x25, 0x86, 0x95, 0x23, 0xE2, 0xD6, 0xC7}};
constexpr Guid CLSID_TF_DisplayAttributeMgr = {
    0x3CE74DE4, 0x53D3, 0x4D74, {0x8B, 0x83, 0x43, 0x1B, 0x38, 0x28, 0xBA, 0x53}};
constexpr Guid CLSID_TF_InputProcessorProfiles = {
    0x33C53A50, 0xF456, 0x4884, {0xB0, 0x49, 0x85, 0xFD, 0x64, 0x3E, 0xCF, 0xED}};
// The value of this property is an atom: ITfCategoryMgr::GetGUID turns it into a GUID, and
// ITfDisplayAttributeMgr::GetAttribute turns that into the attribute.
constexpr Guid GUID_PROP_ATTRIBUTE = {
    0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
constexpr Guid GUID_COMPARTMENT_KEYBOARD_OPENCLOSE = {
    0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr Guid GUID_COMPARTMENT_KOREAN_CONVERSION = {
    0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
constexpr Guid GUID_TFCAT_TIP_KEYBOARD = {
    0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
constexpr Guid GUID_PROP_MODEBIAS = {
    0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
constexpr Guid TSATTRID_Text_Orientation = {
    0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr Guid TSATTRID_Text_VerticalWriting = {
    0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
constexpr Guid GUID_MODEBIAS_NONE = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Profiles and candidate elements the layer tells apart.
constexpr Guid TSF_PROFILE_NO_FIRST_LABEL = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
constexpr Guid TSF_CANDIDATE_HORIZONTAL_CHS = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

// Values.
enum : uint16_t { VT_EMPTY = 0, VT_I4 = 3, VT_BOOL = 11 };
// Check vt before reading lVal: an empty value also has lVal 0 and would pass for false. It holds
// no pointer, so copies need no release.
struct TsfVariant {
    uint16_t vt = VT_EMPTY;
    int32_t lVal = 0;  // VT_I4 and VT_BOOL (-1 true)
};
// Lock flags are bits. Read-write is 6 = 4 | 2 and so includes the read bit; a test for writing
// has to compare (flags & 6) == 6, since flags & 6 is also non-zero for a plain read lock. A
// synchronous read-write request is 7.
constexpr uint32_t TS_LF_SYNC = 1;
constexpr uint32_t TS_LF_READ = 2;
constexpr uint32_t TS_LF_READWRITE = 6;
constexpr uint32_t TS_SS_REGIONS = 2;
// With this flag the text is inserted without reporting the range; with TS_IAS_QUERYONLY the range
// is reported and nothing is inserted.
constexpr uint32_t TS_IAS_NOQUERY = 1;
constexpr uint32_t TS_IAS_QUERYONLY = 2;
// 0xFFFFFFFF as the index in GetSelection asks for the default selection rather than a numbered
// one.
constexpr uint32_t TS_DEFAULT_SELECTION = uint32_t(-1);
constexpr uint32_t TS_LC_CHANGE = 1;
constexpr uint32_t TF_TMAE_UIELEMENTENABLEDONLY = 4;
constexpr uint32_t TF_POPF_ALL = 1;
constexpr uint32_t TF_GTP_NONE = 0;
// Set in OnActivated's flags when a profile becomes active and clear when it is left.
constexpr uint32_t TF_IPSINK_FLAG_ACTIVE = 1;
constexpr uint32_t TF_PROFILETYPE_INPUTPROCESSOR = 1;
constexpr uint32_t TF_CLUIE_PAGEINDEX = 8;
constexpr uint32_t CF_UNICODETEXT = 13;
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;
enum TsActiveSelEnd : uint32_t { TS_AE_NONE = 0, TS_AE_START = 1, TS_AE_END = 2 };

// Positions count UTF-16 units and the end is exclusive: 3 to 5 covers two units, and equal ends
// are a caret. ase tells which end moves when the selection is extended.
struct TsSelection {
    int32_t acpStart;
    int32_t acpEnd;
    TsActiveSelEnd ase;
    bool interimChar;
};
// Both ends are measured from the same start: replacing 2 units at 3 with 5 gives start 3, old end
// 5, new end 8.
struct TsTextChange {
    int32_t acpStart, acpOldEnd, acpNewEnd;
};
// Runs follow one another through the text returned, so a reader adds up lengths to find where
// each begins.
struct TsRunInfo {
    uint32_t length;
    uint32_t type;  // 0 plain
};
struct TsAttrVal {
    Guid id;
    uint32_t overlapId;
    TsfVariant value;
};
struct TsfRect {
    int32_t left, top, right, bottom;
};
struct TsfFormatEtc {
    uint32_t format;
    void* target;
    uint32_t aspect;
    int32_t index;
    uint32_t tymed;
};
// The size travels beside the pointer because a plain block, unlike a Windows global handle,
// cannot be asked for it.
struct TsfStgMedium {
    uint32_t tymed;
    void* global;  // MemAlloc'd block
    uint32_t bytes;
};

// Root of the counted interfaces. The destructors down the hierarchy are protected and not
// virtual, so an object cannot be deleted through an interface pointer and has to end its own life
// in Release.
class ITfUnknown {
public:
    // out is untyped, so an implementation has to convert itself to the very interface asked for
    // before storing it: with several bases the pointers differ. By COM's rule a pointer handed
    // out carries a new reference.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~ITfUnknown() = default;
};

// Implemented by the layer.
class ITextStoreACPSink;
// The document as the framework sees it. Text is reached under a lock: the framework calls
// RequestLock, the store calls OnLockGranted on its sink, and reads and writes happen inside that
// call; outside it they are answered with TS_E_NOLOCK.
class ITextStoreACP : public ITfUnknown {
public:
    virtual HRESULT AdviseSink(const Guid& iid, ITfUnknown* sink, uint32_t mask) = 0;
    virtual HRESULT UnadviseSink(ITfUnknown* sink) = 0;
    // Two outcomes: the return value says whether the request itself was valid, *result what
    // became of the lock, such as TS_S_ASYNC for one granted later or TS_E_SYNCHRONOUS for one
    // that cannot be given at once.
    virtual HRESULT RequestLock(uint32_t flags, HRESULT* result) = 0;
    virtual HRESULT GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) = 0;
    virtual HRESULT QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart,
                                int32_t* outEnd) = 0;
    virtual HRESULT GetSelection(uint32_t index, uint32_t count, TsSelection* out, uint32_t* fetched) = 0;
    virtual HRESULT SetSelection(uint32_t count, const TsSelection* selection) = 0;
    // An end of -1 means the end of the document. The text carries no terminator; *count gives its
    // length, and when the buffer is too small *next is where the following call goes on.
    virtual HRESULT GetText(int32_t start, int32_t end, char16_t* buffer, uint32_t size, uint32_t* count,
                            TsRunInfo* runs, uint32_t runSize, uint32_t* runCount, int32_t* next) = 0;
    virtual HRESULT SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                            TsTextChange* change) = 0;
    virtual HRESULT GetFormattedText(int32_t start, int32_t end, class ITfDataObject** dataObject) = 0;
    // Declared without parameters, like the other embedded-object methods that take none, so a
    // result code is all it can give back.
    virtual HRESULT GetEmbedded() = 0;
    virtual HRESULT QueryInsertEmbedded(bool* insertable) = 0;
    virtual HRESULT InsertEmbedded() = 0;
    virtual HRESULT InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                          int32_t* start, int32_t* end, TsTextChange* change) = 0;
    virtual HRESULT InsertEmbeddedAtSelection() = 0;
    // The attribute calls come in two steps: a request notes which attributes are wanted, and
    // RetrieveRequestedAttrs hands them out, so the store has to remember the request in between.
    virtual HRESULT RequestSupportedAttrs(uint32_t flags, uint32_t count, const Guid* filter) = 0;
    virtual HRESULT RequestAttrsAtPosition(int32_t position, uint32_t count, const Guid* filter,
                                           uint32_t flags) = 0;
    virtual HRESULT RequestAttrsTransitioningAtPosition() = 0;
    virtual HRESULT FindNextAttrTransition() = 0;
    virtual HRESULT RetrieveRequestedAttrs(uint32_t count, TsAttrVal* values, uint32_t* fetched) = 0;
    virtual HRESULT GetEndACP(int32_t* end) = 0;
    // The id returned here is the one passed back as view to GetTextExt, GetScreenExt and GetWnd.
    virtual HRESULT GetActiveView(uint32_t* view) = 0;
    virtual HRESULT GetACPFromPoint() = 0;
    // Answers TS_E_NOLAYOUT while the text has no positions yet; OnLayoutChange then tells the
    // framework to ask again.
    virtual HRESULT GetTextExt(uint32_t view, int32_t start, int32_t end, TsfRect* rect, bool* clipped) = 0;
    virtual HRESULT GetScreenExt(uint32_t view, TsfRect* rect) = 0;
    virtual HRESULT GetWnd(uint32_t view, HOsWnd* window) = 0;

protected:
    ~ITextStoreACP() = default;
};

// Implemented by the framework: the text store's sink.
class ITextStoreACPSink : public ITfUnknown {
public:
    virtual HRESULT OnLayoutChange(uint32_t change, uint32_t view) = 0;
    // The lock lasts for the duration of this call, so the store can release it as soon as the
    // call returns.
    virtual HRESULT OnLockGranted(uint32_t flags) = 0;

protected:
    ~ITextStoreACPSink() = default;
};

// The extent is a start and a length, unlike the start and end of TsSelection: 5 and 3 covers 5 to
// 8.
class ITfRange : public ITfUnknown {
public:
    // ITfRangeACP::GetExtent.
    virtual HRESULT GetExtent(int32_t* start, int32_t* length) = 0;

protected:
    ~ITfRange() = default;
};
class IEnumTfRanges : public ITfUnknown {
public:
    // At the end of the list this returns S_FALSE, which Succeeded accepts, so a loop has to test
    // *fetched or compare with S_OK. Each range returned is a reference the caller releases.
    virtual HRESULT Next(uint32_t count, ITfRange** ranges, uint32_t* fetched) = 0;

protected:
    ~IEnumTfRanges() = default;
};
class ITfProperty : public ITfUnknown {
public:
    // The cookie is the one given to OnEndEdit. A null target asks for the ranges of the whole
    // context.
    virtual HRESULT EnumRanges(uint32_t editCookie, IEnumTfRanges** ranges, ITfRange* target) = 0;
    virtual HRESULT GetValue(uint32_t editCookie, ITfRange* range, TsfVariant* value) = 0;

protected:
    ~ITfProperty() = default;
};
class ITfEditRecord : public ITfUnknown {
public:
    // Gives the ranges whose text or listed properties changed in the edit just ended.
    virtual HRESULT GetTextAndPropertyUpdates(uint32_t flags, const Guid* properties, uint32_t count,
                                              IEnumTfRanges** ranges) = 0;

protected:
    ~ITfEditRecord() = default;
};
class ITfComposition : public ITfUnknown {
public:
    virtual HRESULT GetRange(ITfRange** range) = 0;

protected:
    ~ITfComposition() = default;
};

// Sinks (implemented by the layer).
class ITfSink : public ITfUnknown {
protected:
    ~ITfSink() = default;
};
class ITfContextOwnerCompositionSink : public ITfUnknown {
public:
    // Setting *ok to false refuses the composition.
    virtual HRESULT OnStartComposition(ITfComposition* composition, bool* ok) = 0;
    virtual HRESULT OnUpdateComposition(ITfComposition* composition, ITfRange* newRange) = 0;
    virtual HRESULT OnEndComposition(ITfComposition* composition) = 0;

protected:
    ~ITfContextOwnerCompositionSink() = default;
};
class ITfUIElementSink : public ITfUnknown {
public:
    // Setting *show to false tells the text service that the program draws the element itself; the
    // id then leads to its contents through ITfThreadMgr::GetUIElement.
    virtual HRESULT BeginUIElement(uint32_t id, bool* show) = 0;
    virtual HRESULT UpdateUIElement(uint32_t id) = 0;
    virtual HRESULT EndUIElement(uint32_t id) = 0;

protected:
    ~ITfUIElementSink() = default;
};
class ITfInputProcessorProfileActivationSink : public ITfUnknown {
public:
    // Called for profiles being left as well as entered, so flags must be tested for
    // TF_IPSINK_FLAG_ACTIVE before the profile is taken as current.
    virtual HRESULT OnActivated(uint32_t profileType, uint16_t langId, const Guid& clsid,
                                const Guid& category, const Guid& profile, uint32_t layout,
                                uint32_t flags) = 0;

protected:
    ~ITfInputProcessorProfileActivationSink() = default;
};
class ITfTextEditSink : public ITfUnknown {
public:
    // The cookie and the record hold for this call; results needed later have to be copied out.
    virtual HRESULT OnEndEdit(uint32_t editCookie, ITfEditRecord* record) = 0;

protected:
    ~ITfTextEditSink() = default;
};
class ITfCompartmentEventSink : public ITfUnknown {
public:
    // Names the compartment but not its value, which is read back with ITfCompartment::GetValue.
    virtual HRESULT OnChange(const Guid& compartment) = 0;

protected:
    ~ITfCompartmentEventSink() = default;
};

class ITfSource : public ITfUnknown {
public:
    // The cookie is the handle for UnadviseSink and must be kept. The source holds a reference to
    // the sink until then, so a forgotten cookie keeps the sink alive.
    virtual HRESULT AdviseSink(const Guid& iid, ITfUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT UnadviseSink(uint32_t cookie) = 0;

protected:
    ~ITfSource() = default;
};
class ITfCompartment : public ITfUnknown {
public:
    virtual HRESULT GetValue(TsfVariant* value) = 0;
    // As no reference is added, the caller must not release the result or use it after the
    // compartment is gone.
    virtual ITfSource* Source() = 0;  // QueryInterface(ITfSource) without a count

protected:
    ~ITfCompartment() = default;
};
class ITfCompartmentMgr : public ITfUnknown {
public:
    virtual HRESULT GetCompartment(const Guid& id, ITfCompartment** compartment) = 0;

protected:
    ~ITfCompartmentMgr() = default;
};

class ITfContext : public ITfUnknown {
public:
    virtual HRESULT GetProperty(const Guid& id, ITfProperty** property) = 0;
    // Uncounted like the compartment's source: it lives as long as the context.
    virtual ITfSource* Source() = 0;
    // ITfContextOwnerCompositionServices.
    virtual HRESULT TerminateComposition(ITfComposition* composition) = 0;

protected:
    ~ITfContext() = default;
};
class ITfDocumentMgr : public ITfUnknown {
public:
    // clientId comes from ActivateEx, and store is the text store, which the framework asks for
    // further interfaces such as ITfContextOwnerCompositionSink through QueryInterface.
    virtual HRESULT CreateContext(uint32_t clientId, uint32_t flags, ITfUnknown* store, ITfContext** context,
                                  uint32_t* editCookie) = 0;
    // Contexts form a stack whose top is the active one; Pop with TF_POPF_ALL empties it.
    virtual HRESULT Push(ITfContext* context) = 0;
    virtual HRESULT Pop(uint32_t flags) = 0;

protected:
    ~ITfDocumentMgr() = default;
};

class ITfUIElement : public ITfUnknown {
public:
    virtual HRESULT GetGUID(Guid* guid) = 0;
    // Which of the element kinds it is; null when not that kind (QueryInterface without a count).
    virtual class ITfCandidateListUIElement* Candidates() = 0;
    virtual class ITfReadingInformationUIElement* ReadingInformation() = 0;

protected:
    ~ITfUIElement() = default;
};
// Has no reference count of its own, so the ITfUIElement it came from must be held while it is
// used. The same goes for the reading information.
class ITfCandidateListUIElement {
public:
    // Bits for what changed since the last update, such as TF_CLUIE_PAGEINDEX, so that unchanged
    // parts need not be read again.
    virtual HRESULT GetUpdatedFlags(uint32_t* flags) = 0;
    virtual HRESULT GetCount(uint32_t* count) = 0;
    virtual HRESULT GetSelection(uint32_t* index) = 0;
    virtual HRESULT GetString(uint32_t index, char16_t* text, uint32_t chars, uint32_t* length) = 0;
    // Each entry is the first candidate of a page: 20 candidates at 9 a page give 0, 9, 18 and a
    // page count of 3. SetPageIndex takes the same form.
    virtual HRESULT GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) = 0;
    virtual HRESULT GetCurrentPage(uint32_t* page) = 0;
    // ITfCandidateListUIElementBehavior.
    virtual HRESULT SetSelection(uint32_t index) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT SetPageIndex(const uint32_t* index, uint32_t pageCount) = 0;

protected:
    ~ITfCandidateListUIElement() = default;
};
class ITfReadingInformationUIElement {
public:
    virtual HRESULT GetString(char16_t* text, uint32_t chars, uint32_t* length) = 0;
    virtual HRESULT IsVerticalOrderPreferred(bool* vertical) = 0;
    virtual HRESULT GetErrorIndex(uint32_t* index) = 0;

protected:
    ~ITfReadingInformationUIElement() = default;
};

// Order of use: ActivateEx gives the client id, CreateDocumentMgr and CreateContext build the
// document, Push puts the context on its stack, and SetFocus directs input to it. Deactivate
// balances the activation.
class ITfThreadMgr : public ITfUnknown {
public:
    // ITfThreadMgrEx::ActivateEx; E_NOINTERFACE where the manager has no Ex form.
    virtual HRESULT ActivateEx(uint32_t* clientId, uint32_t flags) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT CreateDocumentMgr(ITfDocumentMgr** manager) = 0;
    virtual HRESULT SetFocus(ITfDocumentMgr* manager) = 0;
    virtual ITfSource* Source() = 0;
    virtual ITfCompartmentMgr* CompartmentMgr() = 0;
    // Holds compartments shared beyond this thread, while CompartmentMgr holds those of the thread
    // manager itself.
    virtual ITfCompartmentMgr* GlobalCompartmentMgr() = 0;
    virtual HRESULT GetUIElement(uint32_t id, ITfUIElement** element) = 0;  // ITfUIElementMgr
    // ITfKeystrokeMgr (null from KeystrokeMgr() when absent).
    virtual class ITfKeystrokeMgr* KeystrokeMgr() = 0;
    // ITfMessagePump.
    virtual HRESULT PeekMessageA(OsMsg* msg, bool* found) = 0;
    // *result follows the Windows GetMessage: false once the quit message is taken out.
    virtual HRESULT GetMessageA(OsMsg* msg, bool* result) = 0;
    virtual bool HasMessagePump() = 0;

protected:
    ~ITfThreadMgr() = default;
};
// The Test calls ask whether a text service wants the key; when *eaten is true, the matching
// KeyDown or KeyUp delivers it. A key eaten there should not be handled again as ordinary input.
class ITfKeystrokeMgr {
public:
    virtual HRESULT TestKeyDown(uint32_t wParam, uint32_t lParam, bool* eaten) = 0;
    virtual HRESULT KeyDown(uint32_t wParam, uint32_t lParam, bool* eaten) = 0;
    virtual HRESULT TestKeyUp(uint32_t wParam, uint32_t lParam, bool* eaten) = 0;
    virtual HRESULT KeyUp(uint32_t wParam, uint32_t lParam, bool* eaten) = 0;

protected:
    ~ITfKeystrokeMgr() = default;
};
class ITfCategoryMgr : public ITfUnknown {
public:
    // Atoms are short numbers for GUIDs that fit into a TsfVariant; GetGUID is the way back.
    virtual HRESULT RegisterGUID(const Guid& guid, uint32_t* atom) = 0;
    virtual HRESULT GetGUID(uint32_t atom, Guid* guid) = 0;

protected:
    ~ITfCategoryMgr() = default;
};
class ITfDisplayAttributeMgr : public ITfUnknown {
public:
    // The attribute's bAttr (TF_DISPLAYATTRIBUTE) through ITfDisplayAttributeInfo.
    virtual HRESULT GetAttribute(const Guid& guid, int32_t* bAttr) = 0;

protected:
    ~ITfDisplayAttributeMgr() = default;
};
class ITfInputProcessorProfiles : public ITfUnknown {
public:
    // The low 10 bits of a language id are the primary language: 0x0412 gives 0x12, Korean.
    virtual HRESULT GetCurrentLanguage(uint16_t* langId) = 0;

protected:
    ~ITfInputProcessorProfiles() = default;
};

// The data object of formatted text (IDataObject).
class ITfDataObject : public ITfUnknown {
public:
    // Supplies the block in medium itself, whereas GetDataHere fills one the caller brings and can
    // fail with STG_E_MEDIUMFULL when it is too small.
    virtual HRESULT GetData(const TsfFormatEtc& format, TsfStgMedium* medium) = 0;
    virtual HRESULT GetDataHere(const TsfFormatEtc& format, TsfStgMedium* medium) = 0;
    virtual HRESULT QueryGetData(const TsfFormatEtc& format) = 0;
    // DATA_S_SAMEFORMATETC says that the canonical form is the one passed in.
    virtual HRESULT GetCanonicalFormatEtc(const TsfFormatEtc& in, TsfFormatEtc* out) = 0;
    virtual HRESULT SetData() = 0;
    virtual HRESULT EnumFormatEtc() = 0;
    virtual HRESULT DAdvise() = 0;
    virtual HRESULT DUnadvise() = 0;
    virtual HRESULT EnumDAdvise() = 0;

protected:
    ~ITfDataObject() = default;
};

// Creation by class id, in place of CoCreateInstance: the class's interface (ITfThreadMgr,
// ITfCategoryMgr, ITfDisplayAttributeMgr, ITfInputProcessorProfiles) with a new reference, or
// null when nothing serves the class.
using TsfFactory = void* (*)(const Guid& clsid);
// One factory serves all class ids, so registering another replaces it.
void TsfRegisterFactory(TsfFactory factory);  // null: nothing registered (this machine)
// The pointer has no type: cast it straight to the interface of the class asked for, and release
// it when done.
void* TsfCreateInstance(const Guid& clsid);
