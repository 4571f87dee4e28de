// How the card treats one command that carries data, as a test scripts it. Without a plan the
// card accepts the command and answers it at once with the firmware model's replies.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/card/firmware_model.h"
#include "emulator/card/registers.h"

namespace emulator {

enum class CommandClass { Management, GetLong, SetLong, Raw, Transmit };

enum class Delivery {
    AtOnce,  // the answer waits for the host as soon as the data is in
    Held,    // the answer waits inside the card until the test releases it
    Never,   // the command is carried out but never answered
};

struct CommandPlan {
    // The plan applies to the next command of this class; without one, to the next command.
    std::optional<CommandClass> only = std::nullopt;

    // Acceptance: None accepts; BuffersBusy refuses until a retry; any other word refuses.
    CardError refusal = CardError::None;
    // After a busy refusal, EV_BUFFER_FREE rises on this status read; 0: when the test frees the
    // buffers.
    uint32_t freeAfterReads = 0;
    // After a busy refusal, the answer to CMD_RETRY: None accepts, any other word refuses.
    CardError retryRefusal = CardError::None;

    // Replaces the model's answer (for a transmit, the status); the model is not asked.
    std::optional<Reply> reply = std::nullopt;
    // Replaces the command's tag in the answer.
    std::optional<uint32_t> tag = std::nullopt;
    Delivery delivery = Delivery::AtOnce;
};

}  // namespace emulator
