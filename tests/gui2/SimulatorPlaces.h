#pragma once
// The places of the simulator's device that several display tests name: folder paths and the
// positions of rows on its pages. They follow the simulator's fixed content (tools/devsim) and
// change with it. One definition for all, so that test files compiled together never clash.

#include <cstdint>

// The tag page "Meter run 1" (ids 101 to 111, headers before positions 1 and 6).
inline constexpr const char16_t* RUN1 = u"/10/11/";
inline constexpr uint32_t ROW_VALVE = 5;  // 106, two-state, on, level 2, with a description
inline constexpr uint32_t ROW_CUTOFF = 7; // 108, the low flow cut-off, a number
inline constexpr uint32_t ROW_RESET = 9;  // 110, a command that asks first (ui mode 1), level 3
inline constexpr uint32_t ROW_PROVE = 10; // 111, "Start prover run", writes at the press (ui mode 2)
// "Meter run 2": short texts, the two-state tags 205 (valve, off) and 206 (heater, on).
inline constexpr const char16_t* RUN2 = u"/10/12/";
inline constexpr uint32_t ROW_RUN2_VALVE = 4;

// The alarm page, newest first.
inline constexpr const char16_t* ALARMS = u"/20/";
inline constexpr int ALARM_GC_FAILURE = 3; // active, unacknowledged, with a description

// "Hourly values" (with changestamp) and "Daily values" (cacheid only) in the "Archives" folder.
inline constexpr const char16_t* ARCHIVE_HOURLY = u"/40/41/";
inline constexpr const char16_t* ARCHIVE_DAILY = u"/40/42/";
// The daily report list.
inline constexpr const char16_t* REPORTS_DAILY = u"/50/51/";
