#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/engine/EngineService.h"
#include "platform/settings/SettingsStore.h"

namespace velmora {

/// The engine's persistent key-value settings: one `SettingsStore` in a folder chosen by the program
/// (`--settings-dir`, else `SettingsStore::DefaultDirectory()`).
class SettingsService : public EngineService {
public:
    /// Reads the store in `directory`; warnings about a damaged file go to `warn` (stderr when empty).
    explicit SettingsService(std::filesystem::path directory, std::function<void(std::string_view)> warn = {});

    /// The store; lives as long as the service. Changes are written by its `Save`.
    SettingsStore& store() { return store_; }

private:
    SettingsStore store_;
};

}  // namespace velmora
