#include "app/render/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varnex {

namespace {

// Why a file of this mode is not read, "" for a regular file.
std::string kindProblem(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "a device, not a file";
}

}  // namespace

std::string openProblem(int err) {
    switch (err) {
    case ENOENT: return "no such file";
    case ELOOP: return "a loop of symbolic links (too many levels of links)";
    case EACCES: return "permission denied";
    case ENOTDIR: return "a part of its path is not a folder";
    case ENAMETOOLONG: return "the name is too long";
    default: return std::strerror(err);
    }
}

std::string byteText(uintmax_t bytes) {
    const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double v = static_cast<double>(bytes) / 1024.0;
    int u = 0;
    while (v >= 1024.0 && u < 5) {
        v /= 1024.0;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, v < 10.0 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return text;
}

int openInputFile(const std::string& path, uintmax_t maxBytes, uintmax_t& size, std::string& why) {
    // The kind is looked at before the open, so that a device is never opened (opening some
    // has effects of its own), and again on the descriptor, which O_NONBLOCK keeps from
    // waiting on a FIFO put in the file's place meanwhile.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = openProblem(errno);
        return -1;
    }
    if (why = kindProblem(st.st_mode); !why.empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = openProblem(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !(why = kindProblem(st.st_mode)).empty()) {
        if (why.empty()) why = openProblem(errno);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<uintmax_t>(st.st_size);
    if (size > maxBytes) {
        why = byteText(size) + ", more than the limit of " + byteText(maxBytes);
        ::close(fd);
        return -1;
    }
    why.clear();
    return fd;
}

bool readInputFile(const std::string& path, uintmax_t maxBytes, std::string& text, std::string& why) {
    uintmax_t size = 0;
    const int fd = openInputFile(path, maxBytes, size, why);
    if (fd < 0) return false;
    text.clear();
    text.reserve(static_cast<size_t>(size));
    // The file may grow while it is read: the bound holds for what is read, not only for the
    // size it had when it was opened.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            why = "more than the limit of " + byteText(maxBytes);
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace varnex
