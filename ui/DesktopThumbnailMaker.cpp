#include "ui/ListThumbnails.h"

#include "platform/Platform.h"

namespace {

class DesktopThumbnailMaker : public ThumbnailMaker {
public:
    thumbnail::Result make(const std::string& modelPath, const std::atomic<bool>& stop) override {
        using thumbnail::Outcome;
        // A catalogued file that is not there (a share not connected, a file
        // moved away) is for Check Library to list; here it keeps the placeholder.
        if (!platform::pathExists(modelPath)) return {Outcome::Failed, {}, ""};
        if (std::optional<thumbnail::Image> cached = thumbnail::readCached(modelPath, thumbnail::Size::Normal))
            return {Outcome::Cached, std::move(*cached), ""};
        // It failed before and has not changed since: the placeholder, silently.
        if (thumbnail::hasFreshFailEntry(modelPath)) return {Outcome::Failed, {}, ""};
        if (!triedRenderer_) {
            triedRenderer_ = true;
            renderer_ = thumbnail::Renderer::create(rendererError_);
        }
        if (renderer_ == nullptr) return {Outcome::Failed, {}, "Thumbnails cannot be made: " + rendererError_};
        thumbnail::Result result =
            thumbnail::makeThumbnail(*renderer_, modelPath, thumbnail::Size::Normal, thumbnail::cacheRoot(), &stop);
        // An unsafe cache is told once a session, not at every refill of the list.
        static std::atomic<bool> toldInMemory{false};
        if (result.outcome == Outcome::Unsaved && result.error.rfind(thumbnail::inMemoryLine, 0) == 0 &&
            toldInMemory.exchange(true))
            result.error.clear();
        return result;
    }

private:
    // Made on the first model the cache does not have: a list whose pictures
    // are all cached needs no GL context.
    bool triedRenderer_ = false;
    std::unique_ptr<thumbnail::Renderer> renderer_;
    std::string rendererError_;
};

}  // namespace

std::unique_ptr<ThumbnailMaker> makeDesktopThumbnailMaker() {
    return std::make_unique<DesktopThumbnailMaker>();
}
