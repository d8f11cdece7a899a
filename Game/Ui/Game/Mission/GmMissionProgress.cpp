// The mission's progress bars (one entry per bar the mission client publishes, arranged by the
// panel's shape and the screen quarter it sits in) and the match overview (a ring of team cards
// that fade in one after another at the start of a team map, stay ten seconds and fade out).
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Sent from the panel to its entries and from an entry to its bar, with the orientation itself as
// the data pointer: 0 for horizontal, 1 for vertical.
constexpr uint32_t PROGRESS_MSG_ORIENTATION = 86;
// The progress control counts in whole steps, so a fraction of 1 is position 2048.
constexpr uint32_t PROGRESS_MAX = 2048;
constexpr uint32_t ENTRY_ART = 143005;
// The least length of a bar along its direction; the thickness below is the fixed size across it.
constexpr float BAR_MIN = 150.0f;
constexpr float BAR_THICKNESS = 16.0f;

// The id is the first word of the create parameter and also of the added and removed messages, so
// one pointer can be handed from the message to the entry and on to its bar.
uint32_t EntryIdOf(const void* createParam) {
    if (!createParam)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    return *static_cast<const uint32_t*>(createParam);
}

// The bar's progress control (the colour bar over the engine's progress bar).
class CProgressBar : public CCtlInstance {
public:
    // The control's range is set before the first `Refresh`, which already sends a position
    // counted in that range.
    void OnCreate(void* createParam) override {
        m_entryId = EntryIdOf(createParam);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        const HFrame progress = FrameCreate(m_frameId, 0x80, 0, UiCtlProgressColorProc, nullptr, nullptr);
        FrameSendMsg(progress, 90, reinterpret_cast<void*>(uintptr_t(PROGRESS_MAX)), nullptr);
        m_spring = MissionCliGetMapId() == MISSION_PROGRESS_SPRING_MAP;
        Refresh(true);
        FrameRegisterMsg(m_frameId, UI_MSG_PROGRESS_BAR_CHANGED);
        // Frame updates are only needed to move the spring; on other maps the progress control is
        // given a rate instead.
        if (m_spring)
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    // Moves the shown value one step towards the last target read and sends it on without asking
    // the mission client again. The target changes only in `Refresh(true)`.
    void OnUpdate(void* data) override {
        const auto* update = static_cast<const FrameUpdateMsg*>(data);
        if (!m_spring || !update)
            return;
        GmMissionProgressSpring(update->smoothed, m_target, &m_shown, &m_velocity);
        Refresh(false);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }
    // The bar takes the length it is offered but at least 150, so an offer of 100 wide gives 150 x
    // 16. The entry sets the orientation beforehand, as it decides which side is the length.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        if (m_orientation == 0)
            *msg->result = {std::max(msg->width, BAR_MIN), BAR_THICKNESS};
        else if (m_orientation == 1)
            *msg->result = {BAR_THICKNESS, std::max(msg->height, BAR_MIN)};
        else
            AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    }

    // A bar that has gone (its fade still runs) keeps the values it showed last.
    void Refresh(bool read) {
        // With `read` the values come from the mission client, without it the stored ones are sent
        // again. If the client no longer knows the bar, the last values stay; if it never did,
        // nothing is sent at all.
        if (read) {
            // Read into a local first, so that a failed request cannot spoil the values kept in
            // `m_info`.
            MissionProgressInfo info;
            if (MissionCliGetProgress(m_entryId, &info))
                m_info = info;
            else if (!m_known)
                return;
            m_known = true;
            m_target = m_info.fraction;
        }
        const HFrame progress = FrameGetChild(m_frameId, 0);
        // A spring sends its eased position on each update and no rate, while the plain bar sends
        // the fraction as it is and then the rate.
        if (m_spring) {
            FrameSendMsg(progress, 88, reinterpret_cast<void*>(uintptr_t(GmMissionProgressPosition(m_shown))),
                         nullptr);
        } else {
            FrameSendMsg(progress, 88,
                         reinterpret_cast<void*>(uintptr_t(GmMissionProgressPosition(m_info.fraction))),
                         nullptr);
            // The rate is a fraction as well and is scaled to the control's steps: 0.1 becomes
            // 204.8.
            float rate = m_info.rate * float(PROGRESS_MAX);
            FrameSendMsg(progress, 89, &rate, nullptr);
        }
        FrameSendMsg(progress, UI_CTL_PROGRESS_COLOR_MSG_SET_RATE,
                     reinterpret_cast<void*>(intptr_t(m_info.value)), nullptr);
        GrColor fill = m_info.x, border = m_info.y;
        FrameSendMsg(progress, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL, &fill, nullptr);
        FrameSendMsg(progress, UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER, &border, nullptr);
    }

    uint32_t m_entryId;
    uint32_t m_orientation;
    // Decided once on creation from the map; it selects both the update registration and the way
    // `Refresh` sends the position.
    bool m_spring;
    // Set once a read has succeeded, so from then on `m_info` holds something worth showing.
    bool m_known;
    // The spring's own state: the fraction on screen, the one it moves to and its speed. The
    // update handler changes the first and the last, a read only the target.
    float m_shown;
    float m_target;
    float m_velocity;
    MissionProgressInfo m_info;
};

// A text control with a margin of its own. The client rectangle is answered here and ends the
// message, so the text control's own answer does not replace it; other messages go on to the base.
uint32_t GmMissionProgressLabelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (out) {
                *static_cast<FrameInsets*>(out) = {5, 5, 5, 2};
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// One bar with its caption: child 0 is the bar and child 1 the label. The entry keeps the caption
// and tooltip current, while the bar follows its numbers by itself; both listen to the same change
// message and compare the id.
class CProgressEntry : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_entryId = EntryIdOf(createParam);
        // The create parameter goes on unchanged, so the bar reads the same id as its entry.
        FrameCreate(m_frameId, 0x300, 0, GmMissionProgressBarProc, createParam, nullptr);
        FrameCreate(m_frameId, 0x80300, 1, GmMissionProgressLabelProc, nullptr, nullptr);
        FrameSetTooltipPlacement(m_frameId, 0, 0, {10, 12});
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_PROGRESS_BAR_CHANGED);
    }
    void OnMove(void* data) override {
        const auto* move = static_cast<const FrameMoveMsg*>(data);
        const Rect r = FrameGetFrameRect(m_frameId);
        const Vec2 screen = FrameGetScreenRect();
        (void)move;
        // Screen y grows upwards, so a middle below half the height is the lower half of the
        // screen.
        const bool lower = (r.y0 + r.y1) / 2 < screen.y / 2;
        const bool left = screen.x / 2 > (r.x0 + r.x1) / 2;
        // The placement is set again only when the entry has crossed into another quarter, not on
        // each move.
        if (lower != m_lower || left != m_left) {
            m_lower = lower;
            m_left = left;
            FrameSetTooltipPlacement(m_frameId, 0, 0, left ? Vec2{12, 10} : Vec2{10, 12});
        }
    }
    void OnContent(void* data) override {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params && (params->layers & 1)) {
            const float dims[2] = {32, 32};
            FrameSetLayerArtGrid(m_frameId, {0, 0, params->width, params->height}, UiCtlArt::CPath(ENTRY_ART),
                                 dims, 7, 0, 0, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        const HFrame label = FrameGetChild(m_frameId, 1);
        // The label is placed first and takes its height off the top of the margins; the bar then
        // fills what remains. Upright, the label is hidden and the bar gets the whole entry.
        if (m_orientation == 0) {
            FrameMarginsParams params = {};
            FramePlaceInMargins(label, FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_V,
                                &margins, &params);
        }
        FrameMarginsParams params = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V, &margins,
                            &params);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const HFrame bar = FrameGetChild(m_frameId, 0);
        if (m_orientation == 0) {
            // Both heights are measured at the offered width because the caption may wrap: a label
            // 20 high and the bar's 16 make an entry 36 high.
            const float h = FrameMeasure(FrameGetChild(m_frameId, 1), {msg->width, 0}).y +
                            FrameMeasure(bar, {msg->width, 0}).y;
            *msg->result = {msg->width, h};
        } else if (m_orientation == 1) {
            *msg->result = {FrameMeasure(bar, {0, msg->height}).x, msg->height};
        } else {
            AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
        }
    }

    void Refresh() {
        MissionProgressInfo info;
        if (!MissionCliGetProgress(m_entryId, &info))
            return;  // gone: the fading entry keeps what it showed
        // An empty caption arrives as none: the label stays empty.
        CtlTextSetCodedText(FrameGetChild(m_frameId, 1), info.text1 ? info.text1 : TextEncodeId(0));
        // The tooltip takes its size in bytes with the terminator: five characters are (5 + 1) * 2
        // = 12. Without a text an earlier tooltip is removed, so a changed bar does not keep the
        // old one.
        if (info.text2 && info.text2[0])
            FrameSetTooltip(
                m_frameId, 0, UiTipTextProc, info.text2,
                uint32_t((std::char_traits<char16_t>::length(info.text2) + 1) * sizeof(char16_t)));
        else
            FrameClearTooltip(m_frameId);
    }
    void SetOrientation(uint32_t orientation) {
        if (orientation >= MISSION_PROGRESS_ORIENTATIONS)
            AssertFailed("orientation < MISSION_PROGRESS_ORIENTATIONS", __FILE__, __LINE__);
        // The panel sends the orientation on each of its layouts. Without this return each of them
        // would ask for another layout of the entry.
        if (orientation == m_orientation)
            return;
        m_orientation = orientation;
        // The bar has to know the new orientation before the relayout below, since it is measured
        // by it.
        FrameSendMsg(FrameGetChild(m_frameId, 0), PROGRESS_MSG_ORIENTATION,
                     reinterpret_cast<void*>(uintptr_t(orientation)), nullptr);
        FrameShow(FrameGetChild(m_frameId, 1), orientation == 0);
        FrameRelayout(m_frameId);
    }

    uint32_t m_entryId;
    uint32_t m_orientation;
    bool m_lower;
    bool m_left;
};

// The panel itself. It creates an entry for each bar added, using the bar's id as the child code,
// and arranges the entries by its own shape and the screen quarter it is in.
class CMissionProgress : public CCtlInstance {
public:
    void OnCreate(void*) override {
        // The panel spans the place its form gives it, mostly empty world: a click there is the
        // world's. Its bars keep their own pointer for their tooltips.
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        FrameRegisterMsg(m_frameId, UI_MSG_PROGRESS_BAR_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_PROGRESS_BAR_REMOVED);
    }
    void OnMove(void*) override {
        const Rect r = FrameGetFrameRect(m_frameId);
        const Vec2 screen = FrameGetScreenRect();
        const bool lower = (r.y0 + r.y1) / 2 < screen.y / 2;
        const bool left = screen.x / 2 > (r.x0 + r.x1) / 2;
        // The quarter decides from which edge the entries are stacked, so a change of it needs a
        // new layout even though the size is the same.
        if (lower != m_lower || left != m_left) {
            m_lower = lower;
            m_left = left;
            FrameRelayout(m_frameId);
        }
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, msg->height};
    }
    void OnSize(void* data) override;
    // A bar that returns while its old entry is still fading out finds that entry by its id and
    // fades it in again. A new entry starts invisible, so it does not flash before its fade
    // begins.
    void Added(const void* data) {
        const uint32_t id = EntryIdOf(data);
        HFrame entry = FrameGetChild(m_frameId, id);
        if (!entry) {
            entry = FrameCreate(m_frameId, 0x100, id, GmMissionProgressEntryProc, const_cast<void*>(data),
                                nullptr);
            FrameSetOpacity(entry, 0.0f);
            FrameRelayout(m_frameId);
        }
        FrameFadeOpacity(entry, 0.0f, 1.0f, 0.2f, 0);
    }
    void Removed(const void* data) {
        // An id without an entry is ignored. The last argument lets the entry go once the fade has
        // ended, whereas the fade in above passes 0 and keeps it.
        if (const HFrame entry = FrameGetChild(m_frameId, EntryIdOf(data)))
            FrameFadeOpacity(entry, 1.0f, 0.0f, 0.4f, 1);
    }

    bool m_lower;
    bool m_left;
};

// A panel wider than tall stacks horizontal bars on top of each other; otherwise, also when
// square, upright bars stand side by side. Stacking starts at the screen edge nearest to the
// panel, and `along` is the length used so far, gaps included.
void CMissionProgress::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float W = size->width, H = size->height;
    const bool wide = H < W;
    float along = 0;
    for (HFrame child = FrameGetRelative(m_frameId, 1, 0); child;
         child = FrameGetRelative(m_frameId, 5, child)) {
        // Sent before measuring, because the entry measures differently in the two orientations.
        FrameSendMsg(child, PROGRESS_MSG_ORIENTATION, reinterpret_cast<void*>(uintptr_t(wide ? 0 : 1)),
                     nullptr);
        if (wide) {
            const Vec2 s = FrameMeasure(child, {W, 0});
            // In the lower half the first entry lies at the bottom and the next ones go up; in the
            // upper half they go down from the top. With H = 200 and two entries 36 high, the
            // upper half gives y = 164 and then 200 - 39 - 36 = 125.
            const float y = m_lower ? along : H - along - s.y;
            FrameSetRect(child, {m_left ? 0 : W - s.x, y}, s);
            along += s.y + 3;
        } else {
            const Vec2 s = FrameMeasure(child, {0, H});
            const float x = m_left ? along : W - along - s.x;
            FrameSetRect(child, {x, m_lower ? 0 : H - s.y}, s);
            along += s.x + 2;
        }
    }
}

// ---- The match overview ----

constexpr float CARD_WIDTH = 300.0f;
constexpr float CARD_HEIGHT = 96.0f;
constexpr float DOLL_SIZE = 96.0f;
constexpr uint32_t MAP_TYPE_RATED = 16;
// The procedure new cards create their doll with. It is read when a card is made, so
// `GmMatchSetDollProc` does not change cards that already exist.
FrameProc s_matchDollProc = GmDollProc;

// The ring of cards. Each card's child code is its team's key, from which the card finds its
// party; the ring closes itself when its last card goes.
class CMatch : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        // The array belongs to the caller, `GmMatchShow`, as a local, so it is read here and no
        // pointer to it is kept.
        const auto* keys = static_cast<const TArray<uint32_t>*>(createParam);
        if (!keys)
            AssertFailed("data.createParam", __FILE__, __LINE__);
        const uint32_t n = keys->Count();
        if (!n)
            AssertFailed("teamCount", __FILE__, __LINE__);
        m_step = 6.2831854820251465f / float(n);
        m_radius = GmMatchRadius(n);
        TArray<std::pair<uint32_t, uint32_t>> teams;
        for (uint32_t key : *keys) {
            // A team without a value gets the largest number, so that it sorts behind the others
            // instead of in front as 0 would.
            uint32_t value = MissionCliGetPartyInfoFirst(MissionCliFindPartyByKey(key, 0));
            teams.Add({key, value ? value : 0xFFFFFFFFu});
        }
        // Smaller values come first, and equal ones keep the order the keys came in. The order of
        // creation is also the order around the ring.
        if (n >= 2)
            std::stable_sort(teams.begin(), teams.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        float delay = 2.0f;
        for (const auto& team : teams) {
            // The card copies the delay while it is being created, so raising the variable
            // afterwards does not affect it. Four teams start at 2.0, 2.2, 2.4 and 2.6 s; two
            // teams appear together at 2.0 s.
            FrameCreate(m_frameId, 0x100, team.first, GmMatchTeamProc, &delay, nullptr);
            if (n > 2)
                delay += 0.2f;
        }
        // A card without a party is left out; with none left the overview has nothing to show.
        if (!FrameGetRelative(m_frameId, 1, 0))
            FrameFadeOpacity(m_frameId, 1.0f, 1.0f, 0.0f, 1);
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (!notify || notify->notifyId != FRAME_NOTIFY_DESTROYED)
            return;
        const HFrame first = FrameGetRelative(m_frameId, 1, 0);
        // The card being destroyed is still in the child list when this arrives. So the last one
        // is gone when the first child is this very card and no other follows it.
        if (first == notify->childId && !FrameGetRelative(m_frameId, 5, first))
            FrameFadeOpacity(m_frameId, 1.0f, 1.0f, 0.0f, 1);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        uint32_t k = 0;
        for (HFrame card = FrameGetRelative(m_frameId, 1, 0); card;
             card = FrameGetRelative(m_frameId, 5, card), ++k) {
            const Vec2 s = FrameMeasureUnbounded(card);
            // Card 0 stands at the top, as sin 0 = 0, cos 0 = 1 and y grows upwards; the others
            // follow clockwise. With two teams the step is half a turn, so the cards are centred
            // 100 above and 100 below the middle.
            const float cx = size->width / 2 + std::sin(float(k) * m_step) * m_radius;
            const float cy = size->height / 2 + std::cos(float(k) * m_step) * m_radius;
            FrameSetRect(card, {cx - s.x / 2, cy - s.y / 2}, s);
        }
    }

    // The angle between neighbours, fixed by the number of teams at creation and not adapted when
    // cards leave.
    float m_step;
    float m_radius;
};

// One team's card. `OnCreate` leaves it invisible and starts timer 0; that timer fades it in and
// starts timer 1, which fades it out and lets it go.
class CMatchTeam : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer)
            return;
        if (timer->timerId == 0) {
            FrameFadeOpacity(m_frameId, 0.0f, 1.0f, 1.0f, 0);
            // Timer 1 starts together with the one-second fade in, so the ten seconds include it.
            // A card with a delay of 2 s begins to leave at 12 s and is gone half a second later.
            FrameSetTimer(m_frameId, 1, 10.0f);
        } else if (timer->timerId == 1) {
            FrameFadeOpacity(m_frameId, 1.0f, 0.0f, 0.5f, 1);
        }
    }
    // The doll has an opacity of its own and does not follow the card's, so it is passed on at
    // each update while the fades run. A card without a party has no doll.
    void OnUpdate(void*) override {
        float opacity = FrameGetOpacity(m_frameId);
        if (const HFrame doll = FrameGetChild(m_frameId, 3))
            FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width;
        // The texts are stacked from the top edge downwards, and `top` is the upper limit for the
        // next one. On a card 96 high a name of 20 lies at y = 76 and the next text ends at 72.
        float top = size->height;
        const HFrame name = FrameGetChild(m_frameId, 0);
        // The name may wrap, but gets two lines at most, so a long one leaves room for the two
        // texts under it. The width measured is the one it is given below, as 96 + 4 = 100.
        const float nameH =
            std::min(FrameMeasure(name, {w - DOLL_SIZE - 4, 0}).y, 2 * FrameGetFontHeight(name));
        FrameSetRect(name, {100, top - nameH}, {w - 100, nameH});
        top -= nameH + 4;
        for (uint32_t code : {1u, 2u}) {
            const HFrame text = FrameGetChild(m_frameId, code);
            const float h = FrameMeasure(text, {w - 100, 0}).y;
            FrameSetRect(text, {100, top - h}, {w - 100, h});
            top -= h + 4;
        }
        FrameSetRect(FrameGetChild(m_frameId, 3), {0, 0}, {DOLL_SIZE, DOLL_SIZE});
    }
    void OnMeasure(void* data) override {
        *static_cast<FrameMeasureMsg*>(data)->result = {CARD_WIDTH, CARD_HEIGHT};
    }
};

HFrame MatchText(HFrame card, uint32_t style, uint32_t code, int32_t textStyle, const char16_t* coded) {
    const HFrame text = FrameCreate(card, style, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, textStyle);
    CtlTextSetCodedText(text, coded);
    return text;
}

void CMatchTeam::OnCreate(void* createParam) {
    if (!createParam)
        AssertFailed("data.createParam", __FILE__, __LINE__);
    // Copied at once, since the pointer leads to a local of `CMatch::OnCreate` that changes for
    // the next card.
    const float delay = *static_cast<const float*>(createParam);
    const uint32_t party = MissionCliFindPartyByKey(FrameGetChildCode(m_frameId), 0);
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    if (!party) {
        // A team the server named without a party has no card.
        LogMsg(LOG_ERROR, "Match: team %u has no party", FrameGetChildCode(m_frameId));
        FrameFadeOpacity(m_frameId, 0.0f, 0.0f, 0.0f, 1);
        return;
    }
    TArray<char16_t> name;
    MatchText(m_frameId, 0x100, 0, 8, MissionCliGetPartyDisplayName(party, &name));
    MatchText(m_frameId, 0x80100, 1, 7,
              TextEncodeId(UiGetTextIdForType(int32_t(MissionCliGetPartyTeam(party)))));
    const uint32_t rank = MissionCliGetPartyInfoFirst(party);
    const uint32_t rating = MissionCliGetPartyInfoSecond(party);
    TArray<char16_t> rankText;
    // A rank of 0 means there is none, and a fixed text takes the place of the number.
    if (rank)
        TextEncodeToBuffer(&rankText, 4, TEXT_PARAM_NUM1, rank, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&rankText, 537);
    // The map id is checked first, so the type is asked for only when there is a valid map.
    const bool rated = MissionCliGetMapId() < MISSIONS && MissionCliGetMapType() == MAP_TYPE_RATED;
    TArray<char16_t> line;
    // The rank goes in as a coded text, because it may be a number or words. A rating of 0 is
    // shown as 1000.
    TextEncodeToBuffer(&line, rated ? 61746 : 531, TEXT_PARAM_CODED1, rankText.Ptr(), TEXT_PARAM_NUM1,
                       rating ? rating : 1000u, TEXT_PARAM_END);
    MatchText(m_frameId, 0x100, 2, 0, line.Ptr());
    const HFrame doll = FrameCreate(m_frameId, 0xF100, 3, s_matchDollProc, nullptr, nullptr);
    FrameSubclass(doll, UiCtlTipProc, 0);
    FrameSetMouseFlags(doll, 0, 0xFFFFFFFFu);
    // Every bit but 0x80 is set, so one part is left out of the hiding.
    uint32_t parts = 0xFFFFFF7Fu;
    FrameSendMsg(doll, DOLL_MSG_HIDE_PARTS, &parts, nullptr);
    const uint32_t number = MissionCliGetPartyNumber(party);
    // Stays 0 for a party without a number, and the background is then sent with that.
    uint32_t colour = 0;
    if (number)
        ConstColorGetPrimary(&colour, number);
    GmDollBackground background = {colour, 1};
    FrameSendMsg(doll, DOLL_MSG_BACKGROUND, &background, nullptr);
    FrameSendMsg(doll, DOLL_MSG_TEAM_COLORS,
                 const_cast<CompositeTabard*>(
                     reinterpret_cast<const CompositeTabard*>(MissionCliGetPartyGuildCape(party))),
                 nullptr);
    uint32_t team = number;
    FrameSendMsg(doll, DOLL_MSG_TEAM_COLOR_ID, &team, nullptr);
    GmDollPreset preset = {1, 1};
    FrameSendMsg(doll, DOLL_MSG_PRESET, &preset, nullptr);
    // Both the doll and the card start at 0, so nothing is seen until the timer's delay has
    // passed.
    float opacity = 0.0f;
    FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
    FrameSetOpacity(m_frameId, 0.0f);
    // Without the update message the doll would stay at the 0 set above while its card fades in.
    FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    FrameSetTimer(m_frameId, 0, delay);
}

}  // namespace

// One step of a critically damped spring, which reaches its target without swinging. `k`
// approximates e^-x by a short series and stays between 0 and 1 for any positive time, so a long
// frame cannot make it run away; a time of 0 changes nothing. From 0 at rest towards 1 in 0.1 s: x
// = 0.4, k = 0.671, h = -0.4, shown = 1 - 0.671 * 1.4 = 0.061, velocity = 0.671 * 1.6 = 1.073.
void GmMissionProgressSpring(float seconds, float target, float* shown, float* velocity) {
    constexpr float OMEGA = 2.0f / 0.5f;
    const float x = OMEGA * seconds;
    const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    // Taken before `*shown` is overwritten, as both results depend on the old distance.
    const float d = *shown - target;
    const float h = seconds * (*velocity + OMEGA * d);
    *shown = target + k * (d + h);
    *velocity = k * (*velocity - OMEGA * h);
}

// Rounds to the nearest step, so 0.5 gives 1024. Values below 0 become 0, which keeps the
// conversion to unsigned valid; values above 1 are not capped, so 1.5 gives 3072.
uint32_t GmMissionProgressPosition(float value) {
    return uint32_t(std::lround(double(std::max(value, 0.0f)) * PROGRESS_MAX));
}

// The ring widens with the number of cards: 100 for up to two, 200 for three and four, 240 beyond.
float GmMatchRadius(uint32_t teams) {
    return teams <= 2 ? 100.0f : teams <= 4 ? 200.0f : 240.0f;
}

uint32_t GmMissionProgressBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The instance is reached through `hdr.param`, which is not filled in yet during creation.
    // Until then every message goes straight to `UiCtlInstance`.
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CProgressBar>(hdr);
        switch (hdr.msgId) {
            case PROGRESS_MSG_ORIENTATION:
                self->m_orientation = uint32_t(uintptr_t(data));
                FrameRelayout(hdr.frameId);
                return 0;
            case UI_MSG_PROGRESS_BAR_CHANGED:
                // The change message reaches every registered bar, so each compares the id and
                // reads the client only for its own.
                if (data && *static_cast<const uint32_t*>(data) == self->m_entryId)
                    self->Refresh(true);
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CProgressBar>(hdr, data, out);
}

uint32_t GmMissionProgressEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CProgressEntry>(hdr);
        switch (hdr.msgId) {
            case PROGRESS_MSG_ORIENTATION:
                // The entry passes the orientation on to its bar from `SetOrientation`, so the
                // panel only has to address its entries.
                self->SetOrientation(uint32_t(uintptr_t(data)));
                return 0;
            case UI_MSG_PROGRESS_BAR_CHANGED:
                if (data && *static_cast<const uint32_t*>(data) == self->m_entryId)
                    self->Refresh();
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CProgressEntry>(hdr, data, out);
}

uint32_t GmMissionProgressProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CMissionProgress>(hdr);
        switch (hdr.msgId) {
            case UI_MSG_PROGRESS_BAR_ADDED:
                // A message without data is dropped here, as `EntryIdOf` treats a null pointer as
                // a failed assertion.
                if (data)
                    self->Added(data);
                return 0;
            case UI_MSG_PROGRESS_BAR_REMOVED:
                if (data)
                    self->Removed(data);
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CMissionProgress>(hdr, data, out);
}

uint32_t GmMatchProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CMatch>(hdr, data, out);
}

uint32_t GmMatchTeamProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        // Makes the card a subclass of the tip control, so what `CMatchTeam` does not handle
        // itself is left to that base.
        static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstance<CMatchTeam>(hdr, data, out);
}

// Null restores the normal doll, so a caller that put in its own can undo it without knowing the
// default.
void GmMatchSetDollProc(FrameProc proc) {
    s_matchDollProc = proc ? proc : GmDollProc;
}

void GmMatchShow(HFrame view) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || MissionCliGetMapId() >= MISSIONS)
        return;
    const uint32_t type = MissionCliGetMapType();
    // The overview belongs to these three map types; on others the call does nothing.
    if (type != 3 && type != 12 && type != 16)
        return;
    TArray<uint32_t> keys;
    keys.SetChunk(64);
    MissionCliGetTeamIds(&keys);
    // A team of several parties names its key once per party: one card each.
    TArray<uint32_t> teams;
    // Keeps the first of each key and the order: 7, 7, 3 becomes 7, 3. The keys become child codes
    // in the ring, so they have to be distinct.
    for (uint32_t key : keys)
        if (std::find(teams.begin(), teams.end(), key) == teams.end())
            teams.Add(key);
    keys = teams;
    // A single team has no opponent to show. The check also keeps `CMatch` from being created with
    // an empty list, which it asserts against.
    if (keys.Count() >= 2)
        FrameCreate(view, 0xA0, 0, GmMatchProc, &keys, nullptr);
}
