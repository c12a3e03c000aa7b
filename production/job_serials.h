#pragma once
// The serial-number settings a production job carries (its "serials" key):
// the store, the lot and what a failed chip's number becomes.
//
//   "serials": {"store": "postgresql://line@db/serials", "lot": "2026-12-A", "on_fail": "void"}
//   "serials": {"store": "LOT7.num", "lot": null, "on_fail": "reuse"}
//   "serials": null
//
// A relative sqlite: path or .num file is taken from the job file's folder.
#include <optional>
#include <string>
#include <string_view>

#include "store/serial_store.h"

namespace burnwell {

struct JobSerials {
  std::string store;  // as --serials takes it
  std::string lot;    // "" (null): a .num file's base name
  FailPolicy policy = FailPolicy::Void;
  bool operator==(const JobSerials&) const = default;
};

// Reads the key's JSON text ("null" gives none). False with the field at
// fault ("serials.on_fail") and the reason.
bool ReadJobSerials(std::string_view json, std::optional<JobSerials>& serials, std::string& field,
                    std::string& error);
// The key's JSON text: "null" or one object.
std::string WriteJobSerials(const std::optional<JobSerials>& serials);
// The store with a relative sqlite: path or .num file taken from `jobFolder`.
std::string ResolveJobStore(const std::string& store, const std::string& jobFolder);

}  // namespace burnwell
