// Start-up and every way the program ends, seen from outside: the real
// start-up code runs in a child process and must end with exit code 0.
#include <QProcess>
#include <QTest>
#include <QThread>

#include <sched.h>

class StartupTest : public QObject {
    Q_OBJECT
    // cores > 0: the probe may use only that many of the cores this test may.
    static QStringList run(const QString& mode, int* exitCode, int cores = 0) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        if (cores > 0) {
            p.setChildProcessModifier([cores] {
                cpu_set_t allowed, pinned;
                CPU_ZERO(&pinned);
                if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
                    return;
                for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cores; ++cpu) {
                    if (CPU_ISSET(cpu, &allowed)) {
                        CPU_SET(cpu, &pinned);
                        ++n;
                    }
                }
                sched_setaffinity(0, sizeof pinned, &pinned);
            });
        }
        p.start(QStringLiteral(STARTUP_PROBE), {mode});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void windowsAreCreatedInTheirOrder() {
        int code = -1;
        // Any mode that reaches the loop prints these lines; this one then ends by itself.
        const QStringList out = run(QStringLiteral("system-close-launcher"), &code);
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("forms: Form1,Form3,Form2"), qPrintable(out.join('|')));
        QVERIFY(out.contains("main: Form1"));
        // Only the launcher shows; the cleaner and the game window wait hidden.
        QVERIFY(out.contains("visible: 1 0 0"));
        // The program's icon is there in every size once the windows exist.
        QVERIFY2(out.contains("icon: 16x16,24x24,32x32,48x48,64x64,128x128,256x256"),
                 qPrintable(out.join('|')));
    }

    // With two cores the layout fonts load on the main thread and the font
    // configuration on a thread of idle priority; the windows come out the
    // same, in the same order, with the same face.
    void twoCoresStartTheSame() {
        if (QThread::idealThreadCount() < 2)
            QSKIP("fewer than two cores here");
        int code = -1;
        const QStringList wide = run(QStringLiteral("system-close-launcher"), &code);
        QCOMPARE(code, 0);
        const QStringList narrow = run(QStringLiteral("system-close-launcher"), &code, 2);
        QCOMPARE(code, 0);
        QVERIFY2(narrow.contains("cores: 2"), qPrintable(narrow.join('|')));
        for (const QString& line : wide) {
            if (!line.startsWith(QLatin1String("cores:")))
                QVERIFY2(narrow.contains(line), qPrintable(line + " not in " + narrow.join('|')));
        }
        QVERIFY(narrow.contains("forms: Form1,Form3,Form2"));
        QVERIFY(narrow.contains("returned"));
    }

    void endings_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("system close of the launcher")
            << "system-close-launcher" << QStringList{"loop running", "returned"} << QStringList{};
        QTest::newRow("terminate signal")
            << "terminate-signal" << QStringList{"loop running", "returned"} << QStringList{};
        QTest::newRow("退出 in the game window's menu")
            << "quit-menu" << QStringList{"loop running", "chose: 退出", "returned"} << QStringList{};
        QTest::newRow("退出 in the tray icon's menu")
            << "quit-tray-menu"
            << QStringList{"loop running", "in tray: window=0 icon=1", "chose: 退出", "returned"}
            << QStringList{};
        // The failure comes before the windows are complete, so the loop never runs, yet start-up
        // still returns with code 0.
        QTest::newRow("launcher browser cannot be created")
            << "fail-launcher-browser"
            << QStringList{"error-box: The browser control cannot be created", "returned"}
            << QStringList{"loop running", "forms: Form1,Form3,Form2"};
    }
    void endings() {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        int code = -1;
        const QStringList out = run(mode, &code);
        QCOMPARE(code, 0);
        // Only presence is checked, not the order of the lines.
        for (const QString& line : expected)
            QVERIFY2(out.contains(line), qPrintable(line + " not in " + out.join('|')));
        for (const QString& line : absent)
            QVERIFY2(!out.contains(line), qPrintable(line + " in " + out.join('|')));
        QCOMPARE(out.count(QStringLiteral("returned")), 1);
        const int errors = int(std::count_if(out.begin(), out.end(),
                                             [](const QString& l) { return l.startsWith("error-box"); }));
        // The mode's name decides: a new row whose start-up shows an error box must begin with
        // "fail-".
        QCOMPARE(errors, mode.startsWith("fail-") ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
