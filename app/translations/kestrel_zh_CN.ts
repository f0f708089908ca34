<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_TW">
<context>
    <name>AboutForm</name>
    <message>
        <source>說明</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Kestrel v1.01&lt;/h2&gt;&lt;p&gt;MPEG-Audio 相關的工具集&lt;/p&gt;&lt;p&gt;MP3 轉 WAV、播放、ID3 標籤編輯、歌曲清單&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Kestrel v1.01&lt;/h2&gt;&lt;p&gt;MPEG-Audio 相关的工具集&lt;/p&gt;&lt;p&gt;MP3 转 WAV、播放、ID3 标签编辑、歌曲列表&lt;/p&gt;</translation>
    </message>
    <message>
        <source>程式說明</source>
        <translation>程序说明</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>削波 %1</source>
        <translation>削波 %1</translation>
    </message>
    <message>
        <source>整張專輯無聲: 增益 0</source>
        <translation>整张专辑无声: 增益 0</translation>
    </message>
    <message>
        <source>已經成功的完成 WAV 轉檔！</source>
        <translation>已经成功完成 WAV 转换！</translation>
    </message>
    <message>
        <source>WAV 轉檔已經完成, 但有歌曲沒有完整轉換。</source>
        <translation>WAV 转档已经完成, 但有歌曲没有完整转换。</translation>
    </message>
    <message>
        <source>削波 %1 (設定頁的「音量一致」可以避免削波)</source>
        <translation>削波 %1 (设置页的「音量一致」可以避免削波)</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4</source>
        <translation>%1, 增益 %2 dB, 输出峰值 %3, 削波 %4</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲</source>
        <translation>%1, 增益 %2 dB, 输出峰值 %3, 削波 %4, 无声</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 受峰值限制</source>
        <translation>%1, 增益 %2 dB, 输出峰值 %3, 削波 %4, 受峰值限制</translation>
    </message>
    <message>
        <source>%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲, 受峰值限制</source>
        <translation>%1, 增益 %2 dB, 输出峰值 %3, 削波 %4, 无声, 受峰值限制</translation>
    </message>
    <message>
        <source>整張專輯無法測量響度, 增益 %1 dB, 受峰值限制</source>
        <translation>整张专辑无法测量响度, 增益 %1 dB, 受峰值限制</translation>
    </message>
    <message>
        <source>整張專輯 %1, 增益 %2 dB, 受峰值限制</source>
        <translation>整张专辑 %1, 增益 %2 dB, 受峰值限制</translation>
    </message>
    <message>
        <source>整張專輯 %1, 增益 %2 dB</source>
        <translation>整张专辑 %1, 增益 %2 dB</translation>
    </message>
    <message numerus="yes">
        <source>WAV 轉檔已經完成, 但下列 %n 首歌曲無法轉換:
%1</source>
        <translation>
            <numerusform>WAV 转换已经完成, 但下列 %n 首歌曲无法转换:
%1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
WAV 轉檔已經停止。</source>
        <translation>%1
WAV 转换已经停止。</translation>
    </message>
    <message>
        <source>

沒有轉換好的歌曲</source>
        <translation>

没有转换好的歌曲</translation>
    </message>
    <message numerus="yes">
        <source>

已經轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

已经转换 %n 首歌曲:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

無法轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

无法转换 %n 首歌曲:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

沒有開始轉換 %n 首歌曲:
%1</source>
        <translation>
            <numerusform>

没有开始转换 %n 首歌曲:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

下列 %n 個 WAV 檔已達 WAV 檔最大的大小 (4 GiB), 在那裡被截斷, 歌曲其餘的部分不在檔案裡:
%1</source>
        <translation>
            <numerusform>

下列 %n 个 WAV 文件已达 WAV 文件最大的大小 (4 GiB), 在那里被截断, 歌曲其余的部分不在文件里:
%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… 另外 %n 個</source>
        <translation>
            <numerusform>… 另外 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

下列 %n 個 WAV 檔不是 CD 格式 (44.1 kHz 16 位元 立體聲), 燒錄成音樂 CD 時可能被拒絕:
%1
要得到 CD 格式的 WAV 檔, 請在「系統設定」勾選「轉成 CD 格式 (44.1 kHz 16 位元 立體聲)」, 再轉一次。</source>
        <translation>
            <numerusform>

下列 %n 个 WAV 文件不是 CD 格式 (44.1 kHz 16 位 立体声), 刻录成音乐 CD 时可能被拒绝:
%1
要得到 CD 格式的 WAV 文件, 请在「系统设置」勾选「转成 CD 格式 (44.1 kHz 16 位 立体声)」, 再转一次。</numerusform>
        </translation>
    </message>
    <message>
        <source>

音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):
%1</source>
        <translation>

音量 (原曲响度, 增益, 输出峰值, 削波的采样数):
%1</translation>
    </message>
    <message>
        <source>

下列歌曲有取樣因為超過滿刻度而被削波:
%1</source>
        <translation>

下列歌曲有采样因为超过满刻度而被削波:
%1</translation>
    </message>
    <message>
        <source>

下列歌曲的 WAV 檔名重複, 已經改用新的檔名:
%1</source>
        <translation>

下列歌曲的 WAV 文件名重复, 已经改用新的文件名:
%1</translation>
    </message>
</context>
<context>
    <name>BoundedFile</name>
    <message>
        <source>無法開啟檔案 %1 (%2)</source>
        <translation>无法打开文件 %1 (%2)</translation>
    </message>
    <message>
        <source>無法讀取檔案 %1 (%2)</source>
        <translation>无法读取文件 %1 (%2)</translation>
    </message>
    <message>
        <source>%1 不是一般檔案 (是資料夾、裝置或管道), 不予讀取.</source>
        <translation>%1 不是一般文件 (是文件夹、设备或管道), 不予读取.</translation>
    </message>
    <message>
        <source>檔案 %1 超過 %2 MB, 不予讀取.</source>
        <translation>文件 %1 超过 %2 MB, 不予读取.</translation>
    </message>
</context>
<context>
    <name>CdAudio</name>
    <message>
        <source>不是可讀的 WAV 檔</source>
        <translation>不是可读的 WAV 文件</translation>
    </message>
    <message>
        <source>%1 Hz, %2 聲道, %3 位元</source>
        <translation>%1 Hz, %2 声道, %3 位</translation>
    </message>
</context>
<context>
    <name>ConversionWorkers</name>
    <message>
        <source>轉檔程序意外結束</source>
        <translation>转换进程意外结束</translation>
    </message>
    <message>
        <source>無法啟動轉檔程序 %1。</source>
        <translation>无法启动转换进程 %1。</translation>
    </message>
</context>
<context>
    <name>ConvertWorker</name>
    <message>
        <source>這個轉檔程序不能調整音量, 也不能轉成 CD 格式</source>
        <translation>这个转换进程不能调整音量, 也不能转成 CD 格式</translation>
    </message>
    <message>
        <source>找不到 MPEG 音訊資料</source>
        <translation>找不到 MPEG 音频数据</translation>
    </message>
</context>
<context>
    <name>DiscMaker</name>
    <message>
        <source>第 %1 首「%2」</source>
        <translation>第 %1 首「%2」</translation>
    </message>
    <message>
        <source>這些歌曲在光碟上共 %1, 比 %2 分鐘的光碟多出 %3: 從%4起放不下。</source>
        <translation>这些歌曲在光盘上共 %1, 比 %2 分钟的光盘多出 %3: 从%4起放不下。</translation>
    </message>
    <message>
        <source>%1只有 %2 秒, CD 音軌至少要 4 秒, 已在後面補上 %3 秒的靜音。</source>
        <translation>%1只有 %2 秒, CD 音轨至少要 4 秒, 已在后面补上 %3 秒的静音。</translation>
    </message>
    <message>
        <source>正在寫入光碟資料夾 %1</source>
        <translation>正在写入光盘文件夹 %1</translation>
    </message>
    <message>
        <source>歌曲清單是空的。</source>
        <translation>歌曲列表是空的。</translation>
    </message>
    <message>
        <source>資料夾 %1 裡已經有下列檔案, 不會取代它們; 請選另一個資料夾:
%2</source>
        <translation>文件夹 %1 里已经有下列文件, 不会替换它们; 请选另一个文件夹:
%2</translation>
    </message>
    <message>
        <source>無法建立資料夾 %1。</source>
        <translation>无法创建文件夹 %1。</translation>
    </message>
    <message>
        <source>已經完成 CD 光碟資料夾 %1</source>
        <translation>已经完成 CD 光盘文件夹 %1</translation>
    </message>
    <message>
        <source>有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 不含 CD-TEXT。</source>
        <translation>有些曲名不是 ISO-8859-1 文本 (例如中文), 所以 disc.toc 不含 CD-TEXT。</translation>
    </message>
    <message>
        <source>無法寫入光碟資料夾 %1: %2
光碟沒有製作。</source>
        <translation>无法写入光盘文件夹 %1: %2
光盘没有制作。</translation>
    </message>
    <message>
        <source>已經停止製作 CD 光碟, 沒有寫入任何檔案。</source>
        <translation>已经停止制作 CD 光盘, 没有写入任何文件。</translation>
    </message>
    <message>
        <source>有些演出者不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT 只有曲名, 沒有演出者。</source>
        <translation>有些演出者不是 ISO-8859-1 文本 (例如中文), 所以 disc.toc 的 CD-TEXT 只有曲名, 没有演出者。</translation>
    </message>
    <message>
        <source>有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT 只有演出者, 沒有曲名。</source>
        <translation>有些曲名不是 ISO-8859-1 文本 (例如中文), 所以 disc.toc 的 CD-TEXT 只有演出者, 没有曲名。</translation>
    </message>
    <message numerus="yes">
        <source>歌曲清單有 %1 首歌曲, 一張 CD 最多只能有 %2 首: %3起的 %n 首放不下。</source>
        <translation>
            <numerusform>歌曲列表有 %1 首歌曲, 一张 CD 最多只能有 %2 首: %3起的 %n 首放不下。</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
光碟沒有製作。</source>
        <translation>%1
光盘没有制作。</translation>
    </message>
    <message>
        <source>下列歌曲無法轉成 CD 音訊, 光碟沒有製作:
%1</source>
        <translation>下列歌曲无法转成 CD 音频, 光盘没有制作:
%1</translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 曲間空白 %3 秒。</source>
        <translation>
            <numerusform>%n 首歌曲, 光盘上共 %1 (%2 分钟的光盘), 曲间空白 %3 秒。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙), 沒有插入任何靜音。</source>
        <translation>
            <numerusform>%n 首歌曲, 光盘上共 %1 (%2 分钟的光盘), 歌曲紧接 (无间隙), 没有插入任何静音。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙)。</source>
        <translation>
            <numerusform>%n 首歌曲, 光盘上共 %1 (%2 分钟的光盘), 歌曲紧接 (无间隙)。</numerusform>
        </translation>
    </message>
    <message>
        <source>%1|%2: %3 個樣本 (%4 毫秒)</source>
        <translation>%1|%2: %3 个样本 (%4 毫秒)</translation>
    </message>
    <message>
        <source>音軌分界移到最近的磁區邊界:
%1</source>
        <translation>音轨分界移到最近的扇区边界:
%1</translation>
    </message>
    <message numerus="yes">
        <source>檔案: %n 個音軌 WAV 檔、disc.toc、disc.wav 與 disc.cue</source>
        <translation>
            <numerusform>文件: %n 个音轨 WAV 文件、disc.toc、disc.wav 与 disc.cue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>檔案: %n 個音軌 WAV 檔、disc.toc</source>
        <translation>
            <numerusform>文件: %n 个音轨 WAV 文件、disc.toc</numerusform>
        </translation>
    </message>
    <message>
        <source>
音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):
%1</source>
        <translation>
音量 (原曲响度, 增益, 输出峰值, 削波的采样数):
%1</translation>
    </message>
    <message>
        <source>
下列歌曲有取樣因為超過滿刻度而被削波 (「音量一致」可以避免):
%1</source>
        <translation>
下列歌曲有采样因为超过满刻度而被削波 (「音量一致」可以避免):
%1</translation>
    </message>
</context>
<context>
    <name>DiscNotices</name>
    <message>
        <source>

沒有找到燒錄程式 (k3b 或 brasero); 可以在「系統設定」指定燒錄程式, 或用 cdrdao 燒錄 disc.toc。</source>
        <translation>

没有找到刻录程序 (k3b 或 brasero); 可以在「系统设置」指定刻录程序, 或用 cdrdao 刻录 disc.toc。</translation>
    </message>
    <message>
        <source>

要用 %1 開啟這張光碟來燒錄嗎？</source>
        <translation>

要用 %1 打开这张光盘来刻录吗？</translation>
    </message>
    <message>
        <source>無法啟動燒錄程式 %1。</source>
        <translation>无法启动刻录程序 %1。</translation>
    </message>
</context>
<context>
    <name>DiscRequest</name>
    <message>
        <source>歌曲緊接 (無間隙)</source>
        <translation>歌曲紧接 (无间隙)</translation>
    </message>
    <message>
        <source>曲間空白 %1 秒</source>
        <translation>曲间空白 %1 秒</translation>
    </message>
    <message>
        <source>%1, %2 分鐘的光碟 (在「系統設定」變更).</source>
        <translation>%1, %2 分钟的光盘 (在「系统设置」变更).</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>無法寫入 %1。</source>
        <translation>无法写入 %1。</translation>
    </message>
</context>
<context>
    <name>M3uPlaylist</name>
    <message numerus="yes">
        <source>下列 %n 首歌曲的檔名含有換行或反斜線, 無法寫成清單檔的一行, 沒有存入清單:
%1</source>
        <translation>
            <numerusform>下列 %n 首歌曲的文件名含有换行或反斜线, 无法写成列表文件的一行, 没有存入列表:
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
        <translation>取歌曲列表</translation>
    </message>
    <message>
        <source>| 取出磁碟中的歌曲清單檔案(*.m3u).</source>
        <translation>| 取出磁盘中的歌曲列表文件(*.m3u).</translation>
    </message>
    <message>
        <source>存歌曲清單</source>
        <translation>存歌曲列表</translation>
    </message>
    <message>
        <source>| 將歌曲清單存入磁碟中.</source>
        <translation>| 将歌曲列表存入磁盘中.</translation>
    </message>
    <message>
        <source>轉 WAV 檔</source>
        <translation>转 WAV 文件</translation>
    </message>
    <message>
        <source>| 開始將歌曲清單中的歌曲解碼成 WAV 檔.</source>
        <translation>| 开始将歌曲列表中的歌曲解码成 WAV 文件.</translation>
    </message>
    <message>
        <source>編輯 ID3</source>
        <translation>编辑 ID3</translation>
    </message>
    <message>
        <source>| 編輯 ID3 標籤.</source>
        <translation>| 编辑 ID3 标签.</translation>
    </message>
    <message>
        <source>說明</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>| 程式使用說明.</source>
        <translation>| 程序使用说明.</translation>
    </message>
    <message>
        <source>離開</source>
        <translation>离开</translation>
    </message>
    <message>
        <source>| 結束程式.</source>
        <translation>| 结束程序.</translation>
    </message>
    <message>
        <source>歌曲選擇</source>
        <translation>歌曲选择</translation>
    </message>
    <message>
        <source>| 選擇磁碟機.</source>
        <translation>| 选择驱动器.</translation>
    </message>
    <message>
        <source>| 選擇目錄.</source>
        <translation>| 选择目录.</translation>
    </message>
    <message>
        <source>| 選取音樂格式.</source>
        <translation>| 选取音乐格式.</translation>
    </message>
    <message>
        <source>音樂檔 (*.mp3)</source>
        <translation>音乐文件 (*.mp3)</translation>
    </message>
    <message>
        <source>| 選取音樂檔放入歌曲清單.</source>
        <translation>| 选取音乐文件放入歌曲列表.</translation>
    </message>
    <message>
        <source>| 將選取的音樂檔放入歌曲清單中.</source>
        <translation>| 将选取的音乐文件放入歌曲列表中.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲自清單中刪除.</source>
        <translation>| 将选取的歌曲自列表中删除.</translation>
    </message>
    <message>
        <source>全選</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>| 選取全部的音樂檔.</source>
        <translation>| 选取全部的音乐文件.</translation>
    </message>
    <message>
        <source>不選</source>
        <translation>不选</translation>
    </message>
    <message>
        <source>| 取消選取.</source>
        <translation>| 取消选取.</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>| 選取全部的歌曲.</source>
        <translation>| 选取全部的歌曲.</translation>
    </message>
    <message>
        <source>亂序</source>
        <translation>乱序</translation>
    </message>
    <message>
        <source>| 以亂數重排歌曲清單順序.</source>
        <translation>| 以随机顺序重排歌曲列表.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲位置上移.</source>
        <translation>| 将选取的歌曲位置上移.</translation>
    </message>
    <message>
        <source>| 將選取的歌曲位置下移.</source>
        <translation>| 将选取的歌曲位置下移.</translation>
    </message>
    <message>
        <source>製作 CD 光碟</source>
        <translation>制作 CD 光盘</translation>
    </message>
    <message>
        <source>| 將歌曲清單依順序做成音樂 CD 的資料夾 (WAV 檔與 disc.toc).</source>
        <translation>| 将歌曲列表依顺序做成音乐 CD 的文件夹 (WAV 文件与 disc.toc).</translation>
    </message>
    <message>
        <source>| 歌曲清單 - 請選取欲處理的歌曲檔案.</source>
        <translation>| 歌曲列表 - 请选取欲处理的歌曲文件.</translation>
    </message>
    <message>
        <source>系統設定</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>| 請輸入相關設定並按 [確定].</source>
        <translation>| 请输入相关设置并按 [确定].</translation>
    </message>
    <message>
        <source>MP3 to WAV 相關設定</source>
        <translation>MP3 转 WAV 相关设置</translation>
    </message>
    <message>
        <source>存放 WAV 檔的路徑:</source>
        <translation>存放 WAV 文件的路径:</translation>
    </message>
    <message>
        <source>| 請直接輸入路徑或按右側按紐選擇.</source>
        <translation>| 请直接输入路径或按右侧按钮选择.</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>| 選取欲存放 WAV 的資料匣.</source>
        <translation>| 选取欲存放 WAV 的文件夹.</translation>
    </message>
    <message>
        <source>主檔名同MP3</source>
        <translation>主文件名同 MP3</translation>
    </message>
    <message>
        <source>主檔名按下列自定 + 01,02...累加</source>
        <translation>主文件名按下列自定义 + 01,02...累加</translation>
    </message>
    <message>
        <source>自定檔名:</source>
        <translation>自定义文件名:</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>| 請輸入你希望的檔名.</source>
        <translation>| 请输入你希望的文件名.</translation>
    </message>
    <message>
        <source>同時轉檔數:</source>
        <translation>同时转换数:</translation>
    </message>
    <message>
        <source>| 同時轉換幾首歌曲 (1: 一次一首).</source>
        <translation>| 同时转换几首歌曲 (1: 一次一首).</translation>
    </message>
    <message>
        <source>瀏灠...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>| 確認相關設定.</source>
        <translation>| 确认相关设置.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>| 不變更相關設定.</source>
        <translation>| 不变更相关设置.</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>介面語言:</source>
        <translation>界面语言:</translation>
    </message>
    <message>
        <source>| 介面使用的語言; 依照系統語言: 依照系統的地區設定 (LANG).</source>
        <translation>| 界面使用的语言; 依照系统语言: 依照系统的地区设置 (LANG).</translation>
    </message>
    <message>
        <source>(下次啟動時生效)</source>
        <translation>(下次启动时生效)</translation>
    </message>
    <message>
        <source>磁碟機</source>
        <translation>驱动器</translation>
    </message>
    <message>
        <source>資料夾</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>檔案類型</source>
        <translation>文件类型</translation>
    </message>
    <message>
        <source>音樂檔</source>
        <translation>音乐文件</translation>
    </message>
    <message>
        <source>加入歌曲清單</source>
        <translation>加入歌曲列表</translation>
    </message>
    <message>
        <source>自歌曲清單刪除</source>
        <translation>自歌曲列表删除</translation>
    </message>
    <message>
        <source>選取全部的音樂檔</source>
        <translation>选取全部的音乐文件</translation>
    </message>
    <message>
        <source>取消選取音樂檔</source>
        <translation>取消选取音乐文件</translation>
    </message>
    <message>
        <source>選取全部的歌曲</source>
        <translation>选取全部的歌曲</translation>
    </message>
    <message>
        <source>取消選取歌曲</source>
        <translation>取消选取歌曲</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>歌曲清單</source>
        <translation>歌曲列表</translation>
    </message>
    <message>
        <source>選取存放 WAV 的資料匣</source>
        <translation>选取存放 WAV 的文件夹</translation>
    </message>
    <message>
        <source>介面語言</source>
        <translation>界面语言</translation>
    </message>
</context>
<context>
    <name>ParallelBatch</name>
    <message>
        <source>已完成 %1 / %2 首</source>
        <translation>已完成 %1 / %2 首</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
    <message numerus="yes">
        <source>  正在處理 %1 等 %n 首</source>
        <translation>
            <numerusform>  正在处理 %1 等 %n 首</numerusform>
        </translation>
    </message>
    <message>
        <source>  正在處理 %1</source>
        <translation>  正在处理 %1</translation>
    </message>
    <message>
        <source>  剩餘時間 %1</source>
        <translation>  剩余时间 %1</translation>
    </message>
</context>
<context>
    <name>PlaylistIntake</name>
    <message numerus="yes">
        <source> 自歌曲清單加入 %n 首歌曲.</source>
        <translation>
            <numerusform> 自歌曲列表加入 %n 首歌曲.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> 有 %n 行沒有指出存在的 MP3 檔, 已略過.</source>
        <translation>
            <numerusform> 有 %n 行没有指出存在的 MP3 文件, 已略过.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaylistSaving</name>
    <message>
        <source>檔案 %1 已經存在，是否要取代？</source>
        <translation>文件 %1 已经存在，是否要替换？</translation>
    </message>
</context>
<context>
    <name>Quiver2Component</name>
    <message>
        <source>

程式庫檔案: %1
搜尋過的資料夾:%2</source>
        <translation>

库文件: %1
搜索过的文件夹:%2</translation>
    </message>
    <message>
        <source>
系統訊息: %1</source>
        <translation>
系统消息: %1</translation>
    </message>
</context>
<context>
    <name>RunNotices</name>
    <message>
        <source>下列歌曲無法播放:
%1</source>
        <translation>下列歌曲无法播放:
%1</translation>
    </message>
    <message>
        <source> 已停止製作 CD 光碟, 沒有留下任何檔案.</source>
        <translation> 已停止制作 CD 光盘, 没有留下任何文件.</translation>
    </message>
    <message>
        <source> 無法播放 %1: %2</source>
        <translation> 无法播放 %1: %2</translation>
    </message>
    <message numerus="yes">
        <source> 已停止 WAV 轉檔: 轉好 %n 首, %1 首沒有轉換.</source>
        <translation>
            <numerusform> 已停止 WAV 转换: 转好 %n 首, %1 首没有转换.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>設定檔沒有讀入, 使用預設設定: %1</source>
        <translation>配置文件没有读入, 使用默认设置: %1</translation>
    </message>
</context>
<context>
    <name>SettingsPageChoices</name>
    <message>
        <source>路徑: %1 不存在, 請重新設定！</source>
        <translation>路径: %1 不存在, 请重新设置！</translation>
    </message>
</context>
<context>
    <name>SongFacts</name>
    <message>
        <source>立體聲</source>
        <translation>立体声</translation>
    </message>
    <message>
        <source>聯合立體聲</source>
        <translation>联合立体声</translation>
    </message>
    <message>
        <source>雙聲道</source>
        <translation>双声道</translation>
    </message>
    <message>
        <source>單聲道</source>
        <translation>单声道</translation>
    </message>
    <message>
        <source>不是一般檔案</source>
        <translation>不是一般文件</translation>
    </message>
    <message>
        <source>找不到 MPEG 音訊</source>
        <translation>找不到 MPEG 音频</translation>
    </message>
    <message>
        <source>超過光碟容量 %1</source>
        <translation>超过光盘容量 %1</translation>
    </message>
    <message>
        <source>光碟尚餘 %1</source>
        <translation>光盘尚余 %1</translation>
    </message>
    <message>
        <source>VBR %1 kbit/s</source>
        <translation>VBR %1 kbit/s</translation>
    </message>
    <message>
        <source>含曲間空白 %1 秒與第一首前的 2 秒</source>
        <translation>含曲间空白 %1 秒与第一首前的 2 秒</translation>
    </message>
    <message>
        <source>含第一首前的 2 秒</source>
        <translation>含第一首前的 2 秒</translation>
    </message>
    <message>
        <source>找不到檔案</source>
        <translation>找不到文件</translation>
    </message>
    <message>
        <source>至少 %1</source>
        <translation>至少 %1</translation>
    </message>
    <message numerus="yes">
        <source>%n 首歌曲的長度未知, 未計入</source>
        <translation>
            <numerusform>%n 首歌曲的长度未知, 未计入</numerusform>
        </translation>
    </message>
    <message>
        <source>無法讀取: %1</source>
        <translation>无法读取: %1</translation>
    </message>
</context>
<context>
    <name>SongRunner</name>
    <message>
        <source>正在播放 %1</source>
        <translation>正在播放 %1</translation>
    </message>
    <message>
        <source>正在處理 %1</source>
        <translation>正在处理 %1</translation>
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
        <translation>简介
    Kestrel 是一套 MPEG-Audio 相关的工具集, 它的功能有:
    1. 歌曲列表(播放列表 *.m3u)的编辑.
    2. MP3 文件 ID3 标签的编辑.
    3. MP3 转 WAV: 将 MP3 文件解码成 WAV 文件, 以便刻录成音乐 CD.

系统需求
    1. Linux (Qt 6, SDL2)

文件列表
    1. kestrel  主程序.
    2. libquiver2.so.1  MPEG 解码程序.

使用简介
    转 WAV 文件之前, 请先在 [系统设置] 中设置存放 WAV 文件的路径.
    WAV 文件很大 (每分钟约 10MB), 转换前请注意磁盘的剩余空间.

    存歌曲列表时, 每一行可以选择下列四种格式之一:
    1. 不含路径, 只要文件名: 列表文件与歌曲放在同一个目录中.
    2. 只含一层路径 + 文件名: 列表文件放在歌曲目录的上一层, 例如刻录 CD 时,
       列表文件放在 CD 的根目录, 每张专辑一个子目录. 这是刻录 CD 时最常用的方式.
    3. 含路径 + 文件名, 但不含盘符: 列表文件放在磁盘的根目录,
       歌曲放在好几层的子目录中.
    4. 含完整路径及文件名: 歌曲放在硬盘中.

版本演进
    ver 1.01 (1999.04.05)
</translation>
    </message>
</context>
<context>
    <name>TCdSettingsGroup</name>
    <message>
        <source>音樂 CD 相關設定</source>
        <translation>音乐 CD 相关设置</translation>
    </message>
    <message>
        <source>請輸入相關設定並按 [確定].</source>
        <translation>请输入相关设置并按 [确定].</translation>
    </message>
    <message>
        <source>轉成 CD 格式 (44.1 kHz 16 位元 立體聲)</source>
        <translation>转成 CD 格式 (44.1 kHz 16 位 立体声)</translation>
    </message>
    <message>
        <source>轉出的 WAV 檔可以直接燒成音樂 CD (必要時轉換取樣率, 單聲道轉成立體聲).</source>
        <translation>转出的 WAV 文件可以直接烧成音乐 CD (必要时转换采样率, 单声道转成立体声).</translation>
    </message>
    <message>
        <source>曲間空白 (秒):</source>
        <translation>曲间空白 (秒):</translation>
    </message>
    <message>
        <source>0 (無間隙專輯)</source>
        <translation>0 (无间隙专辑)</translation>
    </message>
    <message>
        <source>製作 CD 光碟時歌曲之間的靜音秒數 (0: 歌曲緊接, 不插入任何靜音).</source>
        <translation>制作 CD 光盘时歌曲之间的静音秒数 (0: 歌曲紧接, 不插入任何静音).</translation>
    </message>
    <message>
        <source>光碟容量:</source>
        <translation>光盘容量:</translation>
    </message>
    <message>
        <source>74 分鐘</source>
        <translation>74 分钟</translation>
    </message>
    <message>
        <source>80 分鐘</source>
        <translation>80 分钟</translation>
    </message>
    <message>
        <source>空白光碟可以容納的時間.</source>
        <translation>空白光盘可以容纳的时间.</translation>
    </message>
    <message>
        <source>燒錄程式:</source>
        <translation>刻录程序:</translation>
    </message>
    <message>
        <source>空白: 使用已安裝的 k3b 或 brasero</source>
        <translation>空白: 使用已安装的 k3b 或 brasero</translation>
    </message>
    <message>
        <source>燒錄光碟的程式與參數, %f 代表 disc.toc 的路徑 (空白: k3b 或 brasero).</source>
        <translation>刻录光盘的程序与参数, %f 代表 disc.toc 的路径 (空白: k3b 或 brasero).</translation>
    </message>
</context>
<context>
    <name>TDiscDialog</name>
    <message>
        <source>製作 CD 光碟</source>
        <translation>制作 CD 光盘</translation>
    </message>
    <message>
        <source>存放光碟檔案的資料夾:</source>
        <translation>存放光盘文件的文件夹:</translation>
    </message>
    <message>
        <source>另外寫一個光碟映像檔 (disc.wav 與 disc.cue)</source>
        <translation>另外写一个光盘映像文件 (disc.wav 与 disc.cue)</translation>
    </message>
    <message>
        <source>製作</source>
        <translation>制作</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>選取存放光碟檔案的資料夾</source>
        <translation>选取存放光盘文件的文件夹</translation>
    </message>
    <message>
        <source>光碟標題</source>
        <translation>光盘标题</translation>
    </message>
    <message>
        <source>光碟標題:</source>
        <translation>光盘标题:</translation>
    </message>
    <message>
        <source>光碟演出者</source>
        <translation>光盘演出者</translation>
    </message>
    <message>
        <source>光碟演出者:</source>
        <translation>光盘演出者:</translation>
    </message>
    <message numerus="yes">
        <source>將歌曲清單的 %n 首歌曲依清單順序做成音樂 CD 的資料夾 (每首一個 CD 格式的 WAV 檔與 cdrdao 用的 disc.toc)。
%1</source>
        <translation>
            <numerusform>将歌曲列表的 %n 首歌曲依列表顺序做成音乐 CD 的文件夹 (每首一个 CD 格式的 WAV 文件与 cdrdao 用的 disc.toc)。
%1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TLoudnessSettingsBox</name>
    <message>
        <source>音量</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>音量一致:</source>
        <translation>音量一致:</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>每首歌</source>
        <translation>每首歌</translation>
    </message>
    <message>
        <source>整張專輯</source>
        <translation>整张专辑</translation>
    </message>
    <message>
        <source>每首歌: 每首都調到目標響度; 整張專輯: 全部一起調整, 保留歌曲之間的差別. 都不會削波.</source>
        <translation>每首歌: 每首都调到目标响度; 整张专辑: 全部一起调整, 保留歌曲之间的差别. 都不会削波.</translation>
    </message>
    <message>
        <source>目標響度:</source>
        <translation>目标响度:</translation>
    </message>
</context>
<context>
    <name>TMPEGAudio</name>
    <message>
        <source>Stereo</source>
        <translation>立体声</translation>
    </message>
    <message>
        <source>Joint-Stereo</source>
        <translation>联合立体声</translation>
    </message>
    <message>
        <source>Dual-Channel</source>
        <translation>双声道</translation>
    </message>
    <message>
        <source>Single-Channel</source>
        <translation>单声道</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>歌曲清單檔 (*.M3U)|*.m3u;*.m3u8|全部檔案|*</source>
        <translation>歌曲列表文件 (*.M3U)|*.m3u;*.m3u8|所有文件|*</translation>
    </message>
    <message>
        <source>請選取欲存放 WAV 的資料匣!</source>
        <translation>请选取欲存放 WAV 的文件夹!</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>检测标签编码</translation>
    </message>
    <message>
        <source>製作 CD 光碟</source>
        <translation>制作 CD 光盘</translation>
    </message>
    <message>
        <source>| 轉檔時調整音量, 讓歌曲一樣大聲而不削波.</source>
        <translation>| 转换时调整音量, 让歌曲一样大声而不削波.</translation>
    </message>
    <message>
        <source>轉全部歌曲</source>
        <translation>转全部歌曲</translation>
    </message>
    <message>
        <source> 開始將歌曲清單中全部歌曲解碼成 WAV 檔.</source>
        <translation> 开始将歌曲列表中全部歌曲解码成 WAV 文件.</translation>
    </message>
    <message>
        <source>轉選取的歌曲</source>
        <translation>转选取的歌曲</translation>
    </message>
    <message>
        <source> 開始將歌曲清單中選取的歌曲解碼成 WAV 檔.</source>
        <translation> 开始将歌曲列表中选取的歌曲解码成 WAV 文件.</translation>
    </message>
    <message>
        <source>停止 WAV 轉檔</source>
        <translation>停止 WAV 转换</translation>
    </message>
    <message>
        <source> 中止解碼到 WAV 的執行.</source>
        <translation> 中止解码到 WAV 的运行.</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>下一首</translation>
    </message>
    <message>
        <source>離開</source>
        <translation>离开</translation>
    </message>
    <message>
        <source>取歌曲清單</source>
        <translation>取歌曲列表</translation>
    </message>
    <message>
        <source>Warbler|Warbler|全部檔案|*</source>
        <translation>Warbler|Warbler|所有文件|*</translation>
    </message>
    <message>
        <source>請先設定 WAV 檔的存放路徑！</source>
        <translation>请先设置 WAV 文件的存放路径！</translation>
    </message>
    <message>
        <source> ID3 標籤編碼已設為 %1.</source>
        <translation> ID3 标签编码已设为 %1.</translation>
    </message>
    <message>
        <source>專輯(播放清單)存檔</source>
        <translation>保存专辑(播放列表)</translation>
    </message>
    <message>
        <source>詢問</source>
        <translation>询问</translation>
    </message>
    <message>
        <source> 請輸入相關設定並按 [確定].</source>
        <translation> 请输入相关设置并按 [确定].</translation>
    </message>
    <message>
        <source>正在製作 CD 光碟</source>
        <translation>正在制作 CD 光盘</translation>
    </message>
    <message>
        <source>依照系統語言</source>
        <translation>依照系统语言</translation>
    </message>
    <message>
        <source>從這首開始播放</source>
        <translation>从这首开始播放</translation>
    </message>
    <message>
        <source>從清單中移除</source>
        <translation>从列表中移除</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>ID3 標籤編輯器</source>
        <translation>ID3 标签编辑器</translation>
    </message>
</context>
<context>
    <name>TPathDialog</name>
    <message>
        <source>瀏覽資料夾</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>資料夾</source>
        <translation>文件夹</translation>
    </message>
    <message numerus="yes">
        <source>%1 , 發現 %n 個 .TXT 檔！</source>
        <translation>
            <numerusform>%1 , 发现 %n 个 .TXT 文件！</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 , 沒有發現 .TXT 檔！</source>
        <translation>%1 , 没有发现 .TXT 文件！</translation>
    </message>
</context>
<context>
    <name>TPlayerBar</name>
    <message>
        <source>上一首</source>
        <translation>上一首</translation>
    </message>
    <message>
        <source>暫停 / 繼續</source>
        <translation>暂停 / 继续</translation>
    </message>
    <message>
        <source>播放位置</source>
        <translation>播放位置</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>下一首</translation>
    </message>
</context>
<context>
    <name>TSongListView</name>
    <message>
        <source>檔名</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>長度</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>演出者</source>
        <translation>艺术家</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>不是 CD 音訊 (%1): 轉出的 WAV 檔要先轉成 44.1 kHz 立體聲才能燒成音樂 CD.</source>
        <translation>不是 CD 音频 (%1): 转出的 WAV 文件要先转成 44.1 kHz 立体声才能烧成音乐 CD.</translation>
    </message>
    <message>
        <source>讀取中…</source>
        <translation>读取中…</translation>
    </message>
</context>
<context>
    <name>TSongTotalLabel</name>
    <message>
        <source>總長度 %1</source>
        <translation>总长度 %1</translation>
    </message>
</context>
<context>
    <name>TagCharsetDetect</name>
    <message>
        <source>標題</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>艺术家</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>注释</translation>
    </message>
</context>
<context>
    <name>TagEditorText</name>
    <message>
        <source>檔案長度: %1 (%2MB)</source>
        <translation>文件长度: %1 (%2MB)</translation>
    </message>
    <message>
        <source>歌曲長度: %1 (%2 秒)</source>
        <translation>歌曲长度: %1 (%2 秒)</translation>
    </message>
    <message>
        <source>取樣等級: %1Hz</source>
        <translation>采样率: %1Hz</translation>
    </message>
    <message>
        <source>位元等級: %1kbps</source>
        <translation>比特率: %1kbps</translation>
    </message>
    <message>
        <source>編修時間: %1.%2.%3 %4</source>
        <translation>修改时间: %1.%2.%3 %4</translation>
    </message>
    <message>
        <source>[notag]</source>
        <translation>[无标签]</translation>
    </message>
    <message>
        <source>位元等級: VBR %1kbps</source>
        <translation>比特率: VBR %1kbps</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>艺术家</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>年代</source>
        <translation>年份</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>%1: 「%2」→「%3」</source>
        <translation>%1: 「%2」→「%3」</translation>
    </message>
    <message>
        <source>MPEG 版本: %1</source>
        <translation>MPEG 版本: %1</translation>
    </message>
    <message>
        <source>模式: %1</source>
        <translation>模式: %1</translation>
    </message>
    <message>
        <source>版權宣告: %1</source>
        <translation>版权声明: %1</translation>
    </message>
    <message>
        <source>原創宣告: %1</source>
        <translation>原创声明: %1</translation>
    </message>
</context>
<context>
    <name>WavFailure</name>
    <message>
        <source>磁碟已滿</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>超過磁碟配額</source>
        <translation>超过磁盘配额</translation>
    </message>
    <message>
        <source>資料夾不存在</source>
        <translation>文件夹不存在</translation>
    </message>
    <message>
        <source>路徑不是資料夾</source>
        <translation>路径不是文件夹</translation>
    </message>
    <message>
        <source>磁碟是唯讀的</source>
        <translation>磁盘是只读的</translation>
    </message>
    <message>
        <source>沒有寫入這個資料夾的權限</source>
        <translation>没有写入这个文件夹的权限</translation>
    </message>
    <message>
        <source>檔案超過系統允許的大小</source>
        <translation>文件超过系统允许的大小</translation>
    </message>
    <message>
        <source>已經有同名的資料夾</source>
        <translation>已经有同名的文件夹</translation>
    </message>
    <message>
        <source>寫入失敗, 原因不明</source>
        <translation>写入失败, 原因不明</translation>
    </message>
    <message>
        <source>WAV 檔的存放資料夾 %1 不存在, 請到「系統設定」重新設定。</source>
        <translation>WAV 文件的存放文件夹 %1 不存在, 请到「系统设置」重新设置。</translation>
    </message>
    <message>
        <source>無法寫入 %1, %2</source>
        <translation>无法写入 %1, %2</translation>
    </message>
    <message>
        <source>無法寫入 WAV 檔 %1: %2。</source>
        <translation>无法写入 WAV 文件 %1: %2。</translation>
    </message>
    <message>
        <source>%1 (錯誤碼 %2)</source>
        <translation>%1 (错误码 %2)</translation>
    </message>
</context>
<context>
    <name>frmCharsetPreview</name>
    <message>
        <source>偵測標籤編碼</source>
        <translation>检测标签编码</translation>
    </message>
    <message>
        <source>預覽 (以所選編碼顯示 ID3v1 標籤文字):</source>
        <translation>预览 (以所选编码显示 ID3v1 标签文本):</translation>
    </message>
    <message>
        <source>設為標籤編碼</source>
        <translation>设为标签编码</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>依專輯偵測到的編碼 (可逐一改選來預覽; 設定的是一種編碼, 套用到所有歌曲的 ID3v1 標籤):</source>
        <translation>依专辑检测到的编码 (可逐一改选来预览; 设置的是一种编码, 套用到所有歌曲的 ID3v1 标签):</translation>
    </message>
</context>
<context>
    <name>frmID3Main</name>
    <message>
        <source>MPEG ID3 標籤編輯器 及 MPEG 檔案資訊</source>
        <translation>MPEG ID3 标签编辑器 及 MPEG 文件信息</translation>
    </message>
    <message>
        <source>標題</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>演唱</source>
        <translation>艺术家</translation>
    </message>
    <message>
        <source>專輯</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>年代</source>
        <translation>年份</translation>
    </message>
    <message>
        <source>分類</source>
        <translation>分类</translation>
    </message>
    <message>
        <source>註解</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>MPEG 檔案資訊</source>
        <translation>MPEG 文件信息</translation>
    </message>
    <message>
        <source>載入</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>重新載入</source>
        <translation>重新加载</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>寫入</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>曲目</source>
        <translation>曲目</translation>
    </message>
    <message>
        <source>從 ID3v2 複製</source>
        <translation>从 ID3v2 拷贝</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>检测标签编码</translation>
    </message>
    <message>
        <source>Macro definition:</source>
        <translation>宏定义:</translation>
    </message>
    <message>
        <source>Converted macro:</source>
        <translation>转换后的宏:</translation>
    </message>
    <message>
        <source>檔名</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>ID3v2 標籤 (可在這裡修改)</source>
        <translation>ID3v2 标签 (可在这里修改)</translation>
    </message>
    <message>
        <source>寫入為</source>
        <translation>写入为</translation>
    </message>
    <message>
        <source>寫入的 ID3v2 版本</source>
        <translation>写入的 ID3v2 版本</translation>
    </message>
    <message>
        <source>寫入 ID3v2</source>
        <translation>写入 ID3v2</translation>
    </message>
</context>
<context>
    <name>kestrel::TfrmCharsetPreview</name>
    <message>
        <source>專輯</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>歌曲</source>
        <translation>歌曲</translation>
    </message>
    <message>
        <source>編碼</source>
        <translation>编码</translation>
    </message>
    <message>
        <source>檔案</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>欄位</source>
        <translation>字段</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>所選的歌曲沒有 ID3v1 標籤。</source>
        <translation>所选的歌曲没有 ID3v1 标签。</translation>
    </message>
    <message>
        <source>偵測標籤編碼</source>
        <translation>检测标签编码</translation>
    </message>
    <message>
        <source>將設為: %1 (所有歌曲)</source>
        <translation>将设为: %1 (所有歌曲)</translation>
    </message>
    <message>
        <source>(無專輯) %1</source>
        <translation>(无专辑) %1</translation>
    </message>
    <message>
        <source>%1 (相符 %2)</source>
        <translation>%1 (相符 %2)</translation>
    </message>
    <message>
        <source>%1 (信心 %2)</source>
        <translation>%1 (置信度 %2)</translation>
    </message>
</context>
<context>
    <name>kestrel::TfrmID3Main</name>
    <message>
        <source>詢問</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>無法使用 ID3 標籤的字元集 &quot;%1&quot;，改用 %2。</source>
        <translation>无法使用 ID3 标签的字符集 &quot;%1&quot;，改用 %2。</translation>
    </message>
    <message>
        <source>版本: ID3v2.%1</source>
        <translation>版本: ID3v2.%1</translation>
    </message>
    <message>
        <source>ID3 標籤的字元集 %1 無法表示這些字元: %2</source>
        <translation>ID3 标签的字符集 %1 无法表示这些字符: %2</translation>
    </message>
    <message>
        <source>確定要寫入這個檔案的 ID3 標籤嗎？</source>
        <translation>确定要写入这个文件的 ID3 标签吗？</translation>
    </message>
    <message>
        <source>確定要移除這個檔案的 ID3 標籤嗎？</source>
        <translation>确定要移除这个文件的 ID3 标签吗？</translation>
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
        <translation>没有 ID3v2 标签</translation>
    </message>
    <message>
        <source>確定要將 ID3v2 的欄位寫入這個檔案的 ID3v2.%1 標籤嗎？</source>
        <translation>确定要将 ID3v2 的字段写入这个文件的 ID3v2.%1 标签吗？</translation>
    </message>
    <message>
        <source>ID3v1 的欄位放不下這些文字, 寫入時會截短:
%1
完整的文字可以寫入右邊的 ID3v2 標籤。

%2</source>
        <translation>ID3v1 的字段放不下这些文本, 写入时会截短:
%1
完整的文本可以写入右边的 ID3v2 标签。

%2</translation>
    </message>
    <message>
        <source>無法寫入這個檔案的 ID3v2.%1 標籤: %2
%3</source>
        <translation>无法写入这个文件的 ID3v2.%1 标签: %2
%3</translation>
    </message>
    <message>
        <source>無法寫入這個檔案的 ID3 標籤: %1
%2</source>
        <translation>无法写入这个文件的 ID3 标签: %1
%2</translation>
    </message>
    <message>
        <source>無法移除這個檔案的 ID3 標籤: %1
%2</source>
        <translation>无法移除这个文件的 ID3 标签: %1
%2</translation>
    </message>
</context>
<context>
    <name>kestrel::intake::CommandLine</name>
    <message>
        <source>Kestrel: 把 MP3 歌曲收進歌曲清單, 轉成 WAV 檔或 CD 光碟資料夾, 播放歌曲, 編輯 ID3 標籤.
執行中的 Kestrel 視窗會收下後來再開的 kestrel 所指定的檔案.</source>
        <translation>Kestrel: 把 MP3 歌曲收进歌曲列表, 转成 WAV 文件或 CD 光盘文件夹, 播放歌曲, 编辑 ID3 标签.
运行中的 Kestrel 窗口会收下后来再开的 kestrel 所指定的文件.</translation>
    </message>
    <message>
        <source>顯示這份說明後結束.</source>
        <translation>显示这份说明后结束.</translation>
    </message>
    <message>
        <source>顯示版本後結束.</source>
        <translation>显示版本后结束.</translation>
    </message>
    <message>
        <source>加入歌曲清單的 MP3 檔, 資料夾 (連同子資料夾) 或 M3U 歌曲清單.</source>
        <translation>加入歌曲列表的 MP3 文件, 文件夹 (连同子文件夹) 或 M3U 歌曲列表.</translation>
    </message>
    <message>
        <source>用 kestrel --help 看可用的選項.</source>
        <translation>用 kestrel --help 看可用的选项.</translation>
    </message>
</context>
<context>
    <name>m3uTypeOption</name>
    <message>
        <source>清單存檔選項</source>
        <translation>列表保存选项</translation>
    </message>
    <message>
        <source>請選擇清單檔每一行的存入格式:</source>
        <translation>请选择列表文件每一行的存入格式:</translation>
    </message>
    <message>
        <source>不含路徑, 只要檔名</source>
        <translation>不含路径, 只要文件名</translation>
    </message>
    <message>
        <source>只含一層路徑 + 檔名</source>
        <translation>只含一层路径 + 文件名</translation>
    </message>
    <message>
        <source>含路徑 + 檔名, 但不含磁碟代碼</source>
        <translation>含路径 + 文件名, 但不含盘符</translation>
    </message>
    <message>
        <source>含完整路徑及檔名</source>
        <translation>含完整路径及文件名</translation>
    </message>
    <message>
        <source>相對於清單檔的資料匣 (可含 ../)</source>
        <translation>相对于列表文件的文件夹 (可含 ../)</translation>
    </message>
    <message>
        <source>延伸格式 (加上歌曲長度及歌名)</source>
        <translation>扩展格式 (加上歌曲长度及歌名)</translation>
    </message>
    <message>
        <source>確定(&amp;Y)</source>
        <translation>确定(&amp;Y)</translation>
    </message>
</context>
</TS>
