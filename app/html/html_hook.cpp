#include "app/html/html_hook.h"

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace html::detail {

namespace {

// A self-closed wbr is an element with no content, no rendering and no
// effect on the tokenizer, in every insertion mode and in foreign content,
// so the content that follows the replaced tag stays at the current depth.
void limitDepth(myhtml_tree* tree, myhtml_token_node* token, std::size_t maxDepth) {
  if (tree->open_elements && tree->open_elements->length >= maxDepth &&
      (token->type & MyHTML_TOKEN_TYPE_CLOSE) == 0 && token->tag_id > MyHTML_TAG__DOCTYPE &&
      token->tag_id != MyHTML_TAG__END_OF_FILE) {
    token->tag_id = MyHTML_TAG_WBR;
    token->type = static_cast<myhtml_token_type>(token->type | MyHTML_TOKEN_TYPE_CLOSE_SELF);
  }
}

// Whether the insertion mode reads tokens by the body's rules (in body, in
// a cell, in a caption).
bool bodyMode(const myhtml_tree* tree) {
  return tree->insert_mode == MyHTML_INSERTION_MODE_IN_BODY || tree->insert_mode == MyHTML_INSERTION_MODE_IN_CELL ||
         tree->insert_mode == MyHTML_INSERTION_MODE_IN_CAPTION;
}

// Whether a text token would be appended to the text node that ends the
// current node, with nothing else done first: the body's rules apply, no
// foster parenting, no formatting element to reopen, and the document can
// no longer become a frameset (a text could change that).
bool continuesText(myhtml_tree* tree) {
  if (!bodyMode(tree)) return false;
  if (tree->foster_parenting || (tree->flags & MyHTML_TREE_FLAGS_FRAMESET_OK)) return false;
  if (!tree->open_elements || tree->open_elements->length == 0) return false;
  myhtml_tree_node_t* cur = tree->open_elements->list[tree->open_elements->length - 1];
  if (!cur->last_child || cur->last_child->tag_id != MyHTML_TAG__TEXT) return false;
  myhtml_tree_node_t* fmt = myhtml_tree_active_formatting_current_node(tree);
  if (fmt && !myhtml_tree_active_formatting_is_marker(tree, fmt) &&
      !myhtml_tree_open_elements_find_reverse(tree, fmt, nullptr))
    return false;
  return true;
}

bool sameString(const mycore_string_t& a, const mycore_string_t& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// Whether every attribute of `a` is one of `b` with the same value (the
// parser keeps one attribute per name, so with equal counts the sets are
// equal).
bool sameAttributes(const myhtml_token_node_t* a, const myhtml_token_node_t* b) {
  std::size_t na = 0, nb = 0;
  for (const myhtml_token_attr_t* x = a ? a->attr_first : nullptr; x; x = x->next) ++na;
  for (const myhtml_token_attr_t* y = b ? b->attr_first : nullptr; y; y = y->next) ++nb;
  if (na != nb) return false;
  for (const myhtml_token_attr_t* x = a ? a->attr_first : nullptr; x; x = x->next) {
    bool found = false;
    for (const myhtml_token_attr_t* y = b->attr_first; y && !found; y = y->next)
      found = x->ns == y->ns && sameString(x->key, y->key) && sameString(x->value, y->value);
    if (!found) return false;
  }
  return true;
}

// The list of active formatting elements holds at most three equal
// elements after its last marker: before a fourth is added, the earliest
// is removed. MyHTML's own check misses this, so it is done here before
// the start tag is read, for the start tags that the body's rules add to
// the list directly (a and nobr run the adoption agency first).
bool isFormatting(myhtml_tag_id_t tag) {
  switch (tag) {
    case MyHTML_TAG_B: case MyHTML_TAG_BIG: case MyHTML_TAG_CODE: case MyHTML_TAG_EM:
    case MyHTML_TAG_FONT: case MyHTML_TAG_I: case MyHTML_TAG_S: case MyHTML_TAG_SMALL:
    case MyHTML_TAG_STRIKE: case MyHTML_TAG_STRONG: case MyHTML_TAG_TT: case MyHTML_TAG_U:
      return true;
    default:
      return false;
  }
}

// Whether the body's rules read a formatting element's tag, with an HTML
// element current: in the body's modes, and in a table, its body or a row,
// where such tags are read by the body's rules (their elements placed
// before the table).
bool bodyRules(myhtml_tree* tree) {
  switch (tree->insert_mode) {
    case MyHTML_INSERTION_MODE_IN_TABLE:
    case MyHTML_INSERTION_MODE_IN_TABLE_BODY:
    case MyHTML_INSERTION_MODE_IN_ROW:
      break;
    default:
      if (!bodyMode(tree)) return false;
  }
  return tree->open_elements && tree->open_elements->length > 0 &&
         tree->open_elements->list[tree->open_elements->length - 1]->ns == MyHTML_NAMESPACE_HTML &&
         tree->active_formatting;
}

void keepThreeEqualFormatting(myhtml_tree* tree, myhtml_token_node* token) {
  if ((token->type & (MyHTML_TOKEN_TYPE_CLOSE | MyHTML_TOKEN_TYPE_CLOSE_SELF)) != 0) return;
  if (!isFormatting(token->tag_id) || !bodyRules(tree)) return;
  myhtml_tree_list_t* list = tree->active_formatting;
  if (!list) return;
  int equal = 0;
  std::size_t earliest = 0;
  for (std::size_t k = list->length; k-- > 0;) {
    myhtml_tree_node_t* n = list->list[k];
    if (myhtml_tree_active_formatting_is_marker(tree, n)) break;
    if (n->tag_id == token->tag_id && n->ns == MyHTML_NAMESPACE_HTML &&
        sameAttributes(token, n->token)) {
      ++equal;
      earliest = k;
    }
  }
  if (equal >= 3) myhtml_tree_active_formatting_remove_by_index(tree, earliest);
}

// An end tag of a formatting element that is not in the list of active
// formatting elements (after its last marker) closes the nearest open
// element of that name, unless a special element comes first (the rule for
// "any other end tag"); MyHTML ignores it. Done here, the token is then made
// an end tag that closes nothing.
void closeUnlistedFormatting(myhtml_tree* tree, myhtml_token_node* token) {
  if ((token->type & MyHTML_TOKEN_TYPE_CLOSE) == 0) return;
  if (!isFormatting(token->tag_id) || !bodyRules(tree)) return;
  myhtml_tree_list_t* list = tree->active_formatting;
  for (std::size_t k = list->length; k-- > 0;) {
    myhtml_tree_node_t* n = list->list[k];
    if (myhtml_tree_active_formatting_is_marker(tree, n)) break;
    if (n->tag_id == token->tag_id && n->ns == MyHTML_NAMESPACE_HTML) return;
  }
  myhtml_tree_list_t* open = tree->open_elements;
  for (std::size_t k = open->length; k-- > 0;) {
    myhtml_tree_node_t* n = open->list[k];
    if (n->tag_id == token->tag_id && n->ns == MyHTML_NAMESPACE_HTML) {
      myhtml_tree_open_elements_pop_until_by_node(tree, n, false);
      token->tag_id = MyHTML_TAG_WBR;  // "</wbr>": no element of it is ever open
      return;
    }
    const myhtml_tag_context_t* ctx = myhtml_tag_get_by_id(tree->tags, n->tag_id);
    if (ctx && (ctx->cats[n->ns] & MyHTML_TAG_CATEGORIES_SPECIAL)) return;
  }
}

// An "a" start tag while an a element is in the list of active formatting
// elements (after its last marker): the adoption agency runs for it, and
// then that element, if still there, leaves the list and the stack. When
// the agency stops after its eight rounds, a copy of that a element stays
// open, and the new a goes inside it; MyHTML closes the copy instead. So
// the hook does these steps itself and hides a remaining copy from MyHTML's
// own check (its tag is given back before the next token).
void openAnchor(myhtml_tree* tree, myhtml_token_node* token, TokenHook& hook) {
  if (token->tag_id != MyHTML_TAG_A || (token->type & (MyHTML_TOKEN_TYPE_CLOSE | MyHTML_TOKEN_TYPE_CLOSE_SELF)) != 0)
    return;
  if (!bodyRules(tree)) return;
  myhtml_tree_node_t* a = myhtml_tree_active_formatting_between_last_marker(tree, MyHTML_TAG_A, nullptr);
  if (!a) return;
  myhtml_tree_adoption_agency_algorithm(tree, token, MyHTML_TAG_A);
  myhtml_tree_active_formatting_remove(tree, a);
  myhtml_tree_open_elements_remove(tree, a);
  while (myhtml_tree_node_t* copy = myhtml_tree_active_formatting_between_last_marker(tree, MyHTML_TAG_A, nullptr)) {
    copy->tag_id = MyHTML_TAG_SPAN;
    hook.hidden.push_back(copy);
  }
}

void showHidden(TokenHook& hook) {
  for (void* n : hook.hidden) static_cast<myhtml_tree_node_t*>(n)->tag_id = MyHTML_TAG_A;
  hook.hidden.clear();
}

bool isTableContext(const myhtml_tree_node_t* n) {
  if (n->ns != MyHTML_NAMESPACE_HTML) return false;
  switch (n->tag_id) {
    case MyHTML_TAG_TABLE: case MyHTML_TAG_TBODY: case MyHTML_TAG_TFOOT: case MyHTML_TAG_THEAD:
    case MyHTML_TAG_TR:
      return true;
    default:
      return false;
  }
}

// Puts an empty node after `text` when it is a text node, so that the next
// text inserted there makes a node of its own.
void separate(myhtml_tree* tree, myhtml_tree_node_t* text, TokenHook& hook) {
  if (!text || text->tag_id != MyHTML_TAG__TEXT) return;
  myhtml_tree_node_t* m = myhtml_tree_node_create(tree);
  if (!m) return;
  m->tag_id = MyHTML_TAG__COMMENT;
  m->ns = MyHTML_NAMESPACE_HTML;
  myhtml_tree_node_insert_after(text, m);
  hook.markers.push_back(m);
}

// Any other text token: the text that ends the current node gets a
// separator, and in a table (whose text moves before it) so does the text
// before the table.
void separateText(myhtml_tree* tree, TokenHook& hook) {
  if (!tree->open_elements || tree->open_elements->length == 0) return;
  myhtml_tree_node_t* cur = tree->open_elements->list[tree->open_elements->length - 1];
  separate(tree, cur->last_child, hook);
  switch (tree->insert_mode) {
    case MyHTML_INSERTION_MODE_IN_TABLE:
    case MyHTML_INSERTION_MODE_IN_TABLE_BODY:
    case MyHTML_INSERTION_MODE_IN_ROW:
      break;
    default:
      return;
  }
  if (!isTableContext(cur)) return;
  for (std::size_t k = tree->open_elements->length; k-- > 0;) {
    myhtml_tree_node_t* n = tree->open_elements->list[k];
    if (n->tag_id == MyHTML_TAG_TABLE && n->ns == MyHTML_NAMESPACE_HTML) {
      if (n->parent) separate(tree, n->prev, hook);
      return;
    }
  }
}

}  // namespace

void* beforeToken(myhtml_tree* tree, myhtml_token_node* token, void* ctx) {
  auto* hook = static_cast<TokenHook*>(ctx);
  if (!hook->hidden.empty()) showHidden(*hook);
  limitDepth(tree, token, hook->maxDepth);
  openAnchor(tree, token, *hook);
  keepThreeEqualFormatting(tree, token);
  closeUnlistedFormatting(tree, token);
  if (token->tag_id == MyHTML_TAG__TEXT) {
    if (continuesText(tree)) {
      token->tag_id = MyHTML_TAG__COMMENT;
      hook->split.push_back(token);
    } else {
      separateText(tree, *hook);
    }
  }
  return ctx;
}

bool joinTextRuns(myhtml_tree* tree, TokenHook& hook) {
  showHidden(hook);
  for (void* m : hook.markers) myhtml_tree_node_remove(static_cast<myhtml_tree_node_t*>(m));
  const bool separated = !hook.markers.empty();
  hook.markers.clear();
  if (hook.split.empty() && !separated) return true;
  std::sort(hook.split.begin(), hook.split.end());
  auto wasSplit = [&](const myhtml_tree_node_t* n) {
    return n->tag_id == MyHTML_TAG__COMMENT && n->token &&
           std::binary_search(hook.split.begin(), hook.split.end(), n->token);
  };
  auto isText = [&](const myhtml_tree_node_t* n) {
    return n->tag_id == MyHTML_TAG__TEXT || wasSplit(n);
  };
  std::string joined;
  // Depth first, without recursion, below `root`.
  auto walk = [&](myhtml_tree_node_t* root) {
    myhtml_tree_node_t* n = root ? root->child : nullptr;
    while (n) {
      if (isText(n)) {
        n->tag_id = MyHTML_TAG__TEXT;
        if (n->next && isText(n->next)) {
          joined.clear();
          if (n->token) joined.append(n->token->str.data, n->token->str.length);
          while (n->next && isText(n->next)) {
            myhtml_tree_node_t* m = n->next;
            if (m->token) joined.append(m->token->str.data, m->token->str.length);
            myhtml_tree_node_remove(m);
          }
          if (!myhtml_node_text_set(n, joined.data(), joined.size(), MyENCODING_UTF_8)) return false;
        }
      } else if (n->child) {
        n = n->child;
        continue;
      }
      while (n && n != root && !n->next) n = n->parent;
      n = n == root || !n ? nullptr : n->next;
    }
    return true;
  };
  if (!walk(tree->document)) return false;
  // A fragment's root element hangs outside the document.
  if (tree->node_html && !tree->node_html->parent && !walk(tree->node_html)) return false;
  hook.split.clear();
  return true;
}

}  // namespace html::detail
