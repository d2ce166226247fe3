/*
 * Ties the typed confirmation word to the button and runs the ticked cleanings on a click, the
 * browser cache before the Flash data. Each cleaning adds its own result line, so one failing does
 * not stop the other. The browser line is read from m_lastRun, which DeleteUrlCache fills just
 * before.
 */
#include "cleaner/CleanCache.h"

#include <QDir>

namespace kestrune {

TForm3* Form3 = nullptr;

const QString TForm3::BrowserCleaned = QStringLiteral("浏览器缓存清理成功！");
const QString TForm3::BrowserNotCleaned = QStringLiteral("浏览器缓存清理失败！");
const QString TForm3::FlashCleaned = QStringLiteral("Flash缓存清理成功！");
const QString TForm3::FlashNotCleaned = QStringLiteral("Flash缓存清理失败！");

TForm3::TForm3(vcl::TComponent* Owner) : TForm(Owner, QStringLiteral("CleanCache")) {
    // Left-to-right whatever the desktop's language.
    setLayoutDirection(Qt::LeftToRight);
}

void TForm3::Edit1Change(QObject*) {
    Button1->SetEnabled(IsConfirmationWord(Edit1->Text()));
}

void TForm3::DeleteUrlCache() {
    m_lastRun = kestrune::DeleteUrlCache(platform::UrlCache::Current());
}

void TForm3::Button1Click(QObject*) {
    // Button1Click is a public slot and can be called while the button is disabled, so the word is
    // tested again.
    if (!IsConfirmationWord(Edit1->Text()))
        return;
    // The work blocks the dialog; the hourglass is its only sign.
    setCursor(Qt::WaitCursor);
    struct RestoreCursor {
        QWidget* w;
        ~RestoreCursor() { w->unsetCursor(); }
    } restore{this};

    if (CheckBox1->Checked()) {
        DeleteUrlCache();
        ListBox1->Add(m_lastRun.Succeeded() ? BrowserCleaned : BrowserNotCleaned);
    }
    if (CheckBox2->Checked()) {
        const FlashCleanResult flash = DeleteFlashPlayerData(QDir::homePath());
        // NothingThere also gives the success line.
        ListBox1->Add(flash == FlashCleanResult::Failed ? FlashNotCleaned : FlashCleaned);
    }
}

} // namespace kestrune
