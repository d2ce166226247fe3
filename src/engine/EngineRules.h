// Plain rules of the real engine, kept apart from Qt WebEngine so they can be
// tested without a browser: which addresses may load, how request headers are
// read, what may leave for the player's own browser, and how a navigation the
// page reported is matched with the request that follows it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

#include "framework/BrowserEngine.h"

namespace kestrune::engine {

// Schemes a page may navigate to inside a view. Everything else (the
// game-start scheme, file:, javascript: as a navigation, custom schemes) is
// refused before it can become a navigation or reach the operating system.
bool IsWebScheme(const QString& scheme);

// What Navigate does with an address typed or handed over by the forms.
enum class AddressKind {
    Web,     // http or https: loaded
    Blank,   // exactly "about:blank": loaded
    Refused, // anything else, valid or not: raised, then dropped
};
AddressKind ClassifyAddress(const QString& text, QUrl* parsed = nullptr);

// Request headers given as "Name: value" lines separated by CR LF. Lines
// without a valid header name are dropped, as are values holding control
// characters.
QList<QPair<QByteArray, QByteArray>> ParseRequestHeaders(const QString& headers);

// The body and headers of a form submission as the page script reports it:
// `body` one character per byte, `type` the form's content type. Nothing
// (an empty body) unless the type is one a form sends and every character
// is a byte.
vcl::NavigationBody FormSubmissionBody(const QString& body, const QString& type);

// The address a page-requested window may open in the player's default
// browser: http or https with a host, re-serialised from the parsed address.
std::optional<QUrl> ExternalAddress(const QUrl& requested);

// The platform plugin to ask for before the application object exists: X11
// (falling back to Wayland) on a Wayland session unless the player chose one;
// empty to leave the choice alone.
QByteArray PlatformOverride(bool platformChosen, const QByteArray& sessionType, bool waylandDisplaySet);

// A GL renderer string (GL_RENDERER) of a rasteriser that runs on the CPU:
// Mesa's llvmpipe and softpipe, "Software Rasterizer", SwiftShader.
bool IsSoftwareGlRenderer(const QByteArray& renderer);

// The engine's switches (QTWEBENGINE_CHROMIUM_FLAGS) where Qt Quick draws in
// software because the only OpenGL is a CPU rasteriser: `flags` (the
// player's own, or empty) with the engine's GPU process let onto that
// rasteriser for WebGL alone, compositing and 2D drawing kept on the
// software path. A player's --disable-gpu stands: `flags` unchanged.
QByteArray WebGlOnSoftwareRasteriserFlags(const QByteArray& flags);

// Two addresses naming the same navigation target.
bool SameAddress(const QUrl& a, const QUrl& b);

// Pairs what the page's script reported with the navigation requests the
// engine sees afterwards, so that each navigation is raised once: a reported
// navigation is raised from the report and its request only carries the
// decision; a request nobody reported is raised from the request, and a late
// report of it is then dropped.
class NavigationLedger {
public:
    // How long a report waits for its request, and a request-raised
    // navigation for a late report of it.
    static constexpr qint64 ReportLifeMs = 10000;
    static constexpr qint64 RequestLifeMs = 2000;

    enum class Verdict {
        Unreported, // raise it from the request
        Go,         // already raised; let it go
        Refused,    // already raised and cancelled; refuse it
    };

    // A navigation the page reported before it asked for it. Returns an id
    // for Refuse(), or -1 when it is the late report of a navigation already
    // raised from its request (and so must not be raised again).
    int Report(const QUrl& url, bool isTop, qint64 nowMs);
    // The reported navigation is not to happen.
    void Refuse(int id);
    // A navigation request: consumes the oldest matching report.
    Verdict Request(const QUrl& url, bool isTop, qint64 nowMs);
    // A request was raised without a report (Verdict::Unreported).
    void RaisedFromRequest(const QUrl& url, bool isTop, qint64 nowMs);
    void Clear();
    int Pending() const { return static_cast<int>(m_reports.size() + m_raised.size()); }

private:
    struct Entry {
        int id;
        QUrl url;
        bool isTop;
        qint64 at;
        bool refused;
    };
    void expire(qint64 nowMs);
    QList<Entry> m_reports;
    QList<Entry> m_raised;
    int m_nextId = 1;
};

// A window a page asks for opens in the player's browser only when a person
// asked for it: the engine marks the request as coming from a click or a key,
// or it is the address of the link statement a link button has just run in
// the page. Each expected address lets one window open, for a short while.
class PlayerWindowRule {
public:
    static constexpr qint64 ExpectLifeMs = 2000;

    // A link button is about to run the statement that opens `address`.
    void Expect(const QUrl& address, qint64 nowMs);
    // Whether a requested window may open; uses up the expectation it
    // matches, whatever the engine says of the request.
    bool Allow(const QUrl& requested, bool userInitiated, qint64 nowMs);
    int Pending() const { return static_cast<int>(m_expected.size()); }

private:
    QList<QPair<QUrl, qint64>> m_expected;
};

// Two addresses a window may have been asked for by: the same once the
// engine's own normalisation (an empty web path is "/", dot segments
// resolved, escapes of characters that carry no meaning in an address) is
// undone. An escaped delimiter makes another address.
bool SameWindowAddress(const QUrl& a, const QUrl& b);

} // namespace kestrune::engine
