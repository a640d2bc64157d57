/*
 * Downloads one URL into a file through libcurl's easy interface. Get creates a temporary file in
 * the target's folder and hands curl the WriteBody and Progress callbacks, which share one
 * TTransfer carrying the descriptor and the flags they set. After the transfer it closes the file
 * and picks one failure reason, checking in order a curl error, a status outside 2xx and a failed
 * close. On success it renames the file over the target; otherwise it unlinks it. A stop asked
 * through Stopped is checked first and raises EDownloadStopped instead of EHttpError.
 */
#include "updater/Httpclient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/Folders.h"

namespace {

// One GET in progress: the temporary file and the progress state.
struct TTransfer {
  THttpClient* client;        // the client whose events fire
  int file;                   // the temporary file's descriptor
  bool begun = false;         // OnWorkBegin has fired
  int64_t reported = -1;      // the count last reported
  bool write_failed = false;  // a write to the file failed
  bool stopped = false;       // Stopped gave the transfer up
};

// Called by curl for each block of body. Returning 0 instead of the byte count makes curl abort
// the transfer; write_failed lets Get report this as a file problem rather than curl's own
// message.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  size_t bytes = size * count;
  // Straight to the file: a buffer in between would copy every byte once more.
  for (size_t done = 0; done < bytes;) {
    ssize_t written = ::write(transfer->file, data + done, bytes - done);
    // A write interrupted by a signal before it wrote anything is tried again with the same bytes.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      transfer->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(written);
  }
  return bytes;
}

// Called by curl while the transfer runs; a non-zero return aborts it. OnWorkBegin fires once, at
// the first call that knows a total or has bytes, so a total of 0 means the size is unknown.
// OnWork fires only when the count changed since the last report.
int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (transfer->client->Stopped && transfer->client->Stopped()) {
    transfer->stopped = true;
    return 1;
  }
  if (!transfer->begun && (total > 0 || now > 0)) {
    transfer->begun = true;
    if (transfer->client->OnWorkBegin) transfer->client->OnWorkBegin(total);
  }
  if (transfer->begun && now != transfer->reported) {
    transfer->reported = now;
    if (transfer->client->OnWork) transfer->client->OnWork(now);
  }
  return 0;
}

void GlobalInit() {
  // The static is initialised once, on the first call. A failed start is remembered, so each later
  // Get raises again without retrying.
  static bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw EHttpError("De HTTP-bibliotheek kan niet worden gestart");
}

std::string WithoutCredentials(const std::string& url) {
  size_t scheme = url.find("://");
  size_t at = url.find('@', scheme == std::string::npos ? 0 : scheme + 3);
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (scheme == std::string::npos || at == std::string::npos ||
      (slash != std::string::npos && at > slash))
    return url;
  return url.substr(0, scheme + 3) + url.substr(at + 1);
}

}  // namespace

// The current form is the prefix plus exactly 6 characters. The old form must start with "." and
// end in ".part." plus 6 characters, with at least one character between them: ".a.part.Ab12Cd"
// (14 characters) matches, ".part.Ab12Cd" does not.
bool IsPartialDownload(const std::string& name) {
  static constexpr size_t kUniqueLength = 6;  // the characters mkstemp puts in place of XXXXXX
  if (name.starts_with(kPartialDownloadPrefix))
    return name.size() == std::string_view(kPartialDownloadPrefix).size() + kUniqueLength;
  static constexpr std::string_view kOldInfix = ".part.";
  return name.size() > 1 + kOldInfix.size() + kUniqueLength && name[0] == '.' &&
         name.compare(name.size() - kUniqueLength - kOldInfix.size(), kOldInfix.size(),
                      kOldInfix) == 0;
}

// Each byte is encoded on its own, high nibble first. A space becomes "%20" and the UTF-8 bytes of
// "ä" become "%C3%A4", while "/" is kept, so folder separators survive.
std::string EncodeUrlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// With the default 3600 and 60 seconds, a time-out after 30 s or after 3600 s is reported as the
// overall bound, and one after 120 s as the speed rule. Without a connection, the connect time-out
// is named instead.
std::string THttpClient::TimeoutFailure(std::chrono::steady_clock::duration elapsed,
                                        bool connected) const {
  if (!connected)
    return "geen verbinding binnen " + std::to_string(ConnectTimeoutSeconds) + " seconden";
  // The speed rule needs StallSeconds of transfer before it can end one: a time-out before that
  // is the overall bound, whatever the clock here says about its own start.
  if (elapsed >= std::chrono::seconds(TimeoutSeconds) ||
      elapsed < std::chrono::seconds(StallSeconds))
    return "het ophalen duurt langer dan " + std::to_string(TimeoutSeconds) + " seconden";
  return "de server antwoordt niet meer snel genoeg (minder dan " +
         std::to_string(std::max(MinimumSpeed, 1L)) + " bytes per seconde gedurende " +
         std::to_string(StallSeconds) + " seconden)";
}

void THttpClient::Get(const std::string& url, const std::string& target) {
  GlobalInit();
  std::string shown = WithoutCredentials(url);
  size_t slash = target.find_last_of('/');
  // A target without "/" puts the temporary file in the current folder.
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  // Keeping the temporary file in the target's folder makes the final rename a move within one
  // file system.
  std::string temp = CreateTempFile(kPartialDownloadPrefix, folder);
  // The file is new and empty. Truncating it would make the file system write it out when it
  // is closed (its guard for files replaced by truncation), which costs a large download dearly.
  int file = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  // The temporary file is removed before raising, so a failed open leaves nothing behind.
  if (file < 0) {
    ::unlink(temp.c_str());
    throw EHttpError("Kan het bestand \"" + temp + "\" niet schrijven");
  }
  TTransfer transfer{this, file};
  // When curl_easy_init gives null, the options are skipped and result stays CURLE_FAILED_INIT,
  // which the error path reports.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  char error[CURL_ERROR_SIZE] = {};
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;
  auto started = std::chrono::steady_clock::now();
  curl_off_t connected = 0;  // microseconds to the connection; 0 when there was none
  if (curl) {
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty cookie file name turns on curl's cookie engine without reading any file, so cookies
    // set during the GET are sent back.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "Content-Type: text/html");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, UserName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    if (!CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, CaFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    // A MinimumSpeed below 1 is raised to 1, because a limit of 0 would switch curl's speed check
    // off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(MinimumSpeed, 1L));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TimeoutSeconds);
    // A body above MaxBytes makes curl end the transfer with an error, which Get then reports.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
    // Blocks that stay in the processor's cache between the socket and the file.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // curl calls the XFERINFOFUNCTION only while NOPROGRESS is 0, so Stopped and the progress
    // events depend on this line.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    result = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
    // The header list is freed only after curl_easy_perform, because curl reads it during the
    // transfer.
    curl_slist_free_all(headers);
  }
  // The result of close is kept because the file system may report a write error only at close.
  bool closed = ::close(file) == 0;
  // OnWorkEnd fires only when OnWorkBegin did, so the view always sees begin and end as a pair.
  if (transfer.begun && OnWorkEnd) OnWorkEnd();
  std::string failure;
  // A failed write takes precedence over a time-out, and a time-out over curl's error text; curl's
  // detailed error buffer is preferred over its generic message.
  if (result != CURLE_OK) {
    failure = transfer.write_failed ? "het bestand kan niet worden geschreven"
              : result == CURLE_OPERATION_TIMEDOUT
                  ? TimeoutFailure(std::chrono::steady_clock::now() - started, connected != 0)
                  : std::string(error[0] ? error : curl_easy_strerror(result));
  } else if (status < 200 || status > 299) {
    failure = "de server antwoordt met HTTP " + std::to_string(status);
  } else if (!closed) {
    failure = "het bestand kan niet worden geschreven";
  }
  if (failure.empty()) {
    ::chmod(temp.c_str(), 0644);
    if (std::rename(temp.c_str(), target.c_str()) != 0)
      failure = "het bestand kan niet op zijn plaats worden gezet";
  }
  // This is checked before the failure: an aborted transfer also has a failure, and the stop must
  // raise EDownloadStopped.
  if (transfer.stopped) {
    ::unlink(temp.c_str());
    throw EDownloadStopped("Ophalen van " + shown + " gestopt");
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    throw EHttpError("Ophalen van " + shown + " mislukt: " + failure);
  }
}
