/*
 * Keeps a hive as one flat list of keys, each under its full path, and turns that list into file
 * bytes and back. No tree is stored: what lies above or below a key is worked out by comparing
 * path prefixes. Load reads through CReader, whose failure flag sticks, and Save writes the same
 * fields in the same order, so a format change must touch both.
 */
#include "Base/Os/RegHive.h"

#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Str.h"

namespace {

bool SameName(const char16_t* a, uint32_t aChars, const char16_t* b, uint32_t bChars) {
    if (aChars != bChars)
        return false;
    for (uint32_t i = 0; i < aChars; ++i) {
        if (CharToLower(a[i]) != CharToLower(b[i]))
            return false;
    }
    return true;
}

// Reads fields from the file's bytes; any read past the end marks the reader failed.
class CReader {
public:
    CReader(const uint8_t* data, uint32_t bytes) : m_p(data), m_end(data + bytes) {}
    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_p == m_end; }
    // After a failed read the buffer is still zero, so the result is 0 and callers can test
    // Failed() later. Bytes 01 02 00 00 give 0x0201.
    uint32_t U32() {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    void Bytes(void* dst, uint32_t count) {
        // A short read copies nothing and leaves m_p in place. Once the flag is set, later reads
        // fail too, even those that would fit.
        if (m_failed || uint32_t(m_end - m_p) < count) {
            m_failed = true;
            return;
        }
        MemCopy(dst, m_p, count);
        m_p += count;
    }
    // u16 characters then the text; false when longer than maxChars.
    bool Text(TArray<char16_t>* text, uint32_t maxChars) {
        const uint32_t chars = U16();
        // The whole text is checked against the remaining bytes before the array grows, so the U16
        // calls below cannot run out of data.
        if (m_failed || chars > maxChars || uint32_t(m_end - m_p) < chars * 2) {
            m_failed = true;
            return false;
        }
        text->SetCount(chars);
        for (uint32_t i = 0; i < chars; ++i)
            (*text)[i] = U16();
        return true;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_failed = false;
};

void Put32(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out->Append(b, 4);
}

void Put16(TArray<uint8_t>* out, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out->Append(b, 2);
}

void PutText(TArray<uint8_t>* out, const TArray<char16_t>& text) {
    Put16(out, uint16_t(text.Count()));
    for (char16_t c : text)
        Put16(out, c);
}

// A path is names joined by single '\'; none may be empty.
bool ValidPath(const TArray<char16_t>& path) {
    // "a\b" passes; "\a", "a\" and "a\\b" do not. The empty path passes too, since it names the
    // root.
    for (uint32_t i = 0; i < path.Count(); ++i) {
        if (path[i] == u'\\' && (i == 0 || i + 1 == path.Count() || path[i - 1] == u'\\'))
            return false;
        if (!path[i])
            return false;
    }
    return true;
}

}  // namespace

bool CRegHive::Load(const uint8_t* data, uint32_t bytes) {
    m_keys.Clear();
    CReader in(data, bytes);
    char magic[4] = {};
    in.Bytes(magic, 4);
    if (in.Failed() || MemCompare(magic, "HVRG", 4) || in.U32() != REG_HIVE_VERSION)
        return false;
    const uint32_t keyCount = in.U32();
    // The counts come from the file and may be far too large; the first read past the end stops
    // the loops, whatever they claim.
    for (uint32_t k = 0; k < keyCount && !in.Failed(); ++k) {
        RegKey* key = m_keys.New(1);
        // The new key is already in the list, so IndexOf gives the last position only when no
        // earlier key has the same path. A duplicate could never be found behind the first one.
        if (!in.Text(&key->path, REG_MAX_PATH_CHARS) || !ValidPath(key->path) ||
            IndexOf(key->path.Ptr(), key->path.Count()) != int32_t(m_keys.Count() - 1))
            break;
        const uint32_t valueCount = in.U32();
        for (uint32_t v = 0; v < valueCount && !in.Failed(); ++v) {
            RegValue* value = key->values.New(1);
            if (!in.Text(&value->name, REG_MAX_NAME_CHARS))
                break;
            // Value names are unique within their key.
            for (uint32_t other = 0; other + 1 < key->values.Count(); ++other) {
                const RegValue& o = key->values[other];
                if (SameName(o.name.Ptr(), o.name.Count(), value->name.Ptr(), value->name.Count())) {
                    m_keys.Clear();
                    return false;
                }
            }
            value->type = in.U32();
            const uint32_t dataBytes = in.U32();
            // Checked before SetCount, so a 100-byte file that claims a million data bytes is
            // refused without reserving them.
            if (in.Failed() || dataBytes > REG_MAX_DATA_BYTES || dataBytes > bytes) {
                m_keys.Clear();
                return false;
            }
            value->data.SetCount(dataBytes);
            in.Bytes(value->data.Ptr(), dataBytes);
        }
    }
    if (in.Failed() || !in.AtEnd() || m_keys.Count() != keyCount) {
        m_keys.Clear();
        return false;
    }
    return true;
}

// An empty hive takes 12 bytes. A key "A" without values adds 8: two for the length, two for the
// letter and four for the value count.
void CRegHive::Save(TArray<uint8_t>* out) const {
    out->Clear();
    out->Append(reinterpret_cast<const uint8_t*>("HVRG"), 4);
    Put32(out, REG_HIVE_VERSION);
    Put32(out, m_keys.Count());
    for (const RegKey& key : m_keys) {
        PutText(out, key.path);
        Put32(out, key.values.Count());
        for (const RegValue& value : key.values) {
            PutText(out, value.name);
            Put32(out, value.type);
            Put32(out, value.data.Count());
            out->Append(value.data.Ptr(), value.data.Count());
        }
    }
}

int32_t CRegHive::IndexOf(const char16_t* path, uint32_t chars) const {
    for (uint32_t i = 0; i < m_keys.Count(); ++i) {
        if (SameName(m_keys[i].path.Ptr(), m_keys[i].path.Count(), path, chars))
            return int32_t(i);
    }
    return -1;
}

RegKey* CRegHive::Find(const char16_t* path, uint32_t chars) {
    const int32_t index = IndexOf(path, chars);
    // The pointer leads into m_keys, so it must not be kept across a Create or Delete, which may
    // move the elements.
    return index < 0 ? nullptr : &m_keys[uint32_t(index)];
}

RegKey* CRegHive::Create(const char16_t* path, uint32_t chars) {
    // Every prefix that ends before a '\' names a key above this one.
    for (uint32_t end = 0; end <= chars; ++end) {
        // For "Software\Demo" the loop acts at 8 and at 13, adding "Software" and then the full
        // path, so parents are added before children. An empty path acts at 0 and adds the root.
        if (end < chars && path[end] != u'\\')
            continue;
        if (IndexOf(path, end) < 0) {
            RegKey* key = m_keys.New(1);
            key->path.Append(path, end);
        }
    }
    return Find(path, chars);
}

bool CRegHive::HasSubkeys(const char16_t* path, uint32_t chars) const {
    for (const RegKey& key : m_keys) {
        const uint32_t count = key.path.Count();
        if (!chars && count)
            return true;
        // The character after the prefix must be a slash: "Soft" has no subkey "Software\X".
        // Testing the length first keeps the index in range.
        if (count > chars && key.path[chars] == u'\\' && SameName(key.path.Ptr(), chars, path, chars))
            return true;
    }
    return false;
}

bool CRegHive::Delete(const char16_t* path, uint32_t chars) {
    const int32_t index = IndexOf(path, chars);
    if (index < 0)
        return false;
    // Only this entry goes. Keys below it would stay without a parent, so HasSubkeys must be asked
    // first.
    m_keys.DeleteOrdered(uint32_t(index));
    return true;
}

RegValue* CRegHive::FindValue(RegKey* key, const char16_t* name) {
    const uint32_t chars = StrLen(name);
    for (RegValue& value : key->values) {
        if (SameName(value.name.Ptr(), value.name.Count(), name, chars))
            return &value;
    }
    return nullptr;
}

void CRegHive::SetValue(RegKey* key, const char16_t* name, uint32_t type, const void* data, uint32_t bytes) {
    RegValue* value = FindValue(key, name);
    if (!value) {
        value = key->values.New(1);
        value->name.Append(name, StrLen(name));
    }
    // An existing value keeps the spelling of its name, while type and data are both replaced.
    value->type = type;
    value->data.SetCount(0);
    value->data.Append(static_cast<const uint8_t*>(data), bytes);
}

bool CRegHive::DeleteValue(RegKey* key, const char16_t* name) {
    RegValue* value = FindValue(key, name);
    if (!value)
        return false;
    key->values.DeleteOrdered(uint32_t(value - key->values.Ptr()));
    return true;
}
