#pragma once
// What the presenters of the main window reach the window through. The
// controller (the window's composition root) implements both interfaces and
// hands each presenter the parts it works on; no presenter sees the controller.
#include <functional>
#include <string>

#include "base/file_system.h"
#include "production/file_locations.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "protocol/outcome.h"
#include "protocol/question.h"
#include "presenters/operator.h"

namespace burnwell {

class Engine;

// What the controller reaches the outside through.
struct ControllerContext {
  BoardLink& Serial1;
  Clock& Clk;
  Operator& Op;
  FileSystem& Files;              // every file read or written goes through it
  const FileLocations Locations;  // where pro.dat, the chip list and devlist.txt live
};

// The window as the presenters show things on it: the status line, the
// progress bars, the caption, the message boxes and the areas to redraw.
class WindowView {
 public:
  virtual void SetStatus(const std::string& text, bool refreshNow) = 0;
  void SetStatus(const std::string& text) { SetStatus(text, false); }
  virtual void SetProgressMax(int max) = 0;  // main bar (the fly bar follows at operation start)
  // Tells the operator which areas changed, after bringing the checksum text
  // and caption up to date and, in production mode, locking what the job fixes.
  virtual void Changed(unsigned areas) = 0;
  // The caption from the files (or the job) in use.
  virtual void SetCaption() = 0;
  virtual MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) = 0;
  void Info(const std::string& text) { Message(MsgKind::Information, MsgButtons::Ok, text); }
  void Error(const std::string& text) { Message(MsgKind::Error, MsgButtons::Ok, text); }
  virtual void CloseMainWindow() = 0;
  // The fly window's counts start again at 0.
  virtual void StartAutoProgramCounts() = 0;

 protected:
  ~WindowView() = default;
};

// The board commands' guard and start: whether a command may run, how one
// that stops early is recorded, and the board's engine.
class CommandGuard {
 public:
  // An operation, a reset or a probe is outstanding (commands are refused),
  // or a run's second half is still to come.
  virtual bool OperationRunning() const = 0;
  virtual bool Timer1Enabled() const = 0;  // start-up still pending
  // The guards of a board command: a chip is selected (`needChip`), the port
  // is open. False, with the first that fails shown, when it must not start.
  virtual bool CheckButtonsAllow(bool needChip) = 0;
  // The command guard: nothing runs, and CheckButtonsAllow. False when the
  // command must not start (reported as Refused).
  virtual bool BeginCommand(Operation op, bool needChip) = 0;
  // The command stopped before anything was sent, with `text` shown (or none).
  virtual void Refuse(Operation op, const std::string& text) = 0;
  void Refuse(Operation op) { Refuse(op, std::string()); }
  // Starts an engine operation; false when the port went away meanwhile.
  virtual bool StartOperation(Operation op, const std::function<bool(Engine&)>& begin) = 0;
  // The engine with the menu settings of the moment.
  virtual Engine& Board() = 0;
  // A new command starts: the last one's outcome no longer stands.
  virtual void ForgetLastOutcome() = 0;
  // Keep EEPROM: the chip's EEPROM read first, then the programming with it.
  virtual void StartKeepEepromRead() = 0;
  virtual void CancelOperation() = 0;  // the operation under way is cancelled
  // The engine drops what it was doing (the port closed or reset).
  virtual void StopEngine(bool showReady) = 0;

 protected:
  ~CommandGuard() = default;
};

}  // namespace burnwell
