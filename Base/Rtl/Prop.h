// Property contexts: per-context tables of numbered slots in which subsystems keep their
// per-context objects. A thread has at most one current context; without one it uses the
// process-wide default context.
#pragma once

#include "Base/Os/Thread.h"

#include <cstdint>

constexpr unsigned PROP_SLOTS = 24;

// Slot numbers used across the program.
constexpr unsigned PROP_SLOT_RANDOM = 0;  // RandomContext
constexpr unsigned PROP_SLOT_TIME = 1;    // TimeContext
constexpr unsigned PROP_SLOT_AGENT = 2;
constexpr unsigned PROP_SLOT_EVENT = 3;
constexpr unsigned PROP_SLOT_TEXT = 6;           // the text context
constexpr unsigned PROP_SLOT_FILECLI = 8;        // the file client's request-id counter
constexpr unsigned PROP_SLOT_MSG_CONNS = 9;      // message connections by player id
constexpr unsigned PROP_SLOT_CLIENT_FIRST = 10;  // account, character and game-state clients
constexpr unsigned PROP_SLOT_CLIENT_LAST = 22;

struct PropContext {
    void* slot[PROP_SLOTS];
    uint32_t nonInteractive;  // 0 for an interactive context
};

// A thread whose current context is this value must not use properties at all.
inline PropContext* const PROP_CONTEXT_FORBIDDEN = reinterpret_cast<PropContext*>(~uintptr_t(0));

// PropContextCreate flags.
constexpr uint32_t PROP_CONTEXT_INTERACTIVE = 1;
constexpr uint32_t PROP_CONTEXT_EMPTY = 2;  // leave every slot empty instead of calling the creators

// Creates a context; unless PROP_CONTEXT_EMPTY, each registered creator fills its slot, called
// with the new context current.
PropContext* PropContextCreate(uint32_t flags);
// Destroys a context that is neither the default nor current after the call, running the
// registered destroyers (slot 23 down to 0) with it current.
void PropContextDestroy(PropContext* context);

// PropContextGet and PropContextSet (the thread's current context) are the platform layer's.

void* PropGet(unsigned slot);
unsigned PropSet(unsigned slot, void* value);
bool PropIsInteractive();
bool PropIsDefault();

using PropCreateProc = void* (*)();
using PropDestroyProc = void (*)(void* value);
// Filled by static initialisers; each returns the slot so it can initialise a static.
unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator);
unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer);
