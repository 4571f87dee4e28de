// Writes a valid card firmware image: make_firmware OUTPUT MODEL MAJOR MINOR BODY_BYTES
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "emulator/card/firmware_image.h"

namespace {

// A number in C notation (decimal, 0x hex) that fits below limit.
std::optional<uint32_t> number(const char* text, uint64_t limit) {
    char* end = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // Catches overflow, text without digits, trailing characters as in "12x", and a leading minus,
    // which strtoull would accept and wrap around. The limit itself passes: with 0xFFFF, 65535 is
    // accepted and 65536 is not.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > limit) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT MODEL MAJOR MINOR BODY_BYTES\n", argv[0]);
        return 2;
    }
    const auto model = number(argv[2], 0xFFFF);
    const auto major = number(argv[3], 0xFFFF);
    const auto minor = number(argv[4], 0xFFFF);
    const auto body = number(argv[5], 0xFFFFFFFF);
    // Checked before the output is opened, so a bad number does not truncate an existing file.
    if (!model || !major || !minor || !body) {
        std::fprintf(stderr, "%s: every number must be unsigned and in range\n", argv[0]);
        return 2;
    }
    const auto image =
        emulator::buildFirmwareImage({static_cast<uint16_t>(*model), static_cast<uint16_t>(*major),
                                      static_cast<uint16_t>(*minor)},
                                     *body);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // Closing flushes buffered data, so the check below also sees a late write error, as well as a
    // failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
