// The event context record and the internal steps of the event module: delivery, the pump, the
// scheduler and the OS input conversion. Only the module and its tests include this.
#pragma once

#include "Base/Os/Thread.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtQueue.h"
#include "Engine/Event/EvtRec.h"

#include <atomic>
#include <cstdint>

struct PropContext;

// The scheduler's order: earliest due time first, then the lowest sequence number, both by signed
// 32-bit difference so that wrap-around orders correctly.
class CEvtSchedule : public CBasePriority {
public:
    static bool GoesBefore(const CEvtSchedule& a, const CEvtSchedule& b) {
        const int32_t due = int32_t(a.m_due - b.m_due);
        if (due)
            return due < 0;
        return int32_t(a.m_sequence - b.m_sequence) < 0;
    }
    uint32_t m_due = 0;
    uint32_t m_sequence = 0;
};

constexpr uint32_t EVT_TICK_WAIT_NONE = 600000;
constexpr uint32_t EVT_ELAPSED_MAX = 600000;
constexpr uint32_t EVT_PATH_CHARS = 260;

class CEvtContext {
public:
    TLink<CEvtContext> m_childLink;
    TList<CEvtContext> m_children{&CEvtContext::m_childLink};
    std::atomic<uint32_t> m_flags{0};  // read by posting threads
    PropContext* m_property = nullptr;
    EvtDispatchTable m_handlers;
    EvtQueue m_input;
    EvtQueue m_stream;
    EvtTimerQueue m_timers;
    CEvtSchedule m_schedule;
    EvtFrameCheck m_frameCheck = {};
    uint32_t m_tickWait = EVT_TICK_WAIT_NONE;
    uint32_t m_lastPump = 0;  // OS ms
    uint32_t m_created = 0;
    uint32_t m_simTime = 0;  // simulated ms
    uint32_t m_simStart = 0;
    uint64_t m_frameCounter = 0;  // performance counter at the start of the last paced frame
    uint32_t m_mapId = 0;
    EvtStreamSource* m_reader = nullptr;
    EvtStreamSource* m_recorder = nullptr;
    EvtRecStream m_recStream;  // for the recorder
    CCritSect m_cs;
    TBitArray m_keys;  // playback keys reached
    uint32_t m_waitKey = 0;
    uint32_t m_thread = 0;  // the bound thread's number, 0 until bound
    EvtRecStream m_fileStream;
    char16_t m_recordFile[EVT_PATH_CHARS] = {};
};

// The calling thread's number for binding (never 0).
uint32_t EvtThreadNumber();

// Who the event module calls for the process: the I/O layer's idle procedures and quit, and the
// sleep of a scheduler that waits for the frame. Tests drive the scheduler themselves.
struct EvtHost {
    void (*idleAdd)(uint32_t (*proc)(uint32_t nowMs, uint32_t worker));
    void (*idleRemove)(uint32_t (*proc)(uint32_t nowMs, uint32_t worker));
    void (*quit)();
    void (*sleepUs)(uint32_t us);
    // Wakes one worker waiting on the I/O queue. Null: a worker with nothing it may run waits
    // for the schedule to change inside the scheduler, looking again at least once a second.
    void (*wakeWorker)();
};
// Null puts the I/O layer back.
void EvtSetHost(const EvtHost* host);

void EvtContextSetFlags(CEvtContext* context, uint32_t set, uint32_t clear);
// Delivers one event: state mirror, side effects, recording, children, handlers.
void EvtDeliver(CEvtContext* context, uint32_t id, uint32_t bytes, const void* payload, bool fromStream,
                bool source, void* extra);
// Delivers the input queue; false when the context began quitting on the way.
void EvtDrainQueue(CEvtContext* context, EvtQueue* queue, bool fromParent);
// One pump at now (ms on the scheduler's clock); 0 when the context ended.
uint32_t EvtContextPump(CEvtContext* context, uint32_t now);
void EvtContextEnd(CEvtContext* context);
// Puts a new context into the scheduler's queue, or ends it at once when the end was requested;
// false then. The check and the insertion are one step under the scheduler's lock, so an end
// request lands either before (the context ends here) or after (the context sees it as it runs).
bool EvtContextSchedule(CEvtContext* context);
void EvtScheduleAt(CEvtContext* context, uint32_t dueMs);
// The idle procedure of the workers: milliseconds until it wants to run again, at most 16.
uint32_t EvtScheduler(uint32_t now, uint32_t workerNumber);
// Forgets the end request and every setting, for tests that run the module more than once.
void EvtResetForTests();
// For a test that failed halfway and left contexts in the queue that no longer end in order: forgets
// them (their memory stays taken) so that the module can start afresh for the next test. Returns how
// many there were.
uint32_t EvtDropContextsForTests();
// Workers asleep because the context at the top is bound to another worker.
uint32_t EvtWaitingWorkers();
bool EvtQuitRequested();

// OS input (EvtOs).
struct OsInputEvent;
void EvtPumpOsInput(EvtQueue* queue);
// Takes the thread's waiting window messages and input records and drops them: the window's quit
// and the input of an interactive context that ends belong to it, not to a later one.
void EvtDiscardOsInput();
void EvtConvertOsInput(const OsInputEvent& record, EvtQueue* queue);
void EvtTrackState(uint32_t id, uint32_t bytes, const void* payload);
void EvtResetInputState();
// Where the gamepads are read (null: the platform's game controllers).
struct OsGamepadState;
using EvtGamepadProc = bool (*)(uint32_t index, OsGamepadState* state);
void EvtSetGamepadSource(EvtGamepadProc proc);

// Crash reports of the game thread: the "Game Context" section.
void EvtFormatGameContext(const CEvtContext* context, char* dst, uint32_t chars);
