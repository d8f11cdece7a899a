#include "Engine/Frame/FrameDump.h"

#include "Base/Os/Syscall.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace FrDumpDetail {

// Four times a second: a program driven through the dump sees a change soon after it shows, and
// the dump's own cost stays a small part of a frame.
constexpr float PERIOD_SECONDS = 0.25f;

bool s_active;
TArray<char16_t> s_path;
FrameDumpOps s_ops;
float s_elapsed;
bool s_failed;
uint64_t s_inputsTaken;
// Dumps written since the start: each names itself the next number.
uint64_t s_written;

void Append(TArray<char>* out, const char* text) {
    for (; *text; ++text)
        out->Add(*text);
}

// A whole number of pixels: the rectangles are laid out in units that map onto pixels.
int32_t Pixel(float value) {
    return int32_t(std::lround(value));
}

void Write() {
    TArray<char> bytes;
    FrameDumpFormat(&bytes);
    TArray<char16_t> temporary;
    for (char16_t c : s_path)
        if (c)
            temporary.Add(c);
    for (const char16_t* c = u".new"; *c; ++c)
        temporary.Add(*c);
    temporary.Add(0);
    TArray<char> from, to;
    for (const TArray<char16_t>* path : {&temporary, &s_path}) {
        TArray<char>& narrow = path == &temporary ? from : to;
        narrow.SetCount(StrUtf8Bytes(path->Ptr(), path->Count()));
        StrWideToUtf8(narrow.Ptr(), path->Ptr(), narrow.Count());
    }
    const bool written =
        FileSaveAll(temporary.Ptr(), bytes.Ptr(), bytes.Count()) && OsSysRename(from.Ptr(), to.Ptr()) == 0;
    // A folder that cannot be written is told once, not at every dump.
    if (!written && !s_failed)
        LogMsg(LOG_ERROR, "Interface dump: cannot write %S", s_path.Ptr());
    s_failed = !written;
    if (written)
        ++s_written;
}

// The box the frame's texts cover in window pixels, whether they were laid whole, and the width
// their longest line would take unbroken, so that a watcher tells a text cut off from one that fits.
void AppendFit(TArray<char>* out, HFrame id) {
    FrameTextFit fit;
    if (!FrameGetDrawnTextFit(id, &fit))
        return;
    const Rect frame = FrameGetFrameRect(id);
    int32_t x0, y0, x1, y1, zero, needed, unused;
    FrameDumpUnitsToPixels(frame.x0 + fit.laid.x0, frame.y0 + fit.laid.y1, &x0, &y0);
    FrameDumpUnitsToPixels(frame.x0 + fit.laid.x1, frame.y0 + fit.laid.y0, &x1, &y1);
    FrameDumpUnitsToPixels(0, 0, &zero, &unused);
    FrameDumpUnitsToPixels(fit.needed, 0, &needed, &unused);
    Append(out, "fit\t");
    FrameDumpAppendNumber(out, int64_t(id));
    for (int64_t value : {int64_t(fit.whole ? 1 : 0), int64_t(x0), int64_t(y0), int64_t(x1 - x0),
                          int64_t(y1 - y0), int64_t(needed - zero)}) {
        out->Add('\t');
        FrameDumpAppendNumber(out, value);
    }
    out->Add('\n');
}

// Where the frame shows: its rectangle cut down to the clip rectangle its ancestors set (a scrolled
// view's page, a window's client), written only when that cuts the frame, so that a watcher tells
// a text a parent hides in part from one drawn whole.
void AppendClip(TArray<char>* out, HFrame id) {
    const Frame* frame = Frame::FromId(id);
    if (!frame)
        return;
    const Rect rect = FrameGetFrameRect(id);
    const Rect clip = FrameRectGetParentClip(frame);
    // Half a unit either way is the snapping of the clip rectangle to whole pixels.
    constexpr float SNAP = 0.5f;
    if (clip.x0 <= rect.x0 + SNAP && clip.y0 <= rect.y0 + SNAP && clip.x1 >= rect.x1 - SNAP &&
        clip.y1 >= rect.y1 - SNAP)
        return;
    const float cx0 = std::max(rect.x0, clip.x0), cy0 = std::max(rect.y0, clip.y0);
    const float cx1 = std::max(cx0, std::min(rect.x1, clip.x1)),
                cy1 = std::max(cy0, std::min(rect.y1, clip.y1));
    int32_t x0, y0, x1, y1;
    FrameDumpUnitsToPixels(cx0, cy1, &x0, &y0);
    FrameDumpUnitsToPixels(cx1, cy0, &x1, &y1);
    Append(out, "clip\t");
    FrameDumpAppendNumber(out, int64_t(id));
    for (int64_t value : {int64_t(x0), int64_t(y0), int64_t(x1 - x0), int64_t(y1 - y0)}) {
        out->Add('\t');
        FrameDumpAppendNumber(out, value);
    }
    out->Add('\n');
}

}  // namespace FrDumpDetail

void FrameDumpStart(const char16_t* path, const FrameDumpOps* ops) {
    using namespace FrDumpDetail;
    s_path.Clear();
    for (const char16_t* c = path; *c; ++c)
        s_path.Add(*c);
    s_path.Add(0);
    s_ops = ops ? *ops : FrameDumpOps{};
    s_active = true;
    s_elapsed = PERIOD_SECONDS;
    s_failed = false;
    s_written = 0;
    FrameKeepDrawnTexts(true);
}

void FrameDumpStop() {
    FrDumpDetail::s_active = false;
    FrameKeepDrawnTexts(false);
}

bool FrameDumpIsActive() {
    return FrDumpDetail::s_active;
}

void FrameNoteInputTaken() {
    ++FrDumpDetail::s_inputsTaken;
}

void FrameDumpAppendNumber(TArray<char>* out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    for (const char* c = digits; c < end; ++c)
        out->Add(*c);
}

void FrameDumpAppendText(TArray<char>* out, const char16_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || c == u'\t' || c == u'\\') {
            out->Add('\\');
            out->Add(c == u'\n' ? 'n' : c == u'\t' ? 't' : '\\');
            continue;
        }
        if (c == u'\r')
            continue;
        // A surrogate pair is converted as one character.
        const uint32_t chars = (c >= 0xD800 && c < 0xDC00 && i + 1 < length) ? 2 : 1;
        char16_t one[3] = {c, chars == 2 ? text[i + 1] : u'\0', 0};
        char utf8[8];
        StrWideToUtf8(utf8, one, sizeof(utf8));
        FrDumpDetail::Append(out, utf8);
        i += chars - 1;
    }
}

void FrameDumpUnitsToPixels(float x, float y, int32_t* px, int32_t* py) {
    const Vec2 screen = FrameScreenSize();
    uint32_t width = 0, height = 0;
    FrameGetClientSize(&width, &height);
    *px = screen.x > 0 ? FrDumpDetail::Pixel(x / screen.x * float(width)) : 0;
    *py = screen.y > 0 ? FrDumpDetail::Pixel((screen.y - y) / screen.y * float(height)) : 0;
}

void FrameDumpFormat(TArray<char>* out) {
    using namespace FrDumpDetail;
    uint32_t width = 0, height = 0;
    FrameGetClientSize(&width, &height);
    Append(out, "screen\t");
    FrameDumpAppendNumber(out, width);
    out->Add('\t');
    FrameDumpAppendNumber(out, height);
    out->Add('\n');
    Append(out, "input\t");
    FrameDumpAppendNumber(out, int64_t(s_inputsTaken));
    out->Add('\t');
    FrameDumpAppendNumber(out, int64_t(s_written + 1));
    out->Add('\n');
    TArray<HFrame> frames;
    FrameCacheGetFrames(&frames);
    TArray<char16_t> text;
    for (HFrame id : frames) {
        if (!FrameIsVisible(id))
            continue;
        const Rect rect = FrameGetFrameRect(id);
        int32_t x0, y0, x1, y1;
        FrameDumpUnitsToPixels(rect.x0, rect.y1, &x0, &y0);
        FrameDumpUnitsToPixels(rect.x1, rect.y0, &x1, &y1);
        const char* name = s_ops.className ? s_ops.className(id) : nullptr;
        FrameGetDrawnText(id, &text);
        if (!text.Count() && s_ops.text)
            s_ops.text(id, &text);
        Append(out, "frame\t");
        for (int64_t value : {int64_t(id), int64_t(FrameGetParent(id)), int64_t(FrameGetChildCode(id))}) {
            FrameDumpAppendNumber(out, value);
            out->Add('\t');
        }
        Append(out, name ? name : "Frame");
        for (int64_t value : {int64_t(x0), int64_t(y0), int64_t(x1 - x0), int64_t(y1 - y0),
                              int64_t(FrameIsEnabledInTree(id) ? 1 : 0)}) {
            out->Add('\t');
            FrameDumpAppendNumber(out, value);
        }
        out->Add('\t');
        // A text that ends in its terminator is written without it.
        uint32_t length = text.Count();
        while (length && !text[length - 1])
            --length;
        FrameDumpAppendText(out, text.Ptr(), length);
        out->Add('\n');
        AppendFit(out, id);
        AppendClip(out, id);
    }
    if (s_ops.extraLines)
        s_ops.extraLines(out);
}

void FrameDumpRenderDone(float seconds) {
    using namespace FrDumpDetail;
    if (!s_active)
        return;
    s_elapsed += seconds;
    if (s_elapsed < PERIOD_SECONDS)
        return;
    s_elapsed = 0;
    Write();
}
