// A FIFO for tests of code that must never wait on one. Opening a FIFO for
// reading blocks until a writer comes, so code that does would hang the test
// run; after a grace period the guard plays the writer whenever a reader waits
// (its open or read then ends at end-of-file) and remembers that it had to.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoGuard {
public:
    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        created_ = ::mkfifo(path_.c_str(), 0644) == 0;
        watchdog_ = std::thread([this] { watch(); });
    }
    ~FifoGuard() {
        stop();
        ::unlink(path_.c_str());
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool created() const { return created_; }
    const std::string& path() const { return path_; }

    // Ends the watch; true when some reader was still waiting after the grace period.
    bool readerWaited() {
        stop();
        return readerWaited_;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_.wait_for(lock, std::chrono::seconds(2), [this] { return stopping_; })) return;
        while (!stopping_) {
            // Without a reader a non-blocking open for writing fails at once.
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                readerWaited_ = true;
                ::close(writer);
            }
            stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }

    std::string path_;
    bool created_ = false;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    bool readerWaited_ = false;
    std::thread watchdog_;
};
