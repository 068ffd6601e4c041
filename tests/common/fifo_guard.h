// A FIFO for tests of readers that must refuse it, with a guard that keeps a faulty reader
// from blocking the test for ever: while it lives, it opens the FIFO for writing whenever a
// reader waits in open() and closes it again, so that such a reader sees an empty file and
// the test fails on what was read instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace varnex::testing_fifo {

class FifoGuard {
public:
    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            thread_ = std::thread([this] {
                while (!stop_) {
                    // Fails with ENXIO while no reader has the FIFO open.
                    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
    }
    ~FifoGuard() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace varnex::testing_fifo
