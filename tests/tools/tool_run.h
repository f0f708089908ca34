// SPDX-License-Identifier: MIT
// A command run in a shell as a user runs it, with its exit code and what it printed, for the
// tests of the command-line tools. The output goes to hidden files of the test's folder that are
// removed afterwards, so they never count among the files a tool leaves.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace q2test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline ToolRun RunTool(const TempFolder &folder, const std::string &command) {
    ToolRun run;
    const std::string out = folder.File(".stdout.txt"), err = folder.File(".stderr.txt");
    const int status = std::system((command + " >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

} // namespace q2test
