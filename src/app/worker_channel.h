#pragma once
// The one channel over which worker threads hand their results to the GUI thread.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qv {

template <class T>
class Channel {
  public:
    // Never blocks; a message sent after the receiver closed is dropped.
    void send(T msg) {
        std::lock_guard lock(mutex_);
        if (!closed_) queue_.push_back(std::move(msg));
    }
    [[nodiscard]] std::optional<T> try_recv() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        T msg = std::move(queue_.front());
        queue_.pop_front();
        return msg;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }

  private:
    std::mutex mutex_;
    std::deque<T> queue_;
    bool closed_ = false;
};

}  // namespace qv
