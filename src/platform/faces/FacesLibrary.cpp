/*
 * Finds the shared module that holds the window and headset faces, loads it, and hands out its one
 * Faces object or a message saying why there is none. Get runs Load a single time; Load asks Path
 * for the file, opens it, looks up the entry point and compares the interface version and then the
 * build id before it calls into the module for the faces. Each failed step ends the load with its
 * own message, so later steps can rely on the earlier ones.
 */
#include "platform/faces/FacesLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velmora {

namespace {

// Holds either the faces and an empty error, or null faces and a message.
struct Loaded {
    Faces* faces = nullptr;
    std::string error;
};

// Follows the link to the running executable, so the working directory and the way the program was
// started do not matter; empty when the link cannot be read.
std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

// Empty when the build defines no install location, which callers test for. Normalising is purely
// textual: /usr/bin/../lib becomes /usr/lib without a look at the disk.
std::filesystem::path Installed(const std::filesystem::path& folder) {
#ifdef VELMORA_INSTALLED_FACES
    return (folder / VELMORA_INSTALLED_FACES / FacesLibrary::FileName).lexically_normal();
#else
    return {};
#endif
}

// dlerror() usually begins with the file's name, which the message already gives.
std::string Reason(const char* text, const std::filesystem::path& file) {
    std::string reason = text ? text : "unknown reason";
    // For example, "/a/velmora_faces.so: undefined symbol: f" is cut to "undefined symbol: f".
    const std::string prefix = file.string() + ": ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return reason;
}

Loaded Load() {
    Loaded loaded;
    const std::filesystem::path file = FacesLibrary::Path();
    const std::string name = "the window and headset module " + file.string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        const std::filesystem::path installed = Installed(ProgramFolder());
        // Both places are named only when Path really tried both: with the variable set, or no
        // install location built in, there was just one candidate.
        const char* chosen = std::getenv("VELMORA_FACES");
        if ((chosen && *chosen) || installed.empty())
            loaded.error = name + " is missing";
        else
            loaded.error = "the window and headset module is missing: neither " + file.string() +
                           " (beside the program) nor " + installed.string() + " (installed) exists";
        return loaded;
    }
    // Every symbol is bound now, so that a module the program cannot serve is refused here, not in a frame.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.error = "cannot load " + name + ": " + Reason(dlerror(), file);
        return loaded;
    }
    using EntryFunction = const VelmoraFacesEntry* (*)();
    auto entry = reinterpret_cast<EntryFunction>(dlsym(library, FacesEntryName));
    if (!entry) {
        loaded.error =
            file.string() + " is not a window and headset module of velmora (it has no " + FacesEntryName + ")";
        return loaded;
    }
    // A refused module stays loaded, unused: unloading runs code of a build this program does not know.
    const VelmoraFacesEntry* found = entry();
    // The version is compared before the other members are read, since a module with another
    // interface may lay out the rest of the entry differently.
    if (!found || found->interfaceVersion != FacesInterfaceVersion) {
        loaded.error = file.string() + " is a window and headset module of another version of velmora (interface " +
                       (found ? std::to_string(found->interfaceVersion) : std::string("unknown")) +
                       ", this program's is " + std::to_string(FacesInterfaceVersion) + ")";
        return loaded;
    }
    // The ids are compared by content because each binary holds its own copy of the string; a null
    // id is refused before strcmp could read it.
    if (!found->buildId || std::strcmp(found->buildId, VELMORA_BUILD_ID) != 0 || !found->faces) {
        loaded.error = file.string() + " is a window and headset module of another build of velmora (build " +
                       (found->buildId ? found->buildId : "unknown") + ", this program's is " + VELMORA_BUILD_ID +
                       "): use the module built or installed with this program";
        return loaded;
    }
    loaded.faces = found->faces();
    if (!loaded.faces) loaded.error = name + " gave no faces";
    return loaded;
}

}  // namespace

std::filesystem::path FacesLibrary::Path() {
    if (const char* chosen = std::getenv("VELMORA_FACES"); chosen && *chosen) {
        // A bare name would send dlopen searching the library path; the variable names a file.
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(chosen, error);
        return error ? std::filesystem::path(chosen) : file;
    }
    const std::filesystem::path folder = ProgramFolder();
    const std::filesystem::path beside = folder / FileName;
    std::error_code error;
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    if (std::filesystem::is_regular_file(beside, error)) return beside;
    const std::filesystem::path installed = Installed(folder);
    if (!installed.empty() && std::filesystem::is_regular_file(installed, error)) return installed;
    // Neither file exists, so Load gets this path to name in its message.
    return beside;
}

Faces* FacesLibrary::Get(std::string& error) {
    // Initialised once, even with several threads calling. A failure is kept as well: later calls
    // return the same message without another try, and changing VELMORA_FACES by then has no
    // effect.
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.faces;
}

}  // namespace velmora
