// SPDX-License-Identifier: MIT
#include "decoder/imdct.h"

#include <cmath>

#include "decoder/kernels.h"

namespace q2 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The 36-point output has only 18 distinct values: y[17 - i] = -y[i] and
// y[35 - j] = y[18 + j], so 9 + 9 rows of the cosine matrix are enough (and likewise
// 3 + 3 rows for each 12-point window). Windows carry the odd-sub-band signs.
// The long transform's kernel wants the 18 distinct outputs of one input line side by side, so
// its matrix is stored by input line, in the kernel's column layout (kernels.h).
struct ImdctTables {
    float longCosine[18][kImdctColumns]; // [input line k][ImdctColumn(distinct output i)]
    float shortCos[6][6];                // rows 0..2: outputs 0..2; rows 3..5: outputs 6..8
    float longWindow[2][4][36];          // [odd sub-band][block type]
    float shortWindow[2][12];

    ImdctTables() {
        for (auto &line : longCosine)
            for (float &c : line)
                c = 0.0f; // the columns after the distinct outputs
        for (int r = 0; r < 18; ++r) {
            const int i = r < 9 ? r : r + 9;
            for (int k = 0; k < 18; ++k)
                longCosine[k][ImdctColumn(i)] =
                    static_cast<float>(std::cos(kPi / 72.0 * (2 * i + 19) * (2 * k + 1)));
        }
        for (int r = 0; r < 6; ++r) {
            int i = r < 3 ? r : r + 3;
            for (int k = 0; k < 6; ++k)
                shortCos[r][k] = static_cast<float>(std::cos(kPi / 24.0 * (2 * i + 7) * (2 * k + 1)));
        }
        double window[4][36] = {};
        for (int i = 0; i < 36; ++i) {
            window[0][i] = std::sin(kPi / 36.0 * (i + 0.5));
            window[1][i] = i < 18   ? window[0][i]
                           : i < 24 ? 1.0
                           : i < 30 ? std::sin(kPi / 12.0 * (i - 18 + 0.5))
                                    : 0.0;
            window[3][i] = i < 6    ? 0.0
                           : i < 12 ? std::sin(kPi / 12.0 * (i - 6 + 0.5))
                           : i < 18 ? 1.0
                                    : window[0][i];
        }
        for (int i = 0; i < 12; ++i)
            window[2][i] = std::sin(kPi / 12.0 * (i + 0.5));
        for (int odd = 0; odd < 2; ++odd) {
            for (int type = 0; type < 4; ++type)
                for (int i = 0; i < 36; ++i)
                    longWindow[odd][type][i] =
                        static_cast<float>(odd && (i & 1) ? -window[type][i] : window[type][i]);
            // Short windows start at even positions (6 + 6w), so the parity of i is that of the slot.
            for (int i = 0; i < 12; ++i)
                shortWindow[odd][i] = static_cast<float>(odd && (i & 1) ? -window[2][i] : window[2][i]);
        }
    }
};

const ImdctTables &Tables() {
    static const ImdctTables tables;
    return tables;
}

} // namespace

void ImdctLong(const float *lines, int blockType, bool oddSubband, float *overlap, float *out,
               int outStride) {
    const ImdctTables &t = Tables();
    Kernels().imdctLong(lines, t.longCosine, t.longWindow[oddSubband][blockType], overlap, out, outStride);
}

void ImdctShort(const float *lines, bool oddSubband, float *overlap, float *out, int outStride) {
    const ImdctTables &t = Tables();
    const float *w = t.shortWindow[oddSubband];
    float block[36] = {};
    for (int window = 0; window < 3; ++window) {
        float y[12];
        for (int r = 0; r < 3; ++r) {
            float a = 0.0f, b = 0.0f;
            for (int k = 0; k < 6; ++k) {
                float x = lines[3 * k + window];
                a += x * t.shortCos[r][k];
                b += x * t.shortCos[r + 3][k];
            }
            y[r] = a;
            y[5 - r] = -a;
            y[6 + r] = b;
            y[11 - r] = b;
        }
        float *target = block + 6 + 6 * window;
        for (int i = 0; i < 12; ++i)
            target[i] += y[i] * w[i];
    }
    for (int i = 0; i < 18; ++i) {
        out[i * outStride] = overlap[i] + block[i];
        overlap[i] = block[18 + i];
    }
}

void ImdctSilent(float *overlap, float *out, int outStride) {
    for (int i = 0; i < 18; ++i) {
        out[i * outStride] = overlap[i];
        overlap[i] = 0.0f;
    }
}

} // namespace q2
