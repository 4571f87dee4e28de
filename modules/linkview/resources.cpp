// The status module's string table, dialogs, icon, pictures and version block.
#include "modules/linkview/resources.h"

#include "modules/linkview/pictures_png.h"
#include "modules/linkview/resource_ids.h"
#include "modules/module_version.h"

namespace linkview {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPage = WS_CHILD | DS_CONTROL | DS_SETFONT;
constexpr DWORD kValue = kChild | SS_LEFTNOWORDWRAP;

const StringResource kStrings[] = {
    {IDS_NAME, "Status"},
    {IDS_HINT, "Get information on the current network connection"},
    {IDS_NOT_OPERATING, "Not operating"},
    {IDS_MAC_ADDRESS, "MAC address: "},
    {IDS_IP_ADDRESS, "IP address: %d.%d.%d.%d"},
    {IDS_RATE_1, "Data rate: 1 Mbit/s"},
    {IDS_RATE_5_5, "Data rate: 5.5 Mbit/s"},
    {IDS_RATE_11, "Data rate: 11 Mbit/s"},
    {IDS_RATE_2, "Data rate: 2 Mbit/s"},
    {IDS_CHANNEL, "Channel: %#2d"},
    {IDS_STATION_NAME, "Name: %s"},
    {IDS_NETWORK_NAME, "Network name: %s"},
    {IDS_TIME, "Time"},
    {IDS_EVENT, "Event"},
    {IDS_CARD_FOUND, "Card found."},
    {IDS_CARD_NOT_FOUND, "Card not found."},
    {IDS_STARTED, "Started network."},
    {IDS_LEFT, "Left network."},
    {IDS_START_FAILED, "Failed to start network."},
    {IDS_JOINED, "Joined network %s."},
    {IDS_JOIN_FAILED, "Failed to join network."},
    {IDS_WORKLOAD, "Workload:"},
    {IDS_SIGNAL_STRENGTH, "Signal strength:"},
    {IDS_TAB_GENERAL, "General"},
    {IDS_TAB_ACCESS_POINTS, "Access Points"},
    {IDS_TAB_HISTORY, "History"},
    {IDS_WEB_PAGE_TIP, "Opens a Web site where you can configure the access point"},
    {IDS_TAB_SMART_CARD, "Smart Card"},
    {IDS_TCPIP_UPDATED, "TCP/IP configuration updated."},
    {IDS_SC_PROFILES_KEYS, "Smart card opened. Profiles: %d, WEP keys: %d"},
    {IDS_SC_PROFILES, "Smart card opened. Profiles: %d"},
    {IDS_SC_KEYS, "Smart card opened. WEP keys: %d"},
    {IDS_ROAMING, "Roaming to another access point."},
    {IDS_TAB_STATIONS, "Stations"},
    {IDS_HEADING_ACCESS_POINTS, "Access points in range"},
    {IDS_HEADING_STATIONS, "Wireless stations in the ad hoc network"},
    {IDS_EXPLAIN_ACCESS_POINTS, "Detailed information on the access points that are in range."},
    {IDS_EXPLAIN_STATIONS,
     "Double-click the entries to browse the shared drives of each station. Note that only "
     "stations using the Orvek W362/W363 are displayed."},
    {IDS_WEP_REFUSED, "Authentication with network failed. WEP keys are not valid."},
    {IDS_JOINED_SECURE, "Joined secure network %s."},
    {IDS_JOINED_AD_HOC, "Joined ad hoc network %s."},
    {IDS_JOINED_SECURE_AD_HOC, "Joined secure ad hoc network %s."},
    {IDS_LOCK, "&Lock Smart Card"},
    {IDS_UNLOCK, "Un&lock Smart Card"},
    {IDS_ENABLE_PIN, "&Enable PIN Code Request"},
    {IDS_DISABLE_PIN, "Disable &PIN Code Request"},
};

const DialogItemResource kModuleItems[] = {
    {WC_TABCONTROLA, IDC_TABS, "", kChild | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 310, 220},
};

const DialogItemResource kGeneralItems[] = {
    {"STATIC", IDC_OPERATING_HEADING, "Operating information", kChild, 7, 6, 150, 9},
    {"STATIC", -1, "Profile:", kChild, 14, 22, 70, 9},
    {"STATIC", IDC_PROFILE, "", kValue, 90, 22, 150, 9},
    {"STATIC", -1, "Connection:", kChild, 14, 34, 70, 9},
    {"STATIC", IDC_CONNECTION, "", kValue, 90, 34, 150, 9},
    {"STATIC", -1, "Network name:", kChild, 14, 46, 70, 9},
    {"STATIC", IDC_NETWORK, "", kValue, 90, 46, 150, 9},
    {"STATIC", -1, "Operating mode:", kChild, 14, 58, 70, 9},
    {"STATIC", IDC_OPMODE, "", kValue, 90, 58, 150, 9},
    {"STATIC", -1, "Access point:", kChild, 14, 70, 70, 9},
    {"STATIC", IDC_ACCESS_POINT, "", kValue, 90, 70, 90, 9},
    {"BUTTON", IDC_WEB_PAGE, "...", WS_CHILD | WS_TABSTOP, 184, 68, 16, 12},
    {"STATIC", -1, "Channel:", kChild, 14, 82, 70, 9},
    {"STATIC", IDC_CHANNEL, "", kValue, 90, 82, 150, 9},
    {"STATIC", -1, "Data rate:", kChild, 14, 94, 70, 9},
    {"STATIC", IDC_RATE, "", kValue, 90, 94, 150, 9},
    {"STATIC", -1, "MAC address:", kChild, 14, 106, 70, 9},
    {"STATIC", IDC_MAC, "", kValue, 90, 106, 150, 9},
    {"STATIC", IDC_STATISTICS_HEADING, "Statistics", kChild, 7, 124, 150, 9},
    {"STATIC", -1, "Signal strength", kChild, 14, 138, 130, 9},
    {kGraphClassName, IDC_SIGNAL_GRAPH, "", kChild | WS_BORDER, 14, 149, 130, 50},
    {"STATIC", -1, "Data flow", kChild, 156, 138, 130, 9},
    {kGraphClassName, IDC_FLOW_GRAPH, "", kChild | WS_BORDER, 156, 149, 130, 50},
};

const DialogItemResource kHistoryItems[] = {
    {"STATIC", IDC_HISTORY_HEADING, "History", kChild, 7, 6, 150, 9},
    {WC_LISTVIEWA, IDC_HISTORY_LIST, "",
     kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, 7, 20, 280,
     178},
};

const DialogItemResource kAccessPointItems[] = {
    {"STATIC", IDC_AP_HEADING, "Access points in range", kChild, 7, 6, 200, 9},
    {"STATIC", IDC_AP_EXPLANATION, "", kChild, 7, 18, 280, 18},
    {"LISTBOX", IDC_AP_LIST, "",
     kChild | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE |
         LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
     7, 40, 280, 158},
};

const DialogItemResource kSmartCardItems[] = {
    {"STATIC", IDC_SC_HEADING, "Smart card information", kChild, 7, 6, 150, 9},
    {"STATIC", -1, "Smart card:", kChild, 14, 20, 60, 9},
    {"STATIC", IDC_SC_TYPE, "", kValue, 80, 20, 140, 9},
    {"STATIC", -1, "Status:", kChild, 14, 31, 60, 9},
    {"STATIC", IDC_SC_STATUS, "", kValue, 80, 31, 140, 9},
    {"STATIC", -1, "Created:", kChild, 14, 42, 60, 9},
    {"STATIC", IDC_SC_CREATED, "", kValue, 80, 42, 140, 9},
    {"STATIC", -1, "Created by:", kChild, 14, 53, 60, 9},
    {"STATIC", IDC_SC_CREATED_BY, "", kValue, 80, 53, 140, 9},
    {"STATIC", -1, "Description:", kChild, 14, 64, 60, 9},
    {"EDIT", IDC_SC_COMMENT, "", kChild | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
     80, 63, 200, 20},
    {"STATIC", -1, "", kChild | SS_ETCHEDHORZ, 7, 89, 280, 1},
    {"STATIC", IDC_SC_LOCK_HEADING, "Smart card locking", kChild, 7, 94, 150, 9},
    {"STATIC", -1, "Status:", kChild, 14, 107, 60, 9},
    {"STATIC", IDC_SC_PIN_STATUS, "", kValue, 80, 107, 140, 9},
    {"STATIC", -1,
     "You can lock the smart card to deny access to it. To unlock the smart card, you need your "
     "PIN code.",
     kChild, 14, 120, 180, 18},
    {"BUTTON", IDC_LOCK, "&Lock Smart Card", kChild | WS_TABSTOP | WS_DISABLED, 200, 121, 86, 14},
    {"STATIC", -1,
     "You can set the wireless device to ask for the PIN code of your smart card when the "
     "wireless LAN card is inserted.",
     kChild, 14, 143, 180, 18},
    {"BUTTON", IDC_PIN_REQUEST, "&Enable PIN Code Request", kChild | WS_TABSTOP | WS_DISABLED, 200,
     144, 86, 14},
    {"STATIC", -1, "You can change the PIN code. The code can be 4 to 8 digits long.", kChild, 14,
     166, 180, 18},
    {"BUTTON", IDC_CHANGE_PIN, "&Change PIN Code...", kChild | WS_TABSTOP | WS_DISABLED, 200, 167,
     86, 14},
};

const DialogResource kDialogs[] = {
    {IDD_MODULE, kPage | WS_CLIPCHILDREN, 0, 0, 310, 220, "", "MS Sans Serif", 8, kModuleItems},
    {IDD_GENERAL, kPage, 0, 0, 296, 204, "", "MS Sans Serif", 8, kGeneralItems},
    {IDD_ACCESS_POINTS, kPage, 0, 0, 296, 204, "", "MS Sans Serif", 8, kAccessPointItems},
    {IDD_HISTORY, kPage, 0, 0, 296, 204, "", "MS Sans Serif", 8, kHistoryItems},
    {IDD_SMART_CARD, kPage, 0, 0, 296, 204, "", "MS Sans Serif", 8, kSmartCardItems},
};

const ImageResource kIcons[] = {{IDI_MODULE, kModuleIconPng}};
const ImageResource kBitmaps[] = {{IDB_WAVES, kWavesBitmapPng}, {IDB_CARD, kCardBitmapPng}};

constexpr plugin::ModuleVersion kVersion("W362/W363 status module");

}  // namespace

const ModuleResources kResources{.strings = kStrings,
                                 .dialogs = kDialogs,
                                 .icons = kIcons,
                                 .bitmaps = kBitmaps,
                                 .version = kVersion.block()};

}  // namespace linkview
