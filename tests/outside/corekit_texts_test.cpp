/*
 * Exercises the string table, the log file and the naming of threads. The string tests look up
 * texts that this program declares as its own resources in the last line. The log tests point
 * W36X_LOG at a file in a temporary folder, write through errlog or RegisterThread, and read the
 * file back as text. The log's path follows the environment as it is at the time, so each test can
 * redirect it, and the variables must be put back afterwards.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "outside/corekit/log.h"
#include "outside/corekit/string_table.h"
#include "outside/corekit/threads.h"
#include "platform/win32/windows.h"

namespace {

constexpr StringResource kStrings[] = {
    {1, "Diagnostics"}, {2, "Run fault diagnosis tests"}, {10, "Smart Card"}};
constexpr ModuleResources kResources{.strings = kStrings};

TEST(CorekitStrings, ResultsStayValidTogether) {
    HINSTANCE program = GetModuleHandleA(nullptr);
    const char* first = StringTblG.Get(program, 1);
    const char* second = StringTblG.Get(program, 2);
    EXPECT_STREQ(first, "Diagnostics");
    EXPECT_STREQ(second, "Run fault diagnosis tests");

    // All results are collected before the first is compared. A table with one shared buffer would
    // then show the last text everywhere; ResultSlots is the number of results expected to hold at
    // once.
    std::vector<const char*> results;
    for (int i = 0; i < TSTRINGTABLE::ResultSlots; ++i)
        results.push_back(StringTblG.Get(program, i % 2 ? 10 : 1));
    for (int i = 0; i < TSTRINGTABLE::ResultSlots; ++i)
        EXPECT_STREQ(results[i], i % 2 ? "Smart Card" : "Diagnostics");
}

TEST(CorekitStrings, UnknownStringsAndModulesGiveEmptyTexts) {
    HINSTANCE program = GetModuleHandleA(nullptr);
    HINSTANCE never_issued = reinterpret_cast<HINSTANCE>(uintptr_t(3));
    const struct {
        HINSTANCE module;
        int id;
        const char* text;
    } cases[] = {
        {program, 10, "Smart Card"}, {program, 11, ""}, {program, -1, ""}, {never_issued, 10, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(StringTblG.Get(c.module, c.id), c.text);
    }
}

class CorekitLog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; the removal clears
        // what an earlier process with the same id may have left.
        folder_ =
            std::filesystem::temp_directory_path() / ("corekit_log_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        // The "state" folder is not created here, so the log has to make it, and its permissions
        // can be checked.
        file_ = folder_ / "state" / "corekit.log";
        setenv("W36X_LOG", file_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("W36X_LOG");
        std::filesystem::remove_all(folder_);
    }
    // Gives an empty text when the file does not exist, so callers need no separate check.
    std::string contents() const {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(CorekitLog, LinesGoToThePrivateFileNamedBySetting) {
    EXPECT_EQ(LogFilePath(), file_.string());
    // One statement writes two lines: the time stamp belongs to the start of a line, not to a
    // statement. Nothing is put between the parts, so "two" and -3 become "two-3".
    errlog << "solicit interval " << 5 << "\n"
           << "two" << -3 << "\n";
    const std::regex lines(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d solicit interval 5\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d two-3\n");
    EXPECT_TRUE(std::regex_match(contents(), lines)) << contents();

    struct stat file {};
    ASSERT_EQ(stat(file_.c_str(), &file), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(file_.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(CorekitLog, ExistingFileIsMadePrivate) {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_) << "earlier\n";
    // Set explicitly so that the file starts out readable by others whatever the umask; the next
    // log line must narrow that to 0600.
    std::filesystem::permissions(file_, std::filesystem::perms(0644));
    errlog << "next\n";
    struct stat file {};
    ASSERT_EQ(stat(file_.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // A search limited to position 0 returns 0 only if the text starts with "earlier", which
    // proves that the log appends.
    EXPECT_EQ(contents().rfind("earlier\n", 0), 0u);
    EXPECT_NE(contents().find(" next\n"), std::string::npos);
}

// Does without the CorekitLog fixture, because that sets W36X_LOG, which takes precedence over the
// default place.
TEST(CorekitLogPlace, DefaultsUnderTheStateFolder) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    // Copied because the pointer from getenv may become invalid once the variable is changed.
    const std::string restore = saved ? saved : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    unsetenv("W36X_LOG");
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(LogFilePath(), "/state/w36x/corekit.log");
    setenv("HOME", "/home/someone", 1);
    // A relative state folder is ignored, and the path falls back to the one under HOME.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(LogFilePath(), "/home/someone/.local/state/w36x/corekit.log");
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    // With neither variable set the path must still be absolute. Putting an empty HOME in front
    // would give "/.local/state/...", a folder under the root.
    const std::string log = LogFilePath();
    EXPECT_EQ(log.front(), '/') << log;
    EXPECT_NE(log.rfind("/.local/state/w36x/corekit.log"), 0u) << "never under the root";
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    if (saved)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
}

TEST_F(CorekitLog, LinesOfTwoThreadsNeverInterleave) {
    constexpr int kLines = 200;
    // Each line is built from six separate insertions, which gives the two threads many chances to
    // mix their parts.
    auto writer = [](const char* word) {
        for (int i = 0; i < kLines; ++i)
            errlog << word << " " << i << " of " << kLines << "\n";
    };
    std::thread a(writer, "alpha"), b(writer, "beta");
    a.join();
    b.join();
    std::istringstream lines(contents());
    const std::regex whole("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (alpha|beta) \\d+ of 200");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_EQ(count, 2 * kLines);
}

// Neither a FIFO nor a symbolic link in the log's place is written to or waited for.
TEST_F(CorekitLog, OnlyARegularFileIsWritten) {
    std::filesystem::create_directories(file_.parent_path());
    // Opening a FIFO for writing normally blocks until someone reads from it, so a log that did so
    // would hang the test here.
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    errlog << "into a fifo\n";
    std::filesystem::remove(file_);
    const auto target = folder_ / "elsewhere";
    // The target does not exist, so a log that followed the link would create it, which the check
    // below would notice.
    std::filesystem::create_symlink(target, file_);
    errlog << "through a link\n";
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CorekitLog, RegisteredThreadIsNamedAndLogged) {
    char name[16] = {};
    std::thread worker([&name] {
        RegisterThread("authentication worker", "SIM logon");
        // Read inside the worker while it is still registered. Linux keeps 15 characters and a
        // terminator, so "authentication worker" is cut after the space, while the log has the
        // full name.
        pthread_getname_np(pthread_self(), name, sizeof name);
        UnRegisterThread();
        UnRegisterThread();
    });
    worker.join();
    EXPECT_STREQ(name, "authentication ");
    const std::string log = contents();
    EXPECT_NE(log.find("thread authentication worker started: SIM logon\n"), std::string::npos);
    // Equal first and last positions mean the second UnRegisterThread logged nothing. They would
    // also be equal if "ended" were absent, which the next check rules out.
    EXPECT_EQ(log.find("ended"), log.rfind("ended"));
    EXPECT_NE(log.find("thread authentication worker ended\n"), std::string::npos);
}

}  // namespace

// Ties kResources to this program, so that the handle from GetModuleHandleA(nullptr) leads the
// string table to these texts.
W32_DECLARE_MODULE(&kResources, nullptr);
