/*
 * Appends one article to a plain-text digest as a block: a rule, date, subject, a blank line,
 * body, a blank line and the URL.
 */
#include "app/digest_entry.h"

#include "base/time.h"

namespace app {

void appendDigestEntry(std::string& entry, const article& a) {
  // An article with empty text repeats its subject as the body.
  const std::string& body = a.text.empty() ? a.subj : a.text;
  entry.reserve(entry.size() + 96 + a.datetime.abbrev.size() + a.subj.size() + body.size() + a.url.size());
  entry += "========================================\nDate: ";
  base::appendFull(entry, a.datetime);
  entry += "\nSubj: ";
  entry += a.subj;
  entry += "\n\n";
  entry += body;
  entry += "\n\n";
  entry += a.url;
  entry += "\n";
}

}  // namespace app
