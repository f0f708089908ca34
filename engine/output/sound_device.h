// SPDX-License-Identifier: MIT
// A small wave-output layer over SDL2 audio: numbered devices, a queue of caller-owned
// PCM buffers, and a completion call for every buffer once it has been played or
// handed back by a reset.
//
// Completion calls arrive on SDL's audio thread (or, for Reset and a lost device, on
// the thread that asked); they come in queue order, one per buffer, and a buffer is
// never touched by the device after its completion call has begun.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace q2 {

struct PcmFormat {
    int32_t Channels = 2;       // 1 or 2, interleaved
    int32_t Rate = 44100;       // frames per second
    int32_t BitsPerSample = 16; // 16: signed little-endian; 8: unsigned
};

// One queued buffer. The caller allocates it and keeps Data alive until the buffer
// comes back through the completion function; Next belongs to the device.
struct DeviceBuffer {
    const uint8_t *Data = nullptr;
    uint32_t Length = 0;
    DeviceBuffer *Next = nullptr;
};

// Buffers in order, linked through their Next fields. Not locked: its owner guards it.
struct BufferList {
    DeviceBuffer *Head = nullptr;
    DeviceBuffer *Tail = nullptr;

    void Append(DeviceBuffer *buffer) {
        buffer->Next = nullptr;
        if (Tail != nullptr)
            Tail->Next = buffer;
        else
            Head = buffer;
        Tail = buffer;
    }
    // The first buffer, taken off the list; null when it is empty.
    DeviceBuffer *TakeFirst() {
        DeviceBuffer *first = Head;
        if (first != nullptr) {
            Head = first->Next;
            if (Head == nullptr) Tail = nullptr;
        }
        return first;
    }
};

// played is true when every byte went to the output, false when a reset, a close or
// the loss of the device handed the buffer back unplayed.
using BufferDoneFunction = void (*)(void *instance, DeviceBuffer *buffer, bool played);

enum class DeviceCloseResult { Closed, StillPlaying };

class SoundDevice {
public:
    // Starts SDL audio once per process; false when it cannot start.
    static bool StartAudio();

    // 0 when SDL audio cannot start; otherwise 1 + the outputs SDL lists. Number 0 is the
    // system's default output, 1..N are SDL's devices in its order.
    static int32_t DeviceCount();

    // The number callers written for other sound systems give the default output: the same
    // device as number 0.
    static constexpr int32_t kDefaultDeviceAlias = -1;

    // Opens device `number` playing `format`; null when the number is out of range, the
    // format is not 8 or 16 bits with 1 or 2 channels, or SDL refuses. The device plays
    // (silence while nothing is queued) until paused.
    static std::unique_ptr<SoundDevice> Open(int32_t number, const PcmFormat &format, BufferDoneFunction done,
                                             void *instance);

    ~SoundDevice(); // hands back what is still queued, then closes

    SoundDevice(const SoundDevice &) = delete;
    SoundDevice &operator=(const SoundDevice &) = delete;

    // Appends a buffer to the queue; false (the buffer not taken) once the device is closed
    // or SimulateLoss was called. Takes no SDL lock, so it may be called under the caller's
    // own locks; callers check Lost() beforehand.
    bool Queue(DeviceBuffer *buffer);

    // Holds output at once; queued buffers stay queued. Restart continues where it held.
    void Pause();
    void Restart();

    // Drops the output and hands every queued buffer back (played = false) before it
    // returns, also while paused. The device stays open and keeps its paused state.
    void Reset();

    // Closes the device unless buffers are still queued (then StillPlaying and nothing
    // happens). After Closed the device takes no buffers.
    DeviceCloseResult Close();

    // True once the output has gone away (unplugged, sound server gone, disk full for
    // SDL's disk driver): buffers no longer play and must be taken back with Reset.
    bool Lost() const;

    // Buffers queued and not yet handed back.
    int32_t QueuedBuffers() const;

    const PcmFormat &Format() const { return format_; }

    // Makes Lost() answer true, as if the output had been unplugged: lets tests show that
    // the sink survives a vanishing device.
    void SimulateLoss();

private:
    SoundDevice(uint32_t id, const PcmFormat &format, BufferDoneFunction done, void *instance);
    static void FillFromQueue(void *device, uint8_t *stream, int length);
    void Fill(uint8_t *stream, int length);
    DeviceBuffer *TakeQueue();
    void HandBack(DeviceBuffer *list, bool played);

    std::atomic<uint32_t> id_{0}; // SDL device id, 0 once closed
    PcmFormat format_;
    uint8_t silence_ = 0;
    BufferDoneFunction done_;
    void *instance_;

    mutable std::mutex queueLock_; // guards the fields below
    BufferList queue_;
    uint32_t headOffset_ = 0; // bytes of the first queued buffer already played
    int32_t queued_ = 0;
    bool simulatedLoss_ = false;
};

} // namespace q2
