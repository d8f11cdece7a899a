// The texts of the non-client area: a frame's title and hotkey text, kept coded and decoded in the
// interface language. Each text holds the coded string with its terminator, followed, once its
// decode has finished, by the decoded text with its terminator.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace FrNcTextDetail {

struct NcText {
    std::u16string text;  // coded, terminator, then the decoded text when done
};

struct NcEntry {
    Frame* frame;
    HFrame id;
    NcText hotkey;
    NcText title;
};

// Sorted by frame address.
std::vector<NcEntry*> s_entries;

std::vector<NcEntry*>::iterator Find(Frame* frame) {
    return std::lower_bound(s_entries.begin(), s_entries.end(), frame,
                            [](const NcEntry* e, const Frame* f) { return e->frame < f; });
}

NcEntry* Lookup(Frame* frame) {
    const auto it = Find(frame);
    return it != s_entries.end() && (*it)->frame == frame ? *it : nullptr;
}

NcEntry* Obtain(Frame* frame) {
    const auto it = Find(frame);
    if (it != s_entries.end() && (*it)->frame == frame)
        return *it;
    auto* entry = new NcEntry{frame, frame->msg.m_id, {}, {}};
    s_entries.insert(it, entry);
    return entry;
}

void Finish(NcEntry* entry, NcText* text, const char16_t* decoded) {
    text->text.append(decoded);
    text->text.push_back(u'\0');
    FrameInvalidateContent(entry->id);
}

void OnTitle(uintptr_t param, const char16_t* decoded) {
    auto* entry = reinterpret_cast<NcEntry*>(param);
    Finish(entry, &entry->title, decoded);
}

void OnHotkey(uintptr_t param, const char16_t* decoded) {
    auto* entry = reinterpret_cast<NcEntry*>(param);
    Finish(entry, &entry->hotkey, decoded);
}

// Cuts the text back to its coded string and decodes it again. A coded string that does not
// validate (titles may come from servers) never reaches the decoder: it reads as an empty text.
void Decode(NcEntry* entry, NcText* text, TextResultProc proc) {
    TextDecodeCancel(proc, reinterpret_cast<uintptr_t>(entry));
    text->text.resize(text->text.find(u'\0') + 1);
    if (!TextValidateCoded(text->text.c_str())) {
        LogMsg(LOG_ERROR, "Frame: ignored invalid coded non-client text (frame %u)", entry->id);
        text->text.push_back(u'\0');
        return;
    }
    TextDecode(text->text.c_str(), proc, reinterpret_cast<uintptr_t>(entry));
}

void Set(HFrame frameId, const char16_t* coded, const char* expression, bool title) {
    if (!coded)
        AssertFailed(expression, __FILE__, __LINE__);
    NcEntry* entry = Obtain(Frame::FromId(frameId));
    NcText* text = title ? &entry->title : &entry->hotkey;
    text->text.assign(coded);
    text->text.push_back(u'\0');
    Decode(entry, text, title ? OnTitle : OnHotkey);
}

const char16_t* Get(HFrame frameId, bool title) {
    const NcEntry* entry = Lookup(Frame::FromId(frameId));
    if (!entry)
        return u"";
    const std::u16string& text = title ? entry->title.text : entry->hotkey.text;
    const size_t end = text.find(u'\0');
    return end == std::u16string::npos || end + 1 >= text.size() ? u"" : text.c_str() + end + 1;
}

void Drop(std::vector<NcEntry*>::iterator it) {
    NcEntry* entry = *it;
    TextDecodeCancel(OnTitle, reinterpret_cast<uintptr_t>(entry));
    TextDecodeCancel(OnHotkey, reinterpret_cast<uintptr_t>(entry));
    s_entries.erase(it);
    delete entry;
}

}  // namespace FrNcTextDetail

void FrameSetTitle(HFrame frameId, const char16_t* encodedTitle) {
    FrNcTextDetail::Set(frameId, encodedTitle, "encodedTitle", true);
}

void FrameSetHotkeyText(HFrame frameId, const char16_t* encodedHotkey) {
    FrNcTextDetail::Set(frameId, encodedHotkey, "encodedHotkey", false);
}

// A frame with only a hotkey text has no title: it reads as an empty text, as a frame without
// either does, so that callers need not know which texts a frame was given.
const char16_t* FrameGetTitle(HFrame frameId) {
    return FrNcTextDetail::Get(frameId, true);
}

const char16_t* FrameGetHotkeyText(HFrame frameId) {
    return FrNcTextDetail::Get(frameId, false);
}

void FrameNonclientRedecodeTitles() {
    // A decode served at once appends to its entry only; the list itself does not change.
    for (FrNcTextDetail::NcEntry* entry : FrNcTextDetail::s_entries) {
        if (!entry->title.text.empty())
            FrNcTextDetail::Decode(entry, &entry->title, FrNcTextDetail::OnTitle);
    }
}

void FrameNonclientTextDestroy(Frame* frame) {
    const auto it = FrNcTextDetail::Find(frame);
    if (it != FrNcTextDetail::s_entries.end() && (*it)->frame == frame)
        FrNcTextDetail::Drop(it);
}

void FrameNonclientTextReset() {
    while (!FrNcTextDetail::s_entries.empty())
        FrNcTextDetail::Drop(FrNcTextDetail::s_entries.end() - 1);
}
