// Splitting arbitrary paths into a file name and folder tags, in both path
// forms: never a crash, never an empty tag, and every tag is a piece of the path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/FolderTagging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string path(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2) path[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const platform::PathForm forms[] = {{u"", u'/'}, {u"\\\\?\\", u'\\'}};
    for (const platform::PathForm& form : forms) {
        const std::u16string name = fileNameOf(path, form);
        if (name.size() > path.size()) std::abort();
        if (!name.empty() && path.compare(path.size() - name.size(), name.size(), name) != 0) std::abort();
        for (const std::u16string& tag : folderTagsOf(path, form)) {
            if (tag.empty() || tag.find(form.separator) != std::u16string::npos) std::abort();
            if (path.find(tag) == std::u16string::npos) std::abort();
        }
        (void)splitPathPieces(path, form);
    }
    return 0;
}
