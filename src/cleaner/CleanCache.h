// The cache cleaner dialog.
#pragma once

#include "framework/Forms.h"

namespace kestrune {

class TForm3 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm3(vcl::TComponent* Owner);
};

extern TForm3* Form3;

} // namespace kestrune
