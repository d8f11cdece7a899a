// The feat board: one feat of the current map, its description and on three tabbed pages the
// ranked entries the server keeps for it (a medal for the first three places, the value and the
// name); an entry with details shows the party that achieved it in a tooltip. Pages are asked for
// every 30 seconds and on a tab change; the mission client answers from what it kept for a minute.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

// Keeps a board of ranked records for one feat up to date and builds the rows and tooltips that
// show them. A server message reaches CFeatBoard::Show, which stores the feat, sets the
// description and calls Request. When the mission client reports a list as ready, Refill clears
// that page and sends its CFeatPageList one message per record, and each rank becomes a
// CFeatEntry. An entry with details gets a tooltip, for which CFeatTip looks the record up again
// by feat, page and rank. The rows share one image list and the tooltips another, both made and
// closed with their frame classes.
float FeatTipWidth(float mapNameWidth, float headingWidth) {
    // The 68 are the 64 of the medal and the gap of 4 that the tooltip leaves to the left of its
    // texts. Widths of 180 and 250 give 318, and two short texts give the least width, 224 + 68 =
    // 292.
    return std::max({224.0f, mapNameWidth, headingWidth}) + 68;
}

namespace {

// Indexed by page, like the headings below. The tooltip uses the tab text too, to name the page
// its record belongs to.
constexpr TextId FEAT_TAB_TEXT[FEAT_PAGES] = {31715, 31843, 58890};
constexpr TextId FEAT_HEAD_TEXT[FEAT_PAGES] = {32232, 32233, 58891};
constexpr TextId FEAT_TEXT_RANK = 27505;
constexpr TextId FEAT_TEXT_NUMBER = 4;
constexpr TextId FEAT_TEXT_NAME = 8;
constexpr TextId FEAT_TEXT_DETAIL = 34034;
constexpr uint32_t FEAT_MEDAL_ART = 143100;
constexpr uint32_t FEAT_TIP_MEDAL_ART = 143101;
constexpr uint32_t FEAT_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t FEAT_STRIPE_COLOR = 0x20FFFFFF;
constexpr uint32_t FEAT_TIMER = 0;
// The number of record indexes asked for on a page. An index is a place in the mission client's
// store and need not equal the rank found in the record there.
constexpr uint32_t FEAT_INDEXES = 256;
constexpr uint32_t FEAT_CHILD_DESCRIPTION = 0;
constexpr uint32_t FEAT_CHILD_PAGES = 1;
constexpr uint32_t FEAT_MSG_ADD = 86;
constexpr uint32_t FEAT_MSG_CLEAR = 87;

// Null until the entry class is registered and again after it is unregistered, so users test it
// before taking an image. The medal list below follows the tooltip class in the same way.
HFrameImageList s_featIconImageList = nullptr;
HFrameImageList s_featMedalImageList = nullptr;

HFrameImageList FeatImageList(uint32_t file, Coord2u image, Coord2u art, uint32_t count) {
    char16_t path[3];
    MakeArchiveFilePath(file, path);
    return FrameImageListCreateFromArt(0, 7, 18, image, art, path, count);
}

// Creates one line of text in the board's colour. A null coded text leaves the frame without text.
HFrame FeatText(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded, int32_t textStyle) {
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, textStyle);
    const uint32_t color = FEAT_TEXT_COLOR;
    FrameSendMsg(text, 90, const_cast<uint32_t*>(&color), nullptr);
    if (coded)
        CtlTextSetCodedText(text, coded);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// A name from the server as a coded text: a well-formed coded title as it is, anything else as a
// literal made safe to show (an untitled record shows an empty name).
const char16_t* FeatName(TArray<char16_t>* buffer, const char16_t* name, bool mayBeCoded) {
    // The result points into the buffer, so the buffer must outlive its use and must not be
    // refilled before that.
    buffer->Clear();
    // Only the caller knows whether coded text is acceptable: the name of an entry may be coded,
    // while the party names in the tooltip are always taken literally.
    if (mayBeCoded && name && name[0] && TextValidateCoded(name)) {
        buffer->Append(name, StrLen(name) + 1);
        return buffer->Ptr();
    }
    TArray<char16_t> literal;
    if (name)
        literal.Append(name, StrLen(name));
    // The filter and the encoding below need a terminated string; for a null name the terminator
    // is all there is.
    literal.Add(0);
    TextFilterName(literal.Ptr());
    return TextEncodeToBuffer(buffer, FEAT_TEXT_NAME, TEXT_PARAM_LITERAL1, literal.Ptr(), TEXT_PARAM_END);
}

int32_t FeatRankStyle(uint32_t rank) {
    // Ranks count from 0 here: the first place has a style of its own, the second and third share
    // one, and all others take style 0.
    return rank == 0 ? 8 : rank <= 2 ? 7 : 0;
}

// Names a record instead of pointing at it, so that the tooltip can look it up at the time it is
// built, even if the list has been filled anew since the entry was made.
struct FeatTipParam {
    uint32_t feat;
    uint32_t page;
    uint32_t rank;
};

// Walks the indexes in ascending order and returns the first record with the rank. The page list
// also keeps the first record of a repeated rank, so a row and its tooltip agree on which one they
// show.
const MissionFeatRecord* FeatFind(uint32_t feat, uint32_t page, uint32_t rank) {
    for (uint32_t i = 0; i < FEAT_INDEXES; ++i)
        if (const MissionFeatRecord* r = MissionCliGetFeatRecord(feat, page, i))
            if (r->index == rank)
                return r;
    return nullptr;
}

// ---- Detail tooltip ----

enum : uint32_t {
    FEAT_TIP_MEDAL = 0,
    FEAT_TIP_HEADING = 1,
    FEAT_TIP_MAP = 2,
    // The names take codes 3 to 10 and the bullets start at 11, which leaves room for exactly the
    // eight names of FEAT_NAMES_SHOWN. Showing more means moving the bullet codes.
    FEAT_TIP_NAMES = 3,
    FEAT_TIP_BULLETS = 11,
};

// Sizes itself from its texts: a medal on the left, the map name and heading beside it, and the
// party's names below the heading, wrapped over as many lines as they need.
class CFeatTip : public CCtlLayoutInstance {
public:
    uint32_t m_names = 0;
    void OnCreate(void* data) {
        const auto* param = data ? *static_cast<const FeatTipParam* const*>(data) : nullptr;
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        const MissionFeatRecord* r = FeatFind(param->feat, param->page, param->rank);
        // When the record is no longer there, the tooltip stays without children. Layout copes
        // with that, as m_names is 0 and each other child is tested before use.
        if (!r)
            return;
        m_names = std::min(r->nameCount, FEAT_NAMES_SHOWN);
        for (uint32_t i = 0; i < m_names; ++i) {
            TArray<char16_t> coded;
            const HFrame name =
                FeatText(m_frameId, 0x80300, FEAT_TIP_NAMES + i, FeatName(&coded, r->names[i], false), 0);
            (void)name;
            // Bullet i separates name i from name i + 1, so three names get two bullets and a
            // single name gets none.
            if (i + 1 < m_names) {
                const HFrame bullet =
                    FrameCreate(m_frameId, 0, FEAT_TIP_BULLETS + i, UiCtlBulletProc, nullptr, nullptr);
                FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, BkWord(1), nullptr);
            }
        }
        const HFrame medal = FrameCreate(m_frameId, 0, FEAT_TIP_MEDAL, CtlImgProc, nullptr, nullptr);
        if (s_featMedalImageList) {
            Vec2 texDims, texPos;
            // The first three ranks have an image each, and every later rank shares the fourth, at
            // index 3.
            const HGrMaterial material =
                FrameImageListGetImage(s_featMedalImageList, std::min(r->index, 3u), &texDims, &texPos);
            CtlImgSetImage(medal, material, {64, 96}, {1, 1}, {0, 0});
        }
        const uint32_t map = MissionCliGetMapId();
        TArray<char16_t> coded;
        // A map id outside the mission table leaves out the map line, as there is no client data
        // to take the name from.
        if (map < MISSIONS)
            FeatText(m_frameId, 0, FEAT_TIP_MAP,
                     TextEncodeIdToBuffer(&coded, ConstMissionGetClientData(map)->name), 8);
        const uint32_t page = r->subId < FEAT_PAGES ? r->subId : 0;
        // The three parts are encoded into buffers of their own, because the heading text takes
        // them as coded parameters and they must all still exist when it is put together.
        TArray<char16_t> tab, rank, value;
        TextEncodeIdToBuffer(&tab, FEAT_TAB_TEXT[page]);
        TextEncodeToBuffer(&rank, FEAT_TEXT_RANK, TEXT_PARAM_NUM1, r->index + 1, 0);
        // The stored rank counts from 0 and the shown one from 1.
        TextEncodeToBuffer(&value, FEAT_TEXT_NUMBER, TEXT_PARAM_NUM1, r->number, 0);
        FeatText(m_frameId, 0, FEAT_TIP_HEADING,
                 TextEncodeToBuffer(&coded, FEAT_TEXT_DETAIL, TEXT_PARAM_CODED1, tab.Ptr(), TEXT_PARAM_CODED2,
                                    rank.Ptr(), TEXT_PARAM_CODED3, value.Ptr(), 0),
                 7);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Serves both measuring and placing, so the names wrap at the same points in both. The offered
    // width is ignored, since the width follows from the map name and the heading.
    Vec2 Layout(float, float height, bool place) {
        const float unbounded = 100000;
        const Vec2 medal = Child(FEAT_TIP_MEDAL) ? Vec2{64, 96} : Vec2{0, 0};
        const Vec2 map =
            Child(FEAT_TIP_MAP) ? FrameMeasure(Child(FEAT_TIP_MAP), {unbounded, unbounded}) : Vec2{0, 0};
        const Vec2 heading = Child(FEAT_TIP_HEADING)
                                 ? FrameMeasure(Child(FEAT_TIP_HEADING), {unbounded, unbounded})
                                 : Vec2{0, 0};
        const float width = FeatTipWidth(map.x, heading.x);
        const float left = medal.x + 4;
        float top = height;
        if (place) {
            if (Child(FEAT_TIP_MEDAL))
                FrameSetRect(Child(FEAT_TIP_MEDAL), {0, top - medal.y}, medal);
            if (Child(FEAT_TIP_MAP))
                FrameSetRect(Child(FEAT_TIP_MAP), {left, top - map.y}, map);
            if (Child(FEAT_TIP_HEADING))
                FrameSetRect(Child(FEAT_TIP_HEADING), {left, top - map.y - 2 - heading.y}, heading);
        }
        const float font = FrameGetFontHeight(m_frameId);
        // The names begin one font height below the heading. From here y is the distance down from
        // the top, and it is subtracted from top when a rectangle is set.
        float y = map.y + 2 + heading.y + font;
        float x = left, lineHeight = 0;
        for (uint32_t i = 0; i < m_names; ++i) {
            const HFrame name = Child(FEAT_TIP_NAMES + i);
            const Vec2 size = FrameMeasure(name, {unbounded, unbounded});
            const HFrame bullet = i ? Child(FEAT_TIP_BULLETS + i - 1) : 0;
            float bulletX = x + 2;
            // A name after the first leaves 2 before the bullet, 7 for the bullet and 2 after it:
            // with x at 150 the bullet stands at 152 and the name at 161.
            float nameX = i ? x + 2 + 7 + 2 : x;
            // A name that would cross the right edge starts a new line and hides the bullet before
            // it, so no line begins or ends with one. The first name never wraps, however wide it
            // is.
            if (i && nameX + size.x > width) {
                if (place && bullet)
                    FrameShow(bullet, false);
                x = left;
                y += lineHeight;
                lineHeight = 0;
                nameX = x;
            } else if (place && bullet) {
                // An earlier layout may have hidden this bullet, so it has to be shown again when
                // its name now fits on the line.
                FrameShow(bullet, true);
                // Centres the bullet on the height of its name: for a name 17 high the lower edge
                // lies (17 + 7) / 2 = 12 below the top of the line, so the bullet covers 5 to 12.
                FrameSetRect(bullet, {bulletX, top - y - (size.y + 7) / 2}, {7, 7});
            }
            if (place)
                FrameSetRect(name, {nameX, top - y - size.y}, size);
            x = nameX + size.x;
            lineHeight = std::max(lineHeight, size.y);
        }
        y += lineHeight;
        return {width, std::max({96.0f, y, medal.y})};
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Layout(size->width, size->height, true);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                *measure->result = Layout(measure->width, 0, false);
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// Answers the messages about the class itself before an instance comes into play, and passes all
// others to CFeatTip.
uint32_t FeatTipProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            if (s_featMedalImageList)
                AssertFailed("!s_medalImageList", __FILE__, __LINE__);
            // Four images of 64 fill the width of 256, one for each of the first three ranks and
            // one for the rest.
            s_featMedalImageList = FeatImageList(FEAT_TIP_MEDAL_ART, {64, 96}, {256, 128}, 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            FrameImageListClose(s_featMedalImageList);
            // Has to be null again, or the check in the next registration would fail.
            s_featMedalImageList = nullptr;
            return 0;
        default:
            break;
    }
    return BkInstance<CFeatTip>(hdr, data, out);
}

// ---- Entry ----

enum : uint32_t {
    FEAT_ENTRY_RANK = 0,
    FEAT_ENTRY_VALUE = 1,
    FEAT_ENTRY_NAME = 2,
    FEAT_ENTRY_MEDAL = 3,
};

// A row has either a medal or a rank number, never both, and the layout goes by which of the two
// children exists.
class CFeatEntry : public CCtlLayoutInstance {
public:
    uint32_t m_rank = 0;
    FeatTipParam m_tip = {};
    void OnCreate(void* data) {
        const auto* r = data ? *static_cast<const MissionFeatRecord* const*>(data) : nullptr;
        if (!r)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_rank = r->index;
        const int32_t style = FeatRankStyle(r->index);
        TArray<char16_t> coded;
        // Ranks 0 to 2 get a medal, and the rank serves directly as the image index; from rank 3
        // on the number is written out.
        if (r->index <= 2) {
            const HFrame medal = FrameCreate(m_frameId, 0, FEAT_ENTRY_MEDAL, CtlImgProc, nullptr, nullptr);
            FrameSetMouseFlags(medal, 0, 0xFFFFFFFF);
            if (s_featIconImageList) {
                Vec2 texDims, texPos;
                const HGrMaterial material =
                    FrameImageListGetImage(s_featIconImageList, r->index, &texDims, &texPos);
                CtlImgSetImage(medal, material, {32, 32}, {1, 1}, {0, 0});
            }
        } else {
            FeatText(m_frameId, 0x84300, FEAT_ENTRY_RANK,
                     TextEncodeToBuffer(&coded, FEAT_TEXT_RANK, TEXT_PARAM_NUM1, r->index + 1, 0), style);
        }
        FeatText(m_frameId, 0x84300, FEAT_ENTRY_VALUE,
                 TextEncodeToBuffer(&coded, FEAT_TEXT_NUMBER, TEXT_PARAM_NUM1, r->number, 0), style);
        FeatText(m_frameId, 0x84300, FEAT_ENTRY_NAME, FeatName(&coded, r->text, true), style);
        if (r->value) {
            // The parameter block is a member, so the address handed to the tooltip stays valid
            // for as long as the entry exists.
            m_tip = {r->listId, r->subId, r->index};
            FrameSetTooltip(m_frameId, 0, FeatTipProc, &m_tip, sizeof m_tip);
        }
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    float MedalSize() const { return m_rank == 0 ? 32 : 24; }
    // With a medal this comes to 44, because the larger medal needs just 32 + 4 = 36; without one
    // it is 0.
    float Column() const { return Child(FEAT_ENTRY_MEDAL) ? std::max(44.0f, MedalSize() + 4) : 0; }
    void Place(float width, float height) {
        float x = 0;
        if (const HFrame medal = Child(FEAT_ENTRY_MEDAL)) {
            const float s = MedalSize();
            // Centres the medal in a column 40 wide: one of 24 in a row 32 high goes to x 8 and y
            // 4.
            FrameSetRect(medal, {(40 - s) / 2, (height - s) / 2}, {s, s});
            x = Column();
        }
        if (const HFrame rank = Child(FEAT_ENTRY_RANK)) {
            // The rank number takes 40 and a gap of 4, as much as the medal column, so the values
            // start at x 44 in every row and line up.
            FrameSetRect(rank, {x, 0}, {40, height});
            x += 44;
        }
        FrameSetRect(Child(FEAT_ENTRY_VALUE), {x, 0}, {90, height});
        x += 94;
        // The name gets what is left from x 138 on, 162 in a row 300 wide. In a row narrower than
        // 138 the width stays at 0 instead of turning negative.
        FrameSetRect(Child(FEAT_ENTRY_NAME), {x, 0}, {std::max(0.0f, width - x), height});
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT: {
                const auto* p = static_cast<const FrameContentParams*>(data);
                // The stripe follows the rank and not the position in the list, so where the
                // server leaves out a rank two neighbours can look alike.
                if ((p->layers & 1) && m_rank % 2 == 0) {
                    float texSize[2] = {1, 1}, texStart[2] = {0, 0};
                    FrameSetLayerModel(m_frameId, p->frameRect,
                                       FrameColorMaterial(GrColor(FEAT_STRIPE_COLOR)), texSize, texStart, 0,
                                       nullptr);
                }
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_GET_CLIENT_RECT:
                *static_cast<FrameInsets*>(data) = {20, 4, 20, 4};
                return 0;
            case FRAME_MSG_MOVE: {
                const Rect r = FrameGetRect(m_frameId);
                const Vec2 screen = FrameGetScreenRect();
                // Done anew on each move, because the side of the tooltip depends on the half of
                // the screen in which the entry's centre lies. A centre exactly in the middle
                // counts as left.
                const bool left = (r.x0 + r.x1) / 2 <= screen.x / 2;
                FrameSetTooltipPlacement(m_frameId, left ? 4 : 2, left ? 2 : 4, {0, 0});
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Place(size->width, size->height);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                const Vec2 name = FrameMeasure(Child(FEAT_ENTRY_NAME), {measure->width, measure->height});
                // The row is at least one line of style 9 high, even for an empty name, and at
                // least as high as its medal.
                const float h = std::max(name.y, FrameTextStyleGetFontHeight(9));
                *measure->result = {Column() + 44 + 94 + name.x,
                                    std::max(h, Child(FEAT_ENTRY_MEDAL) ? MedalSize() : 0)};
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t FeatEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_featIconImageList)
                AssertFailed("!s_iconImageList", __FILE__, __LINE__);
            s_featIconImageList = FeatImageList(FEAT_MEDAL_ART, {32, 32}, {128, 32}, 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            FrameImageListClose(s_featIconImageList);
            s_featIconImageList = nullptr;
            return 0;
        default:
            break;
    }
    return BkInstance<CFeatEntry>(hdr, data, out);
}

// ---- Page list ----

class CFeatPageList : public CCtlLayoutInstance {
public:
    void OnCreate(void* data) {
        // The page number itself travels in the pointer value, so it is read from the creation
        // data and not followed as an address.
        const uint32_t page = data ? BkWordOf(*static_cast<void* const*>(data)) : 0;
        const HFrame heading = FrameCreate(m_frameId, 0x24300, 0, CtlTextProc, nullptr, nullptr);
        TArray<char16_t> coded;
        CtlTextSetCodedText(
            heading, TextEncodeIdToBuffer(&coded, page < FEAT_PAGES ? FEAT_HEAD_TEXT[page] : BK_TEXT_NONE));
        FrameCreate(m_frameId, 0x4300, 1, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    HFrame List() const { return FrameGetChild(m_frameId, 1); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FEAT_MSG_ADD: {
                // The rank serves as the item code in the list, which is what lets the handler
                // find out whether a rank is there already.
                const auto* r = static_cast<const MissionFeatRecord*>(data);
                // A rank the list has already is the server repeating itself: the first one stays.
                if (r && !CtlFrameListGetItemFrameId(List(), r->index))
                    CtlFrameListAddItem(List(), 0, r->index, FeatEntryProc,
                                        const_cast<MissionFeatRecord*>(r));
                return 0;
            }
            case FEAT_MSG_CLEAR:
                FrameDestroyChildren(List());
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect m = {0, 0, size->width, size->height};
                FrameMarginsParams params{};
                FramePlaceInMargins(FrameGetChild(m_frameId, 0), 0x130, &m, &params);
                params = {};
                FramePlaceInMargins(List(), 0x130, &m, &params);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                const Vec2 heading =
                    FrameMeasure(FrameGetChild(m_frameId, 0), {measure->width, measure->height});
                const Vec2 list = FrameMeasure(List(), {measure->width, measure->height});
                *measure->result = {std::max(heading.x, list.x), heading.y + list.y};
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t FeatPageListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CFeatPageList>(hdr, data, out);
}

// ---- Board ----

class CFeatBoard : public CCtlLayoutInstance {
public:
    // Stays at FEAT_NONE until the server names a feat; up to then Request sets its timer but asks
    // for nothing.
    uint32_t m_feat = FEAT_NONE;
    void OnCreate(void*) {
        const HFrame description =
            FrameCreate(m_frameId, 0x300, FEAT_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(description, 0, 0xFFFFFFFF);
        const HFrame pages = FrameCreate(m_frameId, 0x300, FEAT_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
        for (uint32_t page = 0; page < FEAT_PAGES; ++page) {
            TArray<char16_t> label;
            // Each tab page gets its number as child code, which is how Refill finds the view
            // again, and the number goes on to the page list inside to choose its heading.
            const HFrame view = CtlPageAddPage(pages, TextEncodeIdToBuffer(&label, FEAT_TAB_TEXT[page]),
                                               0x20000, page, CtlViewProc, nullptr);
            CtlViewSetPage(view, 0, FeatPageListProc, BkWord(page));
        }
        FrameRegisterMsg(m_frameId, UI_MSG_SERVER_KIND_2);
        FrameRegisterMsg(m_frameId, UI_MSG_FEAT_LIST_READY);
    }
    HFrame Pages() const { return FrameGetChild(m_frameId, FEAT_CHILD_PAGES); }
    uint32_t CurrentPage() const {
        uint32_t current = 0;
        FrameSendMsg(Pages(), 89, nullptr, &current);
        return current;
    }
    void Request() {
        // Every request starts the wait afresh: a tab change 20 seconds after the last request
        // moves the next one to 50 seconds and not to 30. Since the timer message calls Request
        // too, this also keeps the refresh going.
        FrameKillTimer(m_frameId, FEAT_TIMER);
        if (m_feat < FEAT_NONE)
            MissionCliRequestFeatList(m_feat, CurrentPage());
        FrameSetTimer(m_frameId, FEAT_TIMER, float(FEAT_REQUEST_SECONDS));
    }
    void Show(uint32_t agent, uint32_t feat) {
        // The server names the feat; one past the table shows nothing rather than stopping.
        if (feat >= FEAT_NONE) {
            LogMsg(1, "Feat board: feat %u is outside the feat table.\n", feat);
            return;
        }
        // Has to be set before Request below, which reads it, and before the answer arrives, since
        // lists for any other feat are dropped.
        m_feat = feat;
        // Without an agent, or with one whose name is not known, the title stays as it was.
        if (agent && CharCliAgentGetName(agent))
            FrameSetTitle(m_frameId, CharCliAgentGetName(agent));
        const HFrame description = FrameGetChild(m_frameId, FEAT_CHILD_DESCRIPTION);
        TArray<char16_t> coded;
        CtlTextMlSetCodedText(description, TextEncodeIdToBuffer(&coded, ConstFeatGet(feat)->text));
        Request();
    }
    void Refill(uint32_t page) {
        const HFrame view = FrameGetChild(Pages(), page);
        const HFrame list = view ? CtlViewGetPage(view) : 0;
        if (!list)
            return;
        // Needed before adding, because the list keeps the entry it has for a rank: without
        // clearing, a rank already shown would never get its new value or name.
        FrameSendMsg(list, FEAT_MSG_CLEAR, nullptr, nullptr);
        // The mission client keeps gaps between records: every index is asked for.
        for (uint32_t i = 0; i < FEAT_INDEXES; ++i)
            if (const MissionFeatRecord* r = MissionCliGetFeatRecord(m_feat, page, i))
                FrameSendMsg(list, FEAT_MSG_ADD, const_cast<MissionFeatRecord*>(r), nullptr);
        FrameRelayout(view);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case UI_MSG_SERVER_KIND_2: {
                const auto* words = static_cast<const uint32_t*>(data);
                if (words)
                    Show(words[0], words[1]);
                return 0;
            }
            case UI_MSG_FEAT_LIST_READY: {
                const auto* ready = static_cast<const MissionFeatListReady*>(data);
                // By the time a list arrives the server may have named another feat, so a list for
                // a different one is dropped. The page need not be the open one, as the list goes
                // to the page it belongs to.
                if (ready && ready->listId == m_feat && ready->subId < FEAT_PAGES)
                    Refill(ready->subId);
                return 0;
            }
            case FRAME_MSG_TIMER:
                if (static_cast<const FrameTimerMsg*>(data)->timerId == FEAT_TIMER)
                    Request();
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // Requests cover just the open page, so a newly chosen tab asks at once instead of
                // waiting for the timer.
                if (n->childCode == FEAT_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
                    Request();
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                // The description is placed first, then a gap of one font height is taken off the
                // same rectangle, and the pages are placed last.
                Rect m = {0, 0, size->width, size->height};
                FrameMarginsParams params{};
                FramePlaceInMargins(FrameGetChild(m_frameId, FEAT_CHILD_DESCRIPTION), 0x130, &m, &params);
                FrameMarginsInset(FrameGetFontHeight(m_frameId), 0x10, &m);
                params = {};
                FramePlaceInMargins(Pages(), 0x60, &m, &params);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

uint32_t FeatBoardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CFeatBoard>(hdr, data, out);
}
