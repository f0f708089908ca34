// SPDX-License-Identifier: MIT
#include "input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "output_names.h"

namespace q2wav {

namespace {

// Folds ASCII letters alone, whatever the locale; the bytes of a UTF-8 character pass unchanged.
char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1, 0 or 1 as `a` comes before, with or after `b` in natural order.
int NaturalOrder(const std::string &a, const std::string &b) {
    // Two indexes walk the names separately, because equal numbers may take a different number of
    // characters: after "02" and "2" they stand at 2 and 1.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros count for nothing: "02" and "2" are the same number.
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            // With the zeros gone, the longer run is the larger number, and runs of equal length
            // compare as text: 9 comes before 10 by length, 19 before 20 by digits. Nothing is
            // converted to an integer, so a long run cannot overflow. Two runs of zeros only are
            // both empty here and count as equal.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            const int digits = a.compare(i, endA - i, b, j, endB - j);
            if (digits != 0) return digits < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        // Compared as unsigned, so bytes above 127 come after ASCII whether or not char is signed.
        const unsigned char x = static_cast<unsigned char>(Folded(a[i]));
        const unsigned char y = static_cast<unsigned char>(Folded(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name has ended: the shorter comes first, as "song" before "song 2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// One Lister serves all the arguments, so `visited` also recognises a folder that an earlier
// argument has already reached.
struct Lister {
    bool recursive;
    std::set<std::pair<dev_t, ino_t>> visited;
    InputList list;

    // Returns how many files the folder (and, recursively, those below it) gave.
    size_t Folder(const std::string &folder, const std::string &subfolder) {
        // stat follows links, so a linked folder has the device and inode of its target. The pair
        // is recorded before anything below is read, which is what ends a loop of links.
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !visited.insert({info.st_dev, info.st_ino}).second) return 0;
        DIR *dir = opendir(folder.c_str());
        if (dir == nullptr) {
            list.errors.push_back(folder + ": cannot read the folder: " + std::strerror(errno));
            return 0;
        }
        // The names are collected and the folder closed before any subfolder is entered, so a deep
        // tree holds one open folder at a time.
        std::vector<std::string> names;
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        // Files and folders in one order, so "CD1/..." and "CD2/..." keep their places among files.
        std::sort(names.begin(), names.end(), NaturalLess);
        const std::string prefix = folder == "/" ? "/" : folder + "/";
        size_t found = 0;
        for (const std::string &name : names) {
            const std::string path = prefix + name;
            struct stat entry;
            // An entry that cannot be examined, such as a link to nothing, is passed over without
            // an error.
            if (stat(path.c_str(), &entry) != 0) continue;
            if (S_ISDIR(entry.st_mode)) {
                // The subfolder grows along with the path: from the argument "music", the file
                // "music/CD1/a.mp3" gets "CD1/".
                if (recursive) found += Folder(path, subfolder + name + "/");
            } else if (S_ISREG(entry.st_mode) && IsMpegAudioName(name)) {
                list.files.push_back({path, subfolder, path});
                ++found;
            }
        }
        return found;
    }
};

} // namespace

bool IsMpegAudioName(const std::string &name) {
    const size_t dot = name.find_last_of('.');
    // Wants exactly three characters after the last dot and something before it: "a.mp3" has its
    // dot at 1 and 5 - 1 = 4, while ".mp3" alone is refused.
    if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
    std::string extension;
    for (size_t k = dot + 1; k < name.size(); ++k)
        extension += Folded(name[k]);
    return extension == "mp3" || extension == "mp2" || extension == "mp1" || extension == "mpa";
}

bool NaturalLess(const std::string &a, const std::string &b) {
    const int order = NaturalOrder(a, b);
    // The bytes break a tie, so "02.mp3" and "2.mp3" have a fixed order and the sorted list does
    // not depend on the order readdir gave.
    return order != 0 ? order < 0 : a < b;
}

InputList ListInputs(const std::vector<std::string> &arguments, bool recursive) {
    Lister lister{recursive, {}, {}};
    for (std::string argument : arguments) {
        struct stat info;
        if (argument != "-") {
            const std::string kind = SpecialFileKind(argument);
            if (!kind.empty()) {
                lister.list.errors.push_back(argument + ": " + kind + ", not a file: not read");
                continue;
            }
        }
        // `info` is filled by this stat, and the code below is reached only when it succeeded. A
        // file named twice is listed twice; only folders are checked for repeats.
        if (argument == "-" || stat(argument.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            // A missing file is the engine's to report, with the file's own line.
            lister.list.files.push_back({argument, "", argument});
            continue;
        }
        // "music//" becomes "music", while "/" keeps its one slash.
        while (argument.size() > 1 && argument.back() == '/')
            argument.pop_back();
        // Only looks the folder up: Folder() inserts it itself, and would return at once if it
        // were inserted here.
        if (lister.visited.count({info.st_dev, info.st_ino}) != 0) continue; // named twice: read once
        // The count from before tells an empty folder from one that already reported an error,
        // which then gets no second message.
        const size_t errors = lister.list.errors.size();
        if (lister.Folder(argument, "") == 0 && lister.list.errors.size() == errors)
            lister.list.errors.push_back(argument +
                                         ": no MPEG audio files (.mp3, .mp2, .mp1, .mpa) in the folder" +
                                         (recursive ? "" : " (-r also reads the folders below it)"));
    }
    return lister.list;
}

} // namespace q2wav
