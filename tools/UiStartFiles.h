// What the interface reads from the archive as it starts, beyond the controls' art: the form file
// that places its windows, and the glyph files of the font table's rows, so that a start against
// the local server lays its windows out and draws readable text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace UiStartFiles {

constexpr uint32_t FORM_FILE_ID = 96337;
// The form file: UTF-16 text with its mark, one section per form.
std::string FormFile();
// The English placeholder of a text the login screen shows, or null.
const char* Text(uint32_t id);
// {archive file id, bytes} of each font row's Latin ranges (printable ASCII, then 0xA1 to 0xFE),
// DejaVu Sans at the row's cell height; rows of one height share their bytes.
std::vector<std::pair<uint32_t, std::string>> FontFiles();

// The login server's announcement file (archive file 10): UTF-16 profile text with its mark, one
// section for every player and one that no language matches.
std::string MotdFile();

// The user agreement's placeholder text (archive files 381417 to 381420, one per language group):
// narrow text of a few paragraphs, long enough to wrap and scroll.
std::string AgreementFile(uint32_t fileId);

}  // namespace UiStartFiles
