#include "outside/kranman/kranman.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "outside/kranman/adapter_context.h"
#include "platform/ndis/device_namespace.h"
#include "platform/ndis/host.h"

namespace kranman {

namespace {
[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "kranman: %s\n", what);
    std::abort();
}
}  // namespace

Kranman::Kranman(BindBehaviour bind) : bind_(bind) {
    device_ = ndis::createDevice(KRANMAN_DEVICE_NAME,
                                 [this](PIRP irp) { return answerDeviceControl(irp); });
    if (!device_)
        fault("the device exists already: one KRANMAN at a time");
}

Kranman::~Kranman() {
    ndis::deleteDevice(device_);
    // A std::thread destroyed while still joinable would terminate the process.
    for (std::thread& completer : completers_)
        completer.join();
    // An adapter that has not reported itself gone still holds a pointer to its context, which is
    // about to be freed, so the process is stopped here instead.
    for (auto& context : contexts_)
        if (context->report.goneCalls == 0)
            fault("destroyed while an adapter is bound: halt the adapters first");
}

void Kranman::setBindBehaviour(const BindBehaviour& bind) {
    std::lock_guard lock(mutex_);
    bind_ = bind;
}

std::vector<AdapterId> Kranman::adapters() const {
    std::lock_guard lock(mutex_);
    // Contexts are never removed, so the ids are simply 0 to size - 1 and an id keeps its meaning
    // after its adapter has gone.
    std::vector<AdapterId> ids(contexts_.size());
    std::iota(ids.begin(), ids.end(), AdapterId{0});
    return ids;
}

std::optional<AdapterReport> Kranman::report(AdapterId adapter) const {
    std::lock_guard lock(mutex_);
    if (adapter >= contexts_.size())
        return std::nullopt;
    return contexts_[adapter]->report;
}

void Kranman::forgetEvents(AdapterId adapter) {
    std::lock_guard lock(mutex_);
    if (adapter < contexts_.size())
        contexts_[adapter]->report.events.clear();
}

AdapterContext* Kranman::bound(AdapterId adapter) const {
    if (adapter >= contexts_.size() || contexts_[adapter]->report.goneCalls != 0)
        return nullptr;
    return contexts_[adapter].get();
}

std::optional<uint32_t> Kranman::callAdapter(AdapterId adapter,
                                             KranmanEntryPoint AdapterContext::*entry,
                                             CardRequest* record,
                                             const std::function<bool(AdapterContext&)>& prepare) {
    {
        // This first look turns away an unknown or gone adapter without entering the serialised
        // path.
        std::lock_guard lock(mutex_);
        if (!bound(adapter))
            return std::nullopt;
    }
    std::optional<uint32_t> result;
    // An adapter goes only inside a serialised call, so it is looked up again in here.
    ndis::Host::current().runSerialised([&] {
        // The entry point and handle are copied out so that the mutex is free during the call: the
        // driver may call back from inside it, and the call-backs lock the same mutex.
        KranmanEntryPoint call;
        void* handle;
        {
            std::lock_guard lock(mutex_);
            AdapterContext* context = bound(adapter);
            // prepare runs only once the adapter is known to be bound, so submit() never leaves a
            // request in the table of an adapter that will not be called.
            if (!context || !prepare(*context))
                return;
            call = context->*entry;
            handle = context->report.handle;
        }
        result = call(handle, record);
    });
    return result;
}

std::shared_ptr<Request> Kranman::submit(AdapterId adapter, uint32_t code,
                                         std::vector<uint8_t> input, uint32_t outputCapacity,
                                         Request::Completion onCompletion) {
    auto request = std::make_shared<Request>(adapter, code, std::move(input), outputCapacity,
                                             std::move(onCompletion));
    CardRequest* record = request->record();
    const std::optional<uint32_t> result =
        callAdapter(adapter, &AdapterContext::submitRequest, record, [&](AdapterContext& c) {
            // The request is entered before the driver sees its record, so a completion from
            // inside the call finds it. This reference also keeps the buffers alive if the
            // submitter lets go.
            c.outstanding.emplace(record, request);
            return true;
        });
    if (!result)
        return nullptr;
    request->setSubmitResult(*result);
    if (*result == kSubmitPending)
        return request;
    // No call-back follows; one that came during the call has finished the request already.
    std::shared_ptr<Request> answered;
    {
        std::lock_guard lock(mutex_);
        // Null here means a call-back has already taken the request, and it must not be finished a
        // second time.
        answered = contexts_[adapter]->take(record);
    }
    // Only the answer 0 counts as completed; any other answer that reaches this point finishes the
    // request as not completed.
    if (answered)
        answered->finish(*result == kSubmitCompleted);
    return request;
}

uint32_t Kranman::cancel(Request& request) {
    CardRequest* record = request.record();
    // A request no longer in the table makes prepare fail, which gives no result and so
    // kSubmitRefused. Cancelling does not finish the request: it stays outstanding until a
    // completion or adapter-gone call-back takes it.
    return callAdapter(request.adapter(), &AdapterContext::cancelRequest, record,
                       [record](AdapterContext& c) { return c.outstanding.contains(record); })
        .value_or(kSubmitRefused);
}

}  // namespace kranman
