/*
 * Passes the arguments after the program name to StringFileToolRun and returns its exit code.
 */
#include "tools/StringFileTool.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return StringFileToolRun(args, std::cout, std::cerr);
}
