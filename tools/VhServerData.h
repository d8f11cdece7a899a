// What the local server serves: a placeholder file for every id of the start-up manifest and a
// few dependencies of its first files, made the same way on every run.
#pragma once

#include "Testing/FilePeer.h"

#include <cstdint>
#include <string>

constexpr uint32_t VH_SERVER_DEPEND_FILE_ID = 0x7FFF0001;
constexpr uint32_t VH_SERVER_EXTRA_BASE_ID = 0x7FFE0000;  // dependencies outside the manifest
constexpr uint32_t VH_SERVER_EXTRA_FILES = 3;

std::string VhServerPlaceholder(uint32_t fileId);
void VhServerAddFiles(Testing::FilePeerStore* store);
