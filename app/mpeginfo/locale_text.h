// SPDX-License-Identifier: MIT
#pragma once
// Numbers and times written with the separators of the user's locale.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace kestrel {

// The character between hours and minutes in the locale's short time format (":" in most).
QString TimeSeparator(const QLocale &locale);

// A whole number with the locale's thousands separator, for example 3,600,000.
QString WithThousands(int64_t value, const QLocale &locale);

// A value rounded to one decimal, always with that decimal: 3.4, 0.0.
QString OneDecimal(double value, const QLocale &locale);

// A value rounded to one decimal, with digits only where the number has them, like the
// picture "##.#": 3.43 gives 3.4, 3.0 gives 3, 0.5 gives .5 and 0 gives an empty text.
QString SparseOneDecimal(double value, const QLocale &locale);

// The number with at least two digits.
QString TwoDigits(int value);

} // namespace kestrel
