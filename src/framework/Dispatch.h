// Late-bound page objects. The browser control, its documents, elements and
// styles answer property reads and writes by name, case-insensitively; a name
// they do not have raises EOleException, as late binding does.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

#include "framework/Exception.h"

namespace kestrune::vcl {

class DispatchObject {
public:
    virtual ~DispatchObject() = default;
    // Late-bound read. Raises EOleException for a name the object lacks.
    virtual QVariant Get(const QString& name);
    // Late-bound write. Raises EOleException for a name the object lacks.
    virtual void Put(const QString& name, const QVariant& value);
    // Late-bound method call. Raises EOleException for a name the object lacks.
    virtual QVariant Invoke(const QString& name, const QVariantList& args);
    // The interface the object answers for ("IHTMLDocument2", ...).
    virtual QString TypeName() const = 0;
};

using DispatchPtr = std::shared_ptr<DispatchObject>;
using OleVariant = QVariant;

// The dispatch object a variant holds, or nullptr for empty, null and
// non-object variants.
DispatchPtr VarToDispatch(const QVariant& v);
QVariant VarFromDispatch(DispatchPtr d);
bool VarIsObject(const QVariant& v);
// Empty or null: no value at all.
bool VarIsEmptyOrNull(const QVariant& v);

// Late-bound access through a variant: raises EOleException when the variant
// holds no object or the object lacks the name.
QVariant OleGet(const QVariant& object, const QString& name);
void OlePut(const QVariant& object, const QString& name, const QVariant& value);

[[noreturn]] void RaiseUnknownName(const QString& name);

} // namespace kestrune::vcl

Q_DECLARE_METATYPE(kestrune::vcl::DispatchPtr)
