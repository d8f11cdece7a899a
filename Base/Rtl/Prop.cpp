/*
 * Gives each context its own table of slot pointers, while the creator and destroyer registered
 * for a slot are shared by all contexts. Lookups go to the current context, or to a static default
 * one when none is set. Creators run in ascending slot order and destroyers in descending order,
 * so a slot may depend on lower-numbered ones. Register a creator before making the contexts that
 * need it, as existing ones are not filled in later.
 */
#include "Base/Rtl/Prop.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

namespace {

// Written only by static initialisers, so zero-initialised storage is all they need.
PropCreateProc s_creators[PROP_SLOTS];
PropDestroyProc s_destroyers[PROP_SLOTS];

// Interactive, and slots filled by the static initialisers that own them.
PropContext s_defaultContext;

// May also return PROP_CONTEXT_FORBIDDEN, which is not null, so callers must check for it before
// dereferencing.
PropContext* GetContextSafe() {
    PropContext* context = PropContextGet();
    return context ? context : &s_defaultContext;
}

void DestroySlots(PropContext* context) {
    for (unsigned slot = PROP_SLOTS; slot--;) {
        if (s_destroyers[slot] && context->slot[slot])
            s_destroyers[slot](context->slot[slot]);
    }
}

// Tears the default context down at exit, after the program has let go of its own contexts.
struct DefaultContextTeardown {
    ~DefaultContextTeardown() {
        PropContext* context = GetContextSafe();
        ASSERT(context == &s_defaultContext);
        for (unsigned slot = PROP_SLOTS; slot--;) {
            PropDestroyProc destroyer = s_destroyers[slot];
            // Cleared before the call, so a context destroyed from here on skips this slot's
            // destroyer.
            s_destroyers[slot] = nullptr;
            if (destroyer && context->slot[slot])
                destroyer(context->slot[slot]);
        }
    }
} s_teardown;

}  // namespace

PropContext* PropContextCreate(uint32_t flags) {
    auto* context = static_cast<PropContext*>(ALLOCZERO(sizeof(PropContext)));
    context->nonInteractive = (flags & PROP_CONTEXT_INTERACTIVE) ? 0 : 1;
    if (!(flags & PROP_CONTEXT_EMPTY)) {
        PropContext* previous = PropContextGet();
        // Made current so that creators calling PropGet or PropSet reach the new context and the
        // lower slots already filled.
        PropContextSet(context);
        for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) {
            if (s_creators[slot])
                context->slot[slot] = s_creators[slot]();
        }
        PropContextSet(previous);
    }
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    DestroySlots(context);
    // A context that was current on entry is replaced by none, otherwise the freed pointer would
    // stay current.
    PropContextSet(previous == context ? nullptr : previous);
    ASSERT(context != GetContextSafe());
    FREE(context);
}

void* PropGet(unsigned slot) {
    ASSERT(slot < PROP_SLOTS);
    PropContext* context = GetContextSafe();
    if (context == PROP_CONTEXT_FORBIDDEN)
        return nullptr;
    return context->slot[slot];
}

// Overwrites without running the destroyer on the old value; that stays with the caller.
unsigned PropSet(unsigned slot, void* value) {
    ASSERT(slot < PROP_SLOTS);
    PropContext* context = GetContextSafe();
    ASSERT(context != PROP_CONTEXT_FORBIDDEN);
    context->slot[slot] = value;
    return slot;
}

bool PropIsInteractive() {
    PropContext* context = GetContextSafe();
    ASSERT(context != PROP_CONTEXT_FORBIDDEN);
    return !context->nonInteractive;
}

bool PropIsDefault() {
    return !PropContextGet();
}

unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator) {
    ASSERT(slot < PROP_SLOTS);
    s_creators[slot] = creator;
    return slot;
}

unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer) {
    ASSERT(slot < PROP_SLOTS);
    s_destroyers[slot] = destroyer;
    return slot;
}
