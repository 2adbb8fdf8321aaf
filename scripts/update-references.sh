#!/bin/sh
# Rewrites the reference pictures of the screenshot tests (tests/gui2/reference, and the report
# pages of tests/report/reference) from what the current code and themes/default paint. Look at
# every changed picture before committing it.
#
#   scripts/update-references.sh [build folder]     (default: build/rel)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/rel"}

ninja -C "$build" gui2_tests report_tests
TARVO_UPDATE_REFERENCES=1 TARVO_TEST_SOURCE_DIR="$root" "$build/tests/gui2_tests" --gtest_filter='DefaultTheme/Screenshot.*:ReportPreviewScreenshot.*'
TARVO_UPDATE_REFERENCES=1 TARVO_TEST_SOURCE_DIR="$root" "$build/tests/report_tests" --gtest_filter='Reports/Screenshot.*:Glyphs/GlyphScreenshot.*'
git -C "$root" status --short -- tests/gui2/reference tests/report/reference
