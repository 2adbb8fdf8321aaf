// The flat interface's codes and names, without sending anything.
#include <gtest/gtest.h>

#include <cstring>

#include "physcomm/PhysComm.h"

TEST(PhysCommFlat, NotRunningAlreadyRunningAndKinds)
{
    PHYSCOMM_HANDLE h = 0;
    uint8_t data[4] = {};
    // Before Start, every call reports NOT_RUNNING, even with the made-up handle 1 or a null
    // handler.
    EXPECT_EQ(PhysComm_Stop(), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_CreateMaster(&h), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_CreateSlave(&h), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_DestroyMaster(1), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_MasterSendIdentRequest(1), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_SlaveSetIdentData(1, data, 4), PHYSCOMM_RESULT_NOT_RUNNING);
    EXPECT_EQ(PhysComm_MasterSetIdentHandler(1, nullptr, nullptr), PHYSCOMM_RESULT_NOT_RUNNING);

    ASSERT_EQ(PhysComm_Start(), PHYSCOMM_RESULT_OK);
    EXPECT_EQ(PhysComm_Start(), PHYSCOMM_RESULT_ALREADY_RUNNING);
    // With the library running, a null out-pointer is INVALID_ARGUMENT.
    EXPECT_EQ(PhysComm_CreateMaster(nullptr), PHYSCOMM_RESULT_INVALID_ARGUMENT);
    // For the unknown handle 12345, Destroy reports DOES_NOT_EXIST, while the calls that act
    // through an interface report INVALID_INTERFACE.
    EXPECT_EQ(PhysComm_DestroySlave(12345), PHYSCOMM_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(PhysComm_SlaveSetIdentData(12345, data, 4), PHYSCOMM_RESULT_INVALID_INTERFACE);
    EXPECT_EQ(PhysComm_MasterSendUserMessage(12345, Core_CMACAddress(), data, 4),
              PHYSCOMM_RESULT_INVALID_INTERFACE);

    // A master's handle is no slave's. Creating one only binds its sockets; nothing is sent.
    if (PhysComm_CreateMaster(&h) == PHYSCOMM_RESULT_OK)
    {
        // A master handle passed to slave calls gets INVALID_INTERFACE. DestroySlave does not find
        // it at all.
        EXPECT_EQ(PhysComm_SlaveSetIdentData(h, data, 4), PHYSCOMM_RESULT_INVALID_INTERFACE);
        EXPECT_EQ(PhysComm_SlaveSendUserMessage(h, Core_CMACAddress(), data, 4),
                  PHYSCOMM_RESULT_INVALID_INTERFACE);
        EXPECT_EQ(PhysComm_DestroySlave(h), PHYSCOMM_RESULT_DOES_NOT_EXIST);
        EXPECT_EQ(PhysComm_MasterSetIdentHandler(h, nullptr, nullptr), PHYSCOMM_RESULT_OK);
        EXPECT_EQ(PhysComm_DestroyMaster(h), PHYSCOMM_RESULT_OK);
        // After a successful destroy, the handle is gone, so a second destroy reports
        // DOES_NOT_EXIST.
        EXPECT_EQ(PhysComm_DestroyMaster(h), PHYSCOMM_RESULT_DOES_NOT_EXIST);
    }
    // Stopping twice mirrors starting twice. The second call says NOT_RUNNING and leaves the
    // library stopped for later tests.
    EXPECT_EQ(PhysComm_Stop(), PHYSCOMM_RESULT_OK);
    EXPECT_EQ(PhysComm_Stop(), PHYSCOMM_RESULT_NOT_RUNNING);
}

TEST(PhysCommFlat, ResultNames)
{
    const struct
    {
        int32_t code;
        const char* name;
    } cases[] = {{0, "PHYSCOMM_RESULT_OK"},
                 {2, "PHYSCOMM_RESULT_TOO_BIG"},
                 {8, "PHYSCOMM_RESULT_WAIT_CANCELED"},
                 {9, "PHYSCOMM_RESULT_CANNOT_CREATE"},
                 {10, "???"},
                 {-1, "???"}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(PhysComm_GetResultNameA(c.code), c.name);
        // The tstring variant must give the same text as the narrow one for every case.
        EXPECT_EQ(tstring(PhysComm_GetResultName(c.code)), tstring(c.name));
    }
}
