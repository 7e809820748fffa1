#pragma once
// Replacing a file's contents so that a reader sees the old file or the new
// one, never a part: the text goes to a new file of a unique name beside the
// target, is flushed to the disk, and is renamed over it.
#include <functional>
#include <string>
#include <string_view>

namespace host::detail {

// Writes contents to path. An existing file keeps its permission bits; a new
// one gets the usual 0666 less the umask. A symbolic link is followed: the
// file it points to is replaced and the link stays. A target that is neither
// a regular file nor a link to one (a folder, a device, a pipe, a dangling
// link) is refused. On failure the target is as it was, no temporary file is
// left, and error holds one line naming path.
bool replaceFile(const std::string& path, std::string_view contents, std::string& error);

// Appends bytes to the file being written; false once a write has failed
// (every later call then does nothing and answers false).
using WriteBytes = std::function<bool(std::string_view)>;
// The same, with contents made a piece at a time: produce hands them to
// write as it makes them and answers true when they are complete. It
// answers false to give up, with its own line in failure, or after write
// has answered false, and the save then fails with that write's error. It
// is called only once the target has been checked and the new file opened.
bool replaceFile(const std::string& path,
                 const std::function<bool(const WriteBytes& write, std::string& failure)>& produce,
                 std::string& error);

} // namespace host::detail
