// Where a report written by direct console output goes, alike on both hosts: to standard
// output unless that is the input file, else to standard error unless that is the input too.
// The input is never written.
#pragma once

namespace tarnbek {

class ReportRoute {
 public:
  // The input file is opened: which standard streams are that file. Gives whether the open
  // is refused: a standard output that is the input (`tarnbek f >> f`, which would read back
  // its own listing) is refused before anything is read or written.
  bool refusesInput(bool onStandardOutput, bool onStandardError) {
    if (onStandardError) errorIsInput_ = true;
    if (onStandardOutput) outputIsInput_ = true;
    return onStandardOutput;
  }

  // `writeTo(1)` or `writeTo(2)` writes the report to that standard stream and gives a result
  // with ok() and interrupted(). Cut short by an end, the run is ending by it, and standard
  // error gets no second copy.
  template <typename WriteTo>
  void send(WriteTo writeTo) const {
    if (!outputIsInput_) {
      auto written = writeTo(1);
      if (written.ok() || written.interrupted()) return;
    }
    if (!errorIsInput_) (void)writeTo(2);
  }

 private:
  bool outputIsInput_ = false;
  bool errorIsInput_ = false;
};

}  // namespace tarnbek
