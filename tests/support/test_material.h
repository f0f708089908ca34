// SPDX-License-Identifier: MIT
// Where the shared test material lies. The folders come from the environment only:
// KESTREL_VECTORS_DIR and KESTREL_ISO_TABLES_DIR are set by CTest for command tests and
// by the shared GoogleTest main (to the folders the build was configured with) for the
// GoogleTest executables, so a test binary run by hand finds them too.
#pragma once

#include <cstdlib>
#include <string>

namespace kestrel::test {

inline std::string EnvironmentFolder(const char *variable) {
    const char *dir = std::getenv(variable);
    return dir != nullptr ? dir : "";
}

// The compliance vectors (iso/, mpeg25/, ref24/, robustness/ ...).
inline std::string VectorsDir() {
    return EnvironmentFolder("KESTREL_VECTORS_DIR");
}

// The tables of the standard as TSV files.
inline std::string IsoTablesDir() {
    return EnvironmentFolder("KESTREL_ISO_TABLES_DIR");
}

} // namespace kestrel::test
