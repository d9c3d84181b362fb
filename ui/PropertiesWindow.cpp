/*
 * Shows a file's stored properties at once and adds the model's facts when a worker thread has
 * read them. startFactsRead hands the reading to a thread, and factsReadCallback, woken through
 * Fl::awake on the window's thread, joins it and passes the facts to the dialog if that still
 * exists. The two sides share a FactsRead without a lock: the worker alone writes the facts, and
 * they are read only after the join.
 */
#include "ui/PropertiesWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "session/Session.h"
#include "ui/Dialogs.h"
#include "viewer/BinaryStl.h"

namespace {

using FactsReader = std::function<ModelFacts(const std::string&)>;

FactsReader& factsReader() {
    static FactsReader reader = readModelFacts;
    return reader;
}

// Declared ahead because FactsRead points to the dialog while the dialog holds its FactsRead.
class PropertiesDialog;

// One read of a model's facts. The worker fills `facts` and wakes the window's
// thread; the dialog forgets the read when it goes, so a late result is dropped.
struct FactsRead {
    // Has to be joined before the FactsRead goes: destroying a std::thread that is still joinable
    // ends the program.
    std::thread thread;
    ModelFacts facts;
    PropertiesDialog* dialog = nullptr;  // touched on the window's thread only
};

// Reads still running when the program ends are waited for, so no worker outlives
// what it uses. Built after factsReader, so it goes first.
struct RunningReads {
    // Holds each read from its start until factsReadCallback has joined it, even if its window
    // closes sooner.
    std::vector<std::shared_ptr<FactsRead>> reads;
    ~RunningReads() {
        for (auto& read : reads)
            if (read->thread.joinable()) read->thread.join();
    }
};

RunningReads& runningReads() {
    static RunningReads running;
    return running;
}

constexpr int kRow = 30;

// The new field joins the group being built, here the dialog, which then owns it. The value is
// copied but the label is not, so the label must be a lasting string such as a literal.
Fl_Output* addField(int y, const char* label, const std::string& value) {
    auto* field = new Fl_Output(100, y, 410, 25, label);
    field->value(value.c_str());
    return field;
}

class PropertiesDialog : public Fl_Window {
public:
    // The height follows the rows: materials and textures add two of 30 pixels (340 to 400), an
    // archive one more. With neither, the status line is at 250 and the button at 285 to 310,
    // which leaves 30 pixels below it.
    PropertiesDialog(bool namesFiles, const FileProperties& shown)
        : Fl_Window(520, (namesFiles ? 400 : 340) + (shown.archive.empty() ? 0 : kRow), "Properties") {
        addField(10, "Name:", shown.name);
        addField(10 + kRow, "Location:", shown.location);
        addField(10 + 2 * kRow, "Size:", shown.size);
        addField(10 + 3 * kRow, "Tags:", shown.tags);
        addField(10 + 4 * kRow, "Modified:", shown.modified);
        int y = 10 + 5 * kRow;
        if (!shown.archive.empty()) {
            addField(y, "In archive:", shown.archive);
            y += kRow;
        }
        extent = addField(y, "Extent:", "");
        triangles = addField(y += kRow, "Triangles:", "");
        vertices = addField(y += kRow, "Vertices:", "");
        // For other files both pointers stay null, which showFacts tests before it fills them.
        if (namesFiles) {
            materials = addField(y += kRow, "Materials:", "");
            textures = addField(y += kRow, "Textures:", "");
        }
        status = new Fl_Box(10, y += kRow, 500, 25, "Reading the model...");
        status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
        auto* close = new Fl_Button(210, y + kRow + 5, 100, 25, "Close");
        close->callback(closeDialogCallback, this);
        end();
        // Closing the window by its frame takes the same way as the button.
        callback(closeDialogCallback, this);
    }

    // Cuts the link back, so that factsReadCallback finds no dialog and drops the facts; the read
    // itself lives on in runningReads until it is joined.
    ~PropertiesDialog() override {
        if (read) read->dialog = nullptr;
    }

    void showFacts(const ModelFacts& facts) {
        if (!facts.failure.empty()) {
            console::out(facts.failure);  // the line the pane prints for the same file
            status->labelcolor(FL_RED);
            // copy_label gives the box its own text, independent of the string in facts.
            status->copy_label(facts.failure.c_str());
        } else {
            status->label(nullptr);
            extent->value(extentText(facts).c_str());
            triangles->value(std::to_string(facts.triangles).c_str());
            vertices->value(std::to_string(facts.vertices).c_str());
            if (materials) materials->value(namedFilesText(facts.materialLibraries).c_str());
            if (textures) textures->value(namedFilesText(facts.textures).c_str());
        }
        redraw();
    }

    std::shared_ptr<FactsRead> read;

private:
    Fl_Output* extent = nullptr;
    Fl_Output* triangles = nullptr;
    Fl_Output* vertices = nullptr;
    Fl_Output* materials = nullptr;
    Fl_Output* textures = nullptr;
    Fl_Box* status = nullptr;
};

// On the window's thread, woken by the worker's last step.
void factsReadCallback(void* data) {
    // Frees the heap-allocated handle on return; the copy below keeps the read alive after it is
    // erased from the list.
    const std::unique_ptr<std::shared_ptr<FactsRead>> handle(static_cast<std::shared_ptr<FactsRead>*>(data));
    const std::shared_ptr<FactsRead> read = *handle;
    // Waking this thread was the worker's last step, so the wait is short. The join also makes the
    // facts the worker wrote visible here.
    read->thread.join();
    auto& reads = runningReads().reads;
    reads.erase(std::remove(reads.begin(), reads.end(), read), reads.end());
    if (read->dialog) read->dialog->showFacts(read->facts);
}

// The read is linked to the dialog and listed before the thread starts. The callback cannot run
// before this function returns to the event loop, so it finds the thread member already assigned.
void startFactsRead(PropertiesDialog& dialog, const std::string& location) {
    enableToolkitThreads();
    // A copy, so setting another reader does not disturb a read in progress.
    const FactsReader reader = factsReader();
    auto read = std::make_shared<FactsRead>();
    read->dialog = &dialog;
    dialog.read = read;
    // This copy outlasts the worker's own, so the FactsRead is never destroyed on the very thread
    // it holds.
    runningReads().reads.push_back(read);
    read->thread = std::thread([read, reader, location] {
        read->facts = reader(location);
        auto* handle = new std::shared_ptr<FactsRead>(read);
        // A full queue of the toolkit loses the wake-up; the read is then joined at exit.
        if (Fl::awake(factsReadCallback, handle) != 0) delete handle;
    });
}

}  // namespace

void showPropertiesWindow(const FileEntry& entry) {
    auto* window = new PropertiesDialog(hasExtension(entry.fileLocation, ".obj"), session().propertiesOf(entry));
    window->set_modal();
    window->show();
    startFactsRead(*window, entry.fileLocation);
}

void setModelFactsReader(std::function<ModelFacts(const std::string&)> reader) {
    factsReader() = reader ? std::move(reader) : FactsReader(readModelFacts);
}

// A read still counts after its window has closed, until its callback has run.
int propertiesReadsRunning() {
    return static_cast<int>(runningReads().reads.size());
}
