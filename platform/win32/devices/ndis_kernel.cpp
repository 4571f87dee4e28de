/*
 * Runs driver services either as components supplied by the program or as the single miniport of
 * an ndis::Host. load tries the components first, and only then treats the image as a miniport,
 * for which it replaces the idle host with a fresh one; unload reverses either kind. One mutex
 * guards all the state and is held while components, board callbacks and drivers run. Since it is
 * not recursive, none of these may call back into the public methods on the same thread.
 */
#include "platform/win32/devices/ndis_kernel.h"

#include <dlfcn.h>
#include <strings.h>

namespace w32 {

namespace {

// Loads the library just to look for the symbol, then lets it go. RTLD_NOW makes an image with
// unresolved functions fail here, before any host is replaced for it.
bool isMiniportImage(const std::filesystem::path& file) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    const bool entry = dlsym(library, "DriverEntry") != nullptr;
    dlclose(library);
    return entry;
}

// Service names are lowered wherever they are stored or looked up, so "Kran" and "KRAN" are one
// service.
std::string lowered(std::string text) {
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

NdisKernel::NdisKernel(Board board) : board_(std::move(board)) {
    host_ = std::make_unique<ndis::Host>();
}

NdisKernel::~NdisKernel() {
    std::lock_guard lock(mutex_);
    for (auto& [service, stop] : running_)
        stop();
    adapters_.clear();
    host_.reset();
}

void NdisKernel::addComponent(const std::string& service, Component component) {
    std::lock_guard lock(mutex_);
    components_[lowered(service)] = std::move(component);
}

// adapters_ holds bare pointers obtained from the host, so they are dropped before it goes. The
// reset comes first because assigning directly would construct the new host while the old one
// still exists.
void NdisKernel::restartIdle() {
    adapters_.clear();
    miniportService_.clear();
    host_.reset();
    host_ = std::make_unique<ndis::Host>();
}

DWORD NdisKernel::load(const DriverImage& image) {
    std::lock_guard lock(mutex_);
    if (const auto component = components_.find(lowered(image.service));
        component != components_.end()) {
        DWORD error = ERROR_SUCCESS;
        auto stop = component->second(image, error);
        // No stop routine means the start failed. If the component left the error at
        // ERROR_SUCCESS, a general failure is reported, so load cannot claim success for something
        // that is not running.
        if (!stop)
            return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
        running_[lowered(image.service)] = std::move(stop);
        return ERROR_SUCCESS;
    }
    if (!isMiniportImage(image.file))
        return ERROR_BAD_EXE_FORMAT;
    // Also refuses a second load of the service that is already running.
    if (!miniportService_.empty())
        return ERROR_NOT_SUPPORTED;
    host_.reset();
    ndis::HostOptions options = board_.options;
    options.fileDirectory = image.file.parent_path().string();
    host_ = std::make_unique<ndis::Host>(options);
    if (board_.attach)
        board_.attach(*host_);
    std::vector<ndis::MiniportAdapter*> started;
    if (host_->loadDriver(image.file.string()) == NDIS_STATUS_SUCCESS &&
        host_->miniportRegistered() && board_.adapters) {
        for (const ndis::AdapterSetup& setup : board_.adapters(image)) {
            ndis::MiniportAdapter& adapter = host_->initialize(setup);
            if (adapter.initializeStatus() == NDIS_STATUS_SUCCESS)
                started.push_back(&adapter);
        }
    }
    // Copied now because restartIdle below destroys the host that holds the log.
    lastErrorLog_ = host_->errorLog();
    // One working adapter is enough: if one of three starts, the load succeeds and adapters_ lists
    // just that one.
    if (started.empty()) {
        restartIdle();
        return ERROR_GEN_FAILURE;
    }
    miniportService_ = lowered(image.service);
    adapters_ = std::move(started);
    return ERROR_SUCCESS;
}

void NdisKernel::unload(const std::string& service) {
    std::lock_guard lock(mutex_);
    if (const auto running = running_.find(lowered(service)); running != running_.end()) {
        running->second();
        running_.erase(running);
        return;
    }
    if (lowered(service) != miniportService_)
        return;
    for (ndis::MiniportAdapter* adapter : adapters_)
        host_->halt(*adapter);
    restartIdle();
}

// The reference lasts only until the next miniport load or unload, since both replace the host.
ndis::Host& NdisKernel::host() {
    std::lock_guard lock(mutex_);
    return *host_;
}

std::vector<ndis::MiniportAdapter*> NdisKernel::adapters() {
    std::lock_guard lock(mutex_);
    return adapters_;
}

std::vector<ndis::ErrorLogEntry> NdisKernel::lastErrorLog() {
    std::lock_guard lock(mutex_);
    return lastErrorLog_;
}

}  // namespace w32
