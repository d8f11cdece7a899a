// On-screen keyboard providers, and the seam through which the input method joins the queue.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInputInt.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

namespace {

// A link of the provider list. The node belongs to the list, the provider to whoever registered
// it: unregistering frees the node alone, and a provider must be unregistered before it is
// destroyed.
struct OskNode {
    OskNode* next;
    IOsInputOsk* provider;
    int32_t priority;
};
// Head of the list, highest priority first.
OskNode* s_osk;

// Availability is asked afresh on every call; no earlier choice is remembered.
IOsInputOsk* FirstAvailable() {
    for (OskNode* node = s_osk; node; node = node->next) {
        if (node->provider->IsAvailable())
            return node->provider;
    }
    return nullptr;
}

IOsInputIme s_builtinIme;
// Never null, as OsInputSetIme replaces null with the built-in object. The forwarders below rely
// on this and call through it unchecked.
IOsInputIme* s_ime = &s_builtinIme;

}  // namespace

void OsInputOskRegister(IOsInputOsk* provider, int32_t priority) {
    ASSERT(provider);
    // Walking the links instead of the nodes lets an insertion at the head, in the middle or at
    // the end work alike. With priorities 10, 5, 5, 1 a new 5 passes the first three and lands
    // before the 1.
    OskNode** link = &s_osk;
    while (*link && (*link)->priority >= priority)
        link = &(*link)->next;
    OskNode* node = static_cast<OskNode*>(ALLOC(sizeof(OskNode)));
    *node = {*link, provider, priority};
    *link = node;
}

void OsInputOskUnregister(IOsInputOsk* provider) {
    // Removes the first entry of the provider; a provider registered twice stays listed once. An
    // unknown one changes nothing.
    for (OskNode** link = &s_osk; *link; link = &(*link)->next) {
        if ((*link)->provider == provider) {
            OskNode* node = *link;
            *link = node->next;
            FREE(node);
            return;
        }
    }
}

void OsInputOskHide() {
    if (IOsInputOsk* provider = FirstAvailable())
        provider->Hide();
    else
        LogMsg(LOG_DEBUG, "not supported: OsInputOskHide");
}

uint32_t OsInputOskTextInput(uint32_t kind, const char16_t* text, uint32_t selStart, uint32_t selEnd,
                             const OsInputRect& field, uint32_t completion) {
    if (IOsInputOsk* provider = FirstAvailable())
        return provider->TextInput(kind, text, selStart, selEnd, field, completion);
    LogMsg(LOG_DEBUG, "not supported: OsInputOskShow");
    return 0;
}

// Polls every provider, available or not. A provider must not unregister itself from within Poll,
// because its node is read again for the next link.
void OsInputOskPoll(OsInputRecordProc proc, void* param) {
    for (OskNode* node = s_osk; node; node = node->next)
        node->provider->Poll(proc, param);
}

uint32_t IOsInputIme::FilterMessage(OsInputRec* record) {
    (void)record;
    return 0;
}
// False makes OsInputTranslate free the record's block and produce no event.
bool IOsInputIme::TranslateMessage(const OsInputRec& record, OsInputEvent* event) {
    (void)record;
    (void)event;
    return false;
}
bool IOsInputIme::TranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event) {
    (void)record;
    (void)event;
    return false;
}
// Only tells whether a message waits; OsInputPumpMessage fetches it with GetMessage afterwards.
bool IOsInputIme::PeekMessage(OsMsg* msg) {
    return OsMsgPeek(msg, false);
}
bool IOsInputIme::GetMessage(OsMsg* msg, bool* eaten) {
    *eaten = false;
    return OsMsgGet(msg);
}
void IOsInputIme::OnSetFocus(HOsWnd window) {
    (void)window;
}
void IOsInputIme::OnKillFocus(HOsWnd window) {
    (void)window;
}
void IOsInputIme::PageDown() {}
void IOsInputIme::PageUp() {}
void IOsInputIme::SetText(const char16_t* text, uint32_t length) {
    (void)text;
    (void)length;
}
void IOsInputIme::SetCaret(int32_t a, int32_t b, int32_t c, int32_t d) {
    (void)a;
    (void)b;
    (void)c;
    (void)d;
}
void IOsInputIme::SetSelection(uint32_t start, uint32_t end, uint32_t extra) {
    (void)start;
    (void)end;
    (void)extra;
}

IOsInputIme* OsInputIme() {
    return s_ime;
}

// Stores the bare pointer, so the object must outlive its installation; put null back before
// destroying it.
void OsInputSetIme(IOsInputIme* ime) {
    s_ime = ime ? ime : &s_builtinIme;
}

void OsInputImePageDown() {
    s_ime->PageDown();
}
void OsInputImePageUp() {
    s_ime->PageUp();
}
void OsInputImeSetText(const char16_t* text, uint32_t length) {
    s_ime->SetText(text, length);
}
void OsInputImeSetCaret(int32_t a, int32_t b, int32_t c, int32_t d) {
    s_ime->SetCaret(a, b, c, d);
}
void OsInputImeSetSelection(uint32_t start, uint32_t end, uint32_t extra) {
    s_ime->SetSelection(start, end, extra);
}
