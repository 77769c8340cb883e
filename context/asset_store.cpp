/*
 * Looks up built-in assets and policy hashes by key in sorted tables and unpacks asset streams.
 * Both lookups go through find_by_key; get then hands the stream it found to decompress, which
 * returns either the complete content or nothing. The store holds spans, not copies, so the tables
 * must outlive it and the views it returns.
 */
#include "context/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tarmel {
namespace {

// The decoder reads and writes through buffers of this size.
constexpr std::size_t DECODE_BUFFER_SIZE = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes a whole Brotli stream; nothing when it is corrupt or ends early.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, DECODE_BUFFER_SIZE> input;
  std::array<std::uint8_t, DECODE_BUFFER_SIZE> output;

  std::size_t consumed = 0;  // bytes of `compressed` copied into `input` so far
  // Starting with no input makes the first decoder call ask for some, so the refill branch below
  // also does the first fill. An empty stream fails there at once.
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  while (true) {
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Taken over before the result is examined, because the call that reports success may also
    // have produced the last bytes. The output buffer can then be reused from its start.
    out.insert(out.end(), output.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The unread input stays where next_in and available_in point; the next round only offers
        // fresh output space.
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: {
        if (consumed == compressed.size()) return std::nullopt;  // the stream ends early
        // The decoder has used up its input when it asks for more, so the buffer may be
        // overwritten. A 10000-byte stream arrives in chunks of 4096, 4096 and 1808 bytes.
        const std::size_t chunk = std::min(input.size(), compressed.size() - consumed);
        std::memcpy(input.data(), compressed.data() + consumed, chunk);
        consumed += chunk;
        available_in = chunk;
        next_in = input.data();
        break;
      }
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

template <typename Entry>
const Entry* find_by_key(std::span<const Entry> entries, std::string_view key) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first entry not below the key, which need not be equal: with "/a" and
  // "/c" stored, a search for "/b" lands on "/c" and must give null.
  return it != entries.end() && it->key == key ? &*it : nullptr;
}

}  // namespace

AssetStore::AssetStore(std::span<const Asset> assets,
                       std::span<const std::string_view> global_hashes,
                       std::span<const PagePolicyHashes> page_hashes)
    : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
  const Asset* asset = find_by_key(assets_, key);
  if (asset == nullptr) return std::nullopt;
  return decompress(asset->compressed);
}

std::vector<std::string_view> AssetStore::policy_hashes(std::string_view key) const {
  std::vector<std::string_view> hashes(global_hashes_.begin(), global_hashes_.end());
  // A page without an entry of its own gets just the global hashes. Duplicates between the two
  // lists are kept.
  if (const PagePolicyHashes* page = find_by_key(page_hashes_, key)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace tarmel
