/*
 * Shares decoded resource images between one background worker and the loads, in a single table
 * guarded by one mutex. A prefetch lists its paths as pending; the worker takes each off that list
 * once it is decoded into the table or has failed. A load waits while its path is pending and
 * otherwise gets what the table holds, possibly a null image.
 */
#include "framework/ImagePrefetch.h"

#include <QHash>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/Graphics.h"

namespace kestrune::vcl {

namespace {

// Decoded resource images, filled by the prefetch worker and by loads.
struct ResourceImages {
    std::mutex lock;
    std::condition_variable added;
    QHash<QString, QImage> images;
    QStringList pending; // still to be decoded by the worker
    std::thread worker;
    ~ResourceImages() {
        if (worker.joinable())
            worker.join();
    }
};

ResourceImages& resourceImages() {
    static ResourceImages r;
    return r;
}

} // namespace

QImage SharedResourceImage(const QString& path) {
    ResourceImages& r = resourceImages();
    std::unique_lock<std::mutex> guard(r.lock);
    // A path that was never pending passes at once, so the call returns a null image instead of
    // blocking.
    r.added.wait(guard, [&] { return r.images.contains(path) || !r.pending.contains(path); });
    return r.images.value(path);
}

void ShareResourceImage(const QString& path, const QImage& image) {
    ResourceImages& r = resourceImages();
    std::lock_guard<std::mutex> guard(r.lock);
    r.images.insert(path, image);
}

void PrefetchResourceImages(const QStringList& folders, const QStringList& files) {
    ResourceImages& r = resourceImages();
    const qreal ratio = ScreenPixelRatio();
    QStringList paths = ResourceImagesForRatio(folders, ratio);
    for (const QString& file : files)
        paths << ResourceImageForRatio(file, ratio);
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.worker.joinable() || paths.isEmpty())
            return;
        // Filled before the worker starts, so that a load coming straight after this call waits
        // instead of decoding the picture a second time.
        r.pending = paths;
    }
    r.worker = std::thread([paths] {
        ResourceImages& r = resourceImages();
        for (const QString& path : paths) {
            // Decoded without the lock, so that loads of other pictures go on meanwhile.
            const QImage img = DecodeImageFile(path, nullptr);
            std::lock_guard<std::mutex> guard(r.lock);
            // One that did not decode is left to the load, which reports why.
            if (!img.isNull() && !r.images.contains(path))
                r.images.insert(path, img);
            // Done for a failed decode as well; a path left pending would keep its waiters blocked
            // for good.
            r.pending.removeOne(path);
            r.added.notify_all();
        }
    });
}

QImage TakeResourceImage(const QString& path) {
    const QString file = ResourceImageForRatio(path, ScreenPixelRatio());
    QImage img = SharedResourceImage(file);
    if (img.isNull())
        return DecodeImageFile(file, nullptr);
    ResourceImages& r = resourceImages();
    std::lock_guard<std::mutex> guard(r.lock);
    // The copy in img shares the pixel data and keeps it alive once the entry is gone.
    r.images.remove(file);
    return img;
}

void FinishResourcePrefetch() {
    ResourceImages& r = resourceImages();
    if (r.worker.joinable())
        r.worker.join();
}

} // namespace kestrune::vcl
