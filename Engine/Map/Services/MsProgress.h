// The progress reporter of map loading and bloating: nested tasks, each a share of its parent's
// range, reported to the caller's callback when a task ends.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

using MsProgressCallback = void (*)(uint32_t reserved, void* userData, float progress);

class MsProgress {
public:
    explicit MsProgress(MsProgressCallback callback = nullptr, void* userData = nullptr);

    // A sub-task taking cost (0..1) of the current task's range, starting at the base.
    void Begin(float cost);
    // Ends the innermost task: the value moves to its end and is reported.
    void End();
    // Reports a fraction of the current task's range.
    void Set(float fraction);

    float Value() const { return m_current; }
    uint32_t Depth() const { return m_tasks.Count(); }

private:
    struct Task {
        float begin, end;
    };
    void Report(float value);

    MsProgressCallback m_callback;
    void* m_userData;
    float m_current = 0.0f;
    float m_base = 0.0f;
    float m_lastReported = 0.0f;
    TArray<Task> m_tasks{32};
};
