#pragma once
// Production mode in the main window: a production job opened, closed and
// saved (File menu), the controls of what the job fixes locked, and the
// keep-EEPROM option. The job's rules live in production/production_job and
// production/job_control.
#include <memory>
#include <optional>
#include <string>

#include "production/job_control.h"
#include "production/production_job.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
struct MemoryImage;
class JobDesk;
class ChipListPresenter;
class FilesPresenter;

class ProductionPresenter {
 public:
  ProductionPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx, AppState& app,
                      ViewState& view, MemoryImage& image, JobDesk& desk, ChipListPresenter& chipList,
                      FilesPresenter& files)
      : m_window(window),
        m_guard(guard),
        m_ctx(ctx),
        m_app(app),
        m_view(view),
        m_image(image),
        m_desk(desk),
        m_chipList(chipList),
        m_files(files) {}
  ProductionPresenter(const ProductionPresenter&) = delete;
  ProductionPresenter& operator=(const ProductionPresenter&) = delete;

  struct OpenJob {
    ProductionJob job;
    std::string path;    // the .bwjob file
    std::string sha256;  // JobContentSha256
    std::shared_ptr<ScratchFolder> folder;  // where its HEX files were put
  };
  // The production job the window runs (production mode), or none.
  std::optional<OpenJob>& job() { return m_job; }
  const std::optional<OpenJob>& job() const { return m_job; }
  // What the last program run kept with keep-EEPROM ("128 EEPROM bytes kept
  // from the chip (5 not blank)"); none when it kept nothing.
  std::optional<std::string>& keptEeprom() { return m_keptEeprom; }
  const std::optional<std::string>& keptEeprom() const { return m_keptEeprom; }

  // Opens a job file into the window; on a problem shows it and leaves the
  // window as it was before (the image reset). True when the job is open.
  bool OpenJobFile(const std::string& path);
  void OpenProductionJob1Click();
  // Leaves production mode after asking (`ask`); true when it was left.
  bool CloseProductionJob(bool ask);
  void CloseProductionJob1Click() { CloseProductionJob(true); }
  // Writes the window's state as a job (name: the file's name without its extension).
  bool SaveProductionJob(const std::string& path);
  void SaveProductionJob1Click();
  void KeepEeprom1Click();
  // Production mode: the controls of what the job fixes disabled (every
  // change of the commands' states passes here while a job is open).
  void LockProductionControls();

 private:
  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  MemoryImage& m_image;
  JobDesk& m_desk;
  ChipListPresenter& m_chipList;
  FilesPresenter& m_files;
  std::optional<OpenJob> m_job;
  std::optional<std::string> m_keptEeprom;
};

}  // namespace burnwell
