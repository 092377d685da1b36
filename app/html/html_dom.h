// HTML parsing into a document tree (a thin layer over MyHTML).
//
// Document::parse runs the WHATWG tree construction on UTF-8 input and owns
// the resulting tree; Document::parseFragment parses a body fragment as if
// it were the content of a given context element. Node is a non-owning
// handle to one node of a Document's tree, valid while the Document lives;
// it gives the node kind, tag id and name, text, attributes and the
// parent/child/sibling links needed to walk and serialize the tree.
//
// Character references in text and attribute values are already decoded.
// NUL characters are removed from the input before parsing (MyHTML garbles
// the text around the ones it drops; the standard drops them from body text
// and turns the others into U+FFFD).
// Invalid UTF-8 in the input is kept as MyHTML gives it; callers that need
// valid UTF-8 sanitise the texts they take out.
//
// Formatting elements are reopened and closed as the standard says (at
// most three equal ones reopened; html_hook.h). Text across ignored tags
// becomes one text node at a cost linear in the input.
//
// "</>" in text is dropped, as the standard's tokenizer drops it (MyHTML
// kept it as text).
//
// End of input inside markup is read as the standard says: a tag cut off by
// the end is dropped (a lone "<" stays as text), and a named character
// reference without its semicolon decodes to the longest name that needs
// none ("&noti" gives "¬i"; in an attribute value it stays "&noti"), also
// where it ends a text or an attribute value. An input that ends inside a
// tag is parsed a second time without it.
//
// Depth limit: the tree-construction algorithm scans the stack of open
// elements on most start tags, which makes deeply nested input quadratic.
// Like browsers, the parser caps the depth of the tree: a start tag met while
// kMaxDepth elements are open does not open a new element (its content goes
// into the element that is open at that depth). Input nested less deeply is
// parsed exactly as the standard says.
//
// Errors: parsing fails only when MyHTML cannot allocate its structures.
//
// Thread safety: any number of threads may parse at the same time (each
// thread uses its own MyHTML instance). A Document and its Nodes may be used
// by one thread at a time; they may be handed to and destroyed on another
// thread.
#pragma once

#include <myhtml/api.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace html {

using TagId = myhtml_tag_id_t;  // MyHTML_TAG_DIV, MyHTML_TAG__TEXT, ...

// Maximum number of open elements (html and body included).
inline constexpr std::size_t kMaxDepth = 512;

struct Attribute {
  std::string_view key;    // lower case as the parser stores it
  std::string_view value;  // references decoded
  myhtml_namespace ns;     // MyHTML_NAMESPACE_UNDEF for ordinary attributes
};

class Node {
 public:
  Node() = default;
  explicit Node(myhtml_tree_node_t* n) : n_(n) {}

  explicit operator bool() const { return n_ != nullptr; }
  bool operator==(const Node& o) const { return n_ == o.n_; }
  myhtml_tree_node_t* raw() const { return n_; }

  TagId tag() const { return myhtml_node_tag_id(n_); }
  myhtml_namespace ns() const { return myhtml_node_namespace(n_); }
  bool isText() const { return tag() == MyHTML_TAG__TEXT; }
  bool isComment() const { return tag() == MyHTML_TAG__COMMENT; }
  bool isDoctype() const { return tag() == MyHTML_TAG__DOCTYPE; }
  bool isDocument() const { return tag() == MyHTML_TAG__UNDEF; }
  bool isElement() const;
  // True for an element of the HTML namespace with this tag id.
  bool is(TagId id) const { return tag() == id && ns() == MyHTML_NAMESPACE_HTML; }
  // True for elements that never have content (br, img, hr, ...).
  bool isVoid() const { return myhtml_node_is_void_element(n_); }

  // The element's local name in lower case ("div", "svg", "my-widget"), or
  // "" for nodes that are not elements.
  std::string_view name() const;
  // Text of a text or comment node (the doctype's name for a doctype); ""
  // for other nodes.
  std::string_view text() const;

  Node parent() const { return Node(myhtml_node_parent(n_)); }
  Node firstChild() const { return Node(myhtml_node_child(n_)); }
  Node lastChild() const { return Node(myhtml_node_last_child(n_)); }
  Node next() const { return Node(myhtml_node_next(n_)); }
  Node prev() const { return Node(myhtml_node_prev(n_)); }

  // Value of the first attribute with this key (keys are compared exactly;
  // the parser stores HTML attribute names in lower case), or nullopt.
  std::optional<std::string_view> attr(std::string_view key) const;

  // Attribute iteration: for (auto a = n.firstAttr(); a; a = Node::nextAttr(a))
  myhtml_tree_attr_t* firstAttr() const { return myhtml_node_attribute_first(n_); }
  static myhtml_tree_attr_t* nextAttr(myhtml_tree_attr_t* a) { return myhtml_attribute_next(a); }
  static Attribute attribute(myhtml_tree_attr_t* a);

 private:
  myhtml_tree_node_t* n_ = nullptr;
};

class Document {
 public:
  // Parses a whole document. The tree always has html, head and body.
  static base::Result<Document> parse(std::string_view html);
  // Parses a fragment as the content of a `context` element of the HTML
  // namespace (a div by default). Its nodes are the children of root().
  static base::Result<Document> parseFragment(std::string_view html,
                                              TagId context = MyHTML_TAG_DIV);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  myhtml_tree_t* tree() const { return tree_; }
  Node document() const { return Node(myhtml_tree_get_document(tree_)); }
  Node htmlElement() const { return Node(myhtml_tree_get_node_html(tree_)); }
  Node head() const { return Node(myhtml_tree_get_node_head(tree_)); }
  Node body() const { return Node(myhtml_tree_get_node_body(tree_)); }
  // For a fragment: the node whose children are the fragment's nodes. For a
  // document: the document node.
  Node root() const;

 private:
  struct Engine;
  Document(std::shared_ptr<Engine> e, myhtml_tree_t* t, bool fragment, std::size_t inSize)
      : engine_(std::move(e)), tree_(t), fragment_(fragment), inSize_(inSize) {}
  static base::Result<Document> run(std::string_view html, bool fragment, TagId context);
  // Feeds the whole input to the tree in chunks, without ending the parse.
  mystatus_t feed(std::string_view html, TagId context);
  void release();

  std::shared_ptr<Engine> engine_;
  myhtml_tree_t* tree_ = nullptr;
  bool fragment_ = false;
  std::size_t inSize_ = 0;
  // The input without NULs, when it had any (on the heap: the tree may
  // point into it, and moving a Document must not move it).
  std::unique_ptr<std::string> input_;
  // Character references written anew for MyHTML (see html_end.h); the
  // tree may point into them.
  std::deque<std::string> pieces_;  // elements never move
  // For each rewritten reference or dropped "</>": where it was fed, and
  // how many bytes longer it is than in the input (negative: shorter).
  std::vector<std::pair<std::size_t, std::ptrdiff_t>> grown_;
};

}  // namespace html
