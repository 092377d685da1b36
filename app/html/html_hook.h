// Internal to qv_html: the hook installed on every tree before parsing. It
// lives in a file of its own because it reads MyHTML's internal tree
// structures, whose headers cannot be mixed with the public myhtml/api.h in
// one translation unit.
//
// Depth: a start tag met while kMaxDepth elements are open becomes a
// self-closed wbr element (see html_dom.h).
//
// Formatting elements: before a start tag adds a fourth equal formatting
// element after the last marker of the list of active formatting elements,
// the earliest is removed (the standard's "Noah's Ark" clause); an end tag
// of a formatting element that is not in that list closes the nearest open
// element of its name unless a special element comes first. MyHTML misses
// both; the hook does them before MyHTML reads the token, also where a
// table's modes read these tags by the body's rules. An "a" start tag while
// an a element is active runs the adoption agency as the standard says
// (MyHTML closed the copy that the agency leaves open after eight rounds).
//
// Text runs: MyHTML inserts a text that continues a text node (the tags
// between them were ignored: stray end tags, cells outside a table) by
// copying both into a new string, so 100,000 such pieces cost time and
// memory quadratic in the input (800 KB took 1.7 GB). The hook lets such a
// text become a node of its own instead (it is read as a comment, which the
// tree places exactly where the text would go when nothing else is to be
// done first), and joinTextRuns, after the parse, turns those nodes back
// into text and joins every run of neighbouring text nodes into one, with
// one copy. Where other rules read the text (a table, whose text moves
// before it, a select, the head, a template, a frameset), an empty node is
// put after the text it could continue instead, and removed after the
// parse. The tree is then the
// one the standard builds.
#pragma once

#include <cstddef>
#include <vector>

struct myhtml_tree;
struct myhtml_token_node;

namespace html::detail {

struct TokenHook {
  std::size_t maxDepth = 0;
  std::vector<const myhtml_token_node*> split;  // texts read as comments
  std::vector<void*> markers;  // empty nodes put after a text (myhtml_tree_node*)
  std::vector<void*> hidden;   // a elements hidden from MyHTML for one token
};

// MyHTML "before token done" callback; ctx is a TokenHook*. Returns ctx.
void* beforeToken(myhtml_tree* tree, myhtml_token_node* token, void* ctx);

// After the parse: the split texts become text nodes again and each run of
// neighbouring text nodes one node. Linear in the tree. Returns false when
// the tree could not allocate the joined text.
bool joinTextRuns(myhtml_tree* tree, TokenHook& hook);

}  // namespace html::detail
