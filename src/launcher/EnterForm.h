// The launcher: the first window, showing the operator's login page.
#pragma once

#include "framework/Forms.h"
#include "framework/WebBrowser.h"

namespace kestrune {

class TForm1 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm1(vcl::TComponent* Owner);

    vcl::TPanel* Panel1 = Published<vcl::TPanel>("Panel1");
    vcl::TWebBrowser* WebBrowser1 = Published<vcl::TWebBrowser>("WebBrowser1");

public slots:
    void FormCreate(QObject* Sender);
};

extern TForm1* Form1;

} // namespace kestrune
