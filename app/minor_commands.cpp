// Controller: recent files and minor commands.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::AddToRecentFileNamesMenu(const std::string& /*path*/, bool /*merged*/) {}
void Controller::SetRecentFileNames() {}
void Controller::SetFileNamesListFromFile(int /*entry*/) {}
bool Controller::CheckFileNames(int /*entry*/) const { return false; }
void Controller::RecentFile1Click(int /*entry*/) {}
void Controller::SetTheCurrentDirectory() {}
void Controller::Clear1Click() {}
void Controller::Start1Click() {}
void Controller::Path1Click() {}
void Controller::Contents1Click() {}
void Controller::About1Click() {}
void Controller::FlyWindow1Click() {}
void Controller::FlyFormClose() {}
void Controller::IgnoreBlankCheck1Click() {}
void Controller::AutoUpdateFiles1Click() {}
void Controller::ICSPMode1Click() {}
void Controller::EepLineModeClick() {}
void Controller::HelpButtonClick(int /*context*/) {}

}  // namespace burnwell
