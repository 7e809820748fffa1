#pragma once
// The processing stage's list of source drawing objects. Elements made from
// a drawing object link back to it by its position in this list; positions
// stay valid while other objects are inserted or erased.
#include <list>

namespace host {
class DbObject;
}

using SourceCurveList = std::list<host::DbObject*>;
using SourcePosition = SourceCurveList::iterator;
