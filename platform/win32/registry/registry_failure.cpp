/*
 * Keeps one failure text per thread, so a failure on one thread never replaces another's.
 */
#include "platform/win32/registry/registry_failure.h"

namespace win32 {

namespace {

thread_local std::string lastFailure;

}  // namespace

void noteRegistryFailure(std::string reason) {
    lastFailure = std::move(reason);
}

const std::string& lastRegistryFailure() {
    return lastFailure;
}

}  // namespace win32
