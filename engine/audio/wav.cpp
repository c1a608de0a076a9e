/*
 * Converts between WAV bytes and 16-bit mono samples. Reading walks the chunks of a file held in
 * memory, and ReadWavFile only adds the loading and puts the path before the reason. Writing is a
 * stream: Open reserves the header, Append adds samples behind it, and Close returns to fill in
 * the sizes once they are known. A failed write does not stop the stream; failed_ remembers it for
 * Close to report.
 */
#include "engine/audio/wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/platform/paths.h"

namespace engine::audio {

namespace {

// The top byte is widened to unsigned first, since shifting 0x80 or more into the sign bit of an
// int would overflow.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// G.711 mu-law: a sign, a 3-bit exponent and a 4-bit mantissa, stored inverted.
int16_t FromMuLaw(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  const int exponent = (code >> 4) & 7;
  // 0x84 is the bias added before the shift and taken off after it. Code 0x80 inverts to 0x7F:
  // exponent 7, mantissa 15, (120 + 132) << 7 is 32256, less 132 gives 32124. Code 0xFF gives 0.
  const int magnitude = ((((code & 0x0F) << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

constexpr size_t kHeaderSize = 44;

void Header(uint8_t* h, int rate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36: 100 samples are 200 data bytes
  // and give 236.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

// On failure out.rate may already hold the file's rate, so use out only after true.
bool ParseWav(const uint8_t* data, size_t size, PcmSound& out, std::string* error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF/WAVE file");
  bool haveFormat = false, muLaw = false;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint32_t chunk = Le32(data + at + 4);
    const uint8_t* body = data + at + 8;
    const size_t available = size - at - 8;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (chunk < 16 || available < 16) return Fail(error, "the format chunk is cut short");
      const uint16_t format = Le16(body), bits = Le16(body + 14);
      muLaw = format == 7;
      if (format != 1 && !muLaw) return Fail(error, "neither PCM nor mu-law");
      if (Le16(body + 2) != 1) return Fail(error, "not mono");
      if (bits != (muLaw ? 8 : 16)) return Fail(error, muLaw ? "mu-law not 8-bit" : "PCM not 16-bit");
      out.rate = static_cast<int>(Le32(body + 4));
      if (out.rate < 1000 || out.rate > 192000) return Fail(error, "sample rate out of range");
      haveFormat = true;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data before the format chunk");
      // A length running past the end is cut to the bytes present, so a shortened file still
      // yields its samples.
      const size_t bytes = std::min<size_t>(chunk, available);
      if (muLaw) {
        out.samples.resize(bytes);
        for (size_t i = 0; i < bytes; ++i) out.samples[i] = FromMuLaw(body[i]);
      } else {
        // An odd last byte is dropped: 5 bytes make 2 samples.
        out.samples.resize(bytes / 2);
        for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(Le16(body + 2 * i));
      }
      return true;
    }
    // Chunks are padded to even length: one of 5 bytes moves on by 8 + 5 + 1 = 14. Unknown chunks
    // are skipped this way.
    at += 8 + static_cast<size_t>(chunk) + (chunk & 1);
  }
  return Fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

bool ReadWavFile(const std::string& path, PcmSound& out, std::string* error) {
  std::string bytes, why;
  if (!platform::ReadWholeFile(path, bytes, &why)) return Fail(error, path + ": " + why);
  if (!ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, &why))
    return Fail(error, path + ": " + why);
  return true;
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, int rate, std::string* error) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Fail(error, path + ": cannot be written: " + std::strerror(errno));
  uint8_t h[kHeaderSize];
  // The length is still unknown; this header holds the first 44 bytes so that samples land behind
  // it.
  Header(h, rate, 0);
  written_ = 0;
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  rate_ = rate;
  return true;
}

void WavWriter::Append(const float* samples, int count) {
  if (!file_) return;
  int16_t chunk[256];
  while (count > 0) {
    const int n = std::min(count, 256);
    for (int i = 0; i < n; ++i) {
      const float s = std::clamp(samples[i], -1.0f, 1.0f);
      // Scaling by 32767 keeps both ends in range: 1 becomes 32767 and -1 becomes -32767.
      const auto v = static_cast<int16_t>(std::lround(s * 32767.0f));
      uint8_t* b = reinterpret_cast<uint8_t*>(&chunk[i]);
      // The sample is rewritten in place as little-endian bytes, whatever the host's order.
      Put16(b, static_cast<uint16_t>(v));
    }
    if (std::fwrite(chunk, 2, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) failed_ = true;
    written_ += n;
    samples += n;
    count -= n;
  }
}

bool WavWriter::Close() {
  // A second call, such as the destructor's after an explicit Close, just repeats the result.
  if (!file_) return !failed_;
  uint8_t h[kHeaderSize];
  // The header adds 36 to this in 32 bits, so the cap of 4294967259 keeps that sum from wrapping.
  const int64_t bytes = std::min<int64_t>(written_ * 2, 0xFFFFFFFFll - 36);
  Header(h, rate_, static_cast<uint32_t>(bytes));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  // Closing flushes what is still buffered, so a full disk may show only here.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace engine::audio
