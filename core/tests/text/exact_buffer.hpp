// A copy of a text in a heap block of exactly its size, with no terminator or spare capacity
// behind it, so that AddressSanitizer reports any read past its end.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

namespace quillmark::testing {

class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view text) : data_(new char[text.size()]), size_(text.size()) {
    if (size_ > 0) std::memcpy(data_.get(), text.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace quillmark::testing
