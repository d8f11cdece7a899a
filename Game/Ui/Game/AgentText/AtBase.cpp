// What every agent text shares: the module's start-up, update and shut-down, the anchor's
// projection and the rectangle's placement, the push-apart of plates, bubbles and markers, the
// screen-edge kinds and the image marker; and the game view's ways of making agent texts.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace AgentText {
namespace {

// Black at alpha 0x40, about a quarter opaque: colours here carry their alpha in the top byte.
constexpr GrColor BACKGROUND_COLOUR = 0x40000000;
constexpr uint32_t BACKGROUND_MATERIAL_FLAGS = 0x20003e0;

// Made by AtBaseStartup and closed by AtBaseShutdown. It is null outside that span, so AtBaseProc
// tests it before drawing.
HGrMaterial s_atBaseBackground;

uint32_t DefaultValidate(AgentId agent) {
    return AvValidate(agent);
}
void DefaultPosition(AgentId agent, Vec3* out) {
    AvGetPosition(out, agent);
}
float DefaultHeight(AgentId agent) {
    return AvGetHeight(agent);
}
uint32_t DefaultStatus(AgentId agent) {
    return AvGetStatusFlags(agent);
}
// GmCamGetView answers position, target and field of view together; only the position is wanted,
// the other two are dropped.
void DefaultCamera(Vec3* out) {
    Vec3 target;
    float fov = 0;
    GmCamGetView(out, &target, &fov);
}
void DefaultViewSize(float out[2]) {
    GmViewGetSize(out);
}

// The entries are matched by position with the fields of AtAgentSource. Five of them share one
// signature, so two swapped entries would still compile and answer the wrong question.
constexpr AtAgentSource AT_DEFAULT_SOURCE = {DefaultValidate,     DefaultPosition, DefaultHeight,
                                             AvCharHasCostume,    DefaultStatus,   AvCharGetPlayerId,
                                             AvCharGetAllegiance, DefaultCamera,   DefaultViewSize};
// A copy of the table, not a pointer to one: a caller of AtSetAgentSource may drop its table
// afterwards, but the functions it names must stay callable.
AtAgentSource s_atSource = AT_DEFAULT_SOURCE;

// The first text is asserted when a text leaves a registry that counts none, the second when
// start-up finds one still counted. The two registries are updated apart, so an entry of one never
// pushes an entry of the other.
AtRegistry s_avoidRegistry{"s_avoidCount", "!s_avoidCount"};
AtRegistry s_edgeRegistry{"s_edgeCount", "!s_edgeCount"};

// Moves the span inside 1 .. limit - 1, its far end first.
void ClampSpan(float* lo, float* hi, float limit) {
    // With limit 800 a span of 780 .. 840 gets d = 799 - 840 = -41 and becomes 739 .. 799. Only
    // one end is corrected: a span wider than limit - 2 that passes the far end stops there and
    // sticks out at the near one.
    float d = 0;
    if (*hi > limit - 1)
        d = (limit - 1) - *hi;
    else if (*lo < 1)
        d = 1 - *lo;
    *lo += d;
    *hi += d;
}

float CentreY(const GrRect& r) {
    return r.y0 + (r.y1 - r.y0) * 0.5f;
}

// Start-up clears nothing. It only checks that the texts of an earlier game view are gone.
void RegistryStartup(AtRegistry& registry) {
    if (registry.count)
        AssertFailed(registry.noCountText, __FILE__, __LINE__);
}

// Takes the head each round instead of walking by index, because each deletion takes the entry out
// of the registry through ~CAtAvoid and moves the others down.
void RegistryDeleteAll(AtRegistry& registry) {
    while (registry.all.Count()) {
        CAtBase* head = registry.all[0];
        // The frame outlives its text only when the game view kept it past its reset.
        if (FrameIsValid(head->m_frame)) {
            // Destroying the frame may already have deleted the text through its destroy message.
            // The head is then a dangling pointer, so it is only compared with the registry's
            // first entry and deleted only if it is still listed.
            FrameDestroy(head->m_frame);
            if (registry.all.Count() && registry.all[0] == head)
                DEL(head);
        } else {
            DEL(head);
        }
    }
}

}  // namespace

AtRegistry& AtAvoidRegistry() {
    return s_avoidRegistry;
}
AtRegistry& AtEdgeRegistry() {
    return s_edgeRegistry;
}

// ---- CAtBase ----

bool CAtBase::Project() {
    // True means that the text has a place this update and m_anchor holds it in the parent's
    // units. False leaves the frame hidden and m_anchor as it was, so callers must not lay out
    // from it.
    const AtAgentSource& src = s_atSource;
    if (!src.validate(m_agent)) {
        m_flags |= AT_FLAG_HIDDEN;
        FrameShow(m_frame, false);
        return false;
    }
    Vec3 p = {0, 0, 0};
    src.position(m_agent, &p);
    const float h = src.height(m_agent);
    // z grows downward, so subtracting lifts the point. For a height of 80 the head anchor is 92
    // above the position, overhead 108 or 130 with a costume, and body 72; without an anchor flag
    // the point lies 2 below. The first flag that matches wins.
    if (m_flags & AT_FLAG_ANCHOR_HEAD)
        p.z -= h + 12;
    else if ((m_flags & AT_FLAG_ANCHOR_OVERHEAD) && src.hasCostume(m_agent))
        p.z -= h + 50;
    else if (m_flags & AT_FLAG_ANCHOR_OVERHEAD)
        p.z -= h + 28;
    else if (m_flags & AT_FLAG_ANCHOR_BODY)
        p.z -= 0.75f * h + 12;
    else
        p.z += 2;
    float point[1][3] = {{p.x, p.y, p.z}};
    GrTransformTransformPoints(GR_TRANSFORM_VIEW, false, 1, point);
    GrTransformTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, point);
    // After the projection the third component serves as the divisor: x = 3, y = -1, w = 4 gives
    // (0.75, -0.25), which is on screen, while x = 5 gives 1.25, which is off.
    const float x = point[0][0], y = point[0][1], w = point[0][2];
    Vec2 n = {0, 0};
    // Starts as off, so that a point level with or behind the camera is hidden without being
    // divided.
    bool off = true;
    if (w > 0) {
        n = {x / w, y / w};
        off = n.x < -1 || n.x > 1 || n.y < -1 || n.y > 1;
    }
    if (m_flags & AT_FLAG_KEEP_ON_SCREEN) {
        // A zero w would divide by zero, so the raw coordinates are used and the clamp below
        // brings them to the edge.
        const float g = w == 0 ? 1.0f : 1.0f / w;
        n = {g * x, g * y};
        // Behind the camera the division mirrors the point: x = 2, w = -4 gives -0.5, and the sign
        // change restores 0.5, the side the agent is really on. y is forced to the bottom edge.
        if (w < 0) {
            n.x = -n.x;
            n.y = -1;
        }
        n.x = std::clamp(n.x, -1.0f, 1.0f);
        n.y = std::clamp(n.y, -1.0f, 1.0f);
        off = false;
    }
    // A view not laid out yet (its first frame after it was made) maps every point to its corner:
    // a text shown there would flash at the screen's lower-left before its agent's place is known.
    const HFrame parent = FrameGetParent(m_frame);
    // The point {1, 1} is the area's far corner, so a coordinate of zero or less means that there
    // is no size yet. The test follows the keep-on-screen branch on purpose of order: it hides
    // those texts too.
    const Vec2 area = FrameMapNormalizedPoint(parent, {1, 1});
    if (!(area.x > 0 && area.y > 0))
        off = true;
    if (off) {
        // The frame is told only when the state changes; the flag and the frame's shown state must
        // therefore be changed together everywhere.
        if (!(m_flags & AT_FLAG_HIDDEN)) {
            m_flags |= AT_FLAG_HIDDEN;
            FrameShow(m_frame, false);
        }
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN) {
        m_flags &= ~AT_FLAG_HIDDEN;
        FrameShow(m_frame, true);
    }
    m_anchor = FrameMapNormalizedPoint(parent, n);
    return true;
}

void CAtBase::LayoutAtSize(float width, float height) {
    // The rectangle is centred on anchor plus offset: anchor (400, 300) with size 100 x 20 gives
    // 350 .. 450 by 290 .. 310.
    m_rect = {m_offset.x + m_anchor.x - width / 2, m_offset.y + m_anchor.y - height / 2,
              m_offset.x + m_anchor.x + width / 2, m_offset.y + m_anchor.y + height / 2};
    float view[2] = {0, 0};
    s_atSource.viewSize(view);
    // Every text is kept inside the view sideways, but only the keep-on-screen kinds up and down;
    // the others may slide out over the top or bottom with their agent.
    ClampSpan(&m_rect.x0, &m_rect.x1, view[0]);
    if (m_flags & AT_FLAG_KEEP_ON_SCREEN)
        ClampSpan(&m_rect.y0, &m_rect.y1, view[1]);
    m_pos = {m_rect.x0, m_rect.y0};
    m_frameSize = {width, height};
}

// Works out m_rect, m_pos and m_frameSize but doesn't move the frame. SetPos does that, which lets
// AtRegistryUpdate push the text in between.
void CAtBase::Update() {
    if (!Project())
        return;
    // Child 0 is the main line. A text without one is measured as a whole.
    const HFrame main = FrameGetChild(m_frame, 0);
    const Vec2 measured = FrameMeasure(main ? main : m_frame, {0, 0});
    const Vec2 size = {measured.x + 2 + 1, measured.y + 2 + 1};
    LayoutAtSize(size.x, size.y);
    // The rectangle keeps three units of room around the frame, which takes its measured size.
    m_frameSize = main ? FrameMeasure(main, {0, 0}) : measured;
    if (main) {
        // The main line stays on the anchor; further lines hang below it.
        const Vec2 whole = FrameMeasure(m_frame, {0, 0});
        // Lowers the frame by the height of the further lines: a main line of 20 and a whole of 34
        // give 37 - 23 = 14. m_rect isn't changed, so the push-apart judges the main line alone.
        m_pos.y -= (whole.y + 3) - size.y;
        m_frameSize = whole;
    }
}

void CAtBase::SetPos() {
    // The frame takes its measured size as well, so that its content fills it.
    FrameSetRect(m_frame, m_pos, m_frameSize);
}

// Lasts only until the next Project that finds the agent on screen, which clears the flag again.
// New floats use this to stay unseen until their first step.
void CAtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frame, false);
}

void CAtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frame, true);
}

// ---- CAtAvoid ----

CAtAvoid::CAtAvoid(HFrame frame, AtRegistry& registry) : CAtBase(frame), m_registry(registry) {
    // The constructor and the destructor change the list and the count together; the start-up
    // check reads the count and the delete loop the list.
    m_registry.all.Add(this);
    ++m_registry.count;
}

CAtAvoid::~CAtAvoid() {
    // Checked before the decrement, so that the count can't fall below zero unnoticed.
    if (!m_registry.count)
        AssertFailed(m_registry.countText, __FILE__, __LINE__);
    --m_registry.count;
    for (uint32_t i = 0; i < m_registry.all.Count(); ++i)
        if (m_registry.all[i] == this) {
            // The ordered delete keeps the other entries in the order they were made, which
            // decides between equal centres in AtRegistryUpdate.
            m_registry.all.DeleteOrdered(i);
            break;
        }
    // The sorted list keeps the last update's pointers until the next one clears it, so a text
    // that dies must leave it as well.
    for (uint32_t i = 0; i < m_registry.sorted.Count(); ++i)
        if (m_registry.sorted[i] == this) {
            m_registry.sorted.DeleteOrdered(i);
            break;
        }
}

// Works in two passes. The first updates each text and sorts the visible ones by the middle of
// their rectangles, lowest first; the second pushes each upward past those before it and places
// its frame. Hidden texts neither push nor get placed.
void AtRegistryUpdate(AtRegistry& registry) {
    TArray<CAtBase*>& sorted = registry.sorted;
    sorted.Clear();
    // Updating may destroy nothing, but a text's update runs frame procedures: walk by index over a
    // registry that only this loop reads.
    for (uint32_t i = 0; i < registry.all.Count(); ++i) {
        CAtBase* entry = registry.all[i];
        entry->Update();
        if (entry->m_flags & AT_FLAG_HIDDEN)
            continue;
        const float centre = CentreY(entry->m_rect);
        uint32_t at = sorted.Count();
        // Inserts before the first entry with a greater centre. Equal centres therefore keep their
        // registry order and don't swap places from one frame to the next.
        for (uint32_t k = 0; k < sorted.Count(); ++k)
            if (CentreY(sorted[k]->m_rect) > centre) {
                at = k;
                break;
            }
        sorted.Insert(at, entry);
    }
    for (uint32_t i = 0; i < sorted.Count(); ++i) {
        CAtBase* m = sorted[i];
        // Entries before i have their final place and aren't moved again; only m moves.
        for (int32_t k = int32_t(i) - 1; k >= 0;) {
            const CAtBase* o = sorted[uint32_t(k)];
            if (AtRectsOverlap(o->m_rect, m->m_rect)) {
                // Sets m's lower edge on o's upper edge: o at 100 .. 120 and m at 110 .. 130 give
                // d = 10 and m at 120 .. 140. m_pos takes the same shift, since SetPos reads it
                // and not m_rect.
                const float d = o->m_rect.y1 - m->m_rect.y0;
                m->m_rect.y0 += d;
                m->m_rect.y1 += d;
                m->m_pos.y += d;
                // The new place may cover an entry that was already passed, so the walk starts
                // again from the nearest one below.
                k = int32_t(i) - 1;
                continue;
            }
            --k;
        }
        m->SetPos();
    }
}

// ---- Module calls ----

void AtBaseStartup() {
    if (s_atBaseBackground)
        AssertFailed("!s_backgroundMaterial", __FILE__, __LINE__);
    s_atBaseBackground = GrMaterialCreateColorEx(BACKGROUND_COLOUR, BACKGROUND_MATERIAL_FLAGS, 0);
}

void AtBaseShutdown() {
    if (!s_atBaseBackground)
        AssertFailed("s_backgroundMaterial", __FILE__, __LINE__);
    // Setting the pointer to null after the close turns the background off in AtBaseProc and lets
    // the next AtBaseStartup pass its check.
    HandleClose(reinterpret_cast<HandleRec*>(s_atBaseBackground));
    s_atBaseBackground = nullptr;
}

HGrMaterial AtBackgroundMaterial() {
    return s_atBaseBackground;
}

}  // namespace AgentText

using namespace AgentText;

void AtSetAgentSource(const AtAgentSource* source) {
    s_atSource = source ? *source : AT_DEFAULT_SOURCE;
}

const AtAgentSource& AtGetAgentSource() {
    return s_atSource;
}

// Must be paired with AgentTextDestroy: the background material, registry entries or floats left
// from an earlier game view trip the start-up assertions.
void AgentTextInit() {
    AtBaseStartup();
    RegistryStartup(s_avoidRegistry);
    RegistryStartup(s_edgeRegistry);
    AtFloatListStartup();
    AtModelNumberStartup();
    AtModelTextStartup();
    AtPartyStartup();
}

// Floating texts and numbers aren't in these registries; they move on their own render messages.
// Edge texts are updated after the avoiding ones.
void AgentTextUpdate() {
    AtRegistryUpdate(s_avoidRegistry);
    AtRegistryUpdate(s_edgeRegistry);
}

// The background goes first, which is harmless to frames still standing because AtBaseProc tests
// for it. The number art goes after the registries are emptied. Floats aren't deleted here: they
// go with their frames.
void AgentTextDestroy() {
    AtBaseShutdown();
    RegistryDeleteAll(s_avoidRegistry);
    RegistryDeleteAll(s_edgeRegistry);
    AtModelNumberShutdown();
    AtPartyShutdown();
}

// ---- The default procedure and the image marker ----

uint32_t AtBaseProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The kinds' procedures end here with messages they don't handle themselves. The object can be
    // null, so each case tests it before use.
    CAtBase* text = AtObject<CAtBase>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            // Drawn only when layer 0 is being built, over the frame's full width and height.
            if (text && (text->m_flags & AT_FLAG_BACKGROUND) && (params->layers & 1) && s_atBaseBackground) {
                float texSize[2] = {1, 1}, texStart[2] = {0, 0};
                FrameSetLayerModel(hdr.frameId, {0, 0, params->width, params->height}, s_atBaseBackground,
                                   texSize, texStart, 0, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_HIT_TEST_CLIENT: {
            auto* msg = static_cast<FrameHitTestMsg*>(data);
            uint32_t result = 0;
            if (text && (text->m_flags & AT_FLAG_CLICKABLE)) {
                const HFrame second = FrameGetChild(hdr.frameId, 1);
                // Without a visible second line the whole frame can be hit.
                if (!second || !FrameIsShown(second)) {
                    result = 1;
                } else {
                    const HFrame first = FrameGetChild(hdr.frameId, 0);
                    const Vec2 s = first ? FrameMeasure(first, {0, 0}) : Vec2{0, 0};
                    // With two lines only the first line's corner counts, with 10 units of margin.
                    // In a frame 40 high with a first line of 60 x 14 that is y above 16 and x
                    // below 70.
                    result = msg->y > msg->height - (s.y + 10) && msg->x < s.x + 10;
                }
            }
            if (msg->element)
                *msg->element = result;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* msg = static_cast<const FrameMouseMsg*>(data);
            // The agent is validated again because it may have gone since the last update. Only a
            // press of button 0 counts.
            if (text && (text->m_flags & AT_FLAG_CLICKABLE) && s_atSource.validate(text->m_agent) &&
                msg->buttonState && msg->button == 0) {
                // The first word is 3 when bit 0 of the mouse flags is set and 2 otherwise; the
                // second is the agent.
                const uint32_t record[2] = {(msg->flags & 1) ? 3u : 2u, text->m_agent};
                FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, record, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            // The agent id itself travels in the data pointer, and 0 stands for the focus leaving.
            // Receivers must not dereference it.
            if (text && (text->m_flags & AT_FLAG_CLICKABLE) && s_atSource.validate(text->m_agent))
                FrameBroadcastMsg(UI_MSG_AGENT_HOVER,
                                  reinterpret_cast<void*>(uintptr_t(data ? text->m_agent : 0)), nullptr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace AgentText {
namespace {

class CAtImage : public CAtBaseEdge {
public:
    explicit CAtImage(HFrame frame) : CAtBaseEdge(frame) {}
    // The marker holds its own reference: the list's maker may close its own before the marker goes.
    ~CAtImage() override {
        // Gives back the reference that AtImageProc took with FrameImageListDuplicate.
        if (m_list)
            FrameImageListClose(m_list);
    }
    HFrameImageList m_list = nullptr;
    uint32_t m_index = 0;
    Vec2 m_size = {0, 0};
};

}  // namespace
}  // namespace AgentText

uint32_t AtImageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* image = AtObject<CAtImage>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (image && (params->layers & 1)) {
                // The offset moves the picture inside the frame, and the measure case adds the
                // same offset to the size, so that the shifted picture still fits.
                const float x = image->m_offset.x + params->clientRect.x0;
                const float y = image->m_offset.y + params->clientRect.y0;
                FrameSetLayerImage(hdr.frameId, {x, y, x + image->m_size.x, y + image->m_size.y},
                                   image->m_list, image->m_index, 0, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const auto* create = static_cast<const AtImageCreate*>(AtCreateParam(data));
            if (!create)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            // Storing the object in the frame's parameter is what lets AtObject find it for later
            // messages.
            image = NEW(CAtImage, hdr.frameId);
            *hdr.param = image;
            // The fields are copied because the record belongs to the caller of
            // AgentTextCreateImage and isn't kept.
            image->m_agent = create->agent;
            image->m_list = create->imageList ? FrameImageListDuplicate(create->imageList) : nullptr;
            image->m_index = create->imageIndex;
            image->m_offset = create->offset;
            image->m_size = create->size;
            FrameEnable(hdr.frameId, false);
            // Added to the flags rather than assigned, so that those set by the base classes stay.
            image->m_flags |= AT_FLAG_ANCHOR_OVERHEAD;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The object is gone after this, so the message goes straight to FrameDefProc and not
            // through AtBaseProc, which would look the object up.
            AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // A 32 x 32 picture with offset (4, 6) measures 36 x 38.
            if (image)
                *msg->result = {image->m_size.x + image->m_offset.x, image->m_size.y + image->m_offset.y};
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}

// ---- Making agent texts in the game view ----

namespace {

// The last name plate code is 0x3000000 + 0xFFFFFF = 0x3FFFFFF; one agent id more would give
// 0x4000000, the first party code.
bool AgentIdFits(AgentId agent) {
    if (agent < 0x1000000)
        return true;
    LogMsg(2, "Agent text refused for agent id %u: out of range\n", agent);
    return false;
}

}  // namespace

void AgentTextRemove(HFrame view, uint32_t range, AgentId agent) {
    if (!AgentIdFits(agent))
        return;
    // Loops because several children can share one code: an agent may have many floats at once.
    while (const HFrame child = FrameGetChild(view, range + agent))
        FrameDestroy(child);
}

HFrame AgentTextCreateName(HFrame view, const AgentNameRec& record) {
    if (!AgentIdFits(record.agent) || !record.name)
        return 0;
    const HFrame frame = FrameCreate(view, 0x100, AT_CHILD_NAME + record.agent, AtNameProc,
                                     const_cast<AgentNameRec*>(&record), nullptr);
    // The layer is clamped first, so a record's 5 ends as -6 and a -1 as -8.
    if (frame)
        FrameSetSiblingLayer(frame, -8 + std::clamp(record.layer, 0, 2));
    return frame;
}

HFrame AgentTextCreateSpeech(HFrame view, const AgentSpeechRec& record) {
    if (!AgentIdFits(record.agent) || !record.text)
        return 0;
    // The old bubble goes only after the new record has passed its checks; a refused record leaves
    // it standing.
    AgentTextRemove(view, AT_CHILD_SPEECH, record.agent);
    const HFrame frame = FrameCreate(view, 0, AT_CHILD_SPEECH + record.agent, AtMonologProc,
                                     const_cast<AgentSpeechRec*>(&record), nullptr);
    if (frame)
        FrameSetSiblingLayer(frame, -8);
    return frame;
}

// AgentPartyRec names no agent, so the agent comes as its own argument and reaches the frame
// through the child code.
HFrame AgentTextCreateParty(HFrame view, AgentId agent, const AgentPartyRec& record) {
    if (!AgentIdFits(agent))
        return 0;
    AgentTextRemove(view, AT_CHILD_PARTY, agent);
    const HFrame frame = FrameCreate(view, 0x100, AT_CHILD_PARTY + agent, AtPartyProc,
                                     const_cast<AgentPartyRec*>(&record), nullptr);
    if (frame)
        FrameSetSiblingLayer(frame, -8);
    return frame;
}

HFrame AgentTextCreateFloat(HFrame view, FrameProc proc, const AgentFloatRec& record) {
    if (!AgentIdFits(record.agent))
        return 0;
    // Earlier floats of the agent stay, under the same code. The cast only fits FrameCreate's
    // parameter type: the float procedures read the record as const.
    const HFrame frame = FrameCreate(view, 0, AT_CHILD_FLOAT + record.agent, proc,
                                     const_cast<AgentFloatRec*>(&record), nullptr);
    if (frame)
        FrameSetSiblingLayer(frame, -8);
    return frame;
}

HFrame AgentTextCreateImage(HFrame view, uint32_t code, const AtImageCreate& record) {
    // The id is checked here too, although the code comes from the caller and isn't built from it.
    if (!AgentIdFits(record.agent) || !record.imageList)
        return 0;
    const HFrame frame =
        FrameCreate(view, 0, code, AtImageProc, const_cast<AtImageCreate*>(&record), nullptr);
    if (frame)
        FrameSetSiblingLayer(frame, 6);
    return frame;
}

// The result tells whether the message was of a known kind, not whether a frame was made: a
// refused record still answers 1.
uint32_t AgentTextOnViewMsg(HFrame view, uint32_t msgId, const void* data) {
    switch (msgId) {
        case UI_MSG_AGENT_FLOAT_TEXT: {
            const auto* r = static_cast<const AvFloatTextRecord*>(data);
            // Zeroing the record leaves skill, source and value at 0, which this message doesn't
            // carry.
            AgentFloatRec rec = {};
            rec.agent = r->agent;
            rec.kind = int32_t(r->a1);
            rec.text = r->text;
            rec.colour = r->a3;
            rec.textStyle = int32_t(r->a4);
            rec.fast = int32_t(r->a5);
            if (rec.text)
                AgentTextCreateFloat(view, AtFloatProc, rec);
            return 1;
        }
        case UI_MSG_AGENT_FLOAT_VALUE: {
            const auto* r = static_cast<const AvFloatValueRecord*>(data);
            // Filled by position, so the order must follow AgentFloatRec. The names don't match
            // across: the record's value becomes the kind, and word9 is the number shown.
            const AgentFloatRec rec = {
                r->agent,          int32_t(r->value), r->skillName,        r->word3, int32_t(r->word4),
                int32_t(r->word5), r->skill,          int32_t(r->variant), r->word8, int32_t(r->word9)};
            AgentTextCreateFloat(view, AtModelNumberProc, rec);
            return 1;
        }
        case UI_MSG_AGENT_FLOAT_NOTE: {
            // The character view names a text id and a number: the model text shows that text with
            // the number as its first number parameter, in the text style the view chose.
            const auto* r = static_cast<const AvFloatNoteRecord*>(data);
            TArray<char16_t> coded;
            TextEncodeToBuffer(&coded, TextId(r->words[1]), TEXT_PARAM_NUM1, r->words[2], TEXT_PARAM_END);
            AgentFloatRec rec = {};
            rec.agent = r->agent;
            rec.kind = int32_t(r->words[0]);
            // Points into the local buffer, so the text is valid only until this case ends; the
            // float must start its decoding during its creation.
            rec.text = coded.Ptr();
            rec.colour = r->words[3];
            rec.textStyle = int32_t(r->words[4]);
            AgentTextCreateFloat(view, AtModelTextProc, rec);
            return 1;
        }
        case UI_MSG_AGENT_LABEL_SHOW:
        case UI_MSG_AGENT_LABEL_UPDATE: {
            const auto* r = static_cast<const AvLabelRecord*>(data);
            // Filled by position in the order of AgentNameRec; a field added there must be added
            // here in the same place.
            const AgentNameRec rec = {r->agent,
                                      int32_t(r->opaque[0]),
                                      int32_t(r->opaque[1]),
                                      r->name,
                                      int32_t(r->level),
                                      r->colour,
                                      int32_t(r->nameWord4),
                                      r->hover,
                                      r->title,
                                      r->titleColour,
                                      int32_t(r->titleWord4)};
            if (msgId == UI_MSG_AGENT_LABEL_SHOW) {
                AgentTextCreateName(view, rec);
            } else if (AgentIdFits(rec.agent) && rec.name) {
                // An update changes a plate that exists and never makes one. The sibling layer
                // belongs to the frame and not to the plate's data, so it is set again here.
                if (const HFrame plate = FrameGetChild(view, AT_CHILD_NAME + rec.agent)) {
                    FrameSendMsg(plate, UI_MSG_AGENT_NAME_TAG_CHANGE, const_cast<AgentNameRec*>(&rec),
                                 nullptr);
                    FrameSetSiblingLayer(plate, -8 + std::clamp(rec.layer, 0, 2));
                }
            }
            return 1;
        }
        case UI_MSG_AGENT_LABEL_HIDE:
            // This message carries the agent id in the pointer itself, not a record.
            AgentTextRemove(view, AT_CHILD_NAME, AgentId(reinterpret_cast<uintptr_t>(data)));
            return 1;
        default:
            return 0;
    }
}
