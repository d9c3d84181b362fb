/*
 * Checks findDuplicates against real files on disk. Each test fills a Library through add, which
 * writes a file and ties its list entry to its fingerprint by a shared uid. The search gets both
 * collections, and namesOf reduces its groups to file names for comparison. Fingerprints are taken
 * at add time, so a later change on disk leaves them as they were.
 */
#include "scan/DuplicateFinder.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scan/FileHashing.h"

namespace {

// Catalogued files in a temporary folder with their fingerprints.
struct Library {
    TempDir dir;
    std::vector<CataloguedFile> files;
    std::unordered_map<long long, Fingerprint> fingerprints;

    void add(const std::string& name, const std::string& content, bool fingerprinted = true) {
        writeFile(dir.path() / name, content);
        // Uids follow the order of adding from 1: the first file gets 1, the tenth 10.
        const long long uid = static_cast<long long>(files.size()) + 1;
        files.push_back({uid, FileEntry{name, dir.str(name)}});
        // The file stays in the list without a map entry, which the search counts in
        // withoutFingerprint.
        if (!fingerprinted) return;
        const FingerprintReading reading = readFingerprint(dir.str(name));
        ASSERT_TRUE(reading.fingerprint) << reading.errorText;
        fingerprints[uid] = *reading.fingerprint;
    }
};

// Keeps the order of groups and of copies, so comparisons with the result check the sorting too.
std::vector<std::vector<std::string>> namesOf(const DuplicateSearch& search) {
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : search.groups) {
        std::vector<std::string> names;
        for (const auto& copy : group.copies) names.push_back(copy.entry.fileName);
        groups.push_back(names);
    }
    return groups;
}

}  // namespace

TEST(DuplicateFinder, groupsConfirmedByTheWholeContentMostCopiesThenBiggestFirst) {
    Library library;
    const std::size_t large = 5 * kFingerprintSampleBytes;
    const std::string big(large, 'x');
    std::string bigButOneByte = big;
    bigButOneByte[kFingerprintSampleBytes + 100] = 'y';  // between the samples: only the whole hash sees it
    library.add("big-a.stl", big);
    library.add("big-b.stl", big);
    library.add("big-c.stl", bigButOneByte);
    library.add("small-a.stl", "solid s");
    library.add("small-b.stl", "solid s");
    library.add("small-c.stl", "solid s");
    library.add("lone.stl", "solid lone");
    library.add("empty-a.stl", "");
    library.add("empty-b.stl", "");
    // Same content as the three small copies, yet it must not join their group.
    library.add("new.stl", "solid s", false);
    const DuplicateSearch search = findDuplicates(library.files, library.fingerprints);
    EXPECT_EQ(namesOf(search), (std::vector<std::vector<std::string>>{{"small-a.stl", "small-b.stl", "small-c.stl"},
                                                                      {"big-a.stl", "big-b.stl"}}));
    EXPECT_EQ(search.groups[1].size, large);
    EXPECT_EQ(search.emptyFiles, 2u);
    EXPECT_EQ(search.withoutFingerprint, 1u);
}

TEST(DuplicateFinder, aLargeCopyThatCannotBeReadNowIsLeftOut) {
    Library library;
    const std::string big(4 * kFingerprintSampleBytes, 'z');
    library.add("a.stl", big);
    library.add("b.stl", big);
    library.add("c.stl", big);
    // Removed only after its fingerprint was stored, so c.stl still matches the others until its
    // content is read.
    std::filesystem::remove(library.dir.path() / "c.stl");
    EXPECT_EQ(namesOf(findDuplicates(library.files, library.fingerprints)),
              (std::vector<std::vector<std::string>>{{"a.stl", "b.stl"}}));
}
