/*
 * Carries out HTTP/1.1 requests through libcurl, one hop at a time, on one easy handle driven by
 * one multi handle. Init sets the options that the hops share; Send attaches the easy handle and
 * pumps until OnHeader has seen the final head, and Read then hands out the body. Both callbacks
 * run inside libcurl calls that PumpUntil and Read make, and report back through the fields of the
 * hop in flight. OnBody holds one write in chunk_ and pauses the transfer if another comes before
 * Read has drained it.
 */
#include "httpx/exchange.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/format.h"
#include "base/text.h"
#include "httpx/curl_library.h"
#include "httpx/exchange_clock.h"

namespace vorlan::httpx {
namespace {

// The colon is part of the match, so a longer name such as "Location-Id:" is not taken for this
// header.
constexpr std::string_view kLocation = "location:";
using Phase = ExchangePhase;

// The whole of a PEM file, or nullopt when it cannot be read.
std::optional<std::string> readPEM(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return content.str();
}

class CurlExchange final : public Exchange {
 public:
  CurlExchange(const Context& ctx, std::optional<Context::Clock::time_point> deadline)
      : clock_(ctx, deadline) {}

  // A null curl_ means that LoadCurl failed and nothing was created. Otherwise the easy handle
  // leaves the multi handle before either is cleaned up, and the lists go last because the easy
  // handle points to them. Freeing a null list does nothing.
  ~CurlExchange() override {
    if (curl_ == nullptr) return;
    if (attached_) curl_->multi_remove_handle(multi_, easy_);
    if (multi_ != nullptr) curl_->multi_cleanup(multi_);
    if (easy_ != nullptr) curl_->easy_cleanup(easy_);
    curl_->slist_free_all(headers_);
    curl_->slist_free_all(connect_to_);
  }

  // libcurl holds the address of this object and of its error buffer, so the object must stay
  // where it was made.
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  Status Init(const TransportSettings& transport);
  Result<ResponseHead> Send(const Request& request) override;
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  Status TrustExtraAnchors(const std::vector<std::string>& files);

  template <class Ready>
  Status PumpUntil(Ready ready, Phase phase);
  Error TransferError() const;

  ExchangeClock clock_;
  const CurlLibrary* curl_ = nullptr;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  // True while easy_ is added to multi_; a finished transfer stays attached until the next Send or
  // the destructor.
  bool attached_ = false;
  // libcurl keeps a pointer to this list and to connect_to_ without copying them, so both must
  // outlive the transfers that use them.
  curl_slist* headers_ = nullptr;
  curl_slist* connect_to_ = nullptr;
  std::string trust_bundle_;  // must outlive the transfer that uses it
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // The hop in flight.
  ResponseHead head_;
  bool head_done_ = false;
  // Set once libcurl reports the end of the transfer, whether it succeeded or failed; chunk_ may
  // still hold unread bytes then.
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  // At most one write of the transfer is held; curl keeps the rest while
  // the transfer is paused, so memory stays bounded whatever the body size.
  std::string chunk_;
  // The bytes of chunk_ before this position have been read; when it equals the size, the chunk is
  // drained.
  std::size_t chunk_position_ = 0;
  bool paused_ = false;
};

Status CurlExchange::Init(const TransportSettings& transport) {
  VORLAN_TRY_ASSIGN(curl_, LoadCurl());
  easy_ = curl_->easy_init();
  multi_ = curl_->multi_init();
  if (easy_ == nullptr || multi_ == nullptr) return Error("initialise libcurl: out of memory");
  for (const std::string& entry : transport.ConnectTo) {
    // A failed append returns null and leaves the old list intact, so connect_to_ is overwritten
    // only on success and the destructor can still free it.
    curl_slist* extended = curl_->slist_append(connect_to_, entry.c_str());
    if (extended == nullptr) return Error("initialise libcurl: out of memory");
    connect_to_ = extended;
  }

  // Keeps libcurl from using signals, which would affect the whole process.
  curl_->easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // Never on: it would print the Authorization header.
  curl_->easy_setopt(easy_, CURLOPT_VERBOSE, 0L);
  curl_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_->easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  // The path goes out as the URL holds it, dot segments included.
  curl_->easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
  // A paused HTTP/2 stream keeps taking data up to its large window, so
  // memory would no longer be bounded by what the reader takes; HTTP/1.1
  // leaves the rest in the socket.
  curl_->easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Without this, a proxy's answer to CONNECT would reach OnHeader too, and its blank line could
  // be taken for the end of the server's head.
  curl_->easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_->easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_->easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlExchange::OnHeader);
  curl_->easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_->easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlExchange::OnBody);
  curl_->easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  if (connect_to_ != nullptr) curl_->easy_setopt(easy_, CURLOPT_CONNECT_TO, connect_to_);
  if (!curl_->CABundle.empty()) {
    curl_->easy_setopt(easy_, CURLOPT_CAINFO, curl_->CABundle.c_str());
  }
  if (!transport.ExtraCAFiles.empty()) VORLAN_TRY(TrustExtraAnchors(transport.ExtraCAFiles));
  return Ok();
}

// A trust bundle given as a blob replaces the default one, so the blob
// holds the default bundle followed by the extra anchors.
Status CurlExchange::TrustExtraAnchors(const std::vector<std::string>& files) {
  const char* default_bundle = curl_->CABundle.empty() ? nullptr : curl_->CABundle.c_str();
  // With no bundle set in CABundle, libcurl is asked for the path of its built-in default; the
  // pointer stays null if it has none.
  if (default_bundle == nullptr) curl_->easy_getinfo(easy_, CURLINFO_CAINFO, &default_bundle);
  if (default_bundle != nullptr) {
    if (std::optional<std::string> system = readPEM(default_bundle)) {
      // The added newline keeps the last END line of one file and the first BEGIN line of the next
      // apart when a file lacks a final newline.
      trust_bundle_ = std::move(*system) + "\n";
    }
  }
  for (const std::string& file : files) {
    std::optional<std::string> anchors = readPEM(file);
    // A file without a certificate, an empty one included, makes Init fail and is named in the
    // error.
    if (!anchors || anchors->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      return Errorf("load trust anchors from %s: not a readable PEM file", file);
    }
    trust_bundle_ += *anchors + "\n";
  }
  // NOCOPY makes libcurl read from trust_bundle_ itself, so the string must be complete here and
  // must not change afterwards.
  curl_blob blob{trust_bundle_.data(), trust_bundle_.size(), CURL_BLOB_NOCOPY};
  curl_->easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
  return Ok();
}

Result<ResponseHead> CurlExchange::Send(const Request& request) {
  // The easy handle is detached before its options and header list are replaced. The multi handle
  // stays, so that a later hop can reuse a connection it still keeps open.
  if (attached_) {
    curl_->multi_remove_handle(multi_, easy_);
    attached_ = false;
  }
  head_ = ResponseHead{};
  head_done_ = false;
  finished_ = false;
  result_ = CURLE_OK;
  chunk_.clear();
  chunk_position_ = 0;
  paused_ = false;
  error_buffer_[0] = '\0';
  // Checked after the reset, so that a hop refused here leaves no bytes or result of the previous
  // response behind.
  VORLAN_TRY(clock_.Check(Phase::kHead));

  curl_->slist_free_all(headers_);
  headers_ = nullptr;
  for (const auto& [name, value] : request.Header) {
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_->slist_append(headers_, line.c_str());
    if (extended == nullptr) return Error("out of memory");
    headers_ = extended;
  }
  curl_->easy_setopt(easy_, CURLOPT_URL, request.URL.Text.c_str());
  curl_->easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  // A redirect may change the method, so every hop sets it afresh.
  curl_->easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  // HTTPGET undoes the NOBODY of an earlier HEAD hop but not a custom method. Without this line a
  // GET that follows a DELETE would still go out as DELETE.
  curl_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
  if (request.Method == "HEAD") {
    // NOBODY also tells libcurl to expect no body, which a custom method named HEAD would not do.
    curl_->easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else if (request.Method != "GET") {
    curl_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }
  if (const CURLMcode added = curl_->multi_add_handle(multi_, easy_); added != CURLM_OK) {
    return Error(curl_->multi_strerror(added));
  }
  attached_ = true;

  // The same pump may already have delivered the first body bytes to chunk_; they stay there for
  // Read.
  VORLAN_TRY(PumpUntil([this] { return head_done_; }, Phase::kHead));
  // The transfer ended before a final head was complete. If the head did arrive, a transfer error
  // is left for Read to report after the bytes it holds.
  if (!head_done_) {
    if (result_ != CURLE_OK) return TransferError();
    return Error("server closed the connection without a response");
  }
  return head_;
}

Result<std::size_t> CurlExchange::Read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  for (;;) {
    // Bytes already held are handed out before the clock is checked. With 10000 bytes held and a
    // buffer of 4096, three calls return 4096, 4096 and 1808.
    if (chunk_position_ < chunk_.size()) {
      const std::size_t count = std::min(buffer.size(), chunk_.size() - chunk_position_);
      std::memcpy(buffer.data(), chunk_.data() + chunk_position_, count);
      chunk_position_ += count;
      return count;
    }
    VORLAN_TRY(clock_.Check(Phase::kBody));
    if (paused_) {
      // Resuming hands the held data straight to OnBody.
      paused_ = false;
      // The flag and the chunk are reset before resuming because OnBody can run inside easy_pause:
      // it needs an empty chunk to accept the data, and it may set paused_ again, which a later
      // reset would wipe out.
      chunk_.clear();
      chunk_position_ = 0;
      if (const CURLcode resumed = curl_->easy_pause(easy_, CURLPAUSE_CONT); resumed != CURLE_OK) {
        return Error(curl_->easy_strerror(resumed));
      }
      continue;
    }
    // Reached only with the chunk drained and no pause pending, so neither the error nor the end
    // of input can overtake body bytes.
    if (finished_) {
      if (result_ != CURLE_OK) return TransferError();
      return EndOfInput();
    }
    VORLAN_TRY(
        PumpUntil([this] { return chunk_position_ < chunk_.size() || paused_; }, Phase::kBody));
  }
}

// Drives the transfer until `ready` holds or the transfer ends. Ok therefore does not mean
// success: the caller has to look at finished_ and result_. Errors returned from here come from
// the clock or from the multi handle.
template <class Ready>
Status CurlExchange::PumpUntil(Ready ready, Phase phase) {
  for (;;) {
    VORLAN_TRY(clock_.Check(phase));
    int running = 0;
    if (const CURLMcode performed = curl_->multi_perform(multi_, &running); performed != CURLM_OK) {
      return Error(curl_->multi_strerror(performed));
    }
    int left = 0;
    // The messages are drained before `ready` is tested, so an end that comes in the same step as
    // the awaited data is still recorded.
    while (const CURLMsg* message = curl_->multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
    if (ready() || finished_) return Ok();
    // Wakes on socket activity or after NextWait, whichever is first, so the loop gets back to the
    // clock check even when the server is silent.
    if (const CURLMcode polled = curl_->multi_poll(
            multi_, nullptr, 0, static_cast<int>(clock_.NextWait().count()), nullptr);
        polled != CURLM_OK) {
      return Error(curl_->multi_strerror(polled));
    }
  }
}

Error CurlExchange::TransferError() const {
  // The buffer holds the more detailed text when libcurl wrote one. Send empties it, so a message
  // from an earlier hop cannot appear here.
  if (error_buffer_[0] != '\0') return Error(error_buffer_);
  return Error(curl_->easy_strerror(result_));
}

// Called by libcurl with one complete header line at a time, not null-terminated. Returning
// anything but the full length would abort the transfer.
std::size_t CurlExchange::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto& exchange = *static_cast<CurlExchange*>(self);
  const std::size_t length = size * count;
  // Trailers after the body change nothing.
  if (exchange.head_done_) return length;
  const std::string_view line(data, length);
  // A status line starts a new head, which drops whatever an interim response had set. In
  // "HTTP/1.1 401 Unauthorized" the spaces are at 8 and 12, so the reason starts at 13; without a
  // second space it stays empty.
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 401 Unauthorized": the reason follows the code.
    exchange.head_ = ResponseHead{};
    const std::size_t code_start = line.find(' ');
    const std::size_t reason_start =
        code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
    if (reason_start != std::string_view::npos) {
      exchange.head_.Reason = std::string(text::TrimSpace(line.substr(reason_start + 1)));
    }
    return length;
  }
  // The blank line ends a head, and by then libcurl knows the status code.
  if (text::TrimSpace(line).empty()) {
    long code = 0;
    exchange.curl_->easy_getinfo(exchange.easy_, CURLINFO_RESPONSE_CODE, &code);
    // An interim response: the final one follows.
    if (code >= 100 && code < 200) return length;
    exchange.head_.StatusCode = static_cast<int>(code);
    exchange.head_done_ = true;
    return length;
  }
  // The first Location with a value wins; later ones are ignored.
  if (line.size() > kLocation.size() &&
      EqualFoldASCII(line.substr(0, kLocation.size()), kLocation) &&
      exchange.head_.Location.empty()) {
    exchange.head_.Location = std::string(text::TrimSpace(line.substr(kLocation.size())));
  }
  return length;
}

std::size_t CurlExchange::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto& exchange = *static_cast<CurlExchange*>(self);
  // Returning the pause code means that libcurl keeps these bytes and delivers them again after
  // Read resumes the transfer, so nothing may be taken from `data` here.
  if (exchange.chunk_position_ < exchange.chunk_.size()) {
    exchange.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  exchange.chunk_.assign(data, size * count);
  exchange.chunk_position_ = 0;
  return size * count;
}

}  // namespace

// The exchange is created before Init, so if Init fails halfway the destructor releases what had
// been set up.
Result<std::unique_ptr<Exchange>> NewExchange(const TransportSettings& transport,
                                              const Context& ctx,
                                              std::optional<Context::Clock::time_point> deadline) {
  auto exchange = std::make_unique<CurlExchange>(ctx, deadline);
  VORLAN_TRY(exchange->Init(transport));
  return std::unique_ptr<Exchange>(std::move(exchange));
}

}  // namespace vorlan::httpx
