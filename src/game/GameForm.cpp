#include "game/GameForm.h"

namespace kestrune {

TForm2* Form2 = nullptr;

TForm2::TForm2(vcl::TComponent* Owner) : TForm(Owner, QStringLiteral("GameForm")) {}

void TForm2::FormCreate(QObject*) { WebBrowser1->Navigate(QStringLiteral("about:blank")); }

} // namespace kestrune
