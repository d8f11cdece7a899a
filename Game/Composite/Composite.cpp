#include "Game/Composite/Composite.h"

// Nothing is composited yet: no cache exists to make or release.
void CompositeInit() {}

void CompositeShutdown() {}
