// The client's start-up with the scripted engine. argv[1] picks what happens
// once the windows exist; the probe reports what it saw on stdout.
#include <QCloseEvent>
#include <QFontInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <csignal>
#include <cstdio>

#include "app/startup/Startup.h"
#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "support/ScriptedEngine.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Chooses an item of the menu that opens next, with the keyboard.
void chooseInNextMenu(int index) {
    QTimer::singleShot(0, [index] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open)
            return;
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(open, Qt::Key_Down);
        say("chose: " + (open->activeAction() ? open->activeAction()->text() : QString()));
        QTest::keyClick(open, Qt::Key_Return);
    });
}
} // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    StartupHooks hooks;
    hooks.installEngine = [mode] {
        test::ScriptedEngine::Install();
        Application->SetExceptionPresenter([](const QString&, const QString& m) { say("error-box: " + m); });
        if (mode == QLatin1String("fail-launcher-browser"))
            test::ScriptedEngine::FailNextCreations(1);
    };
    hooks.beforeRun = [mode] {
        const auto& forms = Application->Forms();
        QStringList order;
        for (const auto& f : forms)
            order << (f ? f->objectName() : QStringLiteral("?"));
        say("forms: " + order.join(','));
        say(QStringLiteral("main: %1")
                .arg(Application->MainForm() ? Application->MainForm()->objectName() : "none"));
        say(QStringLiteral("visible: %1 %2 %3")
                .arg(Form1->isVisible())
                .arg(Form3->isVisible())
                .arg(Form2->isVisible()));
        say(QStringLiteral("filter: %1").arg(Application->OnMessage.Assigned()));
        say(QStringLiteral("cores: %1").arg(QThread::idealThreadCount()));
        say(QStringLiteral("launcher font: %1").arg(QFontInfo(Form1->font()).family()));
        // Each size of the program's icon, as a platform that draws it gets it.
        const QIcon icon = QGuiApplication::windowIcon();
        QStringList sizes;
        for (const QSize& size : icon.availableSizes()) {
            const QImage drawn = icon.pixmap(size).toImage();
            sizes << QStringLiteral("%1x%2%3")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(drawn.size() == size && !drawn.isNull() ? QString()
                                                                      : QStringLiteral("(missing)"));
        }
        say("icon: " + sizes.join(','));
        QTimer::singleShot(0, [mode] {
            say("loop running");
            if (mode == QLatin1String("system-close-launcher")) {
                QCloseEvent e;
                QSpontaneKeyEvent::setSpontaneous(&e);
                QApplication::sendEvent(Form1, &e);
            } else if (mode == QLatin1String("terminate-signal")) {
                ::raise(SIGTERM);
            } else if (mode == QLatin1String("quit-menu")) {
                // "退出" in the game window's menu, opened by its menu button.
                Form2->Show();
                chooseInNextMenu(4);
                QTest::mouseClick(Form2->GraphicControl14, Qt::LeftButton, {}, QPoint(15, 15));
            } else if (mode == QLatin1String("quit-tray-menu")) {
                // "退出" in the tray icon's menu while the window is in the tray.
                TTrayIcon::SetSystemTrayAvailableForTesting(true);
                Form2->Show();
                Form2->HideToTray();
                say(QStringLiteral("in tray: window=%1 icon=%2")
                        .arg(Form2->isVisible())
                        .arg(Form2->TrayIcon1->SystemTrayIcon()->isVisible()));
                chooseInNextMenu(0);
                Form2->TrayIcon1->SystemTrayIcon()->contextMenu()->exec(QPoint(20, 20));
            }
        });
        // A probe that ends nothing still ends, with a distinct code.
        QTimer::singleShot(10000, [] { std::_Exit(3); });
    };
    const int code = RunClient(argc, argv, hooks);
    say("returned");
    return code;
}
