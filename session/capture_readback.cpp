/*
 * Copies the back buffer into a reusable buffer and lends it out as a FrameImage. ReadBackFrame
 * checks the size and reserves memory before it changes any GL state, so its early returns have
 * nothing to restore.
 */
#include "session/capture_readback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/gl_pack_state.h"
#include "session/capture_config.h"

namespace tamrisk {
namespace {

uint8_t* NewBytes(size_t bytes) { return new (std::nothrow) uint8_t[bytes]; }

int32_t GetInteger(const CaptureGl& gl, uint32_t name) {
  int32_t value = 0;
  gl.getIntegerv(name, &value);
  return value;
}

// What the read-back changes, as it found it. The read buffer is framebuffer
// 0's: each framebuffer keeps its own, and only framebuffer 0's is changed.
struct ReadState {
  int32_t readFramebuffer, readBuffer, packBuffer;
};

}  // namespace

// From 100 bytes, a need of 120 grows to 150 and a need of 400 to 400.
size_t GrownCapacity(size_t capacity, size_t need) {
  if (need <= capacity) return capacity;
  return std::max(need, capacity + capacity / 2);
}

CaptureBuffer::CaptureBuffer() : allocate_(NewBytes) {}

CaptureBuffer::~CaptureBuffer() { delete[] data_; }

// Growing discards the old contents and invalidates earlier Data() pointers. The new block is
// obtained before the old one is freed, so a failure leaves the buffer usable.
bool CaptureBuffer::Reserve(size_t need) {
  const size_t grown = GrownCapacity(capacity_, need);
  if (grown == capacity_) return true;
  uint8_t* bigger = allocate_(grown);
  if (bigger == nullptr) return false;
  delete[] data_;
  data_ = bigger;
  capacity_ = grown;
  return true;
}

bool ReadBackFrame(const CaptureGl& gl, CaptureBuffer& buffer, FrameImage& out) {
  using namespace capture_gl;
  int32_t viewport[4] = {};
  gl.getIntegerv(kViewport, viewport);
  const int32_t width = viewport[2], height = viewport[3];
  if (width < 1 || width > kMaxCaptureSide || height < 1 || height > kMaxCaptureSide) return false;
  const uint32_t stride = CaptureStride(width);
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (!buffer.Reserve(size)) return false;
  // The read does not write the row padding, but the frame hash covers it: leftover bytes would
  // give equal frames different hashes.
  std::memset(buffer.Data(), 0, size);

  ReadState saved{};
  saved.readFramebuffer = GetInteger(gl, kReadFramebufferBinding);
  gl.bindFramebuffer(kReadFramebuffer, 0);
  // Asked only after framebuffer 0 is bound, since the answer belongs to the bound framebuffer.
  saved.readBuffer = GetInteger(gl, kReadBuffer);
  saved.packBuffer = GetInteger(gl, kPixelPackBufferBinding);
  gl.readBuffer(kBack);
  // With a pack buffer bound, readPixels would take the pointer as an offset into that buffer.
  gl.bindBuffer(kPixelPackBuffer, 0);
  const PackStore pack = SetDefaultPackStore(gl);
  gl.readPixels(0, 0, width, height, kBgr, kUnsignedByte, buffer.Data());

  RestorePackStore(gl, pack);
  gl.bindBuffer(kPixelPackBuffer, static_cast<uint32_t>(saved.packBuffer));
  // Must come before the old framebuffer is bound again, or it would change that one's read
  // buffer.
  gl.readBuffer(static_cast<uint32_t>(saved.readBuffer));
  gl.bindFramebuffer(kReadFramebuffer, static_cast<uint32_t>(saved.readFramebuffer));

  // The image borrows the buffer's memory and holds until the next capture overwrites or replaces
  // it.
  out = {width, height, stride, buffer.Data(), size};
  return true;
}

}  // namespace tamrisk
