/*
 * Base page objects refuse each name by raising, so a derived class overrides what it supports and
 * can pass the rest down. OleGet and OlePut unwrap a variant through VarToDispatch, then forward
 * the name unchanged.
 */
#include "framework/Dispatch.h"

namespace kestrune::vcl {

void RaiseUnknownName(const QString& name) {
    throw EOleException(QStringLiteral("Method '%1' not supported by automation object").arg(name));
}

QVariant DispatchObject::Get(const QString& name) {
    RaiseUnknownName(name);
}

void DispatchObject::Put(const QString& name, const QVariant&) {
    RaiseUnknownName(name);
}

QVariant DispatchObject::Invoke(const QString& name, const QVariantList&) {
    RaiseUnknownName(name);
}

DispatchPtr VarToDispatch(const QVariant& v) {
    // The match is exact: a shared_ptr to a derived class stored directly is not recognised, so
    // wrap objects with VarFromDispatch.
    if (v.metaType() == QMetaType::fromType<DispatchPtr>())
        return v.value<DispatchPtr>();
    return nullptr;
}

QVariant VarFromDispatch(DispatchPtr d) {
    return d ? QVariant::fromValue(std::move(d)) : QVariant();
}

bool VarIsObject(const QVariant& v) {
    return VarToDispatch(v) != nullptr;
}

bool VarIsEmptyOrNull(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return true;
    // A null DispatchPtr stored in a variant still makes it valid, so the pointer itself is
    // tested.
    return v.metaType() == QMetaType::fromType<DispatchPtr>() && !v.value<DispatchPtr>();
}

QVariant OleGet(const QVariant& object, const QString& name) {
    DispatchPtr d = VarToDispatch(object);
    if (!d)
        throw EOleException(QStringLiteral("Variant does not reference an automation object"));
    return d->Get(name);
}

void OlePut(const QVariant& object, const QString& name, const QVariant& value) {
    // This local copy shares ownership, keeping the object alive throughout Put.
    DispatchPtr d = VarToDispatch(object);
    if (!d)
        throw EOleException(QStringLiteral("Variant does not reference an automation object"));
    d->Put(name, value);
}

} // namespace kestrune::vcl
