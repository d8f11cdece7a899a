// Least form of the item client's context: only the name composer, in the item client's slot.
// The item client proper replaces this file with its full context.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Game/Cli/Cli.h"

class CItemNameComposer;

struct ItemCliContext {
    CItemNameComposer* nameComposer;
    bool fileTableTracking;  // least form of the file table: only its tracking switch
};

// The current property context's item context, made on first use in contexts made empty.
ItemCliContext* ItemCliGetContext();

// Switches on the file table's completion tracking (the mission client does, on the server's
// summary value).
void ItemCliFileTableEnableTracking();
bool ItemCliFileTableIsTracking();
