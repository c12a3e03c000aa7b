#pragma once
// The port dialog's flow (TPortFm) and the port commands: opening a port by
// its number (with the port error box and its details), turning the serial
// port off and on, the board's reset line and its polarity.
#include <functional>
#include <string>

#include "presenters/dialog_models.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
class BoardCommandsPresenter;

class PortPresenter {
 public:
  PortPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx, AppState& app, ViewState& view,
                BoardCommandsPresenter& commands)
      : m_window(window), m_guard(guard), m_ctx(ctx), m_app(app), m_view(view), m_commands(commands) {}
  PortPresenter(const PortPresenter&) = delete;
  PortPresenter& operator=(const PortPresenter&) = delete;

  // What the dialog edits.
  PortDialogModel& dialog() { return m_dialog; }
  const PortDialogModel& dialog() const { return m_dialog; }
  // The details of the port error box: what is known about port n and how
  // to fix it (set by the program; unset: no details).
  void SetDiagnosis(std::function<std::string(int port)> diagnosis) { m_diagnosis = std::move(diagnosis); }

  bool ActivateSerialPort(int port);
  void SetProgrammerReset(bool level);
  void ResetSerial(bool showReady);
  void ResetProgrammer();  // the reset pulse, then the board's identification
  void SerialOff1Click();
  void Port1Click();
  bool PortDialogOkClick();      // the port dialog's OK: false keeps it open
  // The port edit's key filter: digits, and V (v too) for the virtual board;
  // false drops the key.
  bool PortDialogKey(char& key);
  // The last line of the port error's details.
  static constexpr const char* kVirtualBoardHint =
      "No board at hand? File > Port, V: the virtual board runs every command with a simulated chip.";
  // What the port dialog's edit holds for the virtual board.
  static constexpr const char* kVirtualBoardKey = "V";
  // "COM 3", or "Virtual" for the virtual board.
  static std::string PortLabel(int port);
  // The last port number 1..9 asked for (pro.dat keeps it while the virtual
  // board is open, so that programs that know only numbers read one).
  int DevicePort() const { return m_devicePort; }
  void SetDevicePort(int port) { if (port >= 1 && port <= 9) m_devicePort = port; }
  void Positive1Click();
  void Negative1Click();

 private:
  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  BoardCommandsPresenter& m_commands;
  PortDialogModel m_dialog;
  std::function<std::string(int port)> m_diagnosis;
  int m_devicePort = 1;
};

}  // namespace burnwell
