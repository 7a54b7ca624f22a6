#include "support/output_stream.h"

namespace {

class DescriptorStream final : public qxostream {
 public:
  explicit DescriptorStream(std::FILE* file) : file_(file) {}

  void put(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
      std::perror("qxostream write");
    }
  }

 private:
  std::FILE* file_;
};

constexpr size_t MaxNumberText = 32;

}  // namespace

qxostream& qxostream::putLong(long value) { return *this << std::to_string(value); }

qxostream& qxostream::putDouble(double value) {
  char text[MaxNumberText];
  std::snprintf(text, sizeof text, "%g", value);
  return *this << text;
}

qxostream& qxostream::putPointer(const void* pointer) {
  char text[MaxNumberText];
  std::snprintf(text, sizeof text, "%p", pointer);
  return *this << text;
}

qxostream& standardOutput() {
  static DescriptorStream stream(stdout);
  return stream;
}
