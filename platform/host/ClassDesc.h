#pragma once
// Runtime class descriptors: every database object answers its exact class
// (isA) and can be tested against a class and the classes derived from it
// (isKindOf). Names are the host's class names ("AcDbLine", "AcDbArc", ...);
// custom classes read from a drawing get a descriptor of their own, derived
// from the entity (or object) class, under the name of their CLASSES entry.
#include <string>

namespace host {

class ClassDesc {
public:
    ClassDesc(std::wstring name, const ClassDesc* parent) : m_name(std::move(name)), m_parent(parent) {}
    ClassDesc(const ClassDesc&) = delete;
    ClassDesc& operator=(const ClassDesc&) = delete;

    const std::wstring& name() const { return m_name; }
    const ClassDesc* parent() const { return m_parent; }
    // True for this class and every class derived from base (null base: false).
    bool isDerivedFrom(const ClassDesc* base) const
    {
        for (const ClassDesc* c = this; c; c = c->m_parent)
            if (c == base) return true;
        return false;
    }

    // The descriptor of a custom class by name, made (derived from parent)
    // on first request; the same pointer for the same name and parent afterwards.
    // Thread-safe; descriptors live until the process ends.
    static const ClassDesc* custom(const std::wstring& name, const ClassDesc* parent);

private:
    std::wstring m_name;
    const ClassDesc* m_parent;
};

} // namespace host

// Declares the class-descriptor members of a database class.
#define HOST_DECLARE_CLASS(Cls)                                              \
public:                                                                      \
    static const ::host::ClassDesc* desc();                                  \
    const ::host::ClassDesc* isA() const override { return desc(); }         \
    static Cls* cast(::host::DbObject* o) { return o && o->isKindOf(desc()) ? static_cast<Cls*>(o) : nullptr; } \
    static const Cls* cast(const ::host::DbObject* o) { return o && o->isKindOf(desc()) ? static_cast<const Cls*>(o) : nullptr; }

// Defines it, with the host's class name and the parent class.
#define HOST_DEFINE_CLASS(Cls, hostName, Parent)                             \
    const ::host::ClassDesc* Cls::desc()                                     \
    {                                                                        \
        static const ::host::ClassDesc d(hostName, Parent::desc());          \
        return &d;                                                           \
    }
