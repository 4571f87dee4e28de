// What the shell may open comes from settings a deliverable reads (an access point's address, a
// station's name): random texts around the accepted forms never get an option, a space, a
// control character or another scheme past the check, and an accepted one reaches the
// responder as it was given. The seed comes from W36X_SEED when set and is printed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/win32/shell/shell.h"
#include "platform/win32/user/responder.h"

namespace {

TEST(ShellTargetTest, RandomTargetsAroundTheAcceptedFormsKeepTheRules) {
    const char* given = std::getenv("W36X_SEED");
    unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("W36X_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const std::string stems[] = {"http://", "https://", "HTTP://", "\\\\",
                                 "file://", "-",        "",        "smb://"};
    const std::string alphabet =
        std::string("abcXYZ019./:-_\\;&|$` \t\"'") + char(0x7F) + char(0x01) + char(0xE9);
    w32::RecordingResponder responder;
    w32::SetResponder(&responder);
    size_t accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string target = stems[random() % std::size(stems)];
        for (size_t n = random() % 24; n > 0; --n)
            target += alphabet[random() % alphabet.size()];
        bool may = w32::ShellMayOpen(target.c_str());
        auto answer = reinterpret_cast<intptr_t>(
            ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        ASSERT_EQ(answer > 32, may) << target;
        if (!may)
            continue;
        ++accepted;
        bool web = target.rfind("http", 0) == 0 || target.rfind("HTTP", 0) == 0;
        ASSERT_TRUE(web || target.rfind("\\\\", 0) == 0) << target;
        for (unsigned char c : target)
            ASSERT_TRUE(c > 0x20 && c < 0x7F) << target;
        if (!web) {
            for (char c : target.substr(2))
                ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                            c == '.')
                    << target;
        }
        ASSERT_EQ(responder.shell_opens().back().target, target);
    }
    w32::SetResponder(nullptr);
    EXPECT_GT(accepted, 0u);
    EXPECT_EQ(responder.shell_opens().size(), accepted);
}

}  // namespace
