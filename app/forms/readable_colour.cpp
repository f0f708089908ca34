// SPDX-License-Identifier: MIT
#include "readable_colour.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

namespace {

double Channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) + 0.0722 * Channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
    const double first = Luminance(a), second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableOn(const QColor &wanted, const QColor &background) {
    if (ContrastRatio(wanted, background) >= kReadableContrast) return wanted;
    const bool darkBackground = Luminance(background) < 0.18;
    QColor colour = wanted.toHsl();
    // Lightness in steps towards white on a dark background, towards black on a light one; white
    // or black themselves are readable on any background that needs them.
    for (int step = 0; step < 40 && ContrastRatio(colour, background) < kReadableContrast; ++step) {
        const int lightness = colour.hslSaturation() >= 0 ? colour.lightness() : 0;
        colour.setHsl(colour.hslHue(), colour.hslSaturation(),
                      std::clamp(lightness + (darkBackground ? 8 : -8), 0, 255));
    }
    return colour.toRgb();
}

} // namespace kestrel
