#pragma once
// DXF drawings (ASCII, R12 and R2000 or later).
//
// loadDxf follows the whole file's structure first and builds the database
// only from a file it accepts. A refused file (not DXF, binary DXF,
// truncated, a group code that is no number, a section without a name)
// answers failure with one line in error: "<path>: line <n>: <reason>".
// A malformed value (out of its group code's range, not a finite number, an
// unknown group code, a name where a handle belongs) is dropped, or the
// entity whose geometry it holds, with one line on the debugger output.
// Loading is linear in the file size.
// saveDxf writes the database: objects read from a drawing and unchanged
// are written as they were read; new and changed ones are written from the
// database; what the database does not model passes through. An R12 drawing
// is saved as R2000. On failure nothing is written (the file is first
// written beside the target and renamed), error holds one line.
#include "host/Database.h"

#include <memory>
#include <string>

namespace host {

// Loads the drawing at path into a new database; null on failure (error set).
std::unique_ptr<Database> loadDxf(const std::string& path, std::string& error);
// Loads into db, which must be new (no id of it in use): its content is
// replaced. On failure db is left as it was and false is answered.
bool loadDxf(const std::string& path, Database& db, std::string& error);
// Loads from text already in memory; name is used in messages.
std::unique_ptr<Database> loadDxfFromString(const std::string& text, const std::string& name, std::string& error);

bool saveDxf(const Database& db, const std::string& path, std::string& error);
// The text saveDxf would write.
bool saveDxfToString(const Database& db, std::string& text, std::string& error);

} // namespace host
