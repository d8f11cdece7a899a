// TextNameGen <source root> <list file>: writes the placeholder words of every text id the code
// and the data tables under the root name (tools/TextNames.txt in the project).
#include "tools/TextNames.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: TextNameGen <source root> <list file>\n";
        return 2;
    }
    std::vector<TextNames::Found> found;
    std::string error;
    if (!TextNames::ScanTree(argv[1], &found, &error)) {
        std::cerr << "TextNameGen: " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << TextNames::Write(found);
    if (!out.flush()) {
        std::cerr << "TextNameGen: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << found.size() << " texts\n";
    return 0;
}
