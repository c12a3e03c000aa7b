#pragma once
// Test doubles for the controller's three interfaces: a fake clock that makes
// waits instant, a scripted operator that pops queued answers and records every
// message, and a fake link that records what was sent and replays scripted
// replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/board_link.h"
#include "protocol/manual_clock.h"
#include "presenters/operator.h"

namespace burnwell::testing {

// Virtual time: timers fire only when the test moves time on.
class FakeClock : public ManualClock {
 public:
  // Moves time on in steps of 100 ms (the watchdog's tick), `n` times.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) advance(100);
  }
};

struct RecordedMessage {
  MsgKind kind;
  MsgButtons buttons;
  std::string text;
  MsgAnswer answer;
};

// Answers questions from a queue and fails the test on a question it was not
// told to expect. OK-only boxes need no queued answer.
class ScriptedOperator : public Operator {
 public:
  ScriptedOperator() = default;
  explicit ScriptedOperator(std::initializer_list<MsgAnswer> answers) : answers(answers) {}

  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) override {
    MsgAnswer a = MsgAnswer::Ok;
    if (buttons != MsgButtons::Ok) {
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << Printable(text);
        a = buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::No;
      } else {
        a = answers.front();
        answers.pop_front();
      }
    }
    messages.push_back({kind, buttons, text, a});
    if (onMessage) onMessage(messages.back());
    return a;
  }
  MsgAnswer MessageWithDetails(MsgKind kind, MsgButtons buttons, const std::string& text,
                               const std::string& detail) override {
    details.push_back(detail);
    return Message(kind, buttons, text);
  }
  std::vector<std::string> details;  // the details of boxes that had some, in order
  void ViewChanged(unsigned areas) override { changes |= areas; }
  void Refresh() override { ++refreshes; }

  bool OpenFileDialog(const FileDialogRequest& r, std::string& path) override {
    openRequests.push_back(r);
    if (openFiles.empty()) return false;
    path = openFiles.front();
    openFiles.pop_front();
    return !path.empty();
  }
  bool SaveFileDialog(const FileDialogRequest& r, std::string& path) override {
    saveRequests.push_back(r);
    if (saveFiles.empty()) return false;
    path = saveFiles.front();
    saveFiles.pop_front();
    return !path.empty();
  }
  bool ShowPortDialog() override { return Dialog("port"); }
  bool ShowEraseDialog() override { return Dialog("erase"); }
  bool ShowFuseEditor() override { return Dialog("fuse"); }
  void ShowFuseValues() override { dialogsShown.push_back("fusevalues"); }
  bool ShowOscalDialog() override { return Dialog("oscal"); }
  bool ShowDebugDialog() override { return Dialog("debug"); }
  bool ShowCodeEditor() override { return Dialog("code"); }
  bool ShowChipEditor() override { return Dialog("chipeditor"); }
  void Help(HelpCommand command, int context) override { helpCalls.emplace_back(command, context); }
  bool LaunchProgram(const std::string& path) override {
    launched.push_back(path);
    return launchResult;
  }
  void CloseMainWindow() override { ++closeRequests; }

  // The last message's text, "" when none.
  std::string lastMessage() const { return messages.empty() ? std::string() : messages.back().text; }
  bool saw(const std::string& text) const {
    for (const auto& m : messages)
      if (m.text == text) return true;
    return false;
  }
  static std::string Printable(std::string s) {
    for (auto& c : s)
      if (c == '\r') c = '|';
    return s;
  }

  std::deque<MsgAnswer> answers;
  std::vector<RecordedMessage> messages;
  std::function<void(const RecordedMessage&)> onMessage;
  unsigned changes = 0;
  int refreshes = 0;
  std::deque<std::string> openFiles, saveFiles;  // "" = the user cancels
  std::vector<FileDialogRequest> openRequests, saveRequests;
  // Dialog results by name; a dialog with no queued result closes with Cancel.
  std::deque<std::pair<std::string, bool>> dialogResults;
  std::function<void(const std::string&)> onDialog;  // runs while the dialog is "open"
  std::vector<std::string> dialogsShown;
  std::vector<std::pair<HelpCommand, int>> helpCalls;
  std::vector<std::string> launched;
  bool launchResult = true;
  int closeRequests = 0;

 private:
  bool Dialog(const std::string& name) {
    dialogsShown.push_back(name);
    if (onDialog) onDialog(name);
    for (auto it = dialogResults.begin(); it != dialogResults.end(); ++it) {
      if (it->first == name) {
        const bool ok = it->second;
        dialogResults.erase(it);
        return ok;
      }
    }
    return false;
  }
};

// A link that records every write and hands out queued received bytes.
class FakeLink : public BoardLink {
 public:
  void setEvents(BoardLinkEvents* e) override { events = e; }
  void SetPort(int port) override {
    if (port == port_) return;
    port_ = port;
    if (active_) SetActive(true);
  }
  int Port() const override { return port_; }
  void SetActive(bool open) override {
    if (active_) {
      active_ = false;
      dtr = rts = false;
      lineLog.push_back("close");
    }
    if (open) {
      if (!openablePorts.empty() && std::find(openablePorts.begin(), openablePorts.end(), port_) == openablePorts.end())
        return;
      active_ = true;
      dtr = rts = true;
      lineLog.push_back("open " + std::to_string(port_));
    }
  }
  bool Active() const override { return active_; }
  void SendByte(uint8_t b) override {
    if (active_) sent.push_back(b);
  }
  void SendString(const uint8_t* data, size_t size) override {
    if (!active_) return;
    sent.insert(sent.end(), data, data + size);
    writes.emplace_back(data, data + size);
  }
  int ReadByte(uint8_t& b) override {
    if (!active_ || rx.empty()) return 0;
    b = rx.front();
    rx.pop_front();
    return 1;
  }
  void SetModemLine(ModemLine line, bool on) override {
    if (!active_) return;
    (line == ModemLine::DTR ? dtr : rts) = on;
    lineLog.push_back(std::string(line == ModemLine::DTR ? "DTR " : "RTS ") + (on ? "1" : "0"));
  }
  void AbortRx() override { ++aborts; }
  std::string DeviceName(int port) const override { return "fake" + std::to_string(port); }

  // Queue bytes as received and raise the receive event.
  void Receive(const std::vector<uint8_t>& bytes) {
    rx.insert(rx.end(), bytes.begin(), bytes.end());
    if (events) events->bytesArrived();
  }
  void Receive(const std::string& bytes) { Receive(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

  BoardLinkEvents* events = nullptr;
  std::vector<uint8_t> sent;
  std::vector<std::vector<uint8_t>> writes;
  std::deque<uint8_t> rx;
  std::vector<int> openablePorts;  // empty: every port opens
  std::vector<std::string> lineLog;
  bool dtr = false, rts = false;
  int aborts = 0;

 private:
  int port_ = 1;
  bool active_ = false;
};

}  // namespace burnwell::testing
