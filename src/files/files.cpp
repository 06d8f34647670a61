/*
 * Reads whole files into strings and replaces files through a temporary neighbour that is renamed
 * over the target.
 */
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convcast {

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp-XXXXXX";
    std::string name = temporary.string();
    // mkstemp fills in the X's within name itself, so name is the real file from here on. Being
    // beside the target keeps the rename within one folder.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error(path.string() + ": cannot create a temporary file: " + std::strerror(errno));
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is repeated, and a short one continues from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    // mkstemp creates the file readable by its owner alone.
    if (ok && ::fchmod(fd, 0644) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(name.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno ? errno : saved;
        ::unlink(name.c_str());
        throw std::runtime_error(path.string() + ": cannot be written: " + std::strerror(error));
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be opened for reading");
    std::ostringstream buffer;
    // An empty file sets the fail state on buffer, not on in, and so gives an empty string.
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error(path.string() + ": cannot be read");
    return buffer.str();
}

}  // namespace convcast
