/*
 * Builds two settings files in memory from constant tables. Each row becomes a bracketed section
 * followed by "key = value" lines ending in CRLF, and the finished text is converted to UTF-16LE
 * in one step at the end. There is no input and no state, so each call returns the same bytes.
 */
#include "tools/VhServerSound.h"

namespace {

// The profile reader's text: UTF-16LE behind the mark 0xFEFF. The texts here are ASCII.
std::string Utf16File(const std::string& text) {
    // The mark 0xFEFF with its low byte first. After it each character takes two bytes, so "["
    // becomes 5B 00 and n characters make 2 + 2n bytes. A character outside ASCII would come out
    // wrong here.
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

std::string VhServerSoundCategoryFile() {
    struct Category {
        const char* name;  // at most seven characters
        int volume;        // hundredths of dB
        int minSounds;
        int maxSounds;
        int soundType;
    };
    static constexpr Category kCategories[] = {
        {"default", 0, 4, 8, 0},    {"music", -600, 1, 2, 1}, {"ui", 0, 2, 4, 0},       {"voice", 0, 2, 4, 0},
        {"ambient", -300, 2, 6, 0}, {"effect", 0, 6, 16, 0},  {"steps", -200, 2, 6, 0},
    };
    std::string text = "; Placeholder sound categories of the local server.\r\n";
    for (const Category& c : kCategories) {
        // The "music" row gives "[music]", then "Volume = -600", which is 6 dB down, then room for
        // 1 to 2 sounds.
        text += "[" + std::string(c.name) + "]\r\n";
        text += "Volume = " + std::to_string(c.volume) + "\r\n";
        text += "Effects = -10000\r\n";
        text += "MinSounds = " + std::to_string(c.minSounds) + "\r\n";
        text += "MaxSounds = " + std::to_string(c.maxSounds) + "\r\n";
        text += "SoundType = " + std::to_string(c.soundType) + "\r\n";
    }
    return Utf16File(text);
}

std::string VhServerSoundReverbFile() {
    struct Room {
        const char* name;  // not read: environments are numbered in file order
        int room;
        int roomHf;
        // Kept as text so the file shows "1.49"; std::to_string would write "1.490000".
        const char* decayTime;
        const char* decayHfRatio;
        int reflections;
        int reverb;
        const char* diffusion;
    };
    // Row order sets the environment index: outdoors is 0, hall 1, cave 2, room 3. A room inserted
    // earlier would renumber those after it, so add new ones at the end.
    static constexpr Room kRooms[] = {
        {"outdoors", -1000, -2500, "1.49", "0.21", -2780, -1434, "1.0"},
        {"hall", -1000, -300, "2.31", "0.64", -1214, 395, "1.0"},
        {"cave", -1000, 0, "2.91", "1.30", -602, -302, "1.0"},
        {"room", -1000, -454, "0.40", "0.83", -1646, 53, "1.0"},
    };
    std::string text = "; Placeholder reverb environments of the local server.\r\n";
    for (const Room& r : kRooms) {
        text += "[" + std::string(r.name) + "]\r\n";
        text += "RoomEffect = " + std::to_string(r.room) + "\r\n";
        text += "RoomEffectHF = " + std::to_string(r.roomHf) + "\r\n";
        text += "DecayTime = " + std::string(r.decayTime) + "\r\n";
        text += "DecayHFRatio = " + std::string(r.decayHfRatio) + "\r\n";
        text += "Reflections = " + std::to_string(r.reflections) + "\r\n";
        text += "Reverb = " + std::to_string(r.reverb) + "\r\n";
        text += "ReverbPan = 1.0, 0.0, 0.0\r\n";
        text += "EnvironmentDiffusion = " + std::string(r.diffusion) + "\r\n";
    }
    return Utf16File(text);
}
