// SPDX-License-Identifier: MIT
// Marking colours that stay readable on any palette: the red of what cannot be read or does not
// fit, the orange of what is not CD audio, lightened on a dark background and darkened on a light
// one until their contrast with it is enough to read (4.5 to 1, as for body text).
#pragma once

#include <QColor>

namespace kestrel {

inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// `wanted`'s hue, as light or dark as it must be to read on `background`.
QColor ReadableOn(const QColor &wanted, const QColor &background);

// The marks of the song list (a song that cannot be read, one that is not CD audio) and of its
// total over the disc.
inline const QColor kBrokenMark(0xb0, 0x00, 0x20);
inline const QColor kErrorMark(0xc0, 0x00, 0x00);
inline const QColor kWarningMark(0xa0, 0x50, 0x00);

} // namespace kestrel
