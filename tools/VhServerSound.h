// The sound system's two settings files as the local server hands them out: the category init
// file and the reverb (EAX) init file, placeholder content in the profile format the sound system
// reads (UTF-16 with its mark), made the same way on every run.
#pragma once

#include <cstdint>
#include <string>

// The archive files the game's start loads them from.
constexpr uint32_t VH_SERVER_SOUND_CATEGORY_FILE_ID = 175192;
constexpr uint32_t VH_SERVER_SOUND_REVERB_FILE_ID = 175191;

// Categories for the game's kinds of sound, each with a budget that leaves room for the others.
std::string VhServerSoundCategoryFile();
// A few rooms: the open air first (the environment index scripts name 0), then halls and caves.
std::string VhServerSoundReverbFile();
