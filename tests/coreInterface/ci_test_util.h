/*
 * ci_test_util.h: helpers of the object-interface tests: a scratch folder
 * per test and a log handler that keeps what it receives.
 */
#ifndef CI_TEST_UTIL_H
#define CI_TEST_UTIL_H

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "coreInterface/LogHandler.h"

namespace ci {

/* A fresh folder under the temporary directory, removed with its files. */
class ScratchDir {
  public:
    ScratchDir()
    {
        char templ[] = "/tmp/korvid_ci_XXXXXX";
        const char *made = mkdtemp(templ);
        m_path = made ? made : "/tmp";
    }
    ~ScratchDir()
    {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string File(const char *name) const
    {
        return m_path + "/" + name;
    }

  private:
    std::string m_path;
};

class KeptLog : public KORVID::LogHandler {
  public:
    std::string text;
    int calls = 0;
    void operator()(const char *logText) override
    {
        text += logText;
        ++calls;
    }
};

} // namespace ci

#endif /* CI_TEST_UTIL_H */
