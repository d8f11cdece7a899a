// The stringfile tool: writes coded-text string files from UTF-8 text and lists their records.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs one command line (without the program name); messages go to out and err. 0 on success,
// 1 for a failure, 2 for a usage error.
int StringFileToolRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
