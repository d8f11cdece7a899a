// A text service for tests: it registers the text-services objects by class id and plays an input
// method against the layer's text store. It touches the store only through its ITextStoreACP slots
// (RequestLock, then edits inside OnLockGranted), runs compositions with display-attribute ranges,
// drives candidate and reading elements, compartments and profile activations, and records what it
// was asked. One at a time.
#pragma once

#include "Platform/Tsf/Tsf.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CTsfFake {
public:
    // What the framework cannot do, to test the set-up's failure paths.
    struct Options {
        bool threadMgr = true;
        bool messagePump = true;
        bool threadMgrEx = true;
        bool profiles = true;
    };
    explicit CTsfFake(Options options);
    CTsfFake() : CTsfFake(Options{}) {}
    ~CTsfFake();
    CTsfFake(const CTsfFake&) = delete;
    CTsfFake& operator=(const CTsfFake&) = delete;

    // The layer's text store, once a context was created for it, and the sink the fake advised on it.
    ITextStoreACP* Store() const;
    ITfUnknown* StoreSink() const;
    // Runs f inside a lock the store grants (OnLockGranted); the RequestLock result.
    HRESULT Lock(uint32_t flags, const std::function<HRESULT(ITextStoreACP*)>& f);

    // A composition: inserts text at the selection, starts or updates the composition over it
    // and gives each run of characters its display attribute (bAttr; -1: a range without one).
    struct AttrRun {
        uint32_t length;
        int32_t bAttr;
    };
    void Compose(const std::u16string& text, const std::vector<AttrRun>& attributes);
    // Ends the composition, keeping its text.
    void EndComposition();
    // The edit notice of the last edit (the layer then posts its composition message).
    void EndEdit();

    // UI elements: a candidate list (strings, selection, page starts, current page) or a reading.
    struct Candidates {
        std::vector<std::u16string> strings;
        uint32_t selection = 0;
        std::vector<uint32_t> pages = {0};
        uint32_t currentPage = 0;
        uint32_t updatedFlags = 0;
        Guid guid = {};
    };
    void SetCandidates(uint32_t id, const Candidates& candidates);
    void SetReading(uint32_t id, const std::u16string& text, bool vertical, uint32_t errorIndex);
    bool Begin(uint32_t id);  // the show answer
    void Update(uint32_t id);
    void End(uint32_t id);
    const Candidates* CandidatesOf(uint32_t id) const;

    // Compartments, profiles and language.
    void SetCompartment(const Guid& id, const TsfVariant& value, bool notify);
    uint16_t language = 0x0411;
    void Activate(uint32_t profileType, uint16_t langId, const Guid& profile,
                  uint32_t flags = TF_IPSINK_FLAG_ACTIVE, const Guid& category = GUID_TFCAT_TIP_KEYBOARD);

    // Keystrokes: keys the service eats.
    std::vector<uint32_t> eatenKeys;
    // Display attributes by atom's GUID.
    std::map<uint32_t, int32_t> attributeOfAtom;

    // What was asked of it.
    std::vector<std::string> calls;
    uint32_t Count(const std::string& call) const;
    uint32_t layoutChanges = 0;
    int32_t focus = -1;  // 0 empty document, 1 text document, -1 none
    uint32_t liveSinks() const;

    struct Impl;
    Impl* impl;
};
