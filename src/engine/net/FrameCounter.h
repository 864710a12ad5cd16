// Counts whole WebSocket data messages in a received byte stream as it passes, so a reader
// knows how many it can take without waiting. Free of dependencies: the client and the
// devserver share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace engine::net {

class FrameCounter {
 public:
  // afterHttp: the stream starts with the HTTP upgrade response (the client's side).
  explicit FrameCounter(bool afterHttp = false) : inHttp_(afterHttp) {}

  // Follows frame headers and skips their payloads, counting the final frames of data
  // messages up to the first close frame.
  void Scan(const uint8_t* p, size_t n) {
    while (n > 0) {
      if (inHttp_) {
        tail_ = (tail_ << 8) | *p++;
        --n;
        if (tail_ == 0x0d0a0d0au) inHttp_ = false;
        continue;
      }
      if (skip_ > 0) {
        size_t k = size_t(std::min<uint64_t>(skip_, n));
        skip_ -= k;
        p += k;
        n -= k;
        if (skip_ == 0) EndFrame();
        continue;
      }
      head_[headLen_++] = *p++;
      --n;
      size_t want = 2;
      if (headLen_ >= 2) {
        uint8_t len7 = head_[1] & 0x7f;
        want += (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((head_[1] & 0x80) ? 4 : 0);
      }
      if (headLen_ < want) continue;
      uint8_t len7 = head_[1] & 0x7f;
      uint64_t length = len7;
      if (len7 >= 126) {
        length = 0;
        for (size_t i = 2; i < (len7 == 126 ? 4u : 10u); ++i) length = (length << 8) | head_[i];
      }
      headLen_ = 0;
      skip_ = length;
      if (skip_ == 0) EndFrame();
    }
  }

  bool MessageWaiting() const { return waiting_ > 0; }
  void TookMessage() {
    if (waiting_ > 0) --waiting_;
  }

 private:
  void EndFrame() {
    bool fin = head_[0] & 0x80;
    uint8_t opcode = head_[0] & 0x0f;
    if (opcode == 8) closeSeen_ = true;
    if (opcode < 8 && fin && !closeSeen_) ++waiting_;
  }

  bool inHttp_;
  uint32_t tail_ = 0;  // the last four bytes of the HTTP response
  uint8_t head_[14] = {};
  size_t headLen_ = 0;
  uint64_t skip_ = 0;   // payload bytes left in the current frame
  size_t waiting_ = 0;  // whole data messages, counted up to the first close frame
  bool closeSeen_ = false;
};

}  // namespace engine::net
