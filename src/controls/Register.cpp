#include "controls/Register.h"

#include "controls/MyImage.h"
#include "controls/XMultiImageBtn.h"
#include "framework/Layout.h"

namespace kestrune::controls {

void Register() {
    // The skin button publishes only its own click; the multi-image button
    // publishes the image control's events, found along its class chain.
    static const vcl::RegisterClass<TGraphicControl1> skinButton{KESTRUNE_EVENT(TGraphicControl1, OnClick)};
    static const vcl::RegisterClass<XMultiImageBtn> multiImageButton{};
}

} // namespace kestrune::controls
