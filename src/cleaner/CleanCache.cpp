#include "cleaner/CleanCache.h"

namespace kestrune {

TForm3* Form3 = nullptr;

TForm3::TForm3(vcl::TComponent* Owner) : TForm(Owner, QStringLiteral("CleanCache")) {}

} // namespace kestrune
