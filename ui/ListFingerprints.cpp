#include "ui/ListFingerprints.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include "catalogue/DatabaseCalls.h"
#include "ui/AppState.h"

namespace {

Fl_Box* progressBox = nullptr;
constexpr double kPollSeconds = 0.25;

void showProgress() {
    if (progressBox == nullptr) return;
    progressBox->copy_label(catalogueFingerprints().progressText().c_str());
    progressBox->redraw();
}

void pollFingerprints(void*) {
    CatalogueFingerprints& fingerprints = catalogueFingerprints();
    const bool wasRunning = fingerprints.running();
    // The session-only note is on the console, and the count says it too.
    fingerprints.poll(databaseCalls->store());
    showProgress();
    if (wasRunning) Fl::repeat_timeout(kPollSeconds, pollFingerprints);
}

}  // namespace

CatalogueFingerprints& catalogueFingerprints() {
    static CatalogueFingerprints fingerprints;
    return fingerprints;
}

void attachFingerprintProgress(Fl_Box* progress) {
    progressBox = progress;
    showProgress();
}

void startFingerprints() {
    Fl::remove_timeout(pollFingerprints);
    catalogueFingerprints().start(databaseCalls->store());
    showProgress();
    Fl::add_timeout(kPollSeconds, pollFingerprints);
}

void stopFingerprints() {
    Fl::remove_timeout(pollFingerprints);
    catalogueFingerprints().stop();
    showProgress();
}
