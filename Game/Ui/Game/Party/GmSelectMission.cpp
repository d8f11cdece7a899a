// The mission select window: the missions the server offers (or a random one of them) and a foe
// option (or a random one); confirming reports the choice to the opener once. The server's lists
// are trusted with nothing: mission ids outside 1..882 and repeats are left out, and lists with no
// mission or no foe option left make no window.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"

#include <algorithm>
#include <cmath>

namespace gmselectmission {

// Builds the window from three cooperating procedures: the window itself, a row per mission and a
// foe panel. Entry 0 means random in both the mission list and the foe drop list, and becomes a
// real choice only on confirming. Rows notify their list, the list notifies the window, and the
// window forwards the mission to the panel by message. To confirm, the window asks the panel for a
// value, pairs it with the mission and notifies its listener before destroying itself. Filtering
// and the checks for empty lists happen at creation, and the later random picks depend on them.
constexpr TextId TEXT_RANDOM_NAME = 841;
constexpr TextId TEXT_RANDOM_DESCRIPTION = 840;
constexpr TextId TEXT_RANDOM_FOE = 838;
constexpr TextId TEXT_RANDOM_FOE_DESCRIPTION = 839;
constexpr TextId TEXT_FOE_LABEL = 837;
constexpr TextId TEXT_CONFIRM = 31436;
constexpr TextId TEXT_CANCEL = 24;
// The numbers 86 and 87 are shared by rows, the foe panel and a row's look child, with a different
// meaning for each, so such a message makes sense only to the frame it is meant for.
constexpr uint32_t ITEM_MSG_DESELECTED = 86;
constexpr uint32_t ITEM_MSG_SELECTED = 87;
constexpr uint32_t ITEM_NOTIFY_SELECT = 8;
constexpr uint32_t ITEM_NOTIFY_ACTIVATE = 9;
constexpr uint32_t FOE_MSG_VALUE = 86;
constexpr uint32_t FOE_MSG_MISSION = 87;
constexpr uint32_t LOOK_MSG_HOVER = 86;
constexpr uint32_t LOOK_MSG_SELECTED = 87;
constexpr uint32_t MOUSE_DOUBLE = 0x1;

struct Window {
    HFrame frame = 0;
    // Holds only ids that KeepMissions let through: non-zero, below MISSIONS and without repeats.
    // That leaves 0 free for the random row and lets each id serve as its own item code.
    TArray<uint32_t> missions{64};
    bool reported = false;
};
struct Foe {
    // From each record, word[0] is the value reported on confirming, word[1] the text id in the
    // drop list and word[2] the text id of the description.
    TArray<PartyClient::SelectRecord> options{21};
};

// Expects 0 or an id that names a mission, because the looked-up data is dereferenced without a
// test. KeepMissions is what guarantees this for the rows.
TextId NameOf(uint32_t mission) {
    return mission ? ConstMissionGetClientData(mission)->name : TEXT_RANDOM_NAME;
}
TextId DescriptionOf(uint32_t mission) {
    return mission ? ConstMissionGetClientData(mission)->description : TEXT_RANDOM_DESCRIPTION;
}

// ---- List items ----

uint32_t ItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // The mission id travels in the create pointer itself, not behind it. The null that
            // the random row is created with therefore reads as mission 0.
            const uint32_t mission = uint32_t(reinterpret_cast<uintptr_t>(PtCreateParam(data)));
            const HFrame look = FrameCreate(id, 0, 0, GmCtlSelectionProc, nullptr, nullptr);
            FrameSetSiblingLayer(look, -1);
            const HFrame view = FrameCreate(id, 0x20100, 1, CtlViewProc, nullptr, nullptr);
            CtlViewSetPage(view, 0, CtlTextMlProc, nullptr);
            PtSetText(CtlViewGetPage(view), DescriptionOf(mission), true);
            const HFrame name = FrameCreate(id, 0x80100, 2, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(name, 8);
            PtSetText(name, NameOf(mission), false);
            FrameCreate(id, 0x100, 3, UiMapThumbProc, PtValue(mission), nullptr);
            // The whole row is the click's: the description's view holds a client frame and its page.
            for (const HFrame child : {look, view, name, FrameGetChild(id, 3)})
                UiCtlMouseOff(child);
            return result;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            FrameSendMsg(FrameGetChild(id, 0), LOOK_MSG_HOVER, data, nullptr);
            break;
        case ITEM_MSG_DESELECTED:
        case ITEM_MSG_SELECTED:
            // Two messages become one flag for the look: selected sends 1 and deselected sends 0.
            FrameSendMsg(FrameGetChild(id, 0), LOOK_MSG_SELECTED, PtValue(hdr.msgId == ITEM_MSG_SELECTED),
                         nullptr);
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Select goes out before activate, so that the list can take this row as its selection
            // before Confirm reads it. A listener may destroy the row during the first notify,
            // which is why the id is tested before it is used again.
            FrameNotify(id, ITEM_NOTIFY_SELECT, nullptr, nullptr);
            if (FrameIsValid(id) && mouse && (mouse->flags & MOUSE_DOUBLE))
                FrameNotify(id, ITEM_NOTIFY_ACTIVATE, nullptr, nullptr);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const float font = FrameGetFontHeight(id);
            const float h = std::ceil(font / 2);
            Rect m = {0, 0, size->width, size->height};
            FrameMarginsParams p = {};
            FramePlaceInMargins(FrameGetChild(id, 0), 0x60, &m, &p);
            // The look covers the whole row and must not use up room, so the rectangle starts
            // afresh before the thumbnail takes its share.
            m = {0, 0, size->width, size->height};
            FramePlaceInMargins(FrameGetChild(id, 3), 0xc4, &m, &p);
            // From here the rectangle is narrowed step by step and each child is placed in what
            // the earlier steps left, the name before the description. Changing the order of these
            // calls moves the texts.
            FrameMarginsInset(h, FRAME_MARGIN_LEFT | FRAME_MARGIN_BOTTOM, &m);
            FrameMarginsInset(font, FRAME_MARGIN_TOP, &m);
            FramePlaceInMargins(FrameGetChild(id, 2), 0x114, &m, &p);
            FrameMarginsInset(font, FRAME_MARGIN_BOTTOM, &m);
            FramePlaceInMargins(FrameGetChild(id, 1), 0x130, &m, &p);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // Takes the offered width unchanged and a height of 100 whatever the length of the
            // description, so rows are equally high.
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {m->width, 100};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Foe panel ----

void ShowFoeDescription(HFrame panel, const Foe* foe, uint32_t entry) {
    TextId text = TEXT_RANDOM_FOE_DESCRIPTION;
    // Entries run one ahead of the options because entry 0 is the random one: entry 3 reads
    // options[2]. The subtraction cannot wrap, as 0 never gets this far.
    if (entry) {
        if (entry - 1 >= foe->options.Count())
            AssertFailed("foeOptionIndex < m_foeOptions.Count()", __FILE__, __LINE__);
        text = foe->options[entry - 1].word[2];
    }
    PtSetText(CtlViewGetPage(FrameGetChild(panel, GM_SELECT_FOE_CHILD_DESCRIPTION)), text, true);
}

uint32_t FoeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* options = static_cast<const TArray<PartyClient::SelectRecord>*>(PtCreateParam(data));
            // The window refuses an empty list before it creates this panel. The random pick in
            // FOE_MSG_VALUE divides by the count and so needs at least one option.
            if (!options || !options->Count())
                AssertFailed("createParam.Count()", __FILE__, __LINE__);
            Foe* foe = PtObj<Foe>(hdr);
            // The panel keeps its own copy, so later messages do not depend on how long the
            // opener's list lives.
            foe->options = *options;
            const HFrame drop =
                FrameCreate(id, 0, GM_SELECT_FOE_CHILD_DROP_LIST, UiCtlDropListProc, nullptr, nullptr);
            TArray<char16_t> text;
            CtlDropListAddItem(drop, TextEncodeIdToBuffer(&text, TEXT_RANDOM_FOE), 0);
            // Option i is numbered i + 1, after the random entry's 0. ShowFoeDescription and
            // FOE_MSG_VALUE take the 1 off again, so the three places must change together.
            for (uint32_t i = 0; i < foe->options.Count(); ++i)
                CtlDropListAddItem(drop, TextEncodeIdToBuffer(&text, foe->options[i].word[1]), i + 1);
            CtlMsgSendPair99(drop, 0, 0);
            FrameSendMsg(drop, 97, PtValue(0), nullptr);
            const HFrame view =
                FrameCreate(id, 0x20100, GM_SELECT_FOE_CHILD_DESCRIPTION, CtlViewProc, nullptr, nullptr);
            CtlViewSetPage(view, 0, CtlTextMlProc, nullptr);
            // Shows the random entry's text directly instead of waiting for a change notify. The
            // view needs its page by now, since the text is written into that page.
            ShowFoeDescription(id, foe, 0);
            PtSetText(FrameCreate(id, 0x80100, GM_SELECT_FOE_CHILD_LABEL, CtlTextProc, nullptr, nullptr),
                      TEXT_FOE_LABEL, false);
            // Starts without text; FOE_MSG_MISSION fills in the name once the list reports a
            // mission to the window.
            FrameSetTextStyle(
                FrameCreate(id, 0x80100, GM_SELECT_FOE_CHILD_MISSION, CtlTextProc, nullptr, nullptr), 8);
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<Foe>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == GM_SELECT_FOE_CHILD_DROP_LIST && n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                ShowFoeDescription(id, PtObj<Foe>(hdr), CtlDropListGetSelection(n->childId));
            return 0;
        }
        case FOE_MSG_VALUE: {
            if (!out)
                AssertFailed("selectedOptionValue", __FILE__, __LINE__);
            const Foe* foe = PtObj<Foe>(hdr);
            uint32_t entry = CtlDropListGetSelection(FrameGetChild(id, GM_SELECT_FOE_CHILD_DROP_LIST));
            // No selection, or an entry past the last option, counts as random. With 5 options,
            // entries 1 to 5 are kept and 6 becomes 0.
            if (entry == CTL_DROPLIST_INDEX_NULL || entry > foe->options.Count())
                entry = 0;
            // The random option is drawn anew on each request, so two requests may give different
            // answers; Confirm asks once for each report. With 5 options, a draw of 17 picks index
            // 2, while a chosen entry 4 reads index 3.
            const uint32_t option = entry ? entry - 1 : RandomUnsigned() % foe->options.Count();
            *static_cast<uint32_t*>(out) = foe->options[option].word[0];
            return 0;
        }
        case FOE_MSG_MISSION:
            PtSetText(FrameGetChild(id, GM_SELECT_FOE_CHILD_MISSION),
                      NameOf(uint32_t(reinterpret_cast<uintptr_t>(data))), false);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const float font = FrameGetFontHeight(id);
            const float h = std::ceil(font / 2);
            Rect m = {0, 0, size->width, size->height};
            FrameMarginsInset(h, FRAME_MARGIN_LEFT | FRAME_MARGIN_TOP, &m);
            FrameMarginsInset(font, FRAME_MARGIN_BOTTOM, &m);
            FrameMarginsParams p = {};
            FramePlaceInMargins(FrameGetChild(id, GM_SELECT_FOE_CHILD_MISSION), 0x114, &m, &p);
            FrameMarginsInset(h, FRAME_MARGIN_LEFT | FRAME_MARGIN_BOTTOM, &m);
            const HFrame label = FrameGetChild(id, GM_SELECT_FOE_CHILD_LABEL);
            FramePlaceInMargins(label, 0x114 | FRAME_MARGIN_CONSUME_H, &m, &p);
            FramePlaceInMargins(FrameGetChild(id, GM_SELECT_FOE_CHILD_DROP_LIST), 0x114, &m, &p);
            // The label and the drop list share a row and move the left edge, so it is set back
            // for the description below them. The cap at the right edge keeps a panel narrower
            // than h from getting an inverted rectangle.
            m.x0 = std::min(h, m.x1);
            FrameMarginsInset(h, FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT | FRAME_MARGIN_BOTTOM, &m);
            FramePlaceInMargins(FrameGetChild(id, GM_SELECT_FOE_CHILD_DESCRIPTION), 0x130, &m, &p);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {m->width, 160};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The window ----

// The server's ids, each kept once when it names a mission.
void KeepMissions(const TArray<uint32_t>* ids, TArray<uint32_t>* missions) {
    // A null list adds nothing and so ends up like an empty one. The server's order is kept and
    // the first of any repeats wins: 5, 9, 5, 0 leaves 5, 9.
    for (uint32_t i = 0; ids && i < ids->Count(); ++i) {
        const uint32_t id = (*ids)[i];
        bool seen = false;
        for (uint32_t j = 0; j < missions->Count(); ++j)
            seen |= (*missions)[j] == id;
        // Ids are compared only with those already kept, so an id that names no mission is logged
        // as such each time it appears and never as a repeat.
        if (id == 0 || id >= MISSIONS || seen) {
            LogMsg(LOG_ERROR, "Mission select: the server listed mission %u %s; left out", id,
                   seen ? "twice" : "which names no mission");
            continue;
        }
        missions->Add(id);
    }
}

HFrame Page(HFrame window) {
    // The view's page is the list control itself, so items and selection are asked of the page and
    // not of the view.
    return CtlViewGetPage(FrameGetChild(window, GM_SELECT_MISSION_CHILD_LIST));
}

bool OnCreate(const FrameMsgHdr& hdr, const PartyUiSelectLists* lists) {
    if (!lists)
        AssertFailed("createParam.list", __FILE__, __LINE__);
    Window* window = PtObj<Window>(hdr);
    window->frame = hdr.frameId;
    KeepMissions(lists->ids, &window->missions);
    const uint32_t options = lists->records ? lists->records->Count() : 0;
    // Leaving here means that no child has been created. The missing list child is the sign by
    // which SelectMissionProc later knows a window it has to destroy or must not lay out.
    if (!window->missions.Count() || !options) {
        LogMsg(LOG_ERROR, "Mission select: %s; no window", options ? "no mission left" : "no foe option");
        return false;
    }
    const HFrame id = hdr.frameId;
    PtTextButton(id, 0x40100, GM_SELECT_MISSION_CHILD_CONFIRM, TEXT_CONFIRM);
    PtTextButton(id, 0x40100, GM_SELECT_MISSION_CHILD_CANCEL, TEXT_CANCEL);
    const HFrame view = FrameCreate(id, 0x20000, GM_SELECT_MISSION_CHILD_LIST, CtlViewProc, nullptr, nullptr);
    CtlViewSetPage(view, 0x18000, CtlFrameListSelectProc, nullptr);
    const HFrame page = CtlViewGetPage(view);
    // The list borders itself while it holds the key focus or the pointer, as the game's lists do.
    FrameSubclass(page, UiCtlSelectionLookProc, 0);
    // The random row comes first under code 0, which cannot clash with a mission because
    // KeepMissions drops 0.
    CtlFrameListAddItem(page, 0, 0, ItemProc, nullptr);
    for (uint32_t i = 0; i < window->missions.Count(); ++i)
        CtlFrameListAddItem(page, 0, window->missions[i], ItemProc, PtValue(window->missions[i]));
    // The cast only fits the records to the create parameter's type; FoeProc reads them as const
    // and copies them.
    FrameCreate(id, 0x100, GM_SELECT_MISSION_CHILD_FOE, FoeProc,
                const_cast<void*>(static_cast<const void*>(lists->records)), nullptr);
    return true;
}

void Confirm(Window* window) {
    uint32_t mission = 0;
    // Nothing selected: the confirm waits for a choice.
    if (window->reported || !CtlFrameListGetSelection(Page(window->frame), &mission))
        return;
    // The list cannot be empty, as creation refused that case. With 4 missions, a draw of 10 gives
    // index 2, the third mission.
    if (mission == 0)
        mission = window->missions[RandomUnsigned() % window->missions.Count()];
    // The panel writes its answer over this value, which remains only if no answer comes.
    uint32_t value = 0xFFFFFFFFu;
    FrameSendMsg(FrameGetChild(window->frame, GM_SELECT_MISSION_CHILD_FOE), FOE_MSG_VALUE, nullptr, &value);
    // Set before the notify, so a second confirm that arrives while the listener is still running
    // returns at the top.
    window->reported = true;
    GmSelectMissionChoice choice = {mission, value};
    // The listener may destroy this frame, which frees the window state, so the id is held in a
    // local and tested afterwards. The choice lives on the stack and is valid only during the
    // notify.
    const HFrame id = window->frame;
    FrameNotify(id, 7, &choice, nullptr);
    if (FrameIsValid(id))
        FrameDestroy(id);
}

void OnNotify(Window* window, const FrameNotifyData* n) {
    const HFrame id = window->frame;
    if (n->childCode == GM_SELECT_MISSION_CHILD_CONFIRM && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        Confirm(window);
    } else if (n->childCode == GM_SELECT_MISSION_CHILD_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        FrameDestroy(id);
    } else if (n->childCode == GM_SELECT_MISSION_CHILD_LIST && n->notifyId == 9) {
        // The list is created and filled before the foe panel, so a notify from it can arrive
        // while there is no panel yet.
        if (const HFrame foe = FrameGetChild(id, GM_SELECT_MISSION_CHILD_FOE))
            FrameSendMsg(foe, FOE_MSG_MISSION, n->data, nullptr);
    } else if (n->childCode == GM_SELECT_MISSION_CHILD_LIST && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item && item->notifyId == ITEM_NOTIFY_ACTIVATE)
            FrameSendMsg(FrameGetChild(id, GM_SELECT_MISSION_CHILD_CONFIRM), 86, nullptr, nullptr);
    }
}

void OnSize(HFrame id, const FrameSizeMsg* size) {
    Rect m = {0, 0, size->width, size->height};
    FrameMarginsParams p = {FrameMarginsParams::INPUT_WIDTH_MIN, 100, 0, 0, 0, 0, 0};
    float row = 0;
    for (const uint32_t code :
         {uint32_t(GM_SELECT_MISSION_CHILD_CANCEL), uint32_t(GM_SELECT_MISSION_CHILD_CONFIRM)}) {
        FramePlaceInMargins(FrameGetChild(id, code), 0x89, &m, &p);
        // Both placements share p, so the height has to be read before the next call overwrites
        // it. Buttons of 24 and 28 give a row of 28.
        row = std::max(row, p.placedHeight);
    }
    // A window shorter than its button row leaves the rest no room, rather than a negative one.
    m = {0, std::min(row, size->height), size->width, size->height};
    FrameMarginsParams q = {};
    // The foe panel takes its part of the rectangle first and the list gets what remains.
    FramePlaceInMargins(FrameGetChild(id, GM_SELECT_MISSION_CHILD_FOE), 0x121, &m, &q);
    FramePlaceInMargins(FrameGetChild(id, GM_SELECT_MISSION_CHILD_LIST), 0x60, &m, &q);
}

}  // namespace gmselectmission

HFrame GmSelectMissionList(HFrame window) {
    return gmselectmission::Page(window);
}

uint32_t SelectMissionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace gmselectmission;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (!OnCreate(hdr, static_cast<const PartyUiSelectLists*>(PtCreateParam(data))))
                FrameShow(hdr.frameId, false);
            return result;
        }
        case FRAME_MSG_CREATED:
            // A window with nothing to choose from goes at once; its opener finds no window.
            if (Window* window = PtObj<Window>(hdr);
                window && !FrameGetChild(hdr.frameId, GM_SELECT_MISSION_CHILD_LIST)) {
                FrameDestroy(hdr.frameId);
                // The default handling is skipped because the frame has just been destroyed.
                return 0;
            }
            break;
        case FRAME_MSG_DESTROY:
            PtObjFree<Window>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (Window* window = PtObj<Window>(hdr))
                OnNotify(window, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            // A refused window has no children to place, and a size message may also come before
            // the list exists.
            if (FrameGetChild(hdr.frameId, GM_SELECT_MISSION_CHILD_LIST))
                OnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
