#pragma once

// The state the measurement keeps for the whole run, grouped by role. The main window owns one
// instance of each struct; the functions that work on them take them by reference.

#include <array>
#include <cstdint>

namespace Tavric {

inline constexpr int32_t DefaultSampleRate = 44100;
inline constexpr int32_t DefaultBufferBytes = 2 * DefaultSampleRate;  // one second of 16-bit mono
inline constexpr int32_t AnalysisCapacity = DefaultBufferBytes / 2;

// What the operator sets and the settings file keeps.
struct CountingSettings {
  int32_t Prescaler = 1;
  double CalibrationFactor = 1.0;
};

// The latest result of the counting.
struct LatestResult {
  double Frequency = 0.0;     // Hz, calibrated; possibly a ten-reading mean
  double RawFrequency = 0.0;  // Hz, uncalibrated; possibly a ten-reading mean
};

struct MeasurementState {
  int32_t SampleRate = DefaultSampleRate;
  int32_t BufferBytes = DefaultBufferBytes;
  CountingSettings Counting;
  LatestResult Latest;
  bool MeasureEnabled = false;
};

struct HistoryEntry {
  double Frequency = 0.0;
  double RawFrequency = 0.0;
};

inline constexpr int32_t HistoryLength = 10;
inline constexpr int32_t AveragingOff = 1;
inline constexpr int32_t AveragingOn = 10;

struct AveragingState {
  std::array<HistoryEntry, HistoryLength> History{};  // oldest first
  int32_t HistoryCount = 0;
  int32_t AverageSpan = AveragingOff;
};

}  // namespace Tavric
