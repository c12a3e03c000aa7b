// Read Chip Info, the calibration read and the debug vector against a
// hand-played board.
#include <gtest/gtest.h>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

using ChipInfo = EngineFixture;

TEST_F(ChipInfo, ReportsRevisionAndDeviceId) {
  chip.ChipID = 0x0F60;
  Start(Operation::ChipId);
  Handshake(ConfigReply(0x0F63, "FFFF", {}));
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(rec.lastQuestion(), "[16F628A]   Version 3\r\rChip ID = 0F60");
  Rx("Q");
  EXPECT_FALSE(Running());
  ASSERT_TRUE(Last().chip.has_value());
  EXPECT_EQ(Last().chip->deviceId, 0x0F60);
  EXPECT_EQ(Last().chip->revision, 3);
  // The next operation is a plain one again: its handshake goes on into its target.
  StartVerify();
  Handshake(ConfigReply(0x0F63, "FFFF", {}));
  EXPECT_EQ(Sent(), B({0x04}));
}

TEST_F(ChipInfo, StartsWithTheParameterBlock) {
  chip.ChipID = 0x0000;  // a real ID
  Start(Operation::ChipId);
  EXPECT_TRUE(Running());
  EXPECT_EQ(Sent(), ParamsOf(chip, 2));
}

TEST_F(ChipInfo, CalibrationReadReportsWordAndBandgap) {
  chip.CALword = false;  // reported whatever the chip's settings
  Start(Operation::ReadCalibration);
  Handshake(ConfigReply(0x1060, "FFFF", {0x1ABC}, 0x3477));
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(rec.oscal, "77");
  EXPECT_EQ(rec.bandgap, "01");
  EXPECT_TRUE(rec.questions.empty());
  Rx("Q");
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
}

TEST_F(ChipInfo, DebugVectorWrite) {
  Use(Pic18Chip());
  for (char reply : {'Y', 'N'}) {
    SCOPED_TRACE(reply);
    Apply();
    ASSERT_TRUE(engine().beginWriteDebug(chip, chip.ChipName, {0xF0, 0x00, 0x09}));
    Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
    Exchange(B({0x02, 'V'}), S("V"));
    EXPECT_EQ(rec.statusLine, "QBasic vector write...");
    Exchange(B({0x16, 0xF0, 0x00, 0x09}), Bytes{static_cast<uint8_t>(reply)});
    EXPECT_EQ(rec.lastQuestion(), reply == 'Y' ? "QBasic Vector programmed" : "ERROR: QBasic Vector not programmed");
    Exchange(B({0x05}), S("v"));
    Exchange(B({0x01}), S("Q"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, reply == 'Y' ? OutcomeKind::Done : OutcomeKind::Mismatch);
  }
}

TEST_F(ChipInfo, DebugVectorRead) {
  Use(Pic18Chip());
  Start(Operation::ReadDebug);
  Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x17}), B({0xEF, 0x12}));
  EXPECT_TRUE(rec.questions.empty());
  Rx(B({0xF0, 0x00}));
  EXPECT_EQ(rec.lastQuestion(), "Debug Vector\r\r0x EF 12 F0 00");
  EXPECT_EQ(rec.statusLine, "QBasic vector read result...");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());

  // A fifth byte in the same event: never exactly four, the watchdog ends it.
  Start(Operation::ReadDebug);
  Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x17}), B({0xEF, 0x12, 0xF0, 0x00, 0x00}));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(rec.questions.size(), 1u);  // only the first read's box
  Ticks(14);
  EXPECT_EQ(Sent(), B({0x3F}));
}

}  // namespace
}  // namespace burnwell::testing
