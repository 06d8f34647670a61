/*
 * Checks what write_file_atomically does with whatever already stands at the output path, and how
 * output_target classifies that path. Each test sets up real links, FIFOs, devices or sockets in a
 * scratch folder, writes to them, then looks at the bytes that arrived and at what the names still
 * are. Files, also behind links, are replaced through a temporary file, while FIFOs and character
 * devices are written directly. Folders, link loops, sockets and links into missing folders are
 * refused with a message. Counting folder entries shows whether a temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "files/files.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;
using testing::thrown_message;

// Counts the names directly in the folder, without descending. A symbolic link counts as one entry
// even if it leads nowhere, so dangling links and loops are included.
std::size_t entries(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(Text, AtomicWriteReplacesWholeFileOrNothing) {
    ScratchDir dir;
    const auto target = dir / "output.dat";
    spit(target, "old");
    write_file_atomically(target, "new contents");
    EXPECT_EQ(slurp(target), "new contents");
    // The target's folder does not exist, so the temporary file has no place to go. The failure
    // must reach the caller as an exception.
    EXPECT_THROW(write_file_atomically(dir / "missing-folder" / "x", "y"), std::runtime_error);
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left behind";
}

// A link stays a link: the file it leads to gets the bytes, and the temporary
// file is made (and gone) in that file's folder.
TEST(OutputThroughLinks, TheLinkStaysAndItsFileGetsTheBytes) {
    const struct {
        const char* name;
        const char* link_to;   // as the link holds it, from the folder "links"
        const char* file;      // the file that gets the bytes, from the scratch folder
        bool file_there;
    } cases[] = {
        {"relative link to a file", "../store/x.csv", "store/x.csv", true},
        {"link to a link to a file", "second", "store/x.csv", true},
        {"dangling link into a folder that exists", "../store/new.csv", "store/new.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories(dir / "links");
        fs::create_directories(dir / "store");
        // The old text is longer than the 8 new bytes, so writing over it without truncation would
        // leave a tail that the comparison below catches.
        if (c.file_there) spit(dir / c.file, "old bytes, longer than the new ones\n");
        // Made in every case, though one case goes through it, so that the folder of links holds
        // exactly two names each time.
        fs::create_symlink("../store/x.csv", dir / "links" / "second");
        const fs::path link = dir / "links" / "out.csv";
        fs::create_symlink(c.link_to, link);

        write_file_atomically(link, "a,b\n1,2\n");
        ASSERT_TRUE(fs::is_symlink(link));
        // read_symlink gives the text stored in the link, not the resolved path, so a link made
        // anew with another spelling would fail here.
        EXPECT_EQ(fs::read_symlink(link), c.link_to);
        EXPECT_EQ(slurp(dir / c.file), "a,b\n1,2\n");
        EXPECT_EQ(entries(dir / "links"), 2u) << "the links alone";
        EXPECT_EQ(entries(dir / "store"), 1u) << "the file alone, no temporary file";
        EXPECT_TRUE(output_target(link).is_file());
    }
}

TEST(OutputThroughLinks, AbsoluteLinkToAFileInAnotherFolder) {
    ScratchDir dir;
    fs::create_directories(dir / "elsewhere");
    spit(dir / "elsewhere" / "summary.json", "{}\n");
    fs::create_symlink(dir / "elsewhere" / "summary.json", dir / "summary.json");
    write_file_atomically(dir / "summary.json", "{\"cases\": []}\n");
    EXPECT_TRUE(fs::is_symlink(dir / "summary.json"));
    EXPECT_EQ(slurp(dir / "elsewhere" / "summary.json"), "{\"cases\": []}\n");
}

// The FIFO's reader gets every byte (more than a pipe holds at once), and the
// FIFO stays a FIFO.
TEST(OutputToStreams, AFifosReaderGetsTheWholeBytes) {
    ScratchDir dir;
    const fs::path fifo = dir / "summary.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A second name of the same FIFO, to let the reader go should the FIFO's
    // name be taken from it.
    ASSERT_EQ(::link(fifo.c_str(), (dir / "twin").c_str()), 0);
    // A Linux pipe holds 65536 bytes by default, so the writer has to go on while the reader
    // drains it. The numbered rows make lost or repeated pieces visible.
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) bytes += "row " + std::to_string(i) + ",1.5,2.5\n";

    std::string got;
    // The reader needs its own thread, started before the write: opening a FIFO for writing
    // normally waits for a reader, and opening it for reading waits for a writer. The string got
    // belongs to this thread until join().
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd < 0) return;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    // The exception is kept as text, because leaving the test with the thread still joinable would
    // end the whole program.
    std::string error;
    try {
        write_file_atomically(fifo, bytes);
    } catch (const std::exception& e) {
        error = e.what();
    }
    const bool still_fifo = fs::is_fifo(fifo);
    // If the write never opened the FIFO, the reader still waits in open(). Opening the second
    // name for reading and writing does not block on Linux and lets it go; closing it then gives
    // the end of file.
    if (const int release = ::open((dir / "twin").c_str(), O_RDWR); release >= 0) ::close(release);
    reader.join();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(still_fifo);
    EXPECT_EQ(got.size(), bytes.size());
    // Compared as a bool, so that a mismatch does not print two strings of 300000 bytes.
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(output_target(fifo).way, OutputTarget::Way::direct);
}

// A terminal of the test's own (a pseudo-terminal, in raw mode): a character
// device named by its path, which a mistaken rename could not replace.
TEST(OutputToStreams, ACharacterDeviceIsWrittenAndStaysADevice) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const fs::path terminal = ::ptsname(master);
    ASSERT_TRUE(fs::is_character_file(terminal));
    const int keep = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);  // holds the raw mode
    ASSERT_GE(keep, 0);
    // Raw mode turns off output processing. With it on, a newline usually arrives as carriage
    // return and newline, and the 8 bytes written would be read as 10.
    termios raw{};
    ASSERT_EQ(::tcgetattr(keep, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(keep, TCSANOW, &raw), 0);

    ScratchDir dir;
    fs::create_symlink(terminal, dir / "console");
    const struct {
        fs::path path;
        const char* what;
    } cases[] = {{terminal, "a character device"}, {dir / "console", "a symbolic link to a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(output_target(c.path).way, OutputTarget::Way::direct);
        // The description mentions the link, while the way of writing follows from what the link
        // leads to.
        EXPECT_EQ(output_target(c.path).what, c.what);
        write_file_atomically(c.path, "a,b\n1,2\n");
        std::string got;
        char buffer[64];
        // Stops at 8 bytes, the length of the text: the terminal is still held open, so a further
        // read() would wait instead of reporting an end.
        for (ssize_t n; got.size() < 8 && (n = ::read(master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        EXPECT_EQ(got, "a,b\n1,2\n");
        EXPECT_TRUE(fs::is_character_file(terminal));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "console"));
    ::close(keep);
    ::close(master);
}

TEST(OutputRefused, WhatIsThereIsNamedWithWhatWasExpected) {
    ScratchDir dir;
    fs::create_directories(dir / "folder.csv");
    fs::create_symlink("folder.csv", dir / "to-folder");
    // Relative to the link's own folder, so it points beside the scratch folder. The message shows
    // the joined path with its ".." left in.
    fs::create_symlink("../nowhere/x.csv", dir / "dangling");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const fs::path socket_path = dir / "socket";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly smaller, so that strcpy has room for the closing zero byte.
    ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // bind() is what creates the socket's name in the folder.
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string expected = "; expected a file, a link to one, a FIFO or a character device";
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {dir / "folder.csv", (dir / "folder.csv").string() + ": a folder" + expected},
        {dir / "to-folder", (dir / "to-folder").string() + ": a symbolic link to a folder" + expected},
        {dir / "dangling", (dir / "dangling").string() + ": a symbolic link to " + (dir / "../nowhere/x.csv").string() +
                               ", whose folder " + (dir / "../nowhere").string() +
                               " does not exist; expected a link to a file, or to a new file in a folder that exists"},
        {dir / "loop-a", (dir / "loop-a").string() + ": a symbolic link in a loop of links" + expected},
        {socket_path, socket_path.string() + ": a socket, which cannot be opened for writing" + expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { write_file_atomically(c.path, "x\n"); }), c.message);
    }
    ::close(s);
    EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    // The six are folder.csv, to-folder, dangling, loop-a, loop-b and socket.
    EXPECT_EQ(entries(dir.path()), 6u) << "nothing written beside them";
}

}  // namespace
}  // namespace convcast
