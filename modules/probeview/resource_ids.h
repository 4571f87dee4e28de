// The diagnostics module's resource and control numbers.
#pragma once

namespace probeview {

// Strings.
enum : int {
    IDS_NAME = 1,
    IDS_HINT = 2,
    IDS_INTRODUCTION = 5,
    IDS_NO_FAULTS = 6,
    IDS_TIP_SOFTWARE = 9,
    IDS_TIP_GENERAL = 10,
    IDS_TIP_PROFILES = 11,
    IDS_TIP_DRIVERS = 12,
    IDS_FAILED = 14,
    IDS_REPAIR_FAILED = 15,
    IDS_REPAIR_FAILED_CAPTION = 16,
    IDS_RESTART_QUESTION = 17,
    IDS_REPAIR_COMPLETED = 18,
    IDS_SOFTWARE_FAULT = 19,
    IDS_GENERAL_FAULT = 20,
    IDS_PROFILE_FAULT = 21,
    IDS_DRIVER_FAULT = 22,
};

// Icon, page, picture.
enum : int {
    IDI_MODULE = 101,
    IDD_PAGE = 102,
    IDB_PICTURE = 106,
};

// Controls: the row labels and results go in pairs, label first.
enum : int {
    IDC_HEADING = 1000,
    IDC_LABEL_SOFTWARE = 1001,
    IDC_RESULT_SOFTWARE = 1002,
    IDC_LABEL_GENERAL = 1003,
    IDC_RESULT_GENERAL = 1004,
    IDC_LABEL_PROFILES = 1005,
    IDC_RESULT_PROFILES = 1006,
    IDC_LABEL_DRIVERS = 1007,
    IDC_RESULT_DRIVERS = 1008,
    IDC_LABEL_HARDWARE = 1009,
    IDC_RESULT_HARDWARE = 1010,
    IDC_RESULT_TEXT = 1011,
    IDC_PICTURE_PLACE = 1012,
    IDC_START = 1013,
    IDC_REPAIR = 1014,
    IDC_HELP = 1015,
    IDC_SUPPORT = 1016,
};

}  // namespace probeview
