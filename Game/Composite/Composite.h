// Model compositing of characters.
#pragma once

void CompositeInit();
// Releases the composite cache and the current composite.
void CompositeShutdown();
