// Until the input side lands the engine can hold no stream: every open fails as a stream
// that cannot be created.
#include "api/engine_session.h"

namespace q2 {

void SetEngineDefaults() {}

int32_t OpenStream(EngineContext &)
{
    RecordError(Q2_ERR_STREAM);
    return -1;
}

int32_t ReplaceDecoder(EngineContext &) { return 0; }
void CloseStream(EngineContext &context) { context.PlayState.store(Q2_STATE_INITIALISED); }
int32_t StartPlayback(EngineContext &) { return -1; }
void StopPlayback(EngineContext &context) { context.PlayState.store(Q2_STATE_STOPPED); }
void PausePlayback(EngineContext &context) { context.PlayState.store(Q2_STATE_PAUSED); }
void ResumePlayback(EngineContext &context) { context.PlayState.store(Q2_STATE_PLAYING); }
bool SeekPlayback(EngineContext &, int32_t) { return false; }
void ReleaseSession(EngineContext &) {}
bool StreamIsOpen() { return false; }
bool SinkIsOpen() { return false; }
int32_t StreamPositionMs(const EngineContext &) { return 0; }
int32_t StreamLengthMs() { return 0; }
int32_t StreamFrequency() { return 0; }
int32_t StreamBitrate() { return 0; }
int32_t StreamMode() { return 0; }
int32_t StreamLayer() { return 0; }
const unsigned char *StreamTagBlock() { return nullptr; }
int32_t SinkLoadPercent() { return 0; }
int32_t TakeThreadError() { return 0; }

} // namespace q2
