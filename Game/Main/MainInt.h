// The steps of the game's start and end that its tests drive one by one.
#pragma once

#include "Engine/Event/Event.h"

#include <cstdint>

void MainOnCreate(const EvtHeader* header, const void* payload);
void MainOnQuit(const EvtHeader* header, const void* payload);
void MainOnActivate(const EvtHeader* header, const void* payload);
void MainOnFocusGained(const EvtHeader* header, const void* payload);
void MainOnFocusLost(const EvtHeader* header, const void* payload);
void MainOnTick(const EvtHeader* header, const void* payload);
void MainDownloadProgress(const EvtHeader* header, const void* payload);
void MainSetForeground(uint32_t on);
// The text cache's string files: every text language's 99 files of 1,024 strings, each asked of
// the content download when a decode first needs it.
void MainRegisterTextFiles();
void MainDownloadTextFile(uint32_t fileId);
// Connects the preferences to the running program's services.
void MainInstallPrefHost();
// Tests: where the local preferences go (null: the program's folder).
void MainSetLocalPrefsPath(const char16_t* path);

bool MainIsProgramFileName(const char16_t* path);
// Ends the program after the content download's start-up ended it, with the exit code of its failure.
void MainEndAfterStartup();
// VH_MACHINE_ROOT: where the records for every account live (a run folder's own, a test's).
void MainApplyMachineRoot();
bool MainIsDebuggerAttached();
// The display named where the program was started does not answer: a line on the standard error
// and an error in the log.
void MainReportDisplayNotAnswering();

void MainResetForTests();
void MainResetInstallForTests();
bool MainIsGameStarted();
bool MainIsForeground();
bool MainIsLogFileOpen();
