// The status module under the control application host, driven by the lab's world: the
// driver, the emulated cards and air, the management driver and the device channel. It shows
// LabNet joined, the networks in range, the history of a join, a leave and a reset, and in an
// ad hoc network the other stations; it saves the pictures of its pages (copied to
// docs/pictures). Placed on the floor, the networks' signal bars fall with their distance.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "modules/linkview/resource_ids.h"
#include "tests/modules/status_fixture.h"

namespace {

using namespace linkview;

class StatusModuleLabTest : public status_test::StatusModuleTest {
  protected:
    void startWorld(bool adHoc) {
        LabParameters parameters;
        std::string error;
        ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
        lab::WorldOptions options = lab::builtInWorldOptions();
        options.adapters = 2;
        options.adHoc = adHoc;
        // A failed ASSERT in here leaves this helper, not the test that called it.
        ASSERT_TRUE(world.start(options, error)) << error;
    }
    void TearDown() override {
        // The host goes first: it was given a channel that belongs to the world, which must still
        // be there while the module shuts down.
        StatusModuleTest::TearDown();
        std::string report;
        // Without a host the world never started, and there is nothing to halt.
        if (world.host()) {
            EXPECT_TRUE(world.halt(report)) << report;
        }
    }
    std::string bssid() const {
        // Room for 17 characters, as in "02:00:00:00:00:06", and the closing zero.
        char text[18] = {};
        Print802Address(text, const_cast<uint8_t*>(world.accessPoint().bssid().data()));
        return text;
    }
    // Leaves the tab selected, so whatever follows meets the page that was saved last.
    void savePage(int tab, const std::string& name) {
        showTab(tab);
        seconds(1);
        const std::string path = status_test::PictureFolder() + "/" + name;
        ASSERT_TRUE(w32::SaveWindowPicture(host->window(), path)) << path;
    }
    std::vector<std::string> listed() const {
        // A snapshot of the windows as they are now; the items are copied out of it, so a caller
        // wanting later contents has to ask again.
        const w32::WindowNode all = tree();
        return all.FindId(IDC_AP_LIST)->items;
    }

    // The filled segments of each listed item's signal bar, as the list's picture shows them:
    // the runs of the quality bar's green along the middle of the item's second row.
    std::vector<int> qualityBars(const std::string& pictureName) {
        showTab(2);
        seconds(1);
        HWND list = GetDlgItem(page(2), IDC_AP_LIST);
        const std::string path = status_test::PictureFolder() + "/" + pictureName;
        EXPECT_TRUE(w32::SaveWindowPicture(list, path)) << path;
        cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
        RECT window{};
        GetWindowRect(list, &window);
        POINT client{0, 0};
        ClientToScreen(list, &client);
        const int width = cairo_image_surface_get_width(picture);
        const auto green = [&](int x, int y) {
            const uint8_t* row =
                cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            return (v & 0xFFFFFF) == 0x008000;
        };
        std::vector<int> bars;
        const auto count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) {
            RECT item{};
            SendMessageA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
            const int row = (item.bottom - item.top - 10) / 3;  // three rows and the padding
            const int y = client.y - window.top + item.top + 5 + row + row / 2;
            int runs = 0;
            for (int x = 0, inside = 0; x < width; ++x) {
                const bool g = green(x, y);
                runs += g && !inside;
                inside = g;
            }
            bars.push_back(runs);
        }
        cairo_surface_destroy(picture);
        return bars;
    }

    lab::World world;
};

TEST_F(StatusModuleLabTest, LabNetJoinedTheNetworksInRangeAndTheHistory) {
    startWorld(false);
    lab::LabAdapter& first = world.adapters().front();
    // Maps the access point's address to the IP address that its web page would have. The host
    // starts before the connect, which is why the history begins with the card and then the join.
    startHost(first.channel.get(), {{bssid(), "10.36.0.254"}});
    std::string error;
    ASSERT_TRUE(world.connect(error)) << error;
    for (int i = 0; i < 20; ++i)
        world.round(256);
    settle();

    EXPECT_EQ(text(0, IDC_CONNECTION), "Connected");
    EXPECT_EQ(text(0, IDC_NETWORK), "LabNet");
    EXPECT_EQ(text(0, IDC_OPMODE), "Infrastructure");
    EXPECT_EQ(text(0, IDC_ACCESS_POINT), bssid());
    EXPECT_EQ(text(0, IDC_CHANNEL), "6");
    EXPECT_EQ(text(0, IDC_RATE), "11 Mbit/s");
    EXPECT_GT(graphValue(IDC_SIGNAL_GRAPH), 0);
    for (int i = 0; i < 4; ++i) {
        world.round(256);
        seconds(1);
    }
    savePage(0, "status_general.png");

    showTab(2);
    // In the order of the names. LabNet is listed among the others although it is the network
    // joined.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Network name: Corner", "Network name: Elsewhere",
                                        "Network name: LabNet", "Network name: Upstairs"}));
    savePage(2, "status_access_points.png");

    // Clicked while still joined, since the button is hidden when there is no access point.
    w32::Click(GetDlgItem(page(0), IDC_WEB_PAGE));
    ASSERT_TRUE(first.manager->leave());
    settle();
    EXPECT_EQ(text(0, IDC_CONNECTION), "Not connected");

    // The card goes missing; the driver resets it and, when it is back, the management
    // driver joins again.
    world.hangCheck();
    // The join that the history shows between the leave and the loss of the card has to happen by
    // here, before the fault is injected.
    settle();
    world.injectFault(lab::LabFault::Removal);
    // Settling after each check lets the module see the lost link and the missing card one after
    // the other; the history expects "Left network." before "Card not found.".
    for (int i = 0; i < 2; ++i) {
        world.hangCheck();
        settle();
    }
    world.clearFault();
    for (int i = 0; i < 2; ++i) {
        world.hangCheck();
        settle();
    }
    EXPECT_EQ(text(0, IDC_NETWORK), "LabNet");

    std::vector<std::string> events = history();
    // The history lists the newest entry first; turned round, it reads in the order of the steps
    // above.
    std::reverse(events.begin(), events.end());
    const std::vector<std::string> expected = {
        "Card found.",   "Joined network LabNet.", "Left network.", "Joined network LabNet.",
        "Left network.", "Card not found.",        "Card found.",   "Joined network LabNet."};
    // The whole list is compared, so a repeated or additional entry fails the test as well.
    EXPECT_EQ(events, expected);
    savePage(3, "status_history.png");
    savePage(1, "status_smart_card.png");
}

// The card at the origin, the networks in range along a line: LabNet 3 m away, Corner 30 m,
// Elsewhere 60 m, Upstairs 150 m. The card's scan entries carry the signals the medium computed,
// and the page's quality bars show them: 7, 6, 4 and 2 of 7 segments. Then the card walks away
// from LabNet, the others staying where they are, and LabNet's bar falls with each scan.
TEST_F(StatusModuleLabTest, TheSignalBarsFallWithDistance) {
    LabParameters parameters;
    std::string error;
    ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
    lab::WorldOptions options = lab::builtInWorldOptions();
    options.adapters = 1;
    ASSERT_TRUE(world.start(options, error)) << error;
    lab::LabAdapter& adapter = world.adapters().front();
    emulator::Medium& air = world.medium();
    const auto place = [&](const std::string& ssid, double metres) {
        for (const auto& n : world.neighbours()) {
            if (n->ssid() == ssid) {
                ASSERT_TRUE(air.setPosition(*n, {metres, 0}));
            }
        }
    };
    ASSERT_TRUE(air.setPosition(world.accessPoint(), {3, 0}));
    place("Corner", 30);
    place("Elsewhere", 60);
    place("Upstairs", 150);
    const auto walkTo = [&](double metres) {
        ASSERT_TRUE(air.setPosition(*adapter.card, {-metres, 0}));
        ASSERT_TRUE(adapter.manager->scan());
        showTab(2);
        seconds(6);  // the page fills itself every five seconds
    };
    startHost(adapter.channel.get());
    walkTo(0);
    ASSERT_EQ(listed(),
              (std::vector<std::string>{"Network name: Corner", "Network name: Elsewhere",
                                        "Network name: LabNet", "Network name: Upstairs"}));
    // Corner, Elsewhere, LabNet, Upstairs: the list's order, by name.
    EXPECT_EQ(qualityBars("status_bars_by_distance.png"), (std::vector<int>{6, 4, 7, 2}));

    constexpr size_t kLabNetItem = 2;
    std::vector<int> labNet;
    for (const double metres : {27.0, 57.0, 147.0, 400.0}) {
        SCOPED_TRACE(metres);
        walkTo(metres);
        ASSERT_EQ(listed().at(kLabNetItem), "Network name: LabNet");
        labNet.push_back(qualityBars("status_bars_walking.png").at(kLabNetItem));
    }
    // 30, 60, 150 m and out of reach: as Corner, Elsewhere and Upstairs were, then no bar.
    EXPECT_EQ(labNet, (std::vector<int>{6, 4, 2, 0}));
}

TEST_F(StatusModuleLabTest, InAnAdHocNetworkTheOtherStationsAreListedAndBrowsed) {
    startWorld(true);
    // The host watches the first of the two adapters, so the station it is to list is the other
    // one.
    startHost(world.adapters().front().channel.get());
    std::string error;
    ASSERT_TRUE(world.connect(error)) << error;
    for (int i = 0; i < 3; ++i)
        world.round(64);
    world.announceStations();
    settle();
    EXPECT_EQ(text(0, IDC_OPMODE), "Ad hoc");
    EXPECT_EQ(text(0, IDC_NETWORK), "LabAdHoc");
    // Stations talk to each other directly here, so there is no access point to show.
    EXPECT_EQ(text(0, IDC_ACCESS_POINT), "");
    const w32::WindowNode all = tree();
    EXPECT_EQ(all.FindId(IDC_TABS)->items.at(2), "Stations");
    showTab(2);
    // The item's first line carries the network's name. The station's own name stands in another
    // line, and the shell target below is made from that one.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Name: LabAdHoc"}));
    savePage(2, "status_stations.png");

    HWND list = GetDlgItem(page(2), IDC_AP_LIST);
    RECT item{};
    // The rectangle comes in the list's client coordinates, the same that the mouse messages
    // carry. Its centre makes sure that the click lands on the item and not on empty space.
    SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // The order in which Windows reports a double-click: the first click selects the item, then
    // the double-click message arrives in place of a second button-down.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    w32::RunMessagesUntilIdle();
    // The browse thread asks the shell; its request is recorded, never run.
    for (int i = 0; i < 500 && responder.shell_opens().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto opens = responder.shell_opens();
    // The wait above gives up after 500 rounds of 10 ms, about 5 seconds. This then fails before
    // opens[0] is read from an empty list.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].verb, "open");
    EXPECT_EQ(opens[0].target, "\\\\lab-station-2");
}

}  // namespace
