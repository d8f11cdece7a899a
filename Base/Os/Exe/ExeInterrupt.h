// The terminal's requests to end: Ctrl+C (SIGINT) and a termination signal (SIGTERM). A signal
// handler may do next to nothing, so it only marks the request, asks a dialog's loop to end and
// wakes a thread of its own that sleeps until then; that thread calls the procedure, which may do
// what a signal handler may not (log, post a quit message). Nothing runs while no request comes.
#pragma once

using ExeInterruptProc = void (*)();

// Installs the handlers and starts the waiting thread ("ExeInterrupt"); proc runs on it once, for
// the first request. A second request while the first one's end is under way ends the process at
// once (the handlers are reset by the first). Installing twice keeps the first installation.
void ExeInterruptInstall(ExeInterruptProc proc);
// Puts both signals back to their defaults and ends the waiting thread, waiting for a running
// call of the procedure to return.
void ExeInterruptRemove();
// True once a request has arrived since the installation.
bool ExeInterruptRequested();
