// What the inventory windows' files share and nobody else needs.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"

#include <cstdint>
#include <new>

// The owner of a drop menu (child 0, filling the owner): its list opening and an entry chosen
// reach the two handlers with the owner's instance; measure and size follow the menu. True when
// the message was one of these.
struct InvDropMenuOps {
    void (*fill)(const void* obj);
    void (*choose)(const void* obj, uint32_t value);
};
bool InvDropMenuOwnerMsg(const FrameMsgHdr& hdr, void* data, const InvDropMenuOps& ops);
