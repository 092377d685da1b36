/*
 * Reports, from MyHTML's internal tokenizer state, where its reading of a reference or of the end
 * of input departs from the standard. refToRewrite scans the raw input alone. rewriteRef, inText
 * and cutOffTag read tree->state and the current token, so each answer holds only at the point of
 * the feed where it is asked: after the chunk before the reference, or after the last chunk.
 */
#include "app/html/html_end.h"

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <array>

namespace html::detail {
namespace {

// The named character references that the standard also reads without
// their semicolon.
constexpr std::array<std::string_view, 106> kLegacyNames = {
    "AElig", "AMP", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "COPY", "Ccedil",
    "ETH", "Eacute", "Ecirc", "Egrave", "Euml", "GT", "Iacute", "Icirc", "Igrave", "Iuml",
    "LT", "Ntilde", "Oacute", "Ocirc", "Ograve", "Oslash", "Otilde", "Ouml", "QUOT", "REG",
    "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute", "aacute", "acirc", "acute", "aelig",
    "agrave", "amp", "aring", "atilde", "auml", "brvbar", "ccedil", "cedil", "cent", "copy",
    "curren", "deg", "divide", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14",
    "frac34", "gt", "iacute", "icirc", "iexcl", "igrave", "iquest", "iuml", "laquo", "lt",
    "macr", "micro", "middot", "nbsp", "not", "ntilde", "oacute", "ocirc", "ograve", "ordf",
    "ordm", "oslash", "otilde", "ouml", "para", "plusmn", "pound", "quot", "raquo", "reg",
    "sect", "shy", "sup1", "sup2", "sup3", "szlig", "thorn", "times", "uacute", "ucirc",
    "ugrave", "uml", "uuml", "yacute", "yen", "yuml"};

// ASCII only: bytes of 0x80 and above end the run whether char is signed or not.
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

std::size_t refToRewrite(std::string_view s, std::size_t amp) {
  std::size_t e = amp + 1;
  while (e < s.size() && isAlnum(s[e])) ++e;
  // A run followed by ";" does not end a text or a value, and MyHTML reads
  // it as the standard does, a longer name with its semicolon included
  // ("&notin;" is "∉", "&notit;" is "¬it;").
  if (e == amp + 1 || (e < s.size() && s[e] == ';')) return 0;
  std::string_view run = s.substr(amp + 1, e - amp - 1);
  std::size_t best = 0;
  for (std::string_view name : kLegacyNames)
    if (name[0] == run[0] && name.size() > best && run.starts_with(name)) best = name.size();
  // "&notit": run "notit", best 3 ("not") < 5, so 6 is returned. "&not" alone gives best == run
  // size and 0, since MyHTML already reads an exact name correctly.
  return best != 0 && best < run.size() ? e - amp : 0;
}

std::string rewriteRef(myhtml_tree* tree, std::string_view ref) {
  std::string out;
  switch (tree->state) {
    case MyHTML_TOKENIZER_STATE_DATA:
    case MyHTML_TOKENIZER_STATE_RCDATA: {
      // A legacy name prefixes the run (refToRewrite said so), so best is not empty: "&noti"
      // becomes "&not;i", one byte longer, hence the reserve.
      std::string_view run = ref.substr(1);
      std::string_view best;
      for (std::string_view name : kLegacyNames)
        if (name.size() > best.size() && run.starts_with(name)) best = name;
      out.reserve(ref.size() + 1);
      out.append("&").append(best).append(";").append(run.substr(best.size()));
      return out;
    }
    // "&noti" becomes "&amp;noti", four bytes longer, which decodes back to the literal "&noti".
    case MyHTML_TOKENIZER_STATE_BEFORE_ATTRIBUTE_VALUE:  // an unquoted value begins
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_DOUBLE_QUOTED:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_SINGLE_QUOTED:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_UNQUOTED:
      out.reserve(ref.size() + 4);
      out.append("&amp;").append(ref.substr(1));
      return out;
    // "" tells the caller to feed the reference unchanged and record no size change.
    default:
      return out;
  }
}

bool inText(myhtml_tree* tree) { return tree->state == MyHTML_TOKENIZER_STATE_DATA; }

CutOff cutOffTag(myhtml_tree* tree) {
  CutOff c;
  const myhtml_token_node_t* tok = tree->current_token_node;
  // With no current token the default CutOff is returned, and run does not parse again.
  if (tok == nullptr) return c;
  switch (tree->state) {
    case MyHTML_TOKENIZER_STATE_TAG_OPEN:
      c.lone = true;
      return c;
    case MyHTML_TOKENIZER_STATE_TAG_NAME:
    case MyHTML_TOKENIZER_STATE_BEFORE_ATTRIBUTE_NAME:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_NAME:
    case MyHTML_TOKENIZER_STATE_AFTER_ATTRIBUTE_NAME:
    case MyHTML_TOKENIZER_STATE_BEFORE_ATTRIBUTE_VALUE:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_DOUBLE_QUOTED:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_SINGLE_QUOTED:
    case MyHTML_TOKENIZER_STATE_ATTRIBUTE_VALUE_UNQUOTED:
    case MyHTML_TOKENIZER_STATE_AFTER_ATTRIBUTE_VALUE_QUOTED:
    case MyHTML_TOKENIZER_STATE_SELF_CLOSING_START_TAG:
      // raw_begin counts bytes fed; run removes the rewrite shifts and checks for a '<' or "</"
      // just before it.
      c.name = tok->raw_begin;
      return c;
    default:
      return c;
  }
}

}  // namespace html::detail
