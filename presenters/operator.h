#pragma once
// The user as the controller sees them: the status line and progress (through
// the view state), modal message boxes that return the button pressed, the
// dialogs the commands open, file dialogs, help and the program launcher.
// The main window implements it with Qt widgets; burnwell-cli prints and
// answers by its options; tests script the answers.
#include <functional>
#include <string>

#include "protocol/question.h"

namespace burnwell {


struct FileDialogRequest {
  std::string title;           // "Open HEX File", "Save HEX File", ...
  std::string filter;          // "Hex Files|*.hex|Object Files|*.obj|All Files|*.*"
  std::string directory;       // the folder to start in
  std::string initialName;     // preset file name ("*.exe")
  std::string defaultExt;      // without the dot, empty for none
  bool overwritePrompt = false;
  bool pathMustExist = false;
};

enum class HelpCommand { Contents, Context, Quit };

class Operator {
 public:
  virtual ~Operator() = default;

  // A modal message box. Lines of `text` are separated by '\r'.
  virtual MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) = 0;
  // The same box with `details` (lines separated by '\n') to show on request
  // below the text; without a place for them, just the message.
  virtual MsgAnswer MessageWithDetails(MsgKind kind, MsgButtons buttons, const std::string& text,
                                       const std::string& details) {
    (void)details;
    return Message(kind, buttons, text);
  }

  // A box that asks a known question (its id says which), answered before
  // this returns; by default the plain box with its text.
  virtual MsgAnswer AskNow(const Question& question) {
    return Message(question.kind, question.buttons, question.text);
  }

  // The same box without waiting for it (an engine's question): `answered`
  // gets the answer once the box is closed. A window shows it window-modal
  // and goes on with its event loop; by default the box is answered at once.
  virtual void Ask(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& details,
                   std::function<void(MsgAnswer)> answered) {
    answered(details.empty() ? Message(kind, buttons, text) : MessageWithDetails(kind, buttons, text, details));
  }
  // An engine's question (its id says which) without waiting for it: by
  // default the box above.
  virtual void AskLater(const Question& question, const std::string& details,
                        std::function<void(MsgAnswer)> answered) {
    Ask(question.kind, question.buttons, question.text, details, std::move(answered));
  }
  // Ask, for a question whose `preferred` answer is the safe one: the box's
  // default button (Enter) and its Escape. Without a place for that, Ask.
  virtual void AskPreferring(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& details,
                             MsgAnswer preferred, std::function<void(MsgAnswer)> answered) {
    (void)preferred;
    Ask(kind, buttons, text, details, std::move(answered));
  }

  // The controller's ViewState changed in `areas` (ViewArea bits).
  virtual void ViewChanged(unsigned areas) = 0;
  // Repaint the window at once: the caller is about to block.
  virtual void Refresh() = 0;

  virtual bool OpenFileDialog(const FileDialogRequest& request, std::string& path) = 0;
  virtual bool SaveFileDialog(const FileDialogRequest& request, std::string& path) = 0;

  // Modal dialogs over the controller's dialog models; true when closed with OK.
  virtual bool ShowPortDialog() = 0;    // TPortFm on PortPresenter::dialog()
  virtual bool ShowEraseDialog() = 0;   // TEraseFm on BoardCommandsPresenter::eraseDialog()
  virtual bool ShowFuseEditor() = 0;    // TFuseEditFM on FusePresenter::selections() and the image's IdDigits
  virtual void ShowFuseValues() = 0;    // TFuseValFm on FusePresenter::values()
  virtual bool ShowOscalDialog() = 0;   // TOscCalFm on CalibrationPresenter::dialog()
  virtual bool ShowDebugDialog() = 0;   // TDebugFm on DebugVectorPresenter::dialog()
  virtual bool ShowCodeEditor() = 0;    // TEditCodeFm on CodeViewPresenter::editor()
  virtual bool ShowChipEditor() = 0;    // TEditFm on ChipListPresenter::editor()

  virtual void Help(HelpCommand command, int context) = 0;
  // Start a program directly (never through a shell); true when it started.
  virtual bool LaunchProgram(const std::string& path) = 0;
  // Close the main window, which ends the program (after FormCloseQuery/FormClose).
  virtual void CloseMainWindow() = 0;
};

// An operator with no one there: each box is answered as its default button
// would be (OK, or Yes to a question, as the main window's boxes default),
// every dialog is cancelled, view changes, refreshes and help are ignored,
// nothing is launched and the window is never closed. Operators without a
// window derive from it and override only what they do otherwise.
class QuietOperator : public Operator {
 public:
  MsgAnswer Message(MsgKind, MsgButtons buttons, const std::string&) override {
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
};

}  // namespace burnwell
