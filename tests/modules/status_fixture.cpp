/*
 * Plays a scripted wireless adapter and drives the status module's window as a person would, then
 * reads back what it shows. A test changes the adapter with join, setInRange or removeCard, each
 * of which raises the change counter, while request and station answer the host from that same
 * state. SetUp comes before startHost, so the host runs on the in-memory registry and the manual
 * clock. After that, seconds moves the clock and lets the module's timers run.
 */
#include "tests/modules/status_fixture.h"

#include <algorithm>
#include <filesystem>

#include "modules/linkview/resource_ids.h"

namespace status_test {

namespace {

constexpr uint16_t kCapabilityEss = 0x0001;
constexpr uint16_t kCapabilityIbss = 0x0002;
constexpr uint16_t kCapabilityPrivacy = 0x0010;
constexpr uint32_t kStatisticsSequenceAt = 120;

devlink::DeviceReply Reply(std::vector<uint8_t> output, uint32_t status = 0) {
    return {status, std::move(output)};
}

}  // namespace

BssDescription Describe(const Network& n) {
    BssDescription d{};
    std::memcpy(d.Bssid, n.bssid, 6);
    d.SignalWord = n.signal;
    std::memcpy(d.Ssid, n.name.data(), std::min<size_t>(n.name.size(), 32));
    // A name of 32 bytes or more fills Ssid with no closing zero, so readers must go by this
    // length: a 40-byte name is cut and gives 32.
    d.SsidLength = static_cast<uint32_t>(std::min<size_t>(n.name.size(), 32));
    d.Channel = static_cast<uint8_t>(n.channel);
    // An ad hoc network with privacy gives 0x0002 | 0x0010 = 0x0012, an open infrastructure one
    // 0x0001.
    d.Capability = static_cast<uint16_t>((n.adHoc ? kCapabilityIbss : kCapabilityEss) |
                                         (n.privacy ? kCapabilityPrivacy : 0));
    std::copy(n.rates.begin(), n.rates.end(), d.Rates);
    d.RateCount = static_cast<uint32_t>(n.rates.size());
    return d;
}

std::optional<devlink::DeviceReply> FakeAdapter::request(uint32_t code, std::vector<uint8_t>,
                                                         uint32_t capacity) {
    // Without a card there is no reply at all, which differs from a reply whose status refuses the
    // request.
    if (!card)
        return std::nullopt;
    std::vector<uint8_t> out(capacity, 0);
    switch (code) {
        case REQ_GET_ATTRIBUTE:
            // The length 6 takes bytes 4 and 5, so the address follows in bytes 6 to 11.
            wire::WriteLeAt<uint16_t>(out, 4, 6);
            std::copy(address, address + 6, out.begin() + 6);
            return Reply(out);
        case REQ_READ_STATISTICS:
            wire::WriteLeAt<uint32_t>(out, kStatisticsSequenceAt, commands);
            return Reply(out);
        case REQ_READ_CURRENT_BSS: {
            if (joined_ < 0)
                return Reply(out, RESULT_NOT_IN_BSS);
            const BssDescription d = Describe(inRange_[joined_]);
            std::memcpy(out.data() + 4, &d, sizeof d);
            return Reply(out);
        }
    }
    return Reply(out, RESULT_REFUSED_OR_TOO_SMALL);
}

devlink::StationState FakeAdapter::station() const {
    devlink::StationState s;
    if (!card)
        return s;
    s.linkUp = joined_ >= 0;
    if (s.linkUp)
        s.networkName = inRange_[joined_].name;
    // The scan table keeps the order of inRange_, so its indexes are those join takes.
    for (const Network& n : inRange_)
        s.scanTable.push_back(Describe(n));
    return s;
}

bool FakeAdapter::leave() {
    join(-1);
    return true;
}

// The index must lie within inRange_ or be -1, since request and station use it as it is.
void FakeAdapter::join(int index) {
    joined_ = index;
    ++changes_;
}

void FakeAdapter::setInRange(std::vector<Network> networks) {
    inRange_ = std::move(networks);
    // The old index would point into the replaced list, so a test has to join again after this.
    joined_ = -1;
    ++changes_;
}

void FakeAdapter::removeCard() {
    card = false;
    joined_ = -1;
    ++changes_;
}

void StatusModuleTest::SetUp() {
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    w32::UseManualClock(1'700'000'000'000'000);
    w32::SetResponder(&responder);
}

void StatusModuleTest::TearDown() {
    // The host goes first, while the clock and responder it runs on are still in place; it is null
    // if the test never started one.
    if (host)
        host->stop();
    host.reset();
    w32::ClearInput();
    w32::SetResponder(nullptr);
    w32::UseRealClock();
}

void StatusModuleTest::startHost(devlink::DeviceChannel* channel,
                                 std::map<std::string, std::string> accessPointAddresses) {
    wlconsole::HostOptions options;
    options.modules = {LINKVIEW_LIBRARY};
    options.channel = channel;
    options.profile = "Office";
    options.accessPointAddresses = std::move(accessPointAddresses);
    host = std::make_unique<wlconsole::Host>(options);
    std::string error;
    ASSERT_TRUE(host->start(error)) << error;
    w32::RunMessagesUntilIdle();
}

void StatusModuleTest::seconds(int count) {
    // Running the messages after each second gives timers their turn every second; a single jump
    // could merge several ticks into one.
    for (int i = 0; i < count; ++i) {
        w32::AdvanceClock(1000);
        w32::RunMessagesUntilIdle();
    }
}

w32::WindowNode StatusModuleTest::tree() const {
    return w32::ReadWindowTree(host->modules().front()->face().Window);
}

// Each page by its heading: General, Smart Card, Access Points, History.
HWND StatusModuleTest::page(int tabIndex) const {
    constexpr int kHeadings[] = {linkview::IDC_OPERATING_HEADING, linkview::IDC_SC_HEADING,
                                 linkview::IDC_AP_HEADING, linkview::IDC_HISTORY_HEADING};
    // The tree stays in a local because FindId returns a pointer into it.
    const w32::WindowNode all = tree();
    const w32::WindowNode* heading = all.FindId(kHeadings[tabIndex]);
    return heading ? GetParent(heading->handle) : nullptr;
}

// A click on the tab, as a person picks it.
void StatusModuleTest::showTab(int index) {
    const w32::WindowNode all = tree();
    HWND tabs = all.FindId(linkview::IDC_TABS)->handle;
    RECT r{};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    // Real input makes the tab control notify its parent of the change, which TCM_SETCURSEL would
    // not do.
    w32::ClickAt(tabs, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    w32::RunMessagesUntilIdle();
    ASSERT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), index);
}

std::vector<std::string> StatusModuleTest::history() const {
    HWND list = GetDlgItem(page(3), linkview::IDC_HISTORY_LIST);
    std::vector<std::string> events;
    const auto count = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // Column 1 holds the event text, cut at 255 characters.
        LVITEMA item{LVIF_TEXT, i, 1, 0, 0, text, sizeof text, 0, 0};
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        events.push_back(text);
    }
    return events;
}

int StatusModuleTest::graphValue(int control, int age) const {
    return static_cast<int>(SendDlgItemMessageA(page(0), control, 0x403, age, 0));
}

std::string StatusModuleTest::text(int tabIndex, int control) const {
    // Starts zeroed, so a missing control reads as "".
    char buffer[512] = {};
    GetDlgItemTextA(page(tabIndex), control, buffer, sizeof buffer);
    return buffer;
}

std::string PictureFolder() {
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    return W36X_PICTURE_DIR;
}

}  // namespace status_test
