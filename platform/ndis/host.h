// The miniport host: plays NDIS and the HAL for one miniport driver.
//
// It loads the driver (a shared library exporting DriverEntry, or an entry point
// linked in), keeps its characteristics, initialises and halts adapters with their
// configuration from the registry and their bus resources, maps port ranges onto the
// devices of its port bus, delivers device interrupts between handlers, and records
// what the driver reports (error log, status indications, memory use) for its users.
// Every miniport handler runs serialised, one at a time, as at dispatch level.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ndis/dispatch_lock.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/port_bus.h"
#include "platform/ndis/protocol.h"

namespace ndis {

struct ErrorLogEntry {
    NDIS_HANDLE adapter;
    NDIS_ERROR_CODE code;
    std::vector<ULONG> values;
};

// Status indications and the completions of pended queries and sets, in order.
struct StatusEvent {
    enum Kind { Indicate, Complete, QueryComplete, SetComplete, Reset } kind;
    NDIS_STATUS status;  // 0 for Complete
    bool operator==(const StatusEvent&) const = default;
};

// Failures the host can be told to produce.
struct HostFaults {
    bool registerMiniportFails = false;
    bool openConfigurationFails = false;
    bool portRangeConflict = false;  // NdisMRegisterIoPortRange answers RESOURCE_CONFLICT
    bool portRangeFails = false;     // ... answers FAILURE
    bool interruptFails = false;
    bool mapFileFails = false;
    bool buildRequestFails = false;    // IoBuildDeviceIoControlRequest answers null
    int64_t failAllocationAfter = -1;  // this many more allocations succeed, then one fails
};

inline CM_PARTIAL_RESOURCE_DESCRIPTOR portResource(uint32_t start, uint32_t length = 16) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
    d.Type = CmResourceTypePort;
    d.u.Port.Start = start;
    d.u.Port.Length = length;
    return d;
}

inline CM_PARTIAL_RESOURCE_DESCRIPTOR interruptResource(uint32_t level) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
    d.Type = CmResourceTypeInterrupt;
    d.u.Interrupt.Level = level;
    d.u.Interrupt.Vector = level;
    return d;
}

struct AdapterSetup {
    // Key under HKEY_LOCAL_MACHINE holding the adapter's configuration values.
    std::string parametersKey = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";
    std::vector<NDIS_MEDIUM> media{NdisMedium802_3};
    // Bus-assigned resources; none means the resource query fails.
    std::optional<std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR>> resources;
};

class Host;
struct InterruptRegistration;

// One adapter as the host sees it. The MiniportAdapterHandle is its miniport block,
// whose filter database leads back to it.
class MiniportAdapter : private NDIS_MINIPORT_BLOCK {
  public:
    NDIS_HANDLE handle() { return static_cast<NDIS_MINIPORT_BLOCK*>(this); }
    NDIS_HANDLE context() const { return context_; }
    bool running() const { return running_; }
    NDIS_STATUS initializeStatus() const { return initializeStatus_; }
    UINT selectedMedium() const { return selectedMedium_; }
    NDIS_INTERFACE_TYPE busType() const { return busType_; }
    const std::vector<StatusEvent>& statusEvents() const { return statusEvents_; }
    bool portsClaimed() const { return portCount_ != 0; }
    uint32_t portBase() const { return portBase_; }
    bool interruptRegistered() const { return interrupt_ != nullptr; }
    uint32_t interruptVector() const { return interruptVector_; }
    Protocol* protocol() const { return filter_.protocol; }
    const std::vector<SendViolation>& sendViolations() const { return sendViolations_; }
    // Why NdisOpenConfiguration failed (the registry's error and its reason); empty while it
    // did not. A missing key is no failure: it is an empty configuration.
    const std::string& configurationFailure() const { return configurationFailure_; }
    // Packets the miniport holds: sent, answered pending, not completed yet.
    const std::vector<PNDIS_PACKET>& heldPackets() const { return held_; }
    // Packets the host gave back to the protocol after a reset (the miniport had let go of
    // them without completing them).
    uint64_t packetsReturnedAtReset() const { return returnedAtReset_; }

  private:
    friend struct HostAccess;
    friend class Host;
    explicit MiniportAdapter(Host& host, AdapterSetup setup)
        : NDIS_MINIPORT_BLOCK{&filter_}, host_(host), setup_(std::move(setup)) {}

    Host& host_;
    AdapterSetup setup_;
    NDIS_HANDLE context_ = nullptr;
    bool running_ = false;
    NDIS_STATUS initializeStatus_ = NDIS_STATUS_FAILURE;
    UINT selectedMedium_ = ~0u;
    NDIS_INTERFACE_TYPE busType_ = NdisInterfaceInternal;
    std::vector<StatusEvent> statusEvents_;
    uint32_t portBase_ = 0;
    uint32_t portCount_ = 0;
    InterruptRegistration* interrupt_ = nullptr;
    uint32_t interruptVector_ = 0;
    ETH_FILTER filter_{*this};
    std::vector<SendViolation> sendViolations_;
    std::string configurationFailure_;
    std::vector<PNDIS_PACKET> held_;
    uint64_t returnedAtReset_ = 0;
};

struct HostOptions {
    // Directory in which NdisOpenFile finds files by name; empty: $W36X_DRIVER_FILES or ".".
    std::string fileDirectory;
    // Hand configuration strings over as 8-bit text with its terminator, as the
    // Windows 9x wrapper does, instead of 16-bit text.
    bool ansiConfigurationStrings = false;
};

class NDISAPI Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a miniport library with dlopen and runs its DriverEntry.
    NDIS_STATUS loadDriver(const std::string& libraryPath);
    // Runs a DriverEntry linked into the caller.
    NDIS_STATUS startDriver(DRIVER_ENTRY entry);

    // Initialises an adapter; the returned object stays valid for the host's life,
    // also when initialisation failed.
    MiniportAdapter& initialize(const AdapterSetup& setup);
    void halt(MiniportAdapter& adapter);

    // Binds the protocol to the adapter in place of any bound before; it receives the
    // adapter's indications and send completions.
    void bind(MiniportAdapter& adapter, Protocol& protocol);
    // Hands a packet of the bound protocol to the miniport's send handler and answers
    // its status. A pending packet stays the miniport's until NdisMSendComplete; with
    // any other answer it is back at once. Fails without a running adapter, a send
    // handler or a bound protocol.
    NDIS_STATUS send(MiniportAdapter& adapter, PNDIS_PACKET packet);

    // A query or set of an object, as a bound protocol makes it. With NDIS_STATUS_PENDING
    // the buffer stays the miniport's until the completion shows in statusEvents().
    struct Information {
        NDIS_STATUS status;
        ULONG bytesDone;  // written by a query, read by a set
        ULONG bytesNeeded;
    };
    Information query(MiniportAdapter& adapter, ULONG oid, void* buffer, ULONG length);
    Information set(MiniportAdapter& adapter, ULONG oid, const void* buffer, ULONG length);

    // One periodic hang check, as NDIS makes it (every two seconds); when the miniport asks
    // for it, the reset follows, and a reset that needs the addresses again shows as a
    // Reset status event with the reset's status. The reset ends the miniport's hold on
    // the packets it was given: those it did not complete go back to the protocol with
    // NDIS_STATUS_REQUEST_ABORTED.
    struct HangCheck {
        bool resetAsked = false;
        NDIS_STATUS resetStatus = NDIS_STATUS_SUCCESS;
        bool addressingReset = false;
    };
    HangCheck checkForHang(MiniportAdapter& adapter);

    // Delivers the interrupts of devices whose line is high, asking every device for its line
    // (between handlers the host asks only those whose line may have changed).
    void pumpInterrupts();

    // Runs code of a kernel component outside the miniport (a call into one of the
    // miniport's entry points) serialised with the miniport's handlers, as at dispatch
    // level; interrupts raised meanwhile are delivered when the outermost call returns.
    void runSerialised(const std::function<void()>& code);

    PortBus& bus() { return bus_; }
    HostFaults& faults() { return faults_; }
    const HostOptions& options() const { return options_; }

    uint64_t microseconds() const { return microseconds_; }
    void advanceClock(uint64_t us) { microseconds_ += us; }

    bool miniportRegistered() const { return registered_; }
    bool wrapperTerminated() const { return wrapperTerminated_; }
    const NDIS_MINIPORT_CHARACTERISTICS& characteristics() const { return characteristics_; }
    const std::vector<ErrorLogEntry>& errorLog() const { return errorLog_; }
    uint64_t allocations() const { return allocations_; }
    uint64_t bytesInUse() const { return bytesInUse_; }
    // Deferred-handler rounds cut short because the line stayed high.
    uint64_t interruptStorms() const { return interruptStorms_; }

    // The host of the running miniport; the platform routines find it here.
    static Host& current();

  private:
    friend struct HostAccess;
    template <typename F>
    auto dispatch(F&& handler);
    void deliverInterrupts();
    // Serves the raised interrupts of the last look until no line is high, or a storm.
    [[gnu::noinline]] void serveRaisedLines();

    HostOptions options_;
    PortBus bus_;
    HostFaults faults_;
    DispatchLock dispatchLock_;  // taken by the outermost dispatch() of a thread
    int dispatchDepth_ = 0;
    std::vector<uint32_t> highLines_;  // of the last look at the lines, reused
    void* library_ = nullptr;
    bool wrapperInitialised_ = false;
    bool wrapperTerminated_ = false;
    bool registered_ = false;
    NDIS_MINIPORT_CHARACTERISTICS characteristics_{};
    std::vector<std::unique_ptr<MiniportAdapter>> adapters_;
    std::vector<ErrorLogEntry> errorLog_;
    uint64_t microseconds_ = 0;
    uint64_t allocations_ = 0;
    uint64_t bytesInUse_ = 0;
    uint64_t interruptStorms_ = 0;
    std::vector<std::pair<void*, UINT>> blocks_;
    std::vector<std::unique_ptr<InterruptRegistration>> interrupts_;
};

}  // namespace ndis
