// The seam between the engine and the SIM worker: the jobs the engine queues, and the question
// it asks the caller when a deregistration goes unanswered.
#pragma once

#include <cstdint>

#include "simlogon/auth/byte_view.h"

constexpr uint32_t SIMJOB_IDENTITY = 0x400;
constexpr uint32_t SIMJOB_GSM = 0x401;

class CSimJobQueue {
  public:
    virtual ~CSimJobQueue() = default;
    // Read the IMSI; the answer comes back as an identity result or failure.
    virtual void QueueIdentity() = 0;
    // Run the GSM algorithm on the RAND (16 bytes) of that index; a GSM result or failure.
    virtual void QueueGsm(uint32_t index, ByteView rand) = 0;
};

class CStayConnectedQuestion {
  public:
    virtual ~CStayConnectedQuestion() = default;
    // Waits for the caller's StayConnected answer: true to stay.
    virtual bool WaitForAnswer() = 0;
};
