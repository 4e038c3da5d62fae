// The program's start-up values and identity.
#include <gtest/gtest.h>

#include "Unit1.h"

TEST(Startup, VersionHasFourNumbers)
{
    EXPECT_EQ(ProgramVersion().split(QLatin1Char('.')).size(), 4);
    EXPECT_GE(ProgramMajorVersion(), 1);
}
