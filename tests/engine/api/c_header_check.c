/* SPDX-License-Identifier: MIT */
/* A plain C11 caller of the engine: the public header must compile as C without extensions
   and link against the library with the C names and types it declares. */
#include <stdio.h>

#include "quiver2.h"

/* The export list, held to the prototypes: each line's pointer is initialised with the declared
   function, which the compiler refuses when a type differs, and the list has 46 lines. */
static const struct {
#define QUIVER2_EXPORT(result, name, parameters) result(*name) parameters;
#include "quiver2_exports.def"
} listed_exports = {
#define QUIVER2_EXPORT(result, name, parameters) name,
#include "quiver2_exports.def"
};
_Static_assert(sizeof listed_exports == 46 * sizeof(void (*)(void)),
               "the export list does not hold 46 lines");

static void PlayedBlock(const void *block, const int32_t *bits, const int32_t *channels, const int32_t *rate,
                        const int32_t *size) {
    (void)block;
    (void)bits;
    (void)channels;
    (void)rate;
    (void)size;
}

int main(void) {
    int failures = 0;
    (void)listed_exports; /* checked when compiled */
    if (MPEG_GetPlayState() != -1 || MPEG_LastError() != Q2_ERR_NOT_INITIALISED) {
        fprintf(stderr, "without a context the play state is not refused with code 6\n");
        ++failures;
    }
    q2_bool ok = MPEG_Init();
    MPEG_SetCallback(0, 1, PlayedBlock);
    float gain = MPEG_GetEqualizerValue(1);
    if (!ok || MPEG_GetPlayState() != Q2_STATE_INITIALISED || gain != 1.0f ||
        MPEG_GetOutputMode() != Q2_OP_WAVE_MAPPER || MPEG_GetInputMode() != Q2_IP_MPEG) {
        fprintf(stderr, "the defaults after MPEG_Init are not those of the header\n");
        ++failures;
    }
    const unsigned char *tag = MPEG_GetID3Tag();
    if (tag != NULL || MPEG_LastError() != Q2_ERR_ENGINE) {
        fprintf(stderr, "the tag was not refused in state 1\n");
        ++failures;
    }
    MPEG_Deinit();
    return failures == 0 ? 0 : 1;
}
