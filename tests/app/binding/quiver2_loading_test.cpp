// SPDX-License-Identifier: MIT
// The component's loading rules and its polling, against stand-in libraries whose faults and
// positions the test chooses.
#include "binding/quiver2_component.h"
#include "component_test_support.h"

#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>

namespace {

// Runs TQuiver2 against stub engine libraries, one folder per variant under STUB_ROOT, and checks
// what loading, refusal, polling and unloading leave behind. The helpers build a variant's path
// from the folder that the tests hand to SetDLLPath, so dlopen finds the very mapping the
// component made and can tell whether it is still there. The polling tests set a position through
// the stub's control function, then let the event loop run until the component's timer has picked
// it up. Controls therefore has to be called after LoadEngine, and waits have to process events.
QString StubFolder(const char *variant) {
    return QStringLiteral(STUB_ROOT "/stub_%1").arg(QLatin1String(variant));
}

QByteArray StubLibrary(const char *variant) {
    return (StubFolder(variant) + "/" + kEngineLibraryName).toLocal8Bit();
}

// RTLD_NOLOAD yields a handle only if the library is mapped already, so asking does not load it. A
// successful call still adds a reference, which dlclose gives back; otherwise the question itself
// would keep the library mapped and spoil later checks.
bool StubIsLoaded(const char *variant) {
    void *handle = dlopen(StubLibrary(variant).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The stand-in's own controls, reached through the copy the component loaded.
struct StubControls {
    void (*set)(int32_t position, q2_bool ended) = nullptr;
    int32_t (*positionReads)() = nullptr;
};

// Both pointers stay null when the variant is not mapped. The handle is closed before returning,
// so the pointers are usable only because the component's own load keeps the library in place.
StubControls Controls(const char *variant) {
    StubControls controls;
    void *handle = dlopen(StubLibrary(variant).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return controls;
    controls.set = reinterpret_cast<decltype(controls.set)>(dlsym(handle, "stub_engine_set"));
    controls.positionReads =
        reinterpret_cast<decltype(controls.positionReads)>(dlsym(handle, "stub_engine_position_reads"));
    dlclose(handle);
    return controls;
}

} // namespace

class LoadingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Both values are global and
    // outlive the engine of one test, so a leftover error would fail a later check that the list
    // is empty.
    void init() {
        LastReportedPosition = 0;
        App().Errors.clear();
    }

    void afterCreation() {
        TQuiver2 engine;
        QVERIFY(!engine.EngineLoaded());
        QCOMPARE(engine.OutputMode(), OP_WaveMapper);
        QCOMPARE(engine.InputMode(), IP_MPEG);
        QCOMPARE(engine.PollTimer()->interval(), 50);
        QVERIFY(!engine.PollTimer()->isActive());
        QVERIFY(!engine.AutoPlay());
        QCOMPARE(engine.EndPos(), 0);
        QCOMPARE(engine.MMWaveDevice(), 0);
        QVERIFY(!engine.EntryPoints().MPEG_Init);
    }

    void withoutTheLibraryEveryOperationRaisesAndSettersStore() {
        TQuiver2 engine;
        // Each of these calls is refused before an engine can answer, hence code 0 throughout, and
        // LastErrorCode is still 0 at the end.
        const char *notLoaded = "Can't load dynamic link library";
        EXPECT_MPEG_ERROR(engine.Open(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.Close(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.Play(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.Stop(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.Resume(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.GetPlayState(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.GetLength(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.GetPosition(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.GetEndOfStream(), notLoaded, 0);
        EXPECT_MPEG_ERROR(engine.SetPlayPriority(3), notLoaded, 0);
        engine.UnloadEngine(); // nothing to do

        // The setters only store their value, so they have to work without a library and keep what
        // they were given.
        engine.SetInputFilename("/music/a.mp3");
        engine.SetOutputFilename("/wav/a.wav");
        engine.SetInputMode(IP_CDAudio);
        engine.SetOutputMode(OP_WaveFile);
        engine.SetMMWaveDevice(2);
        QCOMPARE(engine.InputFilename(), QString("/music/a.mp3"));
        QCOMPARE(engine.OutputFilename(), QString("/wav/a.wav"));
        QCOMPARE(engine.InputMode(), IP_CDAudio);
        QCOMPARE(engine.OutputMode(), OP_WaveFile);
        QCOMPARE(engine.MMWaveDevice(), 2);
        QCOMPARE(engine.LastErrorCode(), 0);
    }

    void missingLibraryFile() {
        QTemporaryDir empty;
        TQuiver2 engine;
        // The path is given without a final separator, yet the expected message shows one after
        // the folder. Only the start of the message is compared, because the loader's own reason
        // follows it.
        engine.SetDLLPath(empty.path());
        // The message names the file, the folder it was looked for in and the loader's reason.
        const QString expected = QStringLiteral("Can't load dll file!\n\n程式庫檔案: libquiver2.so.1\n"
                                                "搜尋過的資料夾:\n    %1/\n系統訊息: %1/libquiver2.so.1: ")
                                     .arg(empty.path());
        try {
            engine.LoadEngine();
            QFAIL("no error from LoadEngine");
        } catch (const TMPEGError &error) {
            QVERIFY2(error.Message().startsWith(expected), qPrintable(error.Message()));
            QCOMPARE(int(error.Code()), 0);
        }
        QVERIFY(!engine.EngineLoaded());
    }

    void missingLibraryWithoutAFolderNamesTheSystemsFolders() {
        const QByteArray previous = qgetenv("LD_LIBRARY_PATH");
        // The message lists these folders after the earlier search folders. The empty entry
        // between the two colons gets no line of its own, so three entries give two lines.
        qputenv("LD_LIBRARY_PATH", "/nowhere/one::/nowhere/two");
        TQuiver2 engine;
        engine.SetEarlierSearchFolders({"/opt/kestrel/bin/"});
        QString message;
        try {
            engine.LoadEngine();
        } catch (const TMPEGError &error) {
            message = error.Message();
        }
        // Written back before the checks, because QSKIP and QVERIFY2 leave the function at once
        // and would carry the test folders into later tests.
        qputenv("LD_LIBRARY_PATH", previous);
        if (engine.EngineLoaded()) QSKIP("an engine library is installed where the system looks");
        QVERIFY2(message.startsWith("Can't load dll file!\n\n程式庫檔案: libquiver2.so.1\n搜尋過的資料夾:\n"
                                    "    /opt/kestrel/bin/\n    /nowhere/one\n    /nowhere/two\n"),
                 qPrintable(message));
        QVERIFY2(message.contains("\n    /usr/lib\n"), qPrintable(message));
    }

    // The stub lacks only MPEG_Seek, so MPEG_Init could be bound. That it is null afterwards shows
    // that a refusal clears the entry points already found, and the last check that the library
    // was closed too.
    void libraryWithoutAnEntryPointIsRefusedAndReleased() {
        TQuiver2 engine;
        engine.SetDLLPath(StubFolder("no_seek"));
        EXPECT_MPEG_ERROR(engine.LoadEngine(), "Can't load dynamic link library", 0);
        QVERIFY(!engine.EngineLoaded());
        QVERIFY(!engine.EntryPoints().MPEG_Init);
        QVERIFY(!StubIsLoaded("no_seek"));
    }

    // Both spellings of the folder must lead to the same file, whether or not the component has to
    // add the separator.
    void libraryWithoutGetChannelsLoads_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("without separator") << StubFolder("no_channels");
        QTest::newRow("with separator") << StubFolder("no_channels") + "/";
    }
    void libraryWithoutGetChannelsLoads() {
        QFETCH(QString, folder);
        TQuiver2 engine;
        engine.SetDLLPath(folder);
        engine.LoadEngine();
        QVERIFY(engine.EngineLoaded());
        QVERIFY(StubIsLoaded("no_channels"));
        QVERIFY(!engine.EntryPoints().MPEG_GetChannels);
        // Confirms that the stub really lacks all four exports, so the successful load above
        // proves each of them optional. Every dlopen in the loop is paired with a dlclose to keep
        // the reference count as the component left it.
        for (const char *unbound :
             {"MPEG_GetChannels", "MPEG_GetInputMode", "MPEG_SetOutputDevice", "MPEG_GetOutputDevice"}) {
            void *handle = dlopen(StubLibrary("no_channels").constData(), RTLD_NOW | RTLD_NOLOAD);
            QVERIFY(handle);
            QVERIFY2(!dlsym(handle, unbound), unbound);
            dlclose(handle);
        }
        QVERIFY(engine.EntryPoints().MPEG_GetSubbandFloats);
        QCOMPARE(engine.GetPlayState(), 1);
        QCOMPARE(engine.GetLength(), 0);
        engine.UnloadEngine();
        QVERIFY(!engine.EngineLoaded());
        QVERIFY(!engine.EntryPoints().MPEG_Init);
        // An engine that ran stays mapped, and loads again.
        QVERIFY(StubIsLoaded("no_channels"));
        engine.LoadEngine();
        QCOMPARE(engine.GetPlayState(), 1);
        engine.UnloadEngine();
    }

    void failingInitLeavesTheComponentUnloaded() {
        TQuiver2 engine;
        // This variant leaves out no export, so loading gets past the binding of entry points and
        // fails in the engine's initialisation. Code 3 selects the message, and the library is
        // unmapped again, unlike one whose engine ran.
        engine.SetDLLPath(StubFolder("init_fails"));
        EXPECT_MPEG_ERROR(engine.LoadEngine(), "Global engine failure!", 3);
        QCOMPARE(engine.LastErrorCode(), 3);
        QVERIFY(!engine.EngineLoaded());
        QVERIFY(!StubIsLoaded("init_fails"));
    }

    void messagesByCode() {
        // The index is the error code: 3 gives "Global engine failure!". A code beyond the table,
        // such as 9, falls back to the text of code 0.
        const char *expected[] = {
            "Unknown Error!",         "Global output failure!", "Memory allocation failure!",
            "Global engine failure!", "Internal error!",        "Stream failure!",
            "Engine not initialized!"};
        for (int code = 0; code <= 6; ++code)
            QCOMPARE(MPEGErrorMessage(code), QString(expected[code]));
        QCOMPARE(MPEGErrorMessage(9), QString("Unknown Error!"));
    }

    void pollingReportsChangesAndOneEnd() {
        TQuiver2 engine;
        engine.SetDLLPath(StubFolder("no_channels"));
        engine.LoadEngine();
        // Taken after LoadEngine, since the controls can only be found in a library that is
        // already mapped.
        const StubControls stub = Controls("no_channels");
        QVERIFY(stub.set && stub.positionReads);
        QList<int> positions;
        int ends = 0;
        engine.SetOnPosUpdate([&](int pos) { positions << pos; });
        engine.SetOnEndStream([&] { ++ends; });
        // Matches the position set for the last tick below, so that reaching EndPos and the end of
        // the stream coincide.
        engine.SetEndPos(30000);
        engine.Open();
        engine.Play();
        QVERIFY(engine.PollTimer()->isActive());

        stub.set(1000, 0);
        QTRY_COMPARE(positions, QList<int>({1000}));
        // An unchanged position is not reported again.
        stub.positionReads();
        // The result of the call above is thrown away so that reads from before this point do not
        // count. QTRY_VERIFY evaluates its expression again on each try, which is what lets the
        // sum grow to 8 while the timer runs.
        int reads = 0;
        QTRY_VERIFY((reads += stub.positionReads()) >= 8); // several ticks
        QCOMPARE(positions, QList<int>({1000}));
        QCOMPARE(LastReportedPosition, 1000);

        // EndPos is reached in the same tick in which the stream ends: one end, then the
        // rewound position.
        stub.set(30000, 1);
        // The tick finds position 30000 equal to EndPos and the ended flag set, two reasons to
        // stop but one callback. 30000 itself is not reported: the list goes from 1000 straight to
        // 0.
        QTRY_COMPARE(ends, 1);
        QVERIFY(!engine.PollTimer()->isActive());
        QCOMPARE(engine.GetPlayState(), 2);
        QCOMPARE(positions, QList<int>({1000, 0}));
        // At the 50 ms interval, 120 ms leaves room for two more ticks, enough for a second end to
        // show up if the timer were still running.
        QTest::qWait(120);
        QCOMPARE(ends, 1);
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }

    void failedPlayLeavesNoTimerRunning() {
        TQuiver2 engine;
        engine.SetDLLPath(StubFolder("no_channels"));
        engine.LoadEngine();
        // No stream is open: the engine refuses without a code.
        EXPECT_MPEG_ERROR(engine.Play(), "Unknown Error!", 0);
        QVERIFY(!engine.PollTimer()->isActive());
        QTest::qWait(120);
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }

    void unloadEndsAnyStream() {
        TQuiver2 engine;
        engine.SetDLLPath(StubFolder("no_channels"));
        engine.LoadEngine();
        engine.Open();
        engine.Play();
        // Unloading starts from state 4, paused, with neither Stop nor Close called first;
        // UnloadEngine has to end the stream and the polling itself.
        engine.Pause();
        QCOMPARE(engine.GetPlayState(), 4);
        engine.UnloadEngine();
        QVERIFY(!engine.EngineLoaded());
        QVERIFY(!engine.PollTimer()->isActive());
    }

    // Each stand-in has every export of the list but those its variant leaves out on purpose, so
    // that an export added to the list cannot leave the stand-ins behind unnoticed.
    void standInsHaveTheListedExports_data() {
        QTest::addColumn<QByteArray>("variant");
        QTest::addColumn<QStringList>("omitted");
        QTest::newRow("no_seek") << QByteArray("no_seek") << QStringList{"MPEG_Seek"};
        QTest::newRow("no_channels") << QByteArray("no_channels")
                                     << QStringList{"MPEG_GetChannels", "MPEG_GetInputMode",
                                                    "MPEG_SetOutputDevice", "MPEG_GetOutputDevice"};
        QTest::newRow("init_fails") << QByteArray("init_fails") << QStringList{};
    }
    void standInsHaveTheListedExports() {
        QFETCH(QByteArray, variant);
        QFETCH(QStringList, omitted);
        // The list file is expanded with a macro that keeps only each export's name as a string,
        // so the array follows the list without being edited here.
        static const char *const listed[] = {
#define QUIVER2_EXPORT(result, name, parameters) #name,
#include "quiver2_exports.def"
        };
        // Loads the stub directly, without the component, so RTLD_NOLOAD is not used. RTLD_LOCAL
        // keeps the equally named exports of the variants out of the global symbol scope.
        void *handle = dlopen(StubLibrary(variant.constData()).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        // Names are collected instead of stopping at the first, so a failure shows them all. An
        // export that a variant should omit but has is an error too: with MPEG_Seek present,
        // no_seek would no longer test a refusal.
        QStringList missing, unexpected;
        for (const char *name : listed) {
            const bool present = dlsym(handle, name) != nullptr;
            const bool leftOut = omitted.contains(QLatin1String(name));
            if (!present && !leftOut) missing << name;
            if (present && leftOut) unexpected << name;
        }
        dlclose(handle);
        QCOMPARE(missing, QStringList{});
        QCOMPARE(unexpected, QStringList{});
    }
};

// Written out because the tests read App().Errors, which needs this application class in place of
// the one QTEST_MAIN would create.
int main(int argc, char **argv) {
    ErrorKeepingApplication application(argc, argv);
    LoadingTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "quiver2_loading_test.moc"
