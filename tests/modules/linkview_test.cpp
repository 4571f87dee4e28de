// The status module under the control application host, against an adapter the test
// scripts: its records, its lifecycle, the General and History pages' rules, the access points
// list, the shell opens it asks for, the Smart Card page's buttons.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

#include "modules/linkview/access_point_items.h"
#include "modules/linkview/module_state.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/shell_targets.h"
#include "modules/linkview/smart_card_buttons.h"
#include "outside/corekit/message_manager.h"
#include "outside/uiparts/graph_control.h"
#include "outside/wlconsole/host_notifications.h"
#include "outside/wlconsole/loaded_module.h"
#include "tests/modules/status_fixture.h"

namespace {

using namespace linkview;
using status_test::FakeAdapter;
using status_test::Network;
using status_test::StatusModuleTest;

// Name, address, channel, rates and signal. Rates count in units of 500 kbit/s and the top bit
// marks a basic rate, so 0x82 is 1 Mbit/s and 22 is 11 Mbit/s, the figure the General page shows.
const Network kLabNet{"LabNet", {0x02, 0x00, 0x00, 0x00, 0x00, 0x06}, 6, {0x82, 0x84, 11, 22}, 40};
const Network kCorner{"Corner", {0x02, 0x00, 0x00, 0x00, 0x00, 0x07}, 11, {2, 4}, 25};
// Channel 0 stands for an unknown channel, which the General page shows as empty text. The single
// rate makes it 1 Mbit/s.
const Network kNoChannel{"Quiet", {0x02, 0x00, 0x00, 0x00, 0x00, 0x08}, 0, {2}, 20};
// The last value makes it an ad hoc network; the ones above leave it out.
const Network kAdHoc{"Picnic", {0x12, 0x00, 0x00, 0x00, 0x00, 0x09}, 3, {2, 4}, 30, true};

TEST(StatusModuleRecords, GetInfoNamesAndTheRecordsValues) {
    std::string error;
    auto m = wlconsole::LoadedModule::Open(LINKVIEW_LIBRARY, error);
    ASSERT_TRUE(m) << error;
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so GetInfo is asked in the
    // very copy that the host opened and the addresses below can be compared.
    void* library = dlopen(LINKVIEW_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library);
    auto getInfo = reinterpret_cast<GetInfoFunction>(dlsym(library, "GetInfo"));
    // Upper and lower case do not matter, but the whole name has to match: a space or a letter too
    // many gives null.
    EXPECT_EQ(getInfo("VERSION"), &m->version());
    EXPECT_EQ(getInfo("Base"), &m->base());
    EXPECT_EQ(getInfo("interface"), &m->face());
    EXPECT_EQ(getInfo("interface "), nullptr);
    EXPECT_EQ(getInfo("versions"), nullptr);
    EXPECT_EQ(getInfo(""), nullptr);
    // Gives back the reference taken by dlopen above. The library stays loaded through the module
    // object, whose records are read next.
    dlclose(library);

    EXPECT_EQ(m->version().Major, 5);
    EXPECT_EQ(m->version().Minor, 8);
    EXPECT_STREQ(m->version().Company, "Orvek");
    EXPECT_STREQ(m->version().FileDescription, "W362/W363 status module");
    EXPECT_STREQ(m->version().Hint, "Get information on the current network connection");
    EXPECT_NE(m->version().Instance, nullptr);
    EXPECT_EQ(m->base().Revision, 1);
    EXPECT_EQ(m->face().Order, 8000);
    EXPECT_STREQ(m->face().Name, "Status");
    EXPECT_NE(m->face().Icon, nullptr);
    // There is no window until Create is called.
    EXPECT_EQ(m->face().Window, nullptr);
    EXPECT_EQ(m->face().HostFlags, 0);
}

TEST(StatusModuleRecords, AMessageBeforeCreateIsAnswered0AndWindowIs0AfterExit) {
    std::string error;
    auto m = wlconsole::LoadedModule::Open(LINKVIEW_LIBRARY, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->base().Init(), 1);
    EXPECT_EQ(m->face().HostState, 0);
    // After Init the module already receives messages, but without a window it has to answer 0 and
    // must not create one for the request.
    EXPECT_EQ(MsgManG.Publish(kHostTopic, kStatusModuleMessage, HN_ADVANCED_INFO, 0, 0), 0);
    EXPECT_EQ(m->face().Window, nullptr) << "nothing is shown";

    HWND parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND first = m->face().Create(parent);
    ASSERT_NE(first, nullptr);
    // IsWindowVisible also asks the parent, and this parent was never shown. The checks below
    // therefore read the window's own WS_VISIBLE style.
    EXPECT_TRUE(IsWindowVisible(first) || !IsWindowVisible(parent));
    EXPECT_EQ(m->face().Hide(), 1);
    EXPECT_FALSE(GetWindowLongA(first, GWL_STYLE) & WS_VISIBLE);
    // Hide keeps the window, so a second Create must find it and show it instead of making
    // another.
    EXPECT_EQ(m->face().Create(parent), first) << "one window, shown again";
    EXPECT_TRUE(GetWindowLongA(first, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(m->face().Window, first);
    // Exit destroys the module's window and clears the pointer in its record, so the host cannot
    // use a dead handle. The parent belongs to the test and goes last.
    EXPECT_EQ(m->base().Exit(), 1);
    EXPECT_EQ(m->face().Window, nullptr);
    EXPECT_FALSE(IsWindow(first));
    DestroyWindow(parent);
}

TEST(StatusModuleRecords, TheHostRefusesALibraryThatIsNoModule) {
    std::string error;
    // Two ways to be refused: a path that cannot be loaded, which the error names, and a real
    // library that loads but exports no GetInfo.
    EXPECT_FALSE(wlconsole::LoadedModule::Open("/nonexistent/libnothing.so", error));
    EXPECT_NE(error.find("/nonexistent/libnothing.so"), std::string::npos);
    EXPECT_FALSE(wlconsole::LoadedModule::Open(UIPARTS_LIBRARY, error));
    EXPECT_NE(error.find("no GetInfo"), std::string::npos) << error;
}

TEST_F(StatusModuleTest, TheGeneralPageShowsStatusAndFeedsTheGraphs) {
    FakeAdapter adapter;
    // The order matters, as join takes a position in this list: 0 is LabNet, 2 is the network
    // without a channel.
    adapter.setInRange({kLabNet, kCorner, kNoChannel});
    startHost(&adapter);
    EXPECT_EQ(text(0, IDC_CONNECTION), "Not connected");
    EXPECT_EQ(text(0, IDC_CHANNEL), "") << "Channel 0 shows nothing";
    EXPECT_EQ(text(0, IDC_PROFILE), "Office");
    EXPECT_EQ(text(0, IDC_MAC), "00:30:36:01:02:03");
    seconds(3);
    EXPECT_EQ(graphValue(IDC_SIGNAL_GRAPH), 0) << "no link, the graphs get 0";
    EXPECT_EQ(graphValue(IDC_FLOW_GRAPH), 0);

    adapter.join(0);
    // The flow graph shows how far the command counter moved between two samples, not its value:
    // from 50 to 80 gives 30.
    adapter.commands = 50;
    settle();
    adapter.commands = 80;
    settle();
    EXPECT_EQ(text(0, IDC_CONNECTION), "Connected");
    EXPECT_EQ(text(0, IDC_NETWORK), "LabNet");
    EXPECT_EQ(text(0, IDC_OPMODE), "Infrastructure");
    EXPECT_EQ(text(0, IDC_ACCESS_POINT), "02:00:00:00:00:06");
    EXPECT_EQ(text(0, IDC_CHANNEL), "6");
    EXPECT_EQ(text(0, IDC_RATE), "11 Mbit/s");
    EXPECT_EQ(graphValue(IDC_SIGNAL_GRAPH), 40);
    std::vector<int> flow;
    // How many samples fall into a settle is not fixed, so the 30 is looked for among the last
    // three.
    for (int age = 0; age < 3; ++age)
        flow.push_back(graphValue(IDC_FLOW_GRAPH, age));
    EXPECT_NE(std::find(flow.begin(), flow.end(), 30), flow.end())
        << "30 card commands in one second";
    EXPECT_EQ(graphValue(IDC_FLOW_GRAPH, 0), 0) << "none since";

    adapter.join(2);
    // Joining another network without leaving the first must replace the old channel and rate, not
    // leave 6 and 11 Mbit/s standing.
    settle();
    EXPECT_EQ(text(0, IDC_CHANNEL), "") << "the joined network's channel 0 shows nothing";
    EXPECT_EQ(text(0, IDC_RATE), "1 Mbit/s");

    adapter.removeCard();
    // A missing card has a text of its own, different from "Not connected", and the network name
    // must be cleared with it.
    settle();
    EXPECT_EQ(text(0, IDC_CONNECTION), "Not operating");
    EXPECT_EQ(text(0, IDC_NETWORK), "");
}

TEST_F(StatusModuleTest, TheWebPageButtonNeedsAnAccessPointAndOpensItsIndexPage) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet, kAdHoc});
    // The address the page opens at is looked up by the access point's hardware address, which
    // here is that of LabNet.
    startHost(&adapter, {{"02:00:00:00:00:06", "10.0.0.1"}});
    HWND button = GetDlgItem(page(0), IDC_WEB_PAGE);
    // The notification asks for the button, but nothing is joined yet.
    host->notify(HN_ADVANCED_INFO);
    EXPECT_FALSE(IsWindowVisible(button)) << "\"AP\" empty: the button stays hidden";

    adapter.join(0);
    settle();
    EXPECT_TRUE(IsWindowVisible(button));
    w32::Click(button);
    w32::RunMessagesUntilIdle();
    const auto opens = responder.shell_opens();
    // Checked before opens[0] is read, and it also shows that one click makes one request.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].verb, "open");
    EXPECT_EQ(opens[0].target, "http://10.0.0.1/index.htm");
    EXPECT_EQ(opens[0].show, SW_SHOWNORMAL);

    host->globalSettings().SetInt("NoAdvancedInfo", 1);
    settle();
    EXPECT_FALSE(IsWindowVisible(button)) << "\"NoAdvancedInfo\" hides it";
    // Taken back before the next step, so that the button can be hidden there on account of the ad
    // hoc network alone.
    host->globalSettings().SetInt("NoAdvancedInfo", 0);

    adapter.join(1);
    settle();
    EXPECT_FALSE(IsWindowVisible(button)) << "an ad hoc network has no access point";
}

TEST_F(StatusModuleTest, TheWebPageButtonHasItsTooltip) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet});
    // Joined before the host starts, so the module finds an existing connection and has to show
    // the button without seeing the join.
    adapter.join(0);
    startHost(&adapter);
    settle();
    HWND button = GetDlgItem(page(0), IDC_WEB_PAGE);
    ASSERT_TRUE(IsWindowVisible(button));
    // A point just inside the button's corner; the tooltip follows from the mouse message.
    w32::MoveMouse(button, {3, 3});
    w32::RunMessagesUntilIdle();
    bool shown = false;
    // A tooltip is a top-level window and no child of the page, so it is searched for among all of
    // them by its text.
    for (HWND w : w32::TopLevelWindows()) {
        const w32::WindowNode n = w32::ReadWindowTree(w);
        shown |= n.visible && n.text == "Opens a Web site where you can configure the access point";
    }
    EXPECT_TRUE(shown);
}

TEST_F(StatusModuleTest, AHostileAccessPointAddressNeverReachesTheShell) {
    const std::string tooLong(300, 'a');
    // The list needs elements of one type, hence c_str() for the long one; tooLong outlives the
    // loop. The entries cover shell characters, a complete URL, a path, a space, a leading dash
    // and excess length.
    for (const std::string hostile : {"; rm -rf ~", "$(reboot)", "http://10.0.0.1", "`id`",
                                      "10.0.0.1/../x", "a b", "-rf", tooLong.c_str()}) {
        SCOPED_TRACE(hostile);
        FakeAdapter adapter;
        adapter.setInRange({kLabNet});
        adapter.join(0);
        startHost(&adapter, {{"02:00:00:00:00:06", hostile}});
        settle();
        HWND button = GetDlgItem(page(0), IDC_WEB_PAGE);
        // The button shows whatever the address is like. The check comes with the click, which
        // then opens nothing.
        ASSERT_TRUE(IsWindowVisible(button));
        w32::Click(button);
        w32::RunMessagesUntilIdle();
        EXPECT_TRUE(responder.shell_opens().empty());
        // The adapter lives for one round of the loop, so the host that uses it has to be gone
        // before the round ends.
        host->stop();
        host.reset();
    }
}

TEST(ShellTargets, OnlyAddressesAndHostNamesBecomeTargets) {
    EXPECT_EQ(AccessPointPage("10.0.0.1"), "http://10.0.0.1/index.htm");
    EXPECT_EQ(AccessPointPage("ap-1.lab"), "http://ap-1.lab/index.htm");
    EXPECT_EQ(StationShares("lab-station-2"), "\\\\lab-station-2");
    // One table for both functions: empty text, empty labels, dashes at either end, separators, a
    // port, spaces, quotes and a scheme are refused for the web page and for the shares.
    for (const char* bad :
         {"", "a..b", "-a", "a-", "x/y", "x\\y", "x:80", "a b", "\"q\"", "$(x)", ";", "http://x"}) {
        EXPECT_FALSE(AccessPointPage(bad)) << bad;
        EXPECT_FALSE(StationShares(bad)) << bad;
    }
    // DNS allows 63 characters for a label and 253 for a whole name. The cases lie beyond both
    // limits, just over the label's and exactly on it.
    EXPECT_FALSE(StationShares(std::string(254, 'a')));
    EXPECT_FALSE(StationShares(std::string(64, 'a')));
    EXPECT_TRUE(StationShares(std::string(63, 'a')));
}

TEST_F(StatusModuleTest, HistoryKeepsEveryNotificationRule) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet, kAdHoc});
    startHost(&adapter);
    // Starting the host may already have added entries, so the counts below are relative to this
    // one.
    const size_t start = history().size();
    // The rule under test compares a failure with the last failure, not with the last entry. The
    // second of two equal ones is dropped, while a different one in between lets it through again.
    host->notify(HN_JOIN_FAILED);
    host->notify(HN_JOIN_FAILED);
    EXPECT_EQ(history().size(), start + 1) << "two 0x1414 in a row add one entry";
    host->notify(HN_START_FAILED);
    host->notify(HN_JOIN_FAILED);
    EXPECT_EQ(history().size(), start + 3) << "0x1414, 0x1417, 0x1414 add three";
    // The one new entry here is the card's. The join failure after it still counts as a repeat,
    // because the last failure was also a join failure.
    host->notify(HN_CARD_FOUND);
    host->notify(HN_JOIN_FAILED);
    EXPECT_EQ(history().size(), start + 4) << "other notifications leave the last failure";

    // The two numbers are the profiles and the WEP keys. A part that is 0 is left out of the text,
    // and with both 0 there is no entry at all.
    host->notify(HN_SMART_CARD_OPENED, 2, 0);
    EXPECT_EQ(history().front(), "Smart card opened. Profiles: 2");
    host->notify(HN_SMART_CARD_OPENED, 2, 3);
    EXPECT_EQ(history().front(), "Smart card opened. Profiles: 2, WEP keys: 3");
    host->notify(HN_SMART_CARD_OPENED, 0, 4);
    EXPECT_EQ(history().front(), "Smart card opened. WEP keys: 4");
    const size_t before = history().size();
    host->notify(HN_SMART_CARD_OPENED, 0, 0);
    host->notify(HN_MODE_CHANGED);
    host->notify(HN_SETTINGS_CHANGED);
    EXPECT_EQ(history().size(), before) << "no entry for these";

    adapter.join(0);
    settle();
    EXPECT_EQ(history().front(), "Joined network LabNet.");
    // Going straight from one network to another gives two entries, the leave and then the join.
    // The newest stands first, so the leave is at index 1.
    adapter.join(1);
    settle();
    EXPECT_EQ(history()[0], "Joined ad hoc network Picnic.");
    EXPECT_EQ(history()[1], "Left network.");
    host->notify(HN_TCPIP_UPDATED);
    host->notify(HN_ROAMING);
    host->notify(HN_WEP_REFUSED);
    // The last of the three notifications is at index 0, so the checks run against the order of
    // the calls.
    EXPECT_EQ(history()[0], "Authentication with network failed. WEP keys are not valid.");
    EXPECT_EQ(history()[1], "Roaming to another access point.");
    EXPECT_EQ(history()[2], "TCP/IP configuration updated.");
}

TEST_F(StatusModuleTest, TheThirdTabFollowsTheNetworkKind) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet, kAdHoc});
    startHost(&adapter);
    // Reads the windows anew at each call, because a tree is a snapshot and would keep the old tab
    // title.
    auto third = [&] { return tree().FindId(IDC_TABS)->items.at(2); };
    EXPECT_EQ(third(), "Access Points");
    EXPECT_EQ(text(2, IDC_AP_HEADING), "Access points in range");
    // The tab title and the page's heading have to change together, and both must go back when an
    // infrastructure network is joined.
    adapter.join(1);
    settle();
    EXPECT_EQ(third(), "Stations");
    EXPECT_EQ(text(2, IDC_AP_HEADING), "Wireless stations in the ad hoc network");
    adapter.join(0);
    settle();
    EXPECT_EQ(third(), "Access Points");
    // An unchanged kind changes nothing, even when the page's heading was touched.
    SetDlgItemTextA(page(2), IDC_AP_HEADING, "touched");
    // Makes the module look at the mode again. If it rewrote the heading regardless of a change,
    // the text put in above would be lost.
    host->notify(HN_MODE_CHANGED);
    EXPECT_EQ(text(2, IDC_AP_HEADING), "touched");
}

// Builds a scan entry by hand. Unless told otherwise it carries the flag for the infrastructure
// list; the address and the station name stay zero. The rates are copied without a bound, so a
// caller must keep them within the entry's array.
ScanEntry Entry(int kind, const char* name, int channel, uint8_t signal, uint8_t noise,
                std::vector<int> rates, uint8_t flags = kScanListedInInfrastructure) {
    ScanEntry e{};
    e.Kind = kind;
    std::strncpy(e.NetworkName, name, 32);
    e.Channel = channel;
    e.Flags = flags;
    e.RateCount = static_cast<int>(rates.size());
    std::copy(rates.begin(), rates.end(), e.Rates);
    // Signal in the high byte, noise in the low one: 40 over 10 is 0x280A.
    e.SignalNoise = static_cast<uint16_t>(signal << 8 | noise);
    e.Workload = -1;
    return e;
}

TEST_F(StatusModuleTest, AccessPointItemsQualityRatesAndFiltering) {
    FakeAdapter adapter;
    startHost(&adapter);
    // The rules linked here read the texts of the loaded module.
    linkview::module.instance = host->modules().front()->version().Instance;
    struct QualityCase {
        uint8_t signal, noise;
        int quality;
    };
    // The quality follows from signal less noise, but not in proportion: a difference of 1 gives
    // 8, 30 gives 83 and 60 gives 100.
    for (const QualityCase& c : {QualityCase{40, 10, 83}, QualityCase{10, 10, 0},
                                 QualityCase{70, 10, 100}, QualityCase{11, 10, 8}}) {
        EXPECT_EQ(Quality(static_cast<uint16_t>(c.signal << 8 | c.noise)), c.quality)
            << int(c.signal) << " over " << int(c.noise);
    }
    // Noise above the signal gives a negative value, which is not raised to 0.
    EXPECT_LT(Quality(5 << 8 | 10), 0) << "d = -5";

    struct RateCase {
        std::vector<int> rates;
        const char* text;
    };
    // The basic-rate bit is removed before the rate is read: 0x8B becomes 11 units of 500 kbit/s,
    // or 5.5 Mbit/s. An entry without rates is shown with 2 Mbit/s.
    for (const RateCase& c :
         {RateCase{{2, 4, 11, 22}, "Data rate: 11 Mbit/s"},
          RateCase{{0x82, 0x84, 0x8B}, "Data rate: 5.5 Mbit/s"},
          RateCase{{2}, "Data rate: 1 Mbit/s"}, RateCase{{4}, "Data rate: 2 Mbit/s"},
          RateCase{{}, "Data rate: 2 Mbit/s"}}) {
        const ScanEntry e = Entry(1, "n", 1, 30, 10, c.rates);
        EXPECT_STREQ(Text(linkview::RateText(e)), c.text);
    }

    // The order is deliberately unsorted, with Corner on channel 11 ahead of channel 6, so the
    // checks below can tell sorting from copying. The last two entries lack the infrastructure
    // flag.
    std::vector<ScanEntry> table = {
        Entry(kScanKindAccessPoint, "Upstairs", 1, 30, 10, {2, 4}),
        Entry(kScanKindAccessPoint, "Corner", 11, 20, 10, {22}),
        Entry(kScanKindAccessPoint, "Corner", 6, 20, 10, {22}),
        Entry(kScanKindAdHocNetwork, "Picnic", 3, 20, 10, {4}, 0),
        Entry(kScanKindStation, "Picnic", 3, 40, 10, {4}, 0),
    };
    std::strcpy(table[4].StationName, "lab-station-2");
    const auto infrastructure = ListedItems(table.data(), int(table.size()), false);
    ASSERT_EQ(infrastructure.size(), 3u);
    EXPECT_EQ(infrastructure[0].nameLine, "Network name: Corner");
    // Channel numbers are padded to two places. As a space sorts before a digit, " 6" comes ahead
    // of "11"; without the padding the text "6" would come after it.
    EXPECT_EQ(infrastructure[0].channelLine, "Channel:  6") << "the texts' order";
    EXPECT_EQ(infrastructure[1].channelLine, "Channel: 11");
    EXPECT_EQ(infrastructure[2].nameLine, "Network name: Upstairs");
    EXPECT_EQ(infrastructure[2].macLine, "MAC address: 00:00:00:00:00:00");
    const auto adHoc = ListedItems(table.data(), int(table.size()), true);
    // Picnic is in the table twice, as a network and as a station. The network's own entry is left
    // out here.
    ASSERT_EQ(adHoc.size(), 1u) << "only stations in ad hoc mode";
    EXPECT_EQ(adHoc[0].nameLine, "Name: Picnic");
    EXPECT_EQ(adHoc[0].stationLine, "Name: lab-station-2");
    // 40 over 10, the same pair that gives 83 in the quality cases above.
    EXPECT_EQ(adHoc[0].quality, 83);
}

TEST_F(StatusModuleTest, TheAccessPointsPageListsWhatIsInRange) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet, kCorner, kAdHoc});
    startHost(&adapter);
    showTab(2);
    const w32::WindowNode all = tree();
    const w32::WindowNode* list = all.FindId(IDC_AP_LIST);
    ASSERT_TRUE(list);
    // Nothing is joined, so the infrastructure rules apply: Picnic is left out and Corner comes
    // before LabNet although the adapter reports it second.
    EXPECT_EQ(list->items,
              (std::vector<std::string>{"Network name: Corner", "Network name: LabNet"}));
    w32::DoubleClick(list->handle);
    w32::RunMessagesUntilIdle();
    EXPECT_TRUE(responder.shell_opens().empty()) << "double-click on an access point: nothing";
}

TEST_F(StatusModuleTest, TheSmartCardButtonTable) {
    struct Case {
        SmartCardKeys keys;
        SmartCardButtons buttons;
    };
    // Each row gives the keys locked, sim and pinEnables, then the lock, PIN request and change
    // buttons as text and enabled state. A text of 0 means that no text is set. With sim at 1 and
    // the card unlocked, pinEnables decides between "disable" and "enable" for the PIN button and
    // whether the other two can be used.
    const Case cases[] = {
        {{1, -1, 0}, {{IDS_LOCK, false}, {0, false}, {0, false}}},
        {{1, 1, 1}, {{IDS_UNLOCK, true}, {0, false}, {0, false}}},
        {{0, -1, 1}, {{IDS_LOCK, false}, {0, false}, {0, false}}},
        {{0, 1, 1}, {{IDS_LOCK, true}, {IDS_DISABLE_PIN, true}, {0, true}}},
        {{0, 0, 1}, {{IDS_LOCK, true}, {IDS_DISABLE_PIN, false}, {0, true}}},
        {{0, 1, 0}, {{IDS_LOCK, false}, {IDS_ENABLE_PIN, true}, {0, false}}},
        {{0, 0, 0}, {{IDS_LOCK, false}, {0, false}, {0, false}}},
    };
    for (const Case& c : cases) {
        const SmartCardButtons b = ButtonsFor(c.keys);
        SCOPED_TRACE(testing::Message()
                     << c.keys.locked << " " << c.keys.sim << " " << c.keys.pinEnables);
        EXPECT_EQ(b.lock.text, c.buttons.lock.text);
        EXPECT_EQ(b.lock.enabled, c.buttons.lock.enabled);
        EXPECT_EQ(b.pinRequest.text, c.buttons.pinRequest.text);
        EXPECT_EQ(b.pinRequest.enabled, c.buttons.pinRequest.enabled);
        // The change button's text is not compared, as the rows give none for it.
        EXPECT_EQ(b.change.enabled, c.buttons.change.enabled);
    }

    FakeAdapter adapter;
    startHost(&adapter);
    // Now the same rules through the real dialog, starting with the table's first row: locked with
    // ScSIM at -1 leaves all three buttons disabled.
    host->status().SetInt("ScSIM", -1);
    host->status().SetInt("ScLocked", 1);
    settle();
    const w32::WindowNode t = tree();
    EXPECT_EQ(t.FindId(IDC_LOCK)->text, "&Lock Smart Card");
    EXPECT_FALSE(t.FindId(IDC_LOCK)->enabled);
    EXPECT_FALSE(t.FindId(IDC_PIN_REQUEST)->enabled);
    EXPECT_FALSE(t.FindId(IDC_CHANGE_PIN)->enabled);

    // The card is still marked locked, so this is the table's second row and the button turns into
    // "unlock". The ampersand in the texts marks the shortcut letter.
    host->status().SetInt("ScSIM", 1);
    settle();
    EXPECT_EQ(tree().FindId(IDC_LOCK)->text, "Un&lock Smart Card");
    EXPECT_TRUE(tree().FindId(IDC_LOCK)->enabled);
    // Unchanged keys touch no button.
    SetDlgItemTextA(page(1), IDC_LOCK, "touched");
    settle();
    EXPECT_EQ(tree().FindId(IDC_LOCK)->text, "touched");

    // Locked: the lock button takes the card's data into use again through the host.
    showTab(1);
    w32::Click(GetDlgItem(page(1), IDC_LOCK));
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(host->status().GetInt("ScLocked"), 0) << "LoadScData ran";
}

TEST_F(StatusModuleTest, LockingTheCardDropsItsDataAndEndsTheConnection) {
    FakeAdapter adapter;
    adapter.setInRange({kLabNet});
    // Joined before the host starts, so that there is a connection for the lock to end.
    adapter.join(0);
    startHost(&adapter);
    // These three values are the row {0, 1, 1} of the button table, where locking and changing the
    // PIN are both possible.
    host->status().SetInt("ScSIM", 1);
    host->status().SetInt("ScLocked", 0);
    host->status().SetInt("ScPinEnables", 1);
    showTab(1);
    settle();
    HWND lock = GetDlgItem(page(1), IDC_LOCK);
    ASSERT_TRUE(IsWindowEnabled(lock));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page(1), IDC_CHANGE_PIN)));
    w32::Click(lock);
    w32::RunMessagesUntilIdle();
    // The click acts on the host's status and on the link at once, so both are checked before any
    // time passes.
    EXPECT_EQ(host->status().GetInt("ScLocked"), 1) << "DropScData ran";
    EXPECT_EQ(CommG.LinkUp, 0) << "the connection was closed";
    // The button's text and the history follow when the module next looks at the state, so they
    // need this settle first.
    settle();
    EXPECT_EQ(tree().FindId(IDC_LOCK)->text, "Un&lock Smart Card");
    EXPECT_EQ(history().front(), "Left network.");
}

}  // namespace
