// Decoding throughput of captured hook output.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {

constexpr std::size_t kSize = 4 << 20;

std::string ascii_text() {
  std::string text;
  while (text.size() < kSize)
    text += "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\"}}\n";
  return text;
}

// Mostly ASCII, with two-, three- and four-byte characters throughout, as
// hook output with names and symbols has.
std::string mixed_text() {
  std::string text;
  while (text.size() < kSize)
    text +=
        "session caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9 \xE2\x86\x92 live \xE2\x9C\x93 done "
        "\xF0\x9F\x9A\x80\n";
  return text;
}

std::string random_bytes() {
  std::mt19937_64 random(42);
  std::string bytes(kSize, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Valid text comes back as the same buffer, so each round hands it back in.
void decode_valid(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    text = decode_utf8_lossy(std::move(text));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_DecodeAscii(benchmark::State& state) { decode_valid(state, ascii_text()); }
void BM_DecodeMixedValid(benchmark::State& state) { decode_valid(state, mixed_text()); }

void BM_DecodeRandomBytes(benchmark::State& state) {
  const std::string bytes = random_bytes();
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = bytes;
    state.ResumeTiming();
    std::string text = decode_utf8_lossy(std::move(input));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_DecodeAscii);
BENCHMARK(BM_DecodeMixedValid);
BENCHMARK(BM_DecodeRandomBytes);

}  // namespace
}  // namespace autopick
