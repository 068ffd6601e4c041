/*
 * Keeps one process-wide chooser and one list of requested addresses behind a single mutex, so
 * that threads can replace, call and read them at the same time.
 */
#include "host/shell.h"

#include <mutex>

namespace {

std::mutex mutex;
FileChooser& chooser() {
    static FileChooser c;
    return c;
}
std::vector<std::string>& pages() {
    static std::vector<std::string> p;
    return p;
}

}  // namespace

FileChooser SetFileChooser(FileChooser c) {
    std::lock_guard<std::mutex> lock(mutex);
    FileChooser old = std::move(chooser());
    chooser() = std::move(c);
    return old;
}

bool ChooseFilesToOpen(const OpenFileRequest& request, OpenFileAnswer& answer) {
    FileChooser c;
    {
        // The chooser is copied under the lock but called after it is released; otherwise a
        // chooser that calls ShellOpen would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        c = chooser();
    }
    answer = OpenFileAnswer();
    return c && c(request, answer);
}

void ShellOpen(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    pages().push_back(address);
}

std::vector<std::string> OpenedPages() {
    std::lock_guard<std::mutex> lock(mutex);
    return pages();
}
