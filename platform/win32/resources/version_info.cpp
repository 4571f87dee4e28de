// The version block: a header with the fixed information and the translation, then each string
// as "\StringFileInfo\<language><code page>\<name>", a terminator, the value and a terminator.
// VerQueryValueA reads only within the length the header gives.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/resources/resource_calls.h"

namespace w32 {
namespace {

// Marks a block made here; VerQueryValueA refuses one that starts differently.
constexpr DWORD kBlockMagic = 0x49563357;  // "W3VI"

// The strings start directly after these 68 bytes. Block writes this layout and VerQueryValueA
// reads it back, so the two must change together.
struct BlockHeader {
    DWORD magic;
    DWORD length;  // of the whole block
    VS_FIXEDFILEINFO fixed;
    DWORD translation;
    DWORD string_count;
};

// Parts 1 and 2 give 0x00010002. The cast comes before the shift so that a high part of 0x8000 or
// more is not shifted as a signed int.
DWORD VersionWord(WORD high, WORD low) {
    return DWORD(high) << 16 | low;
}

std::vector<BYTE> Block(HINSTANCE module, const VersionResource& version) {
    BlockHeader header{};
    header.magic = kBlockMagic;
    VS_FIXEDFILEINFO& f = header.fixed;
    f.dwSignature = VS_FFI_SIGNATURE;
    f.dwStrucVersion = 0x00010000;
    f.dwFileVersionMS = VersionWord(version.file_version[0], version.file_version[1]);
    f.dwFileVersionLS = VersionWord(version.file_version[2], version.file_version[3]);
    f.dwProductVersionMS = VersionWord(version.product_version[0], version.product_version[1]);
    f.dwProductVersionLS = VersionWord(version.product_version[2], version.product_version[3]);
    f.dwFileFlagsMask = 0x3F;
    f.dwFileOS = VOS__WINDOWS32;
    f.dwFileType = module == GetModuleHandleA(nullptr) ? VFT_APP : VFT_DLL;
    // The code page goes in the high word here, while the string prefix below puts the language
    // first: language 0809 with code page 04b0 gives 0x04B00809, but "080904b0" in the names.
    header.translation = VersionWord(version.code_page, version.language);
    header.string_count = DWORD(version.strings.size());

    // The longest prefix is 25 characters and a terminator, as a WORD never needs more than four
    // hex digits.
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", version.language,
                  version.code_page);
    // Reserves room for the header, which is copied in at the end, once the length is known.
    std::vector<BYTE> block(sizeof header);
    for (const VersionStringResource& s : version.strings) {
        std::string entry = std::string(prefix) + s.name;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
        // A null value is stored as an empty string, so the name can still be queried and reports
        // a length of 1.
        const char* value = s.value ? s.value : "";
        block.insert(block.end(), value, value + std::strlen(value) + 1);
    }
    header.length = DWORD(block.size());
    std::memcpy(block.data(), &header, sizeof header);
    return block;
}

// Sets the last error itself, so callers only pass the failure on. The module is handed back
// because Block needs it to tell program from DLL.
const VersionResource* VersionOf(LPCSTR file, HINSTANCE* module) {
    *module = FindModuleByFileName(file);
    if (!*module) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const ModuleResources* resources = FindModuleResources(*module);
    if (!resources || !resources->version) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return resources->version;
}

// Gives out a pointer into the caller's block, not a copy; it is good only as long as that block.
BOOL Answer(LPVOID* buffer, UINT* length, const void* value, UINT value_length) {
    *buffer = const_cast<void*>(value);
    *length = value_length;
    return TRUE;
}

}  // namespace
}  // namespace w32

using namespace w32;

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
    if (handle)
        *handle = 0;
    HINSTANCE module = nullptr;
    const VersionResource* version = VersionOf(file, &module);
    // Builds the whole block just to measure it, so the size always agrees with what
    // GetFileVersionInfoA copies.
    return version ? DWORD(Block(module, *version).size()) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
    HINSTANCE module = nullptr;
    const VersionResource* version = VersionOf(file, &module);
    if (!version)
        return FALSE;
    std::vector<BYTE> block = Block(module, *version);
    if (!data || size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* buffer, UINT* length) {
    if (!block || !sub_block || !buffer || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *length = 0;
    const auto* header = static_cast<const BlockHeader*>(block);
    // The call receives no buffer size, so the length in the header is the only bound for the
    // search below.
    if (header->magic != kBlockMagic || header->length < sizeof *header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (std::strcmp(sub_block, "\\") == 0)
        return Answer(buffer, length, &header->fixed, sizeof header->fixed);
    if (strcasecmp(sub_block, "\\VarFileInfo\\Translation") == 0)
        return Answer(buffer, length, &header->translation, sizeof header->translation);
    const char* at = static_cast<const char*>(block) + sizeof *header;
    const char* end = static_cast<const char*>(block) + header->length;
    for (DWORD i = 0; i < header->string_count; ++i) {
        // Each search stops at end, so an entry without its terminator, or a count larger than the
        // entries present, ends the loop as not found.
        const char* name_end = static_cast<const char*>(std::memchr(at, '\0', size_t(end - at)));
        if (!name_end)
            break;
        const char* value = name_end + 1;
        const char* value_end =
            static_cast<const char*>(std::memchr(value, '\0', size_t(end - value)));
        if (!value_end)
            break;
        // The length includes the terminator: "1.0" reports 4. Should a name occur twice, the
        // first entry answers.
        if (strcasecmp(at, sub_block) == 0)
            return Answer(buffer, length, value, UINT(value_end - value + 1));
        at = value_end + 1;
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}
