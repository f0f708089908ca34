#include "api/numbered_wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace q2 {

namespace {

// Enough for any real stream; it only bounds the search in a folder full of such names.
constexpr int kLastNumber = 9999;

} // namespace

std::string NumberedWavName(const std::string &name, int number) {
    const size_t slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden file's name, not an extension.
    if (dot == std::string::npos || dot <= start) dot = name.size();
    return name.substr(0, dot) + " (" + std::to_string(number) + ")" + name.substr(dot);
}

bool CreateNextNumberedWavFile(const std::string &name, std::string &created) {
    for (int number = 2; number <= kLastNumber; ++number) {
        const std::string candidate = NumberedWavName(name, number);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            created = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace q2
