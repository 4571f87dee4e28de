// The session on the device channel: PC/SC unavailable, chipcard reaches the emulated card in
// the adapter's own reader through devlink, the management driver, the driver and the card.
#include <algorithm>
#include <string>

#include "chipcard/card_commands.h"
#include "chipcard/directory.h"
#include "chipcard/session.h"
#include "emulator/card/firmware_image.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "outside/devlink/kran_comm.h"
#include "outside/devlink/kranman_channel.h"
#include "outside/kranman/station_manager.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/modules.h"
#include "tests/chipcard/directory_helpers.h"
#include "tests/driver/card_fixture.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

const char* const kSim = "kind gsm\nimsi 001010123456789\npin 1234\npuk 12345678\n";
const char* const kIsoCard = "kind iso\npin 1234\nrefuse-class-00 yes\n";

std::unique_ptr<emulator::sim::SmartCard> emulated(const char* text) {
    std::string error;
    auto description = emulator::sim::parseCardFile(text, error);
    EXPECT_TRUE(description) << error;
    return emulator::sim::makeCard(description.value_or(emulator::sim::CardDescription{}));
}

// The answer SCI_Transmit brings for a command; "failed" when the transport failed.
Bytes exchange(Bytes command, unsigned long room = chipcard::kAnswerRoom) {
    Bytes answer(chipcard::kAnswerRoom);
    unsigned long length = room;
    if (SCI_Transmit(command.data(), command.size(), answer.data(), &length) != 0)
        return {};
    answer.resize(length);
    return answer;
}

class DeviceSessionTest : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        downloadImage("kran.bin", emulator::buildFirmwareImage({0x0362, 1, 4}, 2000));
        miniport = &initialize();
        ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS);
        manager = std::make_unique<kranman::StationManager>(kranman, kranman.adapters().back(),
                                                            [this] { host->pumpInterrupts(); });
        channel = std::make_unique<devlink::KranmanChannel>(
            kranman, kranman.adapters().back(), *manager, [this] { host->pumpInterrupts(); });
        CommG.attach(channel.get());
        w32::SetLibraryMapping("winscard.dll", "");  // no PC/SC on this machine
    }
    void TearDown() override {
        SCI_CloseSession();
        w32::ResetLibraryMappings();
        CommG.attach(nullptr);
        CardFixture::TearDown();
    }

    ndis::MiniportAdapter* miniport = nullptr;
    std::unique_ptr<kranman::StationManager> manager;
    std::unique_ptr<devlink::KranmanChannel> channel;
};

TEST_F(DeviceSessionTest, TheSimInTheAdaptersReaderAnswersAsItWouldInAnyReader) {
    auto sim = emulated(kSim);
    card.setSmartCard(sim.get());
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SC_Mode, SC_MODE_DEVICE);
    EXPECT_EQ(pSmartCardReader, nullptr);
    EXPECT_EQ(SCI_Type, SCI_TYPE_GSM);
    EXPECT_EQ(SC_PinEnabled, 1);

    // The same commands to a twin of the card held directly give the same answers.
    auto twin = emulated(kSim);
    const Bytes commands[] = {
        {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
        {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20},
        {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x6F, 0x07},
        {0xA0, 0xB0, 0x00, 0x00, 0x09},
        {0xA0, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF},
        {0xA0, 0xB0, 0x00, 0x00, 0x09},
        {0xA0, 0x88, 0x00, 0x00, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {0xA0, 0xC0, 0x00, 0x00, 0x0C},
    };
    for (const Bytes& c : commands)
        EXPECT_EQ(exchange(c), twin->transmit(c));
    EXPECT_EQ(exchange(commands[3]),
              (Bytes{0x08, 0x09, 0x10, 0x10, 0x10, 0x32, 0x54, 0x76, 0x98, 0x90, 0x00}));
    EXPECT_EQ(SCI_CloseSession(), 1);
}

TEST_F(DeviceSessionTest, TheIsoCardIsRecognisedAndRetriedInClassC0) {
    auto iso = emulated(kIsoCard);
    card.setSmartCard(iso.get());
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SC_Mode, SC_MODE_DEVICE);
    EXPECT_EQ(SCI_Type, SCI_TYPE_ISO);
    EXPECT_EQ(SCI_SelectFile(0x3F00, 0x00), 0);
    EXPECT_EQ(SCI_SelectFile(0x0700, 0x01), 0);
    // The device channel sends the five bytes as they are.
    EXPECT_EQ(exchange({0xC0, 0x20, 0x00, 0x01, 0x00}, 2), (Bytes{0x63, 0xC3}));
}

TEST_F(DeviceSessionTest, AnAnswerLongerThanTheRoomFailsAtTheTransport) {
    auto sim = emulated(kSim);
    card.setSmartCard(sim.get());
    ASSERT_EQ(SCI_OpenSession(), 1);
    exchange({0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20});
    Bytes getResponse = {0xA0, 0xC0, 0x00, 0x00, 0x16};
    Bytes answer(0x16);
    unsigned long length = answer.size();  // room for the data but not the status word
    EXPECT_EQ(SCI_Transmit(getResponse.data(), getResponse.size(), answer.data(), &length), 1);
}

TEST_F(DeviceSessionTest, WithoutACardInTheReaderNoSessionOpens) {
    EXPECT_EQ(SCI_OpenSession(), 0);
    EXPECT_EQ(SC_Mode, SC_MODE_NONE);
    EXPECT_EQ(SCI_CloseSession(), 0);
}

// A PC/SC library without any reader, or one that lacks an entry point, leaves the card to
// the adapter's reader.
TEST_F(DeviceSessionTest, APcscLibraryWithoutReaderOrEntryPointLeavesTheCardToTheAdapter) {
    const struct {
        const char* library;
        bool transmitThere;
    } cases[] = {
        // First the library the binding refuses: a library bound stays bound.
        {W36X_STANDIN_WITHOUT_TRANSMIT, false},
        {W36X_STANDIN, true},
    };
    auto sim = emulated(kSim);
    card.setSmartCard(sim.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        w32::SetLibraryMapping("winscard.dll", c.library);
        HMODULE library = LoadLibraryA("winscard.dll");
        ASSERT_NE(library, nullptr);
        EXPECT_NE(GetProcAddress(library, "SCardConnectA"), nullptr);
        EXPECT_EQ(GetProcAddress(library, "SCardTransmit") != nullptr, c.transmitThere);
        FreeLibrary(library);
        ASSERT_EQ(SCI_OpenSession(), 1);
        EXPECT_EQ(SC_Mode, SC_MODE_DEVICE);
        EXPECT_EQ(pSmartCardReader, nullptr);
        EXPECT_EQ(SCI_Type, SCI_TYPE_GSM);
        EXPECT_EQ(exchange({0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20}), (Bytes{0x9F, 0x16}));
        SCI_CloseSession();
    }
}

// The record directory on the SIM in the adapter's reader: the card in use while open, a
// directory of two blocks saved and loaded back.
TEST_F(DeviceSessionTest, TheDirectoryOnTheSimInTheAdaptersReader) {
    auto sim = emulated(kSim);
    card.setSmartCard(sim.get());
    GivePin("1234", 0xFF);
    std::string data(200, 'd');
    {
        SCI_DIR d;
        ASSERT_EQ(d.Open(), SCI_DIR_OK);
        EXPECT_EQ(SC_Mode, SC_MODE_DEVICE);
        EXPECT_EQ(CommG.SmartCardInUse, 1);
        ASSERT_EQ(d.AddFile(9, data.data(), 200), SCI_DIR_OK);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
    }
    EXPECT_EQ(CommG.SmartCardInUse, 0);
    EXPECT_EQ(sim->description().sms[0][18], 2);  // two blocks, in records 1 and 2
    EXPECT_EQ(sim->description().sms[1][20], 1);
    SCI_DIR d;
    ASSERT_EQ(d.Open(), SCI_DIR_OK);
    ASSERT_EQ(d.Load(), SCI_DIR_OK);
    EXPECT_EQ(Records(d), (std::vector<std::pair<int, std::string>>{{9, data}}));
    EXPECT_EQ(d.Close(), SCI_DIR_OK);
}

}  // namespace
}  // namespace test
