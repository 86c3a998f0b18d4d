#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "base/format.h"
#include "base/text.h"
#include "httpx/exchange.h"
#include "httpx/exchange_clock.h"
#include "httpx/winhttp/internet_handle.h"
#include "httpx/winhttp/proxy_route.h"
#include "httpx/winhttp/winhttp_error.h"
#include "os/windows/wide.h"

namespace vorlan::httpx {
namespace {

using os::windows::Narrow;
using os::windows::Widen;
using winhttp::InternetHandle;

// WinHTTP's own time limits end this much after the deadline, so that an
// exchange running out of time fails as the deadline says, not as a
// WinHTTP time-out.
constexpr auto kTimeoutMargin = std::chrono::seconds(1);
constexpr DWORD kReadSize = 64 * 1024;
constexpr DWORD kNotifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                 WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                 WINHTTP_CALLBACK_FLAG_HANDLES;

using Phase = ExchangePhase;

Error lastError() { return Error(winhttp::WinHttpErrorText(::GetLastError())); }

// One request and what WinHTTP's callbacks said about it. Callbacks come on
// WinHTTP's threads until the request handle is closed, and the last one
// (HANDLE_CLOSING) frees the hop: one given up while an operation is
// pending lives on for as long as WinHTTP may still write into its buffer.
struct Hop {
  std::mutex mutex;
  std::condition_variable changed;
  bool pending = false;    // an operation awaits its completion
  DWORD error = 0;         // of the last completion; 0 for success
  DWORD secure_flags = 0;  // which certificate checks failed
  DWORD read = 0;          // bytes the last read completion left in `buffer`
  char buffer[kReadSize];

  void Begin() {
    const std::lock_guard lock(mutex);
    pending = true;
    error = 0;
    read = 0;
  }

  void Complete(DWORD result, DWORD bytes) {
    {
      const std::lock_guard lock(mutex);
      pending = false;
      error = result;
      read = bytes;
    }
    changed.notify_all();
  }

  static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                DWORD length) {
    auto* hop = reinterpret_cast<Hop*>(context);
    if (hop == nullptr) return;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: hop->Complete(0, 0); break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: hop->Complete(0, length); break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        hop->Complete(static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE: {
        const std::lock_guard lock(hop->mutex);
        hop->secure_flags |= *static_cast<const DWORD*>(info);
        break;
      }
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: delete hop; break;
      default: break;
    }
  }
};

// A header of the response, or nullopt when it has none.
std::optional<std::wstring> queryHeader(HINTERNET request, DWORD info) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

class WinHttpExchange final : public Exchange {
 public:
  WinHttpExchange(const Context& ctx, std::optional<Context::Clock::time_point> deadline)
      : clock_(ctx, deadline) {}
  ~WinHttpExchange() override { Abandon(); }

  WinHttpExchange(const WinHttpExchange&) = delete;
  WinHttpExchange& operator=(const WinHttpExchange&) = delete;

  Status Init(const TransportSettings& transport);
  Result<ResponseHead> Send(const Request& request) override;
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  Result<HINTERNET> SessionFor(const URL& url);
  Status OpenHop(const Request& request);
  Status SetHopOptions();
  Status Await(Phase phase);
  Status Fail(const Error& error);
  void Abandon();

  ExchangeClock clock_;
  std::vector<winhttp::ProxyRoute> routes_;
  // One session per proxy of the test route; "" is the session without one.
  std::map<std::string, InternetHandle> sessions_;
  InternetHandle connection_;
  // The hop in flight; closing request_ hands hop_ over to its callbacks.
  HINTERNET request_ = nullptr;
  Hop* hop_ = nullptr;
  std::size_t position_ = 0;  // in hop_->buffer
  std::size_t available_ = 0;
  bool ended_ = false;
  std::optional<Error> failure_;  // ends the body of the hop
};

Status WinHttpExchange::Init(const TransportSettings& transport) {
  VORLAN_TRY_ASSIGN(routes_, winhttp::ParseProxyRoutes(transport.ConnectTo));
  // Trust comes from the system store alone: WinHTTP takes no extra
  // anchors, so ExtraCAFiles is left to the builds that can use it.
  return Ok();
}

Result<HINTERNET> WinHttpExchange::SessionFor(const URL& url) {
  const std::string proxy = winhttp::ProxyFor(routes_, url).value_or("");
  InternetHandle& session = sessions_[proxy];
  if (session) return session.get();
  // A proxy is set when the session opens: wine ignores one set on a
  // request.
  const std::wstring name = Widen(proxy);
  session.reset(::WinHttpOpen(
      nullptr,
      proxy.empty() ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
      proxy.empty() ? WINHTTP_NO_PROXY_NAME : name.c_str(), WINHTTP_NO_PROXY_BYPASS,
      WINHTTP_FLAG_ASYNC));
  if (!session) return lastError();
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols)) {
    // Systems without TLS 1.3 refuse the whole set.
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (::GetLastError() != ERROR_INVALID_PARAMETER ||
        !::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                            sizeof protocols)) {
      const Error error = lastError();
      session.reset();
      return error;
    }
  }
  return session.get();
}

Result<ResponseHead> WinHttpExchange::Send(const Request& request) {
  Abandon();
  VORLAN_TRY(clock_.Check(Phase::kHead));
  const URL& url = request.URL;
  if (url.Scheme != "https" && url.Scheme != "http") {
    return Errorf("unsupported protocol scheme %q", url.Scheme);
  }
  if (url.Hostname().empty()) return Error("no host in request URL");
  long long port = url.Scheme == "https" ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!url.Port().empty() && (!text::ParseInt64(url.Port(), port) || port <= 0 || port > 65535)) {
    return Errorf("invalid port %q", url.Port());
  }
  VORLAN_TRY_ASSIGN(HINTERNET session, SessionFor(url));
  connection_.reset(::WinHttpConnect(session, Widen(url.Hostname()).c_str(),
                                     static_cast<INTERNET_PORT>(port), 0));
  if (!connection_) return lastError();
  VORLAN_TRY(OpenHop(request));
  VORLAN_TRY(SetHopOptions());

  std::wstring headers;
  for (const auto& [name, value] : request.Header) headers += Widen(name + ": " + value + "\r\n");
  hop_->Begin();
  if (!::WinHttpSendRequest(request_,
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(hop_))) {
    VORLAN_TRY(Fail(lastError()));
  }
  VORLAN_TRY(Await(Phase::kHead));
  hop_->Begin();
  if (!::WinHttpReceiveResponse(request_, nullptr)) VORLAN_TRY(Fail(lastError()));
  VORLAN_TRY(Await(Phase::kHead));

  ResponseHead head;
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!::WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    VORLAN_TRY(Fail(lastError()));
  }
  head.StatusCode = static_cast<int>(code);
  if (const auto reason = queryHeader(request_, WINHTTP_QUERY_STATUS_TEXT)) {
    head.Reason = std::string(text::TrimSpace(Narrow(*reason)));
  }
  if (const auto location = queryHeader(request_, WINHTTP_QUERY_LOCATION)) {
    head.Location = std::string(text::TrimSpace(Narrow(*location)));
  }
  return head;
}

Status WinHttpExchange::OpenHop(const Request& request) {
  // The URL's text is encoded already; WinHTTP must send it as it is.
  HINTERNET handle = ::WinHttpOpenRequest(
      connection_.get(), Widen(request.Method).c_str(), Widen(request.URL.RequestURI()).c_str(),
      nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
          (request.URL.Scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
  if (handle == nullptr) return lastError();
  auto* hop = new Hop;
  auto context = reinterpret_cast<DWORD_PTR>(hop);
  if (!::WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      ::WinHttpSetStatusCallback(handle, &Hop::OnStatus, kNotifications, 0) ==
          WINHTTP_INVALID_STATUS_CALLBACK) {
    const Error error = lastError();
    // Without a callback nothing else frees the hop.
    ::WinHttpCloseHandle(handle);
    delete hop;
    return error;
  }
  request_ = handle;
  hop_ = hop;
  position_ = 0;
  available_ = 0;
  ended_ = false;
  failure_.reset();
  return Ok();
}

Status WinHttpExchange::SetHopOptions() {
  // The client follows redirects itself, checking each hop first; cookies
  // are not kept.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  if (!::WinHttpSetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
    return Fail(lastError());
  }
  if (const auto limit = clock_.Limit()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Context::Clock::now() +
                                                                   kTimeoutMargin);
    const int milliseconds = static_cast<int>(std::clamp<long long>(left.count(), 1, INT_MAX));
    if (!::WinHttpSetTimeouts(request_, milliseconds, milliseconds, milliseconds, milliseconds)) {
      return Fail(lastError());
    }
  }
  return Ok();
}

Result<std::size_t> WinHttpExchange::Read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (failure_) return *failure_;
  if (hop_ == nullptr) return Error("no response to read");
  for (;;) {
    if (position_ < available_) {
      const std::size_t count = std::min(buffer.size(), available_ - position_);
      std::memcpy(buffer.data(), hop_->buffer + position_, count);
      position_ += count;
      return count;
    }
    if (ended_) return EndOfInput();
    VORLAN_TRY(clock_.Check(Phase::kBody));
    hop_->Begin();
    if (!::WinHttpReadData(request_, hop_->buffer, kReadSize, nullptr)) {
      VORLAN_TRY(Fail(lastError()));
    }
    VORLAN_TRY(Await(Phase::kBody));
    position_ = 0;
    available_ = hop_->read;
    ended_ = available_ == 0;
  }
}

Status WinHttpExchange::Await(Phase phase) {
  std::unique_lock lock(hop_->mutex);
  while (hop_->pending) {
    if (Status time = clock_.Check(phase); !time) {
      lock.unlock();
      return Fail(time.error());
    }
    hop_->changed.wait_for(lock, clock_.NextWait());
  }
  const DWORD error = hop_->error;
  const DWORD secure_flags = hop_->secure_flags;
  lock.unlock();
  if (error == 0) return Ok();
  // A WinHTTP time-out at the deadline is the deadline's failure.
  VORLAN_TRY(clock_.Check(phase));
  return Fail(Error(winhttp::WinHttpErrorText(error, secure_flags)));
}

// Gives the hop up and keeps `error` for later reads of its body.
Status WinHttpExchange::Fail(const Error& error) {
  Abandon();
  failure_ = error;
  return error;
}

void WinHttpExchange::Abandon() {
  if (request_ == nullptr) return;
  // Any pending operation ends with it; the hop goes with the last callback.
  ::WinHttpCloseHandle(request_);
  request_ = nullptr;
  hop_ = nullptr;
}

}  // namespace

Result<std::unique_ptr<Exchange>> NewExchange(const TransportSettings& transport,
                                              const Context& ctx,
                                              std::optional<Context::Clock::time_point> deadline) {
  auto exchange = std::make_unique<WinHttpExchange>(ctx, deadline);
  VORLAN_TRY(exchange->Init(transport));
  return std::unique_ptr<Exchange>(std::move(exchange));
}

}  // namespace vorlan::httpx
