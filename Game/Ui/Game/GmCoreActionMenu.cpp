// The core-action menu button: a drop menu that lists, each time it opens, what the player can do
// with its target (an agent, or a player known by name or id, who offers nothing here) and runs the
// chosen action. Its button is a flat quad whose colour tells its state.
#include "Game/Ui/Game/GmCoreAction.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <iterator>

namespace GmCoreActionMenuDetail {

constexpr uint32_t MENU_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t CHILD_MENU = 0;
constexpr uint32_t NAME_CHARS = 20;  // with the terminator
constexpr uint32_t BUTTON_MATERIAL_FLAGS = 0x20003e0;
// The button's looks by add kind: 1 pressed or open, 2 at rest, 3 under the mouse, then its image
// while pressed or open (4) and at rest (5).
constexpr GrColor BUTTON_COLOURS[] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};

constexpr TextId TEXT_ATTACK = 38887;
constexpr TextId TEXT_CALL_OUT = 38888;
constexpr TextId TEXT_EMPTY = 38889;
constexpr TextId TEXT_TALK = 38890;
constexpr TextId TEXT_GO_TO = 38891;
constexpr TextId TEXT_WORLD_ACTION_2 = 38892;
constexpr TextId TEXT_PICK_UP = 38893;
constexpr TextId TEXT_PLAYER = 38894;
constexpr TextId TEXT_GADGET = 38895;

enum : uint32_t {
    TARGET_NONE,
    TARGET_AGENT,
    TARGET_NAME,
    TARGET_ID_88,
    TARGET_ID_89,
};

// Holds one target as a kind with a value, or with a name for TARGET_NAME. SetTarget is the one
// place that writes them and keeps a rule the rest relies on: TARGET_NONE goes with value 0 and an
// empty name. Nothing about the actions is stored, so Fill and Choose each ask for the target
// afresh.
class CMenu : public CCtlInstance {
public:
    void OnCreate(void*) override {
        UiCtlDropMenuCreateParam menu = {CoreActionMenuButtonProc, nullptr};
        FrameCreate(m_frameId, MENU_STYLE, CHILD_MENU, UiCtlDropMenuProc, &menu, nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != CHILD_MENU)
            return;
        if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            Fill();
        else if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Choose(uint32_t(reinterpret_cast<uintptr_t>(n->data)));
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = FrameMeasure(Menu(), {msg->width, msg->height});
    }

    void SetAgent(AgentId agent) { SetTarget(TARGET_AGENT, agent, nullptr); }
    void SetName(const char16_t* name) {
        // A null name counts as empty and clears the target.
        const uint32_t length = name ? StrLen(name) : 0;
        // Names come with server messages: one too long for the record is refused whole rather
        // than cut into another player's name.
        if (length >= NAME_CHARS) {
            // A refusal returns before SetTarget, so the former target stays. With NAME_CHARS at
            // 20, 19 characters fit beside the terminator and 20 are refused.
            LogMsg(LOG_ERROR, "CoreActionMenu: a target name of %u characters is refused", length);
            return;
        }
        // The 1 just says that there is a name; SetTarget keeps 0 as the value for names.
        SetTarget(TARGET_NAME, length ? 1 : 0, name);
    }
    void SetId(uint32_t kind, uint32_t id) { SetTarget(kind, id, nullptr); }

private:
    HFrame Menu() const { return FrameGetChild(m_frameId, CHILD_MENU); }
    AgentId Agent() const { return m_kind == TARGET_AGENT ? m_value : 0; }

    void SetTarget(uint32_t kind, uint32_t value, const char16_t* name) {
        // A zero value asks for no target, whatever the kind. Names are compared by text, and the
        // kinds are compared first, so one id under two kinds is two targets. An unchanged target
        // returns early and leaves an open list alone.
        const bool same = value == 0 ? m_kind == TARGET_NONE
                                     : m_kind == kind && (kind == TARGET_NAME ? StrCmp(m_name, name, -1) == 0
                                                                              : m_value == value);
        if (same)
            return;
        m_kind = value ? kind : TARGET_NONE;
        m_value = kind == TARGET_NAME ? 0 : value;
        m_name[0] = 0;
        if (m_kind == TARGET_NAME)
            StrCopy(m_name, name, NAME_CHARS);
        // An open list was filled for the former target while Choose acts on the current one, so a
        // new target has to close it.
        if (value)
            FrameSendMsg(Menu(), UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
    }

    static TextId TextOf(uint32_t action, AgentId agent) {
        if (action == GM_CORE_ACTION_CALL_OUT)
            return TEXT_CALL_OUT;
        // World actions occupy 24 to 29; this bound also keeps the index into kTexts below 6.
        if (action < GM_CORE_ACTION_WORLD_FIRST || action >= GM_CORE_ACTION_WORLD_TERM)
            return TEXT_EMPTY;
        const uint32_t worldAction = action - GM_CORE_ACTION_WORLD_FIRST;
        // The same test as in GmCoreActionRun, so the entry reads as talk or go to by what the
        // action would do now.
        if (worldAction == GM_WORLD_ACTION_TALK)
            return AvGetType(agent) == AV_VIEW_CHAR && !(AvGetStatusFlags(agent) & CHAR_STATUS_DEAD)
                       ? TEXT_TALK
                       : TEXT_GO_TO;
        // Indexed by world action number. The talk row is answered above and holds its place so
        // that the later rows line up.
        static constexpr TextId kTexts[GM_WORLD_ACTIONS] = {TEXT_ATTACK,  TEXT_TALK,   TEXT_WORLD_ACTION_2,
                                                            TEXT_PICK_UP, TEXT_PLAYER, TEXT_GADGET};
        return kTexts[worldAction];
    }

    void Fill() {
        TArray<uint32_t> actions(GM_CORE_ACTIONS);
        const AgentId agent = Agent();
        GmCoreActionList(agent, &actions);
        TArray<char16_t> text;
        for (uint32_t action : actions) {
            // One buffer serves all the entries, so each is sent before the next text is encoded
            // into it.
            UiCtlDropMenuEntry entry = {nullptr, action, nullptr, nullptr,
                                        TextEncodeIdToBuffer(&text, TextOf(action, agent))};
            FrameSendMsg(Menu(), UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
        }
        // The entry's code of 31 matches nothing in Choose, so even a stray choice of it runs no
        // action.
        if (actions.Count() == 0) {
            UiCtlDropMenuEntry empty = {nullptr, GM_CORE_ACTION_EMPTY, nullptr, nullptr,
                                        TextEncodeIdToBuffer(&text, TEXT_EMPTY)};
            FrameSendMsg(Menu(), UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &empty, nullptr);
        }
    }

    void Choose(uint32_t action) {
        // The target is read again here and its agent may be gone by now; GmCoreActionRun and
        // GmCoreActionCallOut check that themselves.
        const AgentId agent = Agent();
        // Action 25 runs world action 1 (25 - 24). The 0 for suppressCall lets a held call key
        // count.
        if (action == GM_CORE_ACTION_CALL_OUT)
            GmCoreActionCallOut(agent);
        else if (action >= GM_CORE_ACTION_WORLD_FIRST && action < GM_CORE_ACTION_WORLD_TERM)
            GmCoreActionRun(action - GM_CORE_ACTION_WORLD_FIRST, agent, 0);
    }

    uint32_t m_kind = TARGET_NONE;
    uint32_t m_value = 0;
    char16_t m_name[NAME_CHARS] = {};
};

uint32_t MenuValue(const void* data) {
    // Undoes the packing of an id into the data pointer; nothing is dereferenced.
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

}  // namespace GmCoreActionMenuDetail

uint32_t CoreActionMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace GmCoreActionMenuDetail;
    // The messages handled here end with 0; each other one goes on to UiCtlInstance.
    switch (hdr.msgId) {
        case GM_CORE_ACTION_MENU_MSG_AGENT:
            UiCtlInstanceGet<CMenu>(hdr)->SetAgent(MenuValue(data));
            return 0;
        case GM_CORE_ACTION_MENU_MSG_NAME:
            UiCtlInstanceGet<CMenu>(hdr)->SetName(static_cast<const char16_t*>(data));
            return 0;
        case GM_CORE_ACTION_MENU_MSG_ID_88:
            UiCtlInstanceGet<CMenu>(hdr)->SetId(TARGET_ID_88, MenuValue(data));
            return 0;
        case GM_CORE_ACTION_MENU_MSG_ID_89:
            UiCtlInstanceGet<CMenu>(hdr)->SetId(TARGET_ID_89, MenuValue(data));
            return 0;
        case FRAME_MSG_MEASURE:
            UiCtlInstanceGet<CMenu>(hdr)->OnMeasure(data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CMenu>(hdr, data, out);
}

uint32_t CoreActionMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace GmCoreActionMenuDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Names the drop menu's own button as the base, so what is not drawn here is left to
            // that button's procedure.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuBtnProc;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // Kinds count from 1 and the table from 0: kind 3 takes entry 2, 0x80FFFFFF. Kind 0 or
            // 6 draws nothing.
            if (!add || add->kind < 1 || add->kind > std::size(BUTTON_COLOURS))
                return 0;
            const HGrMaterial material =
                GrMaterialCreateColorEx(BUTTON_COLOURS[add->kind - 1], BUTTON_MATERIAL_FLAGS, 0);
            const HGrModel model = FrameModelRect(FrameSnapRect(add->rect), {0, 0}, {1, 1}, material);
            if (add->model)
                *add->model = model;
            // The last argument is true just when the sender gave no place to receive the model.
            if (model)
                FrameContentAddModels(hdr.frameId, 1, &model, add->layer, !add->model);
            // Closes the local handle to the material, which is needed no further once the quad
            // has been built.
            if (material)
                HandleClose(reinterpret_cast<HandleRec*>(material));
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}
