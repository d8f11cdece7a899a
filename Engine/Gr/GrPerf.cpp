// Performance counters with a short history of per-frame snapshots, and the on-screen performance
// graphs that back ends draw as an overlay.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrInt.h"

namespace GrPerfDetail {

// Keeps running counter totals and copies them into a snapshot at the end of each frame; a counter
// is then read as the difference between two snapshots, or between the live totals and the newest
// one. Snapshots form a doubly linked list covering roughly the last second, and expired ones are
// reused. The graphs are separate from the counters: a graph object owns its labels and latest
// values, and rendering it queues a device command with its id. A back end uses that id to fetch
// the labels and to store the toggle state.
struct Snapshot {
    uint32_t counter[GR_COUNTERS];
    uint32_t ms;
    Snapshot* prev;
    Snapshot* next;
};

// Snapshots oldest first; retired ones wait in a free list for reuse.
struct FrameList {
    Snapshot* head = nullptr;
    Snapshot* tail = nullptr;
    // Chained through next alone; prev is stale on these nodes.
    Snapshot* free = nullptr;
    bool started = false;
};

// Totals that are not cleared between frames, so per-frame figures come from subtraction.
uint32_t s_counters[GR_COUNTERS];
FrameList s_frames;

constexpr uint32_t SNAPSHOT_KEEP_MS = 1000;

// The node comes back with old or uninitialised contents, so the caller must set every field.
Snapshot* TakeNode() {
    Snapshot* node = s_frames.free;
    if (node)
        s_frames.free = node->next;
    else
        node = static_cast<Snapshot*>(MemAlloc(sizeof(Snapshot), 0, __FILE__, __LINE__));
    return node;
}

void Append(uint32_t now) {
    Snapshot* node = TakeNode();
    std::memcpy(node->counter, s_counters, sizeof(s_counters));
    node->ms = now;
    node->next = nullptr;
    node->prev = s_frames.tail;
    if (s_frames.tail)
        s_frames.tail->next = node;
    else
        s_frames.head = node;
    s_frames.tail = node;
}

void FreeChain(Snapshot* node) {
    while (node) {
        Snapshot* next = node->next;
        MemFree(node);
        node = next;
    }
}

// The list holds one snapshot of zeros from the first use on.
void Start() {
    if (s_frames.started)
        return;
    s_frames.started = true;
    Append(TimeGetMs());
}

// Frees both chains at exit. A node is on exactly one of them, so none is freed twice.
struct Teardown {
    ~Teardown() {
        FreeChain(s_frames.head);
        FreeChain(s_frames.free);
    }
} s_teardown;

constexpr THandleKind<HGrPerfGraph, CGrPerfGraph> s_graphHandles{"HGrPerfGraph", GR_KEY_PERF_GRAPH};

// Makes the array own copies of the strings, which FreeNames releases. With a count of 0 the names
// pointer is not read and may be null.
void CopyNames(TArray<char16_t*>& into, uint32_t count, const char16_t* const* names) {
    into.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        into[i] = StrDup(names[i]);
}

void FreeNames(TArray<char16_t*>& names) {
    for (char16_t* name : names)
        MemFree(name);
    names.Destroy();
}

}  // namespace GrPerfDetail

// ---- Counters ----

void GrPerfAddCounter(uint32_t counter, uint32_t value) {
    // The frame counter is not among those accepted here, since GrPerfEndFrame relies on being the
    // one that advances it.
    ASSERT((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
           (counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
           (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
           (counter == GR_COUNTER_VIDMEM_TOTAL));
    GrPerfDetail::s_counters[counter] += value;
}

void IGrPerfAddCounter(uint32_t counter, uint32_t value) {
    ASSERT(counter < GR_COUNTERS);
    GrPerfDetail::s_counters[counter] += value;
}

// Differences are taken modulo 2^32, so a counter that wrapped still reads right.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    GrPerfDetail::Start();
    const GrPerfDetail::Snapshot* newest = GrPerfDetail::s_frames.tail;
    const GrPerfDetail::Snapshot* oldest = GrPerfDetail::s_frames.head;
    switch (period) {
        case GR_PERIOD_AVERAGE: {
            // Needs at least one ended frame, or the divisor is zero. Adding half the frame count
            // rounds to nearest: 10 draw calls over 4 frames give (10 + 2) / 4 = 3.
            const uint32_t frames = newest->counter[GR_COUNTER_FRAMES] - oldest->counter[GR_COUNTER_FRAMES];
            ASSERT(frames);
            return (newest->counter[counter] - oldest->counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT:
            // What has been counted since the last frame ended, so it grows while a frame is being
            // built.
            return GrPerfDetail::s_counters[counter] - newest->counter[counter];
        case GR_PERIOD_LAST_FRAME:
            return newest->prev ? newest->counter[counter] - newest->prev->counter[counter] : 0;
        case GR_PERIOD_SECOND:
            // The plain difference over the kept history, not scaled to exactly 1000 ms; it covers
            // less during the first second and can cover more after slow frames.
            return newest->counter[counter] - oldest->counter[counter];
        default:
            return newest->counter[counter];
    }
}

void GrPerfEndFrame() {
    GrPerfDetail::Start();
    GrPerfDetail::FrameList& frames = GrPerfDetail::s_frames;
    uint32_t* counter = GrPerfDetail::s_counters;
    // Counted before the snapshot is taken, so that neighbouring snapshots differ by exactly one
    // frame.
    counter[GR_COUNTER_FRAMES] += 1;
    ASSERT(counter[GR_COUNTER_FRAMES] == frames.tail->counter[GR_COUNTER_FRAMES] + 1);
    const uint32_t now = TimeGetMs();
    GrPerfDetail::Append(now);
    // Keep the newest snapshot that is a second or more old as the oldest.
    while (frames.head != frames.tail) {
        GrPerfDetail::Snapshot* next = frames.head->next;
        ASSERT(next);
        // With frames every 300 ms, at 1500 the snapshot from 0 goes because the one from 300 is
        // already 1200 old; the one from 300 stays because its successor is only 900 old. The
        // snapshot just added has age 0 and always stops the loop, so at least two remain.
        // Unsigned subtraction keeps ages right when the clock wraps.
        if (now - next->ms < GrPerfDetail::SNAPSHOT_KEEP_MS)
            break;
        GrPerfDetail::Snapshot* old = frames.head;
        frames.head = next;
        // The last-frame reading follows prev, which must not lead to a recycled node.
        next->prev = nullptr;
        old->next = frames.free;
        frames.free = old;
    }
}

void IGrPerfResetForTest() {
    GrPerfDetail::FrameList& frames = GrPerfDetail::s_frames;
    GrPerfDetail::FreeChain(frames.head);
    frames.head = frames.tail = nullptr;
    frames.started = false;
    // Cleared before Start, which copies the counters into the first snapshot. The free list is
    // kept for reuse.
    std::memset(GrPerfDetail::s_counters, 0, sizeof(GrPerfDetail::s_counters));
    GrPerfDetail::Start();
}

// ---- Graphs ----

CGrPerfGraph::CGrPerfGraph() : CGrIdObject(DDI_ID_PERF_GRAPH) {}

CGrPerfGraph::~CGrPerfGraph() {
    MemFree(m_title);
    GrPerfDetail::FreeNames(m_seriesNames);
    GrPerfDetail::FreeNames(m_toggleNames);
}

// Returns the graph with one reference that the caller must release. The title, names and colours
// are copied, so the arguments need not outlive the call.
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                                 const char16_t* const* seriesName, const GrColor* seriesColor,
                                 const GrRange& range, uint32_t toggleCount,
                                 const char16_t* const* toggleName) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT(seriesName);
    ASSERT(seriesColor);
    // The state of all toggles is kept in a single uint32_t, which has 32 bits.
    ASSERT(toggleCount <= 32);
    CGrPerfGraph* graph = new CGrPerfGraph;
    graph->AddRef();
    graph->m_title = StrDup(title);
    GrPerfDetail::CopyNames(graph->m_seriesNames, seriesCount, seriesName);
    graph->m_seriesColors.Assign(seriesColor, seriesCount);
    graph->m_range[0] = range.min;
    graph->m_range[1] = range.max;
    GrPerfDetail::CopyNames(graph->m_toggleNames, toggleCount, toggleName);
    graph->m_values.SetCount(seriesCount);
    for (uint32_t& value : graph->m_values)
        value = 0;
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesName,
                               const GrColor* seriesColor, const GrRange& range, uint32_t toggleCount,
                               const char16_t* const* toggleName) {
    CGrPerfGraph* graph =
        IGrPerfGraphCreate(title, seriesCount, seriesName, seriesColor, range, toggleCount, toggleName);
    ASSERT(PropIsInteractive());
    HGrPerfGraph handle = GrPerfDetail::s_graphHandles.Create(graph);
    // Drops the reference from creation; from here the handle keeps the graph alive.
    graph->Release();
    return handle;
}

void GrPerfGraphClose(HGrPerfGraph graph) {
    // Called for its check of the handle's kind; the result is not needed.
    IGrIdFromHandle(graph, GR_KEY_PERF_GRAPH, DDI_ID_PERF_GRAPH);
    GrPerfDetail::s_graphHandles.Close(graph);
}

// Reads one value per series from values. They are copied into the graph because the command is
// given the address of the graph's own array, whose size is fixed at creation.
void IGrPerfGraphRender(CGrPerfGraph* graph, const uint32_t* values) {
    for (uint32_t i = 0; i < graph->m_values.Count(); ++i)
        graph->m_values[i] = values[i];
    const uint32_t deviceId = GrDeviceGetCurrentId();
    uint8_t* record = IGrDeviceAllocCommand(deviceId, 2, DDI_CMD_BYTES[DDI_CMD_PERF_GRAPH]);
    DdiWriteWord(record, 4, DDI_CMD_PERF_GRAPH);
    DdiWriteWord(record, 8, graph->m_id);
    IGrDeviceSetCommandPointer(deviceId, record, 12, graph->m_values.Ptr());
}

void GrPerfGraphRender(HGrPerfGraph graph, const uint32_t* values) {
    CGrPerfGraph* ptr =
        static_cast<CGrPerfGraph*>(IGrIdFromHandle(graph, GR_KEY_PERF_GRAPH, DDI_ID_PERF_GRAPH));
    IGrPerfGraphRender(ptr, values);
}

void GrPerfGraphRead(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                     const char16_t* const** seriesNames, const uint32_t** seriesColors, const float** range,
                     uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleState) {
    // For a closed graph only the two counts are written, so a caller must check seriesCount
    // before using the other outputs. A live graph has at least one series. The pointers returned
    // for it lead into the graph itself and are valid only as long as it is.
    if (!IGrIdIsLive(DDI_ID_PERF_GRAPH, graphId)) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    CGrPerfGraph* graph = IGrIdLookupAs<CGrPerfGraph>(DDI_ID_PERF_GRAPH, graphId);
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *seriesNames = graph->m_seriesNames.Ptr();
    *seriesColors = graph->m_seriesColors.Ptr();
    *range = graph->m_range;
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Ptr();
    *toggleState = graph->m_toggleState;
}

// A back end may still hold the id of a graph closed since it drew it: that choice is dropped.
void GrPerfGraphSetToggles(uint32_t graphId, uint32_t toggleState) {
    if (!IGrIdIsLive(DDI_ID_PERF_GRAPH, graphId))
        return;
    // Replaces the whole state, so the caller passes all toggles and not just the changed one.
    IGrIdLookupAs<CGrPerfGraph>(DDI_ID_PERF_GRAPH, graphId)->m_toggleState = toggleState;
}
