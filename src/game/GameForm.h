// The game window.
#pragma once

#include "framework/Forms.h"
#include "framework/WebBrowser.h"

namespace kestrune {

class TForm2 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm2(vcl::TComponent* Owner);

    vcl::TPanel* Panel1 = Published<vcl::TPanel>("Panel1");
    vcl::TPanel* Panel2 = Published<vcl::TPanel>("Panel2");
    vcl::TWebBrowser* WebBrowser1 = Published<vcl::TWebBrowser>("WebBrowser1");

public slots:
    void FormCreate(QObject* Sender);
};

extern TForm2* Form2;

} // namespace kestrune
