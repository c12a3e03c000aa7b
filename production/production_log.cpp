#include "production/production_log.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/sha256.h"
#include "fuses/calibration.h"

namespace burnwell {

namespace {

std::string Quote(const std::string& s) { return JsonString(s); }

std::string Calibration(const std::optional<CalibrationWords>& c) {
  if (!c) return "null";
  auto num = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("null"); };
  return "{\"oscal\":" + num(c->oscal) + ",\"bandgap\":" + num(c->bandgap) + "}";
}

void PutWord(Sha256& h, unsigned word) {
  const uint8_t b[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF)};
  h.update(b, 2);
}

void Range(CalibrationRange& r, int v) {
  if (r.count == 0 || v < r.min) r.min = v;
  if (r.count == 0 || v > r.max) r.max = v;
  ++r.count;
}

}  // namespace

std::string IsoUtc(long long unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string ImageSha256(const MemoryImage& image, int fuseCount) {
  Sha256 h;
  const size_t rom = std::min(image.RomWords.size(), static_cast<size_t>(std::max(image.RomExtent, 0)));
  for (size_t a = 0; a < rom; ++a) PutWord(h, image.RomWords[a]);
  const size_t eeprom = std::min(image.EepromBytes.size(), static_cast<size_t>(std::max(image.EepromExtent, 0)));
  for (size_t e = 0; e < eeprom; ++e) PutWord(h, image.EepromBytes[e]);
  for (char digit : image.IdDigits) PutWord(h, static_cast<unsigned char>(digit));
  for (int k = 1; k <= fuseCount && k <= kMaxFuseWords; ++k) PutWord(h, static_cast<unsigned>(image.FuseWords[static_cast<size_t>(k)]));
  return h.finishHex();
}

std::string ProductionImageSha256(const MemoryImage& image, const ChipDefinition& chip, bool keepEeprom) {
  MemoryImage common = image;
  if (chip.CALword) {
    const int index = CalibrationWordIndex(chip.ROMsize, common.RomWords.size());
    if (index >= 0) common.RomWords[static_cast<size_t>(index)] = static_cast<uint16_t>(chip.ROMblank);
  }
  if (chip.BandGap) common.FuseWords[1] &= ~0x3000;
  if (keepEeprom) common.EepromExtent = 0;
  return ImageSha256(common, chip.FuseCount);
}

ProductionRecord MakeProductionRecord(const Outcome& o, const std::string& port, const std::string& model,
                                      const std::string& chip, int fuseCount, const MemoryImage* image,
                                      long long unixSeconds) {
  ProductionRecord r;
  r.time = IsoUtc(unixSeconds);
  r.port = port;
  r.board = port;
  r.model = model;
  r.chip = chip;
  r.operation = OperationName(o.operation);
  if (image) {
    r.files = image->FileNames;
    r.imageSha256 = ImageSha256(*image, fuseCount);
    if (o.operation == Operation::Program && o.ok())
      for (int k = 1; k <= fuseCount && k <= kMaxFuseWords; ++k) r.config.push_back(image->FuseWords[static_cast<size_t>(k)]);
  }
  r.outcome = OutcomeKindName(o.kind);
  r.message = MessageText(o.conclusion);
  if (r.message.empty() && !o.messages.empty()) r.message = MessageText(o.messages.back());
  r.details = o.mismatch;
  r.chipId = o.chip;
  r.calibrationBefore = o.calibrationBefore;
  r.calibrationAfter = o.calibrationAfter;
  r.durationS = static_cast<double>(o.durationMs) / 1000.0;
  return r;
}

std::string ProductionLogLine(const ProductionRecord& r) {
  std::string s = "{\"time\":" + Quote(r.time) + ",\"port\":" + Quote(r.port) + ",\"model\":" + Quote(r.model) +
                  ",\"chip\":" + Quote(r.chip) + ",\"operation\":" + Quote(r.operation) + ",\"files\":[";
  for (size_t i = 0; i < r.files.size(); ++i) s += (i ? "," : "") + Quote(r.files[i]);
  s += "],\"image_sha256\":" + (r.imageSha256 ? Quote(*r.imageSha256) : std::string("null"));
  s += ",\"outcome\":" + Quote(r.outcome) + ",\"message\":" + Quote(r.message) + ",\"details\":";
  if (r.details) {
    s += "{\"area\":" + Quote(MemoryAreaName(r.details->area)) + ",\"address\":" + std::to_string(r.details->address) +
         ",\"expected\":" + std::to_string(r.details->expected) + ",\"actual\":" + std::to_string(r.details->actual) +
         "}";
  } else {
    s += "null";
  }
  s += ",\"chip_id\":" + (r.chipId ? std::to_string(r.chipId->deviceId) : std::string("null"));
  s += ",\"revision\":" + (r.chipId ? std::to_string(r.chipId->revision) : std::string("null"));
  s += ",\"calibration_before\":" + Calibration(r.calibrationBefore);
  s += ",\"calibration_after\":" + Calibration(r.calibrationAfter);
  s += ",\"config\":[";
  for (size_t i = 0; i < r.config.size(); ++i) s += (i ? "," : "") + std::to_string(r.config[i]);
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", r.durationS);
  s += "],\"duration_s\":" + std::string(duration);
  // Keys added later come last, so that the earlier ones keep their places.
  s += ",\"board\":" + Quote(r.board.empty() ? r.port : r.board);
  s += ",\"checksum\":" + (r.checksum ? Quote(*r.checksum) : std::string("null"));
  s += ",\"document\":" + (r.checksumDocument ? Quote(*r.checksumDocument) : std::string("null"));
  s += ",\"checksum_source\":" + (r.checksumSource ? Quote(*r.checksumSource) : std::string("null"));
  s += ",\"job\":" + (r.job ? Quote(*r.job) : std::string("null"));
  s += ",\"job_sha256\":" + (r.jobSha256 ? Quote(*r.jobSha256) : std::string("null"));
  s += ",\"eeprom_kept\":" + (r.eepromKept ? Quote(*r.eepromKept) : std::string("null"));
  s += ",\"warnings\":[";
  for (size_t i = 0; i < r.warnings.size(); ++i) s += (i ? "," : "") + Quote(MessageText(r.warnings[i]));
  s += "],\"serial\":" + (r.serial ? std::to_string(*r.serial) : std::string("null"));
  s += "}";
  return s;
}

std::unique_ptr<ProductionLog> ProductionLog::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // A line cut short by a crash stays alone on its line: the next one starts fresh.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    const int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (rd >= 0) {
      if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(rd);
    }
    if (last != '\n' && (::write(fd, "\n", 1) != 1 || ::fsync(fd) != 0)) {
      error = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
  }
  return std::unique_ptr<ProductionLog>(new ProductionLog(fd, path));
}

ProductionLog::~ProductionLog() { ::close(m_fd); }

bool ProductionLog::Append(const ProductionRecord& r, std::string& error) {
  const std::string line = ProductionLogLine(r) + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(m_fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

LogSummary SummariseLog(const std::string& text) {
  LogSummary sum;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // The last line with anything on it.
  size_t lastNonEmpty = lines.size();
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].find_first_not_of(" \t\r") != std::string::npos) {
      lastNonEmpty = i;
      break;
    }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(" \t\r") == std::string::npos) continue;
    JsonValue j;
    const JsonValue* outcome = nullptr;
    if (!ReadJson(lines[i], j) || !j.isObject() || !(outcome = j.find("outcome")) || !outcome->isString()) {
      if (i == lastNonEmpty) sum.brokenLastLine = true;
      else sum.brokenLines.push_back(static_cast<int>(i + 1));
      continue;
    }
    ++sum.records;
    const JsonValue* chip = j.find("chip");
    const std::string chipName = chip && chip->isString() ? chip->asString() : "";
    ++sum.byOutcome[outcome->asString()];
    const JsonValue* board = j.find("board");
    if (!board || !board->isString()) board = j.find("port");
    PassFail& pf = sum.byBoard[board && board->isString() ? board->asString() : ""];
    if (outcome->asString() == "done") ++pf.passed;
    else ++pf.failed;
    ++sum.byChip[chipName];
    if (outcome->asString() != "done") ++sum.failuresByKind[outcome->asString()];
    const JsonValue* cal = j.find("calibration_after");
    if (!cal || !cal->isObject()) cal = j.find("calibration_before");
    if (cal && cal->isObject()) {
      for (const char* key : {"oscal", "bandgap"}) {
        const JsonValue* v = cal->find(key);
        // A calibration value is a word; anything else (a hand-edited 1e300,
        // say) is not one and is left out rather than cast.
        const double n = v && v->isNumber() ? v->asNumber() : -1;
        if (n >= 0 && n <= 0xFFFF && n == std::floor(n)) Range(sum.calibration[chipName][key], static_cast<int>(n));
      }
    }
  }
  return sum;
}

}  // namespace burnwell
