/*
 * Turns encoded audio bytes into sound the mixer can add up. OpenSource picks a decoder by the
 * first bytes, and that decoder yields clamped floats at the source's own rate and channel count.
 * ConvertingStream pulls from it and produces stereo at the mixer's rate. DecodeClip either runs
 * this chain to the end into one buffer or keeps the encoded bytes, from which OpenStream builds a
 * fresh chain for each caller. SamplesOf stores the outcome, good or bad, on the clip.
 */
#include "engine/audio/ClipDecoder.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/assets/Asset.h"
#include "engine/runtime/Log.h"

namespace engine::audio {

namespace {

// Each decoder checks these limits before it hands out a stream. They bound ConvertingStream's
// buffer to 1024 * 8 floats and its step to 384000 / 48000 = 8 source frames per output frame.
constexpr int kMaxSourceChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// A decoder at the source's own rate and channel count.
class SourceStream {
 public:
  // Streams are destroyed through this base, and the derived destructors free library handles.
  virtual ~SourceStream() = default;
  int rate = 0;
  int channels = 0;
  int64_t frames = -1;  // total source frames when the format tells, else -1
  // Up to frames frames, interleaved at `channels`; 0 at the end or on a decode error.
  virtual size_t Read(float* out, size_t frames) = 0;
};

// Reads a little-endian number from its top byte down: 80 BB 00 00 gives 0x0000BB80 = 48000. The
// caller has to make sure that at + bytes lies within b.
uint32_t Le(std::string_view b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}

// RIFF/WAVE with integer PCM (8, 16, 24, 32 bits) or float (32, 64 bits) samples. Reading the
// container is all there is to it: the samples are stored as they are played.
class WavStream final : public SourceStream {
 public:
  static Result<std::unique_ptr<SourceStream>> Open(std::shared_ptr<const std::string> bytes) {
    using R = Result<std::unique_ptr<SourceStream>>;
    // The view stays valid after bytes is moved into the stream below, because moving the pointer
    // does not move the string.
    std::string_view b = *bytes;
    int format = -1, bits = 0, ch = 0;
    uint32_t rate = 0, align = 0;
    // Skips "RIFF", the size and "WAVE"; OpenSource has checked that these 12 bytes exist.
    size_t at = 12;
    // The chunk limit bounds the walk through a file made of endless tiny chunks.
    for (int chunk = 0; chunk < 1024 && at + 8 <= b.size(); ++chunk) {
      const std::string_view id = b.substr(at, 4);
      const uint64_t size = Le(b, at + 4, 4);
      const size_t body = at + 8;
      if (id == "fmt ") {
        if (size < 16 || body + 16 > b.size()) return R::Fail("truncated WAV format chunk");
        format = int(Le(b, body, 2));
        ch = int(Le(b, body + 2, 2));
        rate = Le(b, body + 4, 4);
        align = Le(b, body + 12, 2);
        bits = int(Le(b, body + 14, 2));
        if (format == 0xFFFE && size >= 40 && body + 26 <= b.size())
          format = int(Le(b, body + 24, 2));  // the extensible form's sub-format
      } else if (id == "data") {
        if (format < 0) return R::Fail("WAV data before its format chunk");
        const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool flt = format == 3 && (bits == 32 || bits == 64);
        if (!pcm && !flt) return R::Fail("unsupported WAV sample format");
        if (ch < 1 || ch > kMaxSourceChannels) return R::Fail("unsupported WAV channel count");
        if (rate < kMinRate || rate > kMaxRate) return R::Fail("unsupported WAV sample rate");
        // Stereo 16-bit must give 2 * 16 / 8 = 4. As channels and bits are already checked, this
        // also keeps align from being zero in the division below.
        if (align != uint32_t(ch * bits / 8)) return R::Fail("inconsistent WAV block size");
        auto s = std::make_unique<WavStream>();
        s->bytes_ = std::move(bytes);
        s->rate = int(rate);
        s->channels = ch;
        s->float_ = flt;
        s->width_ = bits / 8;
        s->at_ = body;
        // The claimed size is cut to the bytes present, so a file whose header promises too much
        // plays to its end: 1000 claimed with 600 left gives 600 bytes, or 150 frames of 4 bytes.
        s->end_ = body + size_t(std::min<uint64_t>(size, b.size() - body));
        s->frames = int64_t((s->end_ - s->at_) / align);
        return R(std::move(s));
      }
      // Chunks are padded to an even length, so a body of 5 bytes takes up 6.
      at = body + size + (size & 1);
    }
    return R::Fail("WAV without a data chunk");
  }

  size_t Read(float* out, size_t frames) override {
    const std::string& b = *bytes_;
    const size_t frameBytes = size_t(width_) * channels;
    // Counts whole frames only; a partial frame at the end of the data is never read.
    size_t n = std::min(frames, (end_ - at_) / frameBytes);
    const size_t count = n * channels;
    for (size_t i = 0; i < count; ++i, at_ += width_) {
      const char* p = b.data() + at_;
      float v;
      if (float_ && width_ == 4) {
        std::memcpy(&v, p, 4);
      } else if (float_) {
        double d;
        std::memcpy(&d, p, 8);
        v = float(d);
      } else if (width_ == 1) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
        // about 0.992.
        v = (float(uint8_t(*p)) - 128.0f) / 128.0f;
      } else {
        // Little-endian signed, its top byte carrying the sign.
        int32_t x = 0;
        for (int k = width_ - 1; k >= 0; --k) x = (x << 8) | uint8_t(p[k]);
        const int shift = 32 - 8 * width_;
        // Moves the sample's top bit to bit 31 and back, which spreads the sign. The 24-bit FF FF
        // FF is 0x00FFFFFF, shifted up 0xFFFFFF00, shifted back -1.
        x = int32_t(uint32_t(x) << shift) >> shift;
        v = float(double(x) / double(int64_t(1) << (8 * width_ - 1)));
      }
      // Float files can hold NaN or infinity. Voices are summed, so one such sample would spoil
      // the whole mix at that point; the other decoders apply the same rule.
      out[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    return n;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  bool float_ = false;
  int width_ = 2;
  size_t at_ = 0, end_ = 0;
};

// Ogg Vorbis through libvorbisfile, reading from memory.
class OggStream final : public SourceStream {
 public:
  static Result<std::unique_ptr<SourceStream>> Open(std::shared_ptr<const std::string> bytes) {
    using R = Result<std::unique_ptr<SourceStream>>;
    auto s = std::make_unique<OggStream>();
    s->bytes_ = std::move(bytes);
    // There is no close callback because the bytes belong to the shared string, not to the
    // library.
    ov_callbacks cb{&OggStream::ReadCb, &OggStream::SeekCb, nullptr, &OggStream::TellCb};
    // The library keeps s.get() for its callbacks. The object must stay at this address, which it
    // does, as only the unique_ptr is moved.
    if (ov_open_callbacks(s.get(), &s->file_, nullptr, 0, cb) != 0)
      return R::Fail("not an Ogg Vorbis stream");
    // Set only after a successful open, so the destructor clears the file also when the format
    // check below rejects it.
    s->open_ = true;
    vorbis_info* info = ov_info(&s->file_, -1);
    if (!info || info->channels < 1 || info->channels > kMaxSourceChannels ||
        info->rate < kMinRate || info->rate > kMaxRate)
      return R::Fail("unsupported Ogg Vorbis rate or channel count");
    s->rate = int(info->rate);
    s->channels = info->channels;
    const ogg_int64_t total = ov_pcm_total(&s->file_, -1);
    // A negative total is an error code, not a length.
    s->frames = total >= 0 ? int64_t(total) : -1;
    return R(std::move(s));
  }
  ~OggStream() override {
    if (open_) ov_clear(&file_);
  }

  size_t Read(float* out, size_t frames) override {
    size_t done = 0;
    // Bounded: a round yields frames, skips a hole, or ends the stream.
    for (int round = 0; round < 4096 && done < frames; ++round) {
      float** pcm = nullptr;
      int section = 0;
      const long got =
          ov_read_float(&file_, &pcm, int(std::min<size_t>(frames - done, 4096)), &section);
      if (got == OV_HOLE) continue;  // a gap in the data: the next read goes on after it
      if (got <= 0) break;
      vorbis_info* info = ov_info(&file_, section);
      // A chained stream whose later part changes format ends here.
      if (!info || info->channels != channels || info->rate != rate) break;
      // The library hands out one array per channel; this interleaves them behind the frames
      // already done.
      for (long i = 0; i < got; ++i)
        for (int c = 0; c < channels; ++c) {
          const float v = pcm[c][i];
          out[(done + i) * channels + c] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
      done += size_t(got);
    }
    return done;
  }

 private:
  // Follows fread: copies whole items and returns their number. A size of 0 is turned away because
  // of the division.
  static size_t ReadCb(void* ptr, size_t size, size_t n, void* self) {
    auto* s = static_cast<OggStream*>(self);
    if (size == 0) return 0;
    const size_t left = s->bytes_->size() - s->at_;
    const size_t items = std::min(n, left / size);
    std::memcpy(ptr, s->bytes_->data() + s->at_, items * size);
    s->at_ += items * size;
    return items;
  }
  static int SeekCb(void* self, ogg_int64_t off, int whence) {
    auto* s = static_cast<OggStream*>(self);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? int64_t(s->at_)
                                        : int64_t(s->bytes_->size());
    const int64_t to = base + off;
    // Seeking to the very end is allowed, past it is not. That keeps at_ within the string, so the
    // subtraction in ReadCb cannot wrap.
    if (to < 0 || to > int64_t(s->bytes_->size())) return -1;
    s->at_ = size_t(to);
    return 0;
  }
  static long TellCb(void* self) { return long(static_cast<OggStream*>(self)->at_); }

  std::shared_ptr<const std::string> bytes_;
  size_t at_ = 0;
  OggVorbis_File file_{};
  bool open_ = false;
};

// MP3 through libmpg123, fed the whole encoded buffer, decoding to float.
class Mp3Stream final : public SourceStream {
 public:
  static Result<std::unique_ptr<SourceStream>> Open(std::shared_ptr<const std::string> bytes) {
    using R = Result<std::unique_ptr<SourceStream>>;
    static std::once_flag once;
    // The library's setup runs once per process, however many streams open and from whichever
    // thread.
    std::call_once(once, [] { mpg123_init(); });
    auto s = std::make_unique<Mp3Stream>();
    int err = 0;
    s->h_ = mpg123_new(nullptr, &err);
    if (!s->h_) return R::Fail("the MP3 decoder cannot start");
    mpg123_param(s->h_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats, then allows each rate the library knows with float samples
    // only. The file's own rate is kept and ConvertingStream does the resampling.
    mpg123_format_none(s->h_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(s->h_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The whole file is fed at once, so a later request for more input means the end. The library
    // copies what it is fed, which is why this stream holds no reference to bytes.
    if (mpg123_open_feed(s->h_) != MPG123_OK ||
        mpg123_feed(s->h_, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()) !=
            MPG123_OK)
      return R::Fail("the MP3 decoder refused the data");
    // The first frame tells the format; data with no frame in it is not MP3.
    unsigned char probe[1];
    size_t got = 0;
    // A read of zero bytes parses up to the first frame and reports its format without using up
    // any sound.
    int r = mpg123_read(s->h_, probe, 0, &got);
    if (r != MPG123_NEW_FORMAT) return R::Fail("not audio (no MP3 frame found)");
    long rate = 0;
    int ch = 0, enc = 0;
    mpg123_getformat(s->h_, &rate, &ch, &enc);
    if (ch < 1 || ch > 2 || rate < kMinRate || rate > kMaxRate || enc != MPG123_ENC_FLOAT_32)
      return R::Fail("unsupported MP3 format");
    s->rate = int(rate);
    s->channels = ch;
    const off_t total = mpg123_length(s->h_);
    // Zero or an error code becomes -1, and DecodeClip then learns the length by decoding.
    s->frames = total > 0 ? int64_t(total) : -1;
    return R(std::move(s));
  }
  ~Mp3Stream() override {
    if (h_) mpg123_delete(h_);
  }

  size_t Read(float* out, size_t frames) override {
    // mpg123_read counts bytes, not frames.
    const size_t want = frames * channels * sizeof(float);
    size_t done = 0;
    for (int round = 0; round < 64 && done < want && !ended_; ++round) {
      size_t got = 0;
      const int r =
          mpg123_read(h_, reinterpret_cast<unsigned char*>(out) + done, want - done, &got);
      // Counted before the status is looked at, so sound delivered along with a final status is
      // kept.
      done += got;
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int ch = 0, enc = 0;
        mpg123_getformat(h_, &rate, &ch, &enc);
        // The caller's buffer is laid out for the first format, so a change of rate or channels
        // ends the sound. A report of the same format just goes on.
        if (rate != this->rate || ch != channels) ended_ = true;
      } else if (r != MPG123_OK) {
        ended_ = true;  // MPG123_NEED_MORE: all fed data is decoded; anything else: an error
      }
    }
    const size_t n = done / (sizeof(float) * channels);
    for (size_t i = 0; i < n * channels; ++i)
      out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
    return n;
  }

 private:
  mpg123_handle* h_ = nullptr;
  bool ended_ = false;
};

Result<std::unique_ptr<SourceStream>> OpenSource(std::shared_ptr<const std::string> bytes) {
  std::string_view b = *bytes;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE")
    return WavStream::Open(std::move(bytes));
  if (b.size() >= 4 && b.substr(0, 4) == "OggS") return OggStream::Open(std::move(bytes));
  const bool id3 = b.size() >= 3 && b.substr(0, 3) == "ID3";
  // An MP3 frame starts with eleven set bits: FF FB passes, as FB & E0 is E0. Other data can pass
  // too, so Mp3Stream::Open still has to find a real frame.
  const bool sync = b.size() >= 2 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0;
  if (id3 || sync) return Mp3Stream::Open(std::move(bytes));
  return Result<std::unique_ptr<SourceStream>>::Fail("not audio (neither WAV, Ogg nor MP3)");
}

// Source frames to mixer frames: channels folded to stereo (even channels left, odd right),
// the rate changed by linear interpolation between neighbouring frames.
class ConvertingStream final : public MixStream {
 public:
  // step_ is the number of source frames per output frame: 44100 / 48000 = 0.91875. It reads src_,
  // not the moved-from src, so src_ must stay declared before step_.
  explicit ConvertingStream(std::unique_ptr<SourceStream> src)
      : src_(std::move(src)), step_(double(src_->rate) / kMixRate) {
    chunk_.resize(size_t(kChunk) * src_->channels);
  }

  // Interpolates between a_ and b_, with pos_ the way from one to the other. At half the mixer's
  // rate, source frames 0 and 1 give 0, 0.5, 1, 1: the last frame is held until pos_ reaches 1
  // again.
  size_t Read(float* out, size_t frames) override {
    if (!primed_) {
      primed_ = true;
      if (!Next(a_)) {
        last_ = true;
        // With last_ set and pos_ at 1, later calls on an empty source return 0 as well.
        pos_ = 1.0;
        return 0;
      }
      if (!Next(b_)) {
        std::copy(a_, a_ + 2, b_);
        last_ = true;
      }
    }
    size_t i = 0;
    for (; i < frames; ++i) {
      // Steps above 1 pass several source frames per output frame, so this is a loop: at 96000 it
      // runs twice.
      while (pos_ >= 1.0) {
        if (last_) return i;
        std::copy(b_, b_ + 2, a_);
        // After the final frame b_ repeats a_, so there is no fade towards stale data.
        if (!Next(b_)) {
          std::copy(a_, a_ + 2, b_);
          last_ = true;
        }
        pos_ -= 1.0;
      }
      const float t = float(pos_);
      out[2 * i] = a_[0] + (b_[0] - a_[0]) * t;
      out[2 * i + 1] = a_[1] + (b_[1] - a_[1]) * t;
      pos_ += step_;
    }
    return i;
  }

 private:
  static constexpr int kChunk = 1024;

  // Hands out one stereo frame from the chunk, refilling it when used up. Once the source has
  // returned 0, ended_ keeps it from being asked again.
  bool Next(float* frame) {
    if (at_ == have_) {
      have_ = ended_ ? 0 : src_->Read(chunk_.data(), kChunk);
      at_ = 0;
      if (have_ == 0) {
        ended_ = true;
        return false;
      }
    }
    const int ch = src_->channels;
    const float* f = chunk_.data() + at_ * ch;
    ++at_;
    if (ch == 1) {
      frame[0] = frame[1] = f[0];
      return true;
    }
    // Each side is averaged over its own channels, so folding cannot exceed full scale. With 5
    // channels left is (0 + 2 + 4) / 3 and right (1 + 3) / 2; mono has returned above, so ch / 2
    // is not zero.
    float l = 0, r = 0;
    for (int c = 0; c < ch; ++c) (c % 2 ? r : l) += f[c];
    frame[0] = l / float((ch + 1) / 2);
    frame[1] = r / float(ch / 2);
    return true;
  }

  std::unique_ptr<SourceStream> src_;
  double step_;
  double pos_ = 0;
  float a_[2] = {0, 0}, b_[2] = {0, 0};
  bool primed_ = false, last_ = false, ended_ = false;
  std::vector<float> chunk_;
  size_t at_ = 0, have_ = 0;
};

}  // namespace

Result<std::shared_ptr<const ClipSamples>> DecodeClip(std::string_view bytes) {
  using R = Result<std::shared_ptr<const ClipSamples>>;
  // A copy of the input, since a streamed clip keeps its bytes after the caller's view is gone.
  auto shared = std::make_shared<const std::string>(bytes);
  auto src = OpenSource(shared);
  if (!src) return R::Fail(src.error());
  const double ratio = double(kMixRate) / (*src)->rate;
  // The length in mixer frames: 441000 frames at 44100 become 480000. -1 means unknown.
  const int64_t estimate = (*src)->frames >= 0 ? int64_t((*src)->frames * ratio) : -1;
  auto clip = std::make_shared<ClipSamples>();
  // Known to be long: the clip is returned without decoding any of its sound.
  if (estimate > kMaxWholeFrames) {
    clip->encoded = std::move(shared);
    clip->frames = estimate;
    return R(std::shared_ptr<const ClipSamples>(std::move(clip)));
  }
  ConvertingStream conv(std::move(*src));
  if (estimate > 0) clip->pcm.reserve(size_t(estimate + 2) * kMixChannels);
  constexpr size_t kBlock = 4096;
  // A length the header did not tell (or told wrong) stops the whole decode at the limit, and
  // the clip streams after all.
  for (int64_t n = 0; n <= kMaxWholeFrames;) {
    const size_t at = clip->pcm.size();
    clip->pcm.resize(at + kBlock * kMixChannels);
    const size_t got = conv.Read(clip->pcm.data() + at, kBlock);
    clip->pcm.resize(at + got * kMixChannels);
    n += int64_t(got);
    // A short block marks the end of the sound. None at all counts as a failure, not as an empty
    // clip.
    if (got < kBlock) {
      if (n == 0) return R::Fail("no sound decoded");
      clip->frames = n;
      clip->pcm.shrink_to_fit();
      return R(std::shared_ptr<const ClipSamples>(std::move(clip)));
    }
  }
  // Gives back the partly decoded sound; setting encoded is what makes the clip count as streamed.
  clip->pcm = {};
  clip->encoded = std::move(shared);
  clip->frames = estimate > 0 ? estimate : kMaxWholeFrames;
  return R(std::shared_ptr<const ClipSamples>(std::move(clip)));
}

// Each call builds its own decoder over the shared bytes, so voices playing the same clip keep
// separate places in it.
std::unique_ptr<MixStream> OpenStream(const ClipSamples& clip) {
  if (!clip.encoded) return nullptr;
  auto src = OpenSource(clip.encoded);
  if (!src) return nullptr;
  return std::make_unique<ConvertingStream>(std::move(*src));
}

Result<std::shared_ptr<const ClipSamples>> SamplesOf(AudioClip& clip) {
  using R = Result<std::shared_ptr<const ClipSamples>>;
  if (clip.samples) return R(clip.samples);
  // A non-empty decodeError marks a clip already tried, which spares a second decode and a second
  // warning.
  if (!clip.decodeError.empty()) return R::Fail(clip.decodeError);
  auto decoded = DecodeClip(clip.encoded);
  if (!decoded) {
    clip.decodeError = decoded.error();
    Log::Warning("audio clip '" + clip.GetName() + "' does not decode: " + decoded.error());
    return decoded;
  }
  clip.samples = *decoded;
  return decoded;
}

}  // namespace engine::audio
