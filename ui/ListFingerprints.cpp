#include "ui/ListFingerprints.h"

#include <FL/Fl.H>

#include "catalogue/DatabaseCalls.h"
#include "session/Session.h"
#include "ui/StatusLine.h"

namespace {

StatusLine* progressBox = nullptr;
constexpr double kPollSeconds = 0.25;

void showProgress() {
    if (progressBox == nullptr) return;
    progressBox->fingerprints(catalogueFingerprints().progressText());
}

void pollFingerprints(void*) {
    // An import's write is under way below this timer: nothing is stored into it.
    if (session().importing) {
        Fl::repeat_timeout(kPollSeconds, pollFingerprints);
        return;
    }
    CatalogueFingerprints& fingerprints = catalogueFingerprints();
    const bool wasRunning = fingerprints.running();
    // The session-only note is on the console, and the count says it too.
    fingerprints.poll(session().catalogue().store());
    showProgress();
    if (wasRunning) Fl::repeat_timeout(kPollSeconds, pollFingerprints);
}

}  // namespace

CatalogueFingerprints& catalogueFingerprints() {
    return session().fingerprints;
}

void attachFingerprintProgress(StatusLine* progress) {
    progressBox = progress;
    showProgress();
}

void startFingerprints() {
    Fl::remove_timeout(pollFingerprints);
    catalogueFingerprints().start(session().catalogue().store());
    showProgress();
    Fl::add_timeout(kPollSeconds, pollFingerprints);
}

void stopFingerprints() {
    Fl::remove_timeout(pollFingerprints);
    catalogueFingerprints().stop();
    showProgress();
}
