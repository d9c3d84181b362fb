#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "catalogue/FolderTagging.h"

namespace {
const platform::PathForm kPosix{u"", u'/'};
}

TEST(FolderTagging, FileNameIsTheTextAfterTheLastSeparatorPastTheRoot) {
    struct Case {
        std::u16string path;
        platform::PathForm form;
        std::u16string name;
    };
    const Case cases[] = {
        {u"\\\\?\\C:\\Models\\Cars\\a.stl", windowsForm(), u"a.stl"},
        {u"\\\\?\\D:\\cube.stl", windowsForm(), u"cube.stl"},
        {u"C:\\a/b\\x.stl", windowsForm(), u"x.stl"},
        {u"C:\\a\\b/x.stl", windowsForm(), u"x.stl"},  // '/' ends the name as well
        {u"C:x.stl", windowsForm(), u"x.stl"},         // drive-relative: the root name is no part of it
        {u"C:", windowsForm(), u""},
        {u"\\\\?\\C:\\Models\\", windowsForm(), u""},
        {u"\\\\?", windowsForm(), u""},
        {u"/home/ann/Models/a.stl", kPosix, u"a.stl"},
        {u"/home/ann/odd\\name.stl", kPosix, u"odd\\name.stl"},  // a backslash is a letter on POSIX
        {u"/home/ann/", kPosix, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNameOf(c.path, c.form), c.name) << std::string(c.path.begin(), c.path.end());
}

TEST(FolderTagging, PiecesDropThePrefixButItsSeparatorAndCutAtTheSeparatorOnly) {
    using Pieces = std::vector<std::u16string>;
    EXPECT_EQ(splitPathPieces(u"\\\\?\\C:\\Models\\a.stl", windowsForm()), (Pieces{u"", u"C:", u"Models", u"a.stl"}));
    // Without the prefix the first three characters go all the same.
    EXPECT_EQ(splitPathPieces(u"C:\\Models\\x.stl", windowsForm()), (Pieces{u"Models", u"x.stl"}));
    EXPECT_EQ(splitPathPieces(u"\\\\?\\C:\\a/b\\\\x.stl\\", windowsForm()),
              (Pieces{u"", u"C:", u"a/b", u"", u"x.stl"}));
    EXPECT_EQ(splitPathPieces(u"/home/ann/a.stl", kPosix), (Pieces{u"", u"home", u"ann", u"a.stl"}));
    EXPECT_EQ(splitPathPieces(u"ab", windowsForm()), Pieces{});  // shorter than the cut
    // A network share: the server and the share stand where a drive would.
    EXPECT_EQ(splitPathPieces(u"\\\\?\\UNC\\nas\\prints\\a.stl", windowsForm()),
              (Pieces{u"", u"nas", u"prints", u"a.stl"}));
    EXPECT_EQ(splitPathPieces(u"\\\\?\\UNCLE\\a.stl", windowsForm()), (Pieces{u"", u"UNCLE", u"a.stl"}));
}

TEST(FolderTagging, LinkTagsAreTheNonEmptyPiecesBeforeTheFileName) {
    using Tags = std::vector<std::u16string>;
    EXPECT_EQ(folderTagsOf(u"\\\\?\\C:\\Models\\Cars\\a.stl", windowsForm()), (Tags{u"C:", u"Models", u"Cars"}));
    EXPECT_EQ(folderTagsOf(u"\\\\?\\D:\\cube.stl", windowsForm()), Tags{u"D:"});
    EXPECT_EQ(folderTagsOf(u"\\\\?\\UNC\\nas\\prints\\Cars\\a.stl", windowsForm()), (Tags{u"nas", u"prints", u"Cars"}));
    // A folder named like the file is a tag name here too.
    EXPECT_EQ(folderTagsOf(u"\\\\?\\C:\\parts\\gear.stl\\gear.stl", windowsForm()),
              (Tags{u"C:", u"parts", u"gear.stl"}));
    EXPECT_EQ(folderTagsOf(u"/home/ann//Models/Cars/a.stl", kPosix), (Tags{u"home", u"ann", u"Models", u"Cars"}));
}
