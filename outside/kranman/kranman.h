// KRANMAN, the management driver, as far as the adapter driver meets it: it creates
// \Device\KRANMAN, answers the driver's binding request, submits request records through
// the entry point it received and takes the driver's call-backs.
//
// It is the process's one KRANMAN. It may be created before the miniport host and must
// outlive every adapter bound to it (their adapter-gone call-back ends a binding); calls
// into the driver go through the running host's serialised path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "interface/kranman/binding.h"
#include "outside/kranman/request.h"

namespace kranman {

// How KRANMAN answers the next binding requests.
struct BindBehaviour {
    NTSTATUS answer = STATUS_SUCCESS;  // the request's status; an error status refuses it
    uint32_t outputStatus = 0;         // the answer's status word; other than 0: not bound
    bool pending = false;              // STATUS_PENDING, completed from another thread
    uint32_t interfaceVersion = 0x0100;
};

// What an adapter reported over its binding.
struct AdapterReport {
    void* handle = nullptr;                  // the driver's adapter handle
    std::vector<KranmanEventRecord> events;  // copies, in the order received
    unsigned resets = 0;
    unsigned goneCalls = 0;
    size_t outstandingAtGone = 0;   // requests not completed when the adapter went
    unsigned strayCompletions = 0;  // completion call-backs for records not outstanding
};

struct AdapterContext;

class KRANMAN_API Kranman {
  public:
    explicit Kranman(BindBehaviour bind = {});
    ~Kranman();
    Kranman(const Kranman&) = delete;
    Kranman& operator=(const Kranman&) = delete;

    void setBindBehaviour(const BindBehaviour& bind);

    // Every adapter that bound, bound still or gone.
    std::vector<AdapterId> adapters() const;
    std::optional<AdapterReport> report(AdapterId adapter) const;
    // Drops the events the adapter reported so far, as a host does once it has handled them.
    void forgetEvents(AdapterId adapter);

    // Submits a record with a copy of the input and an output buffer of the capacity; null
    // when the adapter is unknown or gone (the driver is then not called).
    std::shared_ptr<Request> submit(AdapterId adapter, uint32_t code, std::vector<uint8_t> input,
                                    uint32_t outputCapacity, Request::Completion onCompletion = {});
    // The cancel entry point's answer for an outstanding request; kSubmitRefused without
    // calling the driver for any other.
    uint32_t cancel(Request& request);

  private:
    NTSTATUS answerDeviceControl(PIRP irp);
    NTSTATUS bind(PIRP irp, const BindBehaviour& behaviour);
    // With mutex_ held; null when the adapter is unknown or gone.
    AdapterContext* bound(AdapterId adapter) const;
    // Calls an entry point of a bound adapter for the record, serialised with the miniport,
    // when prepare (run under mutex_) agrees; the entry point's answer, or none.
    std::optional<uint32_t> callAdapter(AdapterId adapter, KranmanEntryPoint AdapterContext::*entry,
                                        CardRequest* record,
                                        const std::function<bool(AdapterContext&)>& prepare);

    // The call-backs offered at binding; their context is an AdapterContext.
    static void requestCompleted(void* context, CardRequest* record);
    static void adapterGone(void* context);
    static void eventReported(void* context, const KranmanEventRecord* event);
    static void adapterReset(void* context);

    mutable std::mutex mutex_;
    BindBehaviour bind_;
    std::vector<std::unique_ptr<AdapterContext>> contexts_;
    std::vector<std::thread> completers_;
    PDEVICE_OBJECT device_ = nullptr;
};

}  // namespace kranman
