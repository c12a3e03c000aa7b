#pragma once
// Shared by the protocol benchmarks: the chips, the image, a link wrapper that
// counts bytes and times what happens on each side of it, and an operator
// that agrees to every question.
#include <chrono>
#include <cstdio>
#include <string>

#include "protocol/board_link.h"
#include "app/controller.h"
#include "app/operator.h"

namespace burnwell::bench {

using SteadyClock = std::chrono::steady_clock;

inline double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A full-size PIC18 (32K program words, 1 KB EEPROM) and a mid-range chip
// (8K words, 256 bytes EEPROM), as chip selection leaves them.
inline ChipDefinition Pic18Full() {
  ChipDefinition d;
  d.ChipName = "18F4620";
  d.CoreType = BIT16_B;
  d.ROMblank = 0xFFFF;
  d.ROMsize = 0x8000;
  d.EEPROMsize = 0x400;
  d.FlashChip = true;
  d.PowerSequence = 1;
  d.ProgramDelay = 5;
  d.ProgramTries = 1;
  d.EraseMode = 3;
  d.FUSEblank = {0, 0x0700, 0x1F1F, 0x8300, 0x0085, 0xC00F, 0xE00F, 0x400F};
  d.FuseCount = 7;
  d.ChipID = 0x0C00;
  return d;
}

inline ChipDefinition MidRange8K() {
  ChipDefinition d;
  d.ChipName = "16F877A";
  d.CoreType = BIT14_C;
  d.ROMblank = 0x3FFF;
  d.ROMsize = 0x2000;
  d.EEPROMsize = 0x100;
  d.FlashChip = true;
  d.PowerSequence = 3;
  d.ProgramDelay = 10;
  d.ProgramTries = 1;
  d.EraseMode = 1;
  d.FUSEblank = {0, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  d.FuseCount = 1;
  d.ChipID = 0x0E20;
  return d;
}

// Select the chip and fill the whole image with data worth programming.
inline void PrepareImage(Controller& c, const ChipDefinition& d) {
  c.Chip = d;
  c.View.chipEntries = {d.ChipName};
  c.View.chipIndex = 0;
  c.App.AutoUpdateFiles = false;
  c.Image = MemoryImage{};
  c.Image.RomWords.resize(static_cast<size_t>(d.ROMsize));
  for (size_t a = 0; a < c.Image.RomWords.size(); ++a)
    c.Image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1234u) & static_cast<unsigned>(d.ROMblank) & 0xFFFEu);
  c.Image.EepromBytes.resize(static_cast<size_t>(d.EEPROMsize));
  for (size_t e = 0; e < c.Image.EepromBytes.size(); ++e) c.Image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 3);
  c.Image.IdDigits = d.is16Bit() ? "12345678" : "1234";
  c.Image.IdMaxLength = d.is16Bit() ? 8 : 4;
  for (size_t k = 1; k <= 7; ++k) c.Image.FuseWords[k] = d.FUSEblank[k];
  c.Image.FuseWords[1] = d.FUSEblank[1] & ~0x0100 & ~0x0001;
}

// Forwards to the real link, counting the bytes each way and the time spent
// inside the link's sends (on an in-process board that is the board's own
// work) and inside the controller's receive handler.
class MeteredLink : public BoardLink, public BoardLinkEvents {
 public:
  explicit MeteredLink(BoardLink& inner) : m_inner(inner) { m_inner.setEvents(this); }
  ~MeteredLink() override { m_inner.setEvents(nullptr); }

  void setEvents(BoardLinkEvents* events) override { m_outer = events; }
  void SetPort(int port) override { m_inner.SetPort(port); }
  int Port() const override { return m_inner.Port(); }
  void SetActive(bool open) override { m_inner.SetActive(open); }
  bool Active() const override { return m_inner.Active(); }
  void SendByte(uint8_t b) override {
    const auto t = SteadyClock::now();
    m_inner.SendByte(b);
    inSend += SteadyClock::now() - t;
    ++sent;
  }
  void SendString(const uint8_t* data, size_t size) override {
    const auto t = SteadyClock::now();
    m_inner.SendString(data, size);
    inSend += SteadyClock::now() - t;
    sent += size;
  }
  using BoardLink::SendString;
  int ReadByte(uint8_t& b) override {
    const int n = m_inner.ReadByte(b);
    received += static_cast<size_t>(n);
    return n;
  }
  void SetModemLine(ModemLine line, bool on) override { m_inner.SetModemLine(line, on); }
  void AbortRx() override { m_inner.AbortRx(); }
  std::string DeviceName(int port) const override { return m_inner.DeviceName(port); }
  std::string MissingResetLine() const override { return m_inner.MissingResetLine(); }

  void Serial1RxData() override {
    if (!m_outer) return;
    const auto t = SteadyClock::now();
    m_outer->Serial1RxData();
    inHandler += SteadyClock::now() - t;
    ++events;
  }
  void Serial1PortLost(const std::string& reason) override {
    if (m_outer) m_outer->Serial1PortLost(reason);
  }

  void Reset() {
    sent = received = 0;
    events = 0;
    inSend = inHandler = {};
  }

  size_t sent = 0, received = 0;
  long events = 0;
  SteadyClock::duration inSend{}, inHandler{};

 private:
  BoardLink& m_inner;
  BoardLinkEvents* m_outer = nullptr;
};

// Agrees to every question; remembers the last message.
class YesOperator : public Operator {
 public:
  MsgAnswer Message(MsgKind, MsgButtons buttons, const std::string& text) override {
    last = text;
    ++count;
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
  }
  void ViewChanged(unsigned) override {}
  void Refresh() override {}
  bool OpenFileDialog(const FileDialogRequest&, std::string&) override { return false; }
  bool SaveFileDialog(const FileDialogRequest&, std::string&) override { return false; }
  bool ShowPortDialog() override { return false; }
  bool ShowEraseDialog() override { return false; }
  bool ShowFuseEditor() override { return false; }
  void ShowFuseValues() override {}
  bool ShowOscalDialog() override { return false; }
  bool ShowDebugDialog() override { return false; }
  bool ShowCodeEditor() override { return false; }
  bool ShowChipEditor() override { return false; }
  void Help(HelpCommand, int) override {}
  bool LaunchProgram(const std::string&) override { return false; }
  void CloseMainWindow() override {}

  std::string last;
  int count = 0;
};

}  // namespace burnwell::bench
