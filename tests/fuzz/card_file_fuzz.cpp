// Card files as the emulator reads them: any text is refused or read, and a card that reads
// writes a file that reads as the same card.
#include <string>

#include "emulator/sim/card_file.h"
#include "tests/fuzz/fuzz_target.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const char* const gsm =
        "kind gsm\nimsi 001010123456789\nki 00112233445566778899AABBCCDDEEFF\npin 1234 2 3\n"
        "puk 12345678\npin2 99\nsms-records 3\nsms 1 01 07 91 44\ncontact 2 +123 Anna\n"
        "contact-raw 3 41 42 FF 01\ncontact-length 20\nalgorithm xor\npin-enabled no\n";
    const char* const iso =
        "kind iso\nrefuse-class-00 yes\npin hex:0102030405060708\nblock-count 2\n"
        "block-size 256\nblock 1 4E 01 02 01 54\n";
    const char* const files[] = {gsm, iso, "# nothing but a comment\npin 1\n"};
    std::vector<std::vector<uint8_t>> seeds;
    // The length leaves out the terminating zero, so the seeds hold just the text, as a file
    // would.
    for (const char* f : files)
        seeds.emplace_back(f, f + std::char_traits<char>::length(f));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    // The input is passed with its size because it has no terminating zero and may contain zeros
    // inside.
    const auto card =
        emulator::sim::parseCardFile({reinterpret_cast<const char*>(data), size}, error);
    if (!card) {
        FuzzCheck(!error.empty(), "a refused card file names its reason");
        return 0;
    }
    const std::string text = emulator::sim::formatCardFile(*card);
    const auto again = emulator::sim::parseCardFile(text, error);
    FuzzCheck(again.has_value(), "a saved card file reads again");
    // The two written texts are compared, not the input: comments, spacing or order in the input
    // need not survive the first reading. Once written, though, the text must come back unchanged,
    // so a value lost or altered in reading or writing shows up here.
    FuzzCheck(emulator::sim::formatCardFile(*again) == text, "a saved card reads as itself");
    return 0;
}
