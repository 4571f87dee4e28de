// The request's input and output, read and written only within their lengths: input
// outside InputLength reads as 0, output outside OutputLength is not written.
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/management/requests.h"
#include "interface/wire_bytes.h"

// Subtracting after the offset check avoids an overflow that offset + bytes could have. With
// InputLength 10, offset 8 and bytes 0xFFFFFFFC the sum would wrap to 4 and pass, while 0xFFFFFFFC
// <= 2 fails.
bool RequestBuffers::hasInput(uint32_t offset, uint32_t bytes) const {
    return r_->Input && offset <= r_->InputLength && bytes <= r_->InputLength - offset;
}

bool RequestBuffers::hasOutput(uint32_t offset, uint32_t bytes) const {
    return r_->Output && offset <= r_->OutputLength && bytes <= r_->OutputLength - offset;
}

// Does no check of its own; the caller must have used hasInput or rely on a minimum input length.
const uint8_t* RequestBuffers::input(uint32_t offset) const {
    return static_cast<const uint8_t*>(r_->Input) + offset;
}

uint8_t* RequestBuffers::output(uint32_t offset) const {
    return static_cast<uint8_t*>(r_->Output) + offset;
}

// An absent field and a stored 0 look the same to the caller.
uint16_t RequestBuffers::in16(uint32_t offset) const {
    return hasInput(offset, 2) ? wire::ReadLe<uint16_t>(input(offset)) : 0;
}

uint32_t RequestBuffers::in32(uint32_t offset) const {
    return hasInput(offset, 4) ? wire::ReadLe<uint32_t>(input(offset)) : 0;
}

void RequestBuffers::out16(uint32_t offset, uint16_t value) const {
    if (hasOutput(offset, 2))
        wire::WriteLe<uint16_t>(output(offset), value);
}

void RequestBuffers::out32(uint32_t offset, uint32_t value) const {
    if (hasOutput(offset, 4))
        wire::WriteLe<uint32_t>(output(offset), value);
}

// The status must be stored before CompleteRequest. STEP_DONE is returned so that a step can end
// with this call.
uint32_t FinishLocal(Adapter* a, CardRequest* r, uint32_t status) {
    r->Status = status;
    CompleteRequest(a, r);
    return STEP_DONE;
}

// Does not call CompleteRequest, as the request was not queued.
bool AnswerAtOnce(CardRequest* r, uint32_t status) {
    r->Status = status;
    RequestBuffers(r).out32(0, status);
    return true;
}
