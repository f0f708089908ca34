#include "output/output_sink.h"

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

} // namespace

OutputSink::OutputSink(EngineContext &context)
    : context_(context), mode_(context.OutputMode), bufferSize_(context.AudioBufferSize),
      bufferCount_(context.AudioBufferCount) {}

std::unique_ptr<OutputSink> OutputSink::Create(EngineContext &context) {
    std::unique_ptr<OutputSink> sink(new (std::nothrow) OutputSink(context));
    if (!sink) {
        RecordError(Q2_ERR_MEMORY);
        return nullptr;
    }
    bool opened = true;
    if (sink->mode_ == Q2_OP_WAVE_MAPPER)
        opened = sink->OpenDevice();
    else if (sink->mode_ == Q2_OP_WAVE_FILE)
        opened = sink->OpenFile();
    if (!opened) return nullptr;
    return sink;
}

bool OutputSink::OpenDevice() {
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

    device_ = SoundDevice::Open(context_.WaveDevice, deviceFormat_, &OutputSink::OnBlockDone, this);
    if (!device_) {
        RecordError(Q2_ERR_OUTPUT);
        return false;
    }
    device_->Reset();
    SleepOnePoll();
    return true;
}

bool OutputSink::OpenFile() {
    const PcmFormat format{context_.OutputChannels, context_.OutputRate.load(), context_.BitsPerSample};
    file_ = RiffWaveWriter::Create(context_.WavFilename, format);
    if (!file_) {
        RecordError(Q2_ERR_OUTPUT);
        return false;
    }
    return true;
}

OutputSink::~OutputSink() {
    if (!closed_) {
        if (device_) {
            device_->Reset();
            device_.reset();
        }
        if (file_) file_->Finish();
    }
    ReleasePlayed();
}

int32_t OutputSink::Fail() {
    failed_.store(true, std::memory_order_release);
    RecordError(Q2_ERR_OUTPUT);
    return -1;
}

bool OutputSink::StopRequested() const {
    return StopRequest.load() != 0;
}

bool OutputSink::CheckDeviceLost() {
    if (!device_ || !device_->Lost()) return false;
    // A vanished output never hands its buffers back by itself.
    device_->Reset();
    return true;
}

int32_t OutputSink::Write(const void *block, int32_t length) {
    if (length < 0 || (block == nullptr && length > 0)) return -1;
    if (closed_) return mode_ == Q2_OP_WAVE_MAPPER || mode_ == Q2_OP_WAVE_FILE ? Fail() : -1;
    if (mode_ == Q2_OP_WAVE_MAPPER) return WriteToDevice(block, length);
    if (mode_ == Q2_OP_WAVE_FILE) return WriteToFile(block, length);
    return -1;
}

int32_t OutputSink::WriteToFile(const void *block, int32_t length) {
    if (!file_->Append(block, static_cast<size_t>(length))) return Fail();
    return length;
}

int32_t OutputSink::WriteToDevice(const void *block, int32_t length) {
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

void OutputSink::Release(DeviceBuffer *buffer) {
    delete[] buffer->Data;
    delete buffer;
}

void OutputSink::OnBlockDone(void *instance, DeviceBuffer *buffer, bool played) {
    auto *sink = static_cast<OutputSink *>(instance);
    // Waits for a Write that is still between queueing this buffer and counting it.
    { std::lock_guard<std::mutex> guard(sink->deviceLock_); }
    if (played && sink->keepPlayed_)
        sink->KeepPlayed(buffer);
    else
        Release(buffer);
    // Counted down paused or not: a reset of a paused device hands every block back too.
    sink->queuedCount_.fetch_sub(1, std::memory_order_acq_rel);
}

void OutputSink::KeepPlayed(DeviceBuffer *buffer) {
    std::lock_guard<std::mutex> guard(playedLock_);
    played_.Append(buffer);
}

DeviceBuffer *OutputSink::TakePlayed() {
    std::lock_guard<std::mutex> guard(playedLock_);
    return played_.TakeFirst();
}

void OutputSink::ReleasePlayed() {
    while (DeviceBuffer *buffer = TakePlayed())
        Release(buffer);
}

void OutputSink::NotifyPlayedBlock() {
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

void OutputSink::Pause() {
    if (mode_ != Q2_OP_WAVE_MAPPER || !device_) return;
    paused_.store(true, std::memory_order_release);
    device_->Pause();
}

void OutputSink::Restart() {
    if (mode_ != Q2_OP_WAVE_MAPPER || !device_) return;
    paused_.store(false, std::memory_order_release);
    device_->Restart();
}

void OutputSink::Reset() {
    if (mode_ != Q2_OP_WAVE_MAPPER || !device_) return;
    device_->Reset();
}

void OutputSink::Drain() {
    if (mode_ != Q2_OP_WAVE_MAPPER || !device_) return;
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

bool OutputSink::Close() {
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
    if (file_) {
        ok = file_->Finish();
        file_.reset();
        if (!ok) Fail();
    }
    return ok;
}

void OutputSink::Discard() {
    if (file_) {
        file_->Abandon();
        file_.reset();
    }
    if (device_) device_->Reset();
    Close();
}

int32_t OutputSink::LoadPercent() const {
    if (mode_ != Q2_OP_WAVE_MAPPER) return 0;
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
