#pragma once
// The smaller menu commands: File Clear, the external IDE launcher and Path,
// help and the About box, the fly window, and the option toggles of the
// Options menu.
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
struct UserSettings;
class ChipListPresenter;
class FilesPresenter;

class MenuPresenter {
 public:
  MenuPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx, AppState& app, ViewState& view,
                UserSettings& user, ChipListPresenter& chipList, FilesPresenter& files)
      : m_window(window),
        m_guard(guard),
        m_ctx(ctx),
        m_app(app),
        m_view(view),
        m_user(user),
        m_chipList(chipList),
        m_files(files) {}
  MenuPresenter(const MenuPresenter&) = delete;
  MenuPresenter& operator=(const MenuPresenter&) = delete;

  void Clear1Click();
  void Start1Click();
  void Path1Click();
  void Contents1Click();
  void HelpButtonClick(int context);
  void About1Click();
  void FlyWindow1Click();
  void FlyFormClose();
  void IgnoreBlankCheck1Click();
  void AutoUpdateFiles1Click();
  void ICSPMode1Click();
  void EepLineModeClick();
  void VerifyAfterProgram1Click();

 private:
  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  UserSettings& m_user;
  ChipListPresenter& m_chipList;
  FilesPresenter& m_files;
};

}  // namespace burnwell
