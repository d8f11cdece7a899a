/*
 * Runs the two commands of the stringfile tool. StringFileToolRun picks Write or List by the first
 * argument and passes the whole argument list on, so both count their own arguments from index 1.
 * Write turns each input line into a record in memory, gathers the records into one or more files,
 * and touches the disk only once all of them are built. List walks a finished file record by
 * record, using the size at the head of each to find the next. Results go to out, messages to err,
 * and the return value is the exit code.
 */
#include "tools/StringFileTool.h"

#include "Base/Rtl/Str.h"
#include "Testing/StringFileWriter.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace {

const char* const USAGE =
    "usage:\n"
    "  stringfile write [--plain | --packed] [--encipher INDEX=SECURITY]... [--per-file N] INPUT OUTPUT\n"
    "      Each line of the UTF-8 file INPUT is one string, in index order; \\n in a line stands for a\n"
    "      line feed and \\\\ for a backslash. --packed (the default) writes the narrowest packing,\n"
    "      --plain UTF-16. --encipher enciphers string INDEX with the security value SECURITY.\n"
    "      --per-file N writes OUTPUT.0, OUTPUT.1 ... of N strings each, the last filled up with\n"
    "      empty strings.\n"
    "  stringfile list FILE\n"
    "      Prints each record's index, size, character base and bits per code.\n";

// Base 0 lets the prefix choose the base, so "0x10" is 16 and "010" is 8. The whole text must be
// used up, which refuses "12a". stoull throws when there is no number or it does not fit 64 bits;
// both end as false.
bool ParseNumber(const std::string& text, uint64_t* value) {
    if (text.empty())
        return false;
    try {
        size_t used = 0;
        *value = std::stoull(text, &used, 0);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// An empty file counts as read and gives empty bytes; only a failed open returns false.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *bytes = buffer.str();
    return true;
}

// Replaces an existing file. A failed open needs no check of its own, as the stream stays failed
// through the write.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// One input line as UTF-16, with its escapes undone.
std::u16string LineText(const std::string& line) {
    std::string unescaped;
    for (size_t i = 0; i < line.size(); ++i) {
        // Both characters of an escape are consumed together, so an escaped backslash followed by
        // n stays a backslash and an n. A backslash before another character, or at the end of the
        // line, is kept as it is.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '\\')) {
            unescaped += line[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            unescaped += line[i];
        }
    }
    // UTF-16 never needs more units than UTF-8 needs bytes, so the byte count plus one is room
    // enough, even for an empty line. The returned count then cuts off the unused tail.
    std::u16string wide(unescaped.size() + 1, 0);
    const uint32_t chars =
        StrUtf8ToWideN(wide.data(), unescaped.data(), uint32_t(wide.size()), uint32_t(unescaped.size()));
    wide.resize(chars);
    return wide;
}

// Reads all options before opening a file, so a usage error returns 2 with nothing written.
// Options and paths may come in any order; of --plain and --packed the last one counts.
int Write(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool plain = false;
    uint64_t perFile = 0;
    std::map<uint64_t, uint64_t> securities;
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--plain" || arg == "--packed") {
            plain = arg == "--plain";
        } else if (arg == "--per-file" && i + 1 < args.size()) {
            // Zero is refused because it stands for a single output file below, and the upper
            // limit keeps the later cast to 32 bits exact.
            if (!ParseNumber(args[++i], &perFile) || !perFile || perFile > 0xFFFFFFFF) {
                err << "stringfile: bad --per-file value '" << args[i] << "'\n";
                return 2;
            }
        } else if (arg == "--encipher" && i + 1 < args.size()) {
            const std::string& pair = args[++i];
            const size_t equals = pair.find('=');
            uint64_t index = 0, security = 0;
            // Zero is refused as a security value because the record loop uses it for strings
            // without an entry. "3=0x1F" sets 31 for the fourth line.
            if (equals == std::string::npos || !ParseNumber(pair.substr(0, equals), &index) ||
                !ParseNumber(pair.substr(equals + 1), &security) || !security) {
                err << "stringfile: bad --encipher value '" << pair << "' (INDEX=SECURITY, SECURITY not 0)\n";
                return 2;
            }
            securities[index] = security;
        } else if (!arg.empty() && arg[0] == '-') {
            err << "stringfile: unknown option '" << arg << "'\n" << USAGE;
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        err << USAGE;
        return 2;
    }

    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        err << "stringfile: cannot read '" << paths[0] << "'\n";
        return 1;
    }
    std::vector<std::string> records;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened as binary, so the '\r' of a CRLF line end is still there and would
        // become part of the string.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::u16string text = LineText(line);
        // The number of records so far is the zero-based index of this line, the same count
        // --encipher uses.
        const auto found = securities.find(records.size());
        const uint64_t security = found == securities.end() ? 0 : found->second;
        std::string record = plain ? Testing::StringRecordPlain(text, security)
                                   : Testing::StringRecordPackedAuto(text, security);
        // An empty record is the sign that the text did not fit. The message counts lines from 1,
        // hence the added one.
        if (record.empty()) {
            err << "stringfile: line " << records.size() + 1 << " is too long for one record\n";
            return 1;
        }
        records.push_back(record);
    }

    std::vector<std::string> files;
    std::vector<std::string> names;
    if (perFile) {
        files = Testing::StringFilesSplit(records, uint32_t(perFile));
        for (size_t i = 0; i < files.size(); ++i)
            names.push_back(paths[1] + "." + std::to_string(i));
    } else {
        Testing::StringFileWriter writer;
        for (const std::string& record : records)
            writer.Add(record);
        files.push_back(writer.Bytes());
        names.push_back(paths[1]);
    }
    // Files are written in order, and a failure stops the loop, leaving those already written in
    // place.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!WriteFile(names[i], files[i])) {
            err << "stringfile: cannot write '" << names[i] << "'\n";
            return 1;
        }
    }
    out << records.size() << " strings in " << files.size() << (files.size() == 1 ? " file\n" : " files\n");
    return 0;
}

// Prints each sound record as it goes, so the lines before a damaged one still appear. An empty
// file prints nothing and succeeds.
int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << USAGE;
        return 2;
    }
    std::string bytes;
    if (!ReadFile(args[1], &bytes)) {
        err << "stringfile: cannot read '" << args[1] << "'\n";
        return 1;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t offset = 0;
    for (uint32_t index = 0; offset < bytes.size(); ++index) {
        const size_t left = bytes.size() - offset;
        // Fields are little-endian: bytes 1A 00 give size 26. With fewer than two bytes left the
        // size becomes 0, which the check below refuses.
        const uint32_t size = left >= 2 ? data[offset] | (uint32_t(data[offset + 1]) << 8) : 0;
        const uint32_t bits = left >= Testing::STRING_RECORD_HEADER_BYTES ? data[offset + 4] : 0;
        // A size of at least the header makes every step move forward, so the loop ends, and a
        // size within the remaining bytes keeps offset from passing the end.
        if (left < Testing::STRING_RECORD_HEADER_BYTES || size < Testing::STRING_RECORD_HEADER_BYTES ||
            size > left || !bits || bits > 16) {
            err << "stringfile: record " << index << " at offset " << offset << " is damaged\n";
            return 1;
        }
        const uint32_t base = data[offset + 2] | (uint32_t(data[offset + 3]) << 8);
        // The longest line, with a ten-digit index and a five-digit size, is well under 80
        // characters.
        char line[80];
        StrPrintfA(line, sizeof(line), "%u size %u base 0x%04x bits %u\n", index, size, base, bits);
        out << line;
        offset += size;
    }
    return 0;
}

}  // namespace

int StringFileToolRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "write")
        return Write(args, out, err);
    if (!args.empty() && args[0] == "list")
        return List(args, out, err);
    err << USAGE;
    return 2;
}
