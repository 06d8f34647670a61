/*
 * Checks that a file write either replaces the whole target or throws, and leaves no other file
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "files/files.h"
#include "test_support.h"

namespace convcast {
namespace {

TEST(Text, AtomicWriteReplacesWholeFileOrNothing) {
    testing::ScratchDir dir;
    const auto target = dir / "output.dat";
    testing::spit(target, "old");
    write_file_atomically(target, "new contents");
    EXPECT_EQ(testing::slurp(target), "new contents");
    // The parent folder does not exist, so the write must throw; if it created the folder instead,
    // the count below would be 2.
    EXPECT_THROW(write_file_atomically(dir / "missing-folder" / "x", "y"), std::runtime_error);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace convcast
