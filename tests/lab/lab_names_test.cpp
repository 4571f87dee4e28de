// A lab holds its names while it lives: another is refused with the holder's pid, and what a
// dead lab held is free again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lab/lab_names.h"

namespace {

// Gives each test a new folder for the lock files, so that a lab running on the same machine with
// the same prefix cannot make a claim fail.
class LabNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "lab-names-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_F(LabNamesTest, ALiveHolderIsNamedAndADeadOnesNamesAreFree) {
    std::string error;
    auto held = lab::LabNames::claim("kranlab", error, folder);
    ASSERT_NE(held, nullptr) << error;
    EXPECT_EQ(held->adapterNamespace(2), "kranlab2");
    EXPECT_EQ(held->wireNamespace(), "kranlabwire");
    // The refusal holds within one process too, which is why the pid in the error is the test's
    // own.
    EXPECT_EQ(lab::LabNames::claim("kranlab", error, folder), nullptr);
    EXPECT_NE(error.find("held by the lab with pid " + std::to_string(getpid())), std::string::npos)
        << error;
    // The claim is a temporary and lets go at the end of the statement; otherwise the folder would
    // not be empty below.
    EXPECT_NE(lab::LabNames::claim("other", error, folder), nullptr) << "another prefix is free";
    held.reset();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the lock files go with their holders";

    // A lab that ends without letting go.
    const pid_t child = fork();
    if (child == 0) {
        std::string childError;
        auto names = lab::LabNames::claim("kranlab", childError, folder);
        // _Exit runs no destructors, so the names are not released as held.reset() does it. The
        // exit code tells the parent whether the claim had worked.
        std::_Exit(names ? 0 : 1);
    }
    int status = 0;
    // The child has to be dead and reaped before its names are claimed again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(lab::LabNames::claim("kranlab", error, folder), nullptr) << error;
}

TEST(LabNames, PrefixesAreShortAndPlain) {
    for (const char* good : {"kranlab", "a", "lab-2_x", "0123456789"})
        EXPECT_TRUE(lab::LabNames::validPrefix(good)) << good;
    for (const char* bad : {"", "Upper", "much-too-long", "a/b", "a b", "dot."})
        EXPECT_FALSE(lab::LabNames::validPrefix(bad)) << bad;
    // Linux allows 16 bytes for an interface name, the closing zero included.
    EXPECT_LE(lab::LabNames::passingName(4).size(), 15u) << "fits an interface name";
}

}  // namespace
