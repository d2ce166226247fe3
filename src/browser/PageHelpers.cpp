#include "browser/PageHelpers.h"

#include "framework/Dispatch.h"
#include "platform/AnsiCodePage.h"

namespace kestrune {

namespace {
QChar foldAsciiLetter(QChar c) {
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}
} // namespace

bool IsStandardsMode(const QString& compatMode) {
    static const QString standards = QStringLiteral("CSS1Compat");
    if (compatMode.size() != standards.size())
        return false;
    // Only A to Z fold: other letters whose case folding lands on ASCII
    // (the long s, the Kelvin sign) stay different.
    for (qsizetype i = 0; i < standards.size(); ++i)
        if (foldAsciiLetter(compatMode[i]) != foldAsciiLetter(standards[i]))
            return false;
    return true;
}

void RunScript(vcl::TWebBrowser* browser, const QString& statement) {
    if (!browser)
        return;
    const vcl::DispatchPtr document = browser->Document();
    if (!document || document->TypeName() != QLatin1String("IHTMLDocument2"))
        return;
    // Interface calls report through status codes, which this routine does
    // not act on: an unreadable window is no window, a failed statement is
    // not observed.
    vcl::DispatchPtr window;
    try {
        window = vcl::VarToDispatch(document->Get(QStringLiteral("parentWindow")));
    } catch (const vcl::EOleException&) {
        return;
    }
    if (!window)
        return;
    try {
        window->Invoke(QStringLiteral("execScript"), {statement, QStringLiteral("JavaScript")});
    } catch (const vcl::EOleException&) {
    }
}

void HidePageOverflow(vcl::TWebBrowser* browser) {
    const QVariant ole = browser->OleObject();
    const QString mode =
        vcl::OleGet(vcl::OleGet(ole, QStringLiteral("document")), QStringLiteral("compatMode")).toString();
    const QString elementName =
        IsStandardsMode(mode) ? QStringLiteral("documentElement") : QStringLiteral("body");
    const QVariant element = vcl::OleGet(vcl::OleGet(ole, QStringLiteral("Document")), elementName);
    if (vcl::VarIsEmptyOrNull(element) || !vcl::VarIsObject(element))
        return;
    const QVariant style = vcl::OleGet(element, QStringLiteral("style"));
    if (vcl::VarIsEmptyOrNull(style) || !vcl::VarIsObject(style))
        return;
    SetStyleProperty(style, QStringLiteral("overflow"), QByteArrayLiteral("hidden"));
}

void SetStyleProperty(const QVariant& object, const QString& name, const QByteArray& value) {
    vcl::OlePut(object, name, AnsiCodePage::system().toUnicode(value));
}

} // namespace kestrune
