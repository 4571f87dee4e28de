// The miniport host as a small test miniport sees it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ndis/host.h"
#include "platform/win32/registry/registry.h"

namespace {

using ::testing::ElementsAre;

// The device and the driver both use the 16 ports from here, 0x280 to 0x28F.
constexpr uint32_t kBase = 0x280;
constexpr uint32_t kIrq = 5;
constexpr const char* kKey = "SYSTEM\\Test\\Parameters";

// A device whose line rises on demand and falls when the driver writes port 0.
class LineDevice final : public ndis::PortDevice {
  public:
    // The value depends on the offset within the window, so a read shows which offset the bus
    // passed on: offset 6 gives 0x106.
    uint16_t readPort(uint32_t offset) override { return static_cast<uint16_t>(offset + 0x100); }
    // Port 2 raises the line without notifying anyone, unlike raise(). The host then has to notice
    // the line by itself.
    void writePort(uint32_t offset, uint16_t) override {
        if (offset == 0 && clears)
            line = false;
        if (offset == 2)
            line = true;
    }
    bool interruptLine() const override { return line; }
    void raise() {
        // The line must be up before the notification, because the listener may pump interrupts at
        // once and would find nothing to serve.
        line = true;
        notifyInterrupt();
    }
    bool line = false;
    // Set to false, this models a device whose interrupt the driver cannot acknowledge.
    bool clears = true;
};

// The test miniport: registers ports and interrupt, and records its handler calls.
struct Miniport {
    std::vector<std::string> calls;
    NDIS_MINIPORT_INTERRUPT interrupt{};
    NDIS_HANDLE handle = nullptr;
    bool raiseDuringInitialize = false;
    int context = 0;
};
// The handlers are plain functions that get no pointer to the test, so they find their state here.
// It must point to a live Miniport whenever a handler may run.
Miniport* miniport;

void Disable(NDIS_HANDLE) {
    miniport->calls.push_back("disable");
}
void Enable(NDIS_HANDLE) {
    miniport->calls.push_back("enable");
}
void Handle(NDIS_HANDLE) {
    miniport->calls.push_back("handle");
    // Acknowledges the interrupt: writing port 0 lowers the line, without which the host would see
    // it still raised after the handler.
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(uintptr_t{kBase}), 0);
}
// Gives back what Initialize registered, the interrupt before the ports, with the same base and
// length.
void Halt(NDIS_HANDLE) {
    NdisMDeregisterInterrupt(&miniport->interrupt);
    NdisMDeregisterIoPortRange(miniport->handle, kBase, 16, nullptr);
    NdisTerminateWrapper(nullptr, nullptr);
}
NDIS_STATUS Initialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle,
                       NDIS_HANDLE) {
    *selected = 0;
    // Kept because Halt needs the adapter handle to return the port range.
    miniport->handle = handle;
    NdisMSetAttributes(handle, &miniport->context, FALSE, NdisInterfaceIsa);
    PVOID ports;
    NDIS_STATUS s = NdisMRegisterIoPortRange(&ports, handle, kBase, 16);
    if (s != NDIS_STATUS_SUCCESS)
        return s;
    s = NdisMRegisterInterrupt(&miniport->interrupt, handle, kIrq, kIrq, FALSE, FALSE,
                               NdisInterruptLatched);
    if (s != NDIS_STATUS_SUCCESS)
        return s;
    // A line raised inside a handler is served after the handler, never inside it.
    if (miniport->raiseDuringInitialize) {
        // Raises the line from inside a handler. The entry pushed next has to come first in the
        // record, which proves that the interrupt waited for Initialize to return.
        WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(uintptr_t{kBase + 2}), 1);
        miniport->calls.push_back("initialize done");
    }
    return NDIS_STATUS_SUCCESS;
}
NDIS_STATUS Entry(PVOID driverObject, PVOID registryPath) {
    NDIS_HANDLE wrapper;
    NdisInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
    // Zeroed, so the handlers not assigned below stay null.
    NDIS_MINIPORT_CHARACTERISTICS c{};
    c.MajorNdisVersion = 3;
    c.DisableInterruptHandler = Disable;
    c.EnableInterruptHandler = Enable;
    c.HandleInterruptHandler = Handle;
    c.HaltHandler = Halt;
    c.InitializeHandler = Initialize;
    return NdisMRegisterMiniport(wrapper, &c, sizeof(c));
}

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        // Set before a host exists, so no handler can run without its state.
        miniport = &state;
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("ndis-host-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        host = std::make_unique<ndis::Host>(ndis::HostOptions{.fileDirectory = dir.string()});
        host->bus().attach(kBase, 16, kIrq, device);
        // Looks up the host member at the time of the call, so the listener still works after a
        // derived fixture replaces the host.
        device.setInterruptListener([this] { host->pumpInterrupts(); });
    }
    void TearDown() override {
        // The host goes first, while the device, the miniport state and the file directory it was
        // given still exist.
        host.reset();
        std::filesystem::remove_all(dir);
    }
    // Registers the driver and then initializes one adapter, in that order, since Entry supplies
    // the handler that initialize runs. The setup names kKey whether or not a test has created
    // that key.
    ndis::MiniportAdapter& start() {
        EXPECT_EQ(host->startDriver(Entry), NDIS_STATUS_SUCCESS);
        ndis::AdapterSetup s;
        s.parametersKey = kKey;
        auto& m = host->initialize(s);
        EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
        return m;
    }

    Miniport state;
    LineDevice device;
    std::filesystem::path dir;
    std::unique_ptr<ndis::Host> host;
};

TEST_F(HostTest, DeferredHandlerIsBracketedByDisableAndEnable) {
    start();
    // The listener pumps at once, so the whole sequence has run by the time raise() returns. The
    // write in Handle is what lowers the line.
    device.raise();
    EXPECT_THAT(state.calls, ElementsAre("disable", "handle", "enable"));
    EXPECT_FALSE(device.line);
}

TEST_F(HostTest, LineRaisedInsideAHandlerIsServedAfterIt) {
    // Has to be set before start(), which runs Initialize and reads it there.
    state.raiseDuringInitialize = true;
    start();
    EXPECT_THAT(state.calls, ElementsAre("initialize done", "disable", "handle", "enable"));
}

// Raised while no handler runs and another device's window was the last one accessed, with
// nobody to pump: the next call into the miniport serves it when it returns.
TEST_F(HostTest, LineRaisedBetweenHandlersIsServedAfterTheNextOne) {
    start();
    LineDevice other;
    host->bus().attach(kBase + 0x40, 16, kIrq + 1, other);
    host->bus().read(kBase + 0x40);
    host->runSerialised([] {});  // a look with the other device's window the last one
    // Silences the notification, so raising the line does not pump by itself and the record stays
    // empty at first.
    device.setInterruptListener([] {});
    device.raise();
    EXPECT_THAT(state.calls, testing::IsEmpty());
    // Even an empty call is enough: the host checks the line when the call returns.
    host->runSerialised([] {});
    EXPECT_THAT(state.calls, ElementsAre("disable", "handle", "enable"));
    EXPECT_FALSE(device.line);
}

TEST_F(HostTest, LineThatNeverFallsIsCutShort) {
    start();
    device.clears = false;
    device.raise();
    // The line stays up after every handler run, so the host has to give up at some point. It
    // counts that as one storm, and more than 3 recorded calls show that the disable, handle,
    // enable round was repeated first.
    EXPECT_EQ(host->interruptStorms(), 1u);
    EXPECT_GT(state.calls.size(), 3u);
}

TEST_F(HostTest, PortsDecodeRelativeToTheirDeviceAndFloatElsewhere) {
    EXPECT_EQ(host->bus().read(kBase + 6), 0x106);
    // Offset 16 is the first port past the window. Ports with no device read as all ones.
    EXPECT_EQ(host->bus().read(kBase + 16), 0xFFFF);
    EXPECT_EQ(host->bus().read(0), 0xFFFF);
}

TEST_F(HostTest, OverlappingPortRangesConflict) {
    start();
    PVOID ports;
    ndis::AdapterSetup s;
    // Initialize runs for this adapter too and asks for ports that the first one holds, so its
    // status is not expected to be a success and start() is not used. The adapter still serves as
    // an owner for the requests below.
    auto& other = host->initialize(s);
    // Ports 0x288 to 0x297 overlap the held 0x280 to 0x28F in their first half. The range from
    // 0x290 merely touches it and is granted.
    EXPECT_EQ(NdisMRegisterIoPortRange(&ports, &other, kBase + 8, 16),
              NDIS_STATUS_RESOURCE_CONFLICT);
    EXPECT_EQ(NdisMRegisterIoPortRange(&ports, &other, kBase + 16, 16), NDIS_STATUS_SUCCESS);
}

TEST_F(HostTest, StallsAdvanceOnlyTheHostClock) {
    KeStallExecutionProcessor(20000);
    KeStallExecutionProcessor(10);
    // The stalls add up, 20000 + 10, on a clock kept by the host.
    EXPECT_EQ(host->microseconds(), 20010u);
}

TEST_F(HostTest, FreshMemoryIsNotClearedAndIsCounted) {
    PVOID block;
    ASSERT_EQ(NdisAllocateMemory(&block, 64, 0, HighestAcceptableMax), NDIS_STATUS_SUCCESS);
    // A nonzero first byte exposes a driver that relies on cleared memory.
    EXPECT_NE(static_cast<uint8_t*>(block)[0], 0);
    EXPECT_EQ(host->bytesInUse(), 64u);
    // Zero more allocations may succeed, so the very next one is refused.
    host->faults().failAllocationAfter = 0;
    PVOID refused;
    EXPECT_EQ(NdisAllocateMemory(&refused, 8, 0, HighestAcceptableMax), NDIS_STATUS_FAILURE);
    NdisFreeMemory(block, 64, 0);
    EXPECT_EQ(host->bytesInUse(), 0u);
    // Counts granted allocations: the refused one is not included, and freeing does not lower the
    // number.
    EXPECT_EQ(host->allocations(), 1u);
}

TEST_F(HostTest, MisusedMemoryAndLocksStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each statement dies in a child process, so its block or lock leaves nothing behind in this
    // one.
    EXPECT_DEATH(
        {
            PVOID block;
            NdisAllocateMemory(&block, 64, 0, HighestAcceptableMax);
            NdisFreeMemory(block, 32, 0);
        },
        "freed as 32 bytes");
    EXPECT_DEATH(
        {
            NDIS_SPIN_LOCK lock;
            NdisAllocateSpinLock(&lock);
            NdisAcquireSpinLock(&lock);
            NdisAcquireSpinLock(&lock);
        },
        "acquired twice");
    EXPECT_DEATH(
        {
            NDIS_SPIN_LOCK lock;
            NdisAllocateSpinLock(&lock);
            NdisReleaseSpinLock(&lock);
        },
        "non-owner");
}

// Lengths are in bytes, two per character, so "fw.bin" gives 12 without a terminator. The result
// points into text, which therefore has to outlive it.
NDIS_STRING Name(std::u16string& text) {
    return {static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2),
            text.data()};
}

TEST_F(HostTest, FilesAreFoundByPlainNameOnly) {
    std::ofstream(dir / "fw.bin") << "image";
    // Neither is waited for.
    ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.bin");
    // Existing entries that are not regular files give a reading error, while anything that is not
    // a plain name counts as not found. That is why ".." differs from folder.bin although both are
    // directories, and why ../fw.bin is refused by its form.
    const std::pair<std::u16string, NDIS_STATUS> cases[] = {
        {u"fw.bin", NDIS_STATUS_SUCCESS},
        {u"fifo.bin", NDIS_STATUS_ERROR_READING_FILE},
        {u"folder.bin", NDIS_STATUS_ERROR_READING_FILE},
        {u"../fw.bin", NDIS_STATUS_FILE_NOT_FOUND},
        {u"sub/fw.bin", NDIS_STATUS_FILE_NOT_FOUND},
        {u"sub\\fw.bin", NDIS_STATUS_FILE_NOT_FOUND},
        {u"..", NDIS_STATUS_FILE_NOT_FOUND},
        {u"absent", NDIS_STATUS_FILE_NOT_FOUND},
    };
    // Copies each pair, because Name needs a string it can point into without const.
    for (auto [text, expected] : cases) {
        NDIS_STRING name = Name(text);
        NDIS_STATUS status;
        NDIS_HANDLE file;
        UINT length = 0;
        NdisOpenFile(&status, &file, &length, &name, HighestAcceptableMax);
        EXPECT_EQ(status, expected);
        // A failed open gives no file to map or close.
        if (status != NDIS_STATUS_SUCCESS)
            continue;
        EXPECT_EQ(length, 5u);
        PVOID mapped;
        NdisMapFile(&status, &mapped, file);
        ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
        EXPECT_EQ(std::string(static_cast<char*>(mapped), 5), "image");
        // A file can be mapped once at a time, and the first mapping is still in place here.
        NdisMapFile(&status, &mapped, file);
        EXPECT_EQ(status, NDIS_STATUS_FAILURE) << "mapped twice";
        NdisUnmapFile(file);
        NdisCloseFile(file);
    }
}

class ConfigurationTest : public HostTest {
  protected:
    // The data is stored byte for byte, so callers include the terminator of a string value
    // themselves.
    void set(const char* name, DWORD type, const std::string& data) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    PNDIS_CONFIGURATION_PARAMETER read(NDIS_HANDLE config, std::u16string name,
                                       NDIS_PARAMETER_TYPE type) {
        NDIS_STRING keyword = Name(name);
        NDIS_STATUS status;
        PNDIS_CONFIGURATION_PARAMETER value = nullptr;
        NdisReadConfiguration(&status, &value, config, &keyword, type);
        // Turns any failed read into null, which lets the tests check a refusal without looking at
        // the status.
        return status == NDIS_STATUS_SUCCESS ? value : nullptr;
    }
    NDIS_HANDLE open(ndis::MiniportAdapter& m) {
        NDIS_STATUS status;
        NDIS_HANDLE config;
        NdisOpenConfiguration(&status, &config, &m);
        EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
        return config;
    }
};

// The registry's error, other than a missing key, is no empty configuration.
TEST_F(ConfigurationTest, ARegistryErrorIsAFailureWithItsReason) {
    EXPECT_EQ(host->startDriver(Entry), NDIS_STATUS_SUCCESS);
    ndis::AdapterSetup setup;
    // The literal holds two backslashes in a row, which makes a path with an empty level. The
    // registry rejects such a path instead of reporting the key as missing.
    setup.parametersKey = "SYSTEM\\\\Empty level";
    auto& m = host->initialize(setup);
    NDIS_STATUS status;
    NDIS_HANDLE config = nullptr;
    NdisOpenConfiguration(&status, &config, &m);
    EXPECT_EQ(status, NDIS_STATUS_FAILURE);
    EXPECT_NE(m.configurationFailure().find("registry error 161"), std::string::npos)
        << m.configurationFailure();
}

TEST_F(ConfigurationTest, TypedValuesAndTheirConversions) {
    set("Dword", REG_DWORD, std::string("\x2A\0\0\0", 4));
    set("HexText", REG_SZ, std::string("1a\0", 3));
    set("DecimalText", REG_SZ, std::string("300\0", 4));
    set("Name", REG_SZ, std::string("kran.bin\0", 9));
    auto& m = start();
    NDIS_HANDLE config = open(m);
    ASSERT_NE(read(config, u"DWORD", NdisParameterInteger), nullptr) << "names ignore case";
    // The four bytes 2A 00 00 00 are the little-endian value 42. A DWORD is returned as it is,
    // even when read as a hex integer.
    EXPECT_EQ(read(config, u"Dword", NdisParameterHexInteger)->ParameterData.IntegerData, 42u);
    // The requested type decides how text is parsed: "1a" is 26 in hex but no decimal number, so
    // the next read is refused instead of stopping after the 1.
    EXPECT_EQ(read(config, u"HexText", NdisParameterHexInteger)->ParameterData.IntegerData, 26u);
    EXPECT_EQ(read(config, u"HexText", NdisParameterInteger), nullptr);
    EXPECT_EQ(read(config, u"DecimalText", NdisParameterInteger)->ParameterData.IntegerData, 300u);
    // A number is not turned into text for a string request.
    EXPECT_EQ(read(config, u"Dword", NdisParameterString), nullptr);
    EXPECT_EQ(read(config, u"Absent", NdisParameterInteger), nullptr);
    auto* name = read(config, u"Name", NdisParameterString);
    ASSERT_NE(name, nullptr);
    // Eight characters of two bytes each. The terminator is not part of the length.
    EXPECT_EQ(name->ParameterData.StringData.Length, 16);
    EXPECT_EQ(std::u16string(name->ParameterData.StringData.Buffer, 8), u"kran.bin");
    NdisCloseConfiguration(config);
}

TEST_F(ConfigurationTest, MissingKeyIsAnEmptyConfiguration) {
    auto& m = start();
    // Nothing has created the key, yet opening succeeds and the individual reads are what fail.
    NDIS_HANDLE config = open(m);
    EXPECT_EQ(read(config, u"Anything", NdisParameterInteger), nullptr);
    NdisCloseConfiguration(config);
}

TEST_F(ConfigurationTest, ResourceListIntoASmallBuffer) {
    ndis::AdapterSetup s;
    s.resources = std::vector{ndis::portResource(0x300), ndis::interruptResource(9)};
    ASSERT_EQ(host->startDriver(Entry), NDIS_STATUS_SUCCESS);
    auto& m = host->initialize(s);
    // Aligned because the bytes are used as a resource list structure.
    alignas(8) uint8_t buffer[64];
    // On input this is the buffer's size. When that is too small, the call fails and writes back
    // the size needed, here 40, so a driver can retry with enough room.
    UINT size = 16;
    NDIS_STATUS status;
    auto* list = reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer);
    NdisMQueryAdapterResources(&status, &m, list, &size);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
    EXPECT_EQ(size, 40u);
    size = sizeof(buffer);
    NdisMQueryAdapterResources(&status, &m, list, &size);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(list->Count, 2u);
    // The descriptors keep the order of the setup, so the interrupt comes second.
    EXPECT_EQ(list->PartialDescriptors[1].u.Interrupt.Level, 9u);
}

class AnsiConfigurationTest : public ConfigurationTest {
  protected:
    void SetUp() override {
        ConfigurationTest::SetUp();
        // Destroys the first host before the next is built, so the two never exist together. A
        // bare assignment would construct the new one first. The device is not attached again, and
        // these tests access no ports.
        host.reset();
        host = std::make_unique<ndis::Host>(
            ndis::HostOptions{.fileDirectory = dir.string(), .ansiConfigurationStrings = true});
    }
};

TEST_F(AnsiConfigurationTest, StringsArriveAsEightBitTextWithTerminator) {
    set("Name", REG_SZ, std::string("fw.ab\0", 6));
    auto& m = start();
    NDIS_HANDLE config = open(m);
    auto* name = read(config, u"Name", NdisParameterString);
    ASSERT_NE(name, nullptr);
    // Five characters of one byte plus the terminator, which counts here, unlike in the 16-bit
    // form. The buffer is typed for wide text, so the test reads it through a cast.
    EXPECT_EQ(name->ParameterData.StringData.Length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->ParameterData.StringData.Buffer), 6),
              std::string("fw.ab\0", 6));
    NdisCloseConfiguration(config);
}

}  // namespace
