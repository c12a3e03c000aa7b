// The main window's presenter as a production job's desk: the job rules
// (app/job_control.h) work on the window's chip, image and fuse editor.
#include "app/controller.h"
#include "app/job_control.h"

namespace burnwell {

namespace {

class ControllerDesk : public JobDesk {
 public:
  explicit ControllerDesk(Controller& c) : c_(c) {}
  int boardModel() const override { return c_.App.BoardModel; }
  std::string selectedChip() const override { return c_.View.chipIndex < 0 ? std::string() : c_.ChipSelectText(); }
  bool selectChip(const std::string& name) override {
    const int index = c_.FindChipCBText(name);
    if (index < 0) return false;
    c_.View.chipIndex = index;
    c_.PreSelectChip();
    return true;
  }
  const ChipDefinition& chip() const override { return c_.Chip; }
  MemoryImage& image() override { return c_.Image; }
  const MemoryImage& image() const override { return c_.Image; }
  FuseSlots& fuseEdits() override { return c_.FuseEdits; }
  const FuseSlots& fuseEdits() const override { return c_.FuseEdits; }
  void decodeFuses() override { c_.UpdateFuses16(); }
  void applyFuseEdits() override {
    c_.FuseEditorClose();
    c_.CreateFuseValueFromFuseEdits();
  }
  bool loadFileSet(const std::vector<std::string>& files) override {
    c_.Image.FileNames = files;
    return c_.LoadMultipleHexFiles();
  }
  FileSystem& files() override { return c_.Files; }
  FileSystem& files() const override { return c_.Files; }
  ImageChecksum checksum() const override { return c_.CurrentChecksum(); }
  JobPolicies policies() const override {
    return JobPolicies{c_.App.CalInsertStyle, c_.App.IgnoreBlankCheck, c_.App.KeepEeprom, c_.App.VerifyAfterProgram};
  }
  void setPolicies(const JobPolicies& p) override {
    c_.App.CalInsertStyle = p.calInsertStyle;
    c_.SetCalInsertStyle();
    c_.App.IgnoreBlankCheck = p.ignoreBlankCheck;
    c_.App.KeepEeprom = p.keepEeprom;
    c_.App.VerifyAfterProgram = p.verifyAfterProgram;
  }

 private:
  Controller& c_;
};

}  // namespace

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
