// The in-memory DOS of the tests: a map of paths to files, directories and devices, and a
// table of faults staged by call kind and ordinal.
#include "fakes/fake_dos.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tarnbek {

namespace {

// Simulates DOS calls over a map from path to node, plus a table that gives each open handle its
// path, pointer and read buffer. A file or handle call is recorded, then counted by next, which
// may return a staged fault, and only after that are paths and handles checked and data touched; a
// failing fault therefore leaves files and handles as they were. failWith turns the fault into a
// result and keeps its extended code for extendedError. Paths are split at '/', and the parent of
// a top-level name is "/", where addDirectory stops climbing.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string hex4(uint16_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04X", value);
  return buffer;
}

}  // namespace

// Without an extended code the plain one serves for both: error(5) reports 5 twice, error(5, 32)
// reports 5 and then 32 from extendedError.
FakeDos::Fault FakeDos::Fault::error(uint16_t code, std::optional<uint16_t> extended) {
  Fault f;
  f.code = code;
  f.extended = extended.value_or(code);
  return f;
}

FakeDos::Fault FakeDos::Fault::criticalError(uint8_t code, bool onDiskDrive) {
  Fault f;
  f.critical = CriticalError{code, onDiskDrive};
  f.extended = static_cast<uint16_t>(0x13 + code);  // as DOS numbers them: 0Dh is 20h, sharing
  return f;
}

// Not a failure for read and writeStandardOutput: they succeed with at most this many bytes. The
// other calls do not look at the count and fail as with any fault.
FakeDos::Fault FakeDos::Fault::shortCount(size_t count) {
  Fault f;
  f.count = count;
  return f;
}

FakeDos::Fault FakeDos::Fault::interruption(Interruption end) {
  Fault f;
  f.interrupted = end;
  return f;
}

FakeDos::FakeDos() { addDirectory(cwd); }

// Creates missing ancestors first: "/A/B" makes "/", "/A" and "/A/B". Only the kind is set, so
// repeating it on an existing directory changes nothing.
void FakeDos::addDirectory(const std::string& path) {
  if (path != "/") addDirectory(parentOf(path));
  nodes_[path].kind = Kind::directory;
}

void FakeDos::addFile(const std::string& path, std::string bytes, bool readOnly, uint64_t size) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  node = Node{};
  // A size beyond the bytes leaves a hole at the end that bytesAt fills with zeros; a smaller one
  // is raised to the byte count. This has to come before the bytes are moved away.
  node.size = std::max<uint64_t>(size, bytes.size());
  node.bytes = std::move(bytes);
  node.readOnly = readOnly;
}

void FakeDos::addDevice(const std::string& path, uint16_t info, std::string input) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  node = Node{};
  node.kind = Kind::device;
  node.info = static_cast<uint16_t>(info | devinfo::isDevice);
  node.bytes = std::move(input);
}

// Returns the stored bytes only, without the hole a larger size implies; for a device, the input
// not yet read.
std::string FakeDos::contents(const std::string& path) const {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) throw std::out_of_range("no such file in the fake: " + path);
  return it->second.bytes;
}

// Ordinals start at 1 and count from the creation of the fake, not from this call. Staging the
// same pair again replaces the earlier fault.
void FakeDos::stage(Call call, int nth, Fault fault) { staged_[{call, nth}] = fault; }

int FakeDos::callCount(Call call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

// The space in the prefix test ends the match at a whole word, and a name may include arguments:
// "read 5" finds "read 5 16" but not "read 51 16".
std::vector<std::string> FakeDos::callsOf(const std::string& name) const {
  std::vector<std::string> matching;
  for (const auto& line : calls)
    if (line == name || line.rfind(name + " ", 0) == 0) matching.push_back(line);
  return matching;
}

std::set<uint16_t> FakeDos::openHandles() const {
  std::set<uint16_t> open;
  for (const auto& [handle, h] : handles_) open.insert(handle);
  return open;
}

std::optional<FakeDos::Fault> FakeDos::next(Call call) {
  // Counted whether or not a fault is found, so failed calls use up ordinals too: a fault staged
  // for 2 hits the second call and the third goes through.
  int nth = ++counts_[call];
  auto it = staged_.find({call, nth});
  if (it == staged_.end()) return std::nullopt;
  return it->second;
}

template <class T>
DosResult<T> FakeDos::failWith(const Fault& fault) {
  // Stored for each kind of failure, and not cleared by later successes. Below, an interruption
  // takes precedence over a critical error, and that over the plain code.
  extendedError_ = fault.extended;
  if (fault.interrupted) return DosResult<T>::interruption(fault.interrupted);
  if (fault.critical) return DosResult<T>::criticalFailure(*fault.critical);
  return DosResult<T>::failure(fault.code);
}

// Returns 0 when the parent is a directory. Callers test this first, so "/A/X" gives pathNotFound
// without "/A" but, on open, fileNotFound when only X is missing. A file in the parent's place
// counts as no path.
uint16_t FakeDos::parentError(const std::string& path) const {
  auto it = nodes_.find(parentOf(path));
  return it != nodes_.end() && it->second.kind == Kind::directory ? 0 : doscode::pathNotFound;
}

uint16_t FakeDos::newHandle(const std::string& path) {
  uint16_t handle = nextHandle_++;
  // The handle keeps the path, not the node, so each call looks the node up again. Two opens of
  // one file have separate pointers and buffers.
  handles_[handle] = Handle{path, 0, {}, 0};
  return handle;
}

DosResult<std::string> FakeDos::currentDirectory() {
  record("curdir");
  if (auto fault = next(Call::currentDirectory)) return failWith<std::string>(*fault);
  return DosResult<std::string>::success(cwd);
}

DosResult<uint16_t> FakeDos::open(const std::string& path, uint8_t accessCode) {
  record("open " + path + " " + std::to_string(accessCode));
  if (auto fault = next(Call::open)) return failWith<uint16_t>(*fault);
  if (uint16_t code = parentError(path)) return failWith<uint16_t>(code);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return failWith<uint16_t>(doscode::fileNotFound);
  const Node& node = it->second;
  if (node.kind == Kind::directory) return failWith<uint16_t>(doscode::accessDenied);
  // Access code 0 asks for reading, the only access a read-only file grants.
  if (node.readOnly && accessCode != 0) return failWith<uint16_t>(doscode::accessDenied);
  return DosResult<uint16_t>::success(newHandle(path));
}

DosResult<uint16_t> FakeDos::create(const std::string& path) {
  record("create " + path);
  if (auto fault = next(Call::create)) return failWith<uint16_t>(*fault);
  if (uint16_t code = parentError(path)) return failWith<uint16_t>(code);
  auto it = nodes_.find(path);
  if (it != nodes_.end()) {
    Node& node = it->second;
    if (node.kind == Kind::directory || node.readOnly) return failWith<uint16_t>(doscode::accessDenied);
    // A device is not truncated: it keeps its unread input and just gets a handle.
    if (node.kind == Kind::file) {  // DOS create truncates
      node.bytes.clear();
      node.size = 0;
    }
  } else {
    nodes_[path] = Node{};
  }
  return DosResult<uint16_t>::success(newHandle(path));
}

DosResult<Nothing> FakeDos::close(uint16_t handle) {
  record("close " + std::to_string(handle));
  // A fault returns before the erase, so the handle stays open and openHandles still lists it.
  if (auto fault = next(Call::close)) return failWith<Nothing>(*fault);
  if (handles_.erase(handle) == 0) return failWith<Nothing>(doscode::invalidHandle);
  return DosResult<Nothing>::success({});
}

DosResult<uint16_t> FakeDos::read(uint16_t handle, std::span<uint8_t> into) {
  record("read " + std::to_string(handle) + " " + std::to_string(into.size()));
  size_t wanted = into.size();
  if (auto fault = next(Call::read)) {
    if (!fault->count) return failWith<uint16_t>(*fault);
    wanted = std::min(wanted, *fault->count);
  }
  auto h = handles_.find(handle);
  if (h == handles_.end()) return failWith<uint16_t>(doscode::invalidHandle);
  Node& node = nodes_.at(h->second.path);

  if (node.kind == Kind::device) {  // a device hands out its input once, in order
    size_t n = std::min(wanted, node.bytes.size());
    std::copy_n(node.bytes.begin(), n, into.begin());
    // The input belongs to the node, so several handles on one device draw from the same
    // remainder.
    node.bytes.erase(0, n);
    return DosResult<uint16_t>::success(static_cast<uint16_t>(n));
  }
  Handle& open = h->second;
  uint64_t pointer = open.pointer;
  size_t n = 0;
  if (readBuffer > 0) {
    // A request not wholly inside the buffer reloads it from the pointer. With readBuffer 512,
    // reading 100 bytes at 0 loads 0 to 511; the next 500 would end at 600, so the block is loaded
    // again from 100. Until such a reload the handle keeps seeing the old bytes, even if the file
    // changes.
    if (pointer < open.bufferStart || pointer + wanted > open.bufferStart + open.buffer.size()) {
      open.bufferStart = pointer;
      // The larger of the two sizes, so a request longer than readBuffer is still met in one call.
      open.buffer = bytesAt(node, pointer, std::max(readBuffer, wanted));
    }
    // Near the end the block is shorter than the request: at 900 of 1000 bytes, 512 wanted gives
    // 100. At or past the end it gives 0.
    n = static_cast<size_t>(std::min<uint64_t>(wanted, open.bufferStart + open.buffer.size() - pointer));
    std::copy_n(open.buffer.begin() + static_cast<std::ptrdiff_t>(pointer - open.bufferStart), n, into.begin());
  } else {
    std::string bytes = bytesAt(node, pointer, wanted);
    n = bytes.size();
    std::copy_n(bytes.begin(), n, into.begin());
  }
  // Moves by the bytes delivered, so what a short count held back comes with the next read.
  open.pointer += n;
  return DosResult<uint16_t>::success(static_cast<uint16_t>(n));
}

// Shows what is buffered from the pointer on, without moving it: after 100 of 512 buffered bytes
// are read, 412 remain. The span points into the handle's own buffer and is void once a read
// reloads it or the handle is closed.
std::span<const uint8_t> FakeDos::heldBytes(uint16_t handle) {
  auto h = handles_.find(handle);
  if (readBuffer == 0 || h == handles_.end() || nodes_.at(h->second.path).kind == Kind::device) return {};
  const Handle& open = h->second;
  if (open.pointer < open.bufferStart || open.pointer >= open.bufferStart + open.buffer.size()) return {};
  auto offset = static_cast<size_t>(open.pointer - open.bufferStart);
  return std::span(reinterpret_cast<const uint8_t*>(open.buffer.data()) + offset, open.buffer.size() - offset);
}

// For "abc" with size 5, ten bytes asked at 2 give three: "c" and two zeros.
std::string FakeDos::bytesAt(const Node& node, uint64_t at, size_t count) {
  uint64_t left = at < node.size ? node.size - at : 0;
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(count, left)), '\0');  // a hole reads as 0x00
  // The test is needed because copy throws when its start lies beyond the string.
  if (at < node.bytes.size()) node.bytes.copy(bytes.data(), bytes.size(), static_cast<size_t>(at));
  return bytes;
}

DosResult<uint32_t> FakeDos::seek(uint16_t handle, uint32_t offset) {
  record("seek " + std::to_string(handle) + " " + std::to_string(offset));
  if (auto fault = next(Call::seek)) return failWith<uint32_t>(*fault);
  auto h = handles_.find(handle);
  if (h == handles_.end()) return failWith<uint32_t>(doscode::invalidHandle);
  // The offset is absolute and not checked against the size; reads past the end just return 0
  // bytes. The buffer is kept, so going back inside it needs no reload.
  h->second.pointer = offset;
  return DosResult<uint32_t>::success(offset);
}

DosResult<uint16_t> FakeDos::deviceInformation(uint16_t handle) {
  record("devinfo " + std::to_string(handle));
  if (auto fault = next(Call::deviceInformation)) return failWith<uint16_t>(*fault);
  // Handles 0 and 1 answer from their own settings without being in the handle table.
  if (handle == 0) return DosResult<uint16_t>::success(standardInputInfo);
  if (handle == 1) return DosResult<uint16_t>::success(standardOutputInfo);
  auto h = handles_.find(handle);
  if (h == handles_.end()) return failWith<uint16_t>(doscode::invalidHandle);
  const Node& node = nodes_.at(h->second.path);
  return DosResult<uint16_t>::success(node.kind == Kind::device ? node.info : 0);
}

DosResult<Nothing> FakeDos::setDeviceInformation(uint16_t handle, uint16_t info) {
  record("setdevinfo " + std::to_string(handle) + " " + hex4(info));
  if (auto fault = next(Call::setDeviceInformation)) return failWith<Nothing>(*fault);
  auto h = handles_.find(handle);
  if (h == handles_.end()) return failWith<Nothing>(doscode::invalidHandle);
  Node& node = nodes_.at(h->second.path);
  if (node.kind != Kind::device) return failWith<Nothing>(doscode::invalidFunction);
  // Only the low byte can be changed: 0x8080 set with 0x00A0 becomes 0x80A0.
  node.info = static_cast<uint16_t>((node.info & 0xFF00) | (info & 0x00FF));
  return DosResult<Nothing>::success({});
}

uint16_t FakeDos::extendedError() {
  record("extendederror");
  return extendedError_;
}

void FakeDos::diskReset() { record("diskreset"); }

DosResult<size_t> FakeDos::writeStandardOutput(std::span<const uint8_t> bytes) {
  size_t n = bytes.size();
  // Counted for faults but not recorded among the calls. A failing fault appends nothing; a short
  // one appends the first bytes and returns their number.
  if (auto fault = next(Call::writeStandardOutput)) {
    if (!fault->count) return failWith<size_t>(*fault);
    n = std::min(n, *fault->count);
  }
  output.append(reinterpret_cast<const char*>(bytes.data()), n);
  return DosResult<size_t>::success(n);
}

// room_ points into roomBytes_, so another offer may move the memory and void pointers taken
// earlier.
void FakeDos::offerOutputRoom(size_t size) {
  roomBytes_.assign(size, 0);
  // `full` at the start: every line handed on there comes to outputBlockFilled.
  room_ = {roomBytes_.data(), roomBytes_.data(), roomBytes_.data() + size};
}

DosResult<size_t> FakeDos::outputBlockFilled(size_t count) {
  // Rewound even if the write then fails, so the next block overwrites this one. count must not
  // exceed the size offered.
  room_.next = roomBytes_.data();
  return writeStandardOutput(std::span<const uint8_t>(room_.next, count));
}

DosResult<Nothing> FakeDos::flushStandardOutput() {
  // Counts attempts, including those that a staged fault makes fail.
  ++flushes;
  if (auto fault = next(Call::flushStandardOutput)) return failWith<Nothing>(*fault);
  return DosResult<Nothing>::success({});
}

void FakeDos::directConsoleOutput(std::span<const uint8_t> bytes) {
  console.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace tarnbek
