// SPDX-License-Identifier: MIT
#pragma once
// Splitting a text into fields at any of a set of delimiter characters, as the macro items use it.

#include <QString>

namespace kestrel {

// Fields are counted by the delimiters among all but the last character, plus one: an empty
// text has no field, and a delimiter at the very end does not start another.
int FieldCount(const QString &text, const QString &delimiters);

// Field n, counting from 1; an empty text when n is outside 1..FieldCount.
QString GetField(const QString &text, int n, const QString &delimiters);

} // namespace kestrel
