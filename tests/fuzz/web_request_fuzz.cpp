// What the web console reads from a request beyond cpp-httplib: the input form, a picture's
// path, and the Host and Origin checked against the bound address. The first byte picks the
// reader; an event read is written back as a form and reads the same again.
#include <string>
#include <string_view>

#include "outside/wlconsole/web/input_event.h"
#include "outside/wlconsole/web/web_address.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using namespace wlconsole::web;

// Escapes every byte, not just the reserved ones, so that no '&', '=', '+' or '%' in the text can
// be taken for form syntax: "a+b" becomes "%61%2B%62".
std::string Escaped(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15; a negative char would index before the
    // digits.
    for (unsigned char c : text) {
        out += '%';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Runs VirtualKeyNamed backwards by trying each name until one gives the key; nullptr when none
// does.
const char* KeyName(unsigned key) {
    for (const char* name :
         {"Enter", "Tab", "Escape", "Backspace", "Delete", " ", "ArrowLeft", "ArrowRight",
          "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown", "F1"}) {
        if (VirtualKeyNamed(name) == key)
            return name;
    }
    return nullptr;
}

// Writes only the fields that belong to the event's kind. Input compares all of them, so a field
// left out here has to read the same when the form lacks it.
std::string FormOf(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    const std::string window = "&window=" + std::to_string(e.window);
    switch (e.kind) {
        case Kind::Click:
        case Kind::DoubleClick:
            return std::string(e.kind == Kind::Click ? "kind=click" : "kind=doubleclick") + window +
                   "&x=" + std::to_string(e.x) + "&y=" + std::to_string(e.y);
        case Kind::Choose:
            return "kind=choose" + window + "&item=" + std::to_string(e.item);
        case Kind::Text:
            return "kind=text&text=" + Escaped(e.text);
        case Kind::Key:
            // KeyName must not be null here, as a std::string is made from it; Input checks that
            // first.
            return "kind=key&key=" + Escaped(KeyName(e.key)) +
                   "&modifiers=" + std::to_string(e.modifiers);
    }
    return {};
}

void Input(std::string_view body) {
    std::string error;
    const auto event = ParseInputEvent(body, error);
    // Holds both ways: an event leaves error empty, and a refusal must fill it.
    FuzzCheck(event.has_value() == error.empty(), "a reason exactly when refused");
    if (!event)
        return;
    if (event->kind == InputEvent::Kind::Text) {
        FuzzCheck(!event->text.empty() && event->text.size() <= kMaxTypedText, "text's length");
        // A byte from 0x80 up fails whether char is signed (negative, below 0x20) or unsigned
        // (above 0x7E).
        for (char c : event->text)
            FuzzCheck(c >= 0x20 && c <= 0x7E, "printable text");
    }
    if (event->kind == InputEvent::Kind::Key)
        FuzzCheck(KeyName(event->key) != nullptr, "a named key");
    const auto again = ParseInputEvent(FormOf(*event), error);
    FuzzCheck(again && again->kind == event->kind && again->window == event->window &&
                  again->x == event->x && again->y == event->y && again->text == event->text &&
                  again->key == event->key && again->modifiers == event->modifiers &&
                  again->item == event->item,
              "an event written as a form reads the same");
}

void Picture(std::string_view path) {
    const auto key = PictureKey(path);
    if (!key)
        return;
    FuzzCheck(key->size() == 16 && key->find_first_not_of("0123456789abcdef") == std::string::npos,
              "a picture's key is 16 lower-case hexadecimal digits");
}

// Uses the same text in three roles: as an address to bind, as a Host and as an Origin.
void Address(std::string_view text) {
    std::string error;
    const auto address = ParseWebAddress(text, error);
    if (address) {
        // The authority is built from the parsed address, so the check does not depend on how the
        // input spelled it.
        FuzzCheck(HostAllowed(Authority(*address), *address), "the bound authority passes");
        FuzzCheck(OriginAllowed("http://" + Authority(*address), *address), "its origin passes");
    }
    // Against this fixed address the checks go one way: whatever is allowed must be listed, but a
    // listed text that is refused does not stop the run. An empty Origin may pass, an empty Host
    // may not.
    const WebAddress bound{"127.0.0.1", 8036};
    if (HostAllowed(text, bound))
        FuzzCheck(text == "127.0.0.1:8036" || text == "localhost:8036", "only the bound host");
    if (OriginAllowed(text, bound))
        FuzzCheck(
            text.empty() || text == "http://127.0.0.1:8036" || text == "http://localhost:8036",
            "only the bound origin");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // The reader is the byte's value, not a digit character, and the string_view leaves out the
    // literal's terminating zero.
    auto seed = [](char reader, std::string_view text) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(reader)};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    // Window 65570 is 65536 + 34, so a number wider than 16 bits has to survive the round trip.
    return {
        seed(0, "kind=click&window=65570&x=10&y=4"),
        seed(0, "kind=text&text=1234%20a+b"),
        seed(0, "kind=key&key=Enter&modifiers=3"),
        seed(0, "kind=choose&window=7&item=2"),
        seed(0, "kind=doubleclick&window=9&x=3&y=12"),
        seed(1, "/picture/0123456789abcdef.png"),
        seed(2, "127.0.0.1:8036"),
        seed(2, "[::1]:0"),
        seed(2, "http://localhost:8036"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no reader to pick, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The remainder gives every byte a reader: 3 goes to Input, 4 to Picture, 5 to Address.
    switch (data[0] % 3) {
        case 0:
            Input(text);
            break;
        case 1:
            Picture(text);
            break;
        default:
            Address(text);
            break;
    }
    return 0;
}
