// SPDX-License-Identifier: MIT
// The tag macro expander: the fuzz input is a macro definition (UTF-8), expanded over tag fields
// that come from the input too, so that widths, alignments and fill characters meet texts of
// every length and code page byte.
#include <QByteArray>
#include <QString>

#include "mpeginfo/mpeg_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static kestrel::TMPEGAudio audio = [] {
        kestrel::TMPEGAudio a;
        a.SetYieldHandler([] {});
        a.ResetData();
        return a;
    }();
    audio.SetTitle(bytes.left(30));
    audio.SetArtist(bytes.right(30));
    audio.SetYear(bytes.mid(qsizetype(size / 2), 4));
    audio.SetGenre(size ? data[0] : 0);
    audio.SetTrack(size ? data[size - 1] : 0);
    const QString macro = QString::fromUtf8(bytes);
    audio.SetMacroDefinition(macro);
    audio.ExpandMacro(macro);
    audio.ExpandMacroItem(macro);
    return 0;
}
