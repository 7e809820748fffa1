#pragma once
// Files named from outside (a drawing, a script, the settings file, an
// imported configuration) are read only when they are regular files; a
// symbolic link to a regular file is followed. A device (/dev/zero) reads
// without end, a FIFO blocks until some writer comes, and a folder reads as
// nothing, so each of them is refused with one reason instead.
//
// The check is made on the opened descriptor, never on the name alone, so a
// name that is swapped for a FIFO between a check and the open cannot make
// the reader wait: the open itself never blocks.
#include <string>

namespace host {

// A regular file open for reading; closed when it goes.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` for reading (closing what was open before). False, with
    // `reason` set to one short lower-case phrase without the path ("no such
    // file or directory", "not a regular file (a FIFO)"), when the file cannot
    // be opened or is not a regular file.
    bool open(const std::string& path, std::string& reason);
    bool isOpen() const { return m_fd >= 0; }
    // The open descriptor (-1 when nothing is open), for a reader of its own; it stays this object's.
    int descriptor() const { return m_fd; }
    void close();

    // Appends what is left of the file to `bytes`. False with `reason` on a
    // read error (or when nothing is open); `bytes` then holds what was read.
    bool readAll(std::string& bytes, std::string& reason);

    // The next line without its '\n' (a '\r' before it is kept, as
    // std::getline keeps it); a last line without '\n' counts. False at the
    // end of the file, on a read error or when nothing is open.
    bool readLine(std::string& line);

private:
    bool fill();

    int m_fd = -1;
    std::string m_buffer; // read ahead by readLine
    std::size_t m_head = 0;
    bool m_end = false;
};

// The whole of the regular file at `path` in `bytes`; false with `reason`
// (as RegularFile::open and readAll give it) otherwise.
bool readRegularFile(const std::string& path, std::string& bytes, std::string& reason);

} // namespace host
