// Start-up and tear-down of the adapter through the host, as NDIS drives them.
#include "driver/hostif/registers.h"
#include "emulator/card/firmware_image.h"
#include "interface/kranman/request_codes.h"
#include "platform/ndis/owned_packet.h"
#include "platform/ndis/recording_protocol.h"
#include "tests/driver/card_fixture.h"

namespace test {
namespace {

using emulator::Firmware;
using ::testing::ElementsAre;

// SetUp starts the host with the driver loaded, but no adapter yet. A test first prepares registry
// values, resources, image files or faults, then calls initialize(), because the driver reads them
// during that call. It goes on to compare the returned status, the adapter context, the card and
// the error log. Tests that run several cases call restart() before each, so that one case's
// settings do not reach the next.
class InitializeTest : public CardFixture {
  protected:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
    }
};

TEST_F(InitializeTest, StartsTheCardDozingAndDisconnected) {
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    Adapter* a = context(m);
    // Port and interrupt come from the resources that the default setup hands over; nothing in the
    // registry names them here.
    EXPECT_EQ(a->IoBaseAddress, kPortBase);
    EXPECT_EQ(a->InterruptNumber, kIrq);
    EXPECT_EQ(m.busType(), NdisInterfacePcMcia);
    EXPECT_EQ(a->State, STATE_DOZE);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE);
    EXPECT_EQ(card.firmware(), Firmware::Rom);
    EXPECT_EQ(a->CardIdentity[0], 2);
    EXPECT_EQ(a->CardIdentity[1], 0x0362);
    // The fallback value, used as this test gives the card no attribute for it.
    EXPECT_EQ(a->MaxMulticast, 16u);
    EXPECT_EQ(a->DropMask, 7u);
    EXPECT_EQ(a->MediaState, MEDIA_DISCONNECTED);
    EXPECT_EQ(a->LinkSpeed, 11000000u);
    EXPECT_EQ(a->TxHeader[0], 8);
    // The LLC/SNAP prefix of RFC 1042: AA AA 03 and a zero organization code. The protocol type
    // that follows it differs from packet to packet and so is not part of this.
    EXPECT_EQ(std::vector<uint8_t>(a->TxSnapHeader, a->TxSnapHeader + 6),
              (std::vector<uint8_t>{0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00}));
    // NDIS expects a status indication to be closed by a completion, so one change of the media
    // state makes two entries, in this order.
    ASSERT_EQ(m.statusEvents().size(), 2u);
    EXPECT_EQ(m.statusEvents()[0].kind, ndis::StatusEvent::Indicate);
    EXPECT_EQ(m.statusEvents()[0].status, NDIS_STATUS_MEDIA_DISCONNECT);
    EXPECT_EQ(m.statusEvents()[1].kind, ndis::StatusEvent::Complete);
    EXPECT_TRUE(host->errorLog().empty());
    EXPECT_EQ(AdapterList, a);
}

TEST_F(InitializeTest, SelectsThe8023MediumWhereverItIs) {
    auto s = setup();
    s.media = {NdisMediumFddi, NdisMediumWan, NdisMedium802_3};
    auto& m = initialize(s);
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    // The driver answers with the index into the offered array, not with the medium's own value;
    // 802.3 is third here, so the index is 2.
    EXPECT_EQ(m.selectedMedium(), 2u);
}

TEST_F(InitializeTest, RefusesMediaWithout8023AndLogsNothing) {
    auto s = setup();
    s.media = {NdisMedium802_5, NdisMediumFddi};
    auto& m = initialize(s);
    EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_UNSUPPORTED_MEDIA);
    EXPECT_TRUE(host->errorLog().empty());
    // The medium is checked before the adapter context is allocated, so a refusal leaves nothing
    // to release.
    EXPECT_EQ(host->allocations(), 0u);
}

TEST_F(InitializeTest, ContextThatCannotBeAllocatedFailsWithResources) {
    // The number is how many allocations still succeed. With 0 the very first one fails, which is
    // the adapter context, and the start ends in RESOURCES without a log entry.
    host->faults().failAllocationAfter = 0;
    auto& m = initialize();
    EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_RESOURCES);
    EXPECT_TRUE(host->errorLog().empty());
}

// One registry setting and the mode flag it controls. An empty value means that the parameter is
// absent, which tests the default.
struct OptionCase {
    const char* name;
    std::optional<DWORD> value;
    uint32_t flag;
    bool set;
};

TEST_F(InitializeTest, OptionFlagsFollowTheRegistry) {
    // Any value other than 0 turns an option on, as 7 and 2 show. Timeouts are on when nothing is
    // said, both hints are off.
    const OptionCase cases[] = {
        {"TimeoutsOn", std::nullopt, FLAG_TIMEOUTS, true},
        {"TimeoutsOn", 0, FLAG_TIMEOUTS, false},
        {"TimeoutsOn", 7, FLAG_TIMEOUTS, true},
        {"HintOnReset", std::nullopt, FLAG_HINT_ON_RESET, false},
        {"HintOnReset", 1, FLAG_HINT_ON_RESET, true},
        {"HintOnBadRef", std::nullopt, FLAG_HINT_ON_BAD_REF, false},
        {"HintOnBadRef", 2, FLAG_HINT_ON_BAD_REF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.value ? "=" + std::to_string(*c.value) : " absent"));
        // Has to come before setDword: the restart clears what the previous case left, and an
        // absent parameter has to be really absent.
        restart();
        if (c.value)
            setDword(c.name, *c.value);
        auto& m = initialize();
        ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
        EXPECT_EQ((context(m)->ModeFlags & c.flag) != 0, c.set);
    }
}

TEST_F(InitializeTest, NumericParametersAndTheirDefaults) {
    // The registry gives the speed in units of 1000 bits per second and the adapter keeps bits per
    // second: 2000 becomes 2000000.
    setDword("LinkSpeed", 2000);
    setDword("WaitDelay", 3);
    // Just the low byte counts: 0x101 is kept as 1, which is NdisInterfaceIsa.
    setDword("BusType", 0x101);
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(context(m)->LinkSpeed, 2000000u);
    EXPECT_EQ(context(m)->WaitDelay, 3u);
    EXPECT_EQ(context(m)->BusType, 1);
    EXPECT_EQ(m.busType(), NdisInterfaceIsa);
}

TEST_F(InitializeTest, MaxMulticastComesFromTheCardOr16) {
    // Set before initialize() because the driver asks the card for this limit during start-up.
    // Without an answer it uses 16.
    card.setAttribute(0x10A, 20);
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(context(m)->MaxMulticast, 20u);
}

TEST_F(InitializeTest, LaterResourceDescriptorsWin) {
    auto s = setup();
    // Two ports and two interrupts are listed. Each later descriptor replaces the earlier one of
    // its kind, so 0x200 and 5 are dropped.
    s.resources = std::vector{ndis::portResource(0x200), ndis::interruptResource(5),
                              ndis::portResource(kPortBase), ndis::interruptResource(kIrq)};
    auto& m = initialize(s);
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(m.portBase(), kPortBase);
    EXPECT_EQ(m.interruptVector(), kIrq);
}

TEST_F(InitializeTest, WithoutBusResourcesTheRegistryNamesThem) {
    setDword("IoBaseAddress", kPortBase);
    // The text is read as hexadecimal, so "a" stands for 10.
    setString("InterruptNumber", "a");
    auto s = setup();
    // Takes the resource list away altogether, which is what makes the driver turn to the
    // registry.
    s.resources.reset();
    auto& m = initialize(s);
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(context(m)->IoBaseAddress, kPortBase);
    EXPECT_EQ(context(m)->InterruptNumber, 10);
}

TEST_F(InitializeTest, DownloadWithoutImageNameStartsTheBuiltInFirmware) {
    setDword("DownloadFirmware", 1);
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    // The request to download is withdrawn when no image is named: the flag goes away, no block is
    // sent and the card runs its ROM firmware.
    EXPECT_FALSE(context(m)->ModeFlags & FLAG_DOWNLOAD);
    EXPECT_TRUE(card.blocks().empty());
    EXPECT_EQ(card.firmware(), Firmware::Rom);
}

TEST_F(InitializeTest, DownloadsTheImageAndKeepsItsCopy) {
    // The three numbers are what the card reports as identity words 1 to 3 once this image runs,
    // so the identity below proves that the image was started and not the ROM.
    const auto image = emulator::buildFirmwareImage({0x0363, 2, 7}, 1000);
    downloadImage("kran.bin", image);
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    Adapter* a = context(m);
    EXPECT_EQ(card.firmware(), Firmware::Ram);
    EXPECT_THAT(std::vector<uint16_t>(a->CardIdentity, a->CardIdentity + 4),
                ElementsAre(2, 0x0363, 2, 7));
    // Checked first with ASSERT, as the comparison below reads image.size() bytes from the
    // driver's copy and would run past a shorter one.
    ASSERT_EQ(a->FirmwareLength, image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), a->FirmwareImage));
    EXPECT_THAT(card.pokes(), ElementsAre(::testing::FieldsAre(0xFF81, 0x008B)));
}

// 32768-byte blocks at growing word offsets, each announced by its length - 2.
TEST_F(InitializeTest, LargeImageGoesInBlocks) {
    // The builder adds 22 bytes of its own, so the file is 70000 bytes long. That is two full
    // blocks and a rest of 70000 - 65536 = 4464 bytes.
    downloadImage("kran.bin", emulator::buildFirmwareImage({0x0362, 1, 4}, 70000 - 22));
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(card.blocks().size(), 3u);
    // Offsets count words: a block of 32768 bytes moves them on by 16384. Lengths count bytes,
    // less 2: 32766 for a full block and 4462 for the last.
    const uint32_t offsets[] = {0, 16384, 32768};
    const uint32_t lengths[] = {32766, 32766, 4462};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(card.blocks()[i].offset, offsets[i]);
        EXPECT_EQ(card.blocks()[i].lengthWord, lengths[i]);
    }
    EXPECT_EQ(card.firmware(), Firmware::Ram);
}

// An odd image ends in a word whose padding byte is 0; the card refuses what is no image.
TEST_F(InitializeTest, TinyOddImageIsOneBlockAndFailsTheStart) {
    downloadImage("kran.bin", {0x11, 0x22, 0x33, 0x44, 0x55});
    auto& m = initialize();
    // The block is sent in full before the card turns it down, so the start fails with a hardware
    // error and not with one about the configuration.
    EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_FAILURE);
    ASSERT_EQ(card.blocks().size(), 1u);
    EXPECT_EQ(card.blocks()[0].offset, 0u);
    // Five bytes are padded to 6, and 6 - 2 is 4. The last word holds 0x55 in its low byte and the
    // zero padding above it.
    EXPECT_EQ(card.blocks()[0].lengthWord, 4u);
    EXPECT_THAT(std::vector<uint16_t>(card.memory().begin(), card.memory().begin() + 3),
                ElementsAre(0x2211, 0x4433, 0x0055));
    EXPECT_THAT(errorCodes(), ElementsAre(NDIS_ERROR_CODE_HARDWARE_FAILURE));
}

TEST_F(InitializeTest, FirmwareNameFormsNameTheSameFile) {
    const auto image = emulator::buildFirmwareImage({0x0362, 3, 1}, 64);
    writeFile("fw.ab", image);
    setDword("DownloadFirmware", 1);
    // 16-bit text: the host hands over 10 bytes without terminator.
    setString("FirmwareImage", "fw.ab");
    auto& wide = initialize();
    ASSERT_EQ(wide.initializeStatus(), NDIS_STATUS_SUCCESS);
    // Word 2 is the 3 given to the image builder above, so this very file was found under the
    // 16-bit name and is running.
    EXPECT_EQ(context(wide)->CardIdentity[2], 3);
    host->halt(wide);
}

// Derives from CardFixture directly, since InitializeTest already starts the host in SetUp and
// would leave no chance to pass the options.
class AnsiConfigurationTest : public CardFixture {};

// 8-bit text: the wrapper hands over 6 bytes with the terminator.
TEST_F(AnsiConfigurationTest, EightBitFirmwareNameNamesTheFile) {
    ndis::HostOptions options;
    options.ansiConfigurationStrings = true;
    startHost(options);
    writeFile("fw.ab", emulator::buildFirmwareImage({0x0362, 3, 1}, 64));
    setDword("DownloadFirmware", 1);
    setString("FirmwareImage", "fw.ab");
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(card.firmware(), Firmware::Ram);
    EXPECT_EQ(context(m)->CardIdentity[2], 3);
}

// One way to make the start fail. arrange gets the fixture after the restart, so its faults and
// settings apply to the host and card of this case; code is the one entry expected in the error
// log.
struct FailureCase {
    const char* what;
    std::function<void(InitializeTest&)> arrange;
    NDIS_ERROR_CODE code;
};

TEST_F(InitializeTest, EveryFailureLogsItsCodeAndReleasesWhatWasClaimed) {
    // One character above the 239 that the name buffer can hold with its terminator.
    const std::string tooLong(240, 'x');
    const FailureCase cases[] = {
        {"configuration", [](auto& t) { t.host->faults().openConfigurationFails = true; },
         NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION},
        {"port conflict", [](auto& t) { t.host->faults().portRangeConflict = true; },
         NDIS_ERROR_CODE_RESOURCE_CONFLICT},
        {"port range", [](auto& t) { t.host->faults().portRangeFails = true; },
         NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS},
        {"interrupt", [](auto& t) { t.host->faults().interruptFails = true; },
         NDIS_ERROR_CODE_INTERRUPT_CONNECT},
        {"signature", [](auto& t) { t.card.faults().signature = 0x5A50; },
         NDIS_ERROR_CODE_BAD_VERSION},
        {"missing image file",
         [](auto& t) {
             // The download is asked for and named, but no such file was written. Unlike a missing
             // name, which falls back to the ROM firmware, this fails the start.
             t.setDword("DownloadFirmware", 1);
             t.setString("FirmwareImage", "absent.bin");
         },
         NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER},
        {"image not mapped",
         [](auto& t) {
             t.downloadImage("kran.bin", {1, 2, 3, 4});
             t.host->faults().mapFileFails = true;
         },
         NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER},
        {"image copy not allocated",
         [](auto& t) {
             t.downloadImage("kran.bin", {1, 2, 3, 4});
             // One allocation still succeeds, the adapter context. The second, for the copy of the
             // image, fails.
             t.host->faults().failAllocationAfter = 1;
         },
         NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER},
        {"name longer than 239",
         [&](auto& t) {
             t.setDword("DownloadFirmware", 1);
             t.setString("FirmwareImage", tooLong);
         },
         NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER},
        {"empty image", [](auto& t) { t.downloadImage("kran.bin", {}); },
         NDIS_ERROR_CODE_HARDWARE_FAILURE},
        {"never ready", [](auto& t) { t.card.faults().neverReady = true; },
         NDIS_ERROR_CODE_HARDWARE_FAILURE},
        {"identity of 6 bytes",
         [](auto& t) {
             // Word 0 is the accepted 2, so the record is turned down for its length: 6 bytes are
             // too few.
             t.card.faults().identity = emulator::RawIdentity{6, {2, 0x362, 1}};
         },
         NDIS_ERROR_CODE_HARDWARE_FAILURE},
        {"identity word 0 is 3",
         [](auto& t) {
             // The reverse of the case above: the record has its four words, but word 0 is not 2.
             t.card.faults().identity = emulator::RawIdentity{8, {3, 0x362, 1, 0}};
         },
         NDIS_ERROR_CODE_HARDWARE_FAILURE},
        {"identity longer than 32 bytes",
         [](auto& t) {
             // 17 words are 34 bytes, one word more than the buffer of 32 bytes takes. Word 0 is a
             // valid 2, so the length alone decides.
             t.card.faults().identity = emulator::RawIdentity{34, std::vector<uint16_t>(17, 2)};
         },
         NDIS_ERROR_CODE_HARDWARE_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // After restart(), which would otherwise wipe out the faults set here.
        c.arrange(*this);
        auto& m = initialize();
        EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_FAILURE);
        // Exactly one entry: a failure deep in the start must not be logged a second time on the
        // way out.
        EXPECT_THAT(errorCodes(), ElementsAre(c.code));
        EXPECT_THAT(host->errorLog()[0].values, ElementsAre(0u));
        EXPECT_FALSE(m.portsClaimed());
        EXPECT_FALSE(m.interruptRegistered());
        // Both the context and the image copy have to be freed, however far the start had come,
        // and the adapter must not stay in the global list, where it would dangle.
        EXPECT_EQ(host->bytesInUse(), 0u);
        EXPECT_EQ(AdapterList, nullptr);
    }
}

TEST_F(InitializeTest, HaltHoldsTheCardAndReleasesEverything) {
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    const uint16_t before = card.control();
    host->halt(m);
    // The halt sets 0x8000 and 0x0020, clears the low five bits and keeps the rest. A control word
    // of 0x0031, for example, would end as 0x8020.
    EXPECT_EQ(card.control(), static_cast<uint16_t>((before | 0x8020) & 0xFFE0));
    EXPECT_EQ(card.interruptMask(), MASK_OFF);
    EXPECT_FALSE(m.portsClaimed());
    EXPECT_FALSE(m.interruptRegistered());
    EXPECT_EQ(host->bytesInUse(), 0u);
    // This was the last adapter, so the wrapper goes as well.
    EXPECT_TRUE(host->wrapperTerminated());
}

TEST_F(InitializeTest, OnlyTheLastHaltTerminatesTheWrapper) {
    emulator::Card second;
    // The second card needs a port range and an interrupt of its own, and both cards share the one
    // host and driver.
    host->bus().attach(0x340, 16, 11, second);
    auto& first = initialize();
    auto& other = initialize(setup(0x340, 11));
    ASSERT_EQ(first.initializeStatus(), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(other.initializeStatus(), NDIS_STATUS_SUCCESS);
    // A new adapter is put at the head of the list, so the one started last comes first and points
    // to the older one.
    EXPECT_EQ(AdapterList, context(other));
    EXPECT_EQ(AdapterList->Next, context(first));
    // Halting the older adapter removes the tail of the list. The head and the wrapper have to
    // survive, as the other adapter still uses them.
    host->halt(first);
    EXPECT_FALSE(host->wrapperTerminated());
    EXPECT_EQ(AdapterList, context(other));
    EXPECT_EQ(AdapterList->Next, nullptr);
    host->halt(other);
    EXPECT_TRUE(host->wrapperTerminated());
    EXPECT_EQ(AdapterList, nullptr);
}

// Requests, queries, sets, sends, frames, events, hang checks and a reset between
// initialize and halt: none allocates.
TEST_F(InitializeTest, NothingIsAllocatedAfterInitialize) {
    downloadImage("kran.bin", emulator::buildFirmwareImage({0x0362, 1, 4}, 4000));
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    ndis::RecordingProtocol protocol;
    host->bind(m, protocol);
    // Taken after the binding, so that allocations made by start-up and by bind() do not count.
    // From here on the number must not move.
    const uint64_t allocations = host->allocations();

    std::vector<std::shared_ptr<kranman::Request>> requests;
    // Keeps each request for the check at the end, and pumps the interrupts so that the driver can
    // work on one before the next arrives.
    auto submit = [&](uint32_t code, std::vector<uint8_t> input, uint32_t capacity) {
        requests.push_back(kranman.submit(kranman.adapters().back(), code, input, capacity));
        host->pumpInterrupts();
    };
    submit(REQ_SCAN, std::vector<uint8_t>(0x5C, 0), 8);
    submit(REQ_GET_ATTRIBUTE, {0, 0, 0, 0, 0x04, 0x04, 0, 0}, 64);
    submit(REQ_READ_STATISTICS, {}, 128);
    submit(REQ_SET_STATION_WORD, {0, 0, 0, 0, 2, 0, 0, 0, 0, 9, 5, 0}, 8);
    uint8_t address[6];
    // The query and the set below both return pending: the driver accepts them and completes them
    // later.
    EXPECT_EQ(host->query(m, OID_802_3_CURRENT_ADDRESS, address, 6).status, NDIS_STATUS_PENDING);
    const uint8_t list[6] = {0x01, 0x00, 0x5E, 0, 0, 1};
    EXPECT_EQ(host->set(m, OID_802_3_MULTICAST_LIST, list, 6).status, NDIS_STATUS_PENDING);
    ndis::OwnedPacket packet(std::vector<uint8_t>(60, 0x11), {60});
    host->send(m, packet.packet());
    card.injectRawFrame(28, std::vector<uint16_t>(14, 0));
    card.raiseInfoEvent(6, std::vector<uint8_t>(4, 0));
    host->pumpInterrupts();
    for (int i = 0; i < 3; ++i)
        host->checkForHang(m);
    // The fatal event does not reset the card by itself. The next hang check reports it, and the
    // host then carries out the reset whose status is compared below.
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    EXPECT_EQ(host->checkForHang(m).resetStatus, NDIS_STATUS_SUCCESS);
    host->pumpInterrupts();
    // Asks just whether each request was called back, not how it ended: some of them may fail, but
    // none may be left open.
    for (auto& r : requests)
        EXPECT_TRUE(r->completed());
    EXPECT_EQ(host->allocations(), allocations);

    host->halt(m);
    // Releasing must not allocate either, so the count is compared once more after the halt.
    EXPECT_EQ(host->allocations(), allocations);
    EXPECT_EQ(host->bytesInUse(), 0u);
}

TEST_F(InitializeTest, DriverEntryGivesTheWrapperBackWhenRegistrationFails) {
    // The old host is destroyed before the new one is built. A plain assignment would construct
    // the new one first and have two alive at once.
    host.reset();
    host = std::make_unique<ndis::Host>();
    // Set before startDriver(), because the driver registers its miniport while its entry routine
    // runs.
    host->faults().registerMiniportFails = true;
    EXPECT_EQ(startDriver(), NDIS_STATUS_FAILURE);
    EXPECT_FALSE(host->miniportRegistered());
    EXPECT_TRUE(host->wrapperTerminated());
    // Without a registered miniport no adapter can come up afterwards.
    EXPECT_NE(initialize().initializeStatus(), NDIS_STATUS_SUCCESS);
}

}  // namespace
}  // namespace test
