/*
 * Recognises Qt's own command-line options by name and removes them, with their values, from an
 * argument list. QtOptionValues strips one or two leading dashes and looks the bare name up in two
 * fixed tables. WithoutQtOptions walks the list once and, for each recognised option, drops it and
 * the number of following arguments that QtOptionValues reports.
 */
#include "platform/CommandLine.h"

#include <array>
#include <string_view>

namespace kvl {
namespace {

// Qt's options that take a value, spelled with one dash as Qt documents them.
constexpr std::array<std::string_view, 12> kWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowtitle", "qwindowicon", "style", "stylesheet", "display", "geometry", "session"};
// Qt's options without a value.
constexpr std::array<std::string_view, 4> kWithoutValue = {"reverse", "widgetcount", "nograb",
                                                           "dograb"};

}  // namespace

int QtOptionValues(const std::string& argument) {
  std::string_view name = argument;
  // "--" is tested first because any text starting with "--" also starts with "-"; either spelling
  // gives the same bare name, e.g. "--style" and "-style" both give "style".
  if (name.starts_with("--")) {
    name.remove_prefix(2);
  } else if (name.starts_with("-")) {
    name.remove_prefix(1);
  } else {
    // Text without a leading dash, including an empty argument, is never a Qt option.
    return -1;
  }
  for (std::string_view option : kWithValue)
    if (name == option) return 1;
  for (std::string_view option : kWithoutValue)
    if (name == option) return 0;
  return -1;
}

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    int values = QtOptionValues(arguments[i]);
    if (values < 0) {
      rest.push_back(arguments[i]);
    } else {
      // Skips the option's value. For ["-style", "fusion", "file"]: at i=0 values is 1, i becomes
      // 1, the loop's ++i makes it 2, and only "file" is kept. A value-taking option given last
      // just ends the loop.
      i += static_cast<size_t>(values);
    }
  }
  return rest;
}

}  // namespace kvl
