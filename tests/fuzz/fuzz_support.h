// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: a private scratch folder for the files the targets hand to
// code that only reads files, and writing the fuzz input into one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel_fuzz {

// A folder of this process, made on first use (in /dev/shm when it exists, so that the many
// small files cost no disk writes) and removed at exit.
const std::string &ScratchFolder();

// Writes the bytes to `name` in the scratch folder and returns its full path; aborts when the
// file cannot be written (a harness fault, not a finding).
std::string WriteScratchFile(const std::string &name, const uint8_t *data, size_t size);

} // namespace kestrel_fuzz
