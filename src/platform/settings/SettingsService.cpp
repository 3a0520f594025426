/*
 * Builds the service around its settings store.
 */
#include "platform/settings/SettingsService.h"

#include <utility>

namespace velmora {

// The store loads here, so `warn` may run during construction.
SettingsService::SettingsService(std::filesystem::path directory, std::function<void(std::string_view)> warn)
    : store_(std::move(directory), std::move(warn)) {}

}  // namespace velmora
