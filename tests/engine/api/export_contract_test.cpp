// SPDX-License-Identifier: MIT
// The contract of every export, case by case: in each play state, what a call returns, what it
// leaves in MPEG_LastError and which play state follows. A code that a call keeps is told from
// one it records by setting a known code first.
#include <functional>
#include <string>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using q2test::TempFolder;

// Values 1 to 4 equal what MPEG_GetPlayState returns, so a case's state can be compared with it
// directly. NoContext is the exception: the engine answers -1 there, so those cases must spell out
// the state that follows.
enum State { NoContext = 0, Initialised = 1, Stopped = 2, Playing = 3, Paused = 4 };

// The code a call finds in LastError; a call that keeps the code leaves it there.
enum Preset { Preset6, Preset3 };
// Lies outside the codes 0 to 6 that the table expects, so it can't be mistaken for one. The test
// replaces it with the code that was preset.
constexpr int kKept = -100;

// Rows fill this aggregate by position, so the order of the fields is part of the table's format.
// The last two may be left out, but a row with a check has to name its preset as well, even when
// it is the default.
struct ContractCase {
    const char *name;
    State state;
    // Runs once per test. The double holds the bool, int and float results of the exports alike,
    // with true as 1 and false as 0.
    std::function<double()> call;
    // Real ranges serve results that depend on time or on estimates, such as a length of 9900 to
    // 10100 ms or a buffer load of 0 to 99.
    double low, high; // result range (equal for an exact result)
    int code;         // expected MPEG_LastError, or kKept
    int stateAfter;   // expected MPEG_GetPlayState afterwards, or 0 for "unchanged"
    // Has to differ from the expected code, or a call that records nothing would pass. Rows that
    // expect 6 from a setter in an initialised engine therefore choose Preset3, as
    // playing_set_buffersize does.
    Preset preset = Preset6;
    // Called after the code and the play state have been read, because the getters used in it may
    // record codes of their own. An empty function means there is nothing more to check.
    std::function<bool()> check = nullptr; // what the call must have changed
};

// Test names say which case failed; the bytes of the case would not.
void PrintTo(const ContractCase &c, std::ostream *out) {
    *out << c.name;
}

// Does nothing: the cases need a function of the right signature to register, and what it is given
// doesn't matter to them.
void PlayedBlock(const void *, const int32_t *, const int32_t *, const int32_t *, const int32_t *) {}

int PresetCode(Preset preset) {
    // Must stay in step with SetPreset: these are the codes that its two refused calls leave
    // behind, 6 and 3 in the table's numbers.
    return preset == Preset6 ? Q2_ERR_NOT_INITIALISED : Q2_ERR_ENGINE;
}

// Leaves `preset` in LastError by calls whose refusal records it.
void SetPreset(State state, Preset preset) {
    // Without a context the query itself is refused and records 6. The preset argument has no
    // effect here, so cases in this state must keep Preset6, or a kept code would be compared with
    // 3.
    if (state == NoContext) {
        MPEG_GetPlayState();
        return;
    }
    // Both calls are refused before they change a setting: size 0 leaves the buffer size at 16384,
    // and band 0 lies outside 1 to 32. The cases that read default values rely on this, since the
    // preset is made just before their call.
    if (preset == Preset6)
        MPEG_SetAudioBuffersize(0);
    else
        MPEG_SetEqualizerValue(0, 0);
}

// Wraps the expression in a lambda, so the export is called when the case runs and not while the
// table is built. The lambda captures nothing, so the expression may use constants, globals and
// statics but no ordinary locals.
#define CALL(expr) [] { return static_cast<double>(expr); }
// For exports without a result. The 0.0 always meets the 0, 0 range of these rows, so what they
// really test is the code, the state and the check.
#define DO(stmt)                                                                                             \
    [] {                                                                                                     \
        stmt;                                                                                                \
        return 0.0;                                                                                          \
    }
// Reduces a returned pointer to 1 or 0, so a row can expect null or non-null without knowing the
// address.
#define PTR(expr) [] { return (expr) != nullptr ? 1.0 : 0.0; }
// Like CALL, evaluated late: it sees the engine as the tested call left it.
#define CHECK(expr) [] { return static_cast<bool>(expr); }

// The table is a local static, built on first use and kept for the rest of the run, so the
// reference stays valid and the order in which globals are initialised doesn't matter.
const std::vector<ContractCase> &Cases() {
    // Static, so that lambdas without captures can use it. The filename checks compare pointers
    // and not text, so the getter has to hand back this very address.
    static const char *const kName = "name.mp3";
    // Columns are name, state, call, low, high, code, state after, then the optional preset and
    // check. The row stopped_length, for example, opens the stream, presets 6, expects a result
    // from 9900 to 10100, code 0 written over the 6, and play state 2. Names must be unique and
    // use letters, digits and underscores, because they become test names.
    static const std::vector<ContractCase> cases = {
        // Without a context every call but init, deinit and LastError is refused with 6.
        {"none_open", NoContext, CALL(MPEG_Open()), -1, -1, 6, -1},
        {"none_close", NoContext, CALL(MPEG_Close()), -1, -1, 6, -1},
        {"none_play", NoContext, CALL(MPEG_Play()), -1, -1, 6, -1},
        {"none_stop", NoContext, CALL(MPEG_Stop()), -1, -1, 6, -1},
        {"none_pause", NoContext, CALL(MPEG_Pause()), 0, 0, 6, -1},
        {"none_resume", NoContext, CALL(MPEG_Resume()), 0, 0, 6, -1},
        {"none_seek", NoContext, CALL(MPEG_Seek(1000)), 0, 0, 6, -1},
        {"none_play_state", NoContext, CALL(MPEG_GetPlayState()), -1, -1, 6, -1},
        {"none_end_of_stream", NoContext, CALL(MPEG_GetEndOfStream()), 0, 0, 6, -1},
        {"none_set_input_filename", NoContext, DO(MPEG_SetInputFilename(kName)), 0, 0, 6, -1},
        {"none_get_input_filename", NoContext, PTR(MPEG_GetInputFilename()), 0, 0, 6, -1},
        {"none_set_wav_filename", NoContext, DO(MPEG_SetWAVFilename(kName)), 0, 0, 6, -1},
        {"none_get_wav_filename", NoContext, PTR(MPEG_GetWAVFilename()), 0, 0, 6, -1},
        {"none_set_output_mode", NoContext, DO(MPEG_SetOutputMode(2)), 0, 0, 6, -1},
        {"none_get_output_mode", NoContext, CALL(MPEG_GetOutputMode()), -1, -1, 6, -1},
        {"none_set_output_device", NoContext, DO(MPEG_SetOutputDevice(1)), 0, 0, 6, -1},
        {"none_get_output_device", NoContext, CALL(MPEG_GetOutputDevice()), -1, -1, 6, -1},
        {"none_set_audio_device", NoContext, DO(MPEG_SetAudioDevice(1)), 0, 0, 6, -1},
        {"none_get_audio_device", NoContext, CALL(MPEG_GetAudioDevice()), 0, 0, 6, -1},
        {"none_set_input_mode", NoContext, DO(MPEG_SetInputMode(1)), 0, 0, 6, -1},
        {"none_get_input_mode", NoContext, CALL(MPEG_GetInputMode()), -1, -1, 6, -1},
        {"none_set_buffersize", NoContext, DO(MPEG_SetAudioBuffersize(8192)), 0, 0, 6, -1},
        {"none_get_buffersize", NoContext, CALL(MPEG_GetAudioBuffersize()), -1, -1, 6, -1},
        {"none_set_buffers", NoContext, DO(MPEG_SetAudioBuffers(4)), 0, 0, 6, -1},
        {"none_get_buffers", NoContext, CALL(MPEG_GetAudioBuffers()), -1, -1, 6, -1},
        {"none_set_priority", NoContext, DO(MPEG_SetPlayPriority(1)), 0, 0, 6, -1},
        {"none_get_priority", NoContext, CALL(MPEG_GetPlayPriority()), -1, -1, 6, -1},
        {"none_set_scale", NoContext, DO(MPEG_SetScaleFactor(1)), 0, 0, 6, -1},
        {"none_get_scale", NoContext, CALL(MPEG_GetScaleFactor()), 0, 0, 6, -1},
        {"none_set_equalizer", NoContext, DO(MPEG_SetEqualizer(1)), 0, 0, 6, -1},
        {"none_get_equalizer", NoContext, CALL(MPEG_GetEqualizer()), 0, 0, 6, -1},
        {"none_set_equalizer_value", NoContext, DO(MPEG_SetEqualizerValue(1, 100)), 0, 0, 6, -1},
        {"none_get_equalizer_value", NoContext, CALL(MPEG_GetEqualizerValue(1)), 0, 0, 6, -1},
        {"none_set_callback", NoContext, DO(MPEG_SetCallback(0, 1, PlayedBlock)), 0, 0, 6, -1},
        {"none_position", NoContext, CALL(MPEG_GetPosition()), -1, -1, 6, -1},
        {"none_length", NoContext, CALL(MPEG_GetLength()), -1, -1, 6, -1},
        {"none_frequency", NoContext, CALL(MPEG_GetFrequency()), -1, -1, 6, -1},
        {"none_bitrate", NoContext, CALL(MPEG_GetBitrate()), -1, -1, 6, -1},
        {"none_channels", NoContext, CALL(MPEG_GetChannels()), -1, -1, 6, -1},
        {"none_layer", NoContext, CALL(MPEG_GetLayer()), -1, -1, 6, -1},
        {"none_tag", NoContext, PTR(MPEG_GetID3Tag()), 0, 0, 6, -1},
        {"none_buffer_load", NoContext, CALL(MPEG_GetAudioBufferLoad()), -1, -1, 6, -1},
        {"none_subband_floats", NoContext, CALL(MPEG_GetSubbandFloats(0)), 0, 0, 6, -1},
        {"none_deinit", NoContext, CALL(MPEG_Deinit()), 1, 1, kKept, -1},
        {"none_init", NoContext, CALL(MPEG_Init()), 1, 1, 0, 1},

        // State 1: initialised, no stream.
        {"init_open_without_name", Initialised, CALL(MPEG_Open()), 0, 0, 5, 2},
        {"init_open_other_input_mode", Initialised, [] { MPEG_SetInputMode(2); MPEG_SetAudioBuffersize(0);
             // A successful MPEG_SetInputMode records 0 and so wipes out the preset. The refused
             // buffer size puts 6 back before the tested call. Without it, a kept code would read
             // 0 and the case would fail.
             return static_cast<double>(MPEG_Open()); }, -1, -1, kKept, 1},
        {"init_close", Initialised, CALL(MPEG_Close()), -1, -1, kKept, 1},
        {"init_play", Initialised, CALL(MPEG_Play()), -1, -1, kKept, 1},
        {"init_play_other_input_mode", Initialised, [] { MPEG_SetInputMode(2); MPEG_SetAudioBuffersize(0);
             // The 6 is restored here for the same reason. In this input mode play returns 0,
             // where init_play gets -1, yet the play state stays at 1 and no code is recorded.
             return static_cast<double>(MPEG_Play()); }, 0, 0, kKept, 1},
        {"init_stop", Initialised, CALL(MPEG_Stop()), -1, -1, kKept, 1},
        {"init_pause", Initialised, CALL(MPEG_Pause()), 0, 0, kKept, 1},
        {"init_resume", Initialised, CALL(MPEG_Resume()), 0, 0, kKept, 1},
        {"init_seek", Initialised, CALL(MPEG_Seek(1000)), 0, 0, 5, 1},
        {"init_play_state", Initialised, CALL(MPEG_GetPlayState()), 1, 1, 0, 1},
        {"init_end_of_stream", Initialised, CALL(MPEG_GetEndOfStream()), 0, 0, 0, 1},
        {"init_set_input_filename", Initialised, DO(MPEG_SetInputFilename(kName)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetInputFilename() == kName)},
        {"init_get_input_filename", Initialised, PTR(MPEG_GetInputFilename()), 0, 0, 0, 1},
        {"init_set_wav_filename", Initialised, DO(MPEG_SetWAVFilename(kName)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetWAVFilename() == kName)},
        {"init_get_wav_filename", Initialised, PTR(MPEG_GetWAVFilename()), 0, 0, 0, 1},
        {"init_set_output_mode", Initialised, DO(MPEG_SetOutputMode(2)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetOutputMode() == 2)},
        {"init_get_output_mode", Initialised, CALL(MPEG_GetOutputMode()), 1, 1, 0, 1},
        {"init_set_output_device", Initialised, DO(MPEG_SetOutputDevice(3)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetOutputDevice() == 3 && MPEG_GetAudioDevice() == 3)},
        {"init_get_output_device", Initialised, CALL(MPEG_GetOutputDevice()), 0, 0, 0, 1},
        {"init_set_audio_device", Initialised, DO(MPEG_SetAudioDevice(2)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetAudioDevice() == 2)},
        {"init_get_audio_device", Initialised, CALL(MPEG_GetAudioDevice()), 0, 0, kKept, 1},
        {"init_set_input_mode", Initialised, DO(MPEG_SetInputMode(2)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetInputMode() == 2)},
        {"init_get_input_mode", Initialised, CALL(MPEG_GetInputMode()), 1, 1, 0, 1},
        {"init_set_buffersize", Initialised, DO(MPEG_SetAudioBuffersize(8192)), 0, 0, 0, 1, Preset3,
         CHECK(MPEG_GetAudioBuffersize() == 8192)},
        {"init_set_buffersize_zero", Initialised, DO(MPEG_SetAudioBuffersize(0)), 0, 0, 6, 1, Preset3,
         CHECK(MPEG_GetAudioBuffersize() == 16384)},
        {"init_set_buffersize_odd_size", Initialised, DO(MPEG_SetAudioBuffersize(1000)), 0, 0, 0, 1,
         Preset3, CHECK(MPEG_GetAudioBuffersize() == 1000)},
        {"init_get_buffersize", Initialised, CALL(MPEG_GetAudioBuffersize()), 16384, 16384, 0, 1},
        {"init_set_buffers", Initialised, DO(MPEG_SetAudioBuffers(4)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetAudioBuffers() == 4)},
        {"init_set_buffers_zero", Initialised, DO(MPEG_SetAudioBuffers(0)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetAudioBuffers() == 12)},
        {"init_set_buffers_negative", Initialised, DO(MPEG_SetAudioBuffers(-3)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetAudioBuffers() == -3)},
        {"init_get_buffers", Initialised, CALL(MPEG_GetAudioBuffers()), 12, 12, 0, 1},
        {"init_set_priority", Initialised, DO(MPEG_SetPlayPriority(15)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetPlayPriority() == 15)},
        {"init_get_priority", Initialised, CALL(MPEG_GetPlayPriority()), 0, 0, kKept, 1},
        {"init_set_scale", Initialised, DO(MPEG_SetScaleFactor(16384)), 0, 0, 0, 1, Preset6,
         CHECK(MPEG_GetScaleFactor() == 16384)},
        {"init_get_scale", Initialised, CALL(MPEG_GetScaleFactor()), 32768, 32768, 0, 1},
        {"init_set_equalizer", Initialised, DO(MPEG_SetEqualizer(1)), 0, 0, kKept, 1, Preset6,
         CHECK(MPEG_GetEqualizer() == 1)},
        {"init_set_equalizer_low_byte", Initialised, DO(MPEG_SetEqualizer(0)), 0, 0, kKept, 1, Preset6,
         CHECK(MPEG_GetEqualizer() == 0)},
        {"init_get_equalizer", Initialised, CALL(MPEG_GetEqualizer()), 0, 0, kKept, 1},
        {"init_equalizer_value_150", Initialised, DO(MPEG_SetEqualizerValue(1, 150)), 0, 0, kKept, 1, Preset6,
         CHECK(MPEG_GetEqualizerValue(1) == 1.0f)},
        {"init_equalizer_value_99", Initialised, DO(MPEG_SetEqualizerValue(32, 99)), 0, 0, kKept, 1, Preset6,
         CHECK(MPEG_GetEqualizerValue(32) == 0.0f)},
        {"init_equalizer_value_negative", Initialised, DO(MPEG_SetEqualizerValue(5, -250)), 0, 0, kKept, 1,
         Preset6, CHECK(MPEG_GetEqualizerValue(5) == -2.0f)},
        {"init_equalizer_value_band_0", Initialised, DO(MPEG_SetEqualizerValue(0, 100)), 0, 0, 3, 1},
        {"init_equalizer_value_band_33", Initialised, DO(MPEG_SetEqualizerValue(33, 100)), 0, 0, 3, 1},
        {"init_get_equalizer_value", Initialised, CALL(MPEG_GetEqualizerValue(1)), 1, 1, kKept, 1},
        {"init_get_equalizer_value_band_0", Initialised, CALL(MPEG_GetEqualizerValue(0)), 0, 0, 3, 1},
        {"init_get_equalizer_value_band_33", Initialised, CALL(MPEG_GetEqualizerValue(33)), 0, 0, 3, 1},
        {"init_set_callback", Initialised, DO(MPEG_SetCallback(0, 1, PlayedBlock)), 0, 0, 0, 1},
        {"init_set_callback_other_kind", Initialised, DO(MPEG_SetCallback(1, 1, PlayedBlock)), 0, 0, 0, 1},
        {"init_position", Initialised, CALL(MPEG_GetPosition()), -1, -1, 5, 1},
        {"init_position_other_input_mode", Initialised, [] { MPEG_SetInputMode(2); MPEG_SetEqualizerValue(0, 0);
             // This call is expected to record 6, the same as the default preset, so band 0 is
             // used to leave a 3 first. A 6 afterwards can then come from nothing but
             // MPEG_GetPosition.
             return static_cast<double>(MPEG_GetPosition()); }, -1, -1, 6, 1},
        {"init_length", Initialised, CALL(MPEG_GetLength()), -1, -1, 5, 1},
        {"init_length_cd_audio", Initialised, [] { MPEG_SetInputMode(4); MPEG_SetAudioBuffersize(0);
             // Input mode 4 answers a fixed 10000 without a stream and records nothing, so the 6
             // that the mode setter wiped out is put back to show that it is kept.
             return static_cast<double>(MPEG_GetLength()); }, 10000, 10000, kKept, 1},
        {"init_length_other_input_mode", Initialised, [] { MPEG_SetInputMode(2); MPEG_SetEqualizerValue(0, 0);
             // Input mode 2 gets -1 and a recorded 6 instead of a fixed length. As with the
             // position, a 3 is left first so that the 6 is seen to be new.
             return static_cast<double>(MPEG_GetLength()); }, -1, -1, 6, 1},
        {"init_frequency", Initialised, CALL(MPEG_GetFrequency()), -1, -1, 5, 1},
        {"init_bitrate", Initialised, CALL(MPEG_GetBitrate()), -1, -1, 5, 1},
        {"init_channels", Initialised, CALL(MPEG_GetChannels()), -1, -1, 5, 1},
        {"init_layer", Initialised, CALL(MPEG_GetLayer()), -1, -1, 5, 1},
        {"init_tag", Initialised, PTR(MPEG_GetID3Tag()), 0, 0, 3, 1},
        {"init_buffer_load", Initialised, CALL(MPEG_GetAudioBufferLoad()), -1, -1, 5, 1},
        {"init_subband_floats", Initialised, CALL(MPEG_GetSubbandFloats(0)), 0, 0, 5, 1},
        {"init_init_again", Initialised, [] { MPEG_SetScaleFactor(100); MPEG_SetAudioBuffersize(0);
             // A second init starts over: the scale factor of 100 must be back at 32768. The 6
             // left before it shows that the final 0 is written by MPEG_Init and isn't a leftover
             // of the successful scale setter.
             return static_cast<double>(MPEG_Init()); }, 1, 1, 0, 1, Preset6, CHECK(MPEG_GetScaleFactor() == 32768)},

        // State 2: a stream open (10 s of joint-stereo silence at 128 kbit/s with a tag).
        {"stopped_open_again", Stopped, CALL(MPEG_Open()), 0, 0, kKept, 2},
        {"stopped_close", Stopped, CALL(MPEG_Close()), 0, 0, kKept, 1},
        {"stopped_play", Stopped, CALL(MPEG_Play()), 0, 0, kKept, 3},
        {"stopped_play_wav_without_name", Stopped,
         [] {
             // Output mode 2 writes to a WAV file, and SetUp never names one, so play is refused
             // with code 2 and the stream stays open in state 2. The mode can be changed here
             // because nothing is playing yet.
             MPEG_SetOutputMode(2);
             MPEG_SetAudioBuffersize(0);
             return static_cast<double>(MPEG_Play());
         },
         -1, -1, 2, 2},
        {"stopped_stop", Stopped, CALL(MPEG_Stop()), -1, -1, kKept, 2},
        {"stopped_pause", Stopped, CALL(MPEG_Pause()), 0, 0, kKept, 2},
        {"stopped_resume", Stopped, CALL(MPEG_Resume()), 0, 0, kKept, 2},
        {"stopped_seek", Stopped, CALL(MPEG_Seek(1000)), 0, 0, 1, 2},
        {"stopped_play_state", Stopped, CALL(MPEG_GetPlayState()), 2, 2, 0, 2},
        {"stopped_set_input_filename", Stopped, DO(MPEG_SetInputFilename(kName)), 0, 0, 0, 2},
        {"stopped_set_input_mode", Stopped, DO(MPEG_SetInputMode(2)), 0, 0, 3, 2, Preset6,
         CHECK(MPEG_GetInputMode() == 1)},
        {"stopped_set_output_mode", Stopped, DO(MPEG_SetOutputMode(2)), 0, 0, 0, 2, Preset6,
         CHECK(MPEG_GetOutputMode() == 2)},
        {"stopped_get_output_device", Stopped, CALL(MPEG_GetOutputDevice()), 0, 0, 0, 2},
        {"stopped_set_buffersize", Stopped, DO(MPEG_SetAudioBuffersize(8192)), 0, 0, 0, 2, Preset3},
        {"stopped_set_buffers", Stopped, DO(MPEG_SetAudioBuffers(4)), 0, 0, 0, 2},
        {"stopped_set_priority", Stopped, DO(MPEG_SetPlayPriority(2)), 0, 0, 0, 2},
        {"stopped_set_callback", Stopped, DO(MPEG_SetCallback(0, 1, PlayedBlock)), 0, 0, 3, 2},
        {"stopped_set_callback_other_kind", Stopped, DO(MPEG_SetCallback(1, 1, PlayedBlock)), 0, 0, 3, 2},
        {"stopped_position", Stopped, CALL(MPEG_GetPosition()), 0, 0, 0, 2},
        {"stopped_length", Stopped, CALL(MPEG_GetLength()), 9900, 10100, 0, 2},
        {"stopped_frequency", Stopped, CALL(MPEG_GetFrequency()), 44100, 44100, 0, 2},
        {"stopped_bitrate", Stopped, CALL(MPEG_GetBitrate()), 128000, 128000, 0, 2},
        {"stopped_channels_joint_stereo", Stopped, CALL(MPEG_GetChannels()), 1, 1, 0, 2},
        {"stopped_layer", Stopped, CALL(MPEG_GetLayer()), 3, 3, 0, 2},
        {"stopped_tag", Stopped, PTR(MPEG_GetID3Tag()), 1, 1, kKept, 2},
        {"stopped_buffer_load", Stopped, CALL(MPEG_GetAudioBufferLoad()), -1, -1, 1, 2},
        {"stopped_subband_floats", Stopped, CALL(MPEG_GetSubbandFloats(0)), 0, 0, 1, 2},
        {"stopped_scale", Stopped, DO(MPEG_SetScaleFactor(1000)), 0, 0, 0, 2},

        // State 3: playing on the sound device.
        {"playing_open", Playing, CALL(MPEG_Open()), -1, -1, kKept, 3},
        {"playing_play", Playing, CALL(MPEG_Play()), -1, -1, kKept, 3},
        {"playing_resume", Playing, CALL(MPEG_Resume()), 0, 0, kKept, 3},
        {"playing_pause", Playing, CALL(MPEG_Pause()), 1, 1, kKept, 4},
        {"playing_stop", Playing, CALL(MPEG_Stop()), 0, 0, kKept, 2},
        {"playing_close_stops_first", Playing, CALL(MPEG_Close()), 0, 0, kKept, 1},
        {"playing_seek", Playing, CALL(MPEG_Seek(5000)), 1, 1, 0, 3, Preset6,
         CHECK(MPEG_GetPosition() >= 5000 && MPEG_GetPosition() < 9000)},
        {"playing_seek_first_frame", Playing, CALL(MPEG_Seek(10)), 0, 0, 0, 3},
        {"playing_seek_beyond_end", Playing, CALL(MPEG_Seek(60000)), 0, 0, 0, 3},
        {"playing_set_input_filename", Playing, DO(MPEG_SetInputFilename(kName)), 0, 0, 3, 3},
        {"playing_set_wav_filename", Playing, DO(MPEG_SetWAVFilename(kName)), 0, 0, 3, 3},
        {"playing_set_output_mode", Playing, DO(MPEG_SetOutputMode(2)), 0, 0, 3, 3},
        {"playing_get_output_mode", Playing, CALL(MPEG_GetOutputMode()), -1, -1, 3, 3},
        {"playing_set_output_device", Playing, DO(MPEG_SetOutputDevice(1)), 0, 0, 3, 3},
        {"playing_get_output_device", Playing, CALL(MPEG_GetOutputDevice()), -1, -1, 3, 3},
        {"playing_set_audio_device", Playing, DO(MPEG_SetAudioDevice(1)), 0, 0, 3, 3},
        {"playing_get_audio_device", Playing, CALL(MPEG_GetAudioDevice()), 0, 0, kKept, 3},
        {"playing_set_input_mode", Playing, DO(MPEG_SetInputMode(1)), 0, 0, 3, 3},
        {"playing_get_input_mode", Playing, CALL(MPEG_GetInputMode()), 1, 1, 0, 3},
        {"playing_set_buffersize", Playing, DO(MPEG_SetAudioBuffersize(8192)), 0, 0, 6, 3, Preset3,
         CHECK(MPEG_GetAudioBuffersize() == 16384)},
        {"playing_get_buffersize", Playing, CALL(MPEG_GetAudioBuffersize()), 16384, 16384, 0, 3},
        {"playing_set_buffers", Playing, DO(MPEG_SetAudioBuffers(4)), 0, 0, 3, 3},
        {"playing_get_buffers", Playing, CALL(MPEG_GetAudioBuffers()), 12, 12, 0, 3},
        {"playing_set_priority", Playing, DO(MPEG_SetPlayPriority(1)), 0, 0, 3, 3},
        {"playing_get_priority", Playing, CALL(MPEG_GetPlayPriority()), 0, 0, kKept, 3},
        {"playing_set_scale", Playing, DO(MPEG_SetScaleFactor(16384)), 0, 0, 0, 3, Preset6,
         CHECK(MPEG_GetScaleFactor() == 16384)},
        {"playing_get_scale", Playing, CALL(MPEG_GetScaleFactor()), 32768, 32768, 0, 3},
        {"playing_set_callback", Playing, DO(MPEG_SetCallback(0, 1, PlayedBlock)), 0, 0, 3, 3},
        {"playing_equalizer_value", Playing, DO(MPEG_SetEqualizerValue(2, 300)), 0, 0, kKept, 3, Preset6,
         CHECK(MPEG_GetEqualizerValue(2) == 3.0f)},
        {"playing_position", Playing, CALL(MPEG_GetPosition()), 0, 11000, 0, 3},
        {"playing_length", Playing, CALL(MPEG_GetLength()), 9900, 10100, 0, 3},
        {"playing_end_of_stream", Playing, CALL(MPEG_GetEndOfStream()), 0, 0, 0, 3},
        {"playing_buffer_load", Playing, CALL(MPEG_GetAudioBufferLoad()), 0, 99, 0, 3},
        {"playing_subband_floats", Playing, CALL(MPEG_GetSubbandFloats(0)), 0, 0, 0, 3},
        {"playing_subband_floats_index_18", Playing, CALL(MPEG_GetSubbandFloats(18)), 0, 0, 0, 3},
        {"playing_subband_floats_index_negative", Playing, CALL(MPEG_GetSubbandFloats(-1)), 0, 0, 0, 3},
        {"playing_tag", Playing, PTR(MPEG_GetID3Tag()), 1, 1, kKept, 3},
        {"playing_deinit", Playing, CALL(MPEG_Deinit()), 1, 1, kKept, -1},
        {"playing_init_again", Playing, CALL(MPEG_Init()), 1, 1, 0, 1},

        // State 4: paused.
        {"paused_pause", Paused, CALL(MPEG_Pause()), 0, 0, kKept, 4},
        {"paused_resume", Paused, CALL(MPEG_Resume()), 1, 1, kKept, 3},
        {"paused_stop", Paused, CALL(MPEG_Stop()), 0, 0, kKept, 2},
        {"paused_close_stops_first", Paused, CALL(MPEG_Close()), 0, 0, kKept, 1},
        {"paused_play", Paused, CALL(MPEG_Play()), -1, -1, kKept, 4},
        {"paused_seek", Paused, CALL(MPEG_Seek(5000)), 0, 0, 3, 4},
        {"paused_buffer_load", Paused, CALL(MPEG_GetAudioBufferLoad()), -1, -1, 3, 4},
        {"paused_subband_floats", Paused, CALL(MPEG_GetSubbandFloats(0)), 0, 0, 3, 4},
        {"paused_set_scale", Paused, DO(MPEG_SetScaleFactor(1000)), 0, 0, 0, 4},
        {"paused_get_priority", Paused, CALL(MPEG_GetPlayPriority()), 0, 0, kKept, 4},
        {"paused_get_buffers", Paused, CALL(MPEG_GetAudioBuffers()), 12, 12, 0, 4},
        {"paused_get_output_mode", Paused, CALL(MPEG_GetOutputMode()), -1, -1, 3, 4},
        {"paused_position", Paused, CALL(MPEG_GetPosition()), 0, 11000, 0, 4},
        {"paused_deinit", Paused, CALL(MPEG_Deinit()), 1, 1, kKept, -1},
    };
    return cases;
}

// Doesn't build on EngineTest, whose SetUp always initialises the engine: here the starting point
// is a parameter, and some cases need an engine without a context.
class ExportContract : public testing::TestWithParam<ContractCase> {
protected:
    // Climbs through the states in order and returns at the one the case asks for: no context,
    // initialised, stopped, playing, paused. Each step needs the one before it, so a new state has
    // to be added at its place in this sequence.
    void SetUp() override {
        // Gives NoContext its starting point, and makes the init below begin with defaults. Rows
        // expect values such as 16384 bytes, 12 buffers and scale 32768, which an earlier case may
        // have changed.
        MPEG_Deinit();
        const State state = GetParam().state;
        if (state == NoContext) return;
        ASSERT_TRUE(MPEG_Init());
        if (state == Initialised) return;
        // 383 frames of 1152 samples are 441216 samples, or about 10005 ms at 44100 Hz, inside the
        // 9900 to 10100 the length rows accept. The file gets 383 * 417 = 159711 bytes of audio.
        // The length also leaves room for the seek to 5000, while 60000 is beyond the end.
        std::vector<uint8_t> bytes = q2test::SilentFrames(q2test::kLayer3JointStereo128k, 383);
        const std::vector<uint8_t> tag = q2test::Id3v1Tag("Contract");
        // An ID3 version 1 tag is looked for in the last 128 bytes of a file, so it has to follow
        // the frames. The rows stopped_tag and playing_tag expect a non-null tag because of it.
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        stream_ = folder_.File("silence.mp3");
        q2test::WriteBytes(stream_, bytes);
        // Passes the member's buffer, not that of a local string, so the pointer stays valid for
        // as long as the case uses the engine.
        MPEG_SetInputFilename(stream_.c_str());
        ASSERT_EQ(MPEG_Open(), 0);
        // Confirms that opening recorded no error, and leaves the code at 0 because reading clears
        // it.
        ASSERT_EQ(MPEG_LastError(), 0);
        if (state == Stopped) return;
        // The output mode is still the default 1 here, so this plays on the sound device and
        // writes no WAV file.
        ASSERT_EQ(MPEG_Play(), 0);
        ASSERT_EQ(MPEG_LastError(), 0);
        if (state == Paused) {
            // Pause is accepted while playing but returns 0 in the initialised and stopped states,
            // which is why a paused case goes through MPEG_Play first.
            ASSERT_TRUE(MPEG_Pause());
        }
    }

    // Deinit is accepted in each state a case can end in, playing and paused included. It runs
    // before the members are destroyed, so the engine is gone before the stream's file and name
    // are.
    void TearDown() override { MPEG_Deinit(); }

    TempFolder folder_;
    std::string stream_;
};

// The order of the steps matters: preset, call, code, state, check. The row playing_pause, for
// example, presets 6, gets 1 from MPEG_Pause, still finds 6 in LastError because the code is kept,
// and then sees play state 4 in place of 3.
TEST_P(ExportContract, ResultCodeAndState) {
    const ContractCase &c = GetParam();
    // Comes after SetUp has finished, since the calls made there record and clear codes
    // themselves.
    SetPreset(c.state, c.preset);
    const double result = c.call();
    // Read right after the call, before another export can overwrite the code. MPEG_GetPlayState
    // below would record 0 itself in an initialised engine.
    const int code = MPEG_LastError();
    EXPECT_GE(result, c.low);
    EXPECT_LE(result, c.high);
    // For a kept code the expectation is the preset one, so a call that wrongly records 0, or any
    // other code, fails here.
    EXPECT_EQ(code, c.code == kKept ? PresetCode(c.preset) : c.code);
    // A 0 in the row stands for the state the case started in. No engine state is reported as 0,
    // so the value is free for this use.
    EXPECT_EQ(MPEG_GetPlayState(), c.stateAfter == 0 ? static_cast<int>(c.state) : c.stateAfter);
    if (c.check) {
        EXPECT_TRUE(c.check());
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportContract, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ContractCase> &info) {
                             // Without this the tests would be numbered. With it a case is called,
                             // for instance, Exports/ExportContract.ResultCodeAndState/none_open,
                             // and can be picked by that name in a filter.
                             return std::string(info.param.name);
                         });

// The contract cases read the code once each. This test reads it twice in a row, with and without
// a context, to show that the first read resets it to 0.
TEST(LastError, ReadsAndClears) {
    MPEG_Deinit();
    // Refused for want of a context, which records the 6 read next. MPEG_LastError itself works in
    // this state and records nothing of its own.
    MPEG_GetLength();
    EXPECT_EQ(MPEG_LastError(), 6);
    EXPECT_EQ(MPEG_LastError(), 0);
    EXPECT_TRUE(MPEG_Init());
    // Bands run from 1 to 32, so 40 is refused with 3. The value 1 plays no part in that.
    MPEG_SetEqualizerValue(40, 1);
    EXPECT_EQ(MPEG_LastError(), 3);
    EXPECT_EQ(MPEG_LastError(), 0);
    MPEG_Deinit();
}

TEST(Callback, DisablingClearsIt) {
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetCallback(0, 1, PlayedBlock);
    // The second argument switches the callback off even though a function is still passed. This
    // counts as a success, so the code read afterwards is 0.
    MPEG_SetCallback(0, 0, PlayedBlock);
    EXPECT_EQ(MPEG_LastError(), 0);
    MPEG_Deinit();
}

} // namespace
