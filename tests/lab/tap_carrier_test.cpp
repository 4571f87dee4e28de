// The carrier of an adapter's TAP interface follows the media state the driver indicates
// (root only: TAP interfaces and network namespaces).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr int kLinkWatchChecks = 9;

// Names of this run's own, so that a lab or another run beside it is not disturbed.
const std::string kPrefix = "tc" + std::to_string(getpid());

// What "ip" shows of the first adapter's interface in its namespace.
std::string linkState() {
    const std::string command = "ip -n " + kPrefix + "1 -o link show kran1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string text;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        text += line;
    pclose(pipe);
    return text;
}

bool carrier() {
    const std::string state = linkState();
    return state.find("NO-CARRIER") == std::string::npos &&
           state.find("LOWER_UP") != std::string::npos;
}

TEST(TapCarrier, FollowsTheMediaStateTheDriverIndicates) {
    if (geteuid() != 0)
        GTEST_SKIP() << "TAP interfaces and network namespaces need root";
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    LabParameters parameters;
    std::string error;
    ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
    const auto names = lab::LabNames::claim(kPrefix, error);
    ASSERT_NE(names, nullptr) << error;
    lab::WorldOptions options = lab::builtInWorldOptions();
    options.adapters = 1;
    lab::World world;
    ASSERT_TRUE(world.start(options, error)) << error;
    ASSERT_TRUE(world.connect(error)) << error;
    ASSERT_TRUE(world.bindTaps(*names, error)) << error;
    EXPECT_TRUE(carrier()) << linkState();

    lab::LabAdapter& a = world.adapters().front();
    ASSERT_TRUE(a.manager->leave());
    // The driver reports the lost link once its watch has run out.
    for (int i = 0; i < kLinkWatchChecks; ++i)
        world.host()->checkForHang(*a.miniport);
    EXPECT_FALSE(carrier()) << linkState();

    ASSERT_TRUE(a.manager->scan());
    ASSERT_TRUE(a.manager->connect("LabNet"));
    EXPECT_TRUE(carrier()) << linkState();

    std::string report;
    EXPECT_TRUE(world.halt(report)) << report;
}

}  // namespace
