/*
 * Runs a panel that shows one map and holds a travel destination for it. Creation builds the child
 * controls, picks the destination (the map itself, or a listed port when the map carries the port
 * flag) and fills the children from it. Child notifications then change the destination or ask the
 * parent to travel, and the parent fetches the result with a message. CMapInfo sits in the frame's
 * parameter slot from create to destroy and is the state the helpers share. Refresh may be
 * repeated while there is a destination, which is how a guild listing that arrives late reaches
 * the screen.
 */
#include "Game/Ui/Game/Map/GmMapInfo.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace {

constexpr uint32_t INFO_FLAG_PORT = 0x10000;
constexpr uint32_t INFO_FLAG_TEST = 0x8000000;
constexpr uint32_t INFO_TYPE_GUILD_HALL = 4;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_TRAVEL = 687;
constexpr uint32_t TEXT_PORTS = 697;
constexpr uint32_t TEXT_HELD_BY = 692;
constexpr uint32_t TEXT_GUILD = 510;
constexpr uint32_t TEXT_FACTION = 694;
constexpr uint32_t TEXT_UNHELD = 693;
constexpr uint32_t TEXT_LINE = 2;
constexpr uint32_t TEXT_PARAGRAPH = 7;
constexpr uint32_t TEXT_NO_FACTION = 3;
constexpr uint32_t TEXT_STYLE_TITLE = 8;

struct CMapInfo {
    HFrame frame = 0;
    // Starts with each field at its none value. Whether there is a destination at all is decided
    // by mapId alone, which the code compares with MISSIONS.
    GmMapInfoDestination travelDestination = {18, -1, MISSIONS, 7};
    float anchor[2] = {0, 0};
    // The map the panel is about. It differs from travelDestination.mapId when a port list is
    // shown, because the destination is then the selected port.
    uint32_t mapId = MISSIONS;
};

// A map without a row stops at the assert, so the none value MISSIONS has to be filtered out
// before a call.
const ConstMission& InfoRow(uint32_t mapId) {
    const ConstMission* row = GmMapGetState().mission(mapId);
    ASSERT(row);
    return *row;
}

HFrame Child(const CMapInfo& info, uint32_t code) {
    return FrameGetChild(info.frame, code);
}

// Replaces the whole destination. Territory 7 and language 18 stand for none unless
// travelPreferences overwrites them, and district becomes 0 (any), so a district picked for the
// earlier map is not carried over.
void Destine(CMapInfo* info, uint32_t mapId) {
    int32_t territory = 7;
    uint32_t language = 18;
    GmMapWorldGetState().travelPreferences(mapId, &territory, &language);
    info->travelDestination = {language, 0, mapId, territory};
}

// The text takes one of three shapes: the map's description alone when value10 is zero; guild,
// faction line and description for a held place; the unheld text and the description when nobody
// holds it.
void Describe(const CMapInfo& info, const GuildClient::Listing* holder) {
    const ConstMission& row = InfoRow(info.mapId);
    TArray<char16_t> text;
    if (!row.value10) {
        TextEncodeIdToBuffer(&text, row.description);
    } else if (holder) {
        // Name and tag are encoded first because the finished string is an argument of the held-by
        // text; this buffer must stay alive until that call returns.
        TArray<char16_t> guild;
        TextEncodeToBuffer(&guild, TEXT_GUILD, 7, holder->name, 8, holder->tag, 0);
        TextEncodeToBuffer(&text, TEXT_HELD_BY, 10, guild.Ptr(), 0);
        TextAppendIdToBuffer(&text, TEXT_LINE);
        // Only factions 0 and 1 have a name to look up; a holder with faction 2, for example, gets
        // TEXT_NO_FACTION.
        const TextId faction = holder->faction == 0   ? ConstCharGetFaction(0)
                               : holder->faction == 1 ? ConstCharGetFaction(1)
                                                      : TEXT_NO_FACTION;
        TArray<char16_t> factionName;
        TextEncodeIdToBuffer(&factionName, faction);
        TextAppendToBuffer(&text, TEXT_FACTION, 11, factionName.Ptr(), 1, holder->number, 0);
        TextAppendIdToBuffer(&text, TEXT_PARAGRAPH);
        TextAppendIdToBuffer(&text, row.description);
    } else {
        TextEncodeIdToBuffer(&text, TEXT_UNHELD);
        TextAppendIdToBuffer(&text, TEXT_PARAGRAPH);
        TextAppendIdToBuffer(&text, row.description);
    }
    const HFrame view = Child(info, GM_MAP_INFO_CHILD_DESCRIPTION);
    if (const HFrame page = view ? CtlViewGetPage(view) : 0)
        CtlTextMlSetCodedText(page, text.Ptr());
}

// Pushes the current state into the children. The district control follows the travel destination,
// while thumb, title, description and tabard follow info.mapId, so selecting a port changes the
// district and leaves the panel's own picture and name in place. If the district child exists, the
// destination must be a real map, since its row is looked up.
void Refresh(const CMapInfo& info) {
    const ConstMission& row = InfoRow(info.mapId);
    const GuildClient::Listing* holder = row.value10 ? GmMapTagGetState().holder(info.mapId) : nullptr;
    if (const HFrame district = Child(info, GM_MAP_INFO_CHILD_DISTRICT)) {
        uint32_t mapId = info.travelDestination.mapId;
        const ConstMission& dest = InfoRow(mapId);
        // Only the local mapId is swapped. If map 100 is flagged and its successor is 200, the
        // control is sent 200 while the destination message still answers 100.
        if (dest.flags & INFO_FLAG_TEST) {
            const ConstMission& testMissionData = dest;
            if (MISSIONS == testMissionData.successor)
                AssertFailed("MISSIONS != testMissionData.successor", __FILE__, __LINE__);
            mapId = testMissionData.successor;
        }
        UiDistrict shown = {mapId, info.travelDestination.territory, info.travelDestination.language,
                            info.travelDestination.district};
        FrameSendMsg(district, UI_CTL_DISTRICT_MSG_SET, &shown, nullptr);
    }
    FrameSendMsg(Child(info, GM_MAP_INFO_CHILD_THUMB), UI_MAP_THUMB_MSG_SET_MAP,
                 reinterpret_cast<void*>(uintptr_t(info.mapId)), nullptr);
    CtlTextSetCodedText(Child(info, GM_MAP_INFO_CHILD_TITLE), TextEncodeId(row.name));
    Describe(info, holder);
    const HFrame tabard = Child(info, GM_MAP_INFO_CHILD_TABARD);
    FrameShow(tabard, holder != nullptr);
    if (holder) {
        CompositeTabard cape;
        // The cape is copied byte for byte, so both layouts must have the same size or the build
        // stops. The message carries a pointer to this local copy, which ends with the block.
        static_assert(sizeof(cape) == sizeof(holder->cape));
        memcpy(&cape, holder->cape, sizeof(cape));
        UiTabardSet set = {0, &cape};
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, &set, nullptr);
    }
}

HFrame Make(const CMapInfo& info, uint32_t code, const char16_t* name, FrameProc proc, uint32_t style,
            void* param = nullptr) {
    return FrameCreate(info.frame, style, code, proc, param, name);
}

// Ports of other worlds, in the list's order.
void OtherWorldPorts(uint32_t mapId, TArray<uint32_t>* ports) {
    // Worlds are compared by group: seen from a map in group 1, ports in groups 1, 2 and 3 leave
    // the last two.
    const uint32_t world = InfoRow(mapId).group;
    TArray<uint32_t> all;
    GmMapGetPortList(world, &all);
    ports->Clear();
    for (uint32_t port : all)
        if (InfoRow(port).group != world)
            ports->Add(port);
}

// Needs info->frame to be set. The children are made before the form is applied and before
// Refresh, which finds them by their codes.
void OnCreate(CMapInfo* info, const GmMapInfoCreate& param) {
    info->mapId = param.mapId;
    const ConstMission& row = InfoRow(param.mapId);
    const bool guildHall = row.type == INFO_TYPE_GUILD_HALL;
    const bool portList = row.flags & INFO_FLAG_PORT;
    if (guildHall && portList)
        AssertFailed("!(guildHall && usingPortList)", __FILE__, __LINE__);
    // The picture's frame: the panel art's picture look (class flag 1), a rim round the picture.
    const HFrame border = Make(*info, GM_MAP_INFO_CHILD_BORDER_THUMB, u"BorderThumb", UiCtlFrameProc, 0);
    FrameSetClassFlags(border, UiCtlFrameProc, UI_CTL_FRAME_STYLE_OVERLAY, 0);
    FrameSetSiblingLayer(border, 2);
    const HFrame cancel = Make(*info, GM_MAP_INFO_CHILD_CANCEL, u"BtnCancel", UiCtlBtnProc, 0x442000,
                               const_cast<char16_t*>(TextEncodeId(TEXT_CANCEL)));
    FrameSetMouseFlags(cancel, 1, 0);
    const HFrame travel = Make(*info, GM_MAP_INFO_CHILD_TRAVEL, u"BtnTravel", UiCtlBtnProc, 0x444000,
                               const_cast<char16_t*>(TextEncodeId(TEXT_TRAVEL)));
    FrameSetMouseFlags(travel, 1, 0);
    // A guild hall panel has no district control; Refresh finds no such child and skips that part.
    if (!guildHall)
        Make(*info, GM_MAP_INFO_CHILD_DISTRICT, u"District", UiCtlDistrictProc, 0x5000);
    const HFrame thumb = Make(*info, GM_MAP_INFO_CHILD_THUMB, u"ImgThumb", UiMapThumbProc, 0x1000,
                              reinterpret_cast<void*>(uintptr_t(param.mapId)));
    FrameSetSiblingLayer(thumb, 0);
    const HFrame tabard = Make(*info, GM_MAP_INFO_CHILD_TABARD, u"TabardAlliance", GmMapInfoTabardProc, 0);
    FrameSetSiblingLayer(tabard, 1);
    const HFrame desc = Make(*info, GM_MAP_INFO_CHILD_DESCRIPTION, u"TxtDesc", CtlViewProc, 0x20000);
    CtlViewSetPage(desc, 0, CtlTextMlProc, nullptr);
    const HFrame title = Make(*info, GM_MAP_INFO_CHILD_TITLE, u"TxtTitle", CtlTextProc, 0xA4000);
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    uint32_t destination = param.mapId;
    if (portList) {
        Make(*info, GM_MAP_INFO_CHILD_GAP_PORTS, u"GapPorts", FrameDefProc, 0x4000);
        const HFrame list =
            Make(*info, GM_MAP_INFO_CHILD_PORTS, u"ListPorts", CtlFrameListSelectProc, 0x20000);
        FrameSubclass(list, UiCtlFrameProc, 0);
        const HFrame portsTitle = Make(*info, GM_MAP_INFO_CHILD_PORTS_TITLE, u"TxtPorts", CtlTextProc,
                                       0x80000, const_cast<char16_t*>(TextEncodeId(TEXT_PORTS)));
        FrameSetTextStyle(portsTitle, TEXT_STYLE_TITLE);
        TArray<uint32_t> ports;
        OtherWorldPorts(param.mapId, &ports);
        // The world map opens no panel for a passage without ports; ports can still vanish between
        // the click and here, and the panel then offers nothing to travel to.
        for (uint32_t port : ports) {
            // The port's map id doubles as the item's child code, so FrameGetChild can find the
            // first port below and the list's selection can be read back as a map id.
            const HFrame item = CtlFrameListAddItem(list, 0x4000, port, CtlTextSelectableProc,
                                                    const_cast<char16_t*>(TextEncodeId(InfoRow(port).name)));
            FrameSetMouseFlags(item, 1, 0);
        }
        // The first port is selected through the list and the selection is then read back, so the
        // destination agrees with the item the list holds as selected.
        if (ports.Count()) {
            FrameNotify(FrameGetChild(list, ports[0]), CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
            uint32_t selected = MISSIONS;
            if (!CtlFrameListGetSelection(list, &selected))
                AssertFailed("haveSelection", __FILE__, __LINE__);
            destination = selected;
        } else {
            LogMsg(1, "GmMapInfo: map %u lists no port of another world\n", param.mapId);
            destination = MISSIONS;
            FrameEnable(travel, false);
        }
    }
    FrameApplyForm(info->frame, GmMapInfoFormName(param.mapId));
    info->anchor[0] = param.anchorX;
    info->anchor[1] = param.anchorY;
    if (destination != MISSIONS)
        Destine(info, destination);
    else
        info->travelDestination.mapId = MISSIONS;
    // A port panel without ports has no destination, and the district part of Refresh would look
    // up a row for MISSIONS, so the children are left as created.
    if (info->travelDestination.mapId != MISSIONS || !portList)
        Refresh(*info);
    FrameRegisterMsg(info->frame, UI_MSG_GUILD_LISTING_DONE);
    FrameSetGamepadFlags(info->frame, 0x40, 0);
}

// Cancel destroys the frame, whose destroy message deletes info, so info must not be touched after
// that call. The same care applies after the travel notification, since the parent may close the
// panel in response.
void OnNotify(CMapInfo* info, const FrameNotifyData& n) {
    switch (n.childCode) {
        case GM_MAP_INFO_CHILD_CANCEL:
            if (n.notifyId == FRAME_NOTIFY_EX)
                FrameDestroy(info->frame);
            break;
        case GM_MAP_INFO_CHILD_TRAVEL:
            if (n.notifyId == FRAME_NOTIFY_EX && info->travelDestination.mapId != MISSIONS)
                FrameNotify(info->frame, GM_MAP_INFO_NOTIFY_TRAVEL, nullptr, nullptr);
            break;
        case GM_MAP_INFO_CHILD_DISTRICT:
            if (n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && n.data) {
                const auto* picked = static_cast<const UiDistrict*>(n.data);
                // The destination's mapId is left alone here, because the control may have been
                // given the successor of a flagged map.
                info->travelDestination.territory = picked->territory;
                info->travelDestination.language = picked->language;
                info->travelDestination.district = picked->number;
            }
            break;
        case GM_MAP_INFO_CHILD_PORTS:
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The data is the selected port's map id itself, not a pointer to it.
                Destine(info, uint32_t(reinterpret_cast<uintptr_t>(n.data)));
                Refresh(*info);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
                const auto* item = static_cast<const CtlFrameListNotify*>(n.data);
                const auto* mouse = static_cast<const FrameMouseMsg*>(item->data);
                // Flag 1 marks a double click, which travels at once. Items exist only when
                // OnCreate listed ports, and in that case it also set a destination.
                if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED && mouse && (mouse->flags & 1))
                    FrameNotify(info->frame, GM_MAP_INFO_NOTIFY_TRAVEL, nullptr, nullptr);
            }
            break;
        default:
            break;
    }
}

}  // namespace

uint32_t GmMapInfoCountPorts(uint32_t mapId) {
    TArray<uint32_t> ports;
    OtherWorldPorts(mapId, &ports);
    return ports.Count();
}

const char16_t* GmMapInfoFormName(uint32_t mapId) {
    const ConstMission& row = InfoRow(mapId);
    if (row.type == INFO_TYPE_GUILD_HALL)
        return u"GmMapInfo-GuildHall";
    if (row.flags & INFO_FLAG_PORT)
        return u"GmMapInfo-UsingPortList";
    return u"GmMapInfo";
}

uint32_t GmMapInfoProc(const FrameMsgHdr& hdr, void* data, void* out) {
    CMapInfo* info = hdr.param ? static_cast<CMapInfo*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlDlgProc;
            create->baseFlags = 0x28;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            if (info)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            const auto* param =
                static_cast<const GmMapInfoCreate*>(data ? *static_cast<void**>(data) : nullptr);
            if (!param)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            // The slot is filled before OnCreate runs, so a notification sent by a child during
            // creation already finds its CMapInfo.
            info = new CMapInfo;
            info->frame = hdr.frameId;
            *hdr.param = info;
            OnCreate(info, *param);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete info;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(info, *static_cast<const FrameNotifyData*>(data));
            // The handler may have destroyed this frame and info with it, so the message ends here
            // instead of going on to FrameDefProc.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case GM_MAP_INFO_MSG_GET_DESTINATION:
            if (!out)
                AssertFailed("travelDestination", __FILE__, __LINE__);
            *static_cast<GmMapInfoDestination*>(out) = info->travelDestination;
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (!info || !(params->layers & 1))
                break;
            // The base content is built first and the callout is added after it. Returning here
            // keeps FrameDefProc from running twice for one message.
            const uint32_t result = FrameDefProc(hdr, data, out);
            GmMapWindowBuildCallout(hdr.frameId, {info->anchor[0], info->anchor[1]}, *params);
            return result;
        }
        case UI_MSG_GUILD_LISTING_DONE:
            if (info->travelDestination.mapId != MISSIONS)
                Refresh(*info);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Uses UiTabardProc as its base and handles only the background art and the client insets itself;
// the art is set before the base gets the content message.
uint32_t GmMapInfoTabardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiTabardProc;
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params->layers & 1) {
                const float dims[2] = {32, 32};
                FrameSetLayerArtGrid(hdr.frameId, {0, 0, params->width, params->height},
                                     UiCtlArt::CPath(GM_MAP_INFO_TABARD_ART), dims, 7, 0, 0, nullptr);
            }
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {8, 5, 8, 8};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
