// A browser engine for unit tests: it records what the browser control asks
// of it and lets a test raise the engine's events in any order.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include "framework/BrowserEngine.h"
#include "framework/WebBrowser.h"

namespace kestrune::test {

struct RecordedNavigation {
    QString url;
    QByteArray postData;
    QString headers;
};

class ScriptedEngine : public vcl::BrowserEngine {
public:
    explicit ScriptedEngine(QWidget* host);
    ~ScriptedEngine() override;

    // Every scripted engine created since the last Reset, in creation order.
    static QList<ScriptedEngine*>& All();
    static ScriptedEngine* Of(vcl::TWebBrowser* browser);
    // Makes the scripted engine the browser controls' engine.
    static void Install();
    // The next N engines fail to be created (the factory returns null).
    static void FailNextCreations(int n);

    QWidget* View() override { return m_view; }
    void Navigate(const QString& url, const QByteArray& postData, const QString& headers) override;
    void Stop() override { ++stops; }
    bool Busy() const override { return busy; }
    QString LocationURL() const override { return location; }
    vcl::DocumentState Document() const override { return document; }
    void ExecScript(const QString& statement) override { scripts << statement; }
    void SetStyle(const QString& element, const QString& property, const QString& value) override;
    bool TranslateAccelerator(const vcl::MSG& msg) override;
    void SetPageVisible(bool visible) override { pageVisible = visible; }
    void ExpectWindow(const QString& address) override { expectedWindows << address; }

    // Raising events as a page would.
    bool RaiseBeforeNavigate(const QString& url, const QString& frame = QString(),
                             const vcl::NavigationBody& body = {});
    void RaiseNavigateComplete(const QString& url, const QString& frame = QString());
    void RaiseDocumentComplete(const QString& url, const QString& frame = QString());
    void RaiseDownloadComplete();
    void RaiseTitleChange(const QString& title);
    // Loads a document as a page would after a navigation: commit, document
    // state, completion.
    void LoadDocument(const QString& url, const vcl::DocumentState& state);

    static vcl::DocumentState StandardsPage(const QString& title = QString());
    static vcl::DocumentState QuirksPage(const QString& title = QString());

    QString Style(const QString& element, const QString& property) const {
        return styles.value(element + '.' + property);
    }

    // Recorded and scripted state.
    QList<RecordedNavigation> navigations;
    QStringList scripts;
    QStringList expectedWindows;   // ExpectWindow, in order
    QMap<QString, QString> styles; // "body.overflow" -> "hidden"
    QList<QPair<QString, QString>> styleWrites;
    QList<unsigned> acceleratorKeys;
    bool acceleratorResult = false;
    // What the events say of who asked: the asking document's origin, then
    // those of the frames above it up to the top (see vcl::FrameRef). None
    // by default, as for the engine's own loads of the top.
    QStringList frameOrigins;
    int stops = 0;
    bool busy = false;
    bool pageVisible = true;
    QString location;
    vcl::DocumentState document;

private:
    vcl::FrameRef frameRef(const QString& frame) const;
    QWidget* m_view;
};

} // namespace kestrune::test
