// Drives a libFuzzer entry point without libFuzzer, so that every test run exercises the
// fuzz targets: it replays the files and folders named on the command line, then feeds
// a fixed-seed stream of random inputs and mutations of the replayed ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::vector<uint8_t>& input) {
    // Copy into an exact-size heap block so that ASan sees any read past the end.
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 20000;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::strtol(argv[i] + 7, nullptr, 10);
            continue;
        }
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& entry : std::filesystem::directory_iterator(p))
                if (entry.is_regular_file()) seeds.push_back(readFile(entry.path()));
        } else if (std::filesystem::exists(p)) {
            seeds.push_back(readFile(p));
        }
    }
    for (const auto& s : seeds) run(s);

    std::mt19937_64 rng(0x5eed);
    std::vector<uint8_t> input;
    for (long n = 0; n < runs; ++n) {
        if (!seeds.empty() && n % 2 == 0) {
            input = seeds[rng() % seeds.size()];
            // Flip, insert, delete or truncate a few bytes.
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                switch (rng() % 4) {
                    case 0:
                        if (!input.empty()) input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                        break;
                    case 1:
                        input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % input.size()),
                                     static_cast<uint8_t>(rng()));
                        break;
                    case 2:
                        if (!input.empty()) input.erase(input.begin() + static_cast<long>(rng() % input.size()));
                        break;
                    default:
                        if (!input.empty()) input.resize(rng() % input.size());
                        break;
                }
            }
        } else {
            input.resize(rng() % 512);
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        }
        run(input);
    }
    std::printf("%zu seeds, %ld generated inputs: no fault\n", seeds.size(), runs);
    return 0;
}
