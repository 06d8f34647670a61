#include "common/error_log.h"

#include "common/run_stop.h"
#include "common/text_output.h"

namespace convcast {

ErrorLog::ErrorLog(const std::filesystem::path& path) : path_(path) {
    file_.emplace(path, std::ios::binary | std::ios::trunc);
    if (!*file_) throw RunStop(StopReason::file_error, path.string() + ": cannot be created");
}

void ErrorLog::put(std::string_view utf8) {
    std::string bytes = to_cp1251(utf8);
    bytes += "\r\n";
    bytes_ += bytes;
    if (file_) {
        *file_ << bytes;
        file_->flush();
        if (!*file_) throw RunStop(StopReason::file_error, path_.string() + ": cannot be written");
    }
}

void ErrorLog::entry(std::string_view first, std::string_view second) {
    ++entries_;
    put(" ");
    put(first);
    if (!second.empty()) put(second);
}

void ErrorLog::line(std::string_view utf8) { put(utf8); }

}  // namespace convcast
