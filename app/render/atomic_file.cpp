#include "app/render/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace varnex {

namespace {

namespace fs = std::filesystem;

// Whether the permission bits of a file let this user write it, judged by the bits alone
// (as rm judges a file write-protected), so that the answer is the same for every user.
bool writableByMode(const struct stat& st) {
    if (st.st_uid == geteuid()) return st.st_mode & S_IWUSR;
    if (st.st_gid == getegid()) return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

}  // namespace

namespace {
// Writes stopped by the file-size limit in this process.
volatile sig_atomic_t fileSizeLimitHits = 0;
void countFileSizeLimitHit(int) { fileSizeLimitHits = fileSizeLimitHits + 1; }
}  // namespace

void catchFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = countFileSizeLimitHit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::replaceable(const std::string& target, bool force, std::string& error) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        error = "a folder of that name is in the way";
        return false;
    }
    if (S_ISREG(st.st_mode) && !force && !writableByMode(st)) {
        error = "the file is write-protected (--force replaces it)";
        return false;
    }
    return true;
}

bool AtomicFile::open(const std::string& target, bool force, std::string& error) {
    discard();
    target_ = target;
    limitHitsAtOpen_ = fileSizeLimitHits;
    reason_.clear();
    size_ = 0;
    end_ = 0;
    hasMode_ = false;
    if (!replaceable(target, force, error)) return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        hasMode_ = true;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    }
    // ".varnex-" and six random characters, then the target's extension (which some
    // libraries read to choose a format): short whatever the length of the target's name.
    const fs::path t(target);
    std::string ext = t.extension().string();
    if (ext.size() > 16) ext.clear();
    std::string name = (t.parent_path() / (".varnex-XXXXXX" + ext)).string();
    fd_ = ::mkostemps(name.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    tmp_ = name;
    if (!hasMode_) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
    return true;
}

void AtomicFile::failWith(int err) {
    if (reason_.empty()) reason_ = std::strerror(err ? err : EIO);
}

void AtomicFile::fail(const std::string& reason) {
    if (reason_.empty()) reason_ = reason.empty() ? std::string("the image library failed") : reason;
}

void AtomicFile::pwrite(const void* data, size_t size, off_t offset) {
    if (fd_ < 0 || failed()) return;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    off_t at = offset;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, p, left, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A short write without an error means the disk or the file-size limit is
            // reached; the next write tells why.
            failWith(n == 0 ? ENOSPC : errno);
            return;
        }
        p += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    size_ = std::max(size_, static_cast<size_t>(at));
}

void AtomicFile::write(const void* data, size_t size) {
    const off_t at = end_;
    end_ += static_cast<off_t>(size);
    pwrite(data, size, at);
}

void AtomicFile::adoptNamedWrite() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(tmp_.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        failWith(errno);
        return;
    }
    size_ = static_cast<size_t>(st.st_size);
}

std::string AtomicFile::namedWriteReason(const std::string& libraryReason) const {
    // Less room than this on the disk is a full disk for any image file's next write.
    constexpr unsigned long long kRoom = 1ull << 20;
    struct statvfs disk {};
    const std::string folder = std::filesystem::path(tmp_).parent_path().string();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kRoom)
        return std::strerror(ENOSPC);
    if (fileSizeLimitHits != limitHitsAtOpen_) return std::strerror(EFBIG);
    std::string reason = libraryReason.empty() ? std::string("the image library failed") : libraryReason;
    for (const std::string& name : {"\"" + tmp_ + "\" ", "\"" + tmp_ + "\"", tmp_}) {
        for (size_t at; (at = reason.find(name)) != std::string::npos;) reason.replace(at, name.size(), "the file ");
    }
    return reason;
}

size_t AtomicFile::pread(void* data, size_t size, off_t offset) const {
    if (fd_ < 0) return 0;
    const ssize_t n = ::pread(fd_, data, size, offset);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool AtomicFile::finish(std::string& error) {
    if (finished_) return true;
    if (fd_ < 0) fail("the temporary file is not open");
    struct stat st {};
    if (!failed() && ::fsync(fd_) != 0) failWith(errno);
    if (!failed() && (::fstat(fd_, &st) != 0 || static_cast<size_t>(st.st_size) != size_))
        fail("the file on disk is " + std::to_string(st.st_size) + " bytes, not the " + std::to_string(size_) + " written");
    if (!failed() && ::fchmod(fd_, mode_) != 0) failWith(errno);
    // The owner and group of a replaced file are kept where this user may give them.
    if (!failed() && hasMode_ && (uid_ != st.st_uid || gid_ != st.st_gid)) {
        const bool kept = ::fchown(fd_, uid_, gid_) == 0 || ::fchown(fd_, static_cast<uid_t>(-1), gid_) == 0;
        (void)kept;  // a user who may not give them writes a file of their own, as cp does
    }
    if (fd_ >= 0 && ::close(fd_) != 0) failWith(errno);
    fd_ = -1;
    if (failed()) {
        error = reason_;
        discard();
        return false;
    }
    finished_ = true;
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (!finish(error)) return false;
    if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
        failWith(errno);
        error = reason_;
        discard();
        return false;
    }
    tmp_.clear();
    finished_ = false;
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    finished_ = false;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool writeFileAtomically(const std::string& target, const void* data, size_t size, bool force, std::string& error) {
    AtomicFile file;
    if (!file.open(target, force, error)) return false;
    file.write(data, size);
    return file.commit(error);
}

bool writeFilesAtomically(const std::vector<FileContent>& files, bool force, std::string& failedTarget,
                          std::string& error) {
    std::vector<AtomicFile> written(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        failedTarget = files[i].target;
        if (!written[i].open(files[i].target, force, error)) return false;
        written[i].write(files[i].data.data(), files[i].data.size());
        if (!written[i].finish(error)) return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        failedTarget = files[i].target;
        if (!written[i].commit(error)) return false;
    }
    failedTarget.clear();
    return true;
}

}  // namespace varnex
