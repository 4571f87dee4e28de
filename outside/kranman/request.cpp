/*
 * Holds one record, the buffers it points to and its outcome. Kranman submits the record, stores
 * the entry point's answer and calls finish(), while the getters read the outcome under the
 * request's own mutex, so other threads may poll or wait meanwhile.
 */
#include "outside/kranman/request.h"

namespace kranman {

Request::Request(AdapterId adapter, uint32_t code, std::vector<uint8_t> input,
                 uint32_t outputCapacity, Completion onCompletion)
    : adapter_(adapter),
      input_(std::move(input)),
      output_(outputCapacity),
      onCompletion_(std::move(onCompletion)) {
    // KRANMAN fills these; the driver writes every other field.
    record_.Code = code;
    record_.Flags = 0;
    record_.InputLength = static_cast<uint32_t>(input_.size());
    record_.OutputLength = outputCapacity;
    // The pointers refer to the member vectors, which are not resized afterwards. An empty buffer
    // is passed as null with length 0.
    record_.Input = input_.empty() ? nullptr : input_.data();
    record_.Output = output_.empty() ? nullptr : output_.data();
}

uint32_t Request::submitResult() const {
    std::lock_guard lock(mutex_);
    return submitResult_;
}

bool Request::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool Request::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

uint32_t Request::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<uint8_t> Request::output() const {
    std::lock_guard lock(mutex_);
    // Until completion the driver may still be writing the buffer, so it is not read before then.
    return completed_ ? output_ : std::vector<uint8_t>{};
}

bool Request::waitCompleted(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate covers a request that finished before the wait began as well as spurious
    // wake-ups.
    finishedChanged_.wait_for(lock, timeout, [this] { return finished_; });
    return completed_;
}

void Request::setSubmitResult(uint32_t result) {
    std::lock_guard lock(mutex_);
    submitResult_ = result;
}

void Request::finish(bool completed) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        completed_ = completed;
        // The status is copied under the same lock that sets the flags, so whoever sees completed_
        // also sees its status.
        if (completed)
            status_ = record_.Status;
    }
    finishedChanged_.notify_all();
    // Called with the mutex released, so the handler can use status() and output(), which lock it.
    // A request that ends uncompleted never reaches the handler.
    if (completed && onCompletion_)
        onCompletion_(*this);
}

}  // namespace kranman
