// A FIFO in the database's place: the colour set-up refuses it at once, as
// it refuses a missing file, instead of waiting for a writer.
#include "fifo_database.h"

#include <gtest/gtest.h>

#include <cstring>

#include "inkcolor.h"

namespace {

TEST(FifoDatabase, WC4InitRefusesAFifoAtOnceAsAMissingFile) {
    testdb::FifoDatabase fifo;
    ASSERT_TRUE(fifo.Made());
    const DriverParams params = fifo.Db().Params(0);
    DriverParams absent = params;
    std::strcpy(absent.databaseName, "absent.db");
    ColorContext *handle = nullptr;
    const int16_t missing = WC4Init(&handle, &absent);
    ASSERT_EQ(missing, ERR_FILE);

    testdb::FifoRescue rescue(fifo.Db().Path());
    handle = nullptr;
    EXPECT_EQ(WC4Init(&handle, &params), missing);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(rescue.Finish()) << "WC4Init waited for a writer";
}

}  // namespace
