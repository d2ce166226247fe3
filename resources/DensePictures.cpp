// The pictures for device pixel ratios above 1, as one resource file in the
// program's read-only pages, on pages of their own: nothing read at ratio 1
// lies on them.
#include "framework/Graphics.h"

asm(".pushsection .rodata.kestrune_dense_pictures, \"a\"\n"
    ".balign 4096\n"
    ".globl kestrune_dense_pictures\n"
    ".hidden kestrune_dense_pictures\n"
    ".type kestrune_dense_pictures, @object\n"
    "kestrune_dense_pictures:\n"
    ".incbin \"" KESTRUNE_DENSE_RCC "\"\n"
    ".balign 4096\n"
    ".popsection\n");

extern "C" const unsigned char kestrune_dense_pictures[];

namespace {
const bool offered = (kestrune::vcl::OfferDenseResources(kestrune_dense_pictures), true);
} // namespace
