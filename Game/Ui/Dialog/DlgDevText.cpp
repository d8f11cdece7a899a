// The developers' text-style dialog: every text style with a sample and its record spelt out, then
// every named text colour in its own colour.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"

namespace DlgDevTextImpl {

// STYLE_NAMES holds 12 names, so styles 12 to 14 are listed with "?" for a name.
constexpr uint32_t STYLES = 15;
constexpr TextId SAMPLE_TEXT = 41;
constexpr GrColor DESCRIPTION_COLOR = 0xFFC7F0FE;
constexpr uint32_t COLOR_TEXT_STYLE = 9;

const char16_t* const STYLE_NAMES[] = {
    u"BODY",       u"BODY_EMPHASIS",    u"BODY_DEEMPHASIS",
    u"CONTROL",    u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT",
    u"TITLEBAR",   u"HEADER_1",         u"HEADER_2",
    u"BANNER_SUB", u"BANNER",           u"CINECAPTION",
};
const char16_t* const FONT_NAMES[] = {
    u"BODY",     u"BODY_EMPHASIS", u"TITLEBAR",   u"HEADER_1",
    u"HEADER_2", u"CINECAPTION",   u"BANNER_SUB", u"BANNER",
};
// The index is the bit number in a style's flags: bit 0 is Bold and bit 8 is Underline.
const char16_t* const EFFECT_NAMES[] = {
    u"Bold",           u"Hotkey",      u"Inverse",   u"Outline",   u"Shadow",
    u"Shadow Inverse", u"Shadow Soft", u"Strikeout", u"Underline",
};
const char16_t* const COLOR_NAMES[] = {
    u"@CinName",    u"@ItemCommon",   u"@ItemEnhance", u"@ItemUncommon", u"@ItemRare",
    u"@ItemUnique", u"@ItemDull",     u"@ItemBasic",   u"@ItemBonus",    u"@ItemAssign",
    u"@ItemCustom", u"@ItemRestrict", u"@Label",       u"@Quest",        u"@Warning",
};

// Keeps an index past the end of a name table from being read; such an index shows as "?".
const char16_t* NameOf(const char16_t* const* names, uint32_t count, uint32_t index) {
    return index < count ? names[index] : u"?";
}

class CDlgDevText : public CCtlInstance {
public:
    // Builds one scrolling list inside a view. Items are numbered in the order added: style s
    // takes codes 2s for the sample and 2s + 1 for the description, so the colours start at code
    // 30.
    void OnCreate(void*) override {
        const HFrame view = FrameCreate(m_frameId, 0x20380, 0, UiCtlDlgMsgViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        const HFrame list = CtlViewGetPage(view);
        uint32_t code = 0;
        for (uint32_t style = 0; style < STYLES; ++style) {
            TArray<char16_t> coded;
            const HFrame sample =
                CtlFrameListAddItem(list, 0, code++, CtlTextProc,
                                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, SAMPLE_TEXT)));
            FrameSetTextStyle(sample, int32_t(style));
            TArray<char16_t> description;
            // The description is plain text, so it is then wrapped as the literal parameter of
            // DLG_TEXT_LITERAL to become a coded string for the text control.
            DlgDevTextDescribeStyle(style, &description);
            TArray<char16_t> literal;
            const HFrame text = CtlFrameListAddItem(
                list, 0, code++, CtlTextProc,
                const_cast<char16_t*>(TextEncodeToBuffer(&literal, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1,
                                                         description.Ptr(), TEXT_PARAM_END)));
            DlgSetTextColor(text, DESCRIPTION_COLOR);
        }
        for (const char16_t* name : COLOR_NAMES) {
            char16_t markup[64];
            // The name is both the colour tag and the visible text, as in <c=@Quest>@Quest</c>.
            // The longest names have 13 characters, which makes 34 with the tags, well within the
            // buffer.
            StrPrintf(markup, arrsize(markup), u"<c=%s>%s</c>", name, name);
            TArray<char16_t> coded;
            const HFrame item = CtlFrameListAddItem(
                list, 0, code++, CtlTextMlProc,
                const_cast<char16_t*>(TextEncodeToBuffer(&coded, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1,
                                                         markup, TEXT_PARAM_END)));
            FrameSetTextStyle(item, COLOR_TEXT_STYLE);
        }
    }
    // The dialog takes the size its view measures for the offered width and height. Without the
    // view the result is left as it was.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        if (const HFrame view = FrameGetChild(m_frameId, 0))
            *msg->result = FrameMeasure(view, {msg->width, msg->height});
    }
};

}  // namespace DlgDevTextImpl

// Appends to the text without clearing it. Flags 0x5 give "0x5 (Bold, Inverse)"; 0x201 gives
// "0x201 (Bold, ?)", as bit 9 has no name. Zero flags get no brackets at all.
void DlgDevTextDescribeEffects(uint32_t flags, TArray<char16_t>* text) {
    using namespace DlgDevTextImpl;
    StrPrintfArray(text, u"    * Effects: %#x", flags);
    if (flags) {
        uint32_t remaining = flags;
        StrPrintfArray(text, u" (");
        for (uint32_t bit = 0; bit < arrsize(EFFECT_NAMES); ++bit) {
            if (!(remaining & (1u << bit)))
                continue;
            // The bit is cleared before the format is chosen, so what remains tells whether a
            // comma or the closing bracket follows.
            remaining &= ~(1u << bit);
            StrPrintfArray(text, remaining ? u"%s, " : u"%s)", EFFECT_NAMES[bit]);
        }
        // Bits beyond the name table are left over here; one "?" stands for all of them and closes
        // the bracket.
        if (remaining)
            StrPrintfArray(text, u"?)");
    }
    StrPrintfArray(text, u"\n");
}

// Replaces whatever the array held, then appends line by line. The style must be one that
// ConstTxtStyleGet has a record for, since its fields are read straight away.
void DlgDevTextDescribeStyle(uint32_t style, TArray<char16_t>* text) {
    using namespace DlgDevTextImpl;
    text->Clear();
    const ConstTextStyle* record = ConstTxtStyleGet(style);
    StrPrintfArray(text, u"    * Style: %s (%d)\n    * Font: %s (%d)\n",
                   NameOf(STYLE_NAMES, arrsize(STYLE_NAMES), style), int32_t(style),
                   NameOf(FONT_NAMES, arrsize(FONT_NAMES), record->font), int32_t(record->font));
    DlgDevTextDescribeEffects(record->flags, text);
    StrPrintfArray(text, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", record->red, record->green,
                   record->blue, record->red, record->green, record->blue);
    StrPrintfArray(text, u"    * Height: %.1f\n\n", double(FrameTextStyleGetFontHeight(int32_t(style))));
}

// Adds a style bit while the class is being created; later messages go to the CDlgDevText
// instance.
uint32_t DlgDevTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgDevTextImpl;
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        *static_cast<FrameClassCreateData*>(data)->styles |= 0x20;
        return 0;
    }
    return UiCtlInstance<CDlgDevText>(hdr, data, out);
}

HFrame DlgDevTextOpen(HFrame parentId) {
    using namespace DlgDevTextImpl;
    // A second call hands back the dialog already open under this parent instead of closing it,
    // unlike DlgDevSoundToggle.
    if (const HFrame open = FrameGetChild(parentId, DLG_DEV_TEXT_CHILD))
        return open;
    const HFrame dialog = FrameCreate(parentId, 0, DLG_DEV_TEXT_CHILD, DlgDevTextProc, nullptr, u"DevText");
    FrameSubclass(dialog, UiCtlDlgProc, 89);
    TArray<char16_t> title;
    FrameSetTitle(dialog, TextEncodeToBuffer(&title, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"DlgDevText",
                                             TEXT_PARAM_END));
    return dialog;
}
