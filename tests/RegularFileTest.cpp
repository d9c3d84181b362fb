// Opening only regular files: what the viewer reads must never wait on a FIFO or
// read a device for ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"
#ifndef _WIN32
#include "tests/FifoGuard.h"
#endif
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

#ifndef _WIN32  // Not on Windows: it needs a FIFO, which Windows has not.
// Builds one folder holding a plain file, a directory, a FIFO and symlinks, then runs each path
// through platform::openRegularFile and compares the handle, the notRegular flag and the error
// text. The FIFO guard lives through the whole loop, so its verdict at the end covers the direct
// and the linked pipe.
TEST(RegularFile, OpensRegularFilesAndRefusesEverythingElseAtOnce) {
    TempDir folder;
    writeFile(folder.str("model.stl"), "solid x");
    // A relative target resolves from the link's own folder, so the test's working directory does
    // not matter.
    fs::create_symlink("model.stl", folder.str("link.stl"));
    fs::create_symlink("/dev/zero", folder.str("zero.png"));
    fs::create_directory(folder.str("folder.obj"));
    FifoGuard fifo(folder.str("pipe.stl"));
    ASSERT_TRUE(fifo.created());
    fs::create_symlink("pipe.stl", folder.str("pipeLink.stl"));

    struct Case {
        std::string path;
        // Both are false for absent.stl: a missing path is a failed open, not a wrong kind of
        // file.
        bool opens, notRegular;
    } cases[] = {
        {folder.str("model.stl"), true, false},
        {folder.str("link.stl"), true, false},
        {folder.str("pipe.stl"), false, true},
        {folder.str("pipeLink.stl"), false, true},
        {"/dev/zero", false, true},
        {folder.str("zero.png"), false, true},
        {folder.str("folder.obj"), false, true},
        {folder.str("absent.stl"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const platform::ReadableFile opened = platform::openRegularFile(c.path);
        EXPECT_EQ(opened.file != nullptr, c.opens);
        EXPECT_EQ(opened.notRegular, c.notRegular);
        if (c.opens) {
            EXPECT_EQ(opened.errorText, "");
            // Seven bytes are read into eight zeroed ones, so the last stays as the terminator
            // EXPECT_STREQ needs.
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, opened.file.get()), 7u);  // reads as a blocking file
            EXPECT_STREQ(text, "solid x");
        } else if (c.notRegular) {
            // For a symlink the message names the link as passed, not its target.
            EXPECT_EQ(opened.errorText, "not a regular file: " + c.path);
        } else {
            EXPECT_EQ(opened.errorText, fs::filesystem_error("cannot open file", fs::path(c.path),
                                                             std::make_error_code(std::errc::no_such_file_or_directory))
                                            .what());
        }
    }
    EXPECT_FALSE(fifo.readerWaited());
}
#endif
