// Least form of the item client's context: only the name composer, in the item client's slot.
// The item client proper replaces this file with its full context.
#pragma once

#include "Base/Rtl/Prop.h"

constexpr unsigned PROP_SLOT_ITEM = 16;

class CItemNameComposer;

struct ItemCliContext {
    CItemNameComposer* nameComposer;
};

// The current property context's item context, made on first use in contexts made empty.
ItemCliContext* ItemCliGetContext();
