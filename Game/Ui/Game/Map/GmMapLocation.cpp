// The location tag's frames: the container with its label and the icon with its image stack.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t LABEL_MSG_COLOR = 90;
constexpr uint32_t IMG_MSG_SET = 88;
constexpr uint32_t IMG_MSG_LAYERS = 89;
constexpr uint32_t TIMER_PULSE_UP = 0;
constexpr uint32_t TIMER_PULSE_DOWN = 1;
// A pulsing image rises from opacity 0.2 to 0.5 in 0.2 seconds and sinks back in 1.1 seconds, so a
// full cycle lasts 1.3 seconds.
constexpr float PULSE_LOW = 0.2f;
constexpr float PULSE_HIGH = 0.5f;
constexpr float PULSE_UP_SECONDS = 0.2f;
constexpr float PULSE_DOWN_SECONDS = 1.1f;
constexpr float PULSE_SECONDS = PULSE_UP_SECONDS + PULSE_DOWN_SECONDS;
constexpr uint32_t FLAG_PORT = 0x10000;
constexpr uint32_t FLAG_TEST = 0x8000000;
constexpr uint32_t FLAG_SPECIAL_OUTPOST = 0x10000000;
constexpr uint32_t KIND_NO_HIT = 2;
// The tag of map 17 also takes the quest colour when the active quest points at map 837;
// LocationLabelColor applies this pair.
constexpr uint32_t QUEST_MAP_ALIAS = 17;
constexpr uint32_t QUEST_MAP_ALIASED = 837;
constexpr uint32_t EMBLEM_SIZE = 24;

// Keeps the cut beside its list, so that images can be measured and placed without fetching a
// material.
struct ListRecord {
    HFrameImageList list;
    GmMapTagListCut cut;
};
// Shared by all icons. The position in the array is the list index that tokens carry, so the
// records must stay in the order of GmMapTagGetListCut.
TArray<ListRecord> s_locationImageLists;

// The create message's data is the address of the parameter, not the parameter itself; null data
// gives a null parameter.
void* CreateParamOf(void* data) {
    return data ? *static_cast<void**>(data) : nullptr;
}

const ConstMission& MapRow(uint32_t mapId) {
    const ConstMission* row = GmMapGetState().mission(mapId);
    ASSERT(row);
    return *row;
}

// ---- Image lists ----
void BuildLists() {
    // Runs once per class registration. A second run without ReleaseLists between them would
    // append duplicates behind the first set, which this check catches.
    if (s_locationImageLists.Count())
        AssertFailed("!sm_locationImageLists.Count()", __FILE__, __LINE__);
    for (uint32_t i = 0; i < GM_MAP_LOCATION_IMAGE_LISTS; ++i) {
        const GmMapTagListCut cut = GmMapTagGetListCut(i);
        const HFrameImageList list =
            FrameImageListCreateFromArt(cut.format, cut.value, cut.flags, {cut.imageW, cut.imageH},
                                        {cut.artW, cut.artH}, UiCtlArt::CPath(cut.artFile), cut.count);
        if (!list)
            AssertFailed("m_imageList", __FILE__, __LINE__);
        s_locationImageLists.Add({list, cut});
    }
    if (s_locationImageLists.Count() != GM_MAP_LOCATION_IMAGE_LISTS)
        AssertFailed("LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()", __FILE__, __LINE__);
}

// Clearing the array after closing the lists is what lets a later registration pass the empty
// check in BuildLists.
void ReleaseLists() {
    for (ListRecord& record : s_locationImageLists)
        FrameImageListClose(record.list);
    s_locationImageLists.Clear();
}

// ---- Image properties ----
struct ImageProps {
    HGrMaterial material = nullptr;  // owned
    float texSize[2] = {1, 1};
    float texPos[2] = {0, 0};
    // Stays 0 except for a guild emblem with a texture, so only that image is sent a texture
    // transform.
    uint32_t layerCount = 0;
    float anchor[2] = {0, 0};
    float size[2] = {0, 0};
    float insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

// Copies the geometry only and creates nothing, so MeasureTokens and IconSize can use it as well
// as the code that makes materials.
void TakeCut(const GmMapTagListCut& cut, ImageProps* p) {
    p->anchor[0] = float(cut.anchorX);
    p->anchor[1] = float(cut.anchorY);
    p->size[0] = float(cut.imageW);
    p->size[1] = float(cut.imageH);
    p->insets[0] = float(cut.insetL);
    p->insets[1] = float(cut.insetT);
    p->insets[2] = float(cut.insetR);
    p->insets[3] = float(cut.insetB);
}

// Takes over the texture handle and closes it once the material is made; the caller must not use
// it afterwards and owns the returned material.
HGrMaterial TextureMaterial(HGrTexture texture, uint32_t op, uint32_t arg) {
    const uint32_t flags = arg;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    GrTextureClose(texture);
    return material;
}

// The geometry is taken before the texture is fetched, so the image keeps its size even when no
// texture comes back and the material stays null. The tint comes from the map's allegiance by way
// of its colour id; without a colour row the texture is used as it is.
void FillBackground(uint32_t mapId, uint32_t image, ImageProps* p) {
    const ListRecord& record = s_locationImageLists[GM_MAP_FILL_LIST];
    TakeCut(record.cut, p);
    Vec2 dims, pos;
    const HGrTexture texture = FrameImageListGetImageTexture(record.list, image, &dims, &pos);
    if (!texture)
        return;
    const ConstColor* c = ConstColorGetInfo(GmMapAllegianceGetColorId(GmMapMissionGetAllegiance(mapId)));
    if (c)
        GrTextureAdjustColor(texture, c->f0, c->f1, c->f2, c->f3, c->f4);
    p->material = TextureMaterial(texture, 7, 0x12);
}

// Image 0 and image 1 show the same emblem and differ only in the first colour value, 0.7 against
// 0.9. Size and anchor are set first, so a place without a holder, emblem file or texture still
// has a 24 by 24 image with a null material, which matches what MeasureTokens and IconSize assume.
void FillEmblem(uint32_t mapId, uint32_t image, ImageProps* p) {
    if (image > 1)
        AssertFailed("No valid case for switch variable 'imageIndex'", __FILE__, __LINE__);
    p->size[0] = p->size[1] = float(EMBLEM_SIZE);
    p->anchor[0] = p->anchor[1] = float(EMBLEM_SIZE / 2);
    const GuildClient::Listing* holder = GmMapTagGetState().holder(mapId);
    if (!holder)
        return;
    const uint32_t* fileId = ConstGuildGetEmblemFileId(holder->cape[5]);
    if (!fileId || !*fileId)
        return;
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(*fileId), 0x50);
    if (!texture)
        return;
    GrTextureUnpack(texture, 0);
    GrTextureRemoveLevel(texture, false);
    GrTextureAdjustColor(texture, image ? 0.9f : 0.7f, 1, 0, 0, 1);
    p->material = TextureMaterial(texture, 7, 0x812);
    p->layerCount = 1;
}

// Turns a token into a material with its geometry. The caller owns the material and must close it,
// and it can be null for the two fill types. The sizes and anchors chosen here are repeated in
// MeasureTokens and IconSize, so a change to one token type has to be made in all three.
ImageProps PropsOf(uint32_t mapId, const GmMapImageToken& token) {
    ImageProps p;
    switch (token.type) {
        case GM_MAP_IMAGE_TOKEN_IMAGE_LIST: {
            if (!(token.listIndex < GM_MAP_LOCATION_IMAGE_LISTS))
                AssertFailed("imageToken.imageListIndex < LOCATION_IMAGE_LISTS", __FILE__, __LINE__);
            const ListRecord& record = s_locationImageLists[token.listIndex];
            if (!(token.imageIndex < record.cut.count))
                AssertFailed("imageToken.imageIndex < imageList.GetImageCount()", __FILE__, __LINE__);
            TakeCut(record.cut, &p);
            Vec2 dims, pos;
            p.material = FrameImageListGetImage(record.list, token.imageIndex, &dims, &pos);
            p.texSize[0] = dims.x, p.texSize[1] = dims.y;
            p.texPos[0] = pos.x, p.texPos[1] = pos.y;
            break;
        }
        case GM_MAP_IMAGE_TOKEN_COLOR:
            p.material = GrMaterialCreateColorEx(
                token.imageIndex == 1 ? GM_MAP_TAG_COLOR_HOVER : GM_MAP_TAG_COLOR, 0x20003E0, 0);
            p.anchor[0] = p.anchor[1] = 32;
            p.size[0] = p.size[1] = 64;
            break;
        case GM_MAP_IMAGE_TOKEN_FILL_BACKGROUND:
            FillBackground(mapId, token.imageIndex, &p);
            break;
        default:
            if (token.type != GM_MAP_IMAGE_TOKEN_FILL_EMBLEM)
                AssertFailed("IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM == imageToken.imageTokenType",
                             __FILE__, __LINE__);
            FillEmblem(mapId, token.imageIndex, &p);
            break;
    }
    return p;
}

// ---- The icon ----
struct Icon {
    HFrame frame = 0;
    uint32_t mission = MISSIONS;
    // Token i is shown by the child with code GM_MAP_TAG_CHILD_IMAGE_FIRST + i. ApplyImageSet
    // keeps the two in step, and code that destroys children directly must clear this array too.
    TArray<GmMapImageToken> currentImages{16};
    uint32_t displayState = 0;
    // Size at the last relayout request; ApplyImageSet compares against it to decide whether
    // another one is needed.
    Vec2 measured = {0, 0};
};

bool AnyPulse(const TArray<GmMapImageToken>& tokens) {
    for (const GmMapImageToken& t : tokens)
        if (t.pulse)
            return true;
    return false;
}

// The icon is as large as its largest image in each direction, after insets are taken off. A 64 by
// 64 colour token with a 24 by 24 emblem measures 64 by 64; no tokens measure 0 by 0. No materials
// are made for this.
Vec2 MeasureTokens(const Icon& icon) {
    Vec2 size = {0, 0};
    for (const GmMapImageToken& t : icon.currentImages) {
        ImageProps p;
        if (t.type == GM_MAP_IMAGE_TOKEN_IMAGE_LIST)
            TakeCut(s_locationImageLists[t.listIndex].cut, &p);
        else if (t.type == GM_MAP_IMAGE_TOKEN_COLOR)
            p.size[0] = p.size[1] = 64;
        else if (t.type == GM_MAP_IMAGE_TOKEN_FILL_BACKGROUND)
            TakeCut(s_locationImageLists[GM_MAP_FILL_LIST].cut, &p);
        else
            p.size[0] = p.size[1] = float(EMBLEM_SIZE);
        size.x = std::max(size.x, p.size[0] - p.insets[0] - p.insets[2]);
        size.y = std::max(size.y, p.size[1] - p.insets[1] - p.insets[3]);
    }
    return size;
}

// Sends the image even when the material is null, so a reused child is not left with its previous
// one. The material from PropsOf is closed after the messages are sent.
void SetUpImage(const Icon& icon, HFrame child, const GmMapImageToken& token) {
    ImageProps p = PropsOf(icon.mission, token);
    CtlImgSet set = {p.material, p.texSize[0], p.texSize[1], p.texPos[0], p.texPos[1], p.size[0], p.size[1]};
    FrameSendMsg(child, IMG_MSG_SET, &set, nullptr);
    CtlImgTexTransform layer = {1, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    CtlImgTexTransforms layers = {p.layerCount, &layer};
    FrameSendMsg(child, IMG_MSG_LAYERS, &layers, nullptr);
    if (p.material)
        HandleClose(reinterpret_cast<HandleRec*>(p.material));
    // A child may have pulsed for its previous token, so a steady token puts it back to full
    // opacity. A pulsing one starts at the low end, where the first upward fade begins.
    if (token.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFadeOpacity(child, 1, 1, 0, 0);
}

void IconSize(const Icon& icon, const FrameSizeMsg& size);

// Compares the new tokens with the shown ones position by position and touches only the children
// that differ. Going from A, B, C to A, D keeps child 0, sets up child 1 again with D and destroys
// child 2. Growing from A to A, B only creates child 1.
void ApplyImageSet(Icon* icon, const TArray<GmMapImageToken>& imageSet) {
    if (!(imageSet.Count() <= GM_MAP_TAG_CHILD_IMAGE_TERM - GM_MAP_TAG_CHILD_IMAGE_FIRST))
        AssertFailed("imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)", __FILE__, __LINE__);
    // Read before the tokens are overwritten, since the timers depend on the change from the old
    // set to the new one.
    const bool pulsedBefore = AnyPulse(icon->currentImages);
    // Held in a local because the adding loop below makes the array longer while the later steps
    // still need the old count.
    const uint32_t current = icon->currentImages.Count();
    const uint32_t common = std::min(current, imageSet.Count());
    for (uint32_t i = 0; i < common; ++i) {
        if (imageSet[i] == icon->currentImages[i])
            continue;
        icon->currentImages[i] = imageSet[i];
        SetUpImage(*icon, FrameGetChild(icon->frame, GM_MAP_TAG_CHILD_IMAGE_FIRST + i), imageSet[i]);
    }
    for (uint32_t i = current; i < imageSet.Count(); ++i) {
        const uint32_t code = GM_MAP_TAG_CHILD_IMAGE_FIRST + i;
        if (FrameGetChild(icon->frame, code))
            AssertFailed("!FrameGetChild(m_frameId, imageChildCode)", __FILE__, __LINE__);
        const HFrame child = FrameCreate(icon->frame, STYLE_CHILD, code, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(child, int32_t(i));
        SetUpImage(*icon, child, imageSet[i]);
        icon->currentImages.Add(imageSet[i]);
    }
    for (uint32_t i = imageSet.Count(); i < current; ++i) {
        const HFrame imageFrameId = FrameGetChild(icon->frame, GM_MAP_TAG_CHILD_IMAGE_FIRST + i);
        if (!imageFrameId)
            AssertFailed("imageFrameId", __FILE__, __LINE__);
        FrameDestroy(imageFrameId);
    }
    if (imageSet.Count() < current)
        icon->currentImages.SetCount(imageSet.Count());
    const bool pulsesNow = AnyPulse(icon->currentImages);
    // Timers change only when pulsing begins or ends, so a rebuild in mid-cycle does not restart
    // them. The random first delay, scaled to the 1.3 second cycle, keeps icons from pulsing in
    // step.
    if (!pulsedBefore && pulsesNow) {
        FrameSetTimer(icon->frame, TIMER_PULSE_UP, RandomFloat() * PULSE_SECONDS);
    } else if (pulsedBefore && !pulsesNow) {
        // Either phase may be the one waiting, so both timers are killed.
        FrameKillTimer(icon->frame, TIMER_PULSE_UP);
        FrameKillTimer(icon->frame, TIMER_PULSE_DOWN);
    }
    // Children set up again keep their place only while their image size stays: place them now.
    Vec2 iconSize = {0, 0};
    FrameGetGeometry(icon->frame, nullptr, &iconSize, nullptr, nullptr);
    IconSize(*icon, {iconSize.x, iconSize.y, {0, 0, iconSize.x, iconSize.y}});
    const Vec2 size = MeasureTokens(*icon);
    // Relayout is requested only when the measured size really moved, so a change of picture
    // alone, such as a hover image of equal size, stays within the icon.
    if (std::fabs(size.x - icon->measured.x) > 0.01f || std::fabs(size.y - icon->measured.y) > 0.01f) {
        icon->measured = size;
        FrameRelayout(icon->frame);
    }
}

// The one route from game state to pictures: facts are gathered, turned into tokens and compared
// with what is shown. Calling it when nothing changed sets up no image again, so message handlers
// can call it freely.
void RebuildImages(Icon* icon) {
    const GmMapTagFacts facts =
        GmMapTagGatherFacts(icon->mission, icon->displayState, FrameHasMouseFocus(icon->frame) != 0);
    TArray<GmMapImageToken> imageSet{16};
    GmMapTagBuildTokens(facts, &imageSet);
    ApplyImageSet(icon, imageSet);
}

// Each phase fades the pulsing children and arms the timer of the other phase for when its fade
// ends: up runs 0.2 seconds and then starts down, down runs 1.1 seconds and then starts up. The
// loop goes on until ApplyImageSet kills the timers.
void Pulse(Icon* icon, uint32_t timer) {
    const bool up = timer == TIMER_PULSE_UP;
    for (uint32_t i = 0; i < icon->currentImages.Count(); ++i) {
        if (!icon->currentImages[i].pulse)
            continue;
        const HFrame child = FrameGetChild(icon->frame, GM_MAP_TAG_CHILD_IMAGE_FIRST + i);
        if (up)
            FrameFadeOpacity(child, PULSE_LOW, PULSE_HIGH, PULSE_UP_SECONDS, 0);
        else
            FrameFadeOpacity(child, PULSE_HIGH, PULSE_LOW, PULSE_DOWN_SECONDS, 0);
    }
    if (up)
        FrameSetTimer(icon->frame, TIMER_PULSE_DOWN, PULSE_UP_SECONDS);
    else
        FrameSetTimer(icon->frame, TIMER_PULSE_UP, PULSE_DOWN_SECONDS);
}

// The image lists must already exist, which the class registration message sees to. The create
// parameter is the map id itself, cast to a pointer, unlike the container's, which points to an
// id. The mission is set and checked before RebuildImages reads it.
void IconCreate(const FrameMsgHdr& hdr, void* data) {
    if (s_locationImageLists.Count() != GM_MAP_LOCATION_IMAGE_LISTS)
        AssertFailed("LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()", __FILE__, __LINE__);
    Icon* icon = new Icon;
    *hdr.param = icon;
    icon->frame = hdr.frameId;
    icon->mission = uint32_t(reinterpret_cast<uintptr_t>(CreateParamOf(data)));
    if (!(icon->mission < MISSIONS))
        AssertFailed("m_mission < MISSIONS", __FILE__, __LINE__);
    FrameSetMouseFlags(hdr.frameId, 1, 0);
    if (GmMapMissionGetTagFlags(icon->mission) & GM_MAP_TAG_SELECTABLE)
        FrameSetCursorFile(hdr.frameId, UiCtlArt::CPath(GM_MAP_TAG_CURSOR_FILE), 0, 0);
    RebuildImages(icon);
    FrameSetGamepadFlags(hdr.frameId, 0x30, 0);
    for (uint32_t msg : {UI_MSG_GUILD_LISTING_DONE, UI_MSG_PARTY_READY_CHANGED, UI_MSG_CHALLENGE_REMOVED,
                         UI_MSG_QUEST_COMPLETE, UI_MSG_QUEST_NOTICE_FLAGS})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Puts each image's anchor at the centre of the frame, so the images stack around one point. In a
// 64 by 64 frame an emblem with anchor 12 lands at 20, 20, and a colour token with anchor 32 lands
// at 0, 0. Insets are not subtracted here, so a list image may reach past the measured size.
void IconSize(const Icon& icon, const FrameSizeMsg& size) {
    for (uint32_t i = 0; i < icon.currentImages.Count(); ++i) {
        const GmMapImageToken& t = icon.currentImages[i];
        ImageProps p;
        if (t.type == GM_MAP_IMAGE_TOKEN_IMAGE_LIST)
            TakeCut(s_locationImageLists[t.listIndex].cut, &p);
        else if (t.type == GM_MAP_IMAGE_TOKEN_COLOR)
            p.anchor[0] = p.anchor[1] = 32, p.size[0] = p.size[1] = 64;
        else if (t.type == GM_MAP_IMAGE_TOKEN_FILL_BACKGROUND)
            TakeCut(s_locationImageLists[GM_MAP_FILL_LIST].cut, &p);
        else
            p.anchor[0] = p.anchor[1] = float(EMBLEM_SIZE / 2), p.size[0] = p.size[1] = float(EMBLEM_SIZE);
        const HFrame child = FrameGetChild(icon.frame, GM_MAP_TAG_CHILD_IMAGE_FIRST + i);
        FrameSetRect(child, {size.width / 2 - p.anchor[0], size.height / 2 - p.anchor[1]},
                     {p.size[0], p.size[1]});
    }
}

// ---- The container ----
struct Location {
    HFrame frame = 0;
    uint32_t mission = MISSIONS;
};

// Creates or destroys the icon to fit the current state and may be repeated. A map has an icon if
// it carries the place flag, or if it is of type 2 with the special outpost flag while the party
// is ready; the second case is why the icon can come and go.
void LocationIconRule(const Location& loc) {
    const ConstMission& row = MapRow(loc.mission);
    const uint32_t f = GmMapMissionGetTagFlags(loc.mission);
    const bool extra = row.type == 2 && (row.flags & FLAG_SPECIAL_OUTPOST) && GmMapTagGetState().partyReady();
    HFrame icon = FrameGetChild(loc.frame, GM_MAP_LOCATION_CHILD_ICON);
    if (!(f & GM_MAP_TAG_PLACE) && !extra) {
        if (icon)
            FrameDestroy(icon);
        return;
    }
    if (!icon) {
        icon = FrameCreate(loc.frame, STYLE_CHILD, GM_MAP_LOCATION_CHILD_ICON, GmMapLocationTagProc,
                           reinterpret_cast<void*>(uintptr_t(loc.mission)), nullptr);
        FrameSetSiblingLayer(icon, 0);
    }
    // The place flag must be the only one set within mask 6 for the name to become the icon's
    // tooltip. An icon that exists only through the party rule gets none.
    if ((f & 6) == GM_MAP_TAG_PLACE) {
        const char16_t* name = TextEncodeId(row.name);
        FrameSetTooltip(icon, 0, UiTipTextProc, name, uint32_t(StrBytes(name)));
    }
}

// Chooses the quest colour if the active quest leads to this map, directly or through the 17 and
// 837 pair, and sends 0 otherwise. Maps without a label are skipped.
void LocationLabelColor(const Location& loc) {
    const HFrame label = FrameGetChild(loc.frame, GM_MAP_LOCATION_CHILD_LABEL);
    if (!label)
        return;
    const uint32_t questMap = GmMapGetActiveQuestMapId();
    const bool green = (questMap != MISSIONS && questMap == loc.mission) ||
                       (loc.mission == QUEST_MAP_ALIAS && questMap == QUEST_MAP_ALIASED);
    FrameSendMsg(label, LABEL_MSG_COLOR,
                 reinterpret_cast<void*>(uintptr_t(green ? GM_MAP_TAG_LABEL_QUEST : 0)), nullptr);
}

// A place's name answers the left button as its icon does: a player clicks the name he reads as
// readily as the picture above it, and a press that fell through to the map would zoom it out.
// The name tells its container of the press (its data the mouse record), which passes it on as
// the icon's click.
constexpr uint32_t LABEL_NOTIFY_PRESS = 20;

uint32_t LocationLabelPressProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN) {
        FrameNotify(hdr.frameId, LABEL_NOTIFY_PRESS, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The press on the name as a click on the icon, when the icon would take one.
void LocationNamePressed(const Location& loc, const FrameMouseMsg* m) {
    // Applies the icon's KIND_NO_HIT rule to the name as well. The icon's other refusal, in
    // display state 1, is not tested because the label is hidden in that state.
    if (!m || m->button != 0 || !FrameGetChild(loc.frame, GM_MAP_LOCATION_CHILD_ICON) ||
        GmMapLocationKind(loc.mission) == KIND_NO_HIT)
        return;
    FrameNotify(loc.frame,
                (m->flags & 1) ? GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK : GM_MAP_LOCATION_NOTIFY_CLICK, nullptr,
                nullptr);
}

void LocationCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* mapId = static_cast<const uint32_t*>(CreateParamOf(data));
    ASSERT(mapId);
    Location* loc = new Location;
    *hdr.param = loc;
    loc->frame = hdr.frameId;
    // The id is copied, so the caller's variable is not needed once creation is done.
    loc->mission = *mapId;
    if (!(loc->mission < MISSIONS))
        AssertFailed("m_mission < MISSIONS", __FILE__, __LINE__);
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    const uint32_t f = GmMapMissionGetTagFlags(loc->mission);
    if (f & GM_MAP_TAG_NAME) {
        const HFrame label =
            FrameCreate(hdr.frameId, STYLE_CHILD, GM_MAP_LOCATION_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
        // The subclass procedure catches the press before the text control does and reports it to
        // the container.
        FrameSubclass(label, LocationLabelPressProc, 0);
        FrameSetMouseFlags(label, 1, 0);
        CtlTextSetCodedText(label, TextEncodeId(MapRow(loc->mission).name));
        FrameSetSiblingLayer(label, 1);
        FrameSetTextStyle(
            label, (f & GM_MAP_TAG_PLACE) ? GM_MAP_TAG_LABEL_STYLE_PLACE : GM_MAP_TAG_LABEL_STYLE_NAME);
    }
    LocationIconRule(*loc);
    LocationLabelColor(*loc);
    for (uint32_t msg : {UI_MSG_PARTY_READY_CHANGED, UI_MSG_CHALLENGE_CLEARED, UI_MSG_CHALLENGE_TRACKED})
        FrameRegisterMsg(hdr.frameId, msg);
}

}  // namespace

uint32_t GmMapLocationProc(const FrameMsgHdr& hdr, void* data, void* out) {
    Location* loc = hdr.param ? static_cast<Location*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            LocationCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            delete loc;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_NOTIFY: {
            auto* n = static_cast<FrameNotifyData*>(data);
            if (n->childCode == GM_MAP_LOCATION_CHILD_LABEL && n->notifyId == LABEL_NOTIFY_PRESS && loc) {
                LocationNamePressed(*loc, static_cast<const FrameMouseMsg*>(n->data));
                return 0;
            }
            // Clicks from the icon are sent on under the container's own frame with the same id,
            // so the parent hears one sender whether the icon or the name was pressed. Other
            // notifications go to the base.
            if (n->childCode == GM_MAP_LOCATION_CHILD_ICON &&
                (n->notifyId == GM_MAP_LOCATION_NOTIFY_CLICK ||
                 n->notifyId == GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK)) {
                FrameNotify(hdr.frameId, n->notifyId, n->data, n->out);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // A frame without area is skipped. Label and icon are placed in that order against one
            // margins rectangle, which both calls get by address.
            if (size->width != 0 && size->height != 0) {
                Rect margins = {0, 0, size->width, size->height};
                for (uint32_t code : {GM_MAP_LOCATION_CHILD_LABEL, GM_MAP_LOCATION_CHILD_ICON})
                    if (const HFrame child = FrameGetChild(hdr.frameId, code))
                        FramePlaceInMargins(child, 0x103, &margins, nullptr);
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const HFrame icon = FrameGetChild(hdr.frameId, GM_MAP_LOCATION_CHILD_ICON);
            const HFrame label = FrameGetChild(hdr.frameId, GM_MAP_LOCATION_CHILD_LABEL);
            // A missing child counts as 0 by 0. The label's height is counted twice: an icon of 64
            // by 64 with a label of 100 by 12 gives 100 by 88.
            const Vec2 i = icon ? FrameMeasure(icon, {msg->width, msg->height}) : Vec2{0, 0};
            const Vec2 l = label ? FrameMeasure(label, {msg->width, msg->height}) : Vec2{0, 0};
            *msg->result = {std::max(i.x, l.x), i.y + 2 * l.y};
            return 0;
        }
        case GM_MAP_LOCATION_MSG_GET_MAP:
            if (!out)
                AssertFailed("mission", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = loc->mission;
            return 0;
        case GM_MAP_LOCATION_MSG_DISPLAY_STATE: {
            // The state is carried in the pointer value and must be 0 or 1. State 1 hides the
            // label, and the icon is sent the same value to choose its own images.
            const uintptr_t state = reinterpret_cast<uintptr_t>(data);
            if (state > 1)
                AssertFailed("No valid case for switch variable 'msg'", __FILE__, __LINE__);
            if (const HFrame label = FrameGetChild(hdr.frameId, GM_MAP_LOCATION_CHILD_LABEL))
                FrameShow(label, state == 0);
            if (const HFrame icon = FrameGetChild(hdr.frameId, GM_MAP_LOCATION_CHILD_ICON))
                FrameSendMsg(icon, GM_MAP_LOCATION_MSG_DISPLAY_STATE, data, nullptr);
            return 0;
        }
        case UI_MSG_PARTY_READY_CHANGED:
            LocationIconRule(*loc);
            break;
        case UI_MSG_CHALLENGE_CLEARED:
        case UI_MSG_CHALLENGE_TRACKED:
            LocationLabelColor(*loc);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmMapLocationTagProc(const FrameMsgHdr& hdr, void* data, void* out) {
    Icon* icon = hdr.param ? static_cast<Icon*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        // The lists belong to the class, not to an icon: they are built on registration, before
        // IconCreate checks for them, and released when the class goes.
        case FRAME_MSG_CLASS_REGISTER:
            BuildLists();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ReleaseLists();
            return 0;
        case FRAME_MSG_CREATE:
            IconCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            delete icon;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_HIT_TEST_CLIENT: {
            const ConstMission& row = MapRow(icon->mission);
            // In display state 1 only maps with the test or port flag can still be hit; in state 0
            // the kind alone decides. Setting the element to 0 refuses the hit.
            const bool refused = GmMapLocationKind(icon->mission) == KIND_NO_HIT ||
                                 (icon->displayState == 1 && !(row.flags & (FLAG_TEST | FLAG_PORT)));
            if (refused)
                *static_cast<FrameHitTestMsg*>(data)->element = 0;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* m = static_cast<const FrameMouseMsg*>(data);
            if (m->button == 0)
                FrameNotify(
                    hdr.frameId,
                    (m->flags & 1) ? GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK : GM_MAP_LOCATION_NOTIFY_CLICK,
                    nullptr, nullptr);
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
        // Mouse focus feeds the hover fact and party readiness can alter the tokens, so both
        // simply rebuild.
        case UI_MSG_PARTY_READY_CHANGED:
            RebuildImages(icon);
            break;
        case FRAME_MSG_SIZE:
            IconSize(*icon, *static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = MeasureTokens(*icon);
            return 0;
        case FRAME_MSG_TIMER:
            Pulse(icon, static_cast<const FrameTimerMsg*>(data)->timerId);
            return 0;
        case GM_MAP_LOCATION_MSG_GET_MAP:
            if (!out)
                AssertFailed("mission", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = icon->mission;
            return 0;
        case GM_MAP_LOCATION_MSG_DISPLAY_STATE: {
            const uint32_t state = uint32_t(reinterpret_cast<uintptr_t>(data));
            // A repeated state is ignored, which spares a rebuild and a redraw each time the
            // container passes the message on.
            if (state != icon->displayState) {
                icon->displayState = state;
                RebuildImages(icon);
                FrameInvalidate(hdr.frameId);
            }
            return 0;
        }
        case UI_MSG_GUILD_LISTING_DONE:
            // A new holder can change the emblem while the token stays equal, and ApplyImageSet
            // would then skip that child. Destroying the children and clearing the tokens forces
            // each image to be made again. Both steps are needed: ApplyImageSet asserts that the
            // code of a child it adds is free.
            if (MapRow(icon->mission).value10) {
                for (uint32_t i = 0; i < icon->currentImages.Count(); ++i)
                    FrameDestroy(FrameGetChild(hdr.frameId, GM_MAP_TAG_CHILD_IMAGE_FIRST + i));
                icon->currentImages.Clear();
                RebuildImages(icon);
            }
            break;
        case UI_MSG_CHALLENGE_REMOVED: {
            const uint32_t quest = *static_cast<const uint32_t*>(data);
            const uint32_t unlocking = MapRow(icon->mission).value14;
            // Only the quest named in this map's value14 matters, and only if its done bit is set;
            // a quest removed without being done leaves the icon as it is.
            if (quest == unlocking && GmMapTagGetState().challengeDoneBits().Test(quest))
                RebuildImages(icon);
            break;
        }
        case UI_MSG_QUEST_COMPLETE:
        case UI_MSG_QUEST_NOTICE_FLAGS:
            // Quest changes redraw only the icon of the map the player is on.
            if (GmMapTagGetState().currentMapId() == icon->mission)
                RebuildImages(icon);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Returns the icon's live array, not a copy: it changes with the next rebuild and is gone once the
// icon is destroyed. An invalid frame, or one without an Icon instance, gives null.
const TArray<GmMapImageToken>* GmMapLocationTagGetTokens(HFrame frame) {
    if (!FrameIsValid(frame))
        return nullptr;
    const Icon* icon = static_cast<const Icon*>(FrameGetClassInstance(frame, GmMapLocationTagProc));
    return icon ? &icon->currentImages : nullptr;
}

// Also returns null for any index while the class is not registered, because the array is empty
// then. The handle stays owned here and must not be closed by the caller.
HFrameImageList GmMapLocationTagGetList(uint32_t list) {
    if (list >= s_locationImageLists.Count())
        return nullptr;
    return s_locationImageLists[list].list;
}
