// The layer between a WebSocket and its TLS stream, shared by the client and the devserver.
// Beast and Asio heavy: only the two translation units that speak WebSocket include it.
//
// Frames written through it are gathered in memory and go to TLS in one write per batch:
// whatever is queued while a write is on its way leaves together when it completes, each
// still its own frame. Over a DirectSocket (the client) TLS is written in the call instead,
// and the owner decides when gathered frames go (Gather, FlushGathered). Beast writes one socket
// write per message otherwise, and for small messages the system calls and TLS records are most of
// the cost. Reads take TLS in large pieces and hand them to Beast in the small ones it asks for;
// the frame headers are followed on the way through, so the owner knows how many whole messages are
// already here and can take them without a round through the event loop.
//
// Side says how each end closes: a type with
//   static constexpr bool kAfterHttp;  // the bytes read start with the HTTP upgrade answer
//   template <class S> static void Teardown(beast::role_type, S&, beast::error_code&);
//   template <class S, class H> static void AsyncTeardown(beast::role_type, S&, H&&);
// which Beast reaches through teardown / async_teardown below.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/net/FrameCounter.h"

namespace engine::net {

namespace cork_detail {
// Work deferred until the gathered bytes are out, for handlers that are move-only.
struct Deferred {
  virtual ~Deferred() = default;
  virtual void Run() = 0;
};
template <class F>
struct DeferredFn final : Deferred {
  explicit DeferredFn(F&& f) : f(std::move(f)) {}
  void Run() override { f(); }
  F f;
};
}  // namespace cork_detail

template <class Next, class Side>
class CorkStream {
  using error_code = boost::beast::error_code;
  // TLS over a layer that takes its writes at once (DirectSocket): encrypting in the call
  // puts the bytes in the kernel in the call.
  static constexpr bool kDirect = requires(Next & n) { n.next_layer().Push(); };

 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;

  template <class... Args>
  explicit CorkStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  // owner: what stays alive while a write is on its way; flushed, when given, is called
  // after each write to TLS completes.
  void SetOwner(std::weak_ptr<void> owner, std::function<void()> flushed = {}) {
    owner_ = std::move(owner);
    flushed_ = std::move(flushed);
  }
  std::shared_ptr<void> Owner() const { return owner_.lock(); }
  // Bytes gathered or on their way, not yet handed to TLS.
  size_t Unsent() const { return pending_.size() + inflight_.size(); }

  // While on, frames written are only gathered; FlushGathered (or a write with it off) sends
  // them, in order, ahead of what follows.
  void Gather(bool on) { gather_ = on; }
  void FlushGathered() { Flush(); }

  // Whether a whole data message has been received and not yet taken (before any close
  // frame: reading that one answers it and shuts TLS down, which may wait).
  bool MessageWaiting() const { return frames_.MessageWaiting(); }
  // The oldest waiting message has been read.
  void TookMessage() { frames_.TookMessage(); }

  // Synchronous reads only take what is already here (the owner reads that way only when
  // MessageWaiting() says a whole message is): should the two ever disagree, the connection
  // fails instead of the thread blocking.
  template <class Buffers>
  size_t read_some(const Buffers& b, error_code& ec) {
    ec = {};
    if (rpos_ == rlen_) {
      ec = boost::asio::error::would_block;
      return 0;
    }
    return Take(b);
  }
  template <class Buffers>
  size_t read_some(const Buffers& b) {
    error_code ec;
    size_t n = read_some(b, ec);
    if (ec) throw boost::beast::system_error(ec);
    return n;
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return boost::asio::async_initiate<Token, void(error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          if (rpos_ < rlen_) {
            size_t n = Take(buffers);
            boost::asio::post(get_executor(), boost::beast::bind_front_handler(std::move(handler),
                                                                               error_code{}, n));
            return;
          }
          if (rbuf_.empty()) rbuf_.resize(kReadChunk);
          next_.async_read_some(boost::asio::buffer(rbuf_), [this, buffers, h = std::move(handler)](
                                                                error_code ec, size_t n) mutable {
            rpos_ = 0;
            rlen_ = n;
            frames_.Scan(rbuf_.data(), n);
            size_t got = rlen_ ? Take(buffers) : 0;
            std::move(h)(got ? error_code{} : ec, got);
          });
        },
        token, b);
  }

  template <class Buffers>
  size_t write_some(const Buffers& b, error_code& ec) {
    ec = failed_;
    if (ec) return 0;
    size_t n = 0;
    for (boost::asio::const_buffer piece : boost::beast::buffers_range_ref(b)) {
      auto* p = static_cast<const uint8_t*>(piece.data());
      pending_.insert(pending_.end(), p, p + piece.size());
      n += piece.size();
    }
    if (!gather_) Flush();
    return n;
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
          error_code ec;
          size_t n = write_some(buffers, ec);
          boost::asio::post(get_executor(),
                            boost::beast::bind_front_handler(std::move(handler), ec, n));
        },
        token, b);
  }

  // Runs f once every gathered byte has been handed to TLS (or the writing failed).
  template <class F>
  void AfterFlush(F&& f) {
    if constexpr (kDirect) {
      // The layer below keeps its writes in order: what follows queues behind the frames.
      Flush();
      return f();
    }
    if (!writing_) return f();
    afterFlush_ = std::make_unique<cork_detail::DeferredFn<std::decay_t<F>>>(std::forward<F>(f));
  }

 private:
  // TLS records carry up to 16 KB; one read takes a whole one.
  static constexpr size_t kReadChunk = 32 * 1024;
  // A burst may once have gathered megabytes: the buffer is not kept that large.
  static constexpr size_t kKeptCapacity = 1024 * 1024;

  template <class Buffers>
  size_t Take(const Buffers& b) {
    size_t n =
        boost::asio::buffer_copy(b, boost::asio::buffer(rbuf_.data() + rpos_, rlen_ - rpos_));
    rpos_ += n;
    return n;
  }

  void Flush() {
    if constexpr (kDirect) {
      if (pending_.empty() || failed_) return;
      error_code ec;
      boost::asio::write(next_, boost::asio::buffer(pending_), ec);
      pending_.clear();
      if (pending_.capacity() > kKeptCapacity) pending_.shrink_to_fit();
      if (ec) failed_ = ec;
      next_.next_layer().Push();
      if (flushed_) flushed_();
      return;
    }
    if (writing_ || pending_.empty() || failed_) return;
    inflight_.swap(pending_);
    pending_.clear();
    writing_ = true;
    boost::asio::async_write(next_, boost::asio::buffer(inflight_),
                             [this, keep = owner_.lock()](error_code ec, size_t) {
                               writing_ = false;
                               inflight_.clear();
                               if (inflight_.capacity() > kKeptCapacity) inflight_.shrink_to_fit();
                               if (ec) {
                                 failed_ = ec;
                                 pending_.clear();
                               }
                               Flush();
                               if (flushed_) flushed_();
                               if (!writing_ && afterFlush_)
                                 std::exchange(afterFlush_, nullptr)->Run();
                             });
  }

  Next next_;
  std::weak_ptr<void> owner_;
  std::function<void()> flushed_;
  std::vector<uint8_t> rbuf_;
  size_t rpos_ = 0, rlen_ = 0;  // what Beast has not taken yet
  FrameCounter frames_{Side::kAfterHttp};
  std::vector<uint8_t> pending_, inflight_;
  bool writing_ = false;
  bool gather_ = false;
  error_code failed_;
  std::unique_ptr<cork_detail::Deferred> afterFlush_;
};

// The closing handshake's last step, found by Beast through argument-dependent look-up.
template <class Next, class Side>
void teardown(boost::beast::role_type role, CorkStream<Next, Side>& s,
              boost::beast::error_code& ec) {
  Side::Teardown(role, s, ec);
}
template <class Next, class Side, class Handler>
void async_teardown(boost::beast::role_type role, CorkStream<Next, Side>& s, Handler&& handler) {
  Side::AsyncTeardown(role, s, std::forward<Handler>(handler));
}

}  // namespace engine::net
