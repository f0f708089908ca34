// SPDX-License-Identifier: MIT
// q2wav's disc: the files become the tracks of an audio CD's folder. A first pass counts each
// file's CD audio exactly (decoding it; with loudness matching, while measuring it), so that the
// disc is planned and checked on the tracks' exact lengths before any of its files is written;
// then the disc's files are made at their final size and a second pass writes each track's CD
// audio straight into its places there, once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cdstage/disc_plan.h"
#include "input_files.h"
#include "loudness/gain_decision.h"

namespace q2wav {

struct DiscRequest {
    std::string folder;
    cdstage::DiscSettings settings;
    std::string charset; // the code page of ID3 version 1 titles; empty: UTF-8 or ISO-8859-1
    std::string title;   // the disc's own title and performer in its CD-TEXT, when given
    std::string performer;
    bool titleGiven = false; // else each comes from the files' tags
    bool performerGiven = false;
    bool image = false;
    bool madeFolder = false; // the run made the folder: a disc refused takes it away again
};

// Makes the disc of `inputs` in `request.folder`; the run's exit status.
int MakeDisc(const std::vector<InputFile> &inputs, DiscRequest request, const loudness::Settings &matching,
             size_t parallel, bool force);

} // namespace q2wav
