// An icon picture with the same design at other sizes beside it.
#pragma once

#include <QIcon>
#include <QObject>

namespace kestrune::vcl {

// An icon picture loaded from a resource path, with the same design drawn at
// other sizes beside it: loading "tray.png" also takes "tray-22.png",
// "tray-32.png" and so on, so a panel that asks for a bigger icon gets one
// drawn at that size instead of the named picture scaled up.
class TIcon : public QObject {
    Q_OBJECT
public:
    explicit TIcon(QObject* parent = nullptr) : QObject(parent) {}
    // Raises EResNotFound when the file holds no picture, or a sized picture
    // beside it is none or not the size its name gives; the icon is then
    // left as it was.
    Q_INVOKABLE void LoadFromFile(const QString& path);
    QIcon Icon() const { return m_icon; }
    bool Empty() const { return m_icon.isNull(); }
signals:
    void Changed();

private:
    QIcon m_icon;
};

} // namespace kestrune::vcl
