/*
 * Assembles a sound script in memory. Each instruction call appends bytes to one code buffer and
 * returns the object, so calls chain; strings collect in a separate table. A jump to a label
 * leaves a gap and a fixup, since the label may come later, and Build fills the gaps once the
 * labels are known. Build patches a copy of the code, so more can be added and Build called again.
 */
#include "Testing/SoundScriptAsm.h"

#include <stdexcept>

namespace Testing {

namespace {

void PutU32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char(uint8_t(value >> (8 * i))));
}

void PutChunk(std::string* out, uint32_t id, const std::string& bytes) {
    PutU32(out, id);
    PutU32(out, uint32_t(bytes.size()));
    *out += bytes;
}

}  // namespace

SoundScriptAsm& SoundScriptAsm::Op(uint8_t op) {
    m_code.push_back(op);
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Push(int32_t value) {
    // The operand follows low byte first: Push(258) appends 2, 2, 1, 0, 0.
    m_code.push_back(2);
    for (int i = 0; i < 4; ++i)
        m_code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Push(std::initializer_list<int32_t> values) {
    for (int32_t value : values)
        Push(value);
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Reg(uint8_t op, uint8_t reg) {
    m_code.push_back(op);
    m_code.push_back(reg);
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Jump(uint8_t op, const std::string& label) {
    m_code.push_back(op);
    // The size is taken after the opcode went in, so the fixup points at the operand: a jump at
    // offset 0 records 1.
    m_fixups.emplace_back(m_code.size(), label);
    m_code.push_back(0);
    m_code.push_back(0);
    return *this;
}

SoundScriptAsm& SoundScriptAsm::JumpTo(uint8_t op, uint16_t offset) {
    m_code.push_back(op);
    m_code.push_back(uint8_t(offset));
    m_code.push_back(uint8_t(offset >> 8));
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Label(const std::string& label) {
    // Offsets count from the start of the code and keep 16 bits, so a label has to lie below
    // 65536. Defining a label again moves it, for earlier jumps too.
    m_labels[label] = uint16_t(m_code.size());
    return *this;
}

SoundScriptAsm& SoundScriptAsm::Raw(const std::vector<uint8_t>& bytes) {
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

int32_t SoundScriptAsm::String(const std::u16string& text) {
    m_strings.push_back(text);
    return int32_t(m_strings.size() - 1);
}

SoundScriptAsm& SoundScriptAsm::WithoutStrings() {
    m_stringsChunk = false;
    return *this;
}

SoundScriptAsm& SoundScriptAsm::WithoutCode() {
    m_codeChunk = false;
    return *this;
}

SoundScriptAsm& SoundScriptAsm::UnterminatedLast() {
    m_terminateLast = false;
    return *this;
}

std::string SoundScriptAsm::Build() const {
    std::vector<uint8_t> code = m_code;
    for (const auto& [at, label] : m_fixups) {
        const auto found = m_labels.find(label);
        // An undefined label throws, as the gap would otherwise read as a jump to offset 0.
        if (found == m_labels.end())
            throw std::runtime_error("sound script label missing: " + label);
        code[at] = uint8_t(found->second);
        code[at + 1] = uint8_t(found->second >> 8);
    }
    std::string strings;
    for (size_t i = 0; i < m_strings.size(); ++i) {
        std::u16string text = m_strings[i];
        // Only the final string can lose its terminator: the others need theirs to keep the
        // following index right.
        if (m_terminateLast || i + 1 < m_strings.size())
            text.push_back(0);
        for (char16_t ch : text) {
            strings.push_back(char(uint8_t(ch)));
            strings.push_back(char(uint8_t(ch >> 8)));
        }
    }
    std::string out = "fflh";
    out.push_back(8);
    if (m_stringsChunk)
        PutChunk(&out, 1, strings);
    if (m_codeChunk)
        PutChunk(&out, 2, std::string(code.begin(), code.end()));
    return out;
}

}  // namespace Testing
