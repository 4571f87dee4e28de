// The adapter's registry values the lab runs with.
#pragma once

#include <string>

constexpr const char* kLabParametersKey = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";

struct LabParameters {
    std::string firmwareImage;
};

// Writes the lab's defaults into the adapter's key when it holds no values, and
// answers what the driver will be told.
LabParameters EnsureAdapterParameters();
