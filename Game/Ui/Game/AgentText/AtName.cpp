// The agent texts that keep out of each other's way: name plates (a name, an optional second line,
// badges, background and side icon, fading with distance), speech bubbles (a cleaned text in a
// bubble whose tail points at the speaker, gone after a reading time) and party markers.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace AgentText {
namespace {

// The value is inverted where it is used: a set flag turns the distance fading off, a clear one
// turns it on.
constexpr uint32_t NAME_FADE_PREF = 60;
constexpr uint32_t SIDE_ICON_ART = 379423;
constexpr uint32_t FRAMED_BACKGROUND_ART = 143005;
constexpr uint32_t BUBBLE_TEXTURE = 144538;
constexpr uint32_t PARTY_ICON_ART = 9125;
// Counted without the terminator. A longer text is cut to 28 characters plus three dots, which is
// 31 again.
constexpr uint32_t SHORT_TEXT_LIMIT = 31;

// One list shared by all party markers. It exists only between AtPartyStartup and AtPartyShutdown;
// a marker created while it is null gets an icon child without an image.
HFrameImageList s_partyIconList;

// Children are looked up by these codes whenever they are needed, and no handles are kept. The
// numbers do not repeat across the three kinds of text.
enum : uint32_t {
    NAME_CHILD_NAME = 0,
    NAME_CHILD_DESCRIPTION = 1,
    NAME_CHILD_BADGES = 7,
    SPEECH_CHILD_TEXT = 3,
    PARTY_CHILD_COUNT = 4,
    PARTY_CHILD_LABEL = 5,
    PARTY_CHILD_ICON = 6,
};

// A null pointer and an empty string both count as no text.
bool HasText(CodedString text) {
    return text && *text;
}

// Stays squared to spare the root, so AtNameFadeOpacity has squared limits as well. The agent's
// position is read without a check here; Fade validates the agent first.
float DistanceSquaredToCamera(AgentId agent) {
    const AtAgentSource& src = AtGetAgentSource();
    Vec3 camera = {0, 0, 0}, p = {0, 0, 0};
    src.cameraPosition(&camera);
    src.position(agent, &p);
    return (camera.x - p.x) * (camera.x - p.x) + (camera.y - p.y) * (camera.y - p.y) +
           (camera.z - p.z) * (camera.z - p.z);
}

// ---- Name plate ----

class CAtName : public CAtAvoid {
public:
    explicit CAtName(HFrame frame) : CAtAvoid(frame) {}
    void OnCreate(const AgentNameRec& record);
    void SetTexts(const AgentNameRec& record);
    void BadgeUpdate();
    void Fade();
    void SetFading(bool fading);

    // A bit mask, one bit per badge. Zero means none, and NameLayout widens the badge rectangle by
    // the number of set bits.
    uint32_t m_badges = 0;
};

// Applies one record line to its text child. The flags are sent only for the name line, always
// with 0x10 added; the description passes 0 and they are ignored.
void SetupLine(HFrame line, CodedString text, GrColor colour, int32_t style, uint32_t flags, bool name) {
    CtlTextMlSetCodedText(line, text);
    // A colour whose top byte (alpha) is zero means "none given": 0x00FF0000 sends nothing and the
    // line keeps the colour it has, while 0xFFFF0000 is sent.
    if (colour >> 24)
        FrameSendMsg(line, 94, reinterpret_cast<void*>(uintptr_t(colour)), nullptr);
    if (name)
        FrameSendMsg(line, 96, reinterpret_cast<void*>(uintptr_t(flags | 0x10)), nullptr);
    FrameSetTextStyle(line, style);
}

// Used both at creation and on a name change, and needs both line children to exist. It settles
// AT_FLAG_NO_DESCRIPTION, which BadgeUpdate and NameContent read, so it has to run before
// BadgeUpdate.
void CAtName::SetTexts(const AgentNameRec& record) {
    const HFrame name = FrameGetChild(m_frame, NAME_CHILD_NAME);
    const HFrame description = FrameGetChild(m_frame, NAME_CHILD_DESCRIPTION);
    SetupLine(name, record.name, record.nameColour, record.nameStyle, record.nameFlags, true);
    if (HasText(record.description)) {
        SetupLine(description, record.description, record.descriptionColour, record.descriptionStyle, 0,
                  false);
        FrameShow(description, true);
        m_flags &= ~AT_FLAG_NO_DESCRIPTION;
    } else {
        // The empty line is hidden, not destroyed: NameMeasure asserts that both children exist
        // and leaves a hidden description out of the size.
        FrameShow(description, false);
        m_flags |= AT_FLAG_NO_DESCRIPTION;
    }
}

// The order matters: the line children come first because SetTexts fills them, and SetTexts comes
// before BadgeUpdate, which passes on whether there is a description.
void CAtName::OnCreate(const AgentNameRec& record) {
    m_agent = record.agent;
    for (uint32_t code : {NAME_CHILD_NAME, NAME_CHILD_DESCRIPTION}) {
        const HFrame line = FrameCreate(m_frame, 0x300, code, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(line, 0, 0xFFFFFFFFu);
    }
    SetTexts(record);
    if (record.background)
        m_flags |= AT_FLAG_BACKGROUND;
    const AtAgentSource& src = AtGetAgentSource();
    // The same top status bit that AtNameProc tests again on UI_MSG_AGENT_STATUS.
    if (src.statusFlags(m_agent) & 0x80000000u)
        m_flags |= AT_FLAG_SIDE_ICON;
    // A player id of zero means that no player belongs to the agent, and the mask then stays zero.
    if (const uint32_t player = src.playerId(m_agent))
        m_badges = CharCliPlayerGetFlags(player);
    BadgeUpdate();
    Hide();
    if (record.clickable)
        m_flags |= AT_FLAG_CLICKABLE;
    // Applies the preference as it stands now; the registration below brings later changes to
    // AtNameProc, which calls SetFading again.
    SetFading(!PrefGetFlag(NAME_FADE_PREF));
    FrameRegisterMsg(m_frame, UI_MSG_PREF_FLAG_CHANGED);
}

// The badge child is made on first need. With a zero mask an existing child is only hidden; with a
// non-zero one it is shown and sent the new mask, or created with the mask as its create
// parameter.
void CAtName::BadgeUpdate() {
    FrameInvalidate(m_frame);
    HFrame badges = FrameGetChild(m_frame, NAME_CHILD_BADGES);
    if (!m_badges) {
        if (badges)
            FrameShow(badges, false);
        return;
    }
    if (badges) {
        FrameShow(badges, true);
        FrameSendMsg(badges, 86, reinterpret_cast<void*>(uintptr_t(m_badges)), nullptr);
    } else {
        badges = FrameCreate(m_frame, 0, NAME_CHILD_BADGES, GmCtlBadgeListProc,
                             reinterpret_cast<void*>(uintptr_t(m_badges)), nullptr);
        FrameSetMouseFlags(badges, 0, 0xFFFFFFFFu);
    }
    // Sent on every update with badges, even if the mask is the same, because SetTexts may have
    // added or removed the description. The value is 1 for a plate with the name line alone, 0
    // with two lines.
    FrameSendMsg(badges, 89, reinterpret_cast<void*>(uintptr_t((m_flags & AT_FLAG_NO_DESCRIPTION) ? 1 : 0)),
                 nullptr);
}

// If the agent no longer validates, the plate keeps its last opacity and no position is asked for.
void CAtName::Fade() {
    if (!AtGetAgentSource().validate(m_agent))
        return;
    FrameSetOpacity(m_frame, AtNameFadeOpacity(DistanceSquaredToCamera(m_agent)));
}

// The plate receives the update message only while it fades. Switching off must also restore full
// opacity, or the last faded value would remain; switching on fades at once and does not wait for
// the next update.
void CAtName::SetFading(bool fading) {
    if (!fading) {
        FrameUnregisterMsg(m_frame, FRAME_MSG_UPDATE);
        FrameSetOpacity(m_frame, 1.0f);
    } else {
        FrameRegisterMsg(m_frame, FRAME_MSG_UPDATE);
        Fade();
    }
}

// The size NameLayout later divides up, so the margins and gaps in the two have to be changed
// together. Both lines must exist, though the description may be hidden.
Vec2 NameMeasure(HFrame frame, float w, float h) {
    const HFrame name = FrameGetChild(frame, NAME_CHILD_NAME);
    const HFrame description = FrameGetChild(frame, NAME_CHILD_DESCRIPTION);
    if (!name || !description) {
        LogMsg(2, "AtName with no name or desc; child codes:");
        for (HFrame child = FrameGetRelative(frame, 3, 0); child; child = FrameGetRelative(child, 1, 0))
            LogMsg(2, "%u", FrameGetChildCode(child));
        AssertFailed(!name ? "name" : "desc", __FILE__, __LINE__);
    }
    const float lw = std::min(w, 400.0f);
    // Widths are capped at 400 however much room is offered; NameLayout repeats the cap for the
    // name.
    Vec2 n = FrameMeasure(name, {lw, h});
    const Vec2 d = FrameIsShown(description) ? FrameMeasure(description, {lw, h}) : Vec2{0, 0};
    const HFrame badges = FrameGetChild(frame, NAME_CHILD_BADGES);
    // Badges stand to the right of the name after a gap of 4 and are measured in the width that is
    // left, so they widen the name line and not the description.
    if (badges && FrameIsShown(badges)) {
        n.x += 4;
        n.x += FrameMeasure(badges, {lw - n.x, n.y}).x;
    }
    // For a name of 100 by 16 and a description of 80 by 12 this gives 102 by 34 (12 + 16 + 5 +
    // 1). With the description hidden the gap of 5 goes too, and the height is 17.
    return {std::max(n.x, d.x) + 2, d.y + n.y + (d.y != 0 ? 5.0f : 0.0f) + 1};
}

// Y grows upward, so the name is placed from the top edge down and the description from the bottom
// edge up. At height 34 with a name 16 high, the name spans 17 to 33 and the description 1 to 13.
void NameLayout(const CAtName& plate, float w, float h) {
    const HFrame frame = plate.m_frame;
    const HFrame name = FrameGetChild(frame, NAME_CHILD_NAME);
    const Vec2 n = FrameMeasure(name, {std::min(w - 2, 400.0f), h - 1});
    FrameSetRect(name, {1, h - n.y - 1}, n);
    const HFrame badges = FrameGetChild(frame, NAME_CHILD_BADGES);
    // Starts 3 after the name and grows by 4 for each set bit of the mask: with two badges the
    // rectangle ends at w + 10, beyond the plate's right edge.
    if (badges && FrameIsShown(badges))
        FrameSetRect(badges, {n.x + 3, h - n.y - 2},
                     {w - 1 - n.x + 4.0f * float(std::popcount(plate.m_badges)), n.y + 4});
    const HFrame description = FrameGetChild(frame, NAME_CHILD_DESCRIPTION);
    if (description && FrameIsShown(description))
        FrameSetRect(description, {1, 1}, {w - 2, h - n.y - 6});
}

// Bit n of params.layers asks for layer n to be built. The side icon is on layer 5 (0x20) and the
// background on layer 0 (1); each is set only when asked for and when its flag is on.
void NameContent(const CAtName& plate, const FrameContentParams& params) {
    const GrRect& c = params.clientRect;
    if ((plate.m_flags & AT_FLAG_SIDE_ICON) && (params.layers & 0x20)) {
        const float dims[2] = {32, 32};
        // The rectangle is a square whose side is the client height plus 10, set at the right
        // edge. For a client 20 high it runs from x1 - 2 to x1 + 28 and from y0 - 3 to y1 + 7,
        // which is 30 by 30.
        FrameSetLayerArt(plate.m_frame, {c.x1 - 2, c.y0 - 3, c.x1 + 8 + (c.y1 - c.y0), c.y1 + 7},
                         UiCtlArt::CPath(SIDE_ICON_ART), dims, 7, 0, 5, nullptr);
    }
    if (!(plate.m_flags & AT_FLAG_BACKGROUND) || !(params.layers & 1))
        return;
    // A plate with only a name gets the plain material stretched over the whole frame. One with a
    // description gets the framed art, which reaches 7 beyond the client at the sides and 9 above
    // and below.
    if (plate.m_flags & AT_FLAG_NO_DESCRIPTION) {
        if (const HGrMaterial m = AtBackgroundMaterial()) {
            float texSize[2] = {1, 1}, texStart[2] = {0, 0};
            FrameSetLayerModel(plate.m_frame, {0, 0, params.width, params.height}, m, texSize, texStart, 0,
                               nullptr);
        }
    } else {
        const float dims[2] = {32, 32};
        FrameSetLayerArtGrid(plate.m_frame, {c.x0 - 7, c.y0 - 9, c.x1 + 7, c.y1 + 9},
                             UiCtlArt::CPath(FRAMED_BACKGROUND_ART), dims, 7, 0, 0, nullptr);
    }
}

// ---- Speech bubble ----

class CAtMonolog : public CAtAvoid {
public:
    explicit CAtMonolog(HFrame frame) : CAtAvoid(frame) {}
    // An empty text (not decoded yet, or suppressed by the filter) shows nothing: the bubble stays
    // hidden, and its timer still removes it.
    void Update() override {
        if (m_text.Count() <= 1) {
            if (!(m_flags & AT_FLAG_HIDDEN))
                Hide();
            return;
        }
        CAtAvoid::Update();
        // The tail points at the speaker: once the speaker has moved along the bubble (the bubble
        // held on the screen, or first placed after it was drawn), the bubble is drawn again.
        if (std::fabs(TailAnchor() - m_tailAnchor) > 0.25f)
            FrameInvalidateLayers(m_frame, 1);
    }
    // The speaker's offset inside the placed bubble.
    float TailAnchor() const { return std::clamp(m_anchor.x - m_pos.x, 0.0f, m_rect.x1 - m_rect.x0); }
    void OnDecoded();
    void Refilter(uint32_t level);
    void Build(const FrameContentParams& params);

    // The cleaned text that is measured and drawn. Once filled it ends in a terminator, so Count()
    // is the length plus one, and a count of 0 or 1 means there is nothing to show.
    TArray<char16_t> m_text{128};
    // The decoded text before cleaning. Cleaning changes m_text in place, so a later change of the
    // filter level has to start from this copy.
    TArray<char16_t> m_unfiltered{128};
    // The initial -1 lies outside TailAnchor's range, so the first Update with a text always sees
    // a difference above 0.25 and has the bubble drawn.
    float m_tailAnchor = -1;  // TailAnchor when the bubble was last drawn
};

// The copy always ends in a terminator, added only if the source lacks one: "hi" without one
// becomes three elements, "hi" with one stays at three, and an empty source becomes a single zero.
void CopyText(TArray<char16_t>* to, const TArray<char16_t>& from) {
    to->Clear();
    for (uint32_t i = 0; i < from.Count(); ++i)
        to->Add(from[i]);
    if (!to->Count() || (*to)[to->Count() - 1])
        to->Add(0);
}

// Runs when the text child reports its decoded text. This is where the bubble first gets something
// to draw, its reading time and its visibility.
void CAtMonolog::OnDecoded() {
    const HFrame child = FrameGetChild(m_frame, SPEECH_CHILD_TEXT);
    TArray<char16_t> decoded;
    CtlTextGetDecodedText(child, &decoded);
    CopyText(&m_text, decoded);
    CopyText(&m_unfiltered, decoded);
    AtSpeechTextClean(&m_text, PrefGetChatFilterLevel(), m_flags & AT_FLAG_SHORT_TEXT);
    // A bubble with a set duration got its timer at creation and keeps it. For the others the
    // reading time is worked out from the cleaned text, so this has to follow AtSpeechTextClean.
    if (!(m_flags & AT_FLAG_TIMED)) {
        // A text decoded again (a new language) restarts the reading time rather than adding one.
        FrameKillTimer(m_frame, 0);
        FrameSetTimer(m_frame, 0, GmTextGetReadSeconds(m_text.Ptr()));
    }
    if (m_text.Count() > 1)
        Show();
    // All layers, because Build lays the text again only if the text layer was invalidated too.
    FrameInvalidateLayers(m_frame, 0xFFFFFFFFu);
}

// Cleans the kept original at the new level, so lowering the level can bring words back. Before
// anything is decoded there is nothing to do, and the timer is left alone.
void CAtMonolog::Refilter(uint32_t level) {
    if (m_text.Count() <= 1 && m_unfiltered.Count() <= 1)
        return;
    if (m_unfiltered.Count() <= 1)
        return;
    CopyText(&m_text, m_unfiltered);
    AtSpeechTextClean(&m_text, level, m_flags & AT_FLAG_SHORT_TEXT);
    FrameInvalidateContent(m_frame);
}

// Returns null if the texture cannot be created. Otherwise the caller owns the material and has to
// close it, as Build does; the texture handle is closed here.
HGrMaterial BubbleMaterial() {
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(BUBBLE_TEXTURE), 0x30);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, arg = 402;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003e0, 0);
    GrTextureClose(texture);
    return material;
}

void CAtMonolog::Build(const FrameContentParams& params) {
    const GrRect& c = params.clientRect;
    // Remembers the offset this drawing uses; Update compares against it to decide whether the
    // tail has moved enough to draw again.
    m_tailAnchor = TailAnchor();
    const float t = AtBubbleTail(m_anchor.x - m_pos.x, m_rect.x1 - m_rect.x0, c.x1 - c.x0);
    FrameModelGeometry g;
    AtBubbleGeometry(c, t, &g);
    // Material and model are made anew for each drawing, and both handles are closed here after
    // the layer has been given the model. If either cannot be made, the text below is still laid.
    if (const HGrMaterial material = BubbleMaterial()) {
        if (const HGrModel model = FrameModelCreate(g, material)) {
            // The frame's opacity goes into the top byte over white: 0.5 gives floor(127.5) = 127,
            // so the colour is 0x7FFFFFFF.
            const auto alpha = uint32_t(std::floor(FrameGetOpacity(m_frame) * 255));
            GrModelSetColor(model, GrColor((alpha << 24) | 0xFFFFFF));
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            FrameSetLayerModels(m_frame, 1, &model, 0);
            FrameGetModelOps().close(model);
        }
        HandleClose(reinterpret_cast<HandleRec*>(material));
    }
    // The text layer is built again only when it was invalidated with the bubble (not when the
    // tail alone moved). It is placed from the client rectangle's corner, so it is laid in the
    // client's own coordinates: laid at the client rectangle as the frame sees it, it would stand
    // that rectangle's insets further up and right, over the bubble's top edge.
    if (m_text.Count() > 1 && (params.layers & (1u << FRAME_LAYER_TEXT)))
        FrameSetText(m_frame, m_text.Ptr(), -1, {0, 0, c.x1 - c.x0, c.y1 - c.y0}, 0, FRAME_TEXT_STYLE_DEFAULT,
                     0, 0, nullptr, nullptr, FRAME_LAYER_TEXT);
}

// ---- Party marker ----

class CAtParty : public CAtAvoid {
public:
    explicit CAtParty(HFrame frame) : CAtAvoid(frame) {}
    TArray<char16_t> m_partyText{128};
    GrColor m_colour = 0;
};

// A marker has either the count or the label, never both, depending on the record's count at
// creation. Size and measure treat whichever exists as the text.
HFrame PartyText(HFrame frame) {
    const HFrame count = FrameGetChild(frame, PARTY_CHILD_COUNT);
    return count ? count : FrameGetChild(frame, PARTY_CHILD_LABEL);
}

}  // namespace

// Must run before markers are created if they are to show an icon. A second start without a
// shutdown between asserts, since it would overwrite the list still held.
void AtPartyStartup() {
    if (s_partyIconList)
        AssertFailed("!s_iconList", __FILE__, __LINE__);
    s_partyIconList =
        FrameImageListCreateFromArt(17, 7, 0, {16, 16}, {16, 16}, UiCtlArt::CPath(PARTY_ICON_ART), 1);
}

void AtPartyShutdown() {
    if (s_partyIconList)
        FrameImageListClose(s_partyIconList);
    // Cleared so that the module can be started again and a repeated shutdown does nothing.
    s_partyIconList = nullptr;
}

}  // namespace AgentText

using namespace AgentText;

// Opaque up to a distance of 1000 and 0.55 from 3000 on; the constants are those distances
// squared. The fall is linear in the squared distance: at 2000, t is 3000000 / 8000000 = 0.375 and
// the opacity about 0.83.
float AtNameFadeOpacity(float distanceSquared) {
    const float t = std::clamp((distanceSquared - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    return 0.55f + 0.45f * (1 - t);
}

// Returns where the tail, 8 wide, begins inside the content, keeping 4 free at either side. For a
// placed width of 100 and a content width of 92, an offset of 50 gives 46, 0 gives 4 and 100 gives
// 80. In content narrower than 16 the lower bound of 4 wins.
float AtBubbleTail(float anchorOffset, float placedWidth, float contentWidth) {
    const float a = std::clamp(anchorOffset, 0.0f, placedWidth);
    return std::max(std::min(a - 4, contentWidth - 12), 4.0f);
}

// Builds a grid of 6 by 4 vertices. The outer columns, the tail column and the top and bottom rows
// keep their size while the parts between stretch, so corners and tail are not distorted. The
// bottom row, 10 high, holds the tail.
void AtBubbleGeometry(const GrRect& c, float tail, FrameModelGeometry* g) {
    const float xs[6] = {c.x0, c.x0 + 4, c.x0 + tail, c.x0 + tail + 8, c.x1 - 4, c.x1};
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float ys[4] = {c.y0, c.y0 + 10, c.y1 - 4, c.y1};
    // Runs from 1 down to 0 because y grows upward while the texture's v grows downward.
    const float vs[4] = {1, 0.84375f, 0.0625f, 0};
    g->vertices.Clear();
    g->indices.Clear();
    // Added column by column, so the vertex at a column and row has the index col * 4 + row; the
    // triangles below rely on this.
    for (uint32_t col = 0; col < 6; ++col)
        for (uint32_t row = 0; row < 4; ++row)
            g->vertices.Add({xs[col], ys[row], 0, us[col], vs[row]});
    for (uint32_t col = 0; col < 5; ++col)
        for (uint32_t row = 0; row < 3; ++row) {
            // Two triangles for each of the 15 cells. Column 1, row 2 gives v = 6 and the
            // triangles 6, 10, 11 and 6, 11, 7.
            const auto v = uint16_t(col * 4 + row);
            for (uint16_t i : {v, uint16_t(v + 4), uint16_t(v + 5), v, uint16_t(v + 5), uint16_t(v + 1)})
                g->indices.Add(i);
        }
}

// Works in place, and the order counts: links and tags are taken out before the chat filter, so it
// sees the words as they will be drawn, and the shortening comes last, so it measures the final
// length.
void AtSpeechTextClean(TArray<char16_t>* text, uint32_t level, bool shortText) {
    // The text ends at its first terminator: nothing behind one may be drawn into it.
    if (!text->Count() || (*text)[text->Count() - 1])
        text->Add(0);
    text->SetCountFewer(StrLen(text->Ptr()) + 1);
    const uint32_t before = text->Count();
    // Leaves out the terminator, so the searches below never reach it.
    auto len = [&] { return text->Count() - 1; };
    auto find = [&](char16_t ch, uint32_t from) {
        for (uint32_t i = from; i < len(); ++i)
            if ((*text)[i] == ch)
                return i;
        return uint32_t(-1);
    };
    // Link groups "[name;id]" keep their names.
    for (uint32_t pos = 0;;) {
        // "[Sword;12]" has its semicolon at 6 and its closing bracket at 9; the three characters
        // from 6 are deleted, which leaves "[Sword]", and the search goes on at 7, behind the
        // bracket.
        const uint32_t open = find(u'[', pos);
        if (open == uint32_t(-1))
            break;
        const uint32_t semi = find(u';', open + 1);
        const uint32_t close = semi == uint32_t(-1) ? uint32_t(-1) : find(u']', semi + 1);
        // A group without a semicolon or closing bracket, or with an empty name or id, ends the
        // pass; it and whatever follows stay as they are.
        if (close == uint32_t(-1) || semi == open + 1 || close == semi + 1)
            break;
        text->DeleteRange(semi, close - semi);
        pos = semi + 1;
    }
    // Paragraph tags go.
    for (uint32_t pos = 0;;) {
        const uint32_t lt = find(u'<', pos);
        if (lt == uint32_t(-1))
            break;
        // The length test comes first so that the two characters behind the bracket are inside the
        // text. A bracket that does not open "<p>" ends the pass.
        if (lt + 3 > len() || (*text)[lt + 1] != u'p' || (*text)[lt + 2] != u'>')
            break;
        text->DeleteRange(lt, 3);
        // The following text has moved up to this place, so the search resumes here and finds a
        // second tag directly behind the first.
        pos = lt;
    }
    // The passes above only delete, so the text cannot have grown.
    if (text->Count() > before)
        AssertFailed("text->Count() >= newText.Count()", __FILE__, __LINE__);
    ChatFilterText(text->Ptr(), level);
    // The filter works on the bare buffer and cannot adjust the array's count, so the count is
    // taken again from the terminator.
    text->SetCountFewer(uint32_t(StrLen(text->Ptr())) + 1);
    // A text of exactly 31 characters stays whole; one of 40 keeps its first 28 and gets three
    // dots. Cutting the count drops the old terminator, so a new one is added with the dots.
    if (shortText && len() > SHORT_TEXT_LIMIT) {
        text->SetCountFewer(28);
        for (char16_t ch : {u'.', u'.', u'.', u'\0'})
            text->Add(ch);
    }
}

// ---- Procedures ----

uint32_t AtNameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Null until FRAME_MSG_CREATE has stored the object and again after AtDelete, so messages that
    // can arrive outside that span test it.
    auto* plate = AtObject<CAtName>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            if (plate)
                NameContent(*plate, *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_CREATE: {
            const auto* record = static_cast<const AgentNameRec*>(AtCreateParam(data));
            if (!record)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            if (!record->name)
                AssertFailed("create.name", __FILE__, __LINE__);
            // Stored in the frame's parameter before OnCreate, so that a message reaching this
            // procedure while the children are being made finds the plate.
            plate = NEW(CAtName, hdr.frameId);
            *hdr.param = plate;
            plate->OnCreate(*record);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The plate's children must live as long as it does, since measuring relies on them;
            // one may be destroyed only while the whole plate is going.
            if (notify->notifyId == FRAME_NOTIFY_DESTROYED && !FrameIsDestroying(hdr.frameId))
                AssertFailed("FrameIsDestroying(hdr.frameId)", __FILE__, __LINE__);
            return 0;
        }
        case FRAME_MSG_SIZE:
            if (plate) {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                NameLayout(*plate, size->width, size->height);
            }
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = NameMeasure(hdr.frameId, msg->width, msg->height);
            return 0;
        }
        case FRAME_MSG_UPDATE:
            if (plate)
                plate->Fade();
            return 0;
        // msg[0] is the agent and msg[1] its new status flags. Only the icon depends on them, so
        // only layer 5 is built again.
        case UI_MSG_AGENT_STATUS: {
            const auto* msg = static_cast<const uint32_t*>(data);
            if (!plate || msg[0] != plate->m_agent)
                AssertFailed("msg.agentId == m_agent", __FILE__, __LINE__);
            plate->m_flags = (msg[1] & 0x80000000u) ? plate->m_flags | AT_FLAG_SIDE_ICON
                                                    : plate->m_flags & ~AT_FLAG_SIDE_ICON;
            FrameInvalidateLayers(hdr.frameId, 0x20);
            return 0;
        }
        case UI_MSG_AGENT_NAME_TAG_CHANGE: {
            const auto* record = static_cast<const AgentNameRec*>(data);
            if (!FrameGetChild(hdr.frameId, NAME_CHILD_NAME))
                AssertFailed("name", __FILE__, __LINE__);
            if (!FrameGetChild(hdr.frameId, NAME_CHILD_DESCRIPTION))
                AssertFailed("description", __FILE__, __LINE__);
            if (!record || !record->name)
                AssertFailed("msg.name", __FILE__, __LINE__);
            // Comes before BadgeUpdate, which tells the badge list whether there is a description
            // now.
            plate->SetTexts(*record);
            plate->m_flags = record->background ? plate->m_flags | AT_FLAG_BACKGROUND
                                                : plate->m_flags & ~AT_FLAG_BACKGROUND;
            plate->m_flags =
                record->clickable ? plate->m_flags | AT_FLAG_CLICKABLE : plate->m_flags & ~AT_FLAG_CLICKABLE;
            plate->BadgeUpdate();
            // The icon's square follows the client's height, which new texts can change, so a
            // plate with an icon has layer 5 built again along with the background.
            FrameInvalidateLayers(hdr.frameId, (plate->m_flags & AT_FLAG_SIDE_ICON) ? 0x21 : 0x1);
            return 0;
        }
        case UI_MSG_PLAYER_FLAGS: {
            const auto* msg = static_cast<const uint32_t*>(data);
            if (!plate)
                return 0;
            // Both tables come from the server: a badge change for a player this plate's agent does
            // not (or no longer) carry is stale, not a fault.
            if (msg[0] != AtGetAgentSource().playerId(plate->m_agent)) {
                LogMsg(1, "Name plate of agent %u: badges of player %u ignored\n", plate->m_agent, msg[0]);
                return 0;
            }
            // msg[0] is the player and msg[2] the whole new mask, which replaces the old one.
            plate->m_badges = msg[2];
            plate->BadgeUpdate();
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* msg = static_cast<const uint32_t*>(data);
            // msg[1] is the preference's new value, negated as in OnCreate. Other preferences are
            // ignored.
            if (plate && msg[0] == NAME_FADE_PREF)
                plate->SetFading(!msg[1]);
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}

// A bubble starts hidden, hands its coded text to a child to decode, appears through OnDecoded
// when the child reports back, and fades away when timer 0 fires.
uint32_t AtMonologProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* bubble = AtObject<CAtMonolog>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_HIDDEN;
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            if (bubble && (static_cast<const FrameContentParams*>(data)->layers & 1))
                bubble->Build(*static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_CREATE: {
            const auto* record = static_cast<const AgentSpeechRec*>(AtCreateParam(data));
            if (!record)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            bubble = NEW(CAtMonolog, hdr.frameId);
            *hdr.param = bubble;
            bubble->m_agent = record->agent;
            bubble->m_flags |= AT_FLAG_HIDDEN;
            if (record->shortText)
                bubble->m_flags |= AT_FLAG_SHORT_TEXT;
            // Given in milliseconds, while the timer takes seconds: 2500 becomes 2.5. The flag
            // stops OnDecoded from replacing this timer; a zero duration leaves the timing to
            // OnDecoded.
            if (record->duration) {
                FrameSetTimer(hdr.frameId, 0, float(record->duration) / 1000.0f);
                bubble->m_flags |= AT_FLAG_TIMED;
            }
            // This child serves to decode the text; the bubble draws the cleaned copy itself in
            // Build.
            const HFrame text =
                FrameCreate(hdr.frameId, 0x100001, SPEECH_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
            const GrColor white = 0xffffffff;
            FrameSendMsg(text, 89, const_cast<GrColor*>(&white), nullptr);
            if (record->text)
                CtlTextSetCodedText(text, record->text);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER);
            FrameRegisterMsg(hdr.frameId, UI_MSG_CHAT_FILTER_CHANGED);
            FrameEnable(hdr.frameId, false);
            bubble->m_flags |= AT_FLAG_ANCHOR_HEAD;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        // The 10 matches the height of the row that holds the tail in AtBubbleGeometry and the 4s
        // its borders; change them together.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {4, 10, 4, 4};
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (bubble && notify->childCode == SPEECH_CHILD_TEXT && notify->notifyId == FRAME_NOTIFY_EX)
                bubble->OnDecoded();
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Text is measured at no more than 256 wide, plus 2 each way. With nothing decoded the
            // result is 2 by 2.
            Vec2 size = {0, 0};
            if (bubble && bubble->m_text.Count() > 1)
                size = FrameGetTextExtent(hdr.frameId, bubble->m_text.Ptr(), -1,
                                          {0, 0, std::min(msg->width, 256.0f), msg->height}, 0,
                                          FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            *msg->result = {size.x + 2, size.y + 2};
            return 0;
        }
        case FRAME_MSG_TIMER:
            // Set either from the record's duration or from the reading time. The bubble is faded
            // out first and destroyed by the fade.
            if (static_cast<const FrameTimerMsg*>(data)->timerId == 0)
                FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, 1.0f, FRAME_FADE_DESTROY);
            return 0;
        case FRAME_MSG_RENDER:
            return 0;
        case UI_MSG_CHAT_FILTER_CHANGED:
            // A message without data means that the level is to be read from the preferences.
            if (bubble)
                bubble->Refilter(data ? *static_cast<const uint32_t*>(data) : PrefGetChatFilterLevel());
            return 0;
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}

// Shows a count with an icon for more than one member, or one player's name. Children do the
// drawing, so no content is built here.
uint32_t AtPartyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* marker = AtObject<CAtParty>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            return 0;
        case FRAME_MSG_CREATE: {
            const auto* record = static_cast<const AgentPartyRec*>(AtCreateParam(data));
            if (!record)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            marker = NEW(CAtParty, hdr.frameId);
            *hdr.param = marker;
            // The player's agent is looked up once, at creation.
            marker->m_agent = CharCliPlayerGetAgent(record->player);
            if (record->count > 1) {
                CtlImageListImage image = {s_partyIconList, 0};
                FrameCreate(hdr.frameId, 0x300, PARTY_CHILD_ICON, CtlImageListProc,
                            s_partyIconList ? &image : nullptr, nullptr);
                const HFrame count =
                    FrameCreate(hdr.frameId, 0xa4000, PARTY_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
                TArray<char16_t> coded;
                // The text control takes coded text, so the number is encoded as a parameter and
                // not written out as digits.
                TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, record->count, TEXT_PARAM_END);
                CtlTextSetCodedText(count, coded.Ptr());
                FrameSendMsg(count, 90, reinterpret_cast<void*>(uintptr_t(record->colour)), nullptr);
                FrameSendMsg(count, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
            } else {
                // The marker names the player: its label keeps the name line (no "professions
                // only" style).
                const HFrame label = FrameCreate(hdr.frameId, 0xa300 & ~GM_NAME_LABEL_STYLE_NO_NAME,
                                                 PARTY_CHILD_LABEL, GmAgentNameLabelProc, nullptr, nullptr);
                FrameSendMsg(label, GM_NAME_LABEL_MSG_SET_PLAYER,
                             reinterpret_cast<void*>(uintptr_t(record->player)), nullptr);
                GrColor colour = record->colour;
                FrameSendMsg(label, GM_NAME_LABEL_MSG_SET_COLOUR, &colour, nullptr);
                FrameSendMsg(label, GM_NAME_LABEL_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(0x10)),
                             nullptr);
            }
            marker->m_colour = record->colour;
            FrameSetTextStyle(hdr.frameId, 0);
            marker->Hide();
            marker->m_flags |= AT_FLAG_CLICKABLE | AT_FLAG_ANCHOR_HEAD;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        // Mirrors the measuring below. A text of 20 by 12 with an icon measures 41 by 20; here the
        // text goes to x 2, y 4 and the icon to x 23, y 2, ending at 39 with 2 left as margin.
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame text = PartyText(hdr.frameId);
            const Vec2 t = text ? FrameMeasure(text, {0, 0}) : Vec2{0, 0};
            if (text)
                FrameSetRect(text, {2, (size->height - t.y) / 2}, t);
            if (const HFrame icon = FrameGetChild(hdr.frameId, PARTY_CHILD_ICON))
                FrameSetRect(icon, {2 + t.x + 1, (size->height - 16) / 2}, {16, 16});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const HFrame text = PartyText(hdr.frameId);
            Vec2 s = text ? FrameMeasure(text, {msg->width, msg->height}) : Vec2{0, 0};
            if (FrameGetChild(hdr.frameId, PARTY_CHILD_ICON)) {
                // The icon's 16 and the gap of 1 before it; the marker is also made at least as
                // high as the icon.
                s.x += 17;
                s.y = std::max(s.y, 16.0f);
            }
            *msg->result = {s.x + 4, s.y + 4};
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}
