#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_seeds.sh <vectors folder> <corpus folder>: seed corpora of every fuzz target, in
# <corpus folder>/<target>/. The MPEG seeds are pieces of the vectors (read in place, written
# only into the corpus folder): their starts, their ends (where the tags are) and one or two
# frames from their first header on; the text targets get small generated files. The inputs of
# earlier findings (tests/fuzz/regressions) seed their targets too.
set -euo pipefail
vectors=$1
corpus=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$corpus"
for t in fuzz_engine_wav fuzz_frame_decoders fuzz_header_scan fuzz_mpeg_scan fuzz_playlist fuzz_inifile fuzz_tag_macro fuzz_disc_sheets \
    fuzz_id3v2 fuzz_charset_detect; do
    mkdir -p "$corpus/$t"
    if [ -d "$here/regressions/$t" ]; then
        find "$here/regressions/$t" -type f ! -name README.md -exec cp {} "$corpus/$t/" \;
    fi
done

if [ -d "$vectors" ]; then
    n=0
    while IFS= read -r -d '' f; do
        n=$((n + 1))
        base=$(basename "$f")
        head -c 12288 "$f" >"$corpus/fuzz_engine_wav/$n-$base"
        head -c 8192 "$f" >"$corpus/fuzz_mpeg_scan/$n-head-$base"
        tail -c 4096 "$f" >"$corpus/fuzz_mpeg_scan/$n-tail-$base"
        head -c 16384 "$f" >"$corpus/fuzz_header_scan/$n-$base"
        # The frame target reads a header word, two option bytes and the frames' data.
        python3 - "$f" "$corpus/fuzz_frame_decoders/$n-$base" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read(1 << 20)
for i in range(len(data) - 4):
    w = int.from_bytes(data[i:i + 4], 'big')
    if (w & 0xFFE00000) == 0xFFE00000 and (w >> 17) & 3 and (w >> 12) & 15 not in (0, 15) \
            and (w >> 10) & 3 != 3 and (w >> 19) & 3 != 1:
        body = data[i + 4:i + 4 + 4096]
        open(sys.argv[2], 'wb').write(data[i:i + 4] + bytes([1, 0]) + body)
        break
PY
    done < <(find "$vectors" -type f \( -name '*.bit' -o -name '*.mp3' -o -name '*.mp2' -o -name '*.mp1' \) -print0 | sort -z)
fi

# Small generated files.
p=$corpus/fuzz_playlist
printf '#EXTM3U\r\n#EXTINF:12,Song\r\na.mp3\r\nB.MP3\r\nmissing.mp3\r\n' >"$p/crlf.m3u"
printf '\xEF\xBB\xBFa.mp3\n./B.MP3\n/tmp/none.mp3\n\n# note\n' >"$p/bom.m3u"
printf 'E:\\Music\\a.mp3\rsub\\B.MP3\r\xA4\xA4\xA4\xE5.mp3\r' >"$p/foreign.m3u"
printf '#EXTINF:-1 tvg=1,Artist - Title, more\n../x/../a.mp3\n./sub/../B.MP3\n#extinf:5\n\\a.mp3\n' >"$p/extended.m3u"
i=$corpus/fuzz_inifile
printf '[FormPosition]\r\nLeft=100\r\nTop=0x20\r\n[Options]\r\nWAVtargetPath=/music/\r\nDefWavFileName=\r\n' >"$i/settings.ini"
printf '; comment\n[ ID3TagEditor ]\n Charset = BIG5 \nInitialDir=/home\n[options]\nx\n=y\n' >"$i/odd.ini"
printf '[A]\nk=1\n[A]\nk=2\n[B]' >"$i/duplicate.ini"
m=$corpus/fuzz_tag_macro
printf '%%T%% - %%A%%%%NL%%%%ALB,R,40,*%%' >"$m/items.txt"
printf '%%TITLE:10%%|%%L,C,9,0%%|%%D%%|%%GENRE%%|%%TR,L%%' >"$m/widths.txt"
printf '%%T' >"$m/open.txt"
printf 'plain text %%%% and %%UNKNOWN%%' >"$m/unknown.txt"
d=$corpus/fuzz_disc_sheets
printf '\x20Album "One"\nSay "hi" \\ back\nCaf\xc3\xa9 \xc3\x96l\n\xe4\xb8\xad\xe6\x96\x87\ntab\there\x01\x7f\n' >"$d/titles.txt"
printf '\x01Gapless\nA\nBB\nCCC\nDDDD\nEEEEE\n' >"$d/gapless.txt"
{ printf '\x02'; head -c 3000 /dev/zero | tr '\0' x; printf '\n/..\n\xff\xfe\xc0\xaf\n'; } >"$d/long.txt"
# Leading tags of the three versions before a frame and a version 1 tag; tag texts in the legacy
# code pages, cut into songs as the detection target reads them.
python3 - "$corpus" <<'PY'
import sys
corpus = sys.argv[1]
def syncsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def frame(version, fid, payload):
    if version == 2:
        return fid + len(payload).to_bytes(3, 'big') + payload
    size = syncsafe(len(payload)) if version == 4 else len(payload).to_bytes(4, 'big')
    return fid + size + b'\0\0' + payload
audio = b'\xff\xfb\x90\x64' + bytes(413)
v1 = b'TAG' + b'Song'.ljust(30, b'\0') + bytes(94) + b'\x03\x11'
for version, ids, enc in ((2, (b'TT2', b'TP1', b'TCO'), b'\0'), (3, (b'TIT2', b'TPE1', b'TCON'), b'\x01\xff\xfe'),
                          (4, (b'TIT2', b'TPE1', b'TCON'), b'\x03')):
    text = (lambda t: t.encode('utf-16-le')) if version == 3 else (lambda t: t.encode('utf-8' if version == 4 else 'latin-1'))
    body = b''.join(frame(version, i, enc + text(t)) for i, t in zip(ids, ('Title', 'Artist', '(17)')))
    body += frame(version, b'COM' if version == 2 else b'COMM', b'\0eng\0note') + bytes(32)
    tag = b'ID3' + bytes([version, 0, 0]) + syncsafe(len(body)) + body
    open(f'{corpus}/fuzz_id3v2/v2{version}.mp3', 'wb').write(tag + audio * 2 + v1)
for name, code, texts in (('big5', 'big5', ('月亮代表我的心', '群星', '經典老歌精選')),
                          ('gbk', 'gbk', ('北京欢迎你', '华语群星', '流行金曲合集')),
                          ('sjis', 'shift_jis', ('桜の花が咲く頃', '日本の歌手', '懐かしい名曲集'))):
    song = b''.join(t.encode(code)[:30] + b'\0' for t in texts) + b'01\0'
    open(f'{corpus}/fuzz_charset_detect/{name}.txt', 'wb').write(song * 3)
PY
