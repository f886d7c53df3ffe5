/*
 * Turns a request path into the bytes and type of a page file. find_asset picks an entry from the
 * table, then content_type_of works from its key and decompress_asset from its data. The lookup
 * returns a pointer into the caller's vector, valid only while that vector is unchanged.
 */
#include "config/embedded_assets.h"

#include <brotli/decode.h>

namespace tavro::config {
namespace {

const EmbeddedAsset* exact(const std::vector<EmbeddedAsset>& assets, std::string_view key) {
  for (const auto& asset : assets) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedAsset* find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path) {
  if (path.empty() || path == "/") return exact(assets, "/index.html");
  std::string key(path);
  if (key.front() != '/') key.insert(key.begin(), '/');
  // For "docs" the candidates are "/docs", "/docs.html" and "/docs/index.html"; the first hit
  // wins, so an exact file beats a page of the same name.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if (const auto* found = exact(assets, candidate)) return found;
  }
  // Null comes back only when the table has no /index.html either.
  return exact(assets, "/index.html");
}

std::string_view content_type_of(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},    {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},    {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".md", "text/markdown"}, {".txt", "text/plain"},        {".wasm", "application/wasm"},
  };
  // Matching is case-sensitive, and the leading dot keeps "a.mjs" from matching ".js".
  for (const auto& t : kTypes) {
    if (ends_with(key, t.extension)) return t.type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  size_t available_in = asset.size;
  const uint8_t* next_in = asset.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The decoder advances next_in and available_in itself, so each pass resumes where the last
  // stopped. Truncated input ends the loop as a request for more input, which counts as failure
  // below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appends only what was written: with 46608 bytes left free, 18928 are added.
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  // Released before the result is tested, so both returns free the decoder.
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace tavro::config
