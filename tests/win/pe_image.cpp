/*
 * Turns the bytes of an executable, and of a dialog template found in one, into plain structs.
 * Load follows the headers to the section table, then uses that table to turn memory addresses
 * into file offsets for the import list and the resource tree. ParseDialog takes the bytes of one
 * resource, such as Image::Resource returns, and walks them front to back. Both read through
 * Reader, whose failure flag stays set once a read misses, and copy that flag into the result's
 * valid field at the end, so fields may be filled even when valid is false.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "harness.h"

namespace pe {

namespace {

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    template <typename T>
    T At(size_t offset) const
    {
        // If offset + sizeof(T) exceeds the size, the value stays zero and the reader is marked as
        // failed. memcpy is used because file offsets need not be aligned for T.
        T value{};
        if (offset + sizeof(T) <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        else
            m_ok = false;
        return value;
    }
    std::string Slice(size_t offset, size_t size) const
    {
        // Compares size with what is left instead of adding the two, so a huge size cannot wrap
        // round. With 100 bytes, offset 90 and size 11 fail, since only 10 are left.
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
            m_ok = false;
            return std::string();
        }
        return m_bytes.substr(offset, size);
    }
    bool ok() const { return m_ok; }
private:
    // Only a reference: the string must outlive the reader.
    const std::string& m_bytes;
    // Mutable so that const reads can record a failure; nothing sets it back to true.
    mutable bool m_ok = true;
};

struct Section {
    DWORD rva, size, fileOffset;
};

// A section at rva 0x1000 with file offset 0x400 maps 0x1010 to 0x410. An address in no section
// gives the largest size_t, which callers compare against.
size_t ToOffset(const std::vector<Section>& sections, DWORD rva)
{
    for (const Section& s : sections)
        if (rva >= s.rva && rva < s.rva + s.size)
            return rva - s.rva + s.fileOffset;
    return static_cast<size_t>(-1);
}

std::string ReadAsciiz(const Reader& r, size_t offset)
{
    std::string text;
    for (char c; (c = r.At<char>(offset)) != 0 && r.ok(); ++offset)
        text += c;
    return text;
}

// With the high bit set, the other bits are an offset from the start of the resources to a counted
// UTF-16 string: a length word, then the characters with no terminator. Otherwise the low word is
// a number, so 5 becomes "#5".
std::wstring EntryName(const Reader& r, size_t resourceBase, DWORD nameField)
{
    if (!(nameField & 0x80000000))
        return L"#" + std::to_wstring(nameField & 0xFFFF);
    size_t offset = resourceBase + (nameField & 0x7FFFFFFF);
    WORD length = r.At<WORD>(offset);
    std::wstring name;
    for (WORD i = 0; i < length; ++i)
        name += static_cast<wchar_t>(r.At<WORD>(offset + 2 + 2 * i));
    return name;
}

// The resource tree is three levels deep: type, name, language.
void ReadResources(const Reader& r, const std::vector<Section>& sections, size_t base, Image& image)
{
    // A directory has a 16-byte header with the counts of named and numbered entries at 12 and 14,
    // then 8 bytes for each entry: name field and offset.
    auto entries = [&](size_t dir) {
        std::vector<std::pair<DWORD, DWORD>> list;
        WORD count = r.At<WORD>(dir + 12) + r.At<WORD>(dir + 14);
        for (WORD i = 0; i < count && r.ok(); ++i)
            list.emplace_back(r.At<DWORD>(dir + 16 + 8 * i), r.At<DWORD>(dir + 20 + 8 * i));
        return list;
    };
    for (auto [typeName, typeOffset] : entries(base)) {
        for (auto [name, nameOffset] : entries(base + (typeOffset & 0x7FFFFFFF))) {
            for (auto [lang, dataOffset] : entries(base + (nameOffset & 0x7FFFFFFF))) {
                size_t entry = base + dataOffset;
                // Directory offsets count from base, but the data entry holds an rva and so goes
                // through the sections. If none contains it, Slice refuses the offset and the
                // image ends up not valid.
                size_t at = ToOffset(sections, r.At<DWORD>(entry));
                ResourceKey key{EntryName(r, base, typeName), EntryName(r, base, name), static_cast<WORD>(lang)};
                image.resources[key] = r.Slice(at, r.At<DWORD>(entry + 4));
            }
        }
    }
}

}  // namespace

Image Load(const std::wstring& path)
{
    Image image;
    std::string bytes = harness::ReadFileBytes(path);
    Reader r(bytes);
    size_t nt = r.At<DWORD>(0x3C);
    if (r.At<WORD>(0) != 0x5A4D || r.At<DWORD>(nt) != 0x4550)
        return image;
    image.machine = r.At<WORD>(nt + 4);
    image.timestamp = r.At<DWORD>(nt + 8);
    image.characteristics = r.At<WORD>(nt + 22);
    WORD sectionCount = r.At<WORD>(nt + 6);
    WORD optionalSize = r.At<WORD>(nt + 20);
    size_t optional = nt + 24;
    bool is64 = r.At<WORD>(optional) == 0x20B;
    // At 68 in both formats: the 64-bit header widens the image base by four bytes but drops a
    // four-byte field before it.
    image.subsystem = r.At<WORD>(optional + 68);
    // Four stack and heap sizes grow from 4 to 8 bytes in the 64-bit header, which moves the
    // directories from 96 to 112.
    size_t directories = optional + (is64 ? 112 : 96);

    std::vector<Section> sections;
    size_t table = optional + optionalSize;
    for (WORD i = 0; i < sectionCount; ++i) {
        size_t s = table + 40 * i;
        // Takes the larger of the size in memory and the size in the file: with 0x180 and 0x200,
        // an address 0x190 into the section still resolves.
        sections.push_back({r.At<DWORD>(s + 12), std::max(r.At<DWORD>(s + 8), r.At<DWORD>(s + 16)), r.At<DWORD>(s + 20)});
    }

    size_t imports = ToOffset(sections, r.At<DWORD>(directories + 8));
    // Descriptors are 20 bytes each and end with one whose name address is zero. A file without
    // imports has no section for the address, so the loop body never runs.
    for (size_t d = imports; imports != static_cast<size_t>(-1) && r.At<DWORD>(d + 12) != 0 && r.ok(); d += 20) {
        std::string name = ReadAsciiz(r, ToOffset(sections, r.At<DWORD>(d + 12)));
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        image.importedDlls.push_back(name);
    }

    size_t resources = ToOffset(sections, r.At<DWORD>(directories + 16));
    if (resources != static_cast<size_t>(-1))
        ReadResources(r, sections, resources, image);
    image.valid = r.ok();
    return image;
}

std::string Image::Resource(const std::wstring& type, const std::wstring& name) const
{
    // The map sorts by type, name, then language, so the lowest language number wins. An empty
    // result can also mean a resource of zero length.
    for (const auto& [key, bytes] : resources)
        if (key.type == type && key.name == name)
            return bytes;
    return std::string();
}

std::vector<WORD> Image::LanguagesOf(const std::wstring& type, const std::wstring& name) const
{
    std::vector<WORD> languages;
    for (const auto& [key, bytes] : resources)
        if (key.type == type && key.name == name)
            languages.push_back(key.language);
    return languages;
}

namespace {

class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : m_r(bytes) {}
    template <typename T>
    T Next()
    {
        T value = m_r.At<T>(m_pos);
        m_pos += sizeof(T);
        return value;
    }
    std::wstring NextString()
    {
        std::wstring text;
        for (wchar_t c; (c = static_cast<wchar_t>(Next<WORD>())) != 0 && m_r.ok();)
            text += c;
        return text;
    }
    // A class, menu or title: empty, an ordinal, or a string.
    std::wstring NextNameOrOrdinal()
    {
        // Only peeks: if this is not the ordinal mark, the word is the first character of the
        // string, or its terminator when empty, and NextString must read it again.
        WORD first = m_r.At<WORD>(m_pos);
        if (first == 0xFFFF) {
            m_pos += 2;
            return L"#" + std::to_wstring(Next<WORD>());
        }
        return NextString();
    }
    std::string NextBytes(size_t n)
    {
        std::string bytes = m_r.Slice(m_pos, n);
        m_pos += n;
        return bytes;
    }
    void AlignTo4() { m_pos = (m_pos + 3) & ~size_t(3); }
    bool ok() const { return m_r.ok(); }
private:
    Reader m_r;
    size_t m_pos = 0;
};

std::wstring PredefinedClass(const std::wstring& name)
{
    static const std::pair<const wchar_t*, const wchar_t*> names[] = {
        {L"#128", L"Button"}, {L"#129", L"Edit"}, {L"#130", L"Static"},
        {L"#131", L"ListBox"}, {L"#132", L"ScrollBar"}, {L"#133", L"ComboBox"}};
    for (auto [ordinal, known] : names)
        if (name == ordinal)
            return known;
    return name;
}

}  // namespace

DialogTemplate ParseDialog(const std::string& bytes)
{
    DialogTemplate dialog;
    TemplateReader t(bytes);
    if (t.Next<WORD>() != 1 || t.Next<WORD>() != 0xFFFF)
        return dialog;
    t.Next<DWORD>();  // help id
    dialog.exStyle = t.Next<DWORD>();
    dialog.style = t.Next<DWORD>();
    WORD count = t.Next<WORD>();
    dialog.x = t.Next<short>();
    dialog.y = t.Next<short>();
    dialog.cx = t.Next<short>();
    dialog.cy = t.Next<short>();
    t.NextNameOrOrdinal();  // menu
    t.NextNameOrOrdinal();  // class
    dialog.title = t.NextString();
    // The font fields exist only with the font style; reading them without it would eat into the
    // first item.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = t.Next<WORD>();
        dialog.weight = t.Next<WORD>();
        dialog.italic = t.Next<BYTE>();
        dialog.charset = t.Next<BYTE>();
        dialog.font = t.NextString();
    }
    for (WORD i = 0; i < count && t.ok(); ++i) {
        // Each item starts on a multiple of four from the start of the template, so position 45
        // moves to 48 and 48 stays.
        t.AlignTo4();
        DialogItem item{};
        t.Next<DWORD>();  // help id
        item.exStyle = t.Next<DWORD>();
        item.style = t.Next<DWORD>();
        item.x = t.Next<short>();
        item.y = t.Next<short>();
        item.cx = t.Next<short>();
        item.cy = t.Next<short>();
        item.id = t.Next<int>();
        item.windowClass = PredefinedClass(t.NextNameOrOrdinal());
        item.text = t.NextNameOrOrdinal();
        // The count is read first, as the argument, so NextBytes starts just after it. Skipping
        // these bytes wrongly would shift the items that follow.
        item.extra = t.NextBytes(t.Next<WORD>());
        dialog.items.push_back(item);
    }
    dialog.valid = t.ok();
    return dialog;
}

}  // namespace pe
