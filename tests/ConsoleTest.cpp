/*
 * Console lines are followed to their two destinations: listeners inside the process and the
 * process's own output streams. Listeners are checked by recording (stream, text) pairs while
 * nested scopes start and end them. The streams are checked in a forked child that sends
 * descriptors 1 and 2 to files, which the parent reads once the child has ended. In both, wide
 * text must arrive as UTF-8.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/Console.h"

namespace {

using Heard = std::vector<std::pair<console::Stream, std::string>>;

}  // namespace

TEST(Console, ListenersHearEveryLineInOrderOnItsStreamWhileTheyLive) {
    Heard first;
    Heard second;
    {
        console::Listening one([&](console::Stream s, const std::string& t) { first.emplace_back(s, t); });
        console::out("one");
        {
            console::Listening two([&](console::Stream s, const std::string& t) { second.emplace_back(s, t); });
            console::err("two");
            console::wideLine(console::Stream::Out, u"dr\u00e9i \u4e09");
        }
        console::wideLine(console::Stream::Err, u"four");
    }
    console::out("unheard");
    const Heard all = {{console::Stream::Out, "one"},
                       {console::Stream::Err, "two"},
                       {console::Stream::Out, "dr\xc3\xa9i \xe4\xb8\x89"},
                       {console::Stream::Err, "four"}};
    EXPECT_EQ(first, all);
    // The inner listener lived for the second and third lines only, which are entries 1 and 2; the
    // end of the range, begin() + 3, is excluded.
    EXPECT_EQ(second, Heard(all.begin() + 1, all.begin() + 3));
}

#ifndef _WIN32  // Not on Windows: it runs code in a forked child, and Windows has no fork.
TEST(Console, LinesReachTheProcessStreamsWithALineEndEach) {
    TempDir dir;
    const std::string outFile = dir.str("out.txt");
    const std::string errFile = dir.str("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not leave this block: past it, it would go on as a second copy of the test
    // run.
    if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both descriptors have to be replaced before the first line is written, or that line
        // would go to the test's own output.
        dup2(out, 1);
        dup2(err, 2);
        console::out("Files processed: 3");
        console::err("Error opening file: config.ini");
        console::wideLine(console::Stream::Out, u"RowValue: 7");
        console::wideLine(console::Stream::Err, u"No FileUID found for file: /m/\u00e4.stl");
        _exit(0);  // no flush at exit: each line must have been flushed already
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(readFile(outFile), "Files processed: 3\nRowValue: 7\n");
    EXPECT_EQ(readFile(errFile), "Error opening file: config.ini\nNo FileUID found for file: /m/\xc3\xa4.stl\n");
}
#endif
