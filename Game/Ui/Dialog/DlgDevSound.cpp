// The developers' sound tuning dialog: the 3-D distance model and a table of category volumes, each
// a labelled slider with its value beside it. The tuning lives in this file, so a closed and
// reopened dialog shows what was set last.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"

#include <algorithm>

namespace DlgDevSoundImpl {

// Codes 0 to 13 belong to the 3-D rows and the two distance texts. Category k then owns three
// codes from 14 + 3k: label, slider, value. OnNotify turns a slider's code back into k, so both
// sides must keep this layout.
constexpr uint32_t CATEGORY_FIRST_CHILD = 14;
constexpr int32_t CATEGORY_VOLUME_MIN = -4000;
constexpr int32_t CATEGORY_VOLUME_MAX = 0;
constexpr uint32_t FORM_ROW = 24;
constexpr uint32_t FORM_CONTROLS = CATEGORY_FIRST_CHILD + 3 * DLG_DEV_SOUND_CATEGORIES;

struct Category {
    const char16_t* name;
    uint32_t hash;
    int32_t volume;
};

constexpr DlgDevSound3d INITIAL_3D = {150, 30, 400, 40};

// The position here is the category index that child codes and DlgDevSoundGetCategoryVolume use.
const char16_t* const CATEGORY_NAMES[DLG_DEV_SOUND_CATEGORIES] = {
    u"default", u"fires",  u"watfall", u"shrine",  u"skillb",  u"skills",  u"skillw", u"axehit",
    u"hamhit",  u"swohit", u"arrhit",  u"maghit",  u"woosh",   u"plyvoc",  u"monvoc", u"ambloop",
    u"ambone",  u"feet",   u"chamhit", u"caxehit", u"cmaghit", u"carrhit", u"speech",
};

DlgDevSound3d s_3d = INITIAL_3D;
Category s_categories[DLG_DEV_SOUND_CATEGORIES];
// Guards the fill in MakeCategories; clearing it makes the next call set the volumes back to 0.
bool s_categoriesMade;
uint32_t s_instance;

void MakeCategories() {
    if (s_categoriesMade)
        return;
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
        s_categories[k] = {CATEGORY_NAMES[k], StrHash(CATEGORY_NAMES[k], 0xFFFFFFFFu), 0};
    s_categoriesMade = true;
}

// The category hook: volumes stay in the table; no sound system takes them.
void CategoryHook(uint32_t hash, int32_t volume) {
    (void)hash, (void)volume;
}

// The value pointer leads into s_3d itself, so writing through it changes the kept tuning with no
// copy back.
struct SliderRow {
    uint32_t labelCode;
    const char16_t* label;
    int32_t min;
    int32_t max;
    uint32_t* value;
};

// Label codes step by three: the slider is at labelCode + 1 and the value text at labelCode + 2.
SliderRow Row3d(uint32_t i) {
    switch (i) {
        case 0:
            return {0, u"FallOff", 0, 300, &s_3d.fallOff};
        case 1:
            return {3, u"MinDist", 0, 100, &s_3d.minDist};
        case 2:
            return {6, u"MaxDist", 1, 1000, &s_3d.maxDist};
        default:
            return {9, u"DefDist", 1, 500, &s_3d.defDist};
    }
}

// The arguments must match the format as for printf, which is why fractional values are passed as
// double.
void SetValueText(HFrame dialog, uint32_t code, const char16_t* format, ...) {
    char16_t buffer[64];
    va_list args;
    va_start(args, format);
    StrPrintfV(buffer, arrsize(buffer), format, args);
    va_end(args);
    DlgSetLiteralText(FrameGetChild(dialog, code), buffer);
}

void Refresh3dText(HFrame dialog, uint32_t row) {
    const uint32_t code = Row3d(row).labelCode + 2;
    switch (row) {
        case 0:
            SetValueText(dialog, code, u"%.2f", double(s_3d.fallOff) / 100.0);
            break;
        case 1:
            SetValueText(dialog, code, u"%u%%", s_3d.minDist);
            break;
        case 2:
            SetValueText(dialog, code, u"%u%%", s_3d.maxDist);
            break;
        default:
            SetValueText(dialog, code, u"%u'", s_3d.defDist);
            break;
    }
}

// The minimum and maximum are percentages of the default distance. With defDist 40, a minDist of
// 30 gives 12.00 and a maxDist of 400 gives 160.00.
void RefreshDistances(HFrame dialog) {
    SetValueText(dialog, 12, u"DefMinDist: %.2f'", double(s_3d.defDist) * double(s_3d.minDist) / 100.0);
    SetValueText(dialog, 13, u"DefMaxDist: %.2f'", double(s_3d.maxDist) * double(s_3d.defDist) / 100.0);
}

void RefreshCategoryText(HFrame dialog, uint32_t k) {
    SetValueText(dialog, CATEGORY_FIRST_CHILD + 3 * k + 2, u"%d", s_categories[k].volume);
}

// The sliders hold whole numbers, so hundredths become ratios here: a fallOff of 150 goes out as
// 1.5. The default distance is multiplied by 12, so 40 goes out as 480.
void Apply3d() {
    SndSet3dParams(float(s_3d.fallOff) / 100.0f, float(s_3d.minDist) / 100.0f, float(s_3d.maxDist) / 100.0f,
                   float(s_3d.defDist * 12));
}

// Rows top down: the four 3-D rows, the two distance texts, then the categories.
void DefineForm(HFrame dialog) {
    FrameFormControl controls[FORM_CONTROLS] = {};
    uint32_t n = 0;
    uint32_t row = 0;
    // Adds three controls side by side: the columns start at 20, 84 and 340, and each ends where
    // the next begins. The last ends at 404, the form's width. Row 0 lies at y 24, row 1 at 48.
    auto addRow = [&](uint32_t firstCode) {
        const int32_t y = int32_t(FORM_ROW + row * FORM_ROW);
        const int32_t xs[3] = {20, 84, 340};
        const uint32_t ws[3] = {64, 256, 64};
        for (uint32_t i = 0; i < 3; ++i)
            controls[n++] = {firstCode + i, xs[i], y, ws[i], FORM_ROW, FRAME_FORM_L | FRAME_FORM_T, 0, 0};
        ++row;
    };
    for (uint32_t i = 0; i < 4; ++i)
        addRow(Row3d(i).labelCode);
    for (uint32_t code : {12u, 13u}) {
        controls[n++] = {
            code, 20, int32_t(FORM_ROW + row * FORM_ROW), 192, FORM_ROW, FRAME_FORM_L | FRAME_FORM_T, 0, 0};
        ++row;
    }
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
        addRow(CATEGORY_FIRST_CHILD + 3 * k);
    // Four rows of three and two single texts make 14, plus three per category. The array has
    // exactly this size, so a new row needs FORM_CONTROLS raised too.
    ASSERT(n == FORM_CONTROLS);
    // By now row counts the rows, so the last index is one less. With 29 rows the last y is 24 +
    // 28 * 24 = 696, and the height of 744 leaves one row's space below it.
    const uint32_t lastRowY = FORM_ROW + (row - 1) * FORM_ROW;
    FrameDefineForm(dialog, u"GmView-DlgDevSound", 404, lastRowY + 48, n, controls);
    FrameSetRect(dialog, {0, 0}, {404, float(lastRowY + 48)});
}

class CDlgDevSound : public CCtlInstance {
public:
    void OnCreate(void*) override {
        // The tuning is shared by the whole file, so just one dialog may be open at a time.
        if (s_instance++)
            AssertFailed("!s_instance++", __FILE__, __LINE__);
        // Must come before the category loop, which reads the names and volumes from the table.
        MakeCategories();
        const HFrame id = m_frameId;
        TArray<char16_t> title;
        FrameSetTitle(id, TextEncodeToBuffer(&title, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"DlgDevSound",
                                             TEXT_PARAM_END));
        for (uint32_t i = 0; i < 4; ++i) {
            const SliderRow r = Row3d(i);
            DlgCreateLiteralText(id, r.labelCode, i ? 0x20000 : 0x120000, r.label);
            const HFrame slider = FrameCreate(id, 0, r.labelCode + 1, DLG_SLIDER_PROC, nullptr, nullptr);
            *r.value = uint32_t(std::clamp(int32_t(*r.value), r.min, r.max));
            // The clamped value has been written back through the pointer, so the slider and s_3d
            // start out equal.
            DlgSliderSetRange(slider, r.min, r.max, int32_t(*r.value));
            // The text starts empty because Refresh3dText looks the child up by its code, so it
            // has to exist first.
            DlgCreateLiteralText(id, r.labelCode + 2, 0, u"");
            Refresh3dText(id, i);
        }
        DlgCreateLiteralText(id, 12, 0, u"");
        DlgCreateLiteralText(id, 13, 0, u"");
        RefreshDistances(id);
        for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
            const uint32_t code = CATEGORY_FIRST_CHILD + 3 * k;
            DlgCreateLiteralText(id, code, 0x20000, s_categories[k].name);
            const HFrame slider = FrameCreate(id, 0, code + 1, DLG_SLIDER_PROC, nullptr, nullptr);
            s_categories[k].volume =
                std::clamp(s_categories[k].volume, CATEGORY_VOLUME_MIN, CATEGORY_VOLUME_MAX);
            DlgSliderSetRange(slider, CATEGORY_VOLUME_MIN, CATEGORY_VOLUME_MAX, s_categories[k].volume);
            DlgCreateLiteralText(id, code + 2, 0, u"");
            RefreshCategoryText(id, k);
        }
        DefineForm(id);
    }
    void OnDestroy() override {
        if (--s_instance)
            AssertFailed("!--s_instance", __FILE__, __LINE__);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        // The slider's value travels in the pointer itself, and the signed cast keeps negative
        // volumes intact.
        const auto v = int32_t(reinterpret_cast<intptr_t>(n->data));
        if (n->childCode >= CATEGORY_FIRST_CHILD) {
            // Code 18 gives (18 - 14) / 3 = 1 with remainder 1, the slider of category 1.
            // Remainders 0 and 2 are the label and the value text, which are ignored.
            const uint32_t k = (n->childCode - CATEGORY_FIRST_CHILD) / 3;
            if ((n->childCode - CATEGORY_FIRST_CHILD) % 3 != 1 || k >= DLG_DEV_SOUND_CATEGORIES)
                return;
            // Stored before the refresh, which reads the volume from the table.
            s_categories[k].volume = v;
            CategoryHook(s_categories[k].hash, v);
            RefreshCategoryText(m_frameId, k);
            return;
        }
        for (uint32_t i = 0; i < 4; ++i) {
            const SliderRow r = Row3d(i);
            if (n->childCode != r.labelCode + 1)
                continue;
            *r.value = uint32_t(v);
            Refresh3dText(m_frameId, i);
            // Row 0 is the falloff, which neither distance is worked out from.
            if (i)
                RefreshDistances(m_frameId);
            Apply3d();
            return;
        }
    }
};

}  // namespace DlgDevSoundImpl

// Class creation is answered here, before an instance is involved; the other messages go to the
// CDlgDevSound instance.
uint32_t DlgDevSoundProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgDevSoundImpl;
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        *create->styles |= 0x20;
        create->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstance<CDlgDevSound>(hdr, data, out);
}

// Returns 0 when it closed the dialog and the new frame when it opened one. It looks under this
// parent only.
HFrame DlgDevSoundToggle(HFrame parentId) {
    using namespace DlgDevSoundImpl;
    if (const HFrame open = FrameGetChild(parentId, DLG_DEV_SOUND_CHILD)) {
        FrameDestroy(open);
        return 0;
    }
    const HFrame dialog = FrameCreate(parentId, 0x20, DLG_DEV_SOUND_CHILD, DlgDevSoundProc, nullptr, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 65);
    return dialog;
}

DlgDevSound3d DlgDevSoundGet3d() {
    using namespace DlgDevSoundImpl;
    return s_3d;
}

int32_t DlgDevSoundGetCategoryVolume(uint32_t category) {
    using namespace DlgDevSoundImpl;
    ASSERT(category < DLG_DEV_SOUND_CATEGORIES);
    // Lets callers ask for a volume before a dialog has ever been opened.
    MakeCategories();
    return s_categories[category].volume;
}

void DlgDevSoundReset() {
    using namespace DlgDevSoundImpl;
    // An open dialog's sliders would go on showing the old values, as nothing here refreshes them.
    ASSERT(!s_instance);
    s_3d = INITIAL_3D;
    s_categoriesMade = false;
    MakeCategories();
}
