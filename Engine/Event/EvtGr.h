// The graphics device of the event loop, handed over by the frame system's init.
#pragma once

#include "Engine/Gr/Gr.h"

// Keeps a duplicate of the handle until the interactive context ends; the device must validate.
void EvtGrSetDevice(HGrDevice device);
HGrDevice EvtGrGetDevice();
