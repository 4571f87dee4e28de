// Counted 16-bit strings.
#include <algorithm>
#include <string_view>

#include "platform/ndis/kernel.h"

namespace {
// The largest even byte count whose terminated length still fits MaximumLength.
constexpr size_t kLongestString = 0xFFFC;
}  // namespace

extern "C" {

void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
    if (!SourceString) {
        *DestinationString = {0, 0, nullptr};
        return;
    }
    const size_t bytes =
        std::min(std::u16string_view(SourceString).size() * sizeof(WCHAR), kLongestString);
    DestinationString->Length = static_cast<USHORT>(bytes);
    DestinationString->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
}

}  // extern "C"
