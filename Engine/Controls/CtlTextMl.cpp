// The mark-up text control: a coded text decoded through the frame system and laid out with the tag
// language, its runs drawn as text, its images and anchors made child frames (anchor buttons, one
// a line), and anchor clicks reported to the parent.
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Controls/CtlTextMlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>

namespace CtlTextMlDetail {

using namespace CtlTextMl;

// Ids for this control only. They overlap the text button's: 91 sets the anchor colour here but
// the normal colour there, so an id has a meaning only together with the frame it is sent to.
enum : uint32_t {
    MSG_REDECODE = 86,
    MSG_GET_ANCHOR_DISPLAY = 87,
    MSG_GET_ANCHOR_TEXT = 88,
    MSG_GET_DECODED = 89,
    MSG_GET_CODED = 90,
    MSG_SET_ANCHOR_COLOR = 91,
    MSG_SET_ANCHOR_FLAGS = 92,
    MSG_SET_HOVER_COLOR = 93,
    MSG_SET_TEXT_COLOR = 94,
    MSG_SET_NOTIFY_DECODED = 95,
    MSG_SET_TEXT_FLAGS = 96,
    MSG_SET_CODED = 98,
    MSG_SET_CODED_IMAGES = 99,
};
// The text button's own message ids, repeated because they are defined inside CtlTextBtn.cpp. They
// must stay equal to MSG_SET_NORMAL, MSG_SET_FLAGS and MSG_SET_HOVER there.
constexpr uint32_t TEXTBTN_SET_NORMAL = 91;
constexpr uint32_t TEXTBTN_SET_FLAGS = 92;
constexpr uint32_t TEXTBTN_SET_HOVER = 93;
constexpr uint32_t ANCHOR_IMAGE_MOUSE_FLAGS = 0x11;
constexpr uint32_t IMAGE_TEXTURE_ARG = 410;
constexpr uint32_t BULLET_TEXTURE_ARG = 18;

// One record for each anchor button. The text is a copy of style.anchorText, cut to TEXT_CHARS,
// and not just the line the button shows.
struct AnchorParam {
    uint32_t anchorId;
    char16_t text[TEXT_CHARS];
};

// Shared by all controls of this kind; each gives its own records back through FreeAnchorParams.
CFixedAlloc s_anchorPool;
// One bullet for every control, set by CtlTextMlSetBullet and read through GetBullet.
Bullet s_bullet = {};

struct TextMl {
    CCtlCodedText text;
    // Non-zero lets the parent edit each decoded text before it is laid out. MSG_REDECODE does
    // nothing while it is zero.
    uint32_t notifyDecoded = 0;
    TextMlStyle baseStyle = {};
    // The strings come from StrDup and belong to the control; the parent only borrows them in the
    // anchors notification.
    TArray<CtlTextMlAnchorText> anchorTexts{32};
    // A button finds its record by place in this list, so records must not be moved or removed one
    // by one while the buttons live.
    TArray<AnchorParam*> anchorParams{64};
    // Owned material handles, in the order of the file names given; Lay hands them to the mark-up
    // as an array.
    TArray<HGrMaterial> images{64};

    TextMl() {
        baseStyle.anchorId = 0;
        baseStyle.anchorColor = 0xFF64BEEB;
        baseStyle.anchorTextFlags = 0x100;
        baseStyle.anchorHoverColor = 0xFF78D2FF;
        baseStyle.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    }
    // The anchor buttons' user values point into this list, so it is emptied only where the
    // children go too: in OnSize and on destroy.
    void FreeAnchorParams() {
        for (AnchorParam* p : anchorParams)
            s_anchorPool.Free(p);
        anchorParams.Clear();
    }
    void FreeAnchorTexts() {
        for (CtlTextMlAnchorText& a : anchorTexts)
            FREE(a.text);
        anchorTexts.Clear();
    }
    void CloseImages() {
        for (HGrMaterial m : images) {
            if (m)
                HandleClose(reinterpret_cast<HandleRec*>(m));
        }
        images.Clear();
    }
};

// What a walk over the text is for.
enum class Mode { BUILD, SIZE, MEASURE, ANCHORS };

// Travels through Markup to RunProc and ImageProc as their param. BUILD draws the plain text, SIZE
// makes the child frames, MEASURE only gathers bounds, and ANCHORS collects the anchor strings. It
// lives on the stack of whoever calls Lay.
struct Walk {
    HFrame frameId;
    TextMl* ml;
    uint32_t styles;
    Mode mode;
};

uint32_t Options(uint32_t styles) {
    return (styles & CTL_TEXTML_STYLE_SINGLE_LINE) ? uint32_t(FRAME_TEXT_SINGLE_LINE) : 0u;
}

// Gives each shown line of an anchor its own button, so an anchor broken over two lines gets two
// buttons and two records with the same anchor id.
void AddAnchorButtons(const Walk& walk, const TextMlStyle& style, const TArray<TextLine>& lines) {
    for (const TextLine& line : lines) {
        if (!line.shown)
            continue;
        AnchorParam* param =
            static_cast<AnchorParam*>(s_anchorPool.Alloc(sizeof(AnchorParam), "CtlTextMl::AnchorParam"));
        param->anchorId = style.anchorId;
        StrCopy(param->text, style.anchorText, TEXT_CHARS);
        // Added before the button is made, so that Count() below is this record's place. If the
        // creation fails the record stays unused, and later buttons still get right places.
        walk.ml->anchorParams.Add(param);
        const uint32_t buttonStyle = (walk.styles & CTL_TEXTML_STYLE_ANCHOR_CLICK_ON_PRESS)
                                         ? uint32_t(CTL_TEXTBTN_STYLE_CLICK_ON_PRESS)
                                         : 0u;
        const HFrame button =
            FrameCreate(walk.frameId, buttonStyle, CTL_TEXTML_CHILD_ANCHOR, CtlTextBtnProc, nullptr, nullptr);
        if (!button)
            continue;
        // The user value names the button's record by its place, from 1.
        FrameSetUserData(button, walk.ml->anchorParams.Count());
        // line.start points into the longer decoded text, so line.shown has to limit what the
        // button takes.
        CtlTextBtnSetText(button, line.start, line.shown);
        FrameSendMsg(button, TEXTBTN_SET_NORMAL, reinterpret_cast<void*>(uintptr_t(style.anchorColor)),
                     nullptr);
        FrameSendMsg(button, TEXTBTN_SET_HOVER, reinterpret_cast<void*>(uintptr_t(style.anchorHoverColor)),
                     nullptr);
        FrameSendMsg(button, TEXTBTN_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(style.anchorTextFlags)),
                     nullptr);
        // The line's rectangle is given by corners, while FrameSetRect wants a position and a
        // size.
        FrameSetRect(button, {line.rect.x0, line.rect.y0},
                     {line.rect.x1 - line.rect.x0, line.rect.y1 - line.rect.y0});
    }
}

// Handles one run of text in a single style. On entry count is the run's length; after measuring
// or drawing it is the number of characters taken, for instance 12 of 20. The pen and bounds are
// advanced through params by the frame text calls.
void RunProc(const TextMlStyle& style, const GrRect& area, float pen[2], GrRect* bounds, uint32_t* count,
             const char16_t* text, void* param) {
    const Walk& walk = *static_cast<const Walk*>(param);
    const bool anchor = style.inAnchor != 0;
    if (walk.mode == Mode::ANCHORS) {
        if (anchor) {
            // The run is given by a length and may be followed by more text, so it is copied and
            // terminated before StrDup can take it.
            TArray<char16_t> copy;
            copy.Assign(text, *count);
            copy.Add(0);
            walk.ml->anchorTexts.Add({style.anchorId, StrDup(copy.Ptr())});
        }
        return;
    }
    if (!bounds)
        AssertFailed("bounds", __FILE__, __LINE__);
    if (!(pen[1] <= 0))
        AssertFailed("offset->y <= 0", __FILE__, __LINE__);
    // Anchors given to the parent as data take no room.
    if (anchor && (walk.styles & CTL_TEXTML_STYLE_ANCHOR_DATA))
        return;
    const uint32_t options = Options(walk.styles);
    // Anchors combine their own flags with the control's base text flags; plain runs use the flags
    // of their current style.
    const uint32_t flags = anchor ? (style.anchorTextFlags | walk.ml->baseStyle.textFlags) : style.textFlags;
    TArray<TextLine> lines;
    uint32_t chars = 0;
    TextParams params = {TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS | TEXT_PARAM_PEN, bounds, &chars, nullptr, pen};
    // Line rectangles are needed only where the anchor buttons are made.
    if (walk.mode == Mode::SIZE && anchor) {
        params.flags |= TEXT_PARAM_LINES;
        params.lineData = &lines;
    }
    // Only plain runs are drawn here, since the buttons draw the anchors. An anchor is still
    // measured in a build, so that the pen moves past it and the text after it lands where the
    // size walk left room.
    if (walk.mode == Mode::BUILD && !anchor)
        FrameSetText(walk.frameId, text, int32_t(*count), area, options, style.textStyle, flags,
                     style.textColor, &params, nullptr, FRAME_LAYER_TEXT);
    else
        FrameGetTextExtent(walk.frameId, text, int32_t(*count), area, options, style.textStyle, flags,
                           &params);
    *count = chars;
    // Has to follow the measuring call, which fills lines.
    if (walk.mode == Mode::SIZE && anchor)
        AddAnchorButtons(walk, style, lines);
}

void ImageProc(const TextMlStyle& style, HGrMaterial material, const Vec2& position, const Vec2& size,
               const Vec2& artSize, const Vec2& viewPos, const Vec2& viewSize, void* param) {
    const Walk& walk = *static_cast<const Walk*>(param);
    // Image frames live from one size message to the next, so the other walks must not make them
    // again.
    if (walk.mode != Mode::SIZE)
        return;
    const bool anchor = style.inAnchor != 0;
    const HFrame image = FrameCreate(
        walk.frameId, 0, anchor ? uint32_t(CTL_TEXTML_CHILD_ANCHOR_IMAGE) : uint32_t(CTL_TEXTML_CHILD_IMAGE),
        CtlImgProc, nullptr, nullptr);
    if (!image)
        return;
    if (anchor) {
        FrameSetMouseFlags(image, ANCHOR_IMAGE_MOUSE_FLAGS, 0);
        // An anchor image stores the anchor id itself, unlike an anchor button, which stores a
        // place in anchorParams. OnNotify reads the two accordingly.
        FrameSetUserData(image, style.anchorId);
    } else {
        FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
    }
    // The view is given as fractions of the art: a 64 wide view at 128 in 256 wide art becomes a
    // width of 0.25 at 0.5. Both sides of artSize must be non-zero.
    CtlImgSetImage(image, material, size, {viewSize.x / artSize.x, viewSize.y / artSize.y},
                   {viewPos.x / artSize.x, viewPos.y / artSize.y});
    FrameSetRect(image, position, size);
}

// Lays the decoded text out in rect for the walk; the bounds of what it placed.
GrRect Lay(const Walk& walk, const GrRect& rect) {
    // Stays empty if the walk places nothing, which OnMeasure then turns into a zero size.
    GrRect bounds = {0, 0, 0, 0};
    const TextMl& ml = *walk.ml;
    // The anchor walk passes no image callback, as it only wants the anchors' text.
    MarkupArgs args = {&ml.baseStyle,
                       FrameGetFontHeight(walk.frameId),
                       rect,
                       &bounds,
                       ml.text.Decoded(),
                       ml.images.Ptr(),
                       ml.images.Count(),
                       walk.mode == Mode::ANCHORS ? nullptr : ImageProc,
                       RunProc,
                       const_cast<Walk*>(&walk)};
    Markup(args);
    return bounds;
}

// Child frames are made on size and plain text on build, so a change of text or style needs both a
// new layout and new content.
void Relayout(HFrame frameId) {
    FrameInvalidate(frameId);
    FrameRelayout(frameId);
    FrameInvalidateContent(frameId);
}

void SetValue(HFrame frameId, uint32_t* field, void* data) {
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(data));
    // An unchanged value stops here, which spares the control a full relayout.
    if (value == *field)
        return;
    *field = value;
    Relayout(frameId);
}

// Starts the decoding only; the layout follows in OnDecoded. The images the text uses must be
// settled first, so both message handlers replace or close them before calling this.
void SetCoded(HFrame frameId, TextMl* ml, const char16_t* codedText) {
    ml->text.SetCoded(frameId, codedText);
}

// Takes a decoded text in a fixed order: the parent may edit it, it is laid out, the parent is
// told, and then the anchors go out as data if the style asks for that. Each notification may
// destroy the frame, and ml with it.
void OnDecoded(const FrameMsgHdr& hdr, TextMl* ml, const FrameTextDecoded& decoded) {
    const HFrame id = hdr.frameId;
    ml->text.OnDecoded(decoded.text);
    if (ml->notifyDecoded) {
        TArray<char16_t> edited;
        // The extra character is the terminator, so the parent receives a complete string to edit.
        edited.Assign(ml->text.Decoded(), ml->text.DecodedLength() + 1);
        FrameNotify(id, CTL_TEXTML_NOTIFY_EDIT_DECODED, nullptr, &edited);
        // Once the frame is gone ml must not be touched, so this check has to come straight after
        // the notification.
        if (!FrameIsValid(id))
            return;
        // The parent may have emptied the array or dropped its terminator; an empty array becomes
        // a lone 0, an empty text.
        if (!edited.Count() || edited[edited.Count() - 1] != 0)
            edited.Add(0);
        ml->text.OnDecoded(edited.Ptr());
    }
    Relayout(id);
    FrameNotify(id, CTL_TEXTML_NOTIFY_DECODED, reinterpret_cast<void*>(uintptr_t(decoded.key)), nullptr);
    if (!FrameIsValid(id) || !FrameTestStyles(id, CTL_TEXTML_STYLE_ANCHOR_DATA))
        return;
    // Pointers handed out with the last anchors notification die here, so a parent that wants to
    // keep the strings has to copy them.
    ml->FreeAnchorTexts();
    const Walk walk = {id, ml, hdr.styles, Mode::ANCHORS};
    // Tall enough that no break ends the walk before the text does.
    Lay(walk, {0, -1e30f, 1e4f, 0});
    // Lent to the parent for the call; the array and its strings stay with the control.
    CtlTextMlAnchors anchors = {ml->anchorTexts.Ptr(), ml->anchorTexts.Count()};
    FrameNotify(id, CTL_TEXTML_NOTIFY_ANCHORS, &anchors, nullptr);
}

// Answers both anchor queries. MSG_GET_ANCHOR_TEXT copies the stored text of the first button with
// the id. MSG_GET_ANCHOR_DISPLAY joins what all its buttons show, line after line with nothing in
// between.
void AnchorText(HFrame frameId, TextMl* ml, uint32_t msg, const CtlTextMlAnchorArg& arg, char16_t* buffer) {
    if (!buffer || !arg.capacity)
        return;
    buffer[0] = 0;
    uint32_t used = 0;
    for (HFrame child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        if (FrameGetChildCode(child) != CTL_TEXTML_CHILD_ANCHOR)
            continue;
        const uint32_t index = FrameGetUserData(child);
        // Places count from 1, so 0 means no record. The range must be tested before the lookup.
        if (!index || index > ml->anchorParams.Count() ||
            ml->anchorParams[index - 1]->anchorId != arg.anchorId)
            continue;
        if (msg == MSG_GET_ANCHOR_TEXT) {
            StrCopy(buffer, ml->anchorParams[index - 1]->text, arg.capacity);
            return;
        }
        // One character has to remain for the terminator: with capacity 8 and 7 used, nothing more
        // fits.
        if (used + 1 >= arg.capacity)
            return;
        CtlTextBtnGetText(child, buffer + used, arg.capacity - used);
        // StrLen leaves out the terminator, so the next line overwrites it and the pieces form one
        // string.
        used += StrLen(buffer + used);
    }
}

// The result is terminated in every case; a null text gives an array holding just a 0.
void CopyOut(TArray<char16_t>* out, const char16_t* text, uint32_t length) {
    out->Clear();
    if (text)
        out->Assign(text, length);
    out->Add(0);
}

}  // namespace CtlTextMlDetail

// Refers to the shared bullet itself, so later changes show through it. Its material is null while
// no bullet is set.
const CtlTextMl::Bullet& CtlTextMl::GetBullet() {
    return CtlTextMlDetail::s_bullet;
}

namespace CtlTextMlDetail {

void OnBuildContent(const FrameMsgHdr& hdr, TextMl* ml, const FrameContentParams* params) {
    // Child frames are left alone here: this walk draws the plain runs, and only when the text
    // layer is among those asked for.
    if (ml->text.HasDecoded() && (params->layers & (1u << FRAME_LAYER_TEXT))) {
        const Walk walk = {hdr.frameId, ml, hdr.styles, Mode::BUILD};
        // The text layer is placed at the client rectangle's corner: the text is laid in the
        // client's size, as at size time, so that a frame with insets (a tip's border) shows its
        // lines inside the border rather than shifted up by it.
        const GrRect& client = params->clientRect;
        Lay(walk, {0, 0, client.x1 - client.x0, client.y1 - client.y0});
    }
}

// An anchor child's click becomes the control's own anchor notification.
void OnNotify(HFrame id, TextMl* ml, const FrameNotifyData* notify) {
    // Only direct children count; notifications from deeper frames or without a child are ignored.
    if (!notify->childId || FrameGetParent(notify->childId) != id)
        return;
    uint32_t anchorId = 0;
    // 7 is the text button's NOTIFY_CLICKED. The user value is then a place in anchorParams and
    // has to be translated into the anchor id.
    if (notify->childCode == CTL_TEXTML_CHILD_ANCHOR && notify->notifyId == 7) {
        const uint32_t index = FrameGetUserData(notify->childId);
        if (!index || index > ml->anchorParams.Count())
            return;
        anchorId = ml->anchorParams[index - 1]->anchorId;
    } else if (notify->childCode == CTL_TEXTML_CHILD_ANCHOR_IMAGE && notify->notifyId == 8) {
        anchorId = FrameGetUserData(notify->childId);
    } else {
        return;
    }
    // The child's out pointer is handed on, so for a button the parent can read the double-click
    // value that Click put there.
    FrameNotify(id, CTL_TEXTML_NOTIFY_ANCHOR, reinterpret_cast<void*>(uintptr_t(anchorId)), notify->out);
}

void OnSize(const FrameMsgHdr& hdr, TextMl* ml, const FrameSizeMsg* size) {
    const HFrame id = hdr.frameId;
    // Records and buttons go together, since the buttons refer to the records by place. The walk
    // below makes both anew for the new size.
    ml->FreeAnchorParams();
    FrameDestroyChildren(id);
    // The frame is checked again after its children are destroyed, before ml is read.
    if (!FrameIsValid(id) || !ml->text.HasDecoded())
        return;
    const Walk walk = {id, ml, hdr.styles, Mode::SIZE};
    Lay(walk, {0, 0, size->width, size->height});
}

void OnMeasure(const FrameMsgHdr& hdr, TextMl* ml, FrameMeasureMsg* msg) {
    if (!ml->text.HasDecoded()) {
        *msg->result = {0, 0};
        return;
    }
    const Walk walk = {hdr.frameId, ml, hdr.styles, Mode::MEASURE};
    // Laid from a top edge at 0: a caller without a bound asks with a huge height, and lines laid
    // down from a top that far out would each round away in floats (a scrolled page measured no
    // lines and was placed out of its view).
    const GrRect rect = {0, -msg->height, msg->width, 0};
    // For a width of 300 and a height of 200 the rectangle is {0, -200, 300, 0}. Only the extent
    // of the bounds is used, so the shifted origin does not reach the result.
    const GrRect bounds = Lay(walk, rect);
    // The size of what the text covers, wherever alignment or indents put it.
    *msg->result = {std::max(0.0f, bounds.x1 - bounds.x0), std::max(0.0f, bounds.y1 - bounds.y0)};
}

// Loads every image before the text is set, so the text is not decoded with part of its images. If
// one file fails, those already loaded are closed and the text is left as it was.
void OnSetCodedImages(HFrame id, TextMl* ml, const CtlTextMlImages* msg) {
    using namespace CtlIntDetail;
    if (!msg || !msg->codedText)
        AssertFailed("msg.codedText", __FILE__, __LINE__);
    if (msg->imageCount && !msg->imageFilenames)
        AssertFailed("!(msg.imageCount && !msg.imageFilenames)", __FILE__, __LINE__);
    ml->CloseImages();
    for (uint32_t i = 0; i < msg->imageCount; ++i) {
        if (!msg->imageFilenames[i])
            AssertFailed("filename", __FILE__, __LINE__);
        // Image files come from the archive or the disk, where one may be missing or bad.
        const HGrMaterial material = MaterialFromFile(msg->imageFilenames[i], IMAGE_TEXTURE_ARG);
        if (!material) {
            LogMsgW(LOG_ERROR, u"CtlTextMl: image file \"%s\" could not be loaded; the text is not set",
                    msg->imageFilenames[i]);
            ml->CloseImages();
            return;
        }
        // The list keeps the order of the file names, so an image's place equals its index in the
        // request.
        ml->images.Add(material);
    }
    SetCoded(id, ml, msg->codedText);
}

}  // namespace CtlTextMlDetail

uint32_t CtlTextMlProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlTextMlDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    TextMl* ml = Instance<TextMl>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            OnBuildContent(hdr, ml, static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE:
            // Instance gave no object before this point, so the pointer is replaced by the new
            // one.
            ml = MakeInstance<TextMl>(hdr);
            // The create parameter is the coded text itself here, not a record holding it as with
            // the text button.
            if (const void* coded = CreateParam(data))
                SetCoded(id, ml, static_cast<const char16_t*>(coded));
            FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
            FrameSetGamepadFlags(id, 0, 0x30);
            break;
        case FRAME_MSG_DESTROY:
            // The records, strings and handles are released while ml still exists; FreeInstance
            // comes last.
            if (ml) {
                ml->FreeAnchorParams();
                ml->FreeAnchorTexts();
                ml->CloseImages();
            }
            FreeInstance<TextMl>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(id, ml, static_cast<const FrameNotifyData*>(data));
            break;
        case FRAME_MSG_SIZE:
            OnSize(hdr, ml, static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_MEASURE:
            OnMeasure(hdr, ml, static_cast<FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnDecoded(hdr, ml, *static_cast<const FrameTextDecoded*>(data));
            // OnDecoded may have returned because the parent destroyed the frame, and then ml is
            // gone.
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_LANGUAGE: {
            const auto* language = static_cast<const FrameLanguageMsg*>(data);
            ml->text.Redecode(id, language ? language->flag : 0);
            break;
        }
        case MSG_REDECODE:
            // Decoding the same text again matters only when the parent edits it: this gives the
            // parent another turn at it.
            if (ml->notifyDecoded && ml->text.HasDecoded())
                ml->text.Redecode(id, 0);
            break;
        case MSG_GET_ANCHOR_DISPLAY:
        case MSG_GET_ANCHOR_TEXT:
            if (!data)
                AssertFailed("msg", __FILE__, __LINE__);
            AnchorText(id, ml, hdr.msgId, *static_cast<const CtlTextMlAnchorArg*>(data),
                       static_cast<char16_t*>(out));
            break;
        case MSG_GET_DECODED:
            if (!out)
                AssertFailed("decodedText", __FILE__, __LINE__);
            CopyOut(static_cast<TArray<char16_t>*>(out), ml->text.Decoded(), ml->text.DecodedLength());
            break;
        case MSG_GET_CODED: {
            if (!out)
                AssertFailed("codedText", __FILE__, __LINE__);
            const char16_t* coded = ml->text.Coded();
            // The coded text may be null when none has been set, and StrLen must not see that.
            CopyOut(static_cast<TArray<char16_t>*>(out), coded, coded ? StrLen(coded) : 0);
            break;
        }
        case MSG_SET_ANCHOR_COLOR:
            SetValue(id, &ml->baseStyle.anchorColor, data);
            break;
        case MSG_SET_ANCHOR_FLAGS:
            SetValue(id, &ml->baseStyle.anchorTextFlags, data);
            break;
        case MSG_SET_HOVER_COLOR:
            SetValue(id, &ml->baseStyle.anchorHoverColor, data);
            break;
        case MSG_SET_TEXT_COLOR:
            SetValue(id, &ml->baseStyle.textColor, data);
            break;
        case MSG_SET_NOTIFY_DECODED:
            // Takes effect with the next decoded text; the one on show is not laid out again.
            ml->notifyDecoded = uint32_t(reinterpret_cast<uintptr_t>(data));
            break;
        case MSG_SET_TEXT_FLAGS:
            SetValue(id, &ml->baseStyle.textFlags, data);
            break;
        case MSG_SET_CODED:
            if (!data)
                AssertFailed("codedText", __FILE__, __LINE__);
            // The images belonged to the previous text; a text set this way comes without any.
            ml->CloseImages();
            SetCoded(id, ml, static_cast<const char16_t*>(data));
            break;
        case MSG_SET_CODED_IMAGES:
            OnSetCodedImages(id, ml, static_cast<const CtlTextMlImages*>(data));
            break;
        default:
            break;
    }
    // A handler above may have notified a parent that destroyed the frame, and the default
    // handling must not run on a dead frame.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

void CtlTextMlSetCodedText(HFrame frameId, const char16_t* codedText) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextMlDetail::MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextMlSetCodedTextImages(HFrame frameId, const char16_t* codedText, uint32_t imageCount,
                                 const char16_t* const* imageFilenames) {
    // Only pointers are stored, so the text and the file names must last until the send returns.
    // The handler checks them for null.
    CtlTextMlImages msg = {codedText, imageCount, imageFilenames};
    FrameSendMsg(frameId, CtlTextMlDetail::MSG_SET_CODED_IMAGES, &msg, nullptr);
}

// The array is replaced, not appended to, and its count includes the final 0.
void CtlTextMlGetDecodedText(HFrame frameId, TArray<char16_t>* decodedText) {
    if (!decodedText)
        AssertFailed("decodedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextMlDetail::MSG_GET_DECODED, nullptr, decodedText);
}

void CtlTextMlGetCodedText(HFrame frameId, TArray<char16_t>* codedText) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextMlDetail::MSG_GET_CODED, nullptr, codedText);
}

// Replaces the bullet for all controls. Those already laid out are not told and keep what they
// show until their next layout or build.
void CtlTextMlSetBullet(const char16_t* filename, const Vec2& artSize, const Vec2& viewPos, const Vec2& size,
                        const Vec2& offset) {
    using CtlTextMlDetail::s_bullet;
    if (s_bullet.material)
        HandleClose(reinterpret_cast<HandleRec*>(s_bullet.material));
    // Cleared before the name is tested, so that a null filename means no bullet and the closed
    // handle is not kept.
    s_bullet = {};
    if (!filename)
        return;
    s_bullet.material = CtlTextMl::MaterialFromFile(filename, CtlTextMlDetail::BULLET_TEXTURE_ARG);
    s_bullet.artSize = artSize;
    s_bullet.viewPos = viewPos;
    s_bullet.size = size;
    s_bullet.offset = offset;
}
