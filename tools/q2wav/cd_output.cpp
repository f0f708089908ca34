// SPDX-License-Identifier: MIT
#include "cd_output.h"

#include <sys/stat.h>

#include "cdstage/cd_layout.h"
#include "cdstage/wav_check.h"
#include "file_report.h"
#include "output_names.h"

namespace q2wav {

std::string DescribeCdConversion(const ConversionResult &decoded, const std::string &target,
                                 const CdStreamResult &cd) {
    // Totals over the decoded parts, counted before the conversion to CD format: the trimming note
    // needs them, as cd.frames counts 44100 Hz frames and differs once audio was resampled.
    int64_t written = 0, clipped = 0;
    for (const OutputFile &file : decoded.outputs) {
        written += file.wav.samples;
        clipped += file.wav.clipped;
    }
    std::string text = std::to_string(cd.frames) + " samples, 44100 Hz, 2 channels -> " + target +
                       " (made CD format from " + cd.from + "; " + TrimmingNote(decoded.scan, written) + ")";
    text += StreamNotes(decoded.scan, clipped);
    // Filled by the call below but not passed on: the caller gets only the text.
    bool incomplete = false;
    text += MissingAudioNotes(decoded, target, incomplete);
    // Kept apart from the decoder's clipping, already noted above from the parts' own counts.
    if (cd.clipped > 0)
        text += "; " + std::to_string(cd.clipped) + (cd.clipped == 1 ? " sample" : " samples") +
                " clipped by the conversion to CD format";
    return text;
}

// Parts of 48000 Hz stereo and 44100 Hz mono give "48000 Hz, 2 channels then 44100 Hz, 1 channel";
// no parts give an empty string.
std::string FormatsOf(const std::vector<OutputFile> &parts) {
    std::string text;
    for (const OutputFile &part : parts) {
        if (!text.empty()) text += " then ";
        text += std::to_string(part.wav.rate) + " Hz, " + std::to_string(part.wav.channels) +
                (part.wav.channels == 1 ? " channel" : " channels");
    }
    return text;
}

} // namespace q2wav
