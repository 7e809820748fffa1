#pragma once
// The queue of drawing-object ids the pipeline's helpers fill and drain.
#include "host/ObjectId.h"

#include <deque>

using ObjectIdQueue = std::deque<host::ObjectId>;
