// The TCP layer under the client's TLS. What TLS writes is handed to the kernel in the call
// (a non-blocking send), so a message leaves while the script that sent it is still running
// instead of when the event loop next turns; only what the kernel cannot take yet waits, and
// is written asynchronously behind, in order. TLS's own asynchronous writes (handshake,
// alerts, shutdown) go through the same queue and complete once their bytes are in the
// kernel, so a close after them loses nothing. Reads pass straight through.
// Beast and Asio heavy: only the client's translation unit includes it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace engine::net {

class DirectSocket {
  using error_code = boost::beast::error_code;
  using tcp = boost::asio::ip::tcp;

 public:
  using executor_type = tcp::socket::executor_type;
  using next_layer_type = tcp::socket;
  using lowest_layer_type = tcp::socket::lowest_layer_type;

  explicit DirectSocket(boost::asio::io_context& io) : s_(io) {}

  // What stays alive while bytes are on their way.
  void SetOwner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }

  executor_type get_executor() noexcept { return s_.get_executor(); }
  tcp::socket& next_layer() noexcept { return s_; }
  lowest_layer_type& lowest_layer() noexcept { return s_.lowest_layer(); }
  const lowest_layer_type& lowest_layer() const noexcept { return s_.lowest_layer(); }

  template <class Buffers>
  size_t read_some(const Buffers& b, error_code& ec) {
    return s_.read_some(b, ec);
  }
  template <class Buffers>
  size_t read_some(const Buffers& b) {
    return s_.read_some(b);
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return s_.async_read_some(b, std::forward<Token>(token));
  }

  // Queues the bytes; Push hands them to the kernel. TLS's synchronous writes end here, one
  // record at a time, so one send carries every record of a batch.
  template <class Buffers>
  size_t write_some(const Buffers& b, error_code& ec) {
    ec = failed_;
    if (ec) return 0;
    return Append(b);
  }
  template <class Buffers>
  size_t write_some(const Buffers& b) {
    error_code ec;
    size_t n = write_some(b, ec);
    if (ec) throw boost::beast::system_error(ec);
    return n;
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return boost::asio::async_initiate<Token, void(error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          error_code ec = failed_;
          size_t n = ec ? 0 : Append(buffers);
          if (!ec) Push();
          if (failed_ || Idle()) {
            boost::asio::post(get_executor(), boost::beast::bind_front_handler(
                                                  std::move(handler), failed_ ? failed_ : ec, n));
            return;
          }
          using H = decltype(handler);
          waiting_.push_back(std::make_unique<Waiter<H>>(std::move(handler), n));
        },
        token, b);
  }

  // Hands what is queued to the kernel without waiting; what it cannot take yet is written
  // asynchronously.
  void Push() {
    if (writing_ || failed_ || queue_.empty()) return;
    error_code ec;
    if (!s_.non_blocking()) s_.non_blocking(true, ec);
    size_t n = ec ? 0 : s_.write_some(boost::asio::buffer(queue_), ec);
    if (ec && ec != boost::asio::error::would_block) return Fail(ec);
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
    if (queue_.empty()) {
      if (queue_.capacity() > kKeptCapacity) queue_.shrink_to_fit();
      return RunWaiting();
    }
    out_.swap(queue_);
    writing_ = true;
    boost::asio::async_write(s_, boost::asio::buffer(out_),
                             [this, keep = owner_.lock()](error_code e, size_t) {
                               writing_ = false;
                               out_.clear();
                               if (out_.capacity() > kKeptCapacity) out_.shrink_to_fit();
                               if (e) return Fail(e);
                               Push();
                               if (Idle()) RunWaiting();
                             });
  }

  // Nothing queued and nothing on its way to the kernel.
  bool Idle() const { return !writing_ && queue_.empty(); }

 private:
  // A burst may once have queued megabytes: the buffers are not kept that large.
  static constexpr size_t kKeptCapacity = 1024 * 1024;

  struct Waiting {
    virtual ~Waiting() = default;
    virtual void Finish(const executor_type& ex, error_code ec) = 0;
  };
  template <class H>
  struct Waiter final : Waiting {
    Waiter(H&& h, size_t n) : h(std::move(h)), n(n) {}
    void Finish(const executor_type& ex, error_code ec) override {
      boost::asio::post(ex, boost::beast::bind_front_handler(std::move(h), ec, ec ? 0 : n));
    }
    H h;
    size_t n;
  };

  template <class Buffers>
  size_t Append(const Buffers& b) {
    size_t n = 0;
    for (boost::asio::const_buffer piece : boost::beast::buffers_range_ref(b)) {
      auto* p = static_cast<const uint8_t*>(piece.data());
      queue_.insert(queue_.end(), p, p + piece.size());
      n += piece.size();
    }
    return n;
  }

  void Fail(error_code ec) {
    failed_ = ec;
    queue_.clear();
    RunWaiting();
  }

  void RunWaiting() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiting) w->Finish(get_executor(), failed_);
  }

  tcp::socket s_;
  std::weak_ptr<void> owner_;
  std::vector<uint8_t> queue_, out_;
  bool writing_ = false;
  error_code failed_;
  std::vector<std::unique_ptr<Waiting>> waiting_;
};

}  // namespace engine::net
