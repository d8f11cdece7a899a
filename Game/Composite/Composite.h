// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// Model compositing of characters.
#pragma once

void CompositeInit();
// Releases the composite cache and the current composite.
void CompositeShutdown();
