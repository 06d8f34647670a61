#pragma once
// A shared library opened with dlopen when a reader first needs it, and its
// functions looked up by name. The library stays loaded for the life of the
// process.

#include <dlfcn.h>

#include <string>

namespace convcast::import_detail {

class LoadedLibrary {
public:
    // Opens the library `soname`; when it cannot, `error` is set to why
    // (dlerror's text, or else the soname). `error` is the caller's record of
    // the first failure and must outlive this object.
    LoadedLibrary(const char* soname, std::string& error) : soname_(soname), error_(error) {
        handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            error_ = why ? why : soname;
        }
    }

    [[nodiscard]] bool opened() const { return handle_ != nullptr; }

    // Sets `function` to the library's symbol `name`; the first symbol that
    // is missing sets the error "<soname> lacks <name>".
    template <typename Function>
    void bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(::dlsym(handle_, name));
        if (!function && error_.empty()) error_ = std::string(soname_) + " lacks " + name;
    }

private:
    const char* soname_;
    std::string& error_;
    void* handle_ = nullptr;
};

}  // namespace convcast::import_detail
