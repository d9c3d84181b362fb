// The real native folder chooser of "Run File Loader", driven from outside.
#include <gtest/gtest.h>  // before FLTK: X11 headers define macros such as None

#include <future>
#include <optional>

#include "ProcessSupport.h"
#include "app/RunFileLoader.h"
#include "tests/FileIteratorTestTree.h"

using scantest::TempTree;
namespace fs = std::filesystem;

namespace {

// Shows the real chooser while `drive` works its dialog from another thread.
std::optional<std::string> chooseWhile(const std::function<void(const std::string& dialog)>& drive) {
    auto driver = std::async(std::launch::async, [&] {
        const std::string dialog = waitForWindow("Select Top Level Directory");
        if (!dialog.empty()) drive(dialog);
        return !dialog.empty();
    });
    std::optional<std::string> chosen = showNativeFolderChooser();
    EXPECT_TRUE(driver.get()) << "no folder chooser titled \"Select Top Level Directory\"";
    return chosen;
}

}  // namespace

TEST(DesktopFolderChooser, nativeChooserGivesTheFolderOrNothingWhenCancelled) {
    TempTree tree;
    const fs::path folder = tree.folder("Modèles/日本");

    const auto cancelled = chooseWhile(
        [](const std::string& dialog) { commandOutput("xdotool windowfocus --sync " + dialog + " key Escape"); });
    EXPECT_EQ(cancelled, std::nullopt);

    // Typing into the toolkit's dialog from outside can lose a key on a loaded
    // machine, which says nothing of the chooser; a chooser that gives a wrong
    // folder gives it on every try.
    std::optional<std::string> chosen;
    for (int attempt = 0; attempt < 3 && chosen != folder.u8string(); ++attempt) {
        chosen = chooseWhile([&](const std::string& dialog) {
            // Show a real folder first: in "Recently Used" the typed path goes nowhere.
            commandOutput("xdotool windowfocus --sync " + dialog +
                          " key alt+p; sleep 0.3; xdotool key End Return;"
                          " sleep 0.8; xdotool type '/'; sleep 0.8; xdotool key ctrl+a;"
                          " xdotool type --delay 40 '" +
                          folder.u8string() + "'; sleep 0.3; xdotool key Delete Return");
        });
    }
    EXPECT_EQ(chosen, folder.u8string());
}
