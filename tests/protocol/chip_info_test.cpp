// Read Chip Info, the calibration read and the debug vector against a
// hand-played board.
#include <gtest/gtest.h>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

using ChipInfo = EngineFixture;

TEST_F(ChipInfo, ReportsRevisionAndDeviceId) {
  c.chip().ChipID = 0x0F60;
  c.ReadChipID1Click();
  Handshake(ConfigReply(0x0F63, "FFFF", {}));
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(op.lastMessage(), "[16F628A]   Version 3\r\rChip ID = 0F60");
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

TEST_F(ChipInfo, RefusedForChipsWithoutId) {
  for (auto [id, core] : {std::pair{0xFFFF, BIT14_B}, std::pair{0x0F60, BIT12_A}}) {
    c.chip().ChipID = id;
    c.chip().CoreType = core;
    c.ReadChipID1Click();
    EXPECT_EQ(op.lastMessage(), "Chip ID is not supported for this device.");
    EXPECT_TRUE(Sent().empty());
  }
  c.chip().ChipID = 0x0000;  // a real ID
  c.chip().CoreType = BIT14_B;
  c.ReadChipID1Click();
  EXPECT_TRUE(Running());
  EXPECT_EQ(Sent(), ParamsOf(c.chip(), 2));
}

TEST_F(ChipInfo, CalibrationReadFillsOscalDialog) {
  c.chip().CALword = false;  // filled whatever the chip's settings
  c.calibration().dialog().panelEnabled = false;
  c.calibration().ReadCalibrationAndBG();
  Handshake(ConfigReply(0x1060, "FFFF", {0x1ABC}, 0x3477));
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(c.calibration().dialog().oscal, "77");
  EXPECT_EQ(c.calibration().dialog().bandgap, "01");
  EXPECT_TRUE(op.messages.empty());
  Rx("Q");
  EXPECT_TRUE(c.calibration().dialog().panelEnabled);
}

TEST_F(ChipInfo, CalibrationReadWithoutPortGivesPanelBack) {
  link.SetActive(false);
  c.calibration().dialog().panelEnabled = false;
  c.calibration().ReadCalibrationAndBG();
  EXPECT_EQ(op.lastMessage(), "COM port innactive, cannot execute selected function.");
  EXPECT_TRUE(c.calibration().dialog().panelEnabled);
}

TEST_F(ChipInfo, DebugVectorWrite) {
  Use(Pic18Chip());
  op.onDialog = [&](const std::string&) { c.debugVector().dialog().address = "12"; };
  for (char reply : {'Y', 'N'}) {
    op.dialogResults = {{"debug", true}};
    op.answers = {MsgAnswer::Yes};
    c.debugVector().WriteDebugClick();
    EXPECT_EQ(op.messages.back().text,
              "Code to be programmed into debug vector...\r\r0x EF FO 00 09\r\rTo program the DEBUG vector, the DEBUG "
              "option must have\rbeen enabled in the fuses when the 18F452 chip was programmed.\rThe DEBUG location "
              "must be blank.\rCode protection must be disabled.\r\rProceed...");
    Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
    Exchange(B({0x02, 'V'}), S("V"));
    EXPECT_EQ(c.view().statusText, "QBasic vector write...");
    Exchange(B({0x16, 0xF0, 0x00, 0x09}), Bytes{static_cast<uint8_t>(reply)});
    EXPECT_EQ(op.lastMessage(), reply == 'Y' ? "QBasic Vector programmed" : "ERROR: QBasic Vector not programmed");
    Exchange(B({0x05}), S("v"));
    Exchange(B({0x01}), S("Q"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, reply == 'Y' ? OutcomeKind::Done : OutcomeKind::Mismatch);
  }
}

TEST_F(ChipInfo, DebugVectorWriteCancelledSendsNothing) {
  Use(Pic18Chip());
  c.debugVector().WriteDebugClick();
  EXPECT_EQ(op.dialogsShown, std::vector<std::string>{"debug"});
  EXPECT_EQ(c.debugVector().dialog().address, "0000");  // the dialog's close ran anyway
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ChipInfo, DebugVectorRead) {
  Use(Pic18Chip());
  c.debugVector().ReadDebugClick();
  Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x17}), B({0xEF, 0x12}));
  EXPECT_TRUE(op.messages.empty());
  Rx(B({0xF0, 0x00}));
  EXPECT_EQ(op.lastMessage(), "Debug Vector\r\r0x EF 12 F0 00");
  EXPECT_EQ(c.view().statusText, "QBasic vector read result...");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());

  // A fifth byte in the same event: never exactly four, the watchdog ends it.
  c.debugVector().ReadDebugClick();
  Handshake(ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x17}), B({0xEF, 0x12, 0xF0, 0x00, 0x00}));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(op.messages.size(), 1u);  // only the first read's box
  Ticks(14);
  EXPECT_EQ(Sent(), B({0x3F}));
}

}  // namespace
}  // namespace burnwell::testing
