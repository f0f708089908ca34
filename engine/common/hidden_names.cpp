// SPDX-License-Identifier: MIT
#include "common/hidden_names.h"

#include <unistd.h>

#include <climits>

namespace q2 {

size_t LongestNameBeside(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // A slash at index 0 means the root folder, where the substring would be empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for an error and for no fixed limit, and either ends in NAME_MAX.
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

std::string HiddenNameBeside(const std::string &path, const std::string &suffix, size_t nameMax,
                             size_t room) {
    const size_t slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The 1 is the leading dot: with nameMax 255, a 4-byte suffix and room 5, fixed is 10 and the
    // name keeps at most 245 bytes.
    const size_t fixed = 1 + suffix.size() + room;
    size_t length = path.size() - start;
    if (fixed + length > nameMax) {
        // Unsigned subtraction would wrap if fixed exceeded nameMax, so the name part drops to
        // nothing instead.
        length = nameMax > fixed ? nameMax - fixed : 0;
        // Back to the first byte of a character, so what is left of the name still reads.
        while (length > 0 && (static_cast<unsigned char>(path[start + length]) & 0xC0) == 0x80)
            --length;
    }
    std::string hidden(path, 0, start);
    hidden.append(1, '.').append(path, start, length).append(suffix);
    return hidden;
}

} // namespace q2
