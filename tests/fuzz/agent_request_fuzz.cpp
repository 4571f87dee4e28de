// Datagrams from clients as the network agent reads them: every part it finds lies inside the
// datagram, and an EAP response inside a request is read as far as the agent reads it.
#include "emulator/agent/agent_messages.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

// An empty part passes wherever it points, because a part that was not found need not point into
// the datagram. Any other part must have both its start and its end within the datagram.
bool Inside(emulator::agent::ByteSpan part, const uint8_t* data, size_t size) {
    return part.empty() || (part.data() >= data && part.data() + part.size() <= data + size);
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using namespace wire;
    const uint32_t client = Address(10, 36, 0, 1);
    const uint32_t agent = Address(10, 36, 0, 254);
    Bytes request = Reply(0, 0, client, agent, 1, 2);
    request[0] = 3;
    Bytes identity = {2, 0, 0, 22, 1};
    const std::string text = "0262011234567890@op";
    identity.insert(identity.end(), text.begin(), text.end());
    // The EAP length counts its five leading bytes too: 5 + 19 characters make 24, which replaces
    // the 22 written above.
    identity[3] = static_cast<uint8_t>(identity.size());
    Bytes start = {2, 1, 0, 28, 18, 1, 1, 0};
    start.resize(28, 7);
    Bytes authBody(20, 3);
    return {
        {1, 0},
        request + Extension(2, identity),
        request + Extension(2, start),
        request + Extension(3, {0, 0, 0, 9, 0, 0, 0, 1}) + Extension(1, authBody),
        request + Extension(0x9000, {1, 2}) + Extension(1, authBody),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace emulator::agent;
    const ByteSpan datagram(data, size);
    // The result is not needed; the call is here so that its reads run on any input, including
    // datagrams that ReadRequest refuses.
    IsSolicitation(datagram);
    const auto request = ReadRequest(datagram);
    if (!request)
        return 0;
    FuzzCheck(Inside(request->eap, data, size) && Inside(request->authCovered, data, size) &&
                  Inside(request->authenticator, data, size),
              "the request's parts lie inside the datagram");
    // An authenticator is held to 16 bytes only when the request names an SPI; without one there
    // is nothing to measure. The EAP part below may be empty, and ReadEapResponse has to cope with
    // that.
    FuzzCheck(!request->authSpi || request->authenticator.size() == 16, "a whole authenticator");
    if (const auto response = ReadEapResponse(request->eap))
        FuzzCheck(Inside(response->body, data, size), "the response's body inside the datagram");
    return 0;
}
