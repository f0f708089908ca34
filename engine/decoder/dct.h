// SPDX-License-Identifier: MIT
// Lee's decomposition of the 32-point DCT-II of the synthesis, written once for any value type
// with +, - and a product by a float: the plain kernel runs it on floats, the SIMD kernels on
// registers that hold the same step of four transforms side by side. Either way every output
// comes from the same operations in the same order. Always inlined: in a kernel compiled for
// wider registers than the baseline the steps must become part of that kernel, since an
// out-of-line baseline copy could not hold its registers.
#pragma once

namespace q2 {

// factors[level][k] = 1 / (2 cos((2k + 1) pi / (64 >> level))): the butterfly factors of the
// stage of length 32 >> level.
using DctFactorTable = float[5][16];

template <int N> constexpr int DctLevel() {
    static_assert(N >= 2 && N <= 32 && (N & (N - 1)) == 0);
    return N == 32 ? 0 : N == 16 ? 1 : N == 8 ? 2 : N == 4 ? 3 : 4;
}

// First step of a stage of length N: the folded sums and the scaled folded differences.
template <typename V, int N>
[[gnu::always_inline]] inline void DctFold(const V *in, V *sums, V *differences, const float *factors) {
    for (int k = 0; k < N / 2; ++k) {
        sums[k] = in[k] + in[N - 1 - k];
        differences[k] = (in[k] - in[N - 1 - k]) * factors[k];
    }
}

// Last step: the even outputs are the DCT of the sums, the odd outputs neighbouring pairs of
// the DCT of the differences.
template <typename V, int N>
[[gnu::always_inline]] inline void DctCombine(const V *even, const V *odd, V *out) {
    constexpr int H = N / 2;
    for (int m = 0; m < H - 1; ++m) {
        out[2 * m] = even[m];
        out[2 * m + 1] = odd[m] + odd[m + 1];
    }
    out[N - 2] = even[H - 1];
    out[N - 1] = odd[H - 1];
}

// N-point DCT-II without normalisation: out[m] = sum over k of in[k] cos((2k + 1) m pi / 2N).
template <typename V, int N>
[[gnu::always_inline]] inline void DctII(const V *in, V *out, const DctFactorTable &factors) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        constexpr int H = N / 2;
        V sums[H], differences[H], even[H], odd[H];
        DctFold<V, N>(in, sums, differences, factors[DctLevel<N>()]);
        DctII<V, H>(sums, even, factors);
        DctII<V, H>(differences, odd, factors);
        DctCombine<V, N>(even, odd, out);
    }
}

} // namespace q2
