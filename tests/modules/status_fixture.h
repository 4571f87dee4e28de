// The status module under the control application host, on a manual clock, with every
// message box and shell open answered by a recording responder, and the adapter played by a
// scripted one of the test's (FakeAdapter) or by the lab's world.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/kranman/request_codes.h"
#include "interface/wire_bytes.h"
#include "outside/devlink/device_channel.h"
#include "outside/wlconsole/host.h"
#include "platform/win32/kernel/clock.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/window_tree.h"
#include "platform/win32/windows.h"

namespace status_test {

// A network as the adapter describes it.
struct Network {
    std::string name;
    uint8_t bssid[6];
    int channel;
    std::vector<uint8_t> rates;
    uint16_t signal;
    bool adHoc = false;
    bool privacy = false;
};

BssDescription Describe(const Network& n);

// An adapter answering the device channel as the driver and its management driver do: the
// station address, the current network, the command counter, the scan table.
class FakeAdapter : public devlink::DeviceChannel {
  public:
    std::optional<devlink::DeviceReply> request(uint32_t code, std::vector<uint8_t> input,
                                                uint32_t outputCapacity) override;
    devlink::StationState station() const override;
    bool leave() override;
    uint64_t changes() const override { return changes_; }

    // Joins one of the networks in range (its index), or leaves with -1.
    void join(int index);
    void setInRange(std::vector<Network> networks);
    void removeCard();

    bool card = true;
    uint8_t address[6] = {0x00, 0x30, 0x36, 0x01, 0x02, 0x03};
    uint32_t commands = 0;

  private:
    std::vector<Network> inRange_;
    int joined_ = -1;
    uint64_t changes_ = 0;
};

class StatusModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the host over the channel with the status module.
    void startHost(devlink::DeviceChannel* channel,
                   std::map<std::string, std::string> accessPointAddresses = {});
    // Lets the layer's clock move on by whole seconds, running the messages of each.
    void seconds(int count);
    // Two seconds: the host reads the adapter, and every page's next tick shows what it wrote
    // (the pages' timers and the host's come in no fixed order).
    void settle() { seconds(2); }
    // The module window's tree, and the page at tab index of it.
    w32::WindowNode tree() const;
    HWND page(int tabIndex) const;
    void showTab(int index);
    // The History page's event texts, newest first.
    std::vector<std::string> history() const;
    int graphValue(int control, int age = 0) const;
    std::string text(int page, int control) const;

    w32::RecordingResponder responder;
    std::unique_ptr<wlconsole::Host> host;
};

// The folder the pictures go to (the build's pictures/; docs/pictures holds copies).
std::string PictureFolder();

}  // namespace status_test
