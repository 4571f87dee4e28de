// The control application: it opens the device channel CommG, keeps the settings databases
// "Status" and "Global Settings" current (every second and at every change the management
// driver reports), sends its notifications to the modules on the message bus, loads the
// plug-in modules and shows their windows as the tabs of its main window. Everything runs on
// the thread that calls start (its user-interface thread), in that thread's message loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/corekit/tdbase.h"
#include "outside/devlink/comm_refresher.h"
#include "outside/devlink/device_channel.h"
#include "outside/wlconsole/card_records.h"
#include "outside/wlconsole/loaded_module.h"
#include "outside/wlconsole/status_keys.h"
#include "outside/wlconsole/wlconsole_api.h"
#include "platform/win32/windows.h"

namespace wlconsole {

struct HostOptions {
    // The modules' libraries, in any order: the tabs follow their Order, highest first.
    std::vector<std::string> modules;
    // The adapter: a channel in this process, else the device socket at devicePath, else
    // whatever CommG was attached to (W36X_DEVICE).
    devlink::DeviceChannel* channel = nullptr;
    std::string devicePath;
    // "Profile" of "Status".
    std::string profile;
    // "APIP": the access points' web addresses by BSSID ("00:11:22:33:44:55").
    std::map<std::string, std::string> accessPointAddresses;
};

class WLCONSOLE_API Host {
  public:
    static constexpr UINT kPollMilliseconds = 100;
    static constexpr int kTabControlId = 100;

    explicit Host(HostOptions options);
    // Ends the modules and the window if stop did not run.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Opens the channel and the databases, loads every module (Init), makes the main window
    // with the first module's page shown, and sends the first notifications. False with the
    // reason; what started is ended again.
    bool start(std::string& error);
    // Exit for every module, then unloads them and destroys the window.
    void stop();
    // The message loop until WM_QUIT (the main window closed); its exit code.
    int run();

    // Reads CommG anew, writes "Status" and sends what changed; the timer calls it when the
    // refresher refreshed.
    void refreshNow();
    // Sends one notification to the modules, under each message name they subscribe to;
    // answers the status module's last subscriber's answer.
    int notify(uint32_t code, int wParam = 0, int lParam = 0);
    // Shows the module page of tab index (Hide for the one shown before, Create for it).
    void showTab(int index);

    HWND window() const { return window_; }
    HWND pageHolder() const { return pages_; }
    const std::vector<std::unique_ptr<LoadedModule>>& modules() const { return modules_; }
    TDBASE& status() { return status_; }
    TDBASE& globalSettings() { return global_; }

    // The host whose LoadScData and DropScData its modules call; null when none runs.
    static Host* Current();
    int loadSmartCardData();
    int dropSmartCardData();

  private:
    static LRESULT MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void layout();
    // Reads CommG anew and writes "Status"; the notifications of what changed.
    std::vector<Notification> readAdapter();
    // The smart card: looked for at start (a session opened), followed through chipcard's PIN
    // outcomes at every refresh (true when what the host knows changed), and written as the
    // "Sc*" keys. askCardForPin asks a SIM in the session open now whether it asks for its PIN.
    void findSmartCard();
    bool followPinOutcome();
    void askCardForPin();
    void writeSmartCardKeys();

    HostOptions options_;
    std::unique_ptr<devlink::DeviceChannel> socketChannel_;
    TDBASE status_{"Status"};
    TDBASE global_{"Global Settings"};
    bool registered_ = false;
    std::optional<devlink::CommRefresher> refresher_;
    Reading last_;
    uint32_t lastCommands_ = 0;
    uint64_t lastCommandsTick_ = 0;
    std::vector<std::unique_ptr<LoadedModule>> modules_;
    HWND window_ = nullptr;
    HWND tabs_ = nullptr;
    HWND pages_ = nullptr;
    int shown_ = -1;
    bool cardPresent_ = false;
    bool cardLocked_ = false;
    bool pinAsked_ = true;
    int32_t pinOutcomeSeen_ = 0;
    // A PIN outcome changed and the SIM was not asked since.
    bool pinRequestUnsure_ = false;
    // What LoadScData read of the card's directory; emptied when the data is dropped.
    CardSummary cardData_;
};

}  // namespace wlconsole
