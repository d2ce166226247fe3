// The framework's error classes. Handlers raise these; the application shows
// them in its error box and goes on.
#pragma once

#include <QString>
#include <exception>

namespace kestrune::vcl {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by late-bound access to a page object (a missing property, a failed call).
class EOleException : public Exception {
public:
    using Exception::Exception;
};

// Raised when a resource (layout, bitmap) is missing from the program.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

} // namespace kestrune::vcl
