/*
 * Chooses the kernel that driver services run in and supplies the built-in one, which maps a
 * service name to its dlopen handle. Null in chosenKernel stands for the built-in kernel, so
 * callers get a usable host from CurrentKernel.
 */
#include "platform/win32/services/kernel_drivers.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/win32/services/service_runtime.h"

namespace w32 {

namespace {

// Loads each image as a shared library and keeps it loaded while its service runs.
class LibraryKernel : public KernelDriverHost {
  public:
    DWORD load(const DriverImage& image) override {
        // RTLD_NOW makes an unresolved symbol fail the start here, not a later call. The mutex is
        // not held yet, so library initialisers run outside it.
        void* library = dlopen(image.file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return ERROR_BAD_EXE_FORMAT;
        std::lock_guard lock(mutex_);
        libraries_[image.service] = library;
        return ERROR_SUCCESS;
    }
    void unload(const std::string& service) override {
        std::lock_guard lock(mutex_);
        if (const auto found = libraries_.find(service); found != libraries_.end()) {
            dlclose(found->second);
            libraries_.erase(found);
        }
    }

  private:
    std::mutex mutex_;
    std::map<std::string, void*> libraries_;
};

LibraryKernel builtInKernel;
std::atomic<KernelDriverHost*> chosenKernel{nullptr};

}  // namespace

KernelDriverHost& CurrentKernel() {
    KernelDriverHost* host = chosenKernel.load();
    return host ? *host : builtInKernel;
}

void SetKernelDriverHost(KernelDriverHost* host) {
    // Operations under way finish first, so their drivers are recorded before the old kernel's are
    // forgotten.
    ServiceRuntime::instance().waitForOperations();
    KernelDriverHost& previous = CurrentKernel();
    chosenKernel = host;
    // Compares the resolved hosts: setting the same kernel again, or null while the built-in one
    // is in use, forgets nothing.
    if (&previous != &CurrentKernel())
        ForgetDriversOf(previous);
}

void WaitForServiceOperations() {
    ServiceRuntime::instance().waitForOperations();
}

}  // namespace w32
