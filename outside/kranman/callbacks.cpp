// The call-backs the driver makes over a binding. They may come from the host's interrupt
// delivery on any thread, or from inside a call into the driver.
#include "outside/kranman/adapter_context.h"

namespace kranman {

void Kranman::requestCompleted(void* context, CardRequest* record) {
    auto& c = *static_cast<AdapterContext*>(context);
    std::shared_ptr<Request> request;
    {
        std::lock_guard lock(c.owner.mutex_);
        request = c.take(record);
        if (!request)
            ++c.report.strayCompletions;
    }
    if (request)
        request->finish(true);
}

// Requests the adapter still held will never complete: they finish without completion.
void Kranman::adapterGone(void* context) {
    auto& c = *static_cast<AdapterContext*>(context);
    decltype(c.outstanding) abandoned;
    {
        std::lock_guard lock(c.owner.mutex_);
        ++c.report.goneCalls;
        c.report.outstandingAtGone = c.outstanding.size();
        abandoned.swap(c.outstanding);
    }
    for (auto& [record, request] : abandoned)
        request->finish(false);
}

void Kranman::eventReported(void* context, const KranmanEventRecord* event) {
    auto& c = *static_cast<AdapterContext*>(context);
    std::lock_guard lock(c.owner.mutex_);
    c.report.events.push_back(*event);
}

void Kranman::adapterReset(void* context) {
    auto& c = *static_cast<AdapterContext*>(context);
    std::lock_guard lock(c.owner.mutex_);
    ++c.report.resets;
}

}  // namespace kranman
