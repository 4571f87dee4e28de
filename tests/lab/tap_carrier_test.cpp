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

// What "ip" shows of the first adapter's interface in its namespace.
std::string linkState() {
    FILE* pipe = popen("ip -n kranlab1 -o link show kran1", "r");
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
    EnsureAdapterParameters();
    lab::WorldOptions options = lab::builtInWorldOptions();
    options.adapters = 1;
    lab::World world;
    std::string error;
    ASSERT_TRUE(world.start(options, error)) << error;
    ASSERT_TRUE(world.connect(error)) << error;
    ASSERT_TRUE(world.bindTaps(error)) << error;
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
