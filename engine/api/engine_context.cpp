/*
 * Defines the engine's shared globals, with the pause and stop requests, all starting at zero or
 * null.
 */
#include "api/engine_context.h"

namespace q2 {

std::atomic<int32_t> LastError{0};
EngineContext *Context = nullptr;
std::atomic<float> EqualizerFactors[2][32];
std::atomic<float> SubbandFloats[18];
std::atomic<int32_t> PauseRequest{0};
std::atomic<int32_t> StopRequest{0};

} // namespace q2
