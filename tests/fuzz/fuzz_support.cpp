// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kestrel_fuzz {

namespace {

// Stays empty until ScratchFolder has made the directory, and is set once. The exit handler and
// later calls go by that.
std::string folder;

// The scratch folder has to stay flat: unlink does not remove directories, and rmdir succeeds only
// on an empty folder.
void RemoveScratchFolder() {
    if (folder.empty()) return;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

} // namespace

const std::string &ScratchFolder() {
    if (folder.empty()) {
        struct stat info {};
        std::string pattern = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
        pattern += "/kestrel-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the six X in place, so pattern is the real path only
        // after it succeeds.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        std::atexit(RemoveScratchFolder);
    }
    return folder;
}

std::string WriteScratchFile(const std::string &name, const uint8_t *data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    // O_TRUNC keeps the tail of a longer earlier input out of a shorter one under the same name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop resumes at done. Empty input skips it
        // and leaves an empty file.
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += size_t(n);
    }
    close(fd);
    return path;
}

} // namespace kestrel_fuzz
