// A module's resources: string tables, dialog templates, icons, bitmaps and the version block,
// compiled into the module as C++ tables and found by the module's instance and a number.
#pragma once

#include <span>

#include "platform/win32/win32_types.h"

struct StringResource {
    UINT id;
    const char* text;
};

// One control of a dialog template; position and size in dialog units.
struct DialogItemResource {
    const char* class_name;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", ... or a registered class
    int id;
    const char* text;
    DWORD style;
    short x, y, cx, cy;
    DWORD ex_style = 0;
};

struct DialogResource {
    int id;
    DWORD style;
    short x, y, cx, cy;
    const char* caption;
    const char* font_name;  // with DS_SETFONT
    WORD point_size;
    std::span<const DialogItemResource> items;
    DWORD ex_style = 0;
};

// Icons and bitmaps are small PNG images.
struct ImageResource {
    int id;
    std::span<const unsigned char> png;
};

struct VersionStringResource {
    const char* name;  // "CompanyName", "FileDescription", "FileVersion", ...
    const char* value;
};

struct VersionResource {
    WORD file_version[4];
    WORD product_version[4];
    WORD language;  // the translation the strings are kept under
    WORD code_page;
    std::span<const VersionStringResource> strings;
};

struct ModuleResources {
    std::span<const StringResource> strings = {};
    std::span<const DialogResource> dialogs = {};
    std::span<const ImageResource> icons = {};
    std::span<const ImageResource> bitmaps = {};
    const VersionResource* version = nullptr;
};

// The resources a module instance carries (set when the module is attached, cleared at its
// detach). Each lookup answers nullptr for an unknown module or number.
W32API void SetModuleResources(HINSTANCE module, const ModuleResources* resources);
W32API const ModuleResources* FindModuleResources(HINSTANCE module);
W32API const StringResource* FindStringResource(HINSTANCE module, UINT id);
W32API const DialogResource* FindDialogResource(HINSTANCE module, int id);
W32API const ImageResource* FindIconResource(HINSTANCE module, int id);
W32API const ImageResource* FindBitmapResource(HINSTANCE module, int id);
