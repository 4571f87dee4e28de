// The adapter's registry values the lab runs with.
#pragma once

#include <string>

constexpr const char* kLabParametersKey = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";

struct LabParameters {
    std::string firmwareImage;
};

// Writes the lab's defaults into the adapter's key when it holds no values, all of them in
// one transaction, and answers what the driver will be told. False with the registry's
// reason when the key cannot be read or written: the lab then stops rather than run the
// driver on a configuration that reads as missing.
bool EnsureAdapterParameters(LabParameters& parameters, std::string& error);
