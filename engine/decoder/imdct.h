// SPDX-License-Identifier: MIT
// The hybrid filter bank of Layer III: 36-point (long) and 12-point (short) inverse MDCT
// with their windows and the overlap-add of consecutive granules, one sub-band at a time.
#pragma once

namespace q2 {

// Long transform of one sub-band: 18 lines in, 18 time slots out (written at
// out[t * outStride]), block type 0, 1 or 3. `overlap` holds the previous granule's
// second half on entry and this granule's on return. Odd sub-bands get the frequency
// inversion (every odd time slot negated) folded into their window.
void ImdctLong(const float *lines, int blockType, bool oddSubband, float *overlap, float *out, int outStride);

// Short transform of one sub-band (block type 2): lines 3k + w hold coefficient k of
// window w; the three 12-point transforms overlap-add inside the 36-sample block.
void ImdctShort(const float *lines, bool oddSubband, float *overlap, float *out, int outStride);

// A sub-band without coefficients: the previous overlap goes out, the new one is zero.
void ImdctSilent(float *overlap, float *out, int outStride);

} // namespace q2
