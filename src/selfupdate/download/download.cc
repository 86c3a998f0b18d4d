// The two kinds of exchange with the release server: small documents read
// into memory under a cap, and the artifact streamed to disk.
#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "crypto/hex.h"
#include "selfupdate/client.h"
#include "selfupdate/download/digest.h"

namespace vorlan::selfupdate {
namespace {

constexpr const char* kUnexpectedURL = "release server redirected to an unexpected URL";

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Result<std::string> Client::getBounded(const Context& ctx, std::string_view url,
                                       std::size_t limit) const {
  VORLAN_TRY_ASSIGN(const httpx::Request request, httpx::NewRequest("GET", url));
  VORLAN_TRY_ASSIGN(const httpx::Response response, exchangeClient(request.URL).Do(ctx, request));
  if (!sameReleaseEndpoint(response.URL, request.URL)) return Error(kUnexpectedURL);
  if (!isSuccess(response.StatusCode)) {
    return Errorf("release server returned HTTP %d", response.StatusCode);
  }
  VORLAN_TRY_ASSIGN(std::string body, httpx::ReadAtMost(*response.Body, limit + 1));
  if (body.size() > limit) return Error("release response exceeds size limit");
  return body;
}

Status Client::download(const Context& ctx, std::string_view url, os::File& dst,
                        const Artifact& artifact) const {
  VORLAN_TRY_ASSIGN(const httpx::Request request, httpx::NewRequest("GET", url));
  Result<httpx::Response> response = exchangeClient(request.URL).Do(ctx, request);
  if (!response) return Errorf("download release: %w", response.error());
  if (!sameReleaseEndpoint(response->URL, request.URL)) return Error(kUnexpectedURL);
  if (!isSuccess(response->StatusCode)) {
    return Errorf("download server returned HTTP %d", response->StatusCode);
  }
  if (artifact.Size < 1 || artifact.Size > kMaxArtifactSize) {
    return Error("release artifact size is out of bounds");
  }

  Reader& body = *response->Body;
  Result<std::unique_ptr<DownloadDigest>> digest = DownloadDigest::Start();
  if (!digest) return Errorf("download release: %w", digest.error());
  std::int64_t copied = 0;
  bool ended = false;
  while (copied < artifact.Size && !ended) {
    // Whole buffers make few large writes; the body arrives in TLS records.
    const std::span<char> buffer = (*digest)->NextBuffer().first(static_cast<std::size_t>(
        std::min<std::int64_t>(DownloadDigest::kBufferSize, artifact.Size - copied)));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      Result<std::size_t> count = body.Read(buffer.subspan(filled));
      if (!count) {
        if (!Is(count.error(), ErrorCode::kEndOfInput)) {
          return Errorf("download release: %w", count.error());
        }
        ended = true;
        break;
      }
      filled += *count;
    }
    if (Status written = dst.Write(std::string_view(buffer.data(), filled)); !written) {
      return Errorf("download release: %w", written.error());
    }
    (*digest)->Submit(filled);
    copied += static_cast<std::int64_t>(filled);
  }
  if (copied < artifact.Size) {
    return Errorf("download size mismatch: got %d, want %d", copied, artifact.Size);
  }

  // One byte past the declared size tells an overlong body without reading it.
  char extra = 0;
  if (Result<std::size_t> more = body.Read(std::span(&extra, 1)); more) {
    return Errorf("download size exceeds declared size %d", artifact.Size);
  } else if (!Is(more.error(), ErrorCode::kEndOfInput)) {
    return Errorf("check release size: %w", more.error());
  }

  Result<std::string> sum = (*digest)->Finish();
  if (!sum) return Errorf("download release: %w", sum.error());
  const std::string computed = crypto::EncodeHex(*sum);
  if (computed != artifact.SHA256) {
    return Errorf("download sha256 mismatch: got %s, want %s", computed, artifact.SHA256);
  }
  return Ok();
}

}  // namespace vorlan::selfupdate
