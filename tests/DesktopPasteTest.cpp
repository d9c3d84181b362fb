// Pasting through the X selection into the real executable, as a user does:
// another program (xclip) owns CLIPBOARD or PRIMARY, and Ctrl-V or a middle
// click in "File Filter:" asks for it.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPasteLimit = 16384;  // the bound the program announces

struct PasteCase {
    const char* name;
    const char* selection;  // "clipboard": Ctrl-V; "primary": middle click
    std::string text;
    std::string expected;  // what "File Filter:" holds afterwards
};

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

std::string cutMessage(std::size_t offered, std::size_t kept) {
    return "Pasted text too long (" + std::to_string(offered) + " bytes): only the first " + std::to_string(kept) +
           " bytes were pasted";
}

// Ids of the visible windows that are dialogs of another window (alerts).
std::vector<std::string> dialogWindows() {
    std::vector<std::string> dialogs;
    std::istringstream ids(commandOutput("xdotool search --onlyvisible --name '' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        if (commandOutput("xprop -id " + id + " WM_TRANSIENT_FOR 2>/dev/null").find("window id") != std::string::npos)
            dialogs.push_back(id);
    }
    return dialogs;
}

std::string waitForDialog() {
    for (int i = 0; i < 50; ++i) {
        const auto dialogs = dialogWindows();
        if (!dialogs.empty()) return dialogs.front();
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

// The real program with "File Filter:" under the pointer at (100, 510).
class PastingSession {
public:
    PastingSession() {
        writeFile(dir_.path() / "config.ini", "[Window]\nwidth = 1024\nheight=768\n");
        program_ = std::make_unique<ChildProcess>(std::vector<std::string>{DRAVENMOSS_EXE}, dir_.str(),
                                                  dir_.str("out.txt"), dir_.str("err.txt"));
        window_ = waitForWindow("Dravenmoss");
    }
    bool started() const { return !window_.empty(); }
    bool alive() { return kill(program_->pid(), 0) == 0 && waitpid(program_->pid(), nullptr, WNOHANG) == 0; }
    std::string err() const { return readFile(dir_.path() / "err.txt"); }

    void clearFilter() { xdo("mousemove --window " + window_ + " 100 510 click 1 sleep 0.1 key ctrl+a BackSpace"); }

    // Another program owns the selection with `text`; the user pastes it.
    void paste(const PasteCase& c) {
        writeFile(dir_.path() / "selection.txt", c.text);
        owner_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", c.selection, "-i", dir_.str("selection.txt")},
            dir_.str(), dir_.str("xclip-out.txt"), dir_.str("xclip-err.txt"));
        std::this_thread::sleep_for(200ms);  // xclip takes the selection
        if (std::string(c.selection) == "clipboard")
            xdo("mousemove --window " + window_ + " 100 510 click 1 sleep 0.1 key ctrl+v");
        else
            xdo("mousemove --window " + window_ + " 100 510 click 2");
    }

    // The filter's text, copied back out through the clipboard as a user would.
    std::string filterText() {
        xdo("mousemove --window " + window_ + " 100 510 click 1 sleep 0.1 key ctrl+a ctrl+c sleep 0.2");
        return commandOutput("xclip -o -selection clipboard 2>/dev/null");
    }

    void dismiss(const std::string& dialog) {
        commandOutput("xdotool windowfocus --sync " + dialog + " key Return");
        for (int i = 0; i < 50 && !dialogWindows().empty(); ++i) std::this_thread::sleep_for(100ms);
    }

    // Escape on the main window ends the program (keys to "Tag Filter:" first).
    int quit() {
        xdo("mousemove --window " + window_ + " 100 460 click 1 sleep 0.3 key Escape");
        return program_->wait();
    }

private:
    void xdo(const std::string& actions) {
        commandOutput("xdotool windowfocus --sync " + window_ + " " + actions);
        std::this_thread::sleep_for(100ms);
    }

    TempDir dir_;
    std::unique_ptr<ChildProcess> program_;
    std::unique_ptr<ChildProcess> owner_;
    std::string window_;
};

void pasteEach(const std::vector<PasteCase>& cases) {
    PastingSession session;
    ASSERT_TRUE(session.started()) << session.err();
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        session.clearFilter();
        session.paste(c);
        const bool cut = c.expected.size() < c.text.size();
        if (cut) {
            const std::string dialog = waitForDialog();
            ASSERT_TRUE(session.alive()) << session.err();
            ASSERT_FALSE(dialog.empty()) << "no message in the window";
            EXPECT_NE(session.err().find(cutMessage(c.text.size(), c.expected.size()) + "\n"), std::string::npos)
                << session.err();
            session.dismiss(dialog);
        } else {
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(dialogWindows().empty());
        }
        ASSERT_TRUE(session.alive()) << session.err();
        const std::string held = session.filterText();
        EXPECT_EQ(held.size(), c.expected.size());
        EXPECT_TRUE(held == c.expected) << "the filter holds other text than the kept part";
    }
    EXPECT_EQ(session.quit(), 0) << session.err();
}

}  // namespace

TEST(DesktopPaste, ShortPastesLandWholeAndOnePieceAboveTheBoundIsCut) {
    const std::string big = repeated("b", 300000);
    pasteEach({
        {"short, by Ctrl-V", "clipboard", "teapot", "teapot"},
        {"short, by middle click", "primary", "w\xC3\xBCrfel", "w\xC3\xBCrfel"},
        {"300 KB in one piece", "clipboard", big, big.substr(0, kPasteLimit)},
    });
}

// xclip hands over more than about 1 MiB in pieces (the INCR transfer).
TEST(DesktopPaste, OneMebibyteInPiecesIsCutAndTheProgramGoesOn) {
    // "x" then two-byte letters: the bound falls inside a letter, which is kept out whole.
    const std::string letters = "x" + repeated("\xC3\xA9", 524288);
    const std::string plain = repeated("a", 1 << 20);
    pasteEach({
        {"1 MiB by middle click", "primary", letters, letters.substr(0, kPasteLimit - 1)},
        {"1 MiB by Ctrl-V", "clipboard", plain, plain.substr(0, kPasteLimit)},
    });
}
