// burnwell-cli production jobs: job create / job show, and --job, which turns
// a job into a plain program or verify run after checking all of it.
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_host.h"
#include "production/job_control.h"
#include "production/job_serials.h"
#include "base/file_io.h"
#include "image/image_dump.h"
#include "protocol/board_models.h"

namespace burnwell::cli {

namespace {

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string JobNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Reads and checks a job file (not its chip or HEX syntax); the reason is printed.
std::optional<ProductionJob> ReadJobFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    Err(path + ": cannot be read");
    return std::nullopt;
  }
  JobReadResult read = ReadProductionJob(text);
  if (!read.job) Err(read.message(path));
  return std::move(read.job);
}

// Puts the job onto the session's bench for its board model; the problem is
// printed. kExitOk or kExitUsage.
int LoadJob(Session& s, const ProductionJob& job, const std::string& path, const std::string& folder) {
  s.opt.chip.clear();
  if (const int rc = PrepareBench(s, Needs::ChipFile); rc != kExitOk) return rc;
  if (auto problem = LoadJobIntoDesk(s.bench(), job, folder)) {
    Err(path + ": " + problem->text());
    return kExitUsage;
  }
  return kExitOk;
}

// The folder a job's relative store paths start from.
std::string JobFolderOf(const std::string& jobPath) {
  const size_t slash = jobPath.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : jobPath.substr(0, slash + 1);
}

std::string ChoicesText(const ProductionJob& job) {
  std::string t;
  for (const auto& [list, option] : job.fuses) t += (t.empty() ? "" : "; ") + list + "=" + option;
  return t.empty() ? "(none)" : t;
}

void PrintJob(Session& s, const ProductionJob& job, const std::string& path, const ImageChecksum& sum) {
  if (s.opt.json) {
    std::string files;
    for (const JobHexFile& f : job.hex)
      files += (files.empty() ? "" : ", ") + std::string("{\"name\": ") + JsonString(f.name) +
               ", \"sha256\": " + JsonString(f.sha256) + "}";
    std::string fuses;
    for (const auto& [list, option] : job.fuses)
      fuses += (fuses.empty() ? "" : ", ") + JsonString(list) + ": " + JsonString(option);
    s.out("{\"file\": " + JsonString(path) + ", \"name\": " + JsonString(job.name) +
          ", \"board_model\": " + JsonString(job.boardModel) + ", \"chip\": " + JsonString(job.chip) +
          ", \"hex\": [" + files + "], \"sha256\": " + JsonString(JobContentSha256(job)) + ", \"fuses\": {" + fuses +
          "}, \"id\": " + (job.id ? JsonString(*job.id) : "null") +
          ", \"calibration_style\": " + JsonString(job.calibrationStyle) +
          ", \"blank_check\": " + JsonString(job.blankCheck) + ", \"verify\": " + JsonString(job.verify) +
          ", \"keep_eeprom\": " + (job.keepEeprom ? "true" : "false") +
          ", \"expected_checksum\": " + (job.expectedChecksum ? JsonString(*job.expectedChecksum) : "null") +
          ", \"checksum\": " + ChecksumJson(sum) +
          ", \"document\": " + (sum.ok() ? JsonString(sum.document) : std::string("null")) +
          ", \"checksum_source\": " + ChecksumSourceJson(sum) + ", \"serials\": " + job.serialsJson + "}");
    return;
  }
  s.out("job: " + job.name);
  s.out("file: " + path);
  s.out("board model: " + job.boardModel);
  s.out("chip: " + job.chip);
  for (const JobHexFile& f : job.hex) s.out("hex: " + f.name + " (sha256 " + f.sha256 + ")");
  s.out("job sha256: " + JobContentSha256(job));
  s.out("fuses: " + ChoicesText(job));
  s.out("id: " + (job.id ? *job.id : std::string("(as in the file)")));
  s.out("calibration style: " + job.calibrationStyle);
  s.out("blank check: " + job.blankCheck);
  s.out("verify: " + job.verify);
  s.out(std::string("keep EEPROM: ") + (job.keepEeprom ? "yes" : "no"));
  s.out("checksum: " + ChecksumWithSource(sum, job.chip));
  s.out("serials: " + job.serialsJson);
}

int RunJobCreate(Session& s) {
  const Options o = s.opt;
  if (o.args.size() < 3) {
    s.err("job create needs OUT.bwjob and at least one HEX file");
    return kExitUsage;
  }
  if (o.chip.empty()) {
    s.err("job create needs --chip NAME");
    return kExitUsage;
  }
  const std::string out = o.args[1];
  const std::vector<std::string> files(o.args.begin() + 2, o.args.end());
  if (const int rc = PrepareBench(s, Needs::Chip); rc != kExitOk) return rc;
  if (!s.loadFiles(files)) return kExitUsage;
  ChipBench& b = s.bench();
  // A job is programmed unattended, chip after chip: its files must be whole
  // and say one thing per address.
  if (const auto warnings = b.document().WarningTexts(); !warnings.empty()) {
    s.err("job create takes no file with warnings: " + warnings.front());
    return kExitUsage;
  }
  if (s.refuseDataBeyond(Operation::Program) != kExitOk) return kExitUsage;
  std::vector<std::pair<std::string, std::string>> choices;
  for (const std::string& choice : o.sets) {
    const size_t eq = choice.find('=');
    if (eq == std::string::npos) {
      s.err("--set takes \"List name=Option\": " + choice);
      return kExitUsage;
    }
    choices.emplace_back(choice.substr(0, eq), choice.substr(eq + 1));
  }
  if (!choices.empty() || o.idGiven) {
    std::optional<std::string> id;
    if (o.idGiven) id = o.id;
    if (auto problem = ApplyFuseChoices(b, choices, id)) {
      s.err(problem->text());
      return kExitUsage;
    }
  }
  JobProblem problem;
  auto job = JobFromDesk(b, o.name.empty() ? JobNameOf(out) : o.name, problem);
  if (!job) {
    s.err(problem.text());
    return kExitUsage;
  }
  if (o.fullVerify && o.noVerify) {
    s.err("--full-verify and --no-verify exclude each other");
    return kExitUsage;
  }
  if (o.fullVerify) job->verify = "full";
  if (!o.serials.empty()) {
    // Kept as given: a relative sqlite: path or .num file is later taken from
    // the job file's folder.
    const JobSerials serials{o.serials, o.lot, o.onFail == "reuse" ? FailPolicy::Reuse : FailPolicy::Void};
    job->serialsJson = WriteJobSerials(serials);
    std::optional<JobSerials> check;
    std::string field, why;
    if (!ReadJobSerials(job->serialsJson, check, field, why)) {
      s.err((field == "serials.lot" ? "--lot: " : "--serials: ") + why);
      return kExitUsage;
    }
  } else if (!o.lot.empty()) {
    s.err("--lot needs --serials STORE");
    return kExitUsage;
  }
  std::string error;
  if (!WriteFileAtomically(out, WriteProductionJob(*job), &error)) {
    s.err(out + ": cannot be written: " + error);
    return kExitFailed;
  }
  PrintJob(s, *job, out, b.checksum());
  return kExitOk;
}

int RunJobShow(Session& s) {
  if (s.opt.args.size() != 2) {
    s.err("job show needs one job file");
    return kExitUsage;
  }
  const std::string path = s.opt.args[1];
  const auto job = ReadJobFile(path);
  if (!job) return kExitUsage;
  // The job's chip as its own board model's chip list has it.
  const int model = BoardModelFromName(job->boardModel);
  if (model < 0) {
    Err(path + ": board_model: unknown board model " + job->boardModel);
    return kExitUsage;
  }
  s.opt.boardModel = model;
  ScratchFolder folder;
  if (const int rc = LoadJob(s, *job, path, folder.path()); rc != kExitOk) return rc;
  PrintJob(s, *job, path, s.bench().checksum());
  return kExitOk;
}

int RunJob(Session& s) {
  const std::string what = s.opt.args.empty() ? "" : s.opt.args[0];
  if (what == "create") return RunJobCreate(s);
  if (what == "show") return RunJobShow(s);
  s.err("job takes create or show: job create OUT.bwjob FILE... --chip X | job show JOB");
  return kExitUsage;
}

const Registration kJobCommand{{"job",
                                "job create OUT.bwjob FILE... --chip X [--set \"List=Option\"]... [--id DIGITS] "
                                "[--keep-eeprom] [--ignore-blank] [--cal-style S] [--full-verify|--no-verify] [--name NAME] "
                                "[--serials STORE [--lot NAME] [--on-fail void|reuse]] | "
                                "job show JOB [--json]",
                                "make a production job of HEX files and options, or show one; "
                                "--job JOB program|verify [--port a,b,c] runs it",
                                RunJob, Needs::Nothing}};

}  // namespace

int PrepareJobRun(Options& o, int argc, char** argv, const std::string& folder) {
  if (o.command != "program" && o.command != "verify") {
    Err("--job runs program or verify");
    return kExitUsage;
  }
  if (!o.args.empty()) {
    Err("--job takes its HEX files from the job: give no files");
    return kExitUsage;
  }
  const auto job = ReadJobFile(o.job);
  if (!job) return kExitUsage;
  if (auto problem = CheckJobBoardModel(*job, o.boardModel)) {
    Err(o.job + ": " + problem->text());
    return kExitUsage;
  }
  if (!o.chip.empty() && Upper(o.chip) != Upper(job->chip)) {
    Err(o.job + ": chip: the job is for the " + job->chip + ", --chip names " + o.chip);
    return kExitUsage;
  }
  Options bake = o;
  bake.command = "job";
  bake.json = false;
  bake.verbosity = 0;
  std::unique_ptr<HostSession> session = MakeSession(bake, Needs::Nothing, argc, argv);
  if (const int rc = session->prepare(); rc != kExitOk) return rc;
  if (const int rc = LoadJob(*session, *job, o.job, folder); rc != kExitOk) return rc;
  // The job's image as one file: its HEX files with its fuse options and ID.
  const std::string image = folder + "job-image.hex";
  if (!session->bench().save(image)) {
    Err(o.job + ": its image cannot be laid out in " + folder);
    return kExitUsage;
  }
  o.args = {image};
  o.chip = job->chip;
  o.calStyle = job->calibrationStyle == "prompt" ? 0 : job->calibrationStyle == "file" ? 2 : 1;
  o.ignoreBlank = o.ignoreBlank || job->blankCheck == "ignore";
  o.keepEeprom = o.keepEeprom || job->keepEeprom;
  o.fullVerify = o.fullVerify || job->verify == "full";
  o.noVerify = job->verify == "none";
  // The job's serial numbers, unless the command line names a store of its own.
  if (o.serials.empty()) {
    std::optional<JobSerials> serials;
    std::string field, why;
    if (!ReadJobSerials(job->serialsJson, serials, field, why)) {
      Err(o.job + ": " + field + ": " + why);
      return kExitUsage;
    }
    if (serials) {
      if (o.command != "program") {
        Err(o.job + ": serials: the job gives every chip a serial number, which only program writes");
        return kExitUsage;
      }
      o.serials = ResolveJobStore(serials->store, JobFolderOf(o.job));
      if (o.lot.empty()) o.lot = serials->lot;
      if (!o.onFailGiven) o.onFail = serials->policy == FailPolicy::Reuse ? "reuse" : "void";
    }
  }
  o.jobName = job->name;
  o.jobSha256 = JobContentSha256(*job);
  o.jobFiles.clear();
  for (const JobHexFile& f : job->hex) o.jobFiles.push_back(f.name);
  return kExitOk;
}

}  // namespace burnwell::cli
