// The end of the program from the game window: the close button and a close
// request from the system each run the exit sequence in a process of its own,
// which must leave its message loop and end with code 0.
#include <QCloseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "framework/Application.h"
#include "game/GameForm.h"
#include "platform/WorkArea.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {

const char* const ChildFlag = "--quit-child";

// The child: the game window shown, the message loop running, then the way
// out under test; what it saw goes to standard output, a line per step.
int RunChild(int argc, char** argv, const QString& how) {
    TApplication app(argc, argv);
    test::ScriptedEngine::Install();
    test::CaptureErrorBox();
    platform::SetWorkAreaProviderForTesting([] { return QRect(0, 0, 1920, 1040); });
    auto* form = new TForm2(nullptr);
    Form2 = form;
    form->AfterConstruction();
    auto* engine = test::ScriptedEngine::Of(form->WebBrowser1);
    form->Show();
    form->SetSizeMode(game::SizeMode::Restored);
    QStringList seen;
    form->OnClose = [&](QObject*) {
        seen << QStringLiteral("close: stops=%1 destroying=%2").arg(engine->stops).arg(app.IsDestroying());
    };
    QTimer::singleShot(0, form, [&] {
        if (how == QLatin1String("button")) {
            QTest::mouseClick(form->GraphicControl11, Qt::LeftButton, {}, QPoint(15, 15));
        } else {
            QCloseEvent close;
            // As the windowing system delivers it (sendEvent would clear the mark).
            QSpontaneKeyEvent::setSpontaneous(&close);
            qApp->notify(form, &close);
        }
        // Input after the end reaches no handler.
        QTest::mouseClick(form->GraphicControl12, Qt::LeftButton, {}, QPoint(15, 15));
    });
    app.Run();
    seen << QStringLiteral("after: visible=%1 destroying=%2 terminated=%3 maximized=%4")
                .arg(form->isVisible())
                .arg(app.IsDestroying())
                .arg(app.Terminated())
                .arg(form->Maximized);
    seen << QStringLiteral("errors: %1").arg(test::ShownErrors().size());
    std::fputs(qPrintable(seen.join('\n') + '\n'), stdout);
    std::fflush(stdout);
    Form2 = nullptr;
    delete form;
    return 0;
}

} // namespace

class GameQuitTest : public QObject {
    Q_OBJECT
private slots:
    void theProgramEndsWithCodeZero_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("system close request") << QStringLiteral("system");
    }
    void theProgramEndsWithCodeZero() {
        QFETCH(QString, how);
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildFlag), how});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The browser is stopped before the window closes, the application is
        // marked destroyed after it, and the loop has ended.
        QCOMPARE(lines, (QStringList{QStringLiteral("close: stops=1 destroying=0"),
                                     QStringLiteral("after: visible=0 destroying=1 terminated=1 maximized=0"),
                                     QStringLiteral("errors: 0")}));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], ChildFlag) == 0) {
        int childArgc = 1;
        return RunChild(childArgc, argv, QString::fromLatin1(argv[2]));
    }
    QCoreApplication app(argc, argv);
    GameQuitTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gamequit.moc"
