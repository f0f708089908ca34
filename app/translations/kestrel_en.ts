<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>AboutForm</name>
    <message>
        <source>說明</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Kestrel v1.01&lt;/h2&gt;&lt;p&gt;MPEG-Audio 相關的工具集&lt;/p&gt;&lt;p&gt;MP3 轉 WAV、播放、ID3 標籤編輯、歌曲清單&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Kestrel v1.01&lt;/h2&gt;&lt;p&gt;A set of MPEG audio tools&lt;/p&gt;&lt;p&gt;MP3 to WAV, playing, ID3 tag editing, song lists&lt;/p&gt;</translation>
    </message>
    <message>
        <source>程式說明</source>
        <translation>Read me</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>削波 %1</source>
        <translation>clipped %1</translation>
    </message>
    <message>
        <source>整張專輯無聲: 增益 0</source>
        <translation>Whole album silent: gain 0</translation>
    </message>
    <message>
        <source>已經成功的完成 WAV 轉檔！</source>
        <translation>The WAV conversion has finished successfully!</translation>
    </message>
    <message>
        <source>WAV 轉檔已經完成, 但有歌曲沒有完整轉換。</source>
        <translation>The WAV conversion is complete, but some songs were not converted whole.</translation>
    </message>
    <message>
        <source>削波 %1 (設定頁的「音量一致」可以避免削波)</source>
        <translation>clipped %1 (&quot;Match loudness&quot; on the settings page avoids clipping)</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4</source>
        <translation>%1, gain %2 dB, output peak %3, clipped %4</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲</source>
        <translation>%1, gain %2 dB, output peak %3, clipped %4, silent</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 受峰值限制</source>
        <translation>%1, gain %2 dB, output peak %3, clipped %4, limited by the peak</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲, 受峰值限制</source>
        <translation>%1, gain %2 dB, output peak %3, clipped %4, silent, limited by the peak</translation>
    </message>
    <message>
        <source>整張專輯無法測量響度, 增益 %1 dB, 受峰值限制</source>
        <translation>Whole album: loudness cannot be measured, gain %1 dB, limited by the peak</translation>
    </message>
    <message>
        <source>整張專輯 %1, 增益 %2 dB, 受峰值限制</source>
        <translation>Whole album %1, gain %2 dB, limited by the peak</translation>
    </message>
    <message>
        <source>整張專輯 %1, 增益 %2 dB</source>
        <translation>Whole album %1, gain %2 dB</translation>
    </message>
    <message numerus="yes">
        <source>WAV 轉檔已經完成, 但下列 %n 首歌曲無法轉換:
%1</source>
        <translation>
            <numerusform>The WAV conversion has finished, but %n song could not be converted:
%1</numerusform>
            <numerusform>The WAV conversion has finished, but these %n songs could not be converted:
%1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
WAV 轉檔已經停止。</source>
        <translation>%1
The WAV conversion has stopped.</translation>
    </message>
    <message>
        <source>

沒有轉換好的歌曲</source>
        <translation>

No song was converted</translation>
    </message>
    <message numerus="yes">
        <source>

已經轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

%n song converted:
%1</numerusform>
            <numerusform>

%n songs converted:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

無法轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

%n song could not be converted:
%1</numerusform>
            <numerusform>

%n songs could not be converted:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

沒有開始轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

%n song not started:
%1</numerusform>
            <numerusform>

%n songs not started:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

下列 %n 個 WAV 檔已達 WAV 檔最大的大小 (4 GiB), 在那裡被截斷, 歌曲其餘的部分不在檔案裡:
%1</source>
        <translation>
            <numerusform>

%n WAV file reached the largest size a WAV file can have (4 GiB) and was cut there; the rest of its song is not in it:
%1</numerusform>
            <numerusform>

These %n WAV files reached the largest size a WAV file can have (4 GiB) and were cut there; the rest of their songs is not in them:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… 另外 %n 個</source>
        <translation>
            <numerusform>… and %n more</numerusform>
            <numerusform>… and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

下列 %n 個 WAV 檔不是 CD 格式 (44.1 kHz 16 位元 立體聲), 燒錄成音樂 CD 時可能被拒絕:
%1
要得到 CD 格式的 WAV 檔, 請在「系統設定」勾選「轉成 CD 格式 (44.1 kHz 16 位元 立體聲)」, 再轉一次。</source>
        <translation>
            <numerusform>

%n WAV file is not in CD format (44.1 kHz 16-bit stereo) and may be refused when burnt to an audio CD:
%1
For WAV files in CD format, tick &quot;Convert to CD format (44.1 kHz 16-bit stereo)&quot; under &quot;Settings&quot; and convert again.</numerusform>
            <numerusform>

These %n WAV files are not in CD format (44.1 kHz 16-bit stereo) and may be refused when burnt to an audio CD:
%1
For WAV files in CD format, tick &quot;Convert to CD format (44.1 kHz 16-bit stereo)&quot; under &quot;Settings&quot; and convert again.</numerusform>
        </translation>
    </message>
    <message>
        <source>

音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):
%1</source>
        <translation>

Loudness (source loudness, gain, output peak, clipped samples):
%1</translation>
    </message>
    <message>
        <source>

下列歌曲有取樣因為超過滿刻度而被削波:
%1</source>
        <translation>

These songs have samples clipped for going over full scale:
%1</translation>
    </message>
    <message>
        <source>

下列歌曲的 WAV 檔名重複, 已經改用新的檔名:
%1</source>
        <translation>

These songs had the same WAV file name and were given new names:
%1</translation>
    </message>
</context>
<context>
    <name>BoundedFile</name>
    <message>
        <source>無法開啟檔案 %1 (%2)</source>
        <translation>Cannot open the file %1 (%2)</translation>
    </message>
    <message>
        <source>無法讀取檔案 %1 (%2)</source>
        <translation>Cannot read the file %1 (%2)</translation>
    </message>
    <message>
        <source>%1 不是一般檔案 (是資料夾、裝置或管道), 不予讀取.</source>
        <translation>%1 is not a regular file (it is a folder, device or pipe); not read.</translation>
    </message>
    <message>
        <source>檔案 %1 超過 %2 MB, 不予讀取.</source>
        <translation>The file %1 is larger than %2 MB; not read.</translation>
    </message>
</context>
<context>
    <name>CdAudio</name>
    <message>
        <source>不是可讀的 WAV 檔</source>
        <translation>not a readable WAV file</translation>
    </message>
    <message>
        <source>%1 Hz, %2 聲道, %3 位元</source>
        <translation>%1 Hz, %2 channels, %3 bits</translation>
    </message>
</context>
<context>
    <name>ConversionWorkers</name>
    <message>
        <source>轉檔程序意外結束</source>
        <translation>The conversion process ended unexpectedly</translation>
    </message>
    <message>
        <source>無法啟動轉檔程序 %1。</source>
        <translation>Cannot start the conversion program %1.</translation>
    </message>
</context>
<context>
    <name>ConvertWorker</name>
    <message>
        <source>這個轉檔程序不能調整音量, 也不能轉成 CD 格式</source>
        <translation>This conversion program cannot adjust the loudness or make CD audio</translation>
    </message>
    <message>
        <source>找不到 MPEG 音訊資料</source>
        <translation>No MPEG audio data found</translation>
    </message>
</context>
<context>
    <name>DiscMaker</name>
    <message>
        <source>第 %1 首「%2」</source>
        <translation>Track %1 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>這些歌曲在光碟上共 %1, 比 %2 分鐘的光碟多出 %3: 從%4起放不下。</source>
        <translation>On the disc these songs take %1, %3 more than a disc of %2 minutes: from %4 on they do not fit.</translation>
    </message>
    <message>
        <source>%1只有 %2 秒, CD 音軌至少要 4 秒, 已在後面補上 %3 秒的靜音。</source>
        <translation>%1 is only %2 seconds long; a CD track needs at least 4 seconds, so %3 seconds of silence were added after it.</translation>
    </message>
    <message>
        <source>正在寫入光碟資料夾 %1</source>
        <translation>Writing the disc folder %1</translation>
    </message>
    <message>
        <source>歌曲清單是空的。</source>
        <translation>The song list is empty.</translation>
    </message>
    <message>
        <source>資料夾 %1 裡已經有下列檔案, 不會取代它們; 請選另一個資料夾:
%2</source>
        <translation>The folder %1 already holds these files, which are not replaced; please choose another folder:
%2</translation>
    </message>
    <message>
        <source>無法建立資料夾 %1。</source>
        <translation>Cannot create the folder %1.</translation>
    </message>
    <message>
        <source>已經完成 CD 光碟資料夾 %1</source>
        <translation>The CD folder %1 is finished</translation>
    </message>
    <message>
        <source>有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 不含 CD-TEXT。</source>
        <translation>Some titles are not ISO-8859-1 text (Chinese, for example), so disc.toc holds no CD-TEXT.</translation>
    </message>
    <message>
        <source>無法寫入光碟資料夾 %1: %2
光碟沒有製作。</source>
        <translation>Cannot write the disc folder %1: %2
The disc was not made.</translation>
    </message>
    <message>
        <source>已經停止製作 CD 光碟, 沒有寫入任何檔案。</source>
        <translation>Making the CD was stopped; no file was written.</translation>
    </message>
    <message>
        <source>有些演出者不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT 只有曲名, 沒有演出者。</source>
        <translation>Some performers are not ISO-8859-1 text (Chinese, for example), so the CD-TEXT of disc.toc has the titles only, without performers.</translation>
    </message>
    <message>
        <source>有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT 只有演出者, 沒有曲名。</source>
        <translation>Some titles are not ISO-8859-1 text (Chinese, for example), so the CD-TEXT of disc.toc has the performers only, without titles.</translation>
    </message>
    <message numerus="yes">
        <source>歌曲清單有 %1 首歌曲, 一張 CD 最多只能有 %2 首: %3起的 %n 首放不下。</source>
        <translation>
            <numerusform>The song list has %1 songs, a CD holds at most %2: the %n song from %3 on does not fit.</numerusform>
            <numerusform>The song list has %1 songs, a CD holds at most %2: the %n songs from %3 on do not fit.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
光碟沒有製作。</source>
        <translation>%1
The disc was not made.</translation>
    </message>
    <message>
        <source>下列歌曲無法轉成 CD 音訊, 光碟沒有製作:
%1</source>
        <translation>These songs cannot be made into CD audio; the disc was not made:
%1</translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 曲間空白 %3 秒。</source>
        <translation>
            <numerusform>%n song, %1 on the disc (a disc of %2 minutes), %3 s of silence between tracks.</numerusform>
            <numerusform>%n songs, %1 on the disc (a disc of %2 minutes), %3 s of silence between tracks.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙), 沒有插入任何靜音。</source>
        <translation>
            <numerusform>%n song, %1 on the disc (a disc of %2 minutes), songs joined (gapless), no silence inserted.</numerusform>
            <numerusform>%n songs, %1 on the disc (a disc of %2 minutes), songs joined (gapless), no silence inserted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙)。</source>
        <translation>
            <numerusform>%n song, %1 on the disc (a disc of %2 minutes), songs joined (gapless).</numerusform>
            <numerusform>%n songs, %1 on the disc (a disc of %2 minutes), songs joined (gapless).</numerusform>
        </translation>
    </message>
    <message>
        <source>%1|%2: %3 個樣本 (%4 毫秒)</source>
        <translation>%1|%2: %3 samples (%4 ms)</translation>
    </message>
    <message>
        <source>音軌分界移到最近的磁區邊界:
%1</source>
        <translation>Track boundaries moved to the nearest sector boundary:
%1</translation>
    </message>
    <message numerus="yes">
        <source>檔案: %n 個音軌 WAV 檔、disc.toc、disc.wav 與 disc.cue</source>
        <translation>
            <numerusform>Files: %n track WAV file, disc.toc, disc.wav and disc.cue</numerusform>
            <numerusform>Files: %n track WAV files, disc.toc, disc.wav and disc.cue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>檔案: %n 個音軌 WAV 檔、disc.toc</source>
        <translation>
            <numerusform>Files: %n track WAV file, disc.toc</numerusform>
            <numerusform>Files: %n track WAV files, disc.toc</numerusform>
        </translation>
    </message>
    <message>
        <source>
音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):
%1</source>
        <translation>
Loudness (source loudness, gain, output peak, clipped samples):
%1</translation>
    </message>
    <message>
        <source>
下列歌曲有取樣因為超過滿刻度而被削波 (「音量一致」可以避免):
%1</source>
        <translation>
These songs have samples clipped for going over full scale (&quot;Match loudness&quot; avoids it):
%1</translation>
    </message>
</context>
<context>
    <name>DiscNotices</name>
    <message>
        <source>

沒有找到燒錄程式 (k3b 或 brasero); 可以在「系統設定」指定燒錄程式, 或用 cdrdao 燒錄 disc.toc。</source>
        <translation>

No burning program found (k3b or brasero); name one under &quot;Settings&quot;, or burn disc.toc with cdrdao.</translation>
    </message>
    <message>
        <source>

要用 %1 開啟這張光碟來燒錄嗎？</source>
        <translation>

Open this disc in %1 to burn it?</translation>
    </message>
    <message>
        <source>無法啟動燒錄程式 %1。</source>
        <translation>Cannot start the burning program %1.</translation>
    </message>
</context>
<context>
    <name>DiscRequest</name>
    <message>
        <source>歌曲緊接 (無間隙)</source>
        <translation>songs joined (gapless)</translation>
    </message>
    <message>
        <source>曲間空白 %1 秒</source>
        <translation>%1 s of silence between tracks</translation>
    </message>
    <message>
        <source>%1, %2 分鐘的光碟 (在「系統設定」變更).</source>
        <translation>%1, a disc of %2 minutes (change it under &quot;Settings&quot;).</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>無法寫入 %1。</source>
        <translation>Unable to write to %1.</translation>
    </message>
</context>
<context>
    <name>M3uPlaylist</name>
    <message numerus="yes">
        <source>下列 %n 首歌曲的檔名含有換行或反斜線, 無法寫成清單檔的一行, 沒有存入清單:
%1</source>
        <translation>
            <numerusform>The name of %n song contains a line break or backslash and cannot be a line of a playlist; it was left out:
%1</numerusform>
            <numerusform>The names of these %n songs contain a line break or backslash and cannot be a line of a playlist; they were left out:
%1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Tunewright</source>
        <translation>Tunewright</translation>
    </message>
    <message>
        <source>取歌曲清單</source>
        <translation>Open list</translation>
    </message>
    <message>
        <source>| 取出磁碟中的歌曲清單檔案(*.m3u).</source>
        <translation>| Open a song list file (*.m3u).</translation>
    </message>
    <message>
        <source>存歌曲清單</source>
        <translation>Save list</translation>
    </message>
    <message>
        <source>| 將歌曲清單存入磁碟中.</source>
        <translation>| Save the song list to a file.</translation>
    </message>
    <message>
        <source>轉 WAV 檔</source>
        <translation>To WAV</translation>
    </message>
    <message>
        <source>| 開始將歌曲清單中的歌曲解碼成 WAV 檔.</source>
        <translation>| Decode the songs of the song list into WAV files.</translation>
    </message>
    <message>
        <source>編輯 ID3</source>
        <translation>Edit ID3</translation>
    </message>
    <message>
        <source>| 編輯 ID3 標籤.</source>
        <translation>| Edit ID3 tags.</translation>
    </message>
    <message>
        <source>說明</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>| 程式使用說明.</source>
        <translation>| How to use the program.</translation>
    </message>
    <message>
        <source>離開</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>| 結束程式.</source>
        <translation>| Quit the program.</translation>
    </message>
    <message>
        <source>歌曲選擇</source>
        <translation>Songs</translation>
    </message>
    <message>
        <source>| 選擇磁碟機.</source>
        <translation>| Choose a drive.</translation>
    </message>
    <message>
        <source>| 選擇目錄.</source>
        <translation>| Choose a folder.</translation>
    </message>
    <message>
        <source>| 選取音樂格式.</source>
        <translation>| Choose the music format.</translation>
    </message>
    <message>
        <source>音樂檔 (*.mp3)</source>
        <translation>Music files (*.mp3)</translation>
    </message>
    <message>
        <source>| 選取音樂檔放入歌曲清單.</source>
        <translation>| Choose music files to add to the song list.</translation>
    </message>
    <message>
        <source>| 將選取的音樂檔放入歌曲清單中.</source>
        <translation>| Add the chosen music files to the song list.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲自清單中刪除.</source>
        <translation>| Remove the chosen songs from the list.</translation>
    </message>
    <message>
        <source>全選</source>
        <translation>All</translation>
    </message>
    <message>
        <source>| 選取全部的音樂檔.</source>
        <translation>| Select all music files.</translation>
    </message>
    <message>
        <source>不選</source>
        <translation>None</translation>
    </message>
    <message>
        <source>| 取消選取.</source>
        <translation>| Clear the selection.</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>| 選取全部的歌曲.</source>
        <translation>| Select all songs.</translation>
    </message>
    <message>
        <source>亂序</source>
        <translation>Mix</translation>
    </message>
    <message>
        <source>| 以亂數重排歌曲清單順序.</source>
        <translation>| Put the song list in random order.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲位置上移.</source>
        <translation>| Move the chosen songs up.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲位置下移.</source>
        <translation>| Move the chosen songs down.</translation>
    </message>
    <message>
        <source>製作 CD 光碟</source>
        <translation>Make audio CD</translation>
    </message>
    <message>
        <source>| 將歌曲清單依順序做成音樂 CD 的資料夾 (WAV 檔與 disc.toc).</source>
        <translation>| Make the song list, in its order, into an audio CD folder (WAV files and disc.toc).</translation>
    </message>
    <message>
        <source>| 歌曲清單 - 請選取欲處理的歌曲檔案.</source>
        <translation>| Song list - choose the songs to work on.</translation>
    </message>
    <message>
        <source>系統設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>| 請輸入相關設定並按 [確定].</source>
        <translation>| Enter the settings and press [OK].</translation>
    </message>
    <message>
        <source>MP3 to WAV 相關設定</source>
        <translation>MP3 to WAV settings</translation>
    </message>
    <message>
        <source>存放 WAV 檔的路徑:</source>
        <translation>Folder for WAV files:</translation>
    </message>
    <message>
        <source>| 請直接輸入路徑或按右側按紐選擇.</source>
        <translation>| Type the path or choose it with the button on the right.</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>| 選取欲存放 WAV 的資料匣.</source>
        <translation>| Choose the folder for WAV files.</translation>
    </message>
    <message>
        <source>主檔名同MP3</source>
        <translation>Name as the MP3</translation>
    </message>
    <message>
        <source>主檔名按下列自定 + 01,02...累加</source>
        <translation>Name below + 01, 02, ...</translation>
    </message>
    <message>
        <source>自定檔名:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>| 請輸入你希望的檔名.</source>
        <translation>| Enter the file name you want.</translation>
    </message>
    <message>
        <source>同時轉檔數:</source>
        <translation>Songs at once:</translation>
    </message>
    <message>
        <source>| 同時轉換幾首歌曲 (1: 一次一首).</source>
        <translation>| How many songs are converted at once (1: one at a time).</translation>
    </message>
    <message>
        <source>瀏灠...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>| 確認相關設定.</source>
        <translation>| Confirm the settings.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>| 不變更相關設定.</source>
        <translation>| Leave the settings unchanged.</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>介面語言:</source>
        <translation>Interface language:</translation>
    </message>
    <message>
        <source>| 介面使用的語言; 依照系統語言: 依照系統的地區設定 (LANG).</source>
        <translation>| The language of the interface; system language: as the system&apos;s locale (LANG) says.</translation>
    </message>
    <message>
        <source>(下次啟動時生效)</source>
        <translation>(takes effect at the next start)</translation>
    </message>
    <message>
        <source>磁碟機</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>資料夾</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>檔案類型</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>音樂檔</source>
        <translation>Music files</translation>
    </message>
    <message>
        <source>加入歌曲清單</source>
        <translation>Add to the song list</translation>
    </message>
    <message>
        <source>自歌曲清單刪除</source>
        <translation>Remove from the song list</translation>
    </message>
    <message>
        <source>選取全部的音樂檔</source>
        <translation>Select all music files</translation>
    </message>
    <message>
        <source>取消選取音樂檔</source>
        <translation>Clear the music file selection</translation>
    </message>
    <message>
        <source>選取全部的歌曲</source>
        <translation>Select all songs</translation>
    </message>
    <message>
        <source>取消選取歌曲</source>
        <translation>Clear the song selection</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>歌曲清單</source>
        <translation>Song list</translation>
    </message>
    <message>
        <source>選取存放 WAV 的資料匣</source>
        <translation>Choose the folder for WAV files</translation>
    </message>
    <message>
        <source>介面語言</source>
        <translation>Interface language</translation>
    </message>
</context>
<context>
    <name>ParallelBatch</name>
    <message>
        <source>已完成 %1 / %2 首</source>
        <translation>Done %1 / %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message numerus="yes">
        <source>  正在處理 %1 等 %n 首</source>
        <translation>
            <numerusform>  converting %1 (%n song)</numerusform>
            <numerusform>  converting %1 (%n songs)</numerusform>
        </translation>
    </message>
    <message>
        <source>  正在處理 %1</source>
        <translation>  converting %1</translation>
    </message>
    <message>
        <source>  剩餘時間 %1</source>
        <translation>  time left %1</translation>
    </message>
</context>
<context>
    <name>PlaylistIntake</name>
    <message numerus="yes">
        <source> 自歌曲清單加入 %n 首歌曲.</source>
        <translation>
            <numerusform> %n song added from the playlist.</numerusform>
            <numerusform> %n songs added from the playlist.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> 有 %n 行沒有指出存在的 MP3 檔, 已略過.</source>
        <translation>
            <numerusform> %n line named no existing MP3 file and was skipped.</numerusform>
            <numerusform> %n lines named no existing MP3 file and were skipped.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaylistSaving</name>
    <message>
        <source>檔案 %1 已經存在，是否要取代？</source>
        <translation>The file %1 exists already. Replace it?</translation>
    </message>
</context>
<context>
    <name>Quiver2Component</name>
    <message>
        <source>

程式庫檔案: %1
搜尋過的資料夾:%2</source>
        <translation>

Library file: %1
Folders searched:%2</translation>
    </message>
    <message>
        <source>
系統訊息: %1</source>
        <translation>
System message: %1</translation>
    </message>
</context>
<context>
    <name>RunNotices</name>
    <message>
        <source>下列歌曲無法播放:
%1</source>
        <translation>These songs cannot be played:
%1</translation>
    </message>
    <message>
        <source> 已停止製作 CD 光碟, 沒有留下任何檔案.</source>
        <translation> Making the CD was stopped; no file was left behind.</translation>
    </message>
    <message>
        <source> 無法播放 %1: %2</source>
        <translation> Cannot play %1: %2</translation>
    </message>
    <message numerus="yes">
        <source> 已停止 WAV 轉檔: 轉好 %n 首, %1 首沒有轉換.</source>
        <translation>
            <numerusform> WAV conversion stopped: %n song converted, %1 not converted.</numerusform>
            <numerusform> WAV conversion stopped: %n songs converted, %1 not converted.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>設定檔沒有讀入, 使用預設設定: %1</source>
        <translation>The settings file was not read; using the default settings: %1</translation>
    </message>
</context>
<context>
    <name>SettingsPageChoices</name>
    <message>
        <source>路徑: %1 不存在, 請重新設定！</source>
        <translation>The path %1 does not exist; please set it again!</translation>
    </message>
</context>
<context>
    <name>SongFacts</name>
    <message>
        <source>立體聲</source>
        <translation>stereo</translation>
    </message>
    <message>
        <source>聯合立體聲</source>
        <translation>joint stereo</translation>
    </message>
    <message>
        <source>雙聲道</source>
        <translation>dual channel</translation>
    </message>
    <message>
        <source>單聲道</source>
        <translation>mono</translation>
    </message>
    <message>
        <source>不是一般檔案</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>找不到 MPEG 音訊</source>
        <translation>No MPEG audio found</translation>
    </message>
    <message>
        <source>超過光碟容量 %1</source>
        <translation>%1 over the disc&apos;s capacity</translation>
    </message>
    <message>
        <source>光碟尚餘 %1</source>
        <translation>%1 left on the disc</translation>
    </message>
    <message>
        <source>VBR %1 kbit/s</source>
        <translation>VBR %1 kbit/s</translation>
    </message>
    <message>
        <source>含曲間空白 %1 秒與第一首前的 2 秒</source>
        <translation>with %1 s gaps between songs and the 2 s before the first</translation>
    </message>
    <message>
        <source>含第一首前的 2 秒</source>
        <translation>with the 2 s before the first song</translation>
    </message>
    <message>
        <source>找不到檔案</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>至少 %1</source>
        <translation>at least %1</translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲的長度未知, 未計入</source>
        <translation>
            <numerusform>the length of %n song is unknown and not counted</numerusform>
            <numerusform>the length of %n songs is unknown and not counted</numerusform>
        </translation>
    </message>
    <message>
        <source>無法讀取: %1</source>
        <translation>Cannot read: %1</translation>
    </message>
</context>
<context>
    <name>SongRunner</name>
    <message>
        <source>正在播放 %1</source>
        <translation>Playing %1</translation>
    </message>
    <message>
        <source>正在處理 %1</source>
        <translation>Converting %1</translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>簡介
    Kestrel 是一套 MPEG-Audio 相關的工具集, 它的功能有:
    1. 歌曲清單(播放清單 *.m3u)的編輯.
    2. MP3 檔 ID3 標籤的編輯.
    3. MP3 to WAV: 將 MP3 檔解碼成 WAV 檔, 以便燒錄成音樂 CD.

系統需求
    1. Linux (Qt 6, SDL2)

檔案清單
    1. kestrel  主程式.
    2. libquiver2.so.1  MPEG 解碼程式.

使用簡介
    轉 WAV 檔之前, 請先在 [系統設定] 中設定存放 WAV 檔的路徑.
    WAV 檔很大 (每分鐘約 10MB), 轉檔前請注意磁碟的剩餘空間.

    存歌曲清單時, 每一行可以選擇下列四種格式之一:
    1. 不含路徑, 只要檔名: 清單檔與歌曲放在同一個目錄中.
    2. 只含一層路徑 + 檔名: 清單檔放在歌曲目錄的上一層, 例如燒錄 CD 時,
       清單檔放在 CD 的根目錄, 每張專輯一個子目錄. 這是燒錄 CD 時最常用的方式.
    3. 含路徑 + 檔名, 但不含磁碟代碼: 清單檔放在磁碟的根目錄,
       歌曲放在好幾層的子目錄中.
    4. 含完整路徑及檔名: 歌曲放在硬碟中.

版本演進
    ver 1.01 (1999.04.05)
</source>
        <translation>About
    Kestrel is a set of MPEG audio tools. It does:
    1. Editing of song lists (playlists, *.m3u).
    2. Editing of the ID3 tags of MP3 files.
    3. MP3 to WAV: decoding MP3 files into WAV files, for burning audio CDs.

Requirements
    1. Linux (Qt 6, SDL2)

Files
    1. kestrel  the program.
    2. libquiver2.so.1  the MPEG decoder.

Use
    Before converting to WAV, set the folder for WAV files under [Settings].
    WAV files are large (about 10 MB a minute); mind the free disk space before converting.

    A saved song list can have its lines in one of these four forms:
    1. No path, the file name only: the list and the songs are in the same folder.
    2. One folder + file name: the list is one folder above the songs; when burning a CD,
       for example, the list is in the CD&apos;s root with a folder for each album. This is the most common form for CDs.
    3. Path + file name without the drive: the list is in the root of the disc,
       the songs several folders below.
    4. Full path and file name: the songs are on the hard disk.

History
    ver 1.01 (1999.04.05)
</translation>
    </message>
</context>
<context>
    <name>TCdSettingsGroup</name>
    <message>
        <source>音樂 CD 相關設定</source>
        <translation>Audio CD settings</translation>
    </message>
    <message>
        <source>請輸入相關設定並按 [確定].</source>
        <translation>Enter the settings and press [OK].</translation>
    </message>
    <message>
        <source>轉成 CD 格式 (44.1 kHz 16 位元 立體聲)</source>
        <translation>Convert to CD format (44.1 kHz 16-bit stereo)</translation>
    </message>
    <message>
        <source>轉出的 WAV 檔可以直接燒成音樂 CD (必要時轉換取樣率, 單聲道轉成立體聲).</source>
        <translation>The WAV files can be burnt to an audio CD as they are (the sampling rate converted where needed, mono made stereo).</translation>
    </message>
    <message>
        <source>曲間空白 (秒):</source>
        <translation>Gap (seconds):</translation>
    </message>
    <message>
        <source>0 (無間隙專輯)</source>
        <translation>0 (gapless)</translation>
    </message>
    <message>
        <source>製作 CD 光碟時歌曲之間的靜音秒數 (0: 歌曲緊接, 不插入任何靜音).</source>
        <translation>Seconds of silence between the songs of a CD (0: songs joined, no silence).</translation>
    </message>
    <message>
        <source>光碟容量:</source>
        <translation>Disc capacity:</translation>
    </message>
    <message>
        <source>74 分鐘</source>
        <translation>74 minutes</translation>
    </message>
    <message>
        <source>80 分鐘</source>
        <translation>80 minutes</translation>
    </message>
    <message>
        <source>空白光碟可以容納的時間.</source>
        <translation>The time a blank disc holds.</translation>
    </message>
    <message>
        <source>燒錄程式:</source>
        <translation>Burner:</translation>
    </message>
    <message>
        <source>空白: 使用已安裝的 k3b 或 brasero</source>
        <translation>empty: the installed k3b or brasero</translation>
    </message>
    <message>
        <source>燒錄光碟的程式與參數, %f 代表 disc.toc 的路徑 (空白: k3b 或 brasero).</source>
        <translation>The burning program and its arguments; %f stands for the path of disc.toc (empty: k3b or brasero).</translation>
    </message>
</context>
<context>
    <name>TDiscDialog</name>
    <message>
        <source>製作 CD 光碟</source>
        <translation>Make audio CD</translation>
    </message>
    <message>
        <source>存放光碟檔案的資料夾:</source>
        <translation>Folder for the disc&apos;s files:</translation>
    </message>
    <message>
        <source>另外寫一個光碟映像檔 (disc.wav 與 disc.cue)</source>
        <translation>Also write a disc image (disc.wav and disc.cue)</translation>
    </message>
    <message>
        <source>製作</source>
        <translation>Make</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>選取存放光碟檔案的資料夾</source>
        <translation>Choose the folder for the disc&apos;s files</translation>
    </message>
    <message>
        <source>光碟標題</source>
        <translation>Disc title</translation>
    </message>
    <message>
        <source>光碟標題:</source>
        <translation>Disc title:</translation>
    </message>
    <message>
        <source>光碟演出者</source>
        <translation>Disc performer</translation>
    </message>
    <message>
        <source>光碟演出者:</source>
        <translation>Disc performer:</translation>
    </message>
    <message numerus="yes">
        <source>將歌曲清單的 %n 首歌曲依清單順序做成音樂 CD 的資料夾 (每首一個 CD 格式的 WAV 檔與 cdrdao 用的 disc.toc)。
%1</source>
        <translation>
            <numerusform>Makes the %n song of the song list into an audio CD folder (a CD-format WAV file and a disc.toc for cdrdao).
%1</numerusform>
            <numerusform>Makes the %n songs of the song list, in the list&apos;s order, into an audio CD folder (a CD-format WAV file for each and a disc.toc for cdrdao).
%1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TLoudnessSettingsBox</name>
    <message>
        <source>音量</source>
        <translation>Loudness</translation>
    </message>
    <message>
        <source>音量一致:</source>
        <translation>Match loudness:</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>每首歌</source>
        <translation>Each song</translation>
    </message>
    <message>
        <source>整張專輯</source>
        <translation>Whole album</translation>
    </message>
    <message>
        <source>每首歌: 每首都調到目標響度; 整張專輯: 全部一起調整, 保留歌曲之間的差別. 都不會削波.</source>
        <translation>Each song: every song to the target loudness; whole album: all adjusted together, keeping the differences between songs. Neither clips.</translation>
    </message>
    <message>
        <source>目標響度:</source>
        <translation>Target:</translation>
    </message>
</context>
<context>
    <name>TMPEGAudio</name>
    <message>
        <source>Stereo</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>Joint-Stereo</source>
        <translation>Joint stereo</translation>
    </message>
    <message>
        <source>Dual-Channel</source>
        <translation>Dual channel</translation>
    </message>
    <message>
        <source>Single-Channel</source>
        <translation>Single channel</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>歌曲清單檔 (*.M3U)|*.m3u;*.m3u8|全部檔案|*</source>
        <translation>Song lists (*.M3U)|*.m3u;*.m3u8|All files|*</translation>
    </message>
    <message>
        <source>請選取欲存放 WAV 的資料匣!</source>
        <translation>Choose the folder for WAV files!</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>Detect tag encoding</translation>
    </message>
    <message>
        <source>製作 CD 光碟</source>
        <translation>Make audio CD</translation>
    </message>
    <message>
        <source>| 轉檔時調整音量, 讓歌曲一樣大聲而不削波.</source>
        <translation>| Adjust the loudness when converting, so that songs are equally loud without clipping.</translation>
    </message>
    <message>
        <source>轉全部歌曲</source>
        <translation>Convert all songs</translation>
    </message>
    <message>
        <source> 開始將歌曲清單中全部歌曲解碼成 WAV 檔.</source>
        <translation> Decode all songs of the song list into WAV files.</translation>
    </message>
    <message>
        <source>轉選取的歌曲</source>
        <translation>Convert the chosen songs</translation>
    </message>
    <message>
        <source> 開始將歌曲清單中選取的歌曲解碼成 WAV 檔.</source>
        <translation> Decode the chosen songs of the song list into WAV files.</translation>
    </message>
    <message>
        <source>停止 WAV 轉檔</source>
        <translation>Stop WAV conversion</translation>
    </message>
    <message>
        <source> 中止解碼到 WAV 的執行.</source>
        <translation> Stop decoding to WAV.</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next song</translation>
    </message>
    <message>
        <source>離開</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>取歌曲清單</source>
        <translation>Open song list</translation>
    </message>
    <message>
        <source>Warbler|Warbler|全部檔案|*</source>
        <translation>Warbler|Warbler|All files|*</translation>
    </message>
    <message>
        <source>請先設定 WAV 檔的存放路徑！</source>
        <translation>Please set the folder for WAV files first!</translation>
    </message>
    <message>
        <source> ID3 標籤編碼已設為 %1.</source>
        <translation> The ID3 tag encoding is now %1.</translation>
    </message>
    <message>
        <source>專輯(播放清單)存檔</source>
        <translation>Save album (playlist)</translation>
    </message>
    <message>
        <source>詢問</source>
        <translation>Question</translation>
    </message>
    <message>
        <source> 請輸入相關設定並按 [確定].</source>
        <translation> Enter the settings and press [OK].</translation>
    </message>
    <message>
        <source>正在製作 CD 光碟</source>
        <translation>Making the CD</translation>
    </message>
    <message>
        <source>依照系統語言</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>從這首開始播放</source>
        <translation>Play from this song</translation>
    </message>
    <message>
        <source>從清單中移除</source>
        <translation>Remove from the list</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>ID3 標籤編輯器</source>
        <translation>ID3 tag editor</translation>
    </message>
</context>
<context>
    <name>TPathDialog</name>
    <message>
        <source>瀏覽資料夾</source>
        <translation>Browse for folder</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>資料夾</source>
        <translation>Folders</translation>
    </message>
    <message numerus="yes">
        <source>%1 , 發現 %n 個 .TXT 檔！</source>
        <translation>
            <numerusform>%1 , %n .TXT file found!</numerusform>
            <numerusform>%1 , %n .TXT files found!</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 , 沒有發現 .TXT 檔！</source>
        <translation>%1 , no .TXT file found!</translation>
    </message>
</context>
<context>
    <name>TPlayerBar</name>
    <message>
        <source>上一首</source>
        <translation>Previous song</translation>
    </message>
    <message>
        <source>暫停 / 繼續</source>
        <translation>Pause / resume</translation>
    </message>
    <message>
        <source>播放位置</source>
        <translation>Playing position</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next song</translation>
    </message>
</context>
<context>
    <name>TSongListView</name>
    <message>
        <source>檔名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>長度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>演出者</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>不是 CD 音訊 (%1): 轉出的 WAV 檔要先轉成 44.1 kHz 立體聲才能燒成音樂 CD.</source>
        <translation>Not CD audio (%1): its WAV file needs converting to 44.1 kHz stereo before it can be burnt to an audio CD.</translation>
    </message>
    <message>
        <source>讀取中…</source>
        <translation>reading…</translation>
    </message>
</context>
<context>
    <name>TSongTotalLabel</name>
    <message>
        <source>總長度 %1</source>
        <translation>Total %1</translation>
    </message>
</context>
<context>
    <name>TagCharsetDetect</name>
    <message>
        <source>標題</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>TagEditorText</name>
    <message>
        <source>檔案長度: %1 (%2MB)</source>
        <translation>File size: %1 (%2 MB)</translation>
    </message>
    <message>
        <source>歌曲長度: %1 (%2 秒)</source>
        <translation>Length: %1 (%2 s)</translation>
    </message>
    <message>
        <source>取樣等級: %1Hz</source>
        <translation>Sampling rate: %1 Hz</translation>
    </message>
    <message>
        <source>位元等級: %1kbps</source>
        <translation>Bit rate: %1 kbps</translation>
    </message>
    <message>
        <source>編修時間: %1.%2.%3 %4</source>
        <translation>Modified: %1.%2.%3 %4</translation>
    </message>
    <message>
        <source>[notag]</source>
        <translation>[no tag]</translation>
    </message>
    <message>
        <source>位元等級: VBR %1kbps</source>
        <translation>Bit rate: VBR %1 kbps</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>年代</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>%1: 「%2」→「%3」</source>
        <translation>%1: &quot;%2&quot; → &quot;%3&quot;</translation>
    </message>
    <message>
        <source>MPEG 版本: %1</source>
        <translation>MPEG version: %1</translation>
    </message>
    <message>
        <source>模式: %1</source>
        <translation>Mode: %1</translation>
    </message>
    <message>
        <source>版權宣告: %1</source>
        <translation>Copyright: %1</translation>
    </message>
    <message>
        <source>原創宣告: %1</source>
        <translation>Original: %1</translation>
    </message>
</context>
<context>
    <name>WavFailure</name>
    <message>
        <source>磁碟已滿</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>超過磁碟配額</source>
        <translation>the disk quota is exceeded</translation>
    </message>
    <message>
        <source>資料夾不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>路徑不是資料夾</source>
        <translation>the path is not a folder</translation>
    </message>
    <message>
        <source>磁碟是唯讀的</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>沒有寫入這個資料夾的權限</source>
        <translation>no permission to write into this folder</translation>
    </message>
    <message>
        <source>檔案超過系統允許的大小</source>
        <translation>the file is larger than the system allows</translation>
    </message>
    <message>
        <source>已經有同名的資料夾</source>
        <translation>a folder of that name exists</translation>
    </message>
    <message>
        <source>寫入失敗, 原因不明</source>
        <translation>writing failed for an unknown reason</translation>
    </message>
    <message>
        <source>WAV 檔的存放資料夾 %1 不存在, 請到「系統設定」重新設定。</source>
        <translation>The folder for WAV files, %1, does not exist; please set it again under &quot;Settings&quot;.</translation>
    </message>
    <message>
        <source>無法寫入 %1, %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>無法寫入 WAV 檔 %1: %2。</source>
        <translation>Cannot write the WAV file %1: %2.</translation>
    </message>
    <message>
        <source>%1 (錯誤碼 %2)</source>
        <translation>%1 (error code %2)</translation>
    </message>
</context>
<context>
    <name>frmCharsetPreview</name>
    <message>
        <source>偵測標籤編碼</source>
        <translation>Detect tag encoding</translation>
    </message>
    <message>
        <source>預覽 (以所選編碼顯示 ID3v1 標籤文字):</source>
        <translation>Preview (the ID3v1 tag texts in the chosen encoding):</translation>
    </message>
    <message>
        <source>設為標籤編碼</source>
        <translation>Use as tag encoding</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>依專輯偵測到的編碼 (可逐一改選來預覽; 設定的是一種編碼, 套用到所有歌曲的 ID3v1 標籤):</source>
        <translation>Encodings detected per album (change one to preview it; one encoding is set, for the ID3v1 tags of all songs):</translation>
    </message>
</context>
<context>
    <name>frmID3Main</name>
    <message>
        <source>MPEG ID3 標籤編輯器 及 MPEG 檔案資訊</source>
        <translation>MPEG ID3 tag editor and MPEG file information</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>年代</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>分類</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>MPEG 檔案資訊</source>
        <translation>MPEG file information</translation>
    </message>
    <message>
        <source>載入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>重新載入</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>寫入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>曲目</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>從 ID3v2 複製</source>
        <translation>From ID3v2</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>Encoding…</translation>
    </message>
    <message>
        <source>Macro definition:</source>
        <translation>Macro definition:</translation>
    </message>
    <message>
        <source>Converted macro:</source>
        <translation>Converted macro:</translation>
    </message>
    <message>
        <source>檔名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>ID3v2 標籤 (可在這裡修改)</source>
        <translation>ID3v2 tag (editable here)</translation>
    </message>
    <message>
        <source>寫入為</source>
        <translation>Write as</translation>
    </message>
    <message>
        <source>寫入的 ID3v2 版本</source>
        <translation>ID3v2 version to write</translation>
    </message>
    <message>
        <source>寫入 ID3v2</source>
        <translation>Write ID3v2</translation>
    </message>
</context>
<context>
    <name>kestrel::TfrmCharsetPreview</name>
    <message>
        <source>專輯</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>歌曲</source>
        <translation>Songs</translation>
    </message>
    <message>
        <source>編碼</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>檔案</source>
        <translation>File</translation>
    </message>
    <message>
        <source>欄位</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>所選的歌曲沒有 ID3v1 標籤。</source>
        <translation>The chosen songs have no ID3v1 tag.</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>Detect tag encoding</translation>
    </message>
    <message>
        <source>將設為: %1 (所有歌曲)</source>
        <translation>Will be set to: %1 (all songs)</translation>
    </message>
    <message>
        <source>(無專輯) %1</source>
        <translation>(no album) %1</translation>
    </message>
    <message>
        <source>%1 (相符 %2)</source>
        <translation>%1 (%2 matching)</translation>
    </message>
    <message>
        <source>%1 (信心 %2)</source>
        <translation>%1 (confidence %2)</translation>
    </message>
</context>
<context>
    <name>kestrel::TfrmID3Main</name>
    <message>
        <source>詢問</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>無法使用 ID3 標籤的字元集 &quot;%1&quot;，改用 %2。</source>
        <translation>The ID3 tag character set &quot;%1&quot; cannot be used; %2 is used instead.</translation>
    </message>
    <message>
        <source>版本: ID3v2.%1</source>
        <translation>Version: ID3v2.%1</translation>
    </message>
    <message>
        <source>ID3 標籤的字元集 %1 無法表示這些字元: %2</source>
        <translation>The ID3 tag character set %1 cannot hold these characters: %2</translation>
    </message>
    <message>
        <source>確定要寫入這個檔案的 ID3 標籤嗎？</source>
        <translation>Write this file&apos;s ID3 tag?</translation>
    </message>
    <message>
        <source>確定要移除這個檔案的 ID3 標籤嗎？</source>
        <translation>Remove this file&apos;s ID3 tag?</translation>
    </message>
    <message>
        <source>ID3v2.3 (UTF-16)</source>
        <translation>ID3v2.3 (UTF-16)</translation>
    </message>
    <message>
        <source>ID3v2.4 (UTF-8)</source>
        <translation>ID3v2.4 (UTF-8)</translation>
    </message>
    <message>
        <source>沒有 ID3v2 標籤</source>
        <translation>No ID3v2 tag</translation>
    </message>
    <message>
        <source>確定要將 ID3v2 的欄位寫入這個檔案的 ID3v2.%1 標籤嗎？</source>
        <translation>Write the ID3v2 fields into this file&apos;s ID3v2.%1 tag?</translation>
    </message>
    <message>
        <source>ID3v1 的欄位放不下這些文字, 寫入時會截短:
%1
完整的文字可以寫入右邊的 ID3v2 標籤。

%2</source>
        <translation>These texts do not fit the ID3v1 fields and are cut when written:
%1
The whole texts can be written into the ID3v2 tag on the right.

%2</translation>
    </message>
    <message>
        <source>無法寫入這個檔案的 ID3v2.%1 標籤: %2
%3</source>
        <translation>Cannot write this file&apos;s ID3v2.%1 tag: %2
%3</translation>
    </message>
    <message>
        <source>無法寫入這個檔案的 ID3 標籤: %1
%2</source>
        <translation>Cannot write this file&apos;s ID3 tag: %1
%2</translation>
    </message>
    <message>
        <source>無法移除這個檔案的 ID3 標籤: %1
%2</source>
        <translation>Cannot remove this file&apos;s ID3 tag: %1
%2</translation>
    </message>
</context>
<context>
    <name>kestrel::intake::CommandLine</name>
    <message>
        <source>Kestrel: 把 MP3 歌曲收進歌曲清單, 轉成 WAV 檔或 CD 光碟資料夾, 播放歌曲, 編輯 ID3 標籤.
執行中的 Kestrel 視窗會收下後來再開的 kestrel 所指定的檔案.</source>
        <translation>Kestrel: collects MP3 songs into a song list, converts them to WAV files or an audio CD folder, plays them and edits their ID3 tags.
A running Kestrel window takes the files named to a later kestrel.</translation>
    </message>
    <message>
        <source>顯示這份說明後結束.</source>
        <translation>Shows this help and ends.</translation>
    </message>
    <message>
        <source>顯示版本後結束.</source>
        <translation>Shows the version and ends.</translation>
    </message>
    <message>
        <source>加入歌曲清單的 MP3 檔, 資料夾 (連同子資料夾) 或 M3U 歌曲清單.</source>
        <translation>MP3 files, folders (with their subfolders) or M3U song lists to add to the song list.</translation>
    </message>
    <message>
        <source>用 kestrel --help 看可用的選項.</source>
        <translation>See kestrel --help for the options.</translation>
    </message>
</context>
<context>
    <name>m3uTypeOption</name>
    <message>
        <source>清單存檔選項</source>
        <translation>Playlist options</translation>
    </message>
    <message>
        <source>請選擇清單檔每一行的存入格式:</source>
        <translation>Choose the form of each line of the playlist:</translation>
    </message>
    <message>
        <source>不含路徑, 只要檔名</source>
        <translation>No path, the file name only</translation>
    </message>
    <message>
        <source>只含一層路徑 + 檔名</source>
        <translation>One folder + file name</translation>
    </message>
    <message>
        <source>含路徑 + 檔名, 但不含磁碟代碼</source>
        <translation>Path + file name, without the drive</translation>
    </message>
    <message>
        <source>含完整路徑及檔名</source>
        <translation>Full path and file name</translation>
    </message>
    <message>
        <source>相對於清單檔的資料匣 (可含 ../)</source>
        <translation>Relative to the playlist&apos;s folder (may hold ../)</translation>
    </message>
    <message>
        <source>延伸格式 (加上歌曲長度及歌名)</source>
        <translation>Extended (with song lengths and titles)</translation>
    </message>
    <message>
        <source>確定(&amp;Y)</source>
        <translation>&amp;OK</translation>
    </message>
</context>
</TS>
