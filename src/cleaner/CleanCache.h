// The cache cleaner dialog: deletes the browser's cache (and the legacy Flash
// Player's data) once the player has typed the confirmation word. It is
// created hidden once and keeps its controls' state from one opening to the
// next; the opener places it and sets its popup parent before ShowModal.
#pragma once

#include "cleaner/CleanRules.h"
#include "framework/Forms.h"
#include "framework/Label.h"
#include "framework/StdCtrls.h"

namespace kestrune {

class TForm3 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm3(vcl::TComponent* Owner);

    vcl::TCheckBox* CheckBox2 = Published<vcl::TCheckBox>("CheckBox2");
    vcl::TCheckBox* CheckBox1 = Published<vcl::TCheckBox>("CheckBox1");
    vcl::TLabel* Label1 = Published<vcl::TLabel>("Label1");
    vcl::TLabel* Label2 = Published<vcl::TLabel>("Label2");
    vcl::TEdit* Edit1 = Published<vcl::TEdit>("Edit1");
    vcl::TButton* Button1 = Published<vcl::TButton>("Button1");
    vcl::TListBox* ListBox1 = Published<vcl::TListBox>("ListBox1");

    // Deletes every URL-cache entry that is not a cookie; what the run met
    // is kept for the result line.
    void DeleteUrlCache();
    const UrlCacheRun& LastCacheRun() const { return m_lastRun; }

    static const QString BrowserCleaned;
    static const QString BrowserNotCleaned;
    static const QString FlashCleaned;
    static const QString FlashNotCleaned;

public slots:
    void Edit1Change(QObject* Sender);
    void Button1Click(QObject* Sender);

private:
    UrlCacheRun m_lastRun;
};

extern TForm3* Form3;

} // namespace kestrune
