#include "platform/ndis/host.h"

#include <dlfcn.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "platform/ndis/host_access.h"

namespace ndis {

Host* runningHost = nullptr;
constinit thread_local int dispatchingHere __attribute__((tls_model("initial-exec"))) = 0;

namespace {
// Bound on back-to-back deferred-handler rounds for one pump.
constexpr int kMaxInterruptRounds = 1000;
}  // namespace

Host& Host::current() {
    if (!runningHost) {
        std::fprintf(stderr, "ndis: platform routine called without a host\n");
        std::abort();
    }
    return *runningHost;
}

Host::Host(HostOptions options) : options_(std::move(options)) {
    if (runningHost) {
        std::fprintf(stderr, "ndis: only one host may run at a time\n");
        std::abort();
    }
    if (options_.fileDirectory.empty()) {
        const char* dir = std::getenv("W36X_DRIVER_FILES");
        options_.fileDirectory = dir && *dir ? dir : ".";
    }
    runningHost = this;
}

Host::~Host() {
    for (auto& a : adapters_)
        if (a->running_)
            halt(*a);
    for (auto& [block, length] : blocks_)
        std::free(block);
    if (library_)
        dlclose(library_);
    runningHost = nullptr;
}

template <typename F>
auto Host::dispatch(F&& handler) {
    // A thread inside a handler holds the lock already.
    std::unique_lock lock(dispatchLock_, std::defer_lock);
    if (dispatchingHere == 0)
        lock.lock();
    ++dispatchDepth_;
    ++dispatchingHere;
    auto leave = [this] {
        if (--dispatchDepth_ == 0)
            deliverInterrupts();
        --dispatchingHere;
    };
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        handler();
        leave();
    } else {
        auto result = handler();
        leave();
        return result;
    }
}

NDIS_STATUS Host::loadDriver(const std::string& libraryPath) {
    // RTLD_NOW makes an unresolved symbol fail the load instead of a later handler call.
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        std::fprintf(stderr, "ndis: cannot load %s: %s\n", libraryPath.c_str(), dlerror());
        return NDIS_STATUS_FAILURE;
    }
    auto entry = reinterpret_cast<DRIVER_ENTRY>(dlsym(library_, "DriverEntry"));
    if (!entry) {
        std::fprintf(stderr, "ndis: %s exports no DriverEntry\n", libraryPath.c_str());
        return NDIS_STATUS_FAILURE;
    }
    return startDriver(entry);
}

NDIS_STATUS Host::startDriver(DRIVER_ENTRY entry) {
    // Static, so the text outlives DriverEntry if the driver keeps the pointer.
    static WCHAR registryPath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\KRAN";
    return dispatch([&] { return entry(this, registryPath); });
}

MiniportAdapter& Host::initialize(const AdapterSetup& setup) {
    // Listed before the handler runs and kept on failure. Each adapter is allocated separately, so
    // its handle stays valid as the list grows.
    auto& a = *adapters_.emplace_back(new MiniportAdapter(*this, setup));
    if (!registered_ || !characteristics_.InitializeHandler) {
        a.initializeStatus_ = NDIS_STATUS_FAILURE;
        return a;
    }
    // A copy, because the handler takes a writable array and the setup is const.
    std::vector<NDIS_MEDIUM> media = setup.media;
    NDIS_STATUS openError = NDIS_STATUS_SUCCESS;
    a.initializeStatus_ = dispatch([&] {
        return characteristics_.InitializeHandler(&openError, &a.selectedMedium_, media.data(),
                                                  static_cast<UINT>(media.size()), a.handle(),
                                                  a.handle());
    });
    a.running_ = a.initializeStatus_ == NDIS_STATUS_SUCCESS;
    return a;
}

void Host::halt(MiniportAdapter& adapter) {
    if (!adapter.running_)
        return;
    // Cleared before the handler runs, so a repeated or nested halt returns at once.
    adapter.running_ = false;
    if (characteristics_.HaltHandler)
        dispatch([&] { characteristics_.HaltHandler(adapter.context_); });
}

Host::HangCheck Host::checkForHang(MiniportAdapter& adapter) {
    HangCheck check;
    const auto& c = characteristics_;
    if (!adapter.running_ || !c.CheckForHangHandler)
        return check;
    NDIS_HANDLE context = adapter.context_;
    check.resetAsked = dispatch([&] { return c.CheckForHangHandler(context) != FALSE; });
    if (!check.resetAsked || !c.ResetHandler)
        return check;
    BOOLEAN addressing = FALSE;
    // The held packets go back within the same dispatch as the reset, so no other thread's handler
    // can run between the two.
    check.resetStatus = dispatch([&] {
        const NDIS_STATUS status = c.ResetHandler(&addressing, context);
        HostAccess::returnHeldPackets(adapter);
        return status;
    });
    check.addressingReset = addressing != FALSE;
    // Recorded for a failed reset too, and whatever the addressing answer.
    adapter.statusEvents_.push_back({StatusEvent::Reset, check.resetStatus});
    return check;
}

void Host::pumpInterrupts() {
    bus_.askAllLines();
    dispatch([] {});
}

void Host::runSerialised(const std::function<void()>& code) {
    dispatch(code);
}

// The dispatch template is defined in this source file only, so callers elsewhere come in through
// a plain function pointer and context.
NDIS_STATUS HostAccess::serialised(NDIS_STATUS (*call)(void*), void* context) {
    return host().dispatch([&] { return call(context); });
}

// With the interrupt registered without an ISR of the miniport's own, the host masks
// the adapter's interrupt itself and brackets the deferred handler with the
// miniport's disable and enable handlers.
void Host::deliverInterrupts() {
    if (!characteristics_.HandleInterruptHandler)
        return;
    // The bus asks only the devices whose line may have changed.
    bus_.refreshLines(highLines_);
    if (!highLines_.empty()) [[unlikely]]
        serveRaisedLines();
}

void Host::serveRaisedLines() {
    const auto& c = characteristics_;
    for (int round = 0; round < kMaxInterruptRounds; ++round) {
        InterruptRegistration* raised = nullptr;
        for (auto& i : interrupts_)
            if (std::find(highLines_.begin(), highLines_.end(), i->vector) != highLines_.end())
                raised = i.get();
        if (!raised)
            return;
        NDIS_HANDLE context = raised->adapter->context_;
        ++dispatchDepth_;
        // The dispatch lock, held here, already excludes NdisMSynchronizeWithInterrupt's routines.
        if (raised->requestIsr) {
            BOOLEAN recognized = FALSE, queue = FALSE;
            c.ISRHandler(&recognized, &queue, context);
            if (queue)
                c.HandleInterruptHandler(context);
        } else {
            if (c.DisableInterruptHandler)
                c.DisableInterruptHandler(context);
            c.HandleInterruptHandler(context);
            if (c.EnableInterruptHandler)
                c.EnableInterruptHandler(context);
        }
        --dispatchDepth_;
        bus_.refreshLines(highLines_);
        if (highLines_.empty())
            return;
    }
    ++interruptStorms_;
}

}  // namespace ndis
