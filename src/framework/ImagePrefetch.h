// The resource images the windows draw, decoded on a worker thread while the
// engine starts, and kept so that every load of the same picture shares one
// decoded image (resource bytes never change).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrune::vcl {

// Starts decoding every image in the given resource folders (":/skins") on a
// worker thread, so that the windows built later find them decoded; a load
// of one that is still being decoded waits for it. Only the variants for the
// screen's ratio are decoded, and of `files` (single pictures of other
// folders) only those named. One prefetch per run.
void PrefetchResourceImages(const QStringList& folders, const QStringList& files = {});
// Waits until the prefetch has finished (start-up, before it goes on).
void FinishResourcePrefetch();
// A prefetched resource image (the variant for the screen's ratio), given up
// by the cache (for images used once, such as the application's icons);
// decoded here if it was not prefetched.
QImage TakeResourceImage(const QString& path);

// The decoded resource image at exactly `path`, waiting for the worker if it
// has it still to do; a null image when nobody decoded it.
QImage SharedResourceImage(const QString& path);
// Keeps a resource image a load decoded itself, for the loads after it.
void ShareResourceImage(const QString& path, const QImage& image);

} // namespace kestrune::vcl
