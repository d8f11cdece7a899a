// Writes sound-script files for tests and fuzz corpora: a type-8 chunked container holding a
// table of UTF-16 file names (chunk 1) and the byte code (chunk 2), with labels for jumps.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Testing {

class SoundScriptAsm {
public:
    // An instruction without an operand.
    SoundScriptAsm& Op(uint8_t op);
    // Instruction 2: push a value.
    SoundScriptAsm& Push(int32_t value);
    // Several pushes, in order.
    SoundScriptAsm& Push(std::initializer_list<int32_t> values);
    // Instructions 0 and 1: a register operand.
    SoundScriptAsm& Reg(uint8_t op, uint8_t reg);
    // Instructions 7, 8 and 9 to a label, or to a plain offset.
    SoundScriptAsm& Jump(uint8_t op, const std::string& label);
    SoundScriptAsm& JumpTo(uint8_t op, uint16_t offset);
    SoundScriptAsm& Label(const std::string& label);
    // Bytes as they stand (bad opcodes, cut instructions).
    SoundScriptAsm& Raw(const std::vector<uint8_t>& bytes);
    // Adds a string to the table; its index.
    int32_t String(const std::u16string& text);
    // Leaves a chunk out of the file.
    SoundScriptAsm& WithoutStrings();
    SoundScriptAsm& WithoutCode();
    // Leaves the last string without its terminator.
    SoundScriptAsm& UnterminatedLast();

    uint32_t Offset() const { return uint32_t(m_code.size()); }
    std::string Build() const;

private:
    std::vector<uint8_t> m_code;
    std::vector<std::u16string> m_strings;
    std::map<std::string, uint16_t> m_labels;
    std::vector<std::pair<size_t, std::string>> m_fixups;
    bool m_stringsChunk = true;
    bool m_codeChunk = true;
    bool m_terminateLast = true;
};

}  // namespace Testing
