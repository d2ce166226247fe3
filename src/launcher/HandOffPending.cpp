// Placeholder until the game hand-off lands in HandOff.cpp; delete then.
#include "launcher/EnterForm.h"

namespace kestrune {

void TForm1::WebBrowser1BeforeNavigate2(QObject*, vcl::DispatchPtr, QVariant&, QVariant&, QVariant&,
                                        QVariant&, QVariant&, bool&) {}

void TForm1::WebBrowser1NavigateComplete2(QObject*, vcl::DispatchPtr, QVariant&) {}

} // namespace kestrune
