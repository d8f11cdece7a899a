// Helpers of the input-queue tests: a device window procedure that feeds the queue, and reading
// or emptying the queue.
#pragma once

#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"

#include <vector>

namespace Testing {

// What the game's window procedure does: every message but WM_DESTROY goes through the queue.
inline uint32_t InputDeviceProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void*) {
    return message == WM_DESTROY ? 0 : OsInputOnMessage(window, message, wParam, lParam);
}

// Every input record the queue still yields.
inline std::vector<OsInputEvent> ReadInputRecords() {
    std::vector<OsInputEvent> events;
    OsInputEvent event;
    while (OsInputRead(&event))
        events.push_back(event);
    return events;
}

// Empties the queue without translating, freeing what records carry.
inline void DrainInputQueue() {
    OsInputRec rec;
    while (OsInputGetQueue()->Pop(sizeof(rec), &rec))
        MemFree(rec.payload);
}

}  // namespace Testing
