// THttpClient: the updater's HTTP client over libcurl. A GET streams the body into a temporary
// file beside the target, which is renamed into place only when the whole body arrived, so a
// failed download never leaves a half-written or emptied file where a good one stood. The
// temporary file's name says only that it is a partial download (IsPartialDownload), never what
// it downloads: target names may carry a secret.
//
// Every failure raises EHttpError: no connection, a timeout, an answer other than 2xx (a
// redirect is not followed: the credentials stay with the configured host), a body above
// MaxBytes, a local file that cannot be written. Two bounds keep a slow server from holding the
// client: a transfer that moves fewer than MinimumSpeed bytes a second over StallSeconds fails
// as too slow, and a whole GET that takes longer than TimeoutSeconds fails as too long. A GET
// that Stopped gives up raises EDownloadStopped and leaves the target as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Exception.h"

KVL_EXCEPTION(EHttpError, Exception);
// A download that was given up because Stopped asked for it.
KVL_EXCEPTION(EDownloadStopped, EHttpError);

class THttpClient {
 public:
  std::string UserName;                 // basic authentication user
  std::string Password;                 // basic authentication password; never logged
  std::string CaFile;                   // extra trusted certificates (PEM) for https; empty: system
  long ConnectTimeoutSeconds = 30;      // time to set up the connection
  long StallSeconds = 60;               // the span over which MinimumSpeed is measured
  long MinimumSpeed = 1024;             // bytes a second a transfer must keep up over StallSeconds
  long TimeoutSeconds = 3600;           // the longest a whole GET may take
  int64_t MaxBytes = int64_t{1} << 31;  // the largest body accepted

  // Progress: the expected total (0 when unknown), the bytes received so far, the end.
  std::function<void(int64_t total)> OnWorkBegin;
  std::function<void(int64_t count)> OnWork;
  std::function<void()> OnWorkEnd;
  // Asked while a transfer runs; true gives the GET up with EDownloadStopped.
  std::function<bool()> Stopped;

  // GETs `url` into the file `target`.
  void Get(const std::string& url, const std::string& target);

 private:
  // The reason of a transfer that ran out of time after `elapsed`, with or without a connection
  // to the server.
  std::string TimeoutFailure(std::chrono::steady_clock::duration elapsed, bool connected) const;
};

// The prefix of the temporary file of a download in progress.
inline constexpr const char* kPartialDownloadPrefix = ".hervonder-part-";
// True for the name (without folder) of a temporary download file that a run left behind: the
// current form and the earlier ".<target>.part.XXXXXX".
bool IsPartialDownload(const std::string& name);

// `path` with every byte outside A-Z, a-z, 0-9, "-._~/" percent-encoded.
std::string EncodeUrlPath(const std::string& path);
