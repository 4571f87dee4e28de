// The diagnostics page (dialog 102): the test rows, the run driven by the 200 ms timer in
// three phases per test, the result texts, Repair and the help buttons.
#include <cstdio>
#include <memory>
#include <string>

#include "modules/probeview/general_settings.h"
#include "modules/probeview/installation_check.h"
#include "modules/probeview/module_state.h"
#include "modules/probeview/profile_check.h"
#include "modules/probeview/resource_ids.h"
#include "modules/probeview/software_check.h"
#include "modules/probeview/windows_family.h"
#include "outside/corekit/registry_areas.h"
#include "outside/uiparts/picture_control.h"
#include "outside/uiparts/tooltips.h"
#include "outside/wlanbook/restart.h"

namespace probeview {
namespace {

constexpr UINT_PTR kTimer = 275;
constexpr UINT kTickMilliseconds = 200;
constexpr char kHelpFile[] = "w362.hlp";
constexpr DWORD kHelpContext = 35;
constexpr DWORD kSupportContext = 83;
constexpr int kTestCount = 4;

constexpr TOOLTIPITEM kTips[] = {
    {IDC_LABEL_SOFTWARE, IDS_TIP_SOFTWARE},
    {IDC_LABEL_GENERAL, IDS_TIP_GENERAL},
    {IDC_LABEL_PROFILES, IDS_TIP_PROFILES},
    {IDC_LABEL_DRIVERS, IDS_TIP_DRIVERS},
};

enum class Fault { None, Software, GeneralSettings, Profile, Installation };

struct Row {
    int label;
    int result;
};
// Test n (1 to 4) is row n - 1; the fifth row, "Hardware", has no test.
constexpr Row kRows[] = {
    {IDC_LABEL_SOFTWARE, IDC_RESULT_SOFTWARE}, {IDC_LABEL_GENERAL, IDC_RESULT_GENERAL},
    {IDC_LABEL_PROFILES, IDC_RESULT_PROFILES}, {IDC_LABEL_DRIVERS, IDC_RESULT_DRIVERS},
    {IDC_LABEL_HARDWARE, IDC_RESULT_HARDWARE},
};

// The run state, module-wide: a run continues while the page is hidden.
struct RunState {
    int test = 0;  // 0 idle, 1 to 4 running, above 4 ended
    // 0 bolds the row's label, 1 runs the test, 2 restores the label and moves to the next test.
    int phase = 0;
    Fault fault = Fault::None;
    // The last code from CheckGeneralSettings, kept after the run because Repair starts from it.
    int lastGeneral = 0;
    // The code repaired last. ClearRun puts it to 0, which matches no fault code, so the first
    // repair is not taken for a repeat.
    int lastRepaired = 0;
    // FamilyMarker's bits, the failed test's number from bit 12 up and its own code in bits 0 to
    // 11.
    uint32_t errorCode = 0;
    std::string faultyProfile;
};
RunState run;
// Once a repair failed, Repair stays disabled while the module is loaded.
bool repairFailed = false;

struct Page {
    std::unique_ptr<TOOLTIPS> tips;
};
// Null until Open has run and again after WM_DESTROY.
std::unique_ptr<Page> page;

void SetFont(HWND window, int control, HFONT font) {
    SendDlgItemMessageA(window, control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Enable(HWND window, int control, bool enabled) {
    EnableWindow(GetDlgItem(window, control), enabled);
}

// Leaves test, phase and faultyProfile alone: Start and Stop set the test, and the profile is read
// only after RunTest has set it with its fault.
void ClearRun() {
    run.fault = Fault::None;
    run.lastGeneral = 0;
    run.lastRepaired = 0;
    run.errorCode = 0;
}

void ResetRows(HWND window) {
    for (const Row& row : kRows) {
        SetDlgItemTextA(window, row.result, "-");
        SetFont(window, row.label, module.normalFont);
    }
}

void Start(HWND window) {
    ClearRun();
    ResetRows(window);
    Enable(window, IDC_HELP, true);
    Enable(window, IDC_SUPPORT, true);
    Enable(window, IDC_REPAIR, false);
    run.test = 1;
    run.phase = 0;
    SetDlgItemTextA(window, IDC_START, "Stop");
}

// Only the run ends here: the timer goes on, and Tick returns at once while test is 0.
void Stop(HWND window) {
    ClearRun();
    SetDlgItemTextA(window, IDC_START, "Start");
    run.test = 0;
}

// Runs test run.test; 0 when it passes, else its own code (bits 0 to 11).
std::optional<int> RunTest(Family family) {
    // An empty optional means passed, so 0 is free to be a fault code. The software test returns
    // it, and the failure still shows in errorCode through the test number, as 0x1000.
    switch (run.test) {
        case 1:
            if (SoftwareFilesIntact())
                return std::nullopt;
            run.fault = Fault::Software;
            return 0;
        case 2:
            run.lastGeneral = CheckGeneralSettings();
            if (run.lastGeneral == 1)
                return std::nullopt;
            run.fault = Fault::GeneralSettings;
            return run.lastGeneral;
        case 3: {
            const std::optional<ProfileFault> fault = CheckProfiles(family);
            if (!fault)
                return std::nullopt;
            run.fault = Fault::Profile;
            run.faultyProfile = fault->profile;
            return fault->code;
        }
        // Test 4; Tick lets no number outside 1 to 4 get here.
        default: {
            const int result = CheckInstallation(family);
            if (result == 1)
                return std::nullopt;
            run.fault = Fault::Installation;
            return result;
        }
    }
}

// The profile's "Name" (at most 100 characters), else its subkey name, which then becomes
// its "Name".
std::string ProfileName(const std::string& profile) {
    char name[101] = {};
    if (GetRegistrySubStr(2, profile.c_str(), "Name", name, sizeof name))
        return name;
    SetRegistrySubStr(2, profile.c_str(), "Name", profile.c_str());
    return profile;
}

void ShowResult(HWND window) {
    switch (run.fault) {
        case Fault::Software:
            SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_SOFTWARE_FAULT));
            break;
        case Fault::GeneralSettings:
            SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_GENERAL_FAULT));
            break;
        case Fault::Profile: {
            char text[512];
            // The string resource is the format, so it may hold one %s and no other conversion. A
            // text over 511 characters is cut.
            std::snprintf(text, sizeof text, Text(IDS_PROFILE_FAULT),
                          ProfileName(run.faultyProfile).c_str());
            SetDlgItemTextA(window, IDC_RESULT_TEXT, text);
            break;
        }
        case Fault::Installation:
            SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_DRIVER_FAULT));
            break;
        case Fault::None:
            SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_NO_FAULTS));
            Enable(window, IDC_HELP, true);
            Enable(window, IDC_SUPPORT, true);
            break;
    }
}

// Ends a run at its first fault or after the last test. Unlike Stop it keeps the fault and
// lastGeneral, which Repair needs, and it stores errorCode for a run without faults as well.
void EndRun(HWND window) {
    ShowResult(window);
    SetRegistrySubInt(0, "Diagnostics", "LastErrorCode", static_cast<int>(run.errorCode));
    SetDlgItemTextA(window, IDC_START, "Start");
    run.test = 0;
}

// Does one phase per timer message, so a passed test takes three ticks, about 600 ms, and the four
// together about 2.4 s. Returning between phases lets the bold label be painted before the test
// holds up the message loop.
void Tick(HWND window) {
    // Also keeps the index into kRows within the rows that have a test.
    if (run.test < 1 || run.test > kTestCount)
        return;
    const Row& row = kRows[run.test - 1];
    switch (run.phase) {
        case 0:
            SetFont(window, row.label, module.boldFont);
            run.phase = 1;
            return;
        case 1: {
            const Family family = CurrentFamily();
            run.errorCode |= FamilyMarker(family);
            const std::optional<int> code = RunTest(family);
            if (!code) {
                SetDlgItemTextA(window, row.result, "OK");
                run.phase = 2;
                return;
            }
            SetDlgItemTextA(window, row.result, Text(IDS_FAILED));
            SetFont(window, row.label, module.normalFont);
            // Shifting by 12 keeps the test number clear of the code. General settings (test 2)
            // failing with 0x203 adds 0x2000 | 0x203 = 0x2203; the mask stops a larger code from
            // reaching the number.
            run.errorCode |= static_cast<uint32_t>(run.test) << 12 | (*code & 0xFFF);
            // Of the four faults this is the one Repair can deal with.
            if (run.fault == Fault::GeneralSettings && !repairFailed)
                Enable(window, IDC_REPAIR, true);
            EndRun(window);
            return;
        }
        default:
            SetFont(window, row.label, module.normalFont);
            run.phase = 0;
            // After test 4 the count becomes 5 and the run ends with fault None; a failure would
            // have ended it in phase 1.
            if (++run.test > kTestCount)
                EndRun(window);
            return;
    }
}

void Repair(HWND window) {
    // Greyed before the work, and only a new run that fails in the general settings enables it
    // again.
    Enable(window, IDC_REPAIR, false);
    if (RepairGeneralSettings(run.lastGeneral, run.lastRepaired)) {
        if (MessageBoxA(window, Text(IDS_RESTART_QUESTION), Text(IDS_REPAIR_COMPLETED), MB_YESNO) ==
            IDYES)
            RestartWindows(1);
        for (const Row& row : kRows)
            SetDlgItemTextA(window, row.result, "-");
        return;
    }
    SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_REPAIR_FAILED));
    MessageBoxA(window, Text(IDS_REPAIR_FAILED), Text(IDS_REPAIR_FAILED_CAPTION), MB_OK);
    repairFailed = true;
}

void Command(HWND window, int control) {
    switch (control) {
        case IDC_START:
            // One button starts and stops; EndRun puts test back to 0, so a press after a finished
            // run starts a new one.
            if (run.test == 0)
                Start(window);
            else
                Stop(window);
            return;
        case IDC_REPAIR:
            Repair(window);
            return;
        case IDC_HELP:
            WinHelpA(window, kHelpFile, HELP_CONTEXT, kHelpContext);
            return;
        case IDC_SUPPORT:
            WinHelpA(window, kHelpFile, HELP_CONTEXT, kSupportContext);
            return;
    }
}

void Open(HWND window) {
    SetFont(window, IDC_HEADING, module.boldFont);
    SetDlgItemTextA(window, IDC_RESULT_TEXT, Text(IDS_INTRODUCTION));
    // The picture takes the placeholder's place, by its top right corner.
    HWND place = GetDlgItem(window, IDC_PICTURE_PLACE);
    RECT spot{};
    GetWindowRect(place, &spot);
    // A RECT is laid out as two points, so a count of 2 converts both corners from screen to
    // client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&spot), 2);
    crOrvPicture(window, module.instance, IDB_PICTURE, spot.right, spot.top);
    DestroyWindow(place);
    SetTimer(window, kTimer, kTickMilliseconds, nullptr);
    page = std::make_unique<Page>();
    page->tips = std::make_unique<TOOLTIPS>(window, module.instance, kTips);
}

LONG_PTR PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The tooltips see each message first. Messages arrive before WM_INITDIALOG, when page is
    // still null, hence the test.
    if (page && page->tips && page->tips->DispatchMessageA(window, message, wparam, lparam))
        return TRUE;
    switch (message) {
        case WM_INITDIALOG:
            Open(window);
            return TRUE;
        case WM_TIMER:
            if (wparam == kTimer)
                Tick(window);
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED)
                Command(window, LOWORD(wparam));
            return TRUE;
        case WM_DESTROY:
            KillTimer(window, kTimer);
            page.reset();
            // The host reads the window from this record, so a destroyed one must not stay in it.
            if (module.face.Window == window)
                module.face.Window = nullptr;
            return FALSE;
    }
    return FALSE;
}

}  // namespace

// The dialog is modeless, and WM_INITDIALOG, and with it Open, has run by the time this returns.
HWND CreateDiagnosticsPage(HWND parent) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(IDD_PAGE), parent, PageProc, 0);
}

}  // namespace probeview
