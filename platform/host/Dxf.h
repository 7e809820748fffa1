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
// Loading is linear in the file size; a file's text is given back to the
// system as the reader leaves it behind, so a load holds little more than
// the database it builds.
// saveDxf writes the database: objects read from a drawing and unchanged
// are written as they were read; new and changed ones are written from the
// database; what the database does not model passes through. An R12 drawing
// is saved as R2000. The file is written as it is made (never whole in
// memory) beside the target and renamed over it; on failure the target is
// as it was and error holds one line. A value that cannot be written (a
// number that is not finite) is found before anything is opened.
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
