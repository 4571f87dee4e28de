// A driver under the miniport host, with emulated cards on the host's port bus.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/adapter/adapter.h"
#include "emulator/card/card.h"
#include "emulator/radio/medium.h"
#include "outside/kranman/kranman.h"
#include "platform/ndis/host.h"
#include "platform/win32/registry/registry.h"

namespace test {

constexpr uint32_t kPortBase = 0x300;
constexpr uint32_t kIrq = 10;

// Counts the driver's writes to each register of a card and forwards every access.
class RecordingPort final : public ndis::PortDevice {
  public:
    // The card's notifications are the port's: the bus tracks the port's line.
    explicit RecordingPort(emulator::Card& card) : card_(card) {
        card_.setInterruptListener([this] { notifyInterrupt(); });
    }
    uint16_t readPort(uint32_t offset) override { return card_.readPort(offset); }
    void writePort(uint32_t offset, uint16_t value) override {
        writes.push_back({offset, value});
        card_.writePort(offset, value);
    }
    void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) override {
        card_.readPortBuffer(offset, words, count);
    }
    void writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            writes.push_back({offset, words[i]});
        card_.writePortBuffer(offset, words, count);
    }
    bool interruptLine() const override { return card_.interruptLine(); }

    std::vector<uint16_t> writesTo(uint32_t offset) const {
        std::vector<uint16_t> values;
        for (auto& w : writes)
            if (w.offset == offset)
                values.push_back(w.value);
        return values;
    }

    struct Write {
        uint32_t offset;
        uint16_t value;
    };
    std::vector<Write> writes;

  private:
    emulator::Card& card_;
};

class CardFixture : public ::testing::Test {
  public:
    static constexpr const char* kParameters =
        "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";

    void SetUp() override { ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS); }

    // Starts the host and the driver; the card is mapped at kPortBase.
    void startHost(ndis::HostOptions options = {}) {
        files = std::filesystem::temp_directory_path() /
                ("kran-files-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(files);
        options.fileDirectory = files.string();
        host = std::make_unique<ndis::Host>(options);
        port = std::make_unique<RecordingPort>(card);
        host->bus().attach(kPortBase, 16, kIrq, *port);
        ASSERT_EQ(startDriver(), NDIS_STATUS_SUCCESS);
    }

    // The driver loaded afresh on the same machine and card, as after its last adapter
    // halted and took the wrapper with it.
    void reloadDriver() {
        const ndis::HostOptions options = host->options();
        host.reset();
        host = std::make_unique<ndis::Host>(options);
        host->bus().attach(kPortBase, 16, kIrq, *port);
        ASSERT_EQ(startDriver(), NDIS_STATUS_SUCCESS);
    }

    // A fresh machine: new card, new host, empty registry.
    void restart() {
        TearDown();
        // A card is not assignable (the air may know it): a new one in the same place.
        card.~Card();
        new (&card) emulator::Card();
        SetUp();
    }

    void TearDown() override {
        host.reset();
        if (!files.empty())
            std::filesystem::remove_all(files);
    }

    // Runs the driver's entry point: each test program says which driver it runs.
    NDIS_STATUS startDriver();

    ndis::AdapterSetup setup(uint32_t portBase = kPortBase, uint32_t irq = kIrq) const {
        ndis::AdapterSetup s;
        s.parametersKey = kParameters;
        s.resources = std::vector{ndis::portResource(portBase), ndis::interruptResource(irq)};
        return s;
    }

    ndis::MiniportAdapter& initialize() { return host->initialize(setup()); }
    ndis::MiniportAdapter& initialize(const ndis::AdapterSetup& s) { return host->initialize(s); }

    static Adapter* context(ndis::MiniportAdapter& m) { return static_cast<Adapter*>(m.context()); }

    void setValue(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kParameters, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void setDword(const char* name, DWORD value) { setValue(name, REG_DWORD, &value, 4); }
    void setString(const char* name, const std::string& value) {
        setValue(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }

    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((files / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Asks for a download of the named image file.
    void downloadImage(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(name, bytes);
        setDword("DownloadFirmware", 1);
        setString("FirmwareImage", name);
    }

    std::vector<NDIS_ERROR_CODE> errorCodes() const {
        std::vector<NDIS_ERROR_CODE> codes;
        for (auto& e : host->errorLog())
            codes.push_back(e.code);
        return codes;
    }

    static inline int counter = 0;
    // The management driver outlives the host, whose halts unbind from it.
    kranman::Kranman kranman;
    // The air the cards may be put on; it outlives them.
    emulator::Medium medium;
    emulator::Card card;
    std::unique_ptr<RecordingPort> port;
    std::unique_ptr<ndis::Host> host;
    std::filesystem::path files;
};

// A started adapter on the card at kPortBase.
class StartedAdapterFixture : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        miniport = &initialize();
        ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS);
        a = context(*miniport);
    }

    // Records in the request pool (at most one more than it holds, should its list cycle).
    uint32_t pooled() const {
        uint32_t n = 0;
        for (CardRequest* r = a->RequestFreeList; r && n <= kRequestPoolSize; r = r->PoolLink)
            ++n;
        return n;
    }

    ndis::MiniportAdapter* miniport = nullptr;
    Adapter* a = nullptr;
};

}  // namespace test
