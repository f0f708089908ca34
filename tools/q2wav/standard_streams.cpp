// SPDX-License-Identifier: MIT
#include "standard_streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interruption.h"
#include "stale_files.h"

namespace q2wav {

namespace {

constexpr size_t kChunk = 1 << 16;

// Writes all of `size` bytes; false with errno set when it cannot.
bool WriteWhole(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR && !Interrupted) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies `in` to its end into `out`; the error (after `readFailure` or `writeFailure`), or empty.
std::string Pump(int in, int out, const std::string &readFailure, const std::string &writeFailure) {
    std::vector<char> chunk(kChunk);
    for (;;) {
        const ssize_t n = read(in, chunk.data(), chunk.size());
        if (n == 0) return "";
        if (n < 0 && errno == EINTR && !Interrupted) continue;
        if (n < 0) return Interrupted ? "interrupted" : readFailure + std::strerror(errno);
        if (!WriteWhole(out, chunk.data(), static_cast<size_t>(n)))
            return Interrupted ? "interrupted" : writeFailure + std::strerror(errno);
    }
}

} // namespace

ScratchFolder::ScratchFolder() {
    const char *tmp = std::getenv("TMPDIR");
    const std::string parent = tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
    RemoveStaleScratchFolders(parent);
    std::string pattern = parent + "/q2wav." + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error_ = "cannot make a scratch folder in " + parent + ": " + std::strerror(errno) +
                 " (TMPDIR names another place)";
        return;
    }
    path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    // The folder is the run's own (made with mode 0700): whatever is in it is the run's too.
    if (DIR *dir = opendir(path_.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

std::string SpoolStandardInput(const std::string &path) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string held = "cannot hold standard input in " + path + ": ";
    if (out < 0) return held + std::strerror(errno);
    std::string error = Pump(STDIN_FILENO, out, "cannot read standard input: ", held);
    if (close(out) != 0 && error.empty()) error = held + std::strerror(errno);
    return error;
}

std::string CopyToStandardOutput(const std::string &path) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "cannot read " + path + ": " + std::strerror(errno);
    // A reader that goes away fails the write (SIGPIPE is ignored): an error said like any other,
    // and the scratch folder still goes.
    const std::string error = Pump(in, STDOUT_FILENO, "cannot read " + path + ": ", "standard output: ");
    close(in);
    return error;
}

} // namespace q2wav
