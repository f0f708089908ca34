// SPDX-License-Identifier: MIT
#include "pipeline/split_pass.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "cdstage/cd_converter.h"
#include "cdstage/cd_layout.h"
#include "cdstage/cd_wav_writer.h"
#include "cdstage/replacing_file.h"
#include "cdstage/tpdf_quantiser.h"
#include "cdstage/wav_check.h"
#include "harness/decoded_stream.h"
#include "loudness/gain_decision.h"
#include "loudness/gating_blocks.h"
#include "output/riff_wave_writer.h"

namespace pipeline {

namespace {

// 100 ms stretches a child's meter is fed before its piece: the K-weighting filters' memory
// of the silence they start from has died away to nothing long before (their slowest pole, the
// high-pass near 38 Hz, falls by e^-20 in 0.1 s). A multiple of four, so that the meter's last
// four stretches lie in the same slots as in the whole file's meter and add up in its order.
constexpr uint64_t kSettlingHops = 16;
// The whole file's blocks that end before a piece are the pieces' before it: a block is four
// stretches, so a child's first kSettlingHops - 3 blocks are dropped.
constexpr size_t kSettlingBlocks = kSettlingHops - 3;
// A child's samples are written out in batches of this many bytes.
constexpr size_t kWriteBytes = 256 * 1024;

uint64_t HopOf(int32_t rate) {
    return static_cast<uint64_t>((rate + 5) / 10);
}

// The child's report: plain values one after another, read back in the same order; its last
// value marks it as whole.
constexpr uint64_t kWholeReport = 0x51325F48414C4621u;

class Report {
public:
    template <typename T> void Put(const T &value) {
        bytes_.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    void PutDoubles(const std::vector<double> &values, size_t from) {
        Put(static_cast<uint64_t>(values.size() - std::min(from, values.size())));
        for (size_t i = from; i < values.size(); ++i)
            Put(values[i]);
    }
    std::string Finish() {
        Put(kWholeReport);
        return std::move(bytes_);
    }

private:
    std::string bytes_;
};

class ReportReader {
public:
    explicit ReportReader(const std::string &bytes) : bytes_(bytes) {}
    template <typename T> T Get() {
        T value{};
        if (at_ + sizeof value > bytes_.size()) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    void GetDoubles(std::vector<double> &into) {
        const uint64_t count = Get<uint64_t>();
        if (!ok_ || count > (bytes_.size() - at_) / sizeof(double)) {
            ok_ = false;
            return;
        }
        for (uint64_t i = 0; i < count; ++i)
            into.push_back(Get<double>());
    }
    // Every value read and the mark after them.
    bool Whole() { return Get<uint64_t>() == kWholeReport && ok_ && at_ == bytes_.size(); }

private:
    const std::string &bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

bool WriteAll(int fd, const char *bytes, size_t length) {
    while (length > 0) {
        const ssize_t wrote = ::write(fd, bytes, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

// A piece's process: forked before the pass starts a thread, it runs `work` and hands
// its report back through a pipe; it dies with this process (and is killed by this one when
// the pass ends without its report).
class PieceProcess {
public:
    explicit PieceProcess(const std::function<std::string()> &work) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            // Killed when the parent goes, however it goes; it may have gone already.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
            std::string report;
            try {
                report = work();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(!report.empty() && WriteAll(ends[1], report.data(), report.size()) ? 0 : 1);
        }
        ::close(ends[1]);
        if (pid_ < 0) {
            ::close(ends[0]);
            return;
        }
        from_ = ends[0];
    }
    ~PieceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
        if (from_ >= 0) ::close(from_);
    }
    PieceProcess(const PieceProcess &) = delete;
    PieceProcess &operator=(const PieceProcess &) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits for the child's end: its report when it ended well and handed one over whole.
    std::optional<std::string> Collect() {
        std::string report;
        char piece[65536];
        for (;;) {
            const ssize_t got = ::read(from_, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            report.append(piece, static_cast<size_t>(got));
        }
        const int status = Reap();
        // A caller that leaves its children to the system (SIGCHLD ignored) gets no status:
        // the report's mark tells that the child came to its end.
        if (status != 0 && status != -ECHILD) return std::nullopt;
        return report;
    }

private:
    // 0 for a child that exited with 0, -ECHILD when it cannot be waited for, else 1.
    int Reap() {
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(pid_, &status, 0);
        } while (waited < 0 && errno == EINTR);
        pid_ = -1;
        if (waited < 0) return errno == ECHILD ? -ECHILD : 1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }

    pid_t pid_ = -1;
    int from_ = -1;
};

// The first piece's progress stands for the whole file's: the pieces go at one pace.
q2::DecodeProgress FirstPieceProgress(const Progress &progress, size_t pieces) {
    if (!progress) return nullptr;
    return [&progress, pieces](int32_t positionMs, int32_t lengthMs) {
        const int64_t whole = static_cast<int64_t>(positionMs) * static_cast<int64_t>(pieces);
        return progress(static_cast<int32_t>(std::min<int64_t>(lengthMs, whole)), lengthMs);
    };
}

bool DecodedAsPlanned(const q2::DecodedStreamResult &decoded, uint64_t frames) {
    return decoded.Ok() && decoded.parts == 1 && decoded.stereoFrames == frames;
}

// A block's 16-bit samples as WriteTrack writes them: the engine's own at 0 dB, else the gained
// floats dithered.
class PieceSamples {
public:
    PieceSamples(double gainDb, uint64_t seed)
        : unity_(gainDb == 0.0), gain_(static_cast<float>(loudness::ToLinear(gainDb))), quantiser_(seed) {}

    const int16_t *Take(const q2::DecodedBlock &block) {
        const size_t samples = 2 * block.frames;
        const int16_t *out = block.pcm;
        if (unity_) {
            fullScale_ += cdstage::CountFullScale(block.pcm, samples);
        } else {
            gained_.resize(samples);
            for (size_t i = 0; i < samples; ++i)
                gained_[i] = block.stereo[i] * gain_;
            pcm_.resize(samples);
            quantiser_.Dithered(gained_.data(), pcm_.data(), samples);
            out = pcm_.data();
        }
        for (size_t i = 0; i < samples; ++i)
            largest_ = std::max(largest_, std::abs(static_cast<int32_t>(out[i])));
        return out;
    }

    int64_t FullScale() const { return fullScale_; }
    int64_t Clipped() const { return static_cast<int64_t>(quantiser_.Clipped()); }
    int32_t Largest() const { return largest_; }

private:
    bool unity_;
    float gain_;
    cdstage::TpdfQuantiser quantiser_;
    std::vector<float> gained_;
    std::vector<int16_t> pcm_;
    int64_t fullScale_ = 0;
    int32_t largest_ = 0;
};

// Where a split second pass writes: this process's piece appended in order, each child's piece
// written at its offset (in the child, by its own means), then the file completed.
struct PiecesTarget {
    std::string path; // as the errors name it
    uint64_t dataOffset = 0;
    uint64_t firstSeed = 0;
    std::function<bool(const int16_t *stereo, size_t frames)> append;
    std::function<bool(const char *bytes, size_t length, uint64_t offset)> writeAt;
    std::function<bool()> complete;
};

// Piece `index`'s work: decoded, gained and quantised, written at its offset.
std::string WritePiece(const std::string &input, const Pieces &pieces, size_t index, double gainDb,
                       const PiecesTarget &target) {
    const uint64_t start = pieces.starts[index], end = pieces.End(index);
    PieceSamples samples(gainDb, target.firstSeed ^ (start * 0xD1B54A32D192ED03u));
    std::vector<char> buffer;
    buffer.reserve(kWriteBytes);
    uint64_t offset = target.dataOffset + 4 * start;
    bool written = true;
    const auto flush = [&] {
        written = written && target.writeAt(buffer.data(), buffer.size(), offset);
        offset += buffer.size();
        buffer.clear();
        return written;
    };
    const q2::DecodedStreamResult decoded =
        q2::DecodeStreamRange(input, {start, end}, [&](const q2::DecodedBlock &block) {
            const char *bytes = reinterpret_cast<const char *>(samples.Take(block));
            const size_t length = 4 * block.frames;
            if (buffer.size() + length > kWriteBytes && !flush()) return false;
            buffer.insert(buffer.end(), bytes, bytes + length);
            return true;
        });
    flush();
    if (!written || !DecodedAsPlanned(decoded, end - start)) return {};
    Report report;
    report.Put(samples.FullScale());
    report.Put(samples.Clipped());
    report.Put(samples.Largest());
    return report.Finish();
}

// A child for each piece after the first, each forked before the first piece's work starts.
std::vector<std::unique_ptr<PieceProcess>> StartPieces(const Pieces &pieces,
                                                       const std::function<std::string(size_t)> &work) {
    std::vector<std::unique_ptr<PieceProcess>> children;
    for (size_t index = 1; index < pieces.starts.size(); ++index) {
        children.push_back(std::make_unique<PieceProcess>([&work, index] { return work(index); }));
        if (!children.back()->Started()) return {};
    }
    return children;
}

// Every piece of the second pass into `target`.
std::optional<WriteResult> WritePieces(const std::string &input, const Pieces &pieces, double gainDb,
                                       const PiecesTarget &target, const Progress &progress) {
    const std::vector<std::unique_ptr<PieceProcess>> children =
        StartPieces(pieces, [&](size_t index) { return WritePiece(input, pieces, index, gainDb, target); });
    if (children.empty()) return std::nullopt;
    WriteResult result;
    PieceSamples samples(gainDb, target.firstSeed);
    bool appended = true;
    const q2::DecodedStreamResult decoded = q2::DecodeStreamRange(
        input, {0, pieces.End(0)},
        [&](const q2::DecodedBlock &block) {
            appended = target.append(samples.Take(block), block.frames);
            return appended;
        },
        FirstPieceProgress(progress, pieces.starts.size()));
    if (decoded.outcome == q2::DecodedStreamResult::Outcome::Abandoned && appended) {
        result.interrupted = true;
        result.error = "interrupted";
        return result;
    }
    if (!appended) {
        result.error = "cannot write " + target.path;
        return result;
    }
    if (!DecodedAsPlanned(decoded, pieces.End(0))) return std::nullopt;
    int64_t fullScale = samples.FullScale(), clipped = samples.Clipped();
    int32_t largest = samples.Largest();
    for (const std::unique_ptr<PieceProcess> &child : children) {
        const std::optional<std::string> bytes = child->Collect();
        if (!bytes) return std::nullopt;
        ReportReader report(*bytes);
        fullScale += report.Get<int64_t>();
        clipped += report.Get<int64_t>();
        largest = std::max(largest, report.Get<int32_t>());
        if (!report.Whole()) return std::nullopt;
    }
    if (!target.complete()) {
        result.error = "cannot write " + target.path;
        return result;
    }
    result.parts.push_back({pieces.rate, pieces.frames, fullScale});
    result.files.push_back({target.path, pieces.rate, pieces.frames, false});
    result.clipped = clipped;
    result.peak = largest / 32768.0;
    result.ok = true;
    return result;
}

// Piece `index`'s first pass: its meter started kSettlingHops before it.
std::string MeasurePiece(const std::string &input, const Pieces &pieces, size_t index) {
    const uint64_t from = pieces.starts[index] - kSettlingHops * HopOf(pieces.rate), end = pieces.End(index);
    loudness::GatingBlocks blocks;
    const q2::DecodedStreamResult decoded =
        q2::DecodeStreamRange(input, {from, end}, [&blocks](const q2::DecodedBlock &block) {
            blocks.Add(block.stereo, block.frames, 2, block.sampleRate);
            return true;
        });
    if (!DecodedAsPlanned(decoded, end - from)) return {};
    Report report;
    report.Put(blocks.SamplePeak());
    report.PutDoubles(blocks.Energies(), kSettlingBlocks);
    return report.Finish();
}

} // namespace

std::optional<Pieces> PlanPieces(const std::string &input, int count, size_t mostCachedBytes) {
    if (count < 2) return std::nullopt;
    const q2::DecodedStreamResult outline = q2::OutlineStream(input);
    if (!outline.Ok() || outline.parts != 1 || outline.frames == 0) return std::nullopt;
    Pieces pieces;
    pieces.frames = outline.streamFrames;
    // The rate of its one part, from its first block.
    q2::DecodeStreamRange(input, {0, 1}, [&pieces](const q2::DecodedBlock &block) {
        pieces.rate = block.sampleRate;
        return true;
    });
    if (pieces.rate == 0 || pieces.frames * 2 * sizeof(float) <= mostCachedBytes) return std::nullopt;
    // Each piece at least twice its meter's settling long, so that the settling costs little;
    // each starts on a boundary of four 100 ms stretches of the whole file.
    const uint64_t hop = HopOf(pieces.rate), quad = 4 * hop;
    const uint64_t shortest = 2 * kSettlingHops * hop;
    const uint64_t most = std::min<uint64_t>(static_cast<uint64_t>(count), pieces.frames / shortest);
    if (most < 2) return std::nullopt;
    const uint64_t length = pieces.frames / most / quad * quad;
    for (uint64_t index = 0; index < most; ++index)
        pieces.starts.push_back(index * length);
    return pieces;
}

std::optional<Measurement> MeasureInPieces(const std::string &input, int count, const Progress &progress,
                                           size_t mostCachedBytes) {
    const std::optional<Pieces> planned = PlanPieces(input, count, mostCachedBytes);
    if (!planned) return std::nullopt;
    const Pieces pieces = *planned;
    const std::vector<std::unique_ptr<PieceProcess>> children =
        StartPieces(pieces, [&input, &pieces](size_t index) { return MeasurePiece(input, pieces, index); });
    if (children.empty()) return std::nullopt;
    Measurement measurement;
    measurement.cache = DecodedCache(mostCachedBytes);
    try {
        loudness::GatingBlocks blocks;
        const q2::DecodedStreamResult decoded = q2::DecodeStreamRange(
            input, {0, pieces.End(0)},
            [&](const q2::DecodedBlock &block) {
                blocks.Add(block.stereo, block.frames, 2, block.sampleRate);
                return true;
            },
            FirstPieceProgress(progress, pieces.starts.size()));
        if (decoded.outcome == q2::DecodedStreamResult::Outcome::Abandoned) {
            measurement.interrupted = true;
            measurement.error = "interrupted";
            return measurement;
        }
        if (!DecodedAsPlanned(decoded, pieces.End(0))) return std::nullopt;
        std::vector<double> energies = blocks.Energies();
        double samplePeak = blocks.SamplePeak();
        for (const std::unique_ptr<PieceProcess> &child : children) {
            const std::optional<std::string> bytes = child->Collect();
            if (!bytes) return std::nullopt;
            ReportReader report(*bytes);
            samplePeak = std::max(samplePeak, report.Get<double>());
            report.GetDoubles(energies);
            if (!report.Whole()) return std::nullopt;
        }
        measurement.track.loudnessLufs = loudness::GatedLoudness(energies);
        measurement.track.samplePeak = samplePeak;
        measurement.track.frames = static_cast<int64_t>(pieces.frames);
        measurement.track.parts = 1;
        Block whole;
        whole.frames = pieces.frames;
        whole.rate = pieces.rate;
        measurement.cdFrames.Add(whole);
        measurement.ok = true;
    } catch (const std::bad_alloc &) {
        measurement.error = "out of memory";
    } catch (const std::exception &error) {
        measurement.error = error.what();
    }
    return measurement;
}

std::optional<WriteResult> WriteInPieces(const std::string &input, const WriteRequest &request,
                                         const Progress &progress, size_t mostCachedBytes) {
    if (request.cdSink) return std::nullopt;
    const bool toCd = !request.cdTarget.empty();
    if (!toCd && !request.partName) return std::nullopt;
    const std::optional<Pieces> planned = PlanPieces(input, request.threads, mostCachedBytes);
    // CD audio only where it is the decoded signal's rate: a resampler's state is not split.
    if (!planned || (toCd && planned->rate != cdstage::kCdRate)) return std::nullopt;
    const Pieces pieces = *planned;
    try {
        PiecesTarget target;
        if (toCd) {
            // A file that reaches the size limit is cut where the whole file's writer cuts it.
            if (pieces.frames > request.mostCdFrames) return std::nullopt;
            cdstage::ReplacingFile file(request.cdTarget);
            // Made at its final size (a full disk shows here), its header first: a file left by
            // a run killed outright is then known for a WAV file's leftover and removed.
            file.Reserve(cdstage::kWavHeaderBytes + 4 * pieces.frames);
            const auto header = cdstage::CdWavHeader(pieces.frames);
            file.WriteShared(0, header.data(), header.size());
            std::vector<char> buffer;
            uint64_t offset = cdstage::kWavHeaderBytes;
            const auto writeAt = [&file](const char *bytes, size_t length, uint64_t at) {
                try {
                    file.WriteShared(at, bytes, length);
                    return true;
                } catch (const std::exception &) {
                    return false;
                }
            };
            target.path = request.cdTarget;
            target.dataOffset = cdstage::kWavHeaderBytes;
            target.firstSeed = cdstage::ConverterOptions().ditherSeed;
            target.writeAt = writeAt;
            target.append = [&](const int16_t *stereo, size_t frames) {
                const char *bytes = reinterpret_cast<const char *>(stereo);
                buffer.insert(buffer.end(), bytes, bytes + 4 * frames);
                if (buffer.size() < kWriteBytes) return true;
                const bool written = writeAt(buffer.data(), buffer.size(), offset);
                offset += buffer.size();
                buffer.clear();
                return written;
            };
            target.complete = [&] {
                if (!writeAt(buffer.data(), buffer.size(), offset)) return false;
                file.Commit();
                return true;
            };
            std::optional<WriteResult> result = WritePieces(input, pieces, request.gainDb, target, progress);
            if (result && result->ok) {
                result->cdFrames = pieces.frames;
                result->files.back().rate = cdstage::kCdRate;
            }
            return result;
        }
        q2::PcmFormat format;
        format.Channels = 2;
        format.Rate = pieces.rate;
        format.BitsPerSample = 16;
        if (4 * pieces.frames > q2::WaveDataLimit(format)) return std::nullopt;
        const std::string path = request.partName(0);
        if (path.empty()) return std::nullopt;
        std::unique_ptr<q2::RiffWaveWriter> writer = q2::RiffWaveWriter::Create(path.c_str(), format);
        if (!writer) return std::nullopt; // the ordinary road says why
        target.path = path;
        target.dataOffset = q2::kWaveHeaderBytes;
        target.firstSeed = cdstage::TpdfQuantiser::kSeed;
        target.append = [&writer](const int16_t *stereo, size_t frames) {
            return writer->Append(stereo, 4 * frames);
        };
        // A child writes through the descriptor it inherited, never by the temporary's name,
        // which another user of the folder could have replaced by a link to someone's file.
        target.writeAt = [&writer](const char *bytes, size_t length, uint64_t offset) {
            return writer->WriteAt(offset, bytes, length);
        };
        target.complete = [&] {
            return writer->CountWrittenBeyond(4 * (pieces.frames - pieces.End(0))) && writer->Finish();
        };
        return WritePieces(input, pieces, request.gainDb, target, progress);
    } catch (const std::bad_alloc &) {
        WriteResult result;
        result.error = "out of memory";
        return result;
    } catch (const std::exception &error) {
        WriteResult result;
        result.error = error.what();
        return result;
    }
}

} // namespace pipeline
