#pragma once
// The document lock on a database (the host's lock of the normal kind): a
// recursive, blocking lock held for the life of the object, from any
// thread. The same thread may take it again while it holds it (the
// pipeline's helpers do), another thread waits until it is released. It
// fails only under the failure rule "docLock": lockStatus() is then
// eLockViolation and nothing is held. A null database also fails.
#include "host/Database.h"
#include "host/Status.h"

namespace host {

class DocLock {
public:
    explicit DocLock(Database* db = workingDatabase());
    ~DocLock();
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;

    Status lockStatus() const { return m_status; }

private:
    Database* m_db = nullptr;
    Status m_status = eLockViolation;
};

} // namespace host
