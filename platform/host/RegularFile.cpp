#include "host/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace host {

namespace {

std::string systemReason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

constexpr std::size_t kChunk = 1 << 16;

} // namespace

RegularFile::~RegularFile()
{
    close();
}

void RegularFile::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_head = 0;
    m_end = false;
}

bool RegularFile::open(const std::string& path, std::string& reason)
{
    close();
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    // O_NOCTTY: a terminal named as a file must not become our controlling terminal.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = systemReason(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
        ::close(fd);
        return false;
    }
    // Reads of a regular file never wait anyway; the flag goes so that none of them ever says EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    return true;
}

bool RegularFile::fill()
{
    if (m_fd < 0 || m_end) return false;
    if (m_head > 0) {
        m_buffer.erase(0, m_head);
        m_head = 0;
    }
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + old, kChunk);
        if (n < 0 && errno == EINTR) continue;
        m_buffer.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n <= 0) m_end = true; // the end, or an error that the next read would repeat
        return n > 0;
    }
}

bool RegularFile::readLine(std::string& line)
{
    std::size_t searched = m_head;
    for (;;) {
        const std::size_t nl = m_buffer.find('\n', searched);
        if (nl != std::string::npos) {
            line.assign(m_buffer, m_head, nl - m_head);
            m_head = nl + 1;
            return true;
        }
        searched = m_buffer.size() - m_head; // offset after fill() has dropped the consumed part
        if (!fill()) break;
    }
    if (m_head >= m_buffer.size()) return false;
    line.assign(m_buffer, m_head, std::string::npos);
    m_head = m_buffer.size();
    return true;
}

bool RegularFile::readAll(std::string& bytes, std::string& reason)
{
    if (m_fd < 0) {
        reason = "no file is open";
        return false;
    }
    bytes.append(m_buffer, m_head, std::string::npos);
    m_buffer.clear();
    m_head = 0;
    if (m_end) return true;
    // The size is a hint only: the file may grow or shrink while it is read.
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_size > 0) bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size));
    char spare[kChunk];
    for (;;) {
        // Into the room reserved for the file; past it, into a small buffer, so that the
        // read that finds the end does not double a large string's storage.
        const std::size_t old = bytes.size();
        const std::size_t room = bytes.capacity() - old;
        if (room > 0) bytes.resize(bytes.capacity());
        char* into = room > 0 ? bytes.data() + old : spare;
        const ssize_t n = ::read(m_fd, into, room > 0 ? room : sizeof spare);
        const int error = errno;
        if (room > 0) bytes.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0) {
            if (error == EINTR) continue;
            reason = systemReason(error);
            m_end = true;
            return false;
        }
        if (n == 0) break;
        if (room == 0) bytes.append(spare, static_cast<std::size_t>(n));
    }
    m_end = true;
    return true;
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& reason)
{
    RegularFile file;
    return file.open(path, reason) && file.readAll(bytes, reason);
}

} // namespace host
