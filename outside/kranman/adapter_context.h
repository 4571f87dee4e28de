// KRANMAN's context for one bound adapter: what the binding brought, the requests the
// adapter holds, and what it reported. Guarded by its owner's mutex.
#pragma once

#include <memory>
#include <unordered_map>

#include "outside/kranman/kranman.h"

namespace kranman {

struct AdapterContext {
    // Takes the record's request out of the outstanding ones; null when it is not there.
    std::shared_ptr<Request> take(const CardRequest* record) {
        auto node = outstanding.extract(record);
        return node ? std::move(node.mapped()) : nullptr;
    }

    Kranman& owner;
    KranmanEntryPoint submitRequest;
    KranmanEntryPoint cancelRequest;
    std::unordered_map<const CardRequest*, std::shared_ptr<Request>> outstanding;
    AdapterReport report;
};

}  // namespace kranman
