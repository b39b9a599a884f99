// A buffer from the heap whose allocation is a status, never an exception: where memory
// is short, the writer that asks for one reports InsufficientMemory before it has made or
// changed anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "storage/status.h"

namespace storage {

class ByteBuffer {
 public:
  // size zeroed bytes; InsufficientMemory when the heap has no room for them.
  static Result<ByteBuffer> Allocate(std::size_t size) {
    ByteBuffer buffer;
    buffer.bytes_.reset(new (std::nothrow) uint8_t[size]());
    if (buffer.bytes_ == nullptr) return Status::InsufficientMemory;
    buffer.size_ = size;
    return buffer;
  }

  std::span<uint8_t> Bytes() { return {bytes_.get(), size_}; }
  std::span<const uint8_t> Bytes() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  ByteBuffer() = default;

  std::unique_ptr<uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace storage
