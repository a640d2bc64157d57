#include "explorer/model/Mrqmodule.h"

#include <dlfcn.h>

#include <map>
#include <utility>

#include "explorer/model/Strutil.h"

std::string ModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleFileName), &info) == 0 || !info.dli_fname)
    return std::string();
  return info.dli_fname;
}

std::string ModuleFolder() {
  std::string file = ModuleFileName();
  if (file.empty()) return file;
  std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

namespace {

struct TResourceKey {
  std::string type;
  std::string name;
  bool operator<(const TResourceKey& other) const {
    int by_type = CompareText(type, other.type);
    return by_type != 0 ? by_type < 0 : CompareText(name, other.name) < 0;
  }
};

std::map<TResourceKey, std::string_view>& Resources() {
  // Never destroyed: resources are looked up until the module unloads.
  static auto* resources = new std::map<TResourceKey, std::string_view>;
  return *resources;
}

}  // namespace

std::optional<std::string_view> FindModuleResource(std::string_view type, std::string_view name) {
  auto it = Resources().find({std::string(type), std::string(name)});
  if (it == Resources().end()) return std::nullopt;
  return it->second;
}

void RegisterModuleResource(std::string_view type, std::string_view name, std::string_view data) {
  Resources()[{std::string(type), std::string(name)}] = data;
}

void UnregisterModuleResource(std::string_view type, std::string_view name) {
  Resources().erase({std::string(type), std::string(name)});
}

TModuleResourceRegistration::TModuleResourceRegistration(const char* type, const char* name,
                                                         const unsigned char* data,
                                                         std::size_t size) {
  RegisterModuleResource(type, name, std::string_view(reinterpret_cast<const char*>(data), size));
}
