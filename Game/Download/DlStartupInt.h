// The start-up download inside the download module.
#pragma once

#include <cstdint>

// Writes the new executable beside the target and starts it (the self-patcher's by default).
using DlPatchProc = bool (*)(const void* data, uint32_t bytes, const char16_t* target, bool image);
// null restores the self-patcher.
void DlSetPatchProc(DlPatchProc proc);
// The headless run back at its start-up value (done), for a fresh run in one process.
void DlResetHeadless();
// Shuts the file client down when the start-up started it.
void DlStopClient();
// The running update window, null when none.
class DlUpdateWindow;
DlUpdateWindow* DlGetUpdateWindow();
