// The files in which the local server keeps what a player made (the account's characters, their
// inventories) across its runs: a header line, one line per record, and an end line that counts
// the records, so that a file cut short or written by something else is told apart from a whole
// one. Each is written whole beside its place and moved over it; a damaged one is set aside for a
// person to look at, and the server starts from its defaults.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct VhServerKeptFileForm {
    const char* header;  // the first line
    const char* kind;    // what the file is, for the error of a wrong first line ("a characters file")
    const char* topic;   // the log lines' first word ("characters")
    size_t maxBytes;     // a longer file is not read at all
};

// Reads a kept file's text: every line between the header and the end line goes to onLine, the end
// line's count (the text after "end ") to onEnd; either answers a reason to refuse the file, or
// nothing. A line may end with a carriage return. On a refusal the error is "line N: reason" (or
// says the file is too long) and the result is false; the caller drops what it read.
bool VhServerKeptFileParse(const std::string& text, const VhServerKeptFileForm& form,
                           const std::function<std::string(const std::string& line)>& onLine,
                           const std::function<std::string(const std::string& count)>& onEnd,
                           std::string* error);

// Reads the file at path with parse (the text, out the reason it is refused). Answers the log line:
// the file read (with what keptNames tells of it), none kept yet, unreadable, or damaged (then set
// aside as path + ".damaged"); the last three end with what the server starts from (fallback).
std::string VhServerKeptFileLoad(const std::string& path, const VhServerKeptFileForm& form,
                                 const std::function<bool(const std::string& text, std::string* why)>& parse,
                                 const std::function<std::string()>& keptNames, const std::string& fallback);

// Writes text whole to path + ".new" and moves it over path, so that a server that ends meanwhile
// leaves the last whole file. Answers nothing, or the log line of the failure.
std::string VhServerKeptFileWrite(const std::string& path, const VhServerKeptFileForm& form,
                                  const std::string& text);
