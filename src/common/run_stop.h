#pragma once
// The one exception type of the stages: a stage that cannot go on throws it,
// and only the run driver catches it.

#include <stdexcept>
#include <string>

namespace convcast {

enum class StopReason {
    input_error,   // a file is missing or holds something unusable
    file_error,    // a file cannot be written
};

class RunStop : public std::runtime_error {
public:
    RunStop(StopReason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
    [[nodiscard]] StopReason reason() const { return reason_; }

private:
    StopReason reason_;
};

}  // namespace convcast
