// The package module itself: the file it was loaded from, and the resources built into it (named
// blocks of bytes, such as the definitions text, that the build embeds in libmrq100.so).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The resource type of raw data blocks.
inline constexpr char kRTRCData[] = "RCDATA";

// The full file name of the package module (libmrq100.so); empty when it cannot be found.
std::string ModuleFileName();
// The module's folder, ending with "/"; empty when the module file name is not known.
std::string ModuleFolder();

// The resource of `type` and `name` (compared ignoring case) built into the module; nullopt when
// there is none. The bytes live as long as the module.
std::optional<std::string_view> FindModuleResource(std::string_view type, std::string_view name);
// Makes a block of bytes known as a resource of the module; a later registration of the same type
// and name replaces it. UnregisterModuleResource removes it (nothing when there is none).
void RegisterModuleResource(std::string_view type, std::string_view name, std::string_view data);
void UnregisterModuleResource(std::string_view type, std::string_view name);

// Registers a resource from a namespace-scope object constructed before the library's ordinary
// static objects (see MRQ_REGISTRATION_PRIORITY), so that unit start steps find it.
struct TModuleResourceRegistration {
  TModuleResourceRegistration(const char* type, const char* name, const unsigned char* data,
                              std::size_t size);
};
