// The code-specific preparation of management requests.
#pragma once

#include "driver/adapter/adapter.h"

// Prepares r after the engine's default preparation. Answers true when the request was
// answered at once (its Status and output are final; it is not queued).
bool PrepareRequest(Adapter* a, CardRequest* r);

// Reading and writing the request's buffers within their lengths.
class RequestBuffers {
  public:
    explicit RequestBuffers(CardRequest* r) : r_(r) {}
    bool hasInput(uint32_t offset, uint32_t bytes) const;
    bool hasOutput(uint32_t offset, uint32_t bytes) const;
    uint16_t in16(uint32_t offset) const;
    uint32_t in32(uint32_t offset) const;
    const uint8_t* input(uint32_t offset) const;
    uint8_t* output(uint32_t offset) const;
    void out16(uint32_t offset, uint16_t value) const;
    void out32(uint32_t offset, uint32_t value) const;

  private:
    CardRequest* r_;
};

// A request answered at once: its status, also in the output's first u32; answers true.
bool AnswerAtOnce(CardRequest* r, uint32_t status);

// Local requests finish through this: the status, then CompleteRequest.
uint32_t FinishLocal(Adapter* a, CardRequest* r, uint32_t status);
