// SPDX-License-Identifier: MIT
#include "mpeginfo/field_split.h"

namespace kestrel {

int FieldCount(const QString &text, const QString &delimiters) {
    if (text.isEmpty()) return 0;
    // Without this case a lone delimiter would count as one field, because the loop below never
    // looks at the last character.
    if (text.size() == 1 && delimiters.contains(text[0])) return 0;
    int count = 1;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (delimiters.contains(text[i])) ++count;
    return count;
}

QString GetField(const QString &text, int n, const QString &delimiters) {
    // This check also keeps the unbounded scan below inside the text: n - 1 delimiters are certain
    // to exist. For "a,,b" and n = 2, start and end both become 2, giving an empty field.
    if (n < 1 || n > FieldCount(text, delimiters)) return QString();
    qsizetype start = 0;
    for (int field = 1; field < n; ++field) {
        while (!delimiters.contains(text[start]))
            ++start;
        ++start;
    }
    qsizetype end = start;
    while (end < text.size() && !delimiters.contains(text[end]))
        ++end;
    return text.mid(start, end - start);
}

} // namespace kestrel
