// w36xsim --adapter: the emulated SIM in the reader of the lab's first adapter, reached
// through the driver and the lab's device socket (W36X_DEVICE), as a person beside a running
// lab reaches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "lab/device_server.h"
#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "platform/win32/registry/registry.h"
#include "tests/simlogon/w36xsim_run.h"

namespace {

// The PIN has three of three tries left and the contact sits in record 2; the expected outputs
// below follow from this text.
constexpr const char* kSim =
    "kind gsm\nimsi 310150123456789\npin 2580 3 3\npuk 11223344\ncontact 2 0123 Lab\n";

// Builds the chain that the tool's commands travel: a lab world with one adapter, a card in that
// adapter's reader, and a device server on the adapter's channel.
class W36xsimAdapter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        LabParameters parameters;
        std::string error;
        ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
        lab::WorldOptions options = lab::builtInWorldOptions();
        options.adapters = 1;
        ASSERT_TRUE(world.start(options, error)) << error;
        auto description = emulator::sim::parseCardFile(kSim, error);
        ASSERT_TRUE(description) << error;
        sim = emulator::sim::makeCard(*description);
        // The world gets a plain pointer while the fixture owns the card, so the card has to stay
        // alive until the world is halted.
        world.adapters().front().card->setSmartCard(sim.get());
        server = lab::DeviceServer::create(*world.adapters().front().channel, error);
        ASSERT_NE(server, nullptr) << error;
    }
    void TearDown() override {
        // The server was created on a channel that belongs to the world, so it goes before the
        // world is halted.
        server.reset();
        std::string report;
        // GoogleTest calls TearDown even when SetUp failed, and then the world may never have
        // started.
        if (world.host()) {
            EXPECT_TRUE(world.halt(report)) << report;
        }
    }
    test::ToolRun run(const std::vector<std::string>& arguments, const std::string& input,
                      const std::string& device) {
        // The tool finds the adapter through W36X_DEVICE, and the last argument lets this process
        // serve that socket for the run.
        return test::RunW36xsim(arguments, input,
                                {"W36X_DEVICE=" + device,
                                 // a daemon that does not exist: PC/SC must not be asked
                                 "PCSCLITE_CSOCK_NAME=/nonexistent/pcscd.comm"},
                                [this] { server->serve(); });
    }

    lab::World world;
    std::unique_ptr<emulator::sim::SmartCard> sim;
    std::unique_ptr<lab::DeviceServer> server;
};

TEST_F(W36xsimAdapter, ReadsTheSimInTheAdaptersReader) {
    const auto info = run({"--adapter", "--pin-stdin", "info"}, "2580\n", server->path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              "IMSI: 310150123456789\nstate: ready\nPIN: enabled, 3 tries left\n"
              "PUK: 10 tries left\nPIN2: not initialised\n");
    // A second run presents the PIN again, as a verified PIN is not carried over from one run of
    // the tool to the next.
    const auto contacts = run({"--adapter", "--pin-stdin", "contacts"}, "2580\n", server->path());
    EXPECT_EQ(contacts.status, 0) << contacts.err;
    EXPECT_EQ(contacts.out, "2: Lab 0123\n");
}

TEST_F(W36xsimAdapter, WithoutTheDeviceSocketThereIsNoAdapter) {
    // This run goes past the fixture's helper, so no W36X_DEVICE is passed and the tool stops with
    // its own message.
    const auto none = test::RunW36xsim({"--adapter", "--pin-stdin", "info"}, "2580\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--adapter needs the lab's device socket in W36X_DEVICE"),
              std::string::npos)
        << none.err;
    // Here the variable is set but its path leads to no socket, which is reported as a missing
    // card.
    const auto gone = run({"--adapter", "--pin-stdin", "info"}, "2580\n", "/nonexistent/device");
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("no smart card"), std::string::npos) << gone.err;
    // A PIN was waiting on standard input in both runs, yet the card has not lost a try.
    EXPECT_EQ(sim->description().pin->triesLeft, 3);
}

}  // namespace
