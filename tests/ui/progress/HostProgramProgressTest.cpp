// The kestrava program with the plug-in: the progress dialog's lines on
// standard error when it is a terminal (a pseudo-terminal here), rewritten
// in place; nothing of them through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class HostProgramProgress : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_tty_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
        ASSERT_EQ(::mkdir((dir + "appdata").c_str(), 0700), 0);
        std::ofstream(dir + "squares.dxf", std::ios::binary)
            << readAll(std::string(KESTRAVA_TEST_DATA) + "/run_squares.dxf");
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(HostProgramProgress, OnATerminalTheDialogsLinesAreRewrittenInPlace)
{
    const auto started = std::chrono::steady_clock::now();
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Standard output to a file, standard error on the terminal.
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0) ::_exit(121);
        ::unsetenv("KESTRAVA_PLUGIN");
        ::setenv("APPDATA", (dir + "appdata").c_str(), 1);
        ::execl(KESTRAVA_BINARY, KESTRAVA_BINARY, "squares.dxf", static_cast<char*>(nullptr));
        ::_exit(122);
    }
    std::string err;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 60000);
        ASSERT_GT(ready, 0) << "no output within a minute: " << err;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break; // the child has closed the terminal
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(readAll(dir + "stdout.txt").find("(1 entity added)"), std::string::npos);

    // One line: each rewrite goes back to its start; the texts of the three items.
    EXPECT_NE(err.find("\rStatus: Data preparation is in progress..."), std::string::npos) << err;
    EXPECT_NE(err.find("\rStatus: Processing completed... Elapsed time: 00:0"), std::string::npos) << err;
    const std::size_t rewrites = count(err, "\rStatus:");
    EXPECT_GE(rewrites, 2u) << err;
    // At most ten a second, the first one included.
    EXPECT_LE(static_cast<double>(rewrites), seconds * 10 + 1) << err;
    // Ended by a line break at close (the terminal shows it as CR LF).
    const std::size_t last = err.rfind("\rStatus:");
    EXPECT_NE(err.find('\n', last), std::string::npos) << err;
}

TEST_F(HostProgramProgress, ThroughAPipeNoneOfTheDialogsLinesIsWritten)
{
    const std::string cmd = "cd '" + dir + "' && env -u KESTRAVA_PLUGIN APPDATA='" + dir + "appdata' '" +
                            KESTRAVA_BINARY + "' squares.dxf 2>&1 </dev/null | cat > both.txt";
    ASSERT_EQ(std::system(("timeout -s KILL 120 sh -c \"" + cmd + "\"").c_str()), 0);
    const std::string both = readAll(dir + "both.txt");
    EXPECT_NE(both.find("(1 entity added)"), std::string::npos) << both;
    EXPECT_EQ(both.find("Status:"), std::string::npos) << both;
    EXPECT_EQ(both.find("Elapsed time"), std::string::npos) << both;
    EXPECT_EQ(both.find('\r'), std::string::npos) << both;
}

} // namespace
