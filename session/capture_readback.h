#pragma once
// Reading the frame about to be presented into a buffer that BMP files and the
// frame hash take as it is: BGR bytes, rows bottom-up, each row padded to a
// multiple of 4. The read changes pack and read state only for its duration and
// puts every value back; the game never sees it.
#include <cstddef>
#include <cstdint>

#include "render/gl_pack_state.h"

namespace tamrisk {

// The GL 3.2 entry points the read-back uses, with GL's argument types.
struct CaptureGl {
  void (*getIntegerv)(uint32_t name, int32_t* values) = nullptr;
  void (*readPixels)(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     void* pixels) = nullptr;
  void (*pixelStorei)(uint32_t name, int32_t value) = nullptr;
  void (*readBuffer)(uint32_t mode) = nullptr;
  void (*bindFramebuffer)(uint32_t target, uint32_t framebuffer) = nullptr;
  void (*bindBuffer)(uint32_t target, uint32_t buffer) = nullptr;
};

namespace capture_gl {
constexpr uint32_t kViewport = 0x0BA2;
constexpr uint32_t kReadFramebuffer = 0x8CA8;
constexpr uint32_t kReadFramebufferBinding = 0x8CAA;
constexpr uint32_t kReadBuffer = 0x0C02;
constexpr uint32_t kPixelPackBuffer = 0x88EB;
constexpr uint32_t kPixelPackBufferBinding = 0x88ED;
constexpr uint32_t kPackRowLength = gl_pack::kRowLength;
constexpr uint32_t kPackSkipRows = gl_pack::kSkipRows;
constexpr uint32_t kPackSkipPixels = gl_pack::kSkipPixels;
constexpr uint32_t kPackAlignment = gl_pack::kAlignment;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kBgr = 0x80E0;
constexpr uint32_t kUnsignedByte = 0x1401;
}  // namespace capture_gl

// Capacity a buffer of the given size grows to for need bytes: unchanged when
// it is large enough, else the larger of need and one and a half times it.
size_t GrownCapacity(size_t capacity, size_t need);

// The pixel buffer kept between captures: it grows, never shrinks. A failed
// allocation keeps the old buffer and reports false (that capture is skipped).
class CaptureBuffer {
 public:
  using Allocate = uint8_t* (*)(size_t bytes);  // new[]-compatible; null on failure

  CaptureBuffer();
  explicit CaptureBuffer(Allocate allocate) : allocate_(allocate) {}
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  bool Reserve(size_t need);
  uint8_t* Data() const { return data_; }
  size_t Capacity() const { return capacity_; }

 private:
  Allocate allocate_;
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

struct FrameImage {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t stride = 0;
  const uint8_t* pixels = nullptr;
  size_t size = 0;  // stride × height
};

// Reads the viewport's width × height from (0, 0) of the back buffer of
// framebuffer 0 into the buffer (zeroed first, so row padding is 0). False,
// with no GL state touched, when the viewport is outside 1 to 16384 in either
// direction or the buffer cannot grow.
bool ReadBackFrame(const CaptureGl& gl, CaptureBuffer& buffer, FrameImage& out);

}  // namespace tamrisk
