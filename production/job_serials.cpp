#include "production/job_serials.h"

#include <filesystem>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace burnwell {

namespace {

bool Fail(std::string& field, std::string& error, const char* f, std::string why) {
  field = f;
  error = std::move(why);
  return false;
}

}  // namespace

bool ReadJobSerials(std::string_view json, std::optional<JobSerials>& serials, std::string& field,
                    std::string& error) {
  serials.reset();
  JsonValue v;
  std::string why;
  if (!ReadJson(json, v, why)) return Fail(field, error, "serials", "not JSON (" + why + ")");
  if (v.isNull()) return true;
  if (!v.isObject()) return Fail(field, error, "serials", "an object or null");
  for (const std::string& key : v.keys())
    if (key != "store" && key != "lot" && key != "on_fail")
      return Fail(field, error, "serials", "unknown key " + key + " (store, lot, on_fail)");
  JobSerials s;
  const JsonValue& store = v["store"];
  if (!store.isString() || store.asString().empty())
    return Fail(field, error, "serials.store", "missing (sqlite:PATH, postgresql://USER@HOST[:PORT]/DB or LOT.num)");
  StoreAddress address;
  if (!ParseStoreAddress(store.asString(), address, why)) return Fail(field, error, "serials.store", why);
  s.store = store.asString();
  const JsonValue* lot = v.find("lot");
  if (!lot) return Fail(field, error, "serials.lot", "missing (a name, or null for a .num file's own)");
  if (lot->isString()) s.lot = lot->asString();
  else if (!lot->isNull()) return Fail(field, error, "serials.lot", "a name or null");
  if (s.lot.empty() && address.kind != StoreAddress::Kind::NumFile)
    return Fail(field, error, "serials.lot", "a store other than a .num file needs a lot");
  const JsonValue& onFail = v["on_fail"];
  if (onFail.isString() && onFail.asString() == "void") s.policy = FailPolicy::Void;
  else if (onFail.isString() && onFail.asString() == "reuse") s.policy = FailPolicy::Reuse;
  else return Fail(field, error, "serials.on_fail", "void or reuse");
  serials = s;
  return true;
}

std::string WriteJobSerials(const std::optional<JobSerials>& serials) {
  if (!serials) return "null";
  return "{\"store\": " + JsonString(serials->store) + ", \"lot\": " +
         (serials->lot.empty() ? std::string("null") : JsonString(serials->lot)) + ", \"on_fail\": \"" +
         (serials->policy == FailPolicy::Reuse ? "reuse" : "void") + "\"}";
}

std::string ResolveJobStore(const std::string& store, const std::string& jobFolder) {
  StoreAddress a;
  std::string error;
  if (jobFolder.empty() || !ParseStoreAddress(store, a, error)) return store;
  if (a.kind == StoreAddress::Kind::Postgres) return store;
  const std::filesystem::path p(a.path);
  if (p.is_absolute()) return store;
  const std::string resolved = (std::filesystem::path(jobFolder) / p).lexically_normal().string();
  return a.kind == StoreAddress::Kind::Sqlite ? "sqlite:" + resolved : resolved;
}

}  // namespace burnwell
