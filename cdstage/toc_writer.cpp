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

// One CD-TEXT field (TITLE or PERFORMER) of the disc (index 0) and its tracks in ISO-8859-1, or
// nothing for the field: cdrdao takes a field on every track or on none.
using TextField = std::optional<std::vector<std::string>>;

struct CdTextFields {
    TextField title, performer;
    bool Any() const { return title || performer; }
};

// The field's texts; none, with the reason, when one of them has a character ISO-8859-1 lacks,
// and none without a reason when every text is empty (there is nothing to carry).
TextField Latin1Field(const DiscPlan &plan, std::string (*textOf)(const DiscPlan &, size_t), const char *what,
                      std::string &reason) {
    std::vector<std::string> texts;
    bool anyText = false;
    for (size_t index = 0; index <= plan.tracks.size(); ++index) {
        const std::string text = textOf(plan, index);
        const auto latin1 = ToLatin1(text);
        if (!latin1) {
            std::string who = "the disc's ";
            who += what;
            if (index > 0) {
                const PlannedTrack &track = plan.tracks[index - 1];
                who = "Track " + std::to_string(track.number) + " \"" + CleanUtf8(track.title) + "\"";
            }
            reason = who + " has characters that CD-TEXT (ISO-8859-1) cannot carry";
            return std::nullopt;
        }
        anyText = anyText || !latin1->empty();
        texts.push_back(*latin1);
    }
    if (!anyText) return std::nullopt;
    return texts;
}

std::string TitleOf(const DiscPlan &plan, size_t index) {
    return index == 0 ? plan.albumTitle : plan.tracks[index - 1].title;
}

std::string PerformerOf(const DiscPlan &plan, size_t index) {
    return index == 0 ? plan.albumPerformer : plan.tracks[index - 1].performer;
}

size_t PacksOf(const TextField &field) {
    if (!field) return 0;
    size_t bytes = 0;
    for (const std::string &text : *field)
        bytes += text.size() + 1;
    return (bytes + kPackBytes - 1) / kPackBytes;
}

// The fields CD-TEXT carries; `notes` gets what was left out and why.
CdTextFields CdText(const DiscPlan &plan, std::vector<std::string> &notes) {
    CdTextFields fields;
    std::string titleReason, performerReason;
    fields.title = Latin1Field(plan, TitleOf, "title", titleReason);
    fields.performer = Latin1Field(plan, PerformerOf, "performer", performerReason);
    if (!titleReason.empty() && !performerReason.empty())
        notes.push_back("CD-TEXT is left out: " + titleReason + ", and " + performerReason + ".");
    else if (!fields.Any() && (!titleReason.empty() || !performerReason.empty()))
        notes.push_back("CD-TEXT is left out: " + titleReason + performerReason + ".");
    else if (!titleReason.empty())
        notes.push_back("CD-TEXT leaves out the titles of the disc and of every track: " + titleReason +
                        " (cdrdao takes a field on every track or none); the performers stay.");
    else if (!performerReason.empty())
        notes.push_back("CD-TEXT leaves out the performers of the disc and of every track: " +
                        performerReason + " (cdrdao takes a field on every track or none); the titles stay.");
    const size_t packs = PacksOf(fields.title) + PacksOf(fields.performer);
    if (packs > kTextPacks) {
        notes.push_back("CD-TEXT is left out: the titles and performers need " + std::to_string(packs) +
                        " text packs, more than the " + std::to_string(kTextPacks) + " a disc holds.");
        return {};
    }
    return fields;
}

// A CD_TEXT block of the disc (index 0) or a track.
std::string TextBlock(const CdTextFields &fields, size_t index, bool languageMap) {
    std::string block = "CD_TEXT {\n";
    if (languageMap) block += "  LANGUAGE_MAP { 0 : EN }\n";
    block += "  LANGUAGE 0 {\n";
    if (fields.title) block += "    TITLE " + TocQuoted((*fields.title)[index]) + "\n";
    if (fields.performer) block += "    PERFORMER " + TocQuoted((*fields.performer)[index]) + "\n";
    return block + "  }\n}\n";
}

} // namespace

std::string TocText(const DiscPlan &plan, std::vector<std::string> *notes) {
    std::vector<std::string> said;
    const CdTextFields text = CdText(plan, said);
    if (notes) notes->insert(notes->end(), said.begin(), said.end());

    std::string toc = "CD_DA\n";
    if (text.Any()) {
        toc += '\n';
        toc += TextBlock(text, 0, true);
    }
    for (size_t i = 0; i < plan.tracks.size(); ++i) {
        const PlannedTrack &t = plan.tracks[i];
        toc += "\nTRACK AUDIO\n";
        if (text.Any()) toc += TextBlock(text, i + 1, false);
        // PREGAP is silence before the track's index 1 that no file holds; cdrdao gives track 1
        // its 2 s by itself.
        if (t.pregapFrames > 0) toc += "PREGAP " + Msf(t.pregapFrames / kSectorFrames) + "\n";
        toc += "FILE " + TocQuoted(t.fileName) + " 0\n";
    }
    return toc;
}

CdTextCarried CdTextOf(const DiscPlan &plan) {
    std::vector<std::string> notes;
    const CdTextFields fields = CdText(plan, notes);
    return {fields.title.has_value(), fields.performer.has_value()};
}

std::vector<std::string> WriteToc(const DiscPlan &plan, const std::filesystem::path &folder) {
    std::vector<std::string> notes;
    WriteFileReplacing(folder / "disc.toc", TocText(plan, &notes));
    return notes;
}

} // namespace cdstage
