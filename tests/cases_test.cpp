// Runs the case files of tests/cases: one test per file, each case of it
// once as the binary and once in-process (see support/casefile.h).
#include <gtest/gtest.h>

#include <string>

#include "support/casefile.h"

namespace {

const std::string kCaseDir = std::string(MARGINO_SOURCE_DIR) + "/tests/cases";

class CaseFile : public testing::TestWithParam<std::string> {};

TEST_P(CaseFile, Holds) {
  RunCaseFile(kCaseDir + "/" + GetParam());
}

// The test's name: the file's name without ".test", in the letters GoogleTest allows.
std::string CaseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 5);
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFile, testing::ValuesIn(CaseFiles(kCaseDir)), CaseName);

}  // namespace
