#include "game/GameRules.h"

#include <QUrl>
#include <algorithm>

namespace kestrune::game {

int ScaledSize(int size, float scale) {
    return static_cast<int>(static_cast<long double>(size) * scale);
}

int CentredOffset(int work, int size) {
    return static_cast<int>(static_cast<double>(work - size) * 0.5);
}

QRect RestoredBounds(const QRect& work, float scale, QSize minimum) {
    const int width = std::max(ScaledSize(work.width(), scale), minimum.width());
    const int height = std::max(ScaledSize(work.height(), scale), minimum.height());
    // With a work width of 1000, scale 0.5 and minimum 600, 500 is raised to 600 and the offset is
    // 200, not 250.
    return QRect(work.left() + CentredOffset(work.width(), width),
                 work.top() + CentredOffset(work.height(), height), width, height);
}

QRect MaximisedBounds(const QRect& work, QSize minimum) {
    // Each dimension grows on its own: 1280 by 720 with a minimum of 1000 by 800 gives 1280 by
    // 800.
    return QRect(work.topLeft(), work.size().expandedTo(minimum));
}

QRect InsideWorkArea(const QRect& window, const QRect& work) {
    QRect r = window;
    if (r.width() <= work.width())
        r.moveLeft(std::clamp(r.left(), work.left(), work.left() + work.width() - r.width()));
    if (r.height() <= work.height())
        r.moveTop(std::clamp(r.top(), work.top(), work.top() + work.height() - r.height()));
    return r;
}

std::optional<vcl::LRESULT> FrameHitTest(int x, int y, int left, int top, int width, int height,
                                         bool maximized) {
    const int right = left + width - 2;
    const int bottom = top + height - 2;
    // Corners come before edges, because the edge tests below would also match corner points.
    if (x >= right && y >= bottom)
        return vcl::HTBOTTOMRIGHT;
    if (x <= left + 2 && y >= bottom)
        return vcl::HTBOTTOMLEFT;
    if (x <= left + 2 && y <= top + 2)
        return vcl::HTTOPLEFT;
    if (x >= right && y <= top + 2)
        return vcl::HTTOPRIGHT;
    if (x >= right)
        return vcl::HTRIGHT;
    if (y >= bottom)
        return vcl::HTBOTTOM;
    if (x >= left && x <= left + 2)
        return vcl::HTLEFT;
    // The top row itself is the caption's, not the edge's.
    if (y > top && y <= top + 2)
        return vcl::HTTOP;
    // Reached for the top row and for rows 3 to 30, since rows 1 and 2 have already answered as
    // the top edge.
    if (x >= left && x <= left + width && y >= top && y <= top + TitleBarHeight && !maximized)
        return vcl::HTCAPTION;
    return std::nullopt;
}

std::vector<vcl::TRect> TitleBarTiles(float step, float width) {
    std::vector<vcl::TRect> tiles;
    float x = 0.0f;
    // The counter bounds the loop even for a zero step.
    for (int counter = 0; x < width && counter < MaxTitleBarTiles; ++counter) {
        const float remaining = width - x;
        // Step 70 over width 200 gives 0 to 70, 70 to 140 and 140 to 200.
        const float segment = remaining > step ? step : remaining;
        tiles.push_back(vcl::Rect(static_cast<int>(x), 0, static_cast<int>(x + segment), TitleBarHeight));
        x = x + segment;
    }
    return tiles;
}

QPoint MainMenuPosition(QPoint minimiseButtonOrigin) {
    return minimiseButtonOrigin + QPoint(-150, 20);
}

namespace {
bool hasWebScheme(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
} // namespace

bool IsWebAddress(const QString& address) {
    // The engine drops a longer address without a word, which would leave an
    // empty game window.
    if (address.size() > MaxAddressBytes)
        return false;
    const QUrl url(address);
    return hasWebScheme(url) && url.toEncoded(QUrl::FullyEncoded).size() <= MaxAddressBytes;
}

bool IsGameBrowserAddress(const QString& address) {
    // The blank page has no host and would fail the web check, so it is matched by its exact,
    // case-sensitive text.
    return address == QLatin1String("about:blank") || IsWebAddress(address);
}

QString RefusedAddressMessage(const QString& address) {
    constexpr int shown = 200;
    // The cut falls between characters, never inside a surrogate pair.
    const qsizetype cut =
        address.size() > shown && address.at(shown - 1).isHighSurrogate() ? shown - 1 : shown;
    const QString text = address.size() > shown ? address.left(cut) + QChar(0x2026) : address;
    // A web address is refused for its length alone.
    if (hasWebScheme(QUrl(address)))
        return QStringLiteral("游戏地址“%1”已被拒绝：地址太长，无法打开。").arg(text);
    return QStringLiteral("游戏地址“%1”已被拒绝：只能打开 http 和 https 地址。").arg(text);
}

} // namespace kestrune::game
