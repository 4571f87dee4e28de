// w36xsim: what a person with a SIM reads from it: the IMSI and the PIN state, the short
// messages, the phone book, and the GSM algorithm's answer to a challenge. The card is the
// one chipcard chooses (a PC/SC reader with a card, else the adapter's reader), or with
// --adapter the adapter's reader through the device channel (the lab's socket in
// W36X_DEVICE). The PIN is asked when the card wants it: on the terminal without echo, or as
// one line of standard input with --pin-stdin; nothing of it is printed or logged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/kernel/library_names.h"
#include "simlogon/sim/sim_support.h"
#include "simlogon/tools/pin_dialog_answerer.h"
#include "simlogon/tools/pin_refusal.h"
#include "simlogon/tools/pin_source.h"

namespace {

// The exit status is 0 when a command ran to its end, 1 when the card refused or RAND is
// malformed, and 2 when the command line is not understood.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kRandBytes = 16;

int usage() {
    std::fprintf(stderr,
                 "usage: w36xsim [--adapter] [--pin-stdin] COMMAND\n"
                 "  info           the IMSI, the SIM's state and its PIN state\n"
                 "  sms            the short messages on the SIM\n"
                 "  contacts       the phone book\n"
                 "  auth RAND      the GSM algorithm on RAND (32 hexadecimal digits)\n"
                 "  --adapter      the adapter's reader, through the device socket in W36X_DEVICE\n"
                 "  --pin-stdin    the PIN is one line of standard input (else it is asked on\n"
                 "                 the terminal, when the card wants it)\n");
    return kExitUsage;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "w36xsim: %s\n", text.c_str());
    return kExitFailed;
}

// Card text for a terminal: printable ASCII as it is, every other value as \xNN.
std::string printable(const char* text, size_t length) {
    std::string shown;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast a byte such as 0xE9 would be negative where char is signed, fail the
        // range test and print as a run of f digits instead of \xe9.
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped as well, as \x5c, so a \xNN in the output stands for one
        // escaped value and text from the card cannot imitate it.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

std::string hex(const unsigned char* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Reads two digits per byte, so "0aff..." gives 0x0A, 0xFF and so on. After false, rand may be
// partly written and must not be used.
bool parseRand(std::string_view text, unsigned char* rand) {
    if (text.size() != 2 * kRandBytes)
        return false;
    for (size_t i = 0; i < kRandBytes; ++i) {
        unsigned value;
        // sscanf alone is too lenient: %2x skips white space and takes a sign, so " 5" or "+5"
        // would pass as 5. The isxdigit checks demand a digit in both places.
        if (std::sscanf(std::string(text.substr(2 * i, 2)).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i + 1])))
            return false;
        rand[i] = static_cast<unsigned char>(value);
    }
    return true;
}

// Only the two results about the card itself have fixed texts here. Every other one, a PIN that
// was not given included, is worded from what the PIN dialog's answerer recorded.
std::string connectRefusal(int result, const w36xsim::PinOutcome& pin) {
    switch (result) {
        case kSimNoCardSession:
            return "no smart card: no reader holds a card the session could open";
        case kSimNoGsmDirectory:
            return "the card is not a GSM SIM (DF_GSM cannot be selected)";
        default:
            return w36xsim::PinRefusal(pin);
    }
}

struct StateMeaning {
    int state;
    const char* meaning;
};

constexpr StateMeaning kStateMeanings[] = {
    {kSimReady, "ready"},
    {0, "not connected"},
    {kSimPinRequired, "PIN required"},
    {kSimPinBlocked, "PIN blocked"},
    {kSimPinAndPukUsedUp, "PIN and PUK used up"},
};

const char* stateMeaning(int state) {
    for (const StateMeaning& entry : kStateMeanings) {
        if (entry.state == state)
            return entry.meaning;
    }
    return "unknown";
}

int info(CSimSupport& sim) {
    unsigned char imsi[8] = {};
    const unsigned long read = sim.GetIMSI(imsi);
    if (read == 0) {
        // The hexadecimal text is cut at its first f, the filler: bytes 00 10 10 12 34 56 78 9f
        // print as 001010123456789. Without an f, find gives npos and all 16 digits stay.
        const std::string digits = hex(imsi, sizeof imsi);
        std::printf("IMSI: %s\n", digits.substr(0, digits.find('f')).c_str());
    } else {
        char answered[48];
        // A result below 0x100 is shown together with imsi[0] as a pair, so 0x98 with 0x04 in the
        // buffer reads "98 04". Larger results are named by the library or as a refused selection.
        std::snprintf(answered, sizeof answered, "the card answered %02lx %02x", read, imsi[0]);
        std::printf("IMSI: not readable (%s)\n", read < 0x100 ? answered
                                                 : read == kSimSelectRefused
                                                     ? "a file selection was refused"
                                                     : sim.GetErrorString(read));
    }
    // An unreadable IMSI does not end the command: the states below are still printed, and only a
    // failing GetStatus makes the exit status 1.
    std::printf("state: %s\n", stateMeaning(sim.GetSimState()));
    SIMSTATUS status{};
    if (const unsigned long result = sim.GetStatus(&status))
        return fail(std::string("the PIN state cannot be read: ") + sim.GetErrorString(result));
    if (!status.Chv1Initialised)
        std::printf("PIN: not initialised\n");
    else
        std::printf("PIN: %s, %s\n", status.Chv1Disabled ? "disabled" : "enabled",
                    w36xsim::Tries(status.Chv1TriesLeft).c_str());
    std::printf("PUK: %s\n", w36xsim::Tries(status.Unblock1TriesLeft).c_str());
    if (!status.Chv2Initialised) {
        std::printf("PIN2: not initialised\n");
    } else {
        std::printf("PIN2: %s\n", w36xsim::Tries(status.Chv2TriesLeft).c_str());
        std::printf("PUK2: %s\n", w36xsim::Tries(status.Unblock2TriesLeft).c_str());
    }
    return 0;
}

// The digits of an address text: up to its filler f, at most its 16 characters.
std::string addressDigits(const char* text) {
    // strnlen bounds the read, because an address that fills the whole field may have no
    // terminating null.
    const std::string digits(text, strnlen(text, kSmsAddressText));
    return printable(digits.c_str(), std::min(digits.find('f'), digits.size()));
}

int sms(CSimSupport& sim) {
    int count = 0;
    if (sim.SelectSMSFile(&count) != 0)
        return fail("the SIM's message file cannot be read");
    // SIM records are numbered from 1, so the loop includes count itself.
    for (int index = 1; index <= count; ++index) {
        SMS message{};
        // A record that cannot be read gets its own line and the loop goes on; the exit status
        // stays 0.
        if (const unsigned long result = sim.ReadSMS(index, &message)) {
            std::printf("%d: not readable (%s)\n", index,
                        result == kSimRefused ? "refused" : sim.GetErrorString(result));
            continue;
        }
        // Skipped records print nothing, so the numbers shown can have gaps but remain the record
        // numbers on the SIM.
        if (message.Status == 0)
            continue;
        if (message.TimeStamp[0] == '\0') {  // "Invalid addresstype", or a record cut short
            std::printf("%d: %s\n", index,
                        message.Text[0] ? printable(message.Text, strlen(message.Text)).c_str()
                                        : "(a record this tool cannot read)");
            continue;
        }
        // The length comes from the record, so it is clamped to the text buffer: -1 prints
        // nothing, and a value past the end prints at most kSmsText - 1 characters. A zero byte
        // inside the text appears as \x00 rather than ending it.
        const size_t length = std::min<size_t>(std::max(message.UdLength, 0), kSmsText - 1);
        std::printf("%d: from %s at %s: %s\n", index, addressDigits(message.OaText).c_str(),
                    message.TimeStamp, printable(message.Text, length).c_str());
    }
    return 0;
}

int contacts(CSimSupport& sim) {
    int recordLength = 0, count = 0;
    if (sim.SelectContactFile(&recordLength, &count) != 0)
        return fail("the SIM's phone book cannot be read");
    for (int index = 1; index <= count; ++index) {
        // The vector starts zeroed and has one byte more than the record, so a name filling all
        // recordLength bytes still ends in a null for strlen.
        std::vector<char> name(recordLength + 1);
        char number[2 * 10 + 1];
        if (const unsigned long result =
                sim.ReadContact(index, recordLength, name.data(), number)) {
            std::printf("%d: not readable (%s)\n", index,
                        result == kSimRefused ? "refused" : sim.GetErrorString(result));
            continue;
        }
        // An entry with neither name nor number is passed over as unused; one with either of them
        // is printed.
        if (!name[0] && !number[0])
            continue;
        std::printf("%d: %s %s\n", index, printable(name.data(), strlen(name.data())).c_str(),
                    number);
    }
    return 0;
}

// Expects the 16 bytes parseRand filled. On success SRES prints as 8 digits and Kc as 16.
int auth(CSimSupport& sim, unsigned char* rand) {
    unsigned char kc[8], sres[4];
    if (const unsigned long result = sim.GSMAlgorithm(rand, kc, sres))
        return fail(std::string("the card did not run the GSM algorithm: ") +
                    (result == kSimSelectRefused ? "refused" : sim.GetErrorString(result)));
    std::printf("SRES %s Kc %s\n", hex(sres, sizeof sres).c_str(), hex(kc, sizeof kc).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool adapter = false, pinFromStandardInput = false;
    // The views point into argv, which lasts as long as main. Options may stand before or after
    // the command, since only the other words are collected.
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--adapter")
            adapter = true;
        else if (arg == "--pin-stdin")
            pinFromStandardInput = true;
        else if (arg.starts_with("-"))
            return usage();
        else
            words.push_back(arg);
    }
    unsigned char rand[kRandBytes];
    // auth needs exactly one word after it and the other commands none, so words[1] exists when
    // RAND is parsed below.
    const bool known =
        !words.empty() && ((words.size() == 1 &&
                            (words[0] == "info" || words[0] == "sms" || words[0] == "contacts")) ||
                           (words.size() == 2 && words[0] == "auth"));
    if (!known)
        return usage();
    // Checked before the card is touched, so a mistyped RAND never leads to a PIN prompt.
    if (words[0] == "auth" && !parseRand(words[1], rand))
        return fail("RAND is 32 hexadecimal digits");
    if (adapter) {
        if (!std::getenv("W36X_DEVICE"))
            return fail("--adapter needs the lab's device socket in W36X_DEVICE");
        w32::SetLibraryMapping("winscard.dll", "");  // no PC/SC: chipcard takes the adapter
    }

    CSimSupport sim;
    int connected;
    w36xsim::PinOutcome pin;
    {
        // The answerer lives only around Connect, the call during which the card library may ask
        // for the PIN. Its outcome is taken before the block ends, because the messages and the
        // refusal text below need it.
        w36xsim::PinDialogAnswerer answerer(
            [&](char* text) { return w36xsim::ReadPin(pinFromStandardInput, text); });
        connected = sim.Connect();
        pin = answerer.outcome();
    }
    // These go to standard error, also after a successful connection, so standard output holds
    // only the command's results.
    for (const std::string& message : pin.messages)
        std::fprintf(stderr, "w36xsim: the card library says: %s\n", message.c_str());
    if (connected != kSimReady) {
        if (connected == kSimPinNotGiven)
            sim.Close();
        return fail(connectRefusal(connected, pin));
    }
    // The last branch can only be auth, as the check of the words let no other command through.
    // The result is kept until the session is closed, so a failed command closes it too.
    int result;
    if (words[0] == "info")
        result = info(sim);
    else if (words[0] == "sms")
        result = sms(sim);
    else if (words[0] == "contacts")
        result = contacts(sim);
    else
        result = auth(sim, rand);
    sim.Close();
    return result;
}
