// Runs a fuzz target without libFuzzer: every seed, then random mutations of the seeds, as many
// as the first argument asks for. The mutations' seed is W36X_SEED when set, else a fresh
// one; it is printed first, so a failing run can be replayed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/fuzz/fuzz_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0C,
                                    0x16, 0x20, 0x7F, 0x80, 0xFE, 0xFF};

class Mutator {
  public:
    Mutator(const std::vector<Bytes>& seeds, uint32_t seed) : seeds_(seeds), random_(seed) {}

    Bytes next() {
        Bytes b = seeds_[random_() % seeds_.size()];
        const unsigned rounds = 1 + random_() % 4;
        for (unsigned i = 0; i < rounds; ++i)
            mutate(b);
        return b;
    }

  private:
    size_t position(const Bytes& b) { return b.empty() ? 0 : random_() % b.size(); }

    void mutate(Bytes& b) {
        switch (random_() % 7) {
            case 0:
                if (!b.empty())
                    b[position(b)] ^= uint8_t(1u << random_() % 8);
                break;
            case 1:
                if (!b.empty())
                    b[position(b)] = uint8_t(random_());
                break;
            case 2:
                if (!b.empty())
                    b[position(b)] = kInteresting[random_() % sizeof(kInteresting)];
                break;
            case 3:
                b.insert(b.begin() + position(b), 1 + random_() % 16, uint8_t(random_()));
                break;
            case 4:
                if (!b.empty()) {
                    const size_t at = position(b);
                    b.erase(b.begin() + at,
                            b.begin() + at + std::min(b.size() - at, 1 + random_() % 16));
                }
                break;
            case 5:
                b.resize(position(b));
                break;
            default: {
                const Bytes& other = seeds_[random_() % seeds_.size()];
                const size_t from = position(other);
                b.insert(b.begin() + position(b), other.begin() + from, other.end());
                break;
            }
        }
    }

    const std::vector<Bytes>& seeds_;
    std::mt19937 random_;
};

// The input in a heap block of its own size, so that a read past its end is seen.
void Run(const Bytes& input) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
    std::copy(input.begin(), input.end(), copy);
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

// Writes each seed into directory as a file of its own, for libFuzzer to start from.
int WriteSeeds(const std::vector<Bytes>& seeds, const char* directory) {
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(directory) + "/seed-" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            return 1;
        }
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
    return 0;
}

uint32_t MutationSeed() {
    if (const char* given = std::getenv("W36X_SEED"))
        return static_cast<uint32_t>(std::strtoul(given, nullptr, 0));
    return std::random_device{}();
}

}  // namespace

// Usage: target [mutations] | target --write-seeds DIRECTORY
int main(int argc, char** argv) {
    const std::vector<Bytes> seeds = FuzzSeeds();
    if (argc > 2 && std::strcmp(argv[1], "--write-seeds") == 0)
        return WriteSeeds(seeds, argv[2]);
    const long mutations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    for (const Bytes& seed : seeds)
        Run(seed);
    const uint32_t seed = MutationSeed();
    std::printf("W36X_SEED=%u\n", seed);
    std::fflush(stdout);
    Mutator mutator(seeds, seed);
    for (long i = 0; i < mutations; ++i)
        Run(mutator.next());
    std::printf("%zu seeds, %ld mutations\n", seeds.size(), mutations);
    return 0;
}
