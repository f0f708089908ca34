// SPDX-License-Identifier: MIT
// Output mode 1: the blocks are queued on a sound device (WaveDevice at OutputRate,
// OutputChannels, BitsPerSample). At a change of sampling rate the device is opened again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "output/output_sink.h"

namespace q2 {

class DeviceSink final : public OutputSink {
public:
    // Null, with error 1 recorded, when the device cannot be opened or there is none; error 2
    // when memory runs out.
    static std::unique_ptr<OutputSink> Create(EngineContext &context);
    // Opens the device again from the context, at its new rate.
    static std::unique_ptr<OutputSink> CreateAtNewRate(EngineContext &context, NumberedWavFiles &files);

    // Resets and closes a device that was not closed.
    ~DeviceSink() override;

    void Pause() override;
    void Restart() override;
    void Reset() override;
    // Waits, polling every 77 ms, until every queued block has been played, and reports them to
    // the callback. Returns early when the device is lost (error 1) or a stop is requested
    // (StopRequest), which a paused sink would otherwise never see.
    void Drain() override;
    // Closes the device once nothing is queued (waiting 77 ms at a time; a lost device or a
    // stop request drops what is queued instead, a lost one fails).
    bool Close() override;
    void Discard() override;
    int32_t LoadPercent() const override;
    int32_t QueuedCount() const override { return queuedCount_.load(std::memory_order_acquire); }
    bool Paused() const override { return paused_.load(std::memory_order_acquire); }
    bool DropsBlocksWhilePaused() const override { return true; }
    SoundDevice *Device() const override { return device_.get(); }

    // With CallbackEnabled: gives the caller's played-block callback every block played since
    // the last call, in order, each exactly as it was played: its own bytes and length (the
    // last block of a stream is shorter), with the format the device played it in.
    void NotifyPlayedBlock();

    // The device's completion function; `instance` is the sink. Counts the block down whether
    // or not the sink is paused, and releases it, or keeps a played one for NotifyPlayedBlock.
    static void OnBlockDone(void *instance, DeviceBuffer *buffer, bool played);

private:
    explicit DeviceSink(EngineContext &context);
    bool Open();
    // First reports played blocks to the callback, then waits, polling every 77 ms, while
    // AudioBufferCount blocks are queued.
    int32_t WriteBlock(const void *block, int32_t length) override;
    bool CheckDeviceLost();
    void KeepPlayed(DeviceBuffer *buffer);
    DeviceBuffer *TakePlayed();
    void ReleasePlayed();
    static void Release(DeviceBuffer *buffer);

    EngineContext &context_;
    int32_t bufferSize_;     // AudioBufferSize at creation
    int32_t bufferCount_;    // AudioBufferCount at creation
    int32_t queueLimit_ = 1; // most blocks queued at once (AudioBufferCount, at least 1)
    PcmFormat deviceFormat_; // what the device plays
    bool closed_ = false;

    std::unique_ptr<SoundDevice> device_;
    std::mutex deviceLock_; // serialises queueing a block with handing one back
    std::atomic<int32_t> queuedCount_{0};
    std::atomic<bool> paused_{false};
    // With CallbackEnabled: played blocks that wait for NotifyPlayedBlock, in order. The
    // completion handler appends on SDL's thread, the playback thread takes them.
    bool keepPlayed_ = false;
    std::mutex playedLock_;
    BufferList played_;
};

} // namespace q2
