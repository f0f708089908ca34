// SPDX-License-Identifier: MIT
// The polyphase synthesis of ISO/IEC 11172-3 evaluated directly from its defining sums in
// double precision: the 1024-entry shift register V, the matrixing, U, the windowed W and the
// 16-term output sums. The engine's fast synthesis is measured against it.
#pragma once

#include <cmath>
#include <numbers>

#include "decoder/synthesis_tables.h"

namespace q2test {

class ReferenceSynthesis {
public:
    // One time slot: 32 sub-band samples in, 32 output samples out, at full scale 1.0.
    void Slot(const double *subbands, double *out) {
        for (int i = 1023; i >= 64; --i)
            v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64.0) * subbands[k];
            v_[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 32; ++j) {
                u[i * 64 + j] = v_[i * 128 + j];
                u[i * 64 + 32 + j] = v_[i * 128 + 96 + j];
            }
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i)
                sum += u[j + 32 * i] * Window(j + 32 * i);
            out[j] = sum;
        }
    }

    static double Window(int i) { return q2::kSynthesisWindowCoefficients[i] / 65536.0; }

private:
    double v_[1024] = {};
};

} // namespace q2test
