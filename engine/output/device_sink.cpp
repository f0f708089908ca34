// SPDX-License-Identifier: MIT
#include "output/device_sink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace q2 {

namespace {

void SleepOnePoll() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kOutputPollMs));
}

bool StopRequested() {
    return StopRequest.load() != 0;
}

} // namespace

DeviceSink::DeviceSink(EngineContext &context)
    : context_(context), bufferSize_(context.AudioBufferSize), bufferCount_(context.AudioBufferCount) {}

std::unique_ptr<OutputSink> DeviceSink::Create(EngineContext &context) {
    std::unique_ptr<DeviceSink> sink(new (std::nothrow) DeviceSink(context));
    if (!sink) {
        RecordError(Q2_ERR_MEMORY);
        return nullptr;
    }
    if (!sink->Open()) return nullptr;
    return sink;
}

std::unique_ptr<OutputSink> DeviceSink::CreateAtNewRate(EngineContext &context, NumberedWavFiles &) {
    return Create(context);
}

bool DeviceSink::Open() {
    if (SoundDevice::DeviceCount() == 0) {
        RecordError(Q2_ERR_OUTPUT);
        return false;
    }
    queuedCount_.store(0);
    // A count of 0 or less would make every Write wait for ever.
    queueLimit_ = std::max(bufferCount_, 1);
    deviceFormat_ = PcmFormat{context_.OutputChannels, context_.OutputRate.load(), context_.BitsPerSample};
    // Played blocks themselves wait for the callback: no copy, so nothing added or cut.
    keepPlayed_ = context_.CallbackEnabled != 0;

    device_ = SoundDevice::Open(context_.WaveDevice, deviceFormat_, &DeviceSink::OnBlockDone, this);
    if (!device_) {
        RecordError(Q2_ERR_OUTPUT);
        return false;
    }
    device_->Reset();
    SleepOnePoll();
    return true;
}

DeviceSink::~DeviceSink() {
    if (!closed_ && device_) {
        device_->Reset();
        device_.reset();
    }
    ReleasePlayed();
}

bool DeviceSink::CheckDeviceLost() {
    if (!device_ || !device_->Lost()) return false;
    // A vanished output never hands its buffers back by itself.
    device_->Reset();
    return true;
}

int32_t DeviceSink::WriteBlock(const void *block, int32_t length) {
    if (closed_) return Fail();
    if (Paused()) return -1; // a block finished just after a pause is dropped
    NotifyPlayedBlock();
    while (QueuedCount() >= queueLimit_) {
        if (CheckDeviceLost()) return Fail();
        // A stop resets the queue anyway; waiting on would keep a paused sink's writer
        // from ever seeing the stop.
        if (StopRequested()) return -1;
        SleepOnePoll();
        NotifyPlayedBlock();
    }
    if (CheckDeviceLost()) return Fail();
    if (length == 0) return 0;

    auto *buffer = new (std::nothrow) DeviceBuffer;
    auto *data = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (buffer == nullptr || data == nullptr) {
        delete buffer;
        delete[] data;
        return Fail();
    }
    std::memcpy(data, block, static_cast<size_t>(length));
    buffer->Data = data;
    buffer->Length = static_cast<uint32_t>(length);

    bool queued;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        queued = device_->Queue(buffer);
        // Counted under the lock, so the completion handler cannot count it down first.
        if (queued) queuedCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (!queued) {
        delete buffer;
        delete[] data;
        return Fail();
    }
    return length;
}

void DeviceSink::Release(DeviceBuffer *buffer) {
    delete[] buffer->Data;
    delete buffer;
}

void DeviceSink::OnBlockDone(void *instance, DeviceBuffer *buffer, bool played) {
    auto *sink = static_cast<DeviceSink *>(instance);
    // Waits for a Write that is still between queueing this buffer and counting it.
    { std::lock_guard<std::mutex> guard(sink->deviceLock_); }
    if (played && sink->keepPlayed_)
        sink->KeepPlayed(buffer);
    else
        Release(buffer);
    // Counted down paused or not: a reset of a paused device hands every block back too.
    sink->queuedCount_.fetch_sub(1, std::memory_order_acq_rel);
}

void DeviceSink::KeepPlayed(DeviceBuffer *buffer) {
    std::lock_guard<std::mutex> guard(playedLock_);
    played_.Append(buffer);
}

DeviceBuffer *DeviceSink::TakePlayed() {
    std::lock_guard<std::mutex> guard(playedLock_);
    return played_.TakeFirst();
}

void DeviceSink::ReleasePlayed() {
    while (DeviceBuffer *buffer = TakePlayed())
        Release(buffer);
}

void DeviceSink::NotifyPlayedBlock() {
    while (DeviceBuffer *buffer = TakePlayed()) {
        if (context_.CallbackEnabled && context_.PlayedBlockCallback != nullptr) {
            // Copies: whatever the callback writes through them changes nothing here.
            int32_t bits = deviceFormat_.BitsPerSample;
            int32_t channels = deviceFormat_.Channels;
            int32_t rate = deviceFormat_.Rate;
            auto length = static_cast<int32_t>(buffer->Length);
            context_.PlayedBlockCallback(buffer->Data, &bits, &channels, &rate, &length);
        }
        Release(buffer);
    }
}

void DeviceSink::Pause() {
    if (!device_) return;
    paused_.store(true, std::memory_order_release);
    device_->Pause();
}

void DeviceSink::Restart() {
    if (!device_) return;
    paused_.store(false, std::memory_order_release);
    device_->Restart();
}

void DeviceSink::Reset() {
    if (!device_) return;
    device_->Reset();
}

void DeviceSink::Drain() {
    if (!device_) return;
    for (;;) {
        NotifyPlayedBlock();
        if (QueuedCount() == 0) break;
        if (CheckDeviceLost()) {
            Fail();
            break;
        }
        if (StopRequested()) break; // the stop resets what is left
        SleepOnePoll();
    }
    NotifyPlayedBlock();
}

bool DeviceSink::Close() {
    if (closed_) return true;
    closed_ = true;
    bool ok = true;
    if (device_) {
        for (;;) {
            if (CheckDeviceLost())
                ok = false; // its blocks never played
            else if (StopRequested())
                device_->Reset(); // a stop drops what is queued anyway
            if (device_->Close() == DeviceCloseResult::Closed) break;
            SleepOnePoll();
        }
        device_.reset();
        queuedCount_.store(0);
        if (!ok) Fail();
    }
    return ok;
}

void DeviceSink::Discard() {
    if (device_) device_->Reset();
    Close();
}

int32_t DeviceSink::LoadPercent() const {
    // Unsigned 32-bit as the engine has always computed it: one queued block reads as 0,
    // and none wraps to a huge value, which is out of range and also reads as 0.
    const auto size = static_cast<uint32_t>(bufferSize_);
    const auto count = static_cast<uint32_t>(bufferCount_);
    const uint32_t divisor = (size * count) / 100;
    if (divisor == 0) return 0;
    const uint32_t percent = ((static_cast<uint32_t>(QueuedCount()) - 1) * size) / divisor;
    return percent > 0 && percent < 100 ? static_cast<int32_t>(percent) : 0;
}

} // namespace q2
