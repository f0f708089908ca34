// SPDX-License-Identifier: MIT
#include "output/numbered_wav_file.h"

#include <sys/stat.h>

namespace q2 {

// Inserts a number into a path by text alone, and compares two paths by the file they reach, not
// by spelling.
std::string NumberedWavName(const std::string &name, int number) {
    const size_t slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden file's name, not an extension.
    if (dot == std::string::npos || dot <= start) dot = name.size();
    // For "a.b/song" and 2 the folder's dot is passed over, giving "a.b/song (2)".
    return name.substr(0, dot) + " (" + std::to_string(number) + ")" + name.substr(dot);
}

bool SameFile(const char *first, const char *second) {
    if (first == nullptr || second == nullptr) return false;
    struct stat one {};
    struct stat other {};
    if (::stat(first, &one) != 0 || ::stat(second, &other) != 0) return false;
    // Inode numbers are unique only within one device, so both must match.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace q2
