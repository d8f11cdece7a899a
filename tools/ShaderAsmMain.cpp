// shaderasm <source> <output>: assembles a token-assembly source into its token stream, written
// as little-endian 32-bit words.
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

// Returns 2 for a wrong argument count, 1 for a failed read, assembly or write, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shaderasm <source> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "shaderasm: cannot read %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses make this a variable; without them it would declare a function.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ShaderAsmResult result = ShaderAssemble(source);
    // Checked before the output is opened, so a source with an error leaves an existing output
    // file untouched.
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], result.error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t token : result.tokens) {
        // Splitting by shifts fixes the byte order whatever the host's own order is.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(token), static_cast<unsigned char>(token >> 8),
            static_cast<unsigned char>(token >> 16), static_cast<unsigned char>(token >> 24)};
        out.write(reinterpret_cast<const char*>(bytes), 4);
    }
    // An output that could not be opened is reported here too, because the stream stays in its
    // failed state.
    if (!out) {
        std::fprintf(stderr, "shaderasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
