// updater_bench_download URL USER PASSWORD TARGET: one GET through the updater's HTTP client,
// as a download of the updater makes it (temporary file, progress events, rename).
#include <cstdio>
#include <exception>

#include "updater/Httpclient.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL USER PASSWORD TARGET\n", argv[0]);
    return 2;
  }
  THttpClient client;
  client.UserName = argv[2];
  client.Password = argv[3];
  int64_t last = 0;
  client.OnWork = [&last](int64_t count) { last = count; };
  try {
    client.Get(argv[1], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return last > 0 ? 0 : 1;
}
