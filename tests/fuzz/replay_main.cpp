// SPDX-License-Identifier: MIT
// Without the fuzzer, each target is a program that runs LLVMFuzzerTestOneInput once on every
// file named on its command line (a folder: every file in it), so that the regression inputs of
// earlier findings are tried in every build, with or without sanitizers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void Run(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char **argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> entries;
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file() && entry.path().filename() != "README.md")
                    entries.push_back(entry.path());
            std::sort(entries.begin(), entries.end());
            for (const auto &entry : entries) {
                Run(entry);
                ++files;
            }
        } else {
            Run(path);
            ++files;
        }
    }
    std::printf("%d inputs, no finding\n", files);
    return 0;
}
