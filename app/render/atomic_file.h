// A file that replaces its target whole or not at all. It is written under a short temporary
// name in the target's folder (a name near the file-name limit still gets one), every write
// is checked, and at the end it is flushed to the disk, closed with errors checked, and
// renamed over the target. Any shortfall leaves the target as it was and the temporary file
// removed, with the operating system's reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnex {

// A file-size limit makes a write fail with "File too large" rather than end the process (the
// signal it raises is caught and counted), so that a writer can report it and keep the old file.
void catchFileSizeLimit();

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~AtomicFile();

    // Creates the temporary file for target. A target that exists without write permission
    // is refused as cp would refuse it, unless force; a replaced target passes its permission
    // bits (and its owner and group, where the user may give them) to the new file.
    bool open(const std::string& target, bool force, std::string& error);

    // Whether open would accept the target: false with the reason for a folder in the way or a
    // write-protected file (unless force). Lets a caller refuse before a long render.
    static bool replaceable(const std::string& target, bool force, std::string& error);

    // Writes at the end of what is written, or at an offset. A failure (a full disk, the
    // file-size limit) is kept and reported by commit; the call still answers that the bytes
    // were taken, so that a library writing through it carries on to its normal end rather
    // than taking its own way out.
    void write(const void* data, size_t size);
    void pwrite(const void* data, size_t size, off_t offset);
    size_t pread(void* data, size_t size, off_t offset) const;
    // Bytes in the file so far (the end of the furthest write).
    size_t size() const { return size_; }
    // For a library that writes the temporary file by its name: takes what is there now as
    // what was written, so that commit flushes and checks that file.
    void adoptNamedWrite();
    // Why a library that writes the temporary file by its name failed, in the user's terms:
    // the disk being full or the file-size limit where either stopped it, else the library's
    // own words with the temporary file's name (which means nothing to the user) taken out.
    std::string namedWriteReason(const std::string& libraryReason) const;
    // Notes a failure found by the caller (a library's own error), reported by commit.
    void fail(const std::string& reason);
    bool failed() const { return !reason_.empty(); }

    // Flushes and closes the temporary file with every check of commit, leaving the target as
    // it is: the file is complete on the disk, for commit to rename. False with the reason in
    // error (the temporary file removed).
    bool finish(std::string& error);
    // Flushes, closes (unless finished) and renames over the target; false with the reason in error.
    bool commit(std::string& error);
    // Removes the temporary file now.
    void discard();

    const std::string& temporaryPath() const { return tmp_; }

private:
    void failWith(int err);

    std::string target_, tmp_;
    int limitHitsAtOpen_ = 0;  // writes stopped by the file-size limit before this file
    int fd_ = -1;
    size_t size_ = 0;
    off_t end_ = 0;
    std::string reason_;
    bool finished_ = false;
    bool hasMode_ = false;
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Writes size bytes of data as the whole of target through an AtomicFile: true when target
// holds them, else false with the reason in error and target as it was.
bool writeFileAtomically(const std::string& target, const void* data, size_t size, bool force, std::string& error);

// A file to write and its whole content.
struct FileContent {
    std::string target;
    std::string_view data;
};

// Writes files that belong together (a mesh and its material library or buffer), all or
// none: each goes to a temporary file of its own, and only when every one is complete on the
// disk are they renamed over their targets, one right after the other. False with the target
// that failed in failedTarget and the reason in error, every target as it was (but for a
// rename failing after an earlier one was done, which the checks of open leave next to no
// room for: the targets renamed before it stay replaced).
bool writeFilesAtomically(const std::vector<FileContent>& files, bool force, std::string& failedTarget,
                          std::string& error);

}  // namespace varnex
