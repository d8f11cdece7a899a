// The file client's operations as the download's requests use them. Tests of this module and of
// the modules that request downloads put a recording client in their place to see exactly what
// is handed on.
#pragma once

#include "Net/FileCli/FileCli.h"

#include <cstdint>

struct DlFileCliOps {
    uint32_t (*request)(const uint32_t* baseIds, uint32_t count, uint32_t flags);
    uint32_t (*getState)(uint32_t requestId);
    void (*cancel)(uint32_t requestId);
    uint32_t (*pollProgress)(FileCliProgress* progress);
    bool (*runQueued)();
    void (*setMode)(uint32_t mode);
};

// null restores the real file client.
void DlSetFileCliOps(const DlFileCliOps* ops);
// Forgets every request (a test's clean-up after its recording client).
void DlFreeRequests();
