#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes app/mpeginfo/common_hanzi.inc: the Han characters met most often in Traditional and in
# Simplified Chinese text, counted over the zh_TW and zh_CN message catalogs that Debian 12's
# packages install (/usr/share/locale/*/LC_MESSAGES/*.mo, read with msgunfmt from gettext).
# The tag code page guess uses them to tell an ordinary decoding from a garbled one; the file is
# kept in the repository, so the build does not depend on what happens to be installed.
set -eu
out=${1:-app/mpeginfo/common_hanzi.inc}
count=${2:-1500}
list() {
    for catalog in /usr/share/locale/"$1"/LC_MESSAGES/*.mo; do
        # The English originals hold no Han characters: the whole catalog can be counted.
        msgunfmt "$catalog" 2>/dev/null || true
    done | python3 -c '
import collections, sys
text = sys.stdin.read()
counts = collections.Counter(c for c in text if "\u4e00" <= c <= "\u9fff")
top = [c for c, _ in counts.most_common(int(sys.argv[1]))]
for i in range(0, len(top), 40):
    print("    \"" + "".join(top[i:i + 40]) + "\"")
' "$count"
}
{
    echo "// SPDX-License-Identifier: MIT"
    echo "// Made by scripts/derive-common-hanzi.sh: the $count Han characters met most often in the zh_TW"
    echo "// and in the zh_CN message catalogs of Debian 12, most frequent first. Do not edit by hand."
    echo "// clang-format off"
    echo "inline constexpr char kCommonTraditionalHanzi[] ="
    list zh_TW
    echo "    ;"
    echo "inline constexpr char kCommonSimplifiedHanzi[] ="
    list zh_CN
    echo "    ;"
    echo "// clang-format on"
} >"$out"
