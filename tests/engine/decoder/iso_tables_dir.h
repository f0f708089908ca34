// SPDX-License-Identifier: MIT
// Where the ISO table data lies: KESTREL_ISO_TABLES_DIR from the environment, else the folder
// the build was configured with.
#pragma once

#include <cstdlib>
#include <string>

namespace q2test {

inline std::string IsoTablesDir() {
    if (const char *dir = std::getenv("KESTREL_ISO_TABLES_DIR"); dir != nullptr && *dir != '\0') return dir;
    return KESTREL_ISO_TABLES_DIR_DEFAULT;
}

} // namespace q2test
