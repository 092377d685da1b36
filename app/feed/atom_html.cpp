#include "app/feed/atom_html.h"

#include <myhtml/api.h>

#include <array>

#include "app/feed/url.h"
#include "app/html/html_serialize.h"

namespace feeds {
namespace {

// One parser per thread, reused; the tree is cleaned before each parse.
class Parser {
 public:
  Parser() {
    m_ = myhtml_create();
    if (m_ && myhtml_init(m_, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) == MyHTML_STATUS_OK) {
      tree_ = myhtml_tree_create();
      if (tree_ && myhtml_tree_init(tree_, m_) != MyHTML_STATUS_OK) {
        myhtml_tree_destroy(tree_);
        tree_ = nullptr;
      }
    }
  }
  ~Parser() {
    if (tree_) myhtml_tree_destroy(tree_);
    if (m_) myhtml_destroy(m_);
  }
  // The node whose children are the parsed fragment, or nullptr.
  myhtml_tree_node_t* parse(std::string_view markup) {
    if (!tree_) return nullptr;
    myhtml_tree_clean(tree_);
    if (myhtml_parse_fragment_single(tree_, MyENCODING_UTF_8, markup.data(), markup.size(), MyHTML_TAG_BODY,
                                     MyHTML_NAMESPACE_HTML) != MyHTML_STATUS_OK)
      return nullptr;
    return myhtml_tree_get_node_html(tree_);
  }
  myhtml_tree_t* tree() const { return tree_; }

 private:
  myhtml_t* m_ = nullptr;
  myhtml_tree_t* tree_ = nullptr;
};

Parser& parser() {
  thread_local Parser p;
  return p;
}

constexpr std::array<std::string_view, 12> kUrlAttributes = {
    "action", "background", "cite", "codebase", "data", "href",
    "poster", "profile", "scheme", "src", "uri", "usemap"};

}  // namespace

std::string unwrapDiv(std::string_view markup) {
  Parser& p = parser();
  myhtml_tree_node_t* root = p.parse(markup);
  if (!root) return std::string(markup);
  myhtml_tree_node_t* only = nullptr;
  int elements = 0;
  for (myhtml_tree_node_t* n = myhtml_node_child(root); n; n = myhtml_node_next(n)) {
    myhtml_tag_id_t id = myhtml_node_tag_id(n);
    if (id == MyHTML_TAG__TEXT || id == MyHTML_TAG__COMMENT || id == MyHTML_TAG__UNDEF) continue;
    ++elements;
    only = n;
  }
  if (elements != 1 || myhtml_node_tag_id(only) != MyHTML_TAG_DIV ||
      myhtml_node_namespace(only) != MyHTML_NAMESPACE_HTML)
    return std::string(markup);
  std::string out;
  out.reserve(markup.size());
  html::serializeChildren(p.tree(), only, out);
  return out;
}

std::string resolveHtmlUrls(std::string_view markup, std::string_view base) {
  if (base.empty()) return std::string(markup);
  Parser& p = parser();
  myhtml_tree_node_t* root = p.parse(markup);
  if (!root) return std::string(markup);
  std::string out;
  out.reserve(markup.size() + markup.size() / 8);
  html::serializeChildren(p.tree(), root, out,
                          [&](std::string_view name, std::string_view value, std::string& replacement) {
                            for (std::string_view a : kUrlAttributes) {
                              if (name == a) {
                                replacement = resolveUrl(base, value);
                                return true;
                              }
                            }
                            return false;
                          });
  return out;
}

}  // namespace feeds
