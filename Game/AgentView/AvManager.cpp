// The view manager: the views by agent id, their two lists and their partition, the frame's update
// and render over them, the enable count, the followed agent or marker, the name filters and the
// layer's start-up and shut-down.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"

#include <cmath>
#include <utility>

using IAgentView::CAgent;

namespace {

// Cells of 8 tiles; the visibility query reaches 5000 units around the eye.
constexpr uint32_t AV_CHUNK_TILES = 8;
constexpr float AV_VISIBLE_RANGE = 5000.0f;

// A view is held in three places at once: its slot in views, one of the two lists, and the
// partition through its own m_part record. AvManagerAdd fills all three and AvManagerRemove clears
// all three before it deletes the view, so the manager owns the views.
struct AvManagerState {
    bool running = false;
    TArray<CAgent*> views;
    TList<CAgent> charList{&CAgent::m_managerLink};
    TList<CAgent> otherList{&CAgent::m_managerLink};
    CPartition partition;
    uint32_t visRadius = 0;
    uint32_t visLevel = 0;
    // The handles of the last render stay open here until the next render or the shut-down closes
    // them.
    TArray<HGrModel> frameModels;
    TArray<void*> deferredCloses;
    TArray<CAgent*> underCursor;
    AgentId viewAgent = 0;
    uint32_t viewMarker = 0;
    Vec3 focus = {0, 0, 0};
    uint32_t nameFilter1 = 0;
    uint32_t nameFilter2 = 0;
    // Zero or more means enabled, below zero disabled. Only the steps from 0 to -1 and from -1 to
    // 0 touch the views.
    int32_t enableCount = 0;
    uint32_t flags = 0;
    uint32_t skillTextVariant = 0;
    // The partition's counter of the last render's visibility marks.
    uint32_t visibleCounter = 0;
};

AvManagerState s_manager;
// Scratch space of AvManagerEnumAgentsInRect, kept to reuse its memory. It must be empty between
// calls.
TArray<CAgent*> s_reusableAgentArray;
int32_t s_refCountAlert = 0;

// The partition knows a view only by this address, and ViewOfTag casts it straight back. Insertion
// and removal must both start from a CAgent pointer, since a pointer to a derived type could hold
// another address.
void* PartObject(CAgent* view) {
    return static_cast<void*>(view);
}
CAgent* ViewOfTag(const IPartition::Tag* tag) {
    return static_cast<CAgent*>(tag->m_object);
}

// A view whose model has no size yet still stands somewhere: a bare point would cover no cell and
// the view would be neither drawn nor found in a rectangle.
constexpr float AV_MIN_PARTITION_RADIUS = 1.0f;

void LinkIntoPartition(CAgent* view) {
    const Vec3& p = view->Position();
    const float radius =
        view->PickRadius() > AV_MIN_PARTITION_RADIUS ? view->PickRadius() : AV_MIN_PARTITION_RADIUS;
    s_manager.partition.InsertCircle(PartObject(view), p.x, p.y, radius);
}

void CloseHandle(void* handle) {
    HandleClose(static_cast<HandleRec*>(handle));
}

void CloseFrameModels() {
    for (HGrModel model : s_manager.frameModels)
        CloseHandle(model);
    s_manager.frameModels.Clear();
}

void CloseDeferred() {
    // A close may run code that defers another; those wait for the next update.
    TArray<void*> closing = std::move(s_manager.deferredCloses);
    // A moved-from array is not relied on to be empty: the fresh one makes sure that no handle is
    // closed twice.
    s_manager.deferredCloses = TArray<void*>();
    for (void* handle : closing)
        CloseHandle(handle);
}

// Both name marks of one view against the current masks.
void RefreshMarks(CAgent* view) {
    // TestFlag needs somewhere to write a weight; the marks use only its answer. A mask of 0 skips
    // the test and clears the mark.
    float weight;
    const uint32_t f1 = s_manager.nameFilter1, f2 = s_manager.nameFilter2;
    view->SetFlags(AV_FLAG_NAME_SHOWN, f1 && view->TestFlag(f1, &weight));
    view->SetFlags(AV_FLAG_NAME_NEAR, f2 && view->TestFlag(f2, &weight));
}

template <class Visit>
void ForEachView(Visit visit) {
    // The count is read at each step because a visit may shrink the array. Visits run in order of
    // agent id and skip empty slots.
    for (uint32_t id = 0; id < s_manager.views.Count(); ++id)
        if (CAgent* view = s_manager.views[id])
            visit(view);
}

void TellItemViews() {
    if (!AvHooksInForce().AvItemViewAgentChanged)
        return;
    ForEachView([](CAgent* view) {
        if (view->ViewType() == AV_VIEW_ITEM)
            AvHooksInForce().AvItemViewAgentChanged(view);
    });
}

void SetCharFollowed(AgentId agent, uint32_t on) {
    if (CAgent* view = AvManagerFindChar(agent))
        AV_HOOK_CALL(AvCharSetFollowed, view, on);
}

void RenderList(TList<CAgent>& list, float elapsed) {
    // The marks of MarkVisibleCells are compared with the live counter, so no other partition
    // query may come between the two. It would advance the counter and every view would count as
    // culled.
    const uint32_t counter = s_manager.partition.m_queryCounter;
    for (CAgent* view = list.Head(); view;) {
        // The next view is taken first, in case rendering unlinks this one.
        CAgent* next = list.Next(view);
        const int culled = (view->m_part.m_owner[0] == counter || view->m_part.m_owner[1] == counter) ? 0 : 1;
        const uint32_t before = s_manager.frameModels.Count();
        // Each view remembers which stretch of frameModels it added, as a start and a count. If
        // the list grows from 5 to 7 models, the view gets 5 and 2. Both are cut to 16 bits.
        if (view->Render(culled, elapsed, &s_manager.frameModels))
            view->SetDrawnModels(uint16_t(before), uint16_t(s_manager.frameModels.Count() - before));
        else
            view->SetDrawnModels(0, 0);
        view = next;
    }
}

void MarkVisibleCells() {
    CPartition& part = s_manager.partition;
    const uint32_t* end1 = nullptr;
    const uint32_t* end0 = nullptr;
    const uint32_t* list1 = MapGetVisList(1, s_manager.visLevel, &end1);
    const uint32_t* list0 = MapGetVisList(0, s_manager.visLevel, &end0);
    part.QueryVisible(AvGetEyePosition(), s_manager.visLevel, s_manager.visRadius, list1, end1, list0, end0);
    // Raising the counter makes all older marks stale at once, so no record has to be reset.
    const uint32_t counter = ++part.m_queryCounter;
    s_manager.visibleCounter = counter;
    const TArray<IPartition::Cell*>& cells = part.QueryResult();
    for (uint32_t i = 0; i < cells.Count(); ++i) {
        const IPartition::Cell* cell = cells[i];
        for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            IPartition::Record* record = part.RecordOf(tag->m_object);
            // The two low bits of the cell's owner go to the record's two marks, one for each
            // visibility list. A view that spans several cells may be marked more than once, and a
            // single visible cell is enough to draw it.
            if (cell->m_owner & 1)
                record->m_owner[0] = counter;
            if (cell->m_owner & 2)
                record->m_owner[1] = counter;
        }
    }
}

}  // namespace

// ---- Finding views ----

CAgent* ManagerFindAgent(AgentId agent) {
    return agent < s_manager.views.Count() ? s_manager.views[agent] : nullptr;
}

// The type test lets callers cast the result to the class of that view type; a view of another
// type is answered with null.
static CAgent* FindOfType(AgentId agent, uint32_t type) {
    CAgent* view = ManagerFindAgent(agent);
    return view && view->ViewType() == type ? view : nullptr;
}
CAgent* AvManagerFindChar(AgentId agent) {
    return FindOfType(agent, AV_VIEW_CHAR);
}
CAgent* AvManagerFindGadget(AgentId agent) {
    return FindOfType(agent, AV_VIEW_GADGET);
}
CAgent* AvManagerFindItem(AgentId agent) {
    return FindOfType(agent, AV_VIEW_ITEM);
}

uint32_t AvManagerGetViewCount() {
    return s_manager.views.Count();
}
bool AvManagerIsRunning() {
    return s_manager.running;
}

// ---- Adding and removing ----

void AvManagerAdd(CAgent* view) {
    ASSERT(view);
    ASSERT(s_manager.running);
    const AgentId agent = view->Agent();
    // The server reuses agent ids while an item view still plays its pick-up: the old view goes
    // first, so that nothing keeps drawing it from its list and partition.
    if (CAgent* old = ManagerFindAgent(agent)) {
        LogMsg(LOG_ERROR, "Agentview type %u of agent %u replaced by type %u", old->ViewType(), agent,
               view->ViewType());
        AvManagerRemove(old);
    }
    // The count is read after the removal above, which may have cut the array. With 10 slots and
    // agent 14 the array grows to 15, and slots 10 to 14 are cleared because lookups take any
    // non-null slot for a view.
    if (s_manager.views.Count() < agent + 1) {
        const uint32_t from = s_manager.views.Count();
        s_manager.views.SetCount(agent + 1);
        for (uint32_t i = from; i < agent + 1; ++i)
            s_manager.views[i] = nullptr;
    }
    s_manager.views[agent] = view;
    if (view->ViewType() == AV_VIEW_CHAR)
        s_manager.charList.LinkTail(view);
    else
        s_manager.otherList.LinkTail(view);
    LinkIntoPartition(view);
    float weight;
    // The filter setters mark only the views that exist when a mask changes, so a new view is
    // tested here against the masks in force.
    if (s_manager.nameFilter1 && view->TestFlag(s_manager.nameFilter1, &weight))
        view->SetFlags(AV_FLAG_NAME_SHOWN, true);
    if (s_manager.nameFilter2 && view->TestFlag(s_manager.nameFilter2, &weight))
        view->SetFlags(AV_FLAG_NAME_NEAR, true);
}

// Everything that can still point at the view lets go of it before the delete at the end. The
// caller's pointer is dead afterwards, so loops that may end up here must fetch the next view
// beforehand.
void AvManagerRemove(CAgent* view) {
    ASSERT(view);
    const AgentId agent = view->Agent();
    if (view->m_selectLink.IsLinked())
        AV_HOOK_CALL(AvCycleForget, view);
    if (view->Flags() & AV_FLAG_UNDER_CURSOR) {
        TArray<CAgent*>& under = s_manager.underCursor;
        for (uint32_t i = 0; i < under.Count(); ++i) {
            if (under[i] == view) {
                under.DeleteUnordered(i);
                break;
            }
        }
    }
    AV_HOOK_CALL(AvSelectAgentRemoved, agent, AV_VIEW_CHAR);
    view->FlushActions();
    view->m_managerLink.Unlink();
    // The slot is cleared only if it still holds this very view. Empty slots at the end are then
    // dropped: if the highest remaining view has id 4, the count becomes 5.
    if (agent < s_manager.views.Count() && s_manager.views[agent] == view) {
        s_manager.views[agent] = nullptr;
        uint32_t count = s_manager.views.Count();
        while (count && !s_manager.views[count - 1])
            --count;
        s_manager.views.SetCountFewer(count);
    }
    // The partition's record lies inside the view, so it has to be taken out while the view still
    // exists.
    s_manager.partition.Remove(PartObject(view));
    delete view;
}

// ---- Start-up and shut-down ----

void AvManagerInit() {
    Rect rect;
    MapGetRect(&rect);
    // This offset is how the partition finds the record inside a view from the bare object
    // address.
    s_manager.partition.SetRecordOffset(LinkOffsetOf(&CAgent::m_part));
    s_manager.partition.Create(rect, AV_CHUNK_TILES);
    const float cell = PARTITION_TILE_SIZE * float(AV_CHUNK_TILES);
    // The range is turned into whole cells, rounded up so that the outermost part is covered: 6.5
    // cells would give 7.
    s_manager.visRadius = MathCeilToUnsigned(AV_VISIBLE_RANGE * (1.0f / cell));
    // The level is the number of doublings from the tiles under one visibility bit to the 8 tiles
    // of a cell. If one bit covered 2 tiles, it would be 2.
    s_manager.visLevel = MathHighBitPos(AV_CHUNK_TILES) - MathHighBitPos(MAP_VIS_TILES_PER_BIT_XY);
    s_manager.focus = Vec3{0, 0, 0};
    s_manager.viewAgent = 0;
    s_manager.viewMarker = 0;
    s_manager.nameFilter1 = 0;
    s_manager.nameFilter2 = 0;
    s_refCountAlert = 0;
    s_manager.flags = 0;
    s_manager.enableCount = 0;
    s_manager.running = true;
}

void AvManagerDestroy() {
    // Views go first, since their removal still uses the partition and the cursor list. Removal
    // also shortens the array, which ends the loop early without harm. Handles that views deferred
    // on their way out are closed right after.
    for (uint32_t id = 0; id < s_manager.views.Count(); ++id)
        if (CAgent* view = s_manager.views[id])
            AvManagerRemove(view);
    CloseDeferred();
    CloseFrameModels();
    s_manager.views.Destroy();
    s_manager.underCursor.Destroy();
    s_manager.deferredCloses.Destroy();
    s_manager.frameModels.Destroy();
    s_reusableAgentArray.Destroy();
    s_manager.partition.Destroy();
    s_manager.running = false;
}

uint32_t AvManagerVisRadius() {
    return s_manager.visRadius;
}
CPartition* AvManagerPartition() {
    return &s_manager.partition;
}
uint32_t AvManagerVisLevel() {
    return s_manager.visLevel;
}

// ---- The frame ----

void AvManagerUpdate(float elapsed) {
    CloseDeferred();
    AV_HOOK_CALL(AvCharDataUpdate, elapsed);
    // When the action queue is congested, the waiting actions are dropped: those without an agent
    // and those of the characters. Views in the other list keep theirs.
    if (AV_HOOK_ANSWER(AvActionQueueCongested, false)) {
        LogMsg(LOG_ERROR, "Sequence queue congestion");
        AV_HOOK_CALL(AvFlushAgentlessActions);
        for (CAgent* view = s_manager.charList.Head(); view;) {
            CAgent* next = s_manager.charList.Next(view);
            view->FlushActions();
            view = next;
        }
    }
    // A view's update may remove views or add new ones: the count is read again each step and a
    // view is re-linked only while it still holds its slot.
    for (uint32_t id = 0; id < s_manager.views.Count(); ++id) {
        CAgent* view = s_manager.views[id];
        if (!view)
            continue;
        view->Update(elapsed);
        // Only the pointer is compared, because the view may already be deleted. A view added
        // under a higher id is still updated in this pass; one under a lower id waits for the
        // next.
        if (id < s_manager.views.Count() && s_manager.views[id] == view)
            LinkIntoPartition(view);
    }
}

void AvManagerRender(float elapsed, TArray<HGrModel>* list) {
    AV_HOOK_CALL(AvCharAdvanceClock, elapsed);
    // The models of the last frame are closed before the new list is built, so handles from the
    // previous call are invalid from here on.
    CloseFrameModels();
    MarkVisibleCells();
    if (!s_manager.charList.Empty()) {
        // Projection and view are saved because character views may set their own while drawing;
        // the pops below restore them for the rest of the frame.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        RenderList(s_manager.charList, elapsed);
        // Character views may draw into textures of their own; the frame goes back to the screen.
        // Without a device (a world kept headless) nothing was redirected and there is no target.
        if (GrDeviceIsCreated())
            GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    RenderList(s_manager.otherList, elapsed);
    AV_HOOK_CALL(MannequinRenderAll, elapsed, s_manager.focus, &s_manager.frameModels);
    // The caller draws duplicates, so that a view may let its model go during the next update.
    for (HGrModel& model : s_manager.frameModels)
        model = reinterpret_cast<HGrModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
    // The caller's list gets the same handles, not further duplicates. They stay owned here, so
    // the caller must not close them or use them past the next render.
    list->Append(s_manager.frameModels.Ptr(), s_manager.frameModels.Count());
}

// ---- Enable count ----

int32_t AvManagerDisable() {
    // Calls nest: the first disable goes from 0 to -1 and suspends the views, a second only counts
    // to -2. After a surplus enable the count is 1, and one disable merely brings it back to 0.
    if (s_manager.enableCount != 0)
        return --s_manager.enableCount;
    AV_HOOK_CALL(AvSelectSuspend, 1);
    ForEachView([](CAgent* view) { view->SetFlags(AV_FLAG_SUSPENDED, true); });
    return --s_manager.enableCount;
}

int32_t AvManagerEnable() {
    // Only the step from -1 to 0 resumes the views. Selection comes back last, in the reverse
    // order of AvManagerDisable.
    if (++s_manager.enableCount != 0)
        return s_manager.enableCount;
    ForEachView([](CAgent* view) { view->SetFlags(AV_FLAG_SUSPENDED, false); });
    AV_HOOK_CALL(AvSelectSuspend, 0);
    return s_manager.enableCount;
}

uint32_t AvManagerIsEnabled() {
    return s_manager.enableCount >= 0 ? 1 : 0;
}

// ---- Followed agent and marker ----

void AvManagerSetViewAgent(AgentId agent) {
    const AgentId old = s_manager.viewAgent;
    // The old character is released before the new one is marked, so that choosing the same agent
    // again leaves it followed.
    SetCharFollowed(old, 0);
    SetCharFollowed(agent, 1);
    s_manager.viewAgent = agent;
    s_manager.viewMarker = 0;
    if (agent == CharCliPlayerGetAgent(MissionCliGetPlayerId()))
        s_manager.flags &= ~AV_MANAGER_VIEWING_OTHER;
    else
        s_manager.flags |= AV_MANAGER_VIEWING_OTHER;
    // The item views and the name marks come after the new agent is stored, so that whatever they
    // ask of the manager already gives the new answer.
    TellItemViews();
    if (CAgent* view = ManagerFindAgent(old))
        RefreshMarks(view);
    if (CAgent* view = ManagerFindAgent(agent))
        RefreshMarks(view);
}

void AvManagerSetViewMarker(uint32_t markerId) {
    CharMarkerInfo marker;
    const uint32_t result = CharCliMarkerGet(markerId, &marker);
    // The marker must exist; its position is needed for the focus below.
    ASSERT(result);
    const AgentId old = s_manager.viewAgent;
    SetCharFollowed(old, 0);
    s_manager.flags |= AV_MANAGER_VIEWING_OTHER;
    // An agent and a marker are never followed together: each setter zeroes the other's id.
    s_manager.viewAgent = 0;
    s_manager.viewMarker = markerId;
    s_manager.focus =
        Vec3{marker.x, marker.y, MapGetAltitude(PathPoint{marker.x, marker.y, marker.plane, nullptr}, 1)};
    TellItemViews();
    if (CAgent* view = ManagerFindAgent(old))
        RefreshMarks(view);
}

AgentId AvManagerGetViewAgent() {
    // The answer is 0 while the followed agent has no view. The id itself is kept, so the agent is
    // reported again once its view is added.
    return ManagerFindAgent(s_manager.viewAgent) ? s_manager.viewAgent : 0;
}
uint32_t AvManagerGetViewMarker() {
    return s_manager.viewMarker;
}
const Vec3* AvManagerGetFocus() {
    return &s_manager.focus;
}
void AvManagerSetFocus(const Vec3& point) {
    s_manager.focus = point;
}

// ---- Name filters ----

void AvManagerSetNameFilter(uint32_t mask) {
    // An unchanged mask does no work. Marks that go stale for another reason need
    // AvManagerRefreshNameMarks or the AgentViewRefresh functions.
    if (mask == s_manager.nameFilter1)
        return;
    ForEachView([mask](CAgent* view) {
        float weight;
        view->SetFlags(AV_FLAG_NAME_SHOWN, mask && view->TestFlag(mask, &weight));
    });
    s_manager.nameFilter1 = mask;
}

void AvManagerSetNearNameFilter(uint32_t mask) {
    if (mask == s_manager.nameFilter2)
        return;
    ForEachView([mask](CAgent* view) {
        float weight;
        view->SetFlags(AV_FLAG_NAME_NEAR, mask && view->TestFlag(mask, &weight));
    });
    s_manager.nameFilter2 = mask;
}

void AvManagerRefreshNameMarks(CAgent* view) {
    ASSERT(view);
    RefreshMarks(view);
}

void AgentViewRefreshAgent(AgentId agent) {
    if (!s_manager.running)
        return;
    if (CAgent* view = ManagerFindAgent(agent))
        RefreshMarks(view);
}

void AgentViewRefreshAll() {
    if (!s_manager.running)
        return;
    ForEachView(RefreshMarks);
}

// ---- Small state ----

void AvManagerSetFlags(uint32_t bits) {
    s_manager.flags |= bits;
}
void AvManagerClearFlags(uint32_t bits) {
    s_manager.flags &= ~bits;
}
uint32_t AvManagerTestFlags(uint32_t bits) {
    return s_manager.flags & bits;
}
uint32_t AvManagerIsObserving() {
    return (MissionCliIsObserver() || (s_manager.flags & AV_MANAGER_VIEWING_OTHER)) ? 1 : 0;
}
void AvManagerAlertAdd() {
    ++s_refCountAlert;
}
void AvManagerAlertRelease() {
    // Each release must match an earlier add, or the count would drop below zero and still read as
    // active.
    ASSERT(s_refCountAlert);
    --s_refCountAlert;
}
uint32_t AvManagerAlertActive() {
    return s_refCountAlert ? 1 : 0;
}
void AvManagerSetSkillTextVariant(uint32_t value) {
    s_manager.skillTextVariant = value;
}
uint32_t AvManagerGetSkillTextVariant() {
    return s_manager.skillTextVariant;
}
void AvManagerDeferClose(void* handle) {
    // The handle now belongs to the manager, which closes it at the start of the next update or at
    // shut-down.
    s_manager.deferredCloses.Add(handle);
}
TArray<CAgent*>* AvManagerUnderCursor() {
    return &s_manager.underCursor;
}

// ---- Enumeration ----

void AvManagerEnumAgents(uint32_t mask, TArray<AgentId>* out) {
    ForEachView([mask, out](CAgent* view) {
        float weight;
        if (view->TestFlag(mask, &weight))
            out->Add(view->Agent());
    });
}

void AvManagerEnumViews(TArray<AgentId>* out) {
    ForEachView([out](CAgent* view) { out->Add(view->Agent()); });
}

void AvManagerEnumAgentsInRect(const Rect& rect, uint32_t mask, TArray<AgentId>* out) {
    // The scratch array is shared, so a TestFlag reached from here must not start another
    // rectangle enumeration.
    ASSERT(!s_reusableAgentArray.Count());
    CPartition& part = s_manager.partition;
    PartitionCellRect cells;
    part.RectToCells(&cells, rect);
    part.Query(cells);
    // A fresh counter value serves as the "already seen" mark, so a view lying in several cells is
    // collected once. It shares the counter and the first mark with the render's visibility pass.
    const uint32_t counter = ++part.m_queryCounter;
    const TArray<IPartition::Cell*>& found = part.QueryResult();
    for (uint32_t i = 0; i < found.Count(); ++i) {
        for (IPartition::Tag* tag = found[i]->m_tags.Head(); tag; tag = found[i]->m_tags.Next(tag)) {
            IPartition::Record* record = part.RecordOf(tag->m_object);
            if (record->m_owner[0] == counter)
                continue;
            record->m_owner[0] = counter;
            s_reusableAgentArray.Add(ViewOfTag(tag));
        }
    }
    // Filtering waits until the cell walk is over. No exact test against the rectangle follows, so
    // a view in a touched cell counts even if it stands just outside.
    for (CAgent* view : s_reusableAgentArray) {
        float weight;
        if (view->TestFlag(mask, &weight))
            out->Add(view->Agent());
    }
    s_reusableAgentArray.Clear();
}

void AvClearUnderCursor() {
    // Flag and list change together: AvManagerRemove searches the list only for views that carry
    // the flag.
    for (CAgent* view : s_manager.underCursor)
        view->SetFlags(AV_FLAG_UNDER_CURSOR, false);
    s_manager.underCursor.Clear();
}

bool AvManagerWasVisible(const CAgent* view) {
    const uint32_t counter = s_manager.visibleCounter;
    // A counter of 0 means that no render has marked anything yet, so untouched records do not
    // pass for visible.
    return counter && (view->m_part.m_owner[0] == counter || view->m_part.m_owner[1] == counter);
}

HGrModel AvManagerGetFrameModel(uint32_t index) {
    // The index counts through the whole frame list, the same numbering as the stretches given to
    // SetDrawnModels.
    return index < s_manager.frameModels.Count() ? s_manager.frameModels[index] : nullptr;
}
