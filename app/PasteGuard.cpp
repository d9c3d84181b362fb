#include "app/PasteGuard.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <string>

#include "platform/Platform.h"
#include "core/Console.h"

namespace {

std::string cutMessage;

void showCutMessage(void*) {
    fl_alert("%s", cutMessage.c_str());
}

int limitPasteHandler(void* event, void*) {
    const platform::PasteLimit limit = platform::limitPastedText(event, kMaxPasteBytes);
    if (limit.cut) {
        cutMessage = "Pasted text too long (" + std::to_string(limit.offeredBytes) + " bytes): only the first " +
                     std::to_string(limit.keptBytes) + " bytes were pasted";
        console::err(cutMessage);
        // This runs inside FLTK's handling of the event: the alert waits until the paste has landed.
        if (!Fl::has_timeout(showCutMessage)) Fl::add_timeout(0.0, showCutMessage);
    }
    return 0;  // FLTK goes on with the event and delivers what is left
}

}  // namespace

void installPasteGuard() {
    Fl::remove_system_handler(limitPasteHandler);
    Fl::add_system_handler(limitPasteHandler, nullptr);
}
