// The picture store: the program's built-in pictures as images, read where
// the program stores them, at the screen's pixel ratio.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrune::vcl {

// The device pixel ratio pictures are loaded for: the primary screen's, 1
// without one.
qreal ScreenPixelRatio();
// The resource file a picture ":/folder/NAME.EXT" is read from at `ratio`:
// above 1, ":/folder/NAME@2x.EXT" where the program has one (drawn at the
// logical size of the 1x picture), else the path itself.
QString ResourceImageForRatio(const QString& path, qreal ratio);
// Resource data in rcc's binary format, held for as long as the program runs,
// with the pictures for ratios above 1: registered by RegisterDenseResources,
// which a picture asked for at such a ratio calls first. A run at ratio 1
// never reads it.
void OfferDenseResources(const uchar* rccData);
void RegisterDenseResources();
// The images of the given resource folders that a run at `ratio` reads: one
// variant of each picture, never both.
QStringList ResourceImagesForRatio(const QStringList& folders, qreal ratio);

// The image in a PNG or BMP file or a ":/..." resource, with the device pixel
// ratio its name gives ("NAME@2x.EXT": 2), premultiplied when it has alpha; a
// null image (and `error` set) when it cannot be read.
QImage DecodeImageFile(const QString& path, QString* error);
// A picture DecodeImageFile reads where the program stores it (the launcher's)
// is the program's own read-only pages; while nothing shows it, they can be
// given back, and the next draw reads them again. Nothing for other images.
void ReleaseStoredPixels(const QImage& image);
// A built-in picture read in place, as the program draws it stretched to
// `deviceSize` (nearest pixel, on a clear surface), when the build made it so
// ahead (":/drawn/NAME-WxH.bmp"); read in place too, with the picture's ratio.
// A null image for any other picture or size, and for a picture that has been
// drawn on (its pixels are then a copy).
QImage StretchedRendition(const QImage& image, const QSize& deviceSize);

} // namespace kestrune::vcl
