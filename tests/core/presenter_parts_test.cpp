// A presenter of the window made without the controller: it is handed the
// window, the state it works on and nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "image/code_view.h"
#include "image/memory_image.h"
#include "presenters/code_view_presenter.h"
#include "presenters/view_state.h"
#include "presenters/window_services.h"
#include "production/app_state.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

// The window as a presenter sees it, recording what it was told.
class RecordingWindow : public WindowView {
 public:
  using WindowView::SetStatus;
  void SetStatus(const std::string& text, bool) override { statuses.push_back(text); }
  void SetProgressMax(int) override {}
  void Changed(unsigned areas) override { changed.push_back(areas); }
  void SetCaption() override {}
  MsgAnswer Message(MsgKind, MsgButtons, const std::string& text) override {
    boxes.push_back(text);
    return MsgAnswer::Ok;
  }
  void CloseMainWindow() override {}
  void StartAutoProgramCounts() override {}

  std::vector<std::string> statuses;
  std::vector<unsigned> changed;
  std::vector<std::string> boxes;
};

struct CodeViewOnItsOwn : ::testing::Test {
  testing::FakeLink link;
  testing::FakeClock clock;
  testing::ScriptedOperator op;
  RealFileSystem files;
  ControllerContext ctx{link, clock, op, files, FileLocations::InOneFolder("/tmp/burnwell-test")};
  RecordingWindow window;
  AppState app;
  ViewState view;
  ChipDefinition chip;
  MemoryImage image;
  CodeViewPresenter codeView{window, ctx, app, view, chip, image};
};

TEST_F(CodeViewOnItsOwn, TheWheelScrollsOnlyWithFocusAndStaysWithinTheLines) {
  view.codeLines.assign(40, "0000: 3FFF");
  codeView.CodeViewRowsChange(kCodeViewRows);
  const int last = CodeScrollMaximum(40, kCodeViewRows);
  ASSERT_GT(last, 0);
  EXPECT_EQ(view.codeScrollMax, last);

  codeView.MouseWheel(-120);  // not focused: the wheel belongs to something else
  EXPECT_EQ(view.codeScrollPos, 0);

  codeView.CodeScrollEnter();
  codeView.MouseWheel(-120);
  EXPECT_EQ(view.codeScrollPos, 1);
  codeView.CodeScrollChange(last + 5);
  EXPECT_EQ(view.codeScrollPos, last);
  codeView.MouseWheel(-120);
  EXPECT_EQ(view.codeScrollPos, last);
  codeView.MouseWheel(120);
  EXPECT_EQ(view.codeScrollPos, last - 1);
  codeView.CodeScrollExit();
  codeView.MouseWheel(120);
  EXPECT_EQ(view.codeScrollPos, last - 1);

  ASSERT_FALSE(window.changed.empty());
  for (unsigned areas : window.changed) EXPECT_EQ(areas, kAreaCodeView);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(CodeViewOnItsOwn, AnEmptyImageHasNothingToEditAndSaysSoThroughTheWindow) {
  codeView.EditHEXCode1Click();
  EXPECT_EQ(window.boxes, std::vector<std::string>{"Nothing to edit"});
  EXPECT_TRUE(op.messages.empty());  // the presenter reached no box but the window's
}

}  // namespace
}  // namespace burnwell
