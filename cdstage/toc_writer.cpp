// SPDX-License-Identifier: MIT
#include "cdstage/toc_writer.h"

#include <optional>

#include "cdstage/cd_layout.h"
#include "cdstage/replacing_file.h"
#include "cdstage/track_text.h"

namespace cdstage {

namespace {

// A CD-TEXT block holds at most 253 packs of 12 text bytes, 3 of which give its sizes.
constexpr size_t kTextPacks = 250;
constexpr size_t kPackBytes = 12;

struct TextItems {
    std::string title, performer;
};

// The Latin-1 texts of the disc (index 0) and its tracks, or nothing, with the reason.
std::optional<std::vector<TextItems>> CdText(const DiscPlan &plan, std::string &reason) {
    std::vector<TextItems> items;
    auto add = [&](const std::string &title, const std::string &performer, const std::string &who) {
        const auto t = ToLatin1(title);
        const auto p = ToLatin1(performer);
        if (!t || !p) {
            // Only the first text that cannot be carried is reported; the later ones would add
            // nothing for the user.
            if (reason.empty())
                reason =
                    "CD-TEXT is left out: " + who + " has characters that CD-TEXT (ISO-8859-1) cannot carry.";
            return;
        }
        items.push_back({*t, *p});
    };
    // The disc goes first, so the track at plan index i has its texts at i + 1, which TocText
    // relies on.
    add(plan.albumTitle, plan.albumPerformer, "the disc's title or performer");
    for (const PlannedTrack &t : plan.tracks)
        add(t.title, t.performer, "Track " + std::to_string(t.number) + " \"" + CleanUtf8(t.title) + "\"");
    // One refused text drops them all: its item was not added, so the later tracks would be off by
    // one.
    if (!reason.empty()) return std::nullopt;
    size_t titleBytes = 0, performerBytes = 0;
    for (const TextItems &i : items) {
        // Each text takes one more byte for the zero that ends it, even when it is empty.
        titleBytes += i.title.size() + 1;
        performerBytes += i.performer.size() + 1;
    }
    // Titles and performers fill separate packs, each kind rounded up to whole packs. Twelve
    // tracks and the disc with 20-byte titles and 10-byte performers need 273 and 143 bytes, so 23
    // + 12 = 35 packs.
    const size_t packs =
        (titleBytes + kPackBytes - 1) / kPackBytes + (performerBytes + kPackBytes - 1) / kPackBytes;
    if (packs > kTextPacks) {
        reason = "CD-TEXT is left out: the titles and performers need " + std::to_string(packs) +
                 " text packs, more than the " + std::to_string(kTextPacks) + " a disc holds.";
        return std::nullopt;
    }
    return items;
}

} // namespace

// Builds the sheet from the plan alone, without touching the disk. When CdText returns nothing,
// the CD_TEXT blocks are left out of the disc and of every track alike, and the rest of the sheet
// stays the same.
std::string TocText(const DiscPlan &plan, std::vector<std::string> *notes) {
    std::string reason;
    const auto text = CdText(plan, reason);
    if (!reason.empty() && notes) notes->push_back(reason);

    std::string toc = "CD_DA\n";
    if (text) {
        toc += "\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n";
        toc += "    TITLE " + TocQuoted((*text)[0].title) + "\n";
        toc += "    PERFORMER " + TocQuoted((*text)[0].performer) + "\n  }\n}\n";
    }
    for (size_t i = 0; i < plan.tracks.size(); ++i) {
        const PlannedTrack &t = plan.tracks[i];
        toc += "\nTRACK AUDIO\n";
        if (text) {
            toc += "CD_TEXT {\n  LANGUAGE 0 {\n";
            toc += "    TITLE " + TocQuoted((*text)[i + 1].title) + "\n";
            toc += "    PERFORMER " + TocQuoted((*text)[i + 1].performer) + "\n  }\n}\n";
        }
        // PREGAP is silence before the track's index 1 that no file holds; cdrdao gives track 1
        // its 2 s by itself.
        if (t.pregapFrames > 0) toc += "PREGAP " + Msf(t.pregapFrames / kSectorFrames) + "\n";
        // The 0 is the start within the file; with no length after it, cdrdao takes the file to
        // its end, including the silence the plan added. The name is relative, so the sheet
        // belongs in the track files' folder.
        toc += "FILE " + TocQuoted(t.fileName) + " 0\n";
    }
    return toc;
}

std::vector<std::string> WriteToc(const DiscPlan &plan, const std::filesystem::path &folder) {
    std::vector<std::string> notes;
    WriteFileReplacing(folder / "disc.toc", TocText(plan, &notes));
    return notes;
}

} // namespace cdstage
