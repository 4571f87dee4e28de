// Seeds of randomised runs, chosen from outside so that a failure can be replayed:
// W36X_SEEDS lists them ("7", "3,9,12" or a range "1-50"); without it a fresh set is drawn.
// The seeds are printed either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace test {

inline std::vector<uint32_t> ParseSeeds(const std::string& text) {
    std::vector<uint32_t> seeds;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        const size_t dash = item.find('-');
        const uint32_t first = uint32_t(std::stoul(item.substr(0, dash)));
        const uint32_t last =
            dash == std::string::npos ? first : uint32_t(std::stoul(item.substr(dash + 1)));
        for (uint32_t s = first; s <= last; ++s)
            seeds.push_back(s);
        at = end + 1;
    }
    return seeds;
}

// The seeds for a run of name: W36X_SEEDS, else count drawn at random.
inline std::vector<uint32_t> RunSeeds(const char* name, size_t count) {
    std::vector<uint32_t> seeds;
    if (const char* chosen = std::getenv("W36X_SEEDS")) {
        seeds = ParseSeeds(chosen);
    } else {
        std::random_device device;
        for (size_t i = 0; i < count; ++i)
            seeds.push_back(device() % 1000000 + 1);
    }
    std::string list;
    for (uint32_t s : seeds)
        list += (list.empty() ? "" : ",") + std::to_string(s);
    std::printf("%s: W36X_SEEDS=%s replays this run\n", name, list.c_str());
    std::fflush(stdout);
    return seeds;
}

// A number from the environment, or fallback.
inline uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* value = std::getenv(name);
    return value ? uint32_t(std::stoul(value)) : fallback;
}

}  // namespace test
