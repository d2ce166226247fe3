#include "launcher/EnterForm.h"

#include "app/ChannelTable.h"
#include "kestrune/BuildConfig.h"

namespace kestrune {

TForm1* Form1 = nullptr;

TForm1::TForm1(vcl::TComponent* Owner) : TForm(Owner, QStringLiteral("EnterForm")) { ChannelId = build::Channel; }

void TForm1::FormCreate(QObject*) {
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
    if (const auto login = LoginPage(ChannelId); login && ChannelId != 0)
        WebBrowser1->Navigate(*login);
}

} // namespace kestrune
