// Forms: named sets of control entries that place a window's children by name or child code,
// loaded from form files or defined by code, and the arithmetic that stretches, scales and centres
// them in the parent's actual size.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"

#include <cmath>

namespace FrFormDetail {

// Keeps form descriptions in two flat tables and works out sizes and positions of child frames
// from them. Loading or defining a form inserts a record sorted by name hash and appends its
// controls as one run. Applying a form stores a control's index in each matching child and queues
// that child's rectangle; the size and position functions later read the entry back through that
// index. Control entries therefore stay in place until FrameFormsReset drops both tables.
constexpr uint32_t FIELD_LIMIT = 0xFFFF;

// One form: the parent size it was designed for, and its run of entries in s_ctlSpecs. The first
// index and the count are 16-bit, which is why the loaders check FIELD_LIMIT before they add
// anything.
struct DlgSpec {
    uint32_t nameHash;
    uint16_t defSizeX;
    uint16_t defSizeY;
    uint16_t firstControl;
    uint16_t controlCount;
    uint32_t scaleMode;
};

// One control. The key is a name hash for entries from files and a child code for those with
// FRAME_FORM_FROM_CODE. The owning form is held by hash and not by index, since inserting a form
// shifts the ones after it.
struct CtlSpec {
    uint32_t key;
    uint32_t form;
    uint32_t flags;
    int16_t x;
    int16_t y;
    uint16_t w;
    uint16_t h;
    uint16_t minW;
    uint16_t minH;
};

// Sorted by nameHash without duplicates; LowerBound's binary search depends on it.
TArray<DlgSpec> s_dlgSpecs;
TArray<CtlSpec> s_ctlSpecs;

// The index of the first form whose hash is not below the hash.
uint32_t LowerBound(uint32_t hash) {
    // The answer stays within lo to hi, and hi may be the count. With hashes 10, 20 and 30, a
    // search for 25 gives 2, where it would be inserted, and 40 gives 3.
    uint32_t lo = 0, hi = s_dlgSpecs.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_dlgSpecs[mid].nameHash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pointer leads into the sorted table, so it must not be kept across an Insert.
DlgSpec* Find(uint32_t hash) {
    const uint32_t index = LowerBound(hash);
    return index < s_dlgSpecs.Count() && s_dlgSpecs[index].nameHash == hash ? &s_dlgSpecs[index] : nullptr;
}

// The caller must have found the hash absent and the control count within FIELD_LIMIT, or the
// first index would not fit its 16 bits. The new form's controls begin at the current end of the
// table, so they must be appended before another form is inserted.
DlgSpec* Insert(uint32_t hash) {
    const uint32_t index = LowerBound(hash);
    s_dlgSpecs.Insert(index, DlgSpec{hash, 0, 0, uint16_t(s_ctlSpecs.Count()), 0, FRAME_FORM_SCALE_NONE});
    return &s_dlgSpecs[index];
}

uint32_t NameHash(const char16_t* name) {
    return StrHashI(name, 0xFFFFFFFFu);
}

// Letters combine in any order and either case, and others are ignored: "ltx" gives L and T. A
// null or empty string gives no flags, which the position code treats as keeping the design offset
// between centres.
uint32_t ParseLetters(const char16_t* letters) {
    uint32_t flags = 0;
    for (const char16_t* p = letters; p && *p; ++p) {
        switch (*p) {
            case u'L':
            case u'l':
                flags |= FRAME_FORM_L;
                break;
            case u'R':
            case u'r':
                flags |= FRAME_FORM_R;
                break;
            case u'H':
            case u'h':
                flags |= FRAME_FORM_H;
                break;
            case u'T':
            case u't':
                flags |= FRAME_FORM_T;
                break;
            case u'B':
            case u'b':
                flags |= FRAME_FORM_B;
                break;
            case u'V':
            case u'v':
                flags |= FRAME_FORM_V;
                break;
            case u'S':
            case u's':
                flags |= FRAME_FORM_S;
                break;
            default:
                break;
        }
    }
    return flags;
}

// These keys share the section with the controls and would otherwise be read as controls of that
// name.
bool IsReservedKey(const char16_t* key) {
    return !StrCmpI(key, u"DefSize", 0xFFFFFFFFu) || !StrCmpI(key, u"ScaleMode", 0xFFFFFFFFu);
}

// Reads the control keys of one section; false when the control table is full.
bool LoadControls(HProfile profile, const char16_t* section, DlgSpec* dlg) {
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
    TArray<uint32_t> seen;
    bool full = false;
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        if (IsReservedKey(key))
            continue;
        const uint32_t hash = NameHash(key);
        bool duplicate = false;
        // Children are matched by hash alone, so two keys with one hash could not be told apart;
        // the first is kept.
        for (uint32_t h : seen)
            duplicate |= h == hash;
        if (duplicate) {
            LogMsgW(
                LOG_ERROR,
                u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same "
                u"section.",
                key, section);
            continue;
        }
        // Keeps controlCount within 16 bits. The controls read so far stay in the form, and the
        // false result makes the caller stop loading further sections.
        if (s_ctlSpecs.Count() - dlg->firstControl >= FIELD_LIMIT) {
            LogMsgW(LOG_ERROR, u"Frame: Form '%s' has too many controls; loading stops at control '%s'.",
                    section, key);
            full = true;
            break;
        }
        seen.Add(hash);
        CtlSpec ctl;
        ctl.key = hash;
        ctl.form = dlg->nameHash;
        // The values are x, y, width, height, letters, least width, least height, so the letters
        // come fifth, at index 4. Missing numbers count as 0. Positions are signed and sizes are
        // not.
        ctl.flags = ParseLetters(ProfileGetString(profile, section, key, u"", 4));
        ctl.x = int16_t(ProfileGetInt(profile, section, key, 0, 0));
        ctl.y = int16_t(ProfileGetInt(profile, section, key, 0, 1));
        ctl.w = uint16_t(ProfileGetUnsigned(profile, section, key, 0, 2));
        ctl.h = uint16_t(ProfileGetUnsigned(profile, section, key, 0, 3));
        ctl.minW = uint16_t(ProfileGetUnsigned(profile, section, key, 0, 5));
        ctl.minH = uint16_t(ProfileGetUnsigned(profile, section, key, 0, 6));
        s_ctlSpecs.Add(ctl);
        if (!(ctl.flags & FRAME_FORM_S)) {
            const uint32_t horizontal = ctl.flags & (FRAME_FORM_L | FRAME_FORM_R | FRAME_FORM_H);
            const uint32_t vertical = ctl.flags & (FRAME_FORM_T | FRAME_FORM_B | FRAME_FORM_V);
            // Any anchoring but plain L or plain T is expected to have a design size on that axis.
            // A missing one is only logged, and the control is kept. Controls placed against the
            // screen skip the check.
            if (horizontal != FRAME_FORM_L && !dlg->defSizeX)
                LogMsgW(LOG_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value",
                        key, section);
            if (vertical != FRAME_FORM_T && !dlg->defSizeY)
                LogMsgW(LOG_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value",
                        key, section);
        }
    }
    ProfileKeyEnumClose(keys);
    dlg->controlCount = uint16_t(s_ctlSpecs.Count() - dlg->firstControl);
    return !full;
}

void LogLoadFailure(const char16_t* filename) {
    if (const FileId id = ExtractArchiveFileId(filename))
        LogMsg(LOG_ERROR, "Frame: Failed to load form file %#08x", id);
    else
        LogMsgW(LOG_ERROR, u"Frame: Failed to load form file %s", filename);
}

Frame* FromIdOrRoot(HFrame frameId) {
    return frameId ? Frame::FromId(frameId) : FrameGetRoot();
}

// An unknown form name changes nothing and is not reported. Controls without a matching child are
// skipped, and children the form does not mention keep the entry they had.
void Apply(Frame* frame, const char16_t* formName) {
    const uint32_t hash = NameHash(formName);
    const DlgSpec* dlg = Find(hash);
    if (!dlg)
        return;
    const HFrame id = frame->msg.m_id;
    frame->form.m_formHash = hash;
    // The run is copied out before the loop, so the loop does not depend on dlg staying where it
    // is.
    const uint32_t first = dlg->firstControl;
    const uint32_t count = dlg->controlCount;
    // The frame is checked again on each turn, so the loop ends if queuing a child's rectangle has
    // led to the frame's end.
    for (uint32_t i = first; i < first + count && Validate(id); ++i) {
        const CtlSpec& ctl = s_ctlSpecs[i];
        Frame* child = (ctl.flags & FRAME_FORM_FROM_CODE) ? frame->relation.FindChildByCode(ctl.key)
                                                          : frame->relation.FindChildByName(ctl.key);
        if (!child)
            continue;
        child->form.m_ctlSpec = int32_t(i);
        FrameRectQueue(child);
    }
}

const DlgSpec& FormOfControl(const FrameFormPart& form) {
    ASSERT(uint32_t(form.m_ctlSpec) < s_ctlSpecs.Count());
    const DlgSpec* dlg = Find(s_ctlSpecs[uint32_t(form.m_ctlSpec)].form);
    ASSERT(dlg);
    return *dlg;
}

// The contain scale for the parent size, or false when the form does not scale there.
bool ContainScale(const DlgSpec& dlg, uint32_t w, uint32_t h, float* s) {
    if (dlg.scaleMode == FRAME_FORM_SCALE_NONE)
        return false;
    if (!(dlg.defSizeX > 0 && dlg.defSizeY > 0))
        AssertFailed("dlgSpec.defSizeX > 0 && dlgSpec.defSizeY > 0", __FILE__, __LINE__);
    // Only a parent empty on both axes is refused; with one side at zero the scale itself becomes
    // 0.
    if (!w && !h)
        return false;
    *s = std::min(float(w) / float(dlg.defSizeX), float(h) / float(dlg.defSizeY));
    // The smaller ratio makes the design fit both ways: 800 by 600 in 1600 by 900 gives min(2,
    // 1.5) = 1.5. At exactly 1 the result is false and the anchor letters apply, as in a form
    // without scaling.
    return *s != 1.0f;
}

// The parent size as whole units, or the screen's for controls placed against the screen.
void ReferenceSize(const CtlSpec& ctl, const Vec2& parentSize, uint32_t* w, uint32_t* h) {
    // Each side is rounded and held at zero or above before the unsigned conversion, which a
    // negative size would not survive.
    const Vec2 size = (ctl.flags & FRAME_FORM_S) ? FrameScreenSize() : parentSize;
    *w = uint32_t(std::max(MathRound(size.x), 0.0f));
    *h = uint32_t(std::max(MathRound(size.y), 0.0f));
}

}  // namespace FrFormDetail

void FrameLoadFormFile(const char16_t* filename) {
    ASSERT(filename);
    uint32_t bytes = 0;
    void* raw = FileLoadAll(filename, &bytes);
    if (!raw) {
        FrFormDetail::LogLoadFailure(filename);
        return;
    }
    FrameFormLoadBytes(raw, bytes);
    FileLoadFree(raw);
}

void FrameFormLoadBytes(const void* data, uint32_t bytes) {
    using namespace FrFormDetail;
    // Form files are taken as they are stored: little-endian UTF-16 that must begin with its mark,
    // which the profile reader checks; no other encoding is converted.
    const uint8_t* raw = static_cast<const uint8_t*>(data);
    TArray<char16_t> text;
    // An odd last byte is dropped: 5 bytes give 2 characters. Joining the bytes one pair at a time
    // needs no alignment of the input and does not depend on the machine's byte order.
    text.SetCount(bytes / 2);
    for (uint32_t i = 0; i < text.Count(); ++i)
        text[i] = char16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text.Ptr(), text.Count());
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        const uint32_t hash = NameHash(section);
        // The first form under a hash stays, so a later file cannot replace one already loaded or
        // defined by code.
        if (Find(hash)) {
            LogMsgW(LOG_ERROR, u"Frame: Form '%s' hashes to same value as an existing form.", section);
            continue;
        }
        // Only the start has to fit 16 bits. The run may reach past that, since Apply adds start
        // and count as 32-bit values.
        if (s_ctlSpecs.Count() > FIELD_LIMIT) {
            LogMsgW(LOG_ERROR, u"Frame: Form '%s' starts past the last control entry; loading stops.",
                    section);
            break;
        }
        // The pointer stays good through LoadControls, which grows the control table but not the
        // form table.
        DlgSpec* dlg = Insert(hash);
        dlg->defSizeX = uint16_t(ProfileGetUnsigned(profile, section, u"DefSize", 0, 0));
        dlg->defSizeY = uint16_t(ProfileGetUnsigned(profile, section, u"DefSize", 0, 1));
        const char16_t* mode = ProfileGetString(profile, section, u"ScaleMode", u"", 0);
        if (!StrCmpI(mode, u"contain", 0xFFFFFFFFu)) {
            // Scaling divides by the design size, so a form without one cannot scale.
            if (dlg->defSizeX && dlg->defSizeY)
                dlg->scaleMode = FRAME_FORM_SCALE_CONTAIN;
            else
                LogMsgW(LOG_ERROR, u"Form '%s' requires a non-zero 'DefSize' to use 'ScaleMode' contain",
                        section);
        }
        if (!LoadControls(profile, section, dlg))
            break;
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
}

void FrameDefineForm(HFrame frameId, const char16_t* formName, uint32_t defSizeX, uint32_t defSizeY,
                     uint32_t formControlCount, const FrameFormControl* formControls) {
    using namespace FrFormDetail;
    ASSERT(formName);
    ASSERT(formControlCount);
    ASSERT(formControls);
    Frame* frame = FromIdOrRoot(frameId);
    const uint32_t hash = NameHash(formName);
    // A form is defined once. Later calls with the same name ignore the sizes and controls passed
    // in and just apply the stored form.
    if (!Find(hash)) {
        // The form's first index and its count are 16-bit fields; files may have filled the table.
        if (s_ctlSpecs.Count() > FIELD_LIMIT || formControlCount > FIELD_LIMIT) {
            LogMsgW(LOG_ERROR, u"Frame: Form '%s' cannot be defined: the control table is full.", formName);
            return;
        }
        DlgSpec* dlg = Insert(hash);
        dlg->defSizeX = uint16_t(defSizeX);
        dlg->defSizeY = uint16_t(defSizeY);
        dlg->controlCount = uint16_t(formControlCount);
        for (uint32_t i = 0; i < formControlCount; ++i) {
            const FrameFormControl& c = formControls[i];
            // The added flag makes Apply look the child up by code, where entries from files are
            // looked up by name hash.
            s_ctlSpecs.Add(CtlSpec{c.childCode, hash, c.flags | FRAME_FORM_FROM_CODE, int16_t(c.x),
                                   int16_t(c.y), uint16_t(c.width), uint16_t(c.height), uint16_t(c.minWidth),
                                   uint16_t(c.minHeight)});
        }
    }
    Apply(frame, formName);
}

void FrameApplyForm(HFrame frameId, const char16_t* formName) {
    ASSERT(formName);
    FrFormDetail::Apply(FrFormDetail::FromIdOrRoot(frameId), formName);
}

bool FrameIsPlacedByForm(HFrame frameId) {
    const Frame* frame = Frame::FromId(frameId);
    // Both are needed: an entry given by Apply, where a negative index means none, and a placement
    // that still has the form flag.
    return frame->form.m_ctlSpec >= 0 && (frame->rect.m_place.flags & FRAME_PLACE_FORM);
}

// Frames are not visited and keep their form hash and control index, so the size and position
// functions must not be called for them afterwards.
void FrameFormsReset() {
    FrFormDetail::s_dlgSpecs.Destroy();
    FrFormDetail::s_ctlSpecs.Destroy();
}

void FrameFormGetDefSize(const FrameFormPart& form, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    // This value marks a frame that has had no form applied, and its design size is given as 0 by
    // 0.
    if (form.m_formHash == 0xFFFFFFFFu)
        return;
    const FrFormDetail::DlgSpec* dlg = FrFormDetail::Find(form.m_formHash);
    if (!dlg)
        AssertFailed("dlgSpec", __FILE__, __LINE__);
    *w = dlg->defSizeX;
    *h = dlg->defSizeY;
}

void FrameFormGetMinSize(const FrameFormPart& form, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    if (form.m_ctlSpec < 0)
        return;
    if (!(uint32_t(form.m_ctlSpec) < FrFormDetail::s_ctlSpecs.Count()))
        AssertFailed("m_ctlSpec < s_ctlSpecs.Count()", __FILE__, __LINE__);
    const FrFormDetail::CtlSpec& ctl = FrFormDetail::s_ctlSpecs[uint32_t(form.m_ctlSpec)];
    *w = ctl.minW;
    *h = ctl.minH;
}

void FrameFormGetSize(const FrameFormPart& form, const Vec2& parentSize, int32_t* w, int32_t* h) {
    using namespace FrFormDetail;
    const DlgSpec& dlg = FormOfControl(form);
    const CtlSpec& ctl = s_ctlSpecs[uint32_t(form.m_ctlSpec)];
    uint32_t W, H;
    ReferenceSize(ctl, parentSize, &W, &H);
    float s;
    // Contain scaling replaces the stretching below, whatever the letters say, and cuts the
    // results to whole units.
    if (ContainScale(dlg, W, H, &s)) {
        *w = int32_t(float(ctl.w) * s);
        *h = int32_t(float(ctl.h) * s);
        return;
    }
    *w = ctl.w;
    // Anchored on both sides, the control takes up the parent's change in width: 200 wide in an
    // 800 design becomes 400 in a parent of 1000. In a parent of 500 the sum is -100, held at 1. A
    // width of 0 is left at 0.
    if (ctl.w && (ctl.flags & FRAME_FORM_L) && (ctl.flags & FRAME_FORM_R))
        *w = std::max(int32_t(ctl.w) + int32_t(W) - int32_t(dlg.defSizeX), 1);
    *h = ctl.h;
    if (ctl.h && (ctl.flags & FRAME_FORM_T) && (ctl.flags & FRAME_FORM_B))
        *h = std::max(int32_t(ctl.h) + int32_t(H) - int32_t(dlg.defSizeY), 1);
}

void FrameFormGetPosition(const FrameFormPart& form, const Vec2& parentOrigin, const Vec2& parentSize,
                          int32_t ownW, int32_t ownH, int32_t* x, int32_t* y) {
    using namespace FrFormDetail;
    const DlgSpec& dlg = FormOfControl(form);
    const CtlSpec& ctl = s_ctlSpecs[uint32_t(form.m_ctlSpec)];
    uint32_t W, H;
    ReferenceSize(ctl, parentSize, &W, &H);
    // Halves are taken of unsigned values by a shift, as the design arithmetic always did.
    auto half = [](int32_t v) { return int32_t(uint32_t(v) >> 1); };
    const uint32_t f = ctl.flags;
    float s;
    // The scaled design is centred and the control placed inside it. An 800 by 600 design in 1600
    // by 900 scales by 1.5 to 1200 wide, leaving 200 on each side, so x = 10 lands at 200 + 15 =
    // 215.
    if (ContainScale(dlg, W, H, &s)) {
        *x = half(int32_t(float(W) - float(dlg.defSizeX) * s)) + int32_t(float(ctl.x) * s);
        *y = int32_t(float(ctl.y) * s) + half(int32_t(float(H) - float(dlg.defSizeY) * s));
    } else {
        // L wins over R, so a control with both starts at its design x and FrameFormGetSize does
        // the stretching. R keeps the gap to the right edge: x 590 and width 200 in an 800 design
        // leave 10, and a parent of 1000 gives 790. H takes x as an offset from the centred place.
        // With no letter, the design distance between the two centres is kept.
        if (f & FRAME_FORM_L)
            *x = ctl.x;
        else if (f & FRAME_FORM_R)
            *x = int32_t(W) + (int32_t(ctl.w) - int32_t(dlg.defSizeX)) + ctl.x - ownW;
        else if (f & FRAME_FORM_H)
            *x = half(int32_t(W)) - half(ownW) + ctl.x;
        else
            *x = half(ctl.w) - half(dlg.defSizeX) - half(ownW) + half(int32_t(W)) + ctl.x;
        // The same rules for the vertical axis, with T, B and V in the place of L, R and H.
        if (f & FRAME_FORM_T)
            *y = ctl.y;
        else if (f & FRAME_FORM_B)
            *y = int32_t(H) + (int32_t(ctl.h) - int32_t(dlg.defSizeY)) + ctl.y - ownH;
        else if (f & FRAME_FORM_V)
            *y = half(int32_t(H)) - half(ownH) + ctl.y;
        else
            *y = half(ctl.h) - half(dlg.defSizeY) - half(ownH) + half(int32_t(H)) + ctl.y;
    }
    // The position was worked out against the screen, so the parent's origin is taken off to make
    // it relative to the parent: 50 with an origin of 30 gives 20.
    if (f & FRAME_FORM_S) {
        *x -= int32_t(parentOrigin.x);
        *y -= int32_t(parentOrigin.y);
    }
}
