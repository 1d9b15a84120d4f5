// Reads a Windows executable as bytes: its headers, imports and resources, and
// the dialog templates among them. Works for 32- and 64-bit files alike.
#pragma once

#include <windows.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace pe {

struct ResourceKey {
    std::wstring type;  // "#5" for a numbered type, else its name
    std::wstring name;  // "#102" for a numbered resource, else its name
    WORD language;
    bool operator<(const ResourceKey& o) const
    { return std::tie(type, name, language) < std::tie(o.type, o.name, o.language); }
};

struct Image {
    bool valid = false;
    WORD machine = 0;
    WORD subsystem = 0;
    DWORD timestamp = 0;
    WORD characteristics = 0;  // the file header's IMAGE_FILE_* flags
    std::vector<std::string> importedDlls;  // lower case
    std::map<ResourceKey, std::string> resources;

    // The bytes of a resource in any language, or empty.
    std::string Resource(const std::wstring& type, const std::wstring& name) const;
    std::vector<WORD> LanguagesOf(const std::wstring& type, const std::wstring& name) const;
};

Image Load(const std::wstring& path);

struct DialogItem {
    DWORD exStyle, style;
    short x, y, cx, cy;
    int id;
    std::wstring windowClass;  // "Button", "Edit", "Static" for the predefined ordinals
    std::wstring text;         // "#128" for an ordinal, such as an icon's id
    std::string extra;
};

struct DialogTemplate {
    bool valid = false;
    DWORD exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring title;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::wstring font;
    std::vector<DialogItem> items;
};

// An extended template (DLGTEMPLATEEX) and its items.
DialogTemplate ParseDialog(const std::string& bytes);

}  // namespace pe
