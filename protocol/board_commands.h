#pragma once
// The board's command bytes. In command mode (entered with 'P') the board
// takes one command byte and its arguments and answers each step with a
// known reply; 16-bit cores switch their voltages through the 0x02 prefix.
#include <cstdint>

namespace burnwell::board {

inline constexpr uint8_t kEnterCommandMode = 'P';   // answered 'P'
inline constexpr uint8_t kLeaveCommandMode = 0x01;  // answered 'Q'
inline constexpr uint8_t kVoltagePrefix16 = 0x02;   // + 'V' / 'v' / 'Y' on 16-bit cores
inline constexpr uint8_t kChipParameters = 0x03;    // + 11 parameter bytes, answered 'I'
inline constexpr uint8_t kVoltagesOn = 0x04;        // answered 'V'
inline constexpr uint8_t kVoltagesOff = 0x05;       // answered 'v'
inline constexpr uint8_t kCycleVoltages = 0x06;     // answered 'V'
inline constexpr uint8_t kProgramRom = 0x07;        // + word count; 'Y' per 16 words, 'P' or 'N'+address+word
inline constexpr uint8_t kProgramEeprom = 0x08;     // + byte count; 'Y' per 2 bytes, then 'P'
inline constexpr uint8_t kProgramIdConfig = 0x09;   // + "00", 8 ID digits, 7 configuration words
inline constexpr uint8_t kWriteCalibration = 0x0A;  // + calibration word, configuration word
inline constexpr uint8_t kReadRom = 0x0B;           // streams 2 bytes per word
inline constexpr uint8_t kReadEeprom = 0x0C;        // streams 1 byte per EEPROM byte
inline constexpr uint8_t kReadConfiguration = 0x0D; // 'C' + the 26-byte configuration block
inline constexpr uint8_t kEraseChip = 0x0E;         // answered 'Y'
inline constexpr uint8_t kRomBlankCheck = 0x0F;     // + blank word's high byte; 'B' per 256 words, then Y/N/C
inline constexpr uint8_t kEepromBlankCheck = 0x10;  // answered 'Y' or 'N'
inline constexpr uint8_t kProgramConfig16 = 0x11;   // + 10 zero bytes, 7 configuration words
inline constexpr uint8_t kWaitForInsertion = 0x12;  // 'A' now, 'Y' when a chip sits in the socket
inline constexpr uint8_t kWaitForRemoval = 0x13;    // 'A' now, 'Y' when the socket is empty
inline constexpr uint8_t kQueryModel = 0x14;        // the model number, or 'X'
inline constexpr uint8_t kQueryProtocol = 0x15;     // 'P' + the 4-character protocol name
inline constexpr uint8_t kWriteDebugVector = 0x16;  // + 3 bytes; 'Y' or 'N'
inline constexpr uint8_t kReadDebugVector = 0x17;   // 4 bytes
inline constexpr uint8_t kWriteCalibration14H = 0x18;  // + calibration word, second calibration word
inline constexpr uint8_t kProbe = 0x3F;             // "??" when the last command was unknown

}  // namespace burnwell::board
