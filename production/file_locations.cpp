#include "production/file_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "chips/chip_file.h"

namespace burnwell {

namespace {

constexpr const char* kSettingsFileName = "pro.dat";
constexpr const char* kAppFolder = "burnwell/";
constexpr const char* kSharedData = "../share/burnwell/";

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// "/usr/bin/../share/burnwell/" as "/usr/share/burnwell/", so that messages
// name the folder the way a user would.
std::string Normal(const std::string& dir) {
  return WithSlash(std::filesystem::path(dir).lexically_normal().string());
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFromPasswordDatabase() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  return found->pw_dir;
}

}  // namespace

FileLocations FileLocations::InOneFolder(std::string dir) {
  FileLocations where;
  where.programDir = WithSlash(std::move(dir));
  where.dataDir = where.programDir;
  where.userDir = where.programDir;
  where.dialogDir = where.programDir;
  where.shippedDir = where.programDir;
  return where;
}

std::string FileLocations::SettingsFile() const { return userDir + kSettingsFileName; }
std::string FileLocations::UserChipList() const { return userDir + kChipFileName; }
std::string FileLocations::ShippedChipList() const { return dataDir + kChipFileName; }

std::string FileLocations::ChipListToRead(FileSystem& files) const {
  const std::string own = UserChipList();
  return files.FileExists(own) ? own : ShippedChipList();
}

bool FileLocations::IsUserCopy(const std::string& path) const { return perUser && path == UserChipList(); }

FileLocations DecideFileLocations(const LocationInputs& in, FileSystem& files) {
  const std::string program = WithSlash(in.programDir);
  const std::string shared = Normal(program + kSharedData);
  const bool listBeside = files.FileExists(program + kChipFileName);
  const bool listShared = files.FileExists(shared + kChipFileName);
  if (!in.burnwellHome.empty()) {
    FileLocations where = FileLocations::InOneFolder(in.burnwellHome);
    if (!in.programDir.empty()) where.shippedDir = listShared && !listBeside ? shared : program;
    return where;
  }

  const bool writable = files.FolderWritable(program);
  if (writable && (listBeside || !listShared)) return FileLocations::InOneFolder(program);

  FileLocations where;
  where.perUser = true;
  where.programDir = program;
  where.dataDir = listShared ? shared : program;
  where.shippedDir = where.dataDir;
  const std::string home = in.home.empty() ? std::string() : WithSlash(in.home);
  // XDG: a relative XDG_CONFIG_HOME is invalid and is ignored.
  if (!in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/') {
    where.userDir = WithSlash(in.xdgConfigHome) + kAppFolder;
  } else if (!home.empty()) {
    where.userDir = home + ".config/" + kAppFolder;
  } else {
    where.userDir = program;  // nowhere else to go; a failed write says so
  }
  where.dialogDir = home.empty() ? program : home;
  return where;
}

LocationInputs LocationInputsOfThisProcess(std::string programDir) {
  LocationInputs in;
  in.programDir = std::move(programDir);
  in.burnwellHome = Env("BURNWELL_HOME");
  in.xdgConfigHome = Env("XDG_CONFIG_HOME");
  in.home = Env("HOME");
  if (in.home.empty()) in.home = HomeFromPasswordDatabase();
  return in;
}

std::string ChipListFileNote(const FileLocations& where, const std::string& path) {
  if (!where.perUser) return {};
  std::string note = "\r\rFile: " + path;
  if (where.IsUserCopy(path))
    note += "\rThis is your own copy of the chip list: correct it, or remove it to use the shipped one.";
  return note;
}

}  // namespace burnwell
