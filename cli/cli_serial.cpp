// burnwell-cli serial numbers: `serial make` writes a .num file, `serial
// import` loads one into a store as a lot, `serial status` counts a lot's
// numbers, `audit` finds a chip's record by its number and compares the chip
// with it; program runs with --serials give every chip its own number.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_board_host.h"
#include "production/serial_run.h"
#include "production/production_log.h"
#include "base/file_io.h"
#include "base/hex_text.h"
#include "base/json_writer.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/sqtp.h"

namespace burnwell::cli {

namespace {

// A decimal number, or hex with 0x.
bool ParseNumber(const std::string& text, uint64_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto v = HexDigitsValue(std::string_view(text).substr(2), 16);
    if (!v) return false;
    value = *v;
    return true;
  }
  return ParseUnsigned(text, value);
}

bool SelectChip(Session& s) {
  std::string name = s.opt.chip;
  for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (!s.bench().selectChip(name)) {
    s.err("unknown chip: " + s.opt.chip + " (burnwell-cli chips lists the chips)");
    return false;
  }
  return true;
}

// Opens --serials (a .num file: the store beside it); nothing (said) when it cannot be reached.
std::unique_ptr<SerialStore> OpenStore(const std::string& text, StoreAddress& address) {
  std::string error;
  if (!ParseStoreAddress(text, address, error)) {
    Err(error);
    return nullptr;
  }
  StoreError e;
  auto store = OpenStoreAt(address, e);
  if (!store) Err(e.message);
  return store;
}

int RunSerialMake(Session& s) {
  const Options& o = s.opt;
  if (o.chip.empty() || !SelectChip(s)) {
    if (o.chip.empty()) s.err("serial make needs --chip NAME");
    return kExitUsage;
  }
  const ChipDefinition& chip = s.bench().chip();
  uint64_t start = 0, step = 1, count = 0, bytes = 0, address = 0;
  const auto area = SerialAreaFromName(o.area);
  if (!ParseNumber(o.start, start)) return s.err("serial make needs --start N"), kExitUsage;
  if (!ParseNumber(o.step, step) || step == 0) return s.err("--step must be a number above 0"), kExitUsage;
  if (!ParseNumber(o.count, count) || count == 0 || count > 10000000)
    return s.err("serial make needs --count C (1 to 10000000)"), kExitUsage;
  if (!ParseNumber(o.bytes, bytes) || bytes < 1 || bytes > 8)
    return s.err("serial make needs --bytes B (1 to 8)"), kExitUsage;
  if (!area) return s.err("serial make needs --area rom, eeprom or id"), kExitUsage;
  if (!ParseNumber(o.address, address) || address > 0xFFFFFF)
    return s.err("serial make needs --address A (the chip's own address)"), kExitUsage;
  if (o.output.empty()) return s.err("serial make needs -o LOT.num"), kExitUsage;
  if ((count - 1) > (UINT64_MAX - start) / step) return s.err("--start + --count * --step is too large"), kExitUsage;

  std::string error;
  std::vector<SerialUnits> numbers;
  for (uint64_t i = 0; i < count; ++i) {
    SerialUnits units = EncodeSerial(start + i * step, static_cast<int>(bytes), *area, o.retlw, chip, error);
    if (units.empty()) return s.err(error), kExitUsage;
    numbers.push_back(std::move(units));
  }
  const SerialPlace place{*area, static_cast<uint32_t>(address), static_cast<int>(numbers.front().size())};
  const std::vector<std::string> lines = WriteSqtp(chip, place, numbers, error);
  if (lines.empty()) return s.err(error), kExitUsage;
  if (!WriteTextLines(o.output, lines, &error)) return s.err("cannot write " + o.output + ": " + error), kExitFailed;
  return kExitOk;
}

// Without --chip the file is read as for any chip of its core, and the lot
// takes the chip of its first run.
int RunSerialImport(Session& s) {
  const Options& o = s.opt;
  if (o.args.size() != 2) return s.err("serial import needs LOT.num"), kExitUsage;
  if (o.serials.empty() || o.lot.empty()) return s.err("serial import needs --serials STORE --lot NAME"), kExitUsage;
  std::vector<std::string> lines;
  SqtpFile file;
  std::string error, chipName;
  if (!o.chip.empty()) {
    if (!SelectChip(s)) return kExitUsage;
    chipName = s.bench().chip().ChipName;
    if (!ReadNumFile(o.args[1], s.bench().chip(), lines, file, error)) return Err(error), kExitUsage;
  } else {
    if (!ReadTextLines(o.args[1], lines)) return Err("cannot read " + o.args[1]), kExitUsage;
    SqtpError se;
    if (!ReadSqtpAnyChip(lines, file, chipName, se)) return Err(o.args[1] + ": " + se.message), kExitUsage;
  }
  StoreAddress address;
  auto store = OpenStore(o.serials, address);
  if (!store) return kExitUsage;
  StoreError e;
  if (!ImportNumFile(*store, o.lot, chipName, o.args[1], file, e)) return Err(e.message), kExitUsage;
  s.out("lot " + o.lot + ": " + std::to_string(file.records.size()) + " numbers");
  return kExitOk;
}

// serial init: makes the store's tables, or upgrades them, once, as the
// store's administrator; --grant gives the stations' role what it needs.
int RunSerialInit(Session& s) {
  const Options& o = s.opt;
  if (o.serials.empty()) return s.err("serial init needs --serials STORE"), kExitUsage;
  StoreAddress address;
  auto store = OpenStore(o.serials, address);
  if (!store) return kExitUsage;
  if (!o.grant.empty()) {
    StoreError e;
    if (!store->grantStation(o.grant, e)) return Err(e.message), kExitUsage;
  }
  s.out("serial store " + store->address() + ": schema version " + std::to_string(kSerialSchemaVersion) +
        (o.grant.empty() ? std::string() : ", stations' rights granted to " + o.grant));
  return kExitOk;
}

std::string CountsJson(const std::string& lot, const LotCounts& c) {
  return "{\"lot\":\"" + lot + "\",\"free\":" + std::to_string(c.free) + ",\"reserved\":" +
         std::to_string(c.reserved) + ",\"used\":" + std::to_string(c.used) + ",\"void\":" +
         std::to_string(c.voided) + ",\"next\":" + (c.next ? std::to_string(*c.next) : "null") + "}";
}

// The counts of a lot that so far is only its .num file (no run has taken a
// number from it): free and used as the file marks them. The first free
// number is read only with --chip, since where a number sits in a record
// depends on the chip.
bool NumFileCounts(Session& s, const std::string& path, LotCounts& counts) {
  std::vector<std::string> lines;
  if (!s.opt.chip.empty()) {
    if (!SelectChip(s)) return false;
    SqtpFile file;
    std::string error;
    if (!ReadNumFile(path, s.bench().chip(), lines, file, error)) return Err(error), false;
    for (const SqtpRecord& r : file.records) {
      (r.used ? counts.used : counts.free) += 1;
      if (!r.used && !counts.next) counts.next = DecodeSerial(r.units, file.place.area);
    }
    return true;
  }
  if (!ReadTextLines(path, lines)) return Err("cannot read " + path), false;
  // Data records: ":" (or ";" when used), byte count, address, then type 00.
  for (const std::string& line : lines) {
    if (line.size() < 11 || (line[0] != ':' && line[0] != ';') || line.compare(7, 2, "00") != 0) continue;
    (line[0] == ';' ? counts.used : counts.free) += 1;
  }
  return true;
}

int RunSerialStatus(Session& s) {
  const Options& o = s.opt;
  if (o.serials.empty()) return s.err("serial status needs --serials STORE"), kExitUsage;
  StoreAddress address;
  std::string error;
  if (!ParseStoreAddress(o.serials, address, error)) return Err(error), kExitUsage;
  // A status query creates nothing: no store file for a lot that has none yet.
  const std::string storeFile = address.kind == StoreAddress::Kind::NumFile ? StoreBesideNumFile(address.path)
                                : address.kind == StoreAddress::Kind::Sqlite ? address.path
                                                                              : std::string();
  std::error_code fileError;
  const bool storeThere = storeFile.empty() || std::filesystem::exists(storeFile, fileError);
  if (!storeThere && address.kind == StoreAddress::Kind::Sqlite)
    return Err("there is no serial store at " + address.path), kExitUsage;
  std::unique_ptr<SerialStore> store;
  if (storeThere) {
    store = OpenStore(o.serials, address);
    if (!store) return kExitUsage;
  }
  StoreError e;
  std::vector<std::string> lots;
  if (!o.lot.empty()) lots.push_back(o.lot);
  else if (address.kind == StoreAddress::Kind::NumFile) lots.push_back(LotNameOfNumFile(address.path));
  else lots = store->lotNames(e);
  if (e.kind != StoreFailure::None) return Err(e.message), kExitUsage;
  std::string json = "[";
  for (const std::string& lot : lots) {
    std::optional<LotCounts> c;
    if (store) c = store->counts(lot, e);
    // A .num lot no run has used yet is not in its store: the file tells.
    if (!c && address.kind == StoreAddress::Kind::NumFile && (!store || e.kind == StoreFailure::UnknownLot)) {
      LotCounts fromFile;
      if (!NumFileCounts(s, address.path, fromFile)) return kExitUsage;
      c = fromFile;
    }
    if (!c) return Err(e.message), kExitUsage;
    if (o.json) {
      json += (json.size() > 1 ? "," : "") + CountsJson(lot, *c);
    } else {
      s.out("lot " + lot + ": free " + std::to_string(c->free) + ", reserved " + std::to_string(c->reserved) +
            ", used " + std::to_string(c->used) + ", void " + std::to_string(c->voided) + ", next " +
            (c->next ? std::to_string(*c->next)
             : c->free > 0 ? std::string("? (--chip NAME reads it from the .num file)")
                           : std::string("none")));
    }
  }
  if (o.json) s.out(o.lot.empty() ? "{\"lots\":" + json + "]}" : json.substr(1));
  return kExitOk;
}

int RunSerial(Session& s) {
  const std::string what = s.opt.args.empty() ? "" : s.opt.args[0];
  if (what == "make") return RunSerialMake(s);
  if (what == "import") return RunSerialImport(s);
  if (what == "init") return RunSerialInit(s);
  if (what == "status") return RunSerialStatus(s);
  s.err("serial needs make, import, status or init");
  return kExitUsage;
}

const Registration kSerial{
    {"serial",
     "serial make|import|status|init ...",
     "serial numbers: make --chip X --start N [--step K] --count C --bytes B --area rom|eeprom|id --address A "
     "[--retlw] -o LOT.num; import LOT.num --serials STORE --lot NAME [--chip X]; status --serials STORE "
     "[--lot NAME] [--chip X] [--json]; init --serials STORE [--grant ROLE]",
     RunSerial, Needs::ChipFile}};

// The first place where the chip differs from the record's image.
struct Difference {
  std::string area;
  long address = 0;
  long expected = 0, actual = 0;
};

std::optional<Difference> FirstDifference(const MemoryImage& want, const MemoryImage& chip, const ChipDefinition& def) {
  const size_t rom = std::max<size_t>(static_cast<size_t>(std::max(want.RomExtent, 0)), 0);
  for (size_t w = 0; w < rom && w < static_cast<size_t>(def.ROMsize); ++w) {
    const int a = RomWordOrBlank(want, def, w) & def.ROMblank, b = RomWordOrBlank(chip, def, w) & def.ROMblank;
    if (a != b && !(def.CALword && w + 1 == static_cast<size_t>(def.ROMsize))) return Difference{"rom", static_cast<long>(w), a, b};
  }
  for (size_t e = 0; e < static_cast<size_t>(std::max(want.EepromExtent, 0)); ++e) {
    const int a = EepromByteOrBlank(want, e), b = EepromByteOrBlank(chip, e);
    if (a != b) return Difference{"eeprom", static_cast<long>(e), a, b};
  }
  for (size_t k = 0; k < want.IdDigits.size() && k < chip.IdDigits.size(); ++k) {
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(want.IdDigits[k])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(chip.IdDigits[k])));
    if (a != b) return Difference{"id", static_cast<long>(k), a, b};
  }
  return std::nullopt;
}

// audit: the chip's number at the lot's place, its record, and the chip
// compared with the record's image.
int RunAudit(Session& s) {
  const Options& o = s.opt;
  if (o.serials.empty()) return s.err("audit needs --serials STORE --lot NAME"), kExitUsage;
  StoreAddress address;
  auto store = OpenStore(o.serials, address);
  if (!store) return kExitUsage;
  // A .num file stands for the lot of its own name.
  const std::string lotName =
      !o.lot.empty() || address.kind != StoreAddress::Kind::NumFile ? o.lot : LotNameOfNumFile(address.path);
  if (lotName.empty()) return s.err("audit needs --lot NAME"), kExitUsage;
  StoreError e;
  const auto lot = store->lot(lotName, e);
  if (!lot) return Err(e.message), kExitUsage;
  ReadTheChip(static_cast<BoardHost&>(s));
  if (!s.lastOutcome || !s.lastOutcome->ok()) {
    s.err("the chip could not be read");
    return kExitBoard;
  }
  const MemoryImage read = s.bench().image();
  const ChipDefinition& chip = s.bench().chip();
  const SerialUnits units = UnitsAt(read, chip, lot->place);
  const auto row = store->findUnits(lotName, units, e);
  auto say = [&](const std::string& text, const std::string& json) {
    if (o.json) s.out(json);
    else s.out(text);
  };
  if (!row) {
    if (e.kind != StoreFailure::None) return Err(e.message), kExitUsage;
    say("no number of lot " + lotName + " in the chip (" + UnitsText(units) + ")",
        JsonObject(true).str("result", "unknown").str("units", UnitsText(units)).text());
    return kExitFailed;
  }
  // The number's records, oldest first: a number given back and handed out
  // again (the reuse policy), or voided after a run died, has several. The
  // chip is compared with the latest record of a chip programmed with it;
  // the others are listed.
  const auto all = store->records(lotName, row->index, e);
  if (!all) return Err(e.message), kExitUsage;
  const ChipRecord* record = nullptr;
  for (auto it = all->rbegin(); it != all->rend() && !record; ++it)
    if (!it->baseSha256.empty()) record = &*it;
  const std::string serial = std::to_string(row->number);
  if (!record) {
    say("serial " + serial + ": no record",
        JsonObject(true).str("result", "no_record").num("serial", static_cast<long long>(row->number)).text());
    return kExitFailed;
  }
  JsonArray others(true);
  std::vector<std::string> otherLines;
  for (const ChipRecord& r : *all) {
    if (&r == record) continue;
    others.raw(JsonObject(true)
                   .num("record", r.id)
                   .str("time", r.time)
                   .str("host", r.host)
                   .str("board", r.board)
                   .str("outcome", r.outcome)
                   .text());
    otherLines.push_back("  other record " + std::to_string(r.id) + ": " + r.time + " " + r.host +
                         (r.board.empty() ? "" : " " + r.board) + ": " + r.outcome);
  }
  const auto hex = store->image(record->baseSha256, e);
  if (!hex) {
    say("serial " + serial + ": the record's image is not in the store",
        JsonObject(true).str("result", "no_image").num("serial", static_cast<long long>(row->number)).text());
    return kExitFailed;
  }
  HexReader reader(chip);
  if (!reader.Read(SplitLines(*hex))) return s.err("the record's image does not read"), kExitFailed;
  MemoryImage want;
  ResetImageData(want, chip, true, true);
  ApplyLoaded(want, reader.Data());
  const ImageExtents ex = ComputeProgrammingExtents(want, chip);
  want.RomExtent = ex.rom;
  want.EepromExtent = ex.eeprom;
  OverlaySerial(want, chip, lot->place, row->units);
  const auto d = FirstDifference(want, read, chip);
  auto sayWithOthers = [&](const std::string& text, JsonObject json) {
    if (o.json) {
      s.out(json.raw("record", std::to_string(record->id)).raw("others", others.text()).text());
      return;
    }
    s.out(text);
    for (const std::string& line : otherLines) s.out(line);
  };
  if (!d) {
    sayWithOthers("serial " + serial + ": match", JsonObject(true)
                                                      .str("result", "match")
                                                      .num("serial", static_cast<long long>(row->number))
                                                      .str("record_time", record->time)
                                                      .str("board", record->board));
    return kExitOk;
  }
  sayWithOthers("serial " + serial + ": differs at " + d->area + " 0x" + HexN(static_cast<unsigned>(d->address), 4) +
                    " (record 0x" + HexN(static_cast<unsigned>(d->expected), 4) + ", chip 0x" +
                    HexN(static_cast<unsigned>(d->actual), 4) + ")",
                JsonObject(true)
                    .str("result", "differs")
                    .num("serial", static_cast<long long>(row->number))
                    .str("area", d->area)
                    .num("address", d->address)
                    .num("expected", d->expected)
                    .num("actual", d->actual));
  return kExitFailed;
}

const Registration kAudit{{"audit", "audit --serials STORE --lot NAME [--json]",
                           "read the chip, find its serial's record and compare the chip with it", RunAudit,
                           Needs::Board}};

}  // namespace

int ReportSerials(SerialRun& serials, int worst) {
  serials.finish();
  for (const auto& [board, numbers] : serials.numbers())
    for (uint64_t number : numbers) std::cout << "serial [" << board + 1 << "]: " << number << "\n";
  std::string error;
  const auto c = serials.counts(error);
  if (c)
    std::cout << "lot " << serials.lot().name << ": free " << c->free << ", reserved " << c->reserved << ", used "
              << c->used << ", void " << c->voided << ", next "
              << (c->next ? std::to_string(*c->next) : std::string("none")) << "\n";
  std::cout << std::flush;
  if (!serials.storeError().empty()) {
    Err("serial numbers stopped: " + serials.storeError());
    worst = std::max(worst, static_cast<int>(kExitFailed));
  }
  if (!serials.numFileError().empty()) {
    Err("the .num file could not be marked: " + serials.numFileError());
    worst = std::max(worst, static_cast<int>(kExitFailed));
  }
  return worst;
}

}  // namespace burnwell::cli
