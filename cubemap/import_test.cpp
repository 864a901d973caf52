#include <gtest/gtest.h>

#include "cubemap/import.h"
#include "cubemap/skybox_folder.h"

using namespace cubemap;

TEST(Names, DefaultsAndProblems) {
    EXPECT_EQ(defaultSkyboxName({"in/Dunes.pano.jpg"}), "Dunes.pano");
    EXPECT_EQ(defaultSkyboxName({"in/sea_px.jpg", "in/sea_nx.jpg"}), "sea");
    EXPECT_EQ(defaultSkyboxName({"maps/Yokohama/posx.jpg", "maps/Yokohama/negx.jpg"}), "Yokohama");
    EXPECT_EQ(defaultSkyboxName({"px.jpg", "nx.jpg"}), "");
    for (const char* bad : {"", ".", "..", "a/b", "../up"}) EXPECT_NE(skyboxNameProblem(bad), "") << bad;
    EXPECT_NE(skyboxNameProblem(std::string(250, 'a')), "");
    for (const char* good : {"Sky", "...", "a b", "Tür"}) EXPECT_EQ(skyboxNameProblem(good), "") << good;
}

TEST(Sizes, QuarterWidthToNearestPowerOfTwo) {
    EXPECT_EQ(panoramaFaceSize(8192), 2048);
    EXPECT_EQ(panoramaFaceSize(6000), 1024); // 1500 is nearer 1024 than 2048
    EXPECT_EQ(panoramaFaceSize(6400), 2048); // 1600
    EXPECT_EQ(panoramaFaceSize(2), 1);
    EXPECT_EQ(panoramaFaceSize(65536), LargestFaceSize);
}
