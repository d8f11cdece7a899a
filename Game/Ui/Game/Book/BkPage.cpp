// The page controls of the books: the page base that draws the paper and sets the text margins,
// the left and right page of a content spread, the contents half with one entry per page, the
// entries' state icon, the page picture and the host frame that holds a page control.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"

namespace {

constexpr TextId BK_TEXT_REQUEST = 31437;
constexpr TextId BK_TEXT_INSERT = 69948;
constexpr TextId BK_TEXT_MISSING = 69949;
constexpr TextId BK_TEXT_NUMBER = 4;
constexpr TextId BK_TEXT_LEADER = 8;
constexpr uint32_t BK_ICON_ART = 329741;
constexpr uint32_t BK_TITLE_COLOR = 0xFF054B50;
constexpr uint32_t BK_TITLE_HOVER_COLOR = 0xFF09828B;
// 32 pairs of a space and a dot make the 64 characters that the assertion below checks; the 1 it
// subtracts is the terminating zero. A change in length has to be made in both places.
const char16_t BK_LEADER[] = u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
static_assert(sizeof(BK_LEADER) / sizeof(char16_t) - 1 == 64);

// Page insets and paper are asked for through here, so frames can be laid out and drawn while no
// book context exists; they then get the values for BK_BOOK_TYPE_NONE.
uint32_t BkBookType() {
    return BkContextExists() ? BkContextGet()->bookType : BK_BOOK_TYPE_NONE;
}

// A text id of 0 creates the frame without any text. The pages use that for headings whose words
// depend on the book or page and are set later, when the page is shown.
HFrame BkHeadingText(HFrame parent, uint32_t style, uint32_t code, TextId text) {
    const HFrame frame = FrameCreate(parent, style, code, BkHeadingTextProc, nullptr, nullptr);
    if (text) {
        TArray<char16_t> coded;
        CtlTextSetCodedText(frame, TextEncodeIdToBuffer(&coded, text));
    }
    return frame;
}

// A frame that shows and takes no clicks: a press on it goes to the book below, which turns the
// page there.
HFrame BkPassive(HFrame frame) {
    // The first mask names the flags to set and the second those to clear, so this clears the
    // whole set. The contents entry uses the opposite form to give its icon left clicks and hover.
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    return frame;
}

HFrame BkButton(HFrame parent, uint32_t code, TextId text) {
    const HFrame button = FrameCreate(parent, 0x40100, code, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, text));
    return button;
}

void BkSetBookName(HFrame text) {
    TArray<char16_t> name;
    BkUtilGetBookName(&name);
    BkSetText(text, name.Ptr());
}

// ---- Page base ----

class CBkPageBase : public CCtlLayoutInstance {
public:
    // Chooses between the two left papers: 0 when the left page shows a picture, 1 when it does
    // not. BkPaperEntry ignores it for the right side and for book type 1.
    uint32_t m_variant = 0;
    // 0 is left, 1 is right and 2 means no side given yet. While it is 2 no paper is drawn, and
    // BkPageInsets falls through to the left margins unless the book type is 1.
    uint32_t m_side = 2;
    // The paper takes no clicks: a press on a page grabs it in the book (its corners, its body).
    void OnCreate(void*) { BkPassive(m_frameId); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case BK_PAGE_MSG_VARIANT:
            case BK_PAGE_MSG_SIDE: {
                // Both messages share one path, with the reference picking the field. An unchanged
                // value costs nothing; a changed one needs the repaint for the paper and the
                // relayout because the side also decides the margins.
                uint32_t& field = hdr.msgId == BK_PAGE_MSG_VARIANT ? m_variant : m_side;
                if (field != BkWordOf(data)) {
                    field = BkWordOf(data);
                    FrameInvalidateContent(m_frameId);
                    FrameRelayout(m_frameId);
                }
                return 0;
            }
            case FRAME_MSG_GET_CLIENT_RECT: {
                // The Rect carries four margins here, not two corners: the distance kept free at
                // the left, top, right and bottom edge, in that order.
                const Rect r = BkPageInsets(BkBookType(), m_side);
                *static_cast<FrameInsets*>(data) = {r.x0, r.y0, r.x1, r.y1};
                return 0;
            }
            case FRAME_MSG_BUILD_CONTENT: {
                const auto* p = static_cast<const FrameContentParams*>(data);
                // Layer bit 1 carries the paper and bit 2 the corner ornament. The paper fills
                // frameRect rather than the client area, so it also lies under the text margins.
                if ((p->layers & 1) && m_side != 2)
                    BkArtDraw(m_frameId, BkPaperEntry(BkBookType(), m_side, m_variant), p->frameRect, 0);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {256, 450};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// A page control over the page base; the side goes to the base once both classes exist.
template <class T, uint32_t SIDE>
uint32_t BkPageClass(const FrameMsgHdr& hdr, void* data, void* out) {
    // Naming the base and returning before BkInstance sees the message is what puts the paper page
    // below T: what T passes to FrameDefProc, such as the side and variant messages, ends up in
    // CBkPageBase.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = BkPageBaseProc;
        return 0;
    }
    // The message goes on to BkInstance afterwards, so T still gets its own creation step. SIDE 2
    // sends nothing, since the base already starts with 2; the contents page sends its side later,
    // from Show.
    if (hdr.msgId == FRAME_MSG_CREATED && SIDE != 2)
        FrameSendMsg(hdr.frameId, BK_PAGE_MSG_SIDE, BkWord(SIDE), nullptr);
    return BkInstance<T>(hdr, data, out);
}

// The corner ornament over the page's paper.
void BkDrawCorner(HFrame frame, void* data, bool mirrored) {
    // Callers run FrameDefProc first, so the base has drawn its paper before the ornament is
    // added.
    const auto* p = static_cast<const FrameContentParams*>(data);
    if (p->layers & 2)
        BkArtDrawCorner(frame, mirrored, p->frameRect);
}

// ---- Page picture ----

class CBkPageImage : public CCtlLayoutInstance {
public:
    // The size BkPageImageProc reports when the frame is measured. It stays zero until the first
    // picture is set, so an empty picture frame asks for no room.
    Vec2 m_size = {0, 0};
    void OnCreate(void*) {
        FrameCreate(m_frameId, 0x380, 0, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    // Builds a texture, wraps it in a material and hands that to the child image control. Kind 1
    // loads the file id from the archive; any other kind goes through the composite loader.
    void Set(const BkPicture& picture) {
        const HFrame image = FrameGetChild(m_frameId, 0);
        HGrTexture texture = nullptr;
        if (picture.kind == 1) {
            char16_t path[3];
            MakeArchiveFilePath(picture.fileId, path);
            // A picture to be dimmed is opened with bit 64 added to the usual flags, 48 + 64 =
            // 112, and has its colours adjusted below.
            texture = GrTextureCreateFromFile(path, picture.dim ? 112 : 48);
        } else {
            texture = CompositeLoadUiTexture(picture.fileId);
        }
        if (texture && picture.dim)
            GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
        const HGrMaterial material = BkMaterial(texture, 402);
        // The local texture handle is given up only after the material has been built from it, and
        // the material handle further down only after the image control has received it. Closing
        // either one earlier would hand on a dead handle; not closing them would leak.
        HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
        Vec2 size = {0, 0}, scale = {0, 0};
        BkPictureSize(picture.sizeMode, &size, &scale);
        CtlImgSetImage(image, material, size, scale, {0, 0});
        HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
        // Stored before the relayout, because measuring the frame reads this field and would
        // otherwise still answer with the previous picture's size.
        m_size = size;
        FrameRelayout(m_frameId);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case BK_PICTURE_MSG_SET:
                if (data)
                    Set(*static_cast<const BkPicture*>(data));
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Left page ----

enum : uint32_t {
    // The codes identify the children in both directions: Child() looks a frame up by its code,
    // and a notification carries the same code back as childCode.
    BK_LEFT_TAKE_OUT = 0,
    BK_LEFT_REQUEST = 1,
    BK_LEFT_SEPARATOR = 2,
    BK_LEFT_PICTURE = 3,
    BK_LEFT_HEADING = 4,
};

// The left half of a spread: book name, divider, page picture and the two action buttons. The
// children are created once; BK_PAGE_MSG_SHOW then makes Show refill and hide them for a page, and
// the size message places them. Button clicks leave as notifications of the page itself, so the
// receiver needs to know nothing of the child codes.
class CBkLeftPage : public CCtlLayoutInstance {
public:
    uint32_t m_page = uint32_t(-1);
    void OnCreate(void*) {
        BkButton(m_frameId, BK_LEFT_TAKE_OUT, BK_TEXT_TAKE_OUT_ID);
        BkButton(m_frameId, BK_LEFT_REQUEST, BK_TEXT_REQUEST);
        FrameCreate(m_frameId, 0x100, BK_LEFT_PICTURE, BkPageImageProc, nullptr, nullptr);
        BkHeadingText(m_frameId, 0x100, BK_LEFT_HEADING, 0);
        BkPassive(FrameCreate(m_frameId, 0x1100, BK_LEFT_SEPARATOR, UiCtlDividerProc, nullptr, nullptr));
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Show(uint32_t page) {
        m_page = page;
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        BkSetBookName(Child(BK_LEFT_HEADING));
        const HFrame picture = Child(BK_LEFT_PICTURE);
        // The order matters: def is tested before its fileId is read. A page that is not
        // collected, has no definition or has file id 0 gets no picture, and the same flag picks
        // the paper below.
        const bool shown = info.collected && info.def && info.def->fileId;
        if (shown) {
            // The definition's flags are turned into the picture's kind and size mode. Without
            // either flag this is kind 1, an archive file, in mode 1 at 240 by 330; the small flag
            // gives mode 0 at 64 by 64.
            const BkPicture set{(info.def->flags & BK_PAGE_FLAG_COMPOSITE) ? 0u : 1u, info.def->fileId,
                                (info.def->flags & BK_PAGE_FLAG_SMALL) ? 0u : 1u, 0};
            FrameSendMsg(picture, BK_PICTURE_MSG_SET, const_cast<BkPicture*>(&set), nullptr);
        }
        FrameShow(picture, shown);
        // Sent to the page's own frame because the variant lives in the base class, which repaints
        // when it changes.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_VARIANT, BkWord(shown ? 0 : 1), nullptr);
        FrameShow(Child(BK_LEFT_TAKE_OUT),
                  info.collected && info.def && (info.def->flags & BK_PAGE_FLAG_REMOVABLE));
        // Show reads the context directly, so a book context has to exist before a page is shown.
        // Bit 2 of the book flags decides whether the request button appears; being in an outpost
        // decides only whether it can be pressed.
        const BkContext* context = BkContextGet();
        const HFrame request = Child(BK_LEFT_REQUEST);
        FrameShow(request, (context->bookFlags & 2) != 0);
        FrameEnable(request, MissionCliGetMap() == MISSION_MAP_OUTPOST);
        FrameRelayout(m_frameId);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT:
                // The base draws first so that the ornament ends up on top of the paper. The left
                // page uses the mirrored corner, the right page the plain one.
                FrameDefProc(hdr, data, out);
                BkDrawCorner(m_frameId, data, true);
                return 0;
            case BK_PAGE_MSG_SHOW:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // The two buttons are translated into separate notifications. A FRAME_NOTIFY_EX
                // from any other child ends here without effect, while other notification ids go
                // on to the default handling.
                if (n->notifyId == FRAME_NOTIFY_EX) {
                    if (n->childCode == BK_LEFT_TAKE_OUT)
                        FrameNotify(m_frameId, BK_NOTIFY_TAKE_OUT, nullptr, nullptr);
                    else if (n->childCode == BK_LEFT_REQUEST)
                        FrameNotify(m_frameId, BK_NOTIFY_REQUEST, nullptr, nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                // m is the room still free, and BkPlace takes it by pointer, so the order of the
                // calls is the layout: heading and divider first, then the buttons with a minimum
                // width of 100, and the picture in what remains.
                Rect m = {0, 0, size->width, size->height};
                BkPlace(Child(BK_LEFT_HEADING), 0x130, &m);
                BkPlace(Child(BK_LEFT_SEPARATOR), 0x130, &m);
                BkPlace(Child(BK_LEFT_REQUEST), 0x103, &m, FrameMarginsParams::INPUT_WIDTH_MIN, 100);
                BkPlace(Child(BK_LEFT_TAKE_OUT), 0x103, &m, FrameMarginsParams::INPUT_WIDTH_MIN, 100);
                BkPlace(Child(BK_LEFT_PICTURE), 0x2, &m);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Right page ----

enum : uint32_t {
    BK_RIGHT_ICON = 0,
    BK_RIGHT_SEPARATOR = 1,
    BK_RIGHT_ART = 2,
    BK_RIGHT_BODY = 3,
    BK_RIGHT_INSERT = 4,
    BK_RIGHT_TITLE = 5,
    BK_RIGHT_MISSING = 6,
    BK_RIGHT_NUMBER = 7,
};

// The right half of a spread has two looks: title, divider and scrolling body for a collected
// page, or art, notice and, where the page has an item, an insert button for a missing one.
// SetMissing switches the children between them, and Layout reads from their visibility which look
// to arrange.
class CBkRightPage : public CCtlLayoutInstance {
public:
    // Starts at the largest value, so the first Show counts as a change of page. The addition in
    // the corner test wraps it to 0 until then.
    uint32_t m_page = uint32_t(-1);
    void OnCreate(void*) {
        BkCreateScrollView(m_frameId, BK_RIGHT_BODY, BkBodyTextProc);
        BkHeadingText(m_frameId, 0x100, BK_RIGHT_TITLE, 0);
        BkPassive(FrameCreate(m_frameId, 0x1100, BK_RIGHT_SEPARATOR, UiCtlDividerProc, nullptr, nullptr));
        const HFrame art =
            BkPassive(FrameCreate(m_frameId, 0x100, BK_RIGHT_ART, CtlImgProc, nullptr, nullptr));
        // The art gets its material only here, so BK_ART_MISSING has to be loaded before the page
        // is created for the picture to appear.
        if (BkArtIsLoaded(BK_ART_MISSING)) {
            const HGrMaterial material = BkArtGetMaterial(BK_ART_MISSING);
            // The scale is the used part of the texture: 101 by 103 out of 128 by 128, stretched
            // over a 128 by 128 image.
            CtlImgSetImage(art, material, {128, 128}, {101.0f / 128, 103.0f / 128}, {0, 0});
            HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
        }
        BkHeadingText(m_frameId, 0x100, BK_RIGHT_MISSING, BK_TEXT_MISSING);
        const HFrame icon = FrameCreate(m_frameId, 0x100, BK_RIGHT_ICON, BkTocIconProc, nullptr, nullptr);
        // Kind 4 with the untouched default state lets the icon's picture follow the mouse like a
        // button. A contents entry uses the same kind for a missing page that has an item, unless
        // the book is of type 1.
        FrameSendMsg(icon, BK_ICON_MSG_KIND, BkWord(4), nullptr);
        BkHeadingText(m_frameId, 0x100, BK_RIGHT_INSERT, BK_TEXT_INSERT);
        FrameCreate(m_frameId, 0x100, BK_RIGHT_NUMBER, BkCaptionTextProc, nullptr, nullptr);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void SetMissing(bool missing) {
        // Looks up the item of the current page, so m_page must be set first, as Show does. Icon
        // and insert text share this one flag; Layout relies on that when it tests the icon alone
        // and then places both.
        const bool item = missing && BkUtilGetPageItem(m_page) != 0;
        FrameShow(Child(BK_RIGHT_ICON), item);
        FrameShow(Child(BK_RIGHT_INSERT), item);
        FrameShow(Child(BK_RIGHT_MISSING), missing);
        FrameShow(Child(BK_RIGHT_ART), missing);
        FrameShow(Child(BK_RIGHT_SEPARATOR), !missing);
        FrameShow(Child(BK_RIGHT_BODY), !missing);
        FrameShow(Child(BK_RIGHT_TITLE), !missing);
        FrameRelayout(m_frameId);
    }
    void Show(uint32_t page) {
        // Taken before m_page is overwritten. Showing the same page again refreshes its text but
        // keeps the reader's scroll position; another page starts at the top.
        const bool changed = page != m_page;
        m_page = page;
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        const HFrame body = Child(BK_RIGHT_BODY);
        if (const HFrame text = CtlViewGetPage(body))
            BkSetText(text, info.text[2]);
        FrameShow(body, info.text[2] != nullptr);
        if (changed)
            CtlViewSetVertScrollPos(body, 0);
        TArray<char16_t> coded;
        // The page index is passed on as it is, with no 1 added. Contents entries do the same, so
        // both places give the same number for a page.
        CtlTextSetCodedText(Child(BK_RIGHT_NUMBER),
                            TextEncodeToBuffer(&coded, BK_TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0));
        TArray<char16_t> title;
        BkSetText(Child(BK_RIGHT_TITLE), BkUtilGetPageTitle(info, &title));
        // For a collected page this shows the body without looking at its text, which is why the
        // test on text C has to come again after it.
        SetMissing(!info.collected);
        // Text C decides the body; a missing page hides it whatever C holds.
        if (info.collected)
            FrameShow(body, info.text[2] != nullptr);
        FrameInvalidateContent(m_frameId);
    }
    void Layout(float width, float height) {
        Rect m = {0, 0, width, height};
        // The art's visibility stands for the missing look, so SetMissing changes the children
        // first and asks for the relayout last.
        if (FrameIsShown(Child(BK_RIGHT_ART))) {
            BkPlace(Child(BK_RIGHT_NUMBER), 0x03, &m);
            FrameMarginsInset(100, 0x10, &m);
            BkPlace(Child(BK_RIGHT_ART), 0x112, &m);
            FrameMarginsInset(20, 0x10, &m);
            BkPlace(Child(BK_RIGHT_MISSING), 0x112, &m);
            FrameMarginsInset(20, 0x10, &m);
            const HFrame icon = Child(BK_RIGHT_ICON), text = Child(BK_RIGHT_INSERT);
            if (FrameIsShown(icon)) {
                const Vec2 iconSize = FrameMeasure(icon, {m.x1 - m.x0, m.y1 - m.y0});
                const Vec2 textSize = FrameMeasure(text, {m.x1 - m.x0, m.y1 - m.y0});
                // Centres icon and text as one group with a gap of 10. With 228 free, an icon 22
                // wide and a text 96 wide, the inset is (228 - 128) / 2 = 50.
                FrameMarginsInset((m.x1 - m.x0 - (iconSize.x + textSize.x + 10)) / 2, 0x4, &m);
                BkPlace(icon, 0x94, &m);
                FrameMarginsInset(10, 0x4, &m);
                // Lines the middle of the text up with the middle of the icon: an icon 22 high and
                // a text 14 high give an inset of 4.
                FrameMarginsInset((iconSize.y - textSize.y) / 2, 0x10, &m);
                BkPlace(text, 0x14, &m);
            }
            return;
        }
        const float font = FrameGetFontHeight(m_frameId);
        BkPlace(Child(BK_RIGHT_TITLE), 0x130, &m);
        BkPlace(Child(BK_RIGHT_SEPARATOR), 0x130, &m);
        FrameMarginsInset(font / 2, 0x10, &m);
        BkPlace(Child(BK_RIGHT_NUMBER), 0x03, &m);
        // The body is placed last and gets everything left after the title, the number and these
        // 32 units, so long text scrolls instead of running into the page number.
        FrameMarginsInset(32, 0x1, &m);
        BkPlace(Child(BK_RIGHT_BODY), 0x30, &m);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT: {
                FrameDefProc(hdr, data, out);
                const BkContext* context = BkContextGet();
                // The last page gets no corner, as no page follows it: with 10 pages, index 9
                // gives 9 + 1 = 10 and the ornament is skipped. This dependence on m_page is why
                // Show also invalidates the content.
                if (context->pageCount != m_page + 1)
                    BkDrawCorner(m_frameId, data, false);
                return 0;
            }
            // Switches only the look of the current page and leaves its texts alone. The same
            // message number means something else to a contents entry, which takes it as the page
            // to show.
            case 86:
                SetMissing(BkWordOf(data) != 0);
                return 0;
            case BK_PAGE_MSG_SHOW:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // A click on the insert icon goes out under the page's own name with the page
                // index as its data, so the receiver knows which page is meant.
                if (n->childCode == BK_RIGHT_ICON && n->notifyId == FRAME_NOTIFY_EX) {
                    FrameNotify(m_frameId, FRAME_NOTIFY_EX, BkWord(m_page), nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Layout(size->width, size->height);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Contents ----

enum : uint32_t {
    BK_TOC_SEPARATOR = 0,
    BK_TOC_PICTURE = 1,
    BK_TOC_LIST = 2,
    BK_TOC_COVER = 3,
    BK_TOC_TITLE = 4,
};

// One half of the contents spread, or the cover when its range is empty. Show rebuilds the list
// from the range, with the page index as each item's code; a click comes back from the list with
// that code and leaves here as a notification carrying the page index.
class CBkTocPage : public CCtlLayoutInstance {
public:
    uint32_t m_cover = 0;
    uint32_t m_side = 0;
    void OnCreate(void*) {
        BkHeadingText(m_frameId, 0x24000, BK_TOC_COVER, 0);
        FrameCreate(m_frameId, 0x100, BK_TOC_PICTURE, BkPageImageProc, nullptr, nullptr);
        const HFrame title = FrameCreate(m_frameId, 0x100, BK_TOC_TITLE, BkCaptionTextProc, nullptr, nullptr);
        TArray<char16_t> coded;
        CtlTextSetCodedText(title, TextEncodeIdToBuffer(&coded, BK_TEXT_CONTENTS_ID));
        BkPassive(FrameCreate(m_frameId, 0x1100, BK_TOC_SEPARATOR, UiCtlDividerProc, nullptr, nullptr));
        BkCreateScrollView(m_frameId, BK_TOC_LIST, CtlFrameListProc);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    HFrame List() const { return CtlViewGetPage(Child(BK_TOC_LIST)); }
    void Show(const BkTocRange& range) {
        const BkContext* context = BkContextGet();
        // The range excludes its maximum: 10 to 13 lists pages 10, 11 and 12. Equal ends list
        // nothing and mark the cover half, which shows the cover picture and text instead if the
        // context has them.
        m_cover = range.min == range.max;
        m_side = range.side;
        // The side is kept twice. The base needs it for paper and margins and draws no paper until
        // it arrives; the copy in this class only decides about the corner.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_SIDE, BkWord(range.side), nullptr);
        const HFrame picture = Child(BK_TOC_PICTURE);
        const bool pictureShown = m_cover && context->coverFile;
        if (pictureShown) {
            const BkPicture set{1, context->coverFile, 1, 0};
            FrameSendMsg(picture, BK_PICTURE_MSG_SET, const_cast<BkPicture*>(&set), nullptr);
        }
        FrameShow(picture, pictureShown);
        const HFrame list = List();
        // The old rows go before new ones are added, so rows from an earlier range with other page
        // indexes do not stay in the list.
        FrameDestroyChildren(list);
        if (range.min > range.max)
            AssertFailed("tocDef.pageRange.min <= tocDef.pageRange.max", __FILE__, __LINE__);
        for (uint32_t i = range.min; i < range.max; ++i) {
            HFrame entry = CtlFrameListGetItemFrameId(list, i);
            if (!entry)
                entry = CtlFrameListAddItem(list, 0, i, BkTocEntryProc, nullptr);
            // Message 86 makes the entry fill itself from the page index, so a reused row is
            // refreshed just like a new one.
            FrameSendMsg(entry, 86, BkWord(i), nullptr);
        }
        FrameShow(Child(BK_TOC_LIST), range.min != range.max);
        const HFrame cover = Child(BK_TOC_COVER);
        if (m_cover && context->coverText != BK_TEXT_NONE) {
            TArray<char16_t> coded;
            BkSetText(cover, TextEncodeIdToBuffer(&coded, context->coverText));
        } else {
            FrameShow(cover, false);
        }
        BkSetBookName(Child(BK_TOC_TITLE));
        FrameInvalidateContent(m_frameId);
        FrameRelayout(m_frameId);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT:
                FrameDefProc(hdr, data, out);
                // Only the right half carries the corner. m_side starts at 0, so nothing is drawn
                // before the first Show.
                if (m_side == 1)
                    BkDrawCorner(m_frameId, data, false);
                return 0;
            case BK_PAGE_MSG_SHOW:
                if (data)
                    Show(*static_cast<const BkTocRange*>(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                if (n->childCode == BK_TOC_LIST && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data) {
                    const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                    // An entry reports its icon as FRAME_NOTIFY_EX and its title as the next id.
                    // Both keep their id on the way up, so the receiver can tell them apart, and
                    // the item code becomes the page index. Other item notifications stop here.
                    if (item->notifyId == FRAME_NOTIFY_EX || item->notifyId == FRAME_NOTIFY_EX + 1)
                        FrameNotify(m_frameId, item->notifyId, BkWord(item->childCode), nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect m = {0, 0, size->width, size->height};
                const float font = FrameGetFontHeight(m_frameId);
                BkPlace(Child(BK_TOC_TITLE), 0x130, &m);
                BkPlace(Child(BK_TOC_SEPARATOR), 0x130, &m);
                FrameMarginsInset(font / 2, 0x10, &m);
                // List and picture take room only while shown. Show makes them exclude each other:
                // the list needs a range that is not empty, the picture an empty one.
                if (FrameIsShown(Child(BK_TOC_LIST))) {
                    FrameMarginsInset(32, 0x1, &m);
                    BkPlace(Child(BK_TOC_LIST), 0x30, &m);
                }
                if (FrameIsShown(Child(BK_TOC_PICTURE))) {
                    BkPlace(Child(BK_TOC_PICTURE), 0x112, &m);
                    FrameMarginsInset(font / 2, 0x10, &m);
                }
                BkPlace(Child(BK_TOC_COVER), 0x30, &m);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Contents entry ----

enum : uint32_t {
    BK_ENTRY_ICON = 0,
    BK_ENTRY_TITLE = 1,
    BK_ENTRY_LEADER = 2,
    BK_ENTRY_NUMBER = 3,
};

// One line of the contents: icon, title, dot leader and page number. Show fills it for a page, and
// Place serves both measuring and layout, so the height reported to the list and the actual
// arrangement follow the same steps.
class CBkTocEntry : public CCtlLayoutInstance {
public:
    uint32_t m_page = uint32_t(-1);
    void OnCreate(void*) {
        // Only the title and the icon take clicks.
        BkPassive(m_frameId);
        const HFrame title = FrameCreate(m_frameId, 0x300, BK_ENTRY_TITLE, CtlTextBtnProc, nullptr, nullptr);
        FrameSendMsg(title, 91, BkWord(BK_TITLE_COLOR), nullptr);
        FrameSendMsg(title, 93, BkWord(BK_TITLE_HOVER_COLOR), nullptr);
        const HFrame leader =
            FrameCreate(m_frameId, 0x80000, BK_ENTRY_LEADER, BkSmallTextProc, nullptr, nullptr);
        TArray<char16_t> coded;
        CtlTextSetCodedText(leader,
                            TextEncodeToBuffer(&coded, BK_TEXT_LEADER, TEXT_PARAM_LITERAL1, BK_LEADER, 0));
        FrameCreate(m_frameId, 0x300, BK_ENTRY_NUMBER, BkSmallTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x40300, BK_ENTRY_ICON, BkTocIconProc, nullptr, nullptr);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Show(uint32_t page) {
        m_page = page;
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        // In a book of type 1 the entries have neither number nor leader, and the icon of a
        // missing page with an item uses kind 2 instead of 4.
        const bool typeOne = BkBookType() == 1;
        const HFrame icon = Child(BK_ENTRY_ICON);
        uint32_t kind = BK_ICON_KIND_NONE, state = BK_ICON_STATE_BUTTON;
        bool enabled = false;
        // A collected page gets the fixed picture 0 + 3 * 3 = 9. Its state is not
        // BK_ICON_STATE_BUTTON, so disabling the icon below does not change the picture. A missing
        // page with an item keeps the button state and can be clicked; with neither, the kind
        // stays BK_ICON_KIND_NONE.
        if (info.collected) {
            kind = 3;
            state = 0;
        } else if (info.pageItem) {
            kind = typeOne ? 2 : 4;
            enabled = true;
        }
        FrameSendMsg(icon, BK_ICON_MSG_KIND, BkWord(kind), nullptr);
        FrameSendMsg(icon, BK_ICON_MSG_STATE, BkWord(state), nullptr);
        FrameEnable(icon, enabled);
        if (enabled)
            FrameSetMouseFlags(icon, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
        else
            FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        FrameShow(Child(BK_ENTRY_NUMBER), !typeOne);
        FrameShow(Child(BK_ENTRY_LEADER), !typeOne);
        if (!typeOne) {
            TArray<char16_t> coded;
            CtlTextSetCodedText(Child(BK_ENTRY_NUMBER),
                                TextEncodeToBuffer(&coded, BK_TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0));
        }
        TArray<char16_t> title;
        // Without a title the button keeps its old text but is hidden, so text from an earlier
        // page does not show.
        const char16_t* coded = BkUtilGetPageTitle(info, &title);
        const HFrame button = Child(BK_ENTRY_TITLE);
        if (coded)
            CtlTextBtnSetCodedText(button, coded);
        FrameShow(button, coded != nullptr);
        FrameRelayout(m_frameId);
    }
    // The entry's line; the leader fills what the icon, number and title leave when that is wider
    // than two font heights.
    Vec2 Place(float width, float height, bool place) {
        Rect m = {0, 0, width, height};
        // Filled only while measuring, when the consume variants add up the room taken. A placing
        // pass returns zeros, which the size handler ignores.
        Vec2 used = {0, 0};
        const float font = FrameGetFontHeight(m_frameId);
        // A missing or hidden child takes no room, so the children after it move up. The two
        // branches differ only in whether the frame is really moved or its need is just added up.
        auto put = [&](HFrame frame, uint32_t flags, uint32_t inputMask = 0, float w = 0, float h = 0) {
            if (!frame || !FrameIsShown(frame))
                return FrameMarginsParams{};
            FrameMarginsParams params{inputMask, w, h, 0, 0, 0, 0};
            if (place)
                FramePlaceInMargins(frame, flags, &m, &params);
            else
                FramePlaceInMarginsEx(frame, flags, &m, &used, &params);
            return params;
        };
        put(Child(BK_ENTRY_ICON), 0x86);
        if (place)
            FrameMarginsInset(2, 0x4, &m);
        else
            FrameMarginsConsume(2, 0x4, &m, &used);
        // The number is placed before the title, so a long title cannot push it out: the title
        // gets only what icon and number leave. The test uses the number's visibility because the
        // leader's own is switched further down to suit the width.
        const HFrame number = Child(BK_ENTRY_NUMBER);
        const bool numberShown = FrameIsShown(number);
        if (numberShown) {
            const Vec2 size = FrameMeasure(number, {m.x1 - m.x0, m.y1 - m.y0});
            // The number gets 4 units more than its measured width, so one measured at 20 is
            // placed 24 wide at its exact height.
            put(number, 0x8A, FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                size.x + 4, size.y);
            if (place)
                FrameMarginsInset(font / 2, 0x8, &m);
            else
                FrameMarginsConsume(font / 2, 0x8, &m, &used);
        }
        // The title may grow to two font heights at most: with a font height of 14 that is 28.
        put(Child(BK_ENTRY_TITLE), 0x86, FrameMarginsParams::INPUT_HEIGHT_MAX, 0, 2 * font);
        // Measuring must not change any frame, so the leader is shown, hidden and placed only in
        // the placing pass and adds nothing to the measured size.
        if (place) {
            const HFrame leader = Child(BK_ENTRY_LEADER);
            // With a font height of 14 the leader needs more than 28 units: at 40 it starts after
            // a gap of 7 and has 33 left, at exactly 28 it is hidden.
            const bool leaderShown = numberShown && m.x1 - m.x0 > 2 * font;
            FrameShow(leader, leaderShown);
            if (leaderShown) {
                FrameMarginsInset(font / 2, 0x4, &m);
                FrameMarginsParams params{};
                FramePlaceInMargins(leader, 0x22, &m, &params);
            }
        }
        return used;
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case 86:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // Icon and title send different ids and no data; the list above adds the entry's
                // code, which is the page index.
                if (n->notifyId == FRAME_NOTIFY_EX && n->childCode == BK_ENTRY_ICON) {
                    FrameNotify(m_frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
                    return 0;
                }
                if (n->notifyId == FRAME_NOTIFY_EX && n->childCode == BK_ENTRY_TITLE) {
                    FrameNotify(m_frameId, FRAME_NOTIFY_EX + 1, nullptr, nullptr);
                    return 0;
                }
                break;
            }
            // Keeps 4 units free at the top and bottom, which separates neighbouring rows.
            case FRAME_MSG_GET_CLIENT_RECT:
                *static_cast<FrameInsets*>(data) = {0, 4, 0, 4};
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Place(size->width, size->height, true);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                *measure->result = Place(measure->width, measure->height, false);
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Entry icon ----

HFrameImageList s_bkTocImgList = nullptr;

// The state of one icon frame, allocated on create and released with MemFree on destroy. No
// destructor is run there, so members have to stay plain values unless that is changed too.
struct BkTocIcon {
    uint32_t state = BK_ICON_STATE_BUTTON;
    uint32_t kind = BK_ICON_KIND_NONE;
};

// ---- Page host ----

class CBkPageHost : public CCtlLayoutInstance {
public:
    // Holds one page control as child 0 and stands in for it towards the book: messages for the
    // page go down through it, and the page's notifications come up as the host's own. Exchanging
    // the page therefore leaves the book's handle to the host valid.
    void OnCreate(void*) { FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        const HFrame page = FrameGetChild(m_frameId, 0);
        switch (hdr.msgId) {
            case BK_PAGE_HOST_MSG_SET: {
                const auto* set = static_cast<const BkPageHostSet*>(data);
                // The old page goes first because both would use child code 0, the code by which
                // the host finds its page.
                if (page)
                    FrameDestroy(page);
                FrameCreate(m_frameId, set->style, 0, set->proc, set->createParam, nullptr);
                FrameRelayout(m_frameId);
                return 0;
            }
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // Repeats the notification with the same id and both data pointers, so an answer
                // written through out still reaches the page.
                if (n->notifyId >= FRAME_NOTIFY_EX) {
                    FrameNotify(m_frameId, n->notifyId, n->data, n->out);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE:
                if (page)
                    FrameSetRect(page, {0, 0}, {256, 450});
                return FrameDefProc(hdr, data, out);
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {256, 450};
                return 0;
            default:
                // Messages from FRAME_MSG_EX up to, but not including, BK_PAGE_HOST_MSG_SET are
                // handed to the page, with 0 as the answer while there is none. A new page message
                // must be numbered inside that range to get through the host.
                if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < BK_PAGE_HOST_MSG_SET)
                    return page ? FrameSendMsg(page, hdr.msgId, data, out) : 0;
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

uint32_t BkPaperEntry(uint32_t bookType, uint32_t side, uint32_t variant) {
    // The book type is decided first, then the side; the variant counts only for what remains.
    // Side 2 would end up with a left paper too, but the page base does not draw for it.
    if (bookType == 1)
        return BK_ART_PAPER_MODEL;
    if (side == 1)
        return BK_ART_PAPER_RIGHT;
    return variant == 1 ? BK_ART_PAPER_LEFT_1 : BK_ART_PAPER_LEFT_0;
}

Rect BkPageInsets(uint32_t bookType, uint32_t side) {
    // The margins are left, top, right, bottom. Left and right pages mirror their 20 and 8, with
    // the narrow one at the spine. On a page of 256 by 450 the left page keeps 228 by 414, the
    // right 228 by 406 and type 1 232 by 414.
    if (bookType == 1)
        return {8, 12, 16, 24};
    if (side == 1)
        return {8, 20, 20, 24};
    return {20, 12, 8, 24};
}

uint32_t BkTocIconImage(uint32_t state, uint32_t kind, bool disabled, bool pushed, bool hovered) {
    // The sheet holds three pictures per kind. Only the button state asks for the mouse and enable
    // flags; a fixed state is used directly. Kind 2 with state 1 gives 1 + 6 = 7, and kind 4 with
    // state 2 gives 14, the last picture.
    if (state == BK_ICON_STATE_BUTTON)
        state = BkButtonImage(disabled, pushed, hovered);
    return state + 3 * kind;
}

bool BkPictureSize(uint32_t sizeMode, Vec2* size, Vec2* scale) {
    // The scale is the part of the texture that holds the picture. Mode 1 shows 240 of 256 and 330
    // of 512, which gives 0.9375 and 0.64453125; mode 0 uses the whole texture.
    switch (sizeMode) {
        case 0:
            *size = {64, 64};
            *scale = {1, 1};
            return true;
        case 1:
            *size = {240, 330};
            *scale = {0.9375f, 0.64453125f};
            return true;
        // Both outputs are written here too, so a caller that ignores the result, as the page
        // picture does, gets an empty size and not stale values.
        default:
            *size = {0, 0};
            *scale = {0, 0};
            return false;
    }
}

uint32_t BkPageBaseProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkPageBase>(hdr, data, out);
}
uint32_t BkLeftPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkPageClass<CBkLeftPage, 0>(hdr, data, out);
}
uint32_t BkRightPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkPageClass<CBkRightPage, 1>(hdr, data, out);
}
uint32_t BkTocPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkPageClass<CBkTocPage, 2>(hdr, data, out);
}
uint32_t BkTocEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkTocEntry>(hdr, data, out);
}
uint32_t BkPageImageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_SIZE) {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (const HFrame image = FrameGetChild(hdr.frameId, 0))
            FrameSetRect(image, {0, 0}, {size->width, size->height});
        return FrameDefProc(hdr, data, out);
    }
    // Without an instance in the slot the message falls through to BkInstance instead of reading
    // m_size through a null pointer.
    if (hdr.msgId == FRAME_MSG_MEASURE && hdr.param && *hdr.param) {
        *static_cast<FrameMeasureMsg*>(data)->result = static_cast<CBkPageImage*>(*hdr.param)->m_size;
        return 0;
    }
    return BkInstance<CBkPageImage>(hdr, data, out);
}
uint32_t BkPageHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkPageHost>(hdr, data, out);
}

uint32_t BkTocIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // The button control supplies pressing and click notifications; this procedure
            // replaces its drawing and size.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER: {
            // One image list serves the icons of the whole class. It is loaded on registration and
            // closed and cleared on unregistration, so a later registration passes this check
            // again.
            if (s_bkTocImgList)
                AssertFailed("!s_imgList", __FILE__, __LINE__);
            char16_t path[3];
            MakeArchiveFilePath(BK_ICON_ART, path);
            // Cells of 32 by 32 on a sheet of 256 by 64 make 8 * 2 = 16 places, of which 15 are
            // used, numbered 0 to 14.
            s_bkTocImgList = FrameImageListCreateFromArt(0, 7, 18, {32, 32}, {256, 64}, path, 15);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            FrameImageListClose(s_bkTocImgList);
            s_bkTocImgList = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            *hdr.param = new (MemAlloc(sizeof(BkTocIcon), 0, __FILE__, __LINE__)) BkTocIcon;
            return result;
        }
        case FRAME_MSG_DESTROY:
            // The icon's own state goes first, then the break lets the button base do its part of
            // the destruction.
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        // Answered without touching the data and without calling the base, so the button's own
        // handling of these two messages does not run.
        case FRAME_MSG_ADD:
        case FRAME_MSG_GET_CLIENT_RECT:
            return 0;
        case BK_ICON_MSG_STATE:
        case BK_ICON_MSG_KIND: {
            auto* icon = static_cast<BkTocIcon*>(*hdr.param);
            (hdr.msgId == BK_ICON_MSG_STATE ? icon->state : icon->kind) = BkWordOf(data);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            const auto* icon = static_cast<const BkTocIcon*>(*hdr.param);
            const HFrame id = hdr.frameId;
            const uint32_t image = BkTocIconImage(icon->state, icon->kind, !FrameIsEnabledInTree(id),
                                                  CtlBtnIsPushed(id), FrameHasMouseFocus(id) != 0);
            // Numbers above 14 lie outside the sheet and draw nothing: a kind of 5 or more gives
            // at least 15. Returning without the default handling keeps the button's own look from
            // being drawn.
            if ((p->layers & 1) && image <= 14 && s_bkTocImgList) {
                const GrRect r = p->clientRect;
                // The picture reaches beyond the 22 by 22 box the icon is measured with, 5 units
                // at the left and top and 6 at the right and bottom, so the 32 by 32 cell is not
                // squeezed into it.
                FrameSetLayerImage(id, {r.x0 - 5, r.y0 - 5, r.x1 + 6, r.y1 + 6}, s_bkTocImgList, image, 0,
                                   nullptr);
            }
            return 0;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS: {
            // The base handles the change first. The repaint is needed because the picture is
            // chosen from the enable and mouse focus state each time it is drawn.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameInvalidateContent(hdr.frameId);
            return result;
        }
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {22, 22};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
