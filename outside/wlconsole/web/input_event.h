// What the page sends back: a person's click, typing, key or choice, as a form
// ("kind=click&window=1234&x=10&y=4"), checked before anything of it reaches the window system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wlconsole::web {

// A double click comes as a click, then a double click: the second press alone, which the
// window system turns into what the window's class takes.
struct InputEvent {
    enum class Kind { Click, DoubleClick, Text, Key, Choose };
    Kind kind = Kind::Click;
    uint32_t window = 0;  // clicks and choices: the window's handle as the page got it
    int x = 0;            // clicks: the point from the window's top left corner
    int y = 0;
    std::string text;        // text: printable ASCII characters
    unsigned key = 0;        // keys: the virtual key of one of the page's key names
    unsigned modifiers = 0;  // keys: w32::kShift, kControl, kAlt
    int item = 0;            // choices: the item of a combo box chosen
};

inline constexpr size_t kMaxTypedText = 256;

// A form body's fields, percent and plus decoded; nothing for a malformed escape or a field
// given twice.
std::optional<std::map<std::string, std::string>> DecodeForm(std::string_view body);

// The virtual key the page's key name (the browser's KeyboardEvent.key) stands for; 0 for a
// key the console does not pass on.
unsigned VirtualKeyNamed(std::string_view name);

// The input event a form names; nothing, with the reason, for anything unknown or out of range.
std::optional<InputEvent> ParseInputEvent(std::string_view body, std::string& error);

// The key of a picture's address ("/picture/0123456789abcdef.png"): its 16 hexadecimal
// digits; nothing for any other path.
std::optional<std::string> PictureKey(std::string_view path);

}  // namespace wlconsole::web
