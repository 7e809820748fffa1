#include "host/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::detail {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// Past a file-size limit the kernel sends SIGXFSZ, which ends the process
// without a word and leaves the temporary file. Ignored, the write fails with
// EFBIG instead and the save can clean up and say why. The disposition is
// restored when the save ends.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_saved = sigaction(SIGXFSZ, &ignore, &m_old) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (m_saved) sigaction(SIGXFSZ, &m_old, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction m_old {};
    bool m_saved = false;
};

// The temporary file until it is renamed: closed and removed on every way out.
class TempFile {
public:
    ~TempFile()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_name.empty()) ::unlink(m_name.c_str());
    }
    // A new file of a unique name in dir, made with O_EXCL so that nothing
    // already there (a user's file, a link planted under a guessed name) is
    // opened. Mode 0666 so the umask and the folder's default ACL apply as
    // for any new file.
    int create(const std::string& dir, const std::string& base)
    {
        static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
        // Room for the prefix and suffix within the longest name a folder allows.
        const std::string stem = "." + base.substr(0, std::min<std::size_t>(base.size(), 200)) + ".";
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            std::string name = dir + "/" + stem;
            for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
            name += ".tmp";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                m_fd = fd;
                m_name = std::move(name);
                return 0;
            }
            err = errno;
        }
        return err;
    }
    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        // On Linux the descriptor is gone even when close answers EINTR.
        return rc != 0 && errno != EINTR ? errno : 0;
    }
    void release() { m_name.clear(); }

private:
    int m_fd = -1;
    std::string m_name;
};

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), std::min<std::size_t>(data.size(), std::size_t(1) << 30));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace

bool replaceFile(const std::string& path, std::string_view contents, std::string& error)
{
    return replaceFile(
        path, [&](const WriteBytes& write, std::string&) { return write(contents); }, error);
}

bool replaceFile(const std::string& path,
                 const std::function<bool(const WriteBytes& write, std::string& failure)>& produce,
                 std::string& error)
{
    const auto cannotWrite = [&](int err) {
        error = path + ": cannot write the file (" + reason(err) + ")";
        return false;
    };
    // What is replaced: the file itself, or the file a link points to (the
    // link stays a link). Anything else is not overwritten by a save.
    std::string target = path;
    bool exists = false;
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (::stat(path.c_str(), &st) != 0) {
                if (errno != ENOENT) return cannotWrite(errno);
                error = path + ": the link points to no file";
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                error = path + ": not a regular file";
                return false;
            }
            const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
            if (!real) return cannotWrite(errno);
            // The resolved path must still lead to the file the link pointed to
            // (a link can be changed between the two looks).
            struct stat found {};
            if (::stat(real.get(), &found) != 0 || found.st_dev != st.st_dev || found.st_ino != st.st_ino) {
                error = path + ": the link changed while saving";
                return false;
            }
            target = real.get();
        } else if (!S_ISREG(st.st_mode)) {
            error = path + ": not a regular file";
            return false;
        }
        exists = true;
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return cannotWrite(errno);
    }
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        error = path + ": not a file name";
        return false;
    }

    FileSizeSignalIgnored signalIgnored;
    TempFile tmp;
    if (const int err = tmp.create(dir, base)) return cannotWrite(err);
    // Permission bits only: a save never carries set-id bits onto a file it now owns.
    // Where a file system has no permission bits the call fails and changes nothing.
    if (exists) (void)::fchmod(tmp.fd(), mode);
    int writeError = 0;
    const WriteBytes write = [&](std::string_view data) {
        if (writeError == 0) writeError = writeAll(tmp.fd(), data);
        return writeError == 0;
    };
    std::string failure;
    const bool produced = produce(write, failure);
    if (writeError != 0) return cannotWrite(writeError);
    if (!produced) {
        error = failure.empty() ? path + ": cannot write the file" : failure;
        return false;
    }
    if (::fsync(tmp.fd()) != 0) return cannotWrite(errno);
    if (const int err = tmp.close()) return cannotWrite(err);
    if (::rename(tmp.name().c_str(), target.c_str()) != 0) {
        error = path + ": cannot replace the file (" + reason(errno) + ")";
        return false;
    }
    tmp.release();
    // The rename itself reaches the disk with the folder; a folder that cannot be
    // synced leaves the new file in place all the same.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace host::detail
