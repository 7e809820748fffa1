/*
 * Checks that the host reads regular files completely and turns away anything else without waiting
 * on it. Each test builds its files, links, FIFOs or sockets in a temporary folder of its own,
 * then goes through readRegularFile, a RegularFile object or the drawing loader. Refusals are
 * compared by their reason text, so the wording is part of what is tested. RegularFile can be read
 * by line and then to the end, and both kinds of reading share one position.
 */
#include "host/RegularFile.h"

#include "host/Dxf.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Opening a FIFO without a writer blocks for ever when it goes wrong; the alarm
// ends the test program instead of letting it hang.
class AlarmGuard {
public:
    // SIGALRM ends the process by default after 30 seconds. A process has only one alarm, so
    // guards must not be nested: the inner one would cancel the outer.
    AlarmGuard() { ::alarm(30); }
    ~AlarmGuard() { ::alarm(0); }
};

class RegularFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_regular_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string
        // and holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
    }
    // The folder may hold links to devices; rm -rf removes the links themselves and does not
    // follow them.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
    std::string fifo(const std::string& name)
    {
        EXPECT_EQ(::mkfifo((dir + name).c_str(), 0600), 0);
        return dir + name;
    }

    std::string dir;
};

TEST_F(RegularFileTest, ReadsARegularFileWholeAndThroughALink)
{
    std::string bytes;
    // Since 7 and 256 share no factor, the pattern runs through all 256 byte values before it
    // repeats, for example i = 37 gives 259 % 256 = 3. A lost or shifted block would therefore
    // almost surely show.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256); // longer than one read, NULs included
    const std::string path = write("data.bin", bytes);
    ASSERT_EQ(::symlink(path.c_str(), (dir + "link").c_str()), 0);
    for (const std::string& name : {path, dir + "link"}) {
        // The text already in the string shows that the reader appends and does not replace.
        std::string read = "kept:", reason;
        ASSERT_TRUE(host::readRegularFile(name, read, reason)) << reason;
        EXPECT_EQ(read, "kept:" + bytes);
    }
    std::string read, reason;
    ASSERT_TRUE(host::readRegularFile(write("empty", ""), read, reason)) << reason;
    EXPECT_EQ(read, "");
}

struct Refusal {
    const char* name;
    const char* reason;
};

// Everything that is not a regular file is refused at once, links to such things included.
TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    AlarmGuard guard;
    const std::string pipe = fifo("pipe");
    ASSERT_EQ(::mkdir((dir + "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir + "zero-link").c_str()), 0);
    ASSERT_EQ(::symlink(pipe.c_str(), (dir + "pipe-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "nowhere").c_str(), (dir + "dangling").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir + "sock";
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating NUL
    // that strcpy writes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A link is judged by its target, and the reason names the target's kind. A dangling link
    // reads the same as a missing file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {pipe, "not a regular file (a FIFO)"},
        {dir + "pipe-link", "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {"/dev/null", "not a regular file (a character device)"},
        {dir + "zero-link", "not a regular file (a character device)"},
        {dir + "folder", "not a regular file (a folder)"},
        {dir + "missing", "no such file or directory"},
        {dir + "dangling", "no such file or directory"},
    };
    for (const auto& [path, expected] : cases) {
        std::string bytes, reason;
        EXPECT_FALSE(host::readRegularFile(path, bytes, reason)) << path;
        EXPECT_EQ(reason, expected) << path;
        EXPECT_EQ(bytes, "") << path;
        // The object has to refuse the same paths with no file left open, and reading a line from
        // it then fails.
        host::RegularFile file;
        EXPECT_FALSE(file.open(path, reason)) << path;
        EXPECT_FALSE(file.isOpen());
        std::string line;
        EXPECT_FALSE(file.readLine(line));
    }
    // A socket cannot be opened as a file at all; it is refused either way.
    std::string bytes, reason;
    EXPECT_FALSE(host::readRegularFile(socketPath, bytes, reason));
    // The exact text is left open here, since the refusal may come from the failed open call and
    // not from the check of the file's kind.
    EXPECT_FALSE(reason.empty());
    ::close(sock);
}

TEST_F(RegularFileTest, ReadsLinesAsGetlineDoes)
{
    const std::string longLine(200000, 'x'); // longer than the read-ahead
    // Only a line feed ends a line: a carriage return stays in the text, and a final line feed
    // adds no empty line. The case with a NUL passes its length, 3 + 1 + 6 + 1 = 11, because a
    // plain C string would stop at the NUL.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a\r", "\r", "b\r"}},
        {"\n\nlast", {"", "", "last"}},
        {longLine + "\n" + longLine + "y", {longLine, longLine + "y"}},
        {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
    };
    for (const auto& [text, expected] : cases) {
        host::RegularFile file;
        std::string reason;
        ASSERT_TRUE(file.open(write("lines.txt", text), reason)) << reason;
        std::vector<std::string> lines;
        std::string line;
        while (file.readLine(line)) lines.push_back(line);
        // The text is cut to 20 characters so that a failure does not print 200000 of them.
        EXPECT_EQ(lines, expected) << testing::PrintToString(text.substr(0, 20));
        EXPECT_FALSE(file.readLine(line)); // the end stays the end
    }
}

TEST_F(RegularFileTest, ReadAllTakesWhatReadLineLeft)
{
    host::RegularFile file;
    std::string reason;
    ASSERT_TRUE(file.open(write("mixed.txt", "first\nsecond\nthird"), reason)) << reason;
    std::string line, rest;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(line, "first");
    // Reading a line may already have taken the rest of this short file into the read-ahead.
    // readAll must hand out those bytes first, or "second" and "third" would be lost.
    ASSERT_TRUE(file.readAll(rest, reason)) << reason;
    EXPECT_EQ(rest, "second\nthird");
    file.close();
    EXPECT_FALSE(file.isOpen());
    // Once closed, the object refuses to read and does not report an empty success.
    EXPECT_FALSE(file.readAll(rest, reason));
}

// The drawing reader goes through the same gate: a FIFO or a device as a drawing
// is refused in one line naming it, instead of blocking or reading without end.
TEST_F(RegularFileTest, DrawingsThatAreNotRegularFilesAreRefused)
{
    AlarmGuard guard;
    const std::string pipe = fifo("drawing.dxf");
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        std::string error;
        EXPECT_EQ(host::loadDxf(path, error), nullptr) << path;
        // rfind with position 0 tests for a prefix. It stops at the bracket because the kind that
        // follows differs between the FIFO and the device.
        EXPECT_EQ(error.rfind(path + ": not a regular file (", 0), 0u) << error;
        // The overload that fills an existing database must refuse in the same way; the error is
        // cleared first so that the old text cannot pass for a new one.
        host::Database db;
        error.clear();
        EXPECT_FALSE(host::loadDxf(path, db, error)) << path;
        EXPECT_EQ(error.rfind(path + ": not a regular file (", 0), 0u) << error;
    }
}

} // namespace
