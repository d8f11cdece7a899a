// The connection layer's event side: one link record per connected socket, handed to its protocol.
#include "Game/Net/Cli/GcInt.h"

void GcSrvInit() {}
void GcSrvShutdown() {}
void GcSrvDisconnectAll() {}
