#include "Game/Ui/Game/GmProximity.h"

void ProximityTrackerInit() {}
void ProximityTrackerUpdate(float) {}
void ProximityTrackerClear() {}
void ProximityTrackerFree() {}
uint32_t ProximityTrackerCount() {
    return 0;
}
bool GmProximityIsTracked(uint32_t kind) {
    return kind < 6 && ((0x2cu >> kind) & 1) != 0;
}
uint32_t GmProximityListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
