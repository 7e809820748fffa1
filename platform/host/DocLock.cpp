/*
 * Holds the database's document mutex from construction to destruction, unless the constructor
 * refused it.
 */
#include "host/DocLock.h"

#include "host/Failures.h"

namespace host {

DocLock::DocLock(Database* db)
{
    if (!db || shouldFail(op::kDocLock)) return;
    db->documentMutex().lock();
    m_db = db;
    m_status = eOk;
}

DocLock::~DocLock()
{
    if (m_db) m_db->documentMutex().unlock();
}

} // namespace host
