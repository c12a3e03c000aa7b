// The main window's presenter as a production job's desk: the job rules
// (production/job_control.h) work on the window's chip, image and fuse editor.
#include "presenters/controller.h"
#include "presenters/calibration_presenter.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/files_presenter.h"
#include "presenters/fuse_presenter.h"
#include "production/job_control.h"

namespace burnwell {

namespace {

class ControllerDesk : public JobDesk {
 public:
  explicit ControllerDesk(Controller& c) : c_(c) {}
  int boardModel() const override { return c_.app().BoardModel; }
  std::string selectedChip() const override {
    return c_.view().chipIndex < 0 ? std::string() : c_.chipList().ChipSelectText();
  }
  bool selectChip(const std::string& name) override {
    const int index = c_.chipList().FindChipCBText(name);
    if (index < 0) return false;
    c_.view().chipIndex = index;
    c_.chipList().PreSelectChip();
    return true;
  }
  const ChipDefinition& chip() const override { return c_.chip(); }
  MemoryImage& image() override { return c_.image(); }
  const MemoryImage& image() const override { return c_.image(); }
  FuseSlots& fuseEdits() override { return c_.fuses().selections(); }
  const FuseSlots& fuseEdits() const override { return c_.fuses().selections(); }
  void decodeFuses() override { c_.fuses().UpdateFuses16(); }
  void applyFuseEdits() override {
    c_.fuses().FuseEditorClose();
    c_.fuses().CreateFuseValueFromFuseEdits();
  }
  bool loadFileSet(const std::vector<std::string>& files) override {
    c_.image().FileNames = files;
    return c_.files().LoadMultipleHexFiles();
  }
  FileSystem& files() override { return c_.context().Files; }
  FileSystem& files() const override { return c_.context().Files; }
  ImageChecksum checksum() const override { return c_.files().CurrentChecksum(); }
  JobPolicies policies() const override {
    const AppState& a = c_.app();
    return JobPolicies{a.CalInsertStyle, a.IgnoreBlankCheck, a.KeepEeprom, a.VerifyAfterProgram};
  }
  void setPolicies(const JobPolicies& p) override {
    c_.app().CalInsertStyle = p.calInsertStyle;
    c_.calibration().SetCalInsertStyle();
    c_.app().IgnoreBlankCheck = p.ignoreBlankCheck;
    c_.app().KeepEeprom = p.keepEeprom;
    c_.app().VerifyAfterProgram = p.verifyAfterProgram;
  }

 private:
  Controller& c_;
};

}  // namespace

std::unique_ptr<JobDesk> MakeControllerDesk(Controller& c) { return std::make_unique<ControllerDesk>(c); }

std::optional<ProductionJob> JobFromController(const Controller& c, const std::string& name, JobProblem& problem) {
  // JobFromDesk only reads the desk; the desk is made of the presenter's
  // parts, which only a presenter that may change lends.
  return JobFromDesk(ControllerDesk(const_cast<Controller&>(c)), name, problem);
}

std::optional<JobProblem> LoadJobIntoController(Controller& c, const ProductionJob& job, const std::string& folder) {
  ControllerDesk desk(c);
  return LoadJobIntoDesk(desk, job, folder);
}

}  // namespace burnwell
