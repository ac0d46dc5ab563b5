// A FIFO in a database's place, and a guard that lets a call blocked on it
// go on, so that a reader that waits for a writer fails its test instead of
// hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "temp_database.h"

namespace testdb {

// Lets a call that a FIFO blocks go on after a grace time, by opening the
// FIFO's other end: a regression then fails its test instead of hanging it.
class FifoRescue {
  public:
    explicit FifoRescue(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
    ~FifoRescue() { Finish(); }
    FifoRescue(const FifoRescue &) = delete;
    FifoRescue &operator=(const FifoRescue &) = delete;

    // True when a call had to be let through.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
        rescued_ = true;
        lock.unlock();
        // Read-write never blocks on a FIFO and counts as the other end of either.
        const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

// A temporary directory holding `name`, made a FIFO.
class FifoDatabase {
  public:
    explicit FifoDatabase(const std::string &name = "fifo.db") : db_(dbw::Bytes{0}, name) {
        made_ = unlink(db_.Path().c_str()) == 0 && mkfifo(db_.Path().c_str(), 0600) == 0;
    }
    bool Made() const { return made_; }
    const testdb::TempDatabase &Db() const { return db_; }

  private:
    testdb::TempDatabase db_;
    bool made_ = false;
};

}  // namespace testdb
