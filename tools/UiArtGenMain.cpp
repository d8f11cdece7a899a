// Writes the interface controls' placeholder art, one TGA file per art id named by its decimal id.
// Run: UiArtGen <output folder>
#include "tools/UiArtGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: UiArtGen <output folder>\n");
        return 2;
    }
    for (const UiArt::Spec& spec : UiArt::Specs()) {
        const std::string bytes = UiArt::File(spec);
        const std::string path = std::string(argv[1]) + "/" + std::to_string(spec.fileId) + ".tga";
        FILE* out = bytes.empty() ? nullptr : fopen(path.c_str(), "wb");
        if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            fprintf(stderr, "UiArtGen: cannot write %s\n", path.c_str());
            if (out)
                fclose(out);
            return 1;
        }
        fclose(out);
    }
    return 0;
}
