// One request record KRANMAN submits to an adapter, with the buffers it owns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "interface/kranman/card_request.h"

#define KRANMAN_API __attribute__((visibility("default")))

namespace kranman {

// Bound adapters are numbered from 0 in the order they bound.
using AdapterId = size_t;

// Answers of the driver's request entry point.
constexpr uint32_t kSubmitCompleted = 0;
constexpr uint32_t kSubmitPending = 1;
constexpr uint32_t kSubmitRefused = 2;

// The record, its input and its output buffer stay where they are and as they are until the
// request is finished, also when its submitter lets go of it: the driver relies on that.
// A request finishes completed (answered 0, or the completion call-back came) or not
// (refused, or its adapter went without completing it).
class KRANMAN_API Request {
  public:
    // Called once, on the thread that completed the request, without KRANMAN's locks held.
    using Completion = std::function<void(const Request&)>;

    Request(AdapterId adapter, uint32_t code, std::vector<uint8_t> input, uint32_t outputCapacity,
            Completion onCompletion);
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    AdapterId adapter() const { return adapter_; }
    uint32_t code() const { return record_.Code; }
    // The entry point's answer; kSubmitPending until it returned.
    uint32_t submitResult() const;
    bool finished() const;
    bool completed() const;
    // The record's Status and the output buffer as the driver left them; 0 and empty until
    // the request completed.
    uint32_t status() const;
    std::vector<uint8_t> output() const;
    // Waits until the request finished or the timeout passed; true when it completed.
    bool waitCompleted(std::chrono::milliseconds timeout) const;

  private:
    friend class Kranman;
    CardRequest* record() { return &record_; }
    void setSubmitResult(uint32_t result);
    void finish(bool completed);

    const AdapterId adapter_;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    CardRequest record_{};
    const Completion onCompletion_;

    mutable std::mutex mutex_;
    mutable std::condition_variable finishedChanged_;
    uint32_t submitResult_ = kSubmitPending;
    bool finished_ = false;
    bool completed_ = false;
    uint32_t status_ = 0;
};

}  // namespace kranman
