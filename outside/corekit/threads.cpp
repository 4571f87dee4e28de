/*
 * Keeps the calling thread's name in thread-local storage, so that the end message can repeat it
 * and needs no lock or argument.
 */
#include "outside/corekit/threads.h"

#include <pthread.h>

#include <string>

#include "outside/corekit/log.h"

namespace {

thread_local std::string registeredName;

}  // namespace

void RegisterThread(const char* name, const char* description) {
    registeredName = name ? name : "";
    // Linux allows 15 characters plus the terminator and rejects a longer name instead of cutting
    // it.
    pthread_setname_np(pthread_self(), registeredName.substr(0, 15).c_str());
    errlog << "thread " << registeredName.c_str()
           << " started: " << (description ? description : "") << "\n";
}

void UnRegisterThread() {
    if (registeredName.empty())
        return;
    errlog << "thread " << registeredName.c_str() << " ended\n";
    registeredName.clear();
}
