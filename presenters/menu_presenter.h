#pragma once
// The smaller menu commands: File Clear, the external IDE launcher and Path,
// help and the About box, the fly window, and the option toggles of the
// Options menu.
namespace burnwell {

class Controller;

class MenuPresenter {
 public:
  explicit MenuPresenter(Controller& c) : m_c(c) {}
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
  Controller& m_c;
};

}  // namespace burnwell
