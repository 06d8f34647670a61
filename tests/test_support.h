#pragma once
// Helpers shared by the tests: scratch folders, files, the project's data,
// the messages of refused input.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace convcast::testing {

inline std::filesystem::path source_dir() { return CONVCAST_SOURCE_DIR; }
inline std::filesystem::path soundings_dir() { return source_dir() / "tests" / "data" / "soundings"; }
inline std::filesystem::path example_case() { return source_dir() / "examples" / "oun_19970617_00z"; }
inline std::filesystem::path convcast_binary() { return CONVCAST_BINARY; }

// The names of the observed soundings of tests/data/soundings, sorted.
inline std::vector<std::string> sounding_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(soundings_dir()))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "input.dat"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("convcast-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The message of the `Error` that `f()` throws; when `f()` throws nothing, a
// failure of the test and an empty message. Other exceptions pass through.
template <class Error = std::exception, class F>
std::string thrown_message(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// A case folder: the example settings and a sounding of tests/data/soundings.
inline void make_case(const std::filesystem::path& folder, const std::string& sounding) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(example_case() / "in_settings.dat", folder / "in_settings.dat",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(soundings_dir() / sounding / "input.dat", folder / "input.dat",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(folder / "input.dat", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace convcast::testing
