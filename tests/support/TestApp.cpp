/*
 * Keeps one process-wide message list that nothing here clears; the presenter is installed only if
 * the application object already exists.
 */
#include "support/TestApp.h"

#include "framework/Application.h"

namespace kestrune::test {

QStringList& ShownErrors() {
    static QStringList errors;
    return errors;
}

void CaptureErrorBox() {
    if (vcl::Application)
        vcl::Application->SetExceptionPresenter(
            [](const QString&, const QString& message) { ShownErrors().append(message); });
}

} // namespace kestrune::test
