#include "outside/wlconsole/web/input_event.h"

#include <charconv>
#include <utility>

#include "interface/hex_digit.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/messages.h"

namespace wlconsole::web {
namespace {

struct NamedKey {
    std::string_view name;
    unsigned key;
};

constexpr NamedKey kKeys[] = {
    {"Enter", VK_RETURN},  {"Tab", VK_TAB},        {"Escape", VK_ESCAPE},  {"Backspace", VK_BACK},
    {"Delete", VK_DELETE}, {" ", VK_SPACE},        {"ArrowLeft", VK_LEFT}, {"ArrowRight", VK_RIGHT},
    {"ArrowUp", VK_UP},    {"ArrowDown", VK_DOWN}, {"Home", VK_HOME},      {"End", VK_END},
    {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},  {"F1", VK_F1},
};

constexpr std::pair<std::string_view, InputEvent::Kind> kKinds[] = {
    {"click", InputEvent::Kind::Click},   {"doubleclick", InputEvent::Kind::DoubleClick},
    {"text", InputEvent::Kind::Text},     {"key", InputEvent::Kind::Key},
    {"choose", InputEvent::Kind::Choose},
};

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Number(const std::map<std::string, std::string>& form, const std::string& name, long low,
            long high, long& value) {
    auto found = form.find(name);
    if (found == form.end())
        return false;
    const std::string& text = found->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

std::optional<std::map<std::string, std::string>> DecodeForm(std::string_view body) {
    std::map<std::string, std::string> form;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        const std::string_view field = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (field.empty())
            continue;
        const size_t equals = field.find('=');
        auto name = Unescape(field.substr(0, equals));
        auto value = Unescape(equals == std::string_view::npos ? std::string_view{}
                                                               : field.substr(equals + 1));
        if (!name || !value || !form.emplace(std::move(*name), std::move(*value)).second)
            return std::nullopt;
    }
    return form;
}

unsigned VirtualKeyNamed(std::string_view name) {
    for (const NamedKey& k : kKeys) {
        if (k.name == name)
            return k.key;
    }
    return 0;
}

std::optional<InputEvent> ParseInputEvent(std::string_view body, std::string& error) {
    auto form = DecodeForm(body);
    if (!form) {
        error = "the form is malformed";
        return std::nullopt;
    }
    auto kind = form->find("kind");
    if (kind == form->end()) {
        error = "the form names no kind";
        return std::nullopt;
    }
    InputEvent event;
    bool known = false;
    for (const auto& [name, k] : kKinds) {
        if (name == kind->second) {
            event.kind = k;
            known = true;
        }
    }
    if (!known) {
        error = "unknown kind '" + kind->second + "'";
        return std::nullopt;
    }
    long window = 0, x = 0, y = 0, item = 0, modifiers = 0;
    switch (event.kind) {
        case InputEvent::Kind::Click:
        case InputEvent::Kind::DoubleClick:
            if (!Number(*form, "x", -4096, 4096, x) || !Number(*form, "y", -4096, 4096, y)) {
                error = "a click needs x and y within -4096 to 4096";
                return std::nullopt;
            }
            event.x = static_cast<int>(x);
            event.y = static_cast<int>(y);
            if (!Number(*form, "window", 1, UINT32_MAX, window)) {
                error = "a click needs the window's number";
                return std::nullopt;
            }
            event.window = static_cast<uint32_t>(window);
            return event;
        case InputEvent::Kind::Choose:
            if (!Number(*form, "window", 1, UINT32_MAX, window) ||
                !Number(*form, "item", 0, 32767, item)) {
                error = "a choice needs the window's number and the item from 0 to 32767";
                return std::nullopt;
            }
            event.window = static_cast<uint32_t>(window);
            event.item = static_cast<int>(item);
            return event;
        case InputEvent::Kind::Text: {
            auto text = form->find("text");
            if (text == form->end() || text->second.empty() ||
                text->second.size() > kMaxTypedText) {
                error = "typed text is 1 to 256 characters";
                return std::nullopt;
            }
            for (char c : text->second) {
                if (c < 0x20 || c > 0x7E) {
                    error = "typed text is printable ASCII";
                    return std::nullopt;
                }
            }
            event.text = text->second;
            return event;
        }
        case InputEvent::Kind::Key: {
            auto name = form->find("key");
            event.key = name == form->end() ? 0 : VirtualKeyNamed(name->second);
            if (!event.key) {
                error = "unknown key";
                return std::nullopt;
            }
            if (form->count("modifiers") &&
                !Number(*form, "modifiers", 0, w32::kShift | w32::kControl | w32::kAlt,
                        modifiers)) {
                error = "modifiers are the sum of 1 (Shift), 2 (Control) and 4 (Alt)";
                return std::nullopt;
            }
            event.modifiers = static_cast<unsigned>(modifiers);
            return event;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PictureKey(std::string_view path) {
    constexpr std::string_view kPrefix = "/picture/";
    constexpr std::string_view kSuffix = ".png";
    constexpr size_t kDigits = 16;
    if (path.size() != kPrefix.size() + kDigits + kSuffix.size() ||
        path.substr(0, kPrefix.size()) != kPrefix ||
        path.substr(kPrefix.size() + kDigits) != kSuffix)
        return std::nullopt;
    const std::string_view key = path.substr(kPrefix.size(), kDigits);
    for (char c : key) {
        if (HexDigit(c) < 0 || (c >= 'A' && c <= 'F'))
            return std::nullopt;
    }
    return std::string(key);
}

}  // namespace wlconsole::web
