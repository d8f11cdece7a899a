// consttable: the game data tables' build step and content tool.
//   consttable compile <table file> <header>   turns a table file into a header of constexpr arrays
//   consttable placeholders <data folder> [seed]  rewrites the placeholder table files (the data
//                                                 folder is Game/Const/Data of a source tree)
#include "tools/ConstPlaceholders.h"
#include "tools/ConstTable.h"
#include "tools/TextNames.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Leaves an unchanged file alone, so that nothing that includes it rebuilds.
bool WriteFile(const std::string& path, const std::string& text) {
    std::string old;
    if (ReadFile(path, &old) && old == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

int Usage() {
    fprintf(stderr,
            "usage: consttable compile <table file> <header>\n"
            "       consttable placeholders <data folder> [seed]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "compile" && argc == 4) {
        std::string text, header, error;
        if (!ReadFile(argv[2], &text)) {
            fprintf(stderr, "%s: cannot read the file\n", argv[2]);
            return 1;
        }
        std::string name = argv[2];
        const size_t slash = name.find_last_of('/');
        if (!ConstTable::Compile(slash == std::string::npos ? name : name.substr(slash + 1), text, &header,
                                 &error)) {
            // Errors name the file as given, so that the build's message leads to it.
            fprintf(stderr, "%s/%s\n", slash == std::string::npos ? "." : name.substr(0, slash).c_str(),
                    error.c_str());
            return 1;
        }
        if (!WriteFile(argv[3], header)) {
            fprintf(stderr, "%s: cannot write the file\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (mode == "placeholders" && (argc == 3 || argc == 4)) {
        const std::string folder = argv[2];
        const uint32_t seed = argc == 4 ? uint32_t(strtoul(argv[3], nullptr, 10)) : ConstPlaceholders::SEED;
        std::string textEmb, error;
        if (!ReadFile(folder + "/TextEmb.txt", &textEmb)) {
            fprintf(stderr, "%s/TextEmb.txt: cannot read the file\n", folder.c_str());
            return 1;
        }
        // The tables' texts keep clear of the ids the rest of the tree names; the data folder is
        // Game/Const/Data of that tree.
        std::set<uint32_t> reserved;
        if (!TextNames::ReservedIds(folder + "/../../..", &reserved, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::vector<ConstPlaceholders::DataFile> files;
        if (!ConstPlaceholders::Make(seed, textEmb, reserved, &files, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const auto& file : files) {
            if (!WriteFile(folder + "/" + file.name, file.text)) {
                fprintf(stderr, "%s/%s: cannot write the file\n", folder.c_str(), file.name.c_str());
                return 1;
            }
        }
        return 0;
    }
    return Usage();
}
