/*
 * Splits a kept file's text into lines for the caller's callbacks, loads such a file from disk,
 * and replaces it through a temporary one. The loader never calls the line parser itself: it hands
 * the bytes to the parse function it is given and turns the answer into a log line. Nothing is
 * shared between calls but the files on disk, and failures come back as text.
 */
#include "tools/VhServerKeptFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

bool VhServerKeptFileParse(const std::string& text, const VhServerKeptFileForm& form,
                           const std::function<std::string(const std::string& line)>& onLine,
                           const std::function<std::string(const std::string& count)>& onEnd,
                           std::string* error) {
    uint32_t number = 0;
    // Captures the line counter by reference, so each refusal names the line being read at that
    // moment.
    const auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    if (text.size() > form.maxBytes) {
        *error = "longer than " + std::to_string(form.maxBytes) + " bytes";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    bool ended = false;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ended)
            return fail("a line after the end");
        if (number == 1) {
            if (line != form.header)
                return fail("not " + std::string(form.kind) + " (its first line is not \"" + form.header +
                            "\")");
            continue;
        }
        // The space is part of the match, so a bare "end" goes to onLine, and no record may begin
        // with "end ".
        if (line.rfind("end ", 0) == 0) {
            if (std::string why = onEnd(line.substr(4)); !why.empty())
                return fail(why);
            ended = true;
            continue;
        }
        if (std::string why = onLine(line); !why.empty())
            return fail(why);
    }
    if (number == 0)
        return fail("empty");
    if (!ended)
        return fail("cut short before its end line");
    return true;
}

std::string VhServerKeptFileLoad(const std::string& path, const VhServerKeptFileForm& form,
                                 const std::function<bool(const std::string& text, std::string* why)>& parse,
                                 const std::function<std::string()>& keptNames, const std::string& fallback) {
    const std::string topic = form.topic;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        // With the error code exists does not throw; a failed lookup counts as no file.
        return std::filesystem::exists(path, error)
                   ? topic + ": cannot read '" + path + "'; " + fallback
                   : topic + ": none kept in '" + path + "' yet; " + fallback;
    }
    // One byte past the bound, so that a longer file is told from one of the bound's length.
    std::string text(form.maxBytes + 1, '\0');
    // A file shorter than the buffer sets the stream's fail state, so the byte count, not the
    // state, tells what was read.
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::string why;
    if (parse(text, &why))
        return topic + ": kept in '" + path + "': " + keptNames();
    // The damaged file stays beside the new one, for a person to look at.
    in.close();
    const std::string aside = path + ".damaged";
    std::error_code error;
    // Replaces an earlier damaged file of that name. Windows can refuse to rename a file still
    // open, hence the close first.
    std::filesystem::rename(path, aside, error);
    return topic + ": '" + path + "' is damaged (" + why + "); " +
           (error ? "it is left as it is" : "it is kept as '" + aside + "'") + ", and " + fallback;
}

std::string VhServerKeptFileWrite(const std::string& path, const VhServerKeptFileForm& form,
                                  const std::string& text) {
    const std::string topic = form.topic;
    const std::string temporary = path + ".new";
    {
        // The flush brings write errors out before the check, and the block closes the file before
        // it is moved.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            return topic + ": cannot write '" + temporary + "'; the change is kept until the server ends";
    }
    std::error_code error;
    // Both names share a folder, so the move stays on one volume; if it fails, the previous file
    // remains.
    std::filesystem::rename(temporary, path, error);
    if (error)
        return topic + ": cannot replace '" + path + "' (" + error.message() +
               "); the change is kept until the server ends";
    return "";
}
