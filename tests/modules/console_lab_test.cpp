// The control application's three modules beside a running lab, as a person uses them: the
// lab (kranlab) runs in a process of its own, and this test is the control application beside
// it, with the lab's device socket, registry database and drive C as the lab hands them to
// its console. A country applied on the settings page reaches the lab's management driver
// through the shared registry and shrinks the lab's next scan, which the status page shows;
// the diagnostics page checks the installation the lab's installer made. The pictures of the
// pages go to the build's pictures/ (copied to docs/pictures/lab_console_*.png).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "modules/linkview/resource_ids.h"
#include "modules/probeview/resource_ids.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/personal_keys.h"
#include "outside/corekit/registry_areas.h"
#include "outside/wlanbook/profile_list.h"
#include "outside/wlconsole/host.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/window_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The host's tabs, by the modules' Order.
enum HostTab { kStatusTab, kSettingsTab, kDiagnosticsTab };
// The status module's Access Points page and the settings module's General page.
constexpr int kAccessPointsPage = 2;

// kranlab in a process of its own, its output in a file; the paths it prints for programs
// beside it.
class LabProcess {
  public:
    explicit LabProcess(const fs::path& folder) : output_(folder / "lab.out") {}
    ~LabProcess() { stop(); }

    void start() {
        std::vector<std::string> args = {KRANLAB, "--adapters", "2", "--seconds", "180"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_TRUE(waitFor("^live ")) << text();
        device = printed("^device .* on (.*) \\(W36X_DEVICE\\)$");
        registry = printed("^registry  (.*) \\(W36X_REGISTRY\\)");
        driveC = printed("^install .* in drive C (.*) \\(W36X_DRIVE_C\\)$");
        ASSERT_FALSE(device.empty() || registry.empty() || driveC.empty()) << text();
    }
    // Ends the lab as Ctrl-C does.
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    std::string text() const {
        std::ifstream in(output_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string device, registry, driveC;

  private:
    bool waitFor(const std::string& pattern) const {
        const std::regex line(pattern, std::regex::multiline);
        for (int i = 0; i < 600; ++i) {
            if (std::regex_search(text(), line))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::string printed(const std::string& pattern) const {
        std::smatch match;
        const std::string all = text();
        return std::regex_search(all, match, std::regex(pattern, std::regex::multiline))
                   ? match[1].str()
                   : "";
    }

    fs::path output_;
    pid_t pid_ = 0;
};

class ConsoleBesideTheLab : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("console_lab." + std::to_string(getpid()));
        fs::create_directories(folder);
        lab = std::make_unique<LabProcess>(folder);
        ASSERT_NO_FATAL_FAILURE(lab->start());
        // What the lab hands its console in the environment.
        ASSERT_EQ(RegistryUseDatabase(lab->registry), ERROR_SUCCESS);
        w32::SetFolderMappings({{"C:\\", lab->driveC}});
        PersonalWepG.Load();
        ProfilesG.Load();
        w32::SetResponder(&responder);
        wlconsole::HostOptions options;
        options.modules = {LINKVIEW_LIBRARY, TUNEVIEW_LIBRARY, PROBEVIEW_LIBRARY};
        options.devicePath = lab->device;
        host = std::make_unique<wlconsole::Host>(options);
        std::string error;
        ASSERT_TRUE(host->start(error)) << error;
        pump(2s);
    }
    void TearDown() override {
        if (host)
            host->stop();
        host.reset();
        w32::ClearInput();
        w32::SetResponder(nullptr);
        RegistryUseDatabase(":memory:");
        if (lab)
            lab->stop();
        fs::remove_all(folder);
    }

    // Runs the host's messages on the real clock, as its loop does while the lab goes on.
    void pump(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            w32::RunMessagesUntilIdle();
            std::this_thread::sleep_for(20ms);
        }
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            pump(100ms);
        return done();
    }

    HWND moduleWindow(HostTab tab) const { return host->modules().at(tab)->face().Window; }
    // A page of a module's own tab control, found by a control on it.
    HWND pageWith(HostTab tab, int control) const {
        const w32::WindowNode all = w32::ReadWindowTree(moduleWindow(tab));
        const w32::WindowNode* found = all.FindId(control);
        return found ? GetParent(found->handle) : nullptr;
    }
    // A click on a tab, as a person picks it.
    void clickTab(HWND tabs, int index) {
        RECT r{};
        ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        w32::ClickAt(tabs, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        w32::RunMessagesUntilIdle();
        ASSERT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), index);
    }
    void showModule(HostTab tab) {
        clickTab(GetDlgItem(host->window(), wlconsole::Host::kTabControlId), tab);
    }
    void showAccessPoints() {
        showModule(kStatusTab);
        clickTab(GetDlgItem(moduleWindow(kStatusTab), linkview::IDC_TABS), kAccessPointsPage);
    }
    void click(HWND page, int control) {
        HWND button = GetDlgItem(page, control);
        ASSERT_NE(button, nullptr) << control;
        w32::Click(button);
        w32::RunMessagesUntilIdle();
    }
    std::string text(HWND page, int control) const {
        char buffer[1024] = {};
        GetDlgItemTextA(page, control, buffer, sizeof buffer);
        return buffer;
    }
    std::vector<std::string> networksListed() const {
        const w32::WindowNode all = w32::ReadWindowTree(moduleWindow(kStatusTab));
        const w32::WindowNode* list = all.FindId(linkview::IDC_AP_LIST);
        return list ? list->items : std::vector<std::string>{};
    }
    std::string connection() const {
        return text(pageWith(kStatusTab, linkview::IDC_CONNECTION), linkview::IDC_CONNECTION);
    }
    // Picks the country by its shown name on the General page, with the keys as a person
    // does, and applies it, answering the confirmation with Yes.
    void applyCountry(const std::string& name) {
        showModule(kSettingsTab);
        HWND general = pageWith(kSettingsTab, tuneview::IDC_COUNTRY);
        HWND box = GetDlgItem(general, tuneview::IDC_COUNTRY);
        const auto count = SendMessageA(box, CB_GETCOUNT, 0, 0);
        int index = -1;
        for (int i = 0; i < count && index < 0; ++i) {
            char item[256] = {};
            SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            index = name == item ? i : -1;
        }
        ASSERT_GE(index, 0) << name << " is not offered";
        SetFocus(box);
        w32::PressKey(VK_HOME);
        for (int i = 0; i < index; ++i)
            w32::PressKey(VK_DOWN);
        w32::RunMessagesUntilIdle();
        responder.QueueMessageBoxAnswer(IDYES);
        click(general, tuneview::IDC_APPLY);
        ASSERT_FALSE(IsWindowEnabled(GetDlgItem(general, tuneview::IDC_APPLY)));
    }
    int globalSetting(const char* name) const {
        int value = -1;
        GetRegistrySubInt(1, "", name, &value);
        return value;
    }
    void savePicture(const std::string& name) {
        fs::create_directories(W36X_PICTURE_DIR);
        const std::string path = std::string(W36X_PICTURE_DIR) + "/" + name;
        ASSERT_TRUE(w32::SaveWindowPicture(host->window(), path)) << path;
    }

    fs::path folder;
    std::unique_ptr<LabProcess> lab;
    w32::RecordingResponder responder;
    std::unique_ptr<wlconsole::Host> host;
};

const std::vector<std::string> kAllInRange = {"Network name: Corner", "Network name: Elsewhere",
                                              "Network name: LabNet", "Network name: Upstairs"};

TEST_F(ConsoleBesideTheLab, ACountryAppliedOnTheSettingsPageShrinksTheLabsNextScan) {
    showAccessPoints();
    ASSERT_TRUE(pumpUntil([&] { return networksListed() == kAllInRange; }, 12s))
        << testing::PrintToString(networksListed());
    EXPECT_EQ(connection(), "Connected");
    savePicture("lab_console_access_points.png");

    // France allows channels 10 to 13: of the lab's networks only Elsewhere, on channel 11,
    // is left, and LabNet, on channel 6, can no longer be joined.
    applyCountry("France");
    EXPECT_EQ(globalSetting("MINCHANNEL"), 10);
    EXPECT_EQ(globalSetting("MAXCHANNEL"), 13);
    showAccessPoints();
    const std::vector<std::string> inFrance = {"Network name: Elsewhere"};
    EXPECT_TRUE(pumpUntil([&] { return networksListed() == inFrance; }, 20s))
        << testing::PrintToString(networksListed()) << "\n"
        << lab->text();
    EXPECT_EQ(connection(), "Not connected");
    savePicture("lab_console_access_points_france.png");

    // Back in the United States (channels 1 to 11) the lab's next scan finds every network
    // again and its management driver joins LabNet.
    applyCountry("United States");
    EXPECT_EQ(globalSetting("MAXCHANNEL"), 11);
    savePicture("lab_console_settings.png");
    showAccessPoints();
    EXPECT_TRUE(pumpUntil(
        [&] { return networksListed() == kAllInRange && connection() == "Connected"; }, 20s))
        << testing::PrintToString(networksListed()) << " " << connection() << "\n"
        << lab->text();
}

TEST_F(ConsoleBesideTheLab, TheDiagnosticsPassOverTheInstallationOfTheLabsInstaller) {
    showModule(kDiagnosticsTab);
    HWND page = moduleWindow(kDiagnosticsTab);
    ASSERT_NE(page, nullptr);
    click(page, probeview::IDC_START);
    ASSERT_EQ(text(page, probeview::IDC_START), "Stop");
    ASSERT_TRUE(pumpUntil([&] { return text(page, probeview::IDC_START) == "Start"; }, 20s));
    const std::vector<std::string> results = {
        text(page, probeview::IDC_RESULT_SOFTWARE), text(page, probeview::IDC_RESULT_GENERAL),
        text(page, probeview::IDC_RESULT_PROFILES), text(page, probeview::IDC_RESULT_DRIVERS)};
    EXPECT_EQ(results, (std::vector<std::string>{"OK", "OK", "OK", "OK"}))
        << text(page, probeview::IDC_RESULT_TEXT);
    EXPECT_EQ(text(page, probeview::IDC_RESULT_TEXT).rfind("The tests were run successfully", 0),
              0u)
        << text(page, probeview::IDC_RESULT_TEXT);
    savePicture("lab_console_diagnostics.png");
}

}  // namespace
