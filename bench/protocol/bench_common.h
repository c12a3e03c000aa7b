#pragma once
// Shared by the protocol benchmarks: the chips, the image, a link wrapper that
// counts bytes and times what happens on each side of it, and an operator
// that agrees to every question.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "protocol/board_link.h"
#include "presenters/operator.h"
#include "session/board_session.h"
#include "tests/support/chips.h"

namespace burnwell::bench {

using SteadyClock = std::chrono::steady_clock;

inline double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A full-size PIC18 (32K program words, 1 KB EEPROM) and a mid-range chip
// (8K words, 256 bytes EEPROM), as chip selection leaves them.
inline ChipDefinition Pic18Full() {
  return testing::WithTraits(testing::MakeChip("18F4620", BIT16_B, 0xFFFF, 0x8000, 0x400,
                                               {0x0700, 0x1F1F, 0x8300, 0x0085, 0xC00F, 0xE00F, 0x400F}),
                             {.powerSequence = 1, .programDelay = 5, .eraseMode = 3, .chipId = 0x0C00, .overProgram = 0});
}

inline ChipDefinition MidRange8K() {
  return testing::WithTraits(testing::MakeChip("16F877A", BIT14_C, 0x3FFF, 0x2000, 0x100, {0x3FFF}),
                             {.powerSequence = 3, .programDelay = 10, .eraseMode = 1, .chipId = 0x0E20, .overProgram = 0});
}

// The whole image filled with data worth programming for chip `d`.
inline MemoryImage FullImage(const ChipDefinition& d) {
  MemoryImage image;
  image.RomWords.resize(static_cast<size_t>(d.ROMsize));
  for (size_t a = 0; a < image.RomWords.size(); ++a)
    image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1234u) & static_cast<unsigned>(d.ROMblank) & 0xFFFEu);
  image.EepromBytes.resize(static_cast<size_t>(d.EEPROMsize));
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 3);
  image.IdDigits = d.is16Bit() ? "12345678" : "1234";
  image.IdMaxLength = d.is16Bit() ? 8 : 4;
  for (size_t k = 1; k <= 7; ++k) image.FuseWords[k] = d.FUSEblank[k];
  image.FuseWords[1] = d.FUSEblank[1] & ~0x0100 & ~0x0001;
  return image;
}

// What a board session reports, kept: the last outcome and the last box. The
// questions the session leaves to its front are agreed to through `answer`
// (unset: they stay pending).
struct SessionRecorder : BoardSessionListener {
  void engineStatus(const std::string& text, bool) override {
    if (keepStatus) status = text;
  }
  void engineProgressMax(int) override {}
  void engineProgress(int) override {}
  void engineQuestion(const Question& q) override {
    last = q.text;
    if (answer) answer(q.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes);
  }
  void sessionAnswered(const Question& q, MsgAnswer) override { last = q.text; }
  void engineBusy() override {}
  void engineIdle(bool) override {}
  void engineOutcome(const Outcome& o) override { outcome = o; }
  std::optional<Outcome> outcome;
  std::string last;    // the last box
  bool keepStatus = false;  // keep the status line (off where the host's time is measured)
  std::string status;       // the last status line
  std::function<void(MsgAnswer)> answer;
};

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

  void bytesArrived() override {
    if (!m_outer) return;
    const auto t = SteadyClock::now();
    m_outer->bytesArrived();
    inHandler += SteadyClock::now() - t;
    ++events;
  }
  void linkLost(const std::string& reason) override {
    if (m_outer) m_outer->linkLost(reason);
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
class YesOperator : public QuietOperator {
 public:
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) override {
    last = text;
    ++count;
    return QuietOperator::Message(kind, buttons, text);  // OK, or Yes to a question
  }

  std::string last;
  int count = 0;
};

}  // namespace burnwell::bench
