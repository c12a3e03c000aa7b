#pragma once
// Where the program's files live. Decided once at start from the program's
// folder and the environment, then handed to the controller as a value.
//
// One folder (everything beside each other, as in a build folder): pro.dat,
// chipinfo.cid and devlist.txt all in the program's folder, or in
// BURNWELL_HOME (or burnwell-cli's --home) when that is set, which always
// wins.
//
// Per user (an installed program, or one whose folder is not writable):
//   - pro.dat lives in $XDG_CONFIG_HOME/burnwell/ (~/.config/burnwell/ when
//     XDG_CONFIG_HOME is unset, empty or relative), created on first write;
//   - the chip list is the user's copy there when one exists, otherwise the
//     shipped one: share/burnwell/ beside the program's bin/ folder, or the
//     program's own folder when the list lies there;
//   - the chip list editor and Dev List write into the user's folder, so the
//     first edit creates the user's copy;
//   - the file dialogs open in the user's home folder until a file was used.
// The formats of the files are the same in both layouts.
#include <string>

#include "base/file_system.h"

namespace burnwell {

struct FileLocations {
  bool perUser = false;
  std::string programDir;  // the program's folder, or BURNWELL_HOME; '/' at the end
  std::string dataDir;     // the shipped chip list; '/' at the end
  std::string userDir;     // pro.dat, the user's chip list, devlist.txt; '/' at the end
  std::string dialogDir;   // where the file dialogs open before a file was used; '/' at the end
  // The program data that came with the program (checksum-rules.csv,
  // chip-sources.csv): what a settings folder without its own copy uses.
  // The same as dataDir except for BURNWELL_HOME; '/' at the end.
  std::string shippedDir;

  // Everything in `dir` (a '/' is added at the end when missing).
  static FileLocations InOneFolder(std::string dir);

  std::string SettingsFile() const;     // pro.dat
  std::string UserChipList() const;     // the chip list the editor writes
  std::string ShippedChipList() const;  // the chip list that came with the program
  // The chip list to read: the user's copy when it exists, else the shipped one.
  std::string ChipListToRead(FileSystem& files) const;
  // Whether `path` is the user's own copy of the chip list in the per-user
  // layout (a failure there is the user's to fix or remove).
  bool IsUserCopy(const std::string& path) const;
};

// What the decision looks at, read from the process by the caller.
struct LocationInputs {
  std::string programDir;     // the running program's folder
  std::string burnwellHome;   // BURNWELL_HOME (or --home); "" when unset
  std::string xdgConfigHome;  // XDG_CONFIG_HOME; "" when unset
  std::string home;           // the user's home folder; "" when unknown
};

// The layout for these inputs. A program whose folder is writable and holds
// chipinfo.cid (a build folder) keeps everything in that folder; so does a
// writable folder without a shipped list in ../share/burnwell/. Otherwise
// (share/burnwell/chipinfo.cid next to the program's folder, or a folder that
// cannot be written) the files are per user.
FileLocations DecideFileLocations(const LocationInputs& in, FileSystem& files);

// The inputs of this process: BURNWELL_HOME, XDG_CONFIG_HOME, and HOME (else
// the password database's home of the user).
LocationInputs LocationInputsOfThisProcess(std::string programDir);

// The message that names the chip list a load failed on, added under the
// load's own message in the per-user layout; "" in the one-folder layout,
// whose messages stay as they always were.
std::string ChipListFileNote(const FileLocations& where, const std::string& path);

}  // namespace burnwell
