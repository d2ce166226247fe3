// Writes a picture as the file the layouts name.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

namespace artgen {

// Writes image to root/relative, as a 24-bit BMP when asBmp, else as an RGBA PNG, at
// 96 dpi so the file does not depend on the screen; prints the file's name and size,
// or says on standard error why it could not be written.
bool writeImage(const QDir& root, const QString& relative, QImage image, bool asBmp);

} // namespace artgen
