// Hands the interface the game view module's entry points (context, camera settings, skill icon
// cache, the game view's procedure). The program calls it once before the interface starts.
#pragma once

void GmApiRegister();
// Takes them back (the end of the program, and tests).
void GmApiUnregister();
