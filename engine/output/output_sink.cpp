#include "output/output_sink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "output/pcm_buffer.h"

namespace q2 {

namespace {

void SleepOnePoll() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kOutputPollMs));
}

// Most played-block copies kept between two reports; the queue limit bounds it in
// practice, this only bounds the memory of an absurd AudioBufferCount.
constexpr int32_t kMaxPlayedCopies = 64;

} // namespace

// Copies of played blocks waiting for NotifyPlayedBlock. The completion handler fills
// slots on SDL's thread; the playback thread empties them into `handed` and gives that to
// the callback outside the lock, so a block returning meanwhile cannot change its bytes.
struct OutputSink::PlayedCopies {
    std::mutex lock;
    int32_t slotBytes = 0;
    int32_t capacity = 0;
    int32_t first = 0;
    int32_t count = 0;
    uint8_t silence = 0;
    std::unique_ptr<uint8_t[]> slots;
    std::unique_ptr<uint8_t[]> handed;

    uint8_t *Slot(int32_t index) { return slots.get() + static_cast<size_t>(index) * slotBytes; }
};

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
    // The callback is told AudioBufferSize bytes; the copy must hold at least that many
    // even when the blocks themselves are a little shorter.
    copySize_ = std::max(bufferSize_, PcmBlockSize(bufferSize_));
    const PcmFormat format{context_.OutputChannels, context_.OutputRate.load(), context_.BitsPerSample};

    if (context_.CallbackEnabled) {
        auto copies = std::unique_ptr<PlayedCopies>(new (std::nothrow) PlayedCopies);
        if (copies) {
            copies->slotBytes = copySize_;
            copies->capacity = std::min(queueLimit_, kMaxPlayedCopies);
            copies->silence = format.BitsPerSample == 8 ? 0x80 : 0;
            copies->slots.reset(new (std::nothrow)
                                    uint8_t[static_cast<size_t>(copySize_) * copies->capacity]);
            copies->handed.reset(new (std::nothrow) uint8_t[static_cast<size_t>(copySize_)]);
        }
        if (!copies || !copies->slots || !copies->handed) {
            RecordError(Q2_ERR_MEMORY);
            return false;
        }
        std::memset(copies->handed.get(), copies->silence, static_cast<size_t>(copySize_));
        played_ = std::move(copies);
    }

    device_ = SoundDevice::Open(context_.WaveDevice, format, &OutputSink::OnBlockDone, this);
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
    if (closed_) return;
    if (device_) {
        device_->Reset();
        device_.reset();
    }
    if (file_) file_->Finish();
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

void OutputSink::OnBlockDone(void *instance, DeviceBuffer *buffer, bool played) {
    auto *sink = static_cast<OutputSink *>(instance);
    // Waits for a Write that is still between queueing this buffer and counting it.
    { std::lock_guard<std::mutex> guard(sink->deviceLock_); }
    if (played && sink->played_) sink->KeepPlayedCopy(*buffer);
    delete[] buffer->Data;
    delete buffer;
    // Counted down paused or not: a reset of a paused device hands every block back too.
    sink->queuedCount_.fetch_sub(1, std::memory_order_acq_rel);
}

void OutputSink::KeepPlayedCopy(const DeviceBuffer &buffer) {
    PlayedCopies &copies = *played_;
    std::lock_guard<std::mutex> guard(copies.lock);
    if (copies.count == copies.capacity) { // the oldest unreported copy gives way
        copies.first = (copies.first + 1) % copies.capacity;
        --copies.count;
    }
    uint8_t *slot = copies.Slot((copies.first + copies.count) % copies.capacity);
    const size_t length = std::min<size_t>(buffer.Length, static_cast<size_t>(copies.slotBytes));
    std::memcpy(slot, buffer.Data, length);
    std::memset(slot + length, copies.silence, static_cast<size_t>(copies.slotBytes) - length);
    ++copies.count;
}

void OutputSink::NotifyPlayedBlock() {
    if (!played_ || !context_.CallbackEnabled || context_.PlayedBlockCallback == nullptr) return;
    PlayedCopies &copies = *played_;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(copies.lock);
            if (copies.count == 0) return;
            std::memcpy(copies.handed.get(), copies.Slot(copies.first),
                        static_cast<size_t>(copies.slotBytes));
            copies.first = (copies.first + 1) % copies.capacity;
            --copies.count;
        }
        // Copies: whatever the callback writes through them changes nothing here.
        int32_t bits = context_.BitsPerSample;
        int32_t channels = context_.OutputChannels;
        int32_t rate = context_.OutputRate.load();
        int32_t size = context_.AudioBufferSize;
        if (size <= 0 || size > copySize_) size = copySize_;
        context_.PlayedBlockCallback(copies.handed.get(), &bits, &channels, &rate, &size);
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
