/*
 * Sorts an output path into one of four ways of writing and then writes a whole byte string that
 * way; it also reads whole files or standard input. output_target inspects the path with lstat and
 * stat and refuses the kinds it will not write, and write_output acts on that result without
 * inspecting the path again. Regular files are replaced by a rename, while devices and streams are
 * written in place. Failures travel as an ok flag with errno and become a std::runtime_error
 * naming the path.
 */
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convcast {

namespace {

// Links followed at most, as the kernel does.
constexpr int link_limit = 40;

std::runtime_error refused(const std::filesystem::path& path, const std::string& found, const std::string& expected) {
    return std::runtime_error(path.string() + ": " + found + "; expected " + expected);
}

constexpr const char* writable = "a file, a link to one, a FIFO or a character device";

// Inode numbers repeat between file systems, so the device must match as well.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A closed descriptor makes fstat fail, which counts as no match.
bool is_descriptor(const struct stat& st, int fd) {
    struct stat own {};
    return ::fstat(fd, &own) == 0 && same_file(st, own);
}

// The path a chain of symbolic links starting at `path` ends at, which may not
// exist; nothing when a link cannot be read or the chain is longer than the limit.
std::optional<std::filesystem::path> end_of_links(std::filesystem::path path) {
    // The count runs from 0 to 40, so a chain of 40 links is still resolved and a 41st link ends
    // the search with nothing. That is also how a loop of links ends.
    for (int k = 0; k <= link_limit; ++k) {
        struct stat st {};
        // ENOENT is an answer here, since it marks the missing end of a dangling link. Other
        // errors give nothing.
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(path, error);
        if (error) return std::nullopt;
        // A relative target is taken from the link's folder; ".." is left to
        // the system, which takes it from the folder as it is on disk.
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return std::nullopt;
}

std::string link_text(const std::filesystem::path& end) { return "a symbolic link to " + end.string(); }

// A symbolic link whose end does not exist: its file is made where its folder exists.
OutputTarget dangling_link(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> end = end_of_links(path);
    if (!end)
        throw refused(path, "a symbolic link that cannot be followed (a loop of links, or one that cannot be read)",
                      writable);
    // A bare name has an empty parent: for a link "out" to "new.csv" the end is "new.csv" and the
    // folder becomes ".".
    std::filesystem::path folder = end->parent_path();
    if (folder.empty()) folder = ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw refused(path, link_text(*end) + ", whose folder " + folder.string() + " does not exist",
                      "a link to a file, or to a new file in a folder that exists");
    // The end of the chain goes in as the file to replace, so the rename makes the missing file
    // and leaves the link alone.
    return {OutputTarget::Way::replace, path, *end, link_text(*end)};
}

void write_all(int fd, std::string_view bytes, bool& ok) {
    std::size_t done = 0;
    // write may take fewer bytes than offered, so each round continues from `done`. An interrupted
    // call is repeated, and a result of 0 counts as failure so that the loop cannot spin without
    // progress. Empty input makes no call.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
}

std::string shown(const OutputTarget& target) {
    if (target.named == "-") return target.what;
    return target.what.empty() ? target.named.string() : target.named.string() + " (" + target.what + ")";
}

void replace_file(const OutputTarget& target, std::string_view bytes) {
    const std::filesystem::path& path = target.file;
    std::filesystem::path temporary = path;
    temporary += ".tmp-XXXXXX";
    std::string name = temporary.string();
    // mkstemp stores the name it chose in `name`, which the rename or unlink below needs. The file
    // lies beside the target because a rename is atomic only within one file system.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error(shown(target) + ": cannot create a temporary file: " + std::strerror(errno));
    bool ok = true;
    write_all(fd, bytes, ok);
    const int saved = errno;
    // mkstemp gives access to the owner alone, so the mode is widened before the rename. The mode
    // of a replaced file is not carried over.
    if (ok && ::fchmod(fd, 0644) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    // Reached with ok still true only after a full write, the mode change and the close; otherwise
    // the old file stays and the temporary one is removed.
    if (ok && std::rename(name.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno ? errno : saved;
        ::unlink(name.c_str());
        throw std::runtime_error(shown(target) + ": cannot be written: " + std::strerror(error));
    }
}

void write_directly(const OutputTarget& target, std::string_view bytes) {
    int fd = -1;
    do {
        // There is no O_CREAT, as output_target has already found the path. O_NOCTTY keeps a
        // terminal from becoming the controlling one. Opening a FIFO can wait for a reader, and a
        // signal during that wait gives EINTR, hence the loop.
        fd = ::open(target.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw std::runtime_error(shown(target) + ": cannot be opened for writing: " + std::strerror(errno));
    bool ok = true;
    write_all(fd, bytes, ok);
    const int saved = errno;
    if (::close(fd) != 0 && ok && errno != EINTR) ok = false;  // after EINTR the descriptor is closed
    if (!ok) throw std::runtime_error(shown(target) + ": cannot be written: " + std::strerror(errno ? errno : saved));
}

void write_stream(const OutputTarget& target, std::FILE* stream, std::string_view bytes) {
    // Through stdio, so that the bytes come after what the program printed there before.
    errno = 0;
    // The flush belongs to the test: fwrite may only fill the buffer, and an error such as a full
    // disk then shows up at the flush.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
    if (!ok) throw std::runtime_error(shown(target) + ": cannot be written: " + std::strerror(errno ? errno : EIO));
}

}  // namespace

OutputTarget output_target(const std::filesystem::path& path) {
    struct stat own {};
    // Any lstat failure is taken as a new file; if the folder is the trouble, creating the
    // temporary file reports it.
    if (::lstat(path.c_str(), &own) != 0) return {OutputTarget::Way::replace, path, path, ""};  // a new file
    const bool link = S_ISLNK(own.st_mode);
    struct stat st = own;
    // stat follows the link, so from here `st` describes what the link leads to and `own` the link
    // itself.
    if (link && ::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return dangling_link(path);
        if (errno == ELOOP)
            throw refused(path, "a symbolic link in a loop of links", writable);
        throw refused(path, std::string("a symbolic link that cannot be followed: ") + std::strerror(errno), writable);
    }
    // The stream tests must precede the regular file test. With output redirected to a file,
    // /dev/stdout leads to that file, and a rename over it would part the name from the open
    // descriptor. When both streams are the same terminal, standard output is chosen.
    if (link && is_descriptor(st, STDOUT_FILENO))
        return {OutputTarget::Way::standard_output, path, path, "standard output"};
    if (link && is_descriptor(st, STDERR_FILENO))
        return {OutputTarget::Way::standard_error, path, path, "standard error"};
    const std::string through = link ? "a symbolic link to " : "";
    if (S_ISREG(st.st_mode)) {
        if (!link) return {OutputTarget::Way::replace, path, path, ""};
        const std::optional<std::filesystem::path> end = end_of_links(path);
        struct stat end_stat {};
        // The names in the chain may lead elsewhere than stat does, as with a /proc descriptor
        // link to a deleted file, so the two are compared before anything is renamed over that
        // name.
        if (!end || ::stat(end->c_str(), &end_stat) != 0 || !same_file(end_stat, st))
            throw refused(path, "a symbolic link to a file that cannot be found by its name",
                          "a link that names the file it leads to");
        return {OutputTarget::Way::replace, path, *end, link_text(*end)};
    }
    if (S_ISDIR(st.st_mode)) throw refused(path, link ? "a symbolic link to a folder" : "a folder", writable);
    if (S_ISBLK(st.st_mode))
        throw refused(path, through + "a block device (a disk, which would be overwritten)", writable);
    if (S_ISSOCK(st.st_mode)) throw refused(path, through + "a socket, which cannot be opened for writing", writable);
    const std::string what = S_ISFIFO(st.st_mode)  ? "a FIFO"
                             : S_ISCHR(st.st_mode) ? "a character device"
                                                   : "neither a file nor a folder";
    return {OutputTarget::Way::direct, path, path, through + what};
}

OutputTarget standard_output_target() {
    return {OutputTarget::Way::standard_output, "-", "-", "standard output"};
}

void write_output(const OutputTarget& target, std::string_view bytes) {
    switch (target.way) {
    case OutputTarget::Way::replace: replace_file(target, bytes); return;
    case OutputTarget::Way::direct: write_directly(target, bytes); return;
    case OutputTarget::Way::standard_output: write_stream(target, stdout, bytes); return;
    case OutputTarget::Way::standard_error: write_stream(target, stderr, bytes); return;
    }
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    write_output(output_target(path), bytes);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be opened for reading");
    std::ostringstream buffer;
    // An empty file sets the fail bit of `buffer`, not of `in`, so it is returned as an empty
    // string.
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error(path.string() + ": cannot be read");
    return buffer.str();
}

std::string read_input(const std::string& name) {
    // Only the exact name "-" means standard input; "./-" reads a file called "-".
    if (name != "-") return read_file(name);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A pipe may deliver less than a full buffer, so only a result of 0 is taken as the end of
        // input.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("standard input cannot be read: ") + std::strerror(errno));
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace convcast
