#include "app/sinks/digest_entry.h"

#include "base/one_line.h"
#include "base/time.h"

namespace app {

void appendDigestEntry(std::string& entry, const article& a) {
  entry.reserve(entry.size() + 96 + a.datetime.abbrev.size() + 2 * a.subj.size() + a.text.size() + a.url.size());
  entry += "========================================\nDate: ";
  base::appendFull(entry, a.datetime);
  // The subject is one line: a title holding a line feed must not start
  // lines (a forged entry) of its own.
  entry += "\nSubj: ";
  base::appendOneLine(entry, a.subj);
  entry += "\n\n";
  if (a.text.empty()) base::appendOneLine(entry, a.subj);
  else entry += a.text;
  entry += "\n\n";
  entry += a.url;
  entry += "\n";
}

}  // namespace app
