/*
 * Decompresses a whole in-memory Brotli stream by driving the streaming decoder in a loop and
 * draining each pass through a 16 KiB stack buffer. The decoder state is held by a unique_ptr with
 * a custom deleter, so every return path destroys it.
 */
#include "shell/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace vantrel::shell {

namespace {
struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
}  // namespace

Result<std::string> brotli_decode(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return err("解压页面文件失败: 无法创建解码器");

  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  unsigned char buffer[16384];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // Output is appended before the result is checked, so bytes produced in the same pass as
    // SUCCESS or an error are kept; with 100 bytes of room left, 16284 are appended.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return err("解压页面文件失败: 数据流之后还有多余的字节");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input is handed over at once, so asking for more means the stream was cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return err("解压页面文件失败: 数据流不完整");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return err(std::string("解压页面文件失败: ") +
                   BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace vantrel::shell
