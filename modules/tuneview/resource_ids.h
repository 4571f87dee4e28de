// The settings module's resource and control numbers.
#pragma once

namespace tuneview {

// Strings.
enum : int {
    IDS_HINT = 1,
    IDS_NAME = 2,
    IDS_CONFIRM = 11,
    IDS_CONFIRM_CAPTION = 12,
    IDS_NO_COUNTRY = 13,
    IDS_KEY_CAPTION = 17,
    IDS_BITS_40 = 27,
    IDS_BITS_128 = 29,
    IDS_BITS_56 = 30,
    IDS_BITS_64 = 31,
    IDS_BAD_KEY_DATA = 34,
    IDS_BAD_MAC = 35,
    IDS_BAD_USER_ID = 36,
    IDS_OPEN = 37,
    IDS_INVALID_KEY_FILE = 38,
    IDS_KEYS_CAPTION = 39,
    IDS_SHARED_KEY = 40,
    IDS_REPLACE_KEY = 41,
    IDS_SAVE_AS = 42,
    IDS_REMOVE_KEY = 43,
    IDS_TAB_GENERAL = 44,
    IDS_TAB_PERSONAL_KEYS = 45,
    IDS_TAB_ADVANCED = 46,
    IDS_STATION_SPECIFIC = 47,
    IDS_USER_SPECIFIC = 48,
    IDS_KEY_FILTER = 49,
    IDS_REMOVE_USED_KEY = 50,
    IDS_BITS_104 = 51,
};

// Dialogs, icons, bitmaps.
enum : int {
    IDI_MODULE = 101,
    IDB_PICTURE = 105,
    IDD_MODULE = 108,
    IDD_GENERAL = 110,
    IDD_ADVANCED = 112,
    IDD_PERSONAL_KEYS = 113,
    IDI_READ_ONLY = 115,
    IDD_KEY = 153,
    IDD_KEY_TEXT = 156,
};

// Controls. Apply, Restore and "Renew DHCP Now" keep the numbers 1, 2 and 3 on their pages.
enum : int {
    IDC_APPLY = 1,
    IDC_RESTORE = 2,
    IDC_RENEW_DHCP = 3,
    IDC_TABS = 1000,
    IDC_COUNTRY = 1001,
    IDC_POWER_SAVING = 1002,
    IDC_MONITOR_SAVE_POS = 1003,
    IDC_MONITOR_ON_TOP = 1004,
    IDC_MONITOR_START = 1005,
    IDC_TRAY_ALWAYS = 1006,
    IDC_CONTROL_TCPIP = 1007,
    IDC_CONTROL_LOGON = 1008,
    IDC_CASE_SENSITIVE = 1009,
    IDC_AUTO_DHCP = 1010,
    IDC_PICTURE = 1011,
    IDC_COUNTRY_HEADING = 1020,
    IDC_POWER_HEADING = 1021,
    IDC_MONITOR_HEADING = 1022,
    IDC_PROFILES_HEADING = 1023,
    IDC_OTHER_HEADING = 1024,
    IDC_KEYS_HEADING = 1025,
    IDC_KEY_LIST = 1026,
    IDC_KEY_NEW = 1027,
    IDC_KEY_REMOVE = 1028,
    IDC_KEY_EDIT = 1029,
    IDC_KEY_IMPORT = 1030,
    IDC_KEY_EXPORT = 1031,
    // The key dialog: six MAC fields and sixteen data fields in a row of numbers each.
    IDC_NAME = 1100,
    IDC_DESCRIPTION = 1101,
    IDC_TYPE = 1102,
    IDC_USER_ID = 1103,
    IDC_USER_ID_LABEL = 1104,
    IDC_MAC_LABEL = 1105,
    IDC_KEY_LENGTH = 1106,
    IDC_GENERATE = 1107,
    IDC_AS_TEXT = 1108,
    IDC_MAC_FIRST = 1110,
    IDC_DATA_FIRST = 1120,
    IDC_KEY_TEXT = 1140,
};

}  // namespace tuneview
