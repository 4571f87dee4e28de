/*
 * Turns a device node number into its identifier in a caller's wide buffer, and the text of a
 * class into a GUID.
 */
#include "platform/win32/setupapi/device_id.h"

#include <cstdio>
#include <string_view>

#include "platform/win32/setupapi/device_tree.h"

namespace w32 {

CONFIGRET DeviceIdOf(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags) {
    if (!buffer)
        return CR_INVALID_POINTER;
    if (flags != 0)
        return CR_INVALID_FLAG;
    const auto id = InstanceOfDevNode(devInst);
    if (!id)
        return CR_INVALID_DEVNODE;
    // Lengths count WCHARs, not bytes: an identifier of 4 characters fails with 3, fits
    // unterminated in 4 and is terminated in 5.
    if (id->size() > bufferLength)
        return CR_BUFFER_SMALL;
    // The identifier fills the buffer; the terminator follows when there is room, as Windows does.
    for (size_t i = 0; i < id->size(); ++i)
        buffer[i] = WCHAR(static_cast<unsigned char>((*id)[i]));
    if (id->size() < bufferLength)
        buffer[id->size()] = 0;
    return CR_SUCCESS;
}

bool GuidFromText(const char* text, GUID& guid) {
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    char end = 0;
    // The %c must take the closing brace as the twelfth item. %x also accepts fewer digits than
    // its width, so the length is tested too: 32 digits, 4 hyphens and 2 braces make 38.
    if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1],
                    &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 12 ||
        end != '}' || std::string_view(text).size() != 38) {
        return false;
    }
    guid = GUID{d1, WORD(d2), WORD(d3), {}};
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = BYTE(b[i]);
    return true;
}

}  // namespace w32
