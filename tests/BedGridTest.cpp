// The bed grid's lines, worked out without GL: square size, level and reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "viewer/BedGrid.h"

TEST(BedGrid, SquaresAreTenMillimetresOrAPowerOfTenThatSuitsTheFootprint) {
    struct Case {
        float footprint;
        bool millimetres;
        float spacing;
    };
    const Case cases[] = {
        {42, true, 10}, {0.5f, true, 10}, {2000, true, 10},    {2001, true, 1000},  {42, false, 10},
        {19, false, 1}, {20, false, 10},  {0.5f, false, 0.1f}, {1e6f, false, 1e5f}, {0, true, 0},
        {0, false, 0},  {-3, false, 0},   {INFINITY, true, 0}, {NAN, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(bedGridSpacing(c.footprint, c.millimetres), c.spacing)
            << c.footprint << (c.millimetres ? " mm" : " units");
}

TEST(BedGrid, LinesLieUnderTheModelAcrossItsUpAxisAndReachPastItsFootprint) {
    struct Case {
        glm::vec3 extent;
        UpAxis up;
        int upIndex;
        float across, along;  // how far the lines reach either way along the two other axes
    };
    // 42 x 18 mm: 10 mm squares, to the next line past each side and one square more.
    const Case cases[] = {{{42, 18, 12}, UpAxis::Z, 2, 40, 20}, {{42, 12, 18}, UpAxis::Y, 1, 40, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upIndex);
        const std::vector<glm::vec3> ends = bedGridLines(c.extent, c.up, true);
        const int along = c.up == UpAxis::Z ? 1 : 2;
        // 9 lines across 80 mm and 5 across 40 mm, two ends each.
        ASSERT_EQ(ends.size(), 2u * (9 + 5));
        float acrossReach = 0, alongReach = 0;
        for (const glm::vec3& end : ends) {
            EXPECT_LT(end[c.upIndex], -c.extent[c.upIndex] / 2) << "below the model";
            EXPECT_GT(end[c.upIndex], -c.extent[c.upIndex] / 2 - 0.1f) << "but only just";
            acrossReach = std::max(acrossReach, std::abs(end.x));
            alongReach = std::max(alongReach, std::abs(end[along]));
            EXPECT_NEAR(std::remainder(end.x, 10.0f), 0.0f, 1e-4f);
            EXPECT_NEAR(std::remainder(end[along], 10.0f), 0.0f, 1e-4f);
        }
        EXPECT_FLOAT_EQ(acrossReach, c.across);
        EXPECT_FLOAT_EQ(alongReach, c.along);
    }
    EXPECT_TRUE(bedGridLines({0, 0, 30}, UpAxis::Z, true).empty()) << "a line standing up has no footprint";
    EXPECT_TRUE(bedGridLines({0, 0, 0}, UpAxis::Y, false).empty());
    EXPECT_FALSE(bedGridLines({5, 0, 0}, UpAxis::Z, false).empty()) << "a flat strip lies on a grid";
}
