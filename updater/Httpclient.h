// THttpClient: the updater's HTTP client over libcurl. A GET streams the body into a temporary
// file beside the target, which is renamed into place only when the whole body arrived, so a
// failed download never leaves a half-written or emptied file where a good one stood.
//
// Every failure raises EHttpError: no connection, a timeout, an answer other than 2xx (a
// redirect is not followed: the credentials stay with the configured host), a body above
// MaxBytes, a local file that cannot be written. A transfer that moves no byte for StallSeconds
// fails as stalled instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Exception.h"

KVL_EXCEPTION(EHttpError, Exception);

class THttpClient {
 public:
  std::string UserName;                 // basic authentication user
  std::string Password;                 // basic authentication password; never logged
  std::string CaFile;                   // extra trusted certificates (PEM) for https; empty: system
  long ConnectTimeoutSeconds = 30;      // time to set up the connection
  long StallSeconds = 60;               // a transfer without progress for this long fails
  int64_t MaxBytes = int64_t{1} << 31;  // the largest body accepted

  // Progress: the expected total (0 when unknown), the bytes received so far, the end.
  std::function<void(int64_t total)> OnWorkBegin;
  std::function<void(int64_t count)> OnWork;
  std::function<void()> OnWorkEnd;

  // GETs `url` into the file `target`.
  void Get(const std::string& url, const std::string& target);
};

// `path` with every byte outside A-Z, a-z, 0-9, "-._~/" percent-encoded.
std::string EncodeUrlPath(const std::string& path);
