// A music plug-in for the tests: the eight entry points, a ramp of bytes handed out at most 100
// at a time, and counters the tests read back through the library.
#include <cstdint>
#include <cstring>

namespace {
int32_t s_started;
int32_t s_dataCalls;
uint32_t s_remaining;
uint8_t s_next;
}  // namespace

extern "C" {
int32_t ArtistryInitialize() {
    return 1;
}
void ArtistryDestroy() {}
void ArtistrySetLogging(int32_t) {}
int32_t ArtistryStart(const int32_t* startValues) {
    ++s_started;
    // The first start value is always 1; the test's mode asks for a refusal.
    s_remaining = 1000;
    s_next = 0;
    return startValues[0] == 1 && startValues[1] != 99;
}
void ArtistryStop() {}
int32_t ArtistryGetFormat(uint8_t* format) {
    // PCM, two channels, 44,100 Hz, 16 bits, laid out like WAVEFORMATEX.
    const uint16_t tag = 1, channels = 2, block = 4, bits = 16;
    const uint32_t rate = 44100, average = 176400;
    std::memset(format, 0, 18);
    std::memcpy(format, &tag, 2);
    std::memcpy(format + 2, &channels, 2);
    std::memcpy(format + 4, &rate, 4);
    std::memcpy(format + 8, &average, 4);
    std::memcpy(format + 12, &block, 2);
    std::memcpy(format + 14, &bits, 2);
    return 1;
}
uint32_t ArtistryGetData(uint8_t* dest, uint32_t bytes) {
    ++s_dataCalls;
    uint32_t n = bytes < 100 ? bytes : 100;
    n = n < s_remaining ? n : s_remaining;
    for (uint32_t i = 0; i < n; ++i)
        dest[i] = s_next++;
    s_remaining -= n;
    return n;
}
int32_t ArtistryGetVolume(uintptr_t) {
    return -300;
}
int32_t TestDataCalls() {
    return s_dataCalls;
}
}
