// Batch planning over plain values: no store, no SQL.
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "catalogue/BatchPlan.h"
#include "core/TextConversion.h"

namespace {

// With '/' as the separator a backslash is an ordinary letter, so the path /home/a\b/x.stl has the
// folders home and a\b.
const platform::PathForm kPosix{u"", u'/'};
using Names = std::vector<std::u16string>;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// The plan's links as (location, tag name), in plan order.
Pairs linksOf(const BatchPlan& plan) {
    // A link holds two indexes, one into files and one into linkTagNames. The look-ups use at(),
    // so an index out of range throws and fails the test instead of reading past the end.
    Pairs pairs;
    for (const PlannedLink& link : plan.links)
        pairs.emplace_back(plan.files.at(link.file).location, plan.linkTagNames.at(link.tag));
    return pairs;
}

Names locationsOf(const BatchPlan& plan) {
    Names locations;
    for (const auto& file : plan.files) locations.push_back(file.location);
    return locations;
}

// Feeds the planner in the order it needs: the found paths first, then what the catalogue already
// holds, and plan() last. Paths are UTF-16 while stored locations and tag names arrive as UTF-8
// bytes, so the planner has to match across the two encodings.
BatchPlan planOf(const std::vector<std::u16string>& paths, const platform::PathForm& form,
                 const std::vector<std::string>& storedLocations, const std::vector<std::string>& storedTags) {
    BatchPlanner planner(paths, form);
    for (const auto& location : storedLocations) planner.storedLocation(location);
    for (const auto& name : storedTags) planner.storedTagName(name);
    return planner.plan();
}

}  // namespace

// Every case starts from an empty catalogue, so the expected tags and links come from the paths
// alone. Tags are listed once, in the order they are first met; links run file by file and, within
// a file, folder by folder.
TEST(BatchPlan, FoldersBecomeTagsAndLinksInEachPathForm) {
    struct Case {
        const char* what;
        std::vector<std::u16string> paths;
        platform::PathForm form;
        Names folderTags;
        Pairs links;
    };
    // Behind the prefix the drive counts as a folder, so C: becomes a tag here, while the plain
    // path C:\M\x.stl yields only M.
    const std::u16string a = u"\\\\?\\C:\\Models\\Cars\\a.stl";
    const std::u16string b = u"\\\\?\\C:\\Models\\b.stl";
    const std::u16string gear = u"\\\\?\\C:\\parts\\gear.stl\\gear.stl";
    // In the first case a gives the tags C:, Models and Cars with three links. Then b meets C: and
    // Models again, which adds two links but no tag: three tags and five links in all.
    const Case cases[] = {
        {"prefixed drive paths",
         {a, b},
         windowsForm(),
         {u"C:", u"Models", u"Cars"},
         {{a, u"C:"}, {a, u"Models"}, {a, u"Cars"}, {b, u"C:"}, {b, u"Models"}}},
        {"a plain drive path loses its drive", {u"C:\\M\\x.stl"}, windowsForm(), {u"M"}, {{u"C:\\M\\x.stl", u"M"}}},
        {"POSIX: every folder, a backslash is a letter",
         {u"/home/a\\b/x.stl"},
         kPosix,
         {u"home", u"a\\b"},
         {{u"/home/a\\b/x.stl", u"home"}, {u"/home/a\\b/x.stl", u"a\\b"}}},
        // Such a folder is linked when a tag of its name exists, never registered.
        {"folder named like the file",
         {gear},
         windowsForm(),
         {u"C:", u"parts"},
         {{gear, u"C:"}, {gear, u"parts"}, {gear, u"gear.stl"}}},
        {"a folder repeated in the path is one tag and one link",
         {u"/a/x/a/f.stl"},
         kPosix,
         {u"a", u"x"},
         {{u"/a/x/a/f.stl", u"a"}, {u"/a/x/a/f.stl", u"x"}}},
        // Files of one folder in a row: a folder named like the first file is
        // registered by the second; a last piece that is no name becomes a tag.
        {"one folder, a file after another",
         {u"/m/a.stl/a.stl", u"/m/a.stl/b.stl", u"/m/a.stl/c.stl"},
         kPosix,
         {u"m", u"a.stl"},
         {{u"/m/a.stl/a.stl", u"m"},
          {u"/m/a.stl/a.stl", u"a.stl"},
          {u"/m/a.stl/b.stl", u"m"},
          {u"/m/a.stl/b.stl", u"a.stl"},
          {u"/m/a.stl/c.stl", u"m"},
          {u"/m/a.stl/c.stl", u"a.stl"}}},
        {"one folder, slashes in the last piece",
         {u"C:\\M\\x/c.stl", u"C:\\M\\y/d.stl", u"C:\\N\\e.stl"},
         windowsForm(),
         {u"M", u"x/c.stl", u"y/d.stl", u"N"},
         {{u"C:\\M\\x/c.stl", u"M"}, {u"C:\\M\\y/d.stl", u"M"}, {u"C:\\N\\e.stl", u"N"}}},
        {"letter case makes two tags",
         {u"/Models/a.stl", u"/models/b.stl"},
         kPosix,
         {u"Models", u"models"},
         {{u"/Models/a.stl", u"Models"}, {u"/models/b.stl", u"models"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With nothing stored, no path is dropped and no tag is known, so the locations equal the
        // input and newTags equals folderTags.
        const BatchPlan plan = planOf(c.paths, c.form, {}, {});
        EXPECT_TRUE(plan.catalogueRead);
        EXPECT_EQ(locationsOf(plan), c.paths);
        EXPECT_EQ(plan.folderTags, c.folderTags);
        EXPECT_EQ(plan.newTags, c.folderTags);
        EXPECT_EQ(linksOf(plan), c.links);
    }
    // The name is the piece after the last separator, also where the folder above it has the same
    // name as the file.
    const BatchPlan named = planOf({a, gear}, windowsForm(), {}, {});
    EXPECT_EQ(named.files[0].name, u"a.stl");
    EXPECT_EQ(named.files[1].name, u"gear.stl");
}

// Stored entries must match exactly once the encodings are brought together: Grüße is recognised
// across UTF-8 and UTF-16, but a difference in letter case makes another file or another tag.
TEST(BatchPlan, StoredLocationsAndTagNamesCompareExactly) {
    const std::vector<std::u16string> paths = {u"/lib/Grüße/a.stl", u"/lib/x/B.stl", u"/lib/x/c.stl"};
    // Stored: a (in its UTF-8 bytes), b in another letter case; tags lib and X.
    const BatchPlan plan =
        planOf(paths, kPosix, {"/lib/Grüße/a.stl", "/lib/x/b.stl", "/elsewhere/c.stl"}, {"lib", "X"});
    // Only a.stl is dropped as stored. B.stl differs from b.stl in case, and the stored c.stl lies
    // in another folder. Grüße gives no tag either, because its one file is not planned.
    EXPECT_EQ(locationsOf(plan), (Names{u"/lib/x/B.stl", u"/lib/x/c.stl"}));
    EXPECT_EQ(plan.folderTags, (Names{u"lib", u"x"}));
    // The stored lib is not new, while the stored X does not stand for x.
    EXPECT_EQ(plan.newTags, Names{u"x"});
    // Links go to the stored tag as well as to the new one.
    EXPECT_EQ(
        linksOf(plan),
        (Pairs{
            {u"/lib/x/B.stl", u"lib"}, {u"/lib/x/B.stl", u"x"}, {u"/lib/x/c.stl", u"lib"}, {u"/lib/x/c.stl", u"x"}}));
}

// The repeated path keeps both places in files, but its link is planned once and names the first
// copy, file 0. lastOfLocation then leads from that index to the copy to use: 0 gives 2, 1 gives 1
// and 2 gives 2.
TEST(BatchPlan, APathFoundTwiceIsTwoFilesLinkedOnce) {
    const BatchPlan plan = planOf({u"/m/a.stl", u"/n/b.stl", u"/m/a.stl"}, kPosix, {}, {});
    EXPECT_EQ(locationsOf(plan), (Names{u"/m/a.stl", u"/n/b.stl", u"/m/a.stl"}));
    EXPECT_EQ(linksOf(plan), (Pairs{{u"/m/a.stl", u"m"}, {u"/n/b.stl", u"n"}}));
    EXPECT_EQ(plan.links.front().file, 0u);
    // Both copies resolve to the later one, the row a look-up finds.
    EXPECT_EQ(plan.lastOfLocation, (std::vector<std::uint32_t>{2, 1, 2}));
}

// newPaths() follows what the planner has been told so far. After forgetStoredLocations() the path
// held back as stored is new again, in its original position.
TEST(BatchPlan, AFailedReadingCanBeForgotten) {
    BatchPlanner planner({u"/m/a.stl", u"/m/b.stl"}, kPosix);
    planner.storedLocation("/m/a.stl");
    EXPECT_EQ(planner.newPaths(), Names{u"/m/b.stl"});
    planner.forgetStoredLocations();
    EXPECT_EQ(planner.newPaths(), (Names{u"/m/a.stl", u"/m/b.stl"}));
    EXPECT_TRUE(planBatch({}, kPosix, {}).empty());
}

// The work is split in two: typedTagNames cuts at commas, trims blanks and drops empty pieces but
// keeps repeats, and newTypedTags then removes repeats and stored names. Of red, blue, red, Red
// with blue stored, red and Red remain.
TEST(BatchPlan, TypedTagsNewToTheCatalogueOnceEachInTypedOrder) {
    EXPECT_EQ(typedTagNames(u" red,\tblue ,, red ,Red\n"), (Names{u"red", u"blue", u"red", u"Red"}));
    EXPECT_EQ(newTypedTags({u"red", u"blue", u"red", u"Red"}, {u"blue"}), (Names{u"red", u"Red"}));
    EXPECT_TRUE(newTypedTags({u"blue"}, {u"blue", u"green"}).empty());
}
