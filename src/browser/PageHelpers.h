// Routines that act on the page a browser control currently shows. They keep
// nothing: every page object they obtain is dropped before they return.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "framework/WebBrowser.h"

namespace kestrune {

// Runs one script statement in the page's top-level window. Does nothing when
// the browser has no document, the document is not HTML or has no window.
void RunScript(vcl::TWebBrowser* browser, const QString& statement);

// Sets overflow "hidden" on the page's root element: the document element in
// standards mode, the body otherwise. A missing element or style changes
// nothing; a failed late-bound read (a document without compatMode) raises
// EOleException and nothing after it is done. The browser must not be busy.
void HidePageOverflow(vcl::TWebBrowser* browser);

// Late-bound write of one property of a page object. `value` is narrow text
// in the system's code page, widened before it is sent. Raises EOleException
// when the object lacks the property or refuses the value.
void SetStyleProperty(const QVariant& object, const QString& name, const QByteArray& value);

// "CSS1Compat" in any letter case of A to Z, and nothing else.
bool IsStandardsMode(const QString& compatMode);

} // namespace kestrune
