// A copy of a built program without its debugging sections, small enough for the file servers to
// hand to an installation: what `strip --strip-debug` leaves, made in the server's own process.
#pragma once

#include <string>

// The 64-bit little-endian ELF file in `program` with every debugging section (".debug*",
// ".zdebug*") emptied and the sections after the loaded segments moved up over the gap. The
// loaded bytes, the section numbers and the symbol table stay as they were, so the copy runs as
// the unstripped program does. False with *error for a file that is no such ELF file or whose
// tables lie outside it.
bool ProgramStripDebug(const std::string& program, std::string* stripped, std::string* error);
