// The diagnostics module's string table, page, icon, picture and version block.
#include "modules/probeview/resources.h"

#include "modules/linkview/pictures_png.h"
#include "modules/module_version.h"
#include "modules/probeview/resource_ids.h"

namespace probeview {
namespace {

// Leaving out WS_VISIBLE, as some items below do with a bare WS_CHILD, creates a control hidden
// until code shows it.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The page has no WS_VISIBLE, so it stays hidden until it is shown. DS_CONTROL lets it act as a
// child dialog whose controls join the parent's keyboard navigation, and DS_SETFONT makes the font
// named in kDialogs count.
constexpr DWORD kPage = WS_CHILD | DS_CONTROL | DS_SETFONT;
constexpr DWORD kButton = kChild | WS_TABSTOP;

// Texts are found by their number, so gaps in the numbering do no harm and the order here is free.
// The profile fault text holds one %s for the profile's name; a new wording has to keep exactly
// that one placeholder.
const StringResource kStrings[] = {
    {IDS_NAME, "Diagnostics"},
    {IDS_HINT, "Run fault diagnosis tests"},
    {IDS_INTRODUCTION,
     "You can run fault diagnosis tests to ensure that the Orvek W362/W363 is operating "
     "correctly. To run the tests, click Start."},
    {IDS_NO_FAULTS,
     "The tests were run successfully, and no faults were found. If, however, the card is not "
     "operating properly, please consult the user's guide. You can also access the "
     "troubleshooting section of the online help by clicking the Help button. To get "
     "information on how to contact technical support, click Support."},
    {IDS_TIP_SOFTWARE, "Checks that the software files are unmodified"},
    {IDS_TIP_GENERAL, "Checks that the general settings are valid"},
    {IDS_TIP_PROFILES, "Checks that the profile settings are valid and not in conflict"},
    {IDS_TIP_DRIVERS, "Checks that the drivers are installed correctly"},
    {IDS_FAILED, "Failed"},
    {IDS_REPAIR_FAILED,
     "Unable to repair general settings. It is recommended that you uninstall the Orvek "
     "W362/W363 software and then reinstall it."},
    {IDS_REPAIR_FAILED_CAPTION, "Repair Failed"},
    {IDS_RESTART_QUESTION,
     "General settings were successfully restored. It is strongly recommended that you restart "
     "your computer now. \n Do you want to restart your computer now?"},
    {IDS_REPAIR_COMPLETED, "Repair Completed"},
    {IDS_SOFTWARE_FAULT,
     "The software check failed. Your Orvek W362/W363 files may be damaged or corrupted. It is "
     "recommended that you uninstall the Orvek W362/W363 software and then reinstall it."},
    {IDS_GENERAL_FAULT,
     "Invalid values were found for your general settings. Click the Repair button and restart "
     "your computer. If the problem still exists, please contact Orvek's technical support. For "
     "information on how to contact technical support, click Support."},
    {IDS_PROFILE_FAULT,
     "The '%s' profile has invalid settings. Delete this profile and create a new one. "},
    {IDS_DRIVER_FAULT,
     "The wireless LAN driver check failed. It is recommended that you uninstall the Orvek "
     "W362/W363 software and then reinstall it."},
};

// Positions and sizes are x, y, width and height in dialog units. The result rows lie 12 units
// apart, from 24 to 72, with labels at x 14 and results at x 130. The text area ends at 90 + 64 =
// 154, above the buttons at 170, so a longer text has 16 units to grow before it reaches them. The
// order of the items is also the tab order. At first the hardware row and the picture place are
// hidden, the results show a dash, and Start is the one enabled button.
const DialogItemResource kPageItems[] = {
    {"STATIC", IDC_HEADING, "Tests", kChild, 7, 6, 150, 9},
    {"STATIC", IDC_LABEL_SOFTWARE, "Software", kChild, 14, 24, 100, 9},
    {"STATIC", IDC_RESULT_SOFTWARE, "-", kChild, 130, 24, 60, 9},
    {"STATIC", IDC_LABEL_GENERAL, "General settings", kChild, 14, 36, 100, 9},
    {"STATIC", IDC_RESULT_GENERAL, "-", kChild, 130, 36, 60, 9},
    {"STATIC", IDC_LABEL_PROFILES, "Profiles", kChild, 14, 48, 100, 9},
    {"STATIC", IDC_RESULT_PROFILES, "-", kChild, 130, 48, 60, 9},
    {"STATIC", IDC_LABEL_DRIVERS, "Wireless LAN drivers", kChild, 14, 60, 100, 9},
    {"STATIC", IDC_RESULT_DRIVERS, "-", kChild, 130, 60, 60, 9},
    {"STATIC", IDC_LABEL_HARDWARE, "Hardware", WS_CHILD, 14, 72, 100, 9},
    {"STATIC", IDC_RESULT_HARDWARE, "-", WS_CHILD, 130, 72, 60, 9},
    {"STATIC", IDC_RESULT_TEXT, "", kChild, 14, 90, 270, 64},
    {"STATIC", IDC_PICTURE_PLACE, "", WS_CHILD, 240, 6, 48, 36},
    {"BUTTON", IDC_START, "&Start", kButton | BS_DEFPUSHBUTTON, 14, 170, 60, 14},
    {"BUTTON", IDC_REPAIR, "&Repair", kButton | WS_DISABLED, 80, 170, 60, 14},
    {"BUTTON", IDC_HELP, "&Help", kButton | WS_DISABLED, 158, 170, 60, 14},
    {"BUTTON", IDC_SUPPORT, "S&upport", kButton | WS_DISABLED, 224, 170, 60, 14},
};

// The size is 296 by 204 dialog units, which leaves 12 units to the right of the last button (224
// + 60 = 284). Dialog units follow the font, so another face or size rescales the page and all its
// controls.
const DialogResource kDialogs[] = {
    {IDD_PAGE, kPage, 0, 0, 296, 204, "", "MS Sans Serif", 8, kPageItems},
};

// The module's icon and picture are the product's own, shared with the status module.
const ImageResource kIcons[] = {{IDI_MODULE, kModuleIconPng}};
const ImageResource kBitmaps[] = {{IDB_PICTURE, kWavesBitmapPng}};

// This has to be a static object: its version block points at the strings stored inside the same
// object, so a temporary would leave those pointers dangling.
constexpr plugin::ModuleVersion kVersion("W362/W363 diagnostics module");

}  // namespace

// The extern declaration in resources.h gives this const object external linkage, which lets
// module.cpp pass its address to W32_DECLARE_MODULE. The tables it names stay private to this
// namespace and last as long as the module is loaded.
const ModuleResources kResources{.strings = kStrings,
                                 .dialogs = kDialogs,
                                 .icons = kIcons,
                                 .bitmaps = kBitmaps,
                                 .version = kVersion.block()};

}  // namespace probeview
