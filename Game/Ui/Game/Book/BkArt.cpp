// The book reader's look: the art of the current book type as materials, the corner ornament and
// the fold shadows, the close and contents buttons, the book's text classes and its scroll skin.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Ui/Controls/UiCtl.h"

namespace {

// Keeps the book art as a table of files and an array of materials built from it for one book type
// at a time, and supplies the frame procedures that draw with it. BkArtLoad has to run before
// BkArtGetMaterial, while BkArtDraw skips an entry that is missing. The buttons and the scroll bar
// stay outside that array: their image lists are made when their class is registered and closed
// when it is unregistered, whatever the book type. A table mask has one bit per type, so 0x3
// serves types 0 and 1, and 0x8 serves type 3 alone.
const BkArtEntry BK_ART[BK_ART_FILES] = {
    {256, 512, 0x2, 332762}, {128, 512, 0x2, 329763}, {64, 64, 0x2, 335309},   {256, 512, 0x1, 329742},
    {256, 512, 0x1, 329744}, {128, 128, 0x1, 329765}, {256, 512, 0x3, 329746}, {512, 512, 0x8, 329768},
    {128, 512, 0x1, 332766}, {128, 512, 0x1, 332768}, {64, 64, 0x1, 332770},
};

// Null until the first BkArtLoad and after BkArtRelease. Otherwise it owns BK_ART_FILES handles,
// where null marks art that the type does not use or that failed to load.
HGrMaterial* s_bkArtMaterials = nullptr;

// Has to cope with null, because BkArtRelease passes the empty entries of the array through here
// too.
void BkCloseHandle(void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(handle));
}

HFrameImageList s_bkImgListClose = nullptr;
HFrameImageList s_bkImgListToc = nullptr;
HFrameImageList s_bkBtnImage = nullptr;
constexpr uint32_t BK_ART_CLOSE_BUTTON = 329767;
constexpr uint32_t BK_ART_TOC_BUTTON = 332772;
constexpr uint32_t BK_ART_SCROLL_BUTTONS = 329770;
constexpr uint32_t BK_ART_SCROLL_THUMB = 329771;
constexpr uint32_t BK_ART_SCROLL_TRACK = 329772;

// Cuts count images of one size out of a larger sheet. The buttons take three of 64 by 36 from a
// 64 by 128 sheet, which uses 108 of its 128 rows; the scroll buttons take four of 16 by 16 from
// one row of 64.
HFrameImageList BkImageList(uint32_t file, Coord2u image, Coord2u art, uint32_t count) {
    char16_t path[3];
    MakeArchiveFilePath(file, path);
    return FrameImageListCreateFromArt(0, 7, 18, image, art, path, count);
}

// The fold shadows' mirror flags, one per class, shared by every frame of it.
uint32_t s_bkShadowMirror[2] = {0, 0};

// The flag index and the art entry both come from which, so the two shadow entries must stay next
// to each other in the table.
uint32_t BkShadowProc(uint32_t which, const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if ((p->layers & 1) && BkArtIsLoaded(BK_ART_SHADOW_1 + which))
                BkArtDraw(hdr.frameId, BK_ART_SHADOW_1 + which, p->clientRect, 0,
                          s_bkShadowMirror[which] != 0);
            return 0;
        }
        // The flag is shared by the class, but just the frame that got the message is redrawn
        // here. In the book, a sheet sends this only when its shadows show, so the sheet lying
        // behind never overwrites the flag of the one being folded.
        case 86: {
            const uint32_t mirror = BkWordOf(data);
            if (mirror != s_bkShadowMirror[which]) {
                s_bkShadowMirror[which] = mirror;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ML picks the base class, and BkSetText later asks for that same class to choose the matching
// setter, so the two must agree.
template <int32_t STYLE, bool ML>
uint32_t BkTextClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = ML ? CtlTextMlProc : CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The base class handles its creation first; the style and mouse flags are then set on
            // top, and the base's result is still what the caller gets.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSetTextStyle(hdr.frameId, STYLE);
            // A book's texts take no clicks: a press on them grabs the page in the book below.
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace

// Returns null for a null texture. The texture handle stays the caller's to close, and the new
// material is the caller's as well.
HGrMaterial BkMaterial(HGrTexture texture, uint32_t texFlags) {
    if (!texture)
        return nullptr;
    const uint32_t op = 7;
    return GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0x20003E0, 0);
}

// An accepted drag takes a single cursor file, while a refused one also sets a texture from a
// second file.
void BkDragCursor(HFrame frame, bool accepted) {
    char16_t path[3];
    MakeArchiveFilePath(accepted ? BK_CURSOR_ACCEPT_FILE : BK_CURSOR_REFUSE_FILE, path);
    FrameSetCursorFile(frame, path, 0, 0);
    if (!accepted) {
        MakeArchiveFilePath(BK_CURSOR_REFUSE_TEXTURE_FILE, path);
        FrameSetCursorTextureFile(frame, path);
    }
}

const BkArtEntry& BkArtGetEntry(uint32_t entry) {
    if (entry >= BK_ART_FILES)
        AssertFailed("file < ART_FILES", __FILE__, __LINE__);
    return BK_ART[entry];
}

// Can be called repeatedly or before any load, since the null pointer marks that nothing is held.
void BkArtRelease() {
    if (!s_bkArtMaterials)
        return;
    for (uint32_t i = 0; i < BK_ART_FILES; ++i)
        BkCloseHandle(s_bkArtMaterials[i]);
    MemFree(s_bkArtMaterials);
    s_bkArtMaterials = nullptr;
}

void BkArtLoad(uint32_t bookType) {
    // The old set goes first, otherwise its handles would be lost when the pointer is overwritten
    // below.
    BkArtRelease();
    s_bkArtMaterials =
        static_cast<HGrMaterial*>(MemAlloc(sizeof(HGrMaterial) * BK_ART_FILES, 0, __FILE__, __LINE__));
    for (uint32_t i = 0; i < BK_ART_FILES; ++i) {
        // Cleared before either early continue, so that a skipped or failed entry reads as not
        // loaded instead of holding whatever the allocation contained.
        s_bkArtMaterials[i] = nullptr;
        // The range test comes before the shift, because shifting a 32-bit value by 32 or more is
        // undefined. Type 0 passes the entries whose mask is 0x1 or 0x3 and skips 0x2 and 0x8.
        if (bookType >= 32 || !(BK_ART[i].typeMask & (1u << bookType)))
            continue;
        char16_t path[3];
        MakeArchiveFilePath(BK_ART[i].file, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, 48);
        if (!texture)
            continue;
        s_bkArtMaterials[i] = BkMaterial(texture, 402);
        // BkMaterial leaves the texture handle with its caller, so it is closed here whether or
        // not a material came back.
        BkCloseHandle(texture);
    }
}

// Answers false before the first load and for an index past the table, which makes it the test to
// use ahead of BkArtGetMaterial, where the same cases assert.
bool BkArtIsLoaded(uint32_t entry) {
    return s_bkArtMaterials && entry < BK_ART_FILES && s_bkArtMaterials[entry];
}

HGrMaterial BkArtGetMaterial(uint32_t entry) {
    if (!s_bkArtMaterials)
        AssertFailed("s_artManager", __FILE__, __LINE__);
    if (entry >= BK_ART_FILES)
        AssertFailed("file < arrsize(m_materials)", __FILE__, __LINE__);
    if (!s_bkArtMaterials[entry])
        AssertFailed("m_materials[file]", __FILE__, __LINE__);
    // The caller gets a handle of its own and must close it, as BkArtDraw does; the array keeps
    // the original until the next release.
    return reinterpret_cast<HGrMaterial>(
        HandleDuplicate(reinterpret_cast<HandleRec*>(s_bkArtMaterials[entry])));
}

Vec2 BkArtGetDims(uint32_t entry) {
    const BkArtEntry& e = BkArtGetEntry(entry);
    return {float(e.width), float(e.height)};
}

void BkArtDraw(HFrame frame, uint32_t entry, const GrRect& rect, uint32_t layer, bool mirrored) {
    // A texture that did not load draws nothing rather than asserting: the art is data.
    if (!BkArtIsLoaded(entry))
        return;
    const HGrMaterial material = BkArtGetMaterial(entry);
    GrRect r = rect;
    // Mirroring is done by handing over a rectangle whose left and right edges are exchanged.
    if (mirrored)
        std::swap(r.x0, r.x1);
    float texSize[2] = {1, 1};
    float texStart[2] = {0, 0};
    FrameSetLayerModel(frame, r, material, texSize, texStart, layer, nullptr);
    BkCloseHandle(material);
}

// Places a 64 by 64 ornament two units below the top. On a page from x 256 to 512 it spans 448 to
// 512. The mirrored rectangle already runs from right to left, from 60 to -4 on a page starting at
// 0, so BkArtDraw must not be told to mirror it again.
void BkArtDrawCorner(HFrame frame, bool mirrored, const GrRect& rect) {
    GrRect r = {rect.x1 - 64, rect.y0 + 2, rect.x1, rect.y0 + 66};
    if (mirrored)
        r = {rect.x0 + 60, rect.y0 + 2, rect.x0 - 4, rect.y0 + 66};
    BkArtDraw(frame, BK_ART_CORNER, r, 1);
}

uint32_t BkShadowLeftProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkShadowProc(0, hdr, data, out);
}

uint32_t BkShadowRightProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkShadowProc(1, hdr, data, out);
}

// ---- Buttons ----

uint32_t BkButtonImage(bool disabled, bool pushed, bool hovered) {
    // Disabled and pushed win over hovered, so a pushed button under the mouse shows image 2. The
    // results 0 to 2 match the three images cut for each list.
    return disabled || pushed ? 2 : hovered ? 1 : 0;
}

uint32_t BkButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            if (s_bkImgListClose)
                AssertFailed("!s_imgListClose", __FILE__, __LINE__);
            if (s_bkImgListToc)
                AssertFailed("!s_imgListToc", __FILE__, __LINE__);
            s_bkImgListClose = BkImageList(BK_ART_CLOSE_BUTTON, {64, 36}, {64, 128}, 3);
            s_bkImgListToc = BkImageList(BK_ART_TOC_BUTTON, {64, 36}, {64, 128}, 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            FrameImageListClose(s_bkImgListClose);
            FrameImageListClose(s_bkImgListToc);
            // Cleared so that a later registration passes the asserts above.
            s_bkImgListClose = s_bkImgListToc = nullptr;
            return 0;
        case FRAME_MSG_ADD:
        case FRAME_MSG_GET_CLIENT_RECT:
            // Answered here so that neither message reaches the base button class.
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (!(p->layers & 1))
                return 0;
            const HFrame id = hdr.frameId;
            const uint32_t image =
                BkButtonImage(!FrameIsEnabledInTree(id), CtlBtnIsPushed(id), FrameHasMouseFocus(id) != 0);
            // A button without the close style gets the contents picture, whatever other style it
            // has.
            const HFrameImageList list =
                FrameTestStyles(id, BK_BUTTON_STYLE_CLOSE) ? s_bkImgListClose : s_bkImgListToc;
            if (list)
                FrameSetLayerImage(id, p->clientRect, list, image, 0, nullptr);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // The image is chosen from the enabled and hover state while content is built, so a
            // change of either needs a redraw, after the base class has handled the change.
            FrameInvalidateContent(hdr.frameId);
            return result;
        }
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {64, 36};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Texts ----

uint32_t BkHeadingTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkTextClassProc<13, false>(hdr, data, out);
}
uint32_t BkCaptionTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkTextClassProc<14, false>(hdr, data, out);
}
uint32_t BkBodyTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkTextClassProc<12, true>(hdr, data, out);
}
uint32_t BkSmallTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkTextClassProc<12, false>(hdr, data, out);
}

// Null text hides the frame, and the next real text shows it again, so callers need not track
// visibility themselves.
void BkSetText(HFrame text, const char16_t* coded) {
    if (!text)
        return;
    if (!coded) {
        FrameShow(text, false);
        return;
    }
    if (FrameHasClass(text, CtlTextMlProc))
        CtlTextMlSetCodedText(text, coded);
    else
        CtlTextSetCodedText(text, coded);
    FrameShow(text, true);
}

// ---- Scrolled view and its skin ----

uint32_t BkScrollViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlSkinnedViewProc(hdr, data, out, BkScrollBarProc);
}

// The view and its page both give up the mouse, so that a press on scrolled text still reaches the
// book and can grab the page. The page is fetched back because the view creates it.
HFrame BkCreateScrollView(HFrame parent, uint32_t code, FrameProc pageProc) {
    const HFrame view = FrameCreate(parent, 0x20100, code, BkScrollViewProc, nullptr, nullptr);
    CtlViewSetPage(view, 0, pageProc, nullptr);
    FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
    if (const HFrame page = CtlViewGetPage(view))
        FrameSetMouseFlags(page, 0, 0xFFFFFFFF);
    return view;
}

uint32_t BkScrollBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlScrollProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            if (s_bkBtnImage)
                AssertFailed("!s_btnImage", __FILE__, __LINE__);
            s_bkBtnImage = BkImageList(BK_ART_SCROLL_BUTTONS, {16, 16}, {64, 16}, 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            FrameImageListClose(s_bkBtnImage);
            s_bkBtnImage = nullptr;
            return 0;
        case 86:
            // Without a place for the answer the message goes on to the base class.
            if (out) {
                *static_cast<CtlScrollMetrics*>(out) = CtlScrollMetrics{16, 16};
                return 0;
            }
            break;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            const uint32_t element = CtlMsgGet87(hdr.frameId);
            const float dims[2] = {16, 16};
            char16_t path[3];
            switch (add->kind) {
                case 1:
                    // The four images form two pairs: 1 and 0 are the usual looks of kinds 1 and
                    // 2, and 3 and 2 replace them when the element read from the control is that
                    // same kind.
                    FrameSetLayerImage(hdr.frameId, add->rect, s_bkBtnImage, element == 1 ? 3 : 1, add->layer,
                                       add->model);
                    return 0;
                case 2:
                    FrameSetLayerImage(hdr.frameId, add->rect, s_bkBtnImage, element == 2 ? 2 : 0, add->layer,
                                       add->model);
                    return 0;
                case 3:
                    MakeArchiveFilePath(BK_ART_SCROLL_THUMB, path);
                    FrameSetLayerArt(hdr.frameId, add->rect, path, dims, 7, 0, add->layer, add->model);
                    return 0;
                case 4:
                    MakeArchiveFilePath(BK_ART_SCROLL_TRACK, path);
                    FrameSetLayerArtGrid(hdr.frameId, add->rect, path, dims, 7, 0, add->layer, add->model);
                    return 0;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
