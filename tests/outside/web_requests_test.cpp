// What the web console reads from a request before anything reaches a window: the address
// it serves, the Host and Origin it accepts, the token, the input forms and picture paths.
#include <gtest/gtest.h>

#include <set>

#include "outside/wlconsole/web/input_event.h"
#include "outside/wlconsole/web/web_address.h"
#include "outside/wlconsole/web/web_token.h"
#include "platform/win32/user/messages.h"

namespace {

using namespace wlconsole::web;

// One row of the address table: the text handed to ParseWebAddress and the result expected of it.
// The port is compared only for accepted rows, so the 0 in a refused row is never looked at.
struct AddressCase {
    const char* given;
    const char* host;  // nullptr: refused
    // In an accepted row, 0 stands for a text that names no port, as "localhost" does.
    int port;
};

TEST(WebAddressTest, LoopbackAddressesAndPortsAreTakenAndOthersRefused) {
    const AddressCase cases[] = {
        {"", "127.0.0.1", 0},
        {"127.0.0.1:8036", "127.0.0.1", 8036},
        {":8036", "127.0.0.1", 8036},
        {"localhost", "localhost", 0},
        {"127.1.2.3:80", "127.1.2.3", 80},
        {"[::1]:8036", "::1", 8036},
        {"[::1]", "::1", 0},
        {"0.0.0.0:8036", nullptr, 0},
        {"192.168.1.5:80", nullptr, 0},
        {"example.com:80", nullptr, 0},
        {"[::]:80", nullptr, 0},
        {"::1:80", nullptr, 0},
        {"[::1:80", nullptr, 0},
        {"127.0.0.1:", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
    };
    for (const AddressCase& c : cases) {
        // Fresh for each row, so a message left by an earlier refusal cannot satisfy the check
        // that this one gave a reason.
        std::string error;
        const auto address = ParseWebAddress(c.given, error);
        if (!c.host) {
            EXPECT_FALSE(address) << c.given;
            EXPECT_FALSE(error.empty()) << c.given;
            continue;
        }
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(address) << c.given << ": " << error;
        EXPECT_EQ(address->host, c.host) << c.given;
        EXPECT_EQ(address->port, c.port) << c.given;
    }
}

TEST(WebAddressTest, OnlyTheBoundNameAndPortPassAsHostAndOnlyThatOriginAsOrigin) {
    const WebAddress v4{"127.0.0.1", 8036};
    const WebAddress v6{"::1", 8036};
    // The bound address is held by reference, so v4 and v6 must outlive the table. The port has to
    // be present and equal, and localhost passes for either address family.
    struct HostCase {
        const WebAddress& bound;
        const char* host;
        bool allowed;
    } hosts[] = {
        {v4, "127.0.0.1:8036", true},
        {v4, "localhost:8036", true},
        {v4, "127.0.0.1:8037", false},
        {v4, "127.0.0.1", false},
        {v4, "127.0.0.2:8036", false},
        {v4, "evil.example:8036", false},
        {v4, "127.0.0.1:8036.evil", false},
        {v4, "", false},
        {v4, "x127.0.0.1:8036", false},
        {v6, "[::1]:8036", true},
        {v6, "::1:8036", false},
        {v6, "localhost:8036", true},
    };
    for (const HostCase& c : hosts)
        EXPECT_EQ(HostAllowed(c.host, c.bound), c.allowed) << c.host;

    // A request with no origin passes. Otherwise scheme, name and port must match in full: https,
    // another port or even a trailing slash is refused, as is the "null" that browsers send for an
    // opaque origin.
    struct OriginCase {
        const char* origin;
        bool allowed;
    } origins[] = {
        {"", true},
        {"http://127.0.0.1:8036", true},
        {"http://localhost:8036", true},
        {"https://127.0.0.1:8036", false},
        {"http://127.0.0.1:8037", false},
        {"http://evil.example", false},
        {"null", false},
        {"http://127.0.0.1:8036/", false},
    };
    for (const OriginCase& c : origins)
        EXPECT_EQ(OriginAllowed(c.origin, v4), c.allowed) << c.origin;
}

TEST(WebTokenTest, TokensAreFreshHexadecimalAndComparedWhole) {
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        const auto token = NewToken();
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 32u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
        tokens.insert(*token);
    }
    // The set drops duplicates, so it holds 20 entries only if all 20 tokens differ.
    EXPECT_EQ(tokens.size(), 20u) << "a token repeated";
    const std::string token = *tokens.begin();
    EXPECT_TRUE(SameToken(token, token));
    std::string off = token;
    // Changes only the last digit, and always to a different one: a final 0 becomes 1, anything
    // else becomes 0. A comparison that stopped short of the end would miss it.
    off.back() = off.back() == '0' ? '1' : '0';
    EXPECT_FALSE(SameToken(off, token));
    // A prefix of 31 digits and a token one digit too long must both fail, so length counts as
    // well as content.
    EXPECT_FALSE(SameToken(token.substr(0, 31), token));
    EXPECT_FALSE(SameToken(token + "0", token));
    EXPECT_FALSE(SameToken("", token));
    EXPECT_FALSE(SameToken("", "")) << "an empty token matches nothing";
}

TEST(InputEventTest, EachKindReadsItsFieldsAndRefusesWhatIsOutOfRange) {
    using Kind = InputEvent::Kind;
    std::string error;
    // The window number is above 65535, so it would not survive being cut to 16 bits, and a
    // negative coordinate is accepted.
    auto click = ParseInputEvent("kind=click&window=65570&x=10&y=-3", error);
    ASSERT_TRUE(click) << error;
    EXPECT_EQ(click->kind, Kind::Click);
    EXPECT_EQ(click->window, 65570u);
    EXPECT_EQ(click->x, 10);
    EXPECT_EQ(click->y, -3);

    auto second = ParseInputEvent("kind=doubleclick&window=9&x=3&y=12", error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->kind, Kind::DoubleClick);
    EXPECT_EQ(second->window, 9u);
    EXPECT_EQ(second->x, 3);
    EXPECT_EQ(second->y, 12);

    // Fields are split before they are decoded. Decoding %26 first would end the text at "a b" and
    // leave a stray field "c".
    auto text = ParseInputEvent("kind=text&text=a+b%26c", error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->text, "a b&c");

    auto key = ParseInputEvent("kind=key&key=Tab&modifiers=1", error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->key, VK_TAB);
    EXPECT_EQ(key->modifiers, 1u);

    auto choose = ParseInputEvent("kind=choose&window=7&item=2", error);
    ASSERT_TRUE(choose) << error;
    EXPECT_EQ(choose->item, 2);

    // Missing, repeated and malformed fields are refused as well as values out of range.
    // 4294967296 is 2^32, which would wrap to 0 in 32 bits. For text, %0d is a control character,
    // %e9 a byte outside ASCII, and %zz and %4 are broken escapes.
    const char* refused[] = {
        "",
        "kind=drag",
        "kind=click&window=7&x=1",
        "kind=click&window=0&x=1&y=1",
        "kind=click&window=4294967296&x=1&y=1",
        "kind=click&window=7&x=5000&y=1",
        "kind=click&window=7&x=1&y=1&x=2",
        "kind=click&window=7x&x=1&y=1",
        "kind=doubleclick",
        "kind=doubleclick&window=9",
        "kind=doubleclick&window=9&x=1&y=9000",
        "kind=text",
        "kind=text&text=",
        "kind=text&text=%0d",
        "kind=text&text=%e9",
        "kind=text&text=%zz",
        "kind=text&text=%4",
        "kind=key&key=F13",
        "kind=key&key=Tab&modifiers=8",
        "kind=choose&window=7&item=-1",
        "kind=choose&window=7",
    };
    for (const char* form : refused) {
        // The string is shared by all the forms, so without clearing it an old message would hide
        // a refusal that gives none.
        error.clear();
        EXPECT_FALSE(ParseInputEvent(form, error)) << form;
        EXPECT_FALSE(error.empty()) << form;
    }
    // The limit is inclusive: exactly kMaxTypedText characters pass and one more is refused.
    EXPECT_FALSE(ParseInputEvent("kind=text&text=" + std::string(kMaxTypedText + 1, 'a'), error));
    EXPECT_TRUE(ParseInputEvent("kind=text&text=" + std::string(kMaxTypedText, 'a'), error));
}

TEST(InputEventTest, PicturePathsAreSixteenLowerCaseHexDigits) {
    EXPECT_EQ(PictureKey("/picture/0123456789abcdef.png"), "0123456789abcdef");
    // The near misses include upper case, 15 and 17 digits, a "g" among the digits, a cut
    // extension and a different directory.
    const char* refused[] = {
        "/picture/0123456789ABCDEF.png",  "/picture/0123456789abcde.png",
        "/picture/0123456789abcdef0.png", "/picture/../../etc/passwd.png",
        "/picture/0123456789abcdef.pn",   "/pictures/0123456789abcdef.png",
        "/picture/0123456789abcdeg.png",  "",
    };
    for (const char* path : refused)
        EXPECT_FALSE(PictureKey(path)) << path;
}

}  // namespace
