// What the page script and the document scripts send back, read into plain
// values without a page or an engine: the reports (the page script's console
// messages, token removed) and the answers of DocumentSnapshotScript and
// DocumentTitleScript. Anything malformed is refused as a whole with the
// reason, never half read.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "framework/BrowserEngine.h"

namespace kestrune::engine {

// A document as the page script describes it.
struct ReportedDocument {
    vcl::DocumentState state; // present is always true
    QString readyState;       // document.readyState: "loading", "interactive", "complete"
};

struct PageReport {
    enum class Kind {
        Create,   // a document was created in the top window or a frame
        Ready,    // its DOMContentLoaded
        Load,     // its load event
        Navigate, // the window asks to go somewhere
    };
    Kind kind = Kind::Create;
    QString doc;      // id of the reporting document
    bool top = false; // the top window (for Navigate: the window that would go)
    QString frame;    // frame path ("0.1": the second frame of the first frame); empty for the top
    // The reporting document's origin, then those of the frames above it up
    // to the top (for Navigate: of the document that asked, which for a
    // frame's click or submit is not the window that would go).
    QStringList origins;
    // Create, Ready, Load
    QString href; // the document's address as the page gives it
    ReportedDocument document;
    bool hasEntry = false; // Create: the document has a history entry of its own
    // Navigate
    QString url;               // the exact text the page asked for, never empty
    bool web = false;          // a scheme the view may load
    bool sameDocument = false; // a fragment change: nothing loads
    QString post;              // a posting form's body, one character per byte
    QString postType;          // and its content type
};

// One report; nullopt, with the reason in `error`, for anything that is not
// a report of a known kind.
std::optional<PageReport> ParsePageReport(const QString& json, QString* error = nullptr);

// The current document as DocumentSnapshotScript gives it; `doc` is empty
// where the page script did not run.
struct DocumentSnapshot {
    QString doc;
    QString href;
    ReportedDocument document;
};
std::optional<DocumentSnapshot> ParseDocumentSnapshot(const QString& json, QString* error = nullptr);

// The current title as DocumentTitleScript gives it.
struct DocumentTitle {
    QString doc; // empty where the page script did not run
    QString title;
};
std::optional<DocumentTitle> ParseDocumentTitle(const QString& json, QString* error = nullptr);

} // namespace kestrune::engine
